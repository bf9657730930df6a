/*
 * Pins down the behaviour of JSON values: conversion between kinds, integer ranges, fallback
 * results, deep comparison and the release of large trees. The conversion tests are tables, where
 * one row holds a value and the result expected from each getter, and a loop runs every row
 * through the same checks. Output variables start with a marker value, so a getter that fails but
 * still writes is noticed. The last two tests build object trees and compare them by content, the
 * final one after the tree's root has been dropped.
 */
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace
{
	// The helpers return the base pointer type, so values of different kinds fit in one table or
	// array.
	TSharedPtr<FJsonValue> Str(const TCHAR* Text) { return MakeShared<FJsonValueString>(FString(Text)); }
	TSharedPtr<FJsonValue> Num(double Value) { return MakeShared<FJsonValueNumber>(Value); }
	TSharedPtr<FJsonValue> Bool(bool Value) { return MakeShared<FJsonValueBoolean>(Value); }
}

TEST(JsonValue, KindConversionTable)
{
	struct FCase
	{
		const char* Name;
		TSharedPtr<FJsonValue> Value;
		// An empty optional means the conversion must fail: the Try getter returns false and
		// leaves its output alone, and the As getter gives the default for its type, which is an
		// empty string, 0 or false.
		std::optional<std::string> AsString;
		std::optional<double> AsNumber;
		std::optional<bool> AsBool;
	};
	const double Infinity = std::numeric_limits<double>::infinity();
	TArray<TSharedPtr<FJsonValue>> OneElement;
	OneElement.Add(Num(1));
	// Text converts by stricter rules than numbers do. The string "1" gives the number 1 but no
	// Boolean, since only the words true and false count, while the number 2 gives true. A sign
	// and one dot are accepted in numeric text; an exponent, a leading blank or a second dot is
	// not. Infinity has no text form, yet it is still a number and true.
	const FCase Cases[] = {
		{"string", Str(TEXT("abc")), "abc", std::nullopt, std::nullopt},
		{"numeric string", Str(TEXT("1")), "1", 1.0, std::nullopt},
		{"signed decimal string", Str(TEXT("-2.5")), "-2.5", -2.5, std::nullopt},
		{"plus-signed string", Str(TEXT("+3")), "+3", 3.0, std::nullopt},
		{"exponent string", Str(TEXT("1e3")), "1e3", std::nullopt, std::nullopt},
		{"blank-padded string", Str(TEXT(" 1")), " 1", std::nullopt, std::nullopt},
		{"two dots", Str(TEXT("1.2.3")), "1.2.3", std::nullopt, std::nullopt},
		{"sign alone", Str(TEXT("-")), "-", std::nullopt, std::nullopt},
		{"dot alone", Str(TEXT(".")), ".", std::nullopt, std::nullopt},
		{"empty string", Str(TEXT("")), "", std::nullopt, std::nullopt},
		{"true string any case", Str(TEXT("TRUE")), "TRUE", std::nullopt, true},
		{"false string", Str(TEXT("false")), "false", std::nullopt, false},
		{"yes is no Boolean", Str(TEXT("yes")), "yes", std::nullopt, std::nullopt},
		{"one is no Boolean", Str(TEXT("1")), "1", 1.0, std::nullopt},
		{"whole number", Num(2.0), "2", 2.0, true},
		{"fraction", Num(0.1), "0.10000000000000001", 0.1, true},
		{"zero", Num(0.0), "0", 0.0, false},
		{"negative zero", Num(-0.0), "0", -0.0, false},
		{"infinity", Num(Infinity), std::nullopt, Infinity, true},
		{"true", Bool(true), "true", 1.0, true},
		{"false", Bool(false), "false", 0.0, false},
		{"null", MakeShared<FJsonValueNull>(), std::nullopt, std::nullopt, std::nullopt},
		{"array", MakeShared<FJsonValueArray>(OneElement), std::nullopt, std::nullopt, std::nullopt},
		{"object", MakeShared<FJsonValueObject>(MakeShared<FJsonObject>()), std::nullopt, std::nullopt, std::nullopt},
	};
	for (const FCase& Case : Cases)
	{
		FString String = TEXT("unchanged");
		const bool bString = Case.Value->TryGetString(String);
		EXPECT_EQ(bString, Case.AsString.has_value()) << Case.Name;
		EXPECT_EQ(Utf8(String), Case.AsString.value_or("unchanged")) << Case.Name;
		EXPECT_EQ(Utf8(Case.Value->AsString()), Case.AsString.value_or("")) << Case.Name;

		// No row expects 42, so finding it afterwards proves that the failed getter did not write.
		double Number = 42.0;
		const bool bNumber = Case.Value->TryGetNumber(Number);
		EXPECT_EQ(bNumber, Case.AsNumber.has_value()) << Case.Name;
		EXPECT_EQ(Number, Case.AsNumber.value_or(42.0)) << Case.Name;
		EXPECT_EQ(Case.Value->AsNumber(), Case.AsNumber.value_or(0.0)) << Case.Name;

		// Starts as true because AsBool falls back to false; a failing TryGetBool that cleared its
		// output would show here.
		bool Bool = true;
		const bool bBool = Case.Value->TryGetBool(Bool);
		EXPECT_EQ(bBool, Case.AsBool.has_value()) << Case.Name;
		EXPECT_EQ(Bool, Case.AsBool.value_or(true)) << Case.Name;
		EXPECT_EQ(Case.Value->AsBool(), Case.AsBool.value_or(false)) << Case.Name;
	}
}

