/*
 * Lets an author edit a Mod's information and passes the result on through a temporary JSON file.
 * LoadFromMod fills the fields, which the widgets read back through lambdas, so a changed field
 * shows without a rebuild. Edits, cover choice and cover removal set bDirty, and CanEdit gates
 * their widgets and the save. SaveChanges validates, writes the file, sets bSaving and runs the
 * callback; OnSaveCompleted must then follow, because it alone clears bSaving and unlocks the
 * panel.
 */
#include "Panels/QuorvelModInfo.h"

#include "DesktopPlatformModule.h"
#include "Dom/JsonObject.h"
#include "Common/QuorvelEditorTexts.h"
#include "EditorStyleSet.h"
#include "Framework/Application/SlateApplication.h"
#include "HAL/FileManager.h"
#include "IDesktopPlatform.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/MessageDialog.h"
#include "Misc/Paths.h"
#include "QuorvelManifest.h"
#include "QuorvelText.h"
#include "Serialization/Archive.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Styling/AppStyle.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SScaleBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::ModInfo;
	using QuorvelEditorTexts::Make;

	const FLinearColor HintColor(0.55f, 0.68f, 0.72f, 1.0f);
	constexpr uint32 MaxPreviewPixels = 2048;

	// The string member of the object, when it has one.
	void TakeString(const FJsonObject& Object, const TCHAR* Key, FString& InOutValue)
	{
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(Key);
		// TryGetString would also turn a number or boolean into text, so the type is tested first:
		// "version": 2 is passed over. A missing or passed-over member leaves the caller's value
		// as it was.
		if (Value.IsValid() && Value->Type == EJson::String)
		{
			Value->TryGetString(InOutValue);
		}
	}

	FString GetIdOf(const FJsonObject& Object)
	{
		FString Id;
		TakeString(Object, TEXT("id"), Id);
		return Id;
	}

	uint32 BigEndian(const uint8* Bytes)
	{
		// Each byte is widened before the shift; as a promoted int, a first byte of 0x80 or more
		// would be shifted into the sign bit. The bytes 00 00 02 00 give 512.
		return (uint32(Bytes[0]) << 24) | (uint32(Bytes[1]) << 16) | (uint32(Bytes[2]) << 8) | uint32(Bytes[3]);
	}
}

SQuorvelModInfo::~SQuorvelModInfo()
{
	// A failed save keeps its file and path, so one may still be on disk when the panel goes.
	DeleteTemporaryInfoFile();
}

void SQuorvelModInfo::Construct(const FArguments& InArgs)
{
	ModProjectFile = InArgs._ModProjectFile;
	IsEditingAllowed = InArgs._IsEditingAllowed;
	OnSaveModInfo = InArgs._OnSaveModInfo;
	// The result needs no test: a failed load leaves bLoaded false, which disables the inputs
	// through CanEdit, and sets the status text shown beside the save button.
	LoadFromMod();

	ChildSlot
	[
		SNew(SBorder)
		.BorderImage(FAppStyle::GetBrush(TEXT("ToolPanel.GroupBorder")))
		.BorderBackgroundColor(FLinearColor(0.035f, 0.065f, 0.10f, 1.0f))
		.Padding(FMargin(20.0f))
		[
			SNew(SScrollBox)
			+ SScrollBox::Slot()
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 6.0f))
				[
					SNew(STextBlock)
					.Text(Make(Texts::Title))
					.Font(FAppStyle::GetFontStyle(TEXT("NormalFontBold")))
					.ColorAndOpacity(FLinearColor(0.40f, 0.88f, 0.85f, 1.0f))
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 16.0f))[SNew(STextBlock).Text(Make(Texts::Description)).AutoWrapText(true)]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 20.0f, 0.0f))[MakeCoverColumn()]
					+ SHorizontalBox::Slot().FillWidth(1.0f)[MakeFieldsColumn()]
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 16.0f, 0.0f, 0.0f))
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 16.0f, 0.0f))
					[
						SNew(STextBlock).Tag(TEXT("Quorvel.Info.Status")).Text_Lambda([this]() { return GetStatusText(); }).AutoWrapText(true)
					]
					+ SHorizontalBox::Slot().AutoWidth()
					[
						SNew(SButton)
						.Tag(TEXT("Quorvel.Info.Save"))
						.Text(Make(Texts::Save))
						.IsEnabled_Lambda([this]() { return CanEdit() && bDirty; })
						.OnClicked_Lambda([this]() { return SaveChanges(); })
					]
				]
			]
		]
	];
}

