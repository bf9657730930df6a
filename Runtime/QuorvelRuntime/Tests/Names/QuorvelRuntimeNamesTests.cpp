/*
 * Checks how names are given a Mod's GUID as a suffix, and how maps of such names are validated,
 * registered and looked up. A binding ties an original name and its runtime name to a target path
 * and a kind, and a map holds the bindings of one Mod. ValidateMap accepts or refuses a map,
 * RegisterMap makes it the current one for its GUID, and AdaptName then answers with the runtime
 * name where a binding fits the target and kind, or else with the name it was given. Registered
 * maps are static state, so the tests that register one unregister it before they end.
 */
#include "QuorvelNames.h"

#include "QuorvelEntry.h"
#include "QuorvelFunctionPatchFixture.h"
#include "QuorvelTestSupport.h"

#include "Logging/LogCapture.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"
#include "NewPackagesTest.h"

#include <gtest/gtest.h>

// Its tests make packages at fixed paths; each goes with the test that made it.
using QuorvelRuntimeNames = FNewPackagesTest;

namespace
{
	// The numbers match those passed to QuorvelFixtureNamespace: a package in the namespace of
	// 0xA1 is expected to yield GuidA, and one in that of 0xB2 GuidB. Change them together.
	const FGuid GuidA = QuorvelFixtureGuid(0xA1);
	const FGuid GuidB = QuorvelFixtureGuid(0xB2);

	// Gives 32 hexadecimal digits without separators; with the underscore before them they form
	// the 33-unit suffix of a runtime name.
	FString Digits(const FGuid& Guid) { return Guid.ToString(EGuidFormats::Digits).ToLower(); }

	// The runtime name is derived from the name and the GUID given here, not from the map the
	// binding ends up in. Passing another GUID than the map's is how the tests build a binding
	// that does not belong to its map.
	FQuorvelNameBinding Binding(const TCHAR* Target, EQuorvelNameKind Kind, const FString& Original, const FGuid& Guid)
	{
		FQuorvelNameBinding Result;
		Result.Target = FSoftObjectPath(Target);
		Result.Kind = Kind;
		Result.OriginalName = FName(*Original);
		// An original name that already ends with the suffix is returned as it is, so such a
		// binding has the same original and runtime name.
		Result.RuntimeName = UQuorvelNames::GetModRuntimeName(Result.OriginalName, Guid);
		return Result;
	}

	// Bindings is taken by value: a caller's array is copied and stays usable, while a temporary
	// is moved through. The GUID is stored unchecked, so maps with a zero or foreign GUID can be
	// made for the refusal cases.
	UQuorvelNameMap* MakeMap(const FGuid& Guid, TArray<FQuorvelNameBinding> Bindings)
	{
		UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
		Map->ModGuid = Guid;
		Map->Bindings = MoveTemp(Bindings);
		return Map;
	}
}

TEST_F(QuorvelRuntimeNames, RuntimeNameCarriesTheModGuidOnceAndLogsOnlyForAZeroGuid)
{
	FScopedLogCapture Log;
	const FName Grip = UQuorvelNames::GetModRuntimeName(TEXT("Grip"), GuidA);
	EXPECT_EQ(Grip.ToString(), TEXT("Grip_") + Digits(GuidA));
	EXPECT_EQ(UQuorvelNames::GetModRuntimeName(Grip, GuidA), Grip) << "converting twice gives the same name";
	EXPECT_NE(UQuorvelNames::GetModRuntimeName(TEXT("Grip"), GuidB), Grip);
	// An FName stores its number one higher than it prints it, so number 4 reads as "Hand_3" and
	// the suffix follows that text.
	EXPECT_EQ(UQuorvelNames::GetModRuntimeName(FName(TEXT("Hand"), 4), GuidA).ToString(), TEXT("Hand_3_") + Digits(GuidA)) << "number suffix kept";
	// None is answered before the GUID matters: even with a zero GUID it gives None and logs
	// nothing, which the count below confirms.
	EXPECT_EQ(UQuorvelNames::GetModRuntimeName(NAME_None, FGuid()), NAME_None);
	EXPECT_EQ(Log.GetMessages().Num(), 0);
	EXPECT_EQ(UQuorvelNames::GetModRuntimeName(TEXT("Grip"), FGuid()), NAME_None);
	// A null context has no identity and so leads to a zero GUID. This call and the one above each
	// log the message once, which makes the two entries expected below.
	EXPECT_EQ(UQuorvelNames::GetSocketRuntimeName(TEXT("Grip"), nullptr), NAME_None);
	EXPECT_EQ(Log.GetMessages(), TArray<FString>({QuorvelNameMessages::NeedsGuid, QuorvelNameMessages::NeedsGuid}));
}

