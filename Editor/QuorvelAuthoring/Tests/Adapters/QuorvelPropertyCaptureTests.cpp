/*
 * Checks how one property value becomes canonical text. The tests fill a test asset, find a
 * property by name, and compare the text with an expected literal, with the text of an equal or
 * changed asset, or with the engine's own export. The same values then go through the check that
 * yields only an error and through the form that appends in place, and both must agree with the
 * plain capture. Errors travel in a string that the caller owns and that must be empty before a
 * fresh capture. Large vector arrays also pass through a cache that outlives a single capture, so
 * tests that count its entries hold an FCacheScope.
 */
#include "Adapters/QuorvelPropertyCapture.h"
#include "Adapters/QuorvelSourceText.h"
#include "QuorvelAdapterTestAssets.h"
#include "QuorvelAdapterTestTypes.h"

#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace QuorvelAdapterTests;
using QuorvelAssetAdapters::LengthPrefixed;

namespace
{
	// A misspelt name stops the run here, so a null property never reaches a capture and shows up
	// as a puzzling failure there.
	const FProperty* PropertyOf(const TCHAR* Name)
	{
		const FProperty* Property = UQuorvelCaptureTestAsset::StaticClass()->FindPropertyByName(FName(Name));
		checkf(Property, TEXT("Internal error: the test asset has no property %s"), Name);
		return Property;
	}

	// Only for captures that must succeed, since any error fails the test; the failure tests call
	// CapturePropertyValue themselves. The asset serves as both owner and root, and for a fixed
	// array the address is that of element 0.
	FString Capture(UQuorvelCaptureTestAsset* Asset, const TCHAR* Name, int32 Depth = 0)
	{
		const FProperty* Property = PropertyOf(Name);
		FString Error;
		const FString Text = QuorvelAssetAdapters::CapturePropertyValue(Property, Property->ContainerPtrToValuePtr<void>(Asset), Asset, Asset, Depth, Error);
		EXPECT_EQ(Error, FString()) << TCHAR_TO_UTF8(Name);
		return Text;
	}

	// Empties the vector cache on entry and on exit, so entry counts start from 0 and no entries
	// are left for the next test. Declare it before the first capture of a test.
	struct FCacheScope
	{
		FCacheScope() { QuorvelAssetAdapters::ResetVectorArrayCache(); }
		~FCacheScope() { QuorvelAssetAdapters::ResetVectorArrayCache(); }
	};
}

TEST(QuorvelPropertyCapture, LeavesAreLengthPrefixedExportTexts)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Leaves"));
	Asset->Count = -12;
	Asset->Ratio = 0.1f;
	Asset->Precise = 1e-7;
	Asset->bFlag = true;
	Asset->Label = TEXT("Hi \"you\"");
	Asset->Tag = TEXT("Gate");
	Asset->Mode = EQuorvelCaptureTestMode::Second;
	struct FCase
	{
		const TCHAR* Property;
		const TCHAR* Expected;
	};
	// The prefix counts the exported text, not the stored value. Label holds 8 characters; the
	// export adds two outer quotes and a backslash before each inner quote, which makes 12.
	const FCase Cases[] = {
		{TEXT("Count"), TEXT("3:-12")},
		{TEXT("Ratio"), TEXT("3:0.1")},
		{TEXT("Precise"), TEXT("5:1e-07")},
		{TEXT("bFlag"), TEXT("4:True")},
		{TEXT("Label"), TEXT("12:\"Hi \\\"you\\\"\"")},
		{TEXT("Tag"), TEXT("4:Gate")},
		{TEXT("Mode"), TEXT("6:Second")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Capture(Asset, Case.Property), FString(Case.Expected)) << TCHAR_TO_UTF8(Case.Property);
	}
}

