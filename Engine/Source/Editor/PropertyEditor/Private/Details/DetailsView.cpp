/*
 * Builds the rows of a details view from an object's reflected properties, starting from scratch
 * on each refresh. ForceRefresh makes a new layout, lets the class customisations and then the
 * extra one place, hide or add rows, appends the editable properties left over, and turns the rows
 * into widgets. The layout's handle map, hidden set, placed set and cached read answers last for
 * one refresh and carry the customisations' decisions to the default pass. The single-property
 * view makes the same read check for one property, without a layout.
 */
#include "Details/DetailsView.h"

#include "Details/PropertyValueWidget.h"
#include "Editor/EditorHookSlots.h"
#include "PropertyEditorModule.h"
#include "Styling/AppStyle.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	// The handle a layout gives for a property the objects do not have.
	class FInvalidPropertyHandle : public IPropertyHandle
	{
	public:
		// AddProperty and HideProperty test this before they use GetProperty, which is null here.
		bool IsValidHandle() const override { return false; }
		FProperty* GetProperty() const override { return nullptr; }
		FString GetPropertyPath() const override { return FString(); }
		void GetOuterObjects(TArray<UObject*>& OutObjects) const override { OutObjects.Reset(); }
		bool IsEditable() const override { return false; }
		// The output string is left untouched, so a caller has to look at the result and not at
		// the text.
		FPropertyAccess::Result GetValueAsFormattedString(FString&) const override { return FPropertyAccess::Fail; }
		FPropertyAccess::Result SetValueFromFormattedString(const FString&) override { return FPropertyAccess::Fail; }
		void SetOnPropertyValueChanged(const FSimpleDelegate&) override {}
	};

	// Class is the class of the shown object, not the one declaring the property. For an object of
	// class Door, a property with Category "Motion" goes under Motion, and one without metadata
	// goes under Door even if a base class declares it.
	FName CategoryOf(const FProperty* Property, const UClass* Class)
	{
		const FString Category = Property->GetMetaData(TEXT("Category"));
		return Category.IsEmpty() ? Class->GetFName() : FName(*Category);
	}

	TSharedRef<SWidget> MakeRowWidget(const FDetailLayoutBuilderImpl::FRow& Row)
	{
		// A row without Custom must have a Handle, because the property branch below dereferences
		// it unchecked.
		if (Row.Custom.IsValid())
		{
			const FDetailWidgetRow& Custom = *Row.Custom;
			// A whole-row widget wins over name and value parts. A custom row with none of the
			// three becomes an empty box.
			if (Custom.WholeRowWidget.IsValid())
			{
				return Custom.WholeRowWidget.ToSharedRef();
			}
			TSharedRef<SHorizontalBox> Box = SNew(SHorizontalBox);
			if (Custom.NameWidget.IsValid())
			{
				Box->AddSlot()[Custom.NameWidget.ToSharedRef()];
			}
			if (Custom.ValueWidget.IsValid())
			{
				Box->AddSlot()[Custom.ValueWidget.ToSharedRef()];
			}
			return Box;
		}
		// Name and value share the width 40 to 60, so a row 500 units wide gives them 200 and 300.
		return SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(0.4f)[SNew(STextBlock).Text(FText::FromString(Row.Handle->GetProperty()->GetName()))]
			+ SHorizontalBox::Slot().FillWidth(0.6f)[PropertyValueWidget::Make(Row.Handle.ToSharedRef())];
	}
}

FSlateFontInfo IDetailLayoutBuilder::GetDetailFont()
{
	return FAppStyle::GetFontStyle(TEXT("PropertyWindow.NormalFont"));
}

FDetailWidgetRow& FDetailLayoutBuilderImpl::FCategory::AddCustomRow(const FText& FilterString, bool)
{
	FRow& Row = Rows.AddDefaulted_GetRef();
	// The row is held by shared pointer, so the returned reference stays good when later additions
	// make the Rows array move its elements.
	Row.Custom = MakeShared<FDetailWidgetRow>();
	Row.Custom->FilterText = FilterString;
	return *Row.Custom;
}

void FDetailLayoutBuilderImpl::FCategory::AddProperty(const TSharedPtr<IPropertyHandle>& Handle)
{
	if (!Handle.IsValid() || !Handle->IsValidHandle())
	{
		return;
	}
	const FName Name = Handle->GetProperty()->GetFName();
	// The row uses this layout's own handle for the name, not the one passed in. A name that
	// GetProperty has not resolved in this layout has no such handle and adds nothing.
	const TSharedPtr<FPropertyHandleImpl> Shown = Owner.FindShownHandle(Name);
	if (!Shown.IsValid() || Owner.Hidden.Contains(Name) || !Owner.IsReadable(Shown->GetProperty()))
	{
		return;
	}
	// Marks the property as placed so that AddDefaultProperties does not add a second row for it.
	Owner.Placed.Add(Name);
	Rows.Add(FRow{Shown, nullptr});
}

