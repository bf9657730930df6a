#include "ReflectionTestTypes.h"
#include "TestDataFiles.h"

#include "Misc/FileHelper.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	std::string Narrow(const FString& Value)
	{
		return std::string(TCHAR_TO_UTF8(*Value));
	}

	class FCollectErrors : public FOutputDevice
	{
	public:
		void Serialize(const TCHAR* Message, ELogVerbosity::Type, const FName&) override { Lines.Add(FString(Message)); }
		TArray<FString> Lines;
	};

	// Imports Text into Property of a fresh object, then checks that the value's item text reads
	// back to the same value. Returns false when the first import refuses the text.
	bool ImportExportImport(FProperty* Property, const FString& Text, const std::string& Label)
	{
		UTestObject* First = NewObject<UTestObject>();
		FCollectErrors Errors;
		const TCHAR* End = Property->ImportText_InContainer(*Text, First, First, PPF_None, &Errors);
		if (!End)
		{
			return false;
		}
		EXPECT_TRUE(End >= *Text && End <= *Text + Text.Len()) << Label;
		FString Exported;
		Property->ExportTextItem(Exported, Property->ContainerPtrToValuePtr<void>(First), nullptr, nullptr, PPF_None);
		UTestObject* Second = NewObject<UTestObject>();
		EXPECT_NE(Property->ImportText_InContainer(*Exported, Second, Second, PPF_None, &Errors), nullptr) << Label << ": " << Narrow(Exported);
		EXPECT_TRUE(Property->Identical_InContainer(First, Second)) << Label << ": " << Narrow(Exported);
		return true;
	}
}

// A soft path made from text that holds token delimiters or quotes is written so that it reads
// back: bare, ")" or "x y" would end the token early.
TEST(PropertyTextFuzzRegression, SoftPathsWithDelimitersReadBack)
{
	FProperty* Property = UTestObject::StaticClass()->FindPropertyByName(TEXT("SoftRef"));
	ASSERT_NE(Property, nullptr);
	const TCHAR* const Texts[] = {TEXT("')'"), TEXT("\"x y\""), TEXT("\"a,b\""), TEXT("\"(\""), TEXT("\"q\\\"uote\""), TEXT("a'"),
		TEXT("\"tab\\there\""), TEXT("/Game/A.A:Sub")};
	for (const TCHAR* Text : Texts)
	{
		EXPECT_TRUE(ImportExportImport(Property, Text, Narrow(Text))) << Narrow(Text) << " was refused";
	}
}

// Every input the property text fuzz target stopped on: the first byte picks the property from the
// same list the target uses, the rest is UTF-8 text.
// A soft path whose asset part is longer than any name is refused instead of stopping the process
// in the name table.
TEST(PropertyTextFuzzRegression, SoftPathsLongerThanANameAreRefused)
{
	FProperty* Property = UTestObject::StaticClass()->FindPropertyByName(TEXT("SoftRef"));
	UTestObject* Object = NewObject<UTestObject>();
	const FString Long = TEXT("/Game/") + FString::ChrN(1100, TEXT('a')) + TEXT(".A");
	EXPECT_EQ(Property->ImportText_InContainer(*Long, Object, Object, PPF_None), nullptr);
	EXPECT_NE(Property->ImportText_InContainer(TEXT("/Game/Short.Short:Sub"), Object, Object, PPF_None), nullptr);
	EXPECT_NE(Property->ImportText_InContainer(TEXT("None"), Object, Object, PPF_None), nullptr);
}

TEST(PropertyTextFuzzRegression, ReplaysFuzzInputs)
{
	const TCHAR* const Properties[] = {TEXT("bFlag"), TEXT("Int8Value"), TEXT("IntValue"), TEXT("UInt64Value"), TEXT("FloatValue"),
		TEXT("DoubleValue"), TEXT("LegacyEnum"), TEXT("Color"), TEXT("NameValue"), TEXT("StringValue"), TEXT("TextValue"), TEXT("Inner"),
		TEXT("ObjectRef"), TEXT("ClassRef"), TEXT("SoftRef"), TEXT("IntArray"), TEXT("StructArray"), TEXT("StringSet"), TEXT("NameToInt"),
		TEXT("NamedObjects"), TEXT("FieldRef"), TEXT("OnChanged"), TEXT("OnSingle")};
	TestDataFiles::ForEachFile(UTF8_TO_TCHAR(TEST_DATA_DIR "/PropertyTextFuzzRegressions"), [&Properties](const std::string& Name, const TArray<uint8>& Bytes)
	{
		ASSERT_GT(Bytes.Num(), 0) << Name;
		FProperty* Property = UTestObject::StaticClass()->FindPropertyByName(FName(Properties[Bytes[0] % UE_ARRAY_COUNT(Properties)]));
		ASSERT_NE(Property, nullptr);
		const FString Text(FUTF8ToTCHAR(reinterpret_cast<const ANSICHAR*>(Bytes.GetData() + 1), Bytes.Num() - 1).Get());
		ImportExportImport(Property, Text, Name);
	});
}
