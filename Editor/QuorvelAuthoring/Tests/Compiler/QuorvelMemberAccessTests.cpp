/*
 * Pins down which functions, properties and overrides a Mod Blueprint may use, by building small
 * Blueprint classes in memory and putting questions to QuorvelCompiler. The answers depend on who
 * declares the member, on what the Contract publishes for that class and on how the asking
 * Blueprint is related to it. SetUp publishes one base type, and the tests then alter the Contract
 * as they go, so the order of statements within a test matters. The final test sends the same
 * kinds of decision through the Blueprint action menu's filter.
 */
#include "Compiler/QuorvelMemberAccess.h"
#include "Policy/QuorvelTypeRules.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTypeRuleRequests.h"

#include "BlueprintActionFilter.h"
#include "BlueprintClassBuilder.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraphPin.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetSystemLibrary.h"
#include "QuorvelContract.h"
#include "QuorvelTypes.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Shortens the shared helper by fixing the decision between Call and Write to Follow, which no
	// test here needs to vary.
	FQuorvelMemberOverride Request(const TCHAR* Name, EQuorvelMemberKind Kind, EQuorvelDecision Call, EQuorvelDecision Write, EQuorvelDecision Override)
	{
		return QuorvelTypeRuleRequests::Request(Name, Kind, Call, EQuorvelDecision::Follow, Write, Override);
	}

	constexpr EQuorvelDecision Follow = EQuorvelDecision::Follow;
	constexpr EQuorvelDecision Allow = EQuorvelDecision::Allow;
	constexpr EQuorvelDecision Deny = EQuorvelDecision::Deny;
	constexpr EQuorvelMemberKind Function = EQuorvelMemberKind::Function;
	constexpr EQuorvelMemberKind Property = EQuorvelMemberKind::Property;
	const FString ModPlugin = TEXT("QV_Hello");

	// Asset paths of their own for every Blueprint a test makes, so tests share no objects.
	FString Unique(const TCHAR* Path)
	{
		static int32 Count = 0;
		return FString::Printf(TEXT("%s_%d"), Path, ++Count);
	}

	// The game publishes its rule-test base (Peek and Poke closed, OnPoke open to overrides) and a
	// Mod Blueprint derives from it; another Mod Blueprint derives from nothing of the game's.
	class QuorvelMemberAccessTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			// Members without a request keep what the type rules give them: Add can be called but
			// not overridden, and Open can be written. A request is needed only where a test wants
			// something else.
			PublishType(UQuorvelRuleTestBase::StaticClass(), {Request(TEXT("Peek"), Function, Deny, Follow, Deny), Request(TEXT("OnPoke"), Function, Follow, Follow, Allow)});
			ModBuilder = MakeUnique<FBlueprintClassBuilder>(*Unique(TEXT("/QV_Hello/Access/BP_Mod")), UQuorvelRuleTestBase::StaticClass());
			// Declared on the Mod's class and not on the published base, so checks on it show how
			// the Mod's own members are treated.
			OwnFunction = ModBuilder->AddFunction(TEXT("Own"));
			FBlueprintClassBuilder::LinkFunction(OwnFunction);
			ModBuilder->Finish();
			Mod = ModBuilder->Blueprint;
			// Lies in the same Mod folder as BP_Mod and differs in ancestry, so a different answer
			// for the two comes from the class relation and not from the path.
			FBlueprintClassBuilder OtherBuilder(*Unique(TEXT("/QV_Hello/Access/BP_Other")), UObject::StaticClass());
			OtherBuilder.Finish();
			Other = OtherBuilder.Blueprint;
		}

		// Returns the record held by the Contract itself, so a test can change its members after
		// publishing and the next check sees the change.
		FQuorvelTypeInfo& PublishType(UClass* Class, TArray<FQuorvelMemberOverride> Requests) const
		{
			return QuorvelTypeRuleRequests::Publish(*Contract, Class, MoveTemp(Requests));
		}

		// Both lookups also search parent classes, so a member can be found through a descendant
		// that does not declare it. An unknown name gives null.
		static const UFunction* FunctionOf(const UClass* Class, const TCHAR* Name) { return Class->FindFunctionByName(FName(Name)); }
		static const FProperty* PropertyOf(const UClass* Class, const TCHAR* Name) { return Class->FindPropertyByName(FName(Name)); }

		// Kept for the whole test because other builders derive from its Class.
		TUniquePtr<FBlueprintClassBuilder> ModBuilder;
		UBlueprint* Mod = nullptr;
		UBlueprint* Other = nullptr;
		UFunction* OwnFunction = nullptr;
	};
}

