/*
 * Tests reading JSON strictly and writing text files so that a failed write leaves the old file in
 * place. The parsing tests call ParseObject on text and compare the exact error, the returned
 * object and, with options, its members. The file tests go through ReadJson, which adds byte
 * limits, UTF-8 checks and digests, and through WriteUtf8Atomic, whose temporary file, flushes and
 * final move are observed with hooks and folder listings. Message constants are shared with the
 * runtime, so the tests fix which error is given and what is appended to it.
 */
#include "QuorvelFiles.h"
#include "Common/QuorvelCommonMessages.h"
#include "QuorvelJson.h"
#include "Common/QuorvelJsonBytes.h"
#include "QuorvelTestSupport.h"
#include "TestDataFiles.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformFile.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace
{
	// An object holding arrays nested so that Containers containers are open at the deepest point.
	FString NestedContainers(int32 Containers)
	{
		// The root object is one of the containers, so one array fewer is added: 3 gives
		// {"a":[[]]}. Containers must be at least 1.
		return FString(TEXT("{\"a\":")) + FString::ChrN(Containers - 1, TEXT('[')) + FString::ChrN(Containers - 1, TEXT(']')) + TEXT("}");
	}

	// Stops at the first zero byte, so inputs that contain one are written out as byte lists
	// instead.
	std::vector<uint8> Utf8Bytes(const char* Text)
	{
		return std::vector<uint8>(Text, Text + std::strlen(Text));
	}
}

