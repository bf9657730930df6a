/*
 * Checks that a JSON object keeps its fields in insertion order, finds them without regard to
 * case, and converts or refuses a value when it is asked for as a given type. The order test
 * prints the fields through one helper after each change and compares the text, so a moved, lost
 * or respelled key shows at once. The access test fills one object with a field of each kind and
 * from then on only queries it.
 */
#include "Dom/JsonObject.h"

#include "Containers/StringConv.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// Walks Values in its own iteration order, so the text shows the fields as stored. Numbers are
	// cut to int, so 1.5 would show as 1, and each pair ends in a space, the last one included.
	std::string Keys(const FJsonObject& Object)
	{
		std::string Result;
		for (const auto& Pair : Object.Values)
		{
			const FTCHARToUTF8 Key(*Pair.Key, Pair.Key.Len());
			Result += std::string(Key.Get(), static_cast<size_t>(Key.Length())) + "=" + std::to_string(static_cast<int>(Pair.Value->AsNumber())) + " ";
		}
		return Result;
	}
}

TEST(JsonObject, KeyOrderAfterSetReplaceRemoveAndReAdd)
{
	FJsonObject Object;
	Object.SetNumberField(TEXT("b"), 1);
	Object.SetNumberField(TEXT("a"), 2);
	Object.SetNumberField(TEXT("c"), 3);
	EXPECT_EQ(Keys(Object), "b=1 a=2 c=3 ");

	Object.SetNumberField(TEXT("B"), 4);
	EXPECT_EQ(Keys(Object), "b=4 a=2 c=3 ") << "replacing keeps place and first spelling";

	Object.RemoveField(TEXT("a"));
	EXPECT_EQ(Keys(Object), "b=4 c=3 ");

	Object.SetNumberField(TEXT("a"), 5);
	EXPECT_EQ(Keys(Object), "b=4 c=3 a=5 ") << "re-adding moves to the end";
}

TEST(JsonObject, TypedFieldAccess)
{
	FJsonObject Object;
	Object.SetStringField(TEXT("version"), TEXT("2"));
	Object.SetNumberField(TEXT("formatVersion"), 2.0);
	Object.SetBoolField(TEXT("flag"), true);
	Object.SetField(TEXT("none"), MakeShared<FJsonValueNull>());
	TArray<TSharedPtr<FJsonValue>> Names;
	Names.Add(MakeShared<FJsonValueString>(FString(TEXT("x"))));
	Names.Add(MakeShared<FJsonValueNumber>(3));
	Object.SetArrayField(TEXT("names"), Names);
	const TSharedPtr<FJsonObject> Child = MakeShared<FJsonObject>();
	Child->SetNumberField(TEXT("k"), 1);
	Object.SetObjectField(TEXT("child"), Child);

	EXPECT_TRUE(Object.HasField(TEXT("VERSION")));
	EXPECT_FALSE(Object.HasField(TEXT("missing")));
	EXPECT_TRUE(Object.HasTypedField<EJson::Number>(TEXT("formatVersion")));
	EXPECT_FALSE(Object.HasTypedField<EJson::Number>(TEXT("version"))) << "a numeric string is no number field";
	EXPECT_TRUE(Object.HasTypedField<EJson::Null>(TEXT("none")));
	EXPECT_EQ(Object.GetFieldType(TEXT("missing")), EJson::None);
	EXPECT_EQ(Object.GetFieldType(TEXT("names")), EJson::Array);

	int32 Version = 0;
	EXPECT_TRUE(Object.TryGetNumberField(TEXT("version"), Version)) << "the conversion table applies to fields";
	EXPECT_EQ(Version, 2);
	FString Text;
	EXPECT_FALSE(Object.TryGetStringField(TEXT("missing"), Text));
	EXPECT_FALSE(Object.TryGetStringField(TEXT("none"), Text));
	EXPECT_TRUE(Object.GetBoolField(TEXT("flag")));
	// A missing field reads as 0 here, whereas the Try calls report the failure through their
	// result.
	EXPECT_EQ(Object.GetIntegerField(TEXT("missing")), 0);

	TArray<FString> Strings;
	ASSERT_TRUE(Object.TryGetStringArrayField(TEXT("names"), Strings));
	ASSERT_EQ(Strings.Num(), 2);
	EXPECT_TRUE(Strings[1].Equals(TEXT("3")));
	EXPECT_EQ(Object.GetArrayField(TEXT("flag")).Num(), 0);

	const TSharedPtr<FJsonObject>* Found = nullptr;
	ASSERT_TRUE(Object.TryGetObjectField(TEXT("child"), Found));
	// The addresses match, so the field holds the child itself and not a copy of it.
	EXPECT_EQ(Found->Get(), Child.Get());
	EXPECT_FALSE(Object.TryGetObjectField(TEXT("flag"), Found));
	// The wrong kind yields an empty object and not a null pointer, which is why the result can be
	// dereferenced without a check.
	EXPECT_EQ(Object.GetObjectField(TEXT("flag"))->Values.Num(), 0);
	EXPECT_FALSE(Object.GetField<EJson::String>(TEXT("flag")).IsValid());
	EXPECT_TRUE(Object.GetField<EJson::Boolean>(TEXT("flag")).IsValid());
	EXPECT_TRUE(Object.HasTypedField<EJson::None>(TEXT("flag"))) << "None asks for any kind";
	EXPECT_FALSE(Object.HasTypedField<EJson::None>(TEXT("missing")));
}
