/*
 * Checks what a contract lets Mod authors build on: a parent class given by path, a native engine
 * class, and a function of a native function library. Each test builds contracts in memory, each
 * declaring just enough to isolate one rule, and runs a table of named cases through a single
 * query. The two native classes below supply functions with different access flags, while classes
 * made at run time stand for content. Where a contract publishes a type, that record decides
 * before the wider rules about capabilities are asked.
 */
#include "QuorvelAuthoringBases.h"

#include "QuorvelContract.h"
#include "QuorvelTestSupport.h"
#include "TestScope.h"

#include "Engine/DataAsset.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace UE::CoreUObject::Private;

// A native function library of the module "MathTools".
class UAuthoringTestLibrary : public UBlueprintFunctionLibrary
{
	// The last argument is the package, which makes the class path
	// "/Script/MathTools.AuthoringTestLibrary", without the U prefix. The capabilities below name
	// the module as "MathTools".
	DECLARE_CLASS(UAuthoringTestLibrary, UBlueprintFunctionLibrary, CLASS_Native, "/Script/MathTools")
};

// A native class of the same module that is not a function library.
class UAuthoringTestHelper : public UObject
{
	// Shares the library's package, so a contract that covers the module covers this class too,
	// and only its parent class can make the query refuse.
	DECLARE_CLASS(UAuthoringTestHelper, UObject, CLASS_Native, "/Script/MathTools")
};

namespace
{
	// Never run: the tests only look at the functions' flags and owners.
	void NoOp(UObject*, void*) {}

	// Every function is native and static; Flags adds the access and Blueprint flags that the
	// cases are about.
	UFunction* AddFunction(UClass* Class, const TCHAR* Name, EFunctionFlags Flags)
	{
		UFunction* Function = CreateFunction(Class, Name, EFunctionFlags(FUNC_Native | FUNC_Static | Flags), &NoOp, 0, 1);
		FinishFunction(Function);
		return Function;
	}

	// Add and Half are usable, and Half has the pure flag without the callable one, so either must
	// be enough. Each of the others fails for one reason: Secret is private, Guarded is protected
	// and NativeOnly has no Blueprint flag.
	void RegisterLibrary(UClass* Class)
	{
		AddFunction(Class, TEXT("Add"), FUNC_BlueprintCallable | FUNC_Public);
		AddFunction(Class, TEXT("Half"), FUNC_BlueprintPure | FUNC_Public);
		AddFunction(Class, TEXT("Secret"), FUNC_BlueprintCallable | FUNC_Private);
		AddFunction(Class, TEXT("Guarded"), FUNC_BlueprintPure | FUNC_Protected);
		AddFunction(Class, TEXT("NativeOnly"), FUNC_Public);
	}

	// Public and callable, so nothing about the function itself gives a reason to refuse it.
	void RegisterHelper(UClass* Class) { AddFunction(Class, TEXT("Assist"), FUNC_BlueprintCallable | FUNC_Public); }

	// With the defaults the capability has only an id and names no module or package.
	FQuorvelCapabilityInfo Capability(const TCHAR* Id, std::initializer_list<const TCHAR*> RuntimeModules = {},
		std::initializer_list<const TCHAR*> ScriptPackages = {})
	{
		FQuorvelCapabilityInfo Info;
		Info.Id = Id;
		for (const TCHAR* Module : RuntimeModules)
		{
			Info.RuntimeModules.Add(Module);
		}
		for (const TCHAR* Package : ScriptPackages)
		{
			Info.ScriptPackages.Add(Package);
		}
		return Info;
	}

	// The flags are separate because a published parent needs both: inheritance alone, or Mod
	// descendants alone, is refused.
	FQuorvelTypeInfo PublishedType(const TCHAR* ClassPath, bool bAllowInheritance, bool bAllowModDescendants)
	{
		FQuorvelTypeInfo Info;
		Info.ClassPath = FSoftClassPath(ClassPath);
		Info.bAllowInheritance = bAllowInheritance;
		Info.bAllowModDescendants = bAllowModDescendants;
		return Info;
	}

