/*
 * Builds a small valid catalogue as JSON, changes one thing at a time and checks how
 * Transport::ParseCatalogue takes the serialised text. The helpers at the top make a fresh
 * document for each case, so a case can change it in place without touching the next one. Control
 * runs from Document through a case's change to Write and then to the parser, whose record, set id
 * and error text are compared. The tests cover a plain success, variants that must pass, changes
 * that must be refused with a given message, and the limit on text length.
 */
#include "Sessions/QuorvelSessionTransport.h"

#include "Sessions/QuorvelSessionMessages.h"
#include "QuorvelFiles.h"
#include "QuorvelTestSupport.h"

#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <gtest/gtest.h>

namespace Messages = QuorvelSessionMessages;
namespace Transport = QuorvelSessionTransport;

namespace
{
	// Digests are 64 lower-case hex characters. A and B keep the two archives distinct, while C
	// serves both mods as replicationDigest, so the valid document also shows that this field may
	// repeat where sha256 may not.
	const FString DigestA = FString::ChrN(64, TEXT('a'));
	const FString DigestB = FString::ChrN(64, TEXT('b'));
	const FString DigestC = FString::ChrN(64, TEXT('c'));

	// Range goes into the member named "version". bOptional decides whether an id that is absent
	// from the catalogue passes: the tests accept an unknown id when it is true and refuse one
	// that is listed too late when it is false.
	TSharedRef<FJsonObject> Dependency(const FString& Id, const FString& Range, bool bOptional)
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("id"), Id);
		Object->SetStringField(TEXT("version"), Range);
		Object->SetBoolField(TEXT("optional"), bOptional);
		return Object;
	}

	// Order has to equal the mod's place in the array, counted from 0, because the parser refuses
	// an order that is out of place.
	TSharedRef<FJsonObject> Mod(const FString& Id, const FString& Guid, const FString& Digest, int32 Order, TArray<TSharedRef<FJsonObject>> Dependencies = {})
	{
		TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("id"), Id);
		Object->SetStringField(TEXT("guid"), Guid);
		Object->SetStringField(TEXT("version"), TEXT("1.2.0"));
		Object->SetStringField(TEXT("sha256"), Digest);
		// The size depends on Order so that the entries can be told apart: order 1 gives 1001,
		// which the first test looks for.
		Object->SetNumberField(TEXT("size"), 1000 + Order);
		Object->SetNumberField(TEXT("order"), Order);
		Object->SetNumberField(TEXT("formatVersion"), 11);
		Object->SetStringField(TEXT("extension"), TEXT(".umod"));
		Object->SetStringField(TEXT("replicationDigest"), DigestC);
		TArray<TSharedPtr<FJsonValue>> List;
		for (const TSharedRef<FJsonObject>& Item : Dependencies)
		{
			List.Add(MakeShared<FJsonValueObject>(Item));
		}
		// The array is written even when it is empty, since a mod without the "dependencies"
		// member is refused.
		Object->SetArrayField(TEXT("dependencies"), List);
		return Object;
	}

	// A server's catalogue of two Mods; the second requires the first.
	TSharedRef<FJsonObject> Document()
	{
		// Every call builds new objects, so callers may alter the result freely. The two mods
		// differ in id, guid and sha256, the fields that must not repeat, which leaves a case's
		// own change as the only reason for a refusal.
		TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetNumberField(TEXT("protocol"), 1);
		Root->SetStringField(TEXT("gameId"), TEXT("sample-game"));
		Root->SetStringField(TEXT("revision"), TEXT("0123456789ABCDEF0123456789ABCDEF"));
		Root->SetStringField(TEXT("gameVersion"), TEXT("1.0.0"));
		Root->SetStringField(TEXT("engineVersion"), TEXT("5.0.3"));
		Root->SetStringField(TEXT("cookProfile"), TEXT("Win64-Pak-InlineShaders-v1"));
		Root->SetArrayField(TEXT("mods"), {
			MakeShared<FJsonValueObject>(Mod(TEXT("base.mod"), TEXT("11111111222233334444555555555555"), DigestA, 0)),
			MakeShared<FJsonValueObject>(Mod(TEXT("addon"), TEXT("66666666777788889999AAAAAAAAAAAA"), DigestB, 1, {Dependency(TEXT("base.mod"), TEXT(">=1.0.0"), false)})),
		});
		return Root;
	}

	// The same object gives the same text each time it is written. The empty catalogue check
	// relies on that when it serialises one document twice and compares digests.
	FString Write(const TSharedRef<FJsonObject>& Root)
	{
		FString Text;
		FJsonSerializer::Serialize(Root, TJsonWriterFactory<>::Create(&Text));
		return Text;
	}

	// The reference points into Root's own tree, so a change made through it shows up in the next
	// Write. It is valid only while Root still holds that mod: replacing the "mods" array releases
	// the object. Index must be within the array.
	FJsonObject& ModAt(const TSharedRef<FJsonObject>& Root, int32 Index)
	{
		return *Root->GetArrayField(TEXT("mods"))[Index]->AsObject();
	}
}

