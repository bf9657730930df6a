/*
 * Checks editor-only and derived asset members in two ways: by their reflected declaration and by
 * whether a package keeps their value. The first test walks a table of owners, members, type texts
 * and flags. The second gives one member per row a value, exports it as text, saves, unloads and
 * loads the asset, and compares the text again, which lets a single loop serve every member type.
 * The last test follows mesh descriptions, which are reached through methods rather than by member
 * name, through a swap and a reload.
 */
#include "MountedContentTest.h"

#include "Animation/AnimSequenceBase.h"
#include "Animation/AnimationAsset.h"
#include "Animation/BlendSpace.h"
#include "Animation/Skeleton.h"
#include "EditorFramework/AssetImportData.h"
#include "EditorFramework/ThumbnailInfo.h"
#include "Engine/DataAsset.h"
#include "Engine/Level.h"
#include "Engine/Model.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "Engine/World.h"
#include "Materials/MaterialInterface.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

// Editor-only and derived members of engine assets that editor tools name: each is reflected with
// the engine's name, type and flags, and packages keep its value.
namespace
{
	// GetCPPType returns the outer type and hands back template arguments through its parameter,
	// so both parts are joined: TArray and <FGuid> give TArray<FGuid>.
	std::string TypeText(const FProperty& Property)
	{
		FString Extended;
		const FString Type = Property.GetCPPType(&Extended);
		return Utf8(Type + Extended);
	}

	// Reads the member by name through reflection, so private members and all value types come out
	// as comparable text. An unknown name gives empty text instead of failing.
	FString ExportMember(const UObject* Object, const TCHAR* Member)
	{
		const FProperty* Property = Object->GetClass()->FindPropertyByName(FName(Member));
		FString Text;
		if (Property != nullptr)
		{
			Property->ExportText_InContainer(0, Text, Object, nullptr, const_cast<UObject*>(Object), PPF_None);
		}
		return Text;
	}

	// Sets a member (private ones too) from its text form; false when the member or text is wrong.
	bool ImportMember(UObject* Object, const TCHAR* Member, const TCHAR* Text)
	{
		// The null test must come first because the property is used right after it.
		// ImportText_Direct answers null for text it cannot parse, which is how bad text becomes
		// false.
		const FProperty* Property = Object->GetClass()->FindPropertyByName(FName(Member));
		return Property != nullptr && Property->ImportText_Direct(Text, Property->ContainerPtrToValuePtr<void>(Object), Object, PPF_None) != nullptr;
	}

	class EditorAssetMembers : public FMountedContentTest
	{
	public:
		EditorAssetMembers()
			: FMountedContentTest(TEXT("/MembersTest/"), TEXT("EditorAssetMembersContent"))
		{
		}
	};
}