	FQuorvelMemberInfo Member(const TCHAR* Name, EQuorvelMemberKind Kind, bool bCallable, const TCHAR* DeclaringClass = TEXT(""))
	{
		FQuorvelMemberInfo Info;
		Info.Name = Name;
		Info.Kind = Kind;
		Info.bCallable = bCallable;
		Info.DeclaringClass = DeclaringClass;
		return Info;
	}

	// A class made at run time in a content package, as a Blueprint's generated class is.
	UClass* ContentClass(const TCHAR* Package, const TCHAR* Name, UClass* Super, EClassFlags Flags)
	{
		UClass* Class = NewObject<UClass>(CreatePackage(Package), FName(Name), RF_Public);
		Class->SetSuperStruct(Super);
		// Assigned and not combined, so the class has exactly these flags. With CLASS_None it is
		// not native even when its parent is.
		Class->ClassFlags = Flags;
		return Class;
	}

	const TCHAR* const LibraryPath = TEXT("/Script/MathTools.AuthoringTestLibrary");
}

// The second argument is the function that fills the class, which is how the lookups in the last
// test find Add, Half and the others.
IMPLEMENT_CLASS(UAuthoringTestLibrary, &RegisterLibrary)
IMPLEMENT_CLASS(UAuthoringTestHelper, &RegisterHelper)

TEST(QuorvelAuthoringBases, PermittedParentsComeFromPublishedTypesOrTheEngineTable)
{
	UQuorvelContract* Blueprint = NewObject<UQuorvelContract>();
	Blueprint->AuthoringCapabilities.Add(Capability(TEXT("Blueprint")));
	Blueprint->AuthoringCapabilities.Add(Capability(TEXT("ai")));

	// The capability would permit Actor through the engine table, but the record for Actor denies
	// Mod descendants and wins. Door has both flags and is permitted; Lock lacks inheritance and
	// is refused.
	UQuorvelContract* Published = NewObject<UQuorvelContract>();
	Published->AuthoringCapabilities.Add(Capability(TEXT("blueprint")));
	Published->Types.Add(PublishedType(TEXT("/Script/Engine.Actor"), true, false));
	Published->Types.Add(PublishedType(TEXT("/Script/Game.Door"), true, true));
	Published->Types.Add(PublishedType(TEXT("/Script/Game.Lock"), false, true));
	// An empty path would equal this record's path, and both flags are set, so the empty query
	// must be refused before records are compared.
	Published->Types.Add(PublishedType(TEXT(""), true, true));

	// Permits the data asset row but not Actor, which shows that a row needs its own capability
	// and not just any.
	UQuorvelContract* Bare = NewObject<UQuorvelContract>();
	Bare->AuthoringCapabilities.Add(Capability(TEXT("data")));

	UQuorvelContract* Rig = NewObject<UQuorvelContract>();
	Rig->AuthoringCapabilities.Add(Capability(TEXT("control-rig")));

	struct FCase
	{
		const char* Name;
		const UQuorvelContract* Contract;
		const TCHAR* Path;
		bool bPermitted;
	};
	// The first and last rows would expose a lookup that misses either end of the table. Paths
	// match in any letter case but must otherwise be equal, so a trailing blank is enough to fail.
	const FCase Cases[] = {
		{"table row with declared capability", Blueprint, TEXT("/Script/Engine.Actor"), true},
		{"table row in other case", Blueprint, TEXT("/script/engine.CHARACTER"), true},
		{"first row", Blueprint, TEXT("/Script/CoreUObject.Object"), true},
		{"last row", Rig, TEXT("/Script/ControlRig.ControlRig"), true},
		{"last row without its capability", Blueprint, TEXT("/Script/ControlRig.ControlRig"), false},
		{"ai row", Blueprint, TEXT("/Script/AIModule.EnvQueryGenerator_BlueprintBase"), true},
		{"table row without its capability", Blueprint, TEXT("/Script/UMG.UserWidget"), false},
		{"capability of another row", Bare, TEXT("/Script/Engine.Actor"), false},
		{"data row", Bare, TEXT("/Script/Engine.PrimaryDataAsset"), true},
		{"no capability at all", NewObject<UQuorvelContract>(), TEXT("/Script/Engine.Actor"), false},
		// A published type decides alone, even over a table row whose capability is declared.
		{"published without Mod descendants", Published, TEXT("/Script/Engine.Actor"), false},
		{"published with both flags", Published, TEXT("/Script/Game.DOOR"), true},
		{"published without inheritance", Published, TEXT("/Script/Game.Lock"), false},
		{"neither type nor row", Blueprint, TEXT("/Script/Game.PrivateActor"), false},
		{"empty path", Blueprint, TEXT(""), false},
		{"empty path with a record without class", Published, TEXT(""), false},
		{"row text with a blank", Blueprint, TEXT("/Script/Engine.Actor "), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelAuthoringBases::IsPermitted(*Case.Contract, Case.Path), Case.bPermitted) << Case.Name;
	}
}

