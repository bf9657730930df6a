/*
 * Drives the resource panel from a button press to the redrawn list. A request passes through
 * RunResourceTool, which checks it, writes the context file, marks the panel busy and launches the
 * tool. The tool's output and exit come back through two static handlers that queue work on the
 * game thread, where a catalogue goes to ApplyCatalog and an ended run to FinishRun. A successful
 * operation then starts a catalogue run, so the list shows its effect. RunningTask serves as the
 * busy flag throughout, so it has to be reset before a following run can start.
 */
#include "Panels/QuorvelResourceCenter.h"

#include "Panels/QuorvelAuthoringTabIds.h"
#include "Common/QuorvelEditorTexts.h"
#include "Common/QuorvelEngineJson.h"
#include "Workspace/QuorvelToolTasks.h"

#include "QuorvelLog.h"
#include "QuorvelText.h"

#include "Async/Async.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/Notifications/SNotificationList.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::Resources;
	using namespace QuorvelResources;

	constexpr float UpdateNoticeSeconds = 12.0f;
	constexpr float DeveloperPluginNoticeSeconds = 30.0f;

	void DeleteRunFiles(const FRunFiles& Files)
	{
		// The arguments ask for a quiet delete that does not require the file to exist, because a
		// run may end before its result or progress file was written.
		for (const FString* File : {&Files.Result, &Files.Context, &Files.Progress})
		{
			IFileManager::Get().Delete(**File, false, false, true);
		}
	}
}

SQuorvelResourceCenter::~SQuorvelResourceCenter()
{
	// A run that outlives its panel is ended with it; its working files go too.
	if (RunningTask.IsValid())
	{
		RunningTask.Reset();
		DeleteRunFiles(RunFiles);
	}
}

