#include "MountedContentTest.h"
#include "PackageFileBytes.h"
#include "ReflectionTestTypes.h"

#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
	// A content folder of its own, mounted as "/PkgFuzz/", with one package file "Input".
	class PackageFuzzRegression : public FMountedContentTest
	{
	public:
		PackageFuzzRegression()
			: FMountedContentTest(TEXT("/PkgFuzz/"), TEXT("PackageFuzzContent"))
		{
		}

	protected:
		FString File() const { return FPackageName::LongPackageNameToFilename(TEXT("/PkgFuzz/Input"), TEXT(".uasset")); }
	};
}

// A body size so large that adding the summary length to it passes the integer limit is refused
// as a size that does not match the file, like any other wrong size.
TEST_F(PackageFuzzRegression, RefusesBodySizesThatDoNotMatchTheFile)
{
	const std::string Body = "TextPackage 1\nPackage \"/PkgFuzz/Input\"\n";
	struct FCase
	{
		const char* Name;
		uint32 BodySize;
		bool bLoads;
	};
	const FCase Cases[] = {
		{"exact", static_cast<uint32>(Body.size()), true},
		{"one short", static_cast<uint32>(Body.size() - 1), false},
		{"one over", static_cast<uint32>(Body.size() + 1), false},
		{"largest that fits with the summary", 0x7FFFFFFFu - 38u, false},
		{"one past that", 0x7FFFFFFFu - 37u, false},
		{"largest int", 0x7FFFFFFFu, false},
		{"negative", 0xFFFFFFFFu, false},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes(Case.BodySize, Body), *File())) << Case.Name;
		TArray<TPair<FName, bool>> Dependencies;
		EXPECT_EQ(UPackage::GetSavedDependencies(File(), Dependencies), Case.bLoads) << Case.Name;
		UPackage* Loaded = LoadPackage(nullptr, TEXT("/PkgFuzz/Input"), LOAD_Quiet);
		EXPECT_EQ(Loaded != nullptr, Case.bLoads) << Case.Name;
		if (Loaded)
		{
			Loaded->MarkAsGarbage();
			CollectGarbage();
		}
	}
}

// Names longer than any name (1023 units) in a file are refused, not passed to the name table,
// which stops the process on them. A value whose text holds such a name is skipped like any value
// that cannot be read; everything else refuses the file.
TEST_F(PackageFuzzRegression, RefusesNamesLongerThanAnyName)
{
	const std::string Long(1100, 'N');
	const std::string Prefix = "TextPackage 1\nPackage \"/PkgFuzz/Input\"\n";
	const std::string TestObject = "Object \"Input\" \"/Script/CoreUObjectTests.TestObject\" 00000003\n";
	struct FCase
	{
		const char* Name;
		std::string Body;
		bool bLoads;
	};
	const FCase Cases[] = {
		{"property of a type", Prefix + "Object \"Input_C\" \"/Script/CoreUObject.Class\" 00000003\n@Super \"/Script/CoreUObject.Object\"\n@Property \"" + Long +
			"\" IntProperty 0000000000000000 1\nEnd\n", false},
		{"object", Prefix + "Object \"" + Long + "\" \"/Script/CoreUObject.Object\" 00000003\nEnd\n", false},
		{"dependency", Prefix + "Dependency \"/Game/" + Long + "\" Game\n", false},
		{"class path", Prefix + "Object \"Input\" \"/Script/" + Long + "\" 00000003\nEnd\n", false},
		{"package", "TextPackage 1\nPackage \"/PkgFuzz/" + Long + "\"\n" + TestObject + "End\n", false},
		{"value", Prefix + "Object \"Input\" \"/Script/CoreUObject.Object\" 00000003\n\t" + Long + "=1\nEnd\n", true},
		{"struct field", Prefix + TestObject + "\tInner=(" + Long + "=1)\nEnd\n", true},
		{"delegate function", Prefix + TestObject + "\tOnSingle=(Object=/PkgFuzz/Input.Input,Function=" + Long + ")\nEnd\n", true},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes(static_cast<uint32>(Case.Body.size()), Case.Body), *File())) << Case.Name;
		UPackage* Loaded = LoadPackage(nullptr, TEXT("/PkgFuzz/Input"), LOAD_Quiet);
		EXPECT_EQ(Loaded != nullptr, Case.bLoads) << Case.Name;
		if (Loaded)
		{
			UnloadPackage(TEXT("/PkgFuzz/Input"));
		}
	}
}