IDetailCategoryBuilder& FDetailLayoutBuilderImpl::EditCategory(FName CategoryName, const FText&, ECategoryPriority::Type)
{
	// Categories keep the order in which they were first asked for, and a repeated name returns
	// the existing one. The display name and priority have no effect on this.
	for (const TSharedRef<FCategory>& Category : Categories)
	{
		if (Category->Name == CategoryName)
		{
			return *Category;
		}
	}
	Categories.Add(MakeShared<FCategory>(*this, CategoryName));
	return *Categories.Last();
}

TSharedPtr<FPropertyHandleImpl> FDetailLayoutBuilderImpl::FindShownHandle(FName PropertyName) const
{
	const TSharedRef<FPropertyHandleImpl>* Found = Handles.Find(PropertyName);
	return Found ? TSharedPtr<FPropertyHandleImpl>(*Found) : nullptr;
}

TSharedRef<IPropertyHandle> FDetailLayoutBuilderImpl::GetProperty(FName PropertyName)
{
	// Repeated calls return the same handle, so a listener a customisation sets on it is on the
	// handle the row will use.
	if (const TSharedRef<FPropertyHandleImpl>* Found = Handles.Find(PropertyName))
	{
		return *Found;
	}
	// Properties are looked up on the first object, even when several are selected.
	UObject* Object = Objects.Num() > 0 ? Objects[0].Get() : nullptr;
	FProperty* Property = Object ? Object->GetClass()->FindPropertyByName(PropertyName) : nullptr;
	if (!Property)
	{
		return MakeShared<FInvalidPropertyHandle>();
	}
	TSharedRef<FPropertyHandleImpl> Handle = MakeShared<FPropertyHandleImpl>(Object, Property, IsEditable);
	Handles.Add(PropertyName, Handle);
	return Handle;
}

void FDetailLayoutBuilderImpl::HideProperty(const TSharedPtr<IPropertyHandle>& Handle)
{
	if (Handle.IsValid() && Handle->IsValidHandle())
	{
		HideProperty(Handle->GetProperty()->GetFName());
	}
}

void FDetailLayoutBuilderImpl::HideProperty(FName PropertyName)
{
	// The name is remembered as well as removed from existing rows, so hiding works whether it
	// comes before or after the property is placed. Custom rows have no handle and stay.
	Hidden.Add(PropertyName);
	for (const TSharedRef<FCategory>& Category : Categories)
	{
		Category->Rows.RemoveAll([PropertyName](const FRow& Row) { return Row.Handle.IsValid() && Row.Handle->GetProperty()->GetFName() == PropertyName; });
	}
}

TArray<FName> FDetailLayoutBuilderImpl::GetCategoryNames() const
{
	TArray<FName> Names;
	for (const TSharedRef<FCategory>& Category : Categories)
	{
		Names.Add(Category->Name);
	}
	return Names;
}

bool FDetailLayoutBuilderImpl::IsReadable(FProperty* Property)
{
	// Refusals are cached like approvals, so placing a property and then reaching it in the
	// default pass asks the slot once.
	if (const bool* Known = ReadAnswers.Find(Property->GetFName()))
	{
		return *Known;
	}
	UObject* Object = Objects.Num() > 0 ? Objects[0].Get() : nullptr;
	// With no slot bound, the property counts as readable.
	const bool bReadable = !FEditorHookSlots::PropertyRead.IsBound() || FEditorHookSlots::PropertyRead.Execute(Object, Property, Property->GetName());
	ReadAnswers.Add(Property->GetFName(), bReadable);
	return bReadable;
}

void FDetailLayoutBuilderImpl::AddDefaultProperties()
{
	UObject* Object = Objects.Num() > 0 ? Objects[0].Get() : nullptr;
	if (!Object)
	{
		return;
	}
	for (TFieldIterator<FProperty> It(Object->GetClass()); It; ++It)
	{
		FProperty* Property = *It;
		const FName Name = Property->GetFName();
		// These checks come before EditCategory, so a skipped property does not leave an empty
		// category behind.
		if (!Property->HasAnyPropertyFlags(CPF_Edit) || Hidden.Contains(Name) || Placed.Contains(Name) || !IsReadable(Property))
		{
			continue;
		}
		// Called for its side effect: it puts the handle in the map. Without it FindShownHandle
		// could return null and AddProperty would drop the row.
		GetProperty(Name);
		EditCategory(CategoryOf(Property, Object->GetClass()), FText::GetEmpty(), ECategoryPriority::Default).AddProperty(FindShownHandle(Name));
	}
}

void SDetailsView::Construct(const FArguments&, const FDetailsViewArgs& InArgs, FPropertyEditorModule* InModule)
{
	Identifier = InArgs.ViewIdentifier;
	Module = InModule;
	SetChildContent(SAssignNew(Rows, SVerticalBox));
}

void SDetailsView::SetObjects(const TArray<UObject*>& InObjects, bool)
{
	Objects.Reset();
	for (UObject* Object : InObjects)
	{
		// Nulls are dropped, so for {null, A, B} the first object, whose properties are shown, is
		// A.
		if (Object)
		{
			Objects.Add(Object);
		}
	}
	ForceRefresh();
}

