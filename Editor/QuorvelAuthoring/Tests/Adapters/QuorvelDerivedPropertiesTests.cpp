#include "Adapters/QuorvelDerivedProperties.h"
#include "QuorvelAuthoringTestTypes.h"

#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

TEST(QuorvelDerivedProperties, EditorBookkeepingOfNativeClassesIsDerivedAndAuthoredStateIsNot)
{
	UClass* Class = UQuorvelStateTestAsset::StaticClass();
	FProperty* ViewState = Class->FindPropertyByName(TEXT("ViewState"));
	FProperty* Notes = Class->FindPropertyByName(TEXT("Notes"));
	FProperty* Authored = Class->FindPropertyByName(TEXT("Authored"));
	ASSERT_TRUE(ViewState && Notes && Authored);
	ASSERT_TRUE(ViewState->HasAnyPropertyFlags(CPF_EditorOnly)) << "declared inside WITH_EDITORONLY_DATA";

	ViewState->SetPropertyFlags(CPF_NonTransactional);
	EXPECT_TRUE(QuorvelAssetAdapters::IsDerivedProperty(ViewState)) << "editor-only and non-transactional in a native package";
	EXPECT_FALSE(QuorvelAssetAdapters::IsDerivedProperty(Notes)) << "editor-only alone, outside the engine's package";
	EXPECT_FALSE(QuorvelAssetAdapters::IsDerivedProperty(Authored));
	EXPECT_FALSE(QuorvelAssetAdapters::IsDerivedProperty(nullptr));
}