TEST_F(EditorAssetMembers, AreReflectedWithTheEnginesNamesTypesAndFlags)
{
	struct FCase
	{
		// The owner is a UStruct rather than a UClass so that plain structs such as
		// FStaticMeshSourceModel can have rows too.
		UStruct* Owner;
		const TCHAR* Member;
		const char* Type;
		// Compared exactly, so a member wrongly marked editor-only fails just like one that lacks
		// the mark.
		bool bEditorOnly;
		// These flags must all be present, but further flags on the member are accepted. CPF_None
		// asks for nothing.
		EPropertyFlags Required;
	};
	// The three flags expected together on a member that owns an instanced subobject, such as
	// AssetImportData or ThumbnailInfo.
	const EPropertyFlags Instanced = EPropertyFlags(CPF_ExportObject | CPF_InstancedReference | CPF_PersistentInstance);
	// Type texts must match to the character, for example TMap<uint32,FMeshSectionInfo> without a
	// space after the comma. Each row names the declaring class: AssetImportData of a 2D texture
	// is therefore listed under UTexture.
	const FCase Cases[] = {
		{UTexture2D::StaticClass(), TEXT("ImportedSize"), "FIntPoint", false, CPF_None},
		{UTexture2D::StaticClass(), TEXT("FirstResourceMemMip"), "int32", false, CPF_None},
		{UTexture::StaticClass(), TEXT("AssetImportData"), "TObjectPtr<UAssetImportData>", true, Instanced},
		{UStaticMesh::StaticClass(), TEXT("AssetImportData"), "TObjectPtr<UAssetImportData>", true, Instanced},
		{UStaticMesh::StaticClass(), TEXT("LightingGuid"), "FGuid", true, CPF_None},
		{UStaticMesh::StaticClass(), TEXT("SourceModels"), "TArray<FStaticMeshSourceModel>", true, CPF_None},
		{UStaticMesh::StaticClass(), TEXT("SectionInfoMap"), "FStaticMeshSectionInfoMap", true, CPF_None},
		{FStaticMeshSourceModel::StaticStruct(), TEXT("BuildSettings"), "FMeshBuildSettings", false, CPF_Edit},
		{FStaticMeshSectionInfoMap::StaticStruct(), TEXT("Map"), "TMap<uint32,FMeshSectionInfo>", false, CPF_None},
		{USkeletalMesh::StaticClass(), TEXT("AssetImportData"), "TObjectPtr<UAssetImportData>", true, Instanced},
		{UAnimSequence::StaticClass(), TEXT("AssetImportData"), "TObjectPtr<UAssetImportData>", true, Instanced},
		{UAnimStreamable::StaticClass(), TEXT("RawDataGuid"), "FGuid", true, CPF_None},
		{UAnimStreamable::StaticClass(), TEXT("SourceSequence"), "TObjectPtr<UAnimSequence>", true, CPF_Edit},
		{UModel::StaticClass(), TEXT("LightingGuid"), "FGuid", true, CPF_None},
		{ULevel::StaticClass(), TEXT("Model"), "TObjectPtr<UModel>", false, CPF_None},
		{UMaterialInstance::StaticClass(), TEXT("ReferencedTextureGuids"), "TArray<FGuid>", true, CPF_None},
		{UMaterialInterface::StaticClass(), TEXT("CachedExpressionData"), "FMaterialCachedExpressionData", false, CPF_None},
		{UMaterialInterface::StaticClass(), TEXT("LayerParameterExpansion"), "TMap<FString,bool>", true, CPF_None},
		{UMaterialInterface::StaticClass(), TEXT("ParameterOverviewExpansion"), "TMap<FString,bool>", true, CPF_None},
		{UMaterialInterface::StaticClass(), TEXT("ThumbnailInfo"), "TObjectPtr<UThumbnailInfo>", true, Instanced},
		{UAnimationAsset::StaticClass(), TEXT("PreviewSkeletalMesh"), "TSoftObjectPtr<USkeletalMesh>", true, CPF_DuplicateTransient},
		{USkeleton::StaticClass(), TEXT("PreviewSkeletalMesh"), "TSoftObjectPtr<USkeletalMesh>", true, CPF_DuplicateTransient},
		{USkeleton::StaticClass(), TEXT("AdditionalPreviewSkeletalMeshes"), "TSoftObjectPtr<UDataAsset>", true, CPF_DuplicateTransient},
		{USkeleton::StaticClass(), TEXT("BoneTree"), "TArray<FBoneNode>", false, CPF_None},
		{USkeleton::StaticClass(), TEXT("AnimRetargetSources"), "TMap<FName,FReferencePose>", false, CPF_None},
		{USkeleton::StaticClass(), TEXT("RigConfig"), "FRigConfiguration", true, CPF_None},
		{UWorld::StaticClass(), TEXT("EditorViews"), "TArray<FLevelViewportInfo>", true, CPF_NonTransactional},
		{UBlendSpace::StaticClass(), TEXT("SampleData"), "TArray<FBlendSample>", false, CPF_Edit},
		{UBlendSpace::StaticClass(), TEXT("PreviewBasePose"), "TObjectPtr<UAnimSequence>", true, CPF_Edit},
	};
	for (const FCase& Case : Cases)
	{
		const std::string Where = Utf8(Case.Owner->GetName()) + "." + Utf8(Case.Member);
		const FProperty* Property = Case.Owner->FindPropertyByName(FName(Case.Member));
		// A missing member ends the whole test here, because the checks below use the property.
		ASSERT_NE(Property, nullptr) << Where;
		// FindPropertyByName also finds inherited members, so the owner has to be compared
		// separately.
		EXPECT_EQ(Property->GetOwnerStruct(), Case.Owner) << Where << " is declared by its own class, not inherited";
		EXPECT_EQ(TypeText(*Property), Case.Type) << Where;
		EXPECT_EQ(Property->HasAnyPropertyFlags(CPF_EditorOnly), Case.bEditorOnly) << Where;
		EXPECT_TRUE(Property->HasAllPropertyFlags(Case.Required)) << Where;
	}

	// Parent is the direct superclass: UAnimStreamable must derive straight from
	// UAnimSequenceBase, with no class in between.
	struct FClassCase
	{
		UClass* Class;
		const char* Path;
		UClass* Parent;
	};
	const FClassCase Classes[] = {
		{UModel::StaticClass(), "/Script/Engine.Model", UObject::StaticClass()},
		{UAnimStreamable::StaticClass(), "/Script/Engine.AnimStreamable", UAnimSequenceBase::StaticClass()},
		{UBlendSpace::StaticClass(), "/Script/Engine.BlendSpace", UAnimationAsset::StaticClass()},
	};
	for (const FClassCase& Case : Classes)
	{
		EXPECT_EQ(Utf8(Case.Class->GetPathName()), Case.Path);
		EXPECT_EQ(Case.Class->GetSuperClass(), Case.Parent) << Case.Path;
	}
	// These structs are looked up by script path without loading anything, so each must already be
	// registered under exactly that module and name, which has no F prefix.
	for (const char* Path : {"/Script/CoreUObject.IntPoint", "/Script/Engine.StaticMeshSourceModel", "/Script/Engine.MeshBuildSettings",
			 "/Script/Engine.StaticMeshSectionInfoMap", "/Script/Engine.RigConfiguration", "/Script/Engine.ReferencePose", "/Script/Engine.BoneNode",
			 "/Script/Engine.LevelViewportInfo", "/Script/Engine.MaterialCachedExpressionData"})
	{
		EXPECT_NE(FindObject<UScriptStruct>(nullptr, UTF8_TO_TCHAR(Path)), nullptr) << Path;
	}
}

