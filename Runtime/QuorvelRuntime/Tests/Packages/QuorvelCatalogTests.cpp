/*
 * Checks how ReadCatalog turns a Mod's catalog.json into type records and which text comes back
 * when it refuses one. Small string builders write the JSON by hand, so a case can break one field
 * and leave the rest valid. The fixture puts that text on disk and hands the folder, a Contract
 * and a type limit to ReadCatalog; the tests then compare verdict, error text and output array. In
 * the tables that carry an error text, an empty one stands for success. The last test instead
 * holds the error to the one QuorvelFiles::ReadJson gives for the same file.
 */
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelManifest.h"
#include "Packages/QuorvelManifestChecks.h"
#include "QuorvelPackageBuilder.h"
#include "QuorvelTestSupport.h"

#include "Dom/JsonObject.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	namespace Messages = QuorvelCatalogMessages;

	// The Mod id, plugin name and namespace root share these 32 characters, which ties a valid
	// catalog to the manifest made in SetUp. Root comes to 4 + 32 + 1 = 37 characters.
	const std::string Digits = "0123456789abcdef0123456789abcdef";
	const std::string Root = "/QV_" + Digits + "/";
	const std::string Entry = Root + "Entry.Entry_C";
	const std::string Creature = "/Script/Game.Creature";

	std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

	// Abstract goes in as raw JSON, which lets a case pass [] where a boolean belongs. The parent
	// is the first ancestor; with no ancestors it falls back to Creature, so the "no ancestors"
	// case still has a parent text and fails on the empty list.
	std::string TypeJson(const std::string& ClassPath, const std::string& StableId, const std::vector<std::string>& Ancestors,
		const std::string& Abstract = "false")
	{
		std::string List;
		for (const std::string& Ancestor : Ancestors)
		{
			List += (List.empty() ? "" : ",") + Quoted(Ancestor);
		}
		return "{\"classPath\":" + Quoted(ClassPath) + ",\"stableId\":" + Quoted(StableId) + ",\"parentClassPath\":"
			+ Quoted(Ancestors.empty() ? Creature : Ancestors[0]) + ",\"ancestors\":[" + List + "],\"abstract\":" + Abstract + "}";
	}

	std::string EntryJson() { return TypeJson(Entry, "mod." + Digits + "::Entry", {Creature}); }

	// Format and Types are inserted as they stand, so 1.0 arrives as a number and 5 as an entry
	// that is no object. Plugin is quoted, hence the case whose plugin name is not a string writes
	// its JSON out in full.
	std::string Catalog(const std::string& Types, const std::string& Format = "1", const std::string& Plugin = "QV_" + Digits)
	{
		return "{\"formatVersion\":" + Format + ",\"pluginName\":" + Quoted(Plugin) + ",\"types\":[" + Types + "]}";
	}
}

// A Mod's manifest and a Contract that publishes one extendable game class and the "blueprint"
// capability; each case writes its own "catalog.json".
class QuorvelCatalog : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Manifest.Id = UTF8_TO_TCHAR(("mod." + Digits).c_str());
		Manifest.PluginName = UTF8_TO_TCHAR(("QV_" + Digits).c_str());
		Manifest.EntryClass = UTF8_TO_TCHAR(Entry.c_str());

		Contract = NewObject<UQuorvelContract>();
		FQuorvelTypeInfo& Host = Contract->Types.AddDefaulted_GetRef();
		Host.ClassPath = FSoftClassPath(UTF8_TO_TCHAR(Creature.c_str()));
		Host.bAllowInheritance = true;
		Host.bAllowModDescendants = true;
		Host.bAllowInstantiation = true;
		Host.bAllowInstanceExposure = true;
		Host.bAllowDerivedQueries = true;
		FQuorvelMemberInfo& Member = Host.Members.AddDefaulted_GetRef();
		Member.Name = TEXT("Roar");
		Member.bCallable = true;
		// Closed may be inherited but does not allow Mod descendants, which the "game class
		// without Mod descendants" case relies on. Adding it may move the Types array, so Host and
		// Member must not be used from here on.
		FQuorvelTypeInfo& Closed = Contract->Types.AddDefaulted_GetRef();
		Closed.ClassPath = FSoftClassPath(TEXT("/Script/Game.Boss"));
		Closed.bAllowInheritance = true;
		// The Prop class of the first test derives from /Script/Engine.Actor, for which the
		// Contract has no type record, so it has to be admitted through this capability.
		// /Script/UMG.UserWidget has neither and must be refused.
		Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
	}

	// Writes to one fixed file name in the fixture's folder, so the calls of a loop follow each
	// other on the same path. MaxTypes is handed through unchanged.
	bool Read(const std::string& Text, int32 MaxTypes, TArray<FQuorvelTypeInfo>& OutTypes, FString& OutError) const
	{
		WriteBytes(Temp / TEXT("catalog.json"), ToBytes(Text));
		return Manifest.ReadCatalog(Temp.Path(), Contract, MaxTypes, OutTypes, OutError);
	}

	FScopedTempDir Temp;
	FQuorvelManifest Manifest;
	UQuorvelContract* Contract = nullptr;
};

