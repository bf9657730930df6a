/*
 * Checks how the Mod registry turns manifests and the player's wishes into a load order, and how a
 * request for a new order is accepted, saved and announced. The plain tests write records straight
 * into a bare subsystem's registry through the test access class, call ResolveLoadOrder, then
 * compare ids, states and error texts. The fixture tests go through SetModOrder, which also
 * depends on the current map, on a profile claim shared by the whole process and on a settings
 * file, so they need a game instance and a saved folder. Tests that loop over cases rebuild their
 * records for each row, because a pass writes states and errors back into them.
 */
#include "QuorvelCacheFixture.h"
#include "Common/QuorvelCommonMessages.h"
#include "Lifecycle/QuorvelProcessProfile.h"
#include "QuorvelSettings.h"
#include "QuorvelSettingsFileFixture.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
	using Access = FQuorvelSubsystemTestAccess;

	// The reference points into the registry's map, so adding another Mod may move the record it
	// names. Finish with one record before adding the next, or look it up again.
	FQuorvelModRecord& AddMod(UQuorvelSubsystem& Sub, const TCHAR* Id, const TCHAR* Version = TEXT("1.0.0"), EQuorvelState State = EQuorvelState::Discovered)
	{
		FQuorvelModRecord Record;
		Record.Manifest.Version = Version;
		Record.Info.Id = Id;
		Record.Info.State = State;
		// Enabled follows from the state: Disabled gives false and any other state, Failed
		// included, gives true.
		Record.Info.bEnabled = State != EQuorvelState::Disabled;
		return Access::Registry(Sub).Records.Add(Id, MoveTemp(Record));
	}

	// Keeps the order of the ids, since the order is what the tests compare. UTF-8 strings let
	// gtest compare with plain literals and print readable differences.
	std::vector<std::string> Listed(const TArray<FString>& Ids)
	{
		std::vector<std::string> Out;
		for (const FString& Id : Ids)
		{
			Out.push_back(ToUtf8(Id));
		}
		return Out;
	}

	// The id must already be registered; the lookup is not a way to ask whether a Mod exists.
	std::string ErrorOf(UQuorvelSubsystem& Sub, const TCHAR* Id)
	{
		return ToUtf8(Access::Registry(Sub).Records[Id].Info.Error);
	}

	EQuorvelState StateOf(UQuorvelSubsystem& Sub, const TCHAR* Id)
	{
		return Access::Registry(Sub).Records[Id].Info.State;
	}

	// Shared start of the dependency error. The tests append the id of the dependency that failed
	// the Mod, not the id of the Mod itself.
	const char* const DependencyText = "QV1501: missing, disabled, cyclic, failed or version-mismatched dependency: ";
}

// The player's order is the exact reverse of the dependency chain. test.free needs nothing and
// stays first; test.c then pulls in test.b, which pulls in test.a, giving free, a, b, c.
TEST(QuorvelLoadOrder, DependenciesPrecedeThePlayersOrder)
{
	UQuorvelSubsystem* Sub = NewObject<UQuorvelSubsystem>();
	AddMod(*Sub, TEXT("test.a"));
	AddMod(*Sub, TEXT("test.b")).Manifest.Dependencies.Add(TEXT("test.a"), TEXT("1.0.0"));
	AddMod(*Sub, TEXT("test.c")).Manifest.Dependencies.Add(TEXT("test.b"), TEXT("1.0.0"));
	AddMod(*Sub, TEXT("test.free"));
	Access::Registry(*Sub).UserOrder = {TEXT("test.free"), TEXT("test.c"), TEXT("test.b"), TEXT("test.a")};

	TArray<FString> Order;
	EXPECT_TRUE(Access::Registry(*Sub).ResolveLoadOrder(Order));
	EXPECT_EQ(Listed(Order), (std::vector<std::string>{"test.free", "test.a", "test.b", "test.c"}));
	for (const TCHAR* Id : {TEXT("test.a"), TEXT("test.b"), TEXT("test.c"), TEXT("test.free")})
	{
		// Being moved by a dependency is not an error, so a successful pass leaves state and error
		// text as they were.
		EXPECT_EQ(StateOf(*Sub, Id), EQuorvelState::Discovered) << ToDisplay(Id);
		EXPECT_EQ(ErrorOf(*Sub, Id), "") << ToDisplay(Id);
	}
}