TEST(QuorvelJson, ParseObjectAcceptsOrRefusesWithExactText)
{
	// The key is longer than the 128 characters an error message may quote, while the text holding
	// it twice still fits the limit of 1024.
	const FString LongKey = FString::ChrN(200, TEXT('k'));
	struct FCase
	{
		const char* Name;
		FString Text;
		int64 MaxLength;
		FString ExpectedError;
	};
	// Keys are compared after escapes are decoded and without regard to ASCII case, but accented
	// letters of different case stay distinct. The message quotes the repeated key as spelled the
	// second time, hence "nAME". 1e400 is beyond the largest double, about 1.8e308, and is an
	// error, while 1e-400 simply becomes zero. The text {"value":1} has 11 characters, so a limit
	// of 10 refuses it and 11 accepts it. Empty text is a size error, white space alone a syntax
	// error.
	const FCase Cases[] = {
		{"same key in different objects", TEXT("{\"a\":[{},1],\"b\":{\"a\":2}}"), 1024, TEXT("")},
		{"key repeated after decoding", TEXT("{\"id\":1,\"\\u0069d\":2}"), 1024, (FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("id"))},
		{"empty key repeated", TEXT("{\"\":1,\"\":2}"), 1024, QuorvelCommonMessages::JsonDuplicateKey},
		{"keys differing in case", TEXT("{\"Name\":1,\"nAME\":2}"), 1024, (FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("nAME"))},
		{"escaped non-ASCII key repeated", TEXT("{\"\\u00e9\":1,\"\u00e9\":2}"), 1024, (FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("\u00e9"))},
		{"non-ASCII case is distinct", TEXT("{\"\u00c9\":1,\"\u00e9\":2}"), 1024, TEXT("")},
		{"repeat in a nested object", TEXT("{\"a\":[{\"x\":1,\"y\":{},\"x\":2}]}"), 1024, (FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("x"))},
		{"repeat of a container key", TEXT("{\"a\":{},\"a\":[]}"), 1024, (FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("a"))},
		// A repeated key is reported before anything is checked of its value, whatever its kind.
		{"repeat of a key with an overflowing number", TEXT("{\"v\":1,\"v\":1e400}"), 1024, (FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("v"))},
		{"repeat with a string", TEXT("{\"v\":1,\"V\":\"x\"}"), 1024, (FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("V"))},
		{"repeat with a boolean", TEXT("{\"v\":\"x\",\"v\":true}"), 1024, (FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("v"))},
		{"repeat with a null", TEXT("{\"v\":false,\"v\":null}"), 1024, (FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("v"))},
		{"value repeating a container's key", TEXT("{\"a\":[],\"a\":2}"), 1024, (FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("a"))},
		{"long key cut to 128", FString(TEXT("{\"")) + LongKey + TEXT("\":1,\"") + LongKey + TEXT("\":2}"), 1024,
			FString(QuorvelCommonMessages::JsonDuplicateKey) + LongKey.Left(128)},
		{"overflow", TEXT("{\"value\":1e400}"), 1024, QuorvelCommonMessages::JsonNonFinite},
		{"negative overflow in an array", TEXT("{\"value\":[0,-1e400]}"), 1024, QuorvelCommonMessages::JsonNonFinite},
		{"underflow is zero", TEXT("{\"value\":1e-400}"), 1024, TEXT("")},
		{"array root", TEXT("[]"), 1024, QuorvelCommonMessages::JsonRoot},
		{"string root", TEXT("\"x\""), 1024, QuorvelCommonMessages::JsonRoot},
		{"number root", TEXT("1"), 1024, QuorvelCommonMessages::JsonRoot},
		{"32 containers", NestedContainers(32), 1024, TEXT("")},
		{"33 containers", NestedContainers(33), 1024, QuorvelCommonMessages::JsonNesting},
		{"limit below length", TEXT("{\"value\":1}"), 4, QuorvelCommonMessages::JsonSizeLimit},
		{"limit one below length", TEXT("{\"value\":1}"), 10, QuorvelCommonMessages::JsonSizeLimit},
		{"limit equal to length", TEXT("{\"value\":1}"), 11, TEXT("")},
		{"empty text", TEXT(""), 1024, QuorvelCommonMessages::JsonSizeLimit},
		{"trailing comma", TEXT("{\"a\":1,}"), 1024, QuorvelCommonMessages::JsonSyntax},
		{"second root", TEXT("{\"a\":1}{}"), 1024, QuorvelCommonMessages::JsonSyntax},
		{"trailing text", TEXT("{\"a\":1} x"), 1024, QuorvelCommonMessages::JsonSyntax},
		{"unclosed object", TEXT("{\"a\":1"), 1024, QuorvelCommonMessages::JsonSyntax},
		{"mismatched end", TEXT("{\"a\":[1}"), 1024, QuorvelCommonMessages::JsonSyntax},
		{"white space only", TEXT("  \n"), 1024, QuorvelCommonMessages::JsonSyntax},
		{"white space around the root", TEXT("\r\n\t {\"a\":true} \n"), 1024, TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		// The object and the error start with leftovers, so the checks below also prove that a
		// failure clears the object and a success clears the error.
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		FString Error = TEXT("stale");
		const bool bParsed = QuorvelJson::ParseObject(Case.Text, Case.MaxLength, Object, Error);
		EXPECT_EQ(bParsed, Case.ExpectedError.IsEmpty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(Case.ExpectedError))) << Case.Name;
		EXPECT_EQ(Object.IsValid(), bParsed) << Case.Name;
	}
}

