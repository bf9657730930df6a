/*
 * Fixes the verdicts of IsDerivedProperty, which tells data that an editor or engine can rebuild
 * from data that somebody authored, and of the legacy field check, which answers the same kind of
 * question for a recorded path on an object. Most tests are tables of an owner, a member and the
 * expected answer, with authored members placed beside derived ones so that a rule that grows too
 * wide fails too. Some tests change flags or metadata on reflected properties, which belong to the
 * class and not to one object, so the order of those steps matters.
 */
#include "Adapters/QuorvelDerivedProperties.h"
#include "QuorvelAdapterTestAssets.h"
#include "QuorvelAuthoringTestTypes.h"

#include "Animation/AnimSequenceBase.h"
#include "Animation/BlendSpace.h"
#include "Animation/Skeleton.h"
#include "Engine/Model.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "Engine/World.h"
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
	// Stops the test here when a member was renamed, before the null pointer would be used below.
	ASSERT_TRUE(ViewState && Notes && Authored);
	ASSERT_TRUE(ViewState->HasAnyPropertyFlags(CPF_EditorOnly)) << "declared inside WITH_EDITORONLY_DATA";

	// ViewState is already editor-only, so this supplies the second flag that the rule asks for.
	// It is set on the class's own property, not on an instance, and so stays set after the test.
	ViewState->SetPropertyFlags(CPF_NonTransactional);
	EXPECT_TRUE(QuorvelAssetAdapters::IsDerivedProperty(ViewState)) << "editor-only and non-transactional in a native package";
	EXPECT_FALSE(QuorvelAssetAdapters::IsDerivedProperty(Notes)) << "editor-only alone, outside the engine's package";
	EXPECT_FALSE(QuorvelAssetAdapters::IsDerivedProperty(Authored));
	// A null property is accepted as input and counts as not derived.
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
	// Several rows come in pairs that show how narrow a rule is. PaddingByte is derived in the
	// float value but not in the double value, while bShowCurve is derived in both channel
	// structs. In FTextureSource, Id and CompressionFormat are derived but SizeX is not.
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
		// The lookup also finds inherited members, so a row may name a subclass of the declaring
		// class. The assertion keeps a misspelt or removed member from passing as "not derived",
		// which is the answer for null.
		const FProperty* Property = Case.Owner->FindPropertyByName(FName(Case.Member));
		ASSERT_NE(Property, nullptr) << TCHAR_TO_UTF8(Case.Member);
		EXPECT_EQ(QuorvelAssetAdapters::IsDerivedProperty(Property), Case.bDerived) << TCHAR_TO_UTF8(*Case.Owner->GetName()) << "." << TCHAR_TO_UTF8(Case.Member);
	}
}

