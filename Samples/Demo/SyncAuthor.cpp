// The headless Mod editor with a scripted author at work while the game republishes its SDK. The
// workspace follows the published SDK file (its ".quorvel-sdk-workspace.json" names it); the author:
//
//   0. waits until the editor watches the published SDK file;
//   1. moves the lid socket of the SDK's crate without saving (an override the author is editing)
//      and opens the hero mesh;
//   2. republishes the second revision ("-AuthorSdkRevision=") three times within a tenth of a
//      second, as a publisher copying the file again would, telling the folder's watchers of each
//      write;
//   3. waits for the update: one plan run once the file stayed quiet, the edited crate kept and
//      listed as deferred, the hero reloaded with its moved muzzle, the input mappings reloaded,
//      the read-only policies registered again and the success notice;
//   4. republishes a revision whose plugin descriptor changed ("-AuthorSdkRestart="): the editor
//      asks to be reopened and changes nothing;
//   5. makes a file the next update must replace unreplaceable (a folder in place of the hero's
//      package file) and republishes the first revision ("-AuthorSdkFirst="): the apply fails and
//      protected editing stays locked.
//
// Every observation prints one "Author: " line; the test that runs the editor judges them. The exit
// code is 0 once every step ran, 1 when one could not be carried out.
#include "AuthorHarness.h"

#include "Editor/QuorvelEditorModule.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelSDKSync.h"

#include "QuorvelFiles.h"

#include "DirectoryWatcherModule.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "Framework/Notifications/NotificationManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"
#include "Widgets/Notifications/SNotificationList.h"

namespace
{
	using QuorvelAuthor::Say;
	using QuorvelAuthor::YesNo;

	constexpr const TCHAR* Crate = TEXT("/Game/Props/SM_Crate.SM_Crate");
	constexpr const TCHAR* Hero = TEXT("/Game/Characters/SKM_Hero.SKM_Hero");
	// Frames between two copies of the republished file: the loop's fixed step is 1/30 s.
	constexpr int32 CopyFrames = 1;
	constexpr int32 Copies = 3;

	FString Number(double Value) { return FString::SanitizeFloat(Value); }

	class FSyncAuthor : public QuorvelAuthor::FScript
	{
	public:
		bool Tick(float) override
		{
			if (Module == nullptr)
			{
				Module = FQuorvelEditorModule::Get();
				if (Module == nullptr)
				{
					return Finish(TEXT("cannot go on: the authoring module is not loaded"));
				}
				FParse::Value(FCommandLine::Get(), TEXT("AuthorSdkRevision="), Revision);
				FParse::Value(FCommandLine::Get(), TEXT("AuthorSdkRestart="), Restart);
				FParse::Value(FCommandLine::Get(), TEXT("AuthorSdkFirst="), First);
				MappingsChanged = FEditorDelegates::OnActionAxisMappingsChanged.AddLambda([this]() { ++MappingChanges; });
			}
			CountPlanRuns();
			++WaitTicks;
			switch (Step)
			{
			case 0:
				return WaitForWatch();
			case 1:
				return Edit();
			case 2:
				return Republish(Revision);
			case 3:
				return WaitForUpdate();
			case 4:
				return Republish(Restart);
			case 5:
				return WaitForRestartNotice();
			case 6:
				return BlockAndRepublish();
			case 7:
				return Republish(First);
			default:
				return WaitForFailedApply();
			}
		}

	private:
		const TSharedPtr<FQuorvelSDKSyncState>& Sync() const { return Module->GetSdkSync(); }

		void Ended() override { FEditorDelegates::OnActionAxisMappingsChanged.Remove(MappingsChanged); }

		// A plan run is a process the sync starts and releases once it ended.
		void CountPlanRuns()
		{
			const bool bRunning = Sync().IsValid() && Sync()->PlanTask.IsValid();
			PlanRuns += bRunning && !bPlanRunning ? 1 : 0;
			bPlanRunning = bRunning;
		}

		// The live sync's notices shown since Before, as "text (state)"; other work of the editor (its
		// automatic source check, the resource list) has notifications of its own.
		TArray<FString> NoticesSince(int32 Before) const
		{
			using namespace QuorvelSDKSync::Texts;
			static const TArray<FString> SyncTexts = {PlanFailed, ReportInvalid, RestartRequired, StillReferenced, ApplyFailed, ResultUnreadable, EditingLocked,
				Updated, UpdatedKeptOverrides};
			const TArray<TSharedRef<SNotificationItem>>& Shown = FSlateNotificationManager::Get().GetHistory();
			TArray<FString> Notices;
			for (int32 Index = Before; Index < Shown.Num(); ++Index)
			{
				const FString Text = Shown[Index]->GetText().ToString();
				if (!SyncTexts.Contains(Text))
				{
					continue;
				}
				const SNotificationItem::ECompletionState State = Shown[Index]->GetCompletionState();
				Notices.Add(Text + (State == SNotificationItem::CS_Success ? TEXT(" (success)") : State == SNotificationItem::CS_Fail ? TEXT(" (failure)") : TEXT("")));
			}
			return Notices;
		}

