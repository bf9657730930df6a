/*
 * Checks how Mod packages are found, judged and registered, and how a background task then
 * prepares them, by writing small packages into a scratch project and comparing the outcome with
 * tables of expected values. Tests of the reading step call DiscoverMetadata, which works on the
 * fixture's own Status and Registry; tests of the start-up call DiscoverMods on a subsystem, whose
 * separate state is reached through FAccess. Both sides share the Contract, the Mods folder and
 * the global settings, but a player choice put in one registry does not reach the other. In step
 * mode DiscoverMods only queues the preparation, so a test has to pump before it reads results.
 * SetUp changes process-wide state that TearDown puts back, and looping tests clear what the
 * previous case left.
 */
#include "Lifecycle/QuorvelDiscovery.h"

#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "HAL/Event.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformProcess.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/EngineVersion.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "QuorvelArchive.h"
#include "QuorvelCacheFixture.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelVerifiedCache.h"
#include "Packages/QuorvelPreparationLock.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
	using FAccess = FQuorvelSubsystemTestAccess;
	namespace Msg = QuorvelDiscoveryMessages;

	// Serves both as the engine version the process pretends to run and as the one written into
	// Contract and packages. The two have to stay equal, or packages are refused with the QV1101
	// mismatch error.
	const TCHAR* const RunningEngine = TEXT("5.0.3-20979098+++UE5+Release-5.0");

	std::string Str(const FString& Text)
	{
		return ToUtf8(Text);
	}

	// 32 upper-case hexadecimal digits that differ per Mod number.
	std::string GuidDigits(int Number)
	{
		// 32 digits and the terminating zero: 8 come from the number, 24 are fixed.
		char Buffer[33];
		// Number 0 gives "00000001" followed by the fixed digits. The number sits zero-padded at
		// the front, so sorting the texts also sorts the Mods by number, which the expected lists
		// rely on.
		std::snprintf(Buffer, sizeof(Buffer), "%08X0123456789ABCDEF01234567", Number + 1);
		return Buffer;
	}

	std::string LowerCase(std::string Text)
	{
		for (char& Char : Text)
		{
			// std::tolower is undefined for negative values, which a plain char can hold, hence
			// the detour through unsigned char.
			Char = static_cast<char>(std::tolower(static_cast<unsigned char>(Char)));
		}
		return Text;
	}

	// The id carries the same digits as the guid, but in lower case; the workspace test shows that
	// an id with upper-case letters is refused.
	std::string ModIdOf(int Number)
	{
		return "mod." + LowerCase(GuidDigits(Number));
	}

	FString ModId(int Number)
	{
		return FString(UTF8_TO_TCHAR(ModIdOf(Number).c_str()));
	}

	// Gives a project fixture the identity of Mod Number and makes it fit the test game.
	void SetIdentity(FQuorvelManifestFixture& Project, int Number)
	{
		// Guid, namespace, id and entry class all come from one set of digits, so the fields agree
		// with each other. A test that overrides one of them afterwards breaks that agreement on
		// purpose.
		const std::string Digits = GuidDigits(Number);
		Project.Set("guid", Quoted(Digits))
			.Set("namespace", Quoted("QV_" + Digits))
			.Set("id", Quoted(ModIdOf(Number)))
			.Set("entryClass", Quoted("/QV_" + Digits + "/Blueprints/BP_Entry.BP_Entry_C"))
			.Set("engineVersion", Quoted(ToUtf8(RunningEngine)));
	}

	FQuorvelManifestFixture Project(int Number)
	{
		FQuorvelManifestFixture Fixture = FQuorvelManifestFixture::SourceProject();
		SetIdentity(Fixture, Number);
		return Fixture;
	}

	// A game with a Contract that the fixture projects fit, its own project and saved folders, the
	// settings and command line it needs, a discovery over a status and registry of its own, and one
	// bare Mod subsystem for the start-up. Background tasks wait for the test pump.
	class QuorvelDiscovery : public ::testing::Test
	{
	public:
		void SetUp() override
		{
			// The process-wide values are saved before the first assertion and before anything is
			// changed, so that TearDown has real values to restore.
			OldProjectDir = FPaths::ProjectDir();
			OldCommandLine = FCommandLine::Get();
			OldEngineVersion = FEngineVersion::Current();
			OldMode = FAsyncTaskRunner::GetMode();
			FEngineVersion Running;
			ASSERT_TRUE(FEngineVersion::Parse(RunningEngine, Running));
			FEngineVersion::SetCurrent(Running);
			// Every path derived from the project folder, such as Mods and the saved metadata, now
			// lies below the cache fixture's root and stays out of the real project.
			FPaths::SetProjectDir(Cache.Root() / TEXT("Project/"));
			FCommandLine::Set(TEXT(""));
			// In step mode a background task stays queued until the pump or RunPendingStepTasks
			// runs it, which lets a test look at the state between the start of a preparation and
			// its work.
			FAsyncTaskRunner::SetMode(EAsyncTaskMode::Step);

			// The settings object is the class default and is shared by the whole process, so each
			// value touched here has its counterpart in TearDown.
			UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
			OldMaxMods = Settings->MaxMods;
			OldNewModsEnabled = Settings->bEnableNewModsByDefault;
			OldAllowUnsigned = Settings->bAllowUnsignedMods;
			OldOverridePackages = Settings->AllowedOverridePackages;
			Settings->AllowedOverridePackages = FQuorvelManifestFixture::OverridePolicy();
			Settings->MaxMods = 64;
			Settings->bEnableNewModsByDefault = true;
			// With unsigned Mods refused, the packages from WritePackage can still be discovered,
			// but their preparation fails. The preparation tests count on that for Mod 1.
			Settings->bAllowUnsignedMods = false;

			Contract = NewObject<UQuorvelContract>();
			Contract->GameId = TEXT("sample.game");
			Contract->EngineVersion = RunningEngine;
			Contract->CookProfile = TEXT("WindowsClient");
			Contract->ContractId = FString::ChrN(64, TEXT('c'));
			Contract->ApiVersion = 3;
			// The fixture is no UObject, so its raw pointers do not keep anything alive. Rooting
			// is what lets Contract and Sub survive the CollectGarbage call in the ticker test.
			Contract->AddToRoot();
			Sub = NewObject<UQuorvelSubsystem>();
			Sub->AddToRoot();
			// The subsystem gets the same Contract but keeps its own status and registry.
			// Discovery below is bound to the fixture's members instead, so the two can be checked
			// apart from each other.
			FAccess::Status(*Sub).Contract = Contract;
			Status.Contract = Contract;
			// The callback counts how often discovery tells its listeners. Status and Registry are
			// used in place: tests change them after this line and the next discovery sees the
			// change.
			Discovery = MakeUnique<FQuorvelDiscovery>(Status, Registry, [this]() { ++Notified; });
			ModsDir = FPaths::ProjectDir() / TEXT("Mods");
			IFileManager::Get().MakeDirectory(*ModsDir, true);
		}

		void TearDown() override
		{
			// A ticker left by a start-up is removed first, then queued tasks run while step mode
			// is still on, and only then are the objects released. Otherwise work begun by this
			// test could run during the next one.
			FTSTicker::GetCoreTicker().RemoveTicker(FAccess::Startup(*Sub).TickerHandle);
			FAsyncTaskRunner::RunPendingStepTasks();
			Sub->RemoveFromRoot();
			Contract->RemoveFromRoot();
			UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
			Settings->MaxMods = OldMaxMods;
			Settings->bEnableNewModsByDefault = OldNewModsEnabled;
			Settings->bAllowUnsignedMods = OldAllowUnsigned;
			Settings->AllowedOverridePackages = OldOverridePackages;
			FAsyncTaskRunner::SetMode(OldMode);
			FCommandLine::Set(*OldCommandLine);
			FEngineVersion::SetCurrent(OldEngineVersion);
			FPaths::SetProjectDir(OldProjectDir);
		}

		// Writes a package holding only the project file (and a cover when given).
		FString WritePackage(const TCHAR* FileName, const FQuorvelManifestFixture& ProjectFile, const std::string& Cover = {}) const
		{
			// The package has a project but no cooked runtime and no signature, which is enough
			// for discovery and too little for preparation. Writing to an existing name replaces
			// the package; the returned path is the one the metadata folder is derived from.
			FQuorvelPackageBuilder Builder;
			Builder.AddSource("project.json", ProjectFile.Text());
			if (!Cover.empty())
			{
				Builder.AddSource("cover.png", Cover);
			}
			const FString Path = ModsDir / FileName;
			Builder.Write(Path);
			return Path;
		}

		// A fresh Mods folder for the preparation task: the cache package "A.umod" prepares; Mod 1
		// ("B.umod") has no cooked runtime and is unsigned, which a game refuses; Mod 2 is disabled
		// and Mod 3 is refused by discovery, so neither is handed to the task. Items run in id order:
		// Mod 1 first. The start-up state is reset.
		void WritePreparationPackages()
		{
			FQuorvelCachePackage Prepared;
			// Project and runtime each carry an engine version of their own, so both are moved to
			// the version this fixture runs.
			Prepared.Project.Set("engineVersion", Quoted(ToUtf8(RunningEngine)));
			Prepared.Runtime.Set("engineVersion", Quoted(ToUtf8(RunningEngine)));
			// Its dependency is not installed here, which the load order would refuse.
			Prepared.Project.Set("dependencies", "[]");
			Prepared.Runtime.Set("dependencies", "[]");
			// Packages of an earlier case must go, or they would add to the two items the tests
			// expect.
			std::filesystem::remove_all(ToUtf8(ModsDir));
			IFileManager::Get().MakeDirectory(*ModsDir, true);
			Prepared.Write(ModsDir / TEXT("A.umod"));
			WritePackage(TEXT("B.umod"), Project(1));
			WritePackage(TEXT("C.umod"), Project(2));
			WritePackage(TEXT("D.umod"), Project(3).Set("gameId", Quoted("other.game")));
			// Set on the subsystem's registry, because these packages are read through
			// DiscoverMods and not through the fixture's Discovery.
			FAccess::Registry(*Sub).DisabledModIds = {ModId(2)};
			// DiscoverMods refuses to start while a preparation is in place, and a start-up
			// already at Ready would only mark restarts. Removing the old ticker and resetting
			// both fields lets each case start afresh.
			FTSTicker::GetCoreTicker().RemoveTicker(FAccess::Startup(*Sub).TickerHandle);
			FAccess::Startup(*Sub).Preparation.Reset();
			FAccess::Startup(*Sub).Progress = FQuorvelStartupProgress();
		}

		// What the fixture's discovery read.
		FQuorvelModRecord* Record(const FString& Id) { return Registry.Records.Find(Id); }
		TArray<FQuorvelInfo>& Rejected() { return Registry.RejectedPackages; }

		// Returns the ids in the registry's own order, unsorted. A test that expects several Mods
		// has to sort the list before it compares.
		std::vector<std::string> Registered()
		{
			std::vector<std::string> Ids;
			for (const TPair<FString, FQuorvelModRecord>& Entry : Registry.Records)
			{
				Ids.push_back(Str(Entry.Key));
			}
			return Ids;
		}

		// Joins file name, display name and error into one text per package, so a single
		// comparison checks all three and the order of the list as well.
		std::vector<std::string> RejectedLines()
		{
			std::vector<std::string> Lines;
			for (const FQuorvelInfo& Info : Rejected())
			{
				Lines.push_back(Str(Info.FileName) + " | " + Str(Info.Name) + " | " + Str(Info.Error));
			}
			return Lines;
		}

		FQuorvelCacheScope Cache;
		UQuorvelContract* Contract = nullptr;
		UQuorvelSubsystem* Sub = nullptr;
		FQuorvelSubsystemStatus Status;
		FQuorvelModRegistry Registry;
		int32 Notified = 0;
		// Declared after Status, Registry and Notified, so it is destroyed before the members it
		// works on.
		TUniquePtr<FQuorvelDiscovery> Discovery;
		FString ModsDir;

	private:
		FString OldProjectDir;
		FString OldCommandLine;
		FEngineVersion OldEngineVersion;
		EAsyncTaskMode OldMode = EAsyncTaskMode::Threads;
		int32 OldMaxMods = 0;
		bool OldNewModsEnabled = false;
		bool OldAllowUnsigned = false;
		TArray<FString> OldOverridePackages;
	};

	// Calls Action when a file whose name ends with Suffix is opened for reading.
	class FScopedOpenHook
	{
	public:
		// Builds a layer over the platform file that is on top at this moment and puts it above
		// that one. From then on opens made through the platform file manager pass through the
		// layer, on whichever thread makes them.
		FScopedOpenHook(const FString& Suffix, std::function<void()> Action)
			: Layer(FPlatformFileManager::Get().GetPlatformFile(), Suffix, MoveTemp(Action))
		{
			FPlatformFileManager::Get().SetPlatformFile(Layer);
		}
		// The layer is a member of this object, so it has to leave the chain before its memory
		// goes.
		~FScopedOpenHook() { FPlatformFileManager::Get().RemovePlatformFile(&Layer); }

	private:
		class FLayer : public FPhysicalPlatformFile
		{
		public:
			FLayer(IPlatformFile& InLower, const FString& InSuffix, std::function<void()> InAction)
				: Lower(&InLower), Suffix(InSuffix), Action(MoveTemp(InAction))
			{
			}
			// The manager walks the chain through these two methods, and uses the setter to close
			// the gap when a layer is taken out.
			IPlatformFile* GetLowerLevel() override { return Lower; }
			void SetLowerLevel(IPlatformFile* NewLowerLevel) override { Lower = NewLowerLevel; }
			const TCHAR* GetName() const override { return TEXT("OpenHook"); }
			IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite) override
			{
				// The comparison is case-sensitive and looks only at the end of the path, so a
				// bare file name such as "B.umod" matches in whatever folder it lies.
				if (FString(Filename).EndsWith(Suffix, ESearchCase::CaseSensitive))
				{
					// Runs before the file is opened, and again on every later matching open, so
					// an action has to bear being repeated.
					Action();
				}
				return Lower->OpenRead(Filename, bAllowWrite);
			}

		private:
			IPlatformFile* Lower;
			FString Suffix;
			std::function<void()> Action;
		};
		FLayer Layer;
	};
}