// Each row gets its own asset and package and goes through the same steps: set, export, save,
// unload, load, export again. To cover a new member, add a row whose Set leaves a value that
// differs from the class default.
TEST_F(EditorAssetMembers, KeepTheirValuesThroughAPackage)
{
	struct FCase
	{
		// The class that is created, which may derive from the one declaring the member:
		// UMaterialInterface members are tested on a UMaterial, and those of UMaterialInstance on
		// a UMaterialInstanceConstant.
		UClass* Class;
		const TCHAR* Member;
		// Gives the member a value other than its default.
		void (*Set)(UObject* Asset);
	};
	// The lambdas capture nothing, which lets them convert to plain function pointers. An ASSERT
	// inside one leaves only that lambda; the comparison with the default further down then stops
	// the test if the member was left unset.
	const FCase Cases[] = {
		{UTexture2D::StaticClass(), TEXT("ImportedSize"), [](UObject* Asset) { ASSERT_TRUE(ImportMember(Asset, TEXT("ImportedSize"), TEXT("(X=4,Y=3)"))); }},
		{UTexture2D::StaticClass(), TEXT("AssetImportData"),
			[](UObject* Asset) { static_cast<UTexture*>(Asset)->AssetImportData = NewObject<UAssetImportData>(Asset, TEXT("ImportData")); }},
		{UStaticMesh::StaticClass(), TEXT("LightingGuid"), [](UObject* Asset) { static_cast<UStaticMesh*>(Asset)->LightingGuid = FGuid(1, 2, 3, 4); }},
		{UStaticMesh::StaticClass(), TEXT("AssetImportData"),
			[](UObject* Asset) { static_cast<UStaticMesh*>(Asset)->AssetImportData = NewObject<UAssetImportData>(Asset, TEXT("ImportData")); }},
		{UStaticMesh::StaticClass(), TEXT("SourceModels"),
			[](UObject* Asset)
			{
				UStaticMesh* Mesh = static_cast<UStaticMesh*>(Asset);
				// Two models are made so that index 1 exists, and only that one is changed. The
				// values must come back at the same position, behind a model left as it was
				// created.
				Mesh->SetNumSourceModels(2);
				Mesh->GetSourceModel(1).BuildSettings.bRecomputeNormals = false;
				Mesh->GetSourceModel(1).BuildSettings.BuildScale3D = FVector(2.0, 1.0, 0.5);
				Mesh->GetSourceModel(1).SourceImportFilename = TEXT("Meshes/Crate_LOD1.fbx");
			}},
		{UStaticMesh::StaticClass(), TEXT("SectionInfoMap"),
			[](UObject* Asset)
			{
				FMeshSectionInfo Info;
				Info.MaterialIndex = 2;
				Info.bCastShadow = false;
				// The key packs 1 into the upper sixteen bits and 3 into the lower ones: 65536 + 3
				// = 65539. It shows that a key beyond sixteen bits is kept.
				static_cast<UStaticMesh*>(Asset)->SectionInfoMap.Map.Add((1u << 16) | 3u, Info);
			}},
		{USkeletalMesh::StaticClass(), TEXT("AssetImportData"),
			[](UObject* Asset) { static_cast<USkeletalMesh*>(Asset)->AssetImportData = NewObject<UAssetImportData>(Asset, TEXT("ImportData")); }},
		{UAnimSequence::StaticClass(), TEXT("AssetImportData"),
			[](UObject* Asset) { static_cast<UAnimSequence*>(Asset)->AssetImportData = NewObject<UAssetImportData>(Asset, TEXT("ImportData")); }},
		{UAnimSequence::StaticClass(), TEXT("PreviewSkeletalMesh"),
			[](UObject* Asset) { ASSERT_TRUE(ImportMember(Asset, TEXT("PreviewSkeletalMesh"), TEXT("/Game/Meshes/SK_Hero.SK_Hero"))); }},
		{UAnimStreamable::StaticClass(), TEXT("RawDataGuid"), [](UObject* Asset) { static_cast<UAnimStreamable*>(Asset)->RawDataGuid = FGuid(5, 6, 7, 8); }},
		{UAnimStreamable::StaticClass(), TEXT("SourceSequence"),
			[](UObject* Asset) { static_cast<UAnimStreamable*>(Asset)->SourceSequence = NewObject<UAnimSequence>(Asset, TEXT("Source")); }},
		{UModel::StaticClass(), TEXT("LightingGuid"), [](UObject* Asset) { static_cast<UModel*>(Asset)->LightingGuid = FGuid(9, 10, 11, 12); }},
		{UMaterialInstanceConstant::StaticClass(), TEXT("ReferencedTextureGuids"),
			[](UObject* Asset) { static_cast<UMaterialInstance*>(Asset)->ReferencedTextureGuids = {FGuid(1, 1, 1, 1), FGuid(2, 2, 2, 2)}; }},
		{UMaterial::StaticClass(), TEXT("CachedExpressionData"),
			[](UObject* Asset)
			{
				FMaterialCachedExpressionData& Data = static_cast<UMaterial*>(Asset)->CachedExpressionData;
				// The texture is created inside the asset, so it belongs to the same package and
				// is saved, unloaded and loaded along with it. The other rows that create objects
				// rely on this as well.
				Data.ReferencedTextures.Add(NewObject<UTexture2D>(Asset, TEXT("Mask")));
				Data.FunctionInfos.AddDefaulted_GetRef().StateId = FGuid(3, 3, 3, 3);
				Data.bHasSceneColor = true;
			}},
		{UMaterial::StaticClass(), TEXT("LayerParameterExpansion"),
			[](UObject* Asset)
			{
				// One entry is true and one false, so the test covers the stored values and not
				// just the keys.
				static_cast<UMaterial*>(Asset)->LayerParameterExpansion.Add(TEXT("Base"), true);
				static_cast<UMaterial*>(Asset)->LayerParameterExpansion.Add(TEXT("Detail"), false);
			}},
		{UMaterial::StaticClass(), TEXT("ParameterOverviewExpansion"),
			[](UObject* Asset) { static_cast<UMaterial*>(Asset)->ParameterOverviewExpansion.Add(TEXT("Global"), true); }},
		{UMaterial::StaticClass(), TEXT("ThumbnailInfo"),
			[](UObject* Asset) { static_cast<UMaterial*>(Asset)->ThumbnailInfo = NewObject<UThumbnailInfo>(Asset, TEXT("Thumbnail")); }},
		{USkeleton::StaticClass(), TEXT("PreviewSkeletalMesh"),
			[](UObject* Asset) { ASSERT_TRUE(ImportMember(Asset, TEXT("PreviewSkeletalMesh"), TEXT("/Game/Meshes/SK_Hero.SK_Hero"))); }},
		{USkeleton::StaticClass(), TEXT("AdditionalPreviewSkeletalMeshes"),
			[](UObject* Asset) { ASSERT_TRUE(ImportMember(Asset, TEXT("AdditionalPreviewSkeletalMeshes"), TEXT("/Game/Meshes/DA_Extras.DA_Extras"))); }},
		{USkeleton::StaticClass(), TEXT("BoneTree"),
			[](UObject* Asset) { ASSERT_TRUE(ImportMember(Asset, TEXT("BoneTree"), TEXT("((TranslationRetargetingMode=Skeleton),(TranslationRetargetingMode=OrientAndScale))"))); }},
		{USkeleton::StaticClass(), TEXT("AnimRetargetSources"),
			[](UObject* Asset)
			{
				FReferencePose Pose;
				Pose.PoseName = TEXT("APose");
				// The transform is given as rotation, translation and scale; only the translation,
				// 90 along Z, differs from identity.
				Pose.ReferencePose = {FTransform(FQuat::Identity, FVector(0.0, 0.0, 90.0), FVector(1.0))};
				static_cast<USkeleton*>(Asset)->AnimRetargetSources.Add(TEXT("Human"), Pose);
			}},
		{USkeleton::StaticClass(), TEXT("RigConfig"),
			[](UObject* Asset)
			{
				// The reference is into BoneMappingTable, so the entry is filled in place and
				// needs no further add.
				FNameMapping& Mapping = static_cast<USkeleton*>(Asset)->RigConfig.BoneMappingTable.AddDefaulted_GetRef();
				Mapping.NodeName = TEXT("Pelvis");
				Mapping.BoneName = TEXT("pelvis");
			}},
		{UWorld::StaticClass(), TEXT("EditorViews"),
			[](UObject* Asset)
			{
				FLevelViewportInfo View;
				View.CamPosition = FVector(100.0, -20.0, 300.0);
				View.CamRotation = FRotator(-30.0, 45.0, 0.0);
				View.CamOrthoZoom = 512.0f;
				// A default entry comes before the changed one, so an entry that holds nothing but
				// defaults must still be kept for View to stay at index 1.
				static_cast<UWorld*>(Asset)->EditorViews = {FLevelViewportInfo(), View};
			}},
		{UBlendSpace::StaticClass(), TEXT("SampleData"),
			[](UObject* Asset)
			{
				FBlendSample& Sample = static_cast<UBlendSpace*>(Asset)->SampleData.AddDefaulted_GetRef();
				// The sample refers to an animation inside the same asset, so the array element
				// has to keep an object reference next to its plain numbers.
				Sample.Animation = NewObject<UAnimSequence>(Asset, TEXT("Walk"));
				Sample.SampleValue = FVector(150.0, 0.0, 0.0);
				Sample.RateScale = 1.5f;
			}},
		{UBlendSpace::StaticClass(), TEXT("PreviewBasePose"),
			[](UObject* Asset) { static_cast<UBlendSpace*>(Asset)->PreviewBasePose = NewObject<UAnimSequence>(Asset, TEXT("Idle")); }},
	};
	// Numbering gives each row its own package, Asset0, Asset1 and so on, so rows that share a
	// class and member cannot meet in one file.
	int32 Number = 0;
	for (const FCase& Case : Cases)
	{
		const FString Name = FString::Printf(TEXT("Asset%d"), Number++);
		const FString PackageName = Root + Name;
		const std::string Where = Utf8(Case.Class->GetName()) + "." + Utf8(Case.Member);
		// RF_Standalone is also the flag handed to SavePackage below, which uses it to pick the
		// objects to save.
		UObject* Asset = NewObject<UObject>(CreatePackage(*PackageName), Case.Class, FName(*Name), EObjectFlags(RF_Public | RF_Standalone));
		Case.Set(Asset);
		// The text is taken before the unload, after which Asset must no longer be used.
		const FString Saved = ExportMember(Asset, Case.Member);
		// A value equal to the default would survive even if the package never stored it, so such
		// a row is rejected before anything is saved.
		ASSERT_NE(Saved, ExportMember(Case.Class->GetDefaultObject(), Case.Member)) << Where << " was given a value";
		const FString File = FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
		ASSERT_TRUE(UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Standalone, *File)) << Where;
		// Without the unload, LoadObject would find the object still in memory and the file would
		// not be read.
		ASSERT_TRUE(UnloadPackage(*PackageName)) << Where;

		// An object path is the package name, a dot and the object name, so the first row's path
		// ends in Asset0.Asset0.
		UObject* Loaded = LoadObject<UObject>(nullptr, *(PackageName + TEXT(".") + Name));
		ASSERT_NE(Loaded, nullptr) << Where;
		// Exported references contain object paths. They still match because the asset comes back
		// under the same package and name.
		EXPECT_EQ(Utf8(ExportMember(Loaded, Case.Member)), Utf8(Saved)) << Where;
	}
}