TEST_F(QuorvelCatalog, TurnsDeclaredClassesIntoTypesWithTheirHostPermissions)
{
	const std::string Base = Root + "Base.Base_C";
	// Entry reaches Creature through Base, a class of the same catalog, so its host lies second in
	// the ancestor list. Its stable id starts with "MOD." to show that the Mod id is compared
	// without regard to case.
	const std::string Types = TypeJson(Base, "mod." + Digits + "::Base", {Creature}, "true") + ","
		+ TypeJson(Entry, "MOD." + Digits + "::Entry", {Base, Creature}) + ","
		+ TypeJson(Root + "Prop.Prop_C", "mod." + Digits + "::Prop", {"/Script/Engine.Actor", "/Script/CoreUObject.Object"});
	TArray<FQuorvelTypeInfo> Out;
	FString Error;
	// The limit is inclusive: three types pass with MaxTypes 3. The fatal assertions keep the loop
	// below from indexing a short array.
	ASSERT_TRUE(Read(Catalog(Types), 3, Out, Error)) << ToDisplay(Error);
	ASSERT_EQ(Out.Num(), 3);

	struct FExpected
	{
		std::string ClassPath;
		std::string Parent;
		int32 AncestorCount;
		bool bAbstract;
		bool bInstantiation;
		bool bExposure;
		int32 MemberCount;
	};
	// Base is abstract, so it loses instantiation although Creature grants it, yet keeps exposure
	// and the member. Prop has no published game class among its ancestors and ends with neither
	// permission and no members.
	const FExpected Expected[] = {
		{Base, Creature, 1, true, false, true, 1},
		{Entry, Base, 2, false, true, true, 1},
		{Root + "Prop.Prop_C", "/Script/Engine.Actor", 2, false, false, false, 0},
	};
	for (int32 Index = 0; Index < 3; ++Index)
	{
		const FQuorvelTypeInfo& Type = Out[Index];
		const FExpected& Want = Expected[Index];
		SCOPED_TRACE(Want.ClassPath);
		EXPECT_EQ(ToUtf8(Type.ClassPath.ToString()), Want.ClassPath);
		EXPECT_EQ(ToUtf8(Type.ParentClassPath), Want.Parent);
		EXPECT_EQ(Type.Ancestors.Num(), Want.AncestorCount);
		EXPECT_EQ(ToUtf8(Type.SourceModId), "mod." + Digits);
		EXPECT_EQ(Type.bAbstract, Want.bAbstract);
		EXPECT_EQ(Type.bAllowInstantiation, Want.bInstantiation);
		EXPECT_EQ(Type.bAllowInstanceExposure, Want.bExposure);
		EXPECT_EQ(Type.Members.Num(), Want.MemberCount);
		// Creature has these three flags set too, and they must not carry over to the Mod classes
		// that derive from it.
		EXPECT_FALSE(Type.bAllowInheritance);
		EXPECT_FALSE(Type.bAllowDerivedQueries);
		EXPECT_FALSE(Type.bAllowModDescendants);
	}
	EXPECT_EQ(ToUtf8(Out[0].StableId), "mod." + Digits + "::Base");
	EXPECT_EQ(Out[1].Members[0].Name, FName(TEXT("Roar")));
	EXPECT_EQ(ToUtf8(Error), "");
}