TEST_F(QuorvelRuntimeNames, ANameWithNoRoomForTheSuffixHasNoRuntimeName)
{
	// The suffix is 33 units and a name at most 1023: 990 units is the longest name with a runtime
	// name. A runtime name typed in already (a text that ends with the suffix) stays itself.
	FScopedLogCapture Log;
	const FString Suffix = TEXT("_") + Digits(GuidA);
	struct FCase
	{
		FString Name;
		FString Expected;
	};
	// With the suffix, 990 units come to 1023 and just fit, while 991 would come to 1024. The last
	// name is 1023 units long as well, but it already ends with the suffix and needs no more room.
	const FCase Cases[] = {
		{FString::ChrN(990, TEXT('n')), FString::ChrN(990, TEXT('n')) + Suffix},
		{FString::ChrN(991, TEXT('n')), FString()},
		{FString::ChrN(1023, TEXT('n')), FString()},
		{FString::ChrN(990, TEXT('n')) + Suffix, FString::ChrN(990, TEXT('n')) + Suffix},
	};
	for (const FCase& Case : Cases)
	{
		const FName Runtime = UQuorvelNames::GetModRuntimeName(FName(*Case.Name), GuidA);
		// None is turned into empty text because its own text would be "None". An empty Expected
		// therefore means that there is no runtime name.
		EXPECT_EQ(Runtime.IsNone() ? FString() : Runtime.ToString(), Case.Expected) << Case.Name.Len();
	}
	// A name that is too long gives None silently, unlike a zero GUID, which logs a message.
	EXPECT_EQ(Log.GetMessages().Num(), 0);
}