TEST_F(QuorvelDiscovery, ReadsOnlyTheFirstNamesWithinTheArchiveLimit)
{
	// The expected counts follow from a limit of twice MaxMods, where values below one count as
	// one: 0 and -4 allow 2 archives, 2 allows 4.
	struct FCase
	{
		const char* Name;
		int32 MaxMods;
		int Packages;
		int Registered;
	};
	const FCase Cases[] = {
		{"zero counts as one", 0, 3, 2},
		{"negative counts as one", -4, 3, 2},
		{"at the limit", 2, 4, 4},
		{"one over the limit", 2, 5, 4},
	};
	// Case-insensitive name order: "a0", "B1", "c2", "D3", "e4".
	const TCHAR* const Names[] = {TEXT("c2.umod"), TEXT("a0.umod"), TEXT("e4.umod"), TEXT("B1.umod"), TEXT("D3.umod")};
	// Gives the sorted position of the entry at the same index in Names: "c2" is third, so 2, and
	// "a0" is first, so 0. The position doubles as Mod number, which makes the expected Mods
	// simply 0 up to the count.
	const int NameOrder[] = {2, 0, 4, 1, 3};
	for (const FCase& Case : Cases)
	{
		IFileManager::Get().DeleteDirectory(*ModsDir, false, true);
		IFileManager::Get().MakeDirectory(*ModsDir, true);
		GetMutableDefault<UQuorvelSettings>()->MaxMods = Case.MaxMods;
		Status.LastError.Empty();
		for (int Index = 0; Index < 5; ++Index)
		{
			// Picks the first names in sorted order but writes them in the order of the table.
			// With three packages the files are written as c2, a0, B1, yet the limit of two must
			// keep a0 and B1.
			if (NameOrder[Index] < Case.Packages)
			{
				WritePackage(Names[Index], Project(NameOrder[Index]));
			}
		}
		// Never read, never counted.
		WriteBytes(ModsDir / TEXT(".hidden.umod"), {'x'});

		const bool bAccepted = Discovery->DiscoverMetadata();

		// With 5 packages and 4 registered one file was left out, so discovery reports failure
		// although the first four are usable. With 4 and 4 it succeeds.
		const bool bOverLimit = Case.Packages > Case.Registered;
		EXPECT_EQ(bAccepted, !bOverLimit) << Case.Name;
		EXPECT_EQ(Str(Status.LastError), bOverLimit ? Str(Msg::TooManyMods) : "") << Case.Name;
		std::vector<std::string> Expected;
		for (int Number = 0; Number < Case.Registered; ++Number)
		{
			Expected.push_back(ModIdOf(Number));
		}
		std::vector<std::string> Actual = Registered();
		// Registry order is not part of what is checked here. Text order equals number order
		// because the ids start with the zero-padded number.
		std::sort(Actual.begin(), Actual.end());
		EXPECT_EQ(Actual, Expected) << Case.Name;
		// Files beyond the limit are reported through LastError alone and do not show up as
		// refused packages.
		EXPECT_TRUE(Rejected().IsEmpty()) << Case.Name;
	}
}