TEST_F(QuorvelMemberAccessTest, DecidesCalls)
{
	UClass* Base = UQuorvelRuleTestBase::StaticClass();
	struct FCase
	{
		const char* Name;
		const UBlueprint* Blueprint;
		const UFunction* Function;
		bool bParentCall;
		bool bExpected;
	};
	// The three Guarded rows change only the asking Blueprint, and only the descendant passes. The
	// parent call rows show that such a call rests on the right to override: Add is callable, yet
	// its parent call is refused. Own passes even from a Blueprint that does not derive from
	// BP_Mod, since it belongs to the Mod.
	const FCase Cases[] = {
		{"published callable", Mod, FunctionOf(Base, TEXT("Add")), false, true},
		{"call withheld by the rule", Mod, FunctionOf(Base, TEXT("Peek")), false, false},
		{"protected, from a descendant", Mod, FunctionOf(Base, TEXT("Guarded")), false, true},
		{"protected, from an unrelated Blueprint", Other, FunctionOf(Base, TEXT("Guarded")), false, false},
		{"protected, without a Blueprint", nullptr, FunctionOf(Base, TEXT("Guarded")), false, false},
		{"parent call of an overridable event", Mod, FunctionOf(Base, TEXT("OnPoke")), true, true},
		{"parent call of a function not open to overrides", Mod, FunctionOf(Base, TEXT("Add")), true, false},
		{"the Mod's own function", Other, OwnFunction, false, true},
		{"engine library outside the Contract", Mod, FunctionOf(UKismetSystemLibrary::StaticClass(), TEXT("PrintString")), false, false},
		{"no function", Mod, nullptr, false, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelCompiler::CanCallModFunction(Case.Blueprint, ModPlugin, *Contract, Case.Function, nullptr, Case.bParentCall), Case.bExpected) << Case.Name;
	}

	// Written in lower case on purpose of the check: the entry must still match /Script/Engine.
	Contract->AllowedScriptPackages.Add(TEXT("/script/engine"));
	EXPECT_TRUE(QuorvelCompiler::CanCallModFunction(Mod, ModPlugin, *Contract, FunctionOf(UKismetSystemLibrary::StaticClass(), TEXT("PrintString")), nullptr, false))
		<< "an allowed engine package opens its callable functions";
	// The engine package is allowed by now and PrintString passes, so only the deny list can
	// refuse these two.
	for (const TCHAR* Denied : {TEXT("ExecuteConsoleCommand"), TEXT("LaunchURL")})
	{
		const UFunction* Function = FunctionOf(UKismetSystemLibrary::StaticClass(), Denied);
		EXPECT_TRUE(QuorvelCompiler::IsDeniedEngineFunction(Function)) << Utf8(FString(Denied));
		EXPECT_FALSE(QuorvelCompiler::CanCallModFunction(Mod, ModPlugin, *Contract, Function, nullptr, false)) << "the deny list overrides the Contract";
	}
	EXPECT_FALSE(QuorvelCompiler::IsDeniedEngineFunction(FunctionOf(UKismetSystemLibrary::StaticClass(), TEXT("PrintString"))));
	EXPECT_FALSE(QuorvelCompiler::IsDeniedEngineFunction(nullptr));

	// With no types left, a published class can no longer explain a pass.
	Contract->Types.Reset();
	EXPECT_TRUE(QuorvelCompiler::CanCallModFunction(Mod, ModPlugin, *Contract, OwnFunction, nullptr, false)) << "the Mod's classes need no Contract";
}