// The cycle is a needs c, c needs b, b needs a. The expected errors match a walk that starts at
// test.c, the first Mod in the player's order: it comes back to test.c, which gets the cycle
// error, and then test.a, test.b and test.d each fail because of the dependency they name.
TEST(QuorvelLoadOrder, CycleFailsEveryMemberAndItsDependents)
{
	UQuorvelSubsystem* Sub = NewObject<UQuorvelSubsystem>();
	AddMod(*Sub, TEXT("test.a")).Manifest.Dependencies.Add(TEXT("test.c"), TEXT("1.0.0"));
	AddMod(*Sub, TEXT("test.b")).Manifest.Dependencies.Add(TEXT("test.a"), TEXT("1.0.0"));
	AddMod(*Sub, TEXT("test.c")).Manifest.Dependencies.Add(TEXT("test.b"), TEXT("1.0.0"));
	// test.d stands outside the cycle and accepts any version, so its failure can come only from
	// test.b having failed.
	AddMod(*Sub, TEXT("test.d")).Manifest.Dependencies.Add(TEXT("test.b"), TEXT("*"));
	Access::Registry(*Sub).UserOrder = {TEXT("test.c"), TEXT("test.b"), TEXT("test.a")};

	TArray<FString> Order;
	EXPECT_FALSE(Access::Registry(*Sub).ResolveLoadOrder(Order));
	EXPECT_TRUE(Order.IsEmpty());
	struct FExpected
	{
		const TCHAR* Id;
		std::string Error;
	};
	const FExpected Expected[] = {
		{TEXT("test.c"), "QV1500: dependency cycle"},
		{TEXT("test.b"), std::string(DependencyText) + "test.a"},
		{TEXT("test.a"), std::string(DependencyText) + "test.c"},
		{TEXT("test.d"), std::string(DependencyText) + "test.b"},
	};
	for (const FExpected& Mod : Expected)
	{
		EXPECT_EQ(StateOf(*Sub, Mod.Id), EQuorvelState::Failed) << ToDisplay(Mod.Id);
		EXPECT_EQ(ErrorOf(*Sub, Mod.Id), Mod.Error) << ToDisplay(Mod.Id);
	}
}