// A file deep enough below the content folder that its package name would be longer than any name
// is refused by name and by file name; a package name of 1023 units stays valid.
TEST_F(PackageFuzzRegression, RefusesPackageNamesLongerThanAnyName)
{
	const FString Folder = FString::ChrN(200, TEXT('d'));
	FString LongName = TEXT("/PkgFuzz");
	while (LongName.Len() < NAME_SIZE)
	{
		LongName += TEXT("/") + Folder;
	}
	LongName += TEXT("/Input");
	const FString LongFile = FPackageName::LongPackageNameToFilename(LongName, TEXT(".uasset"));
	const std::string Body = "TextPackage 1\nPackage \"/PkgFuzz/Input\"\nObject \"Input\" \"/Script/CoreUObject.Object\" 00000003\nEnd\n";
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(LongFile), true);
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes(static_cast<uint32>(Body.size()), Body), *LongFile));

	EXPECT_FALSE(FPackageName::IsValidLongPackageName(LongName));
	EXPECT_FALSE(FPackageName::DoesPackageExist(LongName));
	EXPECT_EQ(LoadPackage(nullptr, *LongName, LOAD_Quiet), nullptr) << "by name";
	EXPECT_EQ(LoadPackage(nullptr, *LongFile, LOAD_Quiet), nullptr) << "by file name";

	const FString AtLimit = TEXT("/PkgFuzz/") + FString::ChrN(NAME_SIZE - 1 - 9, TEXT('a'));
	ASSERT_EQ(AtLimit.Len(), NAME_SIZE - 1);
	EXPECT_TRUE(FPackageName::IsValidLongPackageName(AtLimit));
	EXPECT_FALSE(FPackageName::IsValidLongPackageName(AtLimit + TEXT("a")));
}

// Files the fuzz target stopped the process with: each is refused with its reason.
TEST_F(PackageFuzzRegression, RefusesObjectsThatCannotBeMade)
{
	const char* SourceDir = std::getenv("QUORVEL_SOURCE_DIR");
	ASSERT_NE(SourceDir, nullptr);
	struct FCase
	{
		const char* File;
		const TCHAR* Message;
	};
	const FCase Cases[] = {
		{"abstract-class-instance.uasset", TEXT("/PkgFuzz/Input: Input is of the abstract class /PkgFuzz/Input.Input_C")},
		{"default-object-name-taken.uasset", TEXT("/PkgFuzz/Input: Default__Input_C is not a valid class default object")},
		{"class-without-layout.uasset", TEXT("/PkgFuzz/Input: the class /PkgFuzz/Input.Input_C of Input has no layout")},
	};
	for (const FCase& Case : Cases)
	{
		const std::string Input = std::string(SourceDir) + "/Engine/Source/CoreUObject/Tests/Data/PackageFuzzRegressions/" + Case.File;
		TArray<uint8> Bytes;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, UTF8_TO_TCHAR(Input.c_str()))) << Case.File;
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *File())) << Case.File;
		FScopedLogCapture Capture;
		EXPECT_EQ(LoadPackage(nullptr, TEXT("/PkgFuzz/Input"), LOAD_None), nullptr) << Case.File;
		EXPECT_TRUE(Capture.ContainsMessage(Case.Message)) << Case.File;
	}
}

// Every package file the fuzz target stopped on loads or is refused without a fault.
TEST_F(PackageFuzzRegression, ReplaysFuzzInputs)
{
	const char* SourceDir = std::getenv("QUORVEL_SOURCE_DIR");
	ASSERT_NE(SourceDir, nullptr);
	const std::filesystem::path Folder = std::filesystem::path(SourceDir) / "Engine/Source/CoreUObject/Tests/Data/PackageFuzzRegressions";
	int32 Replayed = 0;
	for (const auto& Entry : std::filesystem::directory_iterator(Folder))
	{
		TArray<uint8> Bytes;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, UTF8_TO_TCHAR(Entry.path().string().c_str())));
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *File()));
		EXPECT_EQ(LoadPackage(nullptr, TEXT("/PkgFuzz/Input"), LOAD_Quiet), nullptr) << Entry.path().filename().string();
		++Replayed;
	}
	EXPECT_GT(Replayed, 0);
}