// Each object can be identified in one way only, so a wrong answer points at the source that
// failed: package name, outers, entry or class.
TEST_F(QuorvelRuntimeNames, ContextIdentityComesFromEntryPackageOutersOrClassChain)
{
	const FString Namespace = QuorvelFixtureNamespace(0xA1);
	UPackage* ModPackage = CreatePackage(*(Namespace + TEXT("Props/DA_Thing")));
	UObject* InMod = NewObject<UQuorvelNameMap>(ModPackage, TEXT("DA_Thing"));
	// The direct outer is another object and not the package, so GuidA is found only by climbing
	// further up.
	UObject* Inner = NewObject<UQuorvelNameMap>(InMod, TEXT("Inner"));
	UQuorvelEntry* Entry = NewObject<UQuorvelEntry>();
	// The entry is created without an outer in a Mod's package, so its GUID can come only from the
	// digits after the dot in ModId.
	Entry->ModId = TEXT("mod.") + Digits(GuidB);
	// The class lies in a package of the second Mod, but its instance is put in the transient
	// package. The outers of the instance therefore say nothing, and GuidB must come from the
	// class. The class has to be linked before an object of it is created.
	UClass* ModClass = FScriptAssembler::CreateClass(CreatePackage(*(QuorvelFixtureNamespace(0xB2) + TEXT("BP_Thing"))), TEXT("BP_Thing_C"), UObject::StaticClass());
	FScriptAssembler::LinkClass(ModClass);
	UObject* OfModClass = NewObject<UObject>(GetTransientPackage(), ModClass);
	// The package name has the "QV_" prefix but no GUID digits after it, so the prefix alone must
	// not count as an identity.
	UObject* Host = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/Props/QV_nothex")), TEXT("Host"));

	EXPECT_EQ(UQuorvelNames::ContextGuid(InMod), GuidA);
	EXPECT_EQ(UQuorvelNames::ContextGuid(Inner), GuidA);
	EXPECT_EQ(UQuorvelNames::ContextGuid(Entry), GuidB);
	EXPECT_EQ(UQuorvelNames::ContextGuid(OfModClass), GuidB);
	EXPECT_EQ(UQuorvelNames::ContextGuid(Host), FGuid());
	EXPECT_EQ(UQuorvelNames::ContextGuid(nullptr), FGuid());
	// The three getters have the same signature and go through one loop. Passing Inner makes each
	// of them find the GUID through the outers before it converts the name.
	for (FName (*Get)(FName, const UObject*) : {&UQuorvelNames::GetSocketRuntimeName, &UQuorvelNames::GetAnimSlotRuntimeName, &UQuorvelNames::GetAnimSlotGroupRuntimeName})
	{
		EXPECT_EQ(Get(TEXT("Grip"), Inner), UQuorvelNames::GetModRuntimeName(TEXT("Grip"), GuidA));
	}

	// The capture starts only here, so the counts below belong to GetCurrentModGuid. It gives the
	// same zero GUID as ContextGuid when there is no identity, but logs a message as well.
	FScopedLogCapture Log;
	EXPECT_EQ(UQuorvelNames::GetCurrentModGuid(InMod), GuidA);
	EXPECT_EQ(Log.GetMessages().Num(), 0);
	EXPECT_EQ(UQuorvelNames::GetCurrentModGuid(Host), FGuid());
	EXPECT_EQ(Log.GetMessages(), TArray<FString>({QuorvelNameMessages::NoIdentity}));
	EXPECT_EQ(UQuorvelNames::GetBoundModGuid(GuidB), GuidB);
}

