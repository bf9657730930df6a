/*
 * Checks how names a Mod adds to meshes and skeletons are turned into that Mod's runtime names,
 * and when a name has to stay as it was given. A fixture builds the assets and registers a map of
 * bindings; the tests then pass names, strings, containers and script calls through UQuorvelNames
 * and compare the results. A binding applies only if Mod, kind, name and target agree, where the
 * target may be reached through a component, a mesh's skeleton or an alias. Registered maps,
 * aliases and the alias resolver are shared by the whole process, so each map registration and
 * resolver binding is undone after use.
 */
#include "QuorvelNames.h"

#include "BlueprintClassBuilder.h"
#include "QuorvelFunctionPatchFixture.h"
#include "QuorvelTestSupport.h"
#include "TestScope.h"

#include "Animation/Skeleton.h"
#include "Components/SkeletalMeshComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Logging/LogCapture.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"
#include "NewPackagesTest.h"

#include <gtest/gtest.h>

// Its tests make packages at fixed paths; each goes with the test that made it.
using QuorvelNameAdaptation = FNewPackagesTest;

namespace
{
	// Only ModGuid has a map from the fixture. OtherGuid stands for a second Mod, with no bindings
	// unless a test registers some.
	const FGuid ModGuid = QuorvelFixtureGuid(0xC3);
	const FGuid OtherGuid = QuorvelFixtureGuid(0xC4);

	// The expected names are asked from UQuorvelNames itself, so the tests do not depend on how a
	// runtime name is spelled.
	FName Runtime(const TCHAR* Name) { return UQuorvelNames::GetModRuntimeName(Name, ModGuid); }

	// A Mod that adds Grip to a static mesh, Holster to a skeleton (so to its meshes) and the slot
	// Fire to that skeleton; registered for the fixture's life.
	struct FNamesFixture
	{
		// Each fixture's assets live in packages of their own.
		inline static int32 Count = 0;
		// Members are initialised in the order they are declared, so Root has to stay above the
		// assets whose package names use it. The first fixture gets "/Game/QvAdapt1/".
		FString Root = FString::Printf(TEXT("/Game/QvAdapt%d/"), ++Count);
		UStaticMesh* Crate = NewObject<UStaticMesh>(CreatePackage(*(Root + TEXT("SM_Crate"))), TEXT("SM_Crate"));
		USkeleton* Skeleton = NewObject<USkeleton>(CreatePackage(*(Root + TEXT("SK_Hero"))), TEXT("SK_Hero"));
		USkeletalMesh* Hero = NewObject<USkeletalMesh>(CreatePackage(*(Root + TEXT("SKM_Hero"))), TEXT("SKM_Hero"));
		USkeletalMeshComponent* Body = NewObject<USkeletalMeshComponent>();
		UStaticMeshComponent* Prop = NewObject<UStaticMeshComponent>();

		FNamesFixture()
		{
			// These links are what a search can follow: Body leads to Hero and on to Skeleton, and
			// Prop leads to Crate.
			Hero->SetSkeleton(Skeleton);
			Body->SkeletalMesh = Hero;
			Prop->SetStaticMesh(Crate);
			UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
			Map->ModGuid = ModGuid;
			// Hero has no binding of its own, so a conversion asked through Body succeeds only if
			// the search goes on from the mesh to its skeleton.
			Map->Bindings = {Make(Crate, EQuorvelNameKind::Socket, TEXT("Grip")), Make(Skeleton, EQuorvelNameKind::Socket, TEXT("Holster")),
				Make(Skeleton, EQuorvelNameKind::AnimationSlot, TEXT("Fire"))};
			UQuorvelNames::RegisterMap(Map);
		}
		// Removal goes by GUID, so a map that a test has registered in place of this one under
		// ModGuid is taken away as well.
		~FNamesFixture() { UQuorvelNames::UnregisterMap(ModGuid); }

		static FQuorvelNameBinding Make(UObject* Target, EQuorvelNameKind Kind, const TCHAR* Name)
		{
			FQuorvelNameBinding Binding;
			Binding.Target = FSoftObjectPath(Target);
			Binding.Kind = Kind;
			Binding.OriginalName = Name;
			// The name is made for ModGuid. A binding meant for another Mod has to overwrite it,
			// as the Strap test does.
			Binding.RuntimeName = Runtime(Name);
			return Binding;
		}
	};