TEST(JsonValue, IntegerGettersTruncateAndCheckRange)
{
	struct FCase
	{
		const char* Name;
		TSharedPtr<FJsonValue> Value;
		std::optional<int32> AsInt32;
		std::optional<uint32> AsUInt32;
		std::optional<int64> AsInt64;
	};
	// The fraction is dropped before the range is checked: -0.99 becomes 0 and fits uint32, while
	// -1 does not. The limits are tested on both sides; 2^63 is one more than the int64 maximum
	// and fails, but -2^63 is exactly the minimum and passes. The int32 minimum is spelled as a
	// subtraction because 2147483648 does not fit an int literal.
	const FCase Cases[] = {
		{"1.9 truncates", Num(1.9), 1, 1u, 1},
		{"-0.99 truncates to 0", Num(-0.99), 0, 0u, 0},
		{"-1", Num(-1.0), -1, std::nullopt, -1},
		{"int32 max", Num(2147483647.0), 2147483647, 2147483647u, 2147483647},
		{"2^31", Num(2147483648.0), std::nullopt, 2147483648u, 2147483648LL},
		{"int32 min", Num(-2147483648.0), -2147483647 - 1, std::nullopt, -2147483648LL},
		{"below int32 min", Num(-2147483649.0), std::nullopt, std::nullopt, -2147483649LL},
		{"uint32 max", Num(4294967295.0), std::nullopt, 4294967295u, 4294967295LL},
		{"2^32", Num(4294967296.0), std::nullopt, std::nullopt, 4294967296LL},
		{"2^63", Num(9223372036854775808.0), std::nullopt, std::nullopt, std::nullopt},
		{"-2^63", Num(-9223372036854775808.0), std::nullopt, std::nullopt, std::numeric_limits<int64>::min()},
		{"infinity", Num(std::numeric_limits<double>::infinity()), std::nullopt, std::nullopt, std::nullopt},
		{"numeric string", Str(TEXT("7.5")), 7, 7u, 7},
		{"Boolean", Bool(true), 1, 1u, 1},
		{"word", Str(TEXT("seven")), std::nullopt, std::nullopt, std::nullopt},
	};
	for (const FCase& Case : Cases)
	{
		int32 Int32 = 99;
		EXPECT_EQ(Case.Value->TryGetNumber(Int32), Case.AsInt32.has_value()) << Case.Name;
		EXPECT_EQ(Int32, Case.AsInt32.value_or(99)) << Case.Name;
		uint32 UInt32 = 99;
		EXPECT_EQ(Case.Value->TryGetNumber(UInt32), Case.AsUInt32.has_value()) << Case.Name;
		EXPECT_EQ(UInt32, Case.AsUInt32.value_or(99u)) << Case.Name;
		int64 Int64 = 99;
		EXPECT_EQ(Case.Value->TryGetNumber(Int64), Case.AsInt64.has_value()) << Case.Name;
		EXPECT_EQ(Int64, Case.AsInt64.value_or(99)) << Case.Name;
	}
}

TEST(JsonValue, AsObjectOfANonObjectIsAFreshEmptyObject)
{
	const TSharedPtr<FJsonValue> Value = Str(TEXT("x"));
	const TSharedPtr<FJsonObject> First = Value->AsObject();
	ASSERT_TRUE(First.IsValid());
	EXPECT_EQ(First->Values.Num(), 0);
	First->SetStringField(TEXT("k"), TEXT("v"));
	EXPECT_EQ(Value->AsObject()->Values.Num(), 0) << "a write into the fallback object must not leak into the next one";

	// The array getter has the same kind of fallback: a number yields an empty array.
	EXPECT_EQ(Num(1)->AsArray().Num(), 0);

	const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
	const TSharedPtr<FJsonValue> ObjectValue = MakeShared<FJsonValueObject>(Object);
	// Compares addresses: a real object value hands out the object it holds, so writes through the
	// result reach it.
	EXPECT_EQ(ObjectValue->AsObject().Get(), Object.Get());
}

