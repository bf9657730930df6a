/*
 * Checks how a name-use rule is found for a member of a class or struct: which rule assets a Mod
 * sees, how parent classes and class aliases lead to a rule, and how long a lookup scope keeps its
 * list of assets. Tests create rule assets through the fixture, either under the Mod's own root or
 * elsewhere, and query with the fixture's ModGuid. Assets made in a test stay visible to later
 * lookups in it, and the alias table is shared by all tests, so both are cleared where they could
 * affect a later answer.
 */
#include "Compiler/QuorvelNameUsageLookup.h"
#include "QuorvelNameTestTypes.h"
#include "QuorvelNamesFixture.h"
#include "QuorvelTestSupport.h"

#include "QuorvelContract.h"
#include "QuorvelNameUsage.h"
#include "UObject/UnrealType.h"

namespace
{
	class QuorvelNameUsageLookupTest : public FQuorvelNamesFixture
	{
	protected:
		void TearDown() override
		{
			// The alias table outlives the test. Removal stands here and not at the end of the
			// test because TearDown also runs after a failed ASSERT has left the body.
			QuorvelNameMetadata::ClassAliases().Remove(AliasedClass);
			FQuorvelNamesFixture::TearDown();
		}

		// Without a Function the rule is about a property of the class; with one, about a
		// parameter or result of that function. The kind is AnimationSlot so that a test can
		// recognise it in the rule it gets back.
		static FQuorvelNameUsageRule ClassRule(const UClass* Owner, const TCHAR* Member, const TCHAR* Function = nullptr)
		{
			FQuorvelNameUsageRule Rule;
			Rule.OwnerClass = FSoftClassPath(Owner->GetPathName());
			Rule.Function = Function != nullptr ? FName(Function) : NAME_None;
			Rule.Member = Member;
			Rule.Kind = EQuorvelNameKind::AnimationSlot;
			Rule.Target = TEXT("Mesh");
			return Rule;
		}
		// OwnerClass stays unset, which is what makes this a struct rule; a rule with both owners
		// is not used for structs.
		static FQuorvelNameUsageRule StructRule(const UScriptStruct* Owner, const TCHAR* Member)
		{
			FQuorvelNameUsageRule Rule;
			Rule.OwnerStruct = TSoftObjectPtr<UScriptStruct>(FSoftObjectPath(Owner->GetPathName()));
			Rule.Member = Member;
			Rule.Target = TEXT("Mesh");
			return Rule;
		}
		// Function is taken by value because FindNameUsage may replace it with the host's function
		// name. That change is lost here, so the alias test calls FindNameUsage directly.
		bool FindFor(const UClass* Class, const TCHAR* Member, FQuorvelNameUsageRule& Out, FName Function = NAME_None) const
		{
			return QuorvelNameMetadata::FindNameUsage(Class, Function, Member, ModGuid, Out);
		}

		FString AliasedClass;
	};
}

TEST_F(QuorvelNameUsageLookupTest, OnlyTheModsOwnAndPublishedAssetsApply)
{
	const FQuorvelNameUsageRule Rule = ClassRule(UQuorvelRuleNameHolder::StaticClass(), TEXT("Socket"));
	// A root of the same form as a Mod's but with another GUID:
	// /QV_00000001000000020000000300000004/NU_Other.
	const FString Other = TEXT("/QV_") + FGuid(1, 2, 3, 4).ToString(EGuidFormats::Digits).ToLower() + TEXT("/NU_Other");
	struct FCase
	{
		const char* Name;
		FString Package;
		bool bPublish;
		bool bFound;
	};
	const FCase Cases[] = {
		{"host asset, not published", TEXT("/Game/Names/NU_Host"), false, false},
		{"another Mod's asset", Other, false, false},
		{"host asset, published", TEXT("/Game/Names/NU_Published"), true, true},
		{"the Mod's own, root in upper case", OwnRoot().ToUpper() + TEXT("NU_Own"), false, true},
	};
	for (const FCase& Case : Cases)
	{
		UQuorvelNameUsage* Usage = MakeUsage(Case.Package, {Rule});
		if (Case.bPublish)
		{
			// The package is published in lower case, while the asset keeps its mixed-case name
			// and must still match.
			Contract->PublicAssetPackages.Add(Case.Package.ToLower());
		}
		FQuorvelNameUsageRule Found;
		EXPECT_EQ(FindFor(UQuorvelRuleNameHolder::StaticClass(), TEXT("Socket"), Found), Case.bFound) << Case.Name;
		// The asset itself stays, so its rules are emptied. Otherwise the published asset of the
		// third case would answer for the fourth, and that one would pass without its own asset
		// being found.
		Usage->Rules.Reset();
	}
}

