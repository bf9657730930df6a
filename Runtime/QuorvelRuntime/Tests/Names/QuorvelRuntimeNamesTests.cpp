#include "QuorvelNames.h"

#include "QuorvelEntry.h"
#include "QuorvelFunctionPatchFixture.h"
#include "QuorvelTestSupport.h"

#include "Logging/LogCapture.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	const FGuid GuidA = QuorvelFixtureGuid(0xA1);
	const FGuid GuidB = QuorvelFixtureGuid(0xB2);

	FString Digits(const FGuid& Guid) { return Guid.ToString(EGuidFormats::Digits).ToLower(); }

	FQuorvelNameBinding Binding(const TCHAR* Target, EQuorvelNameKind Kind, const FString& Original, const FGuid& Guid)
	{
		FQuorvelNameBinding Result;
		Result.Target = FSoftObjectPath(Target);
		Result.Kind = Kind;
		Result.OriginalName = FName(*Original);
		Result.RuntimeName = UQuorvelNames::GetModRuntimeName(Result.OriginalName, Guid);
		return Result;
	}

	UQuorvelNameMap* MakeMap(const FGuid& Guid, TArray<FQuorvelNameBinding> Bindings)
	{
		UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
		Map->ModGuid = Guid;
		Map->Bindings = MoveTemp(Bindings);
		return Map;
	}
}

TEST(QuorvelRuntimeNames, RuntimeNameCarriesTheModGuidOnceAndLogsOnlyForAZeroGuid)
{
	FScopedLogCapture Log;
	const FName Grip = UQuorvelNames::GetModRuntimeName(TEXT("Grip"), GuidA);
	EXPECT_EQ(Grip.ToString(), TEXT("Grip_") + Digits(GuidA));
	EXPECT_EQ(UQuorvelNames::GetModRuntimeName(Grip, GuidA), Grip) << "converting twice gives the same name";
	EXPECT_NE(UQuorvelNames::GetModRuntimeName(TEXT("Grip"), GuidB), Grip);
	EXPECT_EQ(UQuorvelNames::GetModRuntimeName(FName(TEXT("Hand"), 4), GuidA).ToString(), TEXT("Hand_3_") + Digits(GuidA)) << "number suffix kept";
	EXPECT_EQ(UQuorvelNames::GetModRuntimeName(NAME_None, FGuid()), NAME_None);
	EXPECT_EQ(Log.GetMessages().Num(), 0);
	EXPECT_EQ(UQuorvelNames::GetModRuntimeName(TEXT("Grip"), FGuid()), NAME_None);
	EXPECT_EQ(UQuorvelNames::GetSocketRuntimeName(TEXT("Grip"), nullptr), NAME_None);
	EXPECT_EQ(Log.GetMessages(), TArray<FString>({QuorvelNameMessages::NeedsGuid, QuorvelNameMessages::NeedsGuid}));
}

TEST(QuorvelRuntimeNames, ContextIdentityComesFromEntryPackageOutersOrClassChain)
{
	const FString Namespace = QuorvelFixtureNamespace(0xA1);
	UPackage* ModPackage = CreatePackage(*(Namespace + TEXT("Props/DA_Thing")));
	UObject* InMod = NewObject<UQuorvelNameMap>(ModPackage, TEXT("DA_Thing"));
	UObject* Inner = NewObject<UQuorvelNameMap>(InMod, TEXT("Inner"));
	UQuorvelEntry* Entry = NewObject<UQuorvelEntry>();
	Entry->ModId = TEXT("mod.") + Digits(GuidB);
	UClass* ModClass = FScriptAssembler::CreateClass(CreatePackage(*(QuorvelFixtureNamespace(0xB2) + TEXT("BP_Thing"))), TEXT("BP_Thing_C"), UObject::StaticClass());
	FScriptAssembler::LinkClass(ModClass);
	UObject* OfModClass = NewObject<UObject>(GetTransientPackage(), ModClass);
	UObject* Host = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/Props/QV_nothex")), TEXT("Host"));

	EXPECT_EQ(UQuorvelNames::ContextGuid(InMod), GuidA);
	EXPECT_EQ(UQuorvelNames::ContextGuid(Inner), GuidA);
	EXPECT_EQ(UQuorvelNames::ContextGuid(Entry), GuidB);
	EXPECT_EQ(UQuorvelNames::ContextGuid(OfModClass), GuidB);
	EXPECT_EQ(UQuorvelNames::ContextGuid(Host), FGuid());
	EXPECT_EQ(UQuorvelNames::ContextGuid(nullptr), FGuid());
	for (FName (*Get)(FName, const UObject*) : {&UQuorvelNames::GetSocketRuntimeName, &UQuorvelNames::GetAnimSlotRuntimeName, &UQuorvelNames::GetAnimSlotGroupRuntimeName})
	{
		EXPECT_EQ(Get(TEXT("Grip"), Inner), UQuorvelNames::GetModRuntimeName(TEXT("Grip"), GuidA));
	}

	FScopedLogCapture Log;
	EXPECT_EQ(UQuorvelNames::GetCurrentModGuid(InMod), GuidA);
	EXPECT_EQ(Log.GetMessages().Num(), 0);
	EXPECT_EQ(UQuorvelNames::GetCurrentModGuid(Host), FGuid());
	EXPECT_EQ(Log.GetMessages(), TArray<FString>({QuorvelNameMessages::NoIdentity}));
	EXPECT_EQ(UQuorvelNames::GetBoundModGuid(GuidB), GuidB);
}

