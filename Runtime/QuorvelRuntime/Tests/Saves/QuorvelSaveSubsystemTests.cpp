/*
 * Checks the synchronous save and load calls by round trips, by reading stored records as plain
 * JSON and by refusals. A save takes the object through the checks of caller, class, requirements
 * and content to a record in a file or with a host provider; a load puts the stored text through
 * validation and returns a new object, or null and a reason. Several tests change the fixture's
 * registry, readiness or Contract in place, and put them back where later checks depend on them.
 * The listener's list shows which calls succeeded, as refused ones leave no event.
 */
#include "QuorvelSaveSubsystem.h"

#include "BlueprintClassBuilder.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSaveFixture.h"
#include "QuorvelSaveTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "PackageRoundTrip.h"
#include "QuorvelTestSupport.h"
#include "Saves/QuorvelSaveRecord.h"
#include "TestScope.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/GameInstance.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;
using F = FQuorvelSaveFixture;
namespace Texts = QuorvelSaveTexts;

namespace
{
	// Uses the engine's JSON reader and not the project's own parser, so a record is judged apart
	// from the code that loads saves. A missing file or text that is no JSON object leaves the
	// result null.
	TSharedPtr<FJsonObject> ReadRecord(const FString& Path)
	{
		FString Text;
		TSharedPtr<FJsonObject> Object;
		if (FFileHelper::LoadFileToString(Text, *Path))
		{
			FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
		}
		return Object;
	}

	// A save class in another Mod's content folder.
	UClass* OtherModSaveClass()
	{
		// The path lies in the plugin folder of the dependency, and that place alone makes the
		// class foreign to the owner.
		const FString Asset = TEXT("/") + F::PluginName(F::DependencyGuid) + TEXT("/Saves/BP_OtherSave");
		// The class is rooted below and outlives the test that built it, so a later call takes it
		// from memory instead of building a second one at the same path. The engine adds _C to the
		// name of a Blueprint's generated class.
		if (UClass* Existing = FindObject<UClass>(nullptr, *(Asset + TEXT(".BP_OtherSave_C"))))
		{
			return Existing;
		}
		FBlueprintClassBuilder Builder(*Asset, USaveGame::StaticClass());
		Builder.AddVariable<int32>(TEXT("Counter"), EPropertyFlags(CPF_Edit | CPF_SaveGame));
		UClass* Class = Builder.Finish();
		Class->AddToRoot();
		return Class;
	}

	// Shared by the class builder and by Scope, so that the package built is also the package
	// discarded.
	FString StoragePackage() { return TEXT("/") + F::PluginName(F::OwnerGuid) + TEXT("/Saves/BP_Storage"); }

	// A storage class in the owner Mod's content folder; the fixture's scope discards it.
	UClass* ModStorageClass()
	{
		// The parent is the native test provider, so the class has all it needs to store records;
		// only its place in Mod content speaks against it.
		FBlueprintClassBuilder Builder(*StoragePackage(), UQuorvelTestSaveStorage::StaticClass());
		return Builder.Finish();
	}

	class QuorvelSaveSubsystem : public ::testing::Test
	{
	protected:
		// Listening starts before the test body, so the list covers every call the test makes. The
		// root set keeps the listener alive, which the raw member pointer would not.
		void SetUp() override
		{
			Listener = NewObject<UQuorvelTestSaveListener>();
			Listener->AddToRoot();
			Listener->Listen(Fixture.Saves);
		}
		void TearDown() override { Listener->RemoveFromRoot(); }

		// Saves for the owner with data version 1. Requirements and content are empty unless a
		// test names them, which is the plainest save that can pass.
		bool Save(const FString& Slot, int32 Seed, FString& Error, const TArray<FQuorvelSaveRequirement>& Requirements = {}, const TArray<FString>& ContentIds = {})
		{
			return Fixture.Saves->SaveModData(F::OwnerGuid, Slot, 1, Fixture.NewData(Seed), Requirements, ContentIds, Error);
		}

		// Declared ahead of Fixture, so it is built first and destroyed last: the package is
		// discarded only after the fixture is gone.
		FTestScope Scope{ETestScope::Packages, *StoragePackage()};
		FQuorvelSaveFixture Fixture;
		UQuorvelTestSaveListener* Listener = nullptr;
	};
}

