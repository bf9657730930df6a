/*
 * Tests FQuorvelManifest::CheckCompatibility rule by rule, then the property type texts and the
 * check of function patch metadata. The fixture points process-wide state, such as the project and
 * engine folders and the running engine version, at a small made-up game and builds a manifest
 * that fits it. A case is a function that changes the fixture, the manifest or the Contract, plus
 * the error it must cause. RunCases restores and rebuilds the fixture around each case, so cases
 * do not depend on their order. The last two tests use neither RunCases nor CheckCompatibility and
 * call their functions directly.
 */
#include "QuorvelContract.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelManifest.h"
#include "Packages/QuorvelManifestChecks.h"
#include "QuorvelTestSupport.h"

#include "Math/Vector.h"
#include "Misc/CoreMisc.h"
#include "Misc/EngineVersion.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/MathStructs.h"
#include "UObject/Package.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace Messages = QuorvelCompatibilityMessages;

	// Serves as the running version and as the version in both the Contract and the manifest. The
	// case with 5.0.3-1 changes the last two together, so that just the comparison with the
	// running engine can fail.
	const TCHAR* const RunningEngine = TEXT("5.0.3-20979098+++UE5+Release-5.0");
	// 64 lower-case hexadecimal digits, the form the proof digests must have. Several cases also
	// use it as a Contract id that differs from the fixture's 64 letters c.
	const FString ProofDigest = FString::ChrN(64, TEXT('a'));
}

// A game with a Contract, its content on disk, its modules and its running engine version; the
// manifest of a format 10 content Mod that fits it and uses nothing yet.
class QuorvelCompatibility : public ::testing::Test
{
public:
	// An empty Error marks a case that must be compatible. Change receives the objects SetUp has
	// just made, so it must work on its parameters and not on a Contract captured earlier.
	struct FCase
	{
		const char* Name;
		std::function<void(QuorvelCompatibility&, FQuorvelManifest&, UQuorvelContract&)> Change;
		FString Error;
	};

	void SetUp() override
	{
		// The old values are read before anything is replaced. Calling SetUp twice without
		// TearDown between would store the temporary folders as the old ones, and the process
		// would keep them afterwards.
		OldProjectDir = FPaths::ProjectDir();
		OldEngineDir = FPaths::EngineDir();
		OldEngineVersion = FEngineVersion::Current();
		FPaths::SetProjectDir(Temp.Path() + TEXT("/Project/"));
		FPaths::SetEngineDir(Temp.Path() + TEXT("/Engine/"));
		FEngineVersion Running;
		ASSERT_TRUE(FEngineVersion::Parse(RunningEngine, Running));
		FEngineVersion::SetCurrent(Running);
		for (const TCHAR* File : {TEXT("Project/Content/Maps/Arena.umap"), TEXT("Project/Content/Maps/Hidden.umap"),
				 TEXT("Project/Content/Public/Rock.uasset"), TEXT("Project/Content/Private/Key.uasset"), TEXT("Engine/Content/Basic/Cube.uasset")})
		{
			std::filesystem::create_directories(std::filesystem::path(ToUtf8(Temp / File)).parent_path());
			WriteBytes(Temp / File, {'x'});
		}
		for (const TCHAR* Module : {TEXT("QvCompatLinked"), TEXT("QvCompatGameplay")})
		{
			// TearDown does not take these names out again. The missing-module cases use
			// QvCompatAbsent, which must therefore not be registered here or elsewhere in the test
			// program.
			FModuleManager::Get().RegisterStaticallyLinkedModule(FName(Module), nullptr);
		}

		// Classes of loaded modules are registered, as at module start-up.
		UQuorvelFunctionPatch::StaticClass();
		Contract = NewObject<UQuorvelContract>();
		Contract->GameId = TEXT("game.sample");
		Contract->EngineVersion = RunningEngine;
		Contract->ContractId = FString::ChrN(64, TEXT('c'));

		// Format 10 passes without build proofs, while format 11 asks a content Mod for them.
		// Starting from 10 lets the other rules be tested without adding a proof to each case.
		Manifest.FormatVersion = 10;
		Manifest.GameId = TEXT("game.sample");
		Manifest.EngineVersion = RunningEngine;
		Manifest.CookProfile = TEXT("Win64-Pak-InlineShaders-v1");
		Manifest.HostContract = Contract->ContractId;
	}

	void TearDown() override
	{
		FPaths::SetProjectDir(OldProjectDir);
		FPaths::SetEngineDir(OldEngineDir);
		FEngineVersion::SetCurrent(OldEngineVersion);
		// One case turns this on to change which proof is required; left on, it would demand a
		// Server proof in format 11 cases that follow.
		SetIsRunningDedicatedServer(false);
	}

	// The returned reference points into the Types array and may dangle once another type is
	// added. The case that adds the same class twice therefore goes back through Types[0].
	FQuorvelTypeInfo& AddType(const TCHAR* ClassPath)
	{
		FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
		Type.ClassPath = FSoftClassPath(ClassPath);
		return Type;
	}

	// The permission flags keep their defaults, and the case "function neither callable nor
	// overridable" depends on those being closed. Other cases open one flag through the Contract
	// afterwards.
	static FQuorvelMemberInfo Member(const TCHAR* Name, EQuorvelMemberKind Kind, const TCHAR* Signature)
	{
		FQuorvelMemberInfo Info;
		Info.Name = FName(Name);
		Info.Kind = Kind;
		Info.Signature = Signature;
		return Info;
	}

	FQuorvelAssetInfo& AddPolicy(const TCHAR* ObjectPath, const TCHAR* ClassPath)
	{
		FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
		Policy.ObjectPath = ObjectPath;
		// Derived from the object path, so the two agree: "/Game/Maps/Arena.Arena" gives
		// "/Game/Maps/Arena". Flags such as bEditable and bPublic stay at their defaults, which
		// the cases treat as open until they set them to false.
		Policy.PackagePath = FPackageName::ObjectPathToPackageName(ObjectPath);
		Policy.ClassPath = ClassPath;
		return Policy;
	}

	// Makes a proof that passes for the Contract id at the time of the call; a case then spoils
	// one field of the result. Linked modules and plugins start empty, so a requirement on either
	// fails until the case lists it.
	FQuorvelCapabilityProofInfo& AddProof(const TCHAR* Target)
	{
		FQuorvelCapabilityProofInfo& Proof = Contract->RuntimeCapabilityProofs.AddDefaulted_GetRef();
		Proof.Target = Target;
		Proof.ContractId = Contract->ContractId;
		Proof.PluginSourceSha256 = ProofDigest;
		Proof.ExecutableSha256 = ProofDigest;
		return Proof;
	}

