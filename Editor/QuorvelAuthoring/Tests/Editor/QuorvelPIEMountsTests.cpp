/*
 * Checks when content mounted for a play-in-editor session is released again. Registered hooks
 * listen to the editor's play events: a state is captured before the session's worlds go, the end
 * of play schedules a release, and a tick without a play world carries it out. Content still in
 * use stays mounted, and the start of the next session tries again. The tests send some of these
 * events by hand and let EndPlayMap cause others.
 */
#include "Editor/QuorvelPIEMounts.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelModFolderFixture.h"
#include "QuorvelPIECleanupState.h"
#include "QuorvelSubsystem.h"

#include "Editor.h"
#include "Engine/GameInstance.h"
#include "Engine/StaticMesh.h"
#include "Logging/LogCapture.h"
#include "Misc/TestPump.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "UObject/GarbageCollection.h"

namespace
{
	class QuorvelPIEMountsTest : public FQuorvelProtectionFixture
	{
	protected:
		void TearDown() override
		{
			// A test that stopped early may have left a session running. It is ended while the
			// hooks are still registered, and the base fixture is taken down last.
			if (GEditor->PlayWorld != nullptr)
			{
				GEditor->EndPlayMap();
			}
			QuorvelPIEMounts::Unregister();
			FQuorvelProtectionFixture::TearDown();
		}

		static void StartPlay()
		{
			// The request is merely queued; the next call starts it at once, so PlayWorld exists
			// when this helper returns.
			ASSERT_TRUE(GEditor->RequestPlaySession(FRequestPlaySessionParams()));
			GEditor->StartQueuedPlaySessionRequest();
			ASSERT_NE(GEditor->PlayWorld, nullptr);
		}
	};
}

TEST_F(QuorvelPIEMountsTest, WithNothingMountedOrCapturedTheReleaseCollectsNothing)
{
	QuorvelPIEMounts::Register();
	// Registering twice must equal registering once, since a single Unregister below has to remove
	// the hooks.
	QuorvelPIEMounts::Register();
	ASSERT_TRUE(QuorvelPIEMounts::IsRegistered());
	// Garbage collection is costly, so the count must not move when there is nothing to release,
	// either at the start of a session or on a direct call.
	const int32 Collections = GetNumGarbageCollections();
	FEditorDelegates::PreBeginPIE.Broadcast(false);
	QuorvelPIEMounts::ReleaseMounts();
	EXPECT_EQ(GetNumGarbageCollections(), Collections);

	QuorvelPIEMounts::Unregister();
	EXPECT_FALSE(QuorvelPIEMounts::IsRegistered());
	FEditorDelegates::EndPIE.Broadcast(false);
	EXPECT_FALSE(QuorvelPIEMounts::IsReleaseScheduled()) << "an unregistered end of play schedules nothing";
}

// The session's Mod subsystem leaves a state before its world goes; the release waits for the
// first tick without a play world and runs once even after a second end-of-play event.
TEST_F(QuorvelPIEMountsTest, ASessionsStatesAreUndoneOnceNoPlayWorldIsLeft)
{
	QuorvelPIEMounts::Register();
	StartPlay();
	UGameInstance* Instance = GEditor->GetPlayGameInstance(0);
	ASSERT_NE(Instance, nullptr);
	ASSERT_NE(Instance->GetSubsystem<UQuorvelSubsystem>(), nullptr);
	EXPECT_TRUE(QuorvelPIEMounts::IsAnyPlayWorldAlive());

	const int32 Before = GetNumGarbageCollections();
	QuorvelPIEMounts::ReleaseMounts();
	EXPECT_EQ(GetNumGarbageCollections(), Before) << "nothing is released while a play world lives";

	// Sent by hand while the world still exists, so the state is captured and the release
	// scheduled with the session running. That makes the waiting visible.
	FEditorDelegates::PrePIEEnded.Broadcast(false);
	ASSERT_EQ(QuorvelPIEMounts::GetCleanupStates().Num(), 1);
	FEditorDelegates::EndPIE.Broadcast(false);
	EXPECT_TRUE(QuorvelPIEMounts::IsReleaseScheduled());
	// This tick finds a play world and must leave both the schedule and the captured state in
	// place.
	Pump();
	EXPECT_TRUE(QuorvelPIEMounts::IsReleaseScheduled()) << "the play world is still there";
	EXPECT_EQ(QuorvelPIEMounts::GetCleanupStates().Num(), 1);

	QuorvelPIEMounts::Unregister();
	QuorvelPIEMounts::Register();
	GEditor->EndPlayMap();
	EXPECT_FALSE(QuorvelPIEMounts::IsAnyPlayWorldAlive());
	ASSERT_EQ(QuorvelPIEMounts::GetCleanupStates().Num(), 1) << "captured again before the worlds went";
	// A second end-of-play event on top of the one from EndPlayMap. It must not lead to a second
	// release.
	FEditorDelegates::EndPIE.Broadcast(false);
	// Counted after EndPlayMap, so collections made while the session ended are left out.
	const int32 Ended = GetNumGarbageCollections();
	Pump();
	Pump();
	EXPECT_FALSE(QuorvelPIEMounts::IsReleaseScheduled());
	EXPECT_TRUE(QuorvelPIEMounts::GetCleanupStates().IsEmpty()) << "a state with nothing left to undo is dropped";
	// Two ticks and two events still give a difference of 3; a second release would have made it
	// 6.
	EXPECT_EQ(GetNumGarbageCollections() - Ended, 3) << "one release: its three collections";
}

