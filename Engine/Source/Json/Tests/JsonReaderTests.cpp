/*
 * Runs JSON text through the token reader and checks the tokens, strings, numbers and error
 * messages that come back. Syntax tests flatten the tokens into one line of text and compare that;
 * number tests compare doubles with literals or with strtod; string tests place escapes, bad bytes
 * and ends of input at many offsets. A reader serves one input and moves forward by repeated
 * ReadNext calls, and the getters describe the token read last. An error token is the last one a
 * reader gives.
 */
#include "Serialization/JsonReader.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
	// All tokens of Text, space-separated: "{" "}" "[" "]" "S:x" "N:1" "B:true" "null", each
	// prefixed by "key=" when it carries an identifier; an error token is "!" and ends the list.
	std::string Tokens(const FString& Text, FString* OutError = nullptr)
	{
		// The reader is local to the call, so two calls share no state and a table can run its
		// cases in any order.
		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Text);
		std::string Result;
		EJsonNotation Notation;
		while (Reader->ReadNext(Notation))
		{
			if (!Result.empty())
			{
				Result += ' ';
			}
			// Array elements, closers and root values have no key and so get no prefix. An empty
			// key looks the same: {"":1} gives "{ N:1 }".
			if (!Reader->GetIdentifier().IsEmpty())
			{
				Result += Utf8(Reader->GetIdentifier()) + "=";
			}
			switch (Notation)
			{
			case EJsonNotation::ObjectStart: Result += "{"; break;
			case EJsonNotation::ObjectEnd: Result += "}"; break;
			case EJsonNotation::ArrayStart: Result += "["; break;
			case EJsonNotation::ArrayEnd: Result += "]"; break;
			case EJsonNotation::String: Result += "S:" + Utf8(Reader->GetValueAsString()); break;
			// Takes the number's own spelling and not the converted double, so 1.50 shows as
			// N:1.50 and a reader that normalised the text would fail.
			case EJsonNotation::Number: Result += "N:" + Utf8(Reader->GetValueAsNumberString()); break;
			case EJsonNotation::Boolean: Result += Reader->GetValueAsBoolean() ? "B:true" : "B:false"; break;
			case EJsonNotation::Null: Result += "null"; break;
			case EJsonNotation::Error: Result += "!"; break;
			}
			if (Notation == EJsonNotation::Error)
			{
				EXPECT_FALSE(Reader->GetErrorMessage().IsEmpty()) << Result;
				// ReadNext returns true once, for the error token itself, and false from then on,
				// so a loop on its result meets a fault once and then stops.
				EXPECT_FALSE(Reader->ReadNext(Notation)) << "an error ends the tokens";
				break;
			}
		}
		// Copied after the loop, when the input is used up or has failed. Valid input must leave
		// the message empty, so callers can tell a normal end from an error.
		if (OutError)
		{
			*OutError = Reader->GetErrorMessage();
		}
		return Result;
	}

	// Reads the literals as the elements of one array and expects each to give the C library's
	// correctly rounded conversion of the same text, bit for bit, and to keep its text.
	void ExpectNumbersAsTheCLibraryReadsThem(const std::vector<std::string>& Literals)
	{
		// All literals share one array and one reader, so state left behind by one number, such as
		// a long run of digits, would show in the next.
		std::string Text = "[";
		for (const std::string& Literal : Literals)
		{
			// Text holds just the bracket before the first literal, so a size of 1 means that no
			// comma is due: 1 and 2 give "[1,2]".
			Text += (Text.size() > 1 ? "," : "") + Literal;
		}
		Text += "]";
		const TSharedRef<TJsonReader<>> Reader =
			TJsonReaderFactory<>::CreateFromUtf8(reinterpret_cast<const UTF8CHAR*>(Text.data()), static_cast<int32>(Text.size()));
		EJsonNotation Notation;
		// Takes the array's opener, so that the loop below meets one number per call. A failed
		// ASSERT leaves this helper only; the calling test goes on.
		ASSERT_TRUE(Reader->ReadNext(Notation));
		for (const std::string& Literal : Literals)
		{
			// Literals can run to thousands of digits, so a failure message shows the first and
			// last 30 characters of any that is longer than 60.
			const std::string Shown = Literal.size() > 60 ? Literal.substr(0, 30) + "..." + Literal.substr(Literal.size() - 30) : Literal;
			ASSERT_TRUE(Reader->ReadNext(Notation));
			ASSERT_EQ(Notation, EJsonNotation::Number) << Shown << ": " << Utf8(Reader->GetErrorMessage());
			const double Expected = std::strtod(Literal.c_str(), nullptr);
			const double Actual = Reader->GetValueAsNumber();
			// Comparing the bytes tells -0 from 0, which == takes as equal, and leaves no
			// tolerance for an error in the last bit.
			EXPECT_EQ(std::memcmp(&Expected, &Actual, sizeof(double)), 0) << Shown << " read as " << Actual << ", expected " << Expected;
			EXPECT_EQ(Utf8(Reader->GetValueAsNumberString()), Literal) << Shown;
		}
		ASSERT_TRUE(Reader->ReadNext(Notation));
		// The closer must follow the last literal directly, which shows that no number was split
		// into two tokens.
		EXPECT_EQ(Notation, EJsonNotation::ArrayEnd);
	}
}

