/*
 * Builds small Blueprint graphs by hand, runs ExpandTypedNameNodes over them and checks how the
 * graph was rewired. A test places nodes with the fixture's helpers, sets literals or links, calls
 * Expand and then walks back from an input pin to the node that now feeds it. Usage rules and
 * variable metadata have to be in place before Expand, since they decide which pins are rewritten.
 * Graph, compiler context and message log are made anew for each test, so Errors reports only what
 * that test's expansion logged.
 */
#include "Names/QuorvelTypedNameNodes.h"
#include "GraphNodeTestUtils.h"
#include "QuorvelNameTestTypes.h"
#include "QuorvelNamesFixture.h"
#include "QuorvelTestSupport.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "GameFramework/Actor.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Misc.h"
#include "K2Node_SpawnActorFromClass.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Kismet/BlueprintMapLibrary.h"
#include "Kismet/GameplayStatics.h"
#include "Kismet/KismetArrayLibrary.h"
#include "KismetCompiler.h"
#include "QuorvelLifetimeLibrary.h"
#include "QuorvelNameUsage.h"
#include "UObject/Package.h"

using namespace QuorvelNameMetadata::NodeMessages;

namespace
{
	using S = UEdGraphSchema_K2;

	class QuorvelTypedNameNodesTest : public FQuorvelNamesFixture
	{
	protected:
		// The context is created last because it takes the finished Blueprint and the log that the
		// expansion reports to.
		void SetUp() override
		{
			FQuorvelNamesFixture::SetUp();
			// The counter outlives the single test, so each test gets its own package and
			// Blueprint name (BP_Names0, then BP_Names1). CreateBlueprint asserts when a Blueprint
			// of that name already exists in the package.
			static int32 Counter = 0;
			const FString Name = FString::Printf(TEXT("BP_Names%d"), Counter++);
			Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(*(OwnRoot() + Name)), FName(*Name), BPTYPE_Normal);
			Graph = Blueprint->UbergraphPages[0];
			Context = MakeUnique<FKismetCompilerContext>(Blueprint, Log);
		}
		void TearDown() override
		{
			// The context refers to the Blueprint and to Log, so it goes before the base fixture
			// tears its own state down.
			Context.Reset();
			FQuorvelNamesFixture::TearDown();
		}

		template <typename T>
		T* Add(TFunction<void(T&)> Setup = nullptr)
		{
			// The wrapper lets callers leave Setup out: an unset TFunction is skipped here, while
			// calling it would assert. Callers look up pins as soon as Add returns, so function
			// and variable references have to be set through Setup.
			return AddGraphNode<T>(Graph, [&Setup](T& Node) { if (Setup) { Setup(Node); } });
		}
		// Owner must declare or inherit Function, because the lookup result goes straight into
		// SetFromFunction.
		UK2Node_CallFunction* Call(UClass* Owner, const TCHAR* Function)
		{
			return Add<UK2Node_CallFunction>([Owner, Function](UK2Node_CallFunction& Node) { Node.SetFromFunction(Owner->FindFunctionByName(FName(Function))); });
		}
		void Expand(const FGuid& Guid) { QuorvelNameMetadata::ExpandTypedNameNodes(*Context, Graph, Guid); }