TEST(QuorvelAuthoringBases, EngineClassesNeedACapabilityNamingTheirModuleOrPackage)
{
	UQuorvelContract* ByModule = NewObject<UQuorvelContract>();
	// The matching module comes second and in lower case, so the search must go past the first
	// entry and ignore case.
	ByModule->AuthoringCapabilities.Add(Capability(TEXT("blueprint"), {TEXT("Other"), TEXT("engine")}));
	UQuorvelContract* ByPackage = NewObject<UQuorvelContract>();
	ByPackage->AuthoringCapabilities.Add(Capability(TEXT("data"), {}, {TEXT("/Script/Engine")}));
	UQuorvelContract* ContentOnly = NewObject<UQuorvelContract>();
	// Names modules and a content root generously, so the native class under "/Game" is refused
	// for where it lives and not for want of a capability.
	ContentOnly->AuthoringCapabilities.Add(Capability(TEXT("blueprint"), {TEXT("Engine"), TEXT("Game")}, {TEXT("/Game")}));
	UQuorvelContract* Unrelated = NewObject<UQuorvelContract>();
	// One name is longer than "Engine", one is only its beginning, and the package has an extra
	// slash. Matching by prefix would wrongly accept some of them.
	Unrelated->AuthoringCapabilities.Add(Capability(TEXT("blueprint"), {TEXT("Engine2"), TEXT("Eng")}, {TEXT("/Script/Engine/")}));

	FTestScope Native(ETestScope::Packages, TEXT("/Game/Native"));
	FTestScope Shadow(ETestScope::Packages, TEXT("/Script/Engine/Shadow"));
	UClass* EngineClass = UDataAsset::StaticClass();
	// Has the native flag, but its package is not a "/Script/" one, so the flag alone must not be
	// enough.
	UClass* NativeInContent = ContentClass(TEXT("/Game/Native"), TEXT("Faked"), UObject::StaticClass(), CLASS_Native);
	// The reverse case: the package path begins like the engine's, but the class lacks the native
	// flag.
	UClass* Blueprint = ContentClass(TEXT("/Script/Engine/Shadow"), TEXT("Shadow_C"), UObject::StaticClass(), CLASS_None);

	struct FCase
	{
		const char* Name;
		const UQuorvelContract* Contract;
		const UClass* Class;
		bool bPermitted;
	};
	const FCase Cases[] = {
		{"module in RuntimeModules, other case", ByModule, EngineClass, true},
		{"package in ScriptPackages", ByPackage, EngineClass, true},
		{"near misses of module and package", Unrelated, EngineClass, false},
		{"no capability", NewObject<UQuorvelContract>(), EngineClass, false},
		{"native class of a content package", ContentOnly, NativeInContent, false},
		{"class that is not native", ByModule, Blueprint, false},
		{"null class", ByModule, nullptr, false},
	};
	for (const FCase& Case : Cases)
	{
		// The class goes in as a pointer and may be null, which must give false; the contract is a
		// reference and must exist.
		EXPECT_EQ(QuorvelAuthoringBases::IsEngineClassPermitted(*Case.Contract, Case.Class), Case.bPermitted) << Case.Name;
	}
}