TEST(JsonReader, SyntaxTable)
{
	// Expected is in the form that Tokens builds. For bad input it lists the tokens given before
	// the fault and then "!": "[1,]" gives "[ N:1 !", because the 1 is reported before the reader
	// finds nothing after the comma.
	struct FCase
	{
		const char* Name;
		const TCHAR* Input;
		const char* Expected;
	};
	// A container's key shows on its opener, not on its elements or its closer: "a":[1,{}] gives
	// "a=[ N:1 { } ]". The nested cases fail if a key lingers on later tokens or if an inner key
	// replaces the one that belongs to the next field.
	const FCase Cases[] = {
		{"object with every kind", TEXT("{\"s\":\"x\",\"n\":-1.5e2,\"t\":true,\"f\":false,\"z\":null,\"a\":[1,{}],\"o\":{\"k\":[]}}"),
			"{ s=S:x n=N:-1.5e2 t=B:true f=B:false z=null a=[ N:1 { } ] o={ k=[ ] } }"},
		{"white space everywhere", TEXT(" \t\r\n{ \"a\" : [ 1 , 2 ] }\r\n "), "{ a=[ N:1 N:2 ] }"},
		{"array root", TEXT("[true]"), "[ B:true ]"},
		{"scalar roots", TEXT("\"x\""), "S:x"},
		{"number root", TEXT("0"), "N:0"},
		{"string after number", TEXT("[1.50,\"s\",-2e-1]"), "[ N:1.50 S:s N:-2e-1 ]"},
		{"empty key", TEXT("{\"\":1}"), "{ N:1 }"},
		{"same key in nested objects", TEXT("{\"a\":[{},1],\"b\":{\"a\":2}}"), "{ a=[ { } N:1 ] b={ a=N:2 } }"},
		{"escaped key", TEXT("{\"\\u0069d\":1}"), "{ id=N:1 }"},
		{"escapes", TEXT("[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"]"), "[ S:\"\\/\b\f\n\r\t ]"},
		{"empty input", TEXT(""), "!"},
		{"blank input", TEXT("  "), "!"},
		{"leading zero", TEXT("[01]"), "[ !"},
		{"plus sign", TEXT("[+1]"), "[ !"},
		{"bare fraction", TEXT("[.5]"), "[ !"},
		{"dot without digits", TEXT("[1.]"), "[ !"},
		{"exponent without digits", TEXT("[1e]"), "[ !"},
		{"minus alone", TEXT("[-]"), "[ !"},
		{"trailing comma in array", TEXT("[1,]"), "[ N:1 !"},
		{"trailing comma in object", TEXT("{\"a\":1,}"), "{ a=N:1 !"},
		{"missing comma", TEXT("[1 2]"), "[ N:1 !"},
		{"missing colon", TEXT("{\"a\" 1}"), "{ !"},
		{"unquoted key", TEXT("{a:1}"), "{ !"},
		{"single quotes", TEXT("['a']"), "[ !"},
		{"line comment", TEXT("[1]// c"), "[ N:1 ] !"},
		{"block comment", TEXT("/*c*/[1]"), "!"},
		{"byte-order mark", TEXT("\uFEFF{}"), "!"},
		{"wrong closer", TEXT("[1}"), "[ N:1 !"},
		{"unclosed array", TEXT("[1"), "[ N:1 !"},
		{"unterminated string", TEXT("[\"ab"), "[ !"},
		{"raw tab in string", TEXT("[\"a\tb\"]"), "[ !"},
		{"bad escape", TEXT("[\"\\x\"]"), "[ !"},
		{"short unicode escape", TEXT("[\"\\u12\"]"), "[ !"},
		{"bad literal", TEXT("[tru]"), "[ !"},
		{"capitalised literal", TEXT("[True]"), "[ !"},
		{"NaN literal", TEXT("[NaN]"), "[ !"},
		{"second root", TEXT("{} {}"), "{ } !"},
		{"text after root", TEXT("[1] x"), "[ N:1 ] !"},
		{"escaped lone high surrogate", TEXT("[\"\\ud800\"]"), "[ !"},
		{"escaped lone low surrogate", TEXT("[\"\\udc00\"]"), "[ !"},
		{"escaped high surrogate then letter escape", TEXT("[\"\\ud800\\u0041\"]"), "[ !"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Tokens(Case.Input), Case.Expected) << Case.Name << ": " << Utf8(Case.Input);
	}
}

TEST(JsonReader, EndOfInputAfterRootIsToldApartFromTrailingInput)
{
	FString Error;
	EXPECT_EQ(Tokens(TEXT("{}\r\n"), &Error), "{ }");
	EXPECT_TRUE(Error.IsEmpty()) << Utf8(Error);

	EXPECT_EQ(Tokens(TEXT("{}x"), &Error), "{ } !");
	// Characters are counted from 1: the braces are 1 and 2, so the x is 3.
	EXPECT_EQ(Utf8(Error), "Unexpected input after the root value at line 1, character 3");

	EXPECT_EQ(Tokens(TEXT("{\n  \"a\": 01}"), &Error), "{ !");
	// The count starts again after the line feed. Two spaces, the quoted key, the colon and a
	// space fill 1 to 7, the zero is 8, and the message points at the digit after it, 9.
	EXPECT_EQ(Utf8(Error), "Leading zero in a number at line 2, character 9");
}

TEST(JsonReader, NumbersAreCorrectlyRoundedDoubles)
{
	struct FCase
	{
		const TCHAR* Input;
		double Expected;
	};
	const double Infinity = std::numeric_limits<double>::infinity();
	// 9007199254740993 is 2^53 + 1, midway between two doubles, and goes to the one with the even
	// significand, 9007199254740992. Values beyond the range of a double are no error: they become
	// an infinity or zero.
	const FCase Cases[] = {
		{TEXT("0.1"), 0.1},
		{TEXT("1e-7"), 1e-7},
		{TEXT("9007199254740994"), 9007199254740994.0},
		{TEXT("9007199254740993"), 9007199254740992.0},
		{TEXT("0.10000000000000001"), 0.1},
		{TEXT("1.7976931348623157e308"), 1.7976931348623157e308},
		{TEXT("4.9e-324"), 4.9e-324},
		{TEXT("1E2"), 100.0},
		{TEXT("1e+2"), 100.0},
		{TEXT("-2.5E-1"), -0.25},
		{TEXT("1e400"), Infinity},
		{TEXT("-1e400"), -Infinity},
		{TEXT("1e-400"), 0.0},
		{TEXT("123456789012345678901234567890123456789012345678901234567890123456789012345678901"), 1.2345678901234568e80},
		// Around the limits of exact conversion: 2^53 significant digits, powers of ten up to 22.
		{TEXT("9007199254740992e22"), 9.007199254740992e37},
		{TEXT("9007199254740993e-22"), 9.007199254740993e-07},
		{TEXT("1e22"), 1e22},
		{TEXT("1e23"), 1e23},
		{TEXT("3.0e-22"), 3e-22},
		{TEXT("3e-23"), 3e-23},
		{TEXT("0.000123"), 0.000123},
		{TEXT("1234567890123456789"), 1234567890123456789.0},
		{TEXT("12345678901234567890"), 12345678901234567890.0},
		{TEXT("0.30000000000000004"), 0.30000000000000004},
		{TEXT("-123.456e2"), -12345.6},
		{TEXT("2.2250738585072011e-308"), 2.2250738585072011e-308},
		// Nineteen digits whose product lands next to a halfway point between two doubles, where
		// rounding twice would be wrong.
		{TEXT("313625479323779498e3"), 313625479323779498e3},
		{TEXT("1997701367824518924e-20"), 1997701367824518924e-20},
		{TEXT("9092228602756541940e11"), 9092228602756541940e11},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(FString(TEXT("[")) + Case.Input + TEXT("]"));
		EJsonNotation Notation;
		ASSERT_TRUE(Reader->ReadNext(Notation));
		ASSERT_TRUE(Reader->ReadNext(Notation));
		ASSERT_EQ(Notation, EJsonNotation::Number) << Utf8(Case.Input);
		// An exact comparison, since both sides must be the same nearest double; a tolerance would
		// hide the rounding faults that the table looks for.
		EXPECT_EQ(Reader->GetValueAsNumber(), Case.Expected) << Utf8(Case.Input);
	}

	// 0.0 == -0.0 holds, so the comparison above could not catch a lost sign, whereas signbit can.
	// The number is also the root here, so it is ended by the end of input and not by a bracket.
	const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(TEXT("-0"));
	EJsonNotation Notation;
	ASSERT_TRUE(Reader->ReadNext(Notation));
	EXPECT_TRUE(std::signbit(Reader->GetValueAsNumber()));
}

TEST(JsonReader, NumbersMatchTheFullConversionAcrossDigitsAndExponents)
{
	// Up to 21 significant digits with exponents from -32 to 32, against the C library's correctly
	// rounded conversion of the same text, bit for bit.
	std::vector<std::string> Literals;
	// The fixed seed and unsigned arithmetic, which wraps modulo 2^64, give the same literals on
	// every run, so a failure can be repeated.
	uint64 Seed = 0x2545F4914F6CDD1Dull;
	for (int32 Index = 0; Index < 4000; ++Index)
	{
		Seed = Seed * 6364136223846793005ull + 1442695040888963407ull;
		const int32 DigitCount = 1 + static_cast<int32>((Seed >> 33) % 21);
		std::string Digits;
		// Keeps the value from before the digit loop moves Seed on. The sign, the place of the
		// point and the exponent are all taken from it below.
		uint64 Bits = Seed;
		for (int32 Digit = 0; Digit < DigitCount; ++Digit)
		{
			Seed = Seed * 6364136223846793005ull + 1442695040888963407ull;
			Digits += static_cast<char>('0' + (Seed >> 40) % 10);
		}
		// JSON refuses a zero followed by more digits, so 0123 becomes 1123. A single 0 is valid
		// and stays.
		if (Digits.size() > 1 && Digits[0] == '0')
		{
			Digits[0] = '1';
		}
		// Point runs from 0 to DigitCount inclusive. With the digits 12345, 2 gives 12.345 and 5
		// gives 12345 without a point; 0 gives 0.12345 through the branch below, as JSON needs a
		// digit before the point. A single digit with Point 0 stays whole.
		const int32 Point = static_cast<int32>((Bits >> 12) % (DigitCount + 1));
		std::string Literal = (Bits & 1) ? "-" : "";
		Literal += Point == 0 ? Digits : Digits.substr(0, static_cast<size_t>(Point)) + (Point < DigitCount ? "." + Digits.substr(static_cast<size_t>(Point)) : "");
		if (Point == 0 && DigitCount > 1)
		{
			Literal = ((Bits & 1) ? "-0." : "0.") + Digits;
		}
		// The remainder is 0 to 64, so the exponent lies between -32 and 32.
		Literal += "e" + std::to_string(static_cast<int32>((Bits >> 20) % 65) - 32);
		Literals.push_back(Literal);
	}
	// Zeros before the first significant digit, which count in the scale and not in the digits, and
	// long runs that reach the 19 kept digits at every offset.
	for (int32 Zeros = 0; Zeros < 9; ++Zeros)
	{
		// With two zeros the tail 12345 gives 0.0012345, 1234500 and 12345.007. Nine zero counts,
		// five tails and three forms add 135 literals.
		for (const char* Tail : {"1", "12345", "123456789012345678", "1234567890123456789012", "9999999999999999999999"})
		{
			for (const std::string& Literal : {"0." + std::string(static_cast<size_t>(Zeros), '0') + Tail, std::string(Tail) + std::string(static_cast<size_t>(Zeros), '0'),
					 std::string(Tail) + "." + std::string(static_cast<size_t>(Zeros), '0') + "7"})
			{
				Literals.push_back(Literal);
			}
		}
	}
	ExpectNumbersAsTheCLibraryReadsThem(Literals);
}

TEST(JsonReader, LongNumbersRoundAsAllTheirDigits)
{
	// The exact decimal expansion of 2^-1075, the halfway point between zero and the smallest
	// double: 5^1075 scaled by 10^-1075.
	std::string Halfway = "1";
	// 2^-1075 equals 5^1075 / 10^1075, so multiplying by five 1075 times gives its digits exactly,
	// and the exponent e-1075 supplies the scale. The number is far too long for any built-in
	// integer, hence the decimal string.
	for (int32 Power = 0; Power < 1075; ++Power)
	{
		// Long multiplication from the last digit: for 25, 5 * 5 = 25 writes 5 and carries 2, then
		// 2 * 5 + 2 = 12 writes 2 and carries 1, which goes in front to make 125. The largest
		// product is 9 * 5 + 4 = 49, so the carry stays below 5 and one inserted digit is enough.
		int32 Carry = 0;
		for (auto It = Halfway.rbegin(); It != Halfway.rend(); ++It)
		{
			const int32 Product = (*It - '0') * 5 + Carry;
			*It = static_cast<char>('0' + Product % 10);
			Carry = Product / 10;
		}
		if (Carry)
		{
			Halfway.insert(Halfway.begin(), static_cast<char>('0' + Carry));
		}
	}
	const std::string Zeros(1000, '0');
	// Digits past the hundreds that a double needs: whether a late digit is zero decides the
	// rounding of a number that sits on a halfway point up to it.
	const std::vector<std::string> Literals = {
		"0." + std::string(16000, '1'),
		"-" + std::string(5000, '7') + "." + std::string(5000, '3'),
		"9007199254740993." + Zeros,
		"9007199254740993." + Zeros + "1",
		"-9007199254740993" + Zeros + "1e-1001",
		Halfway + "e-1075",
		Halfway + Zeros + "e-2075",
		Halfway + Zeros + "1e-2076",
		"0." + Zeros + Zeros + "123",
		"0." + Zeros + Zeros + Zeros + "1e3005",
		"1" + Zeros + "e-700",
		"1" + Zeros,
		"-1" + Zeros,
		"0." + Zeros + "0",
		"-0." + Zeros,
		"1e" + Zeros + "5",
		"1e-" + Zeros + "5",
		"1e99999999999999999999999999",
		"1e-99999999999999999999999999",
		"0." + Zeros + "1e99999999999999999999999999",
		"123" + Zeros + "e-99999999999999999999999999",
		"1.7976931348623158" + Zeros + "e308",
		"1.7976931348623157" + Zeros + "1e308",
	};
	// 9007199254740993 followed by zeros is a tie and goes to the even neighbour ending in 992; a
	// final 1 after a thousand zeros lifts it to 994. Likewise Halfway alone gives zero, and with
	// a late 1 the smallest double. Huge exponents must neither wrap nor hide the digits' own
	// scale: 3000 zeros after the point and then 1e3005 make 10000. Both 1.797...e308 literals lie
	// below the point where rounding goes to infinity.
	ExpectNumbersAsTheCLibraryReadsThem(Literals);
}

TEST(JsonReader, RunsOfUnicodeEscapes)
{
	struct FCase
	{
		const char* Name;
		FString Input;
		FString Decoded;
		// Null marks a case that must decode. Otherwise this is the whole message, position
		// included, and Decoded is not looked at.
		const char* Error;
	};
	// Each of the forty letters becomes one escape. The u inside the inserted text is not replaced
	// again, so the result decodes to exactly forty A's.
	const FString Letters = FString::ChrN(40, TEXT('u')).Replace(TEXT("u"), TEXT("\\u0041"));
	const TCHAR AroundText[] = {u'x', 0xE9, 0x4E2D, u'y', u'z', 0xFFFF, 0};
	// The opening quote is character 1 and the first escape fills 2 to 7, so the second starts at
	// 8 and its digits at 10. A bad digit is reported at its own place, 12 for the third, and a
	// lone low surrogate at its backslash, 8. The wide unit U+0661 has the low byte 0x61, the
	// letter a, so cutting it to a byte would make it pass as a hex digit.
	const FCase Cases[] = {
		{"forty escapes", TEXT("\"") + Letters + TEXT("\""), FString::ChrN(40, TEXT('A')), nullptr},
		{"escapes around text", TEXT("\"x\\u00e9\\u4E2Dyz\\uFFFF\\u0000\""), FString(7, AroundText), nullptr},
		{"pairs among escapes", TEXT("\"\\u0041\\ud83d\\ude00\\u0042\\uDBFF\\uDFFF\""), FString(TEXT("A\U0001F600B\U0010FFFF")), nullptr},
		{"short escape after a run", TEXT("\"\\u0041\\u0042\\n\\u0043\""), FString(TEXT("AB\nC")), nullptr},
		{"quote where a digit belongs", TEXT("\"\\u0041\\u00\"4\""), FString(), "Invalid \\u escape at line 1, character 12"},
		{"letter past f", TEXT("\"\\u0041\\u00G1\""), FString(), "Invalid \\u escape at line 1, character 12"},
		{"wide unit as a digit", TEXT("\"\\u0041\\u004\u0661\""), FString(), "Invalid \\u escape at line 1, character 13"},
		{"run ends inside an escape", TEXT("\"\\u0041\\u004"), FString(), "Unexpected end of input in a \\u escape at line 1, character 13"},
		{"lone low surrogate in a run", TEXT("\"\\u0041\\uDC00\\u0041\""), FString(), "Escaped low surrogate without a high surrogate at line 1, character 8"},
		{"high surrogate before a letter", TEXT("\"\\u0041\\uD800\\u0041\""), FString(), "Escaped high surrogate without a low surrogate at line 1, character 14"},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Case.Input);
		EJsonNotation Notation;
		ASSERT_TRUE(Reader->ReadNext(Notation)) << Case.Name;
		if (Case.Error)
		{
			ASSERT_EQ(Notation, EJsonNotation::Error) << Case.Name;
			EXPECT_EQ(Utf8(Reader->GetErrorMessage()), Case.Error) << Case.Name;
			continue;
		}
		ASSERT_EQ(Notation, EJsonNotation::String) << Case.Name << ": " << Utf8(Reader->GetErrorMessage());
		EXPECT_TRUE(Reader->GetValueAsString().Equals(Case.Decoded)) << Case.Name << ": " << Utf8(Reader->GetValueAsString());
		// The length is checked as well because decoded text may hold a zero unit, where a
		// comparison of C strings would stop.
		EXPECT_EQ(Reader->GetValueAsString().Len(), Case.Decoded.Len()) << Case.Name;
	}
}