TEST(QuorvelDerivedProperties, EditorStateOfEngineAssetsIsDerivedAndTheirAuthoredSourceIsNot)
{
	struct FCase
	{
		UStruct* Owner;
		const TCHAR* Member;
		bool bDerived;
		// Printed on failure; the number in brackets groups the rows by the rule they exercise.
		const char* Why;
	};
	// The false rows matter as much as the true ones: SourceSequence is editor-only and still
	// authored, so that flag alone must not decide for such a class, whereas PreviewBasePose in
	// another authored class is derived through its name as well.
	const FCase Cases[] = {
		{UMaterialInterface::StaticClass(), TEXT("ThumbnailInfo"), true, "a thumbnail reference (1)"},
		{UWorld::StaticClass(), TEXT("EditorViews"), true, "editor-only and non-transactional (2)"},
		{USkeleton::StaticClass(), TEXT("PreviewSkeletalMesh"), true, "the skeleton's preview mesh (3)"},
		{USkeleton::StaticClass(), TEXT("AdditionalPreviewSkeletalMeshes"), true, "the skeleton's extra preview meshes (3)"},
		{UAnimationAsset::StaticClass(), TEXT("PreviewSkeletalMesh"), true, "an animation's preview mesh (3)"},
		{USkeletalMesh::StaticClass(), TEXT("PreviewAttachedAssetContainer"), true, "preview attachments (3)"},
		{UStaticMesh::StaticClass(), TEXT("AssetImportData"), true, "an instanced import record (4)"},
		{USkeletalMesh::StaticClass(), TEXT("AssetImportData"), true, "an instanced import record (4)"},
		{UAnimSequence::StaticClass(), TEXT("AssetImportData"), true, "an instanced import record (4)"},
		{UMaterialInterface::StaticClass(), TEXT("LayerParameterExpansion"), true, "a string-to-bool expansion map (5)"},
		{UMaterialInterface::StaticClass(), TEXT("ParameterOverviewExpansion"), true, "a string-to-bool expansion map (5)"},
		{UMaterialInterface::StaticClass(), TEXT("PreviewMesh"), true, "a soft object path (5)"},
		{UMaterial::StaticClass(), TEXT("StateId"), true, "a material state identifier (6)"},
		{UBlendSpace::StaticClass(), TEXT("PreviewBasePose"), true, "editor-only and named Preview, although the class is authored (8)"},
		{UModel::StaticClass(), TEXT("LightingGuid"), true, "editor-only in a class whose editor members are not source (8)"},
		{UStaticMesh::StaticClass(), TEXT("SourceModels"), false, "source models are authored"},
		{UStaticMesh::StaticClass(), TEXT("SectionInfoMap"), false, "section settings are authored"},
		{USkeleton::StaticClass(), TEXT("RigConfig"), false, "the rig mapping is authored"},
		{USkeleton::StaticClass(), TEXT("BoneTree"), false, "bone settings are authored"},
		{UBlendSpace::StaticClass(), TEXT("SampleData"), false, "samples are authored"},
		{UAnimStreamable::StaticClass(), TEXT("SourceSequence"), false, "an editor-only member of an authored class that no rule names"},
		{UTexture2D::StaticClass(), TEXT("ImportedSize"), true, "named (9)"},
		{UTexture2D::StaticClass(), TEXT("FirstResourceMemMip"), true, "named (9)"},
		{UStaticMesh::StaticClass(), TEXT("LightingGuid"), true, "named (9)"},
		{UMaterialInstance::StaticClass(), TEXT("ReferencedTextureGuids"), true, "named (9)"},
		{UMaterialInterface::StaticClass(), TEXT("CachedExpressionData"), true, "named (9)"},
		{UAnimStreamable::StaticClass(), TEXT("RawDataGuid"), true, "named (9)"},
	};
	for (const FCase& Case : Cases)
	{
		const FProperty* Property = Case.Owner->FindPropertyByName(FName(Case.Member));
		ASSERT_NE(Property, nullptr) << TCHAR_TO_UTF8(Case.Member);
		EXPECT_EQ(QuorvelAssetAdapters::IsDerivedProperty(Property), Case.bDerived)
			<< TCHAR_TO_UTF8(*Case.Owner->GetName()) << "." << TCHAR_TO_UTF8(Case.Member) << ": " << Case.Why;
	}
}

TEST(QuorvelDerivedProperties, TheWorldsEditorViewsNeedBothFlagsAndNoLaterRuleDecides)
{
	FProperty* Views = UWorld::StaticClass()->FindPropertyByName(TEXT("EditorViews"));
	ASSERT_NE(Views, nullptr);
	// Both flags must be present at the start, or clearing one below would not test the loss of
	// that flag alone.
	ASSERT_TRUE(Views->HasAllPropertyFlags(CPF_EditorOnly | CPF_NonTransactional));
	// The preview category would make the member derived if a later rule were asked.
	Views->SetMetaData(TEXT("Category"), TEXT("Preview"));
	// Takes away one flag at a time: first the member is editor-only without being
	// non-transactional, then the reverse. Either way the answer must be false.
	for (const EPropertyFlags Missing : {CPF_NonTransactional, CPF_EditorOnly})
	{
		Views->ClearPropertyFlags(Missing);
		const bool bDerived = QuorvelAssetAdapters::IsDerivedProperty(Views);
		// The flag goes back before the expectation, so the second round again starts with both
		// flags and the class property is left as it was found.
		Views->SetPropertyFlags(Missing);
		EXPECT_FALSE(bDerived) << "without flag " << static_cast<uint64>(Missing);
	}
	// Without the category the answer must still be true, which shows that the two flags suffice
	// and the preview category was not what decided.
	Views->RemoveMetaData(TEXT("Category"));
	EXPECT_TRUE(QuorvelAssetAdapters::IsDerivedProperty(Views));
}