		// The runtime name call that feeds Pin, checked for the Mod's GUID and the kind.
		UK2Node_CallFunction* AdaptFeeding(const UEdGraphPin* Pin, const TCHAR* Function, const TCHAR* Kind = TEXT("Socket"))
		{
			// Demanding exactly one link catches both a literal that was not routed and a pin that
			// was routed twice. ADD_FAILURE does not end the test, so callers must stop on the
			// null result with ASSERT_NE.
			if (Pin == nullptr || Pin->LinkedTo.Num() != 1)
			{
				ADD_FAILURE() << "pin not fed by one link";
				return nullptr;
			}
			UK2Node_CallFunction* Adapt = Cast<UK2Node_CallFunction>(Pin->LinkedTo[0]->GetOwningNode());
			if (Adapt == nullptr || Adapt->GetTargetFunction() == nullptr)
			{
				ADD_FAILURE() << "pin not fed by a call";
				return nullptr;
			}
			EXPECT_EQ(ToDisplay(Adapt->GetTargetFunction()->GetName()), ToDisplay(Function));
			// Pin defaults are text, so the format matters: Digits is 32 hex digits without
			// hyphens or braces.
			EXPECT_EQ(ToDisplay(Adapt->FindPin(TEXT("ModGuid"))->DefaultValue), ToDisplay(ModGuid.ToString(EGuidFormats::Digits)));
			EXPECT_EQ(ToDisplay(Adapt->FindPin(TEXT("Kind"))->DefaultValue), ToDisplay(Kind));
			return Adapt;
		}
		// Gives null for a null pin and for zero or several links, so comparing the result with a
		// node also proves that the link is the only one. It follows the link whatever the pin's
		// direction, so on an output pin it yields the node that comes next.
		static UEdGraphNode* SourceOf(const UEdGraphPin* Pin) { return Pin != nullptr && Pin->LinkedTo.Num() == 1 ? Pin->LinkedTo[0]->GetOwningNode() : nullptr; }
		TArray<FString> Errors() const
		{
			TArray<FString> Texts;
			// Warnings and notes are dropped, and the errors keep their order, so tests can
			// compare the whole list and thereby rule out extra errors.
			for (const FCompilerResultsLog::FMessage& Message : Log.Messages)
			{
				if (Message.Severity == FCompilerResultsLog::ESeverity::Error)
				{
					Texts.Add(Message.Text);
				}
			}
			return Texts;
		}
		// Message templates mark the node with "@@". Replacing it with the node's name gives the
		// text expected in the log.
		static FString At(const TCHAR* Message, const UEdGraphNode* Node) { return FString(Message).Replace(TEXT("@@"), *Node->GetName()); }

		UBlueprint* Blueprint = nullptr;
		UEdGraph* Graph = nullptr;
		// Declared before Context so that it is destroyed after it; the context keeps a reference
		// to this log.
		FCompilerResultsLog Log;
		TUniquePtr<FKismetCompilerContext> Context;
	};
}

TEST_F(QuorvelTypedNameNodesTest, AttachLiteralIsRoutedWithTheParentAsTarget)
{
	UK2Node_CallFunction* Attach = Call(UQuorvelSocketProbe::StaticClass(), TEXT("K2_AttachToComponent"));
	// Same function name on another class. Only the call on the probe class may be routed, so the
	// name alone must not decide.
	UK2Node_CallFunction* Other = Call(UQuorvelNotAComponent::StaticClass(), TEXT("K2_AttachToComponent"));
	UK2Node_Self* Parent = Add<UK2Node_Self>();
	for (UK2Node_CallFunction* Node : {Attach, Other})
	{
		Node->FindPin(TEXT("SocketName"))->DefaultValue = TEXT("Grip");
		Parent->FindPin(S::PN_Self)->MakeLinkTo(Node->FindPin(TEXT("Parent")));
	}
	// An invalid GUID has to leave the graph as it is. Comparing node counts is enough to see
	// added nodes, whatever the graph held at the start.
	const int32 Before = Graph->Nodes.Num();
	Expand(FGuid());
	EXPECT_EQ(Graph->Nodes.Num(), Before);
	EXPECT_TRUE(Attach->FindPin(TEXT("SocketName"))->LinkedTo.IsEmpty());

	Expand(ModGuid);
	UK2Node_CallFunction* Adapt = AdaptFeeding(Attach->FindPin(TEXT("SocketName")), TEXT("AdaptName"));
	ASSERT_NE(Adapt, nullptr);
	// The literal moves from the SocketName pin to the adapter's Name pin, and the adapter's
	// result now feeds SocketName.
	EXPECT_EQ(ToDisplay(Adapt->FindPin(TEXT("Name"))->DefaultValue), "Grip");
	// The adapter takes its target from the very node that feeds Parent, not from a copy of it.
	EXPECT_EQ(SourceOf(Adapt->FindPin(TEXT("Target"))), Parent);
	EXPECT_TRUE(Other->FindPin(TEXT("SocketName"))->LinkedTo.IsEmpty());
	EXPECT_TRUE(Errors().IsEmpty());

	// A second pass finds the pin already routed.
	const int32 Routed = Graph->Nodes.Num();
	// The count is taken after the first pass, so a second adapter stacked on the first would
	// raise it.
	Expand(ModGuid);
	EXPECT_EQ(Graph->Nodes.Num(), Routed);
}

