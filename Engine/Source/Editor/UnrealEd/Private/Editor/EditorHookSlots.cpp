#include "Editor/EditorHookSlots.h"

#include "Misc/App.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

FEditorHookSlots::FFunctionOverride FEditorHookSlots::FunctionOverride;
FEditorHookSlots::FActorQuery FEditorHookSlots::AutomaticReadOnlyActor;
FEditorHookSlots::FObjectQuery FEditorHookSlots::ReferenceableObject;
FEditorHookSlots::FPropertyAccess FEditorHookSlots::PropertyRead;
FEditorHookSlots::FPropertyAccess FEditorHookSlots::PropertyEdit;
FEditorHookSlots::FDataTableRow FEditorHookSlots::DataTableRow;
FEditorHookSlots::FGraphEdit FEditorHookSlots::GraphEdit;
FEditorHookSlots::FNodeEdit FEditorHookSlots::NodeEdit;
FEditorHookSlots::FPinEdit FEditorHookSlots::PinEdit;
FEditorHookSlots::FLoadedPackageValidation FEditorHookSlots::LoadedPackageValidation;
FEditorHookSlots::FObjectQuery FEditorHookSlots::ModOwnedObject;
FEditorHookSlots::FNameUsageDetails FEditorHookSlots::NameUsageDetails;
FEditorHookSlots::FBlueprintCompileGraph FEditorHookSlots::BlueprintCompileGraph;
FEditorHookSlots::FAssetQuery FEditorHookSlots::SocketAddition;
FEditorHookSlots::FAssetQuery FEditorHookSlots::SocketChange;
FEditorHookSlots::FSlotChange FEditorHookSlots::SlotChange;
FEditorHookSlots::FPlayPreflight FEditorHookSlots::PlayPreflight;
FEditorHookSlots::FAssetCreation FEditorHookSlots::AssetCreation;
FEditorHookSlots::FPlayObjectHook FEditorHookSlots::PlayObjectHook;
FEditorHookSlots::FPlayObjectResolver FEditorHookSlots::PlayObjectResolver;
FEditorHookSlots::FCookPath FEditorHookSlots::CookPath;

bool FEditorHookSlots::ValidateLoadedPackages(FString& OutError)
{
	return !LoadedPackageValidation.IsBound() || LoadedPackageValidation.Execute(OutError);
}

bool FEditorHookSlots::RunPlayPreflight()
{
	return !PlayPreflight.IsBound() || PlayPreflight.Execute();
}

bool FEditorHookSlots::IsAssetCreationAllowed(UClass* AssetClass, const FString& PackagePath, FString& OutError)
{
	return !AssetCreation.IsBound() || AssetCreation.Execute(AssetClass, PackagePath, OutError);
}

FString FEditorHookSlots::GetCookedFilename(const FString& LongPackageName)
{
	FString Cooked;
	if (CookPath.IsBound() && CookPath.Execute(LongPackageName, Cooked))
	{
		return Cooked;
	}
	FString Relative = LongPackageName;
	const FString GameRoot = TEXT("/Game/");
	if (Relative.StartsWith(GameRoot))
	{
		Relative = FString(TEXT("Content/")) + Relative.Mid(GameRoot.Len());
	}
	else if (Relative.StartsWith(TEXT("/")))
	{
		Relative = Relative.Mid(1);
	}
	return FPaths::ProjectSavedDir() + TEXT("Cooked/Windows/") + FApp::GetProjectName() + TEXT("/") + Relative + FPackageName::GetAssetPackageExtension();
}

UObject* FEditorHookSlots::ResolvePlayObject(UObject* Object)
{
	UObject* Replacement = PlayObjectResolver.IsBound() ? PlayObjectResolver.Execute(Object) : nullptr;
	return Replacement ? Replacement : Object;
}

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
