/*
 * Tests package names and the path of objects through package files: saving, dependencies,
 * loading, and what is refused. Most of the fixture tests build objects in a package under
 * "/PkgTest/", save it, unload it and load it again, so that the values checked come from the file
 * and not from memory. Others write the text body by hand, with PackageFileBytes making the file's
 * bytes from it, to reach content that a save would not give. Packages and mount points are shared
 * by the process, so the tests unload or unregister what they made.
 */
#include "MountedContentTest.h"
#include "PackageFileBytes.h"
#include "ReflectionTestTypes.h"
#include "Reflected/ScriptedTypes.h"

#include "HAL/FileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/PackageFileContents.h"
#include "UObject/ScriptAssembler.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// A content folder of its own, mounted as "/PkgTest/".
	class PackageFile : public FMountedContentTest
	{
	public:
		PackageFile()
			: FMountedContentTest(TEXT("/PkgTest/"), TEXT("PackageTestContent"))
		{
		}

	protected:
		// Removes a package and everything in it from memory.
		static void Unload(const TCHAR* Name)
		{
			// A failed ASSERT returns from this helper only, and the calling test goes on with its
			// next line.
			ASSERT_TRUE(UnloadPackage(Name));
			ASSERT_EQ(FindPackage(nullptr, Name), nullptr);
		}
	};
}

TEST(PackageName, ValidatesNamesAgainstMountedRoots)
{
	struct FCase
	{
		const TCHAR* Name;
		bool bReadOnly;
		bool bValid;
	};
	// "/Script/Engine" is listed twice because the read-only argument decides it: it is a valid
	// name to read from but not one to write to.
	const FCase Cases[] = {
		{TEXT("/Game/Maps/Start"), false, true},
		{TEXT("/Engine/BasicShapes/Cube"), false, true},
		{TEXT("/Script/Engine"), false, false},
		{TEXT("/Script/Engine"), true, true},
		{TEXT("/Unmounted/Thing"), true, false},
		{TEXT("Game/NoSlash"), false, false},
		{TEXT("/Game/Has Space"), false, false},
		{TEXT("/Game/Dot.Asset"), false, false},
		{TEXT("/Game/"), false, false},
	};
	for (const FCase& Case : Cases)
	{
		FString Reason;
		EXPECT_EQ(FPackageName::IsValidLongPackageName(Case.Name, Case.bReadOnly, &Reason), Case.bValid) << Utf8(Case.Name);
		// The reason has to be filled in exactly when the name is refused.
		EXPECT_EQ(Reason.IsEmpty(), Case.bValid) << Utf8(Case.Name);
	}
	EXPECT_FALSE(FPackageName::MountPointExists(TEXT("/Extra/")));
	// The root "/Extra/" is replaced by the folder and the rest of the name is kept, so
	// "/Extra/Dir/Thing" becomes "/tmp/extra/Dir/Thing.uasset". The way back drops the extension,
	// which is why a ".umap" file gives the same kind of name.
	FPackageName::RegisterMountPoint(TEXT("/Extra/"), TEXT("/tmp/extra"));
	EXPECT_TRUE(FPackageName::IsValidLongPackageName(TEXT("/Extra/Thing")));
	EXPECT_EQ(Utf8(FPackageName::LongPackageNameToFilename(TEXT("/Extra/Dir/Thing"), FPackageName::GetAssetPackageExtension())), "/tmp/extra/Dir/Thing.uasset");
	FString Back;
	EXPECT_TRUE(FPackageName::TryConvertFilenameToLongPackageName(TEXT("/tmp/extra/Dir/Thing.umap"), Back));
	EXPECT_EQ(Utf8(Back), "/Extra/Dir/Thing");
	// Mount points outlive the test, so this one is removed again; the check after it shows that
	// the name was valid only through the mount.
	FPackageName::UnRegisterMountPoint(TEXT("/Extra/"), TEXT("/tmp/extra"));
	EXPECT_FALSE(FPackageName::IsValidLongPackageName(TEXT("/Extra/Thing")));

	EXPECT_EQ(Utf8(FPackageName::ObjectPathToPackageName(TEXT("/Game/A/B.B:Sub"))), "/Game/A/B");
	// The object name is the innermost part, so with a subobject after the colon it is "Sub" and
	// not "B".
	EXPECT_EQ(Utf8(FPackageName::ObjectPathToObjectName(TEXT("/Game/A/B.B:Sub"))), "Sub");
	EXPECT_EQ(Utf8(FPackageName::ExportTextPathToObjectPath(TEXT("Class'/Script/Engine.Actor'"))), "/Script/Engine.Actor");
	EXPECT_EQ(Utf8(FPackageName::GetShortName(TEXT("/Game/A/B"))), "B");
	EXPECT_EQ(Utf8(FPackageName::GetLongPackagePath(TEXT("/Game/A/B"))), "/Game/A");
}