	FScopedTempDir Temp;
	FString OldProjectDir;
	FString OldEngineDir;
	FEngineVersion OldEngineVersion;
	UQuorvelContract* Contract = nullptr;
	FQuorvelManifest Manifest;

	// Runs each case on a fresh game and Contract; OutError must stay as it was on success.
	void RunCases(const std::vector<FCase>& Cases)
	{
	for (const FCase& Case : Cases)
	{
		// gtest has already run SetUp once, so TearDown comes first and puts the real values back
		// before SetUp saves them again. The state of the last case is left for gtest's own
		// TearDown.
		TearDown();
		// SetUp assigns five manifest fields, so lists such as UsedTypes from the previous case
		// would survive without this reset.
		Manifest = FQuorvelManifest();
		SetUp();
		Case.Change(*this, Manifest, *Contract);
		// With an empty start text, a check that cleared the error on success would go unnoticed.
		FString Error = TEXT("earlier");
		const bool bCompatible = Manifest.CheckCompatibility(Contract, Error);
		EXPECT_EQ(bCompatible, Case.Error.IsEmpty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.Error.IsEmpty() ? FString(TEXT("earlier")) : Case.Error)) << Case.Name;
	}
	}
};

using FFixture = QuorvelCompatibility;
using FCase = QuorvelCompatibility::FCase;
using FManifest = FQuorvelManifest;
using FContract = UQuorvelContract;

// A translation Mod is bound to the exact Contract id, while a content Mod with another id passes
// and is judged by what it uses. Build proofs are asked for at format 11 and, as one row shows,
// not from a translation Mod. Identity texts may differ in case: "GAME.Sample" fits "game.sample".
TEST_F(QuorvelCompatibility, ChecksIdentityTranslationContractAndBuildProofs)
{
	RunCases({
		{"fitting Mod", [](FFixture&, FManifest&, FContract&) {}, FString()},
		{"texts compared ignoring case", [](FFixture&, FManifest& M, FContract&) { M.GameId = TEXT("GAME.Sample"); M.CookProfile = M.CookProfile.ToUpper(); },
			FString()},
		{"Contract format 2", [](FFixture&, FManifest&, FContract& C) { C.FormatVersion = 2; }, Messages::IdentityMismatch},
		{"other game", [](FFixture&, FManifest& M, FContract&) { M.GameId = TEXT("game.other"); }, Messages::IdentityMismatch},
		{"Contract's engine but not the running one",
			[](FFixture&, FManifest& M, FContract& C) { M.EngineVersion = C.EngineVersion = TEXT("5.0.3-1+++UE5+Release-5.0"); }, Messages::IdentityMismatch},
		{"other cook profile", [](FFixture&, FManifest& M, FContract&) { M.CookProfile = TEXT("Win64-Pak-v2"); }, Messages::IdentityMismatch},
		{"translation Mod of another Contract", [](FFixture&, FManifest& M, FContract&) { M.bTranslationOnly = true; M.HostContract = ProofDigest; },
			Messages::TranslationContract},
		{"content Mod of another Contract", [](FFixture&, FManifest& M, FContract&) { M.HostContract = ProofDigest; }, FString()},
		{"format 10 needs no proof", [](FFixture&, FManifest& M, FContract&) { M.RequiredRuntimeModules = {TEXT("QvCompatLinked")}; }, FString()},
		{"format 11 without a Game proof", [](FFixture&, FManifest& M, FContract&) { M.FormatVersion = 11; }, Messages::NoBuildProof + FString(TEXT("Game"))},
		{"format 11 translation Mod needs no proof", [](FFixture&, FManifest& M, FContract&) { M.FormatVersion = 11; M.bTranslationOnly = true; },
			FString()},
		{"format 11 with a valid Game proof", [](FFixture& F, FManifest& M, FContract&) { M.FormatVersion = 11; F.AddProof(TEXT("Game")); }, FString()},
		{"Game proof of another Contract",
			[](FFixture& F, FManifest& M, FContract&) { M.FormatVersion = 11; F.AddProof(TEXT("Game")).ContractId = ProofDigest; },
			Messages::NoBuildProof + FString(TEXT("Game"))},
		{"Game proof with an upper-case digest",
			[](FFixture& F, FManifest& M, FContract&) { M.FormatVersion = 11; F.AddProof(TEXT("Game")).ExecutableSha256 = ProofDigest.ToUpper(); },
			Messages::NoBuildProof + FString(TEXT("Game"))},
		{"a Server proof is checked too",
			[](FFixture& F, FManifest& M, FContract&) {
				M.FormatVersion = 11;
				// The Game proof is valid and the process is no dedicated server, so the refusal
				// can come from the malformed Server digest alone: a proof that is present gets
				// checked even when its target is not the running one.
				F.AddProof(TEXT("Game"));
				F.AddProof(TEXT("Server")).PluginSourceSha256 = TEXT("short");
			},
			Messages::NoBuildProof + FString(TEXT("Server"))},
		{"a dedicated server needs a Server proof",
			[](FFixture& F, FManifest& M, FContract&) {
				M.FormatVersion = 11;
				F.AddProof(TEXT("Game"));
				SetIsRunningDedicatedServer(true);
			},
			Messages::NoBuildProof + FString(TEXT("Server"))},
		{"required module not linked in the proof",
			[](FFixture& F, FManifest& M, FContract&) {
				M.FormatVersion = 11;
				// SetUp has registered this module, so it exists in the process; what is lacking
				// is its name in the proof's LinkedModules. The same requirement passes under
				// format 10 in a row above.
				M.RequiredRuntimeModules = {TEXT("QvCompatLinked")};
				F.AddProof(TEXT("Game")).LinkedModules = {TEXT("Other")};
			},
			TEXT("QV1127: Game") + FString(Messages::ProofLacksModule) + TEXT("QvCompatLinked")},
		{"capability module not linked in the proof",
			[](FFixture& F, FManifest& M, FContract& C) {
				M.FormatVersion = 11;
				M.RequiredCapabilities = {TEXT("gameplay")};
				C.AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("gameplay");
				// The manifest names just the capability; the module is demanded through the
				// capability's own list and gets a message of its own.
				C.AuthoringCapabilities[0].RuntimeModules = {TEXT("QvCompatGameplay")};
				F.AddProof(TEXT("Game"));
			},
			Messages::ProofLacksCapabilityModule + FString(TEXT("QvCompatGameplay"))},
		{"undeclared capability is left to the capability rule",
			[](FFixture& F, FManifest& M, FContract&) {
				M.FormatVersion = 11;
				// The Contract declares no such capability, so there is no module list to compare
				// with the proof. The proof check must pass over it, and the error comes from the
				// capability rule.
				M.RequiredCapabilities = {TEXT("gameplay")};
				F.AddProof(TEXT("Game"));
			},
			Messages::UnsupportedCapability + FString(TEXT("gameplay"))},
	});
}