// The image asks GetCoverBrush through a lambda, so a brush replaced by RefreshCoverPreview is
// picked up by itself. Removal is enabled by a non-empty CoverPath, whether loaded or just chosen.
TSharedRef<SWidget> SQuorvelModInfo::MakeCoverColumn()
{
	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 4.0f))[SNew(STextBlock).Text(Make(Texts::Cover))]
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(SBox).WidthOverride(144.0f).HeightOverride(144.0f)
			[
				SNew(SBorder).BorderBackgroundColor(FLinearColor(0.065f, 0.11f, 0.15f, 1.0f)).Padding(FMargin(8.0f))
				[
					SNew(SScaleBox)[SNew(SImage).Tag(TEXT("Quorvel.Info.Cover")).Image_Lambda([this]() { return GetCoverBrush(); })]
				]
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 8.0f, 0.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Info.ChooseCover"))
			.Text(Make(Texts::ChooseCover))
			.IsEnabled_Lambda([this]() { return CanEdit(); })
			.OnClicked_Lambda([this]() { return ChooseCover(); })
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
		[
			SNew(SButton)
			.Tag(TEXT("Quorvel.Info.RemoveCover"))
			.Text(Make(Texts::ClearCover))
			.IsEnabled_Lambda([this]() { return CanEdit() && !CoverPath.IsEmpty(); })
			.OnClicked_Lambda([this]() { return RemoveCover(); })
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
		[
			SNew(SBox).WidthOverride(144.0f)[SNew(STextBlock).Text(Make(Texts::CoverHint)).ColorAndOpacity(HintColor).AutoWrapText(true)]
		];
}

TSharedRef<SWidget> SQuorvelModInfo::MakeFieldsColumn()
{
	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[MakeTextField(Make(Texts::Name), &SQuorvelModInfo::ModName, FText::GetEmpty(), TEXT("Quorvel.Info.Name"))]
		+ SVerticalBox::Slot().AutoHeight()[MakeTextField(Make(Texts::Author), &SQuorvelModInfo::AuthorName, FText::GetEmpty(), TEXT("Quorvel.Info.Author"))]
		+ SVerticalBox::Slot().AutoHeight()[MakeTextField(Make(Texts::Version), &SQuorvelModInfo::ModVersion, FText::FromString(TEXT("1.0.0")), TEXT("Quorvel.Info.Version"))]
		+ SVerticalBox::Slot().AutoHeight()
		[
			MakeTextField(Make(Texts::GameVersions), &SQuorvelModInfo::GameVersionsText, FText::FromString(TEXT("1.3.0, 1.4.0")), TEXT("Quorvel.Info.GameVersions"))
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f, 0.0f, 10.0f))[SNew(STextBlock).Text(Make(Texts::VersionsHint)).ColorAndOpacity(HintColor).AutoWrapText(true)]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 4.0f))[SNew(STextBlock).Text(Make(Texts::Identity))]
		+ SVerticalBox::Slot().AutoHeight()[SNew(SEditableTextBox).Tag(TEXT("Quorvel.Info.Id")).IsReadOnly(true).Text_Lambda([this]() { return FText::FromString(ModId); })];
}

// The pointer to member lets one builder serve the four fields: the lambdas keep it by value for
// both reading and writing. As the text is bound, values replaced by LoadFromMod appear in the
// box.
TSharedRef<SWidget> SQuorvelModInfo::MakeTextField(const FText& Label, FString SQuorvelModInfo::*Member, const FText& Hint, FName Tag)
{
	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 4.0f))[SNew(STextBlock).Text(Label)]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 10.0f))
		[
			SNew(SEditableTextBox)
			.Tag(Tag)
			.Text_Lambda([this, Member]() { return FText::FromString(this->*Member); })
			.HintText(Hint)
			.IsEnabled_Lambda([this]() { return CanEdit(); })
			.OnTextChanged_Lambda([this, Member](const FText& Text) { OnFieldTextChanged(Member, Text); })
		];
}

// Stores the box's text in the field. A notification that carries the value already held is
// dropped, so it cannot mark a freshly loaded Mod as edited.
void SQuorvelModInfo::OnFieldTextChanged(FString SQuorvelModInfo::*Member, const FText& Text)
{
	const FString NewValue = Text.ToString();
	// A change of letter case alone ("my mod" to "My Mod") is an edit.
	if (NewValue.Equals(this->*Member, ESearchCase::CaseSensitive))
	{
		return;
	}
	this->*Member = NewValue;
	// Typing the old text back does not clear this; a successful LoadFromMod does.
	bDirty = true;
}

bool SQuorvelModInfo::CanEdit() const
{
	return bLoaded && !bSaving && IsEditingAllowed.Get(true);
}

bool SQuorvelModInfo::ReadJsonFile(const FString& Path, TSharedPtr<FJsonObject>& OutObject)
{
	FString Text;
	// Cleared first, so a file that cannot be read leaves null and not a previous object. The
	// tests then run left to right, and text whose root is an array fails like broken JSON.
	OutObject.Reset();
	return FFileHelper::LoadFileToString(Text, *Path) && FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), OutObject) && OutObject.IsValid();
}

