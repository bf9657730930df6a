/*
 * Checks which actions the Blueprint action menu lists for a Blueprint or a pin, and how rejection
 * tests thin that list out. A filter goes into a menu section, RebuildActionList puts the
 * candidates to the rejection tests, and the names of the surviving items are sorted and compared
 * as one string. The module's list of rejection tests is shared state that outlives a test body,
 * so whoever registers a test there has to remove it again.
 */
#include "Reflected/ActionFilterTestTypes.h"
#include "EditorTestFixture.h"

#include "BlueprintActionMenuBuilder.h"
#include "BlueprintGraphModule.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Modules/ModuleManager.h"
#include "UObject/UnrealType.h"

namespace
{
	// A module-like owner of one rejection test, which records what each call saw.
	struct FMenuPolicy
	{
		// Read on every call through the bound address, so a new value counts from the next
		// rebuild without registering again.
		FString Rejected;
		TArray<FString> Seen;
		int32 BlueprintsInContext = 0;

		bool Reject(const FBlueprintActionFilter& Filter, FBlueprintActionInfo& Action)
		{
			BlueprintsInContext = Filter.Context.Blueprints.Num();
			const UFunction* Function = Action.GetAssociatedFunction();
			const FProperty* Property = Action.GetAssociatedProperty();
			// The function wins over the property; an action with neither gets an empty member
			// name.
			const FString Member = Function != nullptr ? Function->GetName() : Property != nullptr ? Property->GetName() : FString();
			// One entry per question, such as "Heal@ActionMenuTestBase/K2Node_CallFunction". The
			// node class tells a variable's getter from its setter, which share the member name.
			Seen.Add(Member + TEXT("@") + Action.GetOwnerClass()->GetName() + TEXT("/") + Action.GetNodeClass()->GetName());
			return Member == Rejected;
		}
	};

	class BlueprintActionFilter : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			Blueprint = NewObject<UBlueprint>(GetTransientPackage(), MakeUniqueObjectName(GetTransientPackage(), UBlueprint::StaticClass(), FName(TEXT("BP_Menu"))));
			Blueprint->ParentClass = UActionMenuTestBase::StaticClass();
		}
		void TearDown() override
		{
			// The module's list holds the raw address of Policy, a member of this fixture, so the
			// binding must go before the fixture is destroyed, even when a test stopped early.
			Filters().RemoveAll([this](const FActionMenuRejectionTest& Test) { return Test.IsBoundToObject(&Policy); });
			FEditorTestFixture::TearDown();
		}
		static TArray<FActionMenuRejectionTest>& Filters()
		{
			return FModuleManager::LoadModuleChecked<FBlueprintGraphModule>(TEXT("BlueprintGraph")).GetExtendedActionMenuFilters();
		}
		static TArray<FString> Names(const FBlueprintActionMenuBuilder& Menu)
		{
			TArray<FString> Result;
			for (const FBlueprintActionMenuItem& Item : Menu.GetActions())
			{
				Result.Add(Item.MenuName.ToString());
			}
			return Result;
		}

		UBlueprint* Blueprint = nullptr;
		FMenuPolicy Policy;
	};
}

TEST_F(BlueprintActionFilter, ModuleTestsRejectActionsOfEveryNewFilterUntilTheirOwnerRemovesThem)
{
	// Registered before Filter is made, since new filters are the ones expected to carry the
	// module's tests.
	Filters().Add(FActionMenuRejectionTest::CreateRaw(&Policy, &FMenuPolicy::Reject));
	Policy.Rejected = TEXT("Heal");
	FBlueprintActionFilter Filter;
	Filter.Context.Blueprints.Add(Blueprint);
	FBlueprintActionMenuBuilder Menu;
	Menu.AddMenuSection(Filter);
	Menu.RebuildActionList();

	// Callable and pure functions, a getter per visible variable and a setter unless read-only.
	TArray<FString> Shown = Names(Menu);
	Shown.Sort();
	// The full menu has five entries; rejecting "Heal" leaves four. Armor has a getter but no
	// setter.
	EXPECT_EQ(Utf8(FString::Join(Shown, TEXT(","))), "Get Armor,Get Health,MaxHealth,Set Health");
	EXPECT_EQ(Policy.BlueprintsInContext, 1);
	EXPECT_TRUE(Policy.Seen.Contains(TEXT("Heal@ActionMenuTestBase/K2Node_CallFunction")));
	EXPECT_TRUE(Policy.Seen.Contains(TEXT("Health@ActionMenuTestBase/K2Node_VariableSet")));
	EXPECT_TRUE(Policy.Seen.Contains(TEXT("Armor@ActionMenuTestBase/K2Node_VariableGet")));
	// Members hidden from Blueprints must be dropped before the rejection tests are asked, so they
	// may not even appear in Seen.
	EXPECT_FALSE(Policy.Seen.ContainsByPredicate([](const FString& Entry) { return Entry.StartsWith(TEXT("NotForBlueprints")) || Entry.StartsWith(TEXT("Hidden")); }));

	// The menu asks again on each opening; a test bound to an owner goes with that owner.
	Policy.Rejected = TEXT("Health");
	Menu.RebuildActionList();
	Shown = Names(Menu);
	Shown.Sort();
	// One rejected member name removes both Get Health and Set Health, 5 - 2 = 3. MaxHealth stays
	// because the whole name is compared.
	EXPECT_EQ(Utf8(FString::Join(Shown, TEXT(","))), "Get Armor,Heal,MaxHealth");
	// After the removal a filter made from scratch gets all five actions back.
	Filters().RemoveAll([this](const FActionMenuRejectionTest& Test) { return Test.IsBoundToObject(&Policy); });
	FBlueprintActionMenuBuilder Unfiltered;
	FBlueprintActionFilter Fresh;
	Fresh.Context.Blueprints.Add(Blueprint);
	Unfiltered.AddMenuSection(Fresh);
	Unfiltered.RebuildActionList();
	EXPECT_EQ(Unfiltered.GetNumActions(), 5);
}