// A caller's limits are checked in the same walk, with the limit in the text; its leniencies keep
// a repeated key's last value where the first stood, and a number past a double's range.
TEST(QuorvelJson, ReadOptionsBoundAndRelaxTheStrictChecks)
{
	// These three must outlive the table below, whose rows hold references to them.
	const QuorvelJson::FReadOptions Strict;
	QuorvelJson::FReadOptions Bounded;
	Bounded.MaxNesting = 3;
	Bounded.MaxValues = 5;
	QuorvelJson::FReadOptions Lenient;
	Lenient.bLastRepeatedKeyWins = true;
	Lenient.bKeepNonFinite = true;
	// A caller's own limit gives a message that ends in its number, unlike the built-in limit of
	// 32 containers, which uses JsonNesting.
	const FString NestingOver = FString(QuorvelCommonMessages::JsonNestingOver) + TEXT("3");
	const FString ValuesOver = FString(QuorvelCommonMessages::JsonValuesOver) + TEXT("5");
	struct FCase
	{
		const char* Name;
		const QuorvelJson::FReadOptions& Options;
		FString Text;
		FString ExpectedError;
		// The members of the object read, written back compactly, when it is read.
		FString ExpectedMembers;
	};
	// With five values allowed, {"a":[1,"x",null]} just fits: the root, the array and three
	// elements. In the row that breaks off after "5,", the fourth element is already the sixth
	// value, so the limit is reported before the parser reaches the missing end. With lenient
	// options a repeated key keeps the spelling and place of the first and takes the value of the
	// last, so {"a":1,"b":2,"A":3} reads as a=3,b=2.
	const FCase Cases[] = {
		{"3 containers", Bounded, NestedContainers(3), TEXT(""), TEXT("a=[[]]")},
		{"4 containers", Bounded, NestedContainers(4), NestingOver, TEXT("")},
		{"4 objects", Bounded, TEXT("{\"a\":{\"b\":{\"c\":{}}}}"), NestingOver, TEXT("")},
		// The root, the array and its elements all count; ends do not.
		{"5 values", Bounded, TEXT("{\"a\":[1,\"x\",null]}"), TEXT(""), TEXT("a=[1,x,null]")},
		{"6 values", Bounded, TEXT("{\"a\":[1,\"x\",null,true]}"), ValuesOver, TEXT("")},
		{"6 values, the last a container", Bounded, TEXT("{\"a\":[1,\"x\",null],\"b\":{}}"), ValuesOver, TEXT("")},
		// Each limit is checked where the text passes it, before a fault further on.
		{"values past the limit before a syntax fault", Bounded, TEXT("{\"a\":[1,2,3,4,5,"), ValuesOver, TEXT("")},
		{"nesting past the limit before a repeated key", Bounded, TEXT("{\"a\":[[[]]],\"a\":1}"), NestingOver, TEXT("")},
		{"the root is still checked first", Bounded, TEXT("[[[[[[[]]]]]]]"), QuorvelCommonMessages::JsonRoot, TEXT("")},
		{"a repeated key with the defaults", Strict, TEXT("{\"a\":1,\"A\":2}"), FString(QuorvelCommonMessages::JsonDuplicateKey) + TEXT("A"), TEXT("")},
		{"last value kept in the first place", Lenient, TEXT("{\"a\":1,\"b\":2,\"A\":3}"), TEXT(""), TEXT("a=3,b=2")},
		{"a container replaced by a value", Lenient, TEXT("{\"a\":{\"x\":1},\"A\":true}"), TEXT(""), TEXT("a=true")},
		{"a value replaced by a container", Lenient, TEXT("{\"a\":null,\"A\":[1,{\"y\":2,\"y\":3}]}"), TEXT(""), TEXT("a=[1,{y=3}]")},
		{"an overflowing number kept", Lenient, TEXT("{\"v\":[1e400,-1e400]}"), TEXT(""), TEXT("v=[inf,-inf]")},
		{"lenient options keep the strict limits", Lenient, NestedContainers(33), QuorvelCommonMessages::JsonNesting, TEXT("")},
	};
	// Object members as "key=value" joined by commas, nested containers in brackets and braces.
	struct FWriter
	{
		// Value and Members call each other down the tree. Members follows the order in which the
		// object lists its keys, which is how the test sees that a replaced value stays in its
		// first place.
		static FString Value(const TSharedPtr<FJsonValue>& Item)
		{
			switch (Item->Type)
			{
			case EJson::Object:
				return TEXT("{") + Members(*Item->AsObject()) + TEXT("}");
			case EJson::Array:
			{
				TArray<FString> Parts;
				for (const TSharedPtr<FJsonValue>& Element : Item->AsArray())
				{
					Parts.Add(Value(Element));
				}
				return TEXT("[") + FString::Join(Parts, TEXT(",")) + TEXT("]");
			}
			case EJson::Number:
			{
				const double Number = Item->AsNumber();
				// Infinity is written by hand, because the C standard lets printf print it as
				// either "inf" or "infinity".
				return std::isinf(Number) ? FString(Number > 0 ? TEXT("inf") : TEXT("-inf")) : FString::Printf(TEXT("%g"), Number);
			}
			case EJson::Boolean:
				return Item->AsBool() ? TEXT("true") : TEXT("false");
			case EJson::Null:
				return TEXT("null");
			default:
				// Strings are written without quotes, so "x" shows as x in the expected members.
				return Item->AsString();
			}
		}
		static FString Members(const FJsonObject& Object)
		{
			TArray<FString> Parts;
			for (const auto& Pair : Object.Values)
			{
				Parts.Add(Pair.Key + TEXT("=") + Value(Pair.Value));
			}
			return FString::Join(Parts, TEXT(","));
		}
	};
	for (const FCase& Case : Cases)
	{
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		FString Error = TEXT("stale");
		const bool bParsed = QuorvelJson::ParseObject(Case.Text, 1024, Object, Error, Case.Options);
		EXPECT_EQ(bParsed, Case.ExpectedError.IsEmpty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.ExpectedError)) << Case.Name;
		EXPECT_EQ(Object.IsValid(), bParsed) << Case.Name;
		// The object is null after a refusal, so it may be followed only when parsing succeeded;
		// refused rows expect no members.
		EXPECT_EQ(ToUtf8(bParsed ? FWriter::Members(*Object) : FString()), ToUtf8(Case.ExpectedMembers)) << Case.Name;
	}
}

