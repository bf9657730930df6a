/*
 * Checks the reflection data of a few engine base types: class flags, script package, inheritance
 * and the type of a struct's field.
 */
#include "Engine/DataAsset.h"
#include "Engine/EngineTypes.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"
#include <gtest/gtest.h>

TEST(EngineBaseClasses, AreAbstractAndLiveInTheEngineScriptPackage)
{
	for (UClass* Class : {UDataAsset::StaticClass(), UPrimaryDataAsset::StaticClass(), UBlueprintFunctionLibrary::StaticClass()})
	{
		EXPECT_TRUE(Class->HasAnyClassFlags(CLASS_Abstract)) << TCHAR_TO_UTF8(*Class->GetName());
		// The prefix is 15 characters long with its dot, which keeps a longer package name such as
		// /Script/EngineTests from passing.
		EXPECT_EQ(Class->GetPathName().Left(15), FString(TEXT("/Script/Engine.")));
	}
	EXPECT_TRUE(UPrimaryDataAsset::StaticClass()->IsChildOf(UDataAsset::StaticClass()));
}

TEST(EngineTypes, FilePathIsAReflectedStructWithOneStringField)
{
	UScriptStruct* Struct = FFilePath::StaticStruct();
	ASSERT_NE(Struct, nullptr);
	// The lookup is by reflected name, so it fails if the field is not registered as a property.
	FProperty* Field = Struct->FindPropertyByName(FName(TEXT("FilePath")));
	ASSERT_NE(Field, nullptr);
	EXPECT_TRUE(Field->IsA<FStrProperty>());
}