TEST(QuorvelPropertyCapture, ReferencesAreWrittenRelativeToTheRoot)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Refs"));
	UQuorvelCaptureTestAsset* Other = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Other"));
	UQuorvelCaptureTestPart* Part = NewObject<UQuorvelCaptureTestPart>(Asset, TEXT("Part"));
	UQuorvelCaptureTestPart* Inner = NewObject<UQuorvelCaptureTestPart>(Part, TEXT("Inner"));
	struct FCase
	{
		UObject* Target;
		FString Expected;
	};
	// The root itself becomes $Asset, a direct child follows a slash and a deeper one a dot. An
	// object outside the root keeps its full path, so the text still tells it apart from an owned
	// one.
	const FCase Cases[] = {
		{nullptr, TEXT("None")},
		{Asset, TEXT("$Asset")},
		{Part, TEXT("$Asset/Part")},
		{Inner, TEXT("$Asset/Part.Inner")},
		{Other, Other->GetPathName()},
	};
	for (const FCase& Case : Cases)
	{
		Asset->Reference = Case.Target;
		Asset->WeakReference = Case.Target;
		EXPECT_EQ(Capture(Asset, TEXT("Reference")), LengthPrefixed(Case.Expected));
		EXPECT_EQ(Capture(Asset, TEXT("WeakReference")), LengthPrefixed(Case.Expected));
		EXPECT_EQ(QuorvelAssetAdapters::ObjectIdentity(Case.Target, Asset), Case.Expected);
	}
	// Hard and weak references to the root become $Asset, but a soft one keeps the full path. Its
	// null form differs too: an empty text with the prefix 0, where a null hard reference gives
	// None.
	Asset->SoftReference = Asset;
	EXPECT_EQ(Capture(Asset, TEXT("SoftReference")), LengthPrefixed(Asset->GetPathName())) << "a soft path is written as stored";
	Asset->SoftReference = nullptr;
	EXPECT_EQ(Capture(Asset, TEXT("SoftReference")), TEXT("0:"));
}

TEST(QuorvelPropertyCapture, StructuresArraysSetsAndMaps)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Containers"));
	// An empty container gives no text at all, not even a zero prefix.
	EXPECT_EQ(Capture(Asset, TEXT("Numbers")), FString());
	EXPECT_EQ(Capture(Asset, TEXT("Names")), FString());
	EXPECT_EQ(Capture(Asset, TEXT("Counts")), FString());

	// A member is written as its prefixed name and index, then its value's text with a second
	// prefix. X = 3 has the text "1:3" of 3 characters, so its entry is "4:X[0]3:1:3"; the null
	// Target has "4:None", 6 characters, hence "6:4:None".
	Asset->Point.X = 3;
	Asset->Point.Weight = 0.5f;
	// Entries sort as whole texts: "4:X[0]" < "9:Target[0]" < "9:Weight[0]".
	EXPECT_EQ(Capture(Asset, TEXT("Point")), TEXT("4:X[0]3:1:39:Target[0]6:4:None9:Weight[0]5:3:0.5"));

	// Elements get the second prefix as well: 1 is "1:1" as a value and "3:1:1" inside the array.
	Asset->Numbers = {1, 2};
	const FString Ordered = Capture(Asset, TEXT("Numbers"));
	EXPECT_EQ(Ordered, TEXT("3:1:13:1:2"));
	Asset->Numbers = {2, 1};
	EXPECT_NE(Capture(Asset, TEXT("Numbers")), Ordered) << "arrays keep their order";

	UQuorvelCaptureTestAsset* Other = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("ContainersOther"));
	Asset->Names = {TEXT("b"), TEXT("a"), TEXT("B")};
	Other->Names = {TEXT("a"), TEXT("B"), TEXT("b")};
	EXPECT_EQ(Capture(Asset, TEXT("Names")), Capture(Other, TEXT("Names"))) << "sets in any insertion order";
	// Removing the middle pair leaves a free slot in the map's sparse storage. The capture has to
	// skip that slot and must not let slot order show in the text.
	Asset->Counts = {{TEXT("x"), 1}, {TEXT("gone"), 5}, {TEXT("y"), 2}};
	Asset->Counts.Remove(TEXT("gone"));
	Other->Counts = {{TEXT("y"), 2}, {TEXT("x"), 1}};
	EXPECT_EQ(Capture(Asset, TEXT("Counts")), Capture(Other, TEXT("Counts"))) << "a map with a hole equals the dense one";
	// A key is wrapped like an element: x exports with its quotes as 3 characters, its prefixed
	// text is 5 characters long, and the value 1 follows as "3:1:1".
	EXPECT_EQ(Capture(Other, TEXT("Counts")), TEXT("5:3:\"x\"3:1:15:3:\"y\"3:1:2"));
}

