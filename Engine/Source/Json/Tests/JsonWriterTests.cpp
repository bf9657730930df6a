/*
 * Checks the exact text a JSON writer produces and that a reader gets the same data back. Each
 * test creates a writer over a string, issues start, value and end calls in document order, and
 * looks at the result of Close before trusting the text. One shared sample document goes through
 * both the pretty and the condensed policy, so the two expected texts differ only in layout.
 * Numbers and strings are also read back to show that nothing was lost.
 */
#include "Serialization/JsonWriter.h"

#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
	// One document with every construct, written through any writer.
	template <class WriterType>
	void WriteSample(WriterType& Writer)
	{
		// Values directly inside an object are written with a key and those inside an array
		// without one. Every start needs its matching end, or Close would find the root still
		// open.
		Writer.WriteObjectStart();
		Writer.WriteValue(TEXT("s"), TEXT("x"));
		Writer.WriteValue(TEXT("n"), 2.0);
		Writer.WriteValue(TEXT("b"), true);
		Writer.WriteNull(TEXT("z"));
		Writer.WriteArrayStart(TEXT("a"));
		Writer.WriteValue(1);
		Writer.WriteObjectStart();
		Writer.WriteValue(TEXT("k"), false);
		Writer.WriteObjectEnd();
		// Empty containers are included because the pretty layout keeps them on one line, as []
		// and {}.
		Writer.WriteArrayStart();
		Writer.WriteArrayEnd();
		Writer.WriteArrayEnd();
		Writer.WriteObjectStart(TEXT("o"));
		Writer.WriteObjectEnd();
		Writer.WriteObjectEnd();
	}

	// The number is wrapped in an array to give the document a root. The text is returned even
	// when Close fails, so callers must look at bClosed first.
	FString WriteNumberCondensed(double Value, bool& bClosed)
	{
		FString Out;
		const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
		Writer->WriteArrayStart();
		Writer->WriteValue(Value);
		Writer->WriteArrayEnd();
		bClosed = Writer->Close();
		return Out;
	}
}

TEST(JsonWriter, PrettyBytes)
{
	FString Out;
	const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Out);
	WriteSample(*Writer);
	ASSERT_TRUE(Writer->Close());
	// Lines end in CR LF on every platform and are indented by one tab per open container; the
	// closing bracket goes back one level.
	EXPECT_EQ(Utf8(Out),
		"{\r\n"
		"\t\"s\": \"x\",\r\n"
		"\t\"n\": 2,\r\n"
		"\t\"b\": true,\r\n"
		"\t\"z\": null,\r\n"
		"\t\"a\": [\r\n"
		"\t\t1,\r\n"
		"\t\t{\r\n"
		"\t\t\t\"k\": false\r\n"
		"\t\t},\r\n"
		"\t\t[]\r\n"
		"\t],\r\n"
		"\t\"o\": {}\r\n"
		"}");
}

TEST(JsonWriter, CondensedBytes)
{
	FString Out;
	const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
	WriteSample(*Writer);
	ASSERT_TRUE(Writer->Close());
	EXPECT_EQ(Utf8(Out), "{\"s\":\"x\",\"n\":2,\"b\":true,\"z\":null,\"a\":[1,{\"k\":false},[]],\"o\":{}}");
}

TEST(JsonWriter, EmptyRootsAndCloseRules)
{
	FString Out;
	const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Out);
	EXPECT_FALSE(Writer->Close()) << "nothing written yet";
	Writer->WriteArrayStart();
	// A refused Close does no harm: the same writer carries on, and closes once the array has
	// ended.
	EXPECT_FALSE(Writer->Close()) << "the root is still open";
	Writer->WriteArrayEnd();
	EXPECT_TRUE(Writer->Close());
	EXPECT_EQ(Utf8(Out), "[]");
}