bool SQuorvelModInfo::LoadFromMod()
{
	TSharedPtr<FJsonObject> Project, Info;
	// The order matters: the ids are compared only once both files have parsed, as the pointers
	// may be null before that. Ids such as "AB1" and "ab1" count as the same Mod.
	bLoaded = FPaths::GetCleanFilename(ModProjectFile).Equals(TEXT("Mod.qvelproject"), ESearchCase::IgnoreCase) && ReadJsonFile(ModProjectFile, Project)
		&& ReadJsonFile(FPaths::GetPath(ModProjectFile) / TEXT("project.json"), Info) && GetIdOf(*Project).Equals(GetIdOf(*Info), ESearchCase::IgnoreCase);
	if (!bLoaded)
	{
		StatusText = Make(Texts::MissingProject);
		return false;
	}
	TakeString(*Info, TEXT("name"), ModName);
	TakeString(*Info, TEXT("authorName"), AuthorName);
	TakeString(*Info, TEXT("version"), ModVersion);
	TakeString(*Info, TEXT("id"), ModId);
	TArray<FString> Versions;
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	if (Info->TryGetArrayField(TEXT("supportedGameVersions"), Values))
	{
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			if (Value.IsValid() && Value->Type == EJson::String)
			{
				Versions.Add(Value->AsString());
			}
		}
	}
	// ["1.3.0", "1.4.0"] becomes "1.3.0, 1.4.0"; GetGameVersions splits at the commas and trims,
	// which gives the same list back.
	GameVersionsText = FString::Join(Versions, TEXT(", "));
	// The loaded cover is looked for under this one name, so after a successful save CoverPath no
	// longer holds the path the author chose elsewhere.
	const FString Cover = FPaths::GetPath(ModProjectFile) / TEXT("cover.png");
	CoverPath = IFileManager::Get().FileExists(*Cover) ? Cover : FString();
	RefreshCoverPreview();
	bDirty = false;
	bCoverChanged = false;
	StatusText = Make(Texts::Ready);
	return true;
}

void SQuorvelModInfo::RefreshCoverPreview()
{
	CoverPreview.Reset();
	if (CoverPath.IsEmpty() || !IFileManager::Get().FileExists(*CoverPath))
	{
		return;
	}
	// Only the first 24 bytes are read: the signature takes 0 to 7, the width 16 to 19 and the
	// height 20 to 23. A shorter file is refused before the read.
	const TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*CoverPath));
	if (!Reader || Reader->TotalSize() < 24)
	{
		return;
	}
	uint8 Header[24] = {};
	Reader->Serialize(Header, sizeof(Header));
	static const uint8 Signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
	if (Reader->IsError() || FMemory::Memcmp(Header, Signature, sizeof(Signature)) != 0)
	{
		return;
	}
	const uint32 Width = BigEndian(Header + 16);
	const uint32 Height = BigEndian(Header + 20);
	if (Width >= 1 && Width <= MaxPreviewPixels && Height >= 1 && Height <= MaxPreviewPixels)
	{
		CoverPreview = MakeShared<FSlateImageBrush>(CoverPath, FVector2D(Width, Height));
	}
}

// The pointer belongs to CoverPreview or the editor style and may dangle after the next
// RefreshCoverPreview, so ask again and do not store it.
const FSlateBrush* SQuorvelModInfo::GetCoverBrush() const
{
	return CoverPreview.IsValid() ? CoverPreview.Get() : FEditorStyle::GetBrush(TEXT("ClassIcon.Texture2D"));
}

FText SQuorvelModInfo::GetStatusText() const
{
	return bSaving ? Make(Texts::Saving) : StatusText;
}

FReply SQuorvelModInfo::ChooseCover()
{
	IDesktopPlatform* Platform = FDesktopPlatformModule::Get();
	if (Platform == nullptr)
	{
		return FReply::Handled();
	}
	TArray<FString> Files;
	const void* Parent = FSlateApplication::Get().FindBestParentWindowHandleForDialogs(AsShared());
	if (Platform->OpenFileDialog(Parent, Make(Texts::ChooseCover).ToString(), FPaths::GetPath(CoverPath), FString(), TEXT("PNG (*.png)|*.png"), 0, Files)
		&& Files.Num() > 0)
	{
		// Only the path is kept; MakeInfoText passes it on at save time. A file that
		// RefreshCoverPreview cannot show is still kept as the choice.
		CoverPath = Files[0];
		bCoverChanged = true;
		bDirty = true;
		RefreshCoverPreview();
	}
	return FReply::Handled();
}