TEST(JsonValue, CompareEqualIsDeep)
{
	// A and B receive the same members in opposite order, which must not affect equality.
	const TSharedPtr<FJsonObject> A = MakeShared<FJsonObject>();
	A->SetNumberField(TEXT("n"), 1);
	A->SetStringField(TEXT("s"), TEXT("x"));
	const TSharedPtr<FJsonObject> B = MakeShared<FJsonObject>();
	B->SetStringField(TEXT("s"), TEXT("x"));
	B->SetNumberField(TEXT("n"), 1);
	EXPECT_TRUE(FJsonValue::CompareEqual(FJsonValueObject(A), FJsonValueObject(B)));
	// Only the letter case changes, so string comparison has to be case-sensitive.
	B->SetStringField(TEXT("s"), TEXT("X"));
	EXPECT_FALSE(FJsonValue::CompareEqual(FJsonValueObject(A), FJsonValueObject(B)));
	// The kinds must match too, even though the string "1" would convert to the number 1.
	EXPECT_FALSE(FJsonValue::CompareEqual(FJsonValueNumber(1), FJsonValueString(TEXT("1"))));
}

TEST(JsonValue, ReleasingATreeKeepsPartsHeldElsewhere)
{
	// More elements and members than a release works ahead, of every kind; some parts are still
	// held when the tree is dropped and must come through whole.
	auto MakeRecord = [](int32 Index)
	{
		// The content depends on Index alone, so an identical record can be rebuilt for comparison
		// once the original tree is gone.
		const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		// Twelve members go through the six kinds twice. For example, m6 is a string (6 % 6 = 0)
		// and m10 an array (10 % 6 = 4).
		for (int32 Member = 0; Member < 12; ++Member)
		{
			const FString Key = FString::Printf(TEXT("m%d"), Member);
			switch (Member % 6)
			{
			case 0: Object->SetStringField(Key, FString::Printf(TEXT("text %d.%d"), Index, Member)); break;
			case 1: Object->SetNumberField(Key, Index * 100 + Member); break;
			// Member is 2 or 8 here, both even, so records with an even Index hold true and the
			// others false.
			case 2: Object->SetBoolField(Key, (Index + Member) % 2 == 0); break;
			case 3: Object->SetField(Key, MakeShared<FJsonValueNull>()); break;
			case 4: Object->SetArrayField(Key, {Str(TEXT("a")), Num(Index), Bool(true)}); break;
			default:
			{
				const TSharedPtr<FJsonObject> Nested = MakeShared<FJsonObject>();
				Nested->SetStringField(TEXT("inner"), FString::Printf(TEXT("nested %d"), Index));
				Object->SetObjectField(Key, Nested);
				break;
			}
			}
		}
		return TSharedPtr<FJsonValue>(MakeShared<FJsonValueObject>(Object));
	};
	TArray<TSharedPtr<FJsonValue>> Records;
	for (int32 Index = 0; Index < 20; ++Index)
	{
		Records.Add(MakeRecord(Index));
	}
	// Moved rather than copied: a second set of references left in Records would keep the records
	// alive past the reset below.
	TSharedPtr<FJsonValue> Root = MakeShared<FJsonValueArray>(MoveTemp(Records));
	const TArray<TSharedPtr<FJsonValue>>& Elements = Root->AsArray();
	// The four held parts sit at different depths: an object without the value that wrapped it, a
	// whole record, a string member and an array member. Each is copied into its own shared
	// pointer before the reset, and Elements must not be used after it.
	const TSharedPtr<FJsonObject> HeldObject = Elements[5]->AsObject();
	const TSharedPtr<FJsonValue> HeldRecord = Elements[9];
	const TSharedPtr<FJsonValue> HeldMember = Elements[13]->AsObject()->TryGetField(TEXT("m6"));
	const TSharedPtr<FJsonValue> HeldArray = Elements[19]->AsObject()->TryGetField(TEXT("m10"));
	Root.Reset();

	// The held object has lost its wrapper, so a new value is put around it to compare it with a
	// rebuilt record 5.
	EXPECT_TRUE(FJsonValue::CompareEqual(FJsonValueObject(HeldObject), *MakeRecord(5)));
	EXPECT_TRUE(FJsonValue::CompareEqual(*HeldRecord, *MakeRecord(9)));
	ASSERT_TRUE(HeldMember.IsValid());
	EXPECT_TRUE(FJsonValue::CompareEqual(*HeldMember, *MakeRecord(13)->AsObject()->TryGetField(TEXT("m6"))));
	ASSERT_TRUE(HeldArray.IsValid());
	EXPECT_TRUE(FJsonValue::CompareEqual(*HeldArray, *MakeRecord(19)->AsObject()->TryGetField(TEXT("m10"))));
}
