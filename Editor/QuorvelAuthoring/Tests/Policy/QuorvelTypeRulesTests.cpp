/*
 * Checks how a class rule is compiled against Unreal reflection into a type record with its flags,
 * ancestors, members and signatures. Each test builds a rule with RuleFor, adds requests for
 * single members where needed, runs CompileTypeRule and looks members up with Find. Native test
 * classes supply the functions and properties, and Blueprint classes are built on the spot where a
 * flag, an override or a variable is needed. The last test also puts a compiled record into the
 * fixture's Contract, because records published there limit what a child class may grant.
 */
#include "Policy/QuorvelTypeRules.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTypeRuleRequests.h"

#include "BlueprintClassBuilder.h"
#include "Engine/Blueprint.h"
#include "Misc/PackageName.h"
#include "QuorvelContract.h"
#include "QuorvelTypes.h"

// A native event needs this body to link. It is empty because the tests inspect Poke through
// reflection and do not call it.
void UQuorvelRuleTestBase::Poke_Implementation()
{
}

namespace
{
	// Makes a rule that matches its class: the path is taken from the class itself and the id from
	// its name, as in Game.QuorvelRuleTestBase. Tests then spoil one field at a time. With bFollow
	// false the rule acts as an allowlist, where a member needs a request before it is granted.
	FQuorvelClassRule RuleFor(const UClass* Class, bool bFollow = true)
	{
		FQuorvelClassRule Rule;
		Rule.ClassPath = FSoftClassPath(Class->GetPathName());
		Rule.StableId = TEXT("Game.") + Class->GetName();
		Rule.bFollowBlueprintAccess = bFollow;
		return Rule;
	}

	using QuorvelTypeRuleRequests::Request;

	// Returns a pointer into Type.Members, or null if there is no match, so it must not be used
	// after Type is compiled again. The kind is part of the lookup because functions and
	// properties share one list. FName comparison ignores case.
	const FQuorvelMemberInfo* Find(const FQuorvelTypeInfo& Type, const TCHAR* Name, EQuorvelMemberKind Kind)
	{
		// The first match wins. For an overridden function that is the record of the nearest
		// class, given the order checked in WritesSignaturesAndSortsMembers.
		return Type.Members.FindByPredicate([&](const FQuorvelMemberInfo& Member) { return Member.Name == FName(Name) && Member.Kind == Kind; });
	}

	using QuorvelTypeRulesTest = FQuorvelProtectionFixture;
	// Short names for the table rows below. Follow leaves the decision to the rule's default,
	// while Allow and Deny state it for one member.
	constexpr EQuorvelDecision Follow = EQuorvelDecision::Follow;
	constexpr EQuorvelDecision Allow = EQuorvelDecision::Allow;
	constexpr EQuorvelDecision Deny = EQuorvelDecision::Deny;
	constexpr EQuorvelMemberKind Function = EQuorvelMemberKind::Function;
	constexpr EQuorvelMemberKind Property = EQuorvelMemberKind::Property;
}

