/*
 * Checks what happens when a save record's version differs from the one the caller expects. The
 * fixture saves records through the save subsystem, and the tests load them with another version
 * so that the registered migration has to convert the data. They compare the counter in the
 * result, the calls the migration logged and the record's bytes before and after. The last test
 * covers which migrations may be registered, and that a registration is replaced by a newer one
 * and ends with the Mod's execution scope.
 */
#include "QuorvelSaveSubsystem.h"

#include "BlueprintClassBuilder.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelSaveFixture.h"
#include "QuorvelSaveTestAccess.h"
#include "QuorvelSaveTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"
#include "Saves/QuorvelSaveRecord.h"
#include "TestScope.h"

#include "Engine/GameInstance.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;
using FSaveAccess = FQuorvelSaveTestAccess;
using F = FQuorvelSaveFixture;
namespace Texts = QuorvelSaveTexts;

namespace
{
	// Finds the value by property name through reflection, so the caller needs no C++ type for the
	// save class. The class must have a 32-bit integer property called Counter, since the lookup
	// result is used without a check.
	int32 CounterOf(const USaveGame* Data)
	{
		const FProperty* Counter = Data->GetClass()->FindPropertyByName(TEXT("Counter"));
		return *Counter->ContainerPtrToValuePtr<int32>(const_cast<USaveGame*>(Data));
	}

	class QuorvelSaveMigration : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Migration = NewObject<UQuorvelTestSaveMigration>(Fixture.GameInstance);
			Migration->ResultClass = Fixture.ModSaveClass();
			// The versions lie on both sides of the 3 that the tests ask for. The counter is ten
			// times the version, so slot v2 holds 20 and a loaded value tells which record it came
			// from.
			for (int32 Version : {1, 2, 4})
			{
				FString Error;
				ASSERT_TRUE(Fixture.Saves->SaveModData(F::OwnerGuid, Slot(Version), Version, Fixture.NewData(Version * 10), {}, {}, Error)) << ToUtf8(Error);
			}
		}

		static FString Slot(int32 Version) { return FString::Printf(TEXT("v%d"), Version); }

		// A class a test builds in the other Mod's content goes with the test, after the fixture.
		FTestScope Scope{ETestScope::Packages, *(TEXT("/") + F::PluginName(F::DependencyGuid) + TEXT("/"))};
		FQuorvelSaveFixture Fixture;
		UQuorvelTestSaveMigration* Migration = nullptr;
	};
}

TEST_F(QuorvelSaveMigration, OlderAndNewerRecordsPassThroughOneMigrateCallAndAreNotWrittenBack)
{
	ASSERT_TRUE(Fixture.Saves->RegisterMigration(F::OwnerGuid, Migration));
	for (int32 Version : {1, 2, 4})
	{
		Migration->Calls.Reset();
		// Taken before the load, so that a migrated result written back to the slot would show as
		// a difference.
		const std::vector<uint8> Before = ReadBytes(Fixture.RecordPath(Slot(Version)));
		FString Error;
		USaveGame* Loaded = Fixture.Saves->LoadModData(F::OwnerGuid, Slot(Version), 3, Error);
		ASSERT_NE(Loaded, nullptr) << Version << ": " << ToUtf8(Error);
		// The test migration adds 100: version 1 gives 110, version 2 gives 120 and version 4
		// gives 140.
		EXPECT_EQ(CounterOf(Loaded), Version * 10 + 100) << Version;
		// Exactly one call, straight to the wanted version: a version 1 record logs "1->3" with no
		// stop at 2, and version 4 goes down in the same way.
		EXPECT_EQ(Migration->Calls, TArray<FString>{FString::Printf(TEXT("%d->3"), Version)});
		EXPECT_EQ(ReadBytes(Fixture.RecordPath(Slot(Version))), Before) << "nothing is written back";
	}

	// A record of the expected version needs no migration.
	Migration->Calls.Reset();
	FString Error;
	USaveGame* Loaded = Fixture.Saves->LoadModData(F::OwnerGuid, Slot(2), 2, Error);
	ASSERT_NE(Loaded, nullptr) << ToUtf8(Error);
	// Still the saved 20, without the 100 a migration would add.
	EXPECT_EQ(CounterOf(Loaded), 20);
	EXPECT_TRUE(Migration->Calls.IsEmpty());
}