	// Borrows the map property from the reflected AdaptMapKeys function, so a test can describe
	// its own map to the raw call. The result is null if there is no such parameter or it is not a
	// map.
	const FMapProperty* MapParameter(const TCHAR* Name)
	{
		const UFunction* Function = UQuorvelNames::StaticClass()->FindFunctionByName(TEXT("AdaptMapKeys"));
		return CastField<FMapProperty>(Function->FindPropertyByName(Name));
	}
}

TEST_F(QuorvelNameAdaptation, OnlyDeclaredAdditionsOnTheActualTargetConvert)
{
	FNamesFixture F;
	// The copy has the crate's object name but lives in another package, so its own path matches
	// no binding. Only the alias, given in capitals, ties it to the crate.
	UStaticMesh* CrateCopy = NewObject<UStaticMesh>(CreatePackage(*(F.Root + TEXT("SM_CrateCopy"))), TEXT("SM_Crate"));
	UQuorvelNames::RegisterTargetAlias(CrateCopy, F.Crate->GetPathName().ToUpper());
	// Capturing starts after the set-up, so the messages counted below come from the conversions
	// alone.
	FScopedLogCapture Log;
	struct FCase
	{
		const char* Name;
		FName In;
		FGuid Guid;
		EQuorvelNameKind Kind;
		const UObject* Target;
		FName Expected;
	};
	// Each case changes one condition of a match. For example, "grip" on Prop reaches Crate
	// through the component, matches Grip without regard to case and gives the binding's runtime
	// name, while the same name on Skeleton stays as it is. A name that is already a runtime name
	// must come back the same, so converting twice does no harm.
	const FCase Cases[] = {
		{"own socket on its mesh", TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, F.Crate, Runtime(TEXT("Grip"))},
		{"own socket through the component", TEXT("grip"), ModGuid, EQuorvelNameKind::Socket, F.Prop, Runtime(TEXT("Grip"))},
		{"runtime name again", Runtime(TEXT("Grip")), ModGuid, EQuorvelNameKind::Socket, F.Crate, Runtime(TEXT("Grip"))},
		{"host socket", TEXT("Lid"), ModGuid, EQuorvelNameKind::Socket, F.Crate, TEXT("Lid")},
		{"unrelated target", TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, F.Skeleton, TEXT("Grip")},
		{"skeleton socket through a mesh of it", TEXT("Holster"), ModGuid, EQuorvelNameKind::Socket, F.Body, Runtime(TEXT("Holster"))},
		{"slot through the mesh component", TEXT("Fire"), ModGuid, EQuorvelNameKind::AnimationSlot, F.Body, Runtime(TEXT("Fire"))},
		{"slot name asked as socket", TEXT("Fire"), ModGuid, EQuorvelNameKind::Socket, F.Body, TEXT("Fire")},
		{"another Mod", TEXT("Grip"), OtherGuid, EQuorvelNameKind::Socket, F.Crate, TEXT("Grip")},
		{"None", NAME_None, ModGuid, EQuorvelNameKind::Socket, F.Crate, NAME_None},
		{"zero GUID", TEXT("Grip"), FGuid(), EQuorvelNameKind::Socket, F.Crate, TEXT("Grip")},
		{"undeclared name without target", TEXT("Lid"), ModGuid, EQuorvelNameKind::Socket, nullptr, TEXT("Lid")},
		{"slot name without target asked as socket", TEXT("Fire"), ModGuid, EQuorvelNameKind::Socket, nullptr, TEXT("Fire")},
		{"copy aliased to its source in other letter case", TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, CrateCopy, Runtime(TEXT("Grip"))},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UQuorvelNames::AdaptName(Case.In, Case.Guid, Case.Kind, Case.Target), Case.Expected) << Case.Name;
	}
	// The cases without a target are silent too: "Lid" is not declared, and "Fire" is declared
	// only as a slot, so neither needed a target to be decided.
	EXPECT_EQ(Log.GetMessages().Num(), 0);
	// Grip is a declared socket, so here the missing target matters: the name stays unchanged and
	// one message reports it.
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, nullptr), FName(TEXT("Grip")));
	EXPECT_EQ(Log.GetMessages(), TArray<FString>({FString::Printf(QuorvelNameMessages::NoTarget, TEXT("Grip"))}));
}