TEST_F(QuorvelSaveSubsystem, SavedDataComesBackWithEverySavedPropertyFromTheSlotsOwnFile)
{
	// Starts with a text, so the check after the save shows that success clears Error and does not
	// merely leave it alone.
	FString Error = TEXT("stale");
	ASSERT_TRUE(Save(TEXT("Slot One"), 42, Error)) << ToUtf8(Error);
	EXPECT_TRUE(Error.IsEmpty());
	const FString Path = Fixture.RecordPath(TEXT("Slot One"));
	ASSERT_TRUE(IFileManager::Get().FileExists(*Path)) << ToUtf8(Path);
	EXPECT_EQ(ListFolder(FPaths::GetPath(Path)), std::vector<std::string>{ToUtf8(FPaths::GetCleanFilename(Path))}) << "no temporary file stays";

	// The record's text: pretty JSON with CRLF and tabs, the keys in their fixed order.
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *Path));
	EXPECT_TRUE(Text.StartsWith(TEXT("{\r\n\t\"formatVersion\": 2,\r\n\t\"gameId\": \"sample-game\",\r\n\t\"modGuid\": \"A11CE000000000010000000200000003\",\r\n")));
	// The quotes belong to the keys: without them the search for payload would already hit
	// payloadSha256.
	const TCHAR* const Keys[] = {TEXT("\"formatVersion\""), TEXT("\"gameId\""), TEXT("\"modGuid\""), TEXT("\"slot\""), TEXT("\"dataVersion\""), TEXT("\"classPath\""),
		TEXT("\"requiredMods\""), TEXT("\"contentIds\""), TEXT("\"payloadSha256\""), TEXT("\"payload\"")};
	// Starting at -1 lets the first key lie anywhere; from there each must lie beyond the one
	// before. A missing key is found at -1, which is never greater than Last, so absence fails the
	// same check.
	int32 Last = -1;
	for (const TCHAR* Key : Keys)
	{
		const int32 At = Text.Find(Key, ESearchCase::CaseSensitive);
		EXPECT_GT(At, Last) << ToUtf8(Key);
		Last = At;
	}
	const TSharedPtr<FJsonObject> Record = ReadRecord(Path);
	ASSERT_TRUE(Record.IsValid());
	EXPECT_EQ(Record->GetStringField(TEXT("slot")), TEXT("Slot One"));
	EXPECT_EQ(Record->GetStringField(TEXT("classPath")), Fixture.ModSaveClass()->GetPathName());
	const TArray<TSharedPtr<FJsonValue>>& Required = Record->GetArrayField(TEXT("requiredMods"));
	ASSERT_EQ(Required.Num(), 1) << "the owner is always named";
	EXPECT_EQ(Required[0]->AsObject()->GetStringField(TEXT("guid")), TEXT("A11CE000000000010000000200000003"));
	EXPECT_EQ(Required[0]->AsObject()->GetStringField(TEXT("version")), TEXT("*"));
	EXPECT_FALSE(Required[0]->AsObject()->GetBoolField(TEXT("optional")));
	EXPECT_TRUE(Record->GetArrayField(TEXT("contentIds")).IsEmpty());

	// File names on Windows ignore case, so the two spellings need file names that differ in more
	// than case. If they shared one, this load would find the record of Slot One.
	USaveGame* Loaded = Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("slot ONE"), 1, Error);
	EXPECT_EQ(Loaded, nullptr) << "slots that differ in case have files of their own";
	EXPECT_EQ(Error, TEXT("QV1002: JSON missing or exceeds size limit: ") + Fixture.RecordPath(TEXT("slot ONE")));

	Loaded = Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("Slot One"), 1, Error);
	ASSERT_NE(Loaded, nullptr) << ToUtf8(Error);
	EXPECT_TRUE(Error.IsEmpty());
	EXPECT_EQ(Loaded->GetClass(), Fixture.ModSaveClass());
	EXPECT_EQ(F::SeedOf(Loaded), 42) << "every saved property comes back and the unsaved one keeps its default";
	const FString Owner = F::OwnerGuid.ToString();
	// The failed load of the other spelling leaves no event between the two.
	EXPECT_EQ(Listener->Events, (TArray<FString>{TEXT("saved ") + Owner + TEXT(" Slot One"), TEXT("loaded ") + Owner + TEXT(" Slot One")}));
}

// A payload's object reference is looked for in memory only: loading a save never loads the
// package it names, and a reference to an object that is not loaded comes back as None.
TEST_F(QuorvelSaveSubsystem, ALoadNeverLoadsThePackageOfAReferencedObject)
{
	const FString PackageName = TEXT("/") + F::PluginName(F::OwnerGuid) + TEXT("/Data/Keepsake");
	UPackage* Package = CreatePackage(*PackageName);
	UObject* Keepsake = NewObject<UQuorvelTestForeignSaveGame>(Package, TEXT("Keepsake"), EObjectFlags(RF_Public | RF_Standalone));
	// The package is written to disk so that loading it would be possible. Without the file, a
	// reference that comes back null would prove nothing.
	ASSERT_TRUE(UPackage::SavePackage(Package, Keepsake, RF_Public, *FPackageName::LongPackageNameToFilename(PackageName, TEXT(".uasset"))));
	USaveGame* Data = Fixture.NewData(3);
	const FObjectProperty* Reference = CastField<FObjectProperty>(Data->GetClass()->FindPropertyByName(TEXT("Reference")));
	ASSERT_NE(Reference, nullptr);
	// Reference was found by name on a class built at run time, so the value is set through the
	// property and its offset in the container.
	Reference->SetObjectPropertyValue(Reference->ContainerPtrToValuePtr<void>(Data), Keepsake);
	FString Error;
	ASSERT_TRUE(Fixture.Saves->SaveModData(F::OwnerGuid, TEXT("keepsake"), 1, Data, {}, {}, Error)) << ToUtf8(Error);
	// The save is done, and a live reference from Data could keep the object in memory and stop
	// the unload.
	Reference->SetObjectPropertyValue(Reference->ContainerPtrToValuePtr<void>(Data), nullptr);
	ASSERT_TRUE(UnloadPackage(*PackageName));

	USaveGame* Loaded = Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("keepsake"), 1, Error);
	ASSERT_NE(Loaded, nullptr) << ToUtf8(Error);
	// FindPackage looks in memory only, so the check does not itself load what it asks about.
	EXPECT_EQ(FindPackage(nullptr, *PackageName), nullptr) << "the referenced package stays unloaded";
	EXPECT_EQ(Reference->GetObjectPropertyValue(Reference->ContainerPtrToValuePtr<void>(Loaded)), nullptr);
}

