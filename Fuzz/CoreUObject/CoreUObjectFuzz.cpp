// Readers of outside data in the object system. The first input byte picks one:
//  - 'P': the rest is a package file, loaded with LoadPackage from a mounted content folder and
//    then unloaded again. A load either fails or gives the package with its asset.
//  - 'H': the rest is the start of a package file, read as a package file summary. A read that
//    succeeds names the package tag, a readable legacy version and a body size that is not
//    negative, and stops inside the input.
//  - 'S': the rest is saved bytecode (its size, then expressions with references as paths),
//    loaded into a script function. A load that succeeds must save and load again to the same
//    bytecode, and running it on a test object must end (with script warnings at worst).
//  - anything else: the rest is UTF-8 text imported with ImportText_Direct into one property of a
//    test object (the byte picks the property). A successful import must return a position inside
//    the text, and the value must export and import again.
// With QUORVEL_FUZZ_WRITE_SEEDS=<folder> the target first writes seed inputs made from the test
// types to that folder.
#include "ReflectionTestTypes.h"

#include "FuzzPackages.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "Misc/Paths.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/Package.h"
#include "UObject/PackageFileSummary.h"
#include "UObject/ScriptAssembler.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace
{
	const TCHAR* const PackageName = TEXT("/FuzzPkg/Input");

	const TCHAR* const Properties[] = {TEXT("bFlag"), TEXT("Int8Value"), TEXT("IntValue"), TEXT("UInt64Value"), TEXT("FloatValue"),
		TEXT("DoubleValue"), TEXT("LegacyEnum"), TEXT("Color"), TEXT("NameValue"), TEXT("StringValue"), TEXT("TextValue"), TEXT("Inner"),
		TEXT("ObjectRef"), TEXT("ClassRef"), TEXT("SoftRef"), TEXT("IntArray"), TEXT("StructArray"), TEXT("StringSet"), TEXT("NameToInt"),
		TEXT("NamedObjects"), TEXT("FieldRef"), TEXT("OnChanged"), TEXT("OnSingle"), TEXT("LazyRef")};

	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	class FDiscard : public FOutputDevice
	{
	public:
		void Serialize(const TCHAR*, ELogVerbosity::Type, const FName&) override {}
	};

	// A content folder per process under the build tree, mounted as "/FuzzPkg/" and removed when
	// the process ends.
	struct FScratch
	{
		std::string Folder;
		std::string File;
		FString Content;

		FScratch()
		{
			std::random_device Random;
			Folder = std::string(QUORVEL_FUZZ_SCRATCH) + "/scratch-" + std::to_string(Random());
			std::filesystem::create_directories(Folder);
			File = Folder + "/Input.uasset";
			Content = FString(UTF8_TO_TCHAR((Folder + "/").c_str()));
			FPackageName::RegisterMountPoint(TEXT("/FuzzPkg/"), Content);
		}
		~FScratch()
		{
			std::error_code Ignored;
			std::filesystem::remove_all(Folder, Ignored);
		}
	};

	UTestObject* Target()
	{
		static UTestObject* Object = []
		{
			UTestObject* Made = NewObject<UTestObject>(CreatePackage(TEXT("/Game/FuzzImport")), TEXT("Target"));
			Made->AddToRoot();
			return Made;
		}();
		return Object;
	}

	// A rooted class made at run time with two script functions and one instance.
	struct FScriptTarget
	{
		UClass* Class = nullptr;
		UFunction* Loaded = nullptr;
		UFunction* Reloaded = nullptr;
		UTestObject* Object = nullptr;

		FScriptTarget()
		{
			Class = FScriptAssembler::CreateClass(CreatePackage(TEXT("/Game/FuzzScript")), TEXT("Fuzz_C"), UTestObject::StaticClass());
			FScriptAssembler::AddProperty<int32>(Class, TEXT("Extra"));
			FScriptAssembler::LinkClass(Class);
			Class->AddToRoot();
			Loaded = FScriptAssembler::CreateFunction(Class, TEXT("Loaded"));
			FScriptAssembler::AddProperty<int32>(Loaded, TEXT("Local"));
			FScriptAssembler::LinkFunction(Loaded);
			Reloaded = FScriptAssembler::CreateFunction(Class, TEXT("Reloaded"));
			Object = static_cast<UTestObject*>(NewObject<UObject>(Class->GetOutermost(), Class, TEXT("Object")));
			Object->AddToRoot();
		}
	};

	FScriptTarget& GetScriptTarget()
	{
		static FScriptTarget Target;
		return Target;
	}

	void WriteSeed(const std::string& Folder, const std::string& Name, char Mode, const TArray<uint8>& Bytes)
	{
		std::ofstream Out(Folder + "/" + Name, std::ios::binary | std::ios::trunc);
		Out.put(Mode);
		Out.write(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
	}

	void WriteSeeds(const std::string& Folder, FScratch& Scratch)
	{
		UPackage* Package = CreatePackage(PackageName);
		UTestObject* Asset = NewObject<UTestObject>(Package, TEXT("Input"), EObjectFlags(RF_Public | RF_Standalone));
		UTestObject* Inner = NewObject<UTestObject>(Asset, TEXT("Inner"));
		Asset->IntValue = 5;
		Asset->TextValue = FText::AsCultureInvariant(TEXT("Saved"));
		Asset->StaticArray[2] = 4;
		Asset->NameToInt.Add(TEXT("K"), 9);
		Asset->StringSet.Add(TEXT("x"));
		Asset->StructArray.Add(FTestInner{2, TEXT("two")});
		Asset->ObjectRef = Inner;
		Asset->LazyRef = Inner;
		Asset->Color = ETestColor::Blue;
		Asset->bFlag = true;
		Asset->FloatValue = 1.5f;
		Asset->NameValue = TEXT("Name_3");
		Asset->StringValue = TEXT("with \"quotes\"");
		Asset->Inner = FTestInner{7, TEXT("seven")};
		Asset->IntArray = {1, -2};
		Asset->SoftRef = TSoftObjectPtr<UObject>(FSoftObjectPath(TEXT("/Game/A.A")));
		Asset->ClassRef = UTestObject::StaticClass();
		Inner->StringValue = TEXT("inner value");
		Require(UPackage::SavePackage(Package, Asset, RF_Public, UTF8_TO_TCHAR(Scratch.File.c_str())));
		TArray<uint8> Bytes;
		Require(FFileHelper::LoadFileToArray(Bytes, UTF8_TO_TCHAR(Scratch.File.c_str())));
		WriteSeed(Folder, "package", 'P', Bytes);
		WriteSeed(Folder, "summary", 'H', Bytes);

		for (int32 Index = 0; Index < int32(UE_ARRAY_COUNT(Properties)); ++Index)
		{
			FProperty* Property = UTestObject::StaticClass()->FindPropertyByName(FName(Properties[Index]));
			Require(Property != nullptr);
			FString Text;
			Property->ExportText_InContainer(0, Text, Asset, nullptr, nullptr, PPF_None);
			if (Text.IsEmpty())
			{
				continue;
			}
			const FTCHARToUTF8 Utf8(*Text);
			TArray<uint8> TextBytes(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
			WriteSeed(Folder, "text-" + std::string(TCHAR_TO_UTF8(Properties[Index])), char(Index), TextBytes);
		}
		FuzzUnloadPackage(PackageName);

		// A package with a class made at run time, a function with bytecode and an instance.
		{
			UPackage* ClassPackage = CreatePackage(PackageName);
			UClass* Class = FScriptAssembler::CreateClass(ClassPackage, TEXT("Input_C"), UTestObject::StaticClass());
			Class->SetFlags(EObjectFlags(RF_Public | RF_Standalone));
			FProperty* Extra = FScriptAssembler::AddProperty<TArray<FString>>(Class, TEXT("Extra"));
			FScriptAssembler::LinkClass(Class);
			UFunction* Function = FScriptAssembler::CreateFunction(Class, TEXT("Run"));
			FProperty* Value = FScriptAssembler::AddProperty<int32>(Function, TEXT("Value"), CPF_Parm);
			FScriptAssembler::AddProperty<int32>(Function, TEXT("ReturnValue"), EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm));
			FScriptAssembler::LinkFunction(Function);
			FScriptAssembler A(Function);
			A.Let(Extra).Instance(Extra).ArrayConst(CastField<FArrayProperty>(Extra)->Inner, 1).StringConst(TEXT("x")).EndArrayConst();
			A.Return().Local(Value).EndOfScript();
			A.Finish();
			UObject* Instance = NewObject<UObject>(ClassPackage, Class, TEXT("Input"), EObjectFlags(RF_Public | RF_Standalone));
			Require(UPackage::SavePackage(ClassPackage, Instance, RF_Public, UTF8_TO_TCHAR(Scratch.File.c_str())));
			TArray<uint8> ClassBytes;
			Require(FFileHelper::LoadFileToArray(ClassBytes, UTF8_TO_TCHAR(Scratch.File.c_str())));
			WriteSeed(Folder, "package-class", 'P', ClassBytes);
			FuzzUnloadPackage(PackageName);
		}

		// Bytecode that reads and writes properties, calls a native and jumps, written for the
		// function that loads it, so its references resolve in every run.
		UFunction* Seed = GetScriptTarget().Loaded;
		FProperty* Local = Seed->FindPropertyByName(TEXT("Local"));
		FProperty* IntValue = UTestObject::StaticClass()->FindPropertyByName(TEXT("IntValue"));
		FScriptAssembler A(Seed);
		A.Let(Local).Local(Local).CallFinal(UTestObject::StaticClass()->FindFunctionByName(TEXT("AddNumbers"))).IntConst(2).Instance(IntValue).EndParms();
		A.JumpIfNot(TEXT("end")).BoolConst(true);
		A.Let(IntValue).Instance(IntValue).Local(Local).StringConst(TEXT("unused"));
		A.Label(TEXT("end")).Return().Nothing().EndOfScript();
		A.Finish();
		TArray<uint8> ScriptBytes;
		FMemoryWriter ScriptWriter(ScriptBytes, true);
		Require(SerializeScript(Seed, ScriptWriter));
		Seed->Script.Empty();
		WriteSeed(Folder, "script", 'S', ScriptBytes);
	}

	void FuzzPackage(FScratch& Scratch, const uint8_t* Data, size_t Size)
	{
		{
			std::ofstream Out(Scratch.File, std::ios::binary | std::ios::trunc);
			Out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
		}
		if (UPackage* Loaded = LoadPackage(nullptr, PackageName, LOAD_Quiet))
		{
			Require(Loaded->GetName() == PackageName);
		}
		FuzzUnloadPackage(PackageName);
	}

	void FuzzSummary(const uint8_t* Data, size_t Size)
	{
		const TArray<uint8> Bytes(Data, static_cast<int32>(Size));
		FMemoryReader Reader(Bytes);
		FPackageFileSummary Summary;
		Reader << Summary;
		if (Reader.IsError())
		{
			return;
		}
		Require(Summary.Tag == UE::CoreUObject::PackageFormat::PackageFileTag);
		Require(Summary.LegacyFileVersion < 0 && Summary.LegacyFileVersion >= FPackageFileSummary::OldestReadableLegacyVersion);
		Require(Summary.BodySize >= 0);
		Require(Reader.Tell() <= Bytes.Num());
	}

	void FuzzScript(const uint8_t* Data, size_t Size)
	{
		FScriptTarget& Target = GetScriptTarget();
		const TArray<uint8> Bytes(Data, static_cast<int32>(Size));
		Target.Loaded->Script.Empty();
		FMemoryReader Reader(Bytes, true);
		if (!SerializeScript(Target.Loaded, Reader))
		{
			return;
		}
		TArray<uint8> Saved;
		FMemoryWriter Writer(Saved, true);
		Require(SerializeScript(Target.Loaded, Writer));
		Target.Reloaded->Script.Empty();
		FMemoryReader Again(Saved, true);
		Require(SerializeScript(Target.Reloaded, Again));
		Require(Target.Reloaded->Script == Target.Loaded->Script);
		FOutputDeviceRedirector::SetConsoleMuted(true);
		Target.Object->ProcessEvent(Target.Loaded, nullptr);
		FOutputDeviceRedirector::SetConsoleMuted(false);
	}

	void FuzzImport(uint8_t Pick, const uint8_t* Data, size_t Size)
	{
		FProperty* Property = UTestObject::StaticClass()->FindPropertyByName(FName(Properties[Pick % UE_ARRAY_COUNT(Properties)]));
		Require(Property != nullptr);
		const FString Text(FUTF8ToTCHAR(reinterpret_cast<const ANSICHAR*>(Data), static_cast<int32>(Size)).Get());
		UTestObject* Object = Target();
		FDiscard Errors;
		const TCHAR* End = Property->ImportText_InContainer(*Text, Object, Object, PPF_None, &Errors);
		if (!End)
		{
			return;
		}
		Require(End >= *Text && End <= *Text + Text.Len());
		// The item text, written even for the zero value, which the delta export leaves out.
		FString Exported;
		Property->ExportTextItem(Exported, Property->ContainerPtrToValuePtr<void>(Object), nullptr, nullptr, PPF_None);
		Require(Property->ImportText_InContainer(*Exported, Object, Object, PPF_None, &Errors) != nullptr);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FScratch Scratch;
	static const bool bSeeded = []
	{
		if (const char* Folder = std::getenv("QUORVEL_FUZZ_WRITE_SEEDS"))
		{
			WriteSeeds(Folder, Scratch);
		}
		return true;
	}();
	(void)bSeeded;
	if (Size == 0)
	{
		return 0;
	}
	if (Data[0] == 'P')
	{
		FuzzPackage(Scratch, Data + 1, Size - 1);
	}
	else if (Data[0] == 'H')
	{
		FuzzSummary(Data + 1, Size - 1);
	}
	else if (Data[0] == 'S')
	{
		FuzzScript(Data + 1, Size - 1);
	}
	else
	{
		FuzzImport(Data[0], Data + 1, Size - 1);
	}
	return 0;
}
