/*
 * Saves meshes and sounds into packages on disk, drops them from memory, loads them again and
 * compares the source data that came back. FSourceContent supplies a mounted folder and the steps
 * Make, Save, Unload and Load, which must run in that order for a load to read the file. The
 * skeletal data is compared as serialized bytes and the sound as hex text, while the static mesh
 * is checked field by field. The failure cases edit the saved file in place and expect a null
 * asset together with a logged reason.
 */
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Sound/SoundWave.h"

#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "UObject/ObjectSourceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

// Imported source data that is not a reflected property (mesh LODs, sound samples) travels with
// the asset's package and comes back unchanged.
namespace
{
	// Owns the test folder and its mount point for one scope. Only one should be alive at a time,
	// because all instances share the same folder and mount name.
	struct FSourceContent
	{
		FString Content = FPaths::ConvertRelativePathToFull(TEXT("AssetSourceDataTestContent"));

		FSourceContent()
		{
			// Clears what an interrupted run may have left, so that no old package is found.
			IFileManager::Get().DeleteDirectory(*Content, false, true);
			IFileManager::Get().MakeDirectory(*Content, true);
			FPackageName::RegisterMountPoint(TEXT("/SourceTest/"), Content);
		}
		~FSourceContent()
		{
			// Runs even when an ASSERT leaves the test early. The packages are dropped while their
			// mount point still exists, and the folder goes last.
			Unload();
			FPackageName::UnRegisterMountPoint(TEXT("/SourceTest/"), Content);
			IFileManager::Get().DeleteDirectory(*Content, false, true);
		}

		static FString File(const TCHAR* Name) { return FPackageName::LongPackageNameToFilename(FString(TEXT("/SourceTest/")) + Name, FPackageName::GetAssetPackageExtension()); }

		template <typename T>
		static T* Make(const TCHAR* Name)
		{
			// The asset has the same name as its package, which Load and File both rely on.
			// RF_Standalone keeps it through a collection until Unload clears the flag.
			return NewObject<T>(CreatePackage(*(FString(TEXT("/SourceTest/")) + Name)), Name, EObjectFlags(RF_Public | RF_Standalone));
		}

		static bool Save(UObject* Asset) { return UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Standalone, *File(*Asset->GetName())); }

		template <typename T>
		static T* Load(const TCHAR* Name)
		{
			return LoadObject<T>(nullptr, *FString::Printf(TEXT("/SourceTest/%s.%s"), Name, Name));
		}

		// Without this step LoadObject would return the object still in memory and the file would
		// go untested. The list of names is fixed, so an asset under a new name must be added
		// here.
		static void Unload()
		{
			for (const TCHAR* Name : {TEXT("/SourceTest/SM_Source"), TEXT("/SourceTest/SW_Source"), TEXT("/SourceTest/SKM_Source")})
			{
				if (UPackage* Package = FindPackage(nullptr, Name))
				{
					// The standalone flag alone would keep an object alive, so it is cleared
					// before the object is marked for collection.
					ForEachObjectWithOuter(Package, [](UObject* Object) { Object->ClearFlags(RF_Standalone); Object->MarkAsGarbage(); });
					Package->MarkAsGarbage();
				}
			}
			CollectGarbage();
		}
	};

	TArray<uint8> Bytes(const FSkeletalMeshImportData& Data)
	{
		// The engine's own form of the data, as the package writes it, compares whole structures.
		USkeletalMesh* Mesh = NewObject<USkeletalMesh>();
		// The data always goes into LOD 0 of a scratch mesh, whichever LOD it came from, so that
		// two results can be compared byte for byte.
		Mesh->SetLODImportedData(0, Data);
		TArray<uint8> Out;
		FMemoryWriter Writer(Out);
		FObjectSourceData::Find(*Mesh)(*Mesh, Writer);
		return Out;
	}

	FString RawBytes(const USoundWave& Wave)
	{
		const int64 Size = Wave.RawData.GetBulkDataSize();
		const uint8* Data = static_cast<const uint8*>(Wave.RawData.LockReadOnly());
		// The text is built before the unlock, while the pointer to the samples is still valid.
		const FString Text = BytesToHex(Data, static_cast<int32>(Size));
		Wave.RawData.Unlock();
		return Text;
	}
}