// A socket declared on both a mesh and its skeleton converts to the runtime name of the binding
// listed first, whichever candidate it was found on.
TEST_F(QuorvelNameAdaptation, TheEarliestBindingOverAMeshAndItsSkeletonGivesTheRuntimeName)
{
	FNamesFixture F;
	// The parameter Runtime hides the helper of the same name. Each binding gets its own literal,
	// and the result therefore tells which of the two answered.
	const auto Bind = [](UObject* Target, const TCHAR* Runtime)
	{
		FQuorvelNameBinding Binding = FNamesFixture::Make(Target, EQuorvelNameKind::Socket, TEXT("Strap"));
		Binding.RuntimeName = Runtime;
		return Binding;
	};
	const struct
	{
		const char* Name;
		bool bSkeletonFirst;
		FName Expected;
	} Cases[] = {
		{"skeleton listed first", true, TEXT("Strap_Skeleton")},
		{"mesh listed first", false, TEXT("Strap_Mesh")},
	};
	for (const auto& Case : Cases)
	{
		UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
		Map->ModGuid = OtherGuid;
		Map->Bindings = {Bind(F.Skeleton, TEXT("Strap_Skeleton")), Bind(F.Hero, TEXT("Strap_Mesh"))};
		if (!Case.bSkeletonFirst)
		{
			// Only the order in the list changes, while the targets and names stay the same.
			Map->Bindings.Swap(0, 1);
		}
		UQuorvelNames::RegisterMap(Map);
		// Body offers both the mesh and its skeleton as candidates. A search that stopped at the
		// first candidate with a match would give the same answer in both cases; the place in the
		// list has to decide.
		EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Strap"), OtherGuid, EQuorvelNameKind::Socket, F.Body), Case.Expected) << Case.Name;
		// Taken out in each round, so the next case starts without this map and nothing stays
		// registered for OtherGuid.
		UQuorvelNames::UnregisterMap(OtherGuid);
	}
}

TEST_F(QuorvelNameAdaptation, CopiesMatchByTheirAliasTargetNumberOnlyForTheMapThatGaveIt)
{
	FNamesFixture F;
	const FString CratePath = F.Crate->GetPathName();
	UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
	Map->ModGuid = ModGuid;
	Map->Bindings = {FNamesFixture::Make(F.Crate, EQuorvelNameKind::Socket, TEXT("Grip")), FNamesFixture::Make(F.Skeleton, EQuorvelNameKind::Socket, TEXT("Holster"))};
	FQuorvelValidatedNameMap Validated;
	FString Error;
	ASSERT_TRUE(UQuorvelNames::ValidateMap(Map, ModGuid, Error, Validated)) << ToUtf8(Error);
	// BindingTargets follows the order of Bindings, so entry 0 is the crate's number. It has to be
	// read before the validated map is moved into the registration.
	const int32 CrateTarget = Validated.BindingTargets[0];
	// Takes the place of the fixture's map, which has the same GUID.
	UQuorvelNames::RegisterMap(Map, MoveTemp(Validated));
	const auto CopyOfCrate = [&F, &CratePath](const TCHAR* Name, const FGuid& Guid, int32 Target)
	{
		UStaticMesh* Copy = NewObject<UStaticMesh>(CreatePackage(*(F.Root + Name)), TEXT("SM_Crate"));
		// CopyTemp passes on a copy of the path, so CratePath is still intact for the next call
		// and for the checks below.
		UQuorvelNames::RegisterTargetAlias(Copy, CopyTemp(CratePath), Guid, Target);
		return Copy;
	};
	UStaticMesh* Numbered = CopyOfCrate(TEXT("SM_Numbered"), ModGuid, CrateTarget);
	UStaticMesh* OtherMod = CopyOfCrate(TEXT("SM_OtherMod"), OtherGuid, CrateTarget);
	// The map has two targets, and 2 is given as a number that belongs to neither.
	UStaticMesh* NoSuchTarget = CopyOfCrate(TEXT("SM_NoSuchTarget"), ModGuid, 2);
	// An aliased object reports the path of its source, not that of its own package.
	EXPECT_EQ(UQuorvelNames::TargetPath(Numbered), CratePath);
	for (const UStaticMesh* Copy : {Numbered, OtherMod, NoSuchTarget})
	{
		// All three copies carry the crate's path as text. Where the number is given for another
		// Mod or names no target, that text still finds the binding.
		EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, Copy), Runtime(TEXT("Grip"))) << ToUtf8(Copy->GetName());
		EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Holster"), ModGuid, EQuorvelNameKind::Socket, Copy), FName(TEXT("Holster"))) << ToUtf8(Copy->GetName());
	}

	// Registered again, the Mod's map numbers the skeleton first: the copy's number is not its
	// target there, its text is.
	Map->Bindings = {FNamesFixture::Make(F.Skeleton, EQuorvelNameKind::Socket, TEXT("Holster")), FNamesFixture::Make(F.Crate, EQuorvelNameKind::Socket, TEXT("Lid"))};
	UQuorvelNames::RegisterMap(Map);
	// The old number would now lead to the skeleton and convert Holster. Falling back to the text
	// leads to the crate, which declares only Lid in this map, so Grip stays unchanged as well.
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Holster"), ModGuid, EQuorvelNameKind::Socket, Numbered), FName(TEXT("Holster")));
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Lid"), ModGuid, EQuorvelNameKind::Socket, Numbered), Runtime(TEXT("Lid")));
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, Numbered), FName(TEXT("Grip")));
}

