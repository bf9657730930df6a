/*
 * Checks a reader of policy index texts from two sides. The first test runs a table of small index
 * documents, built by string replacement from one sample record, through an agreement helper and
 * states for every case whether the text counts as plain. The second test drives the reader
 * directly: it reads bytes, parses records by number, turns to the whole document once a record
 * fails to parse, and reads again under a limit that is too small. The texts are built in memory,
 * so no case depends on a file on disk.
 */
#include "Workspace/QuorvelPolicyIndexText.h"
#include "QuorvelPolicyIndexTextAgreement.h"

#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// A record in the plain layout, and the same with one change.
	const std::string Record = R"({"packagePath":"/Game/D","objectPath":"/Game/D.D","classPath":"/Script/Engine.StaticMesh",)"
							   R"("policyFile":"resources/SDKPolicyBaselines/d.json","policySha256":"ab","policyBytes":2,"mapPackages":[],)"
							   R"("mapSourcePackages":["/Game/A","/Game/B"],"mapSourceRoots":[],)"
							   R"("sourceFiles":[{"root":"sdk","path":"Content/D.uasset","sha256":"cd","bytes":1000}]})";

	// Changes the first match only: "2," hits the value of policyBytes, and "{" hits the brace
	// that opens the record, not the one in sourceFiles. A From that is missing fails the test, so
	// a typing error cannot leave a case running on the unchanged record.
	std::string Replaced(std::string Text, const std::string& From, const std::string& To)
	{
		const size_t At = Text.find(From);
		EXPECT_NE(At, std::string::npos) << From;
		return At == std::string::npos ? Text : Text.replace(At, From.size(), To);
	}

	// Every From replaced by To.
	std::string ReplacedAll(std::string Text, const std::string& From, const std::string& To)
	{
		// The search goes on behind the inserted text. ReplacedAll(Record, ":", " :  ") puts a
		// colon back in, and a search from At would find that colon again without end.
		for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
		{
			Text.replace(At, From.size(), To);
		}
		return Text;
	}

	// Records go in verbatim, so an empty string gives an empty array and broken text stays
	// broken. The "after" member holds literals, a nested object and an exponent, which must not
	// cost a text its plain reading when they stand outside the records.
	std::string Index(const std::string& Records)
	{
		return R"({"version":1,"contractId":"c","packages":[)" + Records + R"(],"after":[true,null,{"k":-1.5e3}]})";
	}

	TArray<uint8> Bytes(const std::string& Text)
	{
		// Takes the length from size(), so the terminating zero is not part of the bytes.
		return TArray<uint8>(reinterpret_cast<const uint8*>(Text.data()), int32(Text.size()));
	}
}