TEST_F(QuorvelDiscovery, ListsRefusedPackagesWithTheirReasonAndKeepsTheOthers)
{
	WritePackage(TEXT("Good.umod"), Project(0));
	// A well-formed archive without project.json, so it fails later than NotZip does and with
	// another reason.
	FQuorvelPackageBuilder().AddSource("Content/Weapon.uasset", "asset").Write(ModsDir / TEXT("NoProject.umod"));
	// 64 equal bytes hold no zip end record, so the archive reader gives up before it looks for
	// any entry.
	WriteBytes(ModsDir / TEXT("NotZip.umod"), std::vector<uint8>(64, 'z'));
	WritePackage(TEXT("OtherGame.umod"), Project(1).Set("gameId", Quoted("other.game")));
	WritePackage(TEXT("OldProject.umod"), Project(2).Set("formatVersion", "5"));

	// One refused package is enough for a false result, yet the good package is registered all the
	// same.
	EXPECT_FALSE(Discovery->DiscoverMetadata());

	EXPECT_EQ(Registered(), std::vector<std::string>{ModIdOf(0)});
	const std::vector<std::string> Expected = {
		"NoProject.umod | NoProject | " + Str(Msg::OldFormat),
		"NotZip.umod | NotZip | " + Str(QuorvelArchiveMessages::EndRecordMissing),
		"OldProject.umod | OldProject | QV1007: invalid single-file .umod author project; old packages must be recreated",
		"OtherGame.umod | Arena Tweaks | QV1101: game/engine/cook profile mismatch",
	};
	// The refused packages come in file name order. The first three show the file's base name,
	// since no usable project was read from them, while OtherGame was parsed before it was refused
	// and shows its project name.
	EXPECT_EQ(RejectedLines(), Expected);
	for (const FQuorvelInfo& Info : Rejected())
	{
		EXPECT_EQ(Info.State, EQuorvelState::Failed) << Str(Info.FileName);
	}
	// OtherGame.umod is last in name order and holds Mod 1, so its id could be read before the
	// mismatch was found.
	EXPECT_EQ(Str(Rejected().Last().Id), ModIdOf(1)) << "what the reader filled stays on the display record";
}

TEST_F(QuorvelDiscovery, WorksOnlyOnTheStateItIsGiven)
{
	WritePackage(TEXT("Good.umod"), Project(0));
	WriteBytes(ModsDir / TEXT("NotZip.umod"), std::vector<uint8>(64, 'z'));
	// Taken away after Discovery was built, which also shows that the Contract is looked up at
	// each run and not kept from construction.
	Status.Contract = nullptr;

	// Without a Contract nothing is read and nobody hears of it.
	EXPECT_FALSE(Discovery->DiscoverMetadata());
	EXPECT_EQ(Str(Status.LastError), Str(Msg::NoContract));
	EXPECT_EQ(Notified, 0);
	EXPECT_TRUE(Registry.Records.IsEmpty());

	// The same Discovery object recovers once the Contract is back; the failed run leaves nothing
	// behind that would block it.
	Status.Contract = Contract;
	Status.LastError.Empty();
	EXPECT_FALSE(Discovery->DiscoverMetadata()) << "a refused package fails the discovery";
	EXPECT_EQ(Notified, 1) << "the listeners hear of the folder once it was read";
	TArray<FString> Ids;
	Registry.Records.GetKeys(Ids);
	ASSERT_EQ(Ids.Num(), 1);
	EXPECT_EQ(Str(Ids[0]), ModIdOf(0));
	ASSERT_EQ(Registry.RejectedPackages.Num(), 1);
	EXPECT_EQ(Str(Registry.RejectedPackages[0].FileName), "NotZip.umod");
	// Discovery must write only to the registry handed to it, so the subsystem's own registry has
	// to remain empty.
	EXPECT_TRUE(FAccess::Registry(*Sub).Records.IsEmpty()) << "the fixture's subsystem is left alone";
	EXPECT_TRUE(FAccess::Registry(*Sub).RejectedPackages.IsEmpty());
}

TEST_F(QuorvelDiscovery, WritesMetadataAndCoverAndIgnoresACoverThatCannotBeExtracted)
{
	// The hex escape ends at 0x89 because "P" is no hexadecimal digit. The text is no real image,
	// so the test passes only if the cover is copied as plain bytes.
	const std::string CoverBytes = "\x89PNG cover";
	const FString GoodPath = WritePackage(TEXT("Good.umod"), Project(0), CoverBytes);
	FQuorvelPackageBuilder Broken;
	Broken.AddSource("project.json", Project(1).Text()).AddSource("cover.png", CoverBytes);
	FQuorvelZipImage Image = Broken.Build();
	// Entry 0 is project.json and entry 1 the cover, in the order they were added. Changing the
	// checksum in the central directory spoils the cover alone, and the project stays readable.
	Image.PutU32(Image.Entries[1].CentralHeaderOffset + FQuorvelZipImage::CentralCrc, 0x12345678);
	WriteBytes(ModsDir / TEXT("BrokenCover.umod"), Image.Bytes);
	// Has to exist before discovery runs, as it is there to catch the message logged during that
	// run.
	FScopedLogCapture Log;

	EXPECT_TRUE(Discovery->DiscoverMetadata());

	EXPECT_TRUE(Log.ContainsMessage(FString(TEXT("Mod cover ignored: ")) + QuorvelArchiveMessages::EntryCorrupt + TEXT("cover.png")));

	const FQuorvelModRecord* Good = Record(ModId(0));
	ASSERT_NE(Good, nullptr);
	// The folder is named after the hash of the package's path and not of its content, so a
	// package keeps its metadata folder when the file at that path is replaced.
	const FString MetadataDir = FPaths::ProjectSavedDir() / TEXT("Quorvel/Metadata") / QuorvelFiles::Sha256Text(GoodPath);
	EXPECT_EQ(Str(Good->ContentDir), Str(MetadataDir));
	EXPECT_EQ(Str(Good->ArchivePath), Str(GoodPath));
	EXPECT_EQ(Str(Good->Info.CoverPath), Str(MetadataDir / TEXT("cover.png")));
	// Comparing bytes proves that the path on the record points to a file extracted in full, and
	// not merely that a path was filled in.
	EXPECT_EQ(ReadBytes(Good->Info.CoverPath), ToBytes(CoverBytes));
	EXPECT_EQ(ReadBytes(MetadataDir / TEXT("project.json")), ToBytes(Project(0).Text()));
	EXPECT_EQ(Str(Good->Info.FileName), "Good.umod");
	EXPECT_EQ(Str(Good->Info.Name), "Arena Tweaks");
	EXPECT_EQ(Str(Good->Info.AuthorName), "Ada Author");
	EXPECT_EQ(Str(Good->Info.Version), "1.2.3");
	EXPECT_EQ(Str(Good->Info.PluginName), "QV_" + GuidDigits(0));
	EXPECT_TRUE(Good->Info.bHasSourceProject && Good->Info.bUsingSourceProject && Good->Info.bEditableSource);
	EXPECT_FALSE(Good->bWorkspaceMod);

	const FQuorvelModRecord* NoCover = Record(ModId(1));
	ASSERT_NE(NoCover, nullptr);
	// An empty path tells that there is no cover to show. The Mod itself is accepted, and
	// discovery as a whole still returned true.
	EXPECT_TRUE(NoCover->Info.CoverPath.IsEmpty());
	EXPECT_TRUE(Rejected().IsEmpty());
}

