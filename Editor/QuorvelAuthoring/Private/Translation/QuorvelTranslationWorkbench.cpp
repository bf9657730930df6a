/*
 * Builds the translation panel and keeps its lists in step with a draft that holds the working
 * state. Buttons and editors call the draft, and most labels, enabled states and progress values
 * are read back from it through bound lambdas. Changes to rows, selection or languages return as
 * draft events that update the two list views, with bSelectionGuard keeping those updates from
 * being taken for user choices. Extension widgets come from modular features and are rebuilt
 * whenever such a provider comes or goes. Construct must create the draft, the context and the
 * slot boxes before the layout that uses them.
 */
#include "Translation/QuorvelTranslationWorkbench.h"

#include "Common/QuorvelEditorTextTable.h"
#include "Common/QuorvelEditorTexts.h"
#include "Translation/QuorvelLocalizationContext.h"

#include "QuorvelText.h"

#include "DesktopPlatformModule.h"
#include "Features/IModularFeatures.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "IDesktopPlatform.h"
#include "Misc/Paths.h"
#include "Styling/AppStyle.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SCulturePicker.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SSplitter.h"
#include "Widgets/Notifications/SProgressBar.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/SListView.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::Localization;
	using QuorvelEditorTexts::Make;
	using namespace QuorvelTranslations;

	// Marks the button of the active text mode; the inactive one is tinted white, which leaves its
	// style colours unchanged.
	const FLinearColor ActiveModeTint(0.04f, 0.35f, 0.45f, 1.0f);

	const FTextBlockStyle* Subdued()
	{
		return &FAppStyle::GetWidgetStyle<FTextBlockStyle>(TEXT("NormalText.Subdued"));
	}

	// The one place that remembers the open panel. The pointer is weak, so it does not keep a
	// closed panel alive, and GetOpenPanel returns null once the panel is destroyed or when none
	// was set.
	TWeakPtr<SQuorvelTranslationWorkbench>& OpenPanel()
	{
		static TWeakPtr<SQuorvelTranslationWorkbench> Panel;
		return Panel;
	}
}

void SQuorvelTranslationWorkbench::SetOpenPanel(const TSharedPtr<SQuorvelTranslationWorkbench>& Panel)
{
	OpenPanel() = Panel;
}

TSharedPtr<SQuorvelTranslationWorkbench> SQuorvelTranslationWorkbench::GetOpenPanel()
{
	return OpenPanel().Pin();
}

// The modular feature registry outlives the panel, so both bindings are taken out here rather than
// left behind in its delegates.
SQuorvelTranslationWorkbench::~SQuorvelTranslationWorkbench()
{
	IModularFeatures::Get().OnModularFeatureRegistered().Remove(FeatureRegisteredHandle);
	IModularFeatures::Get().OnModularFeatureUnregistered().Remove(FeatureUnregisteredHandle);
}