TEST(QuorvelDerivedProperties, LegacyFieldPaths)
{
	UTexture2D* Texture = QuorvelAdapterTests::MakeAsset<UTexture2D>(TEXT("T_Legacy"));
	UMaterialInstanceConstant* Instance = QuorvelAdapterTests::MakeAsset<UMaterialInstanceConstant>(TEXT("MI_Legacy"));
	UMaterial* Material = QuorvelAdapterTests::MakeAsset<UMaterial>(TEXT("M_Legacy"));
	// Inner is created inside Group, which gives the paths below a nested object to walk:
	// Objects.Group.Inner.Material passes two objects before it reaches the member.
	UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Material, TEXT("Group"));
	NewObject<UMaterialExpressionConstant>(Constant, TEXT("Inner"));
	struct FCase
	{
		const UObject* Object;
		const TCHAR* Path;
		bool bLegacy;
	};
	// An FName holds at most 1023 characters. The head here has 1100, and the last part of
	// LongObjects has 1024, just one too many, so neither may be turned into a name. Both strings
	// are locals because the table keeps only pointers to their text.
	const FString LongHead = FString::ChrN(1100, TEXT('F')) + TEXT(".Id");
	const FString LongObjects = TEXT("Objects.Group.") + FString::ChrN(1024, TEXT('M'));
	// The rows cover how a path is read: letter case is ignored, as in source.id.A; parts after a
	// derived member keep its verdict, as in Material.Sub; and an unknown object or member gives
	// false. Adapter records are legacy even without an object.
	const FCase Cases[] = {
		{nullptr, TEXT("$semantic.adapter"), true},
		{nullptr, TEXT("Source.Id"), false},
		{Texture, TEXT("Source.Id"), true},
		{Texture, TEXT("source.id.A"), true},
		{Texture, TEXT("Source.BlockDataOffsets"), true},
		{Texture, TEXT("Source.SizeX"), false},
		{Texture, TEXT("LightingGuid"), true},
		{Texture, TEXT("ImportedSize"), true},
		{Texture, TEXT("AssetImportData"), true},
		{Texture, TEXT("SRGB"), false},
		{Instance, TEXT("BasePropertyOverrides.OpacityMaskClipValue"), true},
		{Instance, TEXT("BasePropertyOverrides.Unknown"), false},
		{Material, TEXT("Objects.Group.Inner.Material"), true},
		{Material, TEXT("Objects.Group.R"), false},
		{Material, TEXT("Objects.Missing.Material"), false},
		{Material, TEXT("NoSuchMember"), false},
		// One member name on two subjects, one after the other.
		{Material, TEXT("Objects.Group.Material"), true},
		{Material, TEXT("Material"), false},
		{Material, TEXT("Objects.Group.Material.Sub"), true},
		// Texts longer than any name name no member.
		{Texture, *LongHead, false},
		{Material, *LongObjects, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelAssetAdapters::IsLegacyDerivedField(Case.Object, Case.Path), Case.bLegacy) << TCHAR_TO_UTF8(Case.Path);
	}
	// One judge per object answers every path of that object as the single calls do, whatever
	// paths it judged before.
	for (const bool bReversed : {false, true})
	{
		for (const UObject* Object : {static_cast<const UObject*>(nullptr), static_cast<const UObject*>(Texture), static_cast<const UObject*>(Instance),
				 static_cast<const UObject*>(Material)})
		{
			// Made once per object and pass, so that it is asked many paths in a row; anything it
			// remembers from one path must not alter the answer to the next.
			const QuorvelAssetAdapters::FLegacyFieldJudge Judge(Object);
			const int32 Count = static_cast<int32>(UE_ARRAY_COUNT(Cases));
			for (int32 At = 0; At < Count; ++At)
			{
				// The second pass walks the table backwards: with 21 rows, At 0 reads row 20 and
				// At 20 reads row 0. An answer that depends on what was asked earlier would differ
				// between the passes.
				const FCase& Case = Cases[bReversed ? Count - 1 - At : At];
				if (Case.Object == Object)
				{
					EXPECT_EQ(Judge.IsLegacy(Case.Path), Case.bLegacy) << TCHAR_TO_UTF8(Case.Path) << (bReversed ? " (reversed)" : "");
				}
			}
		}
	}
	// Must come after both loops, since the table expects this path to be legacy while the
	// override is off. The same path changes its verdict with the object's state, not just with
	// its name.
	Instance->BasePropertyOverrides.bOverride_OpacityMaskClipValue = true;
	EXPECT_FALSE(QuorvelAssetAdapters::IsLegacyDerivedField(Instance, TEXT("BasePropertyOverrides.OpacityMaskClipValue"))) << "an overridden value is authored";
}