// No Blueprint is in the context here, so the class to offer comes from the pin alone.
TEST_F(BlueprintActionFilter, AContextPinOffersItsClassAndSupersAndTheInfoNamesTheMember)
{
	UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("EventGraph")), UEdGraphSchema_K2::StaticClass());
	UK2Node_CallFunction* Node = NewObject<UK2Node_CallFunction>(Graph);
	UEdGraphPin* Pin = Node->CreatePin(EGPD_Output, UEdGraphSchema_K2::PC_Object, UActionMenuTestChild::StaticClass(), FName(TEXT("Target")));
	FBlueprintActionFilter Filter;
	Filter.Context.Pins.Add(Pin);
	// This test belongs to the one filter and not to the module, so it needs no removal. Returning
	// true rejects the action.
	Filter.AddRejectionTest(FBlueprintActionFilter::FRejectionTestDelegate::CreateLambda([](const FBlueprintActionFilter& Owner, FBlueprintActionInfo& Action)
		{
			EXPECT_EQ(Owner.Context.Pins.Num(), 1);
			// Only calls: variables are rejected.
			return Action.GetAssociatedProperty() != nullptr;
		}));
	FBlueprintActionMenuBuilder Menu;
	Menu.AddMenuSection(Filter, FText::FromString(TEXT("Target")));
	Menu.RebuildActionList();
	TArray<FString> Shown = Names(Menu);
	Shown.Sort();
	// Jump is found on the child class, the other two on its base.
	EXPECT_EQ(Utf8(FString::Join(Shown, TEXT(","))), "Heal,Jump,MaxHealth");
	// Stops the test before the first item is indexed below.
	ASSERT_EQ(Menu.GetNumActions(), 3);
	EXPECT_EQ(Utf8(Menu.GetActions()[0].Heading.ToString()), "Target");

	// The info of each kind of action, built directly.
	const FProperty* Health = FindFProperty<FProperty>(UActionMenuTestBase::StaticClass(), TEXT("Health"));
	ASSERT_NE(Health, nullptr);
	// No owner class is passed, so GetOwnerClass has to find it from the property.
	FBlueprintActionInfo Variable(nullptr, UBlueprintVariableNodeSpawner::CreateFromMemberOrParam(UK2Node_VariableGet::StaticClass(), Health));
	EXPECT_EQ(Variable.GetAssociatedProperty(), Health);
	EXPECT_EQ(Variable.GetAssociatedFunction(), nullptr);
	EXPECT_EQ(Variable.GetOwnerClass(), UActionMenuTestBase::StaticClass());
	const UFunction* Jump = UActionMenuTestChild::StaticClass()->FindFunctionByName(FName(TEXT("Jump")));
	FBlueprintActionInfo Call(UActionMenuTestChild::StaticClass(), UBlueprintFunctionNodeSpawner::Create(Jump));
	EXPECT_EQ(Call.GetAssociatedFunction(), Jump);
	EXPECT_EQ(Call.GetNodeClass(), UK2Node_CallFunction::StaticClass());
	// A spawner made from a node class alone has no member, hence no owner class either.
	FBlueprintActionInfo Plain(nullptr, UBlueprintNodeSpawner::Create(UK2Node_VariableSet::StaticClass()));
	EXPECT_EQ(Plain.GetOwnerClass(), nullptr);
	EXPECT_EQ(Plain.GetNodeClass(), UK2Node_VariableSet::StaticClass());
}