TEST_F(QuorvelTypeRulesTest, RefusesMissingAndStaleClasses)
{
	UClass* Base = UQuorvelRuleTestBase::StaticClass();
	FQuorvelTypeInfo Type;
	FString Error;
	// The rule itself is valid, so the null class alone causes the refusal. It shares its message
	// with the empty id below.
	EXPECT_FALSE(QuorvelCompiler::CompileTypeRule(nullptr, RuleFor(Base), Type, Error));
	EXPECT_EQ(Error, QuorvelCompiler::MissingClassOrStableId);
	FQuorvelClassRule NoId = RuleFor(Base);
	NoId.StableId.Empty();
	EXPECT_FALSE(QuorvelCompiler::CompileTypeRule(Base, NoId, Type, Error));
	EXPECT_EQ(Error, QuorvelCompiler::MissingClassOrStableId);

	FQuorvelClassRule Other = RuleFor(Base);
	// A well-formed path that names a different class from the one passed in, which is what makes
	// the rule stale.
	Other.ClassPath = FSoftClassPath(TEXT("/Script/QuorvelAuthoringTests.SomethingElse"));
	EXPECT_FALSE(QuorvelCompiler::CompileTypeRule(Base, Other, Type, Error));
	EXPECT_EQ(Utf8(Error), "QV2003: stale class path: /Script/QuorvelAuthoringTests.SomethingElse");

	FQuorvelClassRule Cased = RuleFor(Base);
	Cased.ClassPath = FSoftClassPath(Base->GetPathName().ToUpper());
	EXPECT_TRUE(QuorvelCompiler::CompileTypeRule(Base, Cased, Type, Error)) << "a path differing only in case is not stale: " << Utf8(Error);

	FBlueprintClassBuilder Deprecated(TEXT("/Game/Rules/BP_Old"), Base);
	Deprecated.Finish();
	// The flag is set directly on the built class. RuleFor then takes the exact path of that
	// class, so a path mismatch cannot explain the refusal.
	Deprecated.Class->ClassFlags = EClassFlags(Deprecated.Class->ClassFlags | CLASS_Deprecated);
	EXPECT_FALSE(QuorvelCompiler::CompileTypeRule(Deprecated.Class, RuleFor(Deprecated.Class), Type, Error));
	EXPECT_EQ(Error, QuorvelCompiler::StaleClassPath + Deprecated.Class->GetPathName()) << "a deprecated class is stale even with its exact path";

	// UBlueprint is a native engine class that Blueprints may not derive from, so a request for
	// inheritance has to fail instead of being dropped without notice.
	FQuorvelClassRule Inherit = RuleFor(UBlueprint::StaticClass());
	Inherit.bAllowInheritance = true;
	EXPECT_FALSE(QuorvelCompiler::CompileTypeRule(UBlueprint::StaticClass(), Inherit, Type, Error));
	EXPECT_EQ(Utf8(Error), "QV2005: requested inheritance but class is not Blueprintable: /Script/Engine.Blueprint");
}

// Shows that a rule's flags are requests which the class can narrow. An abstract class loses
// instantiation, and a rule without inheritance loses Mod descendants, but neither makes the
// compile fail.
TEST_F(QuorvelTypeRulesTest, CompilesTypeFlagsAndAncestors)
{
	struct FCase
	{
		const char* Name;
		UClass* Class;
		// What the rule asks for. The next line holds what the class is and what must come out.
		bool bInherit, bInstantiate, bDescendants;
		bool bAbstract, bExpectInstantiate, bExpectDescendants;
	};
	const FCase Cases[] = {
		{"all asked", UQuorvelRuleTestBase::StaticClass(), true, true, true, false, true, true},
		{"abstract never instantiates", UQuorvelRuleTestChild::StaticClass(), true, true, true, true, false, true},
		{"descendants need inheritance", UQuorvelRuleTestBase::StaticClass(), false, true, true, false, true, false},
	};
	// In the last row inheritance is false while instantiation and descendants are asked for:
	// instantiation stays true and only descendants falls to false.
	for (const FCase& Case : Cases)
	{
		FQuorvelClassRule Rule = RuleFor(Case.Class);
		Rule.bAllowInheritance = Case.bInherit;
		Rule.bAllowInstantiation = Case.bInstantiate;
		Rule.bAllowModDescendants = Case.bDescendants;
		// This flag and the next get opposite values, so a mix-up between the two would be noticed
		// below.
		Rule.bAllowDerivedQueries = false;
		Rule.bAllowInstanceExposure = true;
		FQuorvelTypeInfo Type;
		FString Error;
		ASSERT_TRUE(QuorvelCompiler::CompileTypeRule(Case.Class, Rule, Type, Error)) << Case.Name << ": " << Utf8(Error);
		EXPECT_EQ(Type.StableId, Rule.StableId) << Case.Name;
		EXPECT_EQ(Type.SourceModId, TEXT("host")) << Case.Name;
		EXPECT_EQ(Type.bAbstract, Case.bAbstract) << Case.Name;
		// Compared with the request itself, because inheritance is either granted as asked or
		// refused with an error, and so needs no column of its own.
		EXPECT_EQ(Type.bAllowInheritance, Case.bInherit) << Case.Name;
		EXPECT_EQ(Type.bAllowInstantiation, Case.bExpectInstantiate) << Case.Name;
		EXPECT_EQ(Type.bAllowModDescendants, Case.bExpectDescendants) << Case.Name;
		EXPECT_FALSE(Type.bAllowDerivedQueries) << Case.Name;
		EXPECT_TRUE(Type.bAllowInstanceExposure) << Case.Name;
	}

	FQuorvelTypeInfo Type;
	FString Error;
	ASSERT_TRUE(QuorvelCompiler::CompileTypeRule(UQuorvelRuleTestChild::StaticClass(), RuleFor(UQuorvelRuleTestChild::StaticClass()), Type, Error));
	// The list leaves out the class itself and runs from the nearest parent up to UObject, so the
	// parent path equals the first entry.
	ASSERT_EQ(Type.Ancestors.Num(), 2);
	EXPECT_EQ(Type.Ancestors[0], UQuorvelRuleTestBase::StaticClass()->GetPathName());
	EXPECT_EQ(Type.Ancestors[1], TEXT("/Script/CoreUObject.Object"));
	EXPECT_EQ(Type.ParentClassPath, Type.Ancestors[0]);
	// Type still holds the two ancestors of the child class, so the empty list also shows that
	// compiling resets the record.
	ASSERT_TRUE(QuorvelCompiler::CompileTypeRule(UObject::StaticClass(), RuleFor(UObject::StaticClass()), Type, Error));
	EXPECT_TRUE(Type.Ancestors.IsEmpty());
	EXPECT_TRUE(Type.ParentClassPath.IsEmpty()) << "the root class has no parent";
}