void SQuorvelTranslationWorkbench::Construct(const FArguments& InArgs)
{
	Draft = MakeShared<FQuorvelTranslationDraft>(InArgs._Contract, InArgs._ProjectPath, InArgs._AllowActions, InArgs._AwaitSourceSaves);
	// The context shares ownership of the draft, so an extension that keeps the context also keeps
	// the draft alive.
	ExtensionContext = MakeShared<FQuorvelLocalizationContext>(Draft);
	// These bindings hold their targets weakly. They are made before Open below, so that events
	// raised while the draft opens already reach the panel.
	Draft->OnRevisionChanged().AddSP(ExtensionContext.ToSharedRef(), &FQuorvelLocalizationContext::BroadcastRequestChanged);
	Draft->OnRowsChanged().AddSP(this, &SQuorvelTranslationWorkbench::RefreshTextList);
	Draft->OnRowSelected().AddSP(this, &SQuorvelTranslationWorkbench::ShowSelectedRow);
	Draft->OnLanguagesChanged().AddSP(this, &SQuorvelTranslationWorkbench::SelectTargetInList);
	// The places are made in slot order; the layout puts them where they belong.
	for (uint8 Slot = 0; Slot <= uint8(EQuorvelLocalizationSlot::RowActions); ++Slot)
	{
		// The returned widget is not needed here: each box is also stored in ExtensionSlots, where
		// the layout fetches it. The boxes must exist by then, because ToSharedRef on a missing
		// one would assert.
		MakeExtensionSlot(EQuorvelLocalizationSlot(Slot));
	}

	ChildSlot
	[
		SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Panel")))
		.Padding(FMargin(16.0f))
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()[MakeModeRow()]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 8.0f, 0.0f, 0.0f))[MakeSourceRow()]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 8.0f, 0.0f, 0.0f))[MakeSummaryRow()]
			+ SVerticalBox::Slot().AutoHeight()[ExtensionSlots[uint8(EQuorvelLocalizationSlot::Toolbar)].ToSharedRef()]
			+ SVerticalBox::Slot().FillHeight(1.0f).Padding(FMargin(0.0f, 8.0f, 0.0f, 0.0f))
			[
				SNew(SSplitter)
				+ SSplitter::Slot().Value(0.22f)[MakeLanguagesPane()]
				+ SSplitter::Slot().Value(0.36f)[MakeTextsPane()]
				+ SSplitter::Slot().Value(0.42f)[MakeTranslationPane()]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 8.0f, 0.0f, 0.0f))[MakeRowActions()]
			+ SVerticalBox::Slot().AutoHeight()[ExtensionSlots[uint8(EQuorvelLocalizationSlot::RowActions)].ToSharedRef()]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 8.0f, 0.0f, 0.0f))
			[
				SNew(STextBlock).Tag(TEXT("Quorvel.Localization.Status")).Text_Lambda([this]() { return QuorvelText::FromSource(Draft->GetStatusText()); }).AutoWrapText(true)
			]
		]
	];

	// Opening comes after the layout, when both list views exist and can follow the draft's
	// events; their handlers do nothing without a list.
	Draft->Open();
	FeatureRegisteredHandle = IModularFeatures::Get().OnModularFeatureRegistered().AddSP(this, &SQuorvelTranslationWorkbench::OnModularFeatureRegistered);
	// Registration and removal share one handler, since either way the slots are rebuilt from the
	// providers present at that moment.
	FeatureUnregisteredHandle = IModularFeatures::Get().OnModularFeatureUnregistered().AddSP(this, &SQuorvelTranslationWorkbench::OnModularFeatureRegistered);
	// Providers registered before the panel was built raise no event for it, so the first fill is
	// explicit. It also puts the translation editor into its host, which is empty until now.
	RefreshExtensions();
}

// Both buttons stay visible and the tint shows which mode is on. The Mod texts button also needs
// the draft to report such texts as available, whereas game texts only need an editable draft.
TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeModeRow()
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.ModTexts"))
			.Text(Make(Texts::ModTexts))
			.ButtonColorAndOpacity_Lambda([this]() { return FSlateColor(Draft->IsModTextsMode() ? ActiveModeTint : FLinearColor::White); })
			.IsEnabled_Lambda([this]() { return Draft->CanEdit() && Draft->AreModTextsAvailable(); })
			.OnClicked_Lambda([this]() { Draft->SetTextMode(true); return FReply::Handled(); })
		]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.GameTexts"))
			.Text(Make(Texts::GameTexts))
			.ButtonColorAndOpacity_Lambda([this]() { return FSlateColor(Draft->IsModTextsMode() ? FLinearColor::White : ActiveModeTint); })
			.IsEnabled_Lambda([this]() { return Draft->CanEdit(); })
			.OnClicked_Lambda([this]() { Draft->SetTextMode(false); return FReply::Handled(); })
		];
}

