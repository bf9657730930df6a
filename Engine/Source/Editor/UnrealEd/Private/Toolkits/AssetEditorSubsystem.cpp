/*
 * Opens, finds and closes asset editors, keeping one toolkit per asset in OpenEditors. Opening a
 * world is routed to the editor's map loading instead; other assets get the toolkit from the
 * factory registered for their nearest class, or a generic one. The factory table is static, so it
 * is shared by all subsystem instances and outlasts Deinitialize. Toolkits whose asset has gone
 * stay listed until a lookup prunes them.
 */
#include "Subsystems/AssetEditorSubsystem.h"

#include "Editor.h"
#include "Engine/World.h"
#include "UObject/Package.h"

namespace
{
	TMap<UClass*, UAssetEditorSubsystem::FEditorFactory>& EditorFactories()
	{
		// Built on first use, so registration works regardless of static initialization order.
		static TMap<UClass*, UAssetEditorSubsystem::FEditorFactory> Factories;
		return Factories;
	}
}

FAssetEditorToolkit::FAssetEditorToolkit(UObject* InEditingObject, FName InEditorName)
	: EditingObject(InEditingObject)
	, EditorName(InEditorName)
{
}

void FAssetEditorToolkit::FocusWindow(UObject* ObjectToFocusOn)
{
	(void)ObjectToFocusOn;
	// Focusing is only counted here; no window is involved.
	++FocusCount;
}

void FAssetEditorToolkit::JumpToHyperlink(const UObject* ObjectReference, bool bRequestRename)
{
	(void)ObjectReference;
	(void)bRequestRename;
	FocusWindow();
}

void UAssetEditorSubsystem::RegisterEditorFactory(UClass* AssetClass, FEditorFactory Factory)
{
	// Registering a class again replaces its earlier factory.
	EditorFactories().Add(AssetClass, MoveTemp(Factory));
}

void UAssetEditorSubsystem::UnregisterEditorFactory(UClass* AssetClass)
{
	EditorFactories().Remove(AssetClass);
}

bool UAssetEditorSubsystem::OpenEditorForAsset(UObject* Asset, EToolkitMode::Type ToolkitMode, TSharedPtr<IToolkitHost> OpenedFromLevelEditor, bool bShowProgressWindow)
{
	(void)ToolkitMode;
	(void)OpenedFromLevelEditor;
	(void)bShowProgressWindow;
	if (!Asset || (CanOpenAssetForTesting && !CanOpenAssetForTesting(Asset)))
	{
		return false;
	}
	if (UWorld* World = Cast<UWorld>(Asset))
	{
		// A map cannot be opened while a play session runs.
		if (!GEditor || GEditor->IsPlaySessionInProgress())
		{
			return false;
		}
		if (GEditor->GetEditorWorld() == World)
		{
			return true;
		}
		FString Error;
		return GEditor->OpenMap(World->GetOutermost()->GetName(), Error);
	}
	// An open editor is focused rather than duplicated.
	if (FindEditorForAsset(Asset, true))
	{
		return true;
	}
	// The walk runs from the asset's own class upwards, so the most derived registration wins:
	// with factories for a class and its parent, the parent's is not used.
	for (UClass* Class = Asset->GetClass(); Class; Class = Class->GetSuperClass())
	{
		if (const FEditorFactory* Factory = EditorFactories().Find(Class))
		{
			OpenEditors.Add((*Factory)(Asset));
			return true;
		}
	}
	OpenEditors.Add(MakeShared<FAssetEditorToolkit>(Asset, FName(TEXT("GenericAssetEditor"))));
	return true;
}

IAssetEditorInstance* UAssetEditorSubsystem::FindEditorForAsset(UObject* Asset, bool bFocusIfOpen)
{
	// Drops toolkits whose asset no longer exists, even when the search itself finds nothing.
	OpenEditors.RemoveAll([](const TSharedRef<FAssetEditorToolkit>& Editor) { return Editor->GetEditingObject() == nullptr; });
	for (const TSharedRef<FAssetEditorToolkit>& Editor : OpenEditors)
	{
		if (Asset && Editor->GetEditingObject() == Asset)
		{
			if (bFocusIfOpen)
			{
				Editor->FocusWindow();
			}
			// OpenEditors keeps ownership; the pointer is good only while the toolkit remains open
			// or is shared elsewhere.
			return &Editor.Get();
		}
	}
	return nullptr;
}

TArray<UObject*> UAssetEditorSubsystem::GetAllEditedAssets()
{
	TArray<UObject*> Assets;
	for (const TSharedRef<FAssetEditorToolkit>& Editor : OpenEditors)
	{
		if (UObject* Asset = Editor->GetEditingObject())
		{
			Assets.Add(Asset);
		}
	}
	return Assets;
}

void UAssetEditorSubsystem::CloseAllEditorsForAsset(UObject* Asset)
{
	OpenEditors.RemoveAll([Asset](const TSharedRef<FAssetEditorToolkit>& Editor) { return Editor->GetEditingObject() == Asset; });
}

void UAssetEditorSubsystem::CloseAllAssetEditors()
{
	OpenEditors.Reset();
}

void UAssetEditorSubsystem::Deinitialize()
{
	OpenEditors.Reset();
	CanOpenAssetForTesting = nullptr;
}
