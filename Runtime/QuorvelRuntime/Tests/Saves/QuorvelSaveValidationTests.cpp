/*
 * Tests how loading judges a stored save record and which error text each kind of damage gives.
 * The fixture saves one good record through the save subsystem and keeps its JSON text. The tests
 * parse that text, change a few fields, and either write it to a slot and load it or hand the
 * parsed object straight to the decoder. Since a case leaves the rest of the record consistent,
 * the exact error tells which check refused it. The last test works without the fixture and covers
 * the shortcut that reuses bytes just written instead of decoding them again.
 */
#include "QuorvelSaveSubsystem.h"

#include "QuorvelContract.h"
#include "QuorvelSaveFixture.h"
#include "QuorvelSaveTestAccess.h"
#include "QuorvelSaveTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"
#include "Saves/QuorvelSaveRecord.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include "Engine/GameInstance.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

using FAccess = FQuorvelSubsystemTestAccess;
using F = FQuorvelSaveFixture;
namespace Texts = QuorvelSaveTexts;

namespace
{
	using FRecord = TSharedPtr<FJsonObject>;

	// The parser's success flag is dropped, so text that does not parse shows up as a null
	// pointer. Callers that parse uncertain text assert on IsValid before they use the result.
	FRecord Parse(const FString& Text)
	{
		FRecord Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
		return Object;
	}

	// The record must not be null, because ToSharedRef requires a valid pointer.
	FString Print(const FRecord& Record)
	{
		FString Text;
		FJsonSerializer::Serialize(Record.ToSharedRef(), TJsonWriterFactory<>::Create(&Text));
		return Text;
	}

	// Each byte becomes exactly two lower-case digits, so 0x0a gives "0a" and the whole digest 64
	// characters. The case matters: the written-payload test below expects an upper-case digest to
	// be turned down.
	FString Sha256Hex(const TArray<uint8>& Bytes)
	{
		unsigned char Digest[SHA256_DIGEST_LENGTH];
		SHA256(Bytes.GetData(), size_t(Bytes.Num()), Digest);
		FString Hex;
		for (unsigned char Byte : Digest)
		{
			Hex += FString::Printf(TEXT("%02x"), Byte);
		}
		return Hex;
	}

	// The decoder's result is ignored, so this suits a record whose payload is still valid Base64;
	// the callers use it on a fresh copy of the good record.
	TArray<uint8> Payload(const FJsonObject& Record)
	{
		TArray<uint8> Bytes;
		FBase64::Decode(Record.GetStringField(TEXT("payload")), Bytes);
		return Bytes;
	}

	// A payload with a digest that matches it.
	void SetPayload(FJsonObject& Record, const TArray<uint8>& Bytes)
	{
		// Both fields have to change together. With the old digest left in place, altered bytes
		// would be refused as damaged and never reach the check of their layout.
		Record.SetStringField(TEXT("payload"), FBase64::Encode(Bytes));
		Record.SetStringField(TEXT("payloadSha256"), Sha256Hex(Bytes));
	}

	// The returned pointer shares the object held in the array, so setting a field through it
	// changes Record itself. Index is not checked; the callers rely on the order of entries given
	// above the fixture class.
	TSharedPtr<FJsonObject> Element(FJsonObject& Record, const TCHAR* Array, int32 Index)
	{
		return Record.GetArrayField(Array)[Index]->AsObject();
	}

