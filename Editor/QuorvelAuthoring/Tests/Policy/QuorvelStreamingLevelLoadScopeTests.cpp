/*
 * Tests a scope object that puts a world's streamed sub-levels into its level list and, when it
 * ends, takes out the ones it added. The fixture builds a map with three streaming entries, and
 * the test compares GetLevels inside each scope and after it.
 */
#include "Policy/QuorvelStreamingLevelLoadScope.h"
#include "QuorvelProtectionFixture.h"

#include "Engine/Level.h"
#include "Engine/LevelStreaming.h"
#include "Engine/World.h"

#include <gtest/gtest.h>

namespace
{
	// A map streaming two sub-levels of its own and one whose map does not exist.
	class QuorvelStreamingLevelLoadScope : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			World = MakeMap(TEXT("/Game/Maps/Streamed"));
			for (const TCHAR* Name : {TEXT("/Game/Maps/Streamed_A"), TEXT("/Game/Maps/Streamed_B"), TEXT("/Game/Maps/Streamed_Missing")})
			{
				if (!FString(Name).EndsWith(TEXT("Missing")))
				{
					// The third entry gets no map, so the scope has to pass over a sub-level it
					// cannot find and still bring in the other two.
					SubLevels.Add(MakeMap(Name)->PersistentLevel);
				}
				ULevelStreaming* Streaming = NewObject<ULevelStreaming>(World);
				Streaming->SetWorldAssetByPackageName(FName(Name));
				World->AddStreamingLevel(Streaming);
			}
		}

		UWorld* World = nullptr;
		TArray<ULevel*> SubLevels;
	};
}

TEST_F(QuorvelStreamingLevelLoadScope, BringsTheSubLevelsInAndTakesOutOnlyWhatItAdded)
{
	{
		const FQuorvelStreamingLevelLoadScope Scope(World);
		EXPECT_EQ(World->GetLevels(), (TArray<ULevel*>{World->PersistentLevel, SubLevels[0], SubLevels[1]}));
	}
	EXPECT_EQ(World->GetLevels(), TArray<ULevel*>{World->PersistentLevel});

	// One sub-level is now present beforehand. The scope must add only the other, giving three
	// levels with no duplicate, and remove just that one.
	World->AddToWorld(SubLevels[1]);
	{
		const FQuorvelStreamingLevelLoadScope Scope(World);
		EXPECT_EQ(World->GetLevels().Num(), 3);
	}
	EXPECT_EQ(World->GetLevels(), (TArray<ULevel*>{World->PersistentLevel, SubLevels[1]})) << "a level held before the scope stays";

	// A world that streams nothing is left as it is.
	UWorld* Plain = MakeMap(TEXT("/Game/Maps/Plain"));
	{
		const FQuorvelStreamingLevelLoadScope Scope(Plain);
		EXPECT_EQ(Plain->GetLevels(), TArray<ULevel*>{Plain->PersistentLevel});
	}
}