// Only model 1 gets a description and a changed setting, and the swap then moves both to index 0.
// The saved package must keep that pairing, with index 1 left without a description.
TEST_F(EditorAssetMembers, AStaticMeshKeepsItsSourceModelsAndTheirDescriptionsTogether)
{
	const FString PackageName = Root + TEXT("SM_Crate");
	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(*PackageName), TEXT("SM_Crate"), EObjectFlags(RF_Public | RF_Standalone));
	Mesh->SetNumSourceModels(2);
	// One vertex is enough to recognise this description after the swap and the reload.
	Mesh->CreateMeshDescription(1)->VertexPositions = {FVector(1.0, 2.0, 3.0)};
	Mesh->GetSourceModel(1).BuildSettings.MinLightmapResolution = 128;
	Mesh->SwapSourceModels(0, 1);
	// Asserted rather than expected, because going on to save would tell nothing once the swap has
	// lost the description.
	ASSERT_NE(Mesh->GetMeshDescription(0), nullptr) << "a swap moves the description with its settings";
	EXPECT_EQ(Mesh->GetSourceModel(0).BuildSettings.MinLightmapResolution, 128);
	const FString File = FPackageName::LongPackageNameToFilename(PackageName, FPackageName::GetAssetPackageExtension());
	ASSERT_TRUE(UPackage::SavePackage(Mesh->GetOutermost(), Mesh, RF_Standalone, *File));
	ASSERT_TRUE(UnloadPackage(*PackageName));

	UStaticMesh* Loaded = LoadObject<UStaticMesh>(nullptr, *(PackageName + TEXT(".SM_Crate")));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_EQ(Loaded->GetNumSourceModels(), 2);
	// The null check has to stop the test, since the next line reads through the pointer.
	ASSERT_NE(Loaded->GetMeshDescription(0), nullptr);
	EXPECT_EQ(Loaded->GetMeshDescription(0)->VertexPositions, TArray<FVector>{FVector(1.0, 2.0, 3.0)});
	EXPECT_EQ(Loaded->GetSourceModel(0).BuildSettings.MinLightmapResolution, 128);
	// Index 1 now holds the model that was never edited: no description, and 64 where the edited
	// model has 128. A package that mixed up the two would fail on one of these lines.
	EXPECT_EQ(Loaded->GetMeshDescription(1), nullptr);
	EXPECT_EQ(Loaded->GetSourceModel(1).BuildSettings.MinLightmapResolution, 64);
}