// Runs one Mod, test.main, against one dependency, test.dep, in each combination of presence,
// state, range and optional mark that changes the outcome.
TEST(QuorvelLoadOrder, DependencyOutcomes)
{
	enum class EDep
	{
		Absent,
		Enabled,
		Disabled,
		Failed,
	};
	struct FCase
	{
		const char* Name;
		EDep Dependency;
		bool bOptional;
		const TCHAR* Range;
		// Outcome for test.main alone. When it is false, test.dep can still load and then stays in
		// the order.
		bool bResolved;
		std::vector<std::string> Order;
	};
	// test.dep is registered as 1.2.0, so ">=1.0.0 <2.0.0" and "1.2.0" accept it while "^2.0.0"
	// does not, and "latest" counts as no match. The optional mark forgives a dependency that is
	// absent or disabled. Once the dependency is enabled, a wrong version or a failure counts just
	// as it does for a required one.
	const FCase Cases[] = {
		{"required and in range", EDep::Enabled, false, TEXT(">=1.0.0 <2.0.0"), true, {"test.dep", "test.main"}},
		{"required and absent", EDep::Absent, false, TEXT("*"), false, {}},
		{"required and disabled", EDep::Disabled, false, TEXT("*"), false, {}},
		{"required and failed", EDep::Failed, false, TEXT("*"), false, {}},
		{"required and out of range", EDep::Enabled, false, TEXT("^2.0.0"), false, {"test.dep"}},
		{"required with an invalid range", EDep::Enabled, false, TEXT("latest"), false, {"test.dep"}},
		{"optional and absent", EDep::Absent, true, TEXT("^2.0.0"), true, {"test.main"}},
		{"optional and disabled", EDep::Disabled, true, TEXT("^2.0.0"), true, {"test.main"}},
		{"optional, enabled and in range", EDep::Enabled, true, TEXT("1.2.0"), true, {"test.dep", "test.main"}},
		{"optional, enabled and out of range", EDep::Enabled, true, TEXT("^2.0.0"), false, {"test.dep"}},
		{"optional, enabled and failed", EDep::Failed, true, TEXT("*"), false, {}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UQuorvelSubsystem* Sub = NewObject<UQuorvelSubsystem>();
		// "test.main" sorts before "test.dep" only through the player's order, so dependencies go first
		// because of the dependency, not because of their id.
		FQuorvelModRecord& Main = AddMod(*Sub, TEXT("test.main"));
		Main.Manifest.Dependencies.Add(TEXT("test.dep"), Case.Range);
		if (Case.bOptional)
		{
			// The optional mark is kept beside the dependency entry, not in place of it; the range
			// still comes from Dependencies.
			Main.Manifest.OptionalDependencies.Add(TEXT("test.dep"));
		}
		const bool bDependencyFails = Case.Dependency == EDep::Failed;
		if (Case.Dependency != EDep::Absent)
		{
			FQuorvelModRecord& Dep = AddMod(*Sub, TEXT("test.dep"), TEXT("1.2.0"), Case.Dependency == EDep::Disabled ? EQuorvelState::Disabled : EQuorvelState::Discovered);
			if (bDependencyFails)
			{
				// Stands for a refusal by an earlier step. The pass must fail test.main because of
				// it, yet keep this first error text instead of writing its own over it.
				Dep.Info.State = EQuorvelState::Failed;
				Dep.Info.Error = TEXT("QV1100: earlier refusal");
			}
		}
		Access::Registry(*Sub).UserOrder = {TEXT("test.main")};

		TArray<FString> Order;
		EXPECT_EQ(Access::Registry(*Sub).ResolveLoadOrder(Order), Case.bResolved && !bDependencyFails);
		EXPECT_EQ(Listed(Order), Case.Order);
		EXPECT_EQ(StateOf(*Sub, TEXT("test.main")), Case.bResolved ? EQuorvelState::Discovered : EQuorvelState::Failed);
		// The error names the dependency, with the same text whether it was absent, disabled,
		// failed or of the wrong version.
		EXPECT_EQ(ErrorOf(*Sub, TEXT("test.main")), Case.bResolved ? std::string() : std::string(DependencyText) + "test.dep");
		if (bDependencyFails)
		{
			EXPECT_EQ(ErrorOf(*Sub, TEXT("test.dep")), "QV1100: earlier refusal");
		}
	}
}

// A conflict acts on the Mod that declares it: the declaring Mod is refused and the Mod it names
// still loads, unless that one declares a conflict too.
TEST(QuorvelLoadOrder, DeclaredConflicts)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* RangeFromA;
		// Null means that test.b declares no conflict.
		const TCHAR* RangeFromB;
		bool bBEnabled;
		std::vector<std::string> Order;
		std::string ErrorA;
		std::string ErrorB;
	};
	// Both Mods have version 1.0.0, so "<1.0.0" misses test.b and both load. In the first row both
	// are refused: the refusal of one side does not lift the conflict for the other.
	const FCase Cases[] = {
		{"each declares the other in range", TEXT("*"), TEXT("^1.0.0"), true, {}, "QV1507: declared conflict with test.b", "QV1507: declared conflict with test.a"},
		{"one declares the other in range", TEXT("1.0.0"), nullptr, true, {"test.b"}, "QV1507: declared conflict with test.b", ""},
		{"the conflicting Mod is disabled", TEXT("*"), nullptr, false, {"test.a"}, "", ""},
		{"the conflicting Mod is outside the range", TEXT("<1.0.0"), nullptr, true, {"test.a", "test.b"}, "", ""},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		UQuorvelSubsystem* Sub = NewObject<UQuorvelSubsystem>();
		FQuorvelModRecord& A = AddMod(*Sub, TEXT("test.a"));
		// A conflict with a Mod that is not registered, present in each row, must have no effect.
		// The expected errors name only test.a and test.b.
		A.Manifest.Conflicts.Add(TEXT("test.absent"), TEXT("*"));
		A.Manifest.Conflicts.Add(TEXT("test.b"), Case.RangeFromA);
		FQuorvelModRecord& B = AddMod(*Sub, TEXT("test.b"), TEXT("1.0.0"), Case.bBEnabled ? EQuorvelState::Discovered : EQuorvelState::Disabled);
		if (Case.RangeFromB)
		{
			B.Manifest.Conflicts.Add(TEXT("test.a"), Case.RangeFromB);
		}

		TArray<FString> Order;
		// The pass reports success exactly when neither Mod was refused; a disabled Mod does not
		// make it fail.
		EXPECT_EQ(Access::Registry(*Sub).ResolveLoadOrder(Order), Case.ErrorA.empty() && Case.ErrorB.empty());
		EXPECT_EQ(Listed(Order), Case.Order);
		EXPECT_EQ(ErrorOf(*Sub, TEXT("test.a")), Case.ErrorA);
		EXPECT_EQ(ErrorOf(*Sub, TEXT("test.b")), Case.ErrorB);
	}
}

