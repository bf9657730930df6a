/*
 * Gives editor code fixed places where other code can hook in a handler, and wraps some of them
 * with a default for when none is bound. Checks pass, a cooked file gets a standard path, and an
 * object stands for itself. The remaining functions report on the slots or empty them. All slots
 * are static, so a handler stays bound for the whole process until it is unbound.
 */
#include "Editor/EditorHookSlots.h"

#include "Misc/App.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

// Each slot defined here also has a row in DescribeBindings and DescribeBindSequences and a line
// in UnbindAll. A new slot needs all three, or it goes unreported and keeps its handler after
// UnbindAll.
THookSlot<FEditorHookSlots::FFunctionOverride> FEditorHookSlots::FunctionOverride;
THookSlot<FEditorHookSlots::FActorQuery> FEditorHookSlots::AutomaticReadOnlyActor;
THookSlot<FEditorHookSlots::FObjectQuery> FEditorHookSlots::ReferenceableObject;
// Reading and editing share one signature but are separate slots, so a handler for one is not
// asked about the other.
THookSlot<FEditorHookSlots::FPropertyAccess> FEditorHookSlots::PropertyRead;
THookSlot<FEditorHookSlots::FPropertyAccess> FEditorHookSlots::PropertyEdit;
THookSlot<FEditorHookSlots::FDataTableRow> FEditorHookSlots::DataTableRow;
THookSlot<FEditorHookSlots::FGraphEdit> FEditorHookSlots::GraphEdit;
THookSlot<FEditorHookSlots::FNodeEdit> FEditorHookSlots::NodeEdit;
THookSlot<FEditorHookSlots::FPinEdit> FEditorHookSlots::PinEdit;
THookSlot<FEditorHookSlots::FLoadedPackageValidation> FEditorHookSlots::LoadedPackageValidation;
THookSlot<FEditorHookSlots::FObjectQuery> FEditorHookSlots::ModOwnedObject;
THookSlot<FEditorHookSlots::FNameUsageDetails> FEditorHookSlots::NameUsageDetails;
THookSlot<FEditorHookSlots::FBlueprintCompileGraph> FEditorHookSlots::BlueprintCompileGraph;
THookSlot<FEditorHookSlots::FAssetQuery> FEditorHookSlots::SocketAddition;
THookSlot<FEditorHookSlots::FAssetQuery> FEditorHookSlots::SocketChange;
THookSlot<FEditorHookSlots::FSlotChange> FEditorHookSlots::SlotChange;
THookSlot<FEditorHookSlots::FPlayPreflight> FEditorHookSlots::PlayPreflight;
THookSlot<FEditorHookSlots::FAssetCreation> FEditorHookSlots::AssetCreation;
THookSlot<FEditorHookSlots::FPlayObjectHook> FEditorHookSlots::PlayObjectHook;
THookSlot<FEditorHookSlots::FPlayObjectResolver> FEditorHookSlots::PlayObjectResolver;
THookSlot<FEditorHookSlots::FCookPath> FEditorHookSlots::CookPath;

// With no handler the packages count as valid and OutError is left untouched; otherwise the
// handler's answer is returned as it is.
bool FEditorHookSlots::ValidateLoadedPackages(FString& OutError)
{
	return !LoadedPackageValidation.IsBound() || LoadedPackageValidation.Execute(OutError);
}

// An unbound slot lets play go ahead; a handler that returns false refuses it.
bool FEditorHookSlots::RunPlayPreflight()
{
	return !PlayPreflight.IsBound() || PlayPreflight.Execute();
}

// Creation is allowed unless a handler says no, and the handler is the one to fill OutError.
bool FEditorHookSlots::IsAssetCreationAllowed(UClass* AssetClass, const FString& LongPackageName, FString& OutError)
{
	return !AssetCreation.IsBound() || AssetCreation.Execute(AssetClass, LongPackageName, OutError);
}

// Without a handler's path, "/Game/Items/Sword" becomes "Cooked/Windows/", the project name and
// "/Content/Items/Sword.uasset" below the project's saved directory.
FString FEditorHookSlots::GetCookedFilename(const FString& LongPackageName)
{
	FString Cooked;
	// A handler can decline by returning false; whatever it wrote to Cooked is then ignored and
	// the default path is built.
	if (CookPath.IsBound() && CookPath.Execute(LongPackageName, Cooked))
	{
		return Cooked;
	}
	FString Relative = LongPackageName;
	const FString GameRoot = TEXT("/Game/");
	if (Relative.StartsWith(GameRoot))
	{
		// The whole "/Game/" prefix, six characters, is replaced, because the project's own
		// content lies in "Content" on disk.
		Relative = FString(TEXT("Content/")) + Relative.Mid(GameRoot.Len());
	}
	else if (Relative.StartsWith(TEXT("/")))
	{
		// Other roots keep their name and lose only the leading slash, which would double the one
		// after the project name: "/Engine/Props/Cube" becomes "Engine/Props/Cube".
		Relative = Relative.Mid(1);
	}
	return FPaths::ProjectSavedDir() + TEXT("Cooked/Windows/") + FApp::GetProjectName() + TEXT("/") + Relative + FPackageName::GetAssetPackageExtension();
}

