#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/Function.h"
#include "Templates/TypeHash.h"

// Text forms of a GUID. Hex digits are upper-case when written and either case when read.
enum class EGuidFormats
{
	// 00000000000000000000000000000000
	Digits,
	// 00000000-0000-0000-0000-000000000000
	DigitsWithHyphens,
	// {00000000-0000-0000-0000-000000000000}
	DigitsWithHyphensInBraces,
	// (00000000-0000-0000-0000-000000000000)
	DigitsWithHyphensInParentheses,
	// {0x00000000,0x0000,0x0000,{0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00}}
	HexValuesInBraces,
	// 00000000-00000000-00000000-00000000
	UniqueObjectGuid,
};

// A 128-bit identifier as four 32-bit parts. All zero is the invalid GUID.
// In the hyphenated forms the parts are A, the two halves of B, the high half of C, and the low
// half of C followed by D; HexValuesInBraces splits C and D into bytes, high byte first.
struct CORE_API FGuid
{
	uint32 A = 0;
	uint32 B = 0;
	uint32 C = 0;
	uint32 D = 0;

	FGuid() = default;
	FGuid(uint32 InA, uint32 InB, uint32 InC, uint32 InD)
		: A(InA), B(InB), C(InC), D(InD)
	{
	}

	bool IsValid() const { return (A | B | C | D) != 0; }
	void Invalidate() { A = B = C = D = 0; }

	// Components by index 0..3.
	uint32& operator[](int32 Index);
	const uint32& operator[](int32 Index) const;

	FString ToString(EGuidFormats Format = EGuidFormats::Digits) const;

	// Reads any of the forms above, told apart by length and punctuation. On failure OutGuid is
	// left unchanged.
	static bool Parse(const FString& GuidString, FGuid& OutGuid);
	// Reads exactly the given form.
	static bool ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid);

	// A new random, valid GUID; the source set for tests answers instead when there is one.
	static FGuid NewGuid();
	// Tests make NewGuid deterministic with a source of their own; an empty function restores the
	// random source. The source is shared by every thread.
	static void SetNewGuidSource(TFunction<FGuid()> Source);

	friend bool operator==(const FGuid& X, const FGuid& Y) { return ((X.A ^ Y.A) | (X.B ^ Y.B) | (X.C ^ Y.C) | (X.D ^ Y.D)) == 0; }
	friend bool operator!=(const FGuid& X, const FGuid& Y) { return !(X == Y); }
	// Component order A, B, C, D.
	friend bool operator<(const FGuid& X, const FGuid& Y)
	{
		return X.A != Y.A ? X.A < Y.A : X.B != Y.B ? X.B < Y.B : X.C != Y.C ? X.C < Y.C : X.D < Y.D;
	}
	friend uint32 GetTypeHash(const FGuid& Guid)
	{
		return HashCombine(HashCombine(Guid.A, Guid.B), HashCombine(Guid.C, Guid.D));
	}
};

inline FString LexToString(const FGuid& Value)
{
	return Value.ToString();
}
