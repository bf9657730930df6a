/*
 * Takes JSON text to a tree of values and back, and checks the text, the tree, the success result
 * and the state of the reader. Text goes through a reader into Deserialize, and the tree goes
 * through a writer into Serialize, which fills a string that the test compares. Other tests set
 * the deserialiser against the plain token reader, feed it input that it must refuse, and nest
 * values deeply enough to show up recursion.
 */
#include "Serialization/JsonSerializer.h"

#include "Policies/CondensedJsonPrintPolicy.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// A failed Serialize is recorded but does not stop the call, so the caller still compares
	// whatever text was written.
	std::string Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		FString Out;
		EXPECT_TRUE(FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out)));
		return Utf8(Out);
	}
}

TEST(JsonSerializer, RoundTripKeepsOrderAndValues)
{
	const FString Text = TEXT("{\"z\":1,\"a\":[true,null,\"s\\n\",{\"k\":0.1}],\"m\":{},\"e\":[]}");
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object));
	ASSERT_TRUE(Object.IsValid());
	// 0.1 comes back as 0.10000000000000001: the writer uses 17 significant digits, enough to get
	// the same double again when the text is read.
	EXPECT_EQ(Condensed(Object), "{\"z\":1,\"a\":[true,null,\"s\\n\",{\"k\":0.10000000000000001}],\"m\":{},\"e\":[]}");

	FString Pretty;
	ASSERT_TRUE(FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<>::Create(&Pretty)));
	// The default policy ends lines with CR LF, indents by one tab per level and keeps empty
	// containers on one line.
	EXPECT_EQ(Utf8(Pretty),
		"{\r\n\t\"z\": 1,\r\n\t\"a\": [\r\n\t\ttrue,\r\n\t\tnull,\r\n\t\t\"s\\n\",\r\n\t\t{\r\n\t\t\t\"k\": 0.10000000000000001\r\n\t\t}\r\n\t],\r\n"
		"\t\"m\": {},\r\n\t\"e\": []\r\n}");
}

TEST(JsonSerializer, DuplicateKeyKeepsFirstPlaceAndLastValue)
{
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(TEXT("{\"a\":1,\"b\":2,\"A\":3}")), Object));
	// "A" matches "a" without regard to case, so the third field replaces the first one's value
	// and leaves its place and spelling alone.
	EXPECT_EQ(Condensed(Object), "{\"a\":3,\"b\":2}");
}

TEST(JsonSerializer, RefusesBadInputAndWrongRoots)
{
	// The three flags are the expected results of the object, array and value overloads. The value
	// overload takes any root; the other two also refuse valid text whose root is of another kind.
	struct FCase
	{
		const char* Name;
		const TCHAR* Text;
		bool bObject;
		bool bArray;
		bool bValue;
	};
	const FCase Cases[] = {
		{"object", TEXT("{}"), true, false, true},
		{"array", TEXT("[1]"), false, true, true},
		{"scalar", TEXT("\"x\""), false, false, true},
		{"trailing input", TEXT("{} x"), false, false, false},
		{"second root", TEXT("[] []"), false, false, false},
		{"syntax error", TEXT("{\"a\":}"), false, false, false},
		{"unclosed", TEXT("{\"a\":[1"), false, false, false},
		{"empty", TEXT(""), false, false, false},
	};
	for (const FCase& Case : Cases)
	{
		TSharedPtr<FJsonObject> Object;
		EXPECT_EQ(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Case.Text), Object), Case.bObject) << Case.Name;
		// The pointer starts empty and must still be empty after a refusal, so no half-built
		// object reaches the caller, not even for "{} x", where the object itself was complete.
		EXPECT_EQ(Object.IsValid(), Case.bObject) << Case.Name;
		TArray<TSharedPtr<FJsonValue>> Array;
		EXPECT_EQ(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Case.Text), Array), Case.bArray) << Case.Name;
		TSharedPtr<FJsonValue> Value;
		EXPECT_EQ(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Case.Text), Value), Case.bValue) << Case.Name;
	}
}