void SDetailsView::ForceRefresh()
{
	// The callbacks hold the view weakly. A shared pointer would form a cycle, as the view owns
	// the layout that owns them. A handle kept after the view is gone then reports itself as not
	// editable.
	TWeakPtr<SWidget> WeakSelf = AsShared();
	Layout = MakeShared<FDetailLayoutBuilderImpl>(Objects,
		[WeakSelf, this]() { return WeakSelf.IsValid() && IsPropertyEditingEnabled(); },
		[WeakSelf, this]() { if (WeakSelf.IsValid()) { ForceRefresh(); } });
	UObject* Object = Objects.Num() > 0 ? Objects[0].Get() : nullptr;
	if (Object && Module)
	{
		// Runs from the object's own class up to its base classes, so categories opened for a
		// derived class come before those its parents open.
		for (const UClass* Class = Object->GetClass(); Class; Class = Class->GetSuperClass())
		{
			if (const FOnGetDetailCustomizationInstance* Customization = Module->FindCustomClassLayout(Class->GetFName()))
			{
				if (Customization->IsBound())
				{
					// The customisation instance is a temporary of this statement and dies after
					// the call unless something it set up keeps it alive.
					Customization->Execute()->CustomizeDetails(*Layout);
				}
			}
		}
	}
	if (ExtraCustomization)
	{
		ExtraCustomization(*Layout);
	}
	// Must follow the customisations, because it skips what they hid or placed.
	Layout->AddDefaultProperties();

	Rows->ClearChildren();
	for (const TSharedRef<FDetailLayoutBuilderImpl::FCategory>& Category : Layout->GetCategories())
	{
		Rows->AddSlot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(Category->Name.ToString()))];
		for (const FDetailLayoutBuilderImpl::FRow& Row : Category->Rows)
		{
			if (Row.Handle.IsValid())
			{
				TWeakPtr<SWidget> WeakView = AsShared();
				FProperty* Property = Row.Handle->GetProperty();
				// Handles are new with each layout, so these listeners do not pile up over
				// refreshes. The lambda captures the property instead of the handle, which would
				// otherwise keep itself alive.
				Row.Handle->OnValueSet().AddLambda([WeakView, this, Property]()
					{
						if (WeakView.IsValid())
						{
							FinishedChanging.Broadcast(FPropertyChangedEvent(Property, EPropertyChangeType::ValueSet));
						}
					});
			}
			Rows->AddSlot().AutoHeight()[MakeRowWidget(Row)];
		}
	}
}

TSharedPtr<IPropertyHandle> SDetailsView::GetPropertyHandle(FName PropertyName) const
{
	if (!Layout.IsValid())
	{
		return nullptr;
	}
	// Searches the rows and not the handle map, so a handle that a customisation fetched but did
	// not show is not returned.
	for (const TSharedRef<FDetailLayoutBuilderImpl::FCategory>& Category : Layout->GetCategories())
	{
		for (const FDetailLayoutBuilderImpl::FRow& Row : Category->Rows)
		{
			if (Row.Handle.IsValid() && Row.Handle->GetProperty()->GetFName() == PropertyName)
			{
				return Row.Handle;
			}
		}
	}
	return nullptr;
}

TArray<FName> SDetailsView::GetShownProperties() const
{
	TArray<FName> Names;
	if (Layout.IsValid())
	{
		for (const TSharedRef<FDetailLayoutBuilderImpl::FCategory>& Category : Layout->GetCategories())
		{
			for (const FDetailLayoutBuilderImpl::FRow& Row : Category->Rows)
			{
				// Custom rows have no property name and are left out.
				if (Row.Handle.IsValid())
				{
					Names.Add(Row.Handle->GetProperty()->GetFName());
				}
			}
		}
	}
	return Names;
}

void SSinglePropertyView::Construct(const FArguments&, UObject* InObject, FProperty* InProperty, const FSinglePropertyParams& InParams)
{
	const bool bReadable = !FEditorHookSlots::PropertyRead.IsBound() || FEditorHookSlots::PropertyRead.Execute(InObject, InProperty, InProperty->GetName());
	if (!bReadable)
	{
		// A refused property leaves Handle null and the widget without content, which
		// HasValidProperty reports as false.
		return;
	}
	// The empty function means that no view adds its own limit on editing.
	Handle = MakeShared<FPropertyHandleImpl>(InObject, InProperty, TFunction<bool()>());
	TSharedRef<SHorizontalBox> Box = SNew(SHorizontalBox);
	if (InParams.NamePlacement != EPropertyNamePlacement::Hidden)
	{
		Box->AddSlot().AutoWidth()[SNew(STextBlock)
			.Text(InParams.NameOverride.IsEmpty() ? FText::FromString(InProperty->GetName()) : InParams.NameOverride)
			.Font(InParams.Font.IsSet() ? InParams.Font.GetValue() : IDetailLayoutBuilder::GetDetailFont())];
	}
	Box->AddSlot()[PropertyValueWidget::Make(Handle.ToSharedRef())];
	SetChildContent(Box);
}

void SSinglePropertyView::SetOnPropertyValueChanged(const FSimpleDelegate& InOnChanged)
{
	if (Handle.IsValid())
	{
		Handle->SetOnPropertyValueChanged(InOnChanged);
	}
}
