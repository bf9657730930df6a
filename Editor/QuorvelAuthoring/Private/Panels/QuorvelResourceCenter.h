#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Panels/QuorvelResources.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FQuorvelToolTask;
class SScrollBox;

// The resource center: plugins downloaded for the current game and Mod (their activation saved per
// Mod) and plugins the configured sources offer. Every catalogue and every operation is one run of
// the outside tool's "resources" sub-command, a task of the panel's own on the tool-task service, one
// at a time; the panel writes a context file before it and reads the tool's result file after it.
// Both views are drawn from the last catalogue. Game thread only, except the tool's output lines,
// which the process's reader thread hands to the game thread.
class SQuorvelResourceCenter : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SQuorvelResourceCenter) : _bNotifyUpdates(false), _bLoadOnConstruct(true) {}
		// After the first final catalogue, tell the author once about recommended updates.
		SLATE_ARGUMENT(bool, bNotifyUpdates)
		// Start the first catalogue run at the end of construction.
		SLATE_ARGUMENT(bool, bLoadOnConstruct)
	SLATE_END_ARGS()

	// Which catalogue document of a run: its early progress file, or its result.
	enum class ECatalogStage : uint8
	{
		Progress,
		Final,
	};
	// What a new run does with the standing notice.
	enum class ENotice : uint8
	{
		Clear,
		Keep,
	};

	~SQuorvelResourceCenter();

	void Construct(const FArguments& InArgs);

	// Header actions.
	void ShowDownloadedView();
	void ShowOnlineView();
	void CheckForUpdates();
	void OnSearchTextChanged(const FText& Text);

	// A catalogue document of a run. A document without a "sources" array changes nothing.
	void ApplyCatalog(const TSharedPtr<FJsonObject>& Document, ECatalogStage Stage);
	// The list below the header, from the last catalogue, the view, the search and the filters.
	void RebuildList();
	// Starts one run of the tool; ignored while a run is in progress. An operation needs a plugin
	// row as its request.
	void RunResourceTool(const FString& Action, const TSharedPtr<FJsonObject>& Request, ENotice Notice);

	bool IsBusy() const { return RunningTask.IsValid(); }
	bool IsShowingDownloaded() const { return bShowDownloaded; }
	bool NotifiesUpdates() const { return bNotifyUpdates; }
	const FString& GetStatusText() const { return StatusText; }
	const FString& GetNoticeText() const { return NoticeText; }
	const FString& GetSearchText() const { return SearchText; }
	const FString& GetResourceType() const { return ResourceType; }
	const TArray<TSharedPtr<FJsonObject>>& GetSources() const { return Sources; }
	const TArray<TSharedPtr<FJsonObject>>& GetInstalledRows() const { return InstalledRows; }
	const TMap<FString, FString>& GetCategoryNames() const { return CategoryNames; }
	const TMap<FString, FString>& GetPublisherNames() const { return PublisherNames; }
	const TMap<FString, FString>& GetSourceLabels() const { return SourceLabels; }
	const TSharedPtr<SScrollBox>& GetListBox() const { return ListBox; }

	// The two callbacks of a run's process, called on its reader thread: one output line (a
	// catalogue-ready line hands the progress file's catalogue to the game thread), and the exit
	// code (the game thread reads the result, deletes the run's files and updates the panel). Both
	// hold the panel weakly.
	static void HandleToolOutput(const TWeakPtr<SQuorvelResourceCenter>& Panel, const FString& ProgressFile, const FString& Line);
	static void HandleToolCompleted(const TWeakPtr<SQuorvelResourceCenter>& Panel, const QuorvelResources::FRunFiles& Files, const FString& Action, int32 ExitCode);

private:
	enum class EFilter : uint8
	{
		Source,
		Publisher,
		Category
	};

	void FinishRun(const TSharedPtr<FJsonObject>& Result, const FString& Action, int32 ExitCode);
	void ShowDeveloperPluginNotice(const FString& Directory);
	void ShowUpdateNoticeIfAny();
	// Text plus, when a notice stands, a line feed and the notice.
	void SetStatusWithNotice(const FString& Text);
	FString CatalogAction() const { return bShowDownloaded ? TEXT("local") : TEXT("list"); }

	// The list (QuorvelResourceList.cpp).
	void BuildDownloadedView();
	void BuildOnlineView();
	void AddRowEntry(const TSharedPtr<FJsonObject>& Row);
	void AddText(const FText& Text);
	TSharedRef<SWidget> MakeFilterCombo(const FString& Label, const TArray<FString>& Options, EFilter Filter);
	FString& FilterValue(EFilter Filter);
	const TMap<FString, FString>& FilterNames(EFilter Filter) const;

	bool bNotifyUpdates = false;
	bool bShowDownloaded = true;
	FString ResourceType = TEXT("plugin");
	FString SearchText;
	FString CategoryFilter;
	FString PublisherFilter;
	FString SourceFilter;
	FString StatusText;
	FString NoticeText;
	TSharedPtr<SScrollBox> ListBox;
	TSharedPtr<FQuorvelToolTask> RunningTask;
	// The working files of the run in progress.
	QuorvelResources::FRunFiles RunFiles;
	TArray<TSharedPtr<FJsonObject>> Sources;
	TArray<TSharedPtr<FJsonObject>> InstalledRows;
	TMap<FString, FString> CategoryNames;
	TMap<FString, FString> PublisherNames;
	TMap<FString, FString> SourceLabels;
	TArray<FString> SourceOptions;
	TArray<FString> PublisherOptions;
	TArray<FString> CategoryOptions;
};
