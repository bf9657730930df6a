#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "Styling/SlateBrush.h"
#include "Templates/Function.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FJsonObject;

// The panel calls it with the information file it wrote and a completion called once with success.
DECLARE_DELEGATE_TwoParams(FOnSaveModInfo, const FString&, TFunction<void(bool)>);

// The Mod information panel: the Mod's name, author, version, supported game versions and cover,
// read from the Mod's "project.json" and saved through the tool's "set-mod-info", which alone
// writes the Mod's files. The panel writes the new values to a temporary ".mod-info-<GUID>.json"
// beside the project file and hands it to the save callback; after a successful run it reads the
// Mod again and removes the file.
//
// A save first refuses a Mod version or game versions that the export would refuse, with its text.
// Editing and saving need a loaded Mod, no save running and the Mod-action attribute. A change of
// letter case alone is a change. The completion holds the panel weakly: a closed panel ignores it.
class SQuorvelModInfo : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SQuorvelModInfo) {}
		SLATE_ARGUMENT(FString, ModProjectFile)
		SLATE_ATTRIBUTE(bool, IsEditingAllowed)
		SLATE_EVENT(FOnSaveModInfo, OnSaveModInfo)
	SLATE_END_ARGS()

	~SQuorvelModInfo() override;
	void Construct(const FArguments& InArgs);

	// Reads the Mod's information; false (and the "missing project" status) when the project file
	// is not "Mod.qvelproject" or its "project.json" belongs to another Mod.
	bool LoadFromMod();
	// The preview of a PNG cover of 1 to 2048 pixels each way, from its image header; else none.
	void RefreshCoverPreview();
	FReply SaveChanges();
	void OnSaveCompleted(bool bSucceeded);
	void DeleteTemporaryInfoFile();
	// The whole file parsed as one JSON object; no size limit.
	static bool ReadJsonFile(const FString& Path, TSharedPtr<FJsonObject>& OutObject);

	bool CanEdit() const;
	FReply ChooseCover();
	FReply RemoveCover();
	const FSlateBrush* GetCoverBrush() const;
	FText GetStatusText() const;
	// The tab's can-close test: never while saving; with unsaved edits only when the author agrees.
	bool CanCloseTab() const;

	const FString& GetModProjectFile() const { return ModProjectFile; }
	const FOnSaveModInfo& GetOnSaveModInfo() const { return OnSaveModInfo; }
	bool IsLoaded() const { return bLoaded; }
	bool IsDirty() const { return bDirty; }
	bool IsSaving() const { return bSaving; }
	const FString& GetCoverPath() const { return CoverPath; }
	const FString& GetTemporaryInfoFile() const { return TemporaryInfoFile; }
	bool HasCoverPreview() const { return CoverPreview.IsValid(); }

private:
	TSharedRef<SWidget> MakeTextField(const FText& Label, FString SQuorvelModInfo::*Member, const FText& Hint, FName Tag);
	void OnFieldTextChanged(FString SQuorvelModInfo::*Member, const FText& Text);
	TSharedRef<SWidget> MakeCoverColumn();
	TSharedRef<SWidget> MakeFieldsColumn();
	// The supported game versions as typed: the comma-separated parts, trimmed, empty ones kept.
	TArray<FString> GetGameVersions() const;
	// The information file's text from the trimmed values.
	FString MakeInfoText() const;

	FString ModProjectFile;
	TAttribute<bool> IsEditingAllowed;
	FOnSaveModInfo OnSaveModInfo;

	FString ModName;
	FString AuthorName;
	FString ModVersion;
	FString GameVersionsText;
	FString ModId;
	FString CoverPath;
	FString TemporaryInfoFile;
	FText StatusText;
	bool bLoaded = false;
	bool bDirty = false;
	bool bSaving = false;
	bool bCoverChanged = false;
	TSharedPtr<FSlateBrush> CoverPreview;
};
