/*
 * Checks the validation of a name-use asset: which rules are accepted, the exact message for each
 * kind of refusal, and the limit on the number of rules. One transient asset is refilled with the
 * rules of each case in turn, so its path is the same in every expected message. Rules are built
 * by a helper that can also make wrong combinations of owners. The limit test tells a refusal by
 * count from a refusal of a single rule by the message alone.
 */
#include "Compiler/QuorvelNameUsageRules.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelNameUsage.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// The defaults give a rule owned by the class. Setting both flags, or neither, makes the two
	// owner combinations that must be refused, and a null Function becomes None, as the messages
	// show it.
	FQuorvelNameUsageRule Rule(const TCHAR* Member, const TCHAR* Target, const TCHAR* Function = nullptr, bool bClass = true, bool bStruct = false)
	{
		FQuorvelNameUsageRule Rule;
		if (bClass)
		{
			Rule.OwnerClass = FSoftClassPath(UQuorvelNameTestOwner::StaticClass()->GetPathName());
		}
		if (bStruct)
		{
			Rule.OwnerStruct = TSoftObjectPtr<UScriptStruct>(FSoftObjectPath(FQuorvelNameTestRow::StaticStruct()->GetPathName()));
		}
		Rule.Function = Function != nullptr ? FName(Function) : NAME_None;
		Rule.Member = Member;
		Rule.Target = Target;
		return Rule;
	}

	using QuorvelNameUsageRulesTest = FQuorvelProtectionFixture;
}