TEST_F(PackageFile, SavingUnchangedContentGivesTheSameBytesAndHeader)
{
	UPackage* Package = CreatePackage(TEXT("/PkgTest/Same"));
	UTestObject* Asset = NewObject<UTestObject>(Package, TEXT("Same"), EObjectFlags(RF_Public | RF_Standalone));
	Asset->IntValue = 3;
	Asset->StringSet.Add(TEXT("x"));
	NewObject<UTestObject>(Asset, TEXT("Inner"))->NameValue = TEXT("Deep");
	// The transient object lies directly in the package, so only its flag can keep it out of the
	// file; its name is searched for at the end.
	NewObject<UTestObject>(Package, TEXT("Scratch"), RF_Transient);
	const FString File = FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Same"), FPackageName::GetAssetPackageExtension());

	int32 Saved = 0;
	FDelegateHandle Handle = UPackage::PackageSavedEvent.AddLambda([&Saved](const FString&, UPackage*) { ++Saved; });
	ASSERT_TRUE(UPackage::SavePackage(Package, Asset, EObjectFlags(RF_Public | RF_Standalone), *File));
	TArray<uint8> First;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(First, *File));
	ASSERT_TRUE(UPackage::SavePackage(Package, Asset, EObjectFlags(RF_Public | RF_Standalone), *File));
	// The handler holds a reference to the local Saved, so it has to be gone before that counter
	// leaves scope.
	UPackage::PackageSavedEvent.Remove(Handle);
	TArray<uint8> Second;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Second, *File));
	EXPECT_EQ(First, Second);
	EXPECT_EQ(Saved, 2);
	EXPECT_FALSE(Package->IsDirty());

	// Only the first 24 bytes are fixed here. The engine version, the changelist and the body size
	// come after them in the summary and are not compared.
	const uint8 Header[] = {0xC1, 0x83, 0x2A, 0x9E, 0xF8, 0xFF, 0xFF, 0xFF, 0x60, 0x03, 0x00, 0x00, 0x0A, 0x02, 0x00, 0x00, 0xEC, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
	// This must stop the test on a short file, because the loop reads First without checking its
	// length.
	ASSERT_GE(First.Num(), 24);
	for (int32 Index = 0; Index < 24; ++Index)
	{
		EXPECT_EQ(First[Index], Header[Index]) << "byte " << Index;
	}
	FString Text;
	FFileHelper::LoadFileToString(Text, *File);
	EXPECT_FALSE(Text.Contains(TEXT("Scratch"))) << "transient objects are not saved";
}

TEST_F(PackageFile, ReloadGivesNewObjectsWithTheSavedValuesAndResolvesOtherPackages)
{
	UPackage* OtherPackage = CreatePackage(TEXT("/PkgTest/Other"));
	UTestObject* Other = NewObject<UTestObject>(OtherPackage, TEXT("Other"), EObjectFlags(RF_Public | RF_Standalone));
	Other->IntValue = 77;
	ASSERT_TRUE(UPackage::SavePackage(OtherPackage, Other, RF_Public, *FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Other"), TEXT(".uasset"))));
	UPackage* EditorPackage = CreatePackage(TEXT("/PkgTest/EditorData"));
	UTestObject* EditorTarget = NewObject<UTestObject>(EditorPackage, TEXT("EditorData"), EObjectFlags(RF_Public | RF_Standalone));
	ASSERT_TRUE(UPackage::SavePackage(EditorPackage, EditorTarget, RF_Public, *FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/EditorData"), TEXT(".uasset"))));

	UPackage* Package = CreatePackage(TEXT("/PkgTest/Main"));
	UTestObject* Asset = NewObject<UTestObject>(Package, TEXT("Main"), EObjectFlags(RF_Public | RF_Standalone));
	UTestObject* Inner = NewObject<UTestObject>(Asset, TEXT("Inner"));
	UTestEditorOnly* EditorOnly = NewObject<UTestEditorOnly>(Asset, TEXT("EditorOnly"));
	Asset->IntValue = 5;
	Asset->TextValue = FText::AsCultureInvariant(TEXT("Saved"));
	Asset->StaticArray[2] = 4;
	Asset->NameToInt.Add(TEXT("K"), 9);
	Asset->ObjectRef = Inner;
	Asset->NamedObjects.Add(TEXT("other"), Other);
	Inner->StringValue = TEXT("inner value");
	// This is the only reference to the EditorData package, and it comes from an editor-only
	// object, so the dependency must be marked as editor data.
	EditorOnly->ObjectRef = EditorTarget;
	const FString File = FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Main"), TEXT(".uasset"));
	ASSERT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public, *File));

	TArray<TPair<FName, bool>> Dependencies;
	ASSERT_TRUE(UPackage::GetSavedDependencies(File, Dependencies));
	// The entries are compared by index, so the test also fixes their order, which here is by
	// name. The flag of a pair is true when only editor data needs the package.
	ASSERT_EQ(Dependencies.Num(), 3);
	EXPECT_EQ(Utf8(Dependencies[0].Key.ToString()), "/PkgTest/EditorData");
	EXPECT_TRUE(Dependencies[0].Value) << "only editor data refers to it";
	EXPECT_EQ(Utf8(Dependencies[1].Key.ToString()), "/PkgTest/Other");
	EXPECT_FALSE(Dependencies[1].Value);
	EXPECT_EQ(Utf8(Dependencies[2].Key.ToString()), "/Script/CoreUObjectTests") << "the script package of the objects' class";
	EXPECT_FALSE(Dependencies[2].Value);

	// A weak pointer does not keep the asset alive. That it is stale after the unloading proves
	// that the old objects were collected and that Loaded is a new one.
	TWeakObjectPtr<UTestObject> OldAsset(Asset);
	// Main refers to Other, so it is unloaded first. With both out of memory, the value 77 checked
	// below can only come from Other's file, which nothing here loads by name.
	Unload(TEXT("/PkgTest/Main"));
	Unload(TEXT("/PkgTest/Other"));
	EXPECT_TRUE(OldAsset.IsStale());

	UTestObject* Loaded = LoadObject<UTestObject>(nullptr, TEXT("/PkgTest/Main.Main"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_TRUE(Loaded->HasAllFlags(EObjectFlags(RF_Public | RF_Standalone | RF_WasLoaded)));
	EXPECT_EQ(Loaded->IntValue, 5);
	EXPECT_EQ(Utf8(Loaded->TextValue.ToString()), "Saved");
	EXPECT_EQ(Loaded->StaticArray[2], 4);
	EXPECT_EQ(Loaded->NameToInt.FindRef(TEXT("K")), 9);
	ASSERT_NE(Loaded->ObjectRef, nullptr);
	// The outer shows that the reference leads to the Inner made by this load, inside the new
	// asset.
	EXPECT_EQ(Loaded->ObjectRef->GetOuter(), Loaded);
	EXPECT_EQ(Utf8(static_cast<UTestObject*>(Loaded->ObjectRef)->StringValue), "inner value");
	UObject* LoadedOther = Loaded->NamedObjects.FindRef(TEXT("other"));
	ASSERT_NE(LoadedOther, nullptr) << "a reference to another package loads that package";
	EXPECT_EQ(static_cast<UTestObject*>(LoadedOther)->IntValue, 77);
	EXPECT_FALSE(Loaded->GetOutermost()->IsDirty());
}

// A script package is a dependency like any other package: of an object's native class, and of
// a reference to a native type. Loading leaves it to its module: one this process does not have
// is not looked for on disk.
TEST_F(PackageFile, ScriptPackagesAreDependenciesThatLoadingLeavesToTheirModules)
{
	UPackage* Package = CreatePackage(TEXT("/PkgTest/Scripted"));
	UTestObject* Asset = NewObject<UTestObject>(Package, TEXT("Scripted"), EObjectFlags(RF_Public | RF_Standalone));
	Asset->ClassRef = UTestAbstract::StaticClass();
	// UObject's class lies in "/Script/CoreUObject", and only this editor-only object refers to
	// it, so that package becomes an editor dependency. "/Script/CoreUObjectTests" is needed by
	// the asset's own class as well and stays a game dependency.
	NewObject<UTestEditorOnly>(Asset, TEXT("EditorData"))->ObjectRef = UObject::StaticClass();
	const FString File = FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Scripted"), TEXT(".uasset"));
	ASSERT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public, *File));
	TArray<TPair<FName, bool>> Dependencies;
	ASSERT_TRUE(UPackage::GetSavedDependencies(File, Dependencies));
	ASSERT_EQ(Dependencies.Num(), 2);
	EXPECT_EQ(Utf8(Dependencies[0].Key.ToString()), "/Script/CoreUObject");
	EXPECT_TRUE(Dependencies[0].Value) << "only editor data refers to it";
	EXPECT_EQ(Utf8(Dependencies[1].Key.ToString()), "/Script/CoreUObjectTests");
	EXPECT_FALSE(Dependencies[1].Value);
	Unload(TEXT("/PkgTest/Scripted"));

	// This body declares a script package that no module provides. The load must still give the
	// object and log nothing under LogPackageFile, since a search for the package on disk would
	// fail and could be reported there.
	const std::string Body = "TextPackage 1\nPackage \"/PkgTest/Scripted\"\nDependency \"/Script/NoSuchModule\" Game\n"
		"Object \"Scripted\" \"/Script/CoreUObjectTests.TestObject\" 00000003\nEnd\n";
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes(Body), *File));
	FScopedLogCapture Capture;
	EXPECT_NE(LoadObject<UTestObject>(nullptr, TEXT("/PkgTest/Scripted.Scripted")), nullptr);
	EXPECT_EQ(Capture.GetMessages(FName(TEXT("LogPackageFile"))).Num(), 0) << Utf8(FString::Join(Capture.GetMessages(FName(TEXT("LogPackageFile"))), TEXT(" | ")));
	Unload(TEXT("/PkgTest/Scripted"));
}