// Every text reads as the strict JSON reader reads it; plain texts are read record by record,
// anything else (or a text that may be no JSON) as a whole document.
TEST(QuorvelPolicyIndexText, ReadsEveryTextAsTheJsonReaderDoes)
{
	struct FCase
	{
		const char* Name;
		std::string Text;
		// True when the records are expected to be read one by one. False covers both valid JSON
		// outside the plain layout and text that is no JSON.
		bool bPlain;
	};
	// The sample's strings hold no comma or colon, so the spacing lands between tokens and the
	// values stay as they are.
	const std::string Pretty = "\xEF\xBB\xBF{\r\n\t\"version\": 1,\r\n\t\"packages\": [\r\n\t\t" + ReplacedAll(ReplacedAll(Record, ",", " ,\n\t"), ":", " :  ")
		+ "\n\t]\n}";
	// Near pairs mark the border of the plain layout: 999999999999999 with fifteen digits is
	// plain, 1000000000000000 with sixteen is not. Several cases put an intact record first, to
	// show that a later fault still decides for the whole text.
	const FCase Cases[] = {
		{"plain", Index(Record + "," + Record), true},
		{"pretty printed after a byte-order mark", Pretty, true},
		{"no records", Index(""), true},
		{"members in another order, missing or of other kinds", Index(R"({"policyBytes":"2","packagePath":5,"mapPackages":"x","sourceFiles":[{},"s"]})"), true},
		{"negative zero and fifteen digits", Index(Replaced(Replaced(Record, "2,", "-0,"), "1000", "999999999999999")), true},
		{"a quote escaped in a member before the records", R"({"a":"\"packages\":[","packages":[)" + Record + "]}", true},
		// Read as a whole document.
		{"an escaped slash", Index(Replaced(Record, "/Game/D.D", R"(\/Game\/D.D)")), false},
		{"a character outside ASCII", Index(Replaced(Record, "/Game/D.D", "/Game/D.\xC3\xA9")), false},
		{"sixteen digits", Index(Replaced(Record, "1000", "1000000000000000")), false},
		{"a fraction", Index(Replaced(Record, "2,", "2.0,")), false},
		{"an exponent", Index(Replaced(Record, "2,", "2e0,")), false},
		{"a member the reader does not know", Index(Replaced(Record, "{", R"({"note":"x",)")), false},
		{"a member in other letters", Index(Replaced(Record, "classPath", "ClassPath")), false},
		{"a literal member", Index(Replaced(Record, "2,", "true,")), false},
		{"a number in an array", Index(Replaced(Record, R"("mapPackages":[])", R"("mapPackages":[1])")), false},
		{"an array in an array", Index(Replaced(Record, R"("mapPackages":[])", R"("mapPackages":[[]])")), false},
		{"a record that is no object", Index(Record + ",[1]"), false},
		{"the records' key escaped", R"({"p\u0061ckages":[)" + Record + "]}", false},
		{"records that are no array", R"({"packages":{"a":1}})", false},
		{"no records' key", R"({"version":1})", false},
		// No JSON object.
		{"a record that repeats a member", Index(Replaced(Record, "{", R"({"classPath":"x",)")), false},
		{"a record that repeats a member in other letters", Index(Replaced(Record, "{", R"({"ClassPath":"x",)")), false},
		{"a trailing comma in a record", Index(Replaced(Record, "}]}", "},]}")), false},
		{"a plain record before a member without a value", Index(Record + "," + Replaced(Record, R"("classPath":"/Script/Engine.StaticMesh",)", R"("classPath",)")), false},
		{"a leading zero", Index(Replaced(Record, "1000", "01000")), false},
		{"a tab inside a string", Index(Replaced(Record, "/Game/D.D", "/Game/D.\tD")), false},
		{"a missing colon", Index(Replaced(Record, R"("classPath":)", R"("classPath")")), false},
		{"two commas between records", Index(Record + ",," + Record), false},
		{"records not closed", R"({"packages":[)" + Record, false},
		{"the records' key twice", R"({"packages":[],"packages":[)" + Record + "]}", false},
		{"text after the root", Index(Record) + "x", false},
		{"a brace too many in a record", Index(Record + "}"), false},
	};
	for (const FCase& Case : Cases)
	{
		FString Why;
		// Starts as false, so a plain case passes only if the helper sets it.
		bool bPlain = false;
		EXPECT_TRUE(QuorvelPolicyIndexTextAgrees(Bytes(Case.Text), Why, &bPlain)) << Case.Name << ": " << TCHAR_TO_UTF8(*Why);
		EXPECT_EQ(bPlain, Case.bPlain) << Case.Name;
	}
}

TEST(QuorvelPolicyIndexText, ReadsARecordsValuesAndFallsBackToTheDocument)
{
	FQuorvelPolicyIndexText Text;
	ASSERT_TRUE(Text.ReadBytes(Bytes(Index(Record + "," + Replaced(Record, "{", R"({"note":"x",)"))), 1 << 20));
	// The second record has an unknown member, yet the text still counts as plain here: that fault
	// comes to light when the record itself is parsed.
	ASSERT_TRUE(Text.IsPlain());
	EXPECT_EQ(Text.NumRecords(), 2);
	// The root keeps "packages" as an empty array; the two records are counted and parsed apart
	// from it.
	EXPECT_EQ(Text.GetRoot().Values.FindRef(TEXT("packages"))->AsArray().Num(), 0);
	FQuorvelIndexRecordText Read;
	ASSERT_TRUE(Text.ParseRecord(0, Read));
	// The indices match the positions in Record, counted from 0: packagePath is 0, policyBytes 5,
	// mapPackages 6, mapSourcePackages 7 and sourceFiles 9. Within a source file, bytes is field
	// 3.
	EXPECT_EQ(Read.Members[0].String, TEXT("/Game/D"));
	EXPECT_EQ(Read.Members[5].Kind, EQuorvelIndexTextKind::Number);
	EXPECT_EQ(Read.Members[5].Number, 2.0);
	EXPECT_EQ(Read.Members[6].Kind, EQuorvelIndexTextKind::Array);
	EXPECT_EQ(Read.Members[7].Elements.Num(), 2);
	EXPECT_EQ(Read.Members[9].Elements[0].Fields[3].Number, 1000.0);
	// A record outside the plain layout: the whole document is read, with both records.
	EXPECT_FALSE(Text.ParseRecord(1, Read));
	ASSERT_TRUE(Text.ReadDocument());
	EXPECT_FALSE(Text.IsPlain());
	EXPECT_EQ(Text.NumRecords(), 2);
	EXPECT_EQ(Text.GetDocumentRecords().Num(), 2);

	// A text above the limit, or none, is not read and holds nothing.
	const std::string Plain = Index(Record);
	// The limit is one byte below the size. The same object still holds the document read above,
	// so the checks below also show that a failed read drops the earlier content.
	EXPECT_FALSE(Text.ReadBytes(Bytes(Plain), int64(Plain.size()) - 1));
	EXPECT_FALSE(Text.IsRead());
	EXPECT_EQ(Text.GetSha256(), TEXT(""));
	EXPECT_FALSE(Text.ReadBytes({}, 1 << 20));
}