TEST(QuorvelSessionCatalogue, ParsesAValidDocumentIntoEntries)
{
	const FString Text = Write(Document());
	FQuorvelSessionCatalogue Catalogue;
	FString Error;
	ASSERT_TRUE(Transport::ParseCatalogue(Text, Catalogue, Error)) << ToDisplay(Error);
	// The record keeps the exact text it was given, not a rewritten form, because the set id is
	// the SHA-256 of that text and a change in spacing would give another id.
	EXPECT_EQ(Catalogue.Text, Text);
	EXPECT_EQ(Catalogue.SetId, QuorvelFiles::Sha256Text(Text));
	ASSERT_EQ(Catalogue.Entries.Num(), 2);
	const FQuorvelSessionCatalogueEntry& Second = Catalogue.Entries[1];
	EXPECT_EQ(Second.ModId, TEXT("addon"));
	EXPECT_EQ(Second.Sha256, DigestB);
	EXPECT_EQ(Second.Size, 1001);
	EXPECT_EQ(Second.Extension, TEXT(".umod"));
	EXPECT_EQ(Second.Version, TEXT("1.2.0"));
	// The document names no local file, so parsing leaves the path empty.
	EXPECT_TRUE(Second.Path.IsEmpty());
	FGuid Expected;
	ASSERT_TRUE(FGuid::Parse(TEXT("66666666777788889999AAAAAAAAAAAA"), Expected));
	EXPECT_EQ(Second.Guid, Expected);

	// The record's own text as input stays intact.
	ASSERT_TRUE(Transport::ParseCatalogue(Catalogue.Text, Catalogue, Error));
	// The input above was a reference to the record's own Text member. Clearing the output before
	// the input has been read would lose the text, so this call guards the order of those steps.
	EXPECT_EQ(Catalogue.Text, Text);
	EXPECT_EQ(Catalogue.Entries.Num(), 2);
}

// Each case moves one value to an edge or to a harmless variant and must still parse. The largest
// size is 17 * 1073741824 = 18253611008 bytes, and one byte more is refused in the next test.
TEST(QuorvelSessionCatalogue, AcceptsTheLimitsAndVariantsAReaderMustTake)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(const TSharedRef<FJsonObject>&)> Change;
	};
	const FCase Cases[] = {
		{"empty mods", [](const TSharedRef<FJsonObject>& Root) { Root->SetArrayField(TEXT("mods"), {}); }},
		{"format version 9", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetNumberField(TEXT("formatVersion"), 9); }},
		{"format version 10", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetNumberField(TEXT("formatVersion"), 10); }},
		{"cook profile in lower case", [](const TSharedRef<FJsonObject>& Root) { Root->SetStringField(TEXT("cookProfile"), TEXT("win64-pak-inlineshaders-v1")); }},
		{"optional dependency on an unknown Mod", [](const TSharedRef<FJsonObject>& Root) {
			 // No mod is called "later", yet the document passes because the dependency is
			 // optional.
			 ModAt(Root, 0).SetArrayField(TEXT("dependencies"), {MakeShared<FJsonValueObject>(Dependency(TEXT("later"), TEXT("1.0.0"), true))});
		 }},
		{"unknown members", [](const TSharedRef<FJsonObject>& Root) { Root->SetStringField(TEXT("extra"), TEXT("x")); }},
		{"largest size", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetNumberField(TEXT("size"), 18253611008.0); }},
	};
	for (const FCase& Case : Cases)
	{
		// A new document per case keeps changes from adding up.
		const TSharedRef<FJsonObject> Root = Document();
		Case.Change(Root);
		FQuorvelSessionCatalogue Catalogue;
		FString Error;
		EXPECT_TRUE(Transport::ParseCatalogue(Write(Root), Catalogue, Error)) << Case.Name << ": " << ToDisplay(Error);
	}
	FQuorvelSessionCatalogue Empty;
	FString Error;
	const TSharedRef<FJsonObject> Root = Document();
	// A catalogue without mods is valid and still has a set id, taken from its text like that of
	// any other catalogue.
	Root->SetArrayField(TEXT("mods"), {});
	ASSERT_TRUE(Transport::ParseCatalogue(Write(Root), Empty, Error));
	EXPECT_EQ(Empty.SetId, QuorvelFiles::Sha256Text(Write(Root)));
}