TEST(QuorvelJson, ParseObjectGivesTheValues)
{
	TSharedPtr<FJsonObject> Object;
	FString Error;
	// The name holds a raw non-ASCII character and an escaped line break, so both ways of writing
	// a character are decoded.
	ASSERT_TRUE(QuorvelJson::ParseObject(TEXT("{\"name\":\"\u4e2d\\n\",\"n\":-2.5,\"list\":[1,2],\"o\":{\"b\":false}}"), 1024, Object, Error)) << ToDisplay(Error);
	EXPECT_EQ(Object->GetStringField(TEXT("name")), FString(TEXT("\u4e2d\n")));
	EXPECT_EQ(Object->GetNumberField(TEXT("n")), -2.5);
	EXPECT_EQ(Object->GetArrayField(TEXT("list")).Num(), 2);
	// Starts as the opposite of the stored value, so the check below fails if the getter leaves it
	// untouched.
	bool bValue = true;
	EXPECT_TRUE(Object->GetObjectField(TEXT("o"))->TryGetBoolField(TEXT("b"), bValue));
	EXPECT_FALSE(bValue);
}

TEST(QuorvelJson, ExactUtf8ByteChecks)
{
	struct FCase
	{
		const char* Name;
		std::vector<uint8> Bytes;
		bool bExpected;
	};
	// The refused rows are sequences a lax decoder might repair or let through: C0 AF and E0 80 AF
	// are longer spellings of "/", ED A0 80 stands for the surrogate U+D800, and F4 90 80 80 for
	// U+110000, one past the last code point. A zero byte is valid UTF-8 but is refused as well.
	// EF BF BD is a genuine U+FFFD and must pass, so a replacement character in the result is no
	// sign of bad input.
	const FCase Cases[] = {
		{"ASCII", {'{', '}'}, true},
		{"two and three byte characters", {0xC3, 0xA9, 0xE4, 0xB8, 0xAD}, true},
		{"four byte character", {0xF0, 0x9F, 0x98, 0x80}, true},
		{"empty", {}, true},
		{"overlong slash", {0xC0, 0xAF}, false},
		{"overlong three bytes", {0xE0, 0x80, 0xAF}, false},
		{"encoded surrogate", {0xED, 0xA0, 0x80}, false},
		{"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, false},
		{"lone continuation", {0x80}, false},
		{"cut sequence", {0xE2, 0x82}, false},
		{"written-out U+FFFD", {0xEF, 0xBF, 0xBD}, true},
		{"zero byte", {'{', 0x00, '}'}, false},
	};
	for (const FCase& Case : Cases)
	{
		FString Text;
		EXPECT_EQ(QuorvelJson::DecodeExactUtf8(Case.Bytes.data(), int32(Case.Bytes.size()), Text), Case.bExpected) << Case.Name;
	}
}

// Every input a fuzzer ever stopped on is kept and replayed here under the same contract the fuzz
// target checks.
TEST(QuorvelJson, ReplaysFuzzRegressionInputs)
{
	TestDataFiles::ForEachFile(UTF8_TO_TCHAR(TEST_DATA_DIR "/JsonFuzzRegressions"), [](const std::string& Name, const TArray<uint8>& Bytes)
	{
		// Only the exact decoding skips a leading mark; the lossy one gets all the bytes.
		const int32 Skip = QuorvelJson::ByteOrderMarkLength(Bytes.GetData(), Bytes.Num());
		const FUTF8ToTCHAR Lossy(Bytes.GetData(), Bytes.Num());
		// The first text replaces bad bytes and therefore always exists, so the parser is
		// exercised even on input that is not valid UTF-8. The second stays empty unless the exact
		// decoding succeeds.
		FString Texts[2] = {FString(Lossy.Length(), Lossy.Get()), FString()};
		const bool bExact = QuorvelJson::DecodeExactUtf8(Bytes.GetData() + Skip, Bytes.Num() - Skip, Texts[1]);
		// When the exact decoding fails, only the lossy text is parsed.
		for (int32 Index = 0; Index < (bExact ? 2 : 1); ++Index)
		{
			TSharedPtr<FJsonObject> Object;
			FString Error;
			// The limit is the text's own length, so the size check cannot hide the parser from
			// any text that is not empty.
			const bool bParsed = QuorvelJson::ParseObject(Texts[Index], Texts[Index].Len(), Object, Error);
			EXPECT_EQ(Object.IsValid(), bParsed) << Name;
			// Either outcome is acceptable for these inputs; what is checked is that object,
			// result and error agree, and that a refusal carries the expected code.
			EXPECT_TRUE(bParsed ? Error.IsEmpty() : Error.StartsWith(TEXT("QV1003: "), ESearchCase::CaseSensitive)) << Name << ": " << ToDisplay(Error);
		}
	});
}

TEST(QuorvelJson, ReadJsonChecksSizeAndBytes)
{
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("file.json");
	struct FCase
	{
		const char* Name;
		std::vector<uint8> Bytes;
		int64 MaxBytes;
		const TCHAR* ExpectedPrefix;
	};
	// The text {"a":1} is 7 bytes, so it passes at 7 and fails at 6. Size faults and content
	// faults each have one message; the parser's own reason, such as a duplicate key, is replaced
	// by the general one. A file with only a mark is not empty, so it counts as invalid rather
	// than as a size fault. Only one mark is skipped: a second one stays in the text and is
	// refused.
	const FCase Cases[] = {
		{"plain object", Utf8Bytes("{\"a\":1}"), 1024, nullptr},
		{"object at the byte limit", Utf8Bytes("{\"a\":1}"), 7, nullptr},
		{"one byte over the limit", Utf8Bytes("{\"a\":1}"), 6, QuorvelCommonMessages::JsonFileSize},
		{"empty file", {}, 1024, QuorvelCommonMessages::JsonFileSize},
		{"overlong UTF-8", {0xC0, 0xAF}, 1024, QuorvelCommonMessages::JsonFileInvalid},
		{"zero byte inside a string", {'{', '"', 'a', '"', ':', '"', 0x00, '"', '}'}, 1024, QuorvelCommonMessages::JsonFileInvalid},
		{"encoded surrogate inside a string", {'{', '"', 'a', '"', ':', '"', 0xED, 0xA0, 0x80, '"', '}'}, 1024, QuorvelCommonMessages::JsonFileInvalid},
		{"mark only", {0xEF, 0xBB, 0xBF}, 1024, QuorvelCommonMessages::JsonFileInvalid},
		{"two marks", {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, '{', '}'}, 1024, QuorvelCommonMessages::JsonFileInvalid},
		{"array root replaced by the file message", Utf8Bytes("[]"), 1024, QuorvelCommonMessages::JsonFileInvalid},
		{"duplicate key", Utf8Bytes("{\"a\":1,\"A\":2}"), 1024, QuorvelCommonMessages::JsonFileInvalid},
	};
	for (const FCase& Case : Cases)
	{
		WriteBytes(Path, Case.Bytes);
		TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		FString Error;
		const bool bRead = QuorvelFiles::ReadJson(Path, Case.MaxBytes, Object, Error);
		EXPECT_EQ(bRead, Case.ExpectedPrefix == nullptr) << Case.Name;
		// The error is the message followed by the path, and must stay empty after a successful
		// read.
		EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(Case.ExpectedPrefix ? FString(Case.ExpectedPrefix) + Path : FString()))) << Case.Name;
		EXPECT_EQ(Object.IsValid(), bRead) << Case.Name;
	}

	TSharedPtr<FJsonObject> Object;
	FString Error;
	// A missing file gives the same message as an empty or oversized one.
	const FString Missing = Temp / TEXT("missing.json");
	EXPECT_FALSE(QuorvelFiles::ReadJson(Missing, 1024, Object, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(QuorvelCommonMessages::JsonFileSize) + Missing));
}

