#include "Translation/QuorvelTranslationWorkbench.h"

#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorTexts.h"
#include "Translation/QuorvelLocalizationContext.h"
#include "Translation/QuorvelTextGathering.h"
#include "Translation/QuorvelTranslationExchange.h"
#include "Translation/QuorvelTranslationSave.h"
#include "Translation/QuorvelTranslationWorkspace.h"
#include "Workspace/QuorvelModProject.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelManifest.h"
#include "QuorvelSettings.h"
#include "QuorvelText.h"

#include "Async/Async.h"
#include "DesktopPlatformModule.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "IDesktopPlatform.h"
#include "Misc/App.h"
#include "Editor.h"
#include "Features/IModularFeatures.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Misc/FileHelper.h"
#include "Misc/MessageDialog.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Styling/AppStyle.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SCulturePicker.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SSplitter.h"
#include "Widgets/Notifications/SNotificationList.h"
#include "Widgets/Notifications/SProgressBar.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/SListView.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::Localization;
	using QuorvelEditorTexts::Make;
	using namespace QuorvelTranslations;

	const FLinearColor ActiveModeTint(0.04f, 0.35f, 0.45f, 1.0f);

	bool IsZhEditor()
	{
		return FInternationalization::Get().GetCurrentCulture()->GetName().StartsWith(TEXT("zh"), ESearchCase::IgnoreCase);
	}

	FString ContractUnavailable()
	{
		return IsZhEditor() ? TEXT("The SDK Contract is unavailable.") : TEXT("SDK Contract is unavailable.");
	}

	FString TranslateHint()
	{
		return IsZhEditor() ? TEXT("Select a text and enter its translation. Only explicitly edited entries are saved.")
							: TEXT("Select a text and translate it. Only explicitly edited entries are saved.");
	}

	const FTextBlockStyle* Subdued()
	{
		return &FAppStyle::GetWidgetStyle<FTextBlockStyle>(TEXT("NormalText.Subdued"));
	}

	bool HasNul(const FString& Text)
	{
		for (const TCHAR Char : Text)
		{
			if (Char == TEXT('\0'))
			{
				return true;
			}
		}
		return false;
	}

	// Namespace and key as one lookup key; identities compare ignoring case, as FString keys do.
	FString IdentityOf(const FString& Namespace, const FString& Key)
	{
		return TextIdentityKey(Namespace, Key);
	}
}

FText QuorvelTranslations::PickCultureVariant(const TCHAR* ChineseEditorText, const TCHAR* OtherText)
{
	const bool bZh = FInternationalization::Get().GetCurrentCulture()->GetName().Contains(TEXT("zh"), ESearchCase::IgnoreCase);
	return QuorvelText::FromSource(bZh ? ChineseEditorText : OtherText);
}

FText QuorvelTranslations::CultureDisplayName(const FString& Culture)
{
	if (Culture.IsEmpty())
	{
		return FText::GetEmpty();
	}
	const FCulturePtr Known = FInternationalization::Get().GetCulture(Culture);
	return QuorvelText::FromSource(Known.IsValid() ? Known->GetDisplayName() + TEXT(" (") + Culture + TEXT(")") : Culture);
}