TEST_F(PackageFile, RefusesNewerFilesMissingFilesAndInjectedFailures)
{
	UPackage* Package = CreatePackage(TEXT("/PkgTest/Newer"));
	UTestObject* Asset = NewObject<UTestObject>(Package, TEXT("Newer"), EObjectFlags(RF_Public | RF_Standalone));
	const FString File = FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Newer"), TEXT(".uasset"));
	ASSERT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public, *File));
	TArray<uint8> Bytes;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *File));
	// Byte 12 is the low byte of the engine-4 version, after the tag, the legacy version and the
	// engine-3 version of four bytes each. Changing it alone gives NewerUE4Version only while the
	// upper three bytes of both versions are the same.
	Bytes[12] = static_cast<uint8>(UE::CoreUObject::PackageFormat::NewerUE4Version & 0xFF);
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *File));
	Unload(TEXT("/PkgTest/Newer"));
	EXPECT_EQ(LoadPackage(nullptr, TEXT("/PkgTest/Newer"), LOAD_Quiet), nullptr);
	EXPECT_EQ(LoadPackage(nullptr, TEXT("/PkgTest/Missing"), LOAD_Quiet), nullptr);
	EXPECT_EQ(LoadObject<UTestObject>(nullptr, TEXT("/PkgTest/Missing.Missing"), nullptr, LOAD_Quiet), nullptr);

	// Collects the error texts of a save, so that the test can count them as well as compare them.
	class FErrors : public FOutputDevice
	{
	public:
		void Serialize(const TCHAR* Message, ELogVerbosity::Type, const FName&) override { Lines.Add(FString(Message)); }
		TArray<FString> Lines;
	} Errors;
	UPackage* Failing = CreatePackage(TEXT("/PkgTest/Failing"));
	UTestObject* FailingAsset = NewObject<UTestObject>(Failing, TEXT("Failing"), RF_Public);
	// The failure is set for a package name and stays until it is switched off, so the second call
	// must follow before anything else saves that package.
	UPackage::SetSaveFailureForTesting(Failing->GetFName(), true);
	EXPECT_FALSE(UPackage::SavePackage(Failing, FailingAsset, RF_Public, *FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Failing"), TEXT(".uasset")), &Errors));
	UPackage::SetSaveFailureForTesting(Failing->GetFName(), false);
	ASSERT_EQ(Errors.Lines.Num(), 1);
	EXPECT_EQ(Utf8(Errors.Lines[0]), "Saving /PkgTest/Failing failed");
	// The injected failure is off by now, so this save has to fail without it. The count of 1
	// comes from the save before.
	EXPECT_FALSE(UPackage::SavePackage(Failing, FailingAsset, RF_Standalone, TEXT("/unused"), &Errors, nullptr, false, true, SAVE_NoError));
	EXPECT_EQ(Errors.Lines.Num(), 1) << "no error text with SAVE_NoError";
}

TEST_F(PackageFile, EveryPropertyKindSurvivesSaveAndLoad)
{
	UPackage* TargetPackage = CreatePackage(TEXT("/PkgTest/KindsTarget"));
	// The target is never written to a file, so after the load its references can only be resolved
	// in memory. The root set keeps its package through the collection that comes with unloading
	// Kinds.
	TargetPackage->AddToRoot();
	UTestObject* Target = NewObject<UTestObject>(TargetPackage, TEXT("KindsTarget"), EObjectFlags(RF_Public | RF_Standalone));
	UPackage* Package = CreatePackage(TEXT("/PkgTest/Kinds"));
	UTestObject* Asset = NewObject<UTestObject>(Package, TEXT("Kinds"), EObjectFlags(RF_Public | RF_Standalone));
	Asset->bFlag = true;
	Asset->Int8Value = -8;
	Asset->Int16Value = -16;
	Asset->Int64Value = -9000000000ll;
	Asset->ByteValue = 200;
	// Several of these values show a conversion through a type that is too small. 65535 is the
	// largest uint16, 4000000000 does not fit in an int32, 18000000000000000000 does not fit in an
	// int64, and 1e-300 would become 0 as a float.
	Asset->UInt16Value = 65535;
	Asset->UInt32Value = 4000000000u;
	Asset->UInt64Value = 18000000000000000000ull;
	Asset->FloatValue = 0.1f;
	Asset->DoubleValue = 1e-300;
	Asset->LegacyEnum = Legacy_B;
	Asset->Color = ETestColor::Green;
	Asset->NameValue = TEXT("Name With Space");
	Asset->StringValue = TEXT("line\nbreak \"quoted\"");
	Asset->TextValue = FText::AsLocalizable_Advanced(TEXT("Ns"), TEXT("Key"), TEXT("Localized"));
	Asset->Inner = FTestInner{4, TEXT("inner")};
	Asset->ObjectRef = Target;
	Asset->ClassRef = UTestDerived::StaticClass();
	Asset->WeakRef = Target;
	Asset->LazyRef = Target;
	// The path names nothing that exists, as a soft reference must keep its text without finding
	// the object.
	Asset->SoftRef = FSoftObjectPath(TEXT("/Game/Nowhere.Thing:Sub"));
	Asset->SoftClassRef = FSoftObjectPath(TEXT("/Script/CoreUObjectTests.TestDerived"));
	Asset->IntArray = {1, 2, 3};
	Asset->StructArray.Add(FTestInner{1, TEXT("a")});
	Asset->StringSet.Add(TEXT("s"));
	Asset->NameToInt.Add(TEXT("N"), 1);
	Asset->NamedObjects.Add(TEXT("t"), Target);
	Asset->StaticArray[0] = 5;
	Asset->FieldRef = TFieldPath<FProperty>(UTestObject::StaticClass()->FindPropertyByName(TEXT("Color")));
	FScriptDelegate Delegate;
	Delegate.BindUFunction(Target, TEXT("Receive"));
	Asset->OnChanged.Add(Delegate);
	Asset->OnSingle = Delegate;

	// The values are kept as exported text by property name, because the original object is gone
	// when the loaded one is compared. One loop over the reflected properties then covers each
	// kind without a check of its own.
	TMap<FString, FString> Before;
	for (TFieldIterator<FProperty> It(UTestObject::StaticClass()); It; ++It)
	{
		FString Text;
		// Only element 0 of a static array is exported, which is why the test sets StaticArray[0].
		It->ExportText_InContainer(0, Text, Asset, Asset, nullptr, PPF_None);
		Before.Add(It->GetName(), Text);
	}
	ASSERT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public, *FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Kinds"), TEXT(".uasset"))));
	Unload(TEXT("/PkgTest/Kinds"));
	UTestObject* Loaded = LoadObject<UTestObject>(nullptr, TEXT("/PkgTest/Kinds.Kinds"));
	ASSERT_NE(Loaded, nullptr);
	for (TFieldIterator<FProperty> It(UTestObject::StaticClass()); It; ++It)
	{
		FString Text;
		It->ExportText_InContainer(0, Text, Loaded, Loaded, nullptr, PPF_None);
		// FindRef gives an empty string for an unknown name. Both loops go over the same native
		// class, so each name looked up here was added before.
		EXPECT_EQ(Utf8(Text), Utf8(Before.FindRef(It->GetName()))) << Utf8(It->GetName());
	}
	TargetPackage->RemoveFromRoot();
}

// The base class is a lower limit: TestDerived is accepted where TestObject is asked for, but
// TestObject is refused where TestDerived is. The path may also be given in the quoted export form
// with the class in front.
TEST(LoadObject, ClassesMustDeriveFromTheBase)
{
	EXPECT_EQ(StaticLoadClass(UTestObject::StaticClass(), nullptr, TEXT("/Script/CoreUObjectTests.TestDerived")), UTestDerived::StaticClass());
	EXPECT_EQ(StaticLoadClass(UTestDerived::StaticClass(), nullptr, TEXT("/Script/CoreUObjectTests.TestObject")), nullptr);
	EXPECT_EQ(StaticLoadClass(UObject::StaticClass(), nullptr, TEXT("Class'/Script/CoreUObjectTests.TestObject'")), UTestObject::StaticClass());
	EXPECT_EQ(LoadObject<UTestObject>(nullptr, TEXT("/Script/CoreUObjectTests.Missing"), nullptr, LOAD_Quiet), nullptr);
}

TEST_F(PackageFile, RunTimeClassesSurviveSaveCollectionAndLoadWithWorkingBytecode)
{
	const EPropertyFlags ReturnFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm);
	const EPropertyFlags OutFlags = EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReferenceParm);
	UPackage* Package = CreatePackage(TEXT("/PkgTest/Scripted"));
	UClass* Class = FScriptAssembler::CreateClass(Package, TEXT("Scripted_C"), UScriptHost::StaticClass());
	Class->SetFlags(EObjectFlags(RF_Public | RF_Standalone));
	FProperty* Bonus = FScriptAssembler::AddProperty<int32>(Class, TEXT("Bonus"), CPF_Edit);
	FScriptAssembler::AddProperty<TMap<FName, TArray<UScriptHost*>>>(Class, TEXT("Groups"));
	FScriptAssembler::LinkClass(Class);
	FProperty* Counter = UScriptHost::StaticClass()->FindPropertyByName(TEXT("Counter"));

	// Compute(Input, out Previous) -> int: Bonus = Input; return AddToCounter(Input + 0, Previous).
	UFunction* Compute = FScriptAssembler::CreateFunction(Class, TEXT("Compute"));
	FProperty* Input = FScriptAssembler::AddProperty<int32>(Compute, TEXT("Input"), CPF_Parm);
	FProperty* Previous = FScriptAssembler::AddProperty<int32>(Compute, TEXT("Previous"), OutFlags);
	FScriptAssembler::AddProperty<int32>(Compute, TEXT("ReturnValue"), ReturnFlags);
	// SelfCopy has no CPF_Parm flag, so it is a local variable. That is why NumParms must be 3
	// later, and why the Parms struct has no field for it.
	FProperty* Self = FScriptAssembler::AddProperty<UObject*>(Compute, TEXT("SelfCopy"));
	FScriptAssembler::LinkFunction(Compute);
	FScriptAssembler A(Compute);
	// A Let takes the property first, then the expression to write to, then the expression that
	// gives the value.
	A.Let(Bonus).Instance(Bonus).Local(Input);
	// The cast puts a reference to the run-time class itself into the bytecode. The saved script
	// therefore has to find the class again that is loaded from the same file.
	A.LetObj().Local(Self).DynamicCast(Class).Self();
	// LocalOut passes Previous so that the callee can write to it, and EndParms closes the
	// argument list of the call.
	A.Return().CallFinal(UScriptHost::StaticClass()->FindFunctionByName(TEXT("AddToCounter"))).Local(Input).LocalOut(Previous).EndParms();
	A.EndOfScript();
	A.Finish();
	// The native event Greet, overridden: returns the name it is given.
	UFunction* Greet = FScriptAssembler::CreateOverride(Class, UScriptHost::StaticClass()->FindFunctionByName(TEXT("Greet")));
	FProperty* Name = FScriptAssembler::AddProperty<FString>(Greet, TEXT("Name"), EPropertyFlags(CPF_Parm | CPF_ConstParm));
	FScriptAssembler::AddProperty<FString>(Greet, TEXT("ReturnValue"), ReturnFlags);
	FScriptAssembler::LinkFunction(Greet);
	FScriptAssembler G(Greet);
	// The override also sets Counter to 11. The test checks this trace at the end, since the
	// returned name alone would not show that the script ran.
	G.Let(Counter).Instance(Counter).IntConst(11).Return().Local(Name).EndOfScript();
	G.Finish();

	*Bonus->ContainerPtrToValuePtr<int32>(Class->GetDefaultObject()) = 7;
	// The instance gets a Bonus of 3 while the class default is 7 and the script writes 5, so each
	// check below can tell which of the three it reads.
	UScriptHost* Instance = NewObject<UScriptHost>(Package, Class, TEXT("Instance"), EObjectFlags(RF_Public | RF_Standalone));
	*Bonus->ContainerPtrToValuePtr<int32>(Instance) = 3;
	Instance->Label = TEXT("saved");

	const FString File = FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Scripted"), TEXT(".uasset"));
	ASSERT_TRUE(UPackage::SavePackage(Package, Instance, EObjectFlags(RF_Public | RF_Standalone), *File));
	TArray<uint8> First;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(First, *File));
	TWeakObjectPtr<UClass> WeakClass(Class);
	// The offset is copied as a number because Bonus goes away with its class in the unloading
	// below.
	const int32 BonusOffset = Bonus->GetOffset_ForInternal();
	Unload(TEXT("/PkgTest/Scripted"));
	ASSERT_TRUE(WeakClass.IsStale()) << "the class was collected";

	ASSERT_NE(LoadPackage(nullptr, TEXT("/PkgTest/Scripted"), LOAD_None), nullptr);
	UClass* Loaded = FindObject<UClass>(nullptr, TEXT("/PkgTest/Scripted.Scripted_C"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_TRUE(Loaded->IsChildOf(UScriptHost::StaticClass()));
	EXPECT_TRUE(Loaded->HasAnyClassFlags(CLASS_CompiledFromBlueprint));
	FProperty* LoadedBonus = Loaded->FindPropertyByName(TEXT("Bonus"));
	ASSERT_NE(LoadedBonus, nullptr);
	EXPECT_EQ(LoadedBonus->GetOffset_ForInternal(), BonusOffset);
	EXPECT_EQ(Utf8(Loaded->FindPropertyByName(TEXT("Groups"))->GetCPPType()), "TMap");
	EXPECT_EQ(*LoadedBonus->ContainerPtrToValuePtr<int32>(Loaded->GetDefaultObject()), 7) << "the class default object came back";
	UScriptHost* LoadedInstance = FindObject<UScriptHost>(nullptr, TEXT("/PkgTest/Scripted.Instance"));
	ASSERT_NE(LoadedInstance, nullptr);
	EXPECT_EQ(LoadedInstance->GetClass(), Loaded);
	EXPECT_EQ(*LoadedBonus->ContainerPtrToValuePtr<int32>(LoadedInstance), 3);
	EXPECT_EQ(Utf8(LoadedInstance->Label), "saved");

	// The copy gets another extension so that it does not replace the first file. It has to be
	// saved before the function runs, because that changes Bonus and Counter and the bytes would
	// no longer match.
	const FString Again = FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Scripted"), TEXT(".copy"));
	ASSERT_TRUE(UPackage::SavePackage(FindPackage(nullptr, TEXT("/PkgTest/Scripted")), LoadedInstance, EObjectFlags(RF_Public | RF_Standalone), *Again));
	TArray<uint8> Second;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Second, *Again));
	EXPECT_EQ(Second, First) << "saving the loaded package gives the same bytes";

	UFunction* LoadedCompute = Loaded->FindFunctionByName(TEXT("Compute"), EIncludeSuperFlag::ExcludeSuper);
	ASSERT_NE(LoadedCompute, nullptr);
	EXPECT_EQ(LoadedCompute->NumParms, 3);
	// ProcessEvent reads and writes this memory as the function's parameters. The fields must keep
	// the order and the types in which Compute's parameters were added: Input, Previous, then the
	// return value.
	struct
	{
		int32 Input = 5;
		int32 Previous = -1;
		int32 ReturnValue = -1;
	} Parms;
	// From a Counter of 10 and an Input of 5, Previous must become 10 and the return value 15. The
	// starting values of -1 show whether the call wrote them at all.
	LoadedInstance->Counter = 10;
	FScopedLogCapture Capture;
	LoadedInstance->ProcessEvent(LoadedCompute, &Parms);
	EXPECT_EQ(Capture.GetMessages(FName(TEXT("LogScript"))).Num(), 0);
	EXPECT_EQ(Parms.ReturnValue, 15);
	EXPECT_EQ(Parms.Previous, 10);
	EXPECT_EQ(*LoadedBonus->ContainerPtrToValuePtr<int32>(LoadedInstance), 5) << "the bytecode writes the loaded class's property";
	EXPECT_EQ(Utf8(LoadedInstance->Greet(TEXT("Ann"))), "Ann") << "the override of the native event runs";
	EXPECT_EQ(LoadedInstance->Counter, 11);

	Unload(TEXT("/PkgTest/Scripted"));
}