TEST_F(QuorvelDiscovery, KeepsTheFirstFileOfEachModIdAndRefusesTheOthers)
{
	WritePackage(TEXT("b-copy.umod"), Project(0).Set("name", Quoted("Copy B")));
	// Written second but first in name order, so it wins by its name and not by when it was
	// written.
	WritePackage(TEXT("A-first.umod"), Project(0).Set("name", Quoted("First")));
	WritePackage(TEXT("c-copy.umod"), Project(0).Set("name", Quoted("Copy C")));

	EXPECT_FALSE(Discovery->DiscoverMetadata());

	// The map must hold exactly one record for the id; the assertion also guards the lookup on the
	// next line, which uses the pointer without a check.
	ASSERT_EQ(Registered(), std::vector<std::string>{ModIdOf(0)});
	EXPECT_EQ(Str(Record(ModId(0))->Info.FileName), "A-first.umod");
	const std::vector<std::string> Expected = {
		"b-copy.umod | Copy B | " + Str(Msg::Duplicate),
		"c-copy.umod | Copy C | " + Str(Msg::Duplicate),
	};
	EXPECT_EQ(RejectedLines(), Expected);
}

TEST_F(QuorvelDiscovery, PlayerChoicesDecideEnabledAndPendingRemoval)
{
	// The first three flags are the player's lists and the default, then comes the pending
	// removal, and the last is the expected result. The enabled list is asked first, then the
	// disabled list, and the default decides only when the id is in neither.
	struct FCase
	{
		const char* Name;
		bool bInEnabled;
		bool bInDisabled;
		bool bNewEnabled;
		bool bPending;
		bool bEnabled;
	};
	// Chosen states are paired with the opposite default, so that a result taken from the default
	// would fail. The pending case also lists the Mod as disabled, which is why it ends up
	// disabled.
	const FCase Cases[] = {
		{"new Mod, enabled by default", false, false, true, false, true},
		{"new Mod, disabled by default", false, false, false, false, false},
		{"chosen enabled", true, false, false, false, true},
		{"chosen disabled", false, true, true, false, false},
		{"listed in both: enabled wins", true, true, false, false, true},
		{"pending removal", false, true, true, true, false},
	};
	WritePackage(TEXT("Mod.umod"), Project(0));
	for (const FCase& Case : Cases)
	{
		// Cases share one registry and one settings object, so the default and all three lists are
		// set again each time; the record itself is rebuilt by the discovery below.
		GetMutableDefault<UQuorvelSettings>()->bEnableNewModsByDefault = Case.bNewEnabled;
		Registry.EnabledModIds.Reset();
		Registry.DisabledModIds.Reset();
		Registry.PendingRemovalModIds.Reset();
		// The choices are kept as written; ids compare without regard to case.
		const FString Chosen = ModId(0).ToUpper();
		if (Case.bInEnabled)
		{
			Registry.EnabledModIds.Add(Chosen);
		}
		if (Case.bInDisabled)
		{
			Registry.DisabledModIds.Add(Chosen);
		}
		if (Case.bPending)
		{
			Registry.PendingRemovalModIds.Add(Chosen);
		}

		EXPECT_TRUE(Discovery->DiscoverMetadata()) << Case.Name;

		const FQuorvelModRecord* Mod = Record(ModId(0));
		ASSERT_NE(Mod, nullptr) << Case.Name;
		EXPECT_EQ(Mod->Info.bEnabled, Case.bEnabled) << Case.Name;
		EXPECT_EQ(Mod->Info.State, Case.bEnabled ? EQuorvelState::Discovered : EQuorvelState::Disabled) << Case.Name;
		EXPECT_EQ(Mod->Info.bPendingRemoval, Case.bPending) << Case.Name;
		// A pending removal takes effect only after a restart, so the two flags go together here.
		EXPECT_EQ(Mod->Info.bRestartRequired, Case.bPending) << Case.Name;
	}
}

TEST_F(QuorvelDiscovery, EnablesRequiredDependenciesForThisStartOnly)
{
	// Root needs A (in range), B (optional), C (out of range), D (failed) and E (missing); A needs
	// F, so the walk goes on from A.
	struct FMod
	{
		const TCHAR* Id;
		const TCHAR* Version;
		EQuorvelState State;
		bool bEnabledAfter;
		EQuorvelState StateAfter;
	};
	// Columns are the id, version and state before the walk, then the enabled flag and state
	// expected after it.
	const FMod Mods[] = {
		{TEXT("mod.root"), TEXT("1.0.0"), EQuorvelState::Discovered, true, EQuorvelState::Discovered},
		{TEXT("mod.a"), TEXT("1.4.0"), EQuorvelState::Disabled, true, EQuorvelState::Discovered},
		{TEXT("mod.b"), TEXT("1.0.0"), EQuorvelState::Disabled, false, EQuorvelState::Disabled},
		{TEXT("mod.c"), TEXT("2.0.0"), EQuorvelState::Disabled, false, EQuorvelState::Disabled},
		{TEXT("mod.d"), TEXT("1.0.0"), EQuorvelState::Failed, false, EQuorvelState::Failed},
		{TEXT("mod.f"), TEXT("3.1.0"), EQuorvelState::Disabled, true, EQuorvelState::Discovered},
	};
	TMap<FString, FQuorvelModRecord>& Records = Registry.Records;
	for (const FMod& Mod : Mods)
	{
		// The reference is good only until the next Add, which may move the map's storage. That is
		// why the manifests are looked up again after the loop, when no more records are added.
		FQuorvelModRecord& Record = Records.Add(Mod.Id);
		Record.Manifest.Id = Mod.Id;
		Record.Manifest.Version = Mod.Version;
		Record.Info.Id = Mod.Id;
		Record.Info.State = Mod.State;
		Record.Info.bEnabled = Mod.State == EQuorvelState::Discovered;
	}
	FQuorvelManifest& Root = Records[TEXT("mod.root")].Manifest;
	// All ranges are ^1.0.0, which means at least 1.0.0 and below 2.0.0: mod.a at 1.4.0 fits,
	// mod.c at 2.0.0 does not. mod.e has no record at all.
	Root.Dependencies = {{TEXT("mod.a"), TEXT("^1.0.0")}, {TEXT("mod.b"), TEXT("^1.0.0")}, {TEXT("mod.c"), TEXT("^1.0.0")},
		{TEXT("mod.d"), TEXT("^1.0.0")}, {TEXT("mod.e"), TEXT("^1.0.0")}};
	// mod.b fits its range too, so only its listing as optional keeps it disabled.
	Root.OptionalDependencies = {TEXT("mod.b")};
	// The upper-case id has to find the record "mod.f", which shows that dependency ids are
	// matched without regard to case. Version 3.1.0 satisfies the range.
	Records[TEXT("mod.a")].Manifest.Dependencies = {{TEXT("MOD.F"), TEXT(">=3.0.0")}};
	// Both Mods are switched off by the player's saved choice, and yet the walk enables them; the
	// lists themselves must not change.
	Registry.DisabledModIds = {TEXT("mod.a"), TEXT("mod.f")};

	TSet<FString> Visited;
	Registry.EnableRequiredDependencies(TEXT("mod.root"), Visited);

	for (const FMod& Mod : Mods)
	{
		const FQuorvelModRecord& Record = Records[Mod.Id];
		EXPECT_EQ(Record.Info.bEnabled, Mod.bEnabledAfter) << Str(Mod.Id);
		EXPECT_EQ(Record.Info.State, Mod.StateAfter) << Str(Mod.Id);
	}
	// Looking for a missing dependency must not create an empty record for it.
	EXPECT_FALSE(Records.Contains(TEXT("mod.e")));
	EXPECT_EQ(Registry.DisabledModIds.Num(), 2) << "saved choices stay as they were";
	EXPECT_TRUE(Registry.EnabledModIds.IsEmpty());
}