	// Builds one entry of the requiredMods array with the three fields the validator looks at:
	// GUID, version range and optional flag.
	TSharedPtr<FJsonValue> Requirement(const FString& Guid, const FString& Range, bool bOptional)
	{
		const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("guid"), Guid);
		Object->SetStringField(TEXT("version"), Range);
		Object->SetBoolField(TEXT("optional"), bOptional);
		return MakeShared<FJsonValueObject>(Object);
	}

	// Records as the fixture's owner writes them: required Mods [dependency >=2.0.0, optional
	// ^0.3.0 (optional), owner *] and content [optional charm, dependency sword, owner banner].
	class QuorvelSaveValidation : public ::testing::Test
	{
	protected:
		// The order matters: the record is saved first and the listener attached last, so that
		// Events holds what the loads of a test raise and nothing from this save.
		void SetUp() override
		{
			Listener = NewObject<UQuorvelTestSaveListener>();
			// The fixture holds the listener by a raw pointer that the garbage collector does not
			// see, so it is rooted until TearDown.
			Listener->AddToRoot();
			FString Error;
			// The owner is not listed here, yet the record ends up with it as the third required
			// Mod; the cases that use index 2 of requiredMods depend on that.
			const TArray<FQuorvelSaveRequirement> Requirements = {{F::DependencyGuid, TEXT(">=2.0.0"), false}, {F::OptionalGuid, TEXT("^0.3.0"), true}};
			ASSERT_TRUE(Fixture.Saves->SaveModData(F::OwnerGuid, Slot, 1, Fixture.NewData(21), Requirements,
				{F::OptionalContentId, F::DependencyContentId, F::OwnerContentId}, Error))
				<< ToUtf8(Error);
			// Taken from the file rather than built by hand, so the tests start from exactly what
			// the save code writes.
			ASSERT_TRUE(FFileHelper::LoadFileToString(Valid, *Fixture.RecordPath(Slot)));
			Listener->Listen(Fixture.Saves);
		}
		void TearDown() override { Listener->RemoveFromRoot(); }

		// Writes Text as the slot's record, loads it, and checks that the load left it as it was.
		USaveGame* LoadText(const FString& Text, FString& Error, int32 Expected = 1, const FString& LoadSlot = TEXT("hostile"))
		{
			// LoadSlot picks the file, while the slot name inside Text stays as it is. Passing
			// another slot therefore simulates a record copied to the wrong place.
			const FString Path = Fixture.RecordPath(LoadSlot);
			EXPECT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
			// Read back after the write and compared again after the load, so a load that rewrote
			// or upgraded the file would fail in whichever test called this.
			const std::vector<uint8> Before = ReadBytes(Path);
			USaveGame* Loaded = Fixture.Saves->LoadModData(F::OwnerGuid, LoadSlot, Expected, Error);
			EXPECT_EQ(ReadBytes(Path), Before) << "a load never writes";
			return Loaded;
		}

		FQuorvelSaveFixture Fixture;
		UQuorvelTestSaveListener* Listener = nullptr;
		const FString Slot = TEXT("hostile");
		// Text of the good record. It is never modified; a test parses its own copy of it before
		// making changes.
		FString Valid;
	};
}