TEST_F(PackageFile, ObjectTextImportLoadsAMountedPackageNotYetLoaded)
{
	{
		UPackage* Package = CreatePackage(TEXT("/PkgTest/Referenced"));
		UTestObject* Asset = NewObject<UTestObject>(Package, TEXT("Referenced"), EObjectFlags(RF_Public | RF_Standalone));
		Asset->IntValue = 12;
		ASSERT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public, *FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Referenced"), TEXT(".uasset"))));
	}
	Unload(TEXT("/PkgTest/Referenced"));

	UTestObject* Holder = NewObject<UTestObject>();
	// Unloading a package collects garbage, and nothing else refers to the holder, so it is rooted
	// for the whole loop.
	Holder->AddToRoot();
	FProperty* ObjectRef = UTestObject::StaticClass()->FindPropertyByName(TEXT("ObjectRef"));
	// Both the plain path and the form with the class name in front must load the package. Each
	// pass starts with the package out of memory.
	for (const TCHAR* Text : {TEXT("/PkgTest/Referenced.Referenced"), TEXT("TestObject'/PkgTest/Referenced.Referenced'")})
	{
		Holder->ObjectRef = nullptr;
		ASSERT_NE(ObjectRef->ImportText_InContainer(Text, Holder, Holder, PPF_None), nullptr) << Utf8(Text);
		UTestObject* Loaded = static_cast<UTestObject*>(Holder->ObjectRef);
		ASSERT_NE(Loaded, nullptr) << Utf8(Text);
		ASSERT_TRUE(Loaded->IsA(UTestObject::StaticClass()));
		EXPECT_EQ(Loaded->IntValue, 12);
		EXPECT_NE(FindPackage(nullptr, TEXT("/PkgTest/Referenced")), nullptr);
		// The reference is cleared before the unload, so that the rooted holder does not refer to
		// an asset that has to be collected.
		Holder->ObjectRef = nullptr;
		Unload(TEXT("/PkgTest/Referenced"));
	}
	// A package that is not there still refuses the text.
	FScopedLogCapture Quiet;
	// Unlike the passes above, the import must return null here, as there is no file to load the
	// object from.
	EXPECT_EQ(ObjectRef->ImportText_InContainer(TEXT("/PkgTest/Absent.Absent"), Holder, Holder, PPF_None), nullptr);
	Holder->RemoveFromRoot();
}