TEST(JsonWriter, NumbersRoundTripExactly)
{
	struct FCase
	{
		double Value;
		const char* Expected;
	};
	// Fractions show up to 17 significant digits, enough to restore any double, hence the long
	// form of 0.1. The values around 9007199254740992 (2^53) check that large whole numbers keep
	// every digit, and the last two rows are the largest finite and the smallest positive double.
	const FCase Cases[] = {
		{0.0, "0"},
		{-0.0, "0"},
		{2.0, "2"},
		{-17.0, "-17"},
		{0.1, "0.10000000000000001"},
		{1e-7, "9.9999999999999995e-08"},
		{0.5, "0.5"},
		{9007199254740991.0, "9007199254740991"},
		{9007199254740992.0, "9007199254740992"},
		{9007199254740994.0, "9007199254740994"},
		{-9007199254740994.0, "-9007199254740994"},
		{1e20, "1e+20"},
		{1.7976931348623157e308, "1.7976931348623157e+308"},
		{4.9406564584124654e-324, "4.9406564584124654e-324"},
	};
	for (const FCase& Case : Cases)
	{
		bool bClosed = false;
		const FString Out = WriteNumberCondensed(Case.Value, bClosed);
		ASSERT_TRUE(bClosed) << Case.Expected;
		EXPECT_EQ(Utf8(Out), std::string("[") + Case.Expected + "]");

		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Out);
		EJsonNotation Notation;
		// The first read takes the array start, the second the number.
		ASSERT_TRUE(Reader->ReadNext(Notation));
		ASSERT_TRUE(Reader->ReadNext(Notation));
		ASSERT_EQ(Notation, EJsonNotation::Number) << Case.Expected;
		const double Read = Reader->GetValueAsNumber();
		// Compares bits, so even an error in the last place fails. Zero is exempt because -0.0 is
		// written as "0" and loses its sign.
		EXPECT_EQ(std::memcmp(&Read, &Case.Value, sizeof(double)) == 0 || (Case.Value == 0.0 && Read == 0.0), true) << Case.Expected;
		EXPECT_EQ(Read, Case.Value) << Case.Expected;
	}
}

TEST(JsonWriter, NonFiniteNumbersFailTheWrite)
{
	const double Values[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
	for (const double Value : Values)
	{
		// Starts as true, so the false expected below can only come from Close.
		bool bClosed = true;
		WriteNumberCondensed(Value, bClosed);
		EXPECT_FALSE(bClosed) << Value;
	}
}

TEST(JsonWriter, StringsEscapeLosslessly)
{
	// Every unit below U+0020, then the characters with short escapes, then what stays as is.
	FString Original;
	// Starts at 0, so the text contains a null character, and code that stops at a terminator
	// would lose everything after it.
	for (TCHAR Unit = 0; Unit < 0x20; ++Unit)
	{
		Original.AppendChar(Unit);
	}
	Original += TEXT("\"\\/\x7f\u00e9\u4e2d\U0001F600");

	FString Out;
	const TSharedRef<TJsonWriter<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>> Writer = TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out);
	Writer->WriteObjectStart();
	// The same text serves as key and value, since both must be escaped alike.
	Writer->WriteValue(Original, Original);
	Writer->WriteObjectEnd();
	ASSERT_TRUE(Writer->Close());

	const std::string Escaped =
		"\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
		"\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f"
		"\\\"\\\\/\x7f\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"";
	EXPECT_EQ(Utf8(Out), "{" + Escaped + ":" + Escaped + "}");

	const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Out);
	EJsonNotation Notation;
	ASSERT_TRUE(Reader->ReadNext(Notation));
	ASSERT_TRUE(Reader->ReadNext(Notation));
	ASSERT_EQ(Notation, EJsonNotation::String) << Utf8(Reader->GetErrorMessage());
	EXPECT_TRUE(Reader->GetIdentifier().Equals(Original));
	EXPECT_TRUE(Reader->GetValueAsString().Equals(Original));
	EXPECT_EQ(Reader->GetValueAsString().Len(), Original.Len());
}

TEST(JsonWriter, InitialIndentLevel)
{
	FString Out;
	// The initial level shifts the lines after the first: the member gets two tabs and the closing
	// brace one, while the opening brace stays unindented, so the text can follow a key already in
	// place.
	const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Out, 1);
	Writer->WriteObjectStart();
	Writer->WriteValue(TEXT("a"), 1);
	Writer->WriteObjectEnd();
	ASSERT_TRUE(Writer->Close());
	EXPECT_EQ(Utf8(Out), "{\r\n\t\t\"a\": 1\r\n\t}");
}