TEST(JsonSerializer, ReaderStateMatchesTheTokenReader)
{
	// The deserialiser reads valid input in one pass and refused input token by token: either way
	// its reader ends as the token reader does, with the same error text, line, character and
	// position for every kind of fault at every depth.
	const TCHAR* const Cases[] = {
		TEXT("{\"a\": [1, 2, {\"b\": null}], \"c\": \"x\"}"),
		TEXT(" [true, false, -0.5e3, \"\\u00e9\\n\"] \r\n"),
		TEXT("\"root\""),
		TEXT("{\"a\": [1, 2,]}"),
		TEXT("{\"a\": [1, 2 3]}"),
		TEXT("{\"a\" 1}"),
		TEXT("{\"a\": 1,}"),
		TEXT("{\"a\": 1 \"b\": 2}"),
		TEXT("{a: 1}"),
		TEXT("[\n  {\"k\": tru}]"),
		TEXT("[nul]"),
		TEXT("[01]"),
		TEXT("[1.]"),
		TEXT("[\"bad \\q escape\"]"),
		TEXT("[\"\\ud800\"]"),
		TEXT("{\"a\": {\"b\": [\"open"),
		TEXT("[[[[{\"deep\": [1}]]]]"),
		TEXT("{} x"),
		TEXT("[] []"),
		TEXT("   "),
		TEXT(""),
	};
	for (const TCHAR* Text : Cases)
	{
		// Reading uses a reader up, so the token loop and the deserialiser each get their own over
		// the same text.
		const TSharedRef<TJsonReader<>> Tokens = TJsonReaderFactory<>::Create(FString(Text));
		EJsonNotation Notation;
		bool bTokensOk = true;
		// Runs until the tokens end, which also brings the reader to its final position. One error
		// token is enough to keep the flag false.
		while (Tokens->ReadNext(Notation))
		{
			bTokensOk = bTokensOk && Notation != EJsonNotation::Error;
		}
		bTokensOk = bTokensOk && Tokens->GetErrorMessage().IsEmpty();

		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(FString(Text));
		TSharedPtr<FJsonValue> Value;
		const std::string Name = Utf8(FString(Text));
		EXPECT_EQ(FJsonSerializer::Deserialize(Reader, Value), bTokensOk) << Name;
		EXPECT_EQ(Utf8(Reader->GetErrorMessage()), Utf8(Tokens->GetErrorMessage())) << Name;
		EXPECT_EQ(Reader->GetPosition(), Tokens->GetPosition()) << Name;
		EXPECT_EQ(Reader->GetLineNumber(), Tokens->GetLineNumber()) << Name;
		EXPECT_EQ(Reader->GetCharacterNumber(), Tokens->GetCharacterNumber()) << Name;
		// Nothing may be left to read after Deserialize, whether it succeeded or failed.
		EXPECT_FALSE(Reader->ReadNext(Notation)) << Name;
	}
}

TEST(JsonSerializer, ValuesWithAndWithoutIdentifier)
{
	FString Out;
	const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
	Writer->WriteObjectStart();
	// The last argument, false, leaves the writer open, so that several values can go into one
	// object before the test closes it.
	EXPECT_TRUE(FJsonSerializer::Serialize(MakeShared<FJsonValueNumber>(1.5), TEXT("n"), Writer, false));
	// An empty pointer is written as null under its key; the field is neither dropped nor treated
	// as a failure.
	EXPECT_TRUE(FJsonSerializer::Serialize(TSharedPtr<FJsonValue>(), TEXT("z"), Writer, false));
	Writer->WriteObjectEnd();
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(Utf8(Out), "{\"n\":1.5,\"z\":null}");
}

TEST(JsonSerializer, NonFiniteNumberFailsSerialize)
{
	const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
	// The product is beyond the range of a double and becomes infinity, which JSON has no way to
	// write.
	Object->SetNumberField(TEXT("v"), 1e308 * 10);
	FString Out;
	EXPECT_FALSE(FJsonSerializer::Serialize(Object, TJsonWriterFactory<>::Create(&Out)));
}

TEST(JsonSerializer, DeepNestingNeedsNoDeepCallStack)
{
	// 100,000 levels of alternating arrays and objects: reading, writing and dropping the tree
	// must not overflow the call stack.
	const int32 Depth = 100000;
	FString Text;
	for (int32 Level = 0; Level < Depth; ++Level)
	{
		// Even levels open an array and odd ones an object. The second loop runs from the
		// innermost level outwards, so the closers mirror the openers: a depth of 2 would give
		// [{"k":[]}].
		Text += Level % 2 ? TEXT("{\"k\":") : TEXT("[");
	}
	Text += TEXT("[]");
	for (int32 Level = Depth - 1; Level >= 0; --Level)
	{
		Text += Level % 2 ? TEXT("}") : TEXT("]");
	}
	TSharedPtr<FJsonValue> Value;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Value));
	FString Out;
	ASSERT_TRUE(FJsonSerializer::Serialize(Value, FString(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out)));
	EXPECT_TRUE(Out.Equals(Text));
	TSharedPtr<FJsonValue> Again;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Out), Again));
	// The comparison walks both trees to the bottom, so it too has to manage without a call per
	// level.
	EXPECT_TRUE(FJsonValue::CompareEqual(*Value, *Again));
	// Drops the first tree here, inside the test, so that freeing the nested values is exercised
	// on its own.
	Value.Reset();
}