// A signed Mod that the session's Mod subsystem really mounts from the Mods folder stays mounted
// while one of its assets is open in an editor, and the release before the next session unmounts
// it once that editor is closed.
TEST_F(QuorvelPIEMountsTest, AMountedModIsRetainedWhileItsAssetIsOpenAndReleasedBeforeTheNextSession)
{
	FQuorvelModFolderFixture Folder;
	GIsEditor = true;
	FQuorvelFixtureMod Mod(0x2E1, "Mounted");
	const FString Namespace = UTF8_TO_TCHAR(Mod.Namespace().c_str());
	UStaticMesh* Draft = MakeAsset<UStaticMesh>(Mod.ContentRoot() + TEXT("Props/SM_Lamp"), TEXT("SM_Lamp"));
	// RF_Standalone would keep the draft alive through garbage collection. It serves merely as the
	// source of the package bytes, and the asset under test is the one loaded from the mounted
	// Mod.
	Draft->ClearFlags(RF_Standalone);
	Mod.Content.emplace_back("Props/SM_Lamp.uasset", QuorvelModPackageBytes(*Draft));
	// The Mod has to be in the folder before play starts, because the session's subsystem mounts
	// what it finds there.
	Folder.Write(Mod);

	QuorvelPIEMounts::Register();
	StartPlay();
	UQuorvelSubsystem* Subsystem = GEditor->GetPlayGameInstance(0)->GetSubsystem<UQuorvelSubsystem>();
	ASSERT_TRUE(FTestPump::PumpUntil([Subsystem] { return Subsystem->IsReady(); }, 40, 0.05f)) << Utf8(Subsystem->GetLastError());
	// Asks for the current mounts at every call, so the same check serves before, during and after
	// the release.
	const auto IsMounted = [&Namespace]() {
		TMap<FString, TArray<FString>> Mounts;
		UQuorvelSubsystem::GetEditorMounts(Mounts);
		return Mounts.Contains(Namespace);
	};
	ASSERT_TRUE(IsMounted()) << "the session mounted the Mod's content";
	UStaticMesh* Lamp = LoadObject<UStaticMesh>(nullptr, *(Mod.ContentRoot() + TEXT("Props/SM_Lamp.SM_Lamp")));
	ASSERT_NE(Lamp, nullptr) << "the Mod's asset loads from its Pak";
	UAssetEditorSubsystem* Editors = GEditor->GetEditorSubsystem<UAssetEditorSubsystem>();
	ASSERT_TRUE(Editors->OpenEditorForAsset(Lamp));
	// An open asset editor keeps its asset alive; the engine stand-in's editor holds it weakly.
	TStrongObjectPtr<UStaticMesh> HeldByEditor(Lamp);

	const FString Retained = TEXT("PIE Mod retained: ") + Namespace + TEXT(" (an editor asset, modified package or open map still uses it)");
	const FString Released = TEXT("PIE Mod released: ") + Namespace + TEXT("; the next PIE session can load updated content");
	{
		FScopedLogCapture Log;
		GEditor->EndPlayMap();
		// The release runs on this tick and is no longer scheduled afterwards, but the open asset
		// makes it keep the mount and log the reason.
		Pump();
		EXPECT_FALSE(QuorvelPIEMounts::IsReleaseScheduled());
		EXPECT_TRUE(Log.ContainsMessage(Retained)) << Utf8(FString::Join(Log.GetMessages(), TEXT("\n")));
		EXPECT_FALSE(Log.ContainsMessage(Released));
	}
	EXPECT_TRUE(IsMounted()) << "an open asset editor keeps the mount";

	Editors->CloseAllEditorsForAsset(Lamp);
	// Both the editor and this strong reference must let go, or the asset would still count as in
	// use. Lamp is cleared because the object may be collected next.
	HeldByEditor.Reset();
	Lamp = nullptr;
	{
		FScopedLogCapture Log;
		// There is no Pump here: the release must finish within the broadcast, before a new
		// session could mount anything.
		FEditorDelegates::PreBeginPIE.Broadcast(false);
		EXPECT_TRUE(Log.ContainsMessage(Released)) << Utf8(FString::Join(Log.GetMessages(), TEXT("\n")));
	}
	EXPECT_FALSE(IsMounted()) << "the release before the next session unmounted it";
	EXPECT_TRUE(QuorvelPIEMounts::GetCleanupStates().IsEmpty());
}