TEST(QuorvelJson, ReadJsonSkipsTheMarkAndGivesBothDigests)
{
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("marked.json");
	// Three bytes of mark followed by 11 bytes of JSON, in which the value is a single three-byte
	// character.
	const std::vector<uint8> Bytes = {0xEF, 0xBB, 0xBF, '{', '"', 'k', '"', ':', '"', 0xE4, 0xB8, 0xAD, '"', '}'};
	WriteBytes(Path, Bytes);

	TSharedPtr<FJsonObject> Object;
	FString Error, TextSha, BytesSha;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Path, 1024, Object, Error, &TextSha, &BytesSha)) << ToDisplay(Error);
	EXPECT_EQ(Object->GetStringField(TEXT("k")), FString(TEXT("\u4e2d")));
	// The text digest covers the 11 bytes after the mark, the byte digest all 14. The two would be
	// equal for a file without a mark, so this input is needed to tell them apart.
	EXPECT_EQ(TextSha, QuorvelFiles::Sha256Bytes(Bytes.data() + 3, int64(Bytes.size()) - 3));
	EXPECT_EQ(BytesSha, QuorvelFiles::Sha256Bytes(Bytes.data(), int64(Bytes.size())));
}

TEST(QuorvelJson, WriteThenReadKeepsLongNonAsciiField)
{
	FScopedTempDir Temp;
	// Neither "deep" nor "er" exists yet, so the write has to create both folders.
	const FString Path = Temp / TEXT("deep/er/settings.json");
	// The field is long and ends in two three-byte characters, so a write that counted characters
	// instead of bytes would cut off its end.
	const FString Field = FString::ChrN(4096, TEXT('a')) + TEXT("\u4e2d\u6587");
	const FString Text = FString(TEXT("{\r\n\t\"field\": \"")) + Field + TEXT("\"\r\n}");

	FString Error;
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(Path, Text, Error)) << ToDisplay(Error);
	EXPECT_GT(ReadBytes(Path).size(), size_t(4096));
	TSharedPtr<FJsonObject> Object;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Path, 32 * 1024, Object, Error)) << ToDisplay(Error);
	EXPECT_EQ(Object->GetStringField(TEXT("field")), Field);
	// Written as UTF-8 without a byte-order mark.
	EXPECT_EQ(ReadBytes(Path).front(), uint8('{'));
}