namespace
{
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

SQuorvelTranslationWorkbench::~SQuorvelTranslationWorkbench()
{
	IModularFeatures::Get().OnModularFeatureRegistered().Remove(FeatureRegisteredHandle);
	IModularFeatures::Get().OnModularFeatureUnregistered().Remove(FeatureUnregisteredHandle);
	// A save still running ends with the panel.
	SourceSaveTask.Reset();
	RestoreGamePreview();
}

void SQuorvelTranslationWorkbench::AddReferencedObjects(FReferenceCollector& Collector)
{
	Collector.AddReferencedObject(Contract);
	Collector.AddReferencedObject(PreviewOwner);
}

void SQuorvelTranslationWorkbench::Construct(const FArguments& InArgs)
{
	Contract = InArgs._Contract;
	if (!Contract)
	{
		Contract = Cast<UQuorvelContract>(GetDefault<UQuorvelSettings>()->ContractAsset.TryLoad());
	}
	ProjectPath = InArgs._ProjectPath;
	AllowActions = InArgs._AllowActions;
	AwaitSourceSaves = InArgs._AwaitSourceSaves;
	PickSourceCulture();
	ExtensionContext = MakeShared<FQuorvelLocalizationContext>(StaticCastSharedRef<SQuorvelTranslationWorkbench>(AsShared()));
	// The places are made in slot order; the layout puts them where they belong.
	for (uint8 Slot = 0; Slot <= uint8(EQuorvelLocalizationSlot::RowActions); ++Slot)
	{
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
				SNew(STextBlock).Tag(TEXT("Quorvel.Localization.Status")).Text_Lambda([this]() { return QuorvelText::FromSource(StatusText); }).AutoWrapText(true)
			]
		]
	];

	LoadModContext();
	if (!CultureRows.IsEmpty())
	{
		SelectedCulture = CultureRows[0]->Culture;
		LoadSelectedCulture();
	}
	else if (bContextLoaded)
	{
		StatusText = Make(Texts::ModEmptyReady).ToString();
	}
	FeatureRegisteredHandle = IModularFeatures::Get().OnModularFeatureRegistered().AddSP(this, &SQuorvelTranslationWorkbench::OnModularFeatureRegistered);
	FeatureUnregisteredHandle = IModularFeatures::Get().OnModularFeatureUnregistered().AddSP(this, &SQuorvelTranslationWorkbench::OnModularFeatureRegistered);
	RefreshExtensions();
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeModeRow()
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.ModTexts"))
			.Text(Make(Texts::ModTexts))
			.ButtonColorAndOpacity_Lambda([this]() { return FSlateColor(bModTextsMode ? ActiveModeTint : FLinearColor::White); })
			.IsEnabled_Lambda([this]() { return CanEdit() && bModTextsAvailable; })
			.OnClicked_Lambda([this]() { return SetTextMode(true); })
		]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.GameTexts"))
			.Text(Make(Texts::GameTexts))
			.ButtonColorAndOpacity_Lambda([this]() { return FSlateColor(bModTextsMode ? FLinearColor::White : ActiveModeTint); })
			.IsEnabled_Lambda([this]() { return CanEdit(); })
			.OnClicked_Lambda([this]() { return SetTextMode(false); })
		];
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeSourceRow()
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))[SNew(STextBlock).Text(Make(Texts::SourceLanguage))]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
		[
			SNew(SComboButton)
			.Tag(TEXT("Quorvel.Localization.SourceLanguage"))
			.IsEnabled_Lambda([this]() { return !bModTextsMode && !IsSourceSaveRunning() && !GetCollectableSourceCultures().IsEmpty(); })
			.OnGetMenuContent_Lambda([this]() { return MakeSourceLanguageMenu(); })
			.ButtonContent()
			[
				SNew(STextBlock).Text_Lambda([this]() {
					if (bModTextsMode)
					{
						return Make(Texts::ModOriginals);
					}
					return SourceCulture.IsEmpty() ? Make(Texts::NoPublishedLanguage) : CultureDisplayName(SourceCulture);
				})
			]
		]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.Gather"))
			.Text(Make(Texts::Gather))
			.ToolTipText(Make(Texts::GatherBothTip))
			.IsEnabled_Lambda([this]() { return CanEdit() && !SourceCulture.IsEmpty() && !TargetCulture.IsEmpty(); })
			.OnClicked_Lambda([this]() { return OnGatherClicked(); })
		]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.Save"))
			.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("PrimaryButton")))
			.Text(Make(Texts::Save))
			.IsEnabled_Lambda([this]() { return CanEdit() && (bSourceSavePending || (!TargetCulture.IsEmpty() && bDirty)); })
			.OnClicked_Lambda([this]() { return OnSaveClicked(); })
		];
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeSummaryRow()
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
		[
			SNew(STextBlock).Tag(TEXT("Quorvel.Localization.Count")).TextStyle(Subdued()).Text_Lambda([this]() { return GetCountLine(); })
		]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.Import"))
			.Text(Make(Texts::ImportFiles))
			.IsEnabled_Lambda([this]() { return CanEdit() && !TargetCulture.IsEmpty(); })
			.OnClicked_Lambda([this]() { return OnImportClicked(); })
		]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.Export"))
			.Text(Make(Texts::ExportFiles))
			.IsEnabled_Lambda([this]() { return CanEdit() && !TargetCulture.IsEmpty(); })
			.OnClicked_Lambda([this]() { return OnExportClicked(); })
		]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.Preview"))
			.Text_Lambda([this]() { return Make(bPreviewing ? Texts::StopPreviewShort : Texts::PreviewShort); })
			.IsEnabled_Lambda([this]() { return CanEdit() && !TargetCulture.IsEmpty(); })
			.OnClicked_Lambda([this]() { return bPreviewing ? OnStopPreviewClicked() : PreviewGameTranslation(); })
		];
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeLanguagesPane()
{
	SAssignNew(CultureList, SListView<TSharedPtr<FQuorvelCultureRow>>)
		.Tag(TEXT("Quorvel.Localization.Languages"))
		.ListItemsSource(&CultureRows)
		.SelectionMode(ESelectionMode::Single)
		.OnGenerateRow_Lambda([this](TSharedPtr<FQuorvelCultureRow> Row, const TSharedRef<STableViewBase>& Owner) {
			const TWeakPtr<FQuorvelCultureRow> Weak = Row;
			return SNew(STableRow<TSharedPtr<FQuorvelCultureRow>>, Owner)
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(CultureDisplayName(Row->Culture))]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SProgressBar).Percent_Lambda([this, Weak]() {
						const int32 Total = GetTotalTextCount();
						return TOptional<float>(Total < 1 ? 0.0f : float(GetTranslatedCount(Weak.Pin())) / float(Total));
					})
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(STextBlock).TextStyle(Subdued()).Text_Lambda([this, Weak]() {
						return FText::Format(Make(Texts::LanguageProgress), FText::AsNumber(GetTranslatedCount(Weak.Pin())), FText::AsNumber(GetTotalTextCount()));
					})
				]
			];
		})
		.OnSelectionChanged_Lambda([this](TSharedPtr<FQuorvelCultureRow> Row, ESelectInfo::Type Info) { OnCultureSelectionChanged(Row, Info); });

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
				.IsEnabled_Lambda([this]() { return CanEdit(); })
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
				.IsEnabled_Lambda([this]() { return CanEdit() && !TargetCulture.IsEmpty(); })
				.OnClicked_Lambda([this]() { return OnRemoveLanguageClicked(); })
			]
		];
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeTextsPane()
{
	SAssignNew(TextList, SListView<TSharedPtr<FQuorvelTranslationRow>>)
		.Tag(TEXT("Quorvel.Localization.Texts"))
		.ListItemsSource(&VisibleRows)
		.SelectionMode(ESelectionMode::Single)
		.OnGenerateRow_Lambda([this](TSharedPtr<FQuorvelTranslationRow> Row, const TSharedRef<STableViewBase>& Owner) {
			const TWeakPtr<FQuorvelTranslationRow> Weak = Row;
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
						const TSharedPtr<FQuorvelTranslationRow> Pinned = Weak.Pin();
						return Pinned.IsValid() ? StatusWord(*Pinned) : FText::GetEmpty();
					})
				]
			];
		})
		.OnSelectionChanged_Lambda([this](TSharedPtr<FQuorvelTranslationRow> Row, ESelectInfo::Type Info) { OnTextSelectionChanged(Row, Info); });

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
				.OnTextChanged_Lambda([this](const FText& Text) { SetSearchText(Text.ToString()); })
			]
			+ SVerticalBox::Slot().AutoHeight()[ExtensionSlots[uint8(EQuorvelLocalizationSlot::Texts)].ToSharedRef()]
			+ SVerticalBox::Slot().FillHeight(1.0f)[TextList.ToSharedRef()]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock)
				.Tag(TEXT("Quorvel.Localization.EmptyHint"))
				.TextStyle(Subdued())
				.AutoWrapText(true)
				.Visibility_Lambda([this]() { return Rows.IsEmpty() ? EVisibility::Visible : EVisibility::Collapsed; })
				.Text_Lambda([this]() { return GetEmptyHint(); })
			]
		];
}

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
					return TargetCulture.IsEmpty() ? Make(Texts::ChooseTarget) : CultureDisplayName(TargetCulture);
				})
			]
			+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(Make(Texts::ReferenceSource))]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SMultiLineEditableTextBox).IsReadOnly(true).Text_Lambda([this]() {
					return SelectedRow.IsValid() ? FText::FromString(SelectedRow->Reference) : FText::GetEmpty();
				})
			]
			+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(Make(Texts::Translation))]
			+ SVerticalBox::Slot().AutoHeight()[SAssignNew(TranslationEditorHost, SVerticalBox)]
			+ SVerticalBox::Slot().AutoHeight()[ExtensionSlots[uint8(EQuorvelLocalizationSlot::Editor)].ToSharedRef()]
			+ SVerticalBox::Slot().AutoHeight()[ExtensionSlots[uint8(EQuorvelLocalizationSlot::BelowEditor)].ToSharedRef()]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(STextBlock).TextStyle(Subdued()).Text_Lambda([this]() {
					return QuorvelText::FromSource(SelectedRow.IsValid() ? SelectedRow->Namespace + TEXT(" :: ") + SelectedRow->Key : FString());
				})
			]
		];
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeRowActions()
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.AcceptSource"))
			.Text(FQuorvelEditorModule::LocalizedLiteral(TEXT("Accept current source text"), TEXT("确认使用当前原文")))
			.IsEnabled_Lambda([this]() {
				return CanEdit() && SelectedRow.IsValid() && SelectedRow->bStale && IsPublished(SelectedRow->Namespace, SelectedRow->Key);
			})
			.OnClicked_Lambda([this]() { return OnAcceptSourceClicked(); })
		]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Localization.RemoveObsolete"))
			.Text(FQuorvelEditorModule::LocalizedLiteral(TEXT("Remove obsolete translation"), TEXT("移除失效译文")))
			.IsEnabled_Lambda([this]() { return CanEdit() && SelectedRow.IsValid() && SelectedRow->bStale; })
			.OnClicked_Lambda([this]() { return OnRemoveObsoleteClicked(); })
		];
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeSourceLanguageMenu()
{
	FMenuBuilder Menu(true);
	for (const FString& Culture : GetCollectableSourceCultures())
	{
		Menu.AddMenuEntry(CultureDisplayName(Culture), FText::GetEmpty(), FSlateIcon(), FUIAction(FExecuteAction::CreateLambda([this, Culture]() {
			SourceCulture = Culture;
			OnGatherClicked();
			BumpRevision();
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
				return Culture.IsValid() && CultureRows.Num() < MaxTargetLanguages &&
					!CultureRows.ContainsByPredicate([&Culture](const TSharedPtr<FQuorvelCultureRow>& Row) { return Row->Culture.Equals(Culture->GetName(), ESearchCase::IgnoreCase); });
			})
			.OnSelectionChanged_Lambda([this](FCulturePtr Culture, ESelectInfo::Type) { OnAddLanguageChosen(Culture.IsValid() ? Culture->GetName() : FString()); })
		];
}

FText SQuorvelTranslationWorkbench::GetCountLine() const
{
	if (bModTextsMode)
	{
		return FText::Format(Make(Texts::ModTextCount), FText::AsNumber(ModTexts.Num()));
	}
	return FText::Format(Make(Texts::SDKNative), CultureDisplayName(Contract ? Contract->LocalizationNativeCulture : FString()),
		FText::AsNumber(Contract ? Contract->PublicLocalizedTexts.Num() : 0));
}

FText SQuorvelTranslationWorkbench::GetEmptyHint() const
{
	if (bModTextsMode)
	{
		return Make(Texts::ModGatherEmpty);
	}
	return SourceCulture.IsEmpty() ? Make(Texts::GameNotPublished) : Make(Texts::GatherEmpty);
}

FText SQuorvelTranslationWorkbench::StatusWord(const FQuorvelTranslationRow& Row) const
{
	if (Row.bStale)
	{
		return FQuorvelEditorModule::LocalizedLiteral(TEXT("Needs SDK compatibility repair"), TEXT("需要修复 SDK 兼容性"));
	}
	return Row.bHasTranslation ? Make(Texts::Translated) : Make(Texts::Untranslated);
}

bool SQuorvelTranslationWorkbench::IsPublished(const FString& Namespace, const FString& Key) const
{
	return Contract && Contract->PublicLocalizedTexts.ContainsByPredicate([&](const FQuorvelLocalizedTextInfo& Text) {
		return Text.Namespace.Equals(Namespace, ESearchCase::IgnoreCase) && Text.Key.Equals(Key, ESearchCase::IgnoreCase);
	});
}

bool SQuorvelTranslationWorkbench::CanEdit() const
{
	return Contract && bContextLoaded && !IsSourceSaveRunning() && (!AllowActions.IsSet() || AllowActions.Get()) &&
		(GEditor == nullptr || GEditor->PlayWorld == nullptr);
}

TArray<FString> SQuorvelTranslationWorkbench::GetCollectableSourceCultures() const
{
	if (bModTextsMode)
	{
		const bool bNative = Contract && QuorvelLocalization::IsCulture(Contract->LocalizationNativeCulture);
		return {bNative ? Contract->LocalizationNativeCulture : FString(TEXT("en"))};
	}
	if (!Contract)
	{
		return {};
	}
	if (Contract->bLocalizationCulturePermissions)
	{
		return Contract->PublicLocalizationCultures;
	}
	if (!Contract->LocalizationNativeCulture.IsEmpty())
	{
		return {Contract->LocalizationNativeCulture};
	}
	return {};
}

void SQuorvelTranslationWorkbench::PickSourceCulture()
{
	const TArray<FString> Collectable = GetCollectableSourceCultures();
	const FString Candidate = Contract ? Contract->LocalizationNativeCulture : FString();
	const FString* Found = Collectable.FindByPredicate([&Candidate](const FString& Culture) { return Culture.Equals(Candidate, ESearchCase::IgnoreCase); });
	SourceCulture = Found ? *Found : Collectable.IsEmpty() ? FString() : Collectable[0];
}

FReply SQuorvelTranslationWorkbench::SetTextMode(bool bModTexts)
{
	if (!CanEdit() || bModTextsMode == bModTexts || (bModTexts && !bModTextsAvailable))
	{
		return FReply::Handled();
	}
	const bool bWasDirty = bDirty;
	const FQuorvelTranslationCatalog Draft = BuildDraftCatalog();
	bModTextsMode = bModTexts;
	PickSourceCulture();
	LoadDraftCatalog(Draft);
	bDirty = bWasDirty;
	if (bModTexts)
	{
		StatusText = Make(Texts::ModSourceReady).ToString();
	}
	else
	{
		StatusText = Make(SourceCulture.IsEmpty() ? Texts::GameSourceClosed : Texts::GameSourceReady).ToString();
	}
	return FReply::Handled();
}

void SQuorvelTranslationWorkbench::SetSearchText(const FString& Text)
{
	SearchText = Text;
	RefreshVisibleRows();
}

void SQuorvelTranslationWorkbench::RefreshVisibleRows()
{
	VisibleRows.Reset();
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		if (SearchText.IsEmpty() || Row->Reference.Contains(SearchText, ESearchCase::IgnoreCase) || Row->Namespace.Contains(SearchText, ESearchCase::IgnoreCase) ||
			Row->Key.Contains(SearchText, ESearchCase::IgnoreCase) || Row->Translation.Contains(SearchText, ESearchCase::IgnoreCase))
		{
			VisibleRows.Add(Row);
		}
	}
	if (TextList.IsValid())
	{
		TextList->RequestListRefresh();
	}
}

int32 SQuorvelTranslationWorkbench::GetTotalTextCount() const
{
	if (bModTextsMode)
	{
		return ModTexts.Num();
	}
	return Contract ? Contract->PublicLocalizedTexts.Num() : 0;
}

int32 SQuorvelTranslationWorkbench::GetTranslatedCount(const TSharedPtr<FQuorvelCultureRow>& Row) const
{
	if (!Row.IsValid())
	{
		return 0;
	}
	if (!Row->Culture.Equals(TargetCulture, ESearchCase::IgnoreCase))
	{
		return bModTextsMode ? Row->ModTranslatedCount : Row->GameTranslatedCount;
	}
	int32 Count = 0;
	for (const TSharedPtr<FQuorvelTranslationRow>& Text : Rows)
	{
		Count += Text->bHasTranslation ? 1 : 0;
	}
	return Count;
}

void SQuorvelTranslationWorkbench::BumpRevision()
{
	++DraftRevision;
	if (ExtensionContext.IsValid())
	{
		ExtensionContext->OnTranslationRequestChanged().Broadcast();
	}
}

void SQuorvelTranslationWorkbench::SelectTargetInList()
{
	if (!CultureList.IsValid())
	{
		return;
	}
	const bool bGuard = bSelectionGuard;
	bSelectionGuard = true;
	CultureList->RequestListRefresh();
	const TSharedPtr<FQuorvelCultureRow>* Target = CultureRows.FindByPredicate([this](const TSharedPtr<FQuorvelCultureRow>& Row) {
		return Row->Culture.Equals(TargetCulture, ESearchCase::IgnoreCase);
	});
	if (Target)
	{
		CultureList->SetSelection(*Target, ESelectInfo::Direct);
	}
	else
	{
		CultureList->ClearSelection();
	}
	bSelectionGuard = bGuard;
}

void SQuorvelTranslationWorkbench::LoadModContext()
{
	bContextLoaded = false;
	CultureRows.Reset();
	FString Resolved;
	FQuorvelManifest Manifest;
	FString Error;
	if (!Contract || !ResolveWorkspace(ProjectPath, Contract, Resolved, Manifest, Error))
	{
		StatusText = Error.IsEmpty() ? Make(Texts::MissingModContext).ToString() : Error;
		return;
	}
	ProjectPath = Resolved;
	PluginName = Manifest.PluginName;
	ModId = Manifest.Id;
	bModTextsAvailable = !Manifest.bTranslationOnly;
	if (Manifest.bTranslationOnly)
	{
		bModTextsMode = false;
	}
	const TArray<FString> Collectable = GetCollectableSourceCultures();
	if (!Collectable.ContainsByPredicate([this](const FString& Culture) { return Culture.Equals(SourceCulture, ESearchCase::IgnoreCase); }))
	{
		SourceCulture = Collectable.IsEmpty() ? FString() : Collectable[0];
	}
	for (const FQuorvelLocalizationPatchReference& Patch : Manifest.LocalizationPatches)
	{
		FQuorvelTranslationCatalog Catalog;
		if (!LoadCatalog(ProjectPath, Patch.Culture, Contract, Catalog, Error))
		{
			StatusText = Error;
			return;
		}
		const TSharedPtr<FQuorvelCultureRow> Row = MakeShared<FQuorvelCultureRow>();
		Row->Culture = Patch.Culture;
		for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
		{
			if (!IsOwnedByMod(Entry.Namespace, PluginName))
			{
				++Row->GameTranslatedCount;
			}
			else if (!Entry.Translation.Equals(Entry.Source, ESearchCase::IgnoreCase))
			{
				++Row->ModTranslatedCount;
			}
		}
		CultureRows.Add(Row);
	}
	bContextLoaded = true;
	SelectTargetInList();
}

FReply SQuorvelTranslationWorkbench::OnGatherClicked()
{
	if (!CanEdit())
	{
		return FReply::Handled();
	}
	if (TargetCulture.IsEmpty())
	{
		StatusText = Make(Texts::GatherNeedsTarget).ToString();
		return FReply::Handled();
	}
	if (!GetCollectableSourceCultures().ContainsByPredicate([this](const FString& Culture) { return Culture.Equals(SourceCulture, ESearchCase::IgnoreCase); }))
	{
		StatusText = Make(Texts::GatherClosedCulture).ToString();
		return FReply::Handled();
	}
	const bool bWasDirty = bDirty;
	const FQuorvelTranslationCatalog Draft = BuildDraftCatalog();
	if (bModTextsMode)
	{
		TArray<FQuorvelLocalizedTextInfo> Gathered;
		FString Error;
		if (!GatherModTexts(ProjectPath, Contract, Gathered, Error))
		{
			StatusText = Error;
			return FReply::Handled();
		}
		ModTexts = MoveTemp(Gathered);
		bModTextsGathered = true;
	}
	LoadDraftCatalog(Draft);
	bDirty = bWasDirty || bModTextsMode;
	StatusText = FText::Format(Make(Texts::Gathered), FText::AsNumber(Rows.Num()), CultureDisplayName(SourceCulture)).ToString();
	return FReply::Handled();
}

void SQuorvelTranslationWorkbench::LoadDraftCatalog(const FQuorvelTranslationCatalog& Catalog)
{
	RestoreGamePreview();
	Rows.Reset();
	SelectedRow.Reset();
	DraftEntries = Catalog.Entries;
	// Each identity's first entry; each entry's first entry of its identity; and, by first entry,
	// whether a row shows that identity already. The identities are built once, for the map.
	TMap<FString, int32> EntryByIdentity;
	EntryByIdentity.Reserve(Catalog.Entries.Num());
	TArray<int32> FirstOfIdentity;
	FirstOfIdentity.SetNumUninitialized(Catalog.Entries.Num());
	for (int32 Index = 0; Index < Catalog.Entries.Num(); ++Index)
	{
		FirstOfIdentity[Index] = EntryByIdentity.FindOrAdd(IdentityOf(Catalog.Entries[Index].Namespace, Catalog.Entries[Index].Key), Index);
	}
	TArray<bool> Shown;
	Shown.SetNumZeroed(Catalog.Entries.Num());

	if (bModTextsMode && !bModTextsGathered && ModTexts.IsEmpty())
	{
		for (const FQuorvelTranslationEntry& Entry : Catalog.Entries)
		{
			if (IsOwnedByMod(Entry.Namespace, PluginName))
			{
				FQuorvelLocalizedTextInfo& Text = ModTexts.AddDefaulted_GetRef();
				Text.Namespace = Entry.Namespace;
				Text.Key = Entry.Key;
				Text.Source = Entry.Source;
				Text.SourceHash = QuorvelFiles::Sha256Text(Entry.Source);
			}
		}
	}

	static const TArray<FQuorvelLocalizedTextInfo> NoTexts;
	const TArray<FQuorvelLocalizedTextInfo>& Texts = bModTextsMode ? ModTexts : (Contract ? Contract->PublicLocalizedTexts : NoTexts);
	const bool bSourceCollectable =
		GetCollectableSourceCultures().ContainsByPredicate([this](const FString& Culture) { return Culture.Equals(SourceCulture, ESearchCase::IgnoreCase); });
	if (bSourceCollectable)
	{
		for (const FQuorvelLocalizedTextInfo& Text : Texts)
		{
			const TSharedPtr<FQuorvelTranslationRow> Row = MakeShared<FQuorvelTranslationRow>();
			Row->Namespace = Text.Namespace;
			Row->Key = Text.Key;
			Row->Source = Text.Source;
			Row->SourceHash = Text.SourceHash;
			Row->LocalizedSources = Text.LocalizedSources;
			if (bModTextsMode)
			{
				Row->Reference = Text.Source;
			}
			else if (const FString* Localized = Text.LocalizedSources.Find(SourceCulture))
			{
				Row->Reference = *Localized;
			}
			else if (!Contract->bLocalizationCulturePermissions && SourceCulture.Equals(Contract->LocalizationNativeCulture, ESearchCase::IgnoreCase))
			{
				Row->Reference = Text.Source;
			}
			else
			{
				continue;
			}
			const int32* EntryIndex = EntryByIdentity.Find(IdentityOf(Text.Namespace, Text.Key));
			if (EntryIndex != nullptr)
			{
				const FQuorvelTranslationEntry& Entry = Catalog.Entries[*EntryIndex];
				if (bModTextsMode)
				{
					if (Entry.Source.Equals(Text.Source, ESearchCase::IgnoreCase) && !Entry.Translation.Equals(Text.Source, ESearchCase::IgnoreCase))
					{
						Row->Translation = Entry.Translation;
						Row->bHasTranslation = true;
						Row->bStale = false;
					}
				}
				else
				{
					Row->Translation = Entry.Translation;
					Row->bHasTranslation = true;
					Row->bStale = !Entry.Source.Equals(Text.Source, ESearchCase::IgnoreCase);
				}
				Shown[*EntryIndex] = true;
			}
			Rows.Add(Row);
		}
	}
	if (!bModTextsMode)
	{
		for (int32 Index = 0; Index < Catalog.Entries.Num(); ++Index)
		{
			const FQuorvelTranslationEntry& Entry = Catalog.Entries[Index];
			if (IsOwnedByMod(Entry.Namespace, PluginName) || Shown[FirstOfIdentity[Index]])
			{
				continue;
			}
			const TSharedPtr<FQuorvelTranslationRow> Row = MakeShared<FQuorvelTranslationRow>();
			Row->Namespace = Entry.Namespace;
			Row->Key = Entry.Key;
			Row->Source = Entry.Source;
			Row->Reference = Entry.Source;
			Row->Translation = Entry.Translation;
			Row->bHasTranslation = true;
			Row->bStale = true;
			Shown[FirstOfIdentity[Index]] = true;
			Rows.Add(Row);
		}
	}
	TargetCulture = Catalog.Culture;
	bDirty = false;
	RefreshVisibleRows();
	if (TextList.IsValid() && !VisibleRows.IsEmpty())
	{
		TextList->SetSelection(VisibleRows[0], ESelectInfo::Direct);
	}
	BumpRevision();
}

FQuorvelTranslationCatalog SQuorvelTranslationWorkbench::BuildDraftCatalog() const
{
	FQuorvelTranslationCatalog Catalog;
	Catalog.Culture = TargetCulture;
	Catalog.Entries = DraftEntries;
	TSet<FString> Replaced;
	TArray<FQuorvelTranslationEntry> Added;
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		if (Row->bStale)
		{
			continue;
		}
		Replaced.Add(IdentityOf(Row->Namespace, Row->Key));
		if (Row->bHasTranslation || bModTextsMode)
		{
			FQuorvelTranslationEntry& Entry = Added.AddDefaulted_GetRef();
			Entry.Namespace = Row->Namespace;
			Entry.Key = Row->Key;
			Entry.Source = Row->Source;
			Entry.Translation = Row->bHasTranslation ? Row->Translation : Row->Source;
		}
	}
	// Each row removes the earlier entries of its identity and appends its own, so a row's entry
	// lands after every kept entry, in row order; later rows of the same identity replace earlier.
	Catalog.Entries.RemoveAll([&Replaced](const FQuorvelTranslationEntry& Entry) { return Replaced.Contains(IdentityOf(Entry.Namespace, Entry.Key)); });
	TMap<FString, int32> AddedIndex;
	for (FQuorvelTranslationEntry& Entry : Added)
	{
		const FString Identity = IdentityOf(Entry.Namespace, Entry.Key);
		if (const int32* Earlier = AddedIndex.Find(Identity))
		{
			Catalog.Entries.RemoveAt(*Earlier);
			for (TPair<FString, int32>& Pair : AddedIndex)
			{
				Pair.Value -= Pair.Value > *Earlier ? 1 : 0;
			}
		}
		AddedIndex.Add(Identity, Catalog.Entries.Num());
		Catalog.Entries.Add(MoveTemp(Entry));
	}
	return Catalog;
}

