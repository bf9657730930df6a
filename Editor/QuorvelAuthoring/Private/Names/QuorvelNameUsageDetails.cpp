/*
 * Adds a kind menu and a target text box to a variable's details and stores what the author enters
 * as variable metadata. CustomizeNameUsage filters the property and builds the rows; their lambdas
 * hold a weak Blueprint pointer and the variable's name, not the property. Shown texts are read
 * from the metadata through ReadUsage each time, and both editors write through SetNameUsage, so
 * undone changes show without extra work.
 */
#include "Names/QuorvelNameUsageDetails.h"

#include "DetailLayoutBuilder.h"
#include "Engine/Blueprint.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Compiler/QuorvelNameUsageLookup.h"
#include "QuorvelText.h"
#include "ScopedTransaction.h"
#include "UObject/UnrealType.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	struct FKindChoice
	{
		const TCHAR* Label;
		const TCHAR* Stored;
	};
	// The label is shown in the menu and the stored word goes into the metadata. "Ordinary name"
	// stores an empty text, which reads back the same as no entry.
	constexpr FKindChoice KindChoices[] = {
		{TEXT("Ordinary name"), TEXT("")},
		{TEXT("Socket"), TEXT("Socket")},
		{TEXT("Animation Slot"), TEXT("AnimationSlot")},
		{TEXT("Slot Group"), TEXT("AnimationSlotGroup")},
	};

	bool IsOwnVariable(const UBlueprint* Blueprint, FName Variable)
	{
		// NewVariables lists just the variables declared in this Blueprint, not those of its
		// parents.
		return Blueprint->NewVariables.ContainsByPredicate([Variable](const FBPVariableDescription& Description) { return Description.VarName == Variable; });
	}

	FString ReadUsage(const TWeakObjectPtr<UBlueprint>& Blueprint, FName Variable, const TCHAR* Key)
	{
		return Blueprint.IsValid() ? FBlueprintEditorUtils::GetBlueprintVariableMetaData(Blueprint.Get(), Variable, FName(Key)) : FString();
	}
}

void QuorvelNameMetadata::CustomizeNameUsage(IDetailLayoutBuilder& Builder, UBlueprint* Blueprint, FProperty* Property)
{
	// For a container this is the property inside it that carries the text; a null result fails
	// both casts and adds no section.
	const FProperty* Value = QuorvelNameMetadata::NameValueProperty(Property);
	if (CastField<FNameProperty>(Value) == nullptr && CastField<FStrProperty>(Value) == nullptr)
	{
		return;
	}
	if (Blueprint == nullptr || !IsOwnVariable(Blueprint, Property->GetFName()))
	{
		return;
	}
	// The widgets can outlive the Blueprint, so they must not keep a plain pointer to it.
	const TWeakObjectPtr<UBlueprint> Weak = Blueprint;
	const FName Variable = Property->GetFName();
	IDetailCategoryBuilder& Category = Builder.EditCategory(DetailsCategory, QuorvelText::FromSource(TEXT("Quorvel Name Usage")));

	const FText KindLabel = QuorvelText::FromSource(TEXT("Name kind"));
	Category.AddCustomRow(KindLabel)
		.NameContent()[SNew(STextBlock).Text(KindLabel)]
		.ValueContent()[SNew(SComboButton)
				.Tag(KindComboTag)
				.OnGetMenuContent(FOnGetContent::CreateLambda([Weak, Variable]() {
					FMenuBuilder Menu(true);
					for (const FKindChoice& Choice : KindChoices)
					{
						const FString Stored = Choice.Stored;
						Menu.AddMenuEntry(QuorvelText::FromSource(Choice.Label), FText::GetEmpty(), FSlateIcon(),
							FUIAction(FExecuteAction::CreateLambda([Weak, Variable, Stored]() { SetNameUsage(Weak, Variable, KindKey, Stored); })));
					}
					return Menu.MakeWidget();
				}))
				.ButtonContent()[SNew(STextBlock).Text_Lambda([Weak, Variable]() {
					const FString Kind = ReadUsage(Weak, Variable, KindKey);
					// Once a kind is set, the button shows the stored word itself, such as
					// "AnimationSlot".
					return QuorvelText::FromSource(Kind.IsEmpty() ? FString(TEXT("Ordinary name")) : Kind);
				})]];

	// The text is written as typed on each commit, whatever caused the commit; clearing the box
	// stores an empty target.
	const FText TargetLabel = QuorvelText::FromSource(TEXT("Associated target"));
	Category.AddCustomRow(TargetLabel)
		.NameContent()[SNew(STextBlock).Text(TargetLabel)]
		.ValueContent()[SNew(SEditableTextBox)
				.Tag(TargetBoxTag)
				.ToolTipText(QuorvelText::FromSource(TEXT("Enter the object variable containing the target component or asset, or its full asset path. "
														  "Publishing is blocked if the associated target cannot be resolved.")))
				.Text_Lambda([Weak, Variable]() { return QuorvelText::FromSource(ReadUsage(Weak, Variable, TargetKey)); })
				.OnTextCommitted(FOnTextCommitted::CreateLambda(
					[Weak, Variable](const FText& Text, ETextCommit::Type) { SetNameUsage(Weak, Variable, TargetKey, Text.ToString()); }))];
}

void QuorvelNameMetadata::SetNameUsage(const TWeakObjectPtr<UBlueprint>& Blueprint, FName Variable, FName Key, const FString& Value)
{
	UBlueprint* Target = Blueprint.Get();
	if (Target == nullptr)
	{
		return;
	}
	// The order matters: the transaction must be open when Modify records the Blueprint, and
	// Modify must come before the metadata changes, or undo would have no old state to restore.
	const FScopedTransaction Transaction(QuorvelText::FromSource(TEXT("Set Mod name usage")));
	Target->Modify();
	FBlueprintEditorUtils::SetBlueprintVariableMetaData(Target, Variable, Key, Value);
	FBlueprintEditorUtils::MarkBlueprintAsModified(Target);
}
