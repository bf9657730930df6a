#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FQuorvelSDKCompilerLoadScope;

// Proof that the SDK on disk is the published one before its content is loaded to derive
// baselines: every file that can influence the Blueprint compiler is listed in the SDK's file
// inventory ("Doc/SDK_Files.json", whose digest the receipt "Doc/SDK_Receipt.json" holds) and
// hashes to its listed digest, and every package the compiler may regenerate is tied to one
// authenticated header file. Every refusal is the read-only baseline text (FailBaseline) with one
// of the reasons below; nothing is logged. Game thread only.
// Whether an authenticated compiler scope governs the loads that follow: bound to the
// function-override hook (a run that loads the SDK's packages), or left unbound (a check of the
// inventory only).
enum class EQuorvelLoadScopeHook : uint8
{
	Unbound,
	Bound,
};

namespace QuorvelSDKOffline
{
	namespace CompilerReason
	{
		inline constexpr const TCHAR* UnsafeRoot = TEXT("unsafe compiler SDK root");
		inline constexpr const TCHAR* UnsafeSource = TEXT("unsafe compiler source: ");
		inline constexpr const TCHAR* ManifestChanged = TEXT("compiler file manifest is missing or changed");
		inline constexpr const TCHAR* InvalidManifest = TEXT("invalid compiler file manifest");
		inline constexpr const TCHAR* SourceMismatch = TEXT("compiler source hash/path mismatch: ");
		inline constexpr const TCHAR* MetadataNotAuthenticated = TEXT("compiler SDK metadata is not authenticated");
		inline constexpr const TCHAR* MetadataChanged = TEXT("compiler metadata changed during authentication");
		inline constexpr const TCHAR* PackageEscapes = TEXT("compiler package escapes SDK");
		inline constexpr const TCHAR* NoMount = TEXT("compiler package has no authenticated mount: ");
		inline constexpr const TCHAR* DuplicatePackage = TEXT("invalid or duplicate compiler package: ");
		inline constexpr const TCHAR* ApiListMissing = TEXT("compiler API package list missing");
		inline constexpr const TCHAR* InvalidApiPackage = TEXT("invalid compiler API package");
		inline constexpr const TCHAR* InvalidPluginPackage = TEXT("invalid compiler plugin package");
		inline constexpr const TCHAR* PluginNotEnabled = TEXT("compiler API plugin is not enabled: ");
		inline constexpr const TCHAR* PayloadCannotAuthenticate = TEXT("compiler plugin payload cannot authenticate: ");
		inline constexpr const TCHAR* DuplicatePluginSource = TEXT("duplicate compiler plugin source");
		inline constexpr const TCHAR* AmbiguousHeader = TEXT("ambiguous compiler plugin header");
		inline constexpr const TCHAR* PluginSourceMissing = TEXT("compiler API plugin source missing: ");
		inline constexpr const TCHAR* UnlistedSegment = TEXT("compiler package has an unlisted segment: ");
		inline constexpr const TCHAR* SourceChangedDuringLoading = TEXT("compiler source changed during loading: ");
		inline constexpr const TCHAR* BuildIdMissing = TEXT("Editor BuildId missing");
	}

	inline constexpr int64 CompilerManifestMaxBytes = 16 * 1024 * 1024;
	inline constexpr int64 ContractDescriptionMaxBytes = 32 * 1024 * 1024;
	inline constexpr int64 EditorModulesMaxBytes = 1024 * 1024;
	inline constexpr int32 MaxCompilerManifestMembers = 65536;
	inline constexpr int64 MaxPluginPayloadBytes = int64(1) << 37;

	// Fills the fresh Scope: SdkRoot (set first, so a failed call still has it), Files and Packages.
	// With EQuorvelLoadScopeHook::Bound the scope binds its handler to the function-override hook as
	// the last step; a failed call never binds.
	[[nodiscard]] bool AuthenticateCompilerFiles(FQuorvelSDKCompilerLoadScope& Scope, const FString& SdkRoot, FString& OutError, EQuorvelLoadScopeHook Hook);
	// Every file of Scope.Files still hashes to its recorded digest; an empty inventory passes.
	[[nodiscard]] bool VerifyCompilerSourcesUnchanged(const FQuorvelSDKCompilerLoadScope& Scope, FString& OutError);
	// The normalized Root + "/" + RelativePath (handed back even on refusal); true only for a safe
	// relative path naming an existing, link-free file under Root.
	[[nodiscard]] bool ResolveSdkFile(const FString& Root, const FString& RelativePath, FString& OutFullPath, FString& OutError);
	// A safe relative path whose every component is also a valid Windows file name: no trailing ".",
	// no surrounding blanks, no control or wildcard character and no device name (COM0 is none).
	bool IsSafeSdkRelativePath(const FString& RelativePath);
	// Adds a valid, non-Mod, not yet recorded package name with its header file.
	[[nodiscard]] bool RecordCompilerPackage(FQuorvelSDKCompilerLoadScope& Scope, const FString& PackageName, const FString& HeaderFile, FString& OutError);
	// Authenticates a plugin payload against its "modules/" entry in "sdk.json" "files" (size and
	// digest) and adds it to Scope.Files.
	[[nodiscard]] bool AuthenticatePluginPayload(FQuorvelSDKCompilerLoadScope& Scope, const FJsonObject& SdkDescriptor, const FString& RelativePath, FString& OutError);
	// The "BuildId" of the engine's "Binaries/Win64/UnrealEditor.modules".
	[[nodiscard]] bool ReadEditorBuildId(FString& OutBuildId, FString& OutError);

	// Mounts the SDK's "Saved/Quorvel/Dependencies/Quorvel" as "/Quorvel/" when that folder exists;
	// refuses a root or folder that is not a regular path inside the SDK. The mount stays.
	[[nodiscard]] bool MountCompilerDependencies(const FString& SdkRoot, FString& OutError);
	// The precondition of the in-editor policy-baseline export: an authenticated SDK holding the
	// configured Contract, offline validation still pending and no policy output written yet.
	[[nodiscard]] bool CanExportPolicyBaselines(FString& OutError);

	namespace CompilerReason
	{
		inline constexpr const TCHAR* UnsafeDependencyMount = TEXT("unsafe compiler dependency mount");
		inline constexpr const TCHAR* ContractOutsideInventory = TEXT("GUI baseline Contract is outside the authenticated SDK package inventory");
		inline constexpr const TCHAR* NotPristine = TEXT("GUI baseline export requires an authenticated pristine pending SDK with fresh policy outputs");
	}
}