FQuorvelTranslationCatalog SQuorvelTranslationWorkbench::BuildSavedCatalog() const
{
	FQuorvelTranslationCatalog Catalog = BuildDraftCatalog();
	TSet<FString> Waiting;
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		if (Row->bStale)
		{
			Waiting.Add(IdentityOf(Row->Namespace, Row->Key));
		}
	}
	if (Waiting.Num() > 0)
	{
		Catalog.Entries.RemoveAll([&Waiting](const FQuorvelTranslationEntry& Entry) { return Waiting.Contains(IdentityOf(Entry.Namespace, Entry.Key)); });
	}
	return Catalog;
}

FReply SQuorvelTranslationWorkbench::LoadSelectedCulture()
{
	if (!Contract)
	{
		StatusText = ContractUnavailable();
		return FReply::Handled();
	}
	if (SelectedCulture.IsEmpty() || !ConfirmDraftSwitch())
	{
		return FReply::Handled();
	}
	FQuorvelTranslationCatalog Catalog;
	FString Error;
	if (!LoadCatalog(ProjectPath, SelectedCulture, Contract, Catalog, Error))
	{
		StatusText = Error;
		return FReply::Handled();
	}
	LoadDraftCatalog(Catalog);
	StatusText = TranslateHint();
	return FReply::Handled();
}

