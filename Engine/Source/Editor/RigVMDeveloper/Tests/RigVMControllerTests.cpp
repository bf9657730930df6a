/*
 * Tests the controller against a real graph, with a source-operation slot whose answer the test
 * chooses. The fixture makes the graph and controller, binds the slot and logs each question as
 * the graph's path and the operation. One test checks the pins that a structure produces. The
 * other runs the same four operations twice, refused and then allowed, and compares the model and
 * the log of questions after each round.
 */
#include "RigVMModel/RigVMController.h"

#include "Logging/LogCapture.h"
#include "Units/RigUnit.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	// A graph in a package, its controller and a source-operation slot that records what it is
	// asked and answers as told; the previous binding comes back at the end.
	class RigVMController : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The counter gives each test a package of its own, so the graph "Model" does not meet
			// one left by an earlier test.
			static int32 Counter = 0;
			Graph = NewObject<URigVMGraph>(CreatePackage(*FString::Printf(TEXT("/Game/RigVMController/Rig%d"), Counter++)), TEXT("Model"));
			Controller = NewObject<URigVMController>(Graph->GetOuter());
			Controller->SetGraph(Graph);
			Previous = FObjectHookSlots::SourceOperation;
			FObjectHookSlots::SourceOperation.BindLambda([this](UObject* Object, const FString& Operation, FString& OutError) {
				Asked.Add(Object->GetPathName() + TEXT(" ") + Operation);
				// Set even when the answer is yes; the controller logs it only on a refusal.
				OutError = TEXT("refused");
				return bAllow;
			});
		}

		void TearDown() override
		{
			// The bound lambda holds this fixture's pointer, so it must be gone before the fixture
			// is destroyed.
			FObjectHookSlots::SourceOperation = Previous;
		}

		URigVMGraph* Graph = nullptr;
		URigVMController* Controller = nullptr;
		bool bAllow = true;
		TArray<FString> Asked;

	private:
		THookSlot<FObjectHookSlots::FSourceOperation> Previous;
	};
}

// A unit node gets one pin per member of its structure, typed and named for display as the
// member; the path of a pin reaches it.
TEST_F(RigVMController, UnitNodesGetAPinPerMember)
{
	URigVMUnitNode* Node = Controller->AddUnitNode(FRigUnit_SetTransform::StaticStruct(), FName(TEXT("Execute")), FVector2D(), TEXT("Set"));
	ASSERT_NE(Node, nullptr);
	EXPECT_EQ(Graph->Nodes, TArray<TObjectPtr<URigVMNode>>({Node}));
	EXPECT_EQ(Node->ScriptStruct, FRigUnit_SetTransform::StaticStruct());
	TArray<FString> Pins;
	for (const URigVMPin* Pin : Node->Pins)
	{
		Pins.Add(Pin->GetName() + TEXT("|") + Pin->CPPType + TEXT("|") + Pin->DisplayName.ToString() + TEXT("|") +
			(Pin->CPPTypeObject ? Pin->CPPTypeObject->GetName() : FString(TEXT("-"))));
	}
	// Each pin reads name, C++ type, display name, type object. Weight shows that the display name
	// can differ from the member's name and that a plain float has no type object ("-"); Items
	// shows an array giving its element's structure.
	EXPECT_EQ(Utf8(FString::Join(Pins, TEXT(" "))),
		"Item|FRigElementKey|Item|RigElementKey Value|FTransform|Value|Transform Weight|float|Blend Weight|- Items|TArray<FRigElementKey>|Items|RigElementKey");
	EXPECT_EQ(Controller->FindPin(TEXT("Set.Weight")), Node->Pins[2]);
	EXPECT_EQ(Controller->FindPin(TEXT("Set.Missing")), nullptr);
	EXPECT_EQ(Controller->FindPin(TEXT("Other.Weight")), nullptr);
	EXPECT_EQ(Controller->AddUnitNode(FRigUnit_SetTransform::StaticStruct(), FName(TEXT("Execute")), FVector2D(), TEXT("Set")), nullptr) << "the name is taken";
}