TEST_F(QuorvelDiscovery, WorkspaceModReplacesTheModsFolder)
{
	// Must not turn up while the command line names a workspace, and has to be found again at the
	// end when the named file is missing.
	WritePackage(TEXT("Installed.umod"), Project(5));
	const FString Workspace = Cache.Root() / TEXT("Workspace");
	const FString ProjectFile = Workspace / TEXT("Mod.qvelproject");
	const std::string Digits = GuidDigits(7);
	// Each raw string ends at the first parenthesis followed by a quote, so the digits are spliced
	// in between. The result is one JSON object whose pluginName is "QV_" and the 32 digits.
	const std::string GoodProject = R"({"id": "mod.workspace", "pluginName": "QV_)" + Digits + R"(", "name": "Work"})";
	const std::string GoodTemplate = R"({"entryClass": "/QV_)" + Digits + R"(/BP_Entry.BP_Entry_C"})";
	const std::string TranslationProject = R"({"id": "mod.workspace", "pluginName": "QV_)" + Digits
		+ R"(", "name": "Work", "modType": "translation", "localizationPatches": [{"culture": "fr", "payloadPath": "Translations/fr.json"}], "localizationDefaultCulture": "fr"})";
	FString MissingTemplateError;
	{
		// Reads the template while it does not exist, to get the file reader's own error for this
		// very path. The case without a template then expects that text instead of a copy of it.
		TSharedPtr<FJsonObject> Unused;
		(void)QuorvelFiles::ReadJson(Workspace / TEXT("manifest.template.json"), 1024 * 1024, Unused, MissingTemplateError);
	}
	struct FCase
	{
		const char* Name;
		std::string ProjectText;
		std::string TemplateText;
		std::string Error;
	};
	const std::string Invalid = Str(Msg::InvalidWorkspace);
	// An empty template text means that no template file is written, whereas "{}" writes one
	// without an entry class. The two fail with different errors. An empty error marks a case that
	// must be accepted.
	const FCase Cases[] = {
		{"content Mod", GoodProject, GoodTemplate, ""},
		{"translation Mod needs no entry class", TranslationProject, "{}", ""},
		{"no template", GoodProject, "", Str(MissingTemplateError)},
		{"unknown Mod type", R"({"modType": "map", "id": "mod.workspace"})", GoodTemplate, "QV2506: unknown Mod type"},
		{"no id", R"({"pluginName": "QV_)" + Digits + R"(", "name": "Work"})", GoodTemplate, Invalid},
		{"id is a number", R"({"id": 7, "pluginName": "QV_)" + Digits + R"(", "name": "Work"})", GoodTemplate, Invalid},
		{"invalid id", R"({"id": "Mod.Upper", "pluginName": "QV_)" + Digits + R"(", "name": "Work"})", GoodTemplate, Invalid},
		{"invalid plugin name", R"({"id": "mod.workspace", "pluginName": "Plugin", "name": "Work"})", GoodTemplate, Invalid},
		{"no name", R"({"id": "mod.workspace", "pluginName": "QV_)" + Digits + R"("})", GoodTemplate, Invalid},
		{"no entry class", GoodProject, "{}", Invalid},
	};
	// Stays set for the whole loop: each case changes the files in the workspace and not the
	// switch.
	FCommandLine::Set(*(FString(TEXT("-game -QuorvelProject=")) + ProjectFile));
	for (const FCase& Case : Cases)
	{
		// Clears the template of the case before, or "no template" would find the old one and pass
		// the wrong check.
		IFileManager::Get().DeleteDirectory(*Workspace, false, true);
		IFileManager::Get().MakeDirectory(*Workspace, true);
		WriteBytes(ProjectFile, ToBytes(Case.ProjectText));
		if (!Case.TemplateText.empty())
		{
			WriteBytes(Workspace / TEXT("manifest.template.json"), ToBytes(Case.TemplateText));
		}
		Status.LastError.Empty();

		const bool bAccepted = Discovery->DiscoverMetadata();

		EXPECT_EQ(bAccepted, Case.Error.empty()) << Case.Name;
		EXPECT_EQ(Str(Status.LastError), Case.Error) << Case.Name;
		if (!Case.Error.empty())
		{
			// A broken workspace does not fall back to the Mods folder, so Installed.umod stays
			// out. The Mod registered by an earlier accepted case has to be gone as well.
			EXPECT_TRUE(Registered().empty()) << Case.Name;
			continue;
		}
		ASSERT_EQ(Registered(), std::vector<std::string>{"mod.workspace"}) << Case.Name;
		const FQuorvelModRecord& Mod = *Record(TEXT("mod.workspace"));
		EXPECT_TRUE(Mod.bWorkspaceMod) << Case.Name;
		EXPECT_EQ(Str(Mod.ContentDir), Str(Workspace)) << Case.Name;
		// The workspace files name no game, API, engine, cook profile or host contract. The values
		// come from the Contract set up by the fixture.
		EXPECT_EQ(Str(Mod.Manifest.GameId), "sample.game") << Case.Name;
		EXPECT_EQ(Mod.Manifest.ApiVersion, 3) << Case.Name;
		EXPECT_EQ(Str(Mod.Manifest.EngineVersion), Str(RunningEngine)) << Case.Name;
		EXPECT_EQ(Str(Mod.Manifest.CookProfile), "WindowsClient") << Case.Name;
		EXPECT_EQ(Str(Mod.Manifest.HostContract), std::string(64, 'c')) << Case.Name;
		// The guid is not in the project either; it equals the 32 digits that follow "QV_" in the
		// plugin name.
		EXPECT_EQ(Str(Mod.Info.Guid.ToString(EGuidFormats::Digits)), Digits) << Case.Name;
		EXPECT_EQ(Str(Mod.Info.FileName), "Mod.qvelproject") << Case.Name;
		EXPECT_EQ(Str(Mod.Info.PluginName), "QV_" + Digits) << Case.Name;
		EXPECT_EQ(Mod.Info.State, EQuorvelState::Discovered) << Case.Name;
		EXPECT_TRUE(Mod.Info.bEnabled && Mod.Info.bHasSourceProject && Mod.Info.bUsingSourceProject && Mod.Info.bEditableSource) << Case.Name;
	}

	// A switch naming no existing file leaves discovery to the Mods folder.
	FCommandLine::Set(*(FString(TEXT("-QuorvelProject=")) + Workspace / TEXT("Missing.qvelproject")));
	EXPECT_TRUE(Discovery->DiscoverMetadata());
	EXPECT_EQ(Registered(), std::vector<std::string>{ModIdOf(5)});
}