TEST(QuorvelPropertyCapture, FloatsInMathStructuresKeepEveryDigit)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Floats"));
	// The step of 1e-7 is chosen because six decimals would print both positions as 1.000000 and
	// hide the move.
	Asset->Pose.SetTranslation(FVector(1.0, 0.0, 0.0));
	Asset->Positions = {FVector(1.0, 2.0, 3.0)};
	const FString Pose = Capture(Asset, TEXT("Pose"));
	const FString Positions = Capture(Asset, TEXT("Positions"));
	Asset->Pose.SetTranslation(FVector(1.0 + 1e-7, 0.0, 0.0));
	Asset->Positions = {FVector(1.0 + 1e-7, 2.0, 3.0)};
	EXPECT_NE(Capture(Asset, TEXT("Pose")), Pose) << "a move of 1e-7 is a change";
	EXPECT_NE(Capture(Asset, TEXT("Positions")), Positions);
	EXPECT_TRUE(Capture(Asset, TEXT("Positions")).Contains(TEXT("1.0000001"))) << TCHAR_TO_UTF8(*Capture(Asset, TEXT("Positions")));
}

TEST(QuorvelPropertyCapture, VariantMathStructuresAreCapturedAndCachedLikeVectors)
{
	FCacheScope Scope;
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Variants"));
	// Sixteen elements is the smallest array that is cached; with 15 the entry count below would
	// stay at 0.
	Asset->SinglePositions.SetNum(16);
	Asset->SingleRotations.SetNum(16);
	Asset->Offset = FVector2D(0.5, 2.0);
	Asset->Tint = FVector4{1.0, 0.25, 0.0, 1.0};
	// Whole numbers keep a decimal here, so 2.0 is "3:2.0", 5 characters. Members are sorted by
	// their entry text and not by declaration, which puts W before X in Tint.
	EXPECT_EQ(Capture(Asset, TEXT("Offset")), TEXT("4:X[0]5:3:0.54:Y[0]5:3:2.0"));
	EXPECT_EQ(Capture(Asset, TEXT("Tint")), TEXT("4:W[0]5:3:1.04:X[0]5:3:1.04:Y[0]6:4:0.254:Z[0]5:3:0.0"));
	const FString Positions = Capture(Asset, TEXT("SinglePositions"));
	const FString Rotations = Capture(Asset, TEXT("SingleRotations"));
	EXPECT_EQ(QuorvelAssetAdapters::GetVectorArrayCacheStats().Entries, 2) << "Vector3f and Quat4f arrays of 16 are cached";
	// The smallest step of a float component changes the text, as a 1e-7 move of a double does.
	Asset->SinglePositions[5].Y = std::nextafter(0.0f, 1.0f);
	Asset->SingleRotations[0].W = std::nextafter(1.0f, 2.0f);
	EXPECT_NE(Capture(Asset, TEXT("SinglePositions")), Positions);
	EXPECT_NE(Capture(Asset, TEXT("SingleRotations")), Rotations);
	Asset->SinglePositions[5].Y = 0.0f;
	EXPECT_EQ(Capture(Asset, TEXT("SinglePositions")), Positions) << "the first state comes back from the cache";
}

TEST(QuorvelPropertyCapture, FixedArrayElementsAreSeparateValues)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Fixed"));
	Asset->Slots[2] = 9;
	// A capture covers one element of a fixed array, the one whose address is passed. Callers that
	// want the whole array must loop over ArrayDim, as the in-place test does.
	const FProperty* Slots = PropertyOf(TEXT("Slots"));
	FString Error;
	EXPECT_EQ(QuorvelAssetAdapters::CapturePropertyValue(Slots, Slots->ContainerPtrToValuePtr<void>(Asset, 2), Asset, Asset, 0, Error), TEXT("1:9"));
	EXPECT_EQ(Error, FString());
}