TEST_F(QuorvelMemberAccessTest, LibrariesOutsideTheEngineFollowTheirOwnType)
{
	UClass* Library = UQuorvelRuleTestLibrary::StaticClass();
	const UFunction* Show = FunctionOf(Library, TEXT("Show"));
	EXPECT_FALSE(QuorvelCompiler::CanCallModFunction(Mod, ModPlugin, *Contract, Show, nullptr, false)) << "an unpublished library of the game is closed";
	// Publishing with no requests is enough to open Show, so the default rules allow its call.
	FQuorvelTypeInfo& Type = PublishType(Library, {});
	EXPECT_TRUE(QuorvelCompiler::CanCallModFunction(Mod, ModPlugin, *Contract, Show, nullptr, false));
	// The records keep their names but now claim another owner. Show is still declared by the
	// library, so a matching name alone must not open it.
	for (FQuorvelMemberInfo& Member : Type.Members)
	{
		Member.DeclaringClass = UQuorvelRuleTestBase::StaticClass()->GetPathName();
	}
	EXPECT_FALSE(QuorvelCompiler::CanCallModFunction(Mod, ModPlugin, *Contract, Show, nullptr, false)) << "a member declared by another class is refused";
}

TEST_F(QuorvelMemberAccessTest, DecidesPropertyAccess)
{
	UClass* Base = UQuorvelRuleTestBase::StaticClass();
	struct FCase
	{
		const char* Name;
		const UBlueprint* Blueprint;
		const TCHAR* Property;
		const UClass* Context;
		bool bWrite;
		bool bExpected;
	};
	// With a null context the member is judged by its declaring class. Fixed appears twice to show
	// that read and write are decided separately, and Shielded is refused to the unrelated
	// Blueprint even for a read.
	const FCase Cases[] = {
		{"read of a read-only member", Mod, TEXT("Fixed"), nullptr, false, true},
		{"write of a read-only member", Mod, TEXT("Fixed"), nullptr, true, false},
		{"write of a writable member", Mod, TEXT("Open"), nullptr, true, true},
		{"protected, from a descendant", Mod, TEXT("Shielded"), nullptr, true, true},
		{"protected, from an unrelated Blueprint", Other, TEXT("Shielded"), nullptr, false, false},
		{"not Blueprint visible", Mod, TEXT("Hidden"), nullptr, false, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelCompiler::CanAccessModProperty(Case.Blueprint, ModPlugin, *Contract, PropertyOf(Base, Case.Property), Case.Context, Case.bWrite), Case.bExpected)
			<< Case.Name;
	}
	EXPECT_FALSE(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, nullptr, nullptr, false));

	// A published descendant decides for members reached through it.
	UClass* Child = UQuorvelRuleTestChild::StaticClass();
	// Open stays writable on the base and is closed on the child only. The same property therefore
	// gets two answers: refused with Child as the context, allowed with none.
	PublishType(Child, {Request(TEXT("Open"), Property, Follow, Deny, Deny)});
	EXPECT_FALSE(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, PropertyOf(Base, TEXT("Open")), Child, true));
	EXPECT_TRUE(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, PropertyOf(Base, TEXT("Open")), nullptr, true));

	// A host Blueprint's skeleton members are judged as its generated class's.
	FBlueprintClassBuilder Host(*Unique(TEXT("/Game/Access/BP_Host")), Base);
	// The flags make Score visible and leave out the read-only one, so the refused write below
	// comes from the Deny request and not from the declaration.
	Host.AddVariable<int32>(TEXT("Score"), EPropertyFlags(CPF_Edit | CPF_BlueprintVisible));
	Host.Finish();
	PublishType(Host.Class, {Request(TEXT("Score"), Property, Follow, Deny, Deny)});
	// The skeleton class has its own FProperty for Score, distinct from the generated class's.
	// Only Host.Class is published, so the check must map the owner across before it looks up the
	// rule.
	const FProperty* SkeletonScore = PropertyOf(Host.Skeleton, TEXT("Score"));
	EXPECT_EQ(QuorvelCompiler::ResolveGeneratedClass(Host.Skeleton), Host.Class);
	EXPECT_TRUE(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, SkeletonScore, nullptr, false));
	EXPECT_FALSE(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, SkeletonScore, nullptr, true));
}