// Mods that the player's order does not name are placed after the named ones and sorted by id.
TEST(QuorvelLoadOrder, UnnamedModsFollowByIdWithLettersFolded)
{
	UQuorvelSubsystem* Sub = NewObject<UQuorvelSubsystem>();
	// Registered in a shuffled order, so the order of insertion cannot produce the expected
	// result.
	for (const TCHAR* Id : {TEXT("mod.\u00e9"), TEXT("mod.c"), TEXT("mod.B"), TEXT("mod.a"), TEXT("mod._"), TEXT("mod.z"), TEXT("mod.y")})
	{
		AddMod(*Sub, Id);
	}
	// A disabled Mod is left out of the order without making the pass fail.
	AddMod(*Sub, TEXT("mod.off"), TEXT("1.0.0"), EQuorvelState::Disabled);
	// Named Mods lead in the player's order, found without regard to case.
	Access::Registry(*Sub).UserOrder = {TEXT("mod.z"), TEXT("MOD.Y"), TEXT("mod.absent")};

	TArray<FString> Order;
	EXPECT_TRUE(Access::Registry(*Sub).ResolveLoadOrder(Order));
	// The underscore tells which way letters are folded. Its code 0x5F lies after "B" (0x42) but
	// before "a" (0x61), so it comes first only when letters are compared in lower case. The
	// accented letter, U+00E9, follows the ASCII ones. mod.absent is skipped, and "MOD.Y" comes
	// back in the registry's spelling.
	EXPECT_EQ(Listed(Order), (std::vector<std::string>{"mod.z", "mod.y", "mod._", "mod.a", "mod.B", "mod.c", "mod.\xC3\xA9"}));
}

// A game instance whose current world is the configured safe menu map (or another map), with a
// saved folder of its own. Its Mod subsystem is the one under test.
class QuorvelSetModOrder : public ::testing::Test
{
protected:
	// The order matters: the engine exists before the game instance, the settings are changed
	// before the subsystem is created, and the world is entered last because that needs the
	// instance's world context.
	void SetUp() override
	{
		// The missing Contract warning and the settings log lines are expected; keep them off the console.
		Log = std::make_unique<FScopedLogCapture>();
		FCommandLine::Set(TEXT(""));
		UEngine::CreateGlobalEngine();
		Scope = std::make_unique<FQuorvelCacheScope>();
		// This is the settings class's default object, shared by the whole process. The old values
		// are kept so that TearDown can put them back for later tests.
		UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
		PreviousDiscover = Settings->bDiscoverOnStartup;
		PreviousMenu = Settings->SafeMenuMap;
		// With discovery off, the registry holds just the records a test adds.
		Settings->bDiscoverOnStartup = false;
		Settings->SafeMenuMap = FSoftObjectPath(TEXT("/Game/Quorvel/Menu.Menu"));

		GameInstance = NewObject<UGameInstance>(GetTransientPackage());
		// The fixture keeps raw pointers, which do not stop garbage collection, so the object is
		// rooted until TearDown.
		GameInstance->AddToRoot();
		GameInstance->InitializeStandalone();
		Sub = GameInstance->GetSubsystem<UQuorvelSubsystem>();
		ASSERT_NE(Sub, nullptr);
		// Created directly and not through the game instance. It serves as a rival owner of the
		// process-wide Mod profile.
		OtherInstance = NewObject<UQuorvelSubsystem>();
		OtherInstance->AddToRoot();
		EnterWorld(TEXT("/Game/Quorvel/Menu"));
	}