TEST(QuorvelPropertyCapture, FailuresNameOwnerAndPropertyAndStopTheCapture)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Failures"));
	const FProperty* Count = PropertyOf(TEXT("Count"));
	// Both limit and address errors end with this text: the owner's path, then the property's
	// path.
	const FString Where = Asset->GetPathName() + TEXT(" :: ") + Count->GetPathName();
	FString Error;
	EXPECT_EQ(QuorvelAssetAdapters::CapturePropertyValue(Count, &Asset->Count, Asset, Asset, 32, Error), TEXT("1:0")) << "depth 32 is captured";
	EXPECT_EQ(Error, FString());
	EXPECT_EQ(QuorvelAssetAdapters::CapturePropertyValue(Count, &Asset->Count, Asset, Asset, 33, Error), FString());
	EXPECT_EQ(Error, TEXT("QV2412: source nesting limit exceeded: ") + Where);
	// Error is deliberately not cleared before the next call. That call has a fault of its own, a
	// null address, yet must return an empty text and leave the nesting message in place.
	const FString First = Error;
	EXPECT_EQ(QuorvelAssetAdapters::CapturePropertyValue(Count, nullptr, Asset, Asset, 0, Error), FString());
	EXPECT_EQ(Error, First) << "the first error is kept";
	// With the error cleared, the same call reports its own cause, which shows that the earlier
	// message had held it back.
	Error.Reset();
	EXPECT_EQ(QuorvelAssetAdapters::CapturePropertyValue(Count, nullptr, Asset, Asset, 0, Error), FString());
	EXPECT_EQ(Error, TEXT("QV2412: source value address is missing: ") + Where);
}

TEST(QuorvelPropertyCapture, CheckFailsWhereTheCaptureFailsAndWritesNothing)
{
	FCacheScope Scope;
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Checks"));
	Asset->Numbers = {1, 2};
	Asset->Names = {TEXT("n")};
	Asset->Counts = {{TEXT("a"), 1}};
	// Enough vectors to qualify for the cache; with fewer, the entry count of 0 expected after
	// each check would prove nothing.
	for (int32 Index = 0; Index < 16; ++Index)
	{
		Asset->Positions.Add(FVector(Index, 0.5, -Index));
	}
	// Depths on both sides of the limit for leaves (33), structure members and container elements
	// (one below), and vector components inside a list (two below).
	for (TFieldIterator<FProperty> It(UQuorvelCaptureTestAsset::StaticClass()); It; ++It)
	{
		for (const int32 Depth : {0, 30, 31, 32, 33})
		{
			const void* Value = It->ContainerPtrToValuePtr<void>(Asset);
			FString CaptureError;
			QuorvelAssetAdapters::CapturePropertyValue(*It, Value, Asset, Asset, Depth, CaptureError);
			// The capture just made may have stored an entry. Dropping it makes the check run
			// without a cached answer and ties any entry counted afterwards to the check alone.
			QuorvelAssetAdapters::ResetVectorArrayCache();
			FString CheckError;
			QuorvelAssetAdapters::CheckPropertyValue(*It, Value, Asset, Asset, Depth, CheckError);
			EXPECT_EQ(CheckError, CaptureError) << TCHAR_TO_UTF8(*It->GetName()) << " at depth " << Depth;
			EXPECT_EQ(QuorvelAssetAdapters::GetVectorArrayCacheStats().Entries, 0) << TCHAR_TO_UTF8(*It->GetName());
		}
	}
	FString Error;
	QuorvelAssetAdapters::CheckPropertyValue(PropertyOf(TEXT("Count")), nullptr, Asset, Asset, 0, Error);
	EXPECT_TRUE(Error.StartsWith(TEXT("QV2412: source value address is missing: ")));
}