bool SQuorvelTranslationWorkbench::ConfirmDraftSwitch()
{
	if (IsSourceSaveRunning())
	{
		return false;
	}
	if (!bDirty)
	{
		return true;
	}
	switch (FMessageDialog::Open(EAppMsgType::YesNoCancel, Make(Texts::SwitchDraft)))
	{
	case EAppReturnType::Yes:
		OnSaveClicked();
		return !bDirty && !IsSourceSaveRunning();
	case EAppReturnType::No:
		bDirty = false;
		return true;
	default:
		return false;
	}
}

bool SQuorvelTranslationWorkbench::CanClose()
{
	if (IsSourceSaveRunning())
	{
		return false;
	}
	return !bDirty || FMessageDialog::Open(EAppMsgType::YesNo, Make(Texts::CloseDraft)) == EAppReturnType::Yes;
}

void SQuorvelTranslationWorkbench::OnCultureSelectionChanged(TSharedPtr<FQuorvelCultureRow> Row, ESelectInfo::Type SelectInfo)
{
	(void)SelectInfo;
	if (bSelectionGuard || !Row.IsValid() || Row->Culture.Equals(TargetCulture, ESearchCase::IgnoreCase))
	{
		return;
	}
	if (ConfirmDraftSwitch())
	{
		SelectedCulture = Row->Culture;
		LoadSelectedCulture();
		return;
	}
	SelectTargetInList();
}

