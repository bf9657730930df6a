#include "Adapters/QuorvelDerivedProperties.h"
#include "QuorvelAdapterTestAssets.h"
#include "QuorvelAuthoringTestTypes.h"

#include "Animation/AnimSequenceBase.h"
#include "Engine/Texture.h"
#include "Materials/MaterialInterface.h"
#include "MovieScene.h"
#include "MovieSceneChannels.h"
#include "Sound/SoundWave.h"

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

TEST(QuorvelDerivedProperties, EngineAssetMembersFollowTheNamedAndTextureSourceRules)
{
	struct FCase
	{
		UStruct* Owner;
		const TCHAR* Member;
		bool bDerived;
	};
	const FCase Cases[] = {
		{USoundBase::StaticClass(), TEXT("Duration"), true},
		{USoundWave::StaticClass(), TEXT("bLooping"), false},
		{UMaterial::StaticClass(), TEXT("ReferencedTextureGuids"), true},
		{UMaterialInterface::StaticClass(), TEXT("LightingGuid"), true},
		{UMaterial::StaticClass(), TEXT("Expressions"), false},
		{UMaterialExpression::StaticClass(), TEXT("Material"), true},
		{UMaterialExpressionConstant::StaticClass(), TEXT("R"), false},
		{FTextureSource::StaticStruct(), TEXT("Id"), true},
		{FTextureSource::StaticStruct(), TEXT("CompressionFormat"), true},
		{FTextureSource::StaticStruct(), TEXT("SizeX"), false},
		{UMovieSceneSignedObject::StaticClass(), TEXT("Signature"), true},
		{FMovieSceneFloatValue::StaticStruct(), TEXT("PaddingByte"), true},
		{FMovieSceneFloatValue::StaticStruct(), TEXT("Value"), false},
		{FMovieSceneDoubleValue::StaticStruct(), TEXT("PaddingByte"), false},
		{FMovieSceneFloatChannel::StaticStruct(), TEXT("bShowCurve"), true},
		{FMovieSceneDoubleChannel::StaticStruct(), TEXT("bShowCurve"), true},
		{FMovieSceneFloatChannel::StaticStruct(), TEXT("DefaultValue"), false},
		{UAnimSequence::StaticClass(), TEXT("RawDataGuid"), true},
	};
	for (const FCase& Case : Cases)
	{
		const FProperty* Property = Case.Owner->FindPropertyByName(FName(Case.Member));
		ASSERT_NE(Property, nullptr) << TCHAR_TO_UTF8(Case.Member);
		EXPECT_EQ(QuorvelAssetAdapters::IsDerivedProperty(Property), Case.bDerived) << TCHAR_TO_UTF8(*Case.Owner->GetName()) << "." << TCHAR_TO_UTF8(Case.Member);
	}
}

TEST(QuorvelDerivedProperties, LegacyFieldPaths)
{
	UTexture2D* Texture = QuorvelAdapterTests::MakeAsset<UTexture2D>(TEXT("T_Legacy"));
	UMaterialInstanceConstant* Instance = QuorvelAdapterTests::MakeAsset<UMaterialInstanceConstant>(TEXT("MI_Legacy"));
	UMaterial* Material = QuorvelAdapterTests::MakeAsset<UMaterial>(TEXT("M_Legacy"));
	UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Material, TEXT("Group"));
	NewObject<UMaterialExpressionConstant>(Constant, TEXT("Inner"));
	struct FCase
	{
		const UObject* Object;
		const TCHAR* Path;
		bool bLegacy;
	};
	const FCase Cases[] = {
		{nullptr, TEXT("$semantic.adapter"), true},
		{nullptr, TEXT("Source.Id"), false},
		{Texture, TEXT("Source.Id"), true},
		{Texture, TEXT("source.id.A"), true},
		{Texture, TEXT("Source.BlockDataOffsets"), true},
		{Texture, TEXT("Source.SizeX"), false},
		{Texture, TEXT("LightingGuid"), true},
		{Texture, TEXT("SRGB"), false},
		{Instance, TEXT("BasePropertyOverrides.OpacityMaskClipValue"), true},
		{Instance, TEXT("BasePropertyOverrides.Unknown"), false},
		{Material, TEXT("Objects.Group.Inner.Material"), true},
		{Material, TEXT("Objects.Group.R"), false},
		{Material, TEXT("Objects.Missing.Material"), false},
		{Material, TEXT("NoSuchMember"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelAssetAdapters::IsLegacyDerivedField(Case.Object, Case.Path), Case.bLegacy) << TCHAR_TO_UTF8(Case.Path);
	}
	Instance->BasePropertyOverrides.bOverride_OpacityMaskClipValue = true;
	EXPECT_FALSE(QuorvelAssetAdapters::IsLegacyDerivedField(Instance, TEXT("BasePropertyOverrides.OpacityMaskClipValue"))) << "an overridden value is authored";
}