// Reads the two dependency lists back as flat strings, so that one comparison covers the entries,
// their fields and their order.
TEST_F(QuorvelSaveSubsystem, ARecordNamesTheModsAndContentItsDataDependsOn)
{
	// The second requirement is optional, and the content list below mixes items of all three Mods
	// in an order unlike that of the requirements.
	const TArray<FQuorvelSaveRequirement> Requirements = {{F::DependencyGuid, TEXT(">=2.0.0"), false}, {F::OptionalGuid, TEXT("^0.3.0"), true}};
	const TArray<FString> Content = {F::OptionalContentId, F::DependencyContentId, F::OwnerContentId};
	FString Error;
	ASSERT_TRUE(Save(TEXT("deps"), 3, Error, Requirements, Content)) << ToUtf8(Error);

	const TSharedPtr<FJsonObject> Record = ReadRecord(Fixture.RecordPath(TEXT("deps")));
	ASSERT_TRUE(Record.IsValid());
	TArray<FString> Required;
	for (const TSharedPtr<FJsonValue>& Entry : Record->GetArrayField(TEXT("requiredMods")))
	{
		const TSharedPtr<FJsonObject> Object = Entry->AsObject();
		Required.Add(Object->GetStringField(TEXT("guid")) + TEXT(" ") + Object->GetStringField(TEXT("version")) + (Object->GetBoolField(TEXT("optional")) ? TEXT(" optional") : TEXT("")));
	}
	// The named requirements keep the caller's order. The owner was not named and is put after
	// them, as required and with the range *.
	EXPECT_EQ(Required, (TArray<FString>{TEXT("B0B00000000000040000000500000006 >=2.0.0"), TEXT("C0FFEE00000000070000000800000009 ^0.3.0 optional"),
							TEXT("A11CE000000000010000000200000003 *")}));
	TArray<FString> Items;
	for (const TSharedPtr<FJsonValue>& Entry : Record->GetArrayField(TEXT("contentIds")))
	{
		const TSharedPtr<FJsonObject> Object = Entry->AsObject();
		Items.Add(FString::Printf(TEXT("%s %s %d%s"), *Object->GetStringField(TEXT("id")), *Object->GetStringField(TEXT("guid")),
			int32(Object->GetNumberField(TEXT("dataVersion"))), Object->GetBoolField(TEXT("optional")) ? TEXT(" optional") : TEXT("")));
	}
	// The caller gave only ids; the save fills in the Mod, the data version and the optional mark.
	// Here the mark is on the content whose Mod was named optional, and the caller's order is
	// kept.
	EXPECT_EQ(Items, (TArray<FString>{F::OptionalContentId + TEXT(" C0FFEE00000000070000000800000009 1 optional"),
						 F::DependencyContentId + TEXT(" B0B00000000000040000000500000006 2"), F::OwnerContentId + TEXT(" A11CE000000000010000000200000003 1")}));

	// Content of a Mod the caller did not name adds that Mod, non-optional and of any version.
	ASSERT_TRUE(Save(TEXT("implied"), 4, Error, {}, {F::DependencyContentId})) << ToUtf8(Error);
	const TSharedPtr<FJsonObject> ImpliedRecord = ReadRecord(Fixture.RecordPath(TEXT("implied")));
	const TArray<TSharedPtr<FJsonValue>>& Implied = ImpliedRecord->GetArrayField(TEXT("requiredMods"));
	// The owner comes first this time because no requirement was named ahead of it, and the Mod
	// implied by the content follows. In the record above the owner stood last, behind two named
	// Mods.
	ASSERT_EQ(Implied.Num(), 2);
	EXPECT_EQ(Implied[0]->AsObject()->GetStringField(TEXT("guid")), TEXT("A11CE000000000010000000200000003"));
	EXPECT_EQ(Implied[1]->AsObject()->GetStringField(TEXT("guid")), TEXT("B0B00000000000040000000500000006"));

	USaveGame* Loaded = Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("deps"), 1, Error);
	ASSERT_NE(Loaded, nullptr) << ToUtf8(Error);
	EXPECT_EQ(F::SeedOf(Loaded), 3);
}

