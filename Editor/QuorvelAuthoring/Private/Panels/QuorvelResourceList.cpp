// The resource center's list: the Downloaded view from the catalogue's installed rows, the Online
// plugins view from its sources, with the filter bar, headers and row buttons.
#include "Panels/QuorvelResourceCenter.h"

#include "Common/QuorvelEditorTexts.h"

#include "QuorvelText.h"

#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::Resources;
	using namespace QuorvelResources;

	// The nested "resource" object is looked up on each call. A row without one yields an empty
	// object, so the result is empty text and callers need no null check.
	FString Resource(const TSharedPtr<FJsonObject>& Row, const TCHAR* Key)
	{
		return GetStringField(GetObjectField(Row, TEXT("resource")), Key);
	}

	FString Release(const TSharedPtr<FJsonObject>& Row, const TCHAR* Key)
	{
		return GetStringField(GetObjectField(Row, TEXT("release")), Key);
	}

	// Passes both halves of the row, because the audience may be set on the release when the
	// resource itself names none.
	bool IsDeveloperRow(const TSharedPtr<FJsonObject>& Row)
	{
		return IsDeveloperAudience(GetObjectField(Row, TEXT("resource")), GetObjectField(Row, TEXT("release")));
	}

	bool ContainsIgnoringCase(const FString& Text, const FString& Part)
	{
		return Text.Contains(Part, ESearchCase::IgnoreCase);
	}

	// Keeps options in the order they are first met, with the first spelling: "Tools" followed by
	// "tools" leaves just "Tools". The comparison ignores case because the filters compare ids
	// that way too.
	void AddOption(TArray<FString>& Options, const FString& Id)
	{
		if (!Options.ContainsByPredicate([&Id](const FString& Known) { return Known.Equals(Id, ESearchCase::IgnoreCase); }))
		{
			Options.Add(Id);
		}
	}

	// An id's name: a new id or the same name takes it; another name is appended after " / ".
	void AddVocabulary(TMap<FString, FString>& Names, const TArray<TSharedPtr<FJsonObject>>& Entries)
	{
		for (const TSharedPtr<FJsonObject>& Entry : Entries)
		{
			const FString Id = GetStringField(Entry, TEXT("id"));
			const FString Name = GetStringField(Entry, TEXT("name"));
			// FString map keys ignore case, so ids differing just in case share one entry. The
			// pointer goes into the map's own storage, which an Add may move, so it must not be
			// used after the Add below.
			FString* Known = Names.Find(Id);
			if (!Known || Known->Equals(Name, ESearchCase::IgnoreCase))
			{
				Names.Add(Id, Name);
			}
			else
			{
				*Known += TEXT(" / ") + Name;
			}
		}
	}

	// One button of a row entry, filled by brace lists in AddRowEntry, so the order of the fields
	// matters.
	struct FRowButton
	{
		FText Label;
		// Does double duty: it is handed to RunResourceTool on a click and also ends the button's
		// widget tag.
		FString Action;
		// Holds just what the row's own state permits. Whether the panel is busy is added later,
		// when the button is drawn.
		bool bEnabled;
	};
}

// Returns a reference to the member itself, so an assignment through it changes the active filter.
// An empty value means no filtering.
FString& SQuorvelResourceCenter::FilterValue(EFilter Filter)
{
	switch (Filter)
	{
	case EFilter::Source: return SourceFilter;
	case EFilter::Publisher: return PublisherFilter;
	default: return CategoryFilter;
	}
}

// These maps are refilled by each rebuild of the online view, so a lookup reflects the sources
// that were listed last. They must be filled before a combo asks for a caption.
const TMap<FString, FString>& SQuorvelResourceCenter::FilterNames(EFilter Filter) const
{
	switch (Filter)
	{
	case EFilter::Source: return SourceLabels;
	case EFilter::Publisher: return PublisherNames;
	default: return CategoryNames;
	}
}