TEST(QuorvelJson, WriteTwiceLeavesOnlyTheTarget)
{
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("out.json");
	FString Error;
	// The first write creates the file and the second has to replace it; the listing then shows
	// that neither left a temporary file behind.
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(Path, TEXT("{\"n\":1}"), Error)) << ToDisplay(Error);
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(Path, TEXT("{\"n\":2}"), Error)) << ToDisplay(Error);
	EXPECT_EQ(ListFolder(Temp.Path()), std::vector<std::string>{"out.json"});
	EXPECT_EQ(ReadBytes(Path), Utf8Bytes("{\"n\":2}"));
}

TEST(QuorvelJson, WriteFlushesTheTemporaryFileBeforeTheMove)
{
	FScopedTempDir Temp;
	const FString Path = Temp / TEXT("order.json");
	std::vector<std::string> Steps;
	// The hook records each flush and move in the order they happen. It refers to the local Steps,
	// so it must be removed before this function returns.
	FPlatformFile::SetDurableStepHook([&Steps](FPlatformFile::EDurableStep Step, const FString& StepPath) {
		Steps.push_back((Step == FPlatformFile::EDurableStep::Flush ? "flush " : "move ") + std::string(TCHAR_TO_UTF8(*StepPath)));
	});
	FString Error;
	const bool bWritten = QuorvelFiles::WriteUtf8Atomic(Path, TEXT("{\"n\":1}"), Error);
	// Removed before the assertion, because a failing ASSERT returns at once and would leave the
	// hook pointing at a dead local.
	FPlatformFile::SetDurableStepHook(nullptr);
	ASSERT_TRUE(bWritten) << ToDisplay(Error);

	// The hook reports full system paths, so the expected target is converted the same way before
	// it is compared.
	const std::string Target = TCHAR_TO_UTF8(*FPlatformFile::ToSystemPath(FPaths::ConvertRelativePathToFull(Path)));
	// This has to stop the test on a wrong count, since the lines below index the steps directly.
	ASSERT_EQ(Steps.size(), 3u);
	// Skips the six characters of "flush " to get the path of the temporary file.
	const std::string Temporary = Steps[0].substr(6);
	// Searching backwards from position 0 can match only at the start. The temporary name is
	// therefore the target's path, a dot and more text, which puts it in the same folder, so the
	// move stays within one file system.
	EXPECT_EQ(Steps[0].rfind("flush " + Target + ".", 0), 0u) << Steps[0];
	EXPECT_EQ(Temporary.substr(Temporary.size() - 4), ".tmp");
	EXPECT_EQ(Steps[1], "move " + Temporary) << "the data is flushed before the move";
	// Renaming changes the folder's entries, not the file's data, so the folder needs a flush of
	// its own for the new name to survive a power loss.
	EXPECT_EQ(Steps[2], "flush " + Target.substr(0, Target.rfind('/'))) << "then the folder that holds the move";
	EXPECT_EQ(ReadBytes(Path), Utf8Bytes("{\"n\":1}"));
}