// The in-place form writes what the length-prefixed text form gives, for every kind of value and
// for each way a capture fails.
TEST(QuorvelPropertyCapture, InPlaceValueEqualsTheLengthPrefixedText)
{
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("InPlace"));
	UQuorvelCaptureTestAsset* Other = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("InPlaceOther"));
	// The names Part_7 and Tag_12 end in an underscore and digits, which FName stores as a number
	// apart from the text. The in-place writer must put that suffix back and count it in the
	// length.
	UQuorvelCaptureTestPart* Part = NewObject<UQuorvelCaptureTestPart>(Asset, TEXT("Part_7"));
	Asset->Count = -3;
	Asset->Ratio = 1e-7f;
	Asset->Precise = 0.1;
	// The inner quotes are escaped on export, so the written text is longer than the stored string
	// and its length cannot be taken from the string itself.
	Asset->Label = TEXT("\u00E9 \"q\"");
	Asset->Tag = TEXT("Tag_12");
	Asset->Reference = Part;
	Asset->SoftReference = Other;
	Asset->WeakReference = Asset;
	Asset->Point.Target = Other;
	Asset->Numbers = {5, -6};
	Asset->Names = {TEXT("b"), TEXT("A")};
	Asset->Counts = {{TEXT("k"), 1}};
	Asset->Slots[1] = 4;
	// One array with an owned object, a null, an outside object and the root, so each form a
	// reference can take also occurs inside a container.
	Asset->Parts = {Part, nullptr, Other, Asset};
	for (TFieldIterator<FProperty> It(UQuorvelCaptureTestAsset::StaticClass()); It; ++It)
	{
		for (int32 Index = 0; Index < It->ArrayDim; ++Index)
		{
			const void* Value = It->ContainerPtrToValuePtr<void>(Asset, Index);
			FString Error;
			// The leading x shows that the value is appended to what is there and that the prefix
			// counts only the new text.
			FString Out = TEXT("x");
			QuorvelAssetAdapters::AppendLengthPrefixedValue(Out, *It, Value, Asset, Asset, 0, Error);
			FString ExpectedError;
			EXPECT_EQ(Out, TEXT("x") + LengthPrefixed(QuorvelAssetAdapters::CapturePropertyValue(*It, Value, Asset, Asset, 0, ExpectedError))) << TCHAR_TO_UTF8(*It->GetName());
			EXPECT_EQ(Error, ExpectedError);
		}
	}
	const FProperty* Count = PropertyOf(TEXT("Count"));
	struct FFailure
	{
		const void* Value;
		int32 Depth;
		const TCHAR* Earlier;
	};
	// In order: the deepest level allowed, one level beyond it, a missing address, and a sound
	// value met with an error already set. A failed capture returns an empty text, so the in-place
	// form must append the prefixed empty text and not leave Out untouched.
	const FFailure Failures[] = {{&Asset->Count, 32, TEXT("")}, {&Asset->Count, 33, TEXT("")}, {nullptr, 0, TEXT("")}, {&Asset->Count, 0, TEXT("earlier")}};
	for (const FFailure& Failure : Failures)
	{
		FString Error = Failure.Earlier;
		FString Out;
		QuorvelAssetAdapters::AppendLengthPrefixedValue(Out, Count, Failure.Value, Asset, Asset, Failure.Depth, Error);
		FString ExpectedError = Failure.Earlier;
		EXPECT_EQ(Out, LengthPrefixed(QuorvelAssetAdapters::CapturePropertyValue(Count, Failure.Value, Asset, Asset, Failure.Depth, ExpectedError))) << Failure.Depth;
		EXPECT_EQ(Error, ExpectedError) << Failure.Depth;
	}
}

TEST(QuorvelPropertyCapture, IntegersAreWrittenAsTheirExportTexts)
{
	// Integers are written from their values, not through the engine's export: every integer kind
	// at its limits must still give the export's text, in place and as a whole value.
	const FInt8Property Int8(FFieldVariant(), FName(TEXT("Int8")), RF_NoFlags, 0, CPF_None);
	// The properties are built by hand without an owning class, so integer kinds need no member in
	// a test asset. Their values are read straight from the address passed in.
	const FInt16Property Int16(FFieldVariant(), FName(TEXT("Int16")), RF_NoFlags, 0, CPF_None);
	const FIntProperty Int32(FFieldVariant(), FName(TEXT("Int32")), RF_NoFlags, 0, CPF_None);
	const FInt64Property Int64(FFieldVariant(), FName(TEXT("Int64")), RF_NoFlags, 0, CPF_None);
	const FByteProperty Byte(FFieldVariant(), FName(TEXT("Byte")), RF_NoFlags, 0, CPF_None);
	const FUInt16Property UInt16(FFieldVariant(), FName(TEXT("UInt16")), RF_NoFlags, 0, CPF_None);
	const FUInt32Property UInt32(FFieldVariant(), FName(TEXT("UInt32")), RF_NoFlags, 0, CPF_None);
	const FUInt64Property UInt64(FFieldVariant(), FName(TEXT("UInt64")), RF_NoFlags, 0, CPF_None);
	struct FCase
	{
		const FNumericProperty* Property;
		int64 Signed;
		// A nonzero value here selects the unsigned setter and Signed is ignored. It is needed
		// because MAX_uint64 does not fit into an int64.
		uint64 Unsigned;
	};
	const FCase Cases[] = {
		{&Int8, -128, 0},
		{&Int8, 127, 0},
		{&Int16, -32768, 0},
		{&Int32, 0, 0},
		{&Int32, -7, 0},
		{&Int32, 1234567, 0},
		{&Int32, MIN_int32, 0},
		{&Int64, MIN_int64, 0},
		{&Int64, MAX_int64, 0},
		{&Byte, 0, 255},
		{&UInt16, 0, 65535},
		{&UInt32, 0, MAX_uint32},
		{&UInt64, 0, MAX_uint64},
	};
	for (const FCase& Case : Cases)
	{
		// Large and aligned enough for the widest kind, and zeroed so that a narrower kind leaves
		// the remaining bytes defined.
		alignas(8) uint8 Storage[8] = {};
		if (Case.Unsigned != 0)
		{
			Case.Property->SetIntPropertyValue(Storage, Case.Unsigned);
		}
		else
		{
			Case.Property->SetIntPropertyValue(Storage, Case.Signed);
		}
		FString Export;
		// The expected text comes from the engine's export, so the test follows the engine and not
		// a literal.
		Case.Property->ExportTextItem(Export, Storage, nullptr, nullptr, PPF_None);
		const FString Label = Case.Property->GetName() + TEXT(" ") + Export;
		FString Error;
		EXPECT_EQ(QuorvelAssetAdapters::CapturePropertyValue(Case.Property, Storage, nullptr, nullptr, 0, Error), LengthPrefixed(Export)) << TCHAR_TO_UTF8(*Label);
		FString Out = TEXT("x");
		QuorvelAssetAdapters::AppendLengthPrefixedValue(Out, Case.Property, Storage, nullptr, nullptr, 0, Error);
		// The prefix appears twice because the captured text already has one: -7 is captured as
		// "2:-7", 4 characters, and appended as "4:2:-7".
		EXPECT_EQ(Out, TEXT("x") + LengthPrefixed(LengthPrefixed(Export))) << TCHAR_TO_UTF8(*Label);
		EXPECT_EQ(Error, FString());
	}
}