// A property's object reference read through the name-and-path proxy loads the package of a
// missing object only when the proxy was made to; otherwise only memory is searched and the
// reference reads as None, whether it stands alone or in a map.
TEST_F(PackageFile, AProxyArchiveLoadsAMissingReferencedObjectOnlyWhenAskedTo)
{
	TArray<uint8> Bytes;
	{
		UPackage* Package = CreatePackage(TEXT("/PkgTest/ProxyReferenced"));
		UTestObject* Asset = NewObject<UTestObject>(Package, TEXT("ProxyReferenced"), EObjectFlags(RF_Public | RF_Standalone));
		Asset->IntValue = 12;
		ASSERT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public, *FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/ProxyReferenced"), TEXT(".uasset"))));
		UTestObject* Source = NewObject<UTestObject>();
		Source->ObjectRef = Asset;
		Source->NamedObjects.Add(TEXT("held"), Asset);
		FMemoryWriter Writer(Bytes, true);
		// The proxy writes names and object references as strings, so the bytes still make sense
		// after the referenced object has left memory.
		FObjectAndNameAsStringProxyArchive Proxy(Writer, false);
		Source->Serialize(Proxy);
		ASSERT_FALSE(Proxy.IsError());
		// Source may still be in memory when the package is unloaded, so it gives up both
		// references to the asset first.
		Source->ObjectRef = nullptr;
		Source->NamedObjects.Reset();
	}
	Unload(TEXT("/PkgTest/ProxyReferenced"));

	// The pass without loading must come first. The other one brings the package into memory,
	// where a search without loading would then find the object.
	for (const bool bLoadIfFindFails : {false, true})
	{
		UTestObject* Holder = NewObject<UTestObject>();
		Holder->AddToRoot();
		FMemoryReader Reader(Bytes, true);
		FObjectAndNameAsStringProxyArchive Proxy(Reader, bLoadIfFindFails);
		Holder->Serialize(Proxy);
		EXPECT_FALSE(Proxy.IsError()) << bLoadIfFindFails;
		// A reference that is not found must still be read to its end: the archive has no error,
		// all bytes are used, and the map keeps its key with a null value.
		EXPECT_EQ(Reader.Tell(), Bytes.Num()) << bLoadIfFindFails;
		ASSERT_TRUE(Holder->NamedObjects.Contains(TEXT("held"))) << bLoadIfFindFails;
		if (bLoadIfFindFails)
		{
			ASSERT_NE(Holder->ObjectRef, nullptr);
			EXPECT_EQ(static_cast<UTestObject*>(Holder->ObjectRef)->IntValue, 12);
			// The single reference and the one in the map must lead to the same object and not to
			// two loaded copies.
			EXPECT_EQ(Holder->NamedObjects[TEXT("held")], Holder->ObjectRef);
		}
		else
		{
			EXPECT_EQ(FindPackage(nullptr, TEXT("/PkgTest/ProxyReferenced")), nullptr) << "the package stays unloaded";
			EXPECT_EQ(Holder->ObjectRef, nullptr);
			EXPECT_EQ(Holder->NamedObjects[TEXT("held")], nullptr);
		}
		Holder->ObjectRef = nullptr;
		Holder->NamedObjects.Reset();
		Holder->RemoveFromRoot();
	}
	// The pass that loads leaves the package in memory, so it is removed here.
	Unload(TEXT("/PkgTest/ProxyReferenced"));
}