// Runs a table of single faults through a full load. A case passes when the load returns null with
// exactly the expected text, so a fault that is caught by a different check than intended fails
// the test as well.
TEST_F(QuorvelSaveValidation, HostileRecordsAreRefusedWithTheirExactText)
{
	// A reference into the live registry, so that a case can disable the Mod and enable it again.
	// It stays valid as long as nothing is added to or removed from Records during the loop.
	FQuorvelModRecord& Dependency = FAccess::Registry(*Fixture.Mods).Records[F::DependencyId];
	struct FCase
	{
		const char* Name;
		TFunction<void(FJsonObject&)> Change;
		FString Expected;
		// Undoes what Change did outside the record. It stays null for cases that alter nothing
		// but their own parsed copy.
		TFunction<void()> Restore = nullptr;
	};
	// Indices follow the record's order: in both arrays 0 to 2, with the dependency at 0 in
	// requiredMods but at 1 in contentIds. In the case of 257 characters, the GUID and "::" take
	// 34 and the filler 223.
	const TArray<FCase> Cases = {
		{"format 3", [](FJsonObject& R) { R.SetNumberField(TEXT("formatVersion"), 3); }, Texts::InvalidEnvelope},
		{"format 2.5", [](FJsonObject& R) { R.SetNumberField(TEXT("formatVersion"), 2.5); }, Texts::InvalidEnvelope},
		{"no format", [](FJsonObject& R) { R.RemoveField(TEXT("formatVersion")); }, Texts::InvalidEnvelope},
		{"another game", [](FJsonObject& R) { R.SetStringField(TEXT("gameId"), TEXT("other-game")); }, Texts::InvalidEnvelope},
		{"another Mod", [](FJsonObject& R) { R.SetStringField(TEXT("modGuid"), F::DependencyGuid.ToString()); }, Texts::InvalidEnvelope},
		{"another slot", [](FJsonObject& R) { R.SetStringField(TEXT("slot"), TEXT("other")); }, Texts::InvalidEnvelope},
		{"data version 0", [](FJsonObject& R) { R.SetNumberField(TEXT("dataVersion"), 0); }, Texts::InvalidEnvelope},
		{"data version 1.5", [](FJsonObject& R) { R.SetNumberField(TEXT("dataVersion"), 1.5); }, Texts::InvalidEnvelope},
		{"data version 2147483648", [](FJsonObject& R) { R.SetNumberField(TEXT("dataVersion"), 2147483648.0); }, Texts::InvalidEnvelope},
		{"class path not a string", [](FJsonObject& R) { R.SetArrayField(TEXT("classPath"), {}); }, Texts::InvalidEnvelope},
		{"no payload digest", [](FJsonObject& R) { R.RemoveField(TEXT("payloadSha256")); }, Texts::InvalidEnvelope},
		{"no required Mods", [](FJsonObject& R) { R.SetArrayField(TEXT("requiredMods"), {}); }, Texts::InvalidEnvelope},
		{"129 required Mods",
			[](FJsonObject& R) {
				// Starts from the record's three entries and adds 126 more. Their GUIDs end in 1
				// to 126 and so never repeat, which leaves the count of 129 as the fault.
				TArray<TSharedPtr<FJsonValue>> Required = R.GetArrayField(TEXT("requiredMods"));
				for (uint32 Index = 0; Required.Num() < 129; ++Index)
				{
					Required.Add(Requirement(FGuid(0xE0u, 0, 0, Index + 1).ToString(), TEXT("*"), true));
				}
				R.SetArrayField(TEXT("requiredMods"), Required);
			},
			Texts::InvalidEnvelope},
		{"4097 content IDs",
			[](FJsonObject& R) {
				// Fills up from three entries with 4094 copies of the first. The copies are
				// duplicates too, so getting the envelope error instead of the duplicate one shows
				// that the count is judged first.
				TArray<TSharedPtr<FJsonValue>> Content = R.GetArrayField(TEXT("contentIds"));
				while (Content.Num() < 4097)
				{
					Content.Add(Content[0]);
				}
				R.SetArrayField(TEXT("contentIds"), Content);
			},
			Texts::InvalidEnvelope},
		{"required Mod that is no object", [](FJsonObject& R) { R.SetArrayField(TEXT("requiredMods"), {MakeShared<FJsonValueString>(F::OwnerGuid.ToString())}); },
			Texts::InvalidDependency},
		{"required GUID that does not parse", [](FJsonObject& R) { Element(R, TEXT("requiredMods"), 0)->SetStringField(TEXT("guid"), TEXT("not-a-guid")); },
			Texts::InvalidDependency},
		{"zero required GUID", [](FJsonObject& R) { Element(R, TEXT("requiredMods"), 0)->SetStringField(TEXT("guid"), FGuid().ToString()); }, Texts::InvalidDependency},
		{"required GUID repeated in another form",
			[](FJsonObject& R) { Element(R, TEXT("requiredMods"), 1)->SetStringField(TEXT("guid"), F::DependencyGuid.ToString(EGuidFormats::DigitsWithHyphensInBraces)); },
			Texts::InvalidDependency},
		{"malformed version range", [](FJsonObject& R) { Element(R, TEXT("requiredMods"), 0)->SetStringField(TEXT("version"), TEXT(">>2")); }, Texts::InvalidDependency},
		{"no optional flag", [](FJsonObject& R) { Element(R, TEXT("requiredMods"), 0)->RemoveField(TEXT("optional")); }, Texts::InvalidDependency},
		{"owner as optional", [](FJsonObject& R) { Element(R, TEXT("requiredMods"), 2)->SetBoolField(TEXT("optional"), true); }, Texts::InvalidDependency},
		{"optional Mod not in the setting",
			[](FJsonObject& R) {
				// The flag is changed on the Mod and on its content alike. If they differed, the
				// record would also carry the fault that the content flag case below tests.
				Element(R, TEXT("requiredMods"), 0)->SetBoolField(TEXT("optional"), true);
				Element(R, TEXT("contentIds"), 1)->SetBoolField(TEXT("optional"), true);
			},
			Texts::InvalidDependency},
		{"required Mod disabled, GUID as written",
			[&Dependency](FJsonObject& R) {
				// The record is made to spell the GUID in lower case with hyphens. The expected
				// message repeats that spelling, while the next case leaves the GUID alone and
				// gets it back in upper case without hyphens.
				Dependency.Info.bEnabled = false;
				Element(R, TEXT("requiredMods"), 0)->SetStringField(TEXT("guid"), TEXT("b0b00000-0000-0004-0000-000500000006"));
			},
			FString(Texts::MissingModPrefix) + TEXT("b0b00000-0000-0004-0000-000500000006"), [&Dependency] { Dependency.Info.bEnabled = true; }},
		{"required version not installed", [](FJsonObject& R) { Element(R, TEXT("requiredMods"), 0)->SetStringField(TEXT("version"), TEXT(">=3.0.0")); },
			FString(Texts::MissingModPrefix) + TEXT("B0B00000000000040000000500000006")},
		{"owner not required",
			[](FJsonObject& R) {
				// The owner's banner goes along with the owner's entry. Otherwise the record would
				// also hold content of a Mod it does not require, which is a separate case.
				TArray<TSharedPtr<FJsonValue>> Required = R.GetArrayField(TEXT("requiredMods"));
				Required.RemoveAt(2);
				R.SetArrayField(TEXT("requiredMods"), Required);
				TArray<TSharedPtr<FJsonValue>> Content = R.GetArrayField(TEXT("contentIds"));
				Content.RemoveAt(2);
				R.SetArrayField(TEXT("contentIds"), Content);
			},
			Texts::OwnerDependencyMissing},
		{"content ID of another Mod than its GUID",
			[](FJsonObject& R) { Element(R, TEXT("contentIds"), 1)->SetStringField(TEXT("id"), TEXT("a11ce000000000010000000200000003::sword")); }, Texts::InvalidContent},
		{"content Mod not required",
			[](FJsonObject& R) {
				// GUID and ID are changed to the same unknown Mod, so they agree with each other
				// and the fault left is that requiredMods does not name it.
				Element(R, TEXT("contentIds"), 2)->SetStringField(TEXT("guid"), TEXT("E0000000000000000000000000000001"));
				Element(R, TEXT("contentIds"), 2)->SetStringField(TEXT("id"), TEXT("e0000000000000000000000000000001::banner"));
			},
			Texts::InvalidContent},
		{"content optional flag differs from its Mod's", [](FJsonObject& R) { Element(R, TEXT("contentIds"), 1)->SetBoolField(TEXT("optional"), true); },
			Texts::InvalidContent},
		{"content data version 0", [](FJsonObject& R) { Element(R, TEXT("contentIds"), 1)->SetNumberField(TEXT("dataVersion"), 0); }, Texts::InvalidContent},
		{"plain content ID in format 2",
			[](FJsonObject& R) { R.SetArrayField(TEXT("contentIds"), {MakeShared<FJsonValueString>(F::OwnerContentId)}); }, Texts::InvalidContent},
		{"content object in format 1",
			[](FJsonObject& R) {
				// The first entry is a plain string as format 1 wants it, and the second is still
				// an object from format 2, so the refusal comes from mixing the two.
				R.SetNumberField(TEXT("formatVersion"), 1);
				TArray<TSharedPtr<FJsonValue>> Content = {MakeShared<FJsonValueString>(F::OwnerContentId), R.GetArrayField(TEXT("contentIds"))[1]};
				R.SetArrayField(TEXT("contentIds"), Content);
			},
			Texts::InvalidLegacyContent},
		{"repeated content ID in another case",
			[](FJsonObject& R) {
				// The entry is copied before its ID is changed. Writing through the shared pointer
				// would alter the original as well, and the two IDs would then be equal in case
				// too.
				TArray<TSharedPtr<FJsonValue>> Content = R.GetArrayField(TEXT("contentIds"));
				const TSharedRef<FJsonObject> Copy = MakeShared<FJsonObject>(*Content[2]->AsObject());
				Copy->SetStringField(TEXT("id"), F::OwnerContentId.ToUpper());
				Content.Add(MakeShared<FJsonValueObject>(Copy));
				R.SetArrayField(TEXT("contentIds"), Content);
			},
			Texts::DuplicateContent},
		{"content ID of 257 characters",
			[](FJsonObject& R) { Element(R, TEXT("contentIds"), 2)->SetStringField(TEXT("id"), TEXT("a11ce000000000010000000200000003::") + FString::ChrN(223, TEXT('x'))); },
			Texts::DuplicateContent},
		{"content no longer registered", [](FJsonObject& R) { Element(R, TEXT("contentIds"), 2)->SetStringField(TEXT("id"), TEXT("a11ce000000000010000000200000003::ghost")); },
			FString(Texts::MissingContentPrefix) + TEXT("a11ce000000000010000000200000003::ghost")},
		{"content of another data version", [](FJsonObject& R) { Element(R, TEXT("contentIds"), 1)->SetNumberField(TEXT("dataVersion"), 1); },
			FString(Texts::MissingContentPrefix) + F::DependencyContentId},
		{"one flipped payload character",
			[](FJsonObject& R) {
				// One letter of the Base64 alphabet replaces another, so the text keeps its length
				// while the digest field still belongs to the old bytes. The comparison guards
				// against writing back the same letter: an A becomes B, anything else becomes A.
				FString Text = R.GetStringField(TEXT("payload"));
				Text[10] = Text[10] == TEXT('A') ? TEXT('B') : TEXT('A');
				R.SetStringField(TEXT("payload"), Text);
			},
			Texts::PayloadDamaged},
		{"payload that is no Base64", [](FJsonObject& R) { R.SetStringField(TEXT("payload"), TEXT("not base64!")); }, Texts::PayloadDamaged},
		{"digest of other bytes", [](FJsonObject& R) { R.SetStringField(TEXT("payloadSha256"), FString::ChrN(64, TEXT('0'))); }, Texts::PayloadDamaged},
		{"trailing payload bytes",
			[](FJsonObject& R) {
				// SetPayload recomputes the digest, so the longer payload counts as intact and is
				// refused for bytes left over after the object was read.
				TArray<uint8> Bytes = Payload(R);
				Bytes.Append({0, 1, 2});
				SetPayload(R, Bytes);
			},
			Texts::LayoutChanged},
		{"truncated payload",
			[](FJsonObject& R) {
				// Again with a matching digest: the payload is intact as stored but ends three
				// bytes early.
				TArray<uint8> Bytes = Payload(R);
				Bytes.SetNum(Bytes.Num() - 3);
				SetPayload(R, Bytes);
			},
			Texts::LayoutChanged},
		{"game class the Contract does not publish", [](FJsonObject& R) { R.SetStringField(TEXT("classPath"), UQuorvelTestForeignSaveGame::StaticClass()->GetPathName()); },
			Texts::ClassNotPermitted},
		{"class path with a colon",
			[](FJsonObject& R) { R.SetStringField(TEXT("classPath"), R.GetStringField(TEXT("classPath")) + TEXT(":Inner")); }, Texts::ClassNotPermitted},
		{"class path that climbs",
			[](FJsonObject& R) { R.SetStringField(TEXT("classPath"), TEXT("/") + F::PluginName(F::OwnerGuid) + TEXT("/../Game/BP.BP_C")); }, Texts::ClassNotPermitted},
		{"missing class of the Mod's folder",
			[](FJsonObject& R) { R.SetStringField(TEXT("classPath"), TEXT("/") + F::PluginName(F::OwnerGuid) + TEXT("/Saves/BP_Gone.BP_Gone_C")); }, Texts::ClassNotPermitted},
	};
	for (const FCase& Case : Cases)
	{
		// A fresh parse for each case keeps the faults from piling up.
		const FRecord Record = Parse(Valid);
		ASSERT_TRUE(Record.IsValid());
		Case.Change(*Record);
		FString Error;
		EXPECT_EQ(LoadText(Print(Record), Error), nullptr) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
		// Has to run before the next case, since a dependency left disabled would make later
		// records fail for a missing Mod. The checks above it are EXPECT and not ASSERT, so a
		// failed one does not skip this step.
		if (Case.Restore)
		{
			Case.Restore();
		}
	}
	// None of the refused loads told the listener anything, neither that data was loaded nor that
	// content was unavailable.
	EXPECT_TRUE(Listener->Events.IsEmpty());

	// The untouched record still loads.
	FString Error;
	USaveGame* Loaded = LoadText(Valid, Error);
	ASSERT_NE(Loaded, nullptr) << ToUtf8(Error);
	// 21 is the seed SetUp saved, so the data itself came back and not just some object of the
	// right class.
	EXPECT_EQ(F::SeedOf(Loaded), 21);
}