// The resolver's aliases stand before the registered ones while it is bound; a number it answers
// holds only for the registration whose serial it names, its text otherwise.
TEST_F(QuorvelNameAdaptation, ResolvedAliasesMatchByNumberOnlyForTheirRegistrationElseByText)
{
	FNamesFixture F;
	const FString CratePath = F.Crate->GetPathName();
	UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
	Map->ModGuid = ModGuid;
	Map->Bindings = {FNamesFixture::Make(F.Crate, EQuorvelNameKind::Socket, TEXT("Grip")), FNamesFixture::Make(F.Skeleton, EQuorvelNameKind::Socket, TEXT("Holster"))};
	FQuorvelValidatedNameMap Validated;
	FString Error;
	ASSERT_TRUE(UQuorvelNames::ValidateMap(Map, ModGuid, Error, Validated)) << ToUtf8(Error);
	const int32 CrateTarget = Validated.BindingTargets[0];
	// The serial identifies this one registration. An alias has to name it for its target number
	// to count.
	const uint32 Serial = UQuorvelNames::RegisterMap(Map, MoveTemp(Validated));
	ASSERT_NE(Serial, 0u);

	UStaticMesh* Copy = NewObject<UStaticMesh>(CreatePackage(*(F.Root + TEXT("SM_Resolved"))), TEXT("SM_Crate"));
	// This text differs from every answer of the resolver, so the checks can tell which of the two
	// sources was used.
	UQuorvelNames::RegisterTargetAlias(Copy, TEXT("/Game/Registered/SM_Other.SM_Other"));
	// A text that names no target: only the number can match it.
	const FString Unmatched = TEXT("/Game/Elsewhere/SM_Crate.SM_Crate");
	// The alias holds a pointer to its path, so the strings it points to have to live as long as
	// it is in use.
	FQuorvelTargetAlias Answer{&CratePath};
	// Answer is captured by reference, so each case can change what the resolver says without
	// binding it again. The returned bool, not the filled Out, says whether the object is known.
	UQuorvelNames::TargetAliasResolver.BindLambda([&Answer, Copy](const UObject* Object, FQuorvelTargetAlias& Out)
	{
		Out = Answer;
		return Object == Copy;
	});
	const struct
	{
		const char* Name;
		FQuorvelTargetAlias Alias;
		FName Grip;
	} Cases[] = {
		{"number of this registration", {&Unmatched, Serial, CrateTarget}, Runtime(TEXT("Grip"))},
		{"number of another registration, text of the crate", {&CratePath, Serial + 100, 1}, Runtime(TEXT("Grip"))},
		{"number of another registration, other text", {&Unmatched, Serial + 100, CrateTarget}, TEXT("Grip")},
		{"number out of range, text of the crate", {&CratePath, Serial, 7}, Runtime(TEXT("Grip"))},
		{"text alone", {&CratePath}, Runtime(TEXT("Grip"))},
	};
	for (const auto& Case : Cases)
	{
		// In the first case the text matches nothing and the number alone converts Grip. In the
		// third the serial is foreign, so the number is dropped, the text matches nothing and Grip
		// stays. In the fourth 7 is out of range, so the crate's path decides.
		Answer = Case.Alias;
		EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, Copy), Case.Grip) << Case.Name;
		// Holster belongs to the skeleton, so it must stay even when the answer carries a number
		// other than the crate's.
		EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Holster"), ModGuid, EQuorvelNameKind::Socket, Copy), FName(TEXT("Holster"))) << Case.Name;
		// The path reported is the alias's text, even in the case where the number made the match.
		EXPECT_EQ(UQuorvelNames::TargetPath(Copy), *Case.Alias.Path) << Case.Name;
	}
	EXPECT_EQ(UQuorvelNames::TargetPath(F.Crate), CratePath) << "an object the resolver does not know keeps its own path";
	// The resolver is shared by the whole class and its lambda refers to the local Answer, so it
	// must not stay bound after this test.
	UQuorvelNames::TargetAliasResolver.Unbind();
	EXPECT_EQ(UQuorvelNames::TargetPath(Copy), TEXT("/Game/Registered/SM_Other.SM_Other")) << "unbound, the registered alias answers again";
	// The registered alias names an asset without bindings, so Grip no longer converts for the
	// copy.
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, Copy), FName(TEXT("Grip")));
}