TEST_F(QuorvelTypedNameNodesTest, ComparedLiteralTakesTheAttachParentOfTheTypedOperand)
{
	UK2Node_CallFunction* Socket = Call(UQuorvelSocketProbe::StaticClass(), TEXT("GetAttachSocketName"));
	UK2Node_CallFunction* Equal = Call(UQuorvelNameTestLibrary::StaticClass(), TEXT("EqualEqual_NameName"));
	// Only operand A carries a name kind, through the function that returns it. The plain literal
	// in B has to take kind and target from A.
	Socket->GetReturnValuePin()->MakeLinkTo(Equal->FindPin(TEXT("A")));
	Equal->FindPin(TEXT("B"))->DefaultValue = TEXT("Grip");
	Expand(ModGuid);

	// The typed side keeps its direct link; only the literal side gets an adapter.
	EXPECT_EQ(SourceOf(Equal->FindPin(TEXT("A"))), Socket);
	UK2Node_CallFunction* Adapt = AdaptFeeding(Equal->FindPin(TEXT("B")), TEXT("AdaptName"));
	ASSERT_NE(Adapt, nullptr);
	// No node in this graph yields the attach parent, so the target comes from an inserted
	// ResolveNameTarget call. In the attach test above, the Parent pin's source could be used
	// directly.
	UK2Node_CallFunction* Resolve = Cast<UK2Node_CallFunction>(SourceOf(Adapt->FindPin(TEXT("Target"))));
	ASSERT_NE(Resolve, nullptr);
	EXPECT_EQ(ToDisplay(Resolve->GetTargetFunction()->GetName()), "ResolveNameTarget");
	EXPECT_EQ(ToDisplay(Resolve->FindPin(TEXT("bAttachmentParent"))->DefaultValue), "true");
	// The operand's component is the graph's own object: a self node stands for it.
	EXPECT_TRUE(Cast<UK2Node_Self>(SourceOf(Resolve->FindPin(TEXT("Owner")))) != nullptr);
}

TEST_F(QuorvelTypedNameNodesTest, DeclaredParametersFollowTheirContainerAndRefuseOtherTypes)
{
	auto Rule = [](const TCHAR* Member) {
		// No kind is set here, yet AdaptFeeding expects "Socket" by default, so the rule's initial
		// kind is part of what this test checks.
		FQuorvelNameUsageRule Made;
		Made.OwnerClass = FSoftClassPath(UQuorvelNameTestLibrary::StaticClass()->GetPathName());
		Made.Function = TEXT("TakeNames");
		Made.Member = Member;
		// Target names another parameter of the same function; whatever feeds that pin becomes the
		// adapter's target.
		Made.Target = TEXT("Mesh");
		return Made;
	};
	// The rules must exist before Expand runs. They differ only in Member, so any difference in
	// the outcome comes from the parameter's type.
	MakeUsage(OwnRoot() + TEXT("NU_Library"), {Rule(TEXT("Names")), Rule(TEXT("Texts")), Rule(TEXT("Count"))});
	UK2Node_CallFunction* Take = Call(UQuorvelNameTestLibrary::StaticClass(), TEXT("TakeNames"));
	UK2Node_Self* Mesh = Add<UK2Node_Self>();
	Mesh->FindPin(S::PN_Self)->MakeLinkTo(Take->FindPin(TEXT("Mesh")));
	Expand(ModGuid);

	// The container picks the adapter function: the Names pin gets AdaptNameSet, the Texts pin
	// AdaptStringArray. Both take their target from the node linked to Mesh.
	for (const TPair<const TCHAR*, const TCHAR*>& Routed : {TPair<const TCHAR*, const TCHAR*>(TEXT("Names"), TEXT("AdaptNameSet")), {TEXT("Texts"), TEXT("AdaptStringArray")}})
	{
		UK2Node_CallFunction* Adapt = AdaptFeeding(Take->FindPin(Routed.Key), Routed.Value);
		ASSERT_NE(Adapt, nullptr) << ToDisplay(Routed.Key);
		EXPECT_EQ(SourceOf(Adapt->FindPin(TEXT("Target"))), Mesh);
	}
	// The message is filled in two steps: Printf puts in the parameter name "Count", then At puts
	// in the node. Comparing the whole list also shows that the two supported parameters raised no
	// error.
	EXPECT_EQ(Errors(), TArray<FString>({At(*FString::Printf(UnsupportedPin, TEXT("Count")), Take)}));
}