// The source menu works only for game texts, while no source save is running and at least one
// culture can be collected. Gathering needs both a source and a target. Save is enabled by a
// pending source save even without a target language or edits; otherwise it needs a target and a
// dirty draft.
TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeSourceRow()
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))[SNew(STextBlock).Text(Make(Texts::SourceLanguage))]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
		[
			SNew(SComboButton)
			.Tag(TEXT("Quorvel.Localization.SourceLanguage"))
			.IsEnabled_Lambda([this]() { return !Draft->IsModTextsMode() && !Draft->IsSourceSaveRunning() && !Draft->GetCollectableSourceCultures().IsEmpty(); })
			.OnGetMenuContent_Lambda([this]() { return MakeSourceLanguageMenu(); })
			.ButtonContent()
			[
				SNew(STextBlock).Text_Lambda([this]() {
					// Mod texts have their originals as source, so the label is fixed in this mode
					// and the menu is disabled.
					if (Draft->IsModTextsMode())
					{
						return Make(Texts::ModOriginals);
					}
					return Draft->GetSourceCulture().IsEmpty() ? Make(Texts::NoPublishedLanguage) : CultureDisplayName(Draft->GetSourceCulture());
				})
			]
		]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.Gather"))
			.Text(Make(Texts::Gather))
			.ToolTipText(Make(Texts::GatherBothTip))
			.IsEnabled_Lambda([this]() { return Draft->CanEdit() && !Draft->GetSourceCulture().IsEmpty() && !Draft->GetTargetCulture().IsEmpty(); })
			.OnClicked_Lambda([this]() { Draft->Gather(); return FReply::Handled(); })
		]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.Save"))
			.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("PrimaryButton")))
			.Text(Make(Texts::Save))
			.IsEnabled_Lambda([this]() { return Draft->CanEdit() && (Draft->IsSourceSavePending() || (!Draft->GetTargetCulture().IsEmpty() && Draft->IsDirty())); })
			.OnClicked_Lambda([this]() { Draft->Save(); return FReply::Handled(); })
		];
}