// Soft, lazy and weak references name the packages they point into as soft dependencies, which
// the package does not load first. A lazy reference counts by its path while its object is not in
// memory; a package referred to hard by game data is a plain dependency only, while a hard
// reference from editor data leaves the game data's soft one standing.
TEST_F(PackageFile, SoftReferencesAreSoftDependenciesThatLoadNothing)
{
	// The lambda returns the asset, so it uses EXPECT; an ASSERT would need a function that
	// returns nothing.
	const auto SaveAsset = [](const TCHAR* Name) {
		UPackage* Package = CreatePackage(Name);
		UTestObject* Asset = NewObject<UTestObject>(Package, FName(*FPackageName::GetShortName(Name)), EObjectFlags(RF_Public | RF_Standalone));
		EXPECT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public, *FPackageName::LongPackageNameToFilename(Name, TEXT(".uasset"))));
		return Asset;
	};
	UTestObject* Lazy = SaveAsset(TEXT("/PkgTest/LazyTarget"));
	UTestObject* Weak = SaveAsset(TEXT("/PkgTest/WeakTarget"));
	UTestObject* Both = SaveAsset(TEXT("/PkgTest/BothTarget"));
	SaveAsset(TEXT("/PkgTest/SoftTarget"));
	Unload(TEXT("/PkgTest/SoftTarget"));

	UPackage* Package = CreatePackage(TEXT("/PkgTest/Softly"));
	UTestObject* Asset = NewObject<UTestObject>(Package, TEXT("Softly"), EObjectFlags(RF_Public | RF_Standalone));
	Asset->SoftRef = TSoftObjectPtr<UObject>(FSoftObjectPath(TEXT("/PkgTest/SoftTarget.SoftTarget")));
	Asset->LazyRef = Lazy;
	Asset->WeakRef = Weak;
	// BothTarget is referred to hard here and softly in the next line, both from game data, so it
	// must be listed as a hard dependency only.
	Asset->ObjectRef = Both;
	Asset->SoftClassRef = TSoftClassPtr<UObject>(FSoftObjectPath(TEXT("/PkgTest/BothTarget.BothTarget")));
	// Unloaded after the reference was set but before the save, so that the save has only the path
	// of the lazy reference to go by.
	Unload(TEXT("/PkgTest/LazyTarget"));
	// WeakTarget now has a weak reference from game data and a hard one from editor data. It must
	// therefore appear in both lists, as editor in the hard one and as game in the soft one.
	NewObject<UTestEditorOnly>(Asset, TEXT("EditorData"))->ObjectRef = Weak;
	const FString File = FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Softly"), TEXT(".uasset"));
	ASSERT_TRUE(UPackage::SavePackage(Package, Asset, RF_Public, *File));

	FString Name;
	TArray<UE::CoreUObject::PackageFile::FPackageFileObject> Objects;
	TArray<TPair<FName, bool>> Hard;
	TArray<TPair<FName, bool>> Soft;
	FString Error;
	ASSERT_TRUE(UE::CoreUObject::PackageFile::ReadPackageFileContents(File, Name, Objects, Hard, Soft, Error)) << Utf8(Error);
	// Turns a list into one string such as "/PkgTest/SoftTarget game; ", so that a single
	// comparison covers the names, the flags, the order and the number of entries.
	const auto Names = [](const TArray<TPair<FName, bool>>& Edges) {
		std::string Text;
		for (const TPair<FName, bool>& Edge : Edges)
		{
			Text += Utf8(Edge.Key.ToString()) + (Edge.Value ? " editor; " : " game; ");
		}
		return Text;
	};
	EXPECT_EQ(Names(Hard), "/PkgTest/BothTarget game; /PkgTest/WeakTarget editor; /Script/CoreUObjectTests game; ");
	EXPECT_EQ(Names(Soft), "/PkgTest/LazyTarget game; /PkgTest/SoftTarget game; /PkgTest/WeakTarget game; ");

	Unload(TEXT("/PkgTest/Softly"));
	ASSERT_NE(LoadObject<UTestObject>(nullptr, TEXT("/PkgTest/Softly.Softly")), nullptr);
	EXPECT_EQ(FindPackage(nullptr, TEXT("/PkgTest/SoftTarget")), nullptr) << "a soft dependency is not loaded with the package";
	EXPECT_EQ(FindPackage(nullptr, TEXT("/PkgTest/LazyTarget")), nullptr) << "a lazy dependency is not loaded with the package";
	// SoftTarget and LazyTarget are not in this list, as they were unloaded before the save and
	// the load must not have brought them back.
	for (const TCHAR* Made : {TEXT("/PkgTest/Softly"), TEXT("/PkgTest/WeakTarget"), TEXT("/PkgTest/BothTarget")})
	{
		Unload(Made);
	}
}

