/*
 * Keeps the level last opened or saved in the per-project editor settings. Map-opened events go
 * straight to RecordStartupMap, while package saves first pass a filter for the current editor
 * world. Install and Remove share the handles in the caller's record, so both must be given the
 * same one.
 */
#include "Editor/QuorvelStartupMap.h"

#include "Editor.h"
#include "GameMapsSettings.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"

namespace
{
	constexpr const TCHAR* LoadingSettings = TEXT("/Script/UnrealEd.EditorLoadingSavingSettings");

	void OnPackageSaved(const FString& Filename, UPackage* Package, FObjectPostSaveContext)
	{
		UWorld* World = GEditor != nullptr ? GEditor->GetEditorWorld() : nullptr;
		// Saves of other assets raise the same event; only the package that holds the edited world
		// counts.
		if (World != nullptr && Package != nullptr && (static_cast<UObject*>(Package) == World || Package == World->GetOutermost()))
		{
			QuorvelStartupMap::RecordStartupMap(Filename);
		}
	}
}

void QuorvelStartupMap::Install(FQuorvelStartupMapTracking& Tracking)
{
	// The map handle stands for both bindings; without this test a second call would record every
	// event twice.
	if (Tracking.MapOpenedHandle.IsValid())
	{
		return;
	}
	GetMutableDefault<UGameMapsSettings>()->EditorStartupMap = FSoftObjectPath(TemplateMap);
	GConfig->SetString(LoadingSettings, TEXT("LoadLevelAtStartup"), TEXT("LastOpened"), GEditorPerProjectIni);
	FString LastLevel;
	if (GConfig->GetString(Section, Key, LastLevel, GEditorPerProjectIni) && !LastLevel.IsEmpty() && !FPackageName::DoesPackageExist(LastLevel))
	{
		GConfig->RemoveKey(Section, Key, GEditorPerProjectIni);
	}
	Tracking.MapOpenedHandle = FEditorDelegates::OnMapOpened.AddLambda([](const FString& Filename, bool) { RecordStartupMap(Filename); });
	Tracking.PackageSavedHandle = UPackage::PackageSavedWithContextEvent.AddStatic(&OnPackageSaved);
}

void QuorvelStartupMap::Remove(FQuorvelStartupMapTracking& Tracking)
{
	FEditorDelegates::OnMapOpened.Remove(Tracking.MapOpenedHandle);
	UPackage::PackageSavedWithContextEvent.Remove(Tracking.PackageSavedHandle);
	Tracking.MapOpenedHandle.Reset();
	Tracking.PackageSavedHandle.Reset();
}

void QuorvelStartupMap::RecordStartupMap(const FString& Filename)
{
	FString PackageName;
	// Fails for files outside the mounted content folders, which have no package name.
	if (!FPackageName::TryConvertFilenameToLongPackageName(Filename, PackageName) || !FPackageName::DoesPackageExist(PackageName))
	{
		return;
	}
	GConfig->SetString(Section, Key, *PackageName, GEditorPerProjectIni);
	// Without the flush the new value would stay in memory until some later write of the settings.
	GConfig->Flush(false, GEditorPerProjectIni);
}