// Import, export and preview all need an editable draft and a target language. The preview button
// is a toggle: its label and its click both ask IsPreviewing, so the text names what the next
// click does.
TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeSummaryRow()
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
		[
			SNew(STextBlock).Tag(TEXT("Quorvel.Localization.Count")).TextStyle(Subdued()).Text_Lambda([this]() { return Draft->GetCountLine(); })
		]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.Import"))
			.Text(Make(Texts::ImportFiles))
			.IsEnabled_Lambda([this]() { return Draft->CanEdit() && !Draft->GetTargetCulture().IsEmpty(); })
			.OnClicked_Lambda([this]() { return OnImportClicked(); })
		]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.Export"))
			.Text(Make(Texts::ExportFiles))
			.IsEnabled_Lambda([this]() { return Draft->CanEdit() && !Draft->GetTargetCulture().IsEmpty(); })
			.OnClicked_Lambda([this]() { return OnExportClicked(); })
		]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.Preview"))
			.Text_Lambda([this]() { return Make(Draft->IsPreviewing() ? Texts::StopPreviewShort : Texts::PreviewShort); })
			.IsEnabled_Lambda([this]() { return Draft->CanEdit() && !Draft->GetTargetCulture().IsEmpty(); })
			.OnClicked_Lambda([this]() { Draft->IsPreviewing() ? Draft->StopPreview() : Draft->PreviewGameTranslation(); return FReply::Handled(); })
		];
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeLanguagesPane()
{
	// The list view keeps the address of the draft's array instead of a copy. The draft must
	// therefore keep that same array for as long as the list exists, and a change in it shows
	// after a refresh request.
	SAssignNew(CultureList, SListView<TSharedPtr<FQuorvelCultureRow>>)
		.Tag(TEXT("Quorvel.Localization.Languages"))
		.ListItemsSource(&Draft->GetCultureRows())
		.SelectionMode(ESelectionMode::Single)
		.OnGenerateRow_Lambda([this](TSharedPtr<FQuorvelCultureRow> Row, const TSharedRef<STableViewBase>& Owner) {
			// The bound lambdas hold the row weakly, so a row widget does not prolong the life of
			// a row that the draft has dropped.
			const TWeakPtr<FQuorvelCultureRow> Weak = Row;
			return SNew(STableRow<TSharedPtr<FQuorvelCultureRow>>, Owner)
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(CultureDisplayName(Row->Culture))]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SProgressBar).Percent_Lambda([this, Weak]() {
						// With no texts the bar stays at 0 rather than dividing by zero. With 30
						// of 120 translated it shows 0.25.
						const int32 Total = Draft->GetTotalTextCount();
						return TOptional<float>(Total < 1 ? 0.0f : float(Draft->GetTranslatedCount(Weak.Pin())) / float(Total));
					})
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(STextBlock).TextStyle(Subdued()).Text_Lambda([this, Weak]() {
						return FText::Format(Make(Texts::LanguageProgress), FText::AsNumber(Draft->GetTranslatedCount(Weak.Pin())), FText::AsNumber(Draft->GetTotalTextCount()));
					})
				]
			];
		})
		.OnSelectionChanged_Lambda([this](TSharedPtr<FQuorvelCultureRow> Row, ESelectInfo::Type Info) { OnCultureSelectionChanged(Row, Info); });

	// The combo button is kept in AddLanguageButton so that OnAddLanguageChosen can close its
	// menu. The extension box of this pane sits between that button and the list.
	return SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Recessed")))
		.Padding(FMargin(12.0f))
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(Make(Texts::Targets))]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f))
			[
				SAssignNew(AddLanguageButton, SComboButton)
				.Tag(TEXT("Quorvel.Localization.AddLanguage"))
				.IsEnabled_Lambda([this]() { return Draft->CanEdit(); })
				.OnGetMenuContent_Lambda([this]() { return MakeAddLanguageMenu(); })
				.ButtonContent()[SNew(STextBlock).Text(Make(Texts::AddLanguage))]
			]
			+ SVerticalBox::Slot().AutoHeight()[ExtensionSlots[uint8(EQuorvelLocalizationSlot::Languages)].ToSharedRef()]
			+ SVerticalBox::Slot().FillHeight(1.0f)[CultureList.ToSharedRef()]
			+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
			[
				SNew(SButton)
				.Tag(TEXT("Quorvel.Localization.RemoveLanguage"))
				.Text(Make(Texts::RemoveLanguageShort))
				.IsEnabled_Lambda([this]() { return Draft->CanEdit() && !Draft->GetTargetCulture().IsEmpty(); })
				.OnClicked_Lambda([this]() { Draft->RemoveTargetLanguage(); return FReply::Handled(); })
			]
		];
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeTextsPane()
{
	// This list shows the visible rows, which are the draft's own array as in the languages pane.
	// RefreshTextList must run when its content changes.
	SAssignNew(TextList, SListView<TSharedPtr<FQuorvelTranslationRow>>)
		.Tag(TEXT("Quorvel.Localization.Texts"))
		.ListItemsSource(&Draft->GetVisibleRows())
		.SelectionMode(ESelectionMode::Single)
		.OnGenerateRow_Lambda([this](TSharedPtr<FQuorvelTranslationRow> Row, const TSharedRef<STableViewBase>& Owner) {
			const TWeakPtr<FQuorvelTranslationRow> Weak = Row;
			// The source excerpt is cut to MaxReferenceChars and set once when the row widget is
			// made, while the status word is read again on each update. The tooltip carries the
			// full identity, as in "Namespace :: Key".
			return SNew(STableRow<TSharedPtr<FQuorvelTranslationRow>>, Owner)
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(Row->Reference.Left(MaxReferenceChars)))]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(STextBlock)
					.TextStyle(Subdued())
					.ToolTipText(QuorvelText::FromSource(Row->Namespace + TEXT(" :: ") + Row->Key))
					.Text_Lambda([this, Weak]() {
						// The widget can be asked for its text after the draft has dropped the
						// row; it then shows nothing.
						const TSharedPtr<FQuorvelTranslationRow> Pinned = Weak.Pin();
						return Pinned.IsValid() ? Draft->StatusWord(*Pinned) : FText::GetEmpty();
					})
				]
			];
		})
		.OnSelectionChanged_Lambda([this](TSharedPtr<FQuorvelTranslationRow> Row, ESelectInfo::Type Info) { OnTextSelectionChanged(Row, Info); });

	// The hint depends on GetRows, not on the visible rows the list shows. A search without a
	// match thus leaves the list empty without showing the hint, which appears only when the draft
	// has no rows at all.
	return SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Recessed")))
		.Padding(FMargin(12.0f))
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SSearchBox)
				.Tag(TEXT("Quorvel.Localization.Search"))
				.HintText(Make(Texts::SearchShort))
				.OnTextChanged_Lambda([this](const FText& Text) { Draft->SetSearchText(Text.ToString()); })
			]
			+ SVerticalBox::Slot().AutoHeight()[ExtensionSlots[uint8(EQuorvelLocalizationSlot::Texts)].ToSharedRef()]
			+ SVerticalBox::Slot().FillHeight(1.0f)[TextList.ToSharedRef()]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock)
				.Tag(TEXT("Quorvel.Localization.EmptyHint"))
				.TextStyle(Subdued())
				.AutoWrapText(true)
				.Visibility_Lambda([this]() { return Draft->GetRows().IsEmpty() ? EVisibility::Visible : EVisibility::Collapsed; })
				.Text_Lambda([this]() { return Draft->GetEmptyHint(); })
			]
		];
}