// Each row compiles the same native class under one rule and inspects one member. The result
// combines what reflection permits with what the request asks, and a request can narrow access but
// cannot open what reflection keeps closed.
TEST_F(QuorvelTypeRulesTest, DecidesMembersFromReflectionAndRequests)
{
	struct FCase
	{
		const char* Name;
		// True follows the Blueprint access of the class for members without a request; false
		// closes them.
		bool bFollow;
		// The four decisions passed to Request stand for call, read, write and override, in that
		// order. The rows set the ones that do not apply to the member's kind to Follow or Deny.
		TArray<FQuorvelMemberOverride> Requests;
		const TCHAR* Member;
		EQuorvelMemberKind Kind;
		// The expected outcome, in the order the fields are listed here. The first pair applies to
		// functions and the second to properties.
		bool bCallable, bOverridable, bReadable, bWritable;
		EQuorvelAccess Access;
		// Private access gives its own reason for both kinds, and other properties share one.
		// Functions name the default that applied, unless a requested call or rewrite was turned
		// down.
		const TCHAR* Reason;
	};
	// Some rows show one grant depending on another. Poke is callable, so denying the call also
	// withholds the override that was allowed, while OnPoke is not callable and can be overridden
	// alone. Likewise Open with read denied is not writable, even though write was allowed. The
	// request for peek finds Peek, so names match without regard to case, but a request for a
	// function named Open leaves the property Open alone.
	const FCase Cases[] = {
		{"callable followed", true, {}, TEXT("Add"), Function, true, false, false, false, EQuorvelAccess::Public, QuorvelCompiler::FollowedAccessReason},
		{"pure on an allowlist", false, {}, TEXT("Peek"), Function, false, false, false, false, EQuorvelAccess::Public, QuorvelCompiler::AllowlistReason},
		{"allowlisted call", false, {Request(TEXT("peek"), Function, Allow, Follow, Follow, Deny)}, TEXT("Peek"), Function, true, false, false, false,
			EQuorvelAccess::Public, QuorvelCompiler::AllowlistReason},
		{"event without request", true, {}, TEXT("OnPoke"), Function, false, false, false, false, EQuorvelAccess::Public, QuorvelCompiler::FollowedAccessReason},
		{"event with override", true, {Request(TEXT("OnPoke"), Function, Follow, Follow, Follow, Allow)}, TEXT("OnPoke"), Function, false, true, false, false,
			EQuorvelAccess::Public, QuorvelCompiler::FollowedAccessReason},
		{"callable event, call withheld", true, {Request(TEXT("Poke"), Function, Deny, Follow, Follow, Allow)}, TEXT("Poke"), Function, false, false, false,
			false, EQuorvelAccess::Public, QuorvelCompiler::FollowedAccessReason},
		{"callable event, both", true, {Request(TEXT("Poke"), Function, Follow, Follow, Follow, Allow)}, TEXT("Poke"), Function, true, true, false, false,
			EQuorvelAccess::Public, QuorvelCompiler::FollowedAccessReason},
		{"private stays closed", true, {Request(TEXT("Secret"), Function, Allow, Follow, Follow, Allow)}, TEXT("Secret"), Function, false, false, false,
			false, EQuorvelAccess::Private, QuorvelCompiler::PrivateAccessReason},
		{"rewrite of a native function", true, {Request(TEXT("Add"), Function, Follow, Follow, Follow, Allow)}, TEXT("Add"), Function, true, false, false,
			false, EQuorvelAccess::Public, QuorvelCompiler::RewriteDeniedReason},
		{"call of a plain function", true, {Request(TEXT("Plain"), Function, Allow, Follow, Follow, Deny)}, TEXT("Plain"), Function, false, false, false,
			false, EQuorvelAccess::Public, QuorvelCompiler::CallDeniedReason},
		{"protected function", true, {}, TEXT("Guarded"), Function, true, false, false, false, EQuorvelAccess::Protected, QuorvelCompiler::FollowedAccessReason},
		{"BlueprintProtected metadata", true, {}, TEXT("Marked"), Function, true, false, false, false, EQuorvelAccess::Protected,
			QuorvelCompiler::FollowedAccessReason},
		{"read-only property, write asked", true, {Request(TEXT("Fixed"), Property, Follow, Follow, Allow, Deny)}, TEXT("Fixed"), Property, false, false,
			true, false, EQuorvelAccess::Public, QuorvelCompiler::PropertyReason},
		{"read-write followed", true, {}, TEXT("Open"), Property, false, false, true, true, EQuorvelAccess::Public, QuorvelCompiler::PropertyReason},
		{"write denied", true, {Request(TEXT("Open"), Property, Follow, Follow, Deny, Deny)}, TEXT("Open"), Property, false, false, true, false,
			EQuorvelAccess::Public, QuorvelCompiler::PropertyReason},
		{"read denied", true, {Request(TEXT("Open"), Property, Follow, Deny, Allow, Deny)}, TEXT("Open"), Property, false, false, false, false,
			EQuorvelAccess::Public, QuorvelCompiler::PropertyReason},
		{"allowlist without request", false, {}, TEXT("Open"), Property, false, false, false, false, EQuorvelAccess::Public, QuorvelCompiler::PropertyReason},
		{"not Blueprint visible", true, {Request(TEXT("Hidden"), Property, Follow, Allow, Allow, Deny)}, TEXT("Hidden"), Property, false, false, false,
			false, EQuorvelAccess::Public, QuorvelCompiler::PropertyReason},
		{"protected property", true, {}, TEXT("Shielded"), Property, false, false, true, true, EQuorvelAccess::Protected, QuorvelCompiler::PropertyReason},
		{"private property", true, {Request(TEXT("Vault"), Property, Follow, Allow, Allow, Deny)}, TEXT("Vault"), Property, false, false, false, false,
			EQuorvelAccess::Private, QuorvelCompiler::PrivateAccessReason},
		{"request of the other kind", true, {Request(TEXT("Open"), Function, Deny, Deny, Deny, Deny)}, TEXT("Open"), Property, false, false, true, true,
			EQuorvelAccess::Public, QuorvelCompiler::PropertyReason},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelClassRule Rule = RuleFor(UQuorvelRuleTestBase::StaticClass(), Case.bFollow);
		Rule.Members = Case.Requests;
		FQuorvelTypeInfo Type;
		FString Error;
		ASSERT_TRUE(QuorvelCompiler::CompileTypeRule(UQuorvelRuleTestBase::StaticClass(), Rule, Type, Error)) << Case.Name;
		const FQuorvelMemberInfo* Member = Find(Type, Case.Member, Case.Kind);
		// Stops before the pointer is used. It also shows that a refused member keeps a record
		// with its reason and does not vanish from the type.
		ASSERT_NE(Member, nullptr) << Case.Name;
		EXPECT_EQ(Member->bCallable, Case.bCallable) << Case.Name;
		EXPECT_EQ(Member->bOverridable, Case.bOverridable) << Case.Name;
		EXPECT_EQ(Member->bReadable, Case.bReadable) << Case.Name;
		EXPECT_EQ(Member->bWritable, Case.bWritable) << Case.Name;
		EXPECT_EQ(Member->Access, Case.Access) << Case.Name;
		EXPECT_EQ(Utf8(Member->Reason), Utf8(FString(Case.Reason))) << Case.Name;
		EXPECT_TRUE(Member->bPublicAllowedByParent && Member->bEditableAllowedByParent) << Case.Name << ": no published ancestor restricts";
	}
}