void SQuorvelTranslationWorkbench::OnAddLanguageChosen(const FString& Culture)
{
	if (Culture.IsEmpty() || !CanEdit() || CultureRows.Num() >= MaxTargetLanguages || !ConfirmDraftSwitch() ||
		CultureRows.ContainsByPredicate([&Culture](const TSharedPtr<FQuorvelCultureRow>& Row) { return Row->Culture.Equals(Culture, ESearchCase::IgnoreCase); }))
	{
		return;
	}
	if (AddLanguageButton.IsValid())
	{
		AddLanguageButton->SetIsOpen(false);
	}
	SelectedCulture = Culture;
	LoadSelectedCulture();
	if (!TargetCulture.Equals(SelectedCulture, ESearchCase::CaseSensitive))
	{
		return;
	}
	bDirty = true;
	OnSaveClicked();
}

FReply SQuorvelTranslationWorkbench::OnRemoveLanguageClicked()
{
	if (!CanEdit() || TargetCulture.IsEmpty() || !ConfirmDraftSwitch())
	{
		return FReply::Handled();
	}
	if (FMessageDialog::Open(EAppMsgType::YesNo, FText::Format(Make(Texts::ConfirmRemove), CultureDisplayName(TargetCulture))) != EAppReturnType::Yes)
	{
		return FReply::Handled();
	}
	FString Error;
	if (!RemoveLanguage(ProjectPath, TargetCulture, Contract, Error))
	{
		StatusText = Error;
		return FReply::Handled();
	}
	RestoreGamePreview();
	TargetCulture.Reset();
	SelectedCulture.Reset();
	Rows.Reset();
	SelectedRow.Reset();
	RefreshVisibleRows();
	LoadModContext();
	if (!CultureRows.IsEmpty())
	{
		SelectedCulture = CultureRows[0]->Culture;
		LoadSelectedCulture();
	}
	SaveSourcePackage();
	return FReply::Handled();
}