// Two messages are told apart: MapIdentity refuses the map as a whole, for a null map, a wrong or
// zero GUID or more than 16384 bindings, and MapDefinition refuses it for one of its bindings.
TEST_F(QuorvelRuntimeNames, ValidateMapRefusesIdentityCountAndBadDefinitions)
{
	const TCHAR* Mesh = TEXT("/Game/Props/SM_Crate.SM_Crate");
	const TCHAR* Skeleton = TEXT("/Game/Hero/SK_Hero.SK_Hero");
	// With the 33-unit suffix, 223 units make a runtime name of 256, which is still accepted; the
	// case with one more "a" makes 257 and is refused.
	const FString Long223 = FString::ChrN(223, 'a');
	struct FCase
	{
		const char* Name;
		// A function and not a finished map, so that the maps with thousands of bindings are built
		// only when their case runs. The lambdas capture the locals above by reference, which is
		// fine while Cases is used inside this test.
		TFunction<UQuorvelNameMap*()> Make;
		// Null means that the map is valid.
		const TCHAR* Error;
	};
	// Names must be unique per target and kind, without regard to letter case, and an original
	// name may not equal another binding's runtime name. The case with 16385 bindings repeats a
	// single binding, yet expects MapIdentity: the count is judged before duplicates are. In the
	// last case the S0 and S1 of the skeleton clash with nothing, as the same names on the mesh
	// are on another target; only the final S39 repeats one from the run of 40.
	const FCase Cases[] = {
		{"valid", [&] { return MakeMap(GuidA, {Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA)}); }, nullptr},
		{"null map", [] { return nullptr; }, QuorvelNameMessages::MapIdentity},
		{"another Mod's GUID", [&] { return MakeMap(GuidB, {}); }, QuorvelNameMessages::MapIdentity},
		{"zero GUID", [&] { UQuorvelNameMap* M = MakeMap(FGuid(), {}); return M; }, QuorvelNameMessages::MapIdentity},
		{"16384 bindings", [&] { TArray<FQuorvelNameBinding> B; for (int32 I = 0; I < 16384; ++I) B.Add(Binding(Mesh, EQuorvelNameKind::Socket, FString::Printf(TEXT("S%d"), I), GuidA)); return MakeMap(GuidA, B); }, nullptr},
		{"16385 bindings", [&] { TArray<FQuorvelNameBinding> B; B.Init(Binding(Mesh, EQuorvelNameKind::Socket, TEXT("S"), GuidA), 16385); return MakeMap(GuidA, B); }, QuorvelNameMessages::MapIdentity},
		{"runtime name of another Mod", [&] { FQuorvelNameBinding B = Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip"), GuidB); return MakeMap(GuidA, {B}); }, QuorvelNameMessages::MapDefinition},
		{"no target", [&] { return MakeMap(GuidA, {Binding(TEXT(""), EQuorvelNameKind::Socket, TEXT("Grip"), GuidA)}); }, QuorvelNameMessages::MapDefinition},
		{"target without an object name", [&] { return MakeMap(GuidA, {Binding(TEXT("/Game/Props/SM_Crate"), EQuorvelNameKind::Socket, TEXT("Grip"), GuidA)}); }, QuorvelNameMessages::MapDefinition},
		{"target whose object name is empty", [&] { return MakeMap(GuidA, {Binding(TEXT("/Game/Props/SM_Crate.:Grip"), EQuorvelNameKind::Socket, TEXT("Grip"), GuidA)}); }, QuorvelNameMessages::MapDefinition},
		{"subobject target", [&] { return MakeMap(GuidA, {Binding(TEXT("/Game/Props/SM_Crate.SM_Crate:Sub.Inner"), EQuorvelNameKind::Socket, TEXT("Grip"), GuidA)}); }, nullptr},
		{"good pair, then the name with another Mod's runtime name", [&] { FQuorvelNameBinding B = Binding(Skeleton, EQuorvelNameKind::Socket, TEXT("Grip"), GuidB); return MakeMap(GuidA, {Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), B}); }, QuorvelNameMessages::MapDefinition},
		{"None name", [&] { FQuorvelNameBinding B = Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA); B.OriginalName = NAME_None; B.RuntimeName = NAME_None; return MakeMap(GuidA, {B}); }, QuorvelNameMessages::MapDefinition},
		{"kind 3", [&] { FQuorvelNameBinding B = Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA); B.Kind = static_cast<EQuorvelNameKind>(3); return MakeMap(GuidA, {B}); }, QuorvelNameMessages::MapDefinition},
		{"223 characters", [&] { return MakeMap(GuidA, {Binding(Mesh, EQuorvelNameKind::Socket, Long223, GuidA)}); }, nullptr},
		{"224 characters", [&] { return MakeMap(GuidA, {Binding(Mesh, EQuorvelNameKind::Socket, Long223 + TEXT("a"), GuidA)}); }, QuorvelNameMessages::MapDefinition},
		{"duplicate differing in case", [&] { return MakeMap(GuidA, {Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), Binding(Mesh, EQuorvelNameKind::Socket, TEXT("GRIP"), GuidA)}); }, QuorvelNameMessages::MapDefinition},
		{"original name equal to another's runtime name", [&] { return MakeMap(GuidA, {Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip_") + Digits(GuidA), GuidA)}); }, QuorvelNameMessages::MapDefinition},
		{"same name on two targets and two kinds", [&] { return MakeMap(GuidA, {Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Fire"), GuidA), Binding(Skeleton, EQuorvelNameKind::Socket, TEXT("Fire"), GuidA), Binding(Skeleton, EQuorvelNameKind::AnimationSlot, TEXT("Fire"), GuidA)}); }, nullptr},
		// A target listed again after another one, and long runs of one target, meet their earlier names too.
		{"duplicate on a target listed apart", [&] { return MakeMap(GuidA, {Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), Binding(Skeleton, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), Binding(Mesh, EQuorvelNameKind::Socket, TEXT("GRIP"), GuidA)}); }, QuorvelNameMessages::MapDefinition},
		{"runtime name taken on a target listed apart in other letter case", [&] { return MakeMap(GuidA, {Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), Binding(Skeleton, EQuorvelNameKind::Socket, TEXT("Fire"), GuidA), Binding(TEXT("/GAME/PROPS/SM_CRATE.SM_CRATE"), EQuorvelNameKind::Socket, TEXT("Grip_") + Digits(GuidA), GuidA)}); }, QuorvelNameMessages::MapDefinition},
		{"other names on a target listed apart", [&] { return MakeMap(GuidA, {Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), Binding(Skeleton, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), Binding(Mesh, EQuorvelNameKind::Socket, TEXT("Lid"), GuidA), Binding(Skeleton, EQuorvelNameKind::Socket, TEXT("Lid"), GuidA)}); }, nullptr},
		{"duplicate of an early name at the end of a long run", [&] { TArray<FQuorvelNameBinding> B; for (int32 I = 0; I < 40; ++I) B.Add(Binding(Mesh, EQuorvelNameKind::Socket, FString::Printf(TEXT("S%d"), I), GuidA)); B.Add(Binding(Mesh, EQuorvelNameKind::Socket, TEXT("S3"), GuidA)); return MakeMap(GuidA, B); }, QuorvelNameMessages::MapDefinition},
		{"duplicate late in a long run after a target listed apart", [&] { TArray<FQuorvelNameBinding> B{Binding(Skeleton, EQuorvelNameKind::Socket, TEXT("S0"), GuidA)}; for (int32 I = 0; I < 40; ++I) B.Add(Binding(Mesh, EQuorvelNameKind::Socket, FString::Printf(TEXT("S%d"), I), GuidA)); B.Add(Binding(Skeleton, EQuorvelNameKind::Socket, TEXT("S1"), GuidA)); B.Add(Binding(Mesh, EQuorvelNameKind::Socket, TEXT("S39"), GuidA)); return MakeMap(GuidA, B); }, QuorvelNameMessages::MapDefinition},
	};
	for (const FCase& Case : Cases)
	{
		// Error starts with a marker text, so the check below also shows that a valid map leaves
		// the caller's text as it was.
		FString Error = TEXT("untouched");
		const bool bValid = UQuorvelNames::ValidateMap(Case.Make(), GuidA, Error);
		EXPECT_EQ(bValid, Case.Error == nullptr) << Case.Name;
		EXPECT_EQ(Error, Case.Error ? FString(Case.Error) : FString(TEXT("untouched"))) << Case.Name;
	}
}

// A target names an object when the first "." of its asset part has text after it: a "." in last
// place counts only after an earlier one; units whose bytes hold a "." ("\u012E", "\u2E2E") are
// no ".".
TEST_F(QuorvelRuntimeNames, ValidateMapFindsTheObjectNameAfterTheFirstDot)
{
	// The suffixes are added to a path without a dot, so the first dot comes from the case itself.
	// For ".." the text after the first dot is ".", which is enough; for ".:Sub" the asset part
	// ends at the colon and leaves nothing after the dot. Of the two cases with wide units, only
	// the one with a real dot before "C" is valid.
	const FString Package = TEXT("/Game/Props/SM_Crate");
	const struct
	{
		FString Target;
		bool bValid;
	} Cases[] = {
		{Package + TEXT(".B"), true},
		{Package + TEXT(".B."), true},
		{Package + TEXT(".."), true},
		{Package + TEXT("."), false},
		{Package + TEXT("\u012E\u2E2EB.C"), true},
		{Package + TEXT("\u012E\u2E2EBCDEFG"), false},
		{Package + TEXT(".:Sub"), false},
		{Package + TEXT(".B:Sub.Inner"), true},
	};
	for (const auto& Case : Cases)
	{
		FString Error;
		EXPECT_EQ(UQuorvelNames::ValidateMap(MakeMap(GuidA, {Binding(*Case.Target, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA)}), GuidA, Error), Case.bValid)
			<< ToUtf8(Case.Target);
	}
}

TEST_F(QuorvelRuntimeNames, RegisteringReplacesAndUnregisteringRemoves)
{
	// The target is a name map only because some object with a path is needed: bindings are
	// matched by the target's path, and its type plays no part here.
	UObject* Mesh = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_Register")), TEXT("SM_Register"));
	const FString Path = Mesh->GetPathName();
	UQuorvelNames::RegisterMap(MakeMap(GuidA, {Binding(*Path, EQuorvelNameKind::Socket, TEXT("First"), GuidA)}));
	// The second map has the same GUID and replaces the first one whole. Nothing is merged, so
	// "First" is no longer converted and comes back as given.
	UQuorvelNames::RegisterMap(MakeMap(GuidA, {Binding(*Path, EQuorvelNameKind::Socket, TEXT("Second"), GuidA)}));
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("First"), GuidA, EQuorvelNameKind::Socket, Mesh), FName(TEXT("First")));
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Second"), GuidA, EQuorvelNameKind::Socket, Mesh), UQuorvelNames::GetModRuntimeName(TEXT("Second"), GuidA));
	// A null map and a GUID without a registered map give these calls nothing to act on, and both
	// must be tolerated.
	UQuorvelNames::RegisterMap(nullptr);
	UQuorvelNames::UnregisterMap(GuidB);
	UQuorvelNames::UnregisterMap(GuidA);
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Second"), GuidA, EQuorvelNameKind::Socket, Mesh), FName(TEXT("Second")));
}

// Registering with what the validation found answers per target as registering the map alone: the
// names of a target listed apart are still that target's.
TEST_F(QuorvelRuntimeNames, RegisteringAValidatedMapKeepsEachBindingOnItsTarget)
{
	UObject* First = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_First")), TEXT("SM_First"));
	UObject* Second = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_Second")), TEXT("SM_Second"));
	const FString FirstPath = First->GetPathName();
	const FString SecondPath = Second->GetPathName();
	// The first target is listed, then the second, then the first again. "Lid" is thus separated
	// from "Grip" on the same target and must still be grouped with it.
	UQuorvelNameMap* Map = MakeMap(GuidA, {Binding(*FirstPath, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), Binding(*SecondPath, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA),
		Binding(*FirstPath, EQuorvelNameKind::Socket, TEXT("Lid"), GuidA)});
	FQuorvelValidatedNameMap Validated;
	FString Error;
	// Asserted, because the result is handed to RegisterMap next: on failure the test ends before
	// any static state has changed.
	ASSERT_TRUE(UQuorvelNames::ValidateMap(Map, GuidA, Error, Validated)) << ToUtf8(Error);
	// Validated describes this map's bindings by their position, so the map must be registered
	// with the same bindings in the same order. The result is moved away and not used again.
	UQuorvelNames::RegisterMap(Map, MoveTemp(Validated));

	// "Grip" is bound on both targets, but "Lid" only on the first, so asking for "Lid" on the
	// second gives the name back unchanged.
	const struct
	{
		const TCHAR* Name;
		UObject* Target;
		bool bConverted;
	} Cases[] = {
		{TEXT("Grip"), First, true},
		{TEXT("Grip"), Second, true},
		{TEXT("Lid"), First, true},
		{TEXT("Lid"), Second, false},
	};
	for (const auto& Case : Cases)
	{
		const FName Expected = Case.bConverted ? UQuorvelNames::GetModRuntimeName(Case.Name, GuidA) : FName(Case.Name);
		EXPECT_EQ(UQuorvelNames::AdaptName(Case.Name, GuidA, EQuorvelNameKind::Socket, Case.Target), Expected) << ToUtf8(Case.Name) << " on " << ToUtf8(Case.Target->GetName());
	}
	UQuorvelNames::UnregisterMap(GuidA);
}

// The validation keeps no target text: a target listed again after another is matched with the
// text the caller gave for one of its bindings or with one made from its path, whichever each
// binding has, and the registered map finds each target by its object's path name after the
// caller's texts are gone.
TEST_F(QuorvelRuntimeNames, ValidatedTargetsAreFoundByTextAfterTheGivenTextsAreGone)
{
	UObject* First = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_Given")), TEXT("SM_Given"));
	UObject* Second = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_Made")), TEXT("SM_Made"));
	UObject* Unbound = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_Unbound")), TEXT("SM_Unbound"));
	const FString FirstPath = First->GetPathName();
	const FString SecondPath = Second->GetPathName();
	// The targets alternate, so each one is listed again after the other and has to be recognized
	// by its text.
	UQuorvelNameMap* Map = MakeMap(GuidA, {Binding(*FirstPath, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), Binding(*SecondPath, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA),
		Binding(*FirstPath, EQuorvelNameKind::Socket, TEXT("Lid"), GuidA), Binding(*SecondPath, EQuorvelNameKind::Socket, TEXT("Lid"), GuidA)});
	FQuorvelValidatedNameMap Validated;
	{
		// Texts in other letter case for the first binding of the first target and the second
		// binding of the second; the others are made from their paths.
		TArray<FString> Given{FirstPath.ToUpper(), SecondPath.ToLower()};
		// One entry per binding, null where the caller has no text. The first target is therefore
		// met with a given text and later with one made from its path, the second the other way
		// round, and the given texts differ from the paths in letter case.
		const TArray<const FString*> Known{&Given[0], nullptr, nullptr, &Given[1]};
		FString Error;
		ASSERT_TRUE(UQuorvelNames::ValidateMap(Map, GuidA, Error, Validated, Known)) << ToUtf8(Error);
		// Whatever still read these would now read another target's text.
		for (FString& Text : Given)
		{
			Text = Unbound->GetPathName();
		}
	}
	// Targets are numbered in the order they first appear, and a binding holds the number of its
	// target. The result 0, 1, 0, 1 shows that the texts in other letter case did not open a third
	// or fourth target.
	EXPECT_EQ(Validated.BindingTargets, TArray<int32>({0, 1, 0, 1}));
	UQuorvelNames::RegisterMap(Map, MoveTemp(Validated));
	for (const UObject* Target : {First, Second})
	{
		for (const TCHAR* Name : {TEXT("Grip"), TEXT("Lid")})
		{
			EXPECT_EQ(UQuorvelNames::AdaptName(Name, GuidA, EQuorvelNameKind::Socket, Target), UQuorvelNames::GetModRuntimeName(Name, GuidA))
				<< ToUtf8(Name) << " on " << ToUtf8(Target->GetName());
		}
	}
	// The given texts were overwritten with the path of this object. If the map still read them,
	// it would convert "Grip" here too.
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Grip"), GuidA, EQuorvelNameKind::Socket, Unbound), FName(TEXT("Grip")));
	UQuorvelNames::UnregisterMap(GuidA);
}

// A target's bindings are compared one by one when they are few and answered through a table when
// they are many: either way a name or its runtime name finds the earliest binding of its kind on
// that target alone, also among the bindings of a target listed again after another.
TEST_F(QuorvelRuntimeNames, ATargetWithManyBindingsAnswersAsOneWithFew)
{
	UObject* Mesh = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_Many")), TEXT("SM_Many"));
	UObject* Other = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_Few")), TEXT("SM_Few"));
	const FString MeshPath = Mesh->GetPathName();
	const FString OtherPath = Other->GetPathName();
	const auto Runtime = [](const FString& Name) { return UQuorvelNames::GetModRuntimeName(FName(*Name), GuidA); };
	// The mesh gets four bindings besides the counted ones, 7 or 16 in all. The count must be at
	// least 3, because the bindings added below repeat S1 and S2.
	for (const int32 Count : {3, 12})
	{
		TArray<FQuorvelNameBinding> Bindings;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Bindings.Add(Binding(*MeshPath, EQuorvelNameKind::Socket, FString::Printf(TEXT("S%d"), Index), GuidA));
		}
		// This binding on the other target splits those of the mesh into two runs; the four added
		// after it belong to a target that is listed again.
		Bindings.Add(Binding(*OtherPath, EQuorvelNameKind::Socket, TEXT("Strap"), GuidA));
		Bindings.Add(Binding(*MeshPath, EQuorvelNameKind::AnimationSlot, TEXT("S0"), GuidA));
		Bindings.Add(Binding(*MeshPath, EQuorvelNameKind::Socket, TEXT("Late"), GuidA));
		// A name bound again, and an earlier runtime name bound as an original name (a map
		// registered without validation): the earlier binding answers for each.
		FQuorvelNameBinding Again = Binding(*MeshPath, EQuorvelNameKind::Socket, TEXT("S1"), GuidA);
		// S1 now has two runtime names. Asking for S1 must still give the one with the GUID
		// suffix, from the earlier binding.
		Again.RuntimeName = TEXT("S1_Again");
		Bindings.Add(Again);
		FQuorvelNameBinding Shadow = Binding(*MeshPath, EQuorvelNameKind::Socket, TEXT("S2"), GuidA);
		// The runtime name of S2 becomes an original name here, with "S2_Later" as its result.
		// Asking for that runtime name must stop at the earlier S2 binding and give the same name
		// back, not "S2_Later".
		Shadow.OriginalName = Shadow.RuntimeName;
		Shadow.RuntimeName = TEXT("S2_Later");
		Bindings.Add(Shadow);
		UQuorvelNames::RegisterMap(MakeMap(GuidA, Bindings));

		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FString Name = FString::Printf(TEXT("S%d"), Index);
			EXPECT_EQ(UQuorvelNames::AdaptName(FName(*Name), GuidA, EQuorvelNameKind::Socket, Mesh), Runtime(Name)) << Count << ": " << ToUtf8(Name);
			// A runtime name matches its own binding and comes back unchanged, so a name that was
			// already adapted can be adapted again.
			EXPECT_EQ(UQuorvelNames::AdaptName(Runtime(Name), GuidA, EQuorvelNameKind::Socket, Mesh), Runtime(Name)) << Count << ": runtime " << ToUtf8(Name);
		}
		// These cases keep kinds and targets apart. S1 is bound on the mesh as a socket only, so
		// as a slot it stays S1; "Strap" is converted on the other target but not on the mesh;
		// "Late" is found in the mesh's second run.
		const struct
		{
			const TCHAR* Name;
			EQuorvelNameKind Kind;
			UObject* Target;
			FName Expected;
		} Cases[] = {
			{TEXT("Late"), EQuorvelNameKind::Socket, Mesh, Runtime(TEXT("Late"))},
			{TEXT("S0"), EQuorvelNameKind::AnimationSlot, Mesh, Runtime(TEXT("S0"))},
			{TEXT("S1"), EQuorvelNameKind::AnimationSlot, Mesh, TEXT("S1")},
			{TEXT("S1_Again"), EQuorvelNameKind::Socket, Mesh, TEXT("S1_Again")},
			{TEXT("S1"), EQuorvelNameKind::Socket, Other, TEXT("S1")},
			{TEXT("Late"), EQuorvelNameKind::Socket, Other, TEXT("Late")},
			{TEXT("Strap"), EQuorvelNameKind::Socket, Other, Runtime(TEXT("Strap"))},
			{TEXT("Strap"), EQuorvelNameKind::Socket, Mesh, TEXT("Strap")},
		};
		for (const auto& Case : Cases)
		{
			EXPECT_EQ(UQuorvelNames::AdaptName(Case.Name, GuidA, Case.Kind, Case.Target), Case.Expected)
				<< Count << ": " << ToUtf8(Case.Name) << " on " << ToUtf8(Case.Target->GetName());
		}
		// Done in each pass, so the second count starts without the first map and no map is left
		// for later tests.
		UQuorvelNames::UnregisterMap(GuidA);
	}
}
