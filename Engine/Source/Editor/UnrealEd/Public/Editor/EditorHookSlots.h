#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Delegates/HookSlot.h"

class AActor;
class FKismetCompilerContext;
class FProperty;
class IDetailLayoutBuilder;
class UBlueprint;
class UClass;
class UDataTable;
class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;
class UFunction;
class UObject;

// The hook slots of the editor layer: one single delegate each. Binding replaces the previous
// handler; an unbound question slot allows; the editor's own code asks through the helpers below.
// All calls come on the game thread. A slot is a plain value: copy it, bind another handler and
// assign the copy back to restore the earlier binding. Each slot also keeps the number of its
// latest binding (THookSlot), so the order in which slots were bound can be read back.
//
// C++ names, in the order an editor module binds them at start-up (the object layer's slots are in
// UObject/ObjectHookSlots.h; the world-begin gate is FWorldDelegates::WorldBeginPlayGate):
//
//   FunctionOverride         bool(const UBlueprint*, const UFunction*)   may the Blueprint override it
//   AutomaticReadOnlyActor   bool(const AActor*)                        true: the actor is read-only
//   ReferenceableObject      bool(const UObject*)                       true: a Mod may reference it
//   PropertyRead             bool(const UObject*, const FProperty*, const FString& Path)   false hides
//   PropertyEdit             same as PropertyRead                       false refuses the write
//   DataTableRow             bool(const UDataTable*, FName Row, const FString& Field, bool bWholeRow, bool bReadOnly)
//   GraphEdit                bool(const UEdGraph*)
//   NodeEdit                 bool(const UEdGraphNode*, bool bDeclarationChange)
//   PinEdit                  bool(const UEdGraphPin*)
//   LoadedPackageValidation  bool(FString& OutError)   asked before a redo replays a transaction and
//                                                      before a play session starts
//   ModOwnedObject           bool(const UObject*)
//   NameUsageDetails         void(IDetailLayoutBuilder&, UBlueprint*, FProperty* Variable)
//   BlueprintCompileGraph    void(FKismetCompilerContext&, UEdGraph*)   once per compiled graph
//   SocketAddition           bool(UObject* Asset)
//   SocketChange             bool(UObject* Asset)
//   SlotChange               bool(UObject* Asset, FName SlotOrGroup, bool bIsGroup, bool bUnused)
//   PlayPreflight            bool()   false stops a play session before it begins
//   AssetCreation            bool(UClass*, const FString& LongPackageName, FString& OutError)
//                            asked with the name of the package the new asset would make
//   PlayObjectHook           void(UObject*)   every actor and component of a play session
//   PlayObjectResolver       UObject*(UObject*)   the object a play world uses instead; null keeps it
//   CookPath                 bool(const FString& LongPackageName, FString& OutCookedFilename)
//                            answers where the package would be cooked; the editor refuses to
//                            create an asset whose cooked file name is longer than MaxCookedPathLength
//
// There is no play-session clean-up slot: the end of a session is announced by FEditorDelegates.
struct UNREALED_API FEditorHookSlots
{
	static constexpr int32 MaxCookedPathLength = 260;

	DECLARE_DELEGATE_RetVal_TwoParams(bool, FFunctionOverride, const UBlueprint*, const UFunction*);
	DECLARE_DELEGATE_RetVal_OneParam(bool, FActorQuery, const AActor*);
	DECLARE_DELEGATE_RetVal_OneParam(bool, FObjectQuery, const UObject*);
	DECLARE_DELEGATE_RetVal_ThreeParams(bool, FPropertyAccess, const UObject*, const FProperty*, const FString&);
	DECLARE_DELEGATE_RetVal_FiveParams(bool, FDataTableRow, const UDataTable*, FName, const FString&, bool, bool);
	DECLARE_DELEGATE_RetVal_OneParam(bool, FGraphEdit, const UEdGraph*);
	DECLARE_DELEGATE_RetVal_TwoParams(bool, FNodeEdit, const UEdGraphNode*, bool);
	DECLARE_DELEGATE_RetVal_OneParam(bool, FPinEdit, const UEdGraphPin*);
	DECLARE_DELEGATE_RetVal_OneParam(bool, FLoadedPackageValidation, FString&);
	DECLARE_DELEGATE_ThreeParams(FNameUsageDetails, IDetailLayoutBuilder&, UBlueprint*, FProperty*);
	DECLARE_DELEGATE_TwoParams(FBlueprintCompileGraph, FKismetCompilerContext&, UEdGraph*);
	DECLARE_DELEGATE_RetVal_OneParam(bool, FAssetQuery, UObject*);
	DECLARE_DELEGATE_RetVal_FourParams(bool, FSlotChange, UObject*, FName, bool, bool);
	DECLARE_DELEGATE_RetVal(bool, FPlayPreflight);
	DECLARE_DELEGATE_RetVal_ThreeParams(bool, FAssetCreation, UClass*, const FString&, FString&);
	DECLARE_DELEGATE_OneParam(FPlayObjectHook, UObject*);
	DECLARE_DELEGATE_RetVal_OneParam(UObject*, FPlayObjectResolver, UObject*);
	DECLARE_DELEGATE_RetVal_TwoParams(bool, FCookPath, const FString&, FString&);

	static THookSlot<FFunctionOverride> FunctionOverride;
	static THookSlot<FActorQuery> AutomaticReadOnlyActor;
	static THookSlot<FObjectQuery> ReferenceableObject;
	static THookSlot<FPropertyAccess> PropertyRead;
	static THookSlot<FPropertyAccess> PropertyEdit;
	static THookSlot<FDataTableRow> DataTableRow;
	static THookSlot<FGraphEdit> GraphEdit;
	static THookSlot<FNodeEdit> NodeEdit;
	static THookSlot<FPinEdit> PinEdit;
	static THookSlot<FLoadedPackageValidation> LoadedPackageValidation;
	static THookSlot<FObjectQuery> ModOwnedObject;
	static THookSlot<FNameUsageDetails> NameUsageDetails;
	static THookSlot<FBlueprintCompileGraph> BlueprintCompileGraph;
	static THookSlot<FAssetQuery> SocketAddition;
	static THookSlot<FAssetQuery> SocketChange;
	static THookSlot<FSlotChange> SlotChange;
	static THookSlot<FPlayPreflight> PlayPreflight;
	static THookSlot<FAssetCreation> AssetCreation;
	static THookSlot<FPlayObjectHook> PlayObjectHook;
	static THookSlot<FPlayObjectResolver> PlayObjectResolver;
	static THookSlot<FCookPath> CookPath;

	// The answers as the editor's own code uses them: an unbound slot allows.
	static bool ValidateLoadedPackages(FString& OutError);
	static bool RunPlayPreflight();
	static bool IsAssetCreationAllowed(UClass* AssetClass, const FString& LongPackageName, FString& OutError);
	// The cooked file name of a new package: the slot's answer, else the project's own cook
	// folder ("<Saved>/Cooked/Windows/<Project>/Content/<path>.uasset" for "/Game/<path>").
	static FString GetCookedFilename(const FString& LongPackageName);
	static UObject* ResolvePlayObject(UObject* Object);

	// Slot names in the order above, each with whether it is bound.
	static TArray<TPair<FString, bool>> DescribeBindings();
	// Slot names in the same order, each with the number of the binding it holds (0: unbound).
	// Sorting by the number gives the order in which the slots were bound.
	static TArray<TPair<FString, uint64>> DescribeBindSequences();
	// Unbinds every slot (editor shut-down and tests).
	static void UnbindAll();
};