TEST(QuorvelPropertyCapture, VectorArraysOfSixteenOrMoreAreCachedByTheirBytes)
{
	FCacheScope Scope;
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("Cache"));
	for (int32 Index = 0; Index < 15; ++Index)
	{
		Asset->Positions.Add(FVector(Index, 0.5, -Index));
	}
	Capture(Asset, TEXT("Positions"));
	EXPECT_EQ(QuorvelAssetAdapters::GetVectorArrayCacheStats().Entries, 0) << "15 elements";
	Asset->Positions.Add(FVector(15.0, 0.5, -15.0));
	const FProperty* Positions = PropertyOf(TEXT("Positions"));
	FString Error;
	// Elements lie one level below the array and components two, so 31 leads to 33, past the limit
	// of 32. A capture that fails must not leave an entry, or a later hit would return its
	// unfinished text.
	QuorvelAssetAdapters::CapturePropertyValue(Positions, &Asset->Positions, Asset, Asset, 31, Error);
	EXPECT_TRUE(Error.StartsWith(TEXT("QV2412: source nesting limit exceeded: "))) << "components of an array at depth 31 lie at depth 33";
	EXPECT_EQ(QuorvelAssetAdapters::GetVectorArrayCacheStats().Entries, 0) << "depth 31";
	// From depth 30 the components reach 32, the last level allowed, so the capture completes and
	// is stored.
	Capture(Asset, TEXT("Positions"), 30);
	EXPECT_EQ(QuorvelAssetAdapters::GetVectorArrayCacheStats().Entries, 1) << "depth 30";
	// Clears the entry made at depth 30, so the text below is built anew and the byte count covers
	// this one entry.
	QuorvelAssetAdapters::ResetVectorArrayCache();
	const FString Text = Capture(Asset, TEXT("Positions"));
	EXPECT_EQ(QuorvelAssetAdapters::GetVectorArrayCacheStats().Entries, 1);
	// A lower bound: the text and its terminator at two bytes a character. Whatever else an entry
	// accounts for may come on top.
	EXPECT_GE(QuorvelAssetAdapters::GetVectorArrayCacheStats().AccountedBytes, static_cast<int64>(Text.Len() + 1) * 2);
	EXPECT_EQ(Capture(Asset, TEXT("Positions")), Text) << "a hit gives the same text";
	// The array is edited in place and nobody tells the cache. The changed bytes alone must lead
	// to a new entry, while the old one stays, which makes two.
	Asset->Positions[3].Y = 7.0;
	const FString Changed = Capture(Asset, TEXT("Positions"));
	EXPECT_NE(Changed, Text) << "a changed element is a new key, never a stale text";
	EXPECT_TRUE(Changed.Contains(TEXT("3:7.0")));
	EXPECT_EQ(QuorvelAssetAdapters::GetVectorArrayCacheStats().Entries, 2);
}