FReply SQuorvelModInfo::RemoveCover()
{
	// An empty path together with bCoverChanged stands for removal, which MakeInfoText writes as
	// an empty coverPath.
	CoverPath.Reset();
	bCoverChanged = true;
	bDirty = true;
	RefreshCoverPreview();
	return FReply::Handled();
}

TArray<FString> SQuorvelModInfo::GetGameVersions() const
{
	TArray<FString> Parts;
	// False keeps empty parts, so "1.3.0,,1.4.0" gives three entries and the middle one reaches
	// CheckSourceVersions instead of vanishing.
	GameVersionsText.ParseIntoArray(Parts, TEXT(","), false);
	for (FString& Part : Parts)
	{
		Part.TrimStartAndEndInline();
	}
	return Parts;
}

FString SQuorvelModInfo::MakeInfoText() const
{
	TArray<TSharedPtr<FJsonValue>> Versions;
	for (const FString& Part : GetGameVersions())
	{
		Versions.Add(MakeShared<FJsonValueString>(Part));
	}
	const TSharedRef<FJsonObject> Info = MakeShared<FJsonObject>();
	Info->SetStringField(TEXT("name"), ModName.TrimStartAndEnd());
	Info->SetStringField(TEXT("authorName"), AuthorName.TrimStartAndEnd());
	Info->SetStringField(TEXT("version"), ModVersion.TrimStartAndEnd());
	Info->SetArrayField(TEXT("supportedGameVersions"), Versions);
	// Written only after a choice or removal: no member means the cover was not touched, while an
	// empty string means it was removed.
	if (bCoverChanged)
	{
		Info->SetStringField(TEXT("coverPath"), CoverPath);
	}
	FString Text;
	FJsonSerializer::Serialize(Info, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Text;
}

FReply SQuorvelModInfo::SaveChanges()
{
	if (!CanEdit() || !bDirty || !OnSaveModInfo.IsBound())
	{
		return FReply::Handled();
	}
	for (const FString* Value : {&ModName, &AuthorName, &ModVersion, &GameVersionsText})
	{
		if (Value->TrimStartAndEnd().IsEmpty())
		{
			StatusText = Make(Texts::Required);
			return FReply::Handled();
		}
	}
	// The versions an export would refuse are refused here, with the export's own text.
	FString VersionError;
	if (!FQuorvelManifest::CheckSourceVersions(ModVersion.TrimStartAndEnd(), GetGameVersions(), VersionError))
	{
		StatusText = QuorvelText::FromSource(VersionError);
		return FReply::Handled();
	}
	const FString Text = MakeInfoText();
	// Must come before the new name is assigned, or the path of a file left by a failed save would
	// be lost and the file never removed.
	DeleteTemporaryInfoFile();
	TemporaryInfoFile = FPaths::GetPath(ModProjectFile) / (TEXT(".mod-info-") + FGuid::NewGuid().ToString(EGuidFormats::Digits) + TEXT(".json"));
	// On failure the path stays set, so a partly written file is still removed by the next save or
	// the destructor.
	if (!FFileHelper::SaveStringToFile(Text, *TemporaryInfoFile, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM))
	{
		StatusText = Make(Texts::WriteFailed);
		return FReply::Handled();
	}
	// Set before the callback runs: a completion called at once clears the flag, and setting it
	// afterwards would lock the panel for good.
	bSaving = true;
	const TWeakPtr<SQuorvelModInfo> WeakPanel = StaticCastSharedRef<SQuorvelModInfo>(AsShared());
	OnSaveModInfo.Execute(TemporaryInfoFile, [WeakPanel](bool bSucceeded) {
		if (const TSharedPtr<SQuorvelModInfo> Panel = WeakPanel.Pin())
		{
			Panel->OnSaveCompleted(bSucceeded);
		}
	});
	return FReply::Handled();
}

// Ends the save, then reloads so that the fields show what the Mod's files now hold. A success
// whose reload fails is reported as a failed save. After a failed run the edits and bDirty remain,
// and the temporary file stays until the next save or the destructor.
void SQuorvelModInfo::OnSaveCompleted(bool bSucceeded)
{
	bSaving = false;
	if (bSucceeded && LoadFromMod())
	{
		DeleteTemporaryInfoFile();
		StatusText = Make(Texts::Saved);
		return;
	}
	StatusText = Make(Texts::SaveFailed);
}

void SQuorvelModInfo::DeleteTemporaryInfoFile()
{
	if (TemporaryInfoFile.IsEmpty())
	{
		return;
	}
	IFileManager::Get().Delete(*TemporaryInfoFile, false, false);
	TemporaryInfoFile.Reset();
}

bool SQuorvelModInfo::CanCloseTab() const
{
	if (bSaving)
	{
		return false;
	}
	return !bDirty || FMessageDialog::Open(EAppMsgType::YesNo, Make(Texts::Discard)) == EAppReturnType::Yes;
}
