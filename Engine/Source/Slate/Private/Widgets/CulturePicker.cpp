/*
 * Shows the available cultures as a single-selection list and reports the user's choice through a
 * delegate. Construct copies the arguments, builds Entries and only then creates the list, which
 * reads its rows straight from that array. A refresh rebuilds the same array and looks the old
 * selection up again by culture name. Selections made by the code itself run with
 * bSelectingQuietly set, so the delegate doesn't hear of them.
 */
#include "Widgets/Input/SCulturePicker.h"

#include "Internationalization/Internationalization.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/STableRow.h"

void SCulturePicker::Construct(const FArguments& InArgs)
{
	OnSelectionChanged = InArgs._OnSelectionChanged;
	IsCulturePickable = InArgs._IsCulturePickable;
	DisplayNameFormat = InArgs._DisplayNameFormat;
	bCanSelectNone = InArgs._CanSelectNone;
	BuildEntries();
	SAssignNew(List, SListView<FCulturePtr>)
		.ListItemsSource(&Entries)
		.SelectionMode(ESelectionMode::Single)
		.OnGenerateRow_Lambda([this](FCulturePtr Culture, const TSharedRef<STableViewBase>& Owner) -> TSharedRef<ITableRow>
			{
				return SNew(STableRow<FCulturePtr>, Owner)[SNew(STextBlock).Text(GetDisplayName(Culture))];
			})
		.OnSelectionChanged_Raw(this, &SCulturePicker::OnListSelectionChanged);
	SetChildContent(List.ToSharedRef());
	if (InArgs._InitialSelection.IsValid())
	{
		const FCulturePtr* Initial = Entries.FindByPredicate(
			[&InArgs](const FCulturePtr& Entry) { return Entry.IsValid() && Entry->GetName() == InArgs._InitialSelection->GetName(); });
		if (Initial != nullptr)
		{
			// Keeps a selection event raised by the starting choice from reaching the caller; the
			// flag gets its old value back when the scope ends.
			TGuardValue<bool> Quiet(bSelectingQuietly, true);
			List->SetSelection(*Initial, ESelectInfo::Direct);
		}
	}
}

void SCulturePicker::RequestTreeRefresh()
{
	const FCulturePtr Selected = GetSelectedCulture();
	// A null culture can mean either no selection or the selected None row, so the count has to
	// tell them apart.
	const bool bHadSelection = List->GetNumItemsSelected() > 0;
	BuildEntries();
	TGuardValue<bool> Quiet(bSelectingQuietly, true);
	List->RequestListRefresh();
	// Names are compared, not pointers; two null entries also match, which keeps the None row
	// selected.
	const FCulturePtr* Kept = Entries.FindByPredicate([&Selected](const FCulturePtr& Entry)
		{ return Entry.IsValid() == Selected.IsValid() && (!Entry.IsValid() || Entry->GetName() == Selected->GetName()); });
	if (bHadSelection && Kept != nullptr)
	{
		List->SetSelection(*Kept, ESelectInfo::Direct);
	}
}

FCulturePtr SCulturePicker::GetSelectedCulture() const
{
	const TArray<FCulturePtr> Selected = List->GetSelectedItems();
	return Selected.Num() > 0 ? Selected[0] : FCulturePtr();
}

FText SCulturePicker::GetDisplayName(const FCulturePtr& Culture) const
{
	if (!Culture.IsValid())
	{
		return NSLOCTEXT("CulturePicker", "None", "None");
	}
	const FString& Active = Culture->GetDisplayName();
	const FString& Native = Culture->GetNativeName();
	const auto Combined = [](const FString& First, const FString& Second)
	{
		// Equal names are shown once: "Deutsch" and "Deutsch" give "Deutsch", while "German" and
		// "Deutsch" give "German (Deutsch)".
		return FText::FromString(First == Second ? First : FString::Printf(TEXT("%s (%s)"), *First, *Second));
	};
	switch (DisplayNameFormat)
	{
	case ECultureDisplayFormat::ActiveCultureDisplayName: return FText::FromString(Active);
	case ECultureDisplayFormat::NativeCultureDisplayName: return FText::FromString(Native);
	case ECultureDisplayFormat::NativeAndActiveCultureDisplayName: return Combined(Native, Active);
	default: return Combined(Active, Native);
	}
}

void SCulturePicker::BuildEntries()
{
	Entries.Reset();
	TArray<FString> Names;
	FInternationalization::Get().GetCultureNames(Names);
	for (const FString& Name : Names)
	{
		const FCulturePtr Culture = FInternationalization::Get().GetCulture(Name);
		// An unbound filter lets every valid culture through.
		if (Culture.IsValid() && (!IsCulturePickable.IsBound() || IsCulturePickable.Execute(Culture)))
		{
			Entries.Add(Culture);
		}
	}
	Entries.StableSort([this](const FCulturePtr& A, const FCulturePtr& B)
		{ return GetDisplayName(A).ToString().Compare(GetDisplayName(B).ToString(), ESearchCase::IgnoreCase) < 0; });
	// None goes in after the sort, so it stays on top wherever its label would have sorted.
	if (bCanSelectNone)
	{
		Entries.Insert(FCulturePtr(), 0);
	}
}

void SCulturePicker::OnListSelectionChanged(FCulturePtr Culture, ESelectInfo::Type SelectInfo)
{
	if (!bSelectingQuietly)
	{
		OnSelectionChanged.ExecuteIfBound(Culture, SelectInfo);
	}
}