TEST_F(QuorvelNameAdaptation, StringsArraysAndSetsAdaptEachElement)
{
	FNamesFixture F;
	const FString RuntimeGrip = Runtime(TEXT("Grip")).ToString();
	EXPECT_EQ(UQuorvelNames::AdaptString(FString(), ModGuid, EQuorvelNameKind::Socket, F.Crate), FString());
	EXPECT_EQ(UQuorvelNames::AdaptString(TEXT("Grip"), ModGuid, EQuorvelNameKind::Socket, F.Crate), RuntimeGrip);
	// An array keeps its length, order and duplicates: both Grips are converted, each in its
	// place.
	EXPECT_EQ(UQuorvelNames::AdaptNameArray({TEXT("Lid"), TEXT("Grip"), TEXT("Grip")}, ModGuid, EQuorvelNameKind::Socket, F.Crate),
		TArray<FName>({TEXT("Lid"), Runtime(TEXT("Grip")), Runtime(TEXT("Grip"))}));
	EXPECT_EQ(UQuorvelNames::AdaptStringArray({TEXT("Grip"), FString()}, ModGuid, EQuorvelNameKind::Socket, F.Crate), TArray<FString>({RuntimeGrip, FString()}));
	// Grip converts to the runtime name that is already in the set, so three elements become two,
	// in the order of their first appearance.
	const TSet<FName> Names = UQuorvelNames::AdaptNameSet({TEXT("Grip"), Runtime(TEXT("Grip")), TEXT("Lid")}, ModGuid, EQuorvelNameKind::Socket, F.Crate);
	EXPECT_EQ(Names.Array(), TArray<FName>({Runtime(TEXT("Grip")), TEXT("Lid")})) << "elements that become equal collapse";
	const TSet<FString> Strings = UQuorvelNames::AdaptStringSet({TEXT("Lid"), TEXT("Grip")}, ModGuid, EQuorvelNameKind::Socket, F.Crate);
	EXPECT_EQ(Strings.Array(), TArray<FString>({TEXT("Lid"), RuntimeGrip}));
}