// A property is judged with the class that declares it: a published ancestor opens nothing of an
// unpublished descendant's, and a context of an unrelated class lends it no member record.
TEST_F(QuorvelMemberAccessTest, PropertiesOfUnpublishedClassesStayClosed)
{
	UClass* Child = UQuorvelRuleTestChild::StaticClass();
	UClass* Library = UQuorvelRuleTestLibrary::StaticClass();
	// A handmade record with the same name as the child's property. It is public, readable and
	// writable, so nothing in the record itself could cause the refusal.
	FQuorvelMemberInfo& Lent = PublishType(Library, {}).Members.AddDefaulted_GetRef();
	Lent.Name = TEXT("Extra");
	Lent.Kind = Property;
	Lent.Access = EQuorvelAccess::Public;
	Lent.bReadable = Lent.bWritable = true;
	Lent.DeclaringClass = Library->GetPathName();
	const FProperty* Extra = PropertyOf(Child, TEXT("Extra"));
	struct FCase
	{
		const char* Name;
		const FProperty* Property;
		const UClass* Context;
		bool bWrite;
		bool bExpected;
	};
	// Extra is refused by each route because its declaring class is unpublished. Open is looked up
	// through the same child but declared by the published base, so it passes.
	const FCase Cases[] = {
		{"read through the unpublished declaring class", Extra, Child, false, false},
		{"write without a context", Extra, nullptr, true, false},
		{"write through an unrelated class with a same-named record", Extra, Library, true, false},
		{"inherited member of the published ancestor, through the descendant", PropertyOf(Child, TEXT("Open")), Child, true, true},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, Case.Property, Case.Context, Case.bWrite), Case.bExpected) << Case.Name;
	}
	// The only change before the next check, so publishing the declaring class is what opens
	// Extra.
	PublishType(Child, {});
	EXPECT_TRUE(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, Extra, Child, true)) << "published, its class opens it";
}

TEST_F(QuorvelMemberAccessTest, PrivateEngineMembersNeedPrivateAccessMetadata)
{
	UClass* Base = UQuorvelRuleTestBase::StaticClass();
	// Drops the published base, so that from here on the class can be reached only through its
	// script package.
	Contract->Types.Reset();
	EXPECT_FALSE(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, PropertyOf(Base, TEXT("Vault")), nullptr, false)) << "an unavailable class";
	// Puts the test base in the position of an allowed engine class. Its members are then judged
	// by their own declaration: Vault can be read, Hidden is not visible and Fixed cannot be
	// written.
	Contract->AllowedScriptPackages.Add(Base->GetOutermost()->GetName());
	EXPECT_TRUE(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, PropertyOf(Base, TEXT("Vault")), nullptr, false));
	EXPECT_FALSE(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, PropertyOf(Base, TEXT("Hidden")), nullptr, false));
	EXPECT_FALSE(QuorvelCompiler::CanAccessModProperty(Mod, ModPlugin, *Contract, PropertyOf(Base, TEXT("Fixed")), nullptr, true));
}