TEST_F(QuorvelCatalog, RefusesEachFaultWithItsText)
{
	const std::string Id = "mod." + Digits;
	const std::string Long(1025, 'x');
	std::vector<std::string> ManyAncestors;
	// 127 namespace classes plus Creature at the end make 128 ancestors, which is accepted. The
	// extra one put in front makes 129 and becomes the parent as well, so the length is the one
	// fault in that case.
	for (int32 Index = 0; Index < 127; ++Index)
	{
		ManyAncestors.push_back(Root + "A" + std::to_string(Index) + ".A" + std::to_string(Index) + "_C");
	}
	ManyAncestors.push_back(Creature);
	std::vector<std::string> TooMany = ManyAncestors;
	TooMany.insert(TooMany.begin(), Root + "Extra.Extra_C");

	struct FCase
	{
		const char* Name;
		std::string Text;
		FString Error;
	};
	// MaxTypes is 2 for the whole table, so a pair of types fits and a third trips the limit. Root
	// has 37 characters and the ending two, so 1023 - 37 - 2 = 984 letters L fill a path of 1023.
	// The duplicate rows differ in letter case, which must not make two names distinct. The last
	// row declares a valid class that is not the manifest's entry class.
	const FCase Cases[] = {
		{"format 1.0", Catalog(EntryJson(), "1.0"), FString()},
		{"plugin name in another case", Catalog(EntryJson(), "1", "qv_" + Digits), FString()},
		{"namespace and _C ending in another case", Catalog(TypeJson("/qv_" + Digits + "/Entry.Entry_c", Id + "::Entry", {Creature})), FString()},
		{"128 ancestors", Catalog(TypeJson(Entry, Id + "::Entry", ManyAncestors)), FString()},
		{"format 2", Catalog(EntryJson(), "2"), Messages::InvalidHeader},
		{"format missing", "{\"pluginName\":\"QV_" + Digits + "\",\"types\":[]}", Messages::InvalidHeader},
		{"other plugin", Catalog(EntryJson(), "1", "QV_other"), Messages::InvalidHeader},
		{"plugin name not a string", "{\"formatVersion\":1,\"pluginName\":[],\"types\":[]}", Messages::InvalidHeader},
		{"types missing", "{\"formatVersion\":1,\"pluginName\":\"QV_" + Digits + "\"}", Messages::InvalidHeader},
		{"types not an array", "{\"formatVersion\":1,\"pluginName\":\"QV_" + Digits + "\",\"types\":{}}", Messages::InvalidHeader},
		{"one type more than allowed", Catalog(EntryJson() + "," + TypeJson(Root + "B.B_C", Id + "::B", {Creature}) + ","
				+ TypeJson(Root + "C.C_C", Id + "::C", {Creature})), Messages::InvalidHeader},
		{"entry not an object", Catalog("5"), Messages::InvalidString + FString(TEXT("classPath'"))},
		{"class path missing", Catalog("{\"stableId\":\"" + Id + "::E\"}"), Messages::InvalidString + FString(TEXT("classPath'"))},
		{"class path too long", Catalog(TypeJson(Root + Long + "_C", Id + "::Entry", {Creature})), Messages::InvalidString + FString(TEXT("classPath'"))},
		{"class path a number", Catalog("{\"classPath\":5}"), Messages::InvalidString + FString(TEXT("classPath'"))},
		{"stable id empty", Catalog(TypeJson(Entry, "", {Creature})), Messages::InvalidString + FString(TEXT("stableId'"))},
		{"parent missing", Catalog("{\"classPath\":\"" + Entry + "\",\"stableId\":\"" + Id + "::E\",\"ancestors\":[],\"abstract\":false}"),
			Messages::InvalidString + FString(TEXT("parentClassPath'"))},
		{"ancestors missing", Catalog("{\"classPath\":\"" + Entry + "\",\"stableId\":\"" + Id + "::E\",\"parentClassPath\":\"" + Creature + "\"}"),
			Messages::MalformedAncestors},
		{"ancestors not an array",
			Catalog("{\"classPath\":\"" + Entry + "\",\"stableId\":\"" + Id + "::E\",\"parentClassPath\":\"" + Creature + "\",\"ancestors\":\"x\"}"),
			Messages::MalformedAncestors},
		{"class outside the namespace", Catalog(TypeJson("/QV_other/Entry.Entry_C", Id + "::Entry", {Creature})), Messages::InvalidType},
		{"class path without _C", Catalog(TypeJson(Root + "Entry.Entry", Id + "::Entry", {Creature})), Messages::InvalidType},
		{"class path with ..", Catalog(TypeJson(Root + "../Entry.Entry_C", Id + "::Entry", {Creature})), Messages::InvalidType},
		{"class paths differing in case", Catalog(EntryJson() + "," + TypeJson(Root + "ENTRY.Entry_C", Id + "::Other", {Creature})), Messages::InvalidType},
		// A class path must become a soft class path naming it whole: 1023 characters can, 1024 cannot,
		// and a zero character would cut it short.
		{"class path of 1023 characters", Catalog(EntryJson() + "," + TypeJson(Root + std::string(1023 - Root.size() - 2, 'L') + "_C", Id + "::L", {Creature})),
			FString()},
		{"class path of 1024 characters", Catalog(EntryJson() + "," + TypeJson(Root + std::string(1024 - Root.size() - 2, 'L') + "_C", Id + "::L", {Creature})),
			Messages::InvalidType},
		{"class path with a zero character", Catalog(EntryJson() + "," + TypeJson(Root + "B.B_C\\u0000x_C", Id + "::B", {Creature})), Messages::InvalidType},
		{"stable ids differing in case", Catalog(EntryJson() + "," + TypeJson(Root + "B.B_C", Id + "::ENTRY", {Creature})), Messages::InvalidType},
		{"stable id of another Mod", Catalog(TypeJson(Entry, "mod.other::Entry", {Creature})), Messages::InvalidType},
		{"no ancestors", Catalog(TypeJson(Entry, Id + "::Entry", {})), Messages::InvalidType},
		{"129 ancestors", Catalog(TypeJson(Entry, Id + "::Entry", TooMany)), Messages::InvalidType},
		{"abstract missing", Catalog("{\"classPath\":\"" + Entry + "\",\"stableId\":\"" + Id + "::E\",\"parentClassPath\":\"" + Creature
				+ "\",\"ancestors\":[\"" + Creature + "\"]}"), Messages::MissingAbstract},
		{"abstract an array", Catalog(TypeJson(Entry, Id + "::Entry", {Creature}, "[]")), Messages::MissingAbstract},
		{"ancestor not a string", Catalog("{\"classPath\":\"" + Entry + "\",\"stableId\":\"" + Id + "::E\",\"parentClassPath\":\"" + Creature
				+ "\",\"ancestors\":[\"" + Creature + "\",7],\"abstract\":false}"), Messages::MalformedAncestors},
		{"empty ancestor", Catalog(TypeJson(Entry, Id + "::Entry", {Creature, ""})), Messages::MalformedAncestors},
		{"ancestor too long", Catalog(TypeJson(Entry, Id + "::Entry", {Creature, "/Script/" + Long})), Messages::MalformedAncestors},
		{"class is its own ancestor", Catalog(TypeJson(Entry, Id + "::Entry", {Creature, Root + "entry.entry_c"})), Messages::MalformedAncestors},
		{"repeated ancestor", Catalog(TypeJson(Entry, Id + "::Entry", {Creature, "/script/game.creature"})), Messages::MalformedAncestors},
		{"first ancestor is not the parent", Catalog("{\"classPath\":\"" + Entry + "\",\"stableId\":\"" + Id + "::E\",\"parentClassPath\":\"/Script/Game.Other\""
				",\"ancestors\":[\"" + Creature + "\"],\"abstract\":false}"), Messages::FirstAncestorNotParent},
		{"every ancestor in the namespace", Catalog(TypeJson(Entry, Id + "::Entry", {Root + "Base.Base_C"})),
			Messages::NoPermittedHostParent + FString(UTF8_TO_TCHAR(Entry.c_str()))},
		{"game class without Mod descendants", Catalog(TypeJson(Entry, Id + "::Entry", {"/Script/Game.Boss"})),
			Messages::NoPermittedHostParent + FString(UTF8_TO_TCHAR(Entry.c_str()))},
		{"engine base of an undeclared capability", Catalog(TypeJson(Entry, Id + "::Entry", {"/Script/UMG.UserWidget"})),
			Messages::NoPermittedHostParent + FString(UTF8_TO_TCHAR(Entry.c_str()))},
		{"entry class not declared", Catalog(TypeJson(Root + "B.B_C", Id + "::B", {Creature})), Messages::EntryClassAbsent},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FQuorvelTypeInfo> Out;
		FString Error;
		EXPECT_EQ(Read(Case.Text, 2, Out, Error), Case.Error.IsEmpty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.Error)) << Case.Name;
	}
}