void SQuorvelTranslationWorkbench::OnTextSelectionChanged(TSharedPtr<FQuorvelTranslationRow> Row, ESelectInfo::Type SelectInfo)
{
	(void)SelectInfo;
	SelectedRow = Row;
	BumpRevision();
}

void SQuorvelTranslationWorkbench::OnTranslationChanged(const FText& Text)
{
	if (!SelectedRow.IsValid())
	{
		return;
	}
	const FString Value = Text.ToString();
	// A change of letter case alone is a correction like any other.
	if (Value.Equals(SelectedRow->Translation, ESearchCase::CaseSensitive))
	{
		return;
	}
	SelectedRow->Translation = Value;
	SelectedRow->bHasTranslation = true;
	bDirty = true;
	BumpRevision();
	if (TextList.IsValid())
	{
		TextList->RequestListRefresh();
	}
}

FReply SQuorvelTranslationWorkbench::OnAcceptSourceClicked()
{
	if (!CanEdit() || !SelectedRow.IsValid() || !SelectedRow->bStale || !IsPublished(SelectedRow->Namespace, SelectedRow->Key))
	{
		return FReply::Handled();
	}
	SelectedRow->bStale = false;
	bDirty = true;
	RefreshVisibleRows();
	BumpRevision();
	return FReply::Handled();
}

FReply SQuorvelTranslationWorkbench::OnRemoveObsoleteClicked()
{
	if (!CanEdit() || !SelectedRow.IsValid() || !SelectedRow->bStale)
	{
		return FReply::Handled();
	}
	const FText Question = FQuorvelEditorModule::LocalizedLiteral(TEXT("Remove this obsolete translation from the Mod?"), TEXT("从 Mod 中移除此条失效译文？"));
	if (FMessageDialog::Open(EAppMsgType::YesNo, Question) != EAppReturnType::Yes)
	{
		return FReply::Handled();
	}
	const TSharedPtr<FQuorvelTranslationRow> Row = SelectedRow;
	DraftEntries.RemoveAll([&Row](const FQuorvelTranslationEntry& Entry) {
		return Entry.Namespace.Equals(Row->Namespace, ESearchCase::IgnoreCase) && Entry.Key.Equals(Row->Key, ESearchCase::IgnoreCase);
	});
	Rows.Remove(Row);
	SelectedRow.Reset();
	bDirty = true;
	RefreshVisibleRows();
	BumpRevision();
	return FReply::Handled();
}

void SQuorvelTranslationWorkbench::OpenAtDiagnostic(const FString& AssetPath, const FString& Field)
{
	if (bDirty && (IsSourceSaveRunning() || FMessageDialog::Open(EAppMsgType::YesNo, Make(Texts::CloseDraft)) != EAppReturnType::Yes))
	{
		return;
	}
	bModTextsMode = false;
	SelectedCulture = FPaths::GetBaseFilename(AssetPath);
	LoadSelectedCulture();
	SearchText.Reset();
	RefreshVisibleRows();
	const TSharedPtr<FQuorvelTranslationRow>* Found = Rows.FindByPredicate([&Field](const TSharedPtr<FQuorvelTranslationRow>& Row) {
		return (Row->Namespace + TEXT("::") + Row->Key).Equals(Field, ESearchCase::IgnoreCase);
	});
	if (!Found)
	{
		return;
	}
	const TSharedPtr<FQuorvelTranslationRow> Row = *Found;
	SelectedRow = Row;
	if (TextList.IsValid())
	{
		TextList->SetSelection(Row, ESelectInfo::Direct);
		TextList->RequestScrollIntoView(Row);
	}
	SelectedRow = Row;
	BumpRevision();
}

FReply SQuorvelTranslationWorkbench::OnSaveClicked()
{
	if (!CanEdit())
	{
		return FReply::Handled();
	}
	if (!TargetCulture.IsEmpty())
	{
		FString Error;
		if (!SaveTranslations(ProjectPath, BuildSavedCatalog(), Contract, Error))
		{
			StatusText = Error;
			return FReply::Handled();
		}
		// A stale row's typed text was not written; it stays in the draft, which stays unsaved,
		// and the author is told how many such rows there are and how to accept them.
		const int32 Unsaved = CountUnsavedStaleEdits();
		bDirty = Unsaved > 0;
		LoadModContext();
		SaveSourcePackage();
		if (Unsaved > 0)
		{
			FNotificationInfo Info(FText::Format(Make(Texts::StaleEditsUnsaved), FText::AsNumber(Unsaved)));
			Info.ExpireDuration = 12.0f;
			Info.WidthOverride = 420.0f;
			FSlateNotificationManager::Get().AddNotification(Info);
		}
	}
	else if (bSourceSavePending)
	{
		SaveSourcePackage();
	}
	return FReply::Handled();
}