// The expected message depends on the level at which a document breaks: its outline, its
// compatibility values, a mod entry, the presence and size of a dependency list, or a single
// dependency. Each case makes one change to a valid document, so the message shows which check
// caught it.
TEST(QuorvelSessionCatalogue, RefusesEachBrokenFieldWithItsText)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(const TSharedRef<FJsonObject>&)> Change;
		const TCHAR* Expected;
	};
	// Replaces the dependencies of the second mod. That mod is the useful one here because
	// "base.mod" stands before it and can be required.
	auto Deps = [](const TSharedRef<FJsonObject>& Root, TArray<TSharedRef<FJsonObject>> List) {
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const TSharedRef<FJsonObject>& Item : List)
		{
			Values.Add(MakeShared<FJsonValueObject>(Item));
		}
		ModAt(Root, 1).SetArrayField(TEXT("dependencies"), Values);
	};
	const FCase Cases[] = {
		{"protocol 2", [](const TSharedRef<FJsonObject>& Root) { Root->SetNumberField(TEXT("protocol"), 2); }, Messages::MalformedCatalogue},
		{"mods missing", [](const TSharedRef<FJsonObject>& Root) { Root->RemoveField(TEXT("mods")); }, Messages::MalformedCatalogue},
		{"513 mods", [](const TSharedRef<FJsonObject>& Root) {
			 // The elements are plain numbers, which would be bad mod entries. Expecting the
			 // malformed message instead shows that the count is checked before the elements are.
			 TArray<TSharedPtr<FJsonValue>> Many;
			 for (int32 Index = 0; Index < 513; ++Index)
			 {
				 Many.Add(MakeShared<FJsonValueNumber>(Index));
			 }
			 Root->SetArrayField(TEXT("mods"), Many);
		 }, Messages::MalformedCatalogue},
		{"game id not an id", [](const TSharedRef<FJsonObject>& Root) { Root->SetStringField(TEXT("gameId"), TEXT("Sample Game")); }, Messages::BadCompatibility},
		{"game version 65 chars", [](const TSharedRef<FJsonObject>& Root) { Root->SetStringField(TEXT("gameVersion"), FString::ChrN(65, TEXT('1'))); }, Messages::BadCompatibility},
		{"engine version empty", [](const TSharedRef<FJsonObject>& Root) { Root->SetStringField(TEXT("engineVersion"), TEXT("")); }, Messages::BadCompatibility},
		{"other cook profile", [](const TSharedRef<FJsonObject>& Root) { Root->SetStringField(TEXT("cookProfile"), TEXT("Linux-Pak")); }, Messages::BadCompatibility},
		{"format version 8", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetNumberField(TEXT("formatVersion"), 8); }, Messages::BadModEntry},
		{"sha256 ../escape", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetStringField(TEXT("sha256"), TEXT("../escape")); }, Messages::BadModEntry},
		{"sha256 upper case", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetStringField(TEXT("sha256"), FString::ChrN(64, TEXT('A'))); }, Messages::BadModEntry},
		{"size 2.5", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetNumberField(TEXT("size"), 2.5); }, Messages::BadModEntry},
		{"size 0", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetNumberField(TEXT("size"), 0); }, Messages::BadModEntry},
		{"size above 17 GiB", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetNumberField(TEXT("size"), 18253611009.0); }, Messages::BadModEntry},
		{"order out of place", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 1).SetNumberField(TEXT("order"), 0); }, Messages::BadModEntry},
		{"size as text", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetStringField(TEXT("size"), TEXT("10")); }, Messages::BadModEntry},
		{"extension .pak", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetStringField(TEXT("extension"), TEXT(".pak")); }, Messages::BadModEntry},
		{"zero guid", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).SetStringField(TEXT("guid"), FString::ChrN(32, TEXT('0'))); }, Messages::BadModEntry},
		{"replication digest missing", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).RemoveField(TEXT("replicationDigest")); }, Messages::BadModEntry},
		{"mod not an object", [](const TSharedRef<FJsonObject>& Root) { Root->SetArrayField(TEXT("mods"), {MakeShared<FJsonValueString>(TEXT("x"))}); }, Messages::BadModEntry},
		{"repeated id", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 1).SetStringField(TEXT("id"), TEXT("base.mod")); }, Messages::BadModEntry},
		{"repeated guid, once with hyphens", [](const TSharedRef<FJsonObject>& Root) {
			 // This is the first mod's guid with hyphens added. The repeat is found only if guids
			 // are compared by value and not as text.
			 ModAt(Root, 1).SetStringField(TEXT("guid"), TEXT("11111111-2222-3333-4444-555555555555"));
		 }, Messages::BadModEntry},
		{"repeated digest", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 1).SetStringField(TEXT("sha256"), DigestA); }, Messages::BadModEntry},
		{"dependencies missing", [](const TSharedRef<FJsonObject>& Root) { ModAt(Root, 0).RemoveField(TEXT("dependencies")); }, Messages::MissingDependencies},
		{"129 dependencies", [Deps](const TSharedRef<FJsonObject>& Root) {
			 TArray<TSharedRef<FJsonObject>> List;
			 // The ids are distinct and optional, so neither a repeat nor an unknown id can be the
			 // cause; only the count of 129 is left.
			 for (int32 Index = 0; Index < 129; ++Index)
			 {
				 List.Add(Dependency(FString::Printf(TEXT("d%d"), Index), TEXT("1.0.0"), true));
			 }
			 Deps(Root, List);
		 }, Messages::MissingDependencies},
		{"required dependency listed later", [](const TSharedRef<FJsonObject>& Root) {
			 // The first mod requires the second one. The id exists, but a required dependency has
			 // to stand earlier in the list.
			 ModAt(Root, 0).SetArrayField(TEXT("dependencies"), {MakeShared<FJsonValueObject>(Dependency(TEXT("addon"), TEXT("1.0.0"), false))});
		 }, Messages::BadDependency},
		{"depends on itself", [Deps](const TSharedRef<FJsonObject>& Root) { Deps(Root, {Dependency(TEXT("addon"), TEXT("1.0.0"), true)}); }, Messages::BadDependency},
		{"repeated dependency", [Deps](const TSharedRef<FJsonObject>& Root) {
			 // The two items differ in range and in the optional flag, yet the repeated id alone
			 // is enough for a refusal.
			 Deps(Root, {Dependency(TEXT("base.mod"), TEXT("1.0.0"), false), Dependency(TEXT("base.mod"), TEXT("2.0.0"), true)});
		 }, Messages::BadDependency},
		{"bad range", [Deps](const TSharedRef<FJsonObject>& Root) { Deps(Root, {Dependency(TEXT("base.mod"), TEXT("one"), false)}); }, Messages::BadDependency},
		{"optional not a boolean", [Deps](const TSharedRef<FJsonObject>& Root) {
			 TSharedRef<FJsonObject> Item = Dependency(TEXT("base.mod"), TEXT("1.0.0"), false);
			 // The text "false" is not taken as a boolean, so a lenient conversion would make this
			 // case fail.
			 Item->SetStringField(TEXT("optional"), TEXT("false"));
			 Deps(Root, {Item});
		 }, Messages::BadDependency},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedRef<FJsonObject> Root = Document();
		Case.Change(Root);
		FQuorvelSessionCatalogue Catalogue;
		// The old value shows whether a failed parse clears the record. Without it the check for
		// an empty SetId would pass on an untouched record.
		Catalogue.SetId = TEXT("stale");
		FString Error;
		EXPECT_FALSE(Transport::ParseCatalogue(Write(Root), Catalogue, Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
		EXPECT_TRUE(Catalogue.Entries.IsEmpty() && Catalogue.SetId.IsEmpty()) << Case.Name;
	}
}

TEST(QuorvelSessionCatalogue, RefusesTextsOverTheLimit)
{
	FString Text = Write(Document());
	const int32 Limit = 524288;
	// Pads inside the object, before its closing brace, so the text stays valid JSON. The length
	// is (Len - 1) + (Limit - Len) + 1 = Limit, whatever the length of the document.
	FString AtLimit = Text.LeftChop(1) + FString::ChrN(Limit - Text.Len(), TEXT(' ')) + TEXT("}");
	ASSERT_EQ(AtLimit.Len(), Limit);
	FQuorvelSessionCatalogue Catalogue;
	FString Error;
	EXPECT_TRUE(Transport::ParseCatalogue(AtLimit, Catalogue, Error)) << ToDisplay(Error);
	// One trailing space is harmless to JSON, so the length is the only reason left for this
	// refusal.
	EXPECT_FALSE(Transport::ParseCatalogue(AtLimit + TEXT(" "), Catalogue, Error));
	EXPECT_EQ(Error, Messages::MalformedCatalogue);
}