void SQuorvelResourceCenter::Construct(const FArguments& InArgs)
{
	bNotifyUpdates = InArgs._bNotifyUpdates;
	ResourceType = TEXT("plugin");

	// The lambdas capture the bare panel pointer because the widgets they belong to are the
	// panel's own children. The status line is read through its lambda, so assigning StatusText is
	// enough to change what is shown.
	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(8.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
			[
				SNew(SButton)
				.Tag(TEXT("Quorvel.Resources.Downloaded"))
				.Text(QuorvelEditorTexts::Make(Texts::InstalledPlugins))
				.OnClicked_Lambda([this]() {
					ShowDownloadedView();
					return FReply::Handled();
				})
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
			[
				SNew(SButton)
				.Tag(TEXT("Quorvel.Resources.Online"))
				.Text(QuorvelEditorTexts::Make(Texts::OnlinePlugins))
				.OnClicked_Lambda([this]() {
					ShowOnlineView();
					return FReply::Handled();
				})
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
			[
				SNew(SSearchBox)
				.Tag(TEXT("Quorvel.Resources.Search"))
				.HintText(QuorvelText::FromSource(TEXT("Search name, publisher, or description")))
				.OnTextChanged_Lambda([this](const FText& Text) { OnSearchTextChanged(Text); })
			]
			+ SHorizontalBox::Slot().AutoWidth()
			[
				SNew(SButton)
				.Tag(TEXT("Quorvel.Resources.CheckForUpdates"))
				.Text(QuorvelText::FromSource(TEXT("Check for Updates")))
				.IsEnabled_Lambda([this]() { return !IsBusy(); })
				.OnClicked_Lambda([this]() {
					CheckForUpdates();
					return FReply::Handled();
				})
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(8.0f, 0.0f, 8.0f, 8.0f))
		[
			SNew(STextBlock)
			.Tag(TEXT("Quorvel.Resources.Status"))
			.AutoWrapText(true)
			.Text_Lambda([this]() { return LocalizeMessage(StatusText); })
		]
		+ SVerticalBox::Slot().FillHeight(1.0f)
		[
			SAssignNew(ListBox, SScrollBox).Tag(TEXT("Quorvel.Resources.List"))
		]
	];

	if (InArgs._bLoadOnConstruct)
	{
		// Comes after the layout because applying a catalogue redraws ListBox. The downloaded view
		// is the default, so this first run uses the "local" action.
		RunResourceTool(CatalogAction(), nullptr, ENotice::Clear);
	}
}

void SQuorvelResourceCenter::ShowDownloadedView()
{
	ResourceType = TEXT("plugin");
	bShowDownloaded = true;
	CategoryFilter.Reset();
	PublisherFilter.Reset();
	SourceFilter.Reset();
	// Redraws from the last catalogue at once, without waiting for the run below. That run is
	// ignored if another is in progress, yet the view has already changed.
	RebuildList();
	RunResourceTool(CatalogAction(), nullptr, ENotice::Clear);
}

void SQuorvelResourceCenter::ShowOnlineView()
{
	ResourceType = TEXT("plugin");
	bShowDownloaded = false;
	CategoryFilter.Reset();
	PublisherFilter.Reset();
	SourceFilter.Reset();
	RebuildList();
	RunResourceTool(CatalogAction(), nullptr, ENotice::Clear);
}

void SQuorvelResourceCenter::CheckForUpdates()
{
	// The view picks the action: "local" while downloaded plugins are shown, "list" for the online
	// view.
	RunResourceTool(CatalogAction(), nullptr, ENotice::Clear);
}

void SQuorvelResourceCenter::OnSearchTextChanged(const FText& Text)
{
	SearchText = Text.ToString();
	RebuildList();
}

void SQuorvelResourceCenter::SetStatusWithNotice(const FString& Text)
{
	StatusText = Text;
	if (!NoticeText.IsEmpty())
	{
		StatusText += TEXT("\n") + NoticeText;
	}
}

void SQuorvelResourceCenter::ApplyCatalog(const TSharedPtr<FJsonObject>& Document, ECatalogStage Stage)
{
	const bool bFinal = Stage == ECatalogStage::Final;
	if (!Document.IsValid() || !Document->HasTypedField<EJson::Array>(TEXT("sources")))
	{
		// Leaves before the one-time notice flag is touched, so a later final catalogue can still
		// raise the notice.
		return;
	}
	InstalledRows = GetObjectArray(Document, TEXT("installedRows"));
	Sources = GetObjectArray(Document, TEXT("sources"));
	const bool bAnyOffline = Sources.ContainsByPredicate([](const TSharedPtr<FJsonObject>& Source) { return GetBoolField(Source, TEXT("offline")); });

	FString Status;
	if (!bFinal)
	{
		Status = EarlyCatalog;
	}
	else if (Sources.Num() > 0)
	{
		Status = bAnyOffline ? SourcesOffline : CatalogUpdated;
	}
	else
	{
		Status = NoSources;
	}
	// The downloaded view replaces whichever status was chosen above. With two sources, one of
	// them offline, a final catalogue reports offline sources in the online view but the restart
	// text here.
	if (bShowDownloaded)
	{
		Status = QuorvelEditorTexts::Make(Texts::PluginManagementRestart).ToString();
	}
	SetStatusWithNotice(Status);
	RebuildList();

	if (bFinal && bNotifyUpdates)
	{
		// Cleared even if no row turns out to qualify: the check is made for one final catalogue,
		// not repeated until it finds something.
		bNotifyUpdates = false;
		ShowUpdateNoticeIfAny();
	}
}

void SQuorvelResourceCenter::ShowUpdateNoticeIfAny()
{
	bool bAny = false;
	for (const TSharedPtr<FJsonObject>& Source : Sources)
	{
		for (const TSharedPtr<FJsonObject>& Row : GetObjectArray(Source, TEXT("rows")))
		{
			// A compatible plugin that is not installed counts if either recommendation flag is
			// set. With recommended false and gameRecommended true it counts; the same row marked
			// installed does not.
			bAny |= GetStringField(GetObjectField(Row, TEXT("resource")), TEXT("type")).Equals(TEXT("plugin"), ESearchCase::IgnoreCase)
				&& GetBoolField(Row, TEXT("compatible")) && !GetBoolField(Row, TEXT("installed"))
				&& (GetBoolField(Row, TEXT("recommended")) || GetBoolField(Row, TEXT("gameRecommended")));
		}
	}
	if (!bAny)
	{
		return;
	}
	FNotificationInfo Info(QuorvelText::FromSource(UpdatesAvailable));
	Info.ExpireDuration = UpdateNoticeSeconds;
	// The button's lambda captures nothing from the panel, so it still works if the panel closes
	// before the notification expires.
	Info.ButtonDetails.Add(FNotificationButtonInfo(QuorvelText::FromSource(OpenResourceCenter), FText::GetEmpty(),
		FSimpleDelegate::CreateLambda([]() { FGlobalTabmanager::Get()->TryInvokeTab(FTabId(FQuorvelAuthoringTabIds::Resources)); })));
	FSlateNotificationManager::Get().AddNotification(Info);
}

void SQuorvelResourceCenter::RunResourceTool(const FString& Action, const TSharedPtr<FJsonObject>& Request, ENotice Notice)
{
	if (IsBusy())
	{
		return;
	}
	// Catalogue actions may pass a null request. For the others the null test comes first, so the
	// fields are read only from a valid object.
	if (!IsCatalogAction(Action)
		&& (!Request.IsValid() || !Request->HasTypedField<EJson::Object>(TEXT("resource"))
			|| !GetStringField(GetObjectField(Request, TEXT("resource")), TEXT("type")).Equals(TEXT("plugin"), ESearchCase::IgnoreCase)))
	{
		StatusText = OnlyPlugins;
		return;
	}
	if (Notice == ENotice::Clear)
	{
		// Done after the checks above, so an ignored or refused request leaves the standing notice
		// in place.
		NoticeText.Reset();
	}
	const FRunFiles Files = MakeRunFiles();
	FQuorvelToolCommand Command;
	FString Error;
	// Failures from here to the context write return before RunningTask is set, so the panel does
	// not stay busy.
	if (!FQuorvelToolTasks::MakeCommand(MakeCommandLine(Files, Action, Request), Command, Error))
	{
		StatusText = Error;
		return;
	}

	const TSharedRef<FJsonObject> Context = MakeContextDocument();
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(Files.Context), true);
	FString ContextText;
	// The encoding is forced so that it does not vary with the characters in the text.
	if (!QuorvelEngineJson::Write(Context, ContextText)
		|| !FFileHelper::SaveStringToFile(ContextText, *Files.Context, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM))
	{
		StatusText = ContextWriteFailed;
		return;
	}

	const TWeakPtr<SQuorvelResourceCenter> WeakPanel = StaticCastSharedRef<SQuorvelResourceCenter>(AsShared());
	FQuorvelToolTaskCallbacks Callbacks;
	Callbacks.OnOutput = [WeakPanel, ProgressFile = Files.Progress](const FString& Line) { HandleToolOutput(WeakPanel, ProgressFile, Line); };
	Callbacks.OnCompleted = [WeakPanel, Files, Action](int32 ExitCode) { HandleToolCompleted(WeakPanel, Files, Action, ExitCode); };
	// The task is held before the launch, so the panel already counts as busy when the first
	// callback arrives. RunFiles is kept for the destructor, which deletes the files if the panel
	// closes during the run.
	RunningTask = FQuorvelToolTasks::Get().Begin(EQuorvelToolTaskKind::Resources);
	RunFiles = Files;

	SetStatusWithNotice(Action.Equals(TEXT("list"), ESearchCase::IgnoreCase) ? ReadingCatalog : Processing);
	if (!FQuorvelToolTasks::Get().Launch(RunningTask.ToSharedRef(), Command, MoveTemp(Callbacks)))
	{
		// Releasing the task makes the panel usable again. The context file is the one file the
		// panel itself wrote for this run.
		RunningTask.Reset();
		IFileManager::Get().Delete(*Files.Context, false, false, true);
		StatusText = StartFailed;
	}
}

void SQuorvelResourceCenter::HandleToolOutput(const TWeakPtr<SQuorvelResourceCenter>& Panel, const FString& ProgressFile, const FString& Line)
{
	UE_LOG(LogQuorvel, Display, TEXT("[Resources] %s"), *Line);
	// Other lines are just logged. Surrounding spaces and letter case do not matter in the match.
	if (!Line.TrimStartAndEnd().Equals(CatalogReadyLine, ESearchCase::IgnoreCase))
	{
		return;
	}
	// Read before the task is queued, so the game thread receives a parsed document. If it could
	// not be read, ApplyCatalog ignores it.
	TSharedPtr<FJsonObject> Document = ReadJsonFile(ProgressFile);
	AsyncTask(ENamedThreads::GameThread, [Panel, Document]() {
		if (const TSharedPtr<SQuorvelResourceCenter> Pinned = Panel.Pin())
		{
			Pinned->ApplyCatalog(Document, ECatalogStage::Progress);
		}
	});
}

void SQuorvelResourceCenter::HandleToolCompleted(const TWeakPtr<SQuorvelResourceCenter>& Panel, const FRunFiles& Files, const FString& Action, int32 ExitCode)
{
	AsyncTask(ENamedThreads::GameThread, [Panel, Files, Action, ExitCode]() {
		// The result must be read before the files are deleted. Both happen outside the panel
		// check, so the files go even if the panel has closed.
		const TSharedPtr<FJsonObject> Result = ReadJsonFile(Files.Result);
		DeleteRunFiles(Files);
		if (const TSharedPtr<SQuorvelResourceCenter> Pinned = Panel.Pin())
		{
			Pinned->FinishRun(Result, Action, ExitCode);
		}
	});
}

void SQuorvelResourceCenter::FinishRun(const TSharedPtr<FJsonObject>& Result, const FString& Action, int32 ExitCode)
{
	// Must come first: while the task is held, the catalogue run started at the end of this
	// function would be ignored as busy.
	RunningTask.Reset();
	if (ExitCode != 0)
	{
		StatusText = Result.IsValid() ? GetStringField(Result, TEXT("error")) : FString(OperationFailed);
		return;
	}
	if (!Result.IsValid())
	{
		StatusText = OperationFailed;
		return;
	}
	// Catalogue runs end here; without this return they would start another catalogue run after
	// themselves, without end.
	if (IsCatalogAction(Action))
	{
		ApplyCatalog(Result, ECatalogStage::Final);
		return;
	}
	const FString Message = GetStringField(Result, TEXT("message"));
	if (GetStringField(Result, TEXT("type")).Equals(TEXT("developer-plugin"), ESearchCase::IgnoreCase)
		&& GetStringField(Result, TEXT("status")).Equals(TEXT("downloaded"), ESearchCase::IgnoreCase))
	{
		// Set before the call below, which shows this text, and before the next run, which is told
		// to keep it.
		NoticeText = QuorvelEditorTexts::Make(Texts::DeveloperPluginDownloaded).ToString();
		ShowDeveloperPluginNotice(GetStringField(Result, TEXT("directory")));
	}
	RunResourceTool(CatalogAction(), nullptr, ENotice::Keep);
	// Follows the launch because starting a run writes its own progress text. The operation's
	// message therefore stays visible until the new catalogue arrives; the notice is appended
	// again then.
	SetStatusWithNotice(Message.IsEmpty() ? FString(InstallationComplete) : Message);
}

void SQuorvelResourceCenter::ShowDeveloperPluginNotice(const FString& Directory)
{
	FNotificationInfo Info(LocalizeMessage(NoticeText));
	Info.ExpireDuration = DeveloperPluginNoticeSeconds;
	// The folder is shown in the file browser, never started: the tool's result is outside input.
	Info.ButtonDetails.Add(FNotificationButtonInfo(QuorvelEditorTexts::Make(Texts::OpenPluginDownload), FText::GetEmpty(),
		FSimpleDelegate::CreateLambda([Directory]() { FPlatformProcess::ExploreFolder(*Directory); })));
	FSlateNotificationManager::Get().AddNotification(Info);
}