TEST_F(QuorvelDiscovery, UnsafeModsFolderFailsTheStartup)
{
	struct FCase
	{
		const char* Name;
		std::function<void()> Make;
	};
	// The cases use std::filesystem here because they need to create a directory link and to
	// remove whatever stands at the path, be it folder, link or file.
	const std::filesystem::path Mods = ToUtf8(ModsDir);
	const std::filesystem::path Elsewhere = ToUtf8(Cache.Root() / TEXT("Elsewhere"));
	const FCase Cases[] = {
		{"a link to a folder", [&] { std::filesystem::create_directories(Elsewhere); std::filesystem::create_directory_symlink(Elsewhere, Mods); }},
		{"a file", [&] { WriteBytes(ModsDir, {'x'}); }},
	};
	for (const FCase& Case : Cases)
	{
		// For a link this removes only the link and not the folder behind it. On the first pass it
		// removes the folder made by SetUp, which would be in the way of the link.
		std::filesystem::remove_all(Mods);
		Case.Make();
		// The case before ended in the failed state; without the reset the check for Failed below
		// could pass on that old value.
		FAccess::Startup(*Sub).Progress = FQuorvelStartupProgress();
		FScopedLogCapture Log;

		EXPECT_FALSE(Sub->DiscoverMods()) << Case.Name;

		const std::string Expected = Str(Msg::UnsafeModsDirectory) + Str(ModsDir);
		// Exactly one error, so the problem is not logged again on its way from discovery to the
		// start-up.
		EXPECT_EQ(Log.CountByVerbosity(ELogVerbosity::Error), 1) << Case.Name;
		EXPECT_TRUE(Log.ContainsMessage(FString(UTF8_TO_TCHAR(Expected.c_str())))) << Case.Name;
		EXPECT_EQ(Str(Sub->GetLastError()), Expected) << Case.Name;
		EXPECT_EQ(Sub->GetStartupProgress().State, EQuorvelReadiness::Failed) << Case.Name;
		EXPECT_EQ(Str(Sub->GetStartupProgress().Message), Expected) << Case.Name;
		EXPECT_FALSE(FAccess::Startup(*Sub).Preparation.IsValid()) << Case.Name;
	}
	// The last case leaves a plain file at the path of the Mods folder.
	std::filesystem::remove_all(Mods);
}

TEST_F(QuorvelDiscovery, RefusesWhileBusyAndFailsWithoutContract)
{
	struct FCase
	{
		const char* Name;
		std::function<void(UQuorvelSubsystem&)> Set;
	};
	// Each entry sets a single condition, so every refusal can be traced to that one alone.
	const FCase Busy[] = {
		{"deinitializing", [](UQuorvelSubsystem& S) { FAccess::Status(S).bDeinitializing = true; }},
		{"enable request running", [](UQuorvelSubsystem& S) { FAccess::Status(S).bModChoiceRunning = true; }},
		{"preparation in flight", [](UQuorvelSubsystem& S) { FAccess::Startup(S).Preparation = MakeShared<FQuorvelPreparationState, ESPMode::ThreadSafe>(); }},
		{"session profile active", [](UQuorvelSubsystem& S) { FAccess::SessionProfile(S).bSessionProfileActive = true; }},
	};
	WritePackage(TEXT("Mod.umod"), Project(0));
	for (const FCase& Case : Busy)
	{
		// A new subsystem for each case keeps the busy conditions from adding up and away from
		// Sub, which is used after the loop.
		UQuorvelSubsystem* Other = NewObject<UQuorvelSubsystem>();
		FAccess::Status(*Other).Contract = Contract;
		// Serves as a marker: a refused call must return without touching the progress, so this
		// state has to be there afterwards.
		FAccess::Startup(*Other).Progress.State = EQuorvelReadiness::Cancelled;
		Case.Set(*Other);

		EXPECT_FALSE(Other->DiscoverMods()) << Case.Name;

		EXPECT_TRUE(FAccess::Registry(*Other).Records.IsEmpty()) << Case.Name;
		EXPECT_EQ(Other->GetStartupProgress().State, EQuorvelReadiness::Cancelled) << Case.Name;
		EXPECT_FALSE(FAccess::Startup(*Other).TickerHandle.IsValid()) << Case.Name;
	}

	// Unlike the busy cases, a missing Contract is a failure of the start-up, so both the error
	// and the progress change.
	FAccess::Status(*Sub).Contract = nullptr;
	EXPECT_FALSE(Sub->DiscoverMods());
	EXPECT_EQ(Str(Sub->GetLastError()), Str(Msg::NoContract));
	EXPECT_EQ(Sub->GetStartupProgress().State, EQuorvelReadiness::Failed);
	EXPECT_EQ(Str(Sub->GetStartupProgress().Message), Str(Msg::NoContract));
}

TEST_F(QuorvelDiscovery, RediscoveryWhileReadyInGameplayOnlyMarksRestart)
{
	WritePackage(TEXT("Mod.umod"), Project(0));
	WritePackage(TEXT("Off.umod"), Project(1));
	FAccess::Registry(*Sub).DisabledModIds.Add(ModId(1));
	// Pretends that the start-up is complete. Sub belongs to no game instance with a world, so
	// this counts as being in gameplay and not in the safe menu.
	FAccess::Startup(*Sub).Progress.State = EQuorvelReadiness::Ready;

	EXPECT_TRUE(Sub->DiscoverMods());

	EXPECT_EQ(Sub->GetStartupProgress().State, EQuorvelReadiness::Ready);
	EXPECT_FALSE(FAccess::Startup(*Sub).Preparation.IsValid());
	// Without a ticker and a preparation nothing is started in the background; only the records
	// are refreshed.
	EXPECT_FALSE(FAccess::Startup(*Sub).TickerHandle.IsValid());
	const TMap<FString, FQuorvelModRecord>& Records = FAccess::Registry(*Sub).Records;
	ASSERT_TRUE(Records.Contains(ModId(0)) && Records.Contains(ModId(1)));
	// Enabled now but not prepared by the running game, so the Mod can take effect only at the
	// next start.
	EXPECT_TRUE(Records[ModId(0)].Info.bRestartRequired);
	EXPECT_FALSE(Records[ModId(1)].Info.bRestartRequired) << "a disabled Mod needs no restart";
}

