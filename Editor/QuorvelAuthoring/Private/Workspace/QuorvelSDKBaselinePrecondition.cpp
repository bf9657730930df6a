/*
 * Decides whether policy baselines may be exported from the current project. Dependencies are
 * mounted first, then the SDK's files are authenticated into a local load scope, and the Contract
 * asset's package must be among the packages recorded there. The descriptor and the tree must also
 * show no earlier policy output. The first failing step sets the error and ends the call.
 */
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKCompilerLoadScope.h"
#include "Common/QuorvelEditorPaths.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelFiles.h"
#include "QuorvelSettings.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using QuorvelEditorPaths::NormalizeDirectory;
	using QuorvelAssetPolicy::FailBaseline;

	// Offline validation still pending, no policy output in the descriptor or on disk, and no
	// workspace of a Mod: the state in which the SDK was sealed.
	bool IsPristinePendingSdk(const FString& Root)
	{
		TSharedPtr<FJsonObject> Descriptor;
		FString Ignored;
		if (!QuorvelFiles::ReadJson(Root / TEXT("sdk.json"), QuorvelSDKOffline::CompilerManifestMaxBytes, Descriptor, Ignored))
		{
			return false;
		}
		const TSharedPtr<FJsonObject>* Validation = nullptr;
		// Each type is tested before the typed read, so an absent "passed", or one written as text
		// or a number, gives false here; only a literal false goes on.
		if (Descriptor->GetFieldType(TEXT("offlineValidation")) != EJson::Object || !Descriptor->TryGetObjectField(TEXT("offlineValidation"), Validation)
			|| (*Validation)->GetFieldType(TEXT("passed")) != EJson::Boolean || (*Validation)->GetBoolField(TEXT("passed")))
		{
			return false;
		}
		IFileManager& Files = IFileManager::Get();
		return !Descriptor->HasField(TEXT("editorBaselines")) && !Descriptor->HasField(TEXT("automaticReadOnlyPolicies"))
			&& !Files.FileExists(*(Root / TEXT(".quorvel-sdk-workspace.json"))) && !Files.FileExists(*(Root / TEXT("Mod.qvelproject")))
			&& !Files.DirectoryExists(*(Root / TEXT("Resources/Quorvel/SDKPolicyBaselines")));
	}
}

bool QuorvelSDKOffline::CanExportPolicyBaselines(FString& OutError)
{
	const FString Root = NormalizeDirectory(FPaths::ProjectDir());
	if (!MountCompilerDependencies(Root, OutError))
	{
		return false;
	}
	FQuorvelSDKCompilerLoadScope Scope;
	// Unbound leaves the scope's override hook alone: the scope serves here as the record of files
	// and packages.
	if (!AuthenticateCompilerFiles(Scope, Root, OutError, EQuorvelLoadScopeHook::Unbound) || !VerifyCompilerSourcesUnchanged(Scope, OutError))
	{
		return false;
	}
	const FString ContractPackage = GetDefault<UQuorvelSettings>()->ContractAsset.GetLongPackageName();
	if (ContractPackage.IsEmpty() || !QuorvelFiles::IsEngineName(ContractPackage) || !Scope.Packages.Contains(FName(*ContractPackage)))
	{
		return FailBaseline(OutError, CompilerReason::ContractOutsideInventory);
	}
	if (!IsPristinePendingSdk(Root))
	{
		return FailBaseline(OutError, CompilerReason::NotPristine);
	}
	// The recorded files are hashed once more, so one altered while the checks above ran still
	// fails the call.
	return VerifyCompilerSourcesUnchanged(Scope, OutError);
}
