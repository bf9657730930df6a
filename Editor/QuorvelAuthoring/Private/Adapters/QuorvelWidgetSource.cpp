/*
 * Reduces the authored parts of a Widget Blueprint to digests and appends each as a semantic
 * field. CaptureWidgetSource handles the tree, the declarations, the animations and the bindings
 * in that order and stops at the first failure. AddWidgetDeclaration decides which widgets count
 * as declared, using MatchesWidgetBinding for widgets that are only bound. Lists are sorted before
 * hashing, so the order in which widgets or animations are visited does not change a digest.
 */
#include "Adapters/QuorvelWidgetSource.h"

#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelPropertyCapture.h"
#include "Adapters/QuorvelSourceText.h"
#include "Blueprint/WidgetTree.h"
#include "Components/Widget.h"
#include "Adapters/QuorvelSemanticFields.h"
#include "UObject/UnrealType.h"
#include "WidgetBlueprint.h"

using QuorvelAssetPolicy::AddSemanticField;
using QuorvelAssetPolicy::ERecordAccess;

// A variable widget named PlayButton starts its record with "10:PlayButton" and ends it with
// "8:Variable". Length prefixes keep neighbouring texts apart without a separator.
void QuorvelAssetAdapters::AddWidgetDeclaration(const UWidgetBlueprint* Blueprint, TArray<FString>& Declarations, const UWidget* Widget)
{
	if (Widget == nullptr)
	{
		return;
	}
	// The first match wins: a named slot that is also a variable is recorded as Variable. A widget
	// matching none of the three adds no record.
	const TCHAR* Kind = nullptr;
	if (Widget->bIsVariable)
	{
		Kind = TEXT("Variable");
	}
	else if (Widget->IsA<UNamedSlot>())
	{
		Kind = TEXT("NamedSlot");
	}
	else if (Blueprint->Bindings.ContainsByPredicate([Widget](const FDelegateEditorBinding& Binding) { return MatchesWidgetBinding(Widget, Binding); }))
	{
		Kind = TEXT("Binding");
	}
	if (Kind == nullptr)
	{
		return;
	}
	FString Record;
	AppendLengthPrefixed(Record, Widget->GetName());
	AppendLengthPrefixed(Record, Widget->GetClass()->GetPathName());
	AppendLengthPrefixed(Record, Kind);
	Declarations.Add(MoveTemp(Record));
}

bool QuorvelAssetAdapters::MatchesWidgetBinding(const UWidget* Widget, const FDelegateEditorBinding& Binding)
{
	// Unreal's own object names also compare without regard to case.
	return Widget != nullptr && Binding.ObjectName.Equals(Widget->GetName(), ESearchCase::IgnoreCase);
}

// Blueprint must not be null, and OutError must be empty on entry, since the binding step below
// reads any text in it as a failure.
bool QuorvelAssetAdapters::CaptureWidgetSource(UWidgetBlueprint* Blueprint, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError)
{
	FString TreeDigest;
	if (!CaptureOwnedSource(Blueprint->WidgetTree, Blueprint, TreeDigest, OutError))
	{
		return false;
	}
	AddSemanticField(OutFields, TEXT("WidgetTree"), TEXT("WidgetSourceTree.v1"), TreeDigest, ERecordAccess::Editable);

	TArray<FString> Declarations;
	// Without a tree the list stays empty, and the declarations field still gets the digest of the
	// empty text.
	if (const UWidgetTree* Tree = Blueprint->WidgetTree)
	{
		Tree->ForEachWidget([Blueprint, &Declarations](UWidget* Widget) { AddWidgetDeclaration(Blueprint, Declarations, Widget); });
	}
	AddSemanticField(OutFields, TEXT("WidgetDeclarations"), TEXT("WidgetDeclarations.v1"), Sha256Text(JoinCanonical(Declarations)), ERecordAccess::ReadOnly);

	TArray<FString> AnimationDeclarations;
	TArray<FString> AnimationDigests;
	for (UWidgetAnimation* Animation : Blueprint->Animations)
	{
		if (Animation == nullptr)
		{
			OutError = MissingWidgetAnimationError;
			return false;
		}
		FString Record;
		AppendLengthPrefixed(Record, Animation->GetName());
		AppendLengthPrefixed(Record, Animation->GetClass()->GetPathName());
		AnimationDeclarations.Add(MoveTemp(Record));
		FString Digest;
		if (!CaptureOwnedSource(Animation, Blueprint, Digest, OutError))
		{
			return false;
		}
		AnimationDigests.Add(MoveTemp(Digest));
	}
	AddSemanticField(OutFields, TEXT("WidgetAnimationDeclarations"), TEXT("WidgetAnimationDeclarations.v1"), Sha256Text(JoinCanonical(AnimationDeclarations)), ERecordAccess::ReadOnly);
	// Sorted so that reordering the animations alone leaves the digest as it was.
	SortCanonical(AnimationDigests);
	AddSemanticField(OutFields, TEXT("WidgetAnimations"), TEXT("WidgetAnimationSource.v1"), Sha256Text(FString::Join(AnimationDigests, TEXT("\n"))), ERecordAccess::Editable);

	// Found by name through reflection; a property that is missing or is not an array ends in the
	// schema error.
	const FArrayProperty* Bindings = CastField<FArrayProperty>(FindFProperty<FProperty>(Blueprint->GetClass(), TEXT("Bindings")));
	if (Bindings == nullptr)
	{
		OutError = WidgetBindingSchemaError;
		return false;
	}
	const FString BindingText = CapturePropertyValue(Bindings, Bindings->ContainerPtrToValuePtr<void>(Blueprint), Blueprint, Blueprint, 0, OutError);
	// CapturePropertyValue returns the text itself, so failure shows in OutError and not in the
	// return value.
	if (!OutError.IsEmpty())
	{
		return false;
	}
	AddSemanticField(OutFields, TEXT("WidgetBindings"), TEXT("WidgetBindings.v1"), Sha256Text(BindingText), ERecordAccess::Editable);
	return true;
}
