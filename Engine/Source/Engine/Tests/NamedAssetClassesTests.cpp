#include "EditorFramework/AssetImportData.h"
#include "EditorFramework/ThumbnailInfo.h"
#include "Engine/CurveTable.h"
#include "Engine/DataAsset.h"
#include "Engine/MapBuildDataRegistry.h"
#include "PhysicsEngine/PhysicsAsset.h"
#include "Sound/SoundNode.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

// Assets that are recognised by their class path alone: each class lives at the engine's path, so
// a check by path finds it in a loaded package.
TEST(NamedAssetClasses, LiveAtTheEnginesClassPaths)
{
	struct FCase
	{
		UClass* Class;
		const char* Path;
	};
	const FCase Cases[] = {
		{UThumbnailInfo::StaticClass(), "/Script/Engine.ThumbnailInfo"},
		{UAssetImportData::StaticClass(), "/Script/Engine.AssetImportData"},
		{UPhysicsAsset::StaticClass(), "/Script/Engine.PhysicsAsset"},
		{UCurveTable::StaticClass(), "/Script/Engine.CurveTable"},
		{UDataAsset::StaticClass(), "/Script/Engine.DataAsset"},
		{UMapBuildDataRegistry::StaticClass(), "/Script/Engine.MapBuildDataRegistry"},
		{USoundNode::StaticClass(), "/Script/Engine.SoundNode"},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_NE(Case.Class, nullptr) << Case.Path;
		EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Case.Class->GetPathName())), Case.Path);
		EXPECT_EQ(FindObject<UClass>(nullptr, UTF8_TO_TCHAR(Case.Path)), Case.Class) << Case.Path;
	}
}