TEST(QuorvelJson, FailedWritesKeepTheOldFileAndLeaveNoTemporary)
{
	FScopedTempDir Temp;
	const FString Blocker = Temp / TEXT("blocker.txt");
	WriteBytes(Blocker, Utf8Bytes("keep"));
	const FString Folder = Temp / TEXT("folder.json");
	ASSERT_TRUE(std::filesystem::create_directory(ToUtf8(Folder)));

	struct FCase
	{
		const char* Name;
		FString Path;
		FString ExpectedError;
	};
	// The error names the folder that could not be created, not the target: the blocker itself for
	// "child.json", and "a" below it for "a/b.json". For the last row the parent exists, so the
	// write gets as far as replacing the target, and the message changes to match.
	const FCase Cases[] = {
		{"parent is a regular file", Blocker / TEXT("child.json"), FString(QuorvelCommonMessages::OutputDirectory) + Blocker},
		{"deeper below a regular file", Blocker / TEXT("a/b.json"), FString(QuorvelCommonMessages::OutputDirectory) + Blocker / TEXT("a")},
		{"target is a folder", Folder, FString(QuorvelCommonMessages::ReplaceFailed) + Folder},
	};
	for (const FCase& Case : Cases)
	{
		FString Error;
		EXPECT_FALSE(QuorvelFiles::WriteUtf8Atomic(Case.Path, TEXT("{}"), Error)) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(Case.ExpectedError))) << Case.Name;
		// The blocker must survive all the rows, including the two that tried to use it as a
		// folder.
		EXPECT_EQ(ReadBytes(Blocker), Utf8Bytes("keep")) << Case.Name;
		// Nothing may be added beside the two entries set up above, which also rules out a
		// leftover temporary file.
		EXPECT_EQ(ListFolder(Temp.Path()), (std::vector<std::string>{"blocker.txt", "folder.json"})) << Case.Name;
		EXPECT_TRUE(ListFolder(Folder).empty()) << Case.Name;
	}
}