TEST_F(QuorvelTypeRulesTest, WritesSignaturesAndSortsMembers)
{
	UClass* Base = UQuorvelRuleTestBase::StaticClass();
	FBlueprintClassBuilder Builder(TEXT("/Game/Rules/BP_Rules"), Base);
	// Gives OnPoke a second declaring class, so the list must hold one record for the Blueprint
	// and one for the native base.
	Builder.AddOverride(TEXT("OnPoke"));
	// The function belongs to a delegate and cannot be called as a member, so it is added here
	// only to be left out of the list.
	Builder.AddFunction(TEXT("Signal__DelegateSignature"), EFunctionFlags(FUNC_Public | FUNC_Delegate | FUNC_MulticastDelegate));
	// The lower-case first letter tests the sorting: with case ignored aLocal comes before Fixed,
	// while by character code it would come after Vault.
	Builder.AddVariable<int32>(TEXT("aLocal"), EPropertyFlags(CPF_Edit | CPF_BlueprintVisible));
	Builder.Finish();

	FQuorvelTypeInfo Type;
	FString Error;
	ASSERT_TRUE(QuorvelCompiler::CompileTypeRule(Builder.Class, RuleFor(Builder.Class), Type, Error)) << Utf8(Error);

	TArray<FString> Order;
	for (const FQuorvelMemberInfo& Member : Type.Members)
	{
		// Writes each member as kind, name and declaring class, for example
		// F:Add@QuorvelRuleTestBase. The class path is cut to its last part to keep the expected
		// text short.
		Order.Add((Member.Kind == Function ? TEXT("F:") : TEXT("P:")) + Member.Name.ToString() + TEXT("@") + FPackageName::ObjectPathToObjectName(Member.DeclaringClass));
	}
	// The adjacent literals join into one string, so each piece but the last must end with a
	// comma. Secret, Hidden and Vault are in it because members closed to Mods are listed as well.
	const FString Expected = TEXT("F:Add@QuorvelRuleTestBase,F:Guarded@QuorvelRuleTestBase,F:Marked@QuorvelRuleTestBase,F:OnPoke@BP_Rules_C,")
		TEXT("F:OnPoke@QuorvelRuleTestBase,F:Peek@QuorvelRuleTestBase,F:Plain@QuorvelRuleTestBase,F:Poke@QuorvelRuleTestBase,F:Secret@QuorvelRuleTestBase,")
		TEXT("P:aLocal@BP_Rules_C,P:Fixed@QuorvelRuleTestBase,P:Hidden@QuorvelRuleTestBase,P:Open@QuorvelRuleTestBase,P:Shielded@QuorvelRuleTestBase,")
		TEXT("P:Vault@QuorvelRuleTestBase");
	EXPECT_EQ(Utf8(FString::Join(Order, TEXT(","))), Utf8(Expected))
		<< "functions first, by name ignoring case; an override appears once per declaring class, nearest first; no delegate signature";

	const FQuorvelMemberInfo* Add = Find(Type, TEXT("Add"), Function);
	ASSERT_NE(Add, nullptr);
	// Each parameter is written as name, type and a number, and ends with a semicolon. Output
	// parameters and the return value are included, so a change to any of these gives a different
	// signature.
	EXPECT_EQ(Utf8(Add->Signature), "Add(Count:int32:128;Label:FString:130;OutTotal:int32:384;ReturnValue:int32:1408;)");
	EXPECT_EQ(Utf8(Find(Type, TEXT("Plain"), Function)->Signature), "Plain()");
	// A property has no parameters, and its signature is just the type.
	EXPECT_EQ(Utf8(Find(Type, TEXT("Open"), Property)->Signature), "int32");
	// The type was compiled from the Blueprint, yet an inherited member still names the native
	// class that declares it.
	EXPECT_EQ(Find(Type, TEXT("Open"), Property)->DeclaringClass, Base->GetPathName());
}