void SQuorvelResourceCenter::AddText(const FText& Text)
{
	ListBox->AddSlot().Padding(FMargin(8.0f, 4.0f))[SNew(STextBlock).Tag(TEXT("Quorvel.Resources.Text")).Text(Text).AutoWrapText(true)];
}

// Throws away the whole list and builds it again from the stored rows or sources. Names and
// options are cleared first so that none survive from a previous source or view. The chosen
// filters and the search text are left alone, so a selection outlives the rebuild.
void SQuorvelResourceCenter::RebuildList()
{
	if (!ListBox.IsValid())
	{
		return;
	}
	ListBox->ClearChildren();
	CategoryNames.Reset();
	PublisherNames.Reset();
	SourceLabels.Reset();
	SourceOptions.Reset();
	PublisherOptions.Reset();
	CategoryOptions.Reset();
	if (bShowDownloaded)
	{
		BuildDownloadedView();
	}
	else
	{
		BuildOnlineView();
	}
}

// Applies the search text but none of the three combo filters, and builds no filter bar. The
// closing message therefore appears both when nothing is installed and when the search hides every
// row.
void SQuorvelResourceCenter::BuildDownloadedView()
{
	AddText(QuorvelEditorTexts::Make(Texts::InstalledPluginScope));
	bool bAny = false;
	for (const TSharedPtr<FJsonObject>& Row : InstalledRows)
	{
		// Developer rows are skipped before bAny is set, so a list holding nothing else still gets
		// the empty message.
		if (IsDeveloperRow(Row))
		{
			continue;
		}
		if (!SearchText.IsEmpty() && !ContainsIgnoringCase(Resource(Row, TEXT("name")) + Resource(Row, TEXT("description")) + Resource(Row, TEXT("publisherId")), SearchText))
		{
			continue;
		}
		AddRowEntry(Row);
		bAny = true;
	}
	if (!bAny)
	{
		AddText(QuorvelEditorTexts::Make(Texts::NoDownloadedPlugins));
	}
}