TEST_F(QuorvelNameUsageLookupTest, RulesOfAParentClassAndOfAnAliasedHostApply)
{
	MakeUsage(OwnRoot() + TEXT("NU_Rules"),
		{ClassRule(UQuorvelRuleNameHolder::StaticClass(), TEXT("Socket")), ClassRule(UQuorvelRuleNameHolder::StaticClass(), TEXT("Hint"), TEXT("PickSocket"))});
	FQuorvelNameUsageRule Found;
	// The rule names the parent class and the query its child, so the search has to go up the
	// class chain.
	ASSERT_TRUE(FindFor(UQuorvelRuleNameHolderChild::StaticClass(), TEXT("Socket"), Found));
	EXPECT_EQ(Found.Kind, EQuorvelNameKind::AnimationSlot);
	// Mesh occurs in the rule only as its target, and a target is not a member that the rule
	// describes.
	EXPECT_FALSE(FindFor(UQuorvelRuleNameHolderChild::StaticClass(), TEXT("Mesh"), Found));
	EXPECT_FALSE(FindFor(UQuorvelTypedNameHolder::StaticClass(), TEXT("Socket"), Found));

	// An implementation class stands for the host class it patches, its function for the host's.
	FName Function = TEXT("PickSocketImpl");
	// The same query fails before the alias exists, so the later success can only come from the
	// alias. Function must also keep its value here, since it is passed again below.
	EXPECT_FALSE(QuorvelNameMetadata::FindNameUsage(UQuorvelTypedNameHolder::StaticClass(), Function, TEXT("Hint"), ModGuid, Found));
	// Stored before registering so that TearDown knows which entry to remove.
	AliasedClass = UQuorvelTypedNameHolder::StaticClass()->GetPathName();
	QuorvelNameMetadata::RegisterClassAlias(AliasedClass, UQuorvelRuleNameHolder::StaticClass()->GetPathName(), {{TEXT("PickSocketImpl"), TEXT("PickSocket")}});
	ASSERT_TRUE(QuorvelNameMetadata::FindNameUsage(UQuorvelTypedNameHolder::StaticClass(), Function, TEXT("Hint"), ModGuid, Found));
	// Function is an in-out argument: PickSocketImpl goes in and the host's PickSocket, the name
	// used in the rule, comes out.
	EXPECT_EQ(Function, FName(TEXT("PickSocket")));
	EXPECT_EQ(Found.Member, FName(TEXT("Hint")));
}

TEST_F(QuorvelNameUsageLookupTest, StructRulesNameMembersByNameOrAuthoredName)
{
	FQuorvelNameUsageRule WithClass = StructRule(FQuorvelRuleNameRow::StaticStruct(), TEXT("Label"));
	WithClass.OwnerClass = FSoftClassPath(UQuorvelRuleNameHolder::StaticClass()->GetPathName());
	// Grip Socket is the authored name of the member Socket. Label is named only by the rule that
	// also has a class, so a lookup of Label shows whether such rules are left out.
	MakeUsage(OwnRoot() + TEXT("NU_Rows"), {StructRule(FQuorvelRuleNameRow::StaticStruct(), TEXT("Grip Socket")), WithClass});
	FQuorvelNameUsageRule Found;
	// The rule says Grip Socket and the query says Socket; both have to lead to the same member.
	EXPECT_TRUE(QuorvelNameMetadata::FindStructNameUsage(FQuorvelRuleNameRow::StaticStruct(), TEXT("Socket"), ModGuid, Found));
	EXPECT_FALSE(QuorvelNameMetadata::FindStructNameUsage(FQuorvelRuleNameRow::StaticStruct(), TEXT("Label"), ModGuid, Found));
	EXPECT_FALSE(QuorvelNameMetadata::FindStructNameUsage(FQuorvelRuleNameRow::StaticStruct(), TEXT("Missing"), ModGuid, Found));
	EXPECT_FALSE(QuorvelNameMetadata::FindStructNameUsage(nullptr, TEXT("Socket"), ModGuid, Found));
	// A rule with a class is never used for a struct, nor a struct rule for a class.
	EXPECT_FALSE(FindFor(UQuorvelRuleNameHolder::StaticClass(), TEXT("Grip Socket"), Found));
}