TEST_F(QuorvelCompatibility, HoldsCapabilityPluginsToTheirEvidence)
{
	struct FEvidence
	{
		const char* Name;
		bool bEnabled;
		bool bEvidence;
		FString Descriptor;
		int32 VersionLength;
		bool bValid;
	};
	// The version length is checked at its edge: 0 and 128 characters pass, 129 fails. The last
	// two rows each drop one half of the requirement, since a plugin must both be enabled and have
	// evidence. The failing rows share one message.
	const FEvidence Evidence[] = {
		{"valid evidence", true, true, ProofDigest, 5, true},
		{"version of 128 characters", true, true, ProofDigest, 128, true},
		{"empty version", true, true, ProofDigest, 0, true},
		{"version of 129 characters", true, true, ProofDigest, 129, false},
		{"descriptor digest not hexadecimal", true, true, TEXT("x"), 5, false},
		{"no evidence", true, false, ProofDigest, 5, false},
		{"plugin not enabled", false, true, ProofDigest, 5, false},
	};
	std::vector<FCase> Cases;
	for (const FEvidence& Item : Evidence)
	{
		// The function keeps its own copy of the row and runs later, when RunCases calls it after
		// this loop has ended.
		Cases.push_back({Item.Name,
			[Item](FFixture& F, FManifest& M, FContract& C) {
				M.FormatVersion = 11;
				M.RequiredCapabilities = {TEXT("gameplay")};
				FQuorvelCapabilityInfo& Capability = C.AuthoringCapabilities.AddDefaulted_GetRef();
				Capability.Id = TEXT("gameplay");
				Capability.Plugins = {TEXT("Abilities")};
				FQuorvelCapabilityProofInfo& Proof = F.AddProof(TEXT("Game"));
				if (Item.bEnabled)
				{
					Proof.EnabledPlugins = {TEXT("abilities")};
				}
				if (Item.bEvidence)
				{
					FQuorvelPluginBuildProof& Plugin = Proof.PluginEvidence.AddDefaulted_GetRef();
					Plugin.Name = TEXT("Abilities");
					Plugin.Version = FString::ChrN(Item.VersionLength, TEXT('1'));
					Plugin.DescriptorSha256 = Item.Descriptor;
				}
			},
			Item.bValid ? FString() : Messages::ProofLacksPluginEvidence + FString(TEXT("Abilities"))});
	}
	RunCases(Cases);
}

TEST_F(QuorvelCompatibility, RequiresCapabilitiesModulesTypesAndEvents)
{
	// Each call adds a new policy holding one event, so two calls make two policies with the same
	// event id. The declared signature "Open()" and the used "open()" differ in case, which must
	// not matter.
	const auto AddEvent = [](FFixture& F, const TCHAR* EventId, bool bPublic, bool bOverridable) {
		FQuorvelEventInfo& Event = F.AddPolicy(TEXT("/Game/Blueprints/Door.Door"), TEXT("/Script/Engine.Blueprint")).Events.AddDefaulted_GetRef();
		Event.EventId = EventId;
		Event.Signature = TEXT("Open()");
		Event.bPublic = bPublic;
		Event.bOverridable = bOverridable;
	};
	const auto UseEvent = [](FManifest& M) { M.UsedEvents.Add({TEXT("/Game/Blueprints/Door.Open"), TEXT("open()")}); };
	RunCases({
		{"declared capability with existing modules",
			[](FFixture&, FManifest& M, FContract& C) {
				M.RequiredCapabilities = {TEXT("Gameplay")};
				C.AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("gameplay");
				C.AuthoringCapabilities[0].RuntimeModules = {TEXT("QvCompatGameplay")};
			},
			FString()},
		{"undeclared capability", [](FFixture&, FManifest& M, FContract&) { M.RequiredCapabilities = {TEXT("gameplay")}; },
			Messages::UnsupportedCapability + FString(TEXT("gameplay"))},
		{"capability module missing from the game",
			[](FFixture&, FManifest& M, FContract& C) {
				M.RequiredCapabilities = {TEXT("gameplay")};
				C.AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("gameplay");
				C.AuthoringCapabilities[0].RuntimeModules = {TEXT("QvCompatAbsent")};
			},
			Messages::MissingRuntimeModule + FString(TEXT("QvCompatAbsent (gameplay)"))},
		{"runtime module missing from the game", [](FFixture&, FManifest& M, FContract&) { M.RequiredRuntimeModules = {TEXT("QvCompatAbsent")}; },
			Messages::MissingRuntimeModule + FString(TEXT("QvCompatAbsent"))},
		// Found by the long-name fuzz target: a module name no engine name can hold is missing, not
		// a stop of the process.
		{"runtime module longer than any name", [](FFixture&, FManifest& M, FContract&) { M.RequiredRuntimeModules = {FString::ChrN(1024, TEXT('M'))}; },
			Messages::MissingRuntimeModule + FString::ChrN(1024, TEXT('M'))},
		{"used type still published, with additive Contract changes",
			[](FFixture& F, FManifest& M, FContract& C) {
				M.UsedTypes = {TEXT("/script/game.door")};
				F.AddType(TEXT("/Script/Game.Door"));
				F.AddType(TEXT("/Script/Game.Window"));
				// An API version set to 7, another Contract id and an extra published type leave
				// the Mod compatible, since the one type it uses is still there, under a path that
				// differs just in case.
				C.ApiVersion = 7;
				C.ContractId = ProofDigest;
			},
			FString()},
		{"used type removed, before any member is looked at",
			[](FFixture&, FManifest& M, FContract&) {
				M.UsedTypes = {TEXT("/Script/Game.Door")};
				// The member belongs to the same missing class and would fail as well, so the
				// expected text fixes the order: types are checked before members.
				M.UsedMembers.Add({TEXT("/Script/Game.Door"), TEXT("Open"), TEXT("function"), TEXT("Open()")});
			},
			Messages::UsedClassRemoved + FString(TEXT("/Script/Game.Door"))},
		{"open event", [=](FFixture& F, FManifest& M, FContract&) { UseEvent(M); AddEvent(F, TEXT("/Game/Blueprints/Door.Open"), true, true); },
			FString()},
		{"event removed", [=](FFixture&, FManifest& M, FContract&) { UseEvent(M); }, Messages::UsedEventRemoved + FString(TEXT("/Game/Blueprints/Door.Open"))},
		{"event not public", [=](FFixture& F, FManifest& M, FContract&) { UseEvent(M); AddEvent(F, TEXT("/Game/Blueprints/Door.Open"), false, true); },
			Messages::UsedEventRemoved + FString(TEXT("/Game/Blueprints/Door.Open"))},
		{"event not overridable", [=](FFixture& F, FManifest& M, FContract&) { UseEvent(M); AddEvent(F, TEXT("/Game/Blueprints/Door.Open"), true, false); },
			Messages::UsedEventRemoved + FString(TEXT("/Game/Blueprints/Door.Open"))},
		{"the first policy with the event decides",
			[=](FFixture& F, FManifest& M, FContract&) {
				UseEvent(M);
				// The second policy would permit the event, but the search stops at the first one
				// that holds the id. A closed entry is not rescued by a later open one.
				AddEvent(F, TEXT("/Game/Blueprints/Door.Open"), true, false);
				AddEvent(F, TEXT("/Game/Blueprints/Door.Open"), true, true);
			},
			Messages::UsedEventRemoved + FString(TEXT("/Game/Blueprints/Door.Open"))},
		{"event signature changed",
			[=](FFixture& F, FManifest& M, FContract& C) {
				UseEvent(M);
				AddEvent(F, TEXT("/Game/Blueprints/Door.Open"), true, true);
				C.AssetPolicies[0].Events[0].Signature = TEXT("Open(Speed:float:128)");
			},
			Messages::UsedEventRemoved + FString(TEXT("/Game/Blueprints/Door.Open"))},
	});
}

