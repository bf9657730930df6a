/*
 * Checks what reflection reports for two enums: registration, lookup by name, index and value, and
 * metadata that belongs to one value rather than to the enum.
 */
#include "Reflected/PlainEnums.h"
#include "Reflected/ReflectedTypes.h"

#include "UObject/Class.h"

#include <gtest/gtest.h>

TEST(ReflectedEnum, EnumWithoutSpecifiersRegisters)
{
	const UEnum* Enum = StaticEnum<EReflectedPlain>();
	ASSERT_NE(Enum, nullptr);
	EXPECT_EQ(Enum->GetName(), TEXT("EReflectedPlain"));
	// Second has index 1 and value 4, so a lookup that returned the index would fail.
	EXPECT_EQ(Enum->GetValueByNameString(TEXT("Second")), 4);
	EXPECT_FALSE(Enum->HasMetaData(TEXT("BlueprintType")));
}

TEST(ReflectedEnum, ValueMetadataCarriesTheDisplayName)
{
	const UEnum* Enum = StaticEnum<EReflectedMood>();
	const int32 Angry = Enum->GetIndexByValue(static_cast<int64>(EReflectedMood::Angry));
	const int32 Calm = Enum->GetIndexByValue(static_cast<int64>(EReflectedMood::Calm));
	ASSERT_TRUE(Enum->HasMetaData(TEXT("DisplayName"), Angry));
	EXPECT_EQ(Enum->GetMetaData(TEXT("DisplayName"), Angry), TEXT("Very angry"));
	EXPECT_EQ(Enum->GetDisplayNameTextByIndex(Angry).ToString(), TEXT("Very angry"));
	// A value without one shows its short name; the enum's own metadata is untouched.
	EXPECT_FALSE(Enum->HasMetaData(TEXT("DisplayName"), Calm));
	EXPECT_EQ(Enum->GetDisplayNameTextByIndex(Calm).ToString(), TEXT("Calm"));
	EXPECT_FALSE(Enum->HasMetaData(TEXT("DisplayName")));
	// NumEnums is one past the last valid index, so this asks about an entry that does not exist
	// and expects a plain false.
	EXPECT_FALSE(Enum->HasMetaData(TEXT("DisplayName"), Enum->NumEnums()));
}