TEST_F(QuorvelMemberAccessTest, DecidesOverrides)
{
	UClass* Base = UQuorvelRuleTestBase::StaticClass();
	EXPECT_TRUE(QuorvelCompiler::CanOverrideModFunction(Mod, ModPlugin, *Contract, FunctionOf(Base, TEXT("OnPoke")), EQuorvelBlueprintRole::ModOwned));
	EXPECT_FALSE(QuorvelCompiler::CanOverrideModFunction(Mod, ModPlugin, *Contract, FunctionOf(Base, TEXT("Poke")), EQuorvelBlueprintRole::ModOwned));
	// OnPoke passed just above, so the missing Blueprint alone is the reason for this refusal.
	EXPECT_FALSE(QuorvelCompiler::CanOverrideModFunction(nullptr, ModPlugin, *Contract, FunctionOf(Base, TEXT("OnPoke")), EQuorvelBlueprintRole::ModOwned));

	// Builds the chain Deeper, BP_Mod, rule-test base. For OnPoke the Mod's own class is passed
	// over and the base decides.
	FBlueprintClassBuilder Deeper(*Unique(TEXT("/QV_Hello/Access/BP_Deeper")), ModBuilder->Class);
	Deeper.Finish();
	EXPECT_TRUE(QuorvelCompiler::CanOverrideModFunction(Deeper.Blueprint, ModPlugin, *Contract, OwnFunction, EQuorvelBlueprintRole::ModOwned)) << "the Mod's own function";
	EXPECT_TRUE(QuorvelCompiler::CanOverrideModFunction(Deeper.Blueprint, ModPlugin, *Contract, FunctionOf(Base, TEXT("OnPoke")), EQuorvelBlueprintRole::ModOwned))
		<< "judged by the first class above both that is not the Mod's";

	// A host Blueprint's asset policy may open an event its type keeps closed.
	FBlueprintClassBuilder Host(*Unique(TEXT("/Game/Access/BP_Open")), Base);
	Host.Finish();
	// Published without requests, so Poke stays closed to overrides and the first check fails.
	PublishType(Host.Class, {});
	FBlueprintClassBuilder Derived(*Unique(TEXT("/QV_Hello/Access/BP_Derived")), Host.Class);
	Derived.Finish();
	EXPECT_FALSE(QuorvelCompiler::CanOverrideModFunction(Derived.Blueprint, ModPlugin, *Contract, FunctionOf(Base, TEXT("Poke")), EQuorvelBlueprintRole::ModOwned));
	// The policy belongs to the host Blueprint's asset, while Poke is declared by the native base
	// above it. It still applies, because Derived inherits Poke through that host.
	FQuorvelAssetInfo& Policy = Publish(Host.Package->GetName(), Host.Class->GetPathName(), true, true);
	FQuorvelEventInfo& Event = Policy.Events.AddDefaulted_GetRef();
	Event.FunctionName = TEXT("Poke");
	Event.bPublic = true;
	Event.bOverridable = true;
	EXPECT_TRUE(QuorvelCompiler::CanOverrideModFunction(Derived.Blueprint, ModPlugin, *Contract, FunctionOf(Base, TEXT("Poke")), EQuorvelBlueprintRole::ModOwned));
}