// Checks both sides of the limit: one character more is an envelope fault, while exactly the limit
// gets as far as the payload check and fails there, because the digest still belongs to the
// original payload.
TEST_F(QuorvelSaveValidation, APayloadTextAboveTheLimitIsRefusedBeforeItIsDecoded)
{
	// Given to the validator as parsed, since printing and parsing 85 MiB of text is slow here.
	const FRecord Record = Parse(Valid);
	Record->SetStringField(TEXT("payload"), FString::ChrN(QuorvelSaveRecord::MaxPayloadChars + 1, TEXT('A')));
	FString Error;
	EXPECT_EQ(FQuorvelSaveTestAccess::DecodeRecord(*Fixture.Saves, F::OwnerGuid, Slot, 1, Record, Error), nullptr);
	EXPECT_EQ(Error, Texts::InvalidEnvelope);
	// At the limit the text passes the envelope and is judged by its decoding.
	Record->SetStringField(TEXT("payload"), FString::ChrN(QuorvelSaveRecord::MaxPayloadChars, TEXT('A')));
	EXPECT_EQ(FQuorvelSaveTestAccess::DecodeRecord(*Fixture.Saves, F::OwnerGuid, Slot, 1, Record, Error), nullptr);
	EXPECT_EQ(Error, Texts::PayloadDamaged);
}

