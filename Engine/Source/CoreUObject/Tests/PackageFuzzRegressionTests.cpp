#include "MountedContentTest.h"
#include "ReflectionTestTypes.h"
#include "TestDataFiles.h"

#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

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

	// The summary of a current file whose body size field holds BodySize, followed by Body.
	TArray<uint8> Summary(uint32 BodySize, const std::string& Body)
	{
		const uint8 Header[] = {0xC1, 0x83, 0x2A, 0x9E, 0xF8, 0xFF, 0xFF, 0xFF, 0x60, 0x03, 0x00, 0x00, 0x0A, 0x02, 0x00, 0x00, 0xEC, 0x03, 0x00, 0x00,
			0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00};
		TArray<uint8> Bytes(Header, UE_ARRAY_COUNT(Header));
		for (int32 Shift = 0; Shift < 32; Shift += 8)
		{
			Bytes.Add(static_cast<uint8>(BodySize >> Shift));
		}
		Bytes.Append(reinterpret_cast<const uint8*>(Body.data()), static_cast<int32>(Body.size()));
		return Bytes;
	}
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
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Summary(Case.BodySize, Body), *File())) << Case.Name;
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
// which stops the process on them.
TEST_F(PackageFuzzRegression, RefusesNamesLongerThanAnyName)
{
	const std::string Long(1100, 'N');
	const std::string Prefix = "TextPackage 1\nPackage \"/PkgFuzz/Input\"\n";
	struct FCase
	{
		const char* Name;
		std::string Body;
	};
	const FCase Cases[] = {
		{"property of a type", Prefix + "Object \"Input_C\" \"/Script/CoreUObject.Class\" 00000003\n@Super \"/Script/CoreUObject.Object\"\n@Property \"" + Long +
			"\" IntProperty 0000000000000000 1\nEnd\n"},
		{"object", Prefix + "Object \"" + Long + "\" \"/Script/CoreUObject.Object\" 00000003\nEnd\n"},
		{"dependency", Prefix + "Dependency \"/Game/" + Long + "\" Game\n"},
		{"class path", Prefix + "Object \"Input\" \"/Script/" + Long + "\" 00000003\nEnd\n"},
		{"value", Prefix + "Object \"Input\" \"/Script/CoreUObject.Object\" 00000003\n\t" + Long + "=1\nEnd\n"},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Summary(static_cast<uint32>(Case.Body.size()), Case.Body), *File())) << Case.Name;
		UPackage* Loaded = LoadPackage(nullptr, TEXT("/PkgFuzz/Input"), LOAD_Quiet);
		const bool bValueCase = std::string(Case.Name) == "value";
		EXPECT_EQ(Loaded != nullptr, bValueCase) << Case.Name << ": an unknown value is skipped, everything else refuses the file";
		if (Loaded)
		{
			TArray<UObject*> Inner;
			GetObjectsWithOuter(Loaded, Inner, true);
			for (UObject* Object : Inner)
			{
				Object->ClearFlags(RF_Standalone);
				Object->MarkAsGarbage();
			}
			Loaded->MarkAsGarbage();
			CollectGarbage();
		}
	}
}

// Files the fuzz target stopped the process with: each is refused with its reason.
TEST_F(PackageFuzzRegression, RefusesObjectsThatCannotBeMade)
{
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
		const std::string Input = std::string(TEST_DATA_DIR "/PackageFuzzRegressions/") + Case.File;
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
	TestDataFiles::ForEachFile(UTF8_TO_TCHAR(TEST_DATA_DIR "/PackageFuzzRegressions"), [this](const std::string& Name, const TArray<uint8>& Bytes)
	{
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *File()));
		EXPECT_EQ(LoadPackage(nullptr, TEXT("/PkgFuzz/Input"), LOAD_Quiet), nullptr) << Name;
	});
}
