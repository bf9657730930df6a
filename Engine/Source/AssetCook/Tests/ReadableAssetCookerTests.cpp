#include "ReadableAssetCooker.h"

#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
	class ReadableAssetCooker : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			const std::string Name = std::string("AssetCook-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
			Root = FString(UTF8_TO_TCHAR((std::filesystem::temp_directory_path() / Name).string().c_str()));
			IFileManager::Get().DeleteDirectory(*Root, false, true);
		}
		void TearDown() override { IFileManager::Get().DeleteDirectory(*Root, false, true); }

		void Write(const TCHAR* Relative, const TCHAR* Text) { ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *(Root / TEXT("Source") / Relative))); }

		FString Root;
	};
}

TEST_F(ReadableAssetCooker, CooksObjectsAndMapsIntoPackagesOfTheirPaths)
{
	Write(TEXT("Blueprints/BP_Entry.json"), TEXT("{\"Class\": \"/Script/Engine.Blueprint\", \"Properties\": {\"ParentClass\": \"/Script/Engine.Actor\"}}"));
	Write(TEXT("Maps/Arena.json"), TEXT("{\"Map\": true}"));
	TArray<FString> Cooked;
	TArray<FString> Finished;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookTest/"), Root / TEXT("Cooked"),
		[&Finished](UObject& Object) { Finished.Add(Object.GetPathName()); }, Cooked, Error))
		<< TCHAR_TO_UTF8(*Error);
	EXPECT_EQ(Cooked, (TArray<FString>{TEXT("Blueprints/BP_Entry.uasset"), TEXT("Maps/Arena.umap")}));
	EXPECT_EQ(Finished, (TArray<FString>{TEXT("/CookTest/Blueprints/BP_Entry.BP_Entry")})) << "maps are not handed to the caller";
	EXPECT_TRUE(IFileManager::Get().FileExists(*(Root / TEXT("Cooked/Maps/Arena.umap"))));

	// The package reads back with its values.
	UPackage* Package = FindPackage(nullptr, TEXT("/CookTest/Blueprints/BP_Entry"));
	ASSERT_NE(Package, nullptr);
	const UBlueprint* Blueprint = FindObject<UBlueprint>(Package, TEXT("BP_Entry"));
	ASSERT_NE(Blueprint, nullptr);
	EXPECT_EQ(Blueprint->ParentClass.Get(), AActor::StaticClass());
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *(Root / TEXT("Cooked/Blueprints/BP_Entry.uasset"))));
	EXPECT_TRUE(Saved.Contains(TEXT("/Script/Engine.Actor")));
}

TEST_F(ReadableAssetCooker, RefusesAssetsItCannotCook)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Text;
		FString Expected;
	};
	const FCase Cases[] = {
		{"not JSON", TEXT("Class"), TEXT("Bad.json: not a readable asset (a JSON object)")},
		{"unknown class", TEXT("{\"Class\": \"/Script/Engine.NoSuchThing\", \"Properties\": {}}"),
			TEXT("Bad.json: needs \"Class\", a class that exists and is not abstract, and \"Properties\"")},
		{"abstract class", TEXT("{\"Class\": \"/Script/Engine.DataAsset\", \"Properties\": {}}"),
			TEXT("Bad.json: needs \"Class\", a class that exists and is not abstract, and \"Properties\"")},
		{"no properties", TEXT("{\"Class\": \"/Script/Engine.Blueprint\"}"),
			TEXT("Bad.json: needs \"Class\", a class that exists and is not abstract, and \"Properties\"")},
	};
	for (const FCase& Case : Cases)
	{
		Write(TEXT("Bad.json"), Case.Text);
		TArray<FString> Cooked;
		FString Error;
		EXPECT_FALSE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookTest/"), Root / TEXT("Cooked"), {}, Cooked, Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
	}
}
