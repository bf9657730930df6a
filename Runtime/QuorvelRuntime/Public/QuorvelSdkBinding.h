#pragma once

#include "CoreMinimal.h"
#include "QuorvelAuthoringLayout.h"


// A game's SDK reaches Mod authors as one ".qvsdk" file, a ZIP archive whose first entry is the
// descriptor "sdk.json". These free functions read that descriptor without unpacking the archive,
// tell whether the SDK only works with the editor build that exported it, and check such a binding
// against the installed editor. They keep no state.
namespace QuorvelSDKBundle
{
	// Largest descriptor entry, in bytes.
	inline constexpr int64 MaxDescriptorBytes = 16 * 1024 * 1024;

	// Reads the first local header at offset 0 (a stored, unencrypted entry named exactly
	// "sdk.json" without data descriptor, 1 to 16 MiB) and the descriptor after it, then checks the
	// descriptor's identity, runtime capability flag and offline validation. Never reads past the
	// file. On failure OutDescriptor is empty and OutError holds one QV4300, QV4301, QV4306 or
	// QV4307 message.
	[[nodiscard]] QUORVELRUNTIME_API bool ReadMetadata(const FString& SdkPath, TSharedPtr<FJsonObject>& OutDescriptor, FString& OutError);

	// False only for a portable SDK: the built-in authoring layout block in the descriptor and in
	// its receipt, no project modules, no approved modules or plugins, no module digests, and no file
	// under "modules/" or with a native extension (dll, modules, exe, uplugin).
	QUORVELRUNTIME_API bool RequiresEditorBuildBinding(const FJsonObject& Descriptor);
}

namespace QuorvelAuthoringPaths
{
	// Checks an SDK against the installed editor: the SDK format, the editor receipt's module
	// digests, the engine's module list "<EngineDir>/Binaries/Win64/UnrealEditor.modules" (its
	// BuildId against the receipt and, for a bound SDK, the descriptor) and the SHA-256 of each
	// built-in module's library. On failure OutError holds one coded message.
	[[nodiscard]] QUORVELRUNTIME_API bool ValidateSDKBinding(const FJsonObject& EditorReceipt, const FJsonObject& SdkDescriptor, FString& OutError);
}
