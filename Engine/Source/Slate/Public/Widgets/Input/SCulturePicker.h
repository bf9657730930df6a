#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Internationalization/Culture.h"
#include "Widgets/SCompoundWidget.h"
#include "Widgets/Views/SListView.h"

// How the picker names a culture. "Active" is the culture's name in the current language (the
// engine's culture data holds English names only), "native" its name in its own language; the
// combined forms show the second in brackets when it differs from the first.
enum class ECultureDisplayFormat : uint8
{
	ActiveCultureDisplayName,
	NativeCultureDisplayName,
	ActiveAndNativeCultureDisplayName,
	NativeAndActiveCultureDisplayName
};

// Lists the engine's cultures that the filter lets through, sorted by their shown name ignoring
// case, with a "None" row first when selecting no culture is allowed. Choosing a row (clicking it
// or selecting it in the list) reports the culture, or null for "None". The initial selection is
// shown selected without a report. The same widget serves as the culture chooser: the filter is
// asked once per culture whenever the list is built.
class SLATE_API SCulturePicker : public SCompoundWidget
{
public:
	DECLARE_DELEGATE_TwoParams(FOnSelectionChanged, FCulturePtr, ESelectInfo::Type);
	DECLARE_DELEGATE_RetVal_OneParam(bool, FIsCulturePickable, FCulturePtr);

	SLATE_BEGIN_ARGS(SCulturePicker) : _DisplayNameFormat(ECultureDisplayFormat::ActiveAndNativeCultureDisplayName), _CanSelectNone(false) {}
		SLATE_EVENT(FOnSelectionChanged, OnSelectionChanged)
		SLATE_EVENT(FIsCulturePickable, IsCulturePickable)
		SLATE_ARGUMENT(FCulturePtr, InitialSelection)
		SLATE_ARGUMENT(ECultureDisplayFormat, DisplayNameFormat)
		SLATE_ARGUMENT(bool, CanSelectNone)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);
	// Builds the list again (asking the filter again), keeping the selection when it is still listed.
	void RequestTreeRefresh();

	// The listed entries in order: null stands for "None".
	const TArray<FCulturePtr>& GetEntries() const { return Entries; }
	FCulturePtr GetSelectedCulture() const;
	// The name an entry is shown with.
	FText GetDisplayName(const FCulturePtr& Culture) const;

private:
	void BuildEntries();
	void OnListSelectionChanged(FCulturePtr Culture, ESelectInfo::Type SelectInfo);

	FOnSelectionChanged OnSelectionChanged;
	FIsCulturePickable IsCulturePickable;
	ECultureDisplayFormat DisplayNameFormat = ECultureDisplayFormat::ActiveAndNativeCultureDisplayName;
	bool bCanSelectNone = false;
	bool bSelectingQuietly = false;
	TArray<FCulturePtr> Entries;
	TSharedPtr<SListView<FCulturePtr>> List;
};