TEST(JsonReader, StringsDecodeToExactUnits)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Input;
		FString Expected;
	};
	// Has no terminator and a zero in the middle, so it can be used only together with its count
	// of 3.
	const TCHAR Nul[] = {u'a', 0, u'b'};
	// U+1F600 lies above 0xFFFF and takes two units, D83D and DE00. Escaped or raw, it must give
	// the same two, and the hex digits may be in either case.
	const FCase Cases[] = {
		{"escaped surrogate pair", TEXT("\"\\ud83d\\uDE00\""), FString(TEXT("\U0001F600"))},
		{"raw surrogate pair", TEXT("\"\U0001F600\""), FString(TEXT("\U0001F600"))},
		{"escaped zero", TEXT("\"a\\u0000b\""), FString(3, Nul)},
		{"escaped control", TEXT("\"\\u001f\\u007F\""), FString(TEXT("\x1f\x7f"))},
		{"non-ASCII as is", TEXT("\"\u4E2D\u00E9\""), FString(TEXT("\u4E2D\u00E9"))},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Case.Input);
		EJsonNotation Notation;
		ASSERT_TRUE(Reader->ReadNext(Notation)) << Case.Name;
		ASSERT_EQ(Notation, EJsonNotation::String) << Case.Name << ": " << Utf8(Reader->GetErrorMessage());
		EXPECT_TRUE(Reader->GetValueAsString().Equals(Case.Expected)) << Case.Name;
		EXPECT_EQ(Reader->GetValueAsString().Len(), Case.Expected.Len()) << Case.Name;
	}
}

