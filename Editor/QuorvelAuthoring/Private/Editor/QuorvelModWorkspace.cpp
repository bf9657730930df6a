/*
 * Follows package saves and turns them into workspace changes. OnPackageSaved first recaptures
 * editor state, then sorts the file by its path: Mod content leads straight to a source save,
 * while an SDK package must be granted and pass RecordOverride, which validates its asset and
 * rewrites the project descriptor, before one is requested. While bSavingForModAction is set no
 * source save is requested, though overrides are still recorded. Begin clears the closing flags; a
 * set bSessionClosing ends the handling of a save right after the recapture.
 */
#include "Editor/QuorvelModWorkspace.h"
#include "Compiler/Catalog/QuorvelMapPolicies.h"
#include "Compiler/QuorvelLifecycle.h"
#include "Compiler/QuorvelOverrideRecording.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorState.h"
#include "Common/QuorvelEngineJson.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelExternalActorPackages.h"
#include "Editor/QuorvelModExport.h"
#include "Common/QuorvelModProject.h"
#include "Common/QuorvelSDKWorkspace.h"
#include "Workspace/QuorvelSourceSaveQueue.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "QuorvelText.h"

#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "FileHelpers.h"
#include "Engine/World.h"
#include "Misc/CommandLine.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

// The open Mod workspace: its project, Contract and export, and what a package save means for it:
// the saved assets' editor state, a source save for the Mod's own content, and the override record
// of a permitted SDK package.

namespace
{
	FString FullPath(const FString& Path)
	{
		FString Full = FPaths::ConvertRelativePathToFull(Path);
		FPaths::NormalizeFilename(Full);
		// Trailing slashes go so that a caller can add exactly one before a prefix test:
		// "D:/Mod/Content" plus "/" matches "D:/Mod/Content/A.uasset" but not
		// "D:/Mod/ContentOld/A.uasset".
		while (Full.EndsWith(TEXT("/")))
		{
			Full.LeftChopInline(1);
		}
		return Full;
	}

	FString EditorWorldPackage()
	{
		const UWorld* World = GEditor != nullptr ? GEditor->GetEditorWorld() : nullptr;
		return World != nullptr ? World->GetOutermost()->GetName() : FString();
	}

	// The asset a save of an SDK package is validated through: a saved external actor package goes
	// through its map; any other package through its main object.
	UObject* AssetToValidate(UPackage* Package, const FQuorvelAssetInfo* SourceRootMap)
	{
		if (SourceRootMap != nullptr)
		{
			return SourceRootMap->ObjectPath.IsEmpty() ? nullptr : LoadObject<UWorld>(nullptr, *SourceRootMap->ObjectPath);
		}
		// For "/Game/Props/Crate" this looks up "/Game/Props/Crate.Crate". FindObject loads
		// nothing, so an object that is not in memory gives null and the override is not recorded.
		return Package != nullptr ? FindObject<UObject>(nullptr, *(Package->GetName() + TEXT(".") + FPackageName::GetShortName(Package->GetName()))) : nullptr;
	}
}

FQuorvelModWorkspace::FQuorvelModWorkspace(FQuorvelEditorModule& InModule, FLifecycleCheck InValidateLifecycle)
	: Module(InModule)
	, LifecycleCheck(InValidateLifecycle ? MoveTemp(InValidateLifecycle) : FLifecycleCheck(&QuorvelLifecycle::ValidateLifecycleBlueprints))
	, Export(MakeUnique<FQuorvelModExport>(InModule))
	, AliveToken(MakeShared<int32>(0))
{
}

// Defined here, where FQuorvelModExport is a complete type, as deleting through the Export pointer
// requires.
FQuorvelModWorkspace::~FQuorvelModWorkspace() = default;

void FQuorvelModWorkspace::Begin()
{
	// A token that is still valid is kept, so callbacks already holding a weak copy go on working.
	if (!AliveToken.IsValid())
	{
		AliveToken = MakeShared<int32>(0);
	}
	bShuttingDown = false;
	bSessionClosing = false;
}

FString FQuorvelModWorkspace::GetProjectFile() const
{
	return QuorvelModProject::GetModProjectFile();
}

const UQuorvelContract* FQuorvelModWorkspace::GetContract() const
{
	return QuorvelSDKWorkspace::LoadContract();
}

bool FQuorvelModWorkspace::SaveDirtyPackagesForModAction()
{
	// A named local, so that it lasts until SaveDirtyPackages has returned. That call does not
	// prompt, saves maps and content alike and stays quiet when nothing is dirty.
	const FModActionSaveScope Saving(*this);
	return FEditorFileUtils::SaveDirtyPackages(false, true, true, false, false, true);
}

void FQuorvelModWorkspace::RecaptureSavedEditorState(UObject* Object)
{
	if (!QuorvelEditorState::IsActive() || Object == nullptr)
	{
		return;
	}
	UPackage* Package = Cast<UPackage>(Object);
	if (Package == nullptr)
	{
		Package = Object->GetOutermost();
	}
	if (!QuorvelEditorState::IsTrackedPackage(Package->GetName()))
	{
		return;
	}
	TArray<UObject*> Objects;
	GetObjectsWithPackage(Package, Objects, false);
	bool bChanged = false;
	for (UObject* Inner : Objects)
	{
		if (Inner->IsAsset())
		{
			// The |= calls CaptureEditorState for each asset; a short-circuiting || would skip the
			// rest after the first change.
			bChanged |= QuorvelEditorState::CaptureEditorState(Inner);
		}
	}
	if (bChanged)
	{
		QuorvelEditorState::SaveDocument();
	}
}