TEST_F(QuorvelNameUsageRulesTest, ValidatesEachRule)
{
	const FString Owner = UQuorvelNameTestOwner::StaticClass()->GetPathName();
	const FString Row = FQuorvelNameTestRow::StaticStruct()->GetPathName();
	UQuorvelNameUsage* Asset = NewObject<UQuorvelNameUsage>(GetTransientPackage());
	// The asset path is followed by owner, function and member, as in Owner::None::Missing. With
	// both owners the struct is the one shown, and with none the text starts directly with ::None.
	const FString Invalid = TEXT("QV2340: invalid or duplicate name-use rule: ") + Asset->GetPathName() + TEXT(" :: ");
	struct FCase
	{
		const char* Name;
		TArray<FQuorvelNameUsageRule> Rules;
		FString Expected;
	};
	// An engine name holds at most 1,023 characters besides its terminator, and making one from
	// longer text is a fatal error. The table therefore tries 1,024, the first length too long, as
	// well as 1,100.
	const FString LongTarget = FString::ChrN(1100, TEXT('M'));
	FQuorvelNameUsageRule ZeroTarget = Rule(TEXT("Socket"), TEXT("Mesh"));
	ZeroTarget.Target.AppendChar(TEXT('\0'));
	FQuorvelNameUsageRule BadKind = Rule(TEXT("Socket"), TEXT("Mesh"));
	// The cast gives the rule a value outside the named kinds, which asset data could hold too.
	BadKind.Kind = static_cast<EQuorvelNameKind>(3);
	// An empty Expected marks a case that must pass. For a function rule the target is a parameter
	// of the same function, as Target is for PickSocket; for a class rule it is a field of the
	// class. Socket and socket count as one key, so the pair is a duplicate.
	const FCase Cases[] = {
		{"name, names, strings and name keys", {Rule(TEXT("Socket"), TEXT("Mesh")), Rule(TEXT("Sockets"), TEXT("Mesh")), Rule(TEXT("Slots"), TEXT("/Game/Meshes/Hero.Hero")),
			Rule(TEXT("ByName"), TEXT("Mesh"))}, FString()},
		{"a query result and a parameter", {Rule(TEXT("ReturnValue"), TEXT("Target"), TEXT("PickSocket")), Rule(TEXT("Hint"), TEXT("Target"), TEXT("PickSocket"))}, FString()},
		{"a struct member", {Rule(TEXT("Socket"), TEXT("/Game/Meshes/Hero.Hero"), nullptr, false, true)}, FString()},
		{"both owners", {Rule(TEXT("Socket"), TEXT("Mesh"), nullptr, true, true)}, Invalid + Row + TEXT("::None::Socket")},
		{"no owner", {Rule(TEXT("Socket"), TEXT("Mesh"), nullptr, false, false)}, Invalid + TEXT("::None::Socket")},
		{"a struct with a function", {Rule(TEXT("Socket"), TEXT("/Game/X.X"), TEXT("PickSocket"), false, true)}, Invalid + Row + TEXT("::PickSocket::Socket")},
		{"no such member", {Rule(TEXT("Missing"), TEXT("Mesh"))}, Invalid + Owner + TEXT("::None::Missing")},
		{"no target", {Rule(TEXT("Socket"), TEXT(""))}, Invalid + Owner + TEXT("::None::Socket")},
		{"an unknown kind", {BadKind}, Invalid + Owner + TEXT("::None::Socket")},
		{"keys differing in case", {Rule(TEXT("Socket"), TEXT("Mesh")), Rule(TEXT("socket"), TEXT("Mesh"))}, Invalid + Owner + TEXT("::None::Socket")},
		{"integer map keys", {Rule(TEXT("ByIndex"), TEXT("Mesh"))}, TEXT("QV2340: name-use member must contain Name or String values/Map keys: ") + Owner + TEXT("::None::ByIndex")},
		{"an integer target", {Rule(TEXT("Socket"), TEXT("Count"))}, TEXT("QV2340: name-use target is not an object field or parameter: ") + Owner + TEXT("::None::Socket :: Count")},
		// A typed target longer than any name, or one with a zero character, is reported, not made a name.
		{"a target of 1,100 characters", {Rule(TEXT("Socket"), *LongTarget)}, TEXT("QV2340: name-use target is not an object field or parameter: ") + Owner + TEXT("::None::Socket :: ") + LongTarget},
		{"a target of 1,024 characters", {Rule(TEXT("Socket"), *FString::ChrN(1024, TEXT('M')))},
			TEXT("QV2340: name-use target is not an object field or parameter: ") + Owner + TEXT("::None::Socket :: ") + FString::ChrN(1024, TEXT('M'))},
		{"a target with a zero character", {ZeroTarget}, TEXT("QV2340: name-use target is not an object field or parameter: ") + Owner + TEXT("::None::Socket :: ") + ZeroTarget.Target},
	};
	for (const FCase& Case : Cases)
	{
		Asset->Rules = Case.Rules;
		// A new string for each case, so a message left by one case cannot satisfy or spoil the
		// next.
		FString Error;
		// Result and message are tied together: success has to leave Error empty, and a refusal
		// has to explain itself.
		EXPECT_EQ(QuorvelCompiler::ValidateNameUsage(Asset, Error), Case.Expected.IsEmpty()) << Case.Name;
		// Comparing the converted text also covers letter case, which FString's own == ignores.
		EXPECT_EQ(Utf8(Error), Utf8(Case.Expected)) << Case.Name;
	}
}

TEST_F(QuorvelNameUsageRulesTest, LimitsTheRuleCount)
{
	FString Error;
	// A missing asset is answered with the same message as a wrong number of rules.
	EXPECT_FALSE(QuorvelCompiler::ValidateNameUsage(nullptr, Error));
	EXPECT_EQ(Error, QuorvelCompiler::InvalidNameUsageCount);

	UQuorvelNameUsage* Asset = NewObject<UQuorvelNameUsage>(GetTransientPackage());
	// All the copies are equal, so the list is within the limit but full of duplicates. A message
	// about a single rule proves that the count was accepted and the rules were reached.
	Asset->Rules.Init(Rule(TEXT("Socket"), TEXT("Mesh")), QuorvelCompiler::MaxNameUsageRules);
	Error.Empty();
	EXPECT_FALSE(QuorvelCompiler::ValidateNameUsage(Asset, Error));
	EXPECT_TRUE(Error.StartsWith(TEXT("QV2340: invalid or duplicate name-use rule: "))) << "4096 rules are looked at one by one: " << Utf8(Error);
	Asset->Rules.Add(Asset->Rules[0]);
	EXPECT_FALSE(QuorvelCompiler::ValidateNameUsage(Asset, Error));
	EXPECT_EQ(Error, QuorvelCompiler::InvalidNameUsageCount) << "4097 are refused before any rule";
}