void SQuorvelTranslationWorkbench::SaveSourcePackage()
{
	bSourceSavePending = true;
	if (IsSourceSaveRunning())
	{
		return;
	}
	// A background save of a just-saved package writes the same source package: this one starts
	// once every owed background save has finished, and then carries the workspace as it is.
	bAwaitingSourceSaves = true;
	SourceSaveTask = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::TranslationSave);
	StatusText = Make(Texts::SavingSource).ToString();
	const TWeakPtr<SQuorvelTranslationWorkbench> WeakPanel = StaticCastSharedRef<SQuorvelTranslationWorkbench>(AsShared());
	const bool bWaits = AwaitSourceSaves && AwaitSourceSaves([WeakPanel](bool) {
		const TSharedPtr<SQuorvelTranslationWorkbench> Panel = WeakPanel.Pin();
		if (Panel.IsValid() && Panel->bAwaitingSourceSaves)
		{
			Panel->bAwaitingSourceSaves = false;
			Panel->LaunchSourceSave();
		}
	});
	if (!bWaits && bAwaitingSourceSaves)
	{
		bAwaitingSourceSaves = false;
		LaunchSourceSave();
	}
}

void SQuorvelTranslationWorkbench::LaunchSourceSave()
{
	const FString Source = QuorvelModProject::ReadSourcePackagePath(ProjectPath);
	FQuorvelToolCommand Command;
	FString Error;
	if (Source.IsEmpty())
	{
		Error = Make(Texts::MissingSource).ToString();
	}
	else if (FQuorvelToolTasks::MakeCommand(FQuorvelToolTasks::SourceCommand(TEXT("save-source"), FPaths::GetPath(ProjectPath), Source), Command, Error))
	{
		const TWeakPtr<SQuorvelTranslationWorkbench> WeakPanel = StaticCastSharedRef<SQuorvelTranslationWorkbench>(AsShared());
		FQuorvelToolTaskCallbacks Callbacks;
		Callbacks.OnOutput = [](const FString& Line) { UE_LOG(LogQuorvel, Display, TEXT("[Localization] %s"), *Line); };
		Callbacks.OnCompleted = [WeakPanel](int32 ExitCode) {
			AsyncTask(ENamedThreads::GameThread, [WeakPanel, ExitCode]() {
				if (const TSharedPtr<SQuorvelTranslationWorkbench> Panel = WeakPanel.Pin())
				{
					Panel->OnSourceSaveCompleted(ExitCode);
				}
			});
		};
		if (!SourceSaveTask.IsValid())
		{
			SourceSaveTask = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::TranslationSave);
		}
		if (FQuorvelToolTasks::Get().Launch(SourceSaveTask.ToSharedRef(), Command, MoveTemp(Callbacks)))
		{
			StatusText = Make(Texts::SavingSource).ToString();
			return;
		}
		Error = Make(Texts::ToolFailed).ToString();
	}
	SourceSaveTask.Reset();
	bDirty = true;
	StatusText = Error;
}

int32 SQuorvelTranslationWorkbench::CountUnsavedStaleEdits() const
{
	// A stale row shows its identity's first draft entry until the author or a provider changes it.
	TMap<FString, const FString*> Kept;
	Kept.Reserve(DraftEntries.Num());
	for (const FQuorvelTranslationEntry& Entry : DraftEntries)
	{
		Kept.FindOrAdd(IdentityOf(Entry.Namespace, Entry.Key), &Entry.Translation);
	}
	int32 Count = 0;
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		if (!Row->bStale || !Row->bHasTranslation)
		{
			continue;
		}
		const FString* const* Saved = Kept.Find(IdentityOf(Row->Namespace, Row->Key));
		Count += Saved == nullptr || !(*Saved)->Equals(Row->Translation, ESearchCase::CaseSensitive) ? 1 : 0;
	}
	return Count;
}

void SQuorvelTranslationWorkbench::OnSourceSaveCompleted(int32 ReturnCode)
{
	SourceSaveTask.Reset();
	bDirty = ReturnCode != 0 || CountUnsavedStaleEdits() > 0;
	bSourceSavePending = ReturnCode != 0;
	LoadModContext();
	StatusText = Make(ReturnCode == 0 ? Texts::Saved : Texts::SourceSaveFailed).ToString();
}

FReply SQuorvelTranslationWorkbench::PreviewGameTranslation()
{
	if (!Contract)
	{
		return FReply::Handled();
	}
	if (!FInternationalization::Get().GetCulture(TargetCulture).IsValid())
	{
		StatusText = PickCultureVariant(TEXT("This engine installation cannot preview the selected language. You can still save translations."),
			TEXT("This engine cannot preview this culture; the catalog can still be saved."))
						 .ToString();
		return FReply::Handled();
	}
	if (!PreviewOwner)
	{
		PreviewOwner = NewObject<UQuorvelContract>(GetTransientPackage());
	}
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	const FString SavedCulture = bPreviewing ? SavedPreviewCulture : Manager.GetConfiguredGameLocalizationPreviewLanguage();
	const bool bSavedEnabled = bPreviewing ? bSavedPreviewEnabled : Manager.IsGameLocalizationPreviewEnabled();
	FString Error;
	if (!QuorvelLocalization::Apply(PreviewOwner, ModId.IsEmpty() ? FString(PreviewModId) : ModId, 0, TargetCulture, {BuildDraftCatalog()}, Contract, Error, true))
	{
		StatusText = Error;
		return FReply::Handled();
	}
	SavedPreviewCulture = SavedCulture;
	bSavedPreviewEnabled = bSavedEnabled;
	bPreviewing = true;
	Manager.ConfigureGameLocalizationPreviewLanguage(TargetCulture);
	Manager.EnableGameLocalizationPreview(TargetCulture);
	StatusText = PickCultureVariant(TEXT("Previewing the game translation. The editor interface language is unchanged."),
		TEXT("Previewing translated game text. The editor UI language is unchanged."))
					 .ToString();
	return FReply::Handled();
}

void SQuorvelTranslationWorkbench::RestoreGamePreview()
{
	if (!bPreviewing)
	{
		return;
	}
	QuorvelLocalization::RemoveOwner(PreviewOwner);
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	Manager.ConfigureGameLocalizationPreviewLanguage(SavedPreviewCulture);
	if (bSavedPreviewEnabled)
	{
		Manager.EnableGameLocalizationPreview(SavedPreviewCulture);
	}
	else
	{
		Manager.DisableGameLocalizationPreview();
	}
	bPreviewing = false;
	PreviewOwner = nullptr;
}

FReply SQuorvelTranslationWorkbench::OnStopPreviewClicked()
{
	RestoreGamePreview();
	StatusText = PickCultureVariant(TEXT("Restored the previous game language preview."), TEXT("Previous game language preview restored.")).ToString();
	return FReply::Handled();
}