// Every change asks the slot with the graph and "$Semantic.RigVM" first; while it refuses, no
// operation changes the model, and once it allows, each does.
TEST_F(RigVMController, RefusedOperationsChangeNothing)
{
	ASSERT_NE(Controller->AddUnitNode(FRigUnit_SetTransform::StaticStruct(), FName(TEXT("Execute")), FVector2D(), TEXT("A")), nullptr);
	ASSERT_NE(Controller->AddUnitNode(FRigUnit_SetTransform::StaticStruct(), FName(TEXT("Execute")), FVector2D(), TEXT("B")), nullptr);
	// Adding A and B asked the slot twice; clearing the log lets each case below count from zero.
	Asked.Reset();
	const FString Expected = Graph->GetPathName() + TEXT(" $Semantic.RigVM");

	struct FCase
	{
		const char* Name;
		TFunction<bool(URigVMController&)> Run;
	};
	// The order matters in the allowed round: the default and the link need node A, so the case
	// that removes it comes last.
	const FCase Cases[] = {
		{"add a node", [](URigVMController& C) { return C.AddUnitNode(FRigUnit_SetTransform::StaticStruct(), FName(TEXT("Execute")), FVector2D(), TEXT("C")) != nullptr; }},
		{"set a default", [](URigVMController& C) { return C.SetPinDefaultValue(TEXT("A.Weight"), TEXT("0.5")); }},
		{"add a link", [](URigVMController& C) { return C.AddLink(TEXT("A.Value"), TEXT("B.Value")); }},
		{"remove a node", [](URigVMController& C) { return C.RemoveNodeByName(FName(TEXT("A"))); }},
	};
	{
		FScopedLogCapture Log;
		bAllow = false;
		for (const FCase& Case : Cases)
		{
			EXPECT_FALSE(Case.Run(*Controller)) << Case.Name;
			// Exactly one question also proves that the arguments passed the controller's own
			// checks, so it was the slot that refused.
			ASSERT_EQ(Asked.Num(), 1) << Case.Name;
			EXPECT_EQ(Utf8(Asked[0]), Utf8(Expected)) << Case.Name;
			Asked.Reset();
		}
		// One warning for each of the four refused cases.
		EXPECT_EQ(Log.CountByVerbosity(ELogVerbosity::Warning), 4);
		EXPECT_TRUE(Log.ContainsMessage(TEXT("refused")));
	}
	EXPECT_EQ(Graph->Nodes.Num(), 2);
	// Still the empty default: the refused set did not reach the pin.
	EXPECT_EQ(Controller->FindPin(TEXT("A.Weight"))->DefaultValue, FString());
	EXPECT_TRUE(Graph->Links.IsEmpty());

	bAllow = true;
	EXPECT_TRUE(Cases[0].Run(*Controller));
	EXPECT_EQ(Graph->Nodes.Num(), 3);
	EXPECT_TRUE(Cases[1].Run(*Controller));
	EXPECT_EQ(Utf8(Controller->FindPin(TEXT("A.Weight"))->DefaultValue), "0.5");
	EXPECT_TRUE(Cases[2].Run(*Controller));
	ASSERT_EQ(Graph->Links.Num(), 1);
	EXPECT_EQ(Utf8(Graph->Links[0]->SourcePinPath + TEXT(">") + Graph->Links[0]->TargetPinPath), "A.Value>B.Value");
	// One question each for the node, the default and the link.
	EXPECT_EQ(Asked.Num(), 3);
	// The duplicate is found before the slot is asked, so this call adds no question.
	EXPECT_FALSE(Cases[2].Run(*Controller)) << "the link exists";
	EXPECT_TRUE(Cases[3].Run(*Controller));
	// The link went with node A; B and C are left.
	TArray<FString> Names;
	for (const URigVMNode* Node : Graph->Nodes)
	{
		Names.Add(Node->GetName());
	}
	EXPECT_EQ(Utf8(FString::Join(Names, TEXT(","))), "B,C");
	EXPECT_TRUE(Graph->Links.IsEmpty());
	// Stands at 4 here: the three above and one for the removal.
	const int32 AskedBefore = Asked.Num();
	EXPECT_FALSE(Controller->AddLink(TEXT("B.Value"), TEXT("Missing.Value")));
	EXPECT_EQ(Asked.Num(), AskedBefore) << "a missing pin is refused before the slot is asked";
}
