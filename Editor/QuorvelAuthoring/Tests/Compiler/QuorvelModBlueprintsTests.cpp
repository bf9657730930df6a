/*
 * Builds small Mod Blueprints in memory and checks which errors ValidateModBlueprint reports for
 * them, in which order and with which text. Set-up publishes two host classes into the fixture's
 * Contract, and each test then makes a Blueprint, adds nodes to its first event graph or edits its
 * class defaults, and validates it. Expected lines come from the same AddBlueprintError that the
 * compiler module exports, so the tests compare message, node and order. Errors is an in-out list
 * that validation appends to, so a test resets it before it compares a whole list.
 */
#include "Compiler/QuorvelModBlueprints.h"
#include "Policy/QuorvelTypeRules.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTypeRuleRequests.h"

#include "EdGraph/EdGraph.h"
#include "GraphNodeTestUtils.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "QuorvelContract.h"
#include "QuorvelTypes.h"
#include "UObject/Package.h"

namespace
{
	// Must agree with the /QV_Hello/ root that MakeBlueprint puts its packages under.
	const FString ModPlugin = TEXT("QV_Hello");

	// Call is the third argument of the shared helper and Override the last; the two decisions
	// between them stay at Follow, so a test type differs only in calls and overrides.
	FQuorvelMemberOverride Request(const TCHAR* Name, EQuorvelMemberKind Kind, EQuorvelDecision Call, EQuorvelDecision Override)
	{
		return QuorvelTypeRuleRequests::Request(Name, Kind, Call, EQuorvelDecision::Follow, EQuorvelDecision::Follow, Override);
	}

	// The game publishes its rule-test base (Peek closed to calls, OnPoke open to overrides) and its
	// function library; each test makes Mod Blueprints of its own.
	class QuorvelModBlueprintsTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			// The fixture's own set-up comes first because PublishType writes through its
			// Contract.
			FQuorvelProtectionFixture::SetUp();
			PublishType(UQuorvelRuleTestBase::StaticClass(),
				{Request(TEXT("Peek"), EQuorvelMemberKind::Function, EQuorvelDecision::Deny, EQuorvelDecision::Deny),
					Request(TEXT("OnPoke"), EQuorvelMemberKind::Function, EQuorvelDecision::Follow, EQuorvelDecision::Allow)});
			PublishType(UQuorvelRuleTestLibrary::StaticClass(), {});
		}

		void PublishType(UClass* Class, TArray<FQuorvelMemberOverride> Requests) const
		{
			QuorvelTypeRuleRequests::Publish(*Contract, Class, MoveTemp(Requests));
		}

		// Count lives as long as the process and is shared by all the tests, so two Blueprints
		// never get the same package or object name: the first BP_Checked might be BP_Checked_1,
		// and the next Blueprint ends in _2 whatever its base name.
		static UBlueprint* MakeBlueprint(UClass* Parent, const TCHAR* Name)
		{
			static int32 Count = 0;
			const FString AssetName = FString::Printf(TEXT("%s_%d"), Name, ++Count);
			UPackage* Package = CreatePackage(*(TEXT("/QV_Hello/Checked/") + AssetName));
			return FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*AssetName), BPTYPE_Normal);
		}

		// The function is set by name only, so a name the class does not have still gives a node;
		// the graph test uses this for its unresolved call.
		static UK2Node_CallFunction* AddCall(UBlueprint* Blueprint, UClass* Owner, const TCHAR* Name)
		{
			return AddGraphNode<UK2Node_CallFunction>(Blueprint->UbergraphPages[0], [Owner, Name](UK2Node_CallFunction& Node) {
				// The reference is set inside the callback, on the new node itself. Callers look
				// up pins such as Value by name as soon as AddCall returns.
				Node.FunctionReference.SetExternalMember(FName(Name), Owner);
			});
		}
		static UK2Node_VariableGet* AddGet(UBlueprint* Blueprint, const TCHAR* Name)
		{
			return AddGraphNode<UK2Node_VariableGet>(Blueprint->UbergraphPages[0], [Name](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(FName(Name)); });
		}
		// Returns the first output pin in pin order, which for a variable get is the pin of its
		// value. The result is null for a node without outputs, and the callers here dereference
		// it unchecked, so use it only on nodes known to have one.
		static UEdGraphPin* Output(const UEdGraphNode* Node)
		{
			for (UEdGraphPin* Pin : Node->Pins)
			{
				if (Pin->Direction == EGPD_Output)
				{
					return Pin;
				}
			}
			return nullptr;
		}
		// Formats one expected line through the production function. A null Node gives the form
		// used for findings about the Blueprint as a whole, such as its parent or its compile
		// state.
		static FString Line(const UBlueprint* Blueprint, const UEdGraphNode* Node, const FString& Message)
		{
			TArray<FString> Lines;
			QuorvelCompiler::AddBlueprintError(Lines, Blueprint, Node, Message);
			return Lines[0];
		}
	};
}