// A table of calls with one thing spoiled in each, run against a single fixture. The expected
// texts also show which check answers first when a case breaks more than one rule.
TEST_F(QuorvelSaveSubsystem, RefusedSavesSayWhyAndWriteNothing)
{
	UClass* ForeignClass = UQuorvelTestForeignSaveGame::StaticClass();
	struct FCase
	{
		const char* Name;
		// Gets the arguments of a save that would pass and spoils them by reference, or spoils the
		// fixture through what the lambda has captured.
		TFunction<void(FGuid& Guid, FString& Slot, int32& Version, USaveGame*& Data, TArray<FQuorvelSaveRequirement>& Requirements, TArray<FString>& Content)> Change;
		FString Expected;
		// Undoes what Change did to the fixture.
		TFunction<void()> Restore = nullptr;
	};
	UQuorvelSubsystem& Mods = *Fixture.Mods;
	// References into the live registry and Contract, so a case changes what the subsystem reads
	// and not a copy.
	FQuorvelModRecord& Owner = FAccess::Registry(Mods).Records[F::OwnerId];
	FQuorvelModRecord& Dependency = FAccess::Registry(Mods).Records[F::DependencyId];
	UQuorvelContract& Contract = *FAccess::Status(Mods).Contract;
	// Grouped by the expected reason: readiness, owner, metadata, requirements and last the
	// content.
	const TArray<FCase> Cases = {
		{"zero GUID", [](auto& Guid, auto&, auto&, auto&, auto&, auto&) { Guid = FGuid(); }, Texts::NotReady},
		{"empty slot", [](auto&, auto& Slot, auto&, auto&, auto&, auto&) { Slot.Reset(); }, Texts::NotReady},
		{"129-character slot", [](auto&, auto& Slot, auto&, auto&, auto&, auto&) { Slot = FString::ChrN(129, TEXT('s')); }, Texts::NotReady},
		// Their UTF-8 forms, which name the file, are those of "slot" and "x\uFFFD": they would share a file with another slot.
		{"slot with a zero unit", [](auto&, auto& Slot, auto&, auto&, auto&, auto&) { Slot = FString(TEXT("slot")) + TCHAR(0) + TEXT("a"); }, Texts::NotReady},
		{"slot with an unpaired surrogate", [](auto&, auto& Slot, auto&, auto&, auto&, auto&) { Slot = FString(TEXT("x")) + TCHAR(0xD800); }, Texts::NotReady},
		{"game not Ready", [&Mods](auto&, auto&, auto&, auto&, auto&, auto&) { FAccess::Startup(Mods).Progress.State = EQuorvelReadiness::Applying; }, Texts::NotReady,
			[&Mods] { FAccess::Startup(Mods).Progress.State = EQuorvelReadiness::Ready; }},
		{"game id that is no identifier", [&Contract](auto&, auto&, auto&, auto&, auto&, auto&) { Contract.GameId = TEXT("Sample Game"); }, Texts::NotReady,
			[&Contract] { Contract.GameId = F::GameId; }},
		{"disabled owner", [&Owner](auto&, auto&, auto&, auto&, auto&, auto&) { Owner.Info.bEnabled = false; }, Texts::OwnerNotActive, [&Owner] { Owner.Info.bEnabled = true; }},
		{"failed owner", [&Owner](auto&, auto&, auto&, auto&, auto&, auto&) { Owner.Info.State = EQuorvelState::Failed; }, Texts::OwnerNotActive,
			[&Owner] { Owner.Info.State = EQuorvelState::Active; }},
		{"unknown owner", [](auto& Guid, auto&, auto&, auto&, auto&, auto&) { Guid = FGuid(1, 2, 3, 4); }, Texts::OwnerNotActive},
		{"data version 0", [](auto&, auto&, auto& Version, auto&, auto&, auto&) { Version = 0; }, Texts::InvalidMetadata},
		{"no data", [](auto&, auto&, auto&, auto& Data, auto&, auto&) { Data = nullptr; }, Texts::InvalidMetadata},
		{"class of another Mod", [](auto&, auto&, auto&, auto& Data, auto&, auto&) { Data = NewObject<USaveGame>(GetTransientPackage(), OtherModSaveClass()); },
			Texts::InvalidMetadata},
		{"game class the Contract does not publish", [ForeignClass](auto&, auto&, auto&, auto& Data, auto&, auto&) { Data = NewObject<USaveGame>(GetTransientPackage(), ForeignClass); },
			Texts::InvalidMetadata},
		{"129 requirements",
			[](auto&, auto&, auto&, auto&, auto& Requirements, auto&) {
				// All 129 entries name the same Mod, which would also fail as a duplicate. The
				// metadata text shows that the count is checked before the entries are.
				Requirements.Init(FQuorvelSaveRequirement{F::DependencyGuid, TEXT("*"), false}, 129);
			},
			Texts::InvalidMetadata},
		{"128 requirements without the owner",
			[](auto&, auto&, auto&, auto&, auto& Requirements, auto&) {
				// The last part of the GUID runs from 1 to 128, so the entries are distinct and
				// fill the list. The owner, which a save adds when it is not named, would be the
				// 129th.
				for (uint32 Index = 0; Index < 128; ++Index)
				{
					Requirements.Add(FQuorvelSaveRequirement{FGuid(0xE0u, 0, 0, Index + 1), TEXT("*"), true});
				}
			},
			Texts::InvalidMetadata},
		{"4097 content IDs", [](auto&, auto&, auto&, auto&, auto&, auto& Content) { Content.Init(F::OwnerContentId, 4097); }, Texts::InvalidMetadata},
		{"owner named optional", [](auto&, auto&, auto&, auto&, auto& Requirements, auto&) { Requirements.Add({F::OwnerGuid, TEXT("*"), true}); },
			Texts::InvalidRequirement},
		{"optional Mod not in the setting", [](auto&, auto&, auto&, auto&, auto& Requirements, auto&) { Requirements.Add({F::DependencyGuid, TEXT("*"), true}); },
			Texts::InvalidRequirement},
		{"the same Mod twice",
			[](auto&, auto&, auto&, auto&, auto& Requirements, auto&) {
				// Both ranges fit the installed Mod, which met >=2.0.0 in the test above, so the
				// repeated GUID is the only fault.
				Requirements.Add({F::DependencyGuid, TEXT("*"), false});
				Requirements.Add({F::DependencyGuid, TEXT(">=1.0.0"), false});
			},
			Texts::InvalidRequirement},
		{"zero GUID requirement", [](auto&, auto&, auto&, auto&, auto& Requirements, auto&) { Requirements.Add({FGuid(), TEXT("*"), false}); }, Texts::InvalidRequirement},
		{"malformed range", [](auto&, auto&, auto&, auto&, auto& Requirements, auto&) { Requirements.Add({F::DependencyGuid, TEXT("two"), false}); },
			Texts::InvalidRequirement},
		{"required version not installed", [](auto&, auto&, auto&, auto&, auto& Requirements, auto&) { Requirements.Add({F::DependencyGuid, TEXT(">=3.0.0"), false}); },
			Texts::InvalidRequirement},
		{"required Mod disabled",
			[&Dependency](auto&, auto&, auto&, auto&, auto& Requirements, auto&) {
				// The range * fits any version, so the requirement fails on the disabled state
				// alone.
				Dependency.Info.bEnabled = false;
				Requirements.Add({F::DependencyGuid, TEXT("*"), false});
			},
			Texts::InvalidRequirement, [&Dependency] { Dependency.Info.bEnabled = true; }},
		{"unregistered content", [](auto&, auto&, auto&, auto&, auto&, auto& Content) { Content.Add(TEXT("a11ce000000000010000000200000003::ghost")); },
			Texts::UnresolvedContentPrefix + FString(TEXT("a11ce000000000010000000200000003::ghost"))},
	};
	for (const FCase& Case : Cases)
	{
		// Good arguments are made afresh for each case. Only changes to the fixture carry over,
		// and those need a Restore.
		FGuid Guid = F::OwnerGuid;
		FString Slot = TEXT("refused");
		int32 Version = 1;
		USaveGame* Data = Fixture.NewData(1);
		TArray<FQuorvelSaveRequirement> Requirements;
		TArray<FString> Content;
		Case.Change(Guid, Slot, Version, Data, Requirements, Content);
		FString Error;
		// EXPECT and not ASSERT: a failed check must not leave the test, or the Restore below
		// would be skipped along with the remaining cases.
		EXPECT_FALSE(Fixture.Saves->SaveModData(Guid, Slot, Version, Data, Requirements, Content, Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
		// Runs before the next case, which would otherwise meet the earlier fault and be refused
		// for the wrong reason.
		if (Case.Restore)
		{
			Case.Restore();
		}
	}
	// Even the folder must be absent, so each refusal has to come before the first directory is
	// made.
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*(FPaths::ProjectSavedDir() / TEXT("Quorvel/Saves")))) << "nothing was written";
	EXPECT_TRUE(Listener->Events.IsEmpty());

	// The fixture is whole again: the same save now passes.
	FString Error;
	EXPECT_TRUE(Save(TEXT("refused"), 1, Error)) << ToUtf8(Error);
	// A refused slot name is refused by loads as well, before any file is looked at.
	EXPECT_EQ(Fixture.Saves->LoadModData(F::OwnerGuid, FString(TEXT("refused")) + TCHAR(0) + TEXT("x"), 1, Error), nullptr);
	EXPECT_EQ(Error, Texts::NotReady);
}