TEST(QuorvelAuthoringBases, LibraryFunctionsFollowTheirAccessAndThePublishedType)
{
	FTestScope Scope(ETestScope::Packages, TEXT("/Game/Mods/ScriptLibrary"));
	UClass* Library = UAuthoringTestLibrary::StaticClass();
	// The contracts below are keyed by this path. If it differed, their records would match
	// nothing and some refusals would pass for the wrong reason.
	ASSERT_EQ(Library->GetPathName(), LibraryPath);
	// Derives from the library, so it is a function library too; what it lacks is being native.
	UClass* ScriptLibrary = ContentClass(TEXT("/Game/Mods/ScriptLibrary"), TEXT("ScriptLibrary_C"), Library, CLASS_None);
	UFunction* ScriptFunction = AddFunction(ScriptLibrary, TEXT("Scripted"), FUNC_BlueprintCallable | FUNC_Public);
	// Gives null for a name that is not found, and a null function is refused, so a misspelt name
	// would go unnoticed in a case that expects false.
	const auto Function = [Library](const TCHAR* Name) { return Library->FindFunctionByName(FName(Name)); };

	// The module is covered, the class not published.
	UQuorvelContract* Covered = NewObject<UQuorvelContract>();
	Covered->AuthoringCapabilities.Add(Capability(TEXT("blueprint"), {TEXT("MathTools")}));

	// The class is published, with member records for some functions; the module is not covered.
	UQuorvelContract* Published = NewObject<UQuorvelContract>();
	// The reference points into the Types array, so no further type may be added while it is in
	// use.
	FQuorvelTypeInfo& Type = Published->Types.AddDefaulted_GetRef();
	Type.ClassPath = FSoftClassPath(LibraryPath);
	// For Half, this property record is skipped, the next record matches in name and declaring
	// class whatever their case and permits it, and the third is not reached. Add has one record,
	// which is not callable, so it is refused.
	Type.Members.Add(Member(TEXT("Half"), EQuorvelMemberKind::Property, false));
	Type.Members.Add(Member(TEXT("half"), EQuorvelMemberKind::Function, true, TEXT("/script/mathtools.authoringtestlibrary")));
	Type.Members.Add(Member(TEXT("Half"), EQuorvelMemberKind::Function, false));
	Type.Members.Add(Member(TEXT("Add"), EQuorvelMemberKind::Function, false));

	UQuorvelContract* OtherDeclarer = NewObject<UQuorvelContract>();
	FQuorvelTypeInfo& OtherType = OtherDeclarer->Types.AddDefaulted_GetRef();
	OtherType.ClassPath = FSoftClassPath(LibraryPath);
	// The record is callable but names another declaring class, so Add is refused. Half has no
	// record here and is permitted because its class is published, although no capability covers
	// the module.
	OtherType.Members.Add(Member(TEXT("Add"), EQuorvelMemberKind::Function, true, TEXT("/Script/MathTools.OtherLibrary")));

	// Everything allowed, to show that the function's own access refuses first.
	UQuorvelContract* Everything = NewObject<UQuorvelContract>();
	Everything->AuthoringCapabilities.Add(Capability(TEXT("blueprint"), {TEXT("MathTools")}));
	// Publishes the content library with both flags, so Scripted can be refused only because its
	// owner is not native.
	Everything->Types.Add(PublishedType(*ScriptLibrary->GetPathName(), true, true));

	struct FCase
	{
		const char* Name;
		const UQuorvelContract* Contract;
		const UFunction* Function;
		bool bPermitted;
	};
	const FCase Cases[] = {
		{"callable function of a covered module", Covered, Function(TEXT("Add")), true},
		{"pure function of a covered module", Covered, Function(TEXT("Half")), true},
		{"module not covered", NewObject<UQuorvelContract>(), Function(TEXT("Add")), false},
		{"private function", Everything, Function(TEXT("Secret")), false},
		{"protected function", Everything, Function(TEXT("Guarded")), false},
		{"not Blueprint-callable", Everything, Function(TEXT("NativeOnly")), false},
		{"owner is not a function library", Everything, UAuthoringTestHelper::StaticClass()->FindFunctionByName(TEXT("Assist")), false},
		{"owner is not native", Everything, ScriptFunction, false},
		{"null function", Everything, nullptr, false},
		// The first function record of the same name decides; property records do not count.
		{"published record, callable, own class in other case", Published, Function(TEXT("Half")), true},
		{"published record not callable", Published, Function(TEXT("Add")), false},
		{"published record of another declaring class", OtherDeclarer, Function(TEXT("Add")), false},
		{"published type lists no record of the function", OtherDeclarer, Function(TEXT("Half")), true},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelAuthoringBases::IsEngineLibraryFunctionPermitted(*Case.Contract, Case.Function), Case.bPermitted) << Case.Name;
	}
}