TEST_F(QuorvelDiscovery, RunningModsKeepTheirRecordAcrossRediscovery)
{
	struct FCase
	{
		const char* Name;
		EQuorvelState LiveState;
		std::function<void(QuorvelDiscovery&)> Change;
		std::string Error;
		bool bRestartRequired;
	};
	// Only a valid replacement passes without an error. When the package is gone, refused or
	// unreadable, the running Mod stays but carries the reason and asks for a restart.
	const FCase Cases[] = {
		{"package replaced", EQuorvelState::Mounted, [](QuorvelDiscovery& T) { T.WritePackage(TEXT("Live.umod"), Project(0).Set("name", Quoted("Replaced"))); }, "", false},
		{"package deleted", EQuorvelState::Active, [](QuorvelDiscovery& T) { IFileManager::Get().Delete(*(T.ModsDir / TEXT("Live.umod"))); }, Str(Msg::MountedPackageMissing), true},
		{"package now refused", EQuorvelState::Mounted, [](QuorvelDiscovery& T) { T.WritePackage(TEXT("Live.umod"), Project(0).Set("gameId", Quoted("other.game"))); },
			"QV1101: game/engine/cook profile mismatch", true},
		{"package lost its project", EQuorvelState::Active,
			[](QuorvelDiscovery& T) { FQuorvelPackageBuilder().AddSource("Content/A.uasset", "a").Write(T.ModsDir / TEXT("Live.umod")); }, Str(Msg::OldFormat), true},
		{"Mods folder unusable", EQuorvelState::Mounted, [](QuorvelDiscovery& T) {
			 IFileManager::Get().DeleteDirectory(*T.ModsDir, false, true);
			 WriteBytes(T.ModsDir, {'x'}); }, Str(Msg::MountedPackageMissing), true},
	};
	for (const FCase& Case : Cases)
	{
		std::filesystem::remove_all(ToUtf8(ModsDir));
		IFileManager::Get().MakeDirectory(*ModsDir, true);
		Registry.PendingRemovalModIds.Reset();
		WritePackage(TEXT("Live.umod"), Project(0));
		// The registry is carried over from case to case, so from the second case on this run
		// already meets a running record. The valid package written above makes it succeed each
		// time.
		ASSERT_TRUE(Discovery->DiscoverMetadata()) << Case.Name;
		FQuorvelModRecord& Live = *Record(ModId(0));
		// Turns the discovered record into one that looks mounted or active. The content folder is
		// a path that discovery would not produce, so a rebuilt record would give itself away.
		Live.Info.State = Case.LiveState;
		Live.ContentDir = TEXT("/verified/runtime");
		// Added only after the first discovery, so the flag checked below can come from the second
		// one only.
		Registry.PendingRemovalModIds.Add(ModId(0));

		Case.Change(*this);
		{
			FScopedLogCapture Quiet;
			// The result is left unused, as the checks are about the record that has to survive
			// whether or not the run succeeds.
			Discovery->DiscoverMetadata();
		}

		const FQuorvelModRecord* Kept = Record(ModId(0));
		ASSERT_NE(Kept, nullptr) << Case.Name;
		EXPECT_EQ(Kept->Info.State, Case.LiveState) << Case.Name;
		EXPECT_EQ(Str(Kept->ContentDir), "/verified/runtime") << Case.Name;
		// In the "package replaced" case the file now says "Replaced". The old name shows that the
		// record still describes what is running and not what lies on disk.
		EXPECT_EQ(Str(Kept->Info.Name), "Arena Tweaks") << Case.Name;
		EXPECT_EQ(Str(Kept->Info.Error), Case.Error) << Case.Name;
		EXPECT_EQ(Kept->Info.bRestartRequired, Case.bRestartRequired) << Case.Name;
		if (!Case.bRestartRequired)
		{
			EXPECT_TRUE(Kept->Info.bPendingRemoval) << Case.Name << ": the player's choices still reach a kept record";
		}
	}
	std::filesystem::remove_all(ToUtf8(ModsDir));
}

TEST_F(QuorvelDiscovery, PreparationTaskFillsResultsAndStopsWhenCancelled)
{
	const std::string PreparedId = FQuorvelManifestFixture::ModId;

	struct FCase
	{
		const char* Name;
		// When set, cancels once the task opens a file whose name ends with this.
		const TCHAR* CancelOnOpen;
		bool bCancelBeforeStart;
		std::vector<std::string> Results;
	};
	// The lists hold the ids that must have a result, in item order. A cancelled run keeps the
	// item it was working on but begins no other.
	const FCase Cases[] = {
		{"runs every item", nullptr, false, {ModIdOf(1), PreparedId}},
		{"cancelled before the first item", nullptr, true, {}},
		{"cancelled during the first item", TEXT("B.umod"), false, {ModIdOf(1)}},
	};
	for (const FCase& Case : Cases)
	{
		WritePreparationPackages();

		ASSERT_TRUE(Sub->DiscoverMods()) << Case.Name;

		// This copy of the shared state is the same object the task writes to, so the test can
		// cancel the task and read its results directly.
		const TSharedPtr<FQuorvelPreparationState, ESPMode::ThreadSafe> State = FAccess::Startup(*Sub).Preparation;
		ASSERT_TRUE(State.IsValid()) << Case.Name;
		EXPECT_TRUE(FAccess::Startup(*Sub).TickerHandle.IsValid()) << Case.Name;
		EXPECT_EQ(Sub->GetStartupProgress().State, EQuorvelReadiness::Preparing) << Case.Name;
		// A and B count. C is disabled and D was refused, so neither belongs to the preparation.
		EXPECT_EQ(Sub->GetStartupProgress().TotalMods, 2) << Case.Name;
		EXPECT_FALSE(State->bFinished.load()) << Case.Name << ": the task waits for the pump";
		if (Case.bCancelBeforeStart)
		{
			State->bCancelled = true;
		}
		{
			// Optional, so that cases without a file name run with no extra layer. The block ends
			// right after the pump, which takes the hook out before the checks.
			std::optional<FScopedOpenHook> Hook;
			if (Case.CancelOnOpen)
			{
				// Installed after DiscoverMods, which opens the packages itself. The first open
				// seen here therefore belongs to the preparation of Mod 1, the item that runs
				// first.
				Hook.emplace(Case.CancelOnOpen, [State] { State->bCancelled = true; });
			}
			FTestPump::Pump(0.0f);
		}

		// A cancelled task also reports that it has finished; whoever waits for the flag must not
		// take it as a sign that all items were prepared.
		EXPECT_TRUE(State->bFinished.load()) << Case.Name;
		// A refused package counts as completed too: in the first case both items count although
		// Mod 1 fails.
		EXPECT_EQ(State->Completed.load(), static_cast<int32>(Case.Results.size())) << Case.Name;
		std::vector<std::string> Ids;
		for (const TPair<FString, FQuorvelPreparedPackage>& Result : State->Results)
		{
			Ids.push_back(Str(Result.Key));
		}
		EXPECT_EQ(Ids, Case.Results) << Case.Name;
		// An item that was not reached has no entry, so these checks apply only where a result
		// exists. The exact list of ids was compared just before.
		if (const FQuorvelPreparedPackage* Good = State->Results.Find(UTF8_TO_TCHAR(PreparedId.c_str())))
		{
			EXPECT_TRUE(Good->bOk) << Case.Name << ": " << Str(Good->Error);
		}
		if (const FQuorvelPreparedPackage* Unsigned = State->Results.Find(ModId(1)))
		{
			EXPECT_FALSE(Unsigned->bOk) << Case.Name;
			EXPECT_FALSE(Unsigned->Error.IsEmpty()) << Case.Name;
		}
	}
}

TEST_F(QuorvelDiscovery, PreparationTaskPreparesPackagesAtOnce)
{
	// The test holds the source cache lock of both packages, so each preparation stops at that lock:
	// both wait at once only when the second does not wait for the first to finish. The locks'
	// wait hook reports each wait; the bound only ends the test when the preparations run one after
	// the other.
	FAsyncTaskRunner::SetMode(EAsyncTaskMode::Threads);
	WritePreparationPackages();
	// Optional, because a lock can be taken only once the digest is known, and is given back by
	// resetting it before the test ends.
	std::optional<FQuorvelPreparationLock> Held[2];
	int32 Index = 0;
	for (const TCHAR* Name : {TEXT("A.umod"), TEXT("B.umod")})
	{
		FString Digest;
		FString Error;
		// The lock is keyed by the hash of the package's content, so the test has to hash the same
		// files that the task will prepare.
		ASSERT_TRUE(QuorvelFiles::Sha256File(ModsDir / Name, Digest, Error)) << Str(Error);
		Held[Index++].emplace(EQuorvelPreparationLockKind::SourceCache, Digest);
	}
	// True asks for a manual-reset event: it stays signalled once triggered, so it does not matter
	// if both preparations are waiting before the test itself starts to wait.
	FEvent* BothWaiting = FPlatformProcess::GetSynchEventFromPool(true);
	// Atomic because the hook is called from the threads that run the preparations.
	std::atomic<int32> Waits{0};
	// Set before the start-up so that no wait is missed. The hook refers to local variables, so it
	// has to be removed before they go.
	FQuorvelPreparationLock::SetWaitHook([&](EQuorvelPreparationLockKind, const FString&) {
		if (++Waits == 2)
		{
			BothWaiting->Trigger();
		}
	});

	ASSERT_TRUE(Sub->DiscoverMods());
	// The bound is in milliseconds, so one minute. Normally the event arrives as soon as both
	// preparations have reached their locks.
	EXPECT_TRUE(BothWaiting->Wait(60000)) << "the second package waited for the first";
	// Released only after the wait; from here on both preparations can go on and finish.
	Held[0].reset();
	Held[1].reset();
	FTestPump::Pump(0.0f);
	// Goes before the event is handed back, since the hook would otherwise keep a pointer to an
	// event the pool may give to someone else.
	FQuorvelPreparationLock::SetWaitHook(nullptr);
	FPlatformProcess::ReturnSynchEventToPool(BothWaiting);

	const TSharedPtr<FQuorvelPreparationState, ESPMode::ThreadSafe> State = FAccess::Startup(*Sub).Preparation;
	ASSERT_TRUE(State.IsValid());
	EXPECT_TRUE(State->bFinished.load());
	EXPECT_EQ(State->Completed.load(), 2);
	std::vector<std::string> Ids;
	for (const TPair<FString, FQuorvelPreparedPackage>& Result : State->Results)
	{
		Ids.push_back(Str(Result.Key));
		// Mod 1 is the unsigned package and the only one expected to fail, so the flag must be
		// true for every other key.
		EXPECT_EQ(Result.Value.bOk, Result.Key != ModId(1)) << Str(Result.Key) << ": " << Str(Result.Value.Error);
	}
	// In the items' order, whichever finished first.
	EXPECT_EQ(Ids, (std::vector<std::string>{ModIdOf(1), FQuorvelManifestFixture::ModId}));
}