// Both calls and the choice of a provider are closed to a client, though the world, the owner and
// the data are those of a save that would pass.
TEST_F(QuorvelSaveSubsystem, ANetworkClientNeitherSavesNorLoads)
{
	FURL Url;
	UNetDriver* Driver = Fixture.PlayWorld->Listen(Url);
	// The engine takes a net driver with a server connection for a client's. Listen alone would
	// leave the world a server, which is not the case under test.
	Driver->CreateServerConnection(Url);
	FString Error;
	EXPECT_FALSE(Save(TEXT("client"), 1, Error));
	EXPECT_EQ(Error, Texts::NetworkClient);
	EXPECT_EQ(Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("client"), 1, Error), nullptr);
	EXPECT_EQ(Error, Texts::NetworkClient);
	// Class and outer are right, so the refusal comes from the client role. Its text is the one
	// for ownership and not the NetworkClient text of the saves and loads.
	UQuorvelTestSaveStorage* Storage = NewObject<UQuorvelTestSaveStorage>(Fixture.GameInstance);
	EXPECT_FALSE(Fixture.Saves->SetHostStorageProvider(Storage, Error));
	EXPECT_EQ(Error, Texts::ProviderNotHostOwned);
}

// Takes one native class through three states of the Contract, forbidden, allowed and forbidden
// again, and uses the allowed stretch to compare a wide range of property types after a round
// trip.
TEST_F(QuorvelSaveSubsystem, AGameClassThatTheContractLetsModsInstantiateIsPermitted)
{
	UQuorvelContract& Contract = *FAccess::Status(*Fixture.Mods).Contract;
	// Type refers to an element of the Contract's array and is used again below to switch the
	// permission. Adding another type meanwhile could move the array and leave the reference
	// dangling.
	FQuorvelTypeInfo& Type = Contract.Types.AddDefaulted_GetRef();
	Type.ClassPath = FSoftClassPath(UQuorvelTestSaveGame::StaticClass());
	Type.bAllowInstantiation = false;

	UQuorvelTestSaveGame* Data = NewObject<UQuorvelTestSaveGame>();
	Data->bFlag = true;
	Data->Byte = 200;
	Data->Counter = -12;
	// Needs more than 32 bits: cut to an int32, the value would come back as 0.
	Data->Big = -(int64(1) << 40);
	// Neither 0.1 nor 1e-7 has an exact binary form, so the exact comparisons below would catch a
	// detour through shortened decimal text.
	Data->Ratio = 0.1f;
	Data->Precise = 1e-7;
	// One escape is a letter within Latin-1 and the other lies outside it, so narrowing the text
	// to single bytes would show.
	Data->Text = TEXT("Zeile \u00e4\u4e2d");
	Data->Name = TEXT("Mixed_Case");
	Data->Title = FText::FromString(TEXT("A title"));
	Data->Mood = EQuorvelTestSaveMood::Wary;
	Data->Id = FGuid(9, 8, 7, 6);
	Data->Entry = FQuorvelTestSaveEntry{TEXT("entry"), 3};
	// The class stays in memory through the test, so the load can find it again without loading a
	// package.
	Data->Reference = Fixture.ModSaveClass();
	Data->SoftPath = FSoftObjectPath(TEXT("/Game/Maps/Arena.Arena"));
	Data->Numbers = {3, 1, 2};
	Data->Tags = {TEXT("b"), TEXT("a")};
	Data->Scores = {{TEXT("x"), 1}, {TEXT("y"), -1}};
	Data->NotSaved = 99;

	FString Error;
	// Being listed in the Contract is not enough; the flag has to be set as well. The save fails
	// before the flag is switched and passes right after, with nothing else changed.
	EXPECT_FALSE(Fixture.Saves->SaveModData(F::OwnerGuid, TEXT("native"), 1, Data, {}, {}, Error)) << "a published type that Mods may not instantiate";
	EXPECT_EQ(Error, Texts::InvalidMetadata);
	Type.bAllowInstantiation = true;
	ASSERT_TRUE(Fixture.Saves->SaveModData(F::OwnerGuid, TEXT("native"), 1, Data, {}, {}, Error)) << ToUtf8(Error);

	const UQuorvelTestSaveGame* Loaded = Cast<UQuorvelTestSaveGame>(Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("native"), 1, Error));
	ASSERT_NE(Loaded, nullptr) << ToUtf8(Error);
	// A new object, so the comparisons below read decoded values and not those still held by Data.
	EXPECT_NE(Loaded, Data);
	EXPECT_TRUE(Loaded->bFlag);
	EXPECT_EQ(Loaded->Byte, 200);
	EXPECT_EQ(Loaded->Counter, -12);
	EXPECT_EQ(Loaded->Big, -(int64(1) << 40));
	EXPECT_EQ(Loaded->Ratio, 0.1f);
	EXPECT_EQ(Loaded->Precise, 1e-7);
	EXPECT_EQ(Loaded->Text, TEXT("Zeile \u00e4\u4e2d"));
	// Names compare equal regardless of case, so the spelling is compared as text.
	EXPECT_TRUE(Loaded->Name.ToString().Equals(TEXT("Mixed_Case"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Loaded->Title.ToString(), TEXT("A title"));
	EXPECT_EQ(Loaded->Mood, EQuorvelTestSaveMood::Wary);
	EXPECT_EQ(Loaded->Id, FGuid(9, 8, 7, 6));
	EXPECT_EQ(Loaded->Entry.Label, TEXT("entry"));
	EXPECT_EQ(Loaded->Entry.Count, 3);
	EXPECT_EQ(Loaded->Reference, Fixture.ModSaveClass());
	EXPECT_EQ(Loaded->SoftPath, FSoftObjectPath(TEXT("/Game/Maps/Arena.Arena")));
	EXPECT_EQ(Loaded->Numbers, (TArray<int32>{3, 1, 2}));
	// A set promises no order, so count and membership are compared instead of a sequence.
	EXPECT_EQ(Loaded->Tags.Num(), 2);
	EXPECT_TRUE(Loaded->Tags.Contains(TEXT("a")) && Loaded->Tags.Contains(TEXT("b")));
	EXPECT_EQ(Loaded->Scores.FindRef(TEXT("y")), -1);
	// The 99 given above is not written, so the loaded object keeps the 7 it was created with.
	EXPECT_EQ(Loaded->NotSaved, 7);

	// Once the Contract stops allowing it, the stored record is refused.
	Type.bAllowInstantiation = false;
	// The permission is judged again at load time, from the present Contract and not from the one
	// that held when the record was saved.
	EXPECT_EQ(Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("native"), 1, Error), nullptr);
	EXPECT_EQ(Error, Texts::ClassNotPermitted);
}