void FQuorvelModWorkspace::OnPackageSaved(const FString& Filename, UPackage* Package, FObjectPostSaveContext)
{
	// Comes before the early returns, so the state is recaptured also while the session closes,
	// during a bake or with no Mod project open.
	RecaptureSavedEditorState(Package);
	// A save while an SDK update applies is recorded as any other; its source save waits in the
	// queue, which starts none while the update applies.
	if (bSessionClosing || FParse::Param(FCommandLine::Get(), TEXT("QuorvelBakeStage")))
	{
		return;
	}
	const FString ModProjectFile = GetProjectFile();
	if (ModProjectFile.IsEmpty())
	{
		return;
	}
	const FString ModContent = FullPath(FPaths::GetPath(ModProjectFile) / TEXT("Content"));
	const FString Saved = FullPath(Filename);
	const FString SdkContent = FullPath(FPaths::ProjectContentDir());
	const bool bUnderMod = Saved.StartsWith(ModContent + TEXT("/"), ESearchCase::IgnoreCase);

	FString PackageName;
	const UQuorvelContract* Contract = nullptr;
	bool bAllowed = false;
	if (Saved.StartsWith(SdkContent + TEXT("/"), ESearchCase::IgnoreCase) && FPackageName::TryConvertFilenameToLongPackageName(Saved, PackageName))
	{
		const TArray<FString>& Granted = GetDefault<UQuorvelSettings>()->AllowedOverridePackages;
		bAllowed = Granted.ContainsByPredicate([&PackageName](const FString& Entry) { return Entry.Equals(PackageName, ESearchCase::IgnoreCase); });
		// Loaded even when the list already grants the package, because RecordOverride refuses
		// without a Contract. The second way in is a map policy found for the package by its
		// source root.
		Contract = GetContract();
		bAllowed = bAllowed || (Contract != nullptr && QuorvelAssetPolicy::FindMapPolicyBySourceRoot(Contract->AssetPolicies, PackageName) != nullptr);
	}
	if (!bUnderMod && !bAllowed)
	{
		return;
	}
	// An SDK package that could not be recorded asks for no source save either.
	if (bAllowed && !RecordOverride(ModProjectFile, PackageName, Package, Contract))
	{
		return;
	}
	if (!bSavingForModAction)
	{
		RequestSourceSave();
	}
}

bool FQuorvelModWorkspace::RecordOverride(const FString& ModProjectFile, const FString& PackageName, UPackage* Package, const UQuorvelContract* Contract)
{
	// An override that no Contract validated is never recorded.
	if (Contract == nullptr)
	{
		Module.ShowNotification(QuorvelText::FromSource(QuorvelProtectionHooks::NoContract), EQuorvelNotificationResult::Failure);
		return false;
	}
	QuorvelOverrideRecording::FOverrideSave Save;
	Save.PackageName = PackageName;
	Save.SourceRootMap = QuorvelAssetPolicy::FindMapPolicyBySourceRoot(Contract->AssetPolicies, PackageName);
	const UObject* Asset = AssetToValidate(Package, Save.SourceRootMap);
	if (Asset == nullptr)
	{
		return false;
	}
	FString Error;
	TSharedPtr<FJsonObject> Descriptor;
	// Validated before the descriptor is read, and both before anything is changed, so a refusal
	// leaves the project file as it was. Error holds the text of whichever step failed.
	if (!QuorvelAssetPolicy::Validate(Asset, *Contract, Error)
		|| !QuorvelFiles::ReadJson(ModProjectFile, QuorvelOverrideRecording::MaxDescriptorBytes, Descriptor, Error))
	{
		Module.ShowNotification(QuorvelText::FromSource(Error), EQuorvelNotificationResult::Failure);
		return false;
	}
	Save.EditorWorldPackage = EditorWorldPackage();
	// For an external actor package Asset is the owning map, so this names the map's package and
	// not PackageName.
	if (Asset->IsA<UWorld>())
	{
		Save.SavedWorldPackage = Asset->GetOutermost()->GetName();
	}
	Save.SdkProjectFile = FullPath(FPaths::GetProjectFilePath());
	// Changes Descriptor in memory only. The folder list that the helper also fills is not needed
	// here.
	QuorvelOverrideRecording::UpdateDescriptor(*Descriptor, Contract->AssetPolicies, Save, [](const FString& Map, TArray<FString>& OutPackages) {
		TArray<FString> Folders;
		QuorvelAssetPolicy::CollectExternalActorPackages(Map, OutPackages, Folders);
	});
	FString Text;
	// The whole text is built first; if that fails, the file is not touched.
	if (!QuorvelEngineJson::Write(Descriptor.ToSharedRef(), Text) || !QuorvelFiles::WriteUtf8Atomic(ModProjectFile, Text, Error))
	{
		Module.ShowNotification(QuorvelText::FromSource(Error), EQuorvelNotificationResult::Failure);
		return false;
	}
	return true;
}