TEST(JsonReader, StringsOfEveryLengthAroundEscapesAndStops)
{
	// A stop (escape, raw control character, end of input) at every position of strings up to 40
	// units long, before and after the reader's eight-unit scanning steps.
	struct FCase
	{
		const char* Name;
		const TCHAR* Inserted;
		const TCHAR* Decoded;
		// Set for inputs that must fail, and then Decoded is null; null for those that must
		// decode.
		const TCHAR* Error;
	};
	const FCase Cases[] = {
		{"short escape", TEXT("\\n"), TEXT("\n"), nullptr},
		{"quote escape", TEXT("\\\""), TEXT("\""), nullptr},
		{"unicode escape", TEXT("\\u00e9"), TEXT("\u00e9"), nullptr},
		{"escaped pair", TEXT("\\ud83d\\ude00"), TEXT("\U0001F600"), nullptr},
		{"escaped backslash", TEXT("\\\\"), TEXT("\\"), nullptr},
		{"run of unicode escapes", TEXT("\\u0041\\u0042\\u00e9"), TEXT("AB\u00e9"), nullptr},
		{"raw control", TEXT("\x01"), nullptr, TEXT("Unescaped control character in a string")},
		{"bad escape", TEXT("\\x"), nullptr, TEXT("Invalid escape in a string")},
	};
	for (const FCase& Case : Cases)
	{
		// Before moves the stop through more than two scanning steps, and the After lengths fall
		// just below, on and above one step. A fault in passing from the stepwise scan to single
		// units would therefore show at some pair of lengths.
		for (int32 Before = 0; Before <= 20; ++Before)
		{
			for (int32 After : {0, 1, 7, 8, 9, 20})
			{
				const FString Head = FString::ChrN(Before, TEXT('a'));
				const FString Tail = FString::ChrN(After, TEXT('z'));
				const FString Input = TEXT("[\"") + Head + Case.Inserted + Tail + TEXT("\"]");
				const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(Input);
				EJsonNotation Notation;
				ASSERT_TRUE(Reader->ReadNext(Notation));
				ASSERT_TRUE(Reader->ReadNext(Notation));
				if (Case.Error)
				{
					ASSERT_EQ(Notation, EJsonNotation::Error) << Case.Name << " after " << Before;
					// The message goes on with a position that shifts with Before, so only its
					// start is compared.
					EXPECT_TRUE(Reader->GetErrorMessage().StartsWith(Case.Error)) << Case.Name << ": " << Utf8(Reader->GetErrorMessage());
					// Skipping the rest also keeps the null Decoded of an error case out of the
					// concatenation below.
					continue;
				}
				ASSERT_EQ(Notation, EJsonNotation::String) << Case.Name << " after " << Before << ": " << Utf8(Reader->GetErrorMessage());
				const FString Expected = Head + Case.Decoded + Tail;
				EXPECT_TRUE(Reader->GetValueAsString().Equals(Expected)) << Case.Name << " after " << Before << ": " << Utf8(Reader->GetValueAsString());
				EXPECT_EQ(Reader->GetValueAsString().Len(), Expected.Len()) << Case.Name << " after " << Before;
			}
		}
	}

	// Input that ends inside a string, at every length and just after an escape.
	for (int32 Count = 0; Count <= 20; ++Count)
	{
		// A lone backslash at the end must count as an unterminated string and not as a bad
		// escape, the same as text that stops after a complete \t.
		for (const TCHAR* Ending : {TEXT(""), TEXT("\\"), TEXT("\\t")})
		{
			const FString Input = TEXT("\"") + FString::ChrN(Count, TEXT('b')) + Ending;
			FString Error;
			EXPECT_EQ(Tokens(Input, &Error), "!") << Utf8(Input);
			EXPECT_TRUE(Error.StartsWith(TEXT("Unterminated string"))) << Utf8(Input) << ": " << Utf8(Error);
		}
	}
}

