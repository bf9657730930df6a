#include "Editor/QuorvelPIEMounts.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelPIECleanupState.h"
#include "QuorvelSubsystem.h"

#include "Editor.h"
#include "Engine/GameInstance.h"
#include "UObject/GarbageCollection.h"

namespace
{
	class QuorvelPIEMountsTest : public FQuorvelProtectionFixture
	{
	protected:
		void TearDown() override
		{
			if (GEditor->PlayWorld != nullptr)
			{
				GEditor->EndPlayMap();
			}
			QuorvelPIEMounts::Unregister();
			FQuorvelProtectionFixture::TearDown();
		}

		static void StartPlay()
		{
			ASSERT_TRUE(GEditor->RequestPlaySession(FRequestPlaySessionParams()));
			GEditor->StartQueuedPlaySessionRequest();
			ASSERT_NE(GEditor->PlayWorld, nullptr);
		}
	};
}

TEST_F(QuorvelPIEMountsTest, WithNothingMountedOrCapturedTheReleaseCollectsNothing)
{
	QuorvelPIEMounts::Register();
	QuorvelPIEMounts::Register();
	ASSERT_TRUE(QuorvelPIEMounts::IsRegistered());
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

	FEditorDelegates::PrePIEEnded.Broadcast(false);
	ASSERT_EQ(QuorvelPIEMounts::GetCleanupStates().Num(), 1);
	FEditorDelegates::EndPIE.Broadcast(false);
	EXPECT_TRUE(QuorvelPIEMounts::IsReleaseScheduled());
	Pump();
	EXPECT_TRUE(QuorvelPIEMounts::IsReleaseScheduled()) << "the play world is still there";
	EXPECT_EQ(QuorvelPIEMounts::GetCleanupStates().Num(), 1);

	QuorvelPIEMounts::Unregister();
	QuorvelPIEMounts::Register();
	GEditor->EndPlayMap();
	EXPECT_FALSE(QuorvelPIEMounts::IsAnyPlayWorldAlive());
	ASSERT_EQ(QuorvelPIEMounts::GetCleanupStates().Num(), 1) << "captured again before the worlds went";
	FEditorDelegates::EndPIE.Broadcast(false);
	const int32 Ended = GetNumGarbageCollections();
	Pump();
	Pump();
	EXPECT_FALSE(QuorvelPIEMounts::IsReleaseScheduled());
	EXPECT_TRUE(QuorvelPIEMounts::GetCleanupStates().IsEmpty()) << "a state with nothing left to undo is dropped";
	EXPECT_EQ(GetNumGarbageCollections() - Ended, 3) << "one release: its three collections";
}