	// Undoes SetUp from the inside out: the instance is shut down before its worlds are destroyed,
	// and the engine goes after both.
	void TearDown() override
	{
		// Must run while Scope exists, because SettingsPath builds on its root. A file left
		// read-only could keep the folder from being removed.
		FPlatformFileManager::Get().GetPlatformFile().SetReadOnly(*SettingsPath(), false);
		OtherInstance->RemoveFromRoot();
		GameInstance->Shutdown();
		GameInstance->RemoveFromRoot();
		GameInstance->MarkAsGarbage();
		for (UWorld* World : Worlds)
		{
			World->DestroyWorld(true);
		}
		UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
		Settings->bDiscoverOnStartup = PreviousDiscover;
		Settings->SafeMenuMap = PreviousMenu;
		Scope.reset();
		UEngine::DestroyGlobalEngine();
		// Released last, so that messages logged during shutdown are still captured.
		Log.reset();
	}

public:
	// Makes the world of the given package current without loading a map. A world made earlier for
	// the same package is used again, so a test can go back and forth between maps without
	// creating a second world of the same name.
	void EnterWorld(const TCHAR* PackageName)
	{
		UWorld* World = nullptr;
		for (UWorld* Existing : Worlds)
		{
			if (Existing->GetOutermostPackageName() == PackageName)
			{
				World = Existing;
			}
		}
		if (World == nullptr)
		{
			// For "/Game/Quorvel/Menu" the world is named "Menu" inside that package, which
			// matches the configured object path "/Game/Quorvel/Menu.Menu".
			World = UWorld::CreateWorld(EWorldType::Game, false, FName(*FPaths::GetBaseFilename(PackageName)), CreatePackage(PackageName));
			Worlds.Add(World);
			World->SetGameInstance(GameInstance);
		}
		GameInstance->GetWorldContext()->SetCurrentWorld(World);
	}

public:
	// Built from the scope's root, so it is valid only between SetUp and TearDown.
	FString SettingsPath() const { return Scope->Root() / TEXT("Saved/Quorvel/UserSettings.json"); }

	std::unique_ptr<FScopedLogCapture> Log;
	std::unique_ptr<FQuorvelCacheScope> Scope;
	UGameInstance* GameInstance = nullptr;
	UQuorvelSubsystem* Sub = nullptr;
	// A second Mod subsystem of the same process.
	UQuorvelSubsystem* OtherInstance = nullptr;
	// Worlds created by EnterWorld; TearDown destroys them.
	TArray<UWorld*> Worlds;
	bool PreviousDiscover = false;
	FSoftObjectPath PreviousMenu;
};