FQuorvelTranslationRequest SQuorvelTranslationWorkbench::MakeTranslationRequest() const
{
	FQuorvelTranslationRequest Request;
	Request.Revision = DraftRevision;
	Request.ProjectPath = ProjectPath;
	Request.NativeCulture = Contract ? Contract->LocalizationNativeCulture : FString();
	Request.ReferenceCulture = SourceCulture;
	Request.TargetCulture = TargetCulture;
	Request.CollectableCultures = GetCollectableSourceCultures();
	Request.bCanEdit = CanEdit();
	Request.Rows.Reserve(Rows.Num());
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		FQuorvelTranslationRequestRow& Out = Request.Rows.AddDefaulted_GetRef();
		Out.Namespace = Row->Namespace;
		Out.Key = Row->Key;
		Out.Source = Row->Source;
		Out.SourceHash = Row->SourceHash;
		Out.Reference = Row->Reference;
		Out.Translation = Row->Translation;
		Out.bHasTranslation = Row->bHasTranslation;
		Out.bSelected = Row == SelectedRow;
	}
	return Request;
}

FReply SQuorvelTranslationWorkbench::OnImportClicked()
{
	IDesktopPlatform* Platform = FDesktopPlatformModule::Get();
	if (!CanEdit() || TargetCulture.IsEmpty() || Platform == nullptr)
	{
		return FReply::Handled();
	}
	TArray<FString> Files;
	const void* Parent = FSlateApplication::Get().FindBestParentWindowHandleForDialogs(AsShared());
	if (!Platform->OpenFileDialog(Parent, Make(Texts::ImportDialog).ToString(), FPaths::ProjectDir(), FString(),
			TEXT("Translations (*.po;*.json)|*.po;*.json|PO (*.po)|*.po|JSON (*.json)|*.json"), 0, Files) ||
		Files.IsEmpty())
	{
		return FReply::Handled();
	}
	FQuorvelTranslationCatalog Imported;
	FQuorvelTranslationCatalog Merged;
	FString Error;
	if (!ReadTranslationFile(Files[0], TargetCulture, Contract, Imported, Error) || !MergeImported(BuildDraftCatalog(), Imported, PluginName, Merged, Error))
	{
		StatusText = Error;
		return FReply::Handled();
	}
	LoadDraftCatalog(Merged);
	bDirty = true;
	BumpRevision();
	StatusText = Make(Texts::Imported).ToString();
	return FReply::Handled();
}

FReply SQuorvelTranslationWorkbench::OnExportClicked()
{
	IDesktopPlatform* Platform = FDesktopPlatformModule::Get();
	if (!CanEdit() || TargetCulture.IsEmpty() || Platform == nullptr)
	{
		return FReply::Handled();
	}
	TArray<FString> Files;
	const void* Parent = FSlateApplication::Get().FindBestParentWindowHandleForDialogs(AsShared());
	if (!Platform->SaveFileDialog(Parent, Make(Texts::ExportDialog).ToString(), FPaths::ProjectDir(), TargetCulture + TEXT(".po"),
			TEXT("PO (*.po)|*.po|JSON (*.json)|*.json"), 0, Files) ||
		Files.IsEmpty() || Files[0].IsEmpty())
	{
		return FReply::Handled();
	}
	FString Error;
	if (!ExportTranslations(Files[0], MakeTranslationRequest(), BuildDraftCatalog(), Contract, Error))
	{
		StatusText = Error;
		return FReply::Handled();
	}
	StatusText = Make(Texts::Exported).ToString();
	return FReply::Handled();
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeExtensionSlot(EQuorvelLocalizationSlot Slot)
{
	const TSharedRef<SVerticalBox> Box = SNew(SVerticalBox);
	ExtensionSlots.Add(uint8(Slot), Box);
	return Box;
}

TSharedRef<SWidget> SQuorvelTranslationWorkbench::MakeDefaultTranslationEditor()
{
	return SNew(SMultiLineEditableTextBox)
		.Tag(TEXT("Quorvel.Localization.Translation"))
		.IsEnabled_Lambda([this]() { return CanEdit() && SelectedRow.IsValid() && !TargetCulture.IsEmpty(); })
		.Text_Lambda([this]() { return SelectedRow.IsValid() ? FText::FromString(SelectedRow->Translation) : FText::GetEmpty(); })
		.OnTextChanged_Lambda([this](const FText& Text) { OnTranslationChanged(Text); });
}

TSharedRef<IQuorvelLocalizationContext> SQuorvelTranslationWorkbench::GetExtensionContext() const
{
	return ExtensionContext.ToSharedRef();
}

void SQuorvelTranslationWorkbench::OnModularFeatureRegistered(const FName& Type, IModularFeature* Feature)
{
	(void)Feature;
	if (Type == IQuorvelLocalizationExtension::GetModularFeatureName())
	{
		RefreshExtensions();
	}
}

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
		if (Provider->GetApiVersion() != 1 || Name.IsNone() || Used.Contains(Name))
		{
			continue;
		}
		Used.Add(Name);
		for (uint8 Slot = 0; Slot <= uint8(EQuorvelLocalizationSlot::RowActions); ++Slot)
		{
			const TSharedPtr<SWidget> Widget = Provider->CreateWidget(EQuorvelLocalizationSlot(Slot), ExtensionContext.ToSharedRef());
			if (!Widget.IsValid())
			{
				continue;
			}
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
	if (!bEditorTaken)
	{
		TranslationEditorHost->AddSlot().FillHeight(1.0f)[MakeDefaultTranslationEditor()];
	}
}

bool SQuorvelTranslationWorkbench::ApplyProviderTranslations(int64 Revision, const FString& Culture, const TArray<FQuorvelTranslationEntry>& Entries,
	FString& OutError)
{
	if (!CanEdit() || Revision != DraftRevision || Culture.IsEmpty() || !Culture.Equals(TargetCulture, ESearchCase::IgnoreCase))
	{
		OutError = Make(Texts::StaleProvider).ToString();
		return false;
	}
	if (Entries.Num() > MaxProviderEntries)
	{
		OutError = Make(Texts::ProviderCount).ToString();
		return false;
	}
	TMap<FString, TSharedPtr<FQuorvelTranslationRow>> RowByIdentity;
	for (const TSharedPtr<FQuorvelTranslationRow>& Row : Rows)
	{
		RowByIdentity.FindOrAdd(IdentityOf(Row->Namespace, Row->Key), Row);
	}
	TSet<FString> Seen;
	TArray<TSharedPtr<FQuorvelTranslationRow>> Matched;
	for (const FQuorvelTranslationEntry& Entry : Entries)
	{
		const FString Identity = IdentityOf(Entry.Namespace, Entry.Key);
		const TSharedPtr<FQuorvelTranslationRow>* Row = RowByIdentity.Find(Identity);
		if (!Row || !(*Row)->SourceHash.Equals(Entry.Source, ESearchCase::IgnoreCase) || Seen.Contains(Identity) ||
			Entry.Translation.Len() > MaxProviderTranslationChars || HasNul(Entry.Translation))
		{
			OutError = Make(Texts::InvalidProviderText).ToString();
			return false;
		}
		Seen.Add(Identity);
		Matched.Add(*Row);
	}
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		Matched[Index]->Translation = Entries[Index].Translation;
		Matched[Index]->bHasTranslation = true;
	}
	if (!Entries.IsEmpty())
	{
		bDirty = true;
		RefreshVisibleRows();
		BumpRevision();
	}
	return true;
}