// Works in passes whose order matters: display names are counted before labels are made, labels
// and options are gathered before the filter bar uses them, and the rows come last.
void SQuorvelResourceCenter::BuildOnlineView()
{
	// Counts how often a display name occurs so that shared names can be told apart. Two sources
	// "Mods" with ids a and b become "Mods (a)" and "Mods (b)", while a lone "Mods" stays as it
	// is.
	TMap<FString, int32> DisplayNameCounts;
	for (const TSharedPtr<FJsonObject>& Source : Sources)
	{
		++DisplayNameCounts.FindOrAdd(GetStringField(Source, TEXT("displayName")));
	}
	for (const TSharedPtr<FJsonObject>& Source : Sources)
	{
		const FString Id = GetStringField(Source, TEXT("sourceId"));
		const FString DisplayName = GetStringField(Source, TEXT("displayName"));
		// Source options come from every source, whatever the source filter says. Otherwise
		// choosing one source would remove the others from the menu.
		AddOption(SourceOptions, Id);
		SourceLabels.Add(Id, DisplayNameCounts[DisplayName] > 1 ? DisplayName + TEXT(" (") + Id + TEXT(")") : DisplayName);
	}
	// Publisher and category options come just from sources that pass the source filter, so those
	// two menus follow the chosen source. They ignore the publisher, category and search filters,
	// which keeps the alternatives on offer after a choice.
	for (const TSharedPtr<FJsonObject>& Source : Sources)
	{
		if (!SourceFilter.IsEmpty() && !GetStringField(Source, TEXT("sourceId")).Equals(SourceFilter, ESearchCase::IgnoreCase))
		{
			continue;
		}
		const TSharedPtr<FJsonObject> Catalog = GetObjectField(Source, TEXT("catalog"));
		AddVocabulary(CategoryNames, GetObjectArray(Catalog, TEXT("categories")));
		AddVocabulary(PublisherNames, GetObjectArray(Catalog, TEXT("publishers")));
		for (const TSharedPtr<FJsonObject>& Row : GetObjectArray(Source, TEXT("rows")))
		{
			if (Resource(Row, TEXT("type")).Equals(ResourceType, ESearchCase::IgnoreCase))
			{
				AddOption(PublisherOptions, Resource(Row, TEXT("publisherId")));
				for (const FString& Category : GetStringArray(GetObjectField(Row, TEXT("resource")), TEXT("categories")))
				{
					AddOption(CategoryOptions, Category);
				}
			}
		}
	}

	// Must follow the passes above, because each combo copies its options and works out its
	// caption at the moment it is made.
	ListBox->AddSlot().Padding(FMargin(8.0f, 4.0f))
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))[MakeFilterCombo(TEXT("Source"), SourceOptions, EFilter::Source)]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))[MakeFilterCombo(TEXT("Publisher"), PublisherOptions, EFilter::Publisher)]
		+ SHorizontalBox::Slot().AutoWidth()[MakeFilterCombo(TEXT("Category"), CategoryOptions, EFilter::Category)]
	];

	for (const TSharedPtr<FJsonObject>& Source : Sources)
	{
		const FString SourceId = GetStringField(Source, TEXT("sourceId"));
		if (!SourceFilter.IsEmpty() && !SourceId.Equals(SourceFilter, ESearchCase::IgnoreCase))
		{
			continue;
		}
		// Uses the publisher names of this source alone. The shared PublisherNames map may hold
		// joined text such as "Foo / Bar" when two sources name the same id differently, which
		// would be wrong under one source's header.
		TMap<FString, FString> Publishers;
		for (const TSharedPtr<FJsonObject>& Publisher : GetObjectArray(GetObjectField(Source, TEXT("catalog")), TEXT("publishers")))
		{
			Publishers.Add(GetStringField(Publisher, TEXT("id")), GetStringField(Publisher, TEXT("name")));
		}
		// FindChecked asserts on a missing key. The label pass above added every source id, and
		// the map is not changed during this loop, so the reference stays valid.
		const FString& Label = SourceLabels.FindChecked(SourceId);
		const FString DisplayName = GetStringField(Source, TEXT("displayName"));
		FString Header = Label;
		// Avoids saying it twice: an official source labelled "Official Mods" keeps its label,
		// while "Core Mods" becomes "Core Mods · Official".
		if (GetBoolField(Source, TEXT("official")) && !ContainsIgnoringCase(Label, TEXT("Official")))
		{
			Header += TEXT(" · Official");
		}
		const FString SourceError = GetStringField(Source, TEXT("error"));
		// An error is just added to the header. The loop goes on, so rows the source still
		// delivers are listed beneath it.
		if (!SourceError.IsEmpty())
		{
			Header += TEXT("  ") + SourceError;
		}
		AddText(QuorvelText::FromSource(Header));

		TArray<TSharedPtr<FJsonObject>> Rows = GetObjectArray(Source, TEXT("rows"));
		// Sorting by publisher puts each publisher's rows together, which the heading logic below
		// relies on. The stable sort keeps rows with equal publisher and name, such as several
		// versions of one plugin, in the order the source gave them.
		Rows.StableSort([](const TSharedPtr<FJsonObject>& A, const TSharedPtr<FJsonObject>& B) { return CompareRows(A, B); });
		FString PreviousPublisher;
		bool bAny = false;
		for (const TSharedPtr<FJsonObject>& Row : Rows)
		{
			const FString PublisherId = Resource(Row, TEXT("publisherId"));
			const FString* PublisherName = Publishers.Find(PublisherId);
			// A row is dropped at the first failing test: type, audience, publisher, search text,
			// then category. An empty filter or search text lets everything through, and one
			// matching category is enough.
			if (!Resource(Row, TEXT("type")).Equals(TEXT("plugin"), ESearchCase::IgnoreCase) || IsDeveloperRow(Row)
				|| (!PublisherFilter.IsEmpty() && !PublisherId.Equals(PublisherFilter, ESearchCase::IgnoreCase))
				|| (!SearchText.IsEmpty()
					&& !ContainsIgnoringCase(Resource(Row, TEXT("name")) + PublisherId + (PublisherName ? *PublisherName : FString()) + Resource(Row, TEXT("description")), SearchText))
				|| (!CategoryFilter.IsEmpty()
					&& !GetStringArray(GetObjectField(Row, TEXT("resource")), TEXT("categories")).ContainsByPredicate([this](const FString& Category) {
						   return Category.Equals(CategoryFilter, ESearchCase::IgnoreCase);
					   })))
			{
				continue;
			}
			// Runs after the filters, so a publisher whose rows are all hidden gets no heading.
			// PreviousPublisher starts empty, so rows without a publisher id, which sort first,
			// get none either.
			if (!PublisherId.Equals(PreviousPublisher, ESearchCase::IgnoreCase))
			{
				const FString Name = PublisherName ? *PublisherName : PublisherId;
				// Leaves out a heading that would repeat the source header. The plain display name
				// is checked as well, since the label may carry an id in brackets.
				if (!Name.Equals(Label, ESearchCase::IgnoreCase) && !Name.Equals(DisplayName, ESearchCase::IgnoreCase))
				{
					AddText(QuorvelText::FromSource(Name));
				}
				PreviousPublisher = PublisherId;
			}
			AddRowEntry(Row);
			bAny = true;
		}
		// Judged per source, so one source can show this message while another lists its plugins.
		if (!bAny)
		{
			AddText(QuorvelText::FromSource(NoMatchingPlugins));
		}
	}
}

