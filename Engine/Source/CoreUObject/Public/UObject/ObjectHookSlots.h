#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Delegates/HookSlot.h"

class UObject;
class UPackage;

// The hook slots of the object layer. Each slot is one single delegate: binding replaces the
// previous handler, an unbound slot allows (or answers "not a preview"). All calls come on the
// game thread. A slot is a plain value, so a caller may copy a binding, bind its own and restore
// the copy afterwards; each slot keeps the number of its latest binding (THookSlot).
//
// C++ names (the editor layer's slots are in Editor/EditorHookSlots.h, the world-begin gate is
// FWorldDelegates::WorldBeginPlayGate):
//
//   FObjectHookSlots::SourceOperation        bool(UObject*, const FString& Operation, FString& OutError)
//       asked before the editor carries out an operation on an asset's source ("$Reimport",
//       "$AssetEdit", "$BlackboardAdd", "$BlackboardKey.<key>", "$Semantic.<domain>"); a refused
//       operation is not carried out.
//   FObjectHookSlots::PreviewCopyValidation  bool(UObject* Source, UObject* Preview, FString& OutError)
//       asked before an edited preview copy is applied to its source.
//   FObjectHookSlots::PackageSaveGate        bool(UPackage*, bool bCapabilityOnly, FString& OutError)
//       asked by UPackage::SavePackage (capability-only false) before anything is written; false
//       refuses the save. Callers that only ask whether a save could happen pass true.
//   FObjectHookSlots::PreviewSourceQuery     EPreviewSourceState(const UObject*, UObject*& OutSource)
//       whether an object is a preview copy, and of which source.
//
// The separate save permission, FCoreUObjectDelegates::IsPackageOKToSaveDelegate, is a slot of its
// own with the signature bool(UPackage*, const FString& Filename, FOutputDevice*); SavePackage asks
// it after the gate.
enum class EPreviewSourceState : uint8
{
	NotPreview,
	PreviewOfSource,
	SourceGone
};

struct COREUOBJECT_API FObjectHookSlots
{
	DECLARE_DELEGATE_RetVal_ThreeParams(bool, FSourceOperation, UObject*, const FString&, FString&);
	DECLARE_DELEGATE_RetVal_ThreeParams(bool, FPreviewCopyValidation, UObject*, UObject*, FString&);
	DECLARE_DELEGATE_RetVal_ThreeParams(bool, FPackageSaveGate, UPackage*, bool, FString&);
	DECLARE_DELEGATE_RetVal_TwoParams(EPreviewSourceState, FPreviewSourceQuery, const UObject*, UObject*&);

	static THookSlot<FSourceOperation> SourceOperation;
	static THookSlot<FPreviewCopyValidation> PreviewCopyValidation;
	static THookSlot<FPackageSaveGate> PackageSaveGate;
	static THookSlot<FPreviewSourceQuery> PreviewSourceQuery;

	// The answers as the engine's own code uses them: unbound allows.
	static bool IsSourceOperationAllowed(UObject* Object, const FString& Operation, FString& OutError);
	static bool IsPreviewCopyValid(UObject* Source, UObject* Preview, FString& OutError);
	static bool IsPackageSaveAllowed(UPackage* Package, bool bCapabilityOnly, FString& OutError);
	static EPreviewSourceState QueryPreviewSource(const UObject* Object, UObject*& OutSource);

	// Slot names in the order above, each with whether it is bound (tests assert the state after
	// a start-up and after a shut-down).
	static TArray<TPair<FString, bool>> DescribeBindings();
	// Slot names in the same order, each with the number of the binding it holds (0: unbound;
	// FHookSlotSequence orders bindings across both layers).
	static TArray<TPair<FString, uint64>> DescribeBindSequences();
};
