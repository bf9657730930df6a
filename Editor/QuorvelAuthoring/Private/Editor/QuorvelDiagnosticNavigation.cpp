/*
 * Takes the user from a diagnostic to the object, node or property it is about.
 * OpenDiagnosticTarget sends translation paths to their tab and the rest to NavigateToDiagnostic,
 * which normalises the path, loads the object and picks a route by its type: level actor,
 * Blueprint node, or asset editor with a field highlight. An object that does not load falls back
 * to the Content Browser. Actor selection runs from a ticker after the function has returned, so
 * its outcome is not reported.
 */
#include "Editor/QuorvelDiagnosticNavigation.h"
#include "Translation/QuorvelTranslationWorkbench.h"

#include "QuorvelFiles.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "BlueprintEditor.h"
#include "Components/ActorComponent.h"
#include "ContentBrowserModule.h"
#include "Containers/Ticker.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Framework/Docking/TabManager.h"
#include "Editor.h"
#include "Editor/QuorvelAuthoringTabs.h"
#include "Engine/Blueprint.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "Modules/ModuleManager.h"
#include "PropertyEditorModule.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "UObject/UnrealType.h"

namespace
{
	const FName SelectionDetailsName(TEXT("LevelEditorSelectionDetails"));

	// Null when no details view with that name exists, so callers test the result before use.
	TSharedPtr<IDetailsView> FindSelectionDetails()
	{
		return FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).FindDetailView(SelectionDetailsName);
	}

	// The asset's package and short name make the object path of a bare package name.
	FString NormalisePath(const FString& AssetPath)
	{
		// Text that is neither an object path nor a package name is returned merely trimmed, and
		// the caller's own path check rejects it.
		FString Path = AssetPath.TrimStartAndEnd();
		if (!FPackageName::IsValidObjectPath(Path) && FPackageName::IsValidLongPackageName(Path, false))
		{
			Path += TEXT(".") + FPackageName::GetShortName(Path);
		}
		return Path;
	}

	bool ShowPackageInContentBrowser(const FString& Path, FString& OutError)
	{
		// A diagnostic's path is outside text: one that cannot be a name names no asset.
		TArray<FAssetData> Assets;
		const FString Package = FPackageName::ObjectPathToPackageName(Path);
		if (QuorvelFiles::IsEngineName(Package))
		{
			// The false includes assets that so far exist only in memory, not just those saved on
			// disk.
			IAssetRegistry::Get().GetAssetsByPackageName(FName(*Package), Assets, false);
		}
		if (Assets.Num() == 0)
		{
			OutError = TEXT("Diagnostic asset not found: ") + Path;
			return false;
		}
		FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser")).Get().SyncBrowserToAssets(Assets, false, true, NAME_None, false);
		return true;
	}

	// Selects the actor (and the component the diagnostic named) once the map shows it, and
	// highlights the first segment of the field on what was selected.
	void SelectInLevel(const TWeakObjectPtr<UObject>& WeakActor, const TWeakObjectPtr<UObject>& WeakNamed, const FString& Field)
	{
		// This runs on a later tick, so the actor may have been destroyed or its map replaced. An
		// actor outside the current editor world is left unselected.
		AActor* Actor = Cast<AActor>(WeakActor.Get());
		if (!Actor || !GEditor || Actor->GetWorld() != GEditor->GetEditorWorld())
		{
			return;
		}
		// The first argument suppresses the selection notice here, since SelectActor sends one
		// right after.
		GEditor->SelectNone(false, true);
		GEditor->SelectActor(Actor, true, true);
		GEditor->MoveViewportCamerasToActor(*Actor, false);
		UObject* Target = Actor;
		// WeakNamed holds the actor itself when the diagnostic named no component; the cast then
		// fails and the field is looked up on the actor.
		if (UActorComponent* Component = Cast<UActorComponent>(WeakNamed.Get()))
		{
			GEditor->SelectComponent(Component, true, true);
			Target = Component;
		}
		FString FieldName = Field;
		int32 Dot = INDEX_NONE;
		// The first dot counts here: "Stats.Health" gives "Stats", the property that sits directly
		// on the selected object's class.
		if (Field.FindChar(TEXT('.'), Dot))
		{
			FieldName = Field.Left(Dot);
		}
		// The text is tested before an FName is made from it. A field unknown to the class ends
		// the method with the selection kept.
		if (!QuorvelFiles::IsEngineName(FieldName) || !FindFProperty<FProperty>(Target->GetClass(), FName(*FieldName)))
		{
			return;
		}
		if (TSharedPtr<IDetailsView> Details = FindSelectionDetails())
		{
			Details->HighlightProperty(FieldName);
		}
	}

	bool FocusNode(UBlueprint* Blueprint, const FGuid& NodeGuid)
	{
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		for (UEdGraph* Graph : Graphs)
		{
			if (!Graph)
			{
				continue;
			}
			for (UEdGraphNode* Node : Graph->Nodes)
			{
				if (Node && Node->NodeGuid == NodeGuid)
				{
					FKismetEditorUtilities::BringKismetToFocusAttentionOnObject(Node, false);
					return true;
				}
			}
		}
		// No graph holds the node, for example because it was deleted since; the caller then opens
		// the asset instead.
		return false;
	}

	// The class defaults of a Blueprint show in its editor's inspector; any other object's field is
	// highlighted in the level editor's details when that view shows the object.
	void HighlightField(UAssetEditorSubsystem& AssetEditors, UObject* Object, const FString& Field)
	{
		FString FieldName = Field;
		int32 Dot = INDEX_NONE;
		// Unlike SelectInLevel, this takes the part after the last dot: "Stats.Health" gives
		// "Health". A trailing dot leaves an empty name, which both routes below pass over.
		if (Field.FindLastChar(TEXT('.'), Dot))
		{
			FieldName = Field.Mid(Dot + 1);
		}
		const FName PropertyName(*FieldName);
		UBlueprint* Blueprint = Cast<UBlueprint>(Object);
		if (Blueprint && Blueprint->GeneratedClass)
		{
			FProperty* Property = FieldName.IsEmpty() ? nullptr : FindFProperty<FProperty>(Blueprint->GeneratedClass, PropertyName);
			IAssetEditorInstance* Editor = AssetEditors.FindEditorForAsset(Blueprint, false);
			// The editor name must be checked before the static_cast below, which verifies nothing
			// itself; an asset editor of another kind gets no highlight.
			if (Property && Editor && Editor->GetEditorName() == FName(TEXT("BlueprintEditor")))
			{
				TSharedPtr<SKismetInspector> Inspector = static_cast<FBlueprintEditor*>(Editor)->GetInspector();
				// The inspector has to show the class default object first, so that the property
				// to highlight is in its view.
				Inspector->ShowDetailsForSingleObject(Blueprint->GeneratedClass->GetDefaultObject(true), SKismetInspector::FShowDetailsOptions());
				Inspector->GetPropertyView()->HighlightProperty(Property->GetName());
			}
			// A Blueprint with a generated class stops here even without a highlight; the level
			// editor's details are for other objects.
			return;
		}
		if (FieldName.IsEmpty() || !FindFProperty<FProperty>(Object->GetClass(), PropertyName))
		{
			return;
		}
		TSharedPtr<IDetailsView> Details = FindSelectionDetails();
		// Without this test, a property of the same name on some unrelated selected object could
		// be highlighted.
		if (Details && Details->GetSelectedObjects().Contains(TWeakObjectPtr<UObject>(Object)))
		{
			Details->HighlightProperty(FieldName);
		}
	}
}