TEST_F(QuorvelSaveMigration, AMissingFailingOrForeignMigrationLeavesTheRecordAsItWas)
{
	FBlueprintClassBuilder Other(*(TEXT("/") + F::PluginName(F::DependencyGuid) + TEXT("/Saves/BP_Migrated")), USaveGame::StaticClass());
	UClass* OtherModClass = Other.Finish();
	struct FCase
	{
		const char* Name;
		bool bRegister;
		bool bSucceed;
		UClass* ResultClass;
	};
	// The last three cases report success, yet the load must fail: the returned object and its
	// class are checked apart from the migration's own verdict.
	const FCase Cases[] = {
		{"no migration registered", false, true, nullptr},
		{"migration fails", true, false, nullptr},
		{"migration gives no object", true, true, nullptr},
		{"result of another Mod's class", true, true, OtherModClass},
		{"result of a game class the Contract does not publish", true, true, UQuorvelTestForeignSaveGame::StaticClass()},
	};
	for (const FCase& Case : Cases)
	{
		// Removes the previous case's registration, so a case that registers none has none,
		// wherever it stands in the table.
		FSaveAccess::ForgetMigrations(*Fixture.Saves);
		Migration->bSucceed = Case.bSucceed;
		Migration->ResultClass = Case.ResultClass;
		if (Case.bRegister)
		{
			ASSERT_TRUE(Fixture.Saves->RegisterMigration(F::OwnerGuid, Migration));
		}
		const std::vector<uint8> Before = ReadBytes(Fixture.RecordPath(Slot(2)));
		FString Error;
		EXPECT_EQ(Fixture.Saves->LoadModData(F::OwnerGuid, Slot(2), 3, Error), nullptr) << Case.Name;
		// The five causes share one text, so the case name in the output is what tells them apart.
		EXPECT_EQ(Error, Texts::MigrationFailed) << Case.Name;
		EXPECT_EQ(ReadBytes(Fixture.RecordPath(Slot(2))), Before) << Case.Name;
	}
}

TEST_F(QuorvelSaveMigration, MigrationsAreTakenOnlyWhereTheModMaySaveAndEndWithItsScope)
{
	UQuorvelTestSaveMigration* Garbage = NewObject<UQuorvelTestSaveMigration>(Fixture.GameInstance);
	// The pointer is not null but its object is marked for destruction, so a plain null check
	// would let it through.
	Garbage->MarkAsGarbage();
	EXPECT_FALSE(Fixture.Saves->RegisterMigration(F::OwnerGuid, nullptr));
	EXPECT_FALSE(Fixture.Saves->RegisterMigration(F::OwnerGuid, Garbage));
	EXPECT_FALSE(Fixture.Saves->RegisterMigration(FGuid(), Migration));
	// Mounted means that the content is there but the Mod is not running, which is not enough to
	// register.
	FAccess::Registry(*Fixture.Mods).Records[F::DependencyId].Info.State = EQuorvelState::Mounted;
	EXPECT_FALSE(Fixture.Saves->RegisterMigration(F::DependencyGuid, Migration)) << "a Mod that is not active";
	// The refused calls must not leave an entry behind either.
	EXPECT_TRUE(FSaveAccess::Migrations(*Fixture.Saves).IsEmpty());

	ASSERT_TRUE(Fixture.Saves->RegisterMigration(F::OwnerGuid, Migration));
	UQuorvelTestSaveMigration* Replacement = NewObject<UQuorvelTestSaveMigration>(Fixture.GameInstance);
	Replacement->ResultClass = Fixture.ModSaveClass();
	// A second registration for the same Mod succeeds and takes the place of the first.
	ASSERT_TRUE(Fixture.Saves->RegisterMigration(F::OwnerGuid, Replacement));
	EXPECT_EQ(FSaveAccess::Migrations(*Fixture.Saves).FindRef(F::OwnerGuid), Replacement);

	// The entry is gone as soon as Cancel returns; nothing has to be pumped.
	Fixture.Mods->GetModExecutionScope(F::OwnerId)->Cancel();
	EXPECT_FALSE(FSaveAccess::Migrations(*Fixture.Saves).Contains(F::OwnerGuid)) << "the Mod's scope ended";
}