// Each row puts one obstacle in the way of a request and then checks that order, restart flag,
// settings file and listeners are untouched.
TEST_F(QuorvelSetModOrder, RefusalsChangeNothing)
{
	struct FCase
	{
		const char* Name;
		std::function<void(QuorvelSetModOrder&)> Arrange;
		std::vector<const TCHAR*> Requested;
		const char* Error;
	};
	// Names each registered Mod once and puts test.b ahead of test.c, which needs it. Nothing in
	// the request itself stands in the way, so the arranged obstacle must cause the refusal.
	const std::vector<const TCHAR*> Complete = {TEXT("test.b"), TEXT("test.a"), TEXT("test.c")};
	// A running enable request, a session profile and a wrong map share one error. In the last row
	// test.b asks for test.c 9.9.9, which version 1.0.0 cannot meet, but since test.c needs test.b
	// the pair still counts as a cycle: ordering looks at who needs whom, not at ranges.
	const FCase Cases[] = {
		{"another instance holds the process Mod profile",
			[](QuorvelSetModOrder& T)
			{
				FString ClaimError;
				ASSERT_TRUE(QuorvelProcessProfiles::Claim(T.OtherInstance, Access::Status(*T.OtherInstance).Contract, Access::Registry(*T.OtherInstance).Records, {}, ClaimError)) << ToDisplay(ClaimError);
			},
			Complete, "QV1523: end the other PIE/game instances before changing the shared Mod profile"},
		{"a session profile is in effect", [](QuorvelSetModOrder& T) { Access::SessionProfile(*T.Sub).bSessionProfileActive = true; }, Complete,
			"QV1511: sorting is only available in the configured safe menu"},
		{"an enable request is running", [](QuorvelSetModOrder& T) { Access::Status(*T.Sub).bModChoiceRunning = true; }, Complete,
			"QV1511: sorting is only available in the configured safe menu"},
		{"another map is shown", [](QuorvelSetModOrder& T) { T.EnterWorld(TEXT("/Game/Maps/Arena")); }, Complete,
			"QV1511: sorting is only available in the configured safe menu"},
		{"an unregistered id", [](QuorvelSetModOrder&) {}, {TEXT("test.b"), TEXT("test.a"), TEXT("test.c"), TEXT("test.x")},
			"QV1513: order contains an unknown or duplicate Mod"},
		{"a Mod named twice in another case", [](QuorvelSetModOrder&) {}, {TEXT("test.b"), TEXT("test.a"), TEXT("TEST.B"), TEXT("test.c")},
			"QV1513: order contains an unknown or duplicate Mod"},
		{"a registered Mod left out", [](QuorvelSetModOrder&) {}, {TEXT("test.b"), TEXT("test.a")}, "QV1513: order must contain every discovered Mod"},
		{"Mods that require each other", [](QuorvelSetModOrder& T) { Access::Registry(*T.Sub).Records[TEXT("test.b")].Manifest.Dependencies.Add(TEXT("test.c"), TEXT("9.9.9")); },
			Complete, "QV1514: dependency cycle prevents ordering"},
	};
	// Undoes what the row before arranged: the other map, the two flags, the added dependency and
	// the profile claim. Arrange must run after this, or its obstacle would be wiped out.
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		EnterWorld(TEXT("/Game/Quorvel/Menu"));
		Access::SessionProfile(*Sub).bSessionProfileActive = false;
		Access::Status(*Sub).bModChoiceRunning = false;
		Access::Registry(*Sub).Records.Empty();
		AddMod(*Sub, TEXT("test.a"), TEXT("1.0.0"), EQuorvelState::Active);
		AddMod(*Sub, TEXT("test.b"), TEXT("1.0.0"), EQuorvelState::Active);
		AddMod(*Sub, TEXT("test.c")).Manifest.Dependencies.Add(TEXT("test.b"), TEXT("1.0.0"));
		Access::Registry(*Sub).UserOrder = {TEXT("test.c"), TEXT("test.a"), TEXT("test.b")};
		// The claim belongs to the process, so the one made in the first row would otherwise
		// refuse the rows after it with QV1523.
		QuorvelProcessProfiles::ResetForTests();
		Case.Arrange(*this);
		int32 Changes = 0;
		const FDelegateHandle Handle = Sub->OnChangedNative.AddLambda([&Changes] { ++Changes; });

		TArray<FString> Requested;
		for (const TCHAR* Id : Case.Requested)
		{
			Requested.Add(Id);
		}
		// Filled beforehand to prove that a refusal clears the output list instead of leaving the
		// caller's old content.
		TArray<FString> Applied = {TEXT("stale")};
		FString Error;
		EXPECT_FALSE(Sub->SetModOrder(Requested, Applied, Error));
		EXPECT_EQ(ToUtf8(Error), Case.Error);
		EXPECT_TRUE(Applied.IsEmpty());
		EXPECT_EQ(Listed(Access::Registry(*Sub).UserOrder), (std::vector<std::string>{"test.c", "test.a", "test.b"}));
		EXPECT_FALSE(Access::Registry(*Sub).Records[TEXT("test.a")].Info.bRestartRequired);
		EXPECT_FALSE(IFileManager::Get().FileExists(*SettingsPath()));
		EXPECT_EQ(Changes, 0);
		// The handler refers to this row's counter, which goes out of scope here, so it must be
		// removed before the next row.
		Sub->OnChangedNative.Remove(Handle);
	}
	QuorvelProcessProfiles::ResetForTests();
}