TEST_F(QuorvelCatalog, ReadsATranslationModCatalogAsEmpty)
{
	Manifest.bTranslationOnly = true;
	// SetUp names an entry class, which an empty catalog could not declare.
	Manifest.EntryClass.Reset();
	struct FCase
	{
		const char* Name;
		std::string Text;
		FString Error;
	};
	const FCase Cases[] = {
		{"no classes", Catalog(""), FString()},
		{"one class", Catalog(EntryJson()), Messages::TranslationWithClasses},
		{"header still checked", Catalog("", "2"), Messages::InvalidHeader},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FQuorvelTypeInfo> Out;
		// The array starts with one entry, so a count of zero proves that ReadCatalog empties it,
		// on refusal too.
		Out.AddDefaulted();
		FString Error;
		EXPECT_EQ(Read(Case.Text, 5, Out, Error), Case.Error.IsEmpty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.Error)) << Case.Name;
		EXPECT_EQ(Out.Num(), 0) << Case.Name;
	}
}

TEST_F(QuorvelCatalog, ReportsTheJsonReadersTextForAnUnreadableFile)
{
	struct FCase
	{
		const char* Name;
		std::string Text;
		bool bWrite;
	};
	// The padded text has 8 characters before the spaces and 2 after them: 8 + (8 MiB - 9) + 2 is
	// 8 MiB + 1, one byte past the limit. It is otherwise well-formed JSON, so size is its sole
	// fault.
	const FCase Cases[] = {
		{"missing file", "", false},
		{"malformed JSON", "{\"formatVersion\":1,", true},
		{"root not an object", "[]", true},
		{"one byte above 8 MiB", "{\"pad\":\"" + std::string(8 * 1024 * 1024 - 9, ' ') + "\"}", true},
	};
	for (const FCase& Case : Cases)
	{
		// A new folder per case keeps the missing file missing.
		FScopedTempDir Dir;
		if (Case.bWrite)
		{
			WriteBytes(Dir / TEXT("catalog.json"), ToBytes(Case.Text));
		}
		TSharedPtr<FJsonObject> Ignored;
		FString Expected;
		// The expected text comes from the reader itself, with the same path, so a text that names
		// the file would still match. The limit here has to stay equal to the one ReadCatalog
		// uses.
		ASSERT_FALSE(QuorvelFiles::ReadJson(Dir / TEXT("catalog.json"), 8 * 1024 * 1024, Ignored, Expected)) << Case.Name;
		TArray<FQuorvelTypeInfo> Out;
		FString Error;
		EXPECT_FALSE(Manifest.ReadCatalog(Dir.Path(), Contract, 5, Out, Error)) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Expected)) << Case.Name;
		// Two empty texts would compare equal above; this makes sure there was a message to
		// compare.
		EXPECT_FALSE(Expected.IsEmpty()) << Case.Name;
	}
}