TEST_F(QuorvelModBlueprintsTest, ReportsEveryFindingOfTheGraph)
{
	UBlueprint* Blueprint = MakeBlueprint(UQuorvelRuleTestBase::StaticClass(), TEXT("BP_Checked"));
	UEdGraphNode* Show = AddCall(Blueprint, UQuorvelRuleTestLibrary::StaticClass(), TEXT("Show"));
	// One message is put in beforehand: the result must depend on what this call finds, not on
	// whether the list is empty.
	TArray<FString> Errors = {TEXT("an earlier message")};
	EXPECT_TRUE(QuorvelCompiler::ValidateModBlueprint(Blueprint, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned)) << Utf8(FString::Join(Errors, TEXT("\n")));
	EXPECT_EQ(Errors.Num(), 1) << "earlier messages stay and do not count";

	// The read-only Fixed passed through two reroutes into a by-reference input, and by value.
	UK2Node_VariableGet* Fixed = AddGet(Blueprint, TEXT("Fixed"));
	// Reroute nodes carry no name of the variable, so the finding on Bump is only possible if the
	// check follows the links back from Value through Second and First to Fixed.
	UK2Node_Knot* First = AddGraphNode<UK2Node_Knot>(Blueprint->UbergraphPages[0], [](UK2Node_Knot&) {});
	UK2Node_Knot* Second = AddGraphNode<UK2Node_Knot>(Blueprint->UbergraphPages[0], [](UK2Node_Knot&) {});
	UK2Node_CallFunction* Bump = AddCall(Blueprint, UQuorvelRuleTestLibrary::StaticClass(), TEXT("Bump"));
	Output(Fixed)->MakeLinkTo(First->GetInputPin());
	First->GetOutputPin()->MakeLinkTo(Second->GetInputPin());
	Second->GetOutputPin()->MakeLinkTo(Bump->FindPin(TEXT("Value")));
	// A second getter of the same variable feeds Show by value. Expected has no line for Show,
	// which separates reading a read-only variable from handing out a mutable reference to it.
	UK2Node_VariableGet* ByValue = AddGet(Blueprint, TEXT("Fixed"));
	Output(ByValue)->MakeLinkTo(Show->FindPin(TEXT("Value")));
	UEdGraphNode* Console = AddCall(Blueprint, UKismetSystemLibrary::StaticClass(), TEXT("ExecuteConsoleCommand"));
	UEdGraphNode* Peek = AddCall(Blueprint, UQuorvelRuleTestBase::StaticClass(), TEXT("Peek"));
	UEdGraphNode* Write = AddGraphNode<UK2Node_VariableSet>(Blueprint->UbergraphPages[0], [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(FName(TEXT("Fixed"))); });
	UEdGraphNode* Unresolved = AddCall(Blueprint, UQuorvelRuleTestBase::StaticClass(), TEXT("NoSuchFunction"));

	// The earlier message has done its work; without the reset it would stand first and the
	// comparison with Expected would fail.
	Errors.Reset();
	EXPECT_FALSE(QuorvelCompiler::ValidateModBlueprint(Blueprint, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned));
	const UFunction* ConsoleFunction = UKismetSystemLibrary::StaticClass()->FindFunctionByName(TEXT("ExecuteConsoleCommand"));
	const UFunction* PeekFunction = UQuorvelRuleTestBase::StaticClass()->FindFunctionByName(TEXT("Peek"));
	// The lines stand in the order in which the nodes were added, not in the order of their codes:
	// Bump (2210) was added before Console (2208), Peek (2206) and Write (2207).
	const TArray<FString> Expected = {
		Line(Blueprint, Bump, TEXT("QV2210: mutable reference to read-only host variable: Fixed")),
		Line(Blueprint, Console, TEXT("QV2208: system capability denied: ") + ConsoleFunction->GetPathName()),
		Line(Blueprint, Peek, TEXT("QV2206: function call denied: ") + PeekFunction->GetPathName()),
		Line(Blueprint, Write, TEXT("QV2207: property access denied: Fixed")),
		Line(Blueprint, Unresolved, QuorvelCompiler::UnresolvedFunction),
	};
	// Joining the lines compares count, order and text at once, so a missing, extra or moved
	// finding fails here, before Errors[0] is looked at.
	EXPECT_EQ(Utf8(FString::Join(Errors, TEXT("\n"))), Utf8(FString::Join(Expected, TEXT("\n"))));
	// Expected was made with the production formatter and would follow a change of its format.
	// These two checks pin the format itself: Blueprint path, node name and message at the start,
	// node GUID in plain digits at the end.
	EXPECT_TRUE(Errors[0].EndsWith(TEXT(" NodeGuid=") + Bump->NodeGuid.ToString(EGuidFormats::Digits)));
	EXPECT_TRUE(Errors[0].StartsWith(Blueprint->GetPathName() + TEXT(" :: ") + Bump->GetName() + TEXT(" :: QV2210")));
}