// Walks one slot through three kinds of storage: a provider that works, one with no adapters, and
// files again once the provider is null.
TEST_F(QuorvelSaveSubsystem, AHostProviderStoresAndReadsRecordsInsteadOfFiles)
{
	FString Error;
	UQuorvelTestSaveStorage* Storage = NewObject<UQuorvelTestSaveStorage>(Fixture.GameInstance);
	ASSERT_TRUE(Fixture.Saves->SetHostStorageProvider(Storage, Error)) << ToUtf8(Error);
	ASSERT_TRUE(Save(TEXT("host"), 8, Error)) << ToUtf8(Error);
	EXPECT_FALSE(IFileManager::Get().FileExists(*Fixture.RecordPath(TEXT("host"))));
	// The test provider files its records under game, Mod and slot, so the test can read and
	// replace the stored text directly.
	const FString Key = UQuorvelTestSaveStorage::Key(F::GameId, F::OwnerGuid, TEXT("host"));
	ASSERT_TRUE(Storage->Records.Contains(Key));
	// The host gets the same text a file would hold, down to the line ends and tabs.
	EXPECT_TRUE(Storage->Records[Key].StartsWith(TEXT("{\r\n\t\"formatVersion\": 2,")));

	USaveGame* Loaded = Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("host"), 1, Error);
	ASSERT_NE(Loaded, nullptr) << ToUtf8(Error);
	EXPECT_EQ(F::SeedOf(Loaded), 8);

	// What the host hands back still passes the whole validation.
	Storage->Records[Key] = TEXT("[1, 2]");
	// An array is well-formed JSON but no object, so it is refused with the host's own text before
	// its fields are looked at.
	EXPECT_EQ(Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("host"), 1, Error), nullptr);
	EXPECT_EQ(Error, Texts::InvalidHostEnvelope);
	// This one is an object and gets a step further, to the envelope check, which misses the other
	// keys.
	Storage->Records[Key] = TEXT("{\"formatVersion\": 2}");
	EXPECT_EQ(Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("host"), 1, Error), nullptr);
	EXPECT_EQ(Error, Texts::InvalidEnvelope);

	// The provider now refuses both directions with texts of its own, and these reach the caller
	// unchanged.
	Storage->bAccept = false;
	EXPECT_FALSE(Save(TEXT("host"), 9, Error));
	EXPECT_EQ(Error, TEXT("host refused the write"));
	EXPECT_EQ(Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("host"), 1, Error), nullptr);
	EXPECT_EQ(Error, TEXT("host has no such record"));

	// A provider that implements nothing refuses with its default texts.
	ASSERT_TRUE(Fixture.Saves->SetHostStorageProvider(NewObject<UQuorvelSaveStorageProvider>(Fixture.GameInstance), Error));
	EXPECT_FALSE(Save(TEXT("host"), 9, Error));
	EXPECT_EQ(Error, Texts::HostWriterMissing);
	EXPECT_EQ(Fixture.Saves->LoadModData(F::OwnerGuid, TEXT("host"), 1, Error), nullptr);
	EXPECT_EQ(Error, Texts::HostReaderMissing);

	// Null restores files.
	ASSERT_TRUE(Fixture.Saves->SetHostStorageProvider(nullptr, Error));
	ASSERT_TRUE(Save(TEXT("host"), 10, Error)) << ToUtf8(Error);
	EXPECT_TRUE(IFileManager::Get().FileExists(*Fixture.RecordPath(TEXT("host"))));
}

