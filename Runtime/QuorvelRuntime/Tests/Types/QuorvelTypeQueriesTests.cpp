/*
 * Tests how a Mod subsystem answers queries for types and classes derived from a base. The fixture
 * fills the Contract and the catalog of public types by hand, so most paths name classes that do
 * not exist and the type queries work on records alone. The class query is tested with real
 * classes instead, because it compares each record with the class it names.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelActor.h"
#include "QuorvelContract.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"

#include "Engine/GameInstance.h"
#include "Logging/LogCapture.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	const FString ModA = TEXT("mod.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
	const FString ModB = TEXT("mod.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
	const FString ModC = TEXT("mod.cccccccccccccccccccccccccccccccc");

	class QuorvelTypeQueries : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			GameInstance = Fixture.NewGameInstance();
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			FQuorvelWorldFixture::GiveContract(*Subsystem);
			Base = AQuorvelActor::StaticClass()->GetPathName();
			// The two Contract types differ in whether they allow derived queries, and only the
			// first is a real class.
			AddContractType(Base, true);
			AddContractType(TEXT("/Script/Game.Closed"), false);
		}

		void AddContractType(const FString& ClassPath, bool bAllowDerivedQueries)
		{
			FQuorvelTypeInfo& Type = FAccess::Status(*Subsystem).Contract->Types.AddDefaulted_GetRef();
			Type.ClassPath = FSoftClassPath(ClassPath);
			Type.SourceModId = TEXT("host");
			Type.bAllowDerivedQueries = bAllowDerivedQueries;
			// The catalog gets a copy, so the record must be complete by this point.
			FAccess::Mounted(*Subsystem).PublicTypes.Add(Type);
		}

		// A catalog record of a Mod: the ancestors from the parent up.
		void AddModType(const FString& ModId, const FString& ClassPath, const TArray<FString>& Ancestors, bool bAbstract = false)
		{
			FQuorvelTypeInfo& Type = FAccess::Mounted(*Subsystem).PublicTypes.AddDefaulted_GetRef();
			Type.ClassPath = FSoftClassPath(ClassPath);
			Type.SourceModId = ModId;
			Type.Ancestors = Ancestors;
			// Ancestors must not be empty: the first one is taken as the direct parent.
			Type.ParentClassPath = Ancestors[0];
			Type.bAbstract = bAbstract;
		}

		static TArray<FString> Paths(const TArray<FQuorvelTypeInfo>& Types)
		{
			TArray<FString> Result;
			for (const FQuorvelTypeInfo& Type : Types)
			{
				Result.Add(Type.ClassPath.ToString());
			}
			return Result;
		}

		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		FString Base;
	};
}

TEST_F(QuorvelTypeQueries, DerivedTypesComeFromRunningModsInMountOrderThenByPath)
{
	// B mounts before A; C is only Validated.
	FQuorvelWorldFixture::AddMod(*Subsystem, ModB, EQuorvelState::Active);
	FQuorvelWorldFixture::AddMod(*Subsystem, ModA, EQuorvelState::Mounted);
	FQuorvelWorldFixture::AddMod(*Subsystem, ModC, EQuorvelState::Validated);
	// Mid is abstract and stands between Base and Child, so one chain serves both the recursion
	// and the abstract cases.
	const FString Mid = TEXT("/QV_A/Mid.Mid_C");
	AddModType(ModA, TEXT("/QV_A/Child.Child_C"), {Mid, Base});
	AddModType(ModA, Mid, {Base}, true);
	// The lower-case zeta goes in before Alpha, so the expected order cannot come from the order
	// of insertion.
	AddModType(ModB, TEXT("/QV_B/zeta.zeta_C"), {Base});
	AddModType(ModB, TEXT("/QV_B/Alpha.Alpha_C"), {Base});
	AddModType(ModC, TEXT("/QV_C/Hidden.Hidden_C"), {Base});
	// A game type deriving from the base is never a Mod type.
	AddModType(TEXT("host"), TEXT("/Script/Game.HostChild"), {Base});

	struct FCase
	{
		const char* Name;
		FString BaseClassPath;
		FString ModId;
		bool bRecursive;
		bool bIncludeAbstract;
		TArray<FString> Expected;
	};
	// Recursion reaches Child through Mid even though Mid itself is left out as abstract. Without
	// recursion Child drops out, since its parent is Mid and not Base. The upper-cased base path
	// and Mod ID show that both match without regard to case. Mid has a child, yet as a base it
	// gives nothing, because it is a Mod's type and not one of the Contract's.
	const FCase Cases[] = {
		{"recursive", Base, FString(), true, false, {TEXT("/QV_B/Alpha.Alpha_C"), TEXT("/QV_B/zeta.zeta_C"), TEXT("/QV_A/Child.Child_C")}},
		{"direct children", Base.ToUpper(), FString(), false, false, {TEXT("/QV_B/Alpha.Alpha_C"), TEXT("/QV_B/zeta.zeta_C")}},
		{"with abstract", Base, FString(), false, true, {TEXT("/QV_B/Alpha.Alpha_C"), TEXT("/QV_B/zeta.zeta_C"), Mid}},
		{"one Mod", Base, ModA.ToUpper(), true, true, {TEXT("/QV_A/Child.Child_C"), Mid}},
		{"a Validated Mod", Base, ModC, true, true, {}},
		{"a closed base", TEXT("/Script/Game.Closed"), FString(), true, true, {}},
		{"a Mod type as base", Mid, FString(), true, true, {}},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Paths(Subsystem->FindDerivedTypesForMod(Case.BaseClassPath, Case.ModId, Case.bRecursive, Case.bIncludeAbstract)), Case.Expected) << Case.Name;
	}
	// The short form has to behave like the first case: every Mod, recursive, without abstract
	// types.
	EXPECT_EQ(Paths(Subsystem->FindDerivedTypes(Base)), Cases[0].Expected);

	const TArray<FString> Sorted = Paths(Subsystem->GetPublicTypes());
	// The public list leaves nothing out, not even the host's types or those of the Mod that is
	// only Validated.
	ASSERT_EQ(Sorted.Num(), FAccess::Mounted(*Subsystem).PublicTypes.Num());
	for (int32 Index = 1; Index < Sorted.Num(); ++Index)
	{
		// The comparison is strict, so two paths that differ only in case would fail here too.
		EXPECT_LT(Sorted[Index - 1].ToLower(), Sorted[Index].ToLower());
	}
}

TEST_F(QuorvelTypeQueries, DerivedModClassesKeepOnlyVerifiedClassesAndLogTheRest)
{
	FQuorvelWorldFixture::AddMod(*Subsystem, ModA, EQuorvelState::Active);
	FQuorvelWorldFixture::RegisterType(*Subsystem, AQuorvelTestModActor::StaticClass(), ModA);
	// A class changed after its catalog: its record names a parent chain it no longer has.
	FQuorvelTypeInfo& Stale = FQuorvelWorldFixture::RegisterType(*Subsystem, AQuorvelTestOtherModActor::StaticClass(), ModA);
	// Inserted at index 1, the false ancestor leaves the direct parent and the real ancestors in
	// place. The record therefore still comes up as derived from the base, and only the comparison
	// with the actual class can reject it.
	Stale.Ancestors.Insert(TEXT("/QV_A/Removed.Removed_C"), 1);

	FScopedLogCapture Capture;
	const TArray<UClass*> Classes = Subsystem->FindDerivedModClasses(AQuorvelActor::StaticClass(), FString());
	EXPECT_EQ(Classes, TArray<UClass*>({AQuorvelTestModActor::StaticClass()}));
	EXPECT_TRUE(Capture.ContainsMessage(FString::Printf(TEXT("Quorvel derived class %s rejected: QV1702: actual class hierarchy/flags differ from the catalog"),
		*AQuorvelTestOtherModActor::StaticClass()->GetPathName())));
	// A null base and a Mod without any record both give an empty result rather than an error.
	EXPECT_TRUE(Subsystem->FindDerivedModClasses(nullptr, FString()).IsEmpty());
	EXPECT_TRUE(Subsystem->FindDerivedModClasses(AQuorvelActor::StaticClass(), ModB).IsEmpty());
}