TEST_F(QuorvelCompatibility, KeepsMapFamiliesWhole)
{
	// The family has two packages, the map and Arena_Sky. The flag sets whether the map's policy
	// allows editing; the world class matters too, as one case changes it and is refused.
	const auto OpenMap = [](FFixture& F, bool bEditable) {
		FQuorvelAssetInfo& Policy = F.AddPolicy(TEXT("/Game/Maps/Arena.Arena"), TEXT("/Script/Engine.World"));
		Policy.bEditable = bEditable;
		Policy.MapPackages = {TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena_Sky")};
	};
	// Packages is the list the Mod replaces. In the row "map closed for editing" it lacks
	// Arena_Sky as well, so the expected text shows that the policy is judged before the family.
	const auto Override = [](FManifest& M, TArray<FString> Packages) { M.MapOverrideGroups.Add({TEXT("/Game/Maps/Arena"), TEXT("maps/x.pak"), Packages}); };
	RunCases({
		{"whole family with a generated child",
			[=](FFixture& F, FManifest& M, FContract&) {
				OpenMap(F, true);
				// The package under _Generated_ is not in MapPackages and is accepted as a child
				// of the map; Arena_Sky matches in lower case.
				Override(M, {TEXT("/Game/Maps/Arena"), TEXT("/game/maps/arena_sky"), TEXT("/Game/Maps/Arena/_Generated_/Cell1")});
			},
			FString()},
		{"map without policy", [=](FFixture&, FManifest& M, FContract&) { Override(M, {TEXT("/Game/Maps/Arena")}); },
			Messages::MapNotOpen + FString(TEXT("/Game/Maps/Arena"))},
		{"map closed for editing", [=](FFixture& F, FManifest& M, FContract&) { OpenMap(F, false); Override(M, {TEXT("/Game/Maps/Arena")}); },
			Messages::MapNotOpen + FString(TEXT("/Game/Maps/Arena"))},
		{"policy of another class",
			[=](FFixture& F, FManifest& M, FContract& C) {
				OpenMap(F, true);
				C.AssetPolicies[0].ClassPath = TEXT("/Script/Engine.Blueprint");
				Override(M, {TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena_Sky")});
			},
			Messages::MapNotOpen + FString(TEXT("/Game/Maps/Arena"))},
		{"family incomplete", [=](FFixture& F, FManifest& M, FContract&) { OpenMap(F, true); Override(M, {TEXT("/Game/Maps/Arena")}); },
			Messages::MapFamilyIncomplete + FString(TEXT("/Game/Maps/Arena_Sky"))},
		{"package outside the family",
			[=](FFixture& F, FManifest& M, FContract&) {
				OpenMap(F, true);
				// Arena_Other begins with the same text as the map's path but is no child of it,
				// so a bare prefix test would wrongly let it through.
				Override(M, {TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Arena_Sky"), TEXT("/Game/Maps/Arena_Other")});
			},
			Messages::PackageOutsideMapFamily + FString(TEXT("/Game/Maps/Arena_Other"))},
	});
}

// Member use is answered by the Contract's record when there is one. For a property of a published
// class without a record, the loaded class itself is asked; an unlisted function is refused.
TEST_F(QuorvelCompatibility, AppliesTheMemberRule)
{
	const auto Use = [](FManifest& M, const TCHAR* ClassPath, const TCHAR* Name, const TCHAR* Kind, const TCHAR* Signature) {
		M.UsedMembers.Add({ClassPath, Name, Kind, Signature});
	};
	const auto Refused = [](const TCHAR* ClassPath, const TCHAR* Name) { return Messages::UsedMemberRemoved + FString(ClassPath) + TEXT("::") + Name; };
	RunCases({
		{"callable function",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/Game.Door")).Members.Add(Member(TEXT("Open"), EQuorvelMemberKind::Function, TEXT("Open()")));
				// A second record for the same class and name, with another signature and no
				// permission. The use passes on the first record, so a later duplicate does not
				// spoil it.
				F.AddType(TEXT("/Script/Game.Door")).Members.Add(Member(TEXT("Open"), EQuorvelMemberKind::Function, TEXT("other")));
				F.Contract->Types[0].Members[0].bCallable = true;
				Use(M, TEXT("/Script/Game.Door"), TEXT("open"), TEXT("Function"), TEXT("open()"));
			},
			FString()},
		{"overridable function",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/Game.Door")).Members.Add(Member(TEXT("Open"), EQuorvelMemberKind::Function, TEXT("Open()")));
				// Either flag is enough for a function: the row above sets bCallable, this one
				// bOverridable.
				F.Contract->Types[0].Members[0].bOverridable = true;
				Use(M, TEXT("/Script/Game.Door"), TEXT("Open"), TEXT("function"), TEXT("Open()"));
			},
			FString()},
		{"function signature changed",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/Game.Door")).Members.Add(Member(TEXT("Open"), EQuorvelMemberKind::Function, TEXT("Open(Fast:bool:128)")));
				F.Contract->Types[0].Members[0].bCallable = true;
				Use(M, TEXT("/Script/Game.Door"), TEXT("Open"), TEXT("function"), TEXT("Open()"));
			},
			Refused(TEXT("/Script/Game.Door"), TEXT("Open"))},
		{"function neither callable nor overridable",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/Game.Door")).Members.Add(Member(TEXT("Open"), EQuorvelMemberKind::Function, TEXT("Open()")));
				Use(M, TEXT("/Script/Game.Door"), TEXT("Open"), TEXT("function"), TEXT("Open()"));
			},
			Refused(TEXT("/Script/Game.Door"), TEXT("Open"))},
		{"readable property",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/Game.Door")).Members.Add(Member(TEXT("Width"), EQuorvelMemberKind::Property, TEXT("float")));
				F.Contract->Types[0].Members[0].bReadable = true;
				Use(M, TEXT("/Script/Game.Door"), TEXT("Width"), TEXT("property"), TEXT("float"));
			},
			FString()},
		{"a property record does not answer for a function",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/Game.Door")).Members.Add(Member(TEXT("Width"), EQuorvelMemberKind::Property, TEXT("float")));
				// Name, signature and the readable flag fit, so the kind is the one thing that
				// differs. A function is not answered by a property of the same name.
				F.Contract->Types[0].Members[0].bReadable = true;
				Use(M, TEXT("/Script/Game.Door"), TEXT("Width"), TEXT("function"), TEXT("float"));
			},
			Refused(TEXT("/Script/Game.Door"), TEXT("Width"))},
		{"property not readable",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/Game.Door")).Members.Add(Member(TEXT("Width"), EQuorvelMemberKind::Property, TEXT("float")));
				// bCallable is a flag that opens functions; for a property it does not replace
				// bReadable.
				F.Contract->Types[0].Members[0].bCallable = true;
				Use(M, TEXT("/Script/Game.Door"), TEXT("Width"), TEXT("property"), TEXT("float"));
			},
			Refused(TEXT("/Script/Game.Door"), TEXT("Width"))},
		{"class not in the Contract", [=](FFixture&, FManifest& M, FContract&) { Use(M, TEXT("/Script/Game.Door"), TEXT("Open"), TEXT("function"), TEXT("Open()")); },
			Refused(TEXT("/Script/Game.Door"), TEXT("Open"))},
		{"unlisted Blueprint-visible property of the same type",
			[=](FFixture& F, FManifest& M, FContract&) {
				// The class is published without member records, so the answer comes from the
				// loaded class. SetUp calls StaticClass for it, and the signature used is the text
				// PropertyTypeText gives for this property further down.
				F.AddType(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"));
				Use(M, TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), TEXT("Functions"), TEXT("property"),
					TEXT("TArray<FQuorvelFunctionReplacement@/Script/QuorvelRuntime.QuorvelFunctionReplacement>"));
			},
			FString()},
		{"unlisted property of another type",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"));
				Use(M, TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), TEXT("Functions"), TEXT("property"), TEXT("TArray<FString>"));
			},
			Refused(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), TEXT("Functions"))},
		{"unlisted property the class does not have",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"));
				Use(M, TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), TEXT("NoSuchPropertyQv"), TEXT("property"), TEXT("int32"));
			},
			Refused(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), TEXT("NoSuchPropertyQv"))},
		{"unlisted property with an empty name",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"));
				Use(M, TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), TEXT(""), TEXT("property"), TEXT(""));
			},
			Refused(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), TEXT(""))},
		{"unlisted property not visible to Blueprints",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/QuorvelRuntime.QuorvelSettings"));
				Use(M, TEXT("/Script/QuorvelRuntime.QuorvelSettings"), TEXT("EditorDirectory"), TEXT("property"), TEXT("FString"));
			},
			Refused(TEXT("/Script/QuorvelRuntime.QuorvelSettings"), TEXT("EditorDirectory"))},
		// A name the engine cannot make refuses the member instead of ending the process, and a zero
		// character does not cut a name down to a property that exists.
		{"unlisted property whose name is longer than any name",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"));
				M.UsedMembers.Add({TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), FString::ChrN(1024, TEXT('n')), TEXT("property"), TEXT("int32")});
			},
			Messages::UsedMemberRemoved + FString(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch::")) + FString::ChrN(1024, TEXT('n'))},
		{"unlisted property whose name holds a zero character",
			[=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"));
				// The zero is appended as a character because a plain text literal would end at
				// it. The signature is the right one for "Functions", so a name cut short at the
				// zero would pass and the case would fail.
				M.UsedMembers.Add({TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), FString(TEXT("Functions")) + TCHAR(0) + TEXT("x"), TEXT("property"),
					TEXT("TArray<FQuorvelFunctionReplacement@/Script/QuorvelRuntime.QuorvelFunctionReplacement>")});
			},
			Messages::UsedMemberRemoved + FString(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch::Functions")) + TCHAR(0) + TEXT("x")},
		{"unlisted property of a class that does not load",
			[=](FFixture& F, FManifest& M, FContract&) {
				// The Contract publishes the path but no such class can be loaded, so there is
				// nothing to look the property up in and the use is refused.
				F.AddType(TEXT("/Script/Game.Missing"));
				Use(M, TEXT("/Script/Game.Missing"), TEXT("Functions"), TEXT("property"), TEXT("int32"));
			},
			Refused(TEXT("/Script/Game.Missing"), TEXT("Functions"))},
		{"unlisted function", [=](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"));
				Use(M, TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), TEXT("Functions"), TEXT("function"), TEXT("Functions()"));
			},
			Refused(TEXT("/Script/QuorvelRuntime.QuorvelFunctionPatch"), TEXT("Functions"))},
	});
}