// Publishes a record for the base class and then compiles its child, whose own rule asks for more
// than the base grants. The child must end up with no more than both allow.
TEST_F(QuorvelTypeRulesTest, PublishedAncestorsRestrictTheirMembers)
{
	UClass* Base = UQuorvelRuleTestBase::StaticClass();
	UClass* Child = UQuorvelRuleTestChild::StaticClass();
	FQuorvelClassRule BaseRule = RuleFor(Base);
	// Takes away the call of Add and Poke and the writing of Open. Peek has no request and so
	// keeps its followed access, which gives a granted member to compare with.
	BaseRule.Members = {Request(TEXT("Add"), Function, Deny, Follow, Follow, Deny), Request(TEXT("Poke"), Function, Deny, Follow, Follow, Deny),
		Request(TEXT("Open"), Property, Follow, Follow, Deny, Deny)};
	FQuorvelTypeInfo Published;
	FString Error;
	ASSERT_TRUE(QuorvelCompiler::CompileTypeRule(Base, BaseRule, Published, Error));
	// This makes the base a published ancestor. It has to happen before the child is compiled,
	// since that is when the Contract is consulted.
	Contract->Types.Add(Published);

	FQuorvelClassRule ChildRule = RuleFor(Child);
	// Asks outright for what the base withheld, the call of Add and the writing of Open, so a
	// false result below comes from the ancestor and not from the child's rule.
	ChildRule.Members = {Request(TEXT("Add"), Function, Allow, Follow, Follow, Deny), Request(TEXT("Open"), Property, Follow, Allow, Allow, Deny)};
	FQuorvelTypeInfo Type;
	ASSERT_TRUE(QuorvelCompiler::CompileTypeRule(Child, ChildRule, Type, Error));

	const FQuorvelMemberInfo* Add = Find(Type, TEXT("Add"), Function);
	EXPECT_FALSE(Add->bCallable) << "the ancestor does not let Mods call it";
	EXPECT_FALSE(Add->bPublicAllowedByParent) << "the ancestor record is neither callable nor overridable";
	EXPECT_FALSE(Add->bEditableAllowedByParent);
	// Peek shows that the two parent flags are separate: callable in the base record is enough for
	// the public one, while the editable one needs the function to be overridable there.
	const FQuorvelMemberInfo* Peek = Find(Type, TEXT("Peek"), Function);
	EXPECT_TRUE(Peek->bCallable && Peek->bPublicAllowedByParent) << "a member the ancestor grants stays";
	EXPECT_FALSE(Peek->bEditableAllowedByParent) << "the ancestor does not let it be overridden";
	// For a property the same pair follows reading and writing. The base left Open readable but
	// not writable, so the first flag is true and the second false.
	const FQuorvelMemberInfo* Open = Find(Type, TEXT("Open"), Property);
	EXPECT_TRUE(Open->bReadable && Open->bPublicAllowedByParent);
	EXPECT_FALSE(Open->bWritable);
	EXPECT_FALSE(Open->bEditableAllowedByParent);
	// With no ancestor record to compare against, both parent flags stay true and the child's rule
	// decides alone.
	const FQuorvelMemberInfo* Own = Find(Type, TEXT("Own"), Function);
	EXPECT_TRUE(Own->bCallable && Own->bPublicAllowedByParent && Own->bEditableAllowedByParent) << "the ancestor has no record of the child's own member";

	// Comes last because the checks above need the Contract with the base record in it.
	LoseContract();
	ASSERT_TRUE(QuorvelCompiler::CompileTypeRule(Child, ChildRule, Type, Error)) << "a Contract that does not load skips the intersection";
	// The same child rule now gets its call of Add, which confirms that the published record was
	// what had closed it.
	EXPECT_TRUE(Find(Type, TEXT("Add"), Function)->bCallable);
}
