/*
 * Builds one Blueprint on a native class and a second on the class the first generated, then reads
 * the asset registry tags that FAssetData takes from each. Both must name their own generated
 * class, while the native parent stays the same one at either depth of inheritance.
 */
#include "Reflected/BlueprintTestTypes.h"
#include "BlueprintClassBuilder.h"
#include "NewPackagesTest.h"

#include "AssetRegistry/AssetData.h"
#include "Engine/Blueprint.h"

#include <gtest/gtest.h>

namespace
{
	class Blueprint : public FNewPackagesTest
	{
	};

	// An absent tag comes back as "<missing>", so the comparison fails and prints that instead of
	// an empty string.
	std::string Tag(const FAssetData& Data, const TCHAR* Name)
	{
		FString Value;
		return Data.GetTagValue(FName(Name), Value) ? std::string(TCHAR_TO_UTF8(*Value)) : std::string("<missing>");
	}
}

TEST_F(Blueprint, AssetTagsNameTheGeneratedClassAndTheNativeParent)
{
	FBlueprintClassBuilder Parent(TEXT("/Game/BlueprintTags/BP_Parent"), UBlueprintTestParent::StaticClass());
	Parent.Finish();
	// Parent.Class is the base here, so the parent has to be built and finished first.
	FBlueprintClassBuilder Child(TEXT("/Game/BlueprintTags/BP_Child"), Parent.Class);
	Child.Finish();

	struct FCase
	{
		const char* Name;
		UBlueprint* Blueprint;
		const char* GeneratedClass;
	};
	const FCase Cases[] = {
		{"native parent", Parent.Blueprint, "/Script/Engine.BlueprintGeneratedClass'/Game/BlueprintTags/BP_Parent.BP_Parent_C'"},
		{"Blueprint parent", Child.Blueprint, "/Script/Engine.BlueprintGeneratedClass'/Game/BlueprintTags/BP_Child.BP_Child_C'"},
	};
	for (const FCase& Case : Cases)
	{
		const FAssetData Data(Case.Blueprint);
		EXPECT_EQ(Tag(Data, TEXT("GeneratedClass")), Case.GeneratedClass) << Case.Name;
		EXPECT_EQ(Tag(Data, TEXT("NativeParentClass")), "/Script/CoreUObject.Class'/Script/EngineTests.BlueprintTestParent'") << Case.Name;
	}
}
