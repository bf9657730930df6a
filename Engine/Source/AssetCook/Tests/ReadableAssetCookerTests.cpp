#include "ReadableAssetCooker.h"

#include "Engine/Blueprint.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"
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

TEST_F(ReadableAssetCooker, SubobjectsAreMadeBeforeThePropertiesThatReferToThem)
{
	Write(TEXT("Props/SM_Crate.json"), TEXT("{\"Class\": \"/Script/Engine.StaticMesh\", \"Subobjects\": [")
		TEXT("{\"Name\": \"Lid\", \"Class\": \"/Script/Engine.StaticMeshSocket\", \"Properties\": {\"SocketName\": \"Lid\", \"Tag\": \"Top\"}}],")
		TEXT("\"Properties\": {\"Sockets\": [\"/CookTest/Props/SM_Crate.SM_Crate:Lid\"]}}"));
	TArray<FString> Cooked;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookTest/"), Root / TEXT("Cooked"), {}, Cooked, Error)) << TCHAR_TO_UTF8(*Error);
	const UStaticMesh* Crate = FindObject<UStaticMesh>(nullptr, TEXT("/CookTest/Props/SM_Crate.SM_Crate"));
	ASSERT_NE(Crate, nullptr);
	ASSERT_EQ(Crate->Sockets.Num(), 1);
	ASSERT_NE(Crate->Sockets[0], nullptr);
	EXPECT_EQ(Crate->Sockets[0]->GetOuter(), Crate);
	EXPECT_EQ(Crate->Sockets[0]->SocketName, FName(TEXT("Lid")));
	EXPECT_EQ(Crate->Sockets[0]->Tag, TEXT("Top"));
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *(Root / TEXT("Cooked/Props/SM_Crate.uasset"))));
	EXPECT_TRUE(Saved.Contains(TEXT("SM_Crate:Lid"))) << "the socket is saved inside the mesh's package";
}

TEST_F(ReadableAssetCooker, BlueprintsGetTheirGeneratedClassWithTheirClassDefaults)
{
	Write(TEXT("Blueprints/BP_Hidden.json"), TEXT("{\"Class\": \"/Script/Engine.Blueprint\", \"Properties\": {\"ParentClass\": \"/Script/Engine.Actor\"},")
		TEXT(" \"ClassDefaults\": {\"bHidden\": true}}"));
	TArray<FString> Cooked;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookTest/"), Root / TEXT("Cooked"), {}, Cooked, Error)) << TCHAR_TO_UTF8(*Error);
	const UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, TEXT("/CookTest/Blueprints/BP_Hidden.BP_Hidden"));
	ASSERT_NE(Blueprint, nullptr);
	UClass* Class = FindObject<UClass>(nullptr, TEXT("/CookTest/Blueprints/BP_Hidden.BP_Hidden_C"));
	ASSERT_NE(Class, nullptr);
	EXPECT_EQ(Blueprint->GeneratedClass.Get(), Class);
	EXPECT_NE(Blueprint->SkeletonGeneratedClass.Get(), nullptr);
	EXPECT_EQ(Class->GetSuperClass(), AActor::StaticClass());
	EXPECT_TRUE(CastChecked<AActor>(Class->GetDefaultObject())->IsHidden()) << "the class default was given";
	EXPECT_FALSE(GetDefault<AActor>()->IsHidden()) << "and the parent's stays";
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *(Root / TEXT("Cooked/Blueprints/BP_Hidden.uasset"))));
	EXPECT_TRUE(Saved.Contains(TEXT("BP_Hidden_C"))) << "the package carries the class";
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
		{"subobjects not an array", TEXT("{\"Class\": \"/Script/Engine.StaticMesh\", \"Subobjects\": {}, \"Properties\": {}}"),
			TEXT("Bad.json: \"Subobjects\" is not an array")},
		{"subobject of an unknown class",
			TEXT("{\"Class\": \"/Script/Engine.StaticMesh\", \"Subobjects\": [{\"Name\": \"S\", \"Class\": \"/Script/Engine.Nothing\", \"Properties\": {}}], \"Properties\": {}}"),
			TEXT("Bad.json: subobject 0 needs a new \"Name\", \"Class\", a class that exists and is not abstract, and \"Properties\"")},
		{"subobject name used twice",
			TEXT("{\"Class\": \"/Script/Engine.StaticMesh\", \"Subobjects\": [{\"Name\": \"S\", \"Class\": \"/Script/Engine.StaticMeshSocket\", \"Properties\": {}},")
			TEXT("{\"Name\": \"s\", \"Class\": \"/Script/Engine.StaticMeshSocket\", \"Properties\": {}}], \"Properties\": {}}"),
			TEXT("Bad.json: subobject 1 needs a new \"Name\", \"Class\", a class that exists and is not abstract, and \"Properties\"")},
		{"subobject properties that do not fit",
			TEXT("{\"Class\": \"/Script/Engine.StaticMesh\", \"Subobjects\": [{\"Name\": \"S\", \"Class\": \"/Script/Engine.StaticMeshSocket\", \"Properties\": {\"SocketName\": {}}}], \"Properties\": {}}"),
			TEXT("Bad.json: the properties of subobject S do not fit /Script/Engine.StaticMeshSocket")},
		{"Blueprint without a parent", TEXT("{\"Class\": \"/Script/Engine.Blueprint\", \"Properties\": {}}"),
			TEXT("Bad.json: a Blueprint needs a \"ParentClass\" that exists and is a class")},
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
