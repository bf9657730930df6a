/*
 * Picks the editing widget for a property and ties it to the property's handle. The widgets keep
 * no value of their own: they read the text through the handle whenever Slate polls them, and send
 * edits back the same way. A change made elsewhere therefore shows without a rebuild.
 */
#include "Details/PropertyValueWidget.h"

#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// A failed read gives an empty string, as the result is not looked at.
	FString CurrentText(const TSharedRef<FPropertyHandleImpl>& Handle)
	{
		FString Value;
		Handle->GetValueAsFormattedString(Value);
		return Value;
	}

	UEnum* EnumOf(const FProperty* Property)
	{
		if (const FEnumProperty* EnumProperty = CastField<FEnumProperty>(Property))
		{
			return EnumProperty->GetEnum();
		}
		// A byte property without an enum returns null here and ends up with a text box.
		if (const FByteProperty* ByteProperty = CastField<FByteProperty>(Property))
		{
			return ByteProperty->Enum;
		}
		return nullptr;
	}
}

TSharedRef<SWidget> PropertyValueWidget::Make(const TSharedRef<FPropertyHandleImpl>& Handle)
{
	FProperty* Property = Handle->GetProperty();
	const FName Tag = Property->GetFName();
	// The lambdas capture the shared handle by value, so it lives as long as the widget.
	const TAttribute<bool> Enabled = TAttribute<bool>::CreateLambda([Handle]() { return Handle->IsEditable(); });
	if (CastField<FBoolProperty>(Property))
	{
		// Text other than "True", including the empty text of a failed read, shows as unchecked.
		return SNew(SCheckBox).Tag(Tag).IsEnabled(Enabled)
			.IsChecked_Lambda([Handle]() { return CurrentText(Handle) == TEXT("True") ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
			.OnCheckStateChanged_Lambda([Handle](ECheckBoxState State) { Handle->SetValue(State == ECheckBoxState::Checked); });
	}
	if (UEnum* Enum = EnumOf(Property))
	{
		return SNew(SComboButton).Tag(Tag).IsEnabled(Enabled)
			.OnGetMenuContent_Lambda([Handle, Enum]()
			{
				FMenuBuilder Menu(true);
				for (int32 Index = 0; Index < Enum->NumEnums(); ++Index)
				{
					const FString Name = Enum->GetNameStringByIndex(Index);
					// Leaves out the end marker: enumerators Red, Blue and Color_MAX give two
					// entries, Red and Blue.
					if (Name.EndsWith(TEXT("_MAX")))
					{
						continue;
					}
					// Name is copied into both lambdas because they run after this loop iteration
					// has ended.
					Menu.AddMenuEntry(FText::FromString(Name), FText::GetEmpty(), FSlateIcon(),
						FUIAction(FExecuteAction::CreateLambda([Handle, Name]() { Handle->SetValueFromFormattedString(Name); }), FCanExecuteAction(),
							FIsActionChecked::CreateLambda([Handle, Name]() { return CurrentText(Handle) == Name; })),
						NAME_None, EUserInterfaceActionType::RadioButton);
				}
				return Menu.MakeWidget();
			})
			.ButtonContent()[SNew(STextBlock).Text_Lambda([Handle]() { return FText::FromString(CurrentText(Handle)); })];
	}
	// The result of the commit is not used. Text that is refused or does not parse leaves the
	// property as it was, and the box reads its text from the handle again.
	return SNew(SEditableTextBox).Tag(Tag).IsEnabled(Enabled)
		.Text_Lambda([Handle]() { return FText::FromString(CurrentText(Handle)); })
		.OnTextCommitted_Lambda([Handle](const FText& Text, ETextCommit::Type) { Handle->SetValueFromFormattedString(Text.ToString()); });
}