// The pane follows the draft's selected row through bound lambdas, so choosing another row needs
// no rebuild. TranslationEditorHost is only an empty box here; RefreshExtensions puts either a
// provider's editor or the default one into it.
TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeTranslationPane()
{
	return SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("Brushes.Recessed")))
		.Padding(FMargin(12.0f))
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).Font(FAppStyle::GetFontStyle(TEXT("NormalFontBold"))).Text_Lambda([this]() {
					return Draft->GetTargetCulture().IsEmpty() ? Make(Texts::ChooseTarget) : CultureDisplayName(Draft->GetTargetCulture());
				})
			]
			+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(Make(Texts::ReferenceSource))]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SMultiLineEditableTextBox).IsReadOnly(true).Text_Lambda([this]() {
					return Draft->GetSelectedRow().IsValid() ? FText::FromString(Draft->GetSelectedRow()->Reference) : FText::GetEmpty();
				})
			]
			+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(Make(Texts::Translation))]
			+ SVerticalBox::Slot().AutoHeight()[SAssignNew(TranslationEditorHost, SVerticalBox)]
			+ SVerticalBox::Slot().AutoHeight()[ExtensionSlots[uint8(EQuorvelLocalizationSlot::Editor)].ToSharedRef()]
			+ SVerticalBox::Slot().AutoHeight()[ExtensionSlots[uint8(EQuorvelLocalizationSlot::BelowEditor)].ToSharedRef()]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).TextStyle(Subdued()).Text_Lambda([this]() {
					// The identity line is read from the selected row and turns empty when there
					// is none.
					const TSharedPtr<FQuorvelTranslationRow>& Row = Draft->GetSelectedRow();
					return QuorvelText::FromSource(Row.IsValid() ? Row->Namespace + TEXT(" :: ") + Row->Key : FString());
				})
			]
		];
}