TEST_F(QuorvelTypedNameNodesTest, TypedVariablesNeedATarget)
{
	const FEdGraphPinType NameType(S::PC_Name, NAME_None, nullptr, EPinContainerType::None, false, false);
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Grip"), NameType));
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Holster"), NameType));
	// Grip gets a kind but no target, which is the case that has to be reported.
	FBlueprintEditorUtils::SetBlueprintVariableMetaData(Blueprint, TEXT("Grip"), TEXT("QuorvelNameKind"), TEXT("Socket"));
	// The kind is in lower case on purpose: letter case must not keep the variable from being
	// routed.
	FBlueprintEditorUtils::SetBlueprintVariableMetaData(Blueprint, TEXT("Holster"), TEXT("QuorvelNameKind"), TEXT("socket"));
	FBlueprintEditorUtils::SetBlueprintVariableMetaData(Blueprint, TEXT("Holster"), TEXT("QuorvelNameTarget"), TEXT("RootComponent"));
	FCompilerResultsLog Compiled;
	// Compiling brings the new variables into the generated class before nodes refer to them. Its
	// messages go to a separate log so that Errors sees the expansion alone, and garbage
	// collection is skipped because the test holds its objects by raw pointer.
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Compiled);

	UK2Node_VariableSet* SetGrip = Add<UK2Node_VariableSet>([](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(TEXT("Grip")); });
	UK2Node_VariableSet* SetHolster = Add<UK2Node_VariableSet>([](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(TEXT("Holster")); });
	// "Grip" is here the value being assigned and has nothing to do with the variable of that
	// name.
	SetHolster->FindPin(TEXT("Holster"), EGPD_Input)->DefaultValue = TEXT("Grip");
	Expand(ModGuid);

	// SetGrip has no literal of its own, so the missing target alone is enough for the error.
	// Holster adds none.
	EXPECT_EQ(Errors(), TArray<FString>({At(VariableWithoutTarget, SetGrip)}));
	UK2Node_CallFunction* Adapt = AdaptFeeding(SetHolster->FindPin(TEXT("Holster"), EGPD_Input), TEXT("AdaptName"));
	ASSERT_NE(Adapt, nullptr);
	UK2Node_CallFunction* Resolve = Cast<UK2Node_CallFunction>(SourceOf(Adapt->FindPin(TEXT("Target"))));
	ASSERT_NE(Resolve, nullptr);
	// The text of the QuorvelNameTarget metadata arrives unchanged as the member to resolve, with
	// a self node as its owner.
	EXPECT_EQ(ToDisplay(Resolve->FindPin(TEXT("TargetMember"))->DefaultValue), "RootComponent");
	EXPECT_TRUE(Cast<UK2Node_Self>(SourceOf(Resolve->FindPin(TEXT("Owner")))) != nullptr);
}