		TSharedPtr<FJsonObject> Report() const
		{
			TSharedPtr<FJsonObject> Object;
			FString Error;
			return QuorvelFiles::ReadJson(Sync()->ReportPath, 16 * 1024 * 1024, Object, Error) ? Object : nullptr;
		}

		FString ReportList(const TCHAR* Field) const
		{
			TArray<FString> Values;
			if (const TSharedPtr<FJsonObject> Object = Report())
			{
				Object->TryGetStringArrayField(Field, Values);
			}
			return TEXT("[") + FString::Join(Values, TEXT(", ")) + TEXT("]");
		}

		static UStaticMeshSocket* Lid()
		{
			UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, Crate);
			return Mesh != nullptr ? Mesh->FindSocket(TEXT("Lid")) : nullptr;
		}

		static USkeletalMeshSocket* Muzzle()
		{
			USkeletalMesh* Mesh = FindObject<USkeletalMesh>(nullptr, Hero);
			if (Mesh == nullptr)
			{
				return nullptr;
			}
			for (USkeletalMeshSocket* Socket : Mesh->GetMeshOnlySocketList())
			{
				if (Socket != nullptr && Socket->SocketName == TEXT("Muzzle"))
				{
					return Socket;
				}
			}
			return nullptr;
		}

		static bool IsDirty(const TCHAR* ObjectPath)
		{
			const UObject* Object = FindObject<UObject>(nullptr, ObjectPath);
			return Object != nullptr && Object->GetOutermost()->IsDirty();
		}

		// 0. The editor follows the SDK file the workspace was prepared from.
		bool WaitForWatch()
		{
			if (!Sync().IsValid() || !Sync()->TickerHandle.IsValid())
			{
				return WaitTicks < 600 ? true : Finish(TEXT("cannot go on: the editor does not watch the published SDK"));
			}
			if (Revision.IsEmpty() || Restart.IsEmpty() || First.IsEmpty())
			{
				return Finish(TEXT("cannot go on: -AuthorSdkRevision=, -AuthorSdkRestart= and -AuthorSdkFirst= name the revisions to publish"));
			}
			Say(TEXT("the editor watches the published SDK file ") + FPaths::GetCleanFilename(Sync()->SdkFile));
			return Next();
		}

