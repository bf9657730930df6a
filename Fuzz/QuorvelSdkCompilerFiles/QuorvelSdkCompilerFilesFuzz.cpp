// The bytes as an SDK's compiler file inventory "Doc/SDK_Files.json". So that inputs get past the
// digest gates to the path, package and plugin rules, the target builds the SDK around them: every
// member of "files" and "restartFiles" that names a safe path becomes a file on disk, and a listed
// 64-character text becomes that file's digest. The members "sdk" and "api" of the input, when they
// are objects, are the content of "sdk.json" and of the Contract description. The receipt holds
// the digest of the inventory as written; an input that is no JSON object is written as it is.
//
// An authentication either binds the scope's handler to the function-override hook, with every
// authenticated file inside the SDK, every package header among them and the sources unchanged,
// or refuses with a read-only baseline text and leaves the earlier handler bound. Ending the scope
// gives the hook back.
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKCompilerLoadScope.h"
#include "Common/QuorvelEditorPaths.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelFiles.h"

#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor/EditorHookSlots.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include "FuzzScratch.h"

#include <filesystem>
#include <system_error>

namespace
{
	constexpr const TCHAR* DefaultDescriptor = TEXT("{\"plugins\": [{\"Name\": \"HostKit\", \"Enabled\": true}]}");
	constexpr const TCHAR* DefaultDescription = TEXT("{\"assetPolicies\": [{\"packagePath\": \"/Game/Props/Crate\"}]}");

	struct FEarlierHandler
	{
		bool Answer(const UBlueprint*, const UFunction*) { return false; }
	};

	FString Serialize(const TSharedRef<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	// Writes Text as UTF-8 to the SDK file Relative; a path that cannot be a file stays missing.
	void WriteSdkFile(const FString& Root, const FString& Relative, const FString& Text)
	{
		const std::filesystem::path Path(TCHAR_TO_UTF8(*(Root / Relative)));
		std::error_code Ignored;
		std::filesystem::create_directories(Path.parent_path(), Ignored);
		const FTCHARToUTF8 Utf8(*Text);
		std::ofstream(Path, std::ios::binary | std::ios::trunc).write(Utf8.Get(), Utf8.Length());
	}

	FString ContentOf(const FJsonObject& Input, const FString& Relative)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (Relative.Equals(TEXT("sdk.json"), ESearchCase::IgnoreCase))
		{
			return Input.TryGetObjectField(TEXT("sdk"), Object) ? Serialize(Object->ToSharedRef()) : FString(DefaultDescriptor);
		}
		if (Relative.Equals(TEXT("Saved/Quorvel/Contract/api.json"), ESearchCase::IgnoreCase))
		{
			return Input.TryGetObjectField(TEXT("api"), Object) ? Serialize(Object->ToSharedRef()) : FString(DefaultDescription);
		}
		return TEXT("bytes of ") + Relative;
	}

	// The inventory text: the input with its listed files written and their digests filled in.
	FString BuildSdk(const FString& Root, const FString& Input)
	{
		TSharedPtr<FJsonObject> Inventory;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Input), Inventory) || !Inventory.IsValid())
		{
			return Input;
		}
		for (const TCHAR* List : {TEXT("files"), TEXT("restartFiles")})
		{
			const TSharedPtr<FJsonObject>* Listed = nullptr;
			if (!Inventory->TryGetObjectField(List, Listed))
			{
				continue;
			}
			for (TPair<FString, TSharedPtr<FJsonValue>>& Member : (*Listed)->Values)
			{
				if (!QuorvelSDKOffline::IsSafeSdkRelativePath(Member.Key))
				{
					continue;
				}
				const FString Content = ContentOf(*Inventory, Member.Key);
				WriteSdkFile(Root, Member.Key, Content);
				FString Digest;
				if (Member.Value.IsValid() && Member.Value->TryGetString(Digest) && Digest.Len() == 64)
				{
					const FTCHARToUTF8 Utf8(*Content);
					Member.Value = MakeShared<FJsonValueString>(QuorvelFiles::Sha256Bytes(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length()));
				}
			}
		}
		Inventory->RemoveField(TEXT("sdk"));
		Inventory->RemoveField(TEXT("api"));
		return Serialize(Inventory.ToSharedRef());
	}

	// The plugin "HostKit", whose packages an API list may name, is mounted as the engine mounts an
	// enabled plugin's content.
	bool MountPlugin(const FFuzzScratch& Scratch)
	{
		FPackageName::RegisterMountPoint(TEXT("/HostKit/"), QuorvelEditorPaths::NormalizeDirectory(Scratch.Path("SDK")) / TEXT("Plugins/HostKit/Content/"));
		return true;
	}

	void CheckAuthenticated(const FQuorvelSDKCompilerLoadScope& Scope, const FString& Root)
	{
		FuzzRequire(Scope.bHookBound && Scope.SdkRoot == Root);
		for (const TPair<FString, FString>& File : Scope.Files)
		{
			FuzzRequire(FPaths::IsUnderDirectory(File.Key, Root) && IsSha256Hex(File.Value));
		}
		for (const TPair<FName, FString>& Package : Scope.Packages)
		{
			FuzzRequire(Scope.Files.Contains(Package.Value) && !Package.Key.ToString().StartsWith(TEXT("/QV_")));
		}
		FString Error;
		FuzzRequire(QuorvelSDKOffline::VerifyCompilerSourcesUnchanged(Scope, Error));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const FFuzzScratch Scratch("QuorvelSdkCompilerFilesFuzz");
	static FEarlierHandler Earlier;
	static const bool bPluginMounted = MountPlugin(Scratch);
	FuzzRequire(bPluginMounted);
	const FString Root = QuorvelEditorPaths::NormalizeDirectory(Scratch.Path("SDK"));
	std::error_code Ignored;
	std::filesystem::remove_all(TCHAR_TO_UTF8(*Root), Ignored);
	std::filesystem::create_directories(TCHAR_TO_UTF8(*(Root / TEXT("Doc"))));

	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size));
	const FString Inventory = BuildSdk(Root, FString(Converted.Length(), Converted.Get()));
	WriteSdkFile(Root, TEXT("Doc/SDK_Files.json"), Inventory);
	FString Digest;
	FString Error;
	FuzzRequire(QuorvelFiles::Sha256File(Root / TEXT("Doc/SDK_Files.json"), Digest, Error));
	WriteSdkFile(Root, TEXT("Doc/SDK_Receipt.json"), FString::Printf(TEXT("{\"filesSha256\": \"%s\"}"), *Digest));

	FEditorHookSlots::FunctionOverride.BindRaw(&Earlier, &FEarlierHandler::Answer);
	{
		FQuorvelSDKCompilerLoadScope Scope;
		FuzzRequire(QuorvelSDKOffline::MountCompilerDependencies(Root, Error));
		if (QuorvelSDKOffline::AuthenticateCompilerFiles(Scope, Root, Error, EQuorvelLoadScopeHook::Bound))
		{
			CheckAuthenticated(Scope, Root);
			FuzzRequire(!FEditorHookSlots::FunctionOverride.IsBoundToObject(&Earlier));
		}
		else
		{
			FuzzRequire(Error.StartsWith(QuorvelAssetPolicy::BaselinePrefix, ESearchCase::CaseSensitive) && !Scope.bHookBound);
			FuzzRequire(FEditorHookSlots::FunctionOverride.IsBoundToObject(&Earlier));
		}
	}
	FuzzRequire(FEditorHookSlots::FunctionOverride.IsBoundToObject(&Earlier));
	FEditorHookSlots::FunctionOverride.Unbind();
	return 0;
}