TEST_F(QuorvelCompatibility, AdmitsConstructionScriptsOfActorClassesOnly)
{
	const auto Construction = [](FFixture& F, FManifest& M, const TCHAR* ClassPath) {
		// Neither flag is set on the record. For an actor class the construction script passes all
		// the same, while for a class known not to be an actor it is refused.
		F.AddType(ClassPath).Members.Add(Member(TEXT("UserConstructionScript"), EQuorvelMemberKind::Function, TEXT("UserConstructionScript()")));
		M.UsedMembers.Add({ClassPath, TEXT("UserConstructionScript"), TEXT("function"), TEXT("UserConstructionScript()")});
	};
	RunCases({
		{"actor class, record neither callable nor overridable", [=](FFixture& F, FManifest& M, FContract&) { Construction(F, M, TEXT("/Script/Engine.Actor")); },
			FString()},
		{"class that is no actor", [=](FFixture& F, FManifest& M, FContract&) { Construction(F, M, TEXT("/Script/CoreUObject.Object")); },
			Messages::UsedMemberRemoved + FString(TEXT("/Script/CoreUObject.Object::UserConstructionScript"))},
		{"class that does not load keeps the record's answer",
			[=](FFixture& F, FManifest& M, FContract& C) {
				Construction(F, M, TEXT("/Script/Game.Missing"));
				// The class cannot be loaded, so whether it is an actor stays unknown and the
				// ordinary rule decides. bCallable makes that rule say yes.
				C.Types[0].Members[0].bCallable = true;
			},
			FString()},
		{"signature changed",
			[=](FFixture& F, FManifest& M, FContract& C) {
				Construction(F, M, TEXT("/Script/Engine.Actor"));
				// Being an actor class lifts the need for a permission flag, not the need for an
				// equal signature.
				C.Types[0].Members[0].Signature = TEXT("UserConstructionScript(X:int32:128)");
			},
			Messages::UsedMemberRemoved + FString(TEXT("/Script/Engine.Actor::UserConstructionScript"))},
	});
}