TEST_F(QuorvelSetModOrder, DependenciesMoveAheadAndTheOrderIsSaved)
{
	AddMod(*Sub, TEXT("test.a"));
	FQuorvelModRecord& B = AddMod(*Sub, TEXT("test.b"));
	// ResolveLoadOrder would fail this Mod for the missing dependency. SetModOrder only arranges
	// registered Mods and passes over it.
	B.Manifest.Dependencies.Add(TEXT("test.unregistered"), TEXT("*"));
	FQuorvelModRecord& C = AddMod(*Sub, TEXT("test.c"));
	C.Manifest.Dependencies.Add(TEXT("test.a"), TEXT("^5.0.0"));
	C.Manifest.OptionalDependencies.Add(TEXT("test.a"));
	C.Manifest.Dependencies.Add(TEXT("test.b"), TEXT("1.0.0"));
	AddMod(*Sub, TEXT("test.x"));
	int32 Changes = 0;
	Sub->OnChangedNative.AddLambda([&Changes] { ++Changes; });

	// Ranges and optional marks do not matter here: each dependency goes just ahead of the first Mod
	// that needs it, in the order the player asked for. Ids keep the registry's spelling.
	TArray<FString> Applied;
	FString Error;
	EXPECT_TRUE(Sub->SetModOrder({TEXT("TEST.C"), TEXT("test.x"), TEXT("test.b"), TEXT("test.a")}, Applied, Error)) << ToDisplay(Error);
	EXPECT_EQ(ToUtf8(Error), "");
	// test.c is asked for first but needs both others. They move ahead of it as b, a, because the
	// request names test.b before test.a, although the manifest lists test.a first. test.x needs
	// nothing and follows.
	const std::vector<std::string> Expected = {"test.b", "test.a", "test.c", "test.x"};
	EXPECT_EQ(Listed(Applied), Expected);
	EXPECT_EQ(Listed(Access::Registry(*Sub).UserOrder), Expected);
	EXPECT_EQ(Changes, 1);

	// Reads the file into a separate registry, so the comparison covers what was written and not
	// what is still in memory.
	FQuorvelSettingsFile Reread;
	ASSERT_TRUE(Reread.Settings.Load()) << ToDisplay(Reread.LastError);
	EXPECT_EQ(Listed(Reread.Registry.UserOrder), Expected);
}

// A restart is needed when three things hold together: the Mod's position changed, it is running,
// and it is more than a translation.
TEST_F(QuorvelSetModOrder, MovedRunningModsNeedARestartExceptTranslations)
{
	struct FMod
	{
		const TCHAR* Id;
		EQuorvelState State;
		bool bTranslationOnly;
		bool bRestartRequired;
	};
	// The old order is the table's order; the request swaps the first two and the middle two.
	const FMod Mods[] = {
		{TEXT("test.active"), EQuorvelState::Active, false, true},
		{TEXT("test.words"), EQuorvelState::Active, true, false},
		{TEXT("test.idle"), EQuorvelState::Discovered, false, false},
		{TEXT("test.mounted"), EQuorvelState::Mounted, false, true},
		{TEXT("test.still"), EQuorvelState::Active, false, false},
	};
	for (const FMod& Mod : Mods)
	{
		AddMod(*Sub, Mod.Id, TEXT("1.0.0"), Mod.State).Manifest.bTranslationOnly = Mod.bTranslationOnly;
		Access::Registry(*Sub).UserOrder.Add(Mod.Id);
	}

	TArray<FString> Applied;
	FString Error;
	EXPECT_TRUE(Sub->SetModOrder({TEXT("test.words"), TEXT("test.active"), TEXT("test.mounted"), TEXT("test.idle"), TEXT("test.still")}, Applied, Error))
		<< ToDisplay(Error);
	// test.active goes from 0 to 1 and test.mounted from 3 to 2, so both need a restart.
	// test.words moves but is only a translation, test.idle moves but is not running, and
	// test.still is running but stays at 4.
	for (const FMod& Mod : Mods)
	{
		EXPECT_EQ(Access::Registry(*Sub).Records[Mod.Id].Info.bRestartRequired, Mod.bRestartRequired) << ToDisplay(Mod.Id);
	}
}