bool QuorvelDiagnostics::NavigateToDiagnostic(const FQuorvelDiagnostic& Diagnostic, FString& OutError)
{
	const FString Path = NormalisePath(Diagnostic.AssetPath);
	if (!FPackageName::IsValidObjectPath(Path))
	{
		OutError = TEXT("The diagnostic does not contain a valid asset path.");
		return false;
	}
	// The flags keep a failed load quiet, because a missing object is an expected case with its
	// own fallback.
	UObject* Object = StaticLoadObject(UObject::StaticClass(), nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet);
	if (!Object)
	{
		return ShowPackageInContentBrowser(Path, OutError);
	}
	if (UClass* Class = Cast<UClass>(Object))
	{
		// Asset editors open the Blueprint, not the class generated from it. A native class has no
		// such Blueprint and stays as it is.
		if (UBlueprint* Blueprint = Cast<UBlueprint>(Class->ClassGeneratedBy))
		{
			Object = Blueprint;
		}
	}
	// Taken after the step from class to Blueprint but before the step from component to owner, so
	// the deferred selection still knows which component was meant.
	const TWeakObjectPtr<UObject> Named(Object);
	if (UActorComponent* Component = Cast<UActorComponent>(Object))
	{
		if (AActor* Owner = Component->GetOwner())
		{
			Object = Owner;
		}
	}

	// The Blueprint editor comes with its module.
	FModuleManager::Get().LoadModule(TEXT("Kismet"));
	UAssetEditorSubsystem* AssetEditors = GEditor ? GEditor->GetEditorSubsystem<UAssetEditorSubsystem>() : nullptr;
	if (AActor* Actor = Cast<AActor>(Object); Actor && AssetEditors)
	{
		UWorld* World = Actor->GetWorld();
		// An actor can be selected only in the editor world, so its map is opened first when
		// another one is showing. If that fails, OutError stays untouched.
		if (World != GEditor->GetEditorWorld() && !AssetEditors->OpenEditorForAsset(World, EToolkitMode::Standalone, nullptr, true))
		{
			return false;
		}
		const TWeakObjectPtr<UObject> WeakActor(Actor);
		const FString Field = Diagnostic.Field;
		// Captures weak pointers and a copy of the field, as neither the objects nor the caller's
		// diagnostic is sure to exist on the next tick. Returning false makes it run once.
		FTSTicker::GetCoreTicker().AddTicker(FTickerDelegate::CreateLambda([WeakActor, Named, Field](float) {
			SelectInLevel(WeakActor, Named, Field);
			return false;
		}),
			0.0f);
		return true;
	}

	UBlueprint* Blueprint = Cast<UBlueprint>(Object);
	// A focused node finishes the job and the field is not looked at. A missing or stale GUID
	// falls through to opening the asset.
	if (Blueprint && Diagnostic.NodeGuid.IsValid() && FocusNode(Blueprint, Diagnostic.NodeGuid))
	{
		return true;
	}
	if (!AssetEditors)
	{
		OutError = TEXT("Could not open the asset editor.");
		return false;
	}
	if (!AssetEditors->OpenEditorForAsset(Object, EToolkitMode::Standalone, nullptr, true))
	{
		return false;
	}
	// Comes after the open call because HighlightField looks for an editor that is already open
	// and does not open one.
	if (!Diagnostic.Field.IsEmpty())
	{
		HighlightField(*AssetEditors, Object, Diagnostic.Field);
	}
	return true;
}

void QuorvelDiagnostics::OpenDiagnosticTarget(const FQuorvelDiagnostic& Diagnostic)
{
	// These paths have no leading slash, so NavigateToDiagnostic would turn them down as invalid
	// asset paths.
	if (Diagnostic.AssetPath.StartsWith(TEXT("Translations/"), ESearchCase::IgnoreCase))
	{
		FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabs::Translations));
		// Asked for after the tab is invoked, so that a panel created by it can be found. With no
		// panel, the entry is not opened.
		if (const TSharedPtr<SQuorvelTranslationWorkbench> Panel = SQuorvelTranslationWorkbench::GetOpenPanel())
		{
			Panel->OpenAtDiagnostic(Diagnostic.AssetPath, Diagnostic.Field);
		}
		return;
	}
	FString Ignored;
	NavigateToDiagnostic(Diagnostic, Ignored);
}
