/*
 * Saves a class made at run time that implements an interface, then checks that its "@Interface"
 * line loads back and that damaged forms of that line are refused. SavePokeableClass writes the
 * file, returns its content as a string and unloads the package, so a later load has to read the
 * disk. The refusal test replaces the line in that string, corrects the body size in the header
 * and writes the result over the same file. Without the corrected size a load could fail for the
 * wrong reason.
 */
#include "MountedContentTest.h"
#include "Reflected/ScriptedTypes.h"

#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// A content folder of its own, mounted as "/StructsTest/".
	class PackageStructs : public FMountedContentTest
	{
	public:
		PackageStructs()
			: FMountedContentTest(TEXT("/StructsTest/"), TEXT("PackageStructsTestContent"))
		{
		}

	protected:
		// Removes a package and everything in it from memory, when it is loaded.
		static void Unload(const TCHAR* Name) { UnloadPackage(Name); }

		// Saves a run-time class implementing the pokeable interface and returns the file's text.
		std::string SavePokeableClass() const
		{
			UPackage* Package = CreatePackage(TEXT("/StructsTest/Poke"));
			UClass* Class = FScriptAssembler::CreateClass(Package, TEXT("Poke_C"), UObject::StaticClass());
			Class->SetFlags(EObjectFlags(RF_Public | RF_Standalone));
			Class->Interfaces.Add(FImplementedInterface{UScriptPokeable::StaticClass(), 0, true});
			FScriptAssembler::LinkClass(Class);
			const FString File = FPackageName::LongPackageNameToFilename(TEXT("/StructsTest/Poke"), TEXT(".uasset"));
			EXPECT_TRUE(UPackage::SavePackage(Package, Class, EObjectFlags(RF_Public | RF_Standalone), *File));
			TArray<uint8> Bytes;
			EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *File));
			// The class has to leave memory here, or the next load could be answered with the
			// object that was just saved.
			Unload(TEXT("/StructsTest/Poke"));
			return std::string(reinterpret_cast<const char*>(Bytes.GetData()), static_cast<size_t>(Bytes.Num()));
		}

		void WriteFile(const std::string& Text) const
		{
			TArray<uint8> Bytes;
			Bytes.Append(reinterpret_cast<const uint8*>(Text.data()), static_cast<int32>(Text.size()));
			ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *FPackageName::LongPackageNameToFilename(TEXT("/StructsTest/Poke"), TEXT(".uasset"))));
		}

	};

	uint32 ReadLe32(const std::string& Bytes, size_t At)
	{
		uint32 Value = 0;
		for (size_t Index = 0; Index < 4; ++Index)
		{
			// The inner cast to uint8 comes first because char may be signed: a byte F8 would
			// otherwise widen to FFFFFFF8 and overwrite the higher bytes of Value.
			Value |= static_cast<uint32>(static_cast<uint8>(Bytes[At + Index])) << (8 * Index);
		}
		return Value;
	}

	// The header ends with the body's size; an edited body keeps the header and gets its size.
	std::string WithBodySizeFixed(const std::string& Original, std::string Edited)
	{
		// Finds the size field by its value instead of a fixed offset: it is the first four bytes
		// that equal the number of bytes after them. In a file of 138 bytes with the field at 34,
		// that value is 138 - 34 - 4 = 100. The bound on At also keeps the unsigned subtraction
		// from wrapping.
		for (size_t At = 0; At + 4 <= Original.size() && At < 256; ++At)
		{
			if (ReadLe32(Original, At) == Original.size() - At - 4)
			{
				// The offset comes from Original, so Edited must have the same bytes up to the end
				// of this field; changes may only come after it.
				const uint32 Size = static_cast<uint32>(Edited.size() - At - 4);
				for (size_t Index = 0; Index < 4; ++Index)
				{
					Edited[At + Index] = static_cast<char>((Size >> (8 * Index)) & 0xFF);
				}
				return Edited;
			}
		}
		ADD_FAILURE() << "no body size in the header";
		return Edited;
	}

	const std::string InterfaceLine = "@Interface \"/Script/CoreUObjectTests.ScriptPokeable\" 0 1";
}

TEST_F(PackageStructs, InterfacesOfRunTimeClassesSurviveSaveAndLoad)
{
	const std::string Text = SavePokeableClass();
	// The added line break makes sure that nothing follows the flag on the saved line.
	ASSERT_NE(Text.find(InterfaceLine + "\n"), std::string::npos) << Text;

	ASSERT_NE(LoadPackage(nullptr, TEXT("/StructsTest/Poke"), LOAD_None), nullptr);
	UClass* Loaded = FindObject<UClass>(nullptr, TEXT("/StructsTest/Poke.Poke_C"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_TRUE(Loaded->ImplementsInterface(UScriptPokeable::StaticClass()));
	ASSERT_EQ(Loaded->Interfaces.Num(), 1);
	EXPECT_EQ(Loaded->Interfaces[0].PointerOffset, 0);
	EXPECT_TRUE(Loaded->Interfaces[0].bImplementedByK2);
	Unload(TEXT("/StructsTest/Poke"));
}

TEST_F(PackageStructs, RefusesMalformedInterfaceLines)
{
	const std::string Text = SavePokeableClass();
	const size_t At = Text.find(InterfaceLine);
	ASSERT_NE(At, std::string::npos);
	struct FCase
	{
		const char* Name;
		std::string Line;
	};
	// Each line differs from the valid one in a single respect. The offset 2147483648 is one more
	// than the largest int32.
	const FCase Cases[] = {
		{"unknown class", "@Interface \"/Script/CoreUObjectTests.NoSuchInterface\" 0 1"},
		{"not an interface", "@Interface \"/Script/CoreUObject.Object\" 0 1"},
		{"empty path", "@Interface \"\" 0 1"},
		{"negative offset", "@Interface \"/Script/CoreUObjectTests.ScriptPokeable\" -1 1"},
		{"offset too large", "@Interface \"/Script/CoreUObjectTests.ScriptPokeable\" 2147483648 1"},
		{"flag not 0 or 1", "@Interface \"/Script/CoreUObjectTests.ScriptPokeable\" 0 2"},
		{"missing flag", "@Interface \"/Script/CoreUObjectTests.ScriptPokeable\" 0"},
		{"trailing text", "@Interface \"/Script/CoreUObjectTests.ScriptPokeable\" 0 1 x"},
	};
	for (const FCase& Case : Cases)
	{
		WriteFile(WithBodySizeFixed(Text, Text.substr(0, At) + Case.Line + Text.substr(At + InterfaceLine.size())));
		FScopedLogCapture Log;
		EXPECT_EQ(LoadPackage(nullptr, TEXT("/StructsTest/Poke"), LOAD_None), nullptr) << Case.Name;
		// A null package alone would not show why the load failed, so some log message must also
		// quote the interface line.
		bool bNamed = false;
		for (const auto& Entry : Log.GetLines())
		{
			bNamed |= Entry.Message.Contains(TEXT("the type line \"@Interface"));
		}
		EXPECT_TRUE(bNamed) << Case.Name << (Log.GetLines().Num() ? Utf8(Log.GetLines()[0].Message) : std::string());
		// Clears anything a case left in memory, so that the next case starts from its own file.
		Unload(TEXT("/StructsTest/Poke"));
	}
}