TEST(JsonReader, WhiteSpaceRunsOfEveryLength)
{
	const TCHAR Blanks[] = {' ', '\t', '\r', '\n'};
	for (int32 Count = 0; Count <= 24; ++Count)
	{
		FString Run;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// 7 leaves 3 modulo 4, so the index visits all four blanks before it repeats, and
			// Count shifts the start. A run of four is space, line feed, carriage return, tab.
			Run.AppendChar(Blanks[(Index * 7 + Count) % 4]);
		}
		const FString Input = Run + TEXT("{") + Run + TEXT("\"k\"") + Run + TEXT(":") + Run + TEXT("[1,") + Run + TEXT("2]") + Run + TEXT("}") + Run;
		EXPECT_EQ(Tokens(Input), "{ k=[ N:1 N:2 ] }") << "run of " << Count;
	}
}

TEST(JsonReader, ReadsUtf8Bytes)
{
	const char Bytes[] = "{\"k\xC3\xA9\":\"\xE4\xB8\xAD\xF0\x9F\x98\x80\"}";
	// The size less one drops the literal's terminator, which would otherwise be read as a stray
	// character after the root.
	const TSharedRef<TJsonReader<>> Reader =
		TJsonReaderFactory<>::CreateFromUtf8(reinterpret_cast<const UTF8CHAR*>(Bytes), static_cast<int32>(sizeof(Bytes) - 1));
	EJsonNotation Notation;
	ASSERT_TRUE(Reader->ReadNext(Notation));
	// A key is not a token of its own: the second call gives the string value, with the key as its
	// identifier.
	ASSERT_TRUE(Reader->ReadNext(Notation));
	ASSERT_EQ(Notation, EJsonNotation::String);
	EXPECT_TRUE(Reader->GetIdentifier().Equals(TEXT("k\u00E9")));
	EXPECT_TRUE(Reader->GetValueAsString().Equals(TEXT("\u4E2D\U0001F600")));
}