// An engine asset needs no entry in the Contract, but the /Game packages here must be published
// through the package list, an allowed root or a published map. A root counts with its final
// slash, so /Game/Pub does not open /Game/Public/Rock.
TEST_F(QuorvelCompatibility, ChecksUsedAssetsAndMaps)
{
	// Returns a change function, so a row fits on one line. It keeps just the pointer, which suits
	// text literals but would not suit the characters of a temporary FString.
	const auto UseAsset = [](const TCHAR* Asset) { return [Asset](FFixture&, FManifest& M, FContract&) { M.UsedAssets = {Asset}; }; };
	const auto Removed = [](const TCHAR* Asset) { return Messages::UsedAssetRemoved + FString(Asset); };
	RunCases({
		{"engine asset without any entry", UseAsset(TEXT("/Engine/Basic/Cube")), FString()},
		{"engine asset that does not exist", UseAsset(TEXT("/Engine/Basic/Sphere")), Removed(TEXT("/Engine/Basic/Sphere"))},
		{"listed package that does not exist",
			[](FFixture&, FManifest& M, FContract& C) {
				M.UsedAssets = {TEXT("/Game/Public/Gone")};
				// Publishing a package is not enough; its file must exist under the temporary
				// Content folder, and none called Gone was made.
				C.PublicAssetPackages = {TEXT("/Game/Public/Gone")};
			},
			Removed(TEXT("/Game/Public/Gone"))},
		{"listed package", [](FFixture&, FManifest& M, FContract& C) { M.UsedAssets = {TEXT("/Game/Public/Rock")}; C.PublicAssetPackages = {TEXT("/game/public/rock")}; },
			FString()},
		{"under an allowed root", [](FFixture&, FManifest& M, FContract& C) { M.UsedAssets = {TEXT("/Game/Public/Rock")}; C.AllowedAssetRoots = {TEXT("/Game/Public/")}; },
			FString()},
		{"root without its final slash", [](FFixture&, FManifest& M, FContract& C) { M.UsedAssets = {TEXT("/Game/Public/Rock")}; C.AllowedAssetRoots = {TEXT("/Game/Pub")}; },
			Removed(TEXT("/Game/Public/Rock"))},
		{"a policy decides before the roots",
			[](FFixture& F, FManifest& M, FContract& C) {
				M.UsedAssets = {TEXT("/Game/Public/Rock")};
				C.AllowedAssetRoots = {TEXT("/Game/Public/")};
				// The root alone would open Rock, as an earlier row shows. A policy for the same
				// package takes precedence, and bPublic false closes it.
				F.AddPolicy(TEXT("/Game/Public/Rock.Rock"), TEXT("/Script/Engine.StaticMesh")).bPublic = false;
			},
			Removed(TEXT("/Game/Public/Rock"))},
		{"package of a published map", [](FFixture&, FManifest& M, FContract& C) { M.UsedAssets = {TEXT("/Game/Maps/Arena")}; C.PublicMapPaths = {TEXT("/Game/Maps/Arena.Arena")}; },
			FString()},
		{"unpublished package", UseAsset(TEXT("/Game/Private/Key")), Removed(TEXT("/Game/Private/Key"))},
		{"not a long package name", UseAsset(TEXT("Game/Public/Rock")), Removed(TEXT("Game/Public/Rock"))},
		{"read-only root", UseAsset(TEXT("/Script/Engine")), Removed(TEXT("/Script/Engine"))},
		{"empty", UseAsset(TEXT("")), Removed(TEXT(""))},
		{"published map", [](FFixture&, FManifest& M, FContract& C) { M.UsedMaps = {TEXT("/Game/Maps/Arena")}; C.PublicMapPaths = {TEXT("/game/maps/arena.arena")}; },
			FString()},
		{"unpublished map", [](FFixture&, FManifest& M, FContract& C) { M.UsedMaps = {TEXT("/Game/Maps/Hidden")}; C.PublicMapPaths = {TEXT("/Game/Maps/Arena.Arena")}; },
			Messages::UsedMapRemoved + FString(TEXT("/Game/Maps/Hidden"))},
		{"published map without its file", [](FFixture&, FManifest& M, FContract& C) { M.UsedMaps = {TEXT("/Game/Maps/Gone")}; C.PublicMapPaths = {TEXT("/Game/Maps/Gone.Gone")}; },
			Messages::UsedMapRemoved + FString(TEXT("/Game/Maps/Gone"))},
	});
}