TEST_F(QuorvelModBlueprintsTest, ChecksParentCompileStateEventsAndDefaults)
{
	// UObject is not among the published types, so the parent alone is reported, with no node.
	UBlueprint* Stray = MakeBlueprint(UObject::StaticClass(), TEXT("BP_Stray"));
	TArray<FString> Errors;
	EXPECT_FALSE(QuorvelCompiler::ValidateModBlueprint(Stray, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned));
	EXPECT_EQ(Errors, TArray<FString>({Line(Stray, nullptr, QuorvelCompiler::ParentNotInheritable)}));

	UBlueprint* Broken = MakeBlueprint(UQuorvelRuleTestBase::StaticClass(), TEXT("BP_Broken"));
	// Poke has no request in SetUp while OnPoke is allowed there, so of two otherwise equal
	// override events only Poke may be reported.
	UK2Node_Event* Poke = AddGraphNode<UK2Node_Event>(Broken->UbergraphPages[0], [](UK2Node_Event& Node) {
		Node.EventReference.SetExternalMember(FName(TEXT("Poke")), UQuorvelRuleTestBase::StaticClass());
		Node.bOverrideFunction = true;
	});
	AddGraphNode<UK2Node_Event>(Broken->UbergraphPages[0], [](UK2Node_Event& Node) {
		Node.EventReference.SetExternalMember(FName(TEXT("OnPoke")), UQuorvelRuleTestBase::StaticClass());
		Node.bOverrideFunction = true;
	});
	// The status is set by hand, without compiling, so the state is the same in every run.
	Broken->Status = BS_Error;
	Errors.Reset();
	EXPECT_FALSE(QuorvelCompiler::ValidateModBlueprint(Broken, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned));
	// A compile error does not end the check: it comes first and the denied event of the graph
	// still follows.
	EXPECT_EQ(Errors, TArray<FString>({Line(Broken, nullptr, QuorvelCompiler::CompileError), Line(Broken, Poke, TEXT("QV2204: inherited event override denied: Poke"))}));

	// Ghost events are not the author's work yet.
	Poke->bIsAutomaticallyPlacedGhostNode = true;
	// Both causes of the earlier errors are now gone, while OnPoke stays in the graph as a real
	// override and has to pass.
	Broken->Status = BS_UpToDate;
	Errors.Reset();
	EXPECT_TRUE(QuorvelCompiler::ValidateModBlueprint(Broken, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned)) << Utf8(FString::Join(Errors, TEXT("\n")));

	UBlueprint* Defaults = MakeBlueprint(UQuorvelRuleTestBase::StaticClass(), TEXT("BP_Defaults"));
	// Inherited defaults are edited on the default object of the generated class, which is where a
	// Blueprint keeps its own values.
	UQuorvelRuleTestBase* Object = CastChecked<UQuorvelRuleTestBase>(Defaults->GeneratedClass->GetDefaultObject());
	Object->Open = 7;
	Errors.Reset();
	EXPECT_TRUE(QuorvelCompiler::ValidateModBlueprint(Defaults, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned)) << "a writable default may change";
	// Errors needs no reset here: if the call before passed cleanly the list is still empty. Open
	// keeps its changed value of 7, so the single expected line also shows that only Fixed is
	// reported.
	Object->Fixed = 7;
	EXPECT_FALSE(QuorvelCompiler::ValidateModBlueprint(Defaults, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned));
	EXPECT_EQ(Errors, TArray<FString>({Line(Defaults, nullptr, TEXT("QV2209: read-only inherited default changed: Fixed"))}));
}

TEST_F(QuorvelModBlueprintsTest, StopsEarly)
{
	TArray<FString> Errors;
	EXPECT_FALSE(QuorvelCompiler::ValidateModBlueprint(nullptr, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned));
	// With no Blueprint there is no path to name, so the bare message is expected instead of one
	// made by Line.
	EXPECT_EQ(Errors, TArray<FString>({QuorvelCompiler::NoCompiledClass}));

	UBlueprint* Blueprint = MakeBlueprint(UQuorvelRuleTestBase::StaticClass(), TEXT("BP_Early"));
	// The Blueprint is valid and made beforehand, so the replaced registry is the only reason left
	// to refuse it. Its message too is reported alone and without a location.
	ReplaceRegistry();
	Errors.Reset();
	EXPECT_FALSE(QuorvelCompiler::ValidateModBlueprint(Blueprint, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned));
	EXPECT_EQ(Errors, TArray<FString>({TEXT("QV4313: SDK dependency policy is unavailable or is being replaced")}));
}

TEST_F(QuorvelModBlueprintsTest, FindsTheBlueprintsOfAnAsset)
{
	UBlueprint* Blueprint = MakeBlueprint(UQuorvelRuleTestBase::StaticClass(), TEXT("BP_Found"));
	TArray<UBlueprint*> Found;
	QuorvelCompiler::GetAssetBlueprints(Blueprint, Found);
	QuorvelCompiler::GetAssetBlueprints(Blueprint->GeneratedClass, Found);
	// Null must add nothing and leave the entries found so far in place; all three calls append to
	// the same array.
	QuorvelCompiler::GetAssetBlueprints(nullptr, Found);
	EXPECT_EQ(Found, TArray<UBlueprint*>({Blueprint})) << "the Blueprint once, from itself and from its class";
}