TEST(AssetSourceData, MeshLodsAndSoundSamplesComeBackFromTheirPackages)
{
	FSourceContent Content;
	UStaticMesh* Mesh = Content.Make<UStaticMesh>(TEXT("SM_Source"));
	// Of the three source models only 0 and 2 get a description; the gap at 1 must come back as a
	// gap.
	Mesh->SetNumSourceModels(3);
	// A text form with six decimals would turn 1e-7 into zero, so this value shows whether the
	// number is stored exactly.
	Mesh->CreateMeshDescription(0)->VertexPositions = {FVector(0.0, 0.0, 0.0), FVector(1.0, 0.0, 1e-7)};
	Mesh->GetMeshDescription(0)->TriangleVertexIndices = {0, 1, 0};
	Mesh->GetMeshDescription(0)->TrianglePolygonGroups = {TEXT("Body")};
	Mesh->CreateMeshDescription(2)->VertexPositions = {FVector(0.5, 0.0, 0.0)};
	USoundWave* Wave = Content.Make<USoundWave>(TEXT("SW_Source"));
	Wave->RawData.SetBytes({0, 1, 2, 255});
	USkeletalMesh* Skinned = Content.Make<USkeletalMesh>(TEXT("SKM_Source"));
	// The data fills plain arrays, a nested morph target, a set and a flag, so that a part lost in
	// saving shows up in the byte comparison.
	FSkeletalMeshImportData Lod;
	Lod.Points = {FVector(0.0, 0.0, 0.0), FVector(0.0, 1.0, 0.0)};
	Lod.Wedges = {{1, 0.5f, 0.25f, 2}};
	Lod.Faces = {{{0, 0, 0}, 1, 3}};
	Lod.Influences = {{0.5f, 1, 2}};
	Lod.MorphTargetNames = {TEXT("Smile")};
	FSkeletalMeshImportData Morph;
	Morph.Points = {FVector(0.0, 0.0, 0.25)};
	Lod.MorphTargets = {Morph};
	Lod.MorphTargetModifiedPoints = {TSet<uint32>{1, 0}};
	Lod.Materials = {{TEXT("Skin")}};
	Lod.RefBonesBinary = {{TEXT("root"), INDEX_NONE}};
	Lod.bHasNormals = true;
	// LOD 0 is never set, so the loaded mesh must report two LODs and still have its data at index
	// 1.
	Skinned->SetLODImportedData(1, Lod);
	// Taken before the save and the unload, to stand as the reference for the reloaded data.
	const TArray<uint8> LodBytes = Bytes(Lod);
	for (UObject* Asset : {static_cast<UObject*>(Mesh), static_cast<UObject*>(Wave), static_cast<UObject*>(Skinned)})
	{
		ASSERT_TRUE(Content.Save(Asset)) << TCHAR_TO_UTF8(*Asset->GetName());
	}
	Content.Unload();

	UStaticMesh* LoadedMesh = Content.Load<UStaticMesh>(TEXT("SM_Source"));
	ASSERT_NE(LoadedMesh, nullptr);
	ASSERT_EQ(LoadedMesh->GetNumSourceModels(), 3);
	ASSERT_NE(LoadedMesh->GetMeshDescription(0), nullptr);
	EXPECT_EQ(LoadedMesh->GetMeshDescription(0)->VertexPositions[1].Z, 1e-7) << "exact, not a text form";
	EXPECT_EQ(LoadedMesh->GetMeshDescription(0)->TriangleVertexIndices, (TArray<int32>{0, 1, 0}));
	EXPECT_EQ(LoadedMesh->GetMeshDescription(0)->TrianglePolygonGroups, TArray<FName>{TEXT("Body")});
	EXPECT_EQ(LoadedMesh->GetMeshDescription(1), nullptr) << "a LOD without a description keeps none";
	ASSERT_NE(LoadedMesh->GetMeshDescription(2), nullptr);
	EXPECT_EQ(LoadedMesh->GetMeshDescription(2)->VertexPositions, TArray<FVector>{FVector(0.5, 0.0, 0.0)});

	USoundWave* LoadedWave = Content.Load<USoundWave>(TEXT("SW_Source"));
	ASSERT_NE(LoadedWave, nullptr);
	// The samples 0, 1, 2 and 255 as hex pairs; they include both ends of the byte range.
	EXPECT_EQ(RawBytes(*LoadedWave), TEXT("000102FF"));

	USkeletalMesh* LoadedSkinned = Content.Load<USkeletalMesh>(TEXT("SKM_Source"));
	ASSERT_NE(LoadedSkinned, nullptr);
	ASSERT_EQ(LoadedSkinned->GetLODNum(), 2);
	FSkeletalMeshImportData Loaded;
	LoadedSkinned->LoadLODImportedData(1, Loaded);
	EXPECT_EQ(Bytes(Loaded), LodBytes);
	EXPECT_TRUE(Loaded.MorphTargetModifiedPoints[0].Contains(1));
	EXPECT_EQ(Loaded.MorphTargets[0].Points, TArray<FVector>{FVector(0.0, 0.0, 0.25)});
}