// Builds one entry for either view: the view decides the texts and buttons, and the code after
// that is shared. Missing flags read as false, so a row without "compatible" cannot be installed.
void SQuorvelResourceCenter::AddRowEntry(const TSharedPtr<FJsonObject>& Row)
{
	const bool bEnabled = GetBoolField(Row, TEXT("enabled"));
	const bool bCompatible = GetBoolField(Row, TEXT("compatible"));
	const bool bInstalled = GetBoolField(Row, TEXT("installed"));
	const FString Description = Resource(Row, TEXT("description"));
	const FString Reason = GetStringField(Row, TEXT("reason"));
	TArray<FRowButton> Buttons;
	FText Title;
	FText Details;
	if (bShowDownloaded)
	{
		// An enabled plugin can be disabled even when it is incompatible, but enabling one needs
		// compatibility. Uninstalling needs the plugin disabled first.
		Buttons.Add({QuorvelEditorTexts::Make(bEnabled ? Texts::DisablePlugin : Texts::EnablePlugin), bEnabled ? TEXT("disable") : TEXT("enable"), bEnabled || bCompatible});
		Buttons.Add({QuorvelEditorTexts::Make(Texts::UninstallPlugin), TEXT("uninstall"), !bEnabled});
		Title = FText::Format(FText::FromString(TEXT("{0}  {1} · {2}")), FText::FromString(Resource(Row, TEXT("name"))), FText::FromString(Release(Row, TEXT("version"))),
			QuorvelEditorTexts::Make(bEnabled ? Texts::PluginEnabled : Texts::PluginDisabled));
		Details = FText::FromString(QuorvelText::FromSource(Description).ToString() + TEXT("\n") + Reason + TEXT(" · UE ") + Release(Row, TEXT("ueVersion")));
	}
	else
	{
		Buttons.Add({QuorvelText::FromSource(bInstalled ? TEXT("Update / Install This Version") : TEXT("Install")), TEXT("install"), bCompatible});
		if (bInstalled)
		{
			Buttons.Add({QuorvelText::FromSource(bEnabled ? TEXT("Disable") : TEXT("Enable")), bEnabled ? TEXT("disable") : TEXT("enable"), true});
			Buttons.Add({QuorvelText::FromSource(TEXT("Uninstall")), TEXT("uninstall"), !bEnabled});
		}
		FString Suffix;
		// The game's recommendation outranks the general one, so a row with both flags shows just
		// "Game recommended". The enabled mark is separate and is added after either.
		if (GetBoolField(Row, TEXT("gameRecommended")))
		{
			Suffix = TEXT(" · Game recommended");
		}
		else if (GetBoolField(Row, TEXT("recommended")))
		{
			Suffix = TEXT(" · Recommended version");
		}
		if (bEnabled)
		{
			Suffix += TEXT(" · Enabled");
		}
		Title = FText::FromString(QuorvelText::FromSource(Resource(Row, TEXT("name"))).ToString() + TEXT("  ") + Release(Row, TEXT("version")) + Suffix);
		Details = FText::FromString(QuorvelText::FromSource(Description).ToString() + TEXT("\n") + Release(Row, TEXT("notes")) + TEXT("\n") + Reason + TEXT(" · UE ")
			+ Release(Row, TEXT("ueVersion")) + TEXT(" · ") + Release(Row, TEXT("buildId")));
	}

	const TSharedRef<SHorizontalBox> ButtonBox = SNew(SHorizontalBox);
	for (const FRowButton& Button : Buttons)
	{
		// Copied into locals because the click handlers run long after Buttons is gone. The
		// handler also holds its own shared pointer to the row, which keeps the row alive if the
		// panel's arrays are replaced.
		const FString Action = Button.Action;
		const bool bRowAllows = Button.bEnabled;
		ButtonBox->AddSlot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(FName(*(TEXT("Quorvel.Resources.Row.") + Action)))
			.Text(Button.Label)
			.IsEnabled_Lambda([this, bRowAllows]() { return bRowAllows && !IsBusy(); })
			.OnClicked_Lambda([this, Action, Row]() {
				RunResourceTool(Action, Row, SQuorvelResourceCenter::ENotice::Clear);
				return FReply::Handled();
			})
		];
	}
	ListBox->AddSlot().Padding(FMargin(8.0f, 4.0f))
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Tag(TEXT("Quorvel.Resources.Row.Title")).Text(Title)]
		+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Tag(TEXT("Quorvel.Resources.Row.Details")).Text(Details).AutoWrapText(true)]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))[ButtonBox]
	];
}