TEST_F(QuorvelMemberAccessTest, ActionMenuOffersOnlyUsableMembers)
{
	UClass* Base = UQuorvelRuleTestBase::StaticClass();
	// True means the menu hides the action, the reverse of the Can... functions, so EXPECT_FALSE
	// below stands for an action that is offered.
	const auto Rejected = [&](UBlueprintNodeSpawner* Spawner, TArray<UBlueprint*> Blueprints, TArray<UEdGraphPin*> Pins = {}) {
		FBlueprintActionFilter Filter;
		Filter.Context.Blueprints = MoveTemp(Blueprints);
		Filter.Context.Pins = MoveTemp(Pins);
		FBlueprintActionInfo Action(nullptr, Spawner);
		return QuorvelCompiler::IsBlueprintActionRejected(Filter, Action);
	};
	const auto Call = [](const UFunction* Target) { return UBlueprintFunctionNodeSpawner::Create(Target); };
	// Starts as a call spawner and has its node class switched to the event node. The same
	// function is then judged as an override and not as a call.
	const auto Event = [](const UFunction* Target) {
		UBlueprintFunctionNodeSpawner* Spawner = UBlueprintFunctionNodeSpawner::Create(Target);
		Spawner->NodeClass = UK2Node_Event::StaticClass();
		return Spawner;
	};
	// The node class marks the action as a write, which is why Fixed is rejected although reading
	// it is allowed.
	const auto Set = [](const FProperty* Target) { return UBlueprintVariableNodeSpawner::CreateFromMemberOrParam(UK2Node_VariableSet::StaticClass(), Target); };

	EXPECT_FALSE(Rejected(Call(FunctionOf(Base, TEXT("Add"))), {Mod}));
	EXPECT_TRUE(Rejected(Call(FunctionOf(Base, TEXT("Peek"))), {Mod}));
	EXPECT_TRUE(Rejected(Call(FunctionOf(UKismetSystemLibrary::StaticClass(), TEXT("ExecuteConsoleCommand"))), {Mod}));
	EXPECT_TRUE(Rejected(Call(FunctionOf(Base, TEXT("Guarded"))), {})) << "with no Blueprint, a protected member is refused";
	EXPECT_FALSE(Rejected(Set(PropertyOf(Base, TEXT("Open"))), {Mod}));
	EXPECT_TRUE(Rejected(Set(PropertyOf(Base, TEXT("Fixed"))), {Mod}));

	// A context pin whose class derives from the member's owner judges through that class.
	PublishType(UQuorvelRuleTestChild::StaticClass(), {Request(TEXT("Open"), Property, Follow, Deny, Deny)});
	// Stands for dragging off an object reference of the child class. The same Set of Open was
	// offered above without a pin; now the child's Deny applies.
	UEdGraphPin* Pin = NewObject<UEdGraphPin>(GetTransientPackage());
	Pin->Direction = EGPD_Output;
	Pin->PinType.PinCategory = TEXT("object");
	Pin->PinType.PinSubCategoryObject = UQuorvelRuleTestChild::StaticClass();
	EXPECT_TRUE(Rejected(Set(PropertyOf(Base, TEXT("Open"))), {Mod}, {Pin}));

	EXPECT_FALSE(Rejected(Event(FunctionOf(Base, TEXT("OnPoke"))), {Mod}));
	EXPECT_TRUE(Rejected(Event(FunctionOf(Base, TEXT("Poke"))), {Mod}));
	// Poke is closed to Mods, as the line above shows, so a pass here depends on the Blueprint
	// lying outside the Mod.
	FBlueprintClassBuilder Host(*Unique(TEXT("/Game/Access/BP_Menu")), Base);
	Host.Finish();
	EXPECT_FALSE(Rejected(Event(FunctionOf(Base, TEXT("Poke"))), {Host.Blueprint})) << "Blueprints outside the Mod are not checked here";
	// OnPoke is open to BP_Mod, so the null entry in the list causes the refusal; it is not
	// skipped.
	EXPECT_TRUE(Rejected(Event(FunctionOf(Base, TEXT("OnPoke"))), {nullptr}));

	// Comes last because the checks above need the Contract. Both actions tested next were offered
	// while it was there.
	LoseContract();
	EXPECT_TRUE(Rejected(Call(FunctionOf(Base, TEXT("Add"))), {Mod})) << "without a Contract no member action is offered";
	EXPECT_TRUE(Rejected(Event(FunctionOf(Base, TEXT("OnPoke"))), {Mod}));
	// This spawner names neither a function nor a property, so there is nothing to judge even with
	// the Contract gone.
	EXPECT_FALSE(Rejected(UBlueprintNodeSpawner::Create(UK2Node_Event::StaticClass()), {Mod})) << "an action without a member stays";
}