TEST(AssetSourceData, AssetsWithoutSourceDataWriteNoDataLine)
{
	FSourceContent Content;
	UStaticMesh* Mesh = Content.Make<UStaticMesh>(TEXT("SM_Source"));
	ASSERT_TRUE(Content.Save(Mesh));
	FString Text;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Text, *Content.File(TEXT("SM_Source"))));
	// The leading line break restricts the match to a line that starts with the word.
	EXPECT_FALSE(Text.Contains(TEXT("\nData "))) << TCHAR_TO_UTF8(*Text);
}

TEST(AssetSourceData, MalformedSourceDataRefusesThePackage)
{
	struct FCase
	{
		const char* Name;
		const char* Data;
		const TCHAR* Expected;
	};
	// A wave's data is a 64-bit size and the bytes; each case keeps the line's length.
	const FCase Cases[] = {
		{"not hex", "Data 01000000000000000G", TEXT("has a malformed body")},
		{"size past the end", "Data 02000000000000000A", TEXT("the source data of SW_Source is malformed")},
		{"negative size", "Data FFFFFFFFFFFFFFFF0A", TEXT("the source data of SW_Source is malformed")},
		{"bytes left over", "Data 00000000000000000A", TEXT("the source data of SW_Source is malformed")},
	};
	for (const FCase& Case : Cases)
	{
		// Each case gets a fresh folder and a freshly saved wave, and the destructor clears both
		// before the next one.
		FSourceContent Content;
		USoundWave* Wave = Content.Make<USoundWave>(TEXT("SW_Source"));
		Wave->RawData.SetBytes({0x0A});
		ASSERT_TRUE(Content.Save(Wave));
		Content.Unload();
		TArray<uint8> File;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(File, *Content.File(TEXT("SW_Source"))));
		// The first 16 digits are the size, lowest byte first, so 01 and seven zero bytes mean 1;
		// the last two digits are the byte 0A. The cases below change the size to 2, to -1 and to
		// 0, or put a G where a hex digit belongs.
		const std::string Old = "Data 01000000000000000A";
		const std::string New = Case.Data;
		// Equal length lets the copy overwrite the line in place without moving the rest of the
		// file.
		ASSERT_EQ(Old.size(), New.size());
		uint8* const Found = std::search(File.GetData(), File.GetData() + File.Num(), Old.begin(), Old.end());
		// The search returns the end of the file when the line is absent, and copying there would
		// write past the array.
		ASSERT_NE(Found, File.GetData() + File.Num()) << Case.Name;
		std::copy(New.begin(), New.end(), Found);
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(File, *Content.File(TEXT("SW_Source"))));
		FScopedLogCapture Logs;
		EXPECT_EQ(Content.Load<USoundWave>(TEXT("SW_Source")), nullptr) << Case.Name;
		bool bLogged = false;
		for (const FString& Message : Logs.GetMessages())
		{
			bLogged = bLogged || Message.Contains(Case.Expected);
		}
		EXPECT_TRUE(bLogged) << Case.Name;
	}
	// The untouched package loads.
	FSourceContent Content;
	USoundWave* Wave = Content.Make<USoundWave>(TEXT("SW_Source"));
	Wave->RawData.SetBytes({0x0A});
	ASSERT_TRUE(Content.Save(Wave));
	Content.Unload();
	USoundWave* Loaded = Content.Load<USoundWave>(TEXT("SW_Source"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(RawBytes(*Loaded), TEXT("0A"));
}
