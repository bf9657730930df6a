/*
 * Decides whether actors may be placed in a world's current map and puts that decision in front of
 * the level editor's drag and drop. InstallDropGuard binds a factory that creates the handler; the
 * handler loads the Contract and asks CanPlaceActors on each preview and again on each drop, and
 * passes permitted ones on to the engine's own handler. GDropGuardBound remembers whether the
 * bound factory is this module's, which RemoveDropGuard needs to know.
 */
#include "Editor/QuorvelLevelEditorDragDropHandler.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Policy/QuorvelAssetPolicy.h"

#include "QuorvelContract.h"
#include "QuorvelLog.h"

#include "Editor.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "Framework/Notifications/NotificationManager.h"
#include "LevelEditor.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	constexpr const TCHAR* MapSceneField = TEXT("$MapScene");

	// True only while this file's lambda is bound, so that another plugin's factory is never
	// unbound.
	bool GDropGuardBound = false;

	// GetModulePtr does not load the module; it gives null when the level editor is not loaded.
	FLevelEditorModule* LevelEditor()
	{
		return FModuleManager::GetModulePtr<FLevelEditorModule>(TEXT("LevelEditor"));
	}

	// A record without the "$MapScene" field counts as not editable, even if the asset itself is
	// public and editable.
	bool IsPublishedEditableScene(const FQuorvelAssetInfo& Policy)
	{
		const FQuorvelAssetFieldInfo* Scene = Policy.Fields.FindByPredicate(
			[](const FQuorvelAssetFieldInfo& Field) { return Field.Path.Equals(MapSceneField, ESearchCase::IgnoreCase); });
		return Scene != nullptr && Scene->bPublic && Scene->bEditable;
	}
}

// A map without a Contract record is allowed when it belongs to the active Mod or is a new unsaved
// map. A map with a record needs every flag, wherever it lies. A read-only dependency is refused
// in both cases.
bool QuorvelScenePlacement::CanPlaceActors(const UQuorvelContract& Contract, const UWorld* World, FText& OutReason)
{
	using namespace QuorvelEditorTexts;
	FString Error;
	if (!QuorvelAssetPolicy::IsDependencyPolicyAvailable(&Error))
	{
		OutReason = FText::FromString(Error);
		return false;
	}
	if (World == nullptr || World->IsGameWorld())
	{
		OutReason = Make(ScenePlacement::NoDestination);
		return false;
	}
	const ULevel* Level = World->GetCurrentLevel();
	// New actors go into the current level, which may be a sublevel with its own package, so that
	// package decides and not the persistent world's.
	const UPackage* Package = Level != nullptr ? Level->GetOutermost() : World->GetOutermost();
	const FString Map = Package->GetName();
	const FQuorvelAssetInfo* Policy = QuorvelAssetPolicy::FindContractRecord(Contract, Map, QuorvelProtectionHooks::WorldClass);
	const bool bReadOnlyDependency = QuorvelAssetPolicy::IsReadOnlyDependencyPackage(Contract, Map);
	if (Policy == nullptr && !bReadOnlyDependency)
	{
		// The second case covers a new map that has not been saved yet; IsNewlyCreated keeps out
		// packages that were loaded from disk.
		if (QuorvelAssetPolicy::IsUnderRoot(Map, QuorvelAssetPolicy::ActiveModRoot())
			|| (QuorvelAssetPolicy::IsUnderRoot(Map, TEXT("/Temp/Untitled")) && Package->IsNewlyCreated()))
		{
			return true;
		}
	}
	if (Policy != nullptr && Policy->bPublic && Policy->bEditable && !bReadOnlyDependency && IsPublishedEditableScene(*Policy))
	{
		return true;
	}
	OutReason = Make(ScenePlacement::ReadOnlyMap);
	return false;
}