TEST_F(QuorvelTypedNameNodesTest, CurrentModGuidBecomesTheBoundLiteral)
{
	UK2Node_CallFunction* Current = Call(UQuorvelNames::StaticClass(), TEXT("GetCurrentModGuid"));
	// The knot is a plain consumer: it gives the return value a link whose source can be compared
	// after the expansion.
	UK2Node_Knot* Use = Add<UK2Node_Knot>();
	Current->GetReturnValuePin()->MakeLinkTo(Use->GetInputPin());
	Expand(ModGuid);
	UK2Node_CallFunction* Bound = Cast<UK2Node_CallFunction>(SourceOf(Use->GetInputPin()));
	ASSERT_NE(Bound, nullptr);
	EXPECT_EQ(ToDisplay(Bound->GetTargetFunction()->GetName()), "GetBoundModGuid");
	EXPECT_EQ(ToDisplay(Bound->FindPin(TEXT("ModGuid"))->DefaultValue), ToDisplay(ModGuid.ToString(EGuidFormats::Digits)));
	// The old call may stay in the graph, but it has to be cut off completely, with no link left
	// on any pin.
	for (const UEdGraphPin* Pin : Current->Pins)
	{
		EXPECT_TRUE(Pin->LinkedTo.IsEmpty()) << ToDisplay(Pin->PinName.ToString());
	}
}

TEST_F(QuorvelTypedNameNodesTest, CreatedObjectsAreTrackedBeforeTheGraphGoesOn)
{
	UK2Node_SpawnActorFromClass* Spawn = Add<UK2Node_SpawnActorFromClass>();
	UK2Node_CallFunction* Next = Call(UQuorvelSocketProbe::StaticClass(), TEXT("K2_AttachToComponent"));
	Spawn->GetThenPin()->MakeLinkTo(Next->GetExecPin());
	Expand(ModGuid);

	// Read from an output pin, SourceOf gives the following node. The expected order is Spawn,
	// Track, Branch, Next, where Spawn led straight to Next before.
	UK2Node_CallFunction* Track = Cast<UK2Node_CallFunction>(SourceOf(Spawn->GetThenPin()));
	ASSERT_NE(Track, nullptr);
	EXPECT_EQ(ToDisplay(Track->GetTargetFunction()->GetName()), "TrackCreatedModObject");
	EXPECT_EQ(ToDisplay(Track->FindPin(TEXT("ModGuid"))->DefaultValue), ToDisplay(ModGuid.ToString(EGuidFormats::Digits)));
	EXPECT_EQ(SourceOf(Track->FindPin(TEXT("CreatedObject"))), Spawn);
	UK2Node_IfThenElse* Branch = Cast<UK2Node_IfThenElse>(SourceOf(Next->GetExecPin()));
	ASSERT_NE(Branch, nullptr);
	// Track drives the branch twice, through execution and through its return value as the
	// condition.
	EXPECT_EQ(SourceOf(Branch->GetConditionPin()), Track);
	EXPECT_EQ(SourceOf(Branch->GetExecPin()), Track);
	// With Else unlinked, Next can only hang on the Then side, so the graph does not go on when
	// tracking returns false.
	EXPECT_TRUE(Branch->GetElsePin()->LinkedTo.IsEmpty());
	EXPECT_TRUE(Errors().IsEmpty());
}