TEST(QuorvelRuntimeNames, ValidateMapRefusesIdentityCountAndBadDefinitions)
{
	const TCHAR* Mesh = TEXT("/Game/Props/SM_Crate.SM_Crate");
	const TCHAR* Skeleton = TEXT("/Game/Hero/SK_Hero.SK_Hero");
	const FString Long223 = FString::ChrN(223, 'a');
	struct FCase
	{
		const char* Name;
		TFunction<UQuorvelNameMap*()> Make;
		const TCHAR* Error;
	};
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
		FString Error = TEXT("untouched");
		const bool bValid = UQuorvelNames::ValidateMap(Case.Make(), GuidA, Error);
		EXPECT_EQ(bValid, Case.Error == nullptr) << Case.Name;
		EXPECT_EQ(Error, Case.Error ? FString(Case.Error) : FString(TEXT("untouched"))) << Case.Name;
	}
}

TEST(QuorvelRuntimeNames, RegisteringReplacesAndUnregisteringRemoves)
{
	UObject* Mesh = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_Register")), TEXT("SM_Register"));
	const FString Path = Mesh->GetPathName();
	UQuorvelNames::RegisterMap(MakeMap(GuidA, {Binding(*Path, EQuorvelNameKind::Socket, TEXT("First"), GuidA)}));
	UQuorvelNames::RegisterMap(MakeMap(GuidA, {Binding(*Path, EQuorvelNameKind::Socket, TEXT("Second"), GuidA)}));
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("First"), GuidA, EQuorvelNameKind::Socket, Mesh), FName(TEXT("First")));
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Second"), GuidA, EQuorvelNameKind::Socket, Mesh), UQuorvelNames::GetModRuntimeName(TEXT("Second"), GuidA));
	UQuorvelNames::RegisterMap(nullptr);
	UQuorvelNames::UnregisterMap(GuidB);
	UQuorvelNames::UnregisterMap(GuidA);
	EXPECT_EQ(UQuorvelNames::AdaptName(TEXT("Second"), GuidA, EQuorvelNameKind::Socket, Mesh), FName(TEXT("Second")));
}

// Registering with what the validation found answers per target as registering the map alone: the
// names of a target listed apart are still that target's.
TEST(QuorvelRuntimeNames, RegisteringAValidatedMapKeepsEachBindingOnItsTarget)
{
	UObject* First = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_First")), TEXT("SM_First"));
	UObject* Second = NewObject<UQuorvelNameMap>(CreatePackage(TEXT("/Game/QvNames/SM_Second")), TEXT("SM_Second"));
	const FString FirstPath = First->GetPathName();
	const FString SecondPath = Second->GetPathName();
	UQuorvelNameMap* Map = MakeMap(GuidA, {Binding(*FirstPath, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA), Binding(*SecondPath, EQuorvelNameKind::Socket, TEXT("Grip"), GuidA),
		Binding(*FirstPath, EQuorvelNameKind::Socket, TEXT("Lid"), GuidA)});
	FQuorvelValidatedNameMap Validated;
	FString Error;
	ASSERT_TRUE(UQuorvelNames::ValidateMap(Map, GuidA, Error, Validated)) << ToUtf8(Error);
	UQuorvelNames::RegisterMap(Map, MoveTemp(Validated));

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