TEST_F(QuorvelSaveValidation, ACopiedRecordBelongsOnlyToItsOwnSlotAndGame)
{
	FString Error;
	// The file lies under "other slot" but its slot field still says "hostile", and that mismatch
	// is what gets it refused.
	EXPECT_EQ(LoadText(Valid, Error, 1, TEXT("other slot")), nullptr);
	EXPECT_EQ(Error, Texts::InvalidEnvelope);
	EXPECT_NE(LoadText(Valid, Error, 1, TEXT("HOSTILE")), nullptr) << "the slot field compares ignoring case: " << ToUtf8(Error);

	// Renaming the game in the contract moves the folder that loads read from, so the unchanged
	// record is also written there. The load then finds a file, and it is the game ID inside that
	// is refused.
	FAccess::Status(*Fixture.Mods).Contract->GameId = TEXT("other-game");
	const FString Elsewhere = Fixture.RecordPath(Slot).Replace(TEXT("/sample-game/"), TEXT("/other-game/"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(Valid, *Elsewhere, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
	EXPECT_EQ(Fixture.Saves->LoadModData(F::OwnerGuid, Slot, 1, Error), nullptr);
	EXPECT_EQ(Error, Texts::InvalidEnvelope);
}

// Three loads that build on each other: a format 1 record, a format 2 record whose optional Mod
// has failed, and a format 1 record that names content of that same failed Mod.
TEST_F(QuorvelSaveValidation, LegacyRecordsAndAbsentOptionalContentStillLoad)
{
	// Format 1: plain content IDs without owner, version or flag; numbers given as text are read as
	// the engine's accessors read them.
	const FRecord Legacy = Parse(Valid);
	Legacy->SetStringField(TEXT("formatVersion"), TEXT("1"));
	Legacy->SetArrayField(TEXT("contentIds"), {MakeShared<FJsonValueString>(F::OwnerContentId), MakeShared<FJsonValueString>(F::DependencyContentId)});
	FString Error;
	USaveGame* Loaded = LoadText(Print(Legacy), Error);
	ASSERT_NE(Loaded, nullptr) << ToUtf8(Error);
	EXPECT_EQ(F::SeedOf(Loaded), 21);

	// The optional Mod is gone: its content is reported, the data loads.
	FAccess::Registry(*Fixture.Mods).Records[F::OptionalId].Info.State = EQuorvelState::Failed;
	// Drops the event of the format 1 load above, so that the exact comparison below sees the next
	// load alone.
	Listener->Events.Reset();
	Loaded = LoadText(Valid, Error);
	ASSERT_NE(Loaded, nullptr) << ToUtf8(Error);
	const FString Owner = F::OwnerGuid.ToString();
	// The order is part of the check: the listener hears about unavailable content before it hears
	// that the data was loaded.
	EXPECT_EQ(Listener->Events, (TArray<FString>{TEXT("unavailable ") + Owner + TEXT(" ") + F::OptionalContentId, TEXT("loaded ") + Owner + TEXT(" hostile")}));

	// In format 1 nothing is optional.
	Loaded = LoadText(Print(Legacy).Replace(*F::DependencyContentId, *F::OptionalContentId), Error);
	// The same missing content that the format 2 load just tolerated is fatal here, because a
	// plain ID has no flag that could mark it as optional.
	EXPECT_EQ(Loaded, nullptr);
	EXPECT_EQ(Error, FString(Texts::MissingContentPrefix) + F::OptionalContentId);
}

// An asynchronous save takes the payload step of its staged record from the bytes it wrote, only
// when the parsed record still carries exactly that payload's length and digest; anything else is
// left to decoding.
TEST(QuorvelSaveWrittenPayload, TheWrittenBytesAreTakenOnlyForTheRecordTheyWereWrittenInto)
{
	// Seven bytes encode to 12 Base64 characters. Cutting four of them in the shorter payload case
	// leaves 8, which is still well-formed but decodes to 6 bytes, so the length no longer fits.
	const TArray<uint8> Bytes = {0x00, 0x01, 0xfe, 0xff, 0x7f, 0x80, 0x10};
	QuorvelSaveRecord::FFields Fields;
	Fields.GameId = TEXT("Game");
	Fields.ModGuid = FGuid(1, 2, 3, 4);
	Fields.Slot = TEXT("slot");
	Fields.DataVersion = 1;
	Fields.ClassPath = TEXT("/Script/Game.Save");
	Fields.Payload = Bytes;
	QuorvelSaveRecord::FWrittenPayload Written;
	// Fields is moved from and must not be read afterwards, which is why the checks compare with
	// Bytes. Written receives the payload and digest that went into Text.
	const FString Text = QuorvelSaveRecord::WriteText(MoveTemp(Fields), &Written);
	ASSERT_EQ(Written.Bytes, Bytes);
	ASSERT_EQ(Written.Sha256, Sha256Hex(Bytes));

	const struct
	{
		const char* Name;
		TFunction<void(FJsonObject&)> Change;
		// Whether the shortcut may be used. A refusal here does not call the record bad; it hands
		// the judgement to decoding.
		bool bTaken;
	} Cases[] = {
		{"the record as written", [](FJsonObject&) {}, true},
		{"a digest in upper case", [](FJsonObject& R) { R.SetStringField(TEXT("payloadSha256"), R.GetStringField(TEXT("payloadSha256")).ToUpper()); }, false},
		{"another digest", [](FJsonObject& R) { R.SetStringField(TEXT("payloadSha256"), FString::ChrN(64, TEXT('0'))); }, false},
		{"no digest", [](FJsonObject& R) { R.RemoveField(TEXT("payloadSha256")); }, false},
		{"a shorter payload", [](FJsonObject& R) { R.SetStringField(TEXT("payload"), R.GetStringField(TEXT("payload")).LeftChop(4)); }, false},
		{"a payload that is a number", [](FJsonObject& R) { R.SetNumberField(TEXT("payload"), 7); }, false},
		{"no payload", [](FJsonObject& R) { R.RemoveField(TEXT("payload")); }, false},
	};
	for (const auto& Case : Cases)
	{
		const FRecord Record = Parse(Text);
		ASSERT_TRUE(Record.IsValid());
		Case.Change(*Record);
		// The call takes its argument by move, so each case spends a copy and Written stays whole
		// for the next one.
		QuorvelSaveRecord::FWrittenPayload Copy = Written;
		QuorvelSaveRecord::FCheckedPayload Checked;
		EXPECT_EQ(QuorvelSaveRecord::TakeWrittenPayload(*Record, MoveTemp(Copy), Checked), Case.bTaken) << Case.Name;
		if (Case.bTaken)
		{
			EXPECT_EQ(Checked.Outcome, QuorvelSaveRecord::FCheckedPayload::EOutcome::Intact) << Case.Name;
			EXPECT_EQ(Checked.Bytes, Bytes) << Case.Name;
			// Decoding the record gives the same outcome and bytes.
			QuorvelSaveRecord::FCheckedPayload Decoded;
			// The slow path has to agree with the shortcut, or a save would be judged differently
			// depending on which of the two ran.
			QuorvelSaveRecord::CheckPayload(*Record, Decoded);
			EXPECT_EQ(Decoded.Outcome, Checked.Outcome);
			EXPECT_EQ(Decoded.Bytes, Checked.Bytes);
		}
		else
		{
			// A refusal must leave the result untouched, so that a caller can still tell that the
			// payload has to be decoded.
			EXPECT_EQ(Checked.Outcome, QuorvelSaveRecord::FCheckedPayload::EOutcome::NotChecked) << Case.Name;
			EXPECT_TRUE(Checked.Bytes.IsEmpty()) << Case.Name;
		}
	}
}