// Both actions apply to stale rows only. Accepting also requires that the text is still published,
// because there must be a current source to accept; a stale row whose text is gone can only be
// removed.
TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeRowActions()
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.AcceptSource"))
			.Text(QuorvelEditorTextTable::LocalizedLiteral(TEXT("Accept current source text"), TEXT("确认使用当前原文")))
			.IsEnabled_Lambda([this]() {
				const TSharedPtr<FQuorvelTranslationRow>& Row = Draft->GetSelectedRow();
				return Draft->CanEdit() && Row.IsValid() && Row->bStale && Draft->IsPublished(Row->Namespace, Row->Key);
			})
			.OnClicked_Lambda([this]() { Draft->AcceptSource(); return FReply::Handled(); })
		]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.RemoveObsolete"))
			.Text(QuorvelEditorTextTable::LocalizedLiteral(TEXT("Remove obsolete translation"), TEXT("移除失效译文")))
			.IsEnabled_Lambda([this]() { return Draft->CanEdit() && Draft->GetSelectedRow().IsValid() && Draft->GetSelectedRow()->bStale; })
			.OnClicked_Lambda([this]() { Draft->RemoveObsolete(); return FReply::Handled(); })
		];
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeSourceLanguageMenu()
{
	// The argument makes the menu close once an entry has been chosen.
	FMenuBuilder Menu(true);
	for (const FString& Culture : Draft->GetCollectableSourceCultures())
	{
		// The culture is captured by value because the entry runs later, after the loop variable
		// is gone.
		Menu.AddMenuEntry(CultureDisplayName(Culture), FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([this, Culture]() {
			Draft->ChooseSourceCulture(Culture);
		})));
	}
	return Menu.MakeWidget();
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeAddLanguageMenu()
{
	return SNew(SBox)
		.WidthOverride(340.0f)
		.HeightOverride(380.0f)
		[
			SNew(SCulturePicker)
			.IsCulturePickable_Lambda([this](FCulturePtr Culture) {
				// At the language limit no culture can be picked. Below it, cultures already
				// listed are excluded regardless of case, so "pt-BR" cannot be added beside
				// "pt-br".
				return Culture.IsValid() && Draft->GetCultureRows().Num() < FQuorvelTranslationDraft::MaxTargetLanguages &&
					!Draft->GetCultureRows().ContainsByPredicate([&Culture](const TSharedPtr<FQuorvelCultureRow>& Row) { return Row->Culture.Equals(Culture->GetName(), ESearchCase::IgnoreCase); });
			})
			.OnSelectionChanged_Lambda([this](FCulturePtr Culture, ESelectInfo::Type) { OnAddLanguageChosen(Culture.IsValid() ? Culture->GetName() : FString()); })
		];
}

bool SQuorvelTranslationWorkbench::CanClose()
{
	return Draft->CanClose();
}

void SQuorvelTranslationWorkbench::OpenAtDiagnostic(const FString& AssetPath, const FString& Field)
{
	Draft->OpenAtDiagnostic(AssetPath, Field);
}

void SQuorvelTranslationWorkbench::RefreshTextList()
{
	if (TextList.IsValid())
	{
		// The refresh is deferred to the list's next tick, so several row changes in one frame
		// cost one update.
		TextList->RequestListRefresh();
	}
}

void SQuorvelTranslationWorkbench::ShowSelectedRow()
{
	const TSharedPtr<FQuorvelTranslationRow>& Row = Draft->GetSelectedRow();
	// Without a selected row the list is left as it is; its selection is not cleared here.
	if (!TextList.IsValid() || !Row.IsValid())
	{
		return;
	}
	// The draft chose the row already: the list follows without choosing it again.
	const bool bGuard = bSelectionGuard;
	// SetSelection calls the selection handler at once, and the guard makes OnTextSelectionChanged
	// ignore that call. The earlier value is put back afterwards rather than false, so a nested
	// call does not lift the guard of an outer one.
	bSelectionGuard = true;
	TextList->SetSelection(Row, ESelectInfo::Direct);
	TextList->RequestScrollIntoView(Row);
	bSelectionGuard = bGuard;
}

// Makes the list show the draft's target language. It serves the draft's language event and also
// undoes a click when the draft refuses to switch.
void SQuorvelTranslationWorkbench::SelectTargetInList()
{
	if (!CultureList.IsValid())
	{
		return;
	}
	// The guard covers both SetSelection and ClearSelection, as each of them reports a selection
	// change that must not start another switch.
	const bool bGuard = bSelectionGuard;
	bSelectionGuard = true;
	CultureList->RequestListRefresh();
	const TSharedPtr<FQuorvelCultureRow>* Target = Draft->GetCultureRows().FindByPredicate([this](const TSharedPtr<FQuorvelCultureRow>& Row) {
		return Row->Culture.Equals(Draft->GetTargetCulture(), ESearchCase::IgnoreCase);
	});
	if (Target)
	{
		CultureList->SetSelection(*Target, ESelectInfo::Direct);
	}
	else
	{
		// No listed culture matches the target, for instance when no target is chosen, so no row
		// may stay highlighted.
		CultureList->ClearSelection();
	}
	bSelectionGuard = bGuard;
}