TEST_F(QuorvelNameUsageLookupTest, ALookupScopeFindsTheVisibleAssetsOnceUntilTheOutermostScopeEnds)
{
	MakeUsage(OwnRoot() + TEXT("NU_First"), {ClassRule(UQuorvelRuleNameHolder::StaticClass(), TEXT("Socket"))});
	const FQuorvelNameUsageRule Later = ClassRule(UQuorvelRuleNameHolder::StaticClass(), TEXT("Hint"));
	FQuorvelNameUsageRule Found;
	{
		// The outermost scope on the stack decides how long the found assets are kept; its closing
		// brace releases them.
		const QuorvelNameMetadata::FUsageLookupScope Outer;
		// The same answers as without a scope.
		EXPECT_TRUE(FindFor(UQuorvelRuleNameHolder::StaticClass(), TEXT("Socket"), Found));
		EXPECT_FALSE(FindFor(UQuorvelRuleNameHolder::StaticClass(), TEXT("Mesh"), Found));
		// Within the scope the assets found first stand: one added later is not searched for,
		// and an inner scope's end keeps them.
		MakeUsage(OwnRoot() + TEXT("NU_Later"), {Later});
		{
			const QuorvelNameMetadata::FUsageLookupScope Inner;
			// Hint is asked for inside the inner scope and again after it: a fresh search at
			// either point would find NU_Later and fail the test.
			EXPECT_FALSE(FindFor(UQuorvelRuleNameHolder::StaticClass(), TEXT("Hint"), Found));
		}
		EXPECT_FALSE(FindFor(UQuorvelRuleNameHolder::StaticClass(), TEXT("Hint"), Found));
		// A rule edited in a kept asset is read as it is now.
		Usages[0]->Rules.Reset();
		EXPECT_FALSE(FindFor(UQuorvelRuleNameHolder::StaticClass(), TEXT("Socket"), Found));
	}
	// The scope is over, so the assets are searched for anew and NU_Later, there since the middle
	// of the test, is found.
	EXPECT_TRUE(FindFor(UQuorvelRuleNameHolder::StaticClass(), TEXT("Hint"), Found));
}

TEST_F(QuorvelNameUsageLookupTest, HoldsTypedNamesLooksThroughNesting)
{
	// The only rule is for Socket of the rule row. A true answer for the typed row must therefore
	// come from the member itself.
	MakeUsage(OwnRoot() + TEXT("NU_Rows"), {StructRule(FQuorvelRuleNameRow::StaticStruct(), TEXT("Socket"))});
	struct FCase
	{
		const UStruct* Owner;
		const TCHAR* Member;
		bool bHolds;
	};
	// Children holds no name directly and is true through the rows inside it. In the rule row,
	// Socket is true by the rule and Label, which has none, is false.
	const FCase Cases[] = {
		{FQuorvelTypedNameRow::StaticStruct(), TEXT("Socket"), true},
		{FQuorvelTypedNameRow::StaticStruct(), TEXT("Plain"), false},
		{FQuorvelTypedNameRow::StaticStruct(), TEXT("Mesh"), false},
		{FQuorvelNestedNameRow::StaticStruct(), TEXT("Children"), true},
		{FQuorvelRuleNameRow::StaticStruct(), TEXT("Socket"), true},
		{FQuorvelRuleNameRow::StaticStruct(), TEXT("Label"), false},
	};
	for (const FCase& Case : Cases)
	{
		const FProperty* Property = QuorvelNameMetadata::FindMemberProperty(Case.Owner, Case.Member);
		// A misspelt or renamed member stops the test here instead of passing a null property on.
		ASSERT_NE(Property, nullptr) << ToDisplay(Case.Member);
		EXPECT_EQ(QuorvelNameMetadata::HoldsTypedNames(Property, ModGuid), Case.bHolds) << ToDisplay(Case.Owner->GetName()) << "." << ToDisplay(Case.Member);
	}
	// With 33 as the third argument, Plain, which is false in the table above, is reported as
	// holding typed names.
	EXPECT_TRUE(QuorvelNameMetadata::HoldsTypedNames(QuorvelNameMetadata::FindMemberProperty(FQuorvelTypedNameRow::StaticStruct(), TEXT("Plain")), ModGuid, 33));
}