// The caption is fixed when the combo is made. It stays right because each choice rebuilds the
// list, and with it the combo.
TSharedRef<SWidget> SQuorvelResourceCenter::MakeFilterCombo(const FString& Label, const TArray<FString>& Options, EFilter Filter)
{
	// Falls back to the id when no name is known, so a filter whose value is absent from the
	// current catalogue still shows something.
	const auto DisplayName = [this, Filter](const FString& Id) {
		const FString* Name = FilterNames(Filter).Find(Id);
		return Name ? *Name : Id;
	};
	const FString& Current = FilterValue(Filter);
	const FString Choice = Current.IsEmpty() ? FString(TEXT("All")) : DisplayName(Current);
	return SNew(SComboButton)
		.Tag(FName(*(TEXT("Quorvel.Resources.Filter.") + Label)))
		.OnGetMenuContent_Lambda([this, Options, Filter, DisplayName]() -> TSharedRef<SWidget> {
			const auto Choose = [this, Filter](const FString& Id) {
				FilterValue(Filter) = Id;
				// The other two menus depend on the source. A publisher or category kept from the
				// old source might not exist in the new one and would leave an empty list.
				if (Filter == EFilter::Source)
				{
					PublisherFilter.Reset();
					CategoryFilter.Reset();
				}
				RebuildList();
			};
			FMenuBuilder Menu(true);
			// Passes an empty id, which is the value the filters treat as "no restriction".
			Menu.AddMenuEntry(QuorvelText::FromSource(TEXT("All")), FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([Choose]() { Choose(FString()); })));
			for (const FString& Id : Options)
			{
				Menu.AddMenuEntry(QuorvelText::FromSource(DisplayName(Id)), FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([Choose, Id]() { Choose(Id); })));
			}
			return Menu.MakeWidget();
		})
		.ButtonContent()[SNew(STextBlock).Text(QuorvelText::FromSource(Label + TEXT(": ") + Choice))];
}