		// 1. An unsaved edit of the crate, an override of the game's content; the hero is open.
		bool Edit()
		{
			UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, Crate);
			USkeletalMesh* HeroMesh = LoadObject<USkeletalMesh>(nullptr, Hero);
			UStaticMeshSocket* Socket = Lid();
			if (Mesh == nullptr || HeroMesh == nullptr || Socket == nullptr || Muzzle() == nullptr)
			{
				return Finish(TEXT("cannot go on: the crate with its lid socket or the hero with its muzzle does not load"));
			}
			Socket->Modify();
			Socket->RelativeLocation.Z = 44;
			Socket->MarkPackageDirty();
			Say(TEXT("moved the crate's lid socket to Z ") + Number(Lid()->RelativeLocation.Z) + TEXT(" without saving; the hero's muzzle is at X ")
				+ Number(Muzzle()->RelativeLocation.X));
			return Next();
		}

		// 2, 4, 7. The publisher copies the revision over the published file, a few times in a row.
		bool Republish(const FString& File)
		{
			if (WaitTicks == 1)
			{
				Copied = 0;
				NoticesBefore = FSlateNotificationManager::Get().GetHistory().Num();
				RunsBefore = PlanRuns;
			}
			if ((WaitTicks - 1) % CopyFrames != 0)
			{
				return true;
			}
			if (IFileManager::Get().Copy(*Sync()->SdkFile, *File) != COPY_OK)
			{
				return Finish(TEXT("cannot go on: cannot publish ") + File);
			}
			// The publisher tells the folder's watchers what it wrote.
			FModuleManager::LoadModuleChecked<FDirectoryWatcherModule>(TEXT("DirectoryWatcher")).Get()->InjectChange(FFileChangeData(Sync()->SdkFile, FFileChangeData::FCA_Modified));
			if (++Copied < Copies)
			{
				return true;
			}
			Say(FString::Printf(TEXT("republished %s as the SDK file, %d times within %s s"), *FPaths::GetCleanFilename(File), Copies,
				*FString::Printf(TEXT("%.2f"), double(Copies - 1) * CopyFrames * FEngineLoop::FixedDeltaSeconds)));
			return Next();
		}

		// The number of live sync notices since the republishing once no plan runs any more; 0 while
		// the update is still on its way. A tool run takes what it takes: the time limit of the test
		// that runs the editor ends an editor that never gets there.
		int32 NewNotices() const
		{
			return bPlanRunning || Module->IsApplyingSdkUpdate() ? 0 : NoticesSince(NoticesBefore).Num();
		}

		// 3. The update of the second revision.
		bool WaitForUpdate()
		{
			if (NewNotices() == 0)
			{
				return true;
			}
			Say(TEXT("the editor shows: ") + FString::Join(NoticesSince(NoticesBefore), TEXT("; ")));
			Say(FString::Printf(TEXT("  plan runs: %d"), PlanRuns - RunsBefore));
			Say(TEXT("  the report: status ") + (Report().IsValid() ? Report()->GetStringField(TEXT("status")) : FString(TEXT("missing"))) + TEXT(", changed packages ")
				+ ReportList(TEXT("changedPackages")) + TEXT(", deferred ") + ReportList(TEXT("deferredPackages")));
			Say(FString::Printf(TEXT("  the crate is still edited: %s, its lid socket at Z %s"), YesNo(IsDirty(Crate)), *Number(Lid() ? Lid()->RelativeLocation.Z : -1)));
			Say(TEXT("  the hero was reloaded: its muzzle is at X ") + Number(Muzzle() ? Muzzle()->RelativeLocation.X : -1));
			Say(FString::Printf(TEXT("  input mappings reloaded: %d time(s); read-only policies registered again: %s"), MappingChanges,
				YesNo(QuorvelAssetPolicy::IsDependencyPolicyAvailable())));
			return Next();
		}

		// 5. A revision the running editor cannot take over.
		bool WaitForRestartNotice()
		{
			if (NewNotices() == 0)
			{
				return true;
			}
			Say(TEXT("the editor shows: ") + FString::Join(NoticesSince(NoticesBefore), TEXT("; ")));
			Say(TEXT("  the report: status ") + (Report().IsValid() ? Report()->GetStringField(TEXT("status")) : FString(TEXT("missing"))) + TEXT(", changed files ")
				+ ReportList(TEXT("changedFiles")));
			Say(FString::Printf(TEXT("  nothing changed: the hero's muzzle at X %s, the crate still edited: %s, policies available: %s"),
				*Number(Muzzle() ? Muzzle()->RelativeLocation.X : -1), YesNo(IsDirty(Crate)), YesNo(QuorvelAssetPolicy::IsDependencyPolicyAvailable())));
			return Next();
		}

		// 6. The hero's package file becomes a folder, which no update can replace.
		bool BlockAndRepublish()
		{
			const FString Project = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir());
			const FString HeroFile = Project / TEXT("Content/Characters/SKM_Hero.uasset");
			if (!IFileManager::Get().Move(*(HeroFile + TEXT(".held")), *HeroFile) || !FFileHelper::SaveStringToFile(TEXT("held"), *(HeroFile / TEXT("held"))))
			{
				return Finish(TEXT("cannot go on: cannot put a folder in place of ") + HeroFile);
			}
			Say(TEXT("put a folder in place of the workspace's Content/Characters/SKM_Hero.uasset"));
			return Next();
		}

		// 8. The apply fails; editing stays locked.
		bool WaitForFailedApply()
		{
			if (NewNotices() == 0)
			{
				return true;
			}
			Say(TEXT("the editor shows: ") + FString::Join(NoticesSince(NoticesBefore), TEXT("; ")));
			FString Error;
			const bool bAvailable = QuorvelAssetPolicy::IsDependencyPolicyAvailable(&Error);
			Say(FString::Printf(TEXT("  protected editing: %s"), bAvailable ? TEXT("allowed") : *(TEXT("refused with ") + Error)));
			return Done(TEXT("done"));
		}

		FQuorvelEditorModule* Module = nullptr;
		FString Revision;
		FString Restart;
		FString First;
		FDelegateHandle MappingsChanged;
		int32 MappingChanges = 0;
		int32 Copied = 0;
		int32 NoticesBefore = 0;
		int32 PlanRuns = 0;
		int32 RunsBefore = 0;
		bool bPlanRunning = false;
	};
}

int main(int ArgC, char** ArgV)
{
	FSyncAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("SyncAuthor"), Author);
}