TEST_F(QuorvelDiscovery, StartupTickerDoesNotOutliveTheSubsystem)
{
	WritePackage(TEXT("Mod.umod"), Project(0));
	// Left unrooted on purpose, unlike Sub, so that the collection below can destroy it.
	UQuorvelSubsystem* Doomed = NewObject<UQuorvelSubsystem>();
	FAccess::Status(*Doomed).Contract = Contract;
	ASSERT_TRUE(Doomed->DiscoverMods());
	// State and handle are copied now because the subsystem may not be read after it has been
	// collected. Step mode ensures that the task has not run yet at this point.
	const TSharedPtr<FQuorvelPreparationState, ESPMode::ThreadSafe> State = FAccess::Startup(*Doomed).Preparation;
	const FTSTicker::FDelegateHandle Handle = FAccess::Startup(*Doomed).TickerHandle;
	ASSERT_TRUE(Handle.IsValid());

	Doomed->MarkAsGarbage();
	CollectGarbage();
	// The task keeps its own state; the ticker's turn comes and finds no subsystem to call.
	FTestPump::PumpTimes(3, 0.05f);

	EXPECT_TRUE(State->bFinished.load());
	// The refused or prepared outcome does not matter here; one entry shows that the task went
	// through its item without the subsystem.
	EXPECT_EQ(State->Results.Num(), 1);
	FTSTicker::GetCoreTicker().RemoveTicker(Handle);
}

// The Mod subsystem of a game instance whose current world is the safe menu map or another map.
class QuorvelDiscoveryInGame : public QuorvelDiscovery
{
public:
	void SetUp() override
	{
		// The base comes first because it creates the Contract used below and saves the settings
		// it changes itself.
		QuorvelDiscovery::SetUp();
		UEngine::CreateGlobalEngine();
		UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
		PreviousDiscover = Settings->bDiscoverOnStartup;
		PreviousMenu = Settings->SafeMenuMap;
		// Keeps the subsystem from starting a discovery of its own while the game instance
		// initializes, so that it stands at Ready when the test makes the first call.
		Settings->bDiscoverOnStartup = false;
		// With no menu map set, a world counts as gameplay until the test names its map here.
		Settings->SafeMenuMap = FSoftObjectPath();
		GameInstance = NewObject<UGameInstance>(GetTransientPackage());
		GameInstance->AddToRoot();
		{
			FScopedLogCapture Quiet;
			GameInstance->InitializeStandalone();
		}
		// Created by the game instance and not by NewObject, so this subsystem has a real world
		// context through which the current map can be found.
		Game = GameInstance->GetSubsystem<UQuorvelSubsystem>();
		ASSERT_NE(Game, nullptr);
		FAccess::Status(*Game).Contract = Contract;
	}

	void TearDown() override
	{
		{
			FScopedLogCapture Quiet;
			// The instance is shut down while its worlds and the engine still exist, then the
			// worlds go, then the engine. The base runs last, since it releases the Contract this
			// subsystem uses.
			GameInstance->Shutdown();
		}
		GameInstance->RemoveFromRoot();
		GameInstance->MarkAsGarbage();
		for (UWorld* World : Worlds)
		{
			World->DestroyWorld(true);
		}
		UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
		Settings->bDiscoverOnStartup = PreviousDiscover;
		Settings->SafeMenuMap = PreviousMenu;
		UEngine::DestroyGlobalEngine();
		QuorvelDiscovery::TearDown();
	}

	void EnterWorld(const TCHAR* PackageName)
	{
		UPackage* Package = CreatePackage(PackageName);
		// The world takes the last part of the package name: "/Game/DiscoveryMaps/Map1" holds a
		// world called "Map1". The path in SafeMenuMap is built by the same rule and has to match.
		UWorld* World = UWorld::CreateWorld(EWorldType::Game, false, FName(*FPaths::GetBaseFilename(PackageName)), Package);
		// Kept so that TearDown can destroy every world, as entering a new one only replaces the
		// current one.
		Worlds.Add(World);
		World->SetGameInstance(GameInstance);
		GameInstance->GetWorldContext()->SetCurrentWorld(World);
	}

	UGameInstance* GameInstance = nullptr;
	UQuorvelSubsystem* Game = nullptr;
	TArray<UWorld*> Worlds;
	bool PreviousDiscover = false;
	FSoftObjectPath PreviousMenu;
};

TEST_F(QuorvelDiscoveryInGame, ReadyGameRestartsTheStartupOnlyInTheSafeMenu)
{
	struct FCase
	{
		const char* Name;
		bool bSafeMenu;
		EQuorvelReadiness State;
	};
	// The gameplay case has to come first: it leaves the game at Ready, which the next case needs,
	// while the menu case ends in Preparing.
	const FCase Cases[] = {
		{"gameplay map", false, EQuorvelReadiness::Ready},
		{"safe menu", true, EQuorvelReadiness::Preparing},
	};
	WritePackage(TEXT("Mod.umod"), Project(0));
	for (const FCase& Case : Cases)
	{
		// Map packages are named once per process, so every world gets a fresh one.
		static int32 MapNumber = 0;
		const FString Map = FString::Printf(TEXT("/Game/DiscoveryMaps/Map%d"), ++MapNumber);
		if (Case.bSafeMenu)
		{
			// An object path repeats the name after a dot, such as
			// "/Game/DiscoveryMaps/Map2.Map2". Set before the world is entered, so the new map is
			// the menu from its first moment.
			GetMutableDefault<UQuorvelSettings>()->SafeMenuMap = FSoftObjectPath(Map + TEXT(".") + FPaths::GetBaseFilename(Map));
		}
		EnterWorld(*Map);
		ASSERT_EQ(Game->GetStartupProgress().State, EQuorvelReadiness::Ready) << Case.Name;

		EXPECT_TRUE(Game->DiscoverMods()) << Case.Name;

		EXPECT_EQ(Game->GetStartupProgress().State, Case.State) << Case.Name;
		EXPECT_EQ(FAccess::Startup(*Game).Preparation.IsValid(), Case.bSafeMenu) << Case.Name;
		const FQuorvelModRecord* Mod = FAccess::Registry(*Game).Records.Find(ModId(0));
		ASSERT_NE(Mod, nullptr) << Case.Name;
		// In the menu the new start-up prepares the Mod at once, so no restart is asked for, and
		// the mark set by the gameplay case has to be gone.
		EXPECT_EQ(Mod->Info.bRestartRequired, !Case.bSafeMenu) << Case.Name;
	}
}
