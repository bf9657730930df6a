#include "Reflected/PlainEnums.h"

#include "UObject/Class.h"

#include <gtest/gtest.h>

TEST(ReflectedEnum, EnumWithoutSpecifiersRegisters)
{
	const UEnum* Enum = StaticEnum<EReflectedPlain>();
	ASSERT_NE(Enum, nullptr);
	EXPECT_EQ(Enum->GetName(), TEXT("EReflectedPlain"));
	EXPECT_EQ(Enum->GetValueByNameString(TEXT("Second")), 4);
	EXPECT_FALSE(Enum->HasMetaData(TEXT("BlueprintType")));
}