// The temporary file is read back before it replaces the target: a text that does not come back
// as written (the engine's text loader drops a leading byte-order mark; a disturbed read comes
// back upper-cased) fails the write, and the previous file stays byte for byte, or stays absent.
TEST(QuorvelJson, WriteReportsAReadBackThatDiffersAndKeepsThePreviousFile)
{
	// Each fault is tried with and without a previous file, because a failed write must restore
	// neither less nor more than was there.
	struct FCase
	{
		const char* Name;
		FString Text;
		bool bDisturbed;
		bool bPrevious;
	};
	const FCase Cases[] = {
		{"leading mark", TEXT("\uFEFF{}"), false, true},
		{"leading mark, no previous file", TEXT("\uFEFF{}"), false, false},
		{"differs only in case", TEXT("{\"name\":\"value\"}"), true, true},
		{"differs only in case, no previous file", TEXT("{\"name\":\"value\"}"), true, false},
	};
	for (const FCase& Case : Cases)
	{
		// A new folder for each row, so the listing shows only what this write left behind.
		FScopedTempDir Temp;
		const FString Path = Temp / TEXT("settings.json");
		const std::vector<uint8> Previous = Utf8Bytes("{\"name\":\"kept\"}");
		if (Case.bPrevious)
		{
			WriteBytes(Path, Previous);
		}
		FString Error;
		{
			// Optional, so that only the disturbed rows install it. The scope ends it before the
			// files are checked, and the final reads see the real bytes.
			std::optional<FScopedReadDisturbance> UpperCase;
			if (Case.bDisturbed)
			{
				// It is aimed at the ".tmp" file, the one that is read back before the move. The
				// text returns as {"NAME":"VALUE"}, so a comparison that ignored case would miss
				// the difference and let the write succeed.
				UpperCase.emplace(TEXT(".tmp"), FScopedReadDisturbance::EMode::UpperCase);
			}
			EXPECT_FALSE(QuorvelFiles::WriteUtf8Atomic(Path, Case.Text, Error)) << Case.Name;
		}
		// The message is the one for a failed replacement and names the target, not the temporary
		// file the caller does not know about.
		EXPECT_EQ(ToUtf8(Error), ToUtf8(FString(QuorvelCommonMessages::ReplaceFailed) + Path)) << Case.Name;
		if (Case.bPrevious)
		{
			EXPECT_EQ(ListFolder(Temp.Path()), std::vector<std::string>{"settings.json"}) << Case.Name;
			EXPECT_EQ(ReadBytes(Path), Previous) << Case.Name;
		}
		else
		{
			// With no previous file, the failed write must leave neither a target nor a temporary
			// file.
			EXPECT_TRUE(ListFolder(Temp.Path()).empty()) << Case.Name;
		}
	}
}