void SQuorvelTranslationWorkbench::OnCultureSelectionChanged(TSharedPtr<FQuorvelCultureRow> Row, ESelectInfo::Type SelectInfo)
{
	(void)SelectInfo;
	// A null row means the selection was cleared, which is no request to switch languages.
	if (bSelectionGuard || !Row.IsValid())
	{
		return;
	}
	// The list has already moved to the clicked row by now. If the draft refuses, the highlight
	// goes back to the language that is still the target.
	if (!Draft->SwitchToCulture(Row->Culture))
	{
		SelectTargetInList();
	}
}

void SQuorvelTranslationWorkbench::OnTextSelectionChanged(TSharedPtr<FQuorvelTranslationRow> Row, ESelectInfo::Type SelectInfo)
{
	(void)SelectInfo;
	if (!bSelectionGuard)
	{
		// Unlike the culture handler, this one passes a null row on, so clearing the list
		// selection reaches the draft as well.
		Draft->SelectRow(Row);
	}
}

void SQuorvelTranslationWorkbench::OnAddLanguageChosen(const FString& Culture)
{
	// The picker stays open when the draft refuses the culture, so the user can choose another. A
	// picker selection without a culture arrives here as an empty string.
	if (Draft->AddLanguage(Culture) && AddLanguageButton.IsValid())
	{
		AddLanguageButton->SetIsOpen(false);
	}
}

FReply SQuorvelTranslationWorkbench::OnImportClicked()
{
	IDesktopPlatform* Platform = FDesktopPlatformModule::Get();
	// The button's conditions are checked again because the click handler must not rely on the
	// enabled state alone. The platform module can also be null, and then no dialog is available.
	if (!Draft->CanEdit() || Draft->GetTargetCulture().IsEmpty() || Platform == nullptr)
	{
		return FReply::Handled();
	}
	TArray<FString> Files;
	const void* Parent = FSlateApplication::Get().FindBestParentWindowHandleForDialogs(AsShared());
	// Flag 0 leaves multiple selection off, so at most one file comes back and the first entry is
	// the choice. Cancelling returns false and changes nothing.
	if (Platform->OpenFileDialog(Parent, Make(Texts::ImportDialog).ToString(), FPaths::ProjectDir(), FString(),
			TEXT("Translations (*.po;*.json)|*.po;*.json|PO (*.po)|*.po|JSON (*.json)|*.json"), 0, Files) &&
		!Files.IsEmpty())
	{
		Draft->ImportFile(Files[0]);
	}
	return FReply::Handled();
}