TEST_F(PackageFile, ExternalObjectsAreMadeOnlyInsideADeclaredContentDependency)
{
	// The host stays in memory through all cases, since the objects are made inside its asset and
	// their outer is compared with this pointer.
	UPackage* Host = CreatePackage(TEXT("/PkgTest/Host"));
	UTestObject* HostAsset = NewObject<UTestObject>(Host, TEXT("Host"), EObjectFlags(RF_Public | RF_Standalone));
	ASSERT_TRUE(UPackage::SavePackage(Host, HostAsset, RF_Standalone, *FPackageName::LongPackageNameToFilename(TEXT("/PkgTest/Host"), TEXT(".uasset"))));
	struct FCase
	{
		const char* Name;
		const char* Dependency;
		const char* Outer;
		bool bLoads;
	};
	// Only the first case names an object that is in memory and lies in a content package the file
	// declares. Each of the others breaks one of these conditions or names the package itself as
	// the outer.
	const FCase Cases[] = {
		{"an object of a declared content dependency", "/PkgTest/Host", "/PkgTest/Host.Host", true},
		{"an undeclared package's object", "/PkgTest/Other", "/PkgTest/Host.Host", false},
		{"a script package's object", "/Script/CoreUObjectTests", "/Script/CoreUObjectTests.TestObject", false},
		{"a package itself", "/PkgTest/Host", "/PkgTest/Host", false},
		{"an object not in memory", "/PkgTest/Host", "/PkgTest/Host.Missing", false},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		const FString Name = FString::Printf(TEXT("/PkgTest/External%d"), Index);
		// The number makes both the package and the added object unique to the case, so nothing
		// left by an earlier case can be found here. It goes up only after both names have used
		// it.
		const std::string Added = "Added" + std::to_string(Index++);
		// The object's name is its full path, the outer followed by the new name, so the first
		// case writes "/PkgTest/Host.Host.Added0". The package line still names the file's own
		// package.
		const std::string Body = "TextPackage 1\nPackage \"" + Utf8(Name) + "\"\nDependency \"" + Case.Dependency + "\" Game\nObject \"" + Case.Outer + "." + Added +
			"\" \"/Script/CoreUObjectTests.TestObject\" 00000001\n\tIntValue=7\nEnd\n";
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes(Body), *FPackageName::LongPackageNameToFilename(Name, TEXT(".uasset"))));
		UPackage* Loaded = LoadPackage(nullptr, *Name, LOAD_Quiet);
		EXPECT_EQ(Loaded != nullptr, Case.bLoads) << Case.Name;
		UTestObject* Made = FindObject<UTestObject>(nullptr, *(FString(Case.Outer) + TEXT(".") + FString(Added.c_str())));
		// An object that is found but already marked as garbage counts as not made.
		EXPECT_EQ(Made != nullptr && !Made->IsGarbage(), Case.bLoads) << Case.Name;
		if (Case.bLoads && Made != nullptr)
		{
			// Outer and package differ for such an object: it lies inside the host's asset but
			// belongs to the package whose file made it.
			EXPECT_EQ(Made->GetOuter(), HostAsset) << Case.Name;
			EXPECT_EQ(Made->GetExternalPackage(), Loaded) << Case.Name;
			EXPECT_EQ(Made->GetPackage(), Loaded) << Case.Name;
			EXPECT_EQ(Made->IntValue, 7) << Case.Name;
		}
	}
}