// The first four providers are each unfit in one respect, and the last one, fit in all of them,
// shows that the refusals do not come from the fixture.
TEST_F(QuorvelSaveSubsystem, OnlyAHostObjectOfThisGameInstanceMayStoreRecords)
{
	UGameInstance* Other = Fixture.World.NewGameInstance();
	UClass* const ModStorage = ModStorageClass();
	UQuorvelTestSaveStorage* Garbage = NewObject<UQuorvelTestSaveStorage>(Fixture.GameInstance);
	// Class and outer are right, and the pointer is not null. A plain null check would let this
	// object through.
	Garbage->MarkAsGarbage();
	// Null is not among the cases, since it is a valid argument that restores files.
	const struct
	{
		const char* Name;
		UQuorvelSaveStorageProvider* Provider;
	} Cases[] = {
		{"outer is another game instance", NewObject<UQuorvelTestSaveStorage>(Other)},
		{"outside any game instance", NewObject<UQuorvelTestSaveStorage>()},
		{"class from Mod content", NewObject<UQuorvelSaveStorageProvider>(Fixture.GameInstance, ModStorage)},
		{"marked as garbage", Garbage},
	};
	for (const auto& Case : Cases)
	{
		FString Error;
		EXPECT_FALSE(Fixture.Saves->SetHostStorageProvider(Case.Provider, Error)) << Case.Name;
		EXPECT_EQ(Error, Texts::ProviderNotHostOwned) << Case.Name;
	}
	FString Error;
	EXPECT_TRUE(Fixture.Saves->SetHostStorageProvider(NewObject<UQuorvelTestSaveStorage>(Fixture.GameInstance), Error));
	EXPECT_TRUE(Error.IsEmpty());
}

