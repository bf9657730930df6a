/*
 * Checks the static library functions that compare names and strings, convert between them and
 * search an array through its reflected property. The functions are called directly, with no world
 * or engine set up by the tests. The array test borrows a field of a reflected struct, because the
 * search is given a property that describes the array along with its address.
 */
#include "Animation/Skeleton.h"
#include "Kismet/KismetArrayLibrary.h"
#include "Kismet/KismetMathLibrary.h"
#include "Kismet/KismetStringLibrary.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

TEST(KismetLibraries, NamesAndStringsCompareWithoutCase)
{
	struct FCase
	{
		const TCHAR* A;
		const TCHAR* B;
		bool bEqual;
	};
	const FCase Cases[] = {
		{TEXT("Grip"), TEXT("grip"), true},
		{TEXT("Grip"), TEXT("Grip_1"), false},
		{TEXT(""), TEXT(""), true},
		{TEXT("Grip"), TEXT("Gri"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UKismetStringLibrary::EqualEqual_StrStr(Case.A, Case.B), Case.bEqual) << static_cast<int>(Case.bEqual);
		EXPECT_EQ(UKismetStringLibrary::NotEqual_StrStr(Case.A, Case.B), !Case.bEqual);
		EXPECT_EQ(UKismetMathLibrary::EqualEqual_NameName(FName(Case.A), FName(Case.B)), Case.bEqual);
		EXPECT_EQ(UKismetMathLibrary::NotEqual_NameName(FName(Case.A), FName(Case.B)), !Case.bEqual);
	}
}

TEST(KismetLibraries, NameConversionsKeepTheTextAndRefuseOverlongNames)
{
	EXPECT_EQ(UKismetStringLibrary::Conv_NameToString(FName(TEXT("Grip_3"))), TEXT("Grip_3"));
	EXPECT_EQ(UKismetStringLibrary::Conv_NameToString(NAME_None), TEXT("None"));
	EXPECT_EQ(UKismetStringLibrary::Conv_StringToName(TEXT("Grip")).ToString(), TEXT("Grip"));
	// NAME_SIZE counts the terminating null, so NAME_SIZE - 1 characters is the longest text a
	// name holds. One character more must give None, not a shortened name.
	const FString Longest = FString::ChrN(NAME_SIZE - 1, TEXT('a'));
	EXPECT_EQ(UKismetStringLibrary::Conv_StringToName(Longest).ToString(), Longest);
	EXPECT_TRUE(UKismetStringLibrary::Conv_StringToName(Longest + TEXT("a")).IsNone());
}

TEST(KismetLibraries, ArrayFindGivesTheFirstEqualItem)
{
	const FArrayProperty* Array = CastField<FArrayProperty>(FAnimSlotGroup::StaticStruct()->FindPropertyByName(TEXT("SlotNames")));
	ASSERT_NE(Array, nullptr);
	FAnimSlotGroup Group;
	Group.SlotNames = {TEXT("Lid"), TEXT("Grip"), TEXT("grip")};
	// Names compare without case, so GRIP equals the items at index 1 and index 2; the expected 1
	// shows that the lower index wins.
	const FName Grip = TEXT("GRIP");
	const FName Missing = TEXT("Handle");
	EXPECT_EQ(UKismetArrayLibrary::GenericArray_Find(&Group.SlotNames, Array, &Grip), 1);
	EXPECT_EQ(UKismetArrayLibrary::GenericArray_Find(&Group.SlotNames, Array, &Missing), INDEX_NONE);
}