TEST_F(QuorvelCompatibility, ChecksPatchPermissions)
{
	// The parameter bEditable belongs to the field rule, not to the skeleton's policy, and has no
	// effect when RulePath is null because no rule is added then.
	const auto Skeleton = [](FFixture& F, const TCHAR* RulePath, bool bEditable) {
		FQuorvelAssetInfo& Policy = F.AddPolicy(TEXT("/Game/Rig/Hero.Hero"), TEXT("/Script/Engine.Skeleton"));
		if (RulePath != nullptr)
		{
			FQuorvelAssetFieldInfo& Rule = Policy.Fields.AddDefaulted_GetRef();
			// Rule paths are matched whole and without regard to case: a closed rule for
			// SlotGroupsExtra leaves slots open, a closed "slotgroups" shuts them.
			Rule.Path = RulePath;
			Rule.bEditable = bEditable;
		}
	};
	const auto Slot = [](FManifest& M) { M.SlotPatches.Add({TEXT("/QV_1/SlotPatch.SlotPatch"), TEXT("/Game/Rig/Hero.Hero")}); };
	const FString SlotRefused = Messages::SlotPermissionRemoved + FString(TEXT("/Game/Rig/Hero.Hero"));
	RunCases({
		{"skeleton without a slot rule", [=](FFixture& F, FManifest& M, FContract&) { Skeleton(F, nullptr, false); Slot(M); }, FString()},
		{"closed rule of another field", [=](FFixture& F, FManifest& M, FContract&) { Skeleton(F, TEXT("SlotGroupsExtra"), false); Slot(M); }, FString()},
		{"closed SlotGroups rule", [=](FFixture& F, FManifest& M, FContract&) { Skeleton(F, TEXT("slotgroups"), false); Slot(M); }, SlotRefused},
		{"open SlotGroups rule", [=](FFixture& F, FManifest& M, FContract&) { Skeleton(F, TEXT("SlotGroups"), true); Slot(M); }, FString()},
		{"skeleton not editable",
			[=](FFixture& F, FManifest& M, FContract& C) {
				Skeleton(F, nullptr, false);
				C.AssetPolicies[0].bEditable = false;
				Slot(M);
			},
			SlotRefused},
		{"policy of a mesh, not a skeleton",
			[=](FFixture& F, FManifest& M, FContract& C) {
				Skeleton(F, nullptr, false);
				C.AssetPolicies[0].ClassPath = TEXT("/Script/Engine.SkeletalMesh");
				Slot(M);
			},
			SlotRefused},
		{"skeleton without policy", [=](FFixture&, FManifest& M, FContract&) { Slot(M); }, SlotRefused},
		{"socket additions allowed",
			[](FFixture& F, FManifest& M, FContract&) {
				F.AddPolicy(TEXT("/Game/Props/Crate.Crate"), TEXT("/Script/Engine.StaticMesh"));
				// Two policies name the same mesh and just the second allows sockets. It is
				// enough, so unlike the event rule above, a closed first policy does not end the
				// search.
				F.AddPolicy(TEXT("/Game/Props/Crate.Crate"), TEXT("/Script/Engine.StaticMesh")).bAllowSocketAdditions = true;
				M.SocketPatches.Add({TEXT("/QV_1/Socket.Socket"), TEXT("/Game/Props/Crate.Crate")});
			},
			FString()},
		{"socket additions not allowed",
			[](FFixture& F, FManifest& M, FContract&) {
				F.AddPolicy(TEXT("/Game/Props/Crate.Crate"), TEXT("/Script/Engine.StaticMesh"));
				M.SocketPatches.Add({TEXT("/QV_1/Socket.Socket"), TEXT("/Game/Props/Crate.Crate")});
			},
			Messages::SocketPermissionRemoved + FString(TEXT("/Game/Props/Crate.Crate"))},
		{"Blueprint open for editing",
			[](FFixture& F, FManifest& M, FContract&) {
				// A function patch needs two entries that name the Blueprint differently: the
				// generated class Door_C as a published type, and the asset Door as an editable
				// policy. The two rows below take away one of them at a time.
				F.AddType(TEXT("/Game/Blueprints/Door.Door_C"));
				F.AddPolicy(TEXT("/Game/Blueprints/Door.Door"), TEXT("/Script/Engine.Blueprint"));
				M.FunctionPatches.Add({TEXT("/QV_1/Patch.Patch"), TEXT("/Game/Blueprints/Door.Door_C")});
			},
			FString()},
		{"Blueprint class not published",
			[](FFixture& F, FManifest& M, FContract&) {
				F.AddPolicy(TEXT("/Game/Blueprints/Door.Door"), TEXT("/Script/Engine.Blueprint"));
				M.FunctionPatches.Add({TEXT("/QV_1/Patch.Patch"), TEXT("/Game/Blueprints/Door.Door_C")});
			},
			Messages::BlueprintPermissionRemoved + FString(TEXT("/Game/Blueprints/Door.Door_C"))},
		{"Blueprint package not editable",
			[](FFixture& F, FManifest& M, FContract&) {
				F.AddType(TEXT("/Game/Blueprints/Door.Door_C"));
				F.AddPolicy(TEXT("/Game/Blueprints/Door.Door"), TEXT("/Script/Engine.Blueprint")).bEditable = false;
				M.FunctionPatches.Add({TEXT("/QV_1/Patch.Patch"), TEXT("/Game/Blueprints/Door.Door_C")});
			},
			Messages::BlueprintPermissionRemoved + FString(TEXT("/Game/Blueprints/Door.Door_C"))},
		{"data table open for editing",
			[](FFixture& F, FManifest& M, FContract&) {
				F.AddPolicy(TEXT("/Game/Data/Items.Items"), TEXT("/Script/Engine.DataTable"));
				M.DataPatches.Add({TEXT("/QV_1/Items.Items"), TEXT("/Game/Data/Items.Items")});
			},
			FString()},
		{"data table policy of another class",
			[](FFixture& F, FManifest& M, FContract&) {
				F.AddPolicy(TEXT("/Game/Data/Items.Items"), TEXT("/Script/Engine.CurveTable"));
				M.DataPatches.Add({TEXT("/QV_1/Items.Items"), TEXT("/Game/Data/Items.Items")});
			},
			Messages::DataTablePermissionRemoved + FString(TEXT("/Game/Data/Items.Items"))},
	});
}