// Covers the path on which a payload is too long to be encoded in one block, and follows its bytes
// to the text, the digest and the loaded object.
TEST_F(QuorvelSaveSubsystem, APayloadOfManyEncodingBlocksIsOneBase64TextAtTheEndOfTheRecord)
{
	// Payloads of several encoding blocks, each length with another remainder of three bytes.
	for (const int32 Padding : {150000, 150001, 150002})
	{
		// Base64 turns three bytes into four characters. A remainder of 0 ends without a = sign, a
		// remainder of 1 with two and a remainder of 2 with one, so the three lengths cover each
		// ending.
		USaveGame* Data = Fixture.NewData(7, Padding);
		TArray<uint8> Bytes;
		// These bytes are the yardstick for the rest of the pass: the text, the digest and the
		// second serialization are compared with them.
		ASSERT_TRUE(QuorvelSaveRecord::SerializePayload(Data, Bytes));
		const FString Slot = FString::Printf(TEXT("large %d"), Padding);
		FString Error;
		ASSERT_TRUE(Fixture.Saves->SaveModData(F::OwnerGuid, Slot, 1, Data, {}, {}, Error)) << ToUtf8(Error);

		FString Text;
		ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *Fixture.RecordPath(Slot)));
		// The expected text is encoded in one go. If a block before the last were not a multiple
		// of three bytes long, = signs would stand in the middle and the comparison would fail.
		// The record ends at its brace, with no line end after it.
		EXPECT_TRUE(Text.EndsWith(TEXT("\t\"payload\": \"") + FBase64::Encode(Bytes) + TEXT("\"\r\n}"), ESearchCase::CaseSensitive)) << Padding;
		const TSharedPtr<FJsonObject> Record = ReadRecord(Fixture.RecordPath(Slot));
		ASSERT_TRUE(Record.IsValid()) << Padding;
		// The digest is taken over the raw payload bytes and not over their Base64 text.
		EXPECT_EQ(Record->GetStringField(TEXT("payloadSha256")), QuorvelFiles::Sha256Bytes(Bytes.GetData(), Bytes.Num())) << Padding;

		USaveGame* Loaded = Fixture.Saves->LoadModData(F::OwnerGuid, Slot, 1, Error);
		ASSERT_NE(Loaded, nullptr) << ToUtf8(Error);
		TArray<uint8> Again;
		// Serializing the loaded object again compares all of its saved data in one step, the long
		// padding included.
		ASSERT_TRUE(QuorvelSaveRecord::SerializePayload(Loaded, Again));
		EXPECT_TRUE(Again == Bytes) << Padding;
	}
}
