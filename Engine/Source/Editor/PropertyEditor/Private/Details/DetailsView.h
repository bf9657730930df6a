/*
 * Declares the layout builder that customisations write to and the two widgets that show its
 * results. SDetailsView keeps the selected objects and the layout of its latest refresh, and
 * replaces that layout whenever it refreshes. The layout collects rows in categories and hands out
 * property handles, which carry the view's editability check with them. Queries on the view read
 * the layout's rows, so they answer for what was last built. SSinglePropertyView holds one handle
 * directly instead.
 */
#pragma once

#include "CoreMinimal.h"
#include "DetailLayoutBuilder.h"
#include "Details/PropertyHandleImpl.h"
#include "IDetailsView.h"
#include "ISinglePropertyView.h"
#include "PropertyEditorModule.h"
#include "Widgets/SBoxPanel.h"

class FPropertyEditorModule;

// The layout of one refresh: categories of rows, each row a shown property or a custom row.
class FDetailLayoutBuilderImpl : public IDetailLayoutBuilder
{
public:
	// One of the two pointers is set: AddProperty fills Handle and AddCustomRow fills Custom.
	struct FRow
	{
		TSharedPtr<FPropertyHandleImpl> Handle;
		TSharedPtr<FDetailWidgetRow> Custom;
	};
	struct FCategory : public IDetailCategoryBuilder
	{
		FCategory(FDetailLayoutBuilderImpl& InOwner, FName InName) : Owner(InOwner), Name(InName) {}
		FDetailWidgetRow& AddCustomRow(const FText& FilterString, bool bForAdvanced) override;
		void AddProperty(const TSharedPtr<IPropertyHandle>& Handle) override;
		FName GetCategoryName() const override { return Name; }

		// A plain reference, so a category must not be used after the layout that owns it is gone.
		FDetailLayoutBuilderImpl& Owner;
		FName Name;
		TArray<FRow> Rows;
	};

	// InIsEditable is copied into the handles this layout makes, while InRefresh stays here for
	// ForceRefreshDetails.
	FDetailLayoutBuilderImpl(const TArray<TWeakObjectPtr<UObject>>& InObjects, TFunction<bool()> InIsEditable, TFunction<void()> InRefresh)
		: Objects(InObjects), IsEditable(MoveTemp(InIsEditable)), Refresh(MoveTemp(InRefresh))
	{
	}

	IDetailCategoryBuilder& EditCategory(FName CategoryName, const FText& NewLocalizedDisplayName, ECategoryPriority::Type CategoryType) override;
	TSharedRef<IPropertyHandle> GetProperty(FName PropertyName) override;
	void HideProperty(const TSharedPtr<IPropertyHandle>& Handle) override;
	void HideProperty(FName PropertyName) override;
	void GetObjectsBeingCustomized(TArray<TWeakObjectPtr<UObject>>& OutObjects) const override { OutObjects = Objects; }
	TArray<FName> GetCategoryNames() const override;
	// The view answers this by building a new layout, so a customisation must not go on using this
	// builder, its categories or its rows afterwards.
	void ForceRefreshDetails() override { Refresh(); }

	// Adds every editable property the read slot allows to its category (hidden ones and those a
	// customisation placed itself excepted).
	void AddDefaultProperties();
	const TArray<TSharedRef<FCategory>>& GetCategories() const { return Categories; }
	TSharedPtr<FPropertyHandleImpl> FindShownHandle(FName PropertyName) const;
	// The read slot's answer, asked once per property and refresh.
	bool IsReadable(FProperty* Property);

private:
	// Weak, so an object destroyed while shown reads as null instead of dangling.
	TArray<TWeakObjectPtr<UObject>> Objects;
	TFunction<bool()> IsEditable;
	TFunction<void()> Refresh;
	// Shared references keep a category's address fixed while the array grows, which the
	// references returned by EditCategory rely on.
	TArray<TSharedRef<FCategory>> Categories;
	// Holds what GetProperty has resolved, whether or not it has a row.
	TMap<FName, TSharedRef<FPropertyHandleImpl>> Handles;
	TSet<FName> Hidden;
	// Names that AddProperty accepted; the default pass skips them.
	TSet<FName> Placed;
	TMap<FName, bool> ReadAnswers;
};

// Objects, the extra customisation and the editing delegate outlast a refresh, while the layout
// and the child widgets do not. SetObjects refreshes at once and does not look at its force flag.
class SDetailsView : public IDetailsView
{
public:
	SLATE_BEGIN_ARGS(SDetailsView) {}
	SLATE_END_ARGS()

	void Construct(const FArguments&, const FDetailsViewArgs& InArgs, FPropertyEditorModule* InModule);

	void SetObjects(const TArray<UObject*>& InObjects, bool bForceRefresh) override;
	// A null object becomes an empty selection, which clears the property rows.
	void SetObject(UObject* InObject, bool bForceRefresh) override { SetObjects(InObject ? TArray<UObject*>{InObject} : TArray<UObject*>(), bForceRefresh); }
	const TArray<TWeakObjectPtr<UObject>>& GetSelectedObjects() const override { return Objects; }
	void ForceRefresh() override;
	void HighlightProperty(const FString& PropertyPath) override { Highlighted = PropertyPath; }
	const FString& GetHighlightedProperty() const override { return Highlighted; }
	FName GetIdentifier() const override { return Identifier; }
	void SetIsPropertyEditingEnabledDelegate(const FIsPropertyEditingEnabled& InDelegate) override { EditingEnabled = InDelegate; }
	// Without a bound delegate editing is allowed. The handles ask this again on each editability
	// check, so a changed answer needs no refresh.
	bool IsPropertyEditingEnabled() const override { return !EditingEnabled.IsBound() || EditingEnabled.Execute(); }
	FOnFinishedChangingProperties& OnFinishedChangingProperties() override { return FinishedChanging; }
	TSharedPtr<IPropertyHandle> GetPropertyHandle(FName PropertyName) const override;
	TArray<FName> GetShownProperties() const override;

	// A customisation run on the next refreshes (Blueprint variable details).
	void SetExtraCustomization(TFunction<void(IDetailLayoutBuilder&)> InCustomization) { ExtraCustomization = MoveTemp(InCustomization); }

private:
	FName Identifier;
	FPropertyEditorModule* Module = nullptr;
	TArray<TWeakObjectPtr<UObject>> Objects;
	FString Highlighted;
	FIsPropertyEditingEnabled EditingEnabled;
	FOnFinishedChangingProperties FinishedChanging;
	// Null until the first refresh, which is why the queries test it.
	TSharedPtr<FDetailLayoutBuilderImpl> Layout;
	TSharedPtr<SVerticalBox> Rows;
	TFunction<void(IDetailLayoutBuilder&)> ExtraCustomization;
};

// Whether the property was readable is settled once, in Construct, and shows afterwards as a set
// or null Handle.
class SSinglePropertyView : public ISinglePropertyView
{
public:
	SLATE_BEGIN_ARGS(SSinglePropertyView) {}
	SLATE_END_ARGS()

	void Construct(const FArguments&, UObject* InObject, FProperty* InProperty, const FSinglePropertyParams& InParams);
	bool HasValidProperty() const override { return Handle.IsValid(); }
	TSharedPtr<IPropertyHandle> GetPropertyHandle() const override { return Handle; }
	void SetOnPropertyValueChanged(const FSimpleDelegate& InOnChanged) override;

private:
	TSharedPtr<FPropertyHandleImpl> Handle;
};