TEST_F(QuorvelCompatibility, WritesPropertyTypeTexts)
{
	using namespace UE::CoreUObject::Private;
	UScriptStruct* Owner = FQuorvelFunctionReplacement::StaticStruct();
	// Hides the file's FCase alias inside this test. The unique_ptr makes rows movable but not
	// copyable, hence the loop over references, and frees the properties when the test ends.
	struct FCase
	{
		const char* Name;
		std::unique_ptr<FProperty> Property;
		const TCHAR* Expected;
	};
	// Element types are written inside angle brackets, a fixed array size goes last in square
	// brackets, and a struct or class is followed by @ and its full path. So int32 and int32[4]
	// give different texts and count as different types.
	FCase Cases[] = {
		{"integer", std::unique_ptr<FProperty>(CreateProperty<int32>(Owner, TEXT("A"), 0, CPF_None)), TEXT("int32")},
		{"static integer array", std::unique_ptr<FProperty>(CreateProperty<int32[4]>(Owner, TEXT("A"), 0, CPF_None)), TEXT("int32[4]")},
		{"vector struct", std::unique_ptr<FProperty>(CreateProperty<FVector>(Owner, TEXT("A"), 0, CPF_None)), TEXT("FVector@/Script/CoreUObject.Vector")},
		{"array of strings", std::unique_ptr<FProperty>(CreateProperty<TArray<FString>>(Owner, TEXT("A"), 0, CPF_None)), TEXT("TArray<FString>")},
		{"set of names", std::unique_ptr<FProperty>(CreateProperty<TSet<FName>>(Owner, TEXT("A"), 0, CPF_None)), TEXT("TSet<FName>")},
		{"map", std::unique_ptr<FProperty>(CreateProperty<TMap<FString, int32>>(Owner, TEXT("A"), 0, CPF_None)), TEXT("TMap<FString,int32>")},
		{"static array of arrays", std::unique_ptr<FProperty>(CreateProperty<TArray<FName>[2]>(Owner, TEXT("A"), 0, CPF_None)), TEXT("TArray<FName>[2]")},
		// A class property is also an object property (of UClass): the meta class it names wins.
		{"class", std::unique_ptr<FProperty>(CreateProperty<TSubclassOf<UQuorvelContract>>(Owner, TEXT("A"), 0, CPF_None)),
			TEXT("TSubclassOf<UQuorvelContract>@/Script/QuorvelRuntime.QuorvelContract")},
		{"soft class", std::unique_ptr<FProperty>(CreateProperty<TSoftClassPtr<UQuorvelContract>>(Owner, TEXT("A"), 0, CPF_None)),
			TEXT("TSoftClassPtr<UQuorvelContract>@/Script/QuorvelRuntime.QuorvelContract")},
		{"object", std::unique_ptr<FProperty>(CreateProperty<UQuorvelContract*>(Owner, TEXT("A"), 0, CPF_None)),
			TEXT("TObjectPtr<UQuorvelContract>@/Script/QuorvelRuntime.QuorvelContract")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(ToUtf8(PropertyTypeText(Case.Property.get())), ToUtf8(Case.Expected)) << Case.Name;
	}
	// A null property is accepted and gives an empty text.
	EXPECT_EQ(PropertyTypeText(nullptr), FString());

	const FProperty* Functions = UQuorvelFunctionPatch::StaticClass()->FindPropertyByName(TEXT("Functions"));
	const FProperty* Executor = FQuorvelFunctionReplacement::StaticStruct()->FindPropertyByName(TEXT("ExecutorClass"));
	ASSERT_NE(Functions, nullptr);
	ASSERT_NE(Executor, nullptr);
	// A member case above uses this exact text as the signature of Functions, so a change of
	// format has to be made in both places. It would also refuse manifests that carry the old text
	// for an unlisted property.
	EXPECT_EQ(ToUtf8(PropertyTypeText(Functions)), "TArray<FQuorvelFunctionReplacement@/Script/QuorvelRuntime.QuorvelFunctionReplacement>");
	EXPECT_EQ(ToUtf8(PropertyTypeText(Executor)), "FSoftClassPath@/Script/CoreUObject.SoftClassPath");
}

TEST_F(QuorvelCompatibility, HoldsStatefulReplacementsToSignedMetadata)
{
	UQuorvelFunctionPatch* Patch = NewObject<UQuorvelFunctionPatch>(GetTransientPackage(), TEXT("QvDoorPatch"));
	// The path is read from the object instead of being written out, because a declaration has to
	// name the patch as GetPathName gives it, apart from case.
	const FString PatchPath = Patch->GetPathName();
	// An empty Executor text gives an unset class path, and that is what makes a replacement
	// stateless here; the two constants below differ in this respect.
	const auto Replacement = [](const TCHAR* Function, const TCHAR* EventId, const TCHAR* Executor) {
		FQuorvelFunctionReplacement Out;
		Out.FunctionName = FName(Function);
		Out.EventId = EventId;
		Out.ExecutorClass = FSoftClassPath(Executor);
		return Out;
	};
	const FQuorvelFunctionReplacement Stateful = Replacement(TEXT("OnOpen"), TEXT("/Game/Door.Open"), TEXT("/QV_1/Exec.Exec_C"));
	const FQuorvelFunctionReplacement Stateless = Replacement(TEXT("OnClose"), TEXT("/Game/Door.Close"), TEXT(""));
	// The fields are the patch path, function, event and executor, in that order. The rows with
	// another patch, event or executor change one of them and are refused.
	const FQuorvelAsyncExecutionReference Declared{PatchPath, TEXT("OnOpen"), TEXT("/Game/Door.Open"), TEXT("/QV_1/Exec.Exec_C")};
	const FString Differs = Messages::AsyncEventDiffers + PatchPath + TEXT("::OnOpen");

	struct FCase
	{
		const char* Name;
		int32 FormatVersion;
		TArray<FQuorvelFunctionReplacement> Functions;
		TArray<FQuorvelAsyncExecutionReference> Declarations;
		FString Error;
	};
	// A declaration may be repeated, but two stateful replacements of one function are refused
	// even though a declaration fits them. The last row is the reverse check: OnClose exists in
	// the patch without an executor, so its declaration has no stateful partner.
	const FCase Cases[] = {
		{"stateless replacement needs no declaration", 10, {Stateless}, {}, FString()},
		{"declared stateful replacement", 11, {Stateless, Stateful}, {Declared}, FString()},
		{"declaration in another case", 11, {Stateful}, {{PatchPath.ToUpper(), TEXT("onopen"), TEXT("/game/door.open"), TEXT("/qv_1/exec.exec_c")}}, FString()},
		{"stateful replacement under format 10", 10, {Stateful}, {Declared}, Messages::StatefulNeedsV11},
		{"undeclared stateful replacement", 11, {Stateful}, {}, Differs},
		{"declared for another patch", 11, {Stateful}, {{TEXT("/QV_1/Other.Other"), TEXT("OnOpen"), TEXT("/Game/Door.Open"), TEXT("/QV_1/Exec.Exec_C")}}, Differs},
		{"other event", 11, {Stateful}, {{PatchPath, TEXT("OnOpen"), TEXT("/Game/Door.Shut"), TEXT("/QV_1/Exec.Exec_C")}}, Differs},
		{"other executor", 11, {Stateful}, {{PatchPath, TEXT("OnOpen"), TEXT("/Game/Door.Open"), TEXT("/QV_1/Exec2.Exec2_C")}}, Differs},
		{"declared twice, the first is used", 11, {Stateful}, {Declared, Declared}, FString()},
		{"two replacements of one function", 11, {Stateful, Stateful}, {Declared}, Differs},
		{"declaration without a stateful replacement", 11, {Stateless}, {{PatchPath, TEXT("OnClose"), TEXT("/Game/Door.Close"), TEXT("/QV_1/Exec.Exec_C")}},
			Messages::AsyncEventAbsent + FString(TEXT("OnClose"))},
	};
	for (const FCase& Case : Cases)
	{
		Patch->Functions = Case.Functions;
		// This local manifest hides the fixture's, and a fresh one has no declarations from the
		// previous row.
		FQuorvelManifest Manifest;
		Manifest.FormatVersion = Case.FormatVersion;
		Manifest.AsyncExecutionPatches = Case.Declarations;
		FString Error = TEXT("earlier");
		EXPECT_EQ(Manifest.ValidateFunctionPatchMetadata(Patch, Error), Case.Error.IsEmpty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.Error.IsEmpty() ? FString(TEXT("earlier")) : Case.Error)) << Case.Name;
	}
}