TEST(JsonReader, Utf8WithBadBytesDecodesAsCoreDoes)
{
	// Overlong, truncated, surrogate and stray continuation bytes between ASCII and valid text.
	const char Bytes[] = "[\"a\xC0\xAF" "b\xE2\x82\" , \"\xED\xA0\x80\xF0\x9F\x98\x80\x80z\xE4\xB8\"]";
	const int32 Count = static_cast<int32>(sizeof(Bytes) - 1);
	// Decodes the input in one go, brackets and quotes included, to give the text that the
	// reader's separate strings must add up to.
	const FUTF8ToTCHAR Whole(reinterpret_cast<const UTF8CHAR*>(Bytes), Count);
	const FString Expected(Whole.Length(), Whole.Get());

	// Rebuild the text from the tokens: it must equal Core's decoding of the whole input.
	const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::CreateFromUtf8(reinterpret_cast<const UTF8CHAR*>(Bytes), Count);
	FString Seen = TEXT("[");
	int32 Strings = 0;
	EJsonNotation Notation;
	while (Reader->ReadNext(Notation))
	{
		ASSERT_NE(Notation, EJsonNotation::Error) << Utf8(Reader->GetErrorMessage());
		if (Notation == EJsonNotation::String)
		{
			// Puts back the quotes and the exact " , " of the input. Strings++ yields 0 for the
			// first string, which therefore gets no separator. Two of the cut-off sequences stand
			// right before a closing quote, so a decoder that swallowed the quote would change the
			// count or the text.
			Seen += (Strings++ ? TEXT(" , \"") : TEXT("\"")) + Reader->GetValueAsString() + TEXT("\"");
		}
	}
	Seen += TEXT("]");
	EXPECT_EQ(Strings, 2);
	EXPECT_TRUE(Seen.Equals(Expected)) << Utf8(Seen) << " vs " << Utf8(Expected);
}

