/*
 * Forwards queries about objects and packages to four optional hooks, each held in a static slot
 * shared by the whole process. With a slot unbound, the three checks answer yes and the preview
 * query answers NotPreview, so callers need not test for a binding. Two further methods report
 * each slot's state by name.
 */
#include "UObject/ObjectHookSlots.h"

THookSlot<FObjectHookSlots::FSourceOperation> FObjectHookSlots::SourceOperation;
THookSlot<FObjectHookSlots::FPreviewCopyValidation> FObjectHookSlots::PreviewCopyValidation;
THookSlot<FObjectHookSlots::FPackageSaveGate> FObjectHookSlots::PackageSaveGate;
THookSlot<FObjectHookSlots::FPreviewSourceQuery> FObjectHookSlots::PreviewSourceQuery;

bool FObjectHookSlots::IsSourceOperationAllowed(UObject* Object, const FString& Operation, FString& OutError)
{
	// The short circuit keeps Execute from running on an unbound slot; OutError is then left as
	// the caller passed it.
	return !SourceOperation.IsBound() || SourceOperation.Execute(Object, Operation, OutError);
}

bool FObjectHookSlots::IsPreviewCopyValid(UObject* Source, UObject* Preview, FString& OutError)
{
	return !PreviewCopyValidation.IsBound() || PreviewCopyValidation.Execute(Source, Preview, OutError);
}

bool FObjectHookSlots::IsPackageSaveAllowed(UPackage* Package, bool bCapabilityOnly, FString& OutError)
{
	return !PackageSaveGate.IsBound() || PackageSaveGate.Execute(Package, bCapabilityOnly, OutError);
}

EPreviewSourceState FObjectHookSlots::QueryPreviewSource(const UObject* Object, UObject*& OutSource)
{
	// Cleared first, so the caller reads null and not a stale pointer when nothing is bound.
	OutSource = nullptr;
	return PreviewSourceQuery.IsBound() ? PreviewSourceQuery.Execute(Object, OutSource) : EPreviewSourceState::NotPreview;
}

TArray<TPair<FString, bool>> FObjectHookSlots::DescribeBindings()
{
	// The names are written out by hand, so a new slot must be added here and in
	// DescribeBindSequences.
	return {
		{TEXT("SourceOperation"), SourceOperation.IsBound()},
		{TEXT("PreviewCopyValidation"), PreviewCopyValidation.IsBound()},
		{TEXT("PackageSaveGate"), PackageSaveGate.IsBound()},
		{TEXT("PreviewSourceQuery"), PreviewSourceQuery.IsBound()},
	};
}

TArray<TPair<FString, uint64>> FObjectHookSlots::DescribeBindSequences()
{
	return {
		{TEXT("SourceOperation"), SourceOperation.GetBindSequence()},
		{TEXT("PreviewCopyValidation"), PreviewCopyValidation.GetBindSequence()},
		{TEXT("PackageSaveGate"), PackageSaveGate.GetBindSequence()},
		{TEXT("PreviewSourceQuery"), PreviewSourceQuery.GetBindSequence()},
	};
}