FReply SQuorvelTranslationWorkbench::OnExportClicked()
{
	IDesktopPlatform* Platform = FDesktopPlatformModule::Get();
	if (!Draft->CanEdit() || Draft->GetTargetCulture().IsEmpty() || Platform == nullptr)
	{
		return FReply::Handled();
	}
	TArray<FString> Files;
	const void* Parent = FSlateApplication::Get().FindBestParentWindowHandleForDialogs(AsShared());
	// The suggested name is the target culture with the PO extension, such as "de.po". The path
	// goes to the draft as the dialog returns it.
	if (Platform->SaveFileDialog(Parent, Make(Texts::ExportDialog).ToString(), FPaths::ProjectDir(), Draft->GetTargetCulture() + TEXT(".po"),
			TEXT("PO (*.po)|*.po|JSON (*.json)|*.json"), 0, Files) &&
		!Files.IsEmpty() && !Files[0].IsEmpty())
	{
		Draft->ExportFile(Files[0]);
	}
	return FReply::Handled();
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeExtensionSlot(EQuorvelLocalizationSlot Slot)
{
	const TSharedRef<SVerticalBox> Box = SNew(SVerticalBox);
	// The map is keyed by the slot's number, the same cast that the layout and RefreshExtensions
	// use for lookup.
	ExtensionSlots.Add(uint8(Slot), Box);
	return Box;
}

// The draft owns the text: each edit goes to SetTranslation, and the box shows what the selected
// row then holds. Without a row or target language it is disabled.
TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeDefaultTranslationEditor()
{
	return SNew(SMultiLineEditableTextBox)
		.Tag(TEXT("Quorvel.Localization.Translation"))
		.IsEnabled_Lambda([this]() { return Draft->CanEdit() && Draft->GetSelectedRow().IsValid() && !Draft->GetTargetCulture().IsEmpty(); })
		.Text_Lambda([this]() { return Draft->GetSelectedRow().IsValid() ? FText::FromString(Draft->GetSelectedRow()->Translation) : FText::GetEmpty(); })
		.OnTextChanged_Lambda([this](const FText& Text) { Draft->SetTranslation(Text.ToString()); });
}

void SQuorvelTranslationWorkbench::OnModularFeatureRegistered(const FName& Type, IModularFeature* Feature)
{
	(void)Feature;
	// The registry reports features of every type, so others are filtered out; otherwise each of
	// them would rebuild the extension widgets.
	if (Type == IQuorvelLocalizationExtension::GetModularFeatureName())
	{
		RefreshExtensions();
	}
}

// Rebuilds all extension content from nothing. Clearing first keeps repeated calls from adding the
// same widgets twice and drops those of a provider that has left.
void SQuorvelTranslationWorkbench::RefreshExtensions()
{
	for (const TPair<uint8, TSharedPtr<SVerticalBox>>& Slot : ExtensionSlots)
	{
		Slot.Value->ClearChildren();
	}
	if (!TranslationEditorHost.IsValid())
	{
		return;
	}
	TranslationEditorHost->ClearChildren();
	TArray<IQuorvelLocalizationExtension*> Providers =
		IModularFeatures::Get().GetModularFeatureImplementations<IQuorvelLocalizationExtension>(IQuorvelLocalizationExtension::GetModularFeatureName());
	// Higher priority comes first, and equal priorities are ordered by name without regard to
	// case. Priorities 5 "b", 10 "c" and 5 "a" give c, a, b, so the result does not depend on
	// registration order between distinct names.
	Providers.StableSort([](const IQuorvelLocalizationExtension& A, const IQuorvelLocalizationExtension& B) {
		if (A.GetPriority() != B.GetPriority())
		{
			return A.GetPriority() > B.GetPriority();
		}
		return A.GetProviderName().ToString().Compare(B.GetProviderName().ToString(), ESearchCase::IgnoreCase) < 0;
	});
	TSet<FName> Used;
	bool bEditorTaken = false;
	for (IQuorvelLocalizationExtension* Provider : Providers)
	{
		const FName Name = Provider->GetProviderName();
		// Only version 1 providers with a name are used, and one per name. Since the list is
		// sorted, the highest priority wins among equal names. A provider rejected for its version
		// does not use up its name, because the name is recorded after this check.
		if (Provider->GetApiVersion() != 1 || Name.IsNone() || Used.Contains(Name))
		{
			continue;
		}
		Used.Add(Name);
		// The loop relies on the slot values running from 0 without gaps and on RowActions being
		// the last; a slot added after it would not be filled.
		for (uint8 Slot = 0; Slot <= uint8(EQuorvelLocalizationSlot::RowActions); ++Slot)
		{
			// Each provider is asked for each slot, and a null widget means it has nothing to show
			// there.
			const TSharedPtr<SWidget> Widget = Provider->CreateWidget(EQuorvelLocalizationSlot(Slot), ExtensionContext.ToSharedRef());
			if (!Widget.IsValid())
			{
				continue;
			}
			// A replacement goes into the editor host instead of the slot box below it. Only the
			// first in sort order is placed; later ones are skipped by the same continue and do
			// not appear in the slot either. An Editor widget that does not replace falls through
			// and is shown beneath the editor.
			if (Slot == uint8(EQuorvelLocalizationSlot::Editor) && Provider->ReplacesTranslationEditor())
			{
				if (!bEditorTaken)
				{
					TranslationEditorHost->AddSlot().FillHeight(1.0f)[Widget.ToSharedRef()];
					bEditorTaken = true;
				}
				continue;
			}
			ExtensionSlots[Slot]->AddSlot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 8.0f))[Widget.ToSharedRef()];
		}
	}
	// Without a replacement the built-in editor is created anew, which also brings it back when a
	// replacing provider is unregistered.
	if (!bEditorTaken)
	{
		TranslationEditorHost->AddSlot().FillHeight(1.0f)[MakeDefaultTranslationEditor()];
	}
}