TEST_F(QuorvelNameAdaptation, AStringNamingNoBindingComesBackExactlyAsGiven)
{
	// Texts too long for a name, or holding a zero unit, name no binding; a host name in any case
	// comes back in the case given, whichever spelling the name table made first. A declared name
	// in another case still converts.
	FNamesFixture F;
	// Made before the cases, so the name table holds this spelling. Names ignore case, and a host
	// string sent through FName and back would come out spelled like this instead of as given.
	const FName Host(TEXT("QvAdaptHostLid"));
	struct FCase
	{
		const char* Name;
		FString Text;
		FString Expected;
	};
	FString ZeroUnit = TEXT("Grip");
	ZeroUnit.AppendChar(TCHAR(0));
	ZeroUnit.AppendChar(TEXT('x'));
	// An FName holds at most 1023 characters, so the first two lengths lie on either side of that
	// limit.
	const FCase Cases[] = {
		{"1023 units", FString::ChrN(1023, TEXT('s')), FString::ChrN(1023, TEXT('s'))},
		{"1024 units", FString::ChrN(1024, TEXT('s')), FString::ChrN(1024, TEXT('s'))},
		{"1100 units", FString::ChrN(1100, TEXT('s')), FString::ChrN(1100, TEXT('s'))},
		{"zero unit", ZeroUnit, ZeroUnit},
		{"small host name", TEXT("qvadapthostlid"), TEXT("qvadapthostlid")},
		{"capital host name", TEXT("QVADAPTHOSTLID"), TEXT("QVADAPTHOSTLID")},
		{"declared name in capitals", TEXT("GRIP"), Runtime(TEXT("Grip")).ToString()},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(UQuorvelNames::AdaptString(Case.Text, ModGuid, EQuorvelNameKind::Socket, F.Crate), Case.Expected) << Case.Name;
		// The array form has to treat a single element just as the plain call does.
		EXPECT_EQ(UQuorvelNames::AdaptStringArray({Case.Text}, ModGuid, EQuorvelNameKind::Socket, F.Crate), TArray<FString>({Case.Expected})) << Case.Name;
	}
	EXPECT_EQ(Host.ToString(), TEXT("QvAdaptHostLid")) << "the table spells the name unlike either text";
}

TEST_F(QuorvelNameAdaptation, MapKeysAdaptWithValuesKeptAndRefuseCollisionsAndOtherLayouts)
{
	FNamesFixture F;
	const FMapProperty* NameMap = MapParameter(TEXT("Name"));
	// The raw call reads both maps through this property, so the test goes no further without it.
	ASSERT_NE(NameMap, nullptr);
	TMap<FName, int32> Source = {{TEXT("Grip"), 1}, {TEXT("Lid"), 2}};
	// The old entry shows that a successful call replaces the destination instead of adding to it:
	// two entries remain, not three.
	TMap<FName, int32> Destination = {{TEXT("Old"), 9}};
	// Filled beforehand to show that success clears the text.
	FString Error = TEXT("stale");
	ASSERT_TRUE(UQuorvelNames::AdaptMapKeysRaw(&Source, NameMap, &Destination, NameMap, ModGuid, EQuorvelNameKind::Socket, F.Crate, Error)) << ToDisplay(Error);
	EXPECT_TRUE(Error.IsEmpty());
	EXPECT_EQ(Destination.Num(), 2);
	EXPECT_EQ(Destination.FindRef(Runtime(TEXT("Grip"))), 1);
	EXPECT_EQ(Destination.FindRef(TEXT("Lid")), 2);

	// The first key converts to the second, which is already a runtime name and stays. Keeping
	// both values under one key is impossible, so the whole call is refused.
	TMap<FName, int32> Colliding = {{TEXT("Grip"), 1}, {Runtime(TEXT("Grip")), 2}};
	const TMap<FName, int32> Before = Destination;
	EXPECT_FALSE(UQuorvelNames::AdaptMapKeysRaw(&Colliding, NameMap, &Destination, NameMap, ModGuid, EQuorvelNameKind::Socket, F.Crate, Error));
	// The message ends with the adapted key that both entries came to, not with either key as it
	// was given.
	EXPECT_EQ(Error, QuorvelNameMessages::NameKeysCollide + Runtime(TEXT("Grip")).ToString());
	EXPECT_TRUE(Destination.OrderIndependentCompareEqual(Before)) << "the destination keeps its old contents";

	// Maps of other layouts, made as run-time properties.
	UClass* Holder = FScriptAssembler::CreateClass(CreatePackage(TEXT("/Game/QvAdapt/Holder")), TEXT("Holder"), UObject::StaticClass());
	// Three layouts that differ in one part each: keys that are neither names nor strings, another
	// value type, and string keys.
	const FMapProperty* IntKeys = CastField<FMapProperty>(FScriptAssembler::AddProperty<TMap<int32, int32>>(Holder, TEXT("IntKeys")));
	const FMapProperty* FloatValues = CastField<FMapProperty>(FScriptAssembler::AddProperty<TMap<FName, float>>(Holder, TEXT("FloatValues")));
	const FMapProperty* StringKeys = CastField<FMapProperty>(FScriptAssembler::AddProperty<TMap<FString, int32>>(Holder, TEXT("StringKeys")));
	// Linking settles the layout of the added properties, so it has to follow the last AddProperty
	// and come before their first use.
	FScriptAssembler::LinkClass(Holder);
	TMap<int32, int32> Ints = {{1, 1}};
	TMap<FName, float> Floats;
	EXPECT_FALSE(UQuorvelNames::AdaptMapKeysRaw(&Ints, IntKeys, &Ints, IntKeys, ModGuid, EQuorvelNameKind::Socket, F.Crate, Error));
	EXPECT_EQ(Error, QuorvelNameMessages::MapLayout);
	// Both maps have name keys, but the values are int32 on one side and float on the other, so
	// they cannot be carried over.
	EXPECT_FALSE(UQuorvelNames::AdaptMapKeysRaw(&Source, NameMap, &Floats, FloatValues, ModGuid, EQuorvelNameKind::Socket, F.Crate, Error));
	EXPECT_EQ(Error, QuorvelNameMessages::MapLayout);
	// A null map and a null property are refused with the same message as a wrong layout, before
	// anything is read through them.
	EXPECT_FALSE(UQuorvelNames::AdaptMapKeysRaw(nullptr, NameMap, &Destination, NameMap, ModGuid, EQuorvelNameKind::Socket, F.Crate, Error));
	EXPECT_EQ(Error, QuorvelNameMessages::MapLayout);
	EXPECT_FALSE(UQuorvelNames::AdaptMapKeysRaw(&Source, nullptr, &Destination, NameMap, ModGuid, EQuorvelNameKind::Socket, F.Crate, Error));
	EXPECT_EQ(Error, QuorvelNameMessages::MapLayout) << "no source property";

	// "grip" converts to the runtime name, and the other key is that name in capitals. String keys
	// are compared without case, so the two collide although their characters differ.
	TMap<FString, int32> Strings = {{TEXT("grip"), 1}, {Runtime(TEXT("Grip")).ToString().ToUpper(), 2}};
	TMap<FString, int32> StringOut;
	EXPECT_FALSE(UQuorvelNames::AdaptMapKeysRaw(&Strings, StringKeys, &StringOut, StringKeys, ModGuid, EQuorvelNameKind::Socket, F.Crate, Error));
	EXPECT_TRUE(Error.StartsWith(QuorvelNameMessages::StringKeysCollide)) << ToDisplay(Error);
}