// A null answer from the handler means there is no replacement, so callers get their own object
// back. The result is null only if Object was null and nothing replaced it.
UObject* FEditorHookSlots::ResolvePlayObject(UObject* Object)
{
	UObject* Replacement = PlayObjectResolver.IsBound() ? PlayObjectResolver.Execute(Object) : nullptr;
	return Replacement ? Replacement : Object;
}

// Pairs each slot's name with whether a handler is bound at this moment; the result is a snapshot
// and does not follow later changes.
TArray<TPair<FString, bool>> FEditorHookSlots::DescribeBindings()
{
	return {
		{TEXT("FunctionOverride"), FunctionOverride.IsBound()},
		{TEXT("AutomaticReadOnlyActor"), AutomaticReadOnlyActor.IsBound()},
		{TEXT("ReferenceableObject"), ReferenceableObject.IsBound()},
		{TEXT("PropertyRead"), PropertyRead.IsBound()},
		{TEXT("PropertyEdit"), PropertyEdit.IsBound()},
		{TEXT("DataTableRow"), DataTableRow.IsBound()},
		{TEXT("GraphEdit"), GraphEdit.IsBound()},
		{TEXT("NodeEdit"), NodeEdit.IsBound()},
		{TEXT("PinEdit"), PinEdit.IsBound()},
		{TEXT("LoadedPackageValidation"), LoadedPackageValidation.IsBound()},
		{TEXT("ModOwnedObject"), ModOwnedObject.IsBound()},
		{TEXT("NameUsageDetails"), NameUsageDetails.IsBound()},
		{TEXT("BlueprintCompileGraph"), BlueprintCompileGraph.IsBound()},
		{TEXT("SocketAddition"), SocketAddition.IsBound()},
		{TEXT("SocketChange"), SocketChange.IsBound()},
		{TEXT("SlotChange"), SlotChange.IsBound()},
		{TEXT("PlayPreflight"), PlayPreflight.IsBound()},
		{TEXT("AssetCreation"), AssetCreation.IsBound()},
		{TEXT("PlayObjectHook"), PlayObjectHook.IsBound()},
		{TEXT("PlayObjectResolver"), PlayObjectResolver.IsBound()},
		{TEXT("CookPath"), CookPath.IsBound()},
	};
}

// Same names in the same order as DescribeBindings, so the two lists can be matched row by row.
TArray<TPair<FString, uint64>> FEditorHookSlots::DescribeBindSequences()
{
	return {
		{TEXT("FunctionOverride"), FunctionOverride.GetBindSequence()},
		{TEXT("AutomaticReadOnlyActor"), AutomaticReadOnlyActor.GetBindSequence()},
		{TEXT("ReferenceableObject"), ReferenceableObject.GetBindSequence()},
		{TEXT("PropertyRead"), PropertyRead.GetBindSequence()},
		{TEXT("PropertyEdit"), PropertyEdit.GetBindSequence()},
		{TEXT("DataTableRow"), DataTableRow.GetBindSequence()},
		{TEXT("GraphEdit"), GraphEdit.GetBindSequence()},
		{TEXT("NodeEdit"), NodeEdit.GetBindSequence()},
		{TEXT("PinEdit"), PinEdit.GetBindSequence()},
		{TEXT("LoadedPackageValidation"), LoadedPackageValidation.GetBindSequence()},
		{TEXT("ModOwnedObject"), ModOwnedObject.GetBindSequence()},
		{TEXT("NameUsageDetails"), NameUsageDetails.GetBindSequence()},
		{TEXT("BlueprintCompileGraph"), BlueprintCompileGraph.GetBindSequence()},
		{TEXT("SocketAddition"), SocketAddition.GetBindSequence()},
		{TEXT("SocketChange"), SocketChange.GetBindSequence()},
		{TEXT("SlotChange"), SlotChange.GetBindSequence()},
		{TEXT("PlayPreflight"), PlayPreflight.GetBindSequence()},
		{TEXT("AssetCreation"), AssetCreation.GetBindSequence()},
		{TEXT("PlayObjectHook"), PlayObjectHook.GetBindSequence()},
		{TEXT("PlayObjectResolver"), PlayObjectResolver.GetBindSequence()},
		{TEXT("CookPath"), CookPath.GetBindSequence()},
	};
}

// Afterwards the wrappers above fall back to their defaults: checks pass, cooked paths are the
// standard ones and objects resolve to themselves. Handlers are dropped no matter who bound them,
// so anyone still needing one must bind it again.
void FEditorHookSlots::UnbindAll()
{
	FunctionOverride.Unbind();
	AutomaticReadOnlyActor.Unbind();
	ReferenceableObject.Unbind();
	PropertyRead.Unbind();
	PropertyEdit.Unbind();
	DataTableRow.Unbind();
	GraphEdit.Unbind();
	NodeEdit.Unbind();
	PinEdit.Unbind();
	LoadedPackageValidation.Unbind();
	ModOwnedObject.Unbind();
	NameUsageDetails.Unbind();
	BlueprintCompileGraph.Unbind();
	SocketAddition.Unbind();
	SocketChange.Unbind();
	SlotChange.Unbind();
	PlayPreflight.Unbind();
	AssetCreation.Unbind();
	PlayObjectHook.Unbind();
	PlayObjectResolver.Unbind();
	CookPath.Unbind();
}