bool UQuorvelLevelEditorDragDropHandler::PreviewDropObjectsAtCoordinates(int32 MouseX, int32 MouseY, UWorld* World, FViewport* Viewport, const FAssetData& AssetData)
{
	const UQuorvelContract* Contract = QuorvelProtectionHooks::LoadContract();
	// On refusal CanPlaceActors writes its reason straight into HintText, so below only the
	// missing Contract still needs a text.
	if (Contract != nullptr && QuorvelScenePlacement::CanPlaceActors(*Contract, World, HintText))
	{
		return Super::PreviewDropObjectsAtCoordinates(MouseX, MouseY, World, Viewport, AssetData);
	}
	bCanDrop = false;
	if (Contract == nullptr)
	{
		HintText = QuorvelEditorTexts::Make(QuorvelEditorTexts::ScenePlacement::NoContract);
	}
	return false;
}

// Repeats the preview's test with the world and Contract of this moment, so a drop does not rely
// on an earlier preview.
bool UQuorvelLevelEditorDragDropHandler::PreDropObjectsAtCoordinates(int32 MouseX, int32 MouseY, UWorld* World, FViewport* Viewport,
	const TArray<UObject*>& DroppedObjects, TArray<AActor*>& OutNewActors)
{
	FText Reason;
	const UQuorvelContract* Contract = QuorvelProtectionHooks::LoadContract();
	if (Contract != nullptr && QuorvelScenePlacement::CanPlaceActors(*Contract, World, Reason))
	{
		return Super::PreDropObjectsAtCoordinates(MouseX, MouseY, World, Viewport, DroppedObjects, OutNewActors);
	}
	if (Contract == nullptr)
	{
		Reason = QuorvelEditorTexts::Make(QuorvelEditorTexts::ScenePlacement::NoContract);
	}
	UE_LOG(LogQuorvel, Warning, TEXT("QV2325: actor placement denied: %s"), *Reason.ToString());
	FNotificationInfo Info(Reason);
	Info.ExpireDuration = QuorvelScenePlacement::RefusalSeconds;
	FSlateNotificationManager::Get().AddNotification(Info);
	return false;
}

void QuorvelScenePlacement::InstallDropGuard(bool& bInstalled)
{
	FLevelEditorModule* Module = LevelEditor();
	// Returning here leaves bInstalled unset, so a call made before the editor exists can be
	// repeated later. Past this point the attempt counts, even if it fails.
	if (bInstalled || GEditor == nullptr || Module == nullptr)
	{
		return;
	}
	bInstalled = true;
	FLevelEditorModule::FCreateDragDropHandler& Factory = Module->OnCreateLevelEditorDragDropHandler();
	if (Factory.IsBound())
	{
		UE_LOG(LogQuorvel, Warning, TEXT("Quorvel scene placement pre-drop guard unavailable: another plugin owns the drag-drop handler"));
		return;
	}
	Factory.BindLambda([]() -> ULevelEditorDragDropHandler* { return NewObject<UQuorvelLevelEditorDragDropHandler>(GEditor); });
	// Asking for the handler makes the level editor create and cache it through the new factory.
	// Another class coming back means one was cached earlier and the factory would not be used, so
	// it is unbound again.
	if (!Cast<UQuorvelLevelEditorDragDropHandler>(Module->GetLevelEditorDragDropHandler()))
	{
		Factory.Unbind();
		UE_LOG(LogQuorvel, Warning, TEXT("Quorvel scene placement pre-drop guard unavailable: a drag-drop handler was already cached"));
		return;
	}
	GDropGuardBound = true;
	UE_LOG(LogQuorvel, Display, TEXT("Quorvel scene placement pre-drop guard active"));
}

void QuorvelScenePlacement::RemoveDropGuard()
{
	FLevelEditorModule* Module = LevelEditor();
	// The factory must not keep a lambda whose code goes away with this module.
	if (GDropGuardBound && Module != nullptr)
	{
		Module->OnCreateLevelEditorDragDropHandler().Unbind();
	}
	GDropGuardBound = false;
}