// An "Attached" spawn names a socket of the component it attaches to; the keys of a typed map
// stay typed, so a literal looked up among them is converted with the map's target.
TEST_F(QuorvelTypedNameNodesTest, AttachedSpawnsAndTypedMapKeysRouteTheirLiterals)
{
	UK2Node_CallFunction* Sound = Call(UGameplayStatics::StaticClass(), TEXT("SpawnSoundAttached"));
	// The counterexample for the attached spawn: its pins have to stay unlinked.
	UK2Node_CallFunction* Other = Call(UGameplayStatics::StaticClass(), TEXT("SpawnObject"));
	UK2Node_Self* Parent = Add<UK2Node_Self>();
	Sound->FindPin(TEXT("AttachPointName"))->DefaultValue = TEXT("Grip");
	Parent->FindPin(S::PN_Self)->MakeLinkTo(Sound->FindPin(TEXT("AttachToComponent")));

	// For a map, the main category describes the key and PinValueType the value, so this is a map
	// from Name to Int.
	FEdGraphPinType CountsType(S::PC_Name, NAME_None, nullptr, EPinContainerType::Map, false, false);
	CountsType.PinValueType.TerminalCategory = S::PC_Int;
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Counts"), CountsType));
	FBlueprintEditorUtils::SetBlueprintVariableMetaData(Blueprint, TEXT("Counts"), TEXT("QuorvelNameKind"), TEXT("Socket"));
	FBlueprintEditorUtils::SetBlueprintVariableMetaData(Blueprint, TEXT("Counts"), TEXT("QuorvelNameTarget"), TEXT("RootComponent"));
	FCompilerResultsLog Compiled;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Compiled);
	UK2Node_VariableGet* Counts = Add<UK2Node_VariableGet>([](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("Counts")); });
	UK2Node_CallFunction* Keys = Call(UBlueprintMapLibrary::StaticClass(), TEXT("Map_Keys"));
	UK2Node_CallFunction* Contains = Call(UKismetArrayLibrary::StaticClass(), TEXT("Array_Contains"));
	// Map_Keys and Array_Contains have wildcard pins. TryCreateConnection notifies the nodes,
	// which then take over the concrete type; a bare MakeLinkTo would leave the pins wildcard.
	const S* Schema = GetDefault<S>();
	ASSERT_TRUE(Schema->TryCreateConnection(Counts->GetValuePin(), Keys->FindPin(TEXT("TargetMap"))));
	ASSERT_TRUE(Schema->TryCreateConnection(Keys->FindPin(TEXT("Keys")), Contains->FindPin(TEXT("TargetArray"))));
	// Confirms that the key type has travelled from Counts through Keys to this pin; only then is
	// a name literal set on it.
	ASSERT_EQ(Contains->FindPin(TEXT("ItemToFind"))->PinType.PinCategory, S::PC_Name);
	Contains->FindPin(TEXT("ItemToFind"))->DefaultValue = TEXT("Grip");
	Expand(ModGuid);

	UK2Node_CallFunction* Adapt = AdaptFeeding(Sound->FindPin(TEXT("AttachPointName")), TEXT("AdaptName"));
	ASSERT_NE(Adapt, nullptr);
	EXPECT_EQ(ToDisplay(Adapt->FindPin(TEXT("Name"))->DefaultValue), "Grip");
	EXPECT_EQ(SourceOf(Adapt->FindPin(TEXT("Target"))), Parent);
	for (const UEdGraphPin* Pin : Other->Pins)
	{
		EXPECT_TRUE(Pin->LinkedTo.IsEmpty()) << "a spawn that attaches nothing: " << ToDisplay(Pin->PinName.ToString());
	}

	// ItemToFind has no metadata of its own. Kind and target come from the Counts variable,
	// reached through TargetArray and Map_Keys.
	UK2Node_CallFunction* Looked = AdaptFeeding(Contains->FindPin(TEXT("ItemToFind")), TEXT("AdaptName"));
	ASSERT_NE(Looked, nullptr);
	UK2Node_CallFunction* Resolve = Cast<UK2Node_CallFunction>(SourceOf(Looked->FindPin(TEXT("Target"))));
	ASSERT_NE(Resolve, nullptr);
	EXPECT_EQ(ToDisplay(Resolve->FindPin(TEXT("TargetMember"))->DefaultValue), "RootComponent");
	EXPECT_EQ(SourceOf(Contains->FindPin(TEXT("TargetArray"))), Keys) << "the typed operand itself is not wrapped";
	EXPECT_TRUE(Errors().IsEmpty());
}