TEST(JsonReader, Utf8DecodesAsCoreDoesAtEveryOffset)
{
	// Multi-byte and bad sequences at every offset around the reader's sixteen-byte ASCII steps.
	for (const char* Sequence : {"\xC3\xA9", "\xF0\x9F\x98\x80", "\xE4\xB8", "\x80"})
	{
		for (int32 Offset = 0; Offset <= 40; ++Offset)
		{
			// The ASCII letters always add up to 40, so the sequence moves from just after the
			// opening quote to just before the closing one, where a truncated sequence meets the
			// quote.
			const std::string Text = "\"" + std::string(static_cast<size_t>(Offset), 'x') + Sequence + std::string(static_cast<size_t>(40 - Offset), 'y') + "\"";
			const UTF8CHAR* Bytes = reinterpret_cast<const UTF8CHAR*>(Text.data());
			const int32 Count = static_cast<int32>(Text.size());
			// Starts one byte in and is two bytes shorter, so Core decodes what lies between the
			// quotes, which is what the reader returns.
			const FUTF8ToTCHAR Whole(Bytes + 1, Count - 2);
			const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::CreateFromUtf8(Bytes, Count);
			EJsonNotation Notation;
			ASSERT_TRUE(Reader->ReadNext(Notation));
			ASSERT_EQ(Notation, EJsonNotation::String) << "offset " << Offset;
			EXPECT_TRUE(Reader->GetValueAsString().Equals(FString(Whole.Length(), Whole.Get()))) << "offset " << Offset << ": " << Utf8(Reader->GetValueAsString());
		}
	}
}

TEST(JsonReader, SkipsContainers)
{
	const TSharedRef<TJsonReader<>> Reader = TJsonReaderFactory<>::Create(TEXT("{\"a\":{\"b\":[1,{\"c\":[]}]},\"d\":2}"));
	EJsonNotation Notation;
	ASSERT_TRUE(Reader->ReadNext(Notation));
	ASSERT_TRUE(Reader->ReadNext(Notation));
	ASSERT_EQ(Notation, EJsonNotation::ObjectStart);
	// Called with the opener of "a" just read. It must pass the nested array and objects and stop
	// after the matching closer, so that the next token is the number under "d" and not something
	// inside.
	ASSERT_TRUE(Reader->SkipObject());
	ASSERT_TRUE(Reader->ReadNext(Notation));
	EXPECT_EQ(Notation, EJsonNotation::Number);
	EXPECT_EQ(Utf8(Reader->GetIdentifier()), "d");
}