TEST(QuorvelPropertyCapture, CachedArraysInsideStructuresGiveTheirFirstText)
{
	FCacheScope Scope;
	UQuorvelCaptureTestTracks* Tracks = MakeAsset<UQuorvelCaptureTestTracks>(TEXT("NestedCache"));
	// The first track's key arrays are cached (16 keys), the second's are not (15).
	for (int32 Keys : {16, 15})
	{
		// The reference is taken anew in each pass, since adding the next track may move the
		// array's storage.
		FQuorvelCaptureTestTrack& Track = Tracks->BoneAnimationTracks.AddDefaulted_GetRef();
		Track.Name = FName(*FString::Printf(TEXT("Bone%d"), Keys));
		Track.BoneTreeIndex = Keys;
		for (int32 Key = 0; Key < Keys; ++Key)
		{
			// The three arrays of a track hold different contents, so a count of 3 means one entry
			// for each of them.
			Track.InternalTrackData.PosKeys.Add(FVector(Key, Keys, 0.25));
			Track.InternalTrackData.RotKeys.Add(FQuat(0.0, 0.0, Key * 0.01, 1.0));
			Track.InternalTrackData.ScaleKeys.Add(FVector(1.0));
		}
	}
	const FProperty* Property = UQuorvelCaptureTestTracks::StaticClass()->FindPropertyByName(FName(TEXT("BoneAnimationTracks")));
	// This is the address of the array member in Tracks, not of its elements, so it stays valid
	// and later captures see the edits made below.
	const void* Value = Property->ContainerPtrToValuePtr<void>(Tracks, 0);
	auto CaptureTracks = [&]
	{
		FString Error;
		const FString Text = QuorvelAssetAdapters::CapturePropertyValue(Property, Value, Tracks, Tracks, 0, Error);
		EXPECT_TRUE(Error.IsEmpty()) << TCHAR_TO_UTF8(*Error);
		return Text;
	};
	const FString Cold = CaptureTracks();
	EXPECT_EQ(QuorvelAssetAdapters::GetVectorArrayCacheStats().Entries, 3) << "the first track's three key arrays";
	EXPECT_TRUE(Cold.Contains(TEXT("Bone15"))) << "the uncached track is in the text";
	EXPECT_EQ(CaptureTracks(), Cold) << "from the cache";
	FString Error;
	FString Out = TEXT("x");
	QuorvelAssetAdapters::AppendLengthPrefixedValue(Out, Property, Value, Tracks, Tracks, 0, Error);
	EXPECT_TRUE(Error.IsEmpty());
	EXPECT_EQ(Out, TEXT("x") + LengthPrefixed(Cold)) << "written in place from the cache";
	// Changes the last of the 16 keys, so a key made from only the front of the array would
	// wrongly return the first text.
	Tracks->BoneAnimationTracks[0].InternalTrackData.PosKeys[15].Z = 0.5;
	const FString Changed = CaptureTracks();
	EXPECT_NE(Changed, Cold);
	Tracks->BoneAnimationTracks[0].InternalTrackData.PosKeys[15].Z = 0.25;
	EXPECT_EQ(CaptureTracks(), Cold) << "the first content's entry again";
}

TEST(QuorvelPropertyCapture, FullVectorCacheIsEmptiedWholeBeforeTheNextEntry)
{
	FCacheScope Scope;
	UQuorvelCaptureTestAsset* Asset = MakeAsset<UQuorvelCaptureTestAsset>(TEXT("CacheFull"));
	Asset->Positions.SetNum(16);
	// Each X gives the array different bytes and so an entry of its own, which fills the cache to
	// exactly 256.
	for (int32 Entry = 0; Entry < 256; ++Entry)
	{
		Asset->Positions[0].X = Entry;
		Capture(Asset, TEXT("Positions"));
	}
	EXPECT_EQ(QuorvelAssetAdapters::GetVectorArrayCacheStats().Entries, 256);
	// Content number 257. A count of 1 afterwards shows that all older entries went at once;
	// dropping just one of them would have left 256.
	Asset->Positions[0].X = 256.0;
	Capture(Asset, TEXT("Positions"));
	EXPECT_EQ(QuorvelAssetAdapters::GetVectorArrayCacheStats().Entries, 1);
}