TEST_F(QuorvelSetModOrder, FailedSaveRestoresTheOrder)
{
	AddMod(*Sub, TEXT("test.a"), TEXT("1.0.0"), EQuorvelState::Active);
	AddMod(*Sub, TEXT("test.b"), TEXT("1.0.0"), EQuorvelState::Active);
	Access::Registry(*Sub).UserOrder = {TEXT("test.a"), TEXT("test.b")};
	// A file where the settings folder belongs makes the write fail.
	const FString Blocker = Scope->Root() / TEXT("Saved/Quorvel");
	WriteBytes(Blocker, {'x'});

	TArray<FString> Applied;
	FString Error;
	EXPECT_FALSE(Sub->SetModOrder({TEXT("test.b"), TEXT("test.a")}, Applied, Error));
	// The error names the folder that could not be created, not the settings file inside it.
	EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(QuorvelCommonMessages::OutputDirectory) + Blocker));
	EXPECT_EQ(ToUtf8(Sub->GetLastError()), ToUtf8(Error));
	EXPECT_TRUE(Applied.IsEmpty());
	EXPECT_EQ(Listed(Access::Registry(*Sub).UserOrder), (std::vector<std::string>{"test.a", "test.b"}));
	// Both running Mods would have changed places, which normally asks for a restart. As the old
	// order is back, neither may be flagged.
	EXPECT_FALSE(Access::Registry(*Sub).Records[TEXT("test.a")].Info.bRestartRequired);
	EXPECT_FALSE(Access::Registry(*Sub).Records[TEXT("test.b")].Info.bRestartRequired);
}

// Here false does not mean that nothing changed. The new order is kept, saved and announced, and
// the result reports the translation failure that came with it. Compare
// FailedSaveRestoresTheOrder, where false means the old order stands.
TEST_F(QuorvelSetModOrder, FailedTranslationPassKeepsTheNewOrder)
{
	// A running translation Mod whose catalog cannot be installed fails the re-applied pass.
	FQuorvelModRecord& Words = AddMod(*Sub, TEXT("test.words"), TEXT("1.0.0"), EQuorvelState::Mounted);
	Words.Manifest.bTranslationOnly = true;
	Words.Manifest.LocalizationPatches.Add({TEXT("fr"), TEXT("Translations/missing.json")});
	AddMod(*Sub, TEXT("test.a"));
	Access::Registry(*Sub).UserOrder = {TEXT("test.words"), TEXT("test.a")};
	// Starts with no error, so the later comparison with GetLastError can match only what this
	// call reported.
	Access::Status(*Sub).LastError.Empty();
	int32 Changes = 0;
	Sub->OnChangedNative.AddLambda([&Changes] { ++Changes; });

	TArray<FString> Applied;
	FString Error;
	EXPECT_FALSE(Sub->SetModOrder({TEXT("test.a"), TEXT("test.words")}, Applied, Error));
	EXPECT_TRUE(Error.StartsWith(TEXT("QV"), ESearchCase::CaseSensitive)) << ToDisplay(Error);
	EXPECT_EQ(ToUtf8(Error), ToUtf8(Sub->GetLastError()));
	EXPECT_EQ(StateOf(*Sub, TEXT("test.words")), EQuorvelState::Failed);
	const std::vector<std::string> Expected = {"test.a", "test.words"};
	// The applied order is handed back despite the failure, so a caller can still show the order
	// now in force.
	EXPECT_EQ(Listed(Applied), Expected);
	EXPECT_EQ(Listed(Access::Registry(*Sub).UserOrder), Expected);
	EXPECT_EQ(Changes, 1);

	FQuorvelSettingsFile Reread;
	ASSERT_TRUE(Reread.Settings.Load());
	EXPECT_EQ(Listed(Reread.Registry.UserOrder), Expected);
}