TEST_F(QuorvelNameAdaptation, ModBlueprintBytecodeGetsItsOwnRuntimeNames)
{
	// The number 0xC3 also makes ModGuid, so the namespace used here and the fixture's map belong
	// to the same Mod.
	FTestScope Scope(ETestScope::Packages, *QuorvelFixtureNamespace(0xC3));
	FNamesFixture F;
	// A Mod Blueprint under the Mod's namespace root: Socket(Name) asks for its own runtime name of
	// Name; Keys(Source, Target, out Result) adapts a map keyed by names through the custom thunk.
	FBlueprintClassBuilder Builder(*(QuorvelFixtureNamespace(0xC3) + TEXT("BP_Names")), UObject::StaticClass());
	UFunction* Socket = Builder.AddFunction(TEXT("Socket"));
	FProperty* Name = FScriptAssembler::AddProperty<FName>(Socket, TEXT("Name"), CPF_Parm);
	FScriptAssembler::AddProperty<FName>(Socket, TEXT("ReturnValue"), EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm));
	// A function is linked once its parameters are complete and before its script is assembled,
	// since the script refers to those properties.
	FBlueprintClassBuilder::LinkFunction(Socket);
	UFunction* GetSocketRuntimeName = UQuorvelNames::StaticClass()->FindFunctionByName(TEXT("GetSocketRuntimeName"));
	// The script returns GetSocketRuntimeName(Name, Self). No GUID is passed: the Mod has to be
	// found from Self, whose class lies under the Mod's namespace root.
	FScriptAssembler(Socket).Return().CallMath(GetSocketRuntimeName).Local(Name).Self().EndParms().EndOfScript().Finish();

	UFunction* Keys = Builder.AddFunction(TEXT("Keys"));
	FProperty* Source = FScriptAssembler::AddProperty<TMap<FName, FString>>(Keys, TEXT("Source"), CPF_Parm);
	FProperty* Target = FScriptAssembler::AddProperty<UObject*>(Keys, TEXT("Target"), CPF_Parm);
	FProperty* Result = FScriptAssembler::AddProperty<TMap<FName, FString>>(Keys, TEXT("Result"), EPropertyFlags(CPF_Parm | CPF_OutParm));
	// A local, not a parameter. It is added last because the loops over the parameters below stop
	// at the first property without CPF_Parm.
	FProperty* Guid = FScriptAssembler::AddProperty<FGuid>(Keys, TEXT("Guid"));
	FBlueprintClassBuilder::LinkFunction(Keys);
	UFunction* AdaptMapKeys = UQuorvelNames::StaticClass()->FindFunctionByName(TEXT("AdaptMapKeys"));
	UFunction* GetCurrentModGuid = UQuorvelNames::StaticClass()->FindFunctionByName(TEXT("GetCurrentModGuid"));
	// The script first stores the Mod's GUID in the local, then passes it on with the source map,
	// the kind as a byte and the target. Result is passed as an out argument, so the call writes
	// straight into the caller's map.
	FScriptAssembler(Keys)
		.Let(Guid).Local(Guid).CallMath(GetCurrentModGuid).Self().EndParms()
		.CallMath(AdaptMapKeys).Local(Source).Local(Guid).ByteConst(0).Local(Target).LocalOut(Result).EndParms()
		.Return().Nothing()
		.EndOfScript()
		.Finish();
	UObject* Instance = NewObject<UObject>(GetTransientPackage(), Builder.Finish());

	// ProcessEvent reads and writes this struct as the function's parameter block, so the fields
	// need the order and types of the parameters added to Socket.
	struct FSocketParms
	{
		FName Name;
		FName ReturnValue;
	} SocketParms{TEXT("Grip"), NAME_None};
	Instance->ProcessEvent(Socket, &SocketParms);
	EXPECT_EQ(SocketParms.ReturnValue, Runtime(TEXT("Grip")));

	TArray<uint8> Parms;
	// ParmsSize covers the parameters alone, without the local Guid.
	Parms.SetNumZeroed(Keys->ParmsSize);
	for (TFieldIterator<FProperty> It(Keys); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
	{
		// The buffer is raw memory, so the maps have to be constructed in it before anything is
		// assigned to them.
		It->InitializeValue_InContainer(Parms.GetData());
	}
	*Source->ContainerPtrToValuePtr<TMap<FName, FString>>(Parms.GetData()) = {{TEXT("Grip"), TEXT("hand")}, {TEXT("Lid"), TEXT("top")}};
	*Target->ContainerPtrToValuePtr<UObject*>(Parms.GetData()) = F.Prop;
	Instance->ProcessEvent(Keys, Parms.GetData());
	const TMap<FName, FString> Adapted = *Result->ContainerPtrToValuePtr<TMap<FName, FString>>(Parms.GetData());
	EXPECT_EQ(Adapted.Num(), 2);
	EXPECT_EQ(Adapted.FindRef(Runtime(TEXT("Grip"))), TEXT("hand"));
	EXPECT_EQ(Adapted.FindRef(TEXT("Lid")), TEXT("top"));

	// A collision raises a script error and leaves the result untouched.
	*Source->ContainerPtrToValuePtr<TMap<FName, FString>>(Parms.GetData()) = {{TEXT("Grip"), TEXT("a")}, {Runtime(TEXT("Grip")), TEXT("b")}};
	FScopedLogCapture Log;
	// The same buffer is used again, so Result still holds the two entries of the first call. Had
	// the colliding keys been merged, one entry would be left.
	Instance->ProcessEvent(Keys, Parms.GetData());
	const int32 ResultCount = Result->ContainerPtrToValuePtr<TMap<FName, FString>>(Parms.GetData())->Num();
	EXPECT_EQ(ResultCount, 2);
	bool bReported = false;
	for (const FString& Message : Log.GetMessages())
	{
		// Looks for the text inside each message, since a script error may put words of its own
		// around it.
		bReported |= Message.Contains(QuorvelNameMessages::NameKeysCollide);
	}
	EXPECT_TRUE(bReported);
	for (TFieldIterator<FProperty> It(Keys); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
	{
		// The byte array frees its memory without knowing about the maps in it, so their own
		// storage has to be released here, after the last read.
		It->DestroyValue_InContainer(Parms.GetData());
	}
}
