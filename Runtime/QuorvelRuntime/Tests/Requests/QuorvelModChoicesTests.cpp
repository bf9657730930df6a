/*
 * Checks which Mods one choice touches and in what order, by calling CollectAffectedMods on a
 * registry built in memory. SetUp registers the Mods, links them and puts a new set of
 * collaborators over the subsystem. The test then runs a table of cases: a case may first alter
 * the registry, and it states the expected result, order and message. The walk is called directly,
 * without a request, so its list and text can be compared as they come back.
 */
#include "Requests/QuorvelModChoices.h"

#include "QuorvelCollaboratorFixture.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"
#include "QuorvelWorldFixture.h"
#include "Requests/QuorvelRequestMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	// The Mods that one choice affects, in the order they change, over a registry of Mounted Mods:
	// mod.top needs mod.mid, which needs mod.low; mod.side lists mod.low as optional; mod.off needs
	// mod.low but is disabled. The choices are the test's own, over the subsystem's state.
	class QuorvelModChoices : public ::testing::Test
	{
	public:
		void SetUp() override
		{
			Subsystem = &FQuorvelWorldFixture::Subsystem(Fixture.NewGameInstance());
			// mod.top is registered before the Mods it needs, so the order low, mid, top expected
			// on enabling has to come from the walk and not from the order of registration.
			for (const TCHAR* Id : {TEXT("mod.top"), TEXT("mod.mid"), TEXT("mod.low"), TEXT("mod.side"), TEXT("mod.off")})
			{
				// 1.2.0 lies inside ^1.0.0, the range Needs gives by default, so the links hold
				// until a case changes a version.
				FQuorvelWorldFixture::AddMod(*Subsystem, Id, EQuorvelState::Mounted).Manifest.Version = TEXT("1.2.0");
			}
			Needs(TEXT("mod.top"), TEXT("mod.mid"));
			Needs(TEXT("mod.mid"), TEXT("mod.low"));
			// An optional dependency stands in both places: Dependencies holds its range and
			// OptionalDependencies marks it as optional.
			Needs(TEXT("mod.side"), TEXT("mod.low")).OptionalDependencies.Add(TEXT("mod.low"));
			Needs(TEXT("mod.off"), TEXT("mod.low"));
			Record(TEXT("mod.off")).Info.bEnabled = false;
			Collaborators = MakeUnique<FQuorvelCollaborators>(*Subsystem);
		}

		FQuorvelModRecord& Record(const FString& Id) { return FAccess::Registry(*Subsystem).Records[Id]; }

		// The Mod must be registered already, because Records[Id] does not add one. The Manifest
		// comes back by reference so that a caller can extend it; use it before Records gains or
		// loses entries.
		FQuorvelManifest& Needs(const FString& Id, const FString& Dependency, const TCHAR* Range = TEXT("^1.0.0"))
		{
			FQuorvelManifest& Manifest = Record(Id).Manifest;
			Manifest.Dependencies.Add(Dependency, Range);
			return Manifest;
		}

		FQuorvelWorldFixture Fixture;
		UQuorvelSubsystem* Subsystem = nullptr;
		TUniquePtr<FQuorvelCollaborators> Collaborators;
	};
}

TEST_F(QuorvelModChoices, AffectedModsAreDependenciesFirstWhenEnablingAndDependentsFirstWhenDisabling)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* ModId;
		EQuorvelModChoice Choice;
		// Applied to the registry before the walk.
		void (*Arrange)(QuorvelModChoices&);
		bool bCollected;
		std::vector<std::string> Affected;
		std::string Message;
	};
	const FCase Cases[] = {
		{"enabling walks the chain down first", TEXT("mod.top"), EQuorvelModChoice::Enable, nullptr, true, {"mod.low", "mod.mid", "mod.top"}, ""},
		{"disabling walks the enabled dependents first; optional and disabled ones stay", TEXT("mod.low"), EQuorvelModChoice::Disable, nullptr, true,
			{"mod.top", "mod.mid", "mod.low"}, ""},
		{"an optional dependency that is off is not enabled", TEXT("mod.side"), EQuorvelModChoice::Enable,
			[](QuorvelModChoices& T) { T.Record(TEXT("mod.low")).Info.bEnabled = false; }, true, {"mod.side"}, ""},
		{"an optional dependency that is on is enabled first", TEXT("mod.side"), EQuorvelModChoice::Enable, nullptr, true, {"mod.low", "mod.side"}, ""},
		{"a dependency outside its range refuses the walk", TEXT("mod.mid"), EQuorvelModChoice::Enable,
			[](QuorvelModChoices& T) { T.Record(TEXT("mod.low")).Manifest.Version = TEXT("2.0.0"); }, false, {}, "QV1501: missing or incompatible dependency: mod.low"},
		{"a missing dependency refuses the walk", TEXT("mod.mid"), EQuorvelModChoice::Enable,
			[](QuorvelModChoices& T) { FAccess::Registry(*T.Subsystem).Records.Remove(TEXT("mod.low")); }, false, {},
			"QV1501: missing or incompatible dependency: mod.low"},
		{"an unknown Mod is missing", TEXT("mod.gone"), EQuorvelModChoice::Disable, nullptr, false, {}, "QV1501: missing dependency: mod.gone"},
	};
	for (const FCase& Case : Cases)
	{
		// gtest has already run SetUp once. Running it again here gives the case a new subsystem
		// and registry, so a Mod that an earlier case removed or switched off is back.
		SetUp();
		if (Case.Arrange)
		{
			Case.Arrange(*this);
		}
		TSet<FString> Visited;
		TArray<FString> Affected;
		FString Message;

		EXPECT_EQ(Collaborators->ModChoices.CollectAffectedMods(Case.ModId, Case.Choice, Visited, Affected, Message), Case.bCollected) << Case.Name;

		std::vector<std::string> Listed;
		for (const FString& Id : Affected)
		{
			Listed.push_back(ToUtf8(Id));
		}
		// After a refusal the content of the list is left open; the return value and the message
		// are what count.
		if (Case.bCollected)
		{
			EXPECT_EQ(Listed, Case.Affected) << Case.Name;
		}
		// Success expects an empty text. A refusal names the Mod that blocks the walk: enabling
		// mod.mid with mod.low at 2.0.0 names mod.low, while the unknown mod.gone names itself.
		EXPECT_EQ(ToUtf8(Message), Case.Message) << Case.Name;
	}
}
