/*
 * Pins down how reflected structs travel to JSON and back. One test compares the condensed text of
 * a filled record with an exact string and reads the same JSON object into an empty record; the
 * other feeds a table of short documents to the reader. Each read is judged by its returned flag
 * or the reason text it leaves.
 */
#include "Reflected/ReflectedTypes.h"

#include "JsonObjectConverter.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	FString Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		FString Out;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out));
		return Out;
	}

	TSharedPtr<FJsonObject> Parse(const TCHAR* Text)
	{
		// A parse failure is recorded without stopping the caller, so the caller has to check the
		// returned pointer before using it.
		TSharedPtr<FJsonObject> Object;
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(FString(Text)), Object)) << Utf8(Text);
		return Object;
	}

	FReflectedRecord MakeRecord()
	{
		FReflectedRecord Record;
		// Each part prints as eight hex digits, so 0xABCDEF becomes 00ABCDEF and a lost leading
		// zero would show.
		Record.Id = FGuid(1, 2, 3, 0xABCDEF);
		Record.Tag = TEXT("Marker");
		Record.Mood = EReflectedMood::Sleepy;
		Record.Asset = FSoftObjectPath(TEXT("/Game/Things/Rock.Rock"));
		Record.Points.Add(FReflectedPoint{1, -2});
		Record.Counts.Add(TEXT("Apples"), 3);
		// Above the int32 limit of 2147483647, so a narrowing to 32 bits would show, yet below
		// 2^53, so a double still holds it exactly.
		Record.Big = 1234567890123ll;
		Record.bEnabled = true;
		return Record;
	}
}

TEST(JsonObjectConverter, WritesTheFixedFormsAndReadsThemBack)
{
	const FReflectedRecord Record = MakeRecord();
	TSharedPtr<FJsonObject> Object = FJsonObjectConverter::UStructToJsonObject(Record);
	ASSERT_TRUE(Object.IsValid());
	// Field names start in lower case ("id" for Id), while map keys such as "Apples" keep their
	// case.
	EXPECT_EQ(Utf8(Condensed(Object)),
		"{\"id\":\"00000001000000020000000300ABCDEF\",\"tag\":\"Marker\",\"mood\":\"Sleepy\",\"asset\":\"/Game/Things/Rock.Rock\","
		"\"points\":[{\"x\":1,\"y\":-2}],\"counts\":{\"Apples\":3},\"big\":1234567890123,\"bEnabled\":true}");

	FReflectedRecord Back;
	FText Reason;
	// Strict reading is on, so this also proves that the writer left out no field.
	ASSERT_TRUE(FJsonObjectConverter::JsonObjectToUStruct(Object.ToSharedRef(), &Back, 0, 0, true, &Reason)) << Utf8(Reason.ToString());
	EXPECT_EQ(Back.Id, Record.Id);
	EXPECT_EQ(Back.Tag, Record.Tag);
	EXPECT_EQ(Back.Mood, EReflectedMood::Sleepy);
	EXPECT_EQ(Back.Asset, Record.Asset);
	ASSERT_EQ(Back.Points.Num(), 1);
	EXPECT_EQ(Back.Points[0].Y, -2);
	EXPECT_EQ(Back.Counts.FindRef(TEXT("Apples")), 3);
	EXPECT_EQ(Back.Big, Record.Big);
	EXPECT_TRUE(Back.bEnabled);
}

TEST(JsonObjectConverter, StrictModeNeedsEveryFieldAndTypesMustMatch)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Json;
		bool bStrict;
		bool bOk;
		const char* Reason;
	};
	// A missing field is reported by its JSON name ("id"), a mistyped one by its property name
	// ("Big"), and a nested one by the innermost name alone ("X").
	const FCase Cases[] = {
		{"keys match ignoring case", TEXT("{\"TAG\":\"Upper\"}"), false, true, ""},
		{"missing fields keep defaults", TEXT("{}"), false, true, ""},
		{"strict refuses a missing field", TEXT("{\"tag\":\"x\"}"), true, false, "id: the field is missing"},
		{"unknown fields are ignored", TEXT("{\"tag\":\"x\",\"extra\":1}"), false, true, ""},
		{"mistyped number", TEXT("{\"big\":\"12\"}"), false, false, "Big: a number expected"},
		{"fraction into an integer", TEXT("{\"big\":1.5}"), false, false, "Big: a whole number that fits int64 expected"},
		{"unknown enum name", TEXT("{\"mood\":\"Grumpy\"}"), false, false, "Mood: a name of EReflectedMood expected"},
		{"malformed guid", TEXT("{\"id\":\"xyz\"}"), false, false, "Id: a Guid string expected"},
		{"mistyped nested field", TEXT("{\"points\":[{\"x\":true}]}"), false, false, "X: a number expected"},
	};
	for (const FCase& Case : Cases)
	{
		TSharedPtr<FJsonObject> Object = Parse(Case.Json);
		ASSERT_TRUE(Object.IsValid()) << Case.Name;
		FReflectedRecord Record;
		// Set before the read, so that a field absent from the document can be seen to keep its
		// value.
		Record.Big = 7;
		FText Reason;
		EXPECT_EQ(FJsonObjectConverter::JsonObjectToUStruct(Object.ToSharedRef(), &Record, 0, 0, Case.bStrict, &Reason), Case.bOk) << Case.Name;
		EXPECT_EQ(Utf8(Reason.ToString()), Case.Reason) << Case.Name;
		if (Case.bOk && std::string(Case.Name) == "keys match ignoring case")
		{
			EXPECT_EQ(Record.Tag, FName(TEXT("Upper")));
		}
		if (Case.bOk && std::string(Case.Name) == "missing fields keep defaults")
		{
			EXPECT_EQ(Record.Big, 7);
		}
	}
}
