/*
 * Rewrites a Blueprint graph during compilation so that names tied to a kind and a target pass
 * through runtime conversion calls before they are used. ExpandTypedNameNodes first adds a
 * tracking call after each creation node, then lets the collector turn function results, variable
 * sets and function calls into a list of pin records. RouteTypedPin then splices a conversion call
 * in front of each recorded pin, with the Mod's GUID written in as a literal. IsTypedNameSource
 * walks links backwards to learn whether a value is already a typed name, which comparisons depend
 * on. Conversion calls are added only once collection has finished, and problems in the author's
 * graph go to the compiler's message log.
 */
#include "Names/QuorvelTypedNameNodes.h"

#include "Animation/AnimInstance.h"
#include "Components/SceneComponent.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "K2Node_CallFunction.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_GetArrayItem.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/GameplayStatics.h"
#include "KismetCompiler.h"
#include "Compiler/QuorvelNameUsageLookup.h"
#include "QuorvelLifetimeLibrary.h"
#include "QuorvelNameUsage.h"
#include "UObject/UnrealType.h"

using namespace QuorvelNameMetadata::NodeMessages;
using QuorvelNameMetadata::FQuorvelTypedPin;

namespace
{
	using S = UEdGraphSchema_K2;

	// A member's kind and target text: its metadata when the kind parses, else a rule.
	bool MemberKind(const FProperty* Property, const UClass* OwnerClass, FName Function, FName Member, const FGuid& ModGuid, EQuorvelNameKind& OutKind, FString& OutTarget)
	{
		// Metadata on the property wins over a usage rule. The null test lets callers pass the
		// result of a failed property search.
		if (Property != nullptr && QuorvelNameMetadata::ParseNameKind(Property->GetMetaData(QuorvelNameMetadata::KindKey), OutKind))
		{
			OutTarget = Property->GetMetaData(QuorvelNameMetadata::TargetKey);
			return true;
		}
		// Also reached with a null Property, so a pin with no matching property can still be
		// covered by a rule found through its name. The outputs are meaningful only when the
		// result is true.
		FQuorvelNameUsageRule Rule;
		if (!QuorvelNameMetadata::FindNameUsage(OwnerClass, Function, Member, ModGuid, Rule))
		{
			return false;
		}
		OutKind = Rule.Kind;
		OutTarget = Rule.Target;
		return true;
	}

	template <int32 N>
	bool IsOneOf(const TCHAR* const (&List)[N], FName Name)
	{
		// FName comparison ignores case, so the entries match whatever the casing of the name.
		for (const TCHAR* Entry : List)
		{
			if (Name == Entry)
			{
				return true;
			}
		}
		return false;
	}

	UEdGraphPin* PinNamed(const UEdGraphNode* Node, const FString& Name, EEdGraphPinDirection Direction = EGPD_MAX)
	{
		// The name is free text from metadata or a rule, so its length is checked before an FName
		// is built, because FName has a hard length limit. The default direction EGPD_MAX matches
		// input and output pins alike.
		return Node != nullptr && !Name.IsEmpty() && Name.Len() <= QuorvelNameMetadata::MaxMemberNameLength ? Node->FindPin(FName(*Name), Direction) : nullptr;
	}

	bool IsNameOrString(const UEdGraphPin* Pin)
	{
		// Looks at the element type only: an array, set or map keyed by names passes too. Callers
		// that need a single value must test ContainerType themselves.
		return Pin->PinType.PinCategory == S::PC_Name || Pin->PinType.PinCategory == S::PC_String;
	}

	bool OwnerIsA(const UFunction* Function, const UClass* Base)
	{
		const UClass* Owner = Function->GetOwnerClass();
		return Owner != nullptr && Owner->IsChildOf(Base);
	}

	bool IsQuorvelNamesCall(const UEdGraphNode* Node)
	{
		// Cast accepts null, so a null node simply gives false. The owner must be the library
		// class itself, not a class derived from it.
		const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node);
		const UFunction* Function = Call != nullptr ? Call->GetTargetFunction() : nullptr;
		return Function != nullptr && Function->GetOwnerClass() == UQuorvelNames::StaticClass();
	}

	UK2Node_CallFunction* SpawnCall(FKismetCompilerContext& Context, UEdGraph* Graph, UEdGraphNode* Source, UClass* Owner, const TCHAR* Function)
	{
		// The function names passed here are fixed in this code, so a miss is a programming error
		// and stops at the check instead of being reported to the author.
		const UFunction* Target = Owner->FindFunctionByName(FName(Function));
		checkf(Target != nullptr, TEXT("Internal error: %s has no function %s"), *Owner->GetName(), Function);
		// Source ties the generated node to the author's node, so compiler messages about it lead
		// back there. The function must be set before the pins are allocated, since the pins are
		// built from its signature.
		UK2Node_CallFunction* Call = Context.SpawnIntermediateNode<UK2Node_CallFunction>(Source, Graph);
		Call->SetFromFunction(Target);
		Call->AllocateDefaultPins();
		return Call;
	}

	UEdGraphPin* SpawnSelf(FKismetCompilerContext& Context, UEdGraph* Graph, UEdGraphNode* Source)
	{
		UK2Node_Self* Self = Context.SpawnIntermediateNode<UK2Node_Self>(Source, Graph);
		Self->AllocateDefaultPins();
		return Self->FindPin(S::PN_Self, EGPD_Output);
	}

	void SetGuid(UEdGraphPin* Pin, const FGuid& ModGuid)
	{
		if (Pin != nullptr)
		{
			Pin->DefaultValue = ModGuid.ToString(EGuidFormats::Digits);
		}
	}

	// The list of pins to convert, in the order they are collected.
	class FTypedPinCollector
	{
	public:
		FTypedPinCollector(FKismetCompilerContext& InContext, UEdGraph* InGraph, const FGuid& InModGuid)
			: Context(InContext), Graph(InGraph), ModGuid(InModGuid)
		{
		}

		TArray<FQuorvelTypedPin> Records;

		// A null Pin is dropped, so callers can try several parameter spellings without testing
		// each FindPin result. TargetPin may be null; RouteTypedPin handles that case.
		void Add(UEdGraphPin* Pin, UEdGraphPin* TargetPin, EQuorvelNameKind Kind, const FString& TargetMember = FString(), bool bAttachmentParent = false)
		{
			if (Pin != nullptr)
			{
				Records.Add({Pin, TargetPin, Kind, TargetMember, bAttachmentParent});
			}
		}

		void FunctionResult(UK2Node_FunctionResult* Result, UK2Node_FunctionEntry* Entry)
		{
			const UFunction* Function = Result->FindSignatureFunction();
			if (Function == nullptr)
			{
				return;
			}
			// The inputs of a result node are the function's outputs. A faulty pin is reported and
			// skipped, so the remaining pins are still collected.
			for (UEdGraphPin* Pin : Result->Pins)
			{
				if (Pin->Direction != EGPD_Input || S::IsExecPin(*Pin) || Pin->PinName.IsNone())
				{
					continue;
				}
				EQuorvelNameKind Kind;
				FString Target;
				if (!MemberKind(FindFProperty<FProperty>(Function, Pin->PinName), Function->GetOwnerClass(), Function->GetFName(), Pin->PinName, ModGuid, Kind, Target))
				{
					continue;
				}
				// A returned name can only refer to one of the function's own parameters, which
				// appear as pins on the entry node, or to an asset path kept as text. With a null
				// Entry only the asset path remains possible.
				UEdGraphPin* TargetPin = PinNamed(Entry, Target);
				const FString Member = QuorvelNameMetadata::IsAssetPathTarget(Target) ? Target : FString();
				if (TargetPin == nullptr && Member.IsEmpty())
				{
					Context.MessageLog.Error(ReturnWithoutTarget, Result);
					continue;
				}
				Add(Pin, TargetPin, Kind, Member);
			}
		}

		void VariableSet(UK2Node_VariableSet* Set)
		{
			const FProperty* Variable = Set->GetPropertyForVariable();
			EQuorvelNameKind Kind;
			FString Target;
			if (Variable == nullptr || !MemberKind(Variable, Variable->GetOwnerClass(), NAME_None, Variable->GetFName(), ModGuid, Kind, Target))
			{
				return;
			}
			// A variable's target is text resolved against the object that holds the variable, not
			// a pin of this node, so an empty text leaves nothing to resolve.
			if (Target.IsEmpty())
			{
				Context.MessageLog.Error(VariableWithoutTarget, Set);
				return;
			}
			Add(Set->FindPin(Variable->GetFName(), EGPD_Input), Set->FindSelfPin(), Kind, Target);
		}

		void FunctionCall(UK2Node_CallFunction* Call)
		{
			UFunction* Function = Call->GetTargetFunction();
			if (Function == nullptr)
			{
				return;
			}
			// Calls into the runtime name library are handled first and end here, so no conversion
			// is placed in front of the library's own parameters.
			if (Function->GetOwnerClass() == UQuorvelNames::StaticClass())
			{
				ReplaceContextFunction(Call, Function->GetFName());
				return;
			}
			const FName Name = Function->GetFName();
			const FString Text = Name.ToString();
			UEdGraphPin* Self = Call->FindSelfPin();
			UClass* Owner = Function->GetOwnerClass();
			if (OwnerIsA(Function, USceneComponent::StaticClass()) || OwnerIsA(Function, AActor::StaticClass()))
			{
				static const TCHAR* const Attach[] = {TEXT("K2_AttachToComponent"), TEXT("AttachToComponent"), TEXT("K2_AttachToActor"), TEXT("AttachToActor"),
					TEXT("K2_AttachRootComponentTo"), TEXT("K2_AttachTo"), TEXT("AttachTo")};
				if (IsOneOf(Attach, Name))
				{
					// The socket belongs to the object being attached to, not to the caller.
					// Functions that take a component have a Parent pin, those that take an actor
					// a ParentActor pin.
					UEdGraphPin* Parent = Call->FindPin(TEXT("Parent"));
					Add(Call->FindPin(TEXT("SocketName")), Parent != nullptr ? Parent : Call->FindPin(TEXT("ParentActor")), EQuorvelNameKind::Socket);
				}
				else if (Text.StartsWith(TEXT("GetSocket"), ESearchCase::IgnoreCase) || Name == TEXT("DoesSocketExist"))
				{
					// Functions differ in how they spell this parameter; Add ignores the spelling
					// that is absent.
					Add(Call->FindPin(TEXT("InSocketName")), Self, EQuorvelNameKind::Socket);
					Add(Call->FindPin(TEXT("SocketName")), Self, EQuorvelNameKind::Socket);
				}
			}
			if (OwnerIsA(Function, UStaticMesh::StaticClass()) && Name == TEXT("FindSocket"))
			{
				// The record keeps the Self pin, not what it is linked to. ResolveRuntimeMesh
				// relinks Self right afterwards, so routing later reads the resolved mesh as the
				// target.
				Add(Call->FindPin(TEXT("InSocketName")), Self, EQuorvelNameKind::Socket);
				if (Self != nullptr)
				{
					ResolveRuntimeMesh(Call, Self, Owner);
				}
			}
			if (OwnerIsA(Function, UAnimInstance::StaticClass()))
			{
				if (Text.Contains(TEXT("Slot"), ESearchCase::IgnoreCase))
				{
					Add(Call->FindPin(TEXT("SlotNodeName")), Self, EQuorvelNameKind::AnimationSlot);
					Add(Call->FindPin(TEXT("SlotName")), Self, EQuorvelNameKind::AnimationSlot);
				}
				if (Name == TEXT("Montage_StopGroupByName"))
				{
					Add(Call->FindPin(TEXT("GroupName")), Self, EQuorvelNameKind::AnimationSlotGroup);
				}
			}
			// Niagara's library is recognised by its class name, so this code needs no header or
			// link dependency on that plugin.
			if ((Owner == UGameplayStatics::StaticClass() && Text.Contains(TEXT("Attached"), ESearchCase::IgnoreCase))
				|| (Owner != nullptr && Owner->GetName() == TEXT("NiagaraFunctionLibrary") && Name == TEXT("SpawnSystemAttached")))
			{
				Add(Call->FindPin(TEXT("AttachPointName")), Call->FindPin(TEXT("AttachToComponent")), EQuorvelNameKind::Socket);
			}
			// Runs after the built-in cases above on purpose: when a pin is recorded twice,
			// ExpandTypedNameNodes routes the first record only, so a built-in case takes
			// precedence over a declared one.
			DeclaredParameters(Call, Function);
			Comparison(Call, Name);
		}

	private:
		FKismetCompilerContext& Context;
		UEdGraph* Graph;
		FGuid ModGuid;

		// Context-based functions of the runtime name library take the Mod's GUID as a literal.
		void ReplaceContextFunction(UK2Node_CallFunction* Call, FName Name)
		{
			const bool bGuid = Name == TEXT("GetCurrentModGuid");
			const bool bRuntimeName = Name == TEXT("GetSocketRuntimeName") || Name == TEXT("GetAnimSlotRuntimeName") || Name == TEXT("GetAnimSlotGroupRuntimeName");
			if (!bGuid && !bRuntimeName)
			{
				return;
			}
			// For example, GetSocketRuntimeName becomes GetModRuntimeName with the GUID filled in
			// and its Name input carried over, while GetCurrentModGuid becomes GetBoundModGuid and
			// has no name to move.
			UK2Node_CallFunction* Bound = SpawnCall(Context, Graph, Call, UQuorvelNames::StaticClass(), bGuid ? TEXT("GetBoundModGuid") : TEXT("GetModRuntimeName"));
			SetGuid(Bound->FindPin(TEXT("ModGuid")), ModGuid);
			UEdGraphPin* OldName = Call->FindPin(TEXT("Name"), EGPD_Input);
			UEdGraphPin* NewName = Bound->FindPin(TEXT("Name"), EGPD_Input);
			if (bRuntimeName && OldName != nullptr && NewName != nullptr)
			{
				Context.MovePinLinksToIntermediate(*OldName, *NewName);
			}
			UEdGraphPin* OldResult = Call->GetReturnValuePin();
			UEdGraphPin* NewResult = Bound->GetReturnValuePin();
			if (OldResult != nullptr && NewResult != nullptr)
			{
				Context.MovePinLinksToIntermediate(*OldResult, *NewResult);
			}
			// Cuts whatever links remain, so the replaced node is left isolated from the graph.
			for (UEdGraphPin* Pin : Call->Pins)
			{
				Pin->BreakAllPinLinks();
			}
		}

		// The mesh a socket is looked up on becomes its runtime counterpart first.
		void ResolveRuntimeMesh(UK2Node_CallFunction* Call, UEdGraphPin* Self, UClass* Owner)
		{
			UK2Node_CallFunction* Resolve = SpawnCall(Context, Graph, Call, UQuorvelNames::StaticClass(), TEXT("ResolveRuntimeObject"));
			UEdGraphPin* Object = Resolve->FindPin(TEXT("Object"), EGPD_Input);
			// The original links must leave Self before the cast result is linked to it below;
			// otherwise the new link would be moved along with them and the chain would feed
			// itself.
			if (Object != nullptr)
			{
				Context.MovePinLinksToIntermediate(*Self, *Object);
			}
			UK2Node_DynamicCast* CastNode = Context.SpawnIntermediateNode<UK2Node_DynamicCast>(Call, Graph);
			// The resolved object is cast back to the class that declares the function, so that it
			// fits the Self pin. A pure cast has no execution pins, so the call's execution wiring
			// stays as it was.
			CastNode->TargetType = Owner;
			CastNode->bIsPureCast = true;
			CastNode->AllocateDefaultPins();
			if (UEdGraphPin* Resolved = Resolve->GetReturnValuePin(); Resolved != nullptr && CastNode->GetCastSourcePin() != nullptr)
			{
				Resolved->MakeLinkTo(CastNode->GetCastSourcePin());
			}
			if (UEdGraphPin* Result = CastNode->GetCastResultPin())
			{
				Result->MakeLinkTo(Self);
			}
		}

		void DeclaredParameters(UK2Node_CallFunction* Call, UFunction* Function)
		{
			for (TFieldIterator<FProperty> It(Function); It; ++It)
			{
				const FProperty* Parameter = *It;
				if (!Parameter->HasAnyPropertyFlags(CPF_Parm))
				{
					continue;
				}
				// A parameter passed by reference carries CPF_OutParm as well but is still an
				// input, so only out parameters without CPF_ReferenceParm count as outputs.
				const bool bOutput = Parameter->HasAnyPropertyFlags(CPF_ReturnParm)
					|| (Parameter->HasAnyPropertyFlags(CPF_OutParm) && !Parameter->HasAnyPropertyFlags(CPF_ReferenceParm));
				EQuorvelNameKind Kind;
				FString Target;
				if (bOutput || !MemberKind(Parameter, Function->GetOwnerClass(), Function->GetFName(), Parameter->GetFName(), ModGuid, Kind, Target))
				{
					continue;
				}
				// The target is either another pin of the same call or an asset path. A target
				// "Mesh", for instance, needs a pin called Mesh on this node; failing both, the
				// parameter is reported and left unconverted.
				UEdGraphPin* TargetPin = PinNamed(Call, Target);
				if (TargetPin == nullptr && !QuorvelNameMetadata::IsAssetPathTarget(Target))
				{
					Context.MessageLog.Error(ParameterWithoutTarget, Call);
					continue;
				}
				Add(Call->FindPin(Parameter->GetFName()), TargetPin, Kind, QuorvelNameMetadata::IsAssetPathTarget(Target) ? Target : FString());
			}
		}

		// A literal compared with, or looked up among, typed names takes the same conversion.
		void Comparison(UK2Node_CallFunction* Call, FName Name)
		{
			static const TCHAR* const Functions[] = {TEXT("EqualEqual_NameName"), TEXT("NotEqual_NameName"), TEXT("EqualEqual_StrStr"), TEXT("NotEqual_StrStr"),
				TEXT("Array_Find"), TEXT("Array_Contains"), TEXT("Map_Find"), TEXT("Map_Contains"), TEXT("Map_Remove"), TEXT("Map_Add")};
			if (!IsOneOf(Functions, Name))
			{
				return;
			}
			// The first input that traces back to a typed name supplies the kind and target for
			// the other operands. Comparing a typed variable with the literal "Hand" therefore
			// converts "Hand" with the variable's kind and target.
			FQuorvelTypedPin Source;
			bool bFound = false;
			for (UEdGraphPin* Pin : Call->Pins)
			{
				// Each pin gets a fresh set, because a node visited while tracing one input may
				// also feed the next.
				TSet<UEdGraphPin*> Visited;
				if (Pin->Direction == EGPD_Input && QuorvelNameMetadata::IsTypedNameSource(Pin, Source, Visited, ModGuid))
				{
					bFound = true;
					break;
				}
			}
			if (!bFound)
			{
				return;
			}
			// For map functions only the Key operand is converted, so the Value given to Map_Add
			// is untouched even when it is a name.
			const bool bMap = Name.ToString().StartsWith(TEXT("Map_"));
			for (UEdGraphPin* Pin : Call->Pins)
			{
				if (Pin->Direction != EGPD_Input || !IsNameOrString(Pin) || Pin->PinType.ContainerType != EPinContainerType::None || (bMap && Pin->PinName != TEXT("Key")))
				{
					continue;
				}
				// A throwaway record, so that this second trace cannot overwrite Source. An
				// operand that is itself traced to a typed name gets no record here; only the
				// untyped side does.
				FQuorvelTypedPin Ignored;
				TSet<UEdGraphPin*> Visited;
				if (!QuorvelNameMetadata::IsTypedNameSource(Pin, Ignored, Visited, ModGuid))
				{
					Add(Pin, Source.TargetPin, Source.Kind, Source.TargetMember, Source.bAttachmentParent);
				}
			}
		}
	};

	// The creation nodes whose objects belong to the Mod, by class name.
	bool IsCreationNode(const UEdGraphNode* Node)
	{
		static const TCHAR* const Classes[] = {TEXT("K2Node_SpawnActorFromClass"), TEXT("K2Node_SpawnActor"), TEXT("K2Node_ConstructObjectFromClass"),
			TEXT("K2Node_CreateWidget"), TEXT("K2Node_AddComponent"), TEXT("K2Node_AddComponentByClass")};
		// Compares the node's exact class name, so a subclass of a listed node does not match
		// unless it is listed itself.
		return IsOneOf(Classes, Node->GetClass()->GetFName());
	}
}

void QuorvelNameMetadata::ExpandTypedNameNodes(FKismetCompilerContext& Context, UEdGraph* Graph, const FGuid& ModGuid)
{
	if (!ModGuid.IsValid() || Graph == nullptr)
	{
		return;
	}
	// Stays alive until the function returns, so the rule look-ups of all the passes below fall
	// within one scope.
	const FUsageLookupScope UsageLookups;
	// A copy, because the passes below spawn nodes into Graph->Nodes. Iterating the live array
	// would break when it grows, and generated nodes would be visited as if the author had placed
	// them.
	const TArray<UEdGraphNode*> Nodes(Graph->Nodes);
	for (UEdGraphNode* Node : Nodes)
	{
		TrackCreationNode(Context, Graph, Node, ModGuid);
	}
	// May stay null when the graph has no entry node; the collector accepts that.
	UK2Node_FunctionEntry* Entry = nullptr;
	for (UEdGraphNode* Node : Nodes)
	{
		if (UK2Node_FunctionEntry* Found = Cast<UK2Node_FunctionEntry>(Node))
		{
			Entry = Found;
			break;
		}
	}
	FTypedPinCollector Collector(Context, Graph, ModGuid);
	for (UEdGraphNode* Node : Nodes)
	{
		if (UK2Node_FunctionResult* Result = Cast<UK2Node_FunctionResult>(Node))
		{
			Collector.FunctionResult(Result, Entry);
		}
	}
	for (UEdGraphNode* Node : Nodes)
	{
		if (UK2Node_VariableSet* Set = Cast<UK2Node_VariableSet>(Node))
		{
			Collector.VariableSet(Set);
		}
	}
	for (UEdGraphNode* Node : Nodes)
	{
		if (UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node))
		{
			Collector.FunctionCall(Call);
		}
	}
	// One pin can be recorded twice, for example a SocketName matched by the attach list and again
	// by its declared metadata. The first record in collection order is the one routed.
	TSet<UEdGraphPin*> Routed;
	for (const FQuorvelTypedPin& Record : Collector.Records)
	{
		bool bSeen = false;
		Routed.Add(Record.Pin, &bSeen);
		if (!bSeen)
		{
			// The result is not needed: a pin that cannot be converted has already been reported,
			// and the remaining pins are still processed.
			RouteTypedPin(Context, Graph, Record, ModGuid);
		}
	}
}

void QuorvelNameMetadata::TrackCreationNode(FKismetCompilerContext& Context, UEdGraph* Graph, UEdGraphNode* Node, const FGuid& ModGuid)
{
	if (Node == nullptr || !IsCreationNode(Node))
	{
		return;
	}
	UEdGraphPin* Then = Node->FindPin(S::PN_Then, EGPD_Output);
	UEdGraphPin* Created = Node->FindPin(S::PN_ReturnValue, EGPD_Output);
	// Both pins are needed: the tracking call runs on the Then path and takes the created object
	// as its argument.
	if (Then == nullptr || Created == nullptr)
	{
		Context.MessageLog.Error(CreationNode, Node);
		return;
	}
	UK2Node_CallFunction* Track = SpawnCall(Context, Graph, Node, UQuorvelLifetimeLibrary::StaticClass(), TEXT("TrackCreatedModObject"));
	SetGuid(Track->FindPin(TEXT("ModGuid")), ModGuid);
	if (UEdGraphPin* Object = Track->FindPin(TEXT("CreatedObject"), EGPD_Input))
	{
		Created->MakeLinkTo(Object);
	}
	// The branch makes the following nodes depend on the tracking result. Nothing is linked to its
	// false side, so when tracking returns false the execution path ends there.
	UK2Node_IfThenElse* Branch = Context.SpawnIntermediateNode<UK2Node_IfThenElse>(Node, Graph);
	Branch->AllocateDefaultPins();
	if (UEdGraphPin* Tracked = Track->GetReturnValuePin())
	{
		Tracked->MakeLinkTo(Branch->GetConditionPin());
	}
	// The old followers must move to the branch before Then is linked to the tracking call, or
	// that new link would be moved too. The path becomes creation node, tracking call, branch,
	// then the original followers.
	Context.MovePinLinksToIntermediate(*Then, *Branch->GetThenPin());
	Then->MakeLinkTo(Track->GetExecPin());
	Track->GetThenPin()->MakeLinkTo(Branch->GetExecPin());

	UEdGraphPin* WorldContext = Track->FindPin(TEXT("WorldContextObject"), EGPD_Input);
	// Creation nodes name their context differently, so the candidates are tried in turn:
	// WorldContextObject, __WorldContext, then Outer. If none exists, the graph's own object is
	// used.
	UEdGraphPin* Source = Node->FindPin(TEXT("WorldContextObject"), EGPD_Input);
	Source = Source != nullptr ? Source : Node->FindPin(TEXT("__WorldContext"), EGPD_Input);
	Source = Source != nullptr ? Source : Node->FindPin(TEXT("Outer"), EGPD_Input);
	if (WorldContext == nullptr)
	{
		return;
	}
	if (Source != nullptr)
	{
		CopyPinSource(Source, WorldContext);
	}
	else
	{
		SpawnSelf(Context, Graph, Node)->MakeLinkTo(WorldContext);
	}
}

bool QuorvelNameMetadata::IsTypedNameSource(UEdGraphPin* Pin, FQuorvelTypedPin& Out, TSet<UEdGraphPin*>& Visited, const FGuid& ModGuid)
{
	// The search runs depth first against the data flow: an input follows its links, an output is
	// judged by the node that owns it. Visited is shared by the whole search, so a loop of links
	// ends instead of recursing forever. Out may be partly filled on failure and should be read
	// only when the result is true.
	bool bSeen = false;
	if (Pin == nullptr)
	{
		return false;
	}
	Visited.Add(Pin, &bSeen);
	if (bSeen)
	{
		return false;
	}
	if (Pin->Direction == EGPD_Input)
	{
		for (UEdGraphPin* Linked : Pin->LinkedTo)
		{
			if (IsTypedNameSource(Linked, Out, Visited, ModGuid))
			{
				return true;
			}
		}
		return false;
	}
	UEdGraphNode* Node = Pin->GetOwningNode();
	if (const UK2Node_FunctionEntry* Entry = Cast<UK2Node_FunctionEntry>(Node))
	{
		const UFunction* Function = Entry->FindSignatureFunction();
		EQuorvelNameKind Kind;
		FString Target;
		if (Function == nullptr
			|| !MemberKind(FindFProperty<FProperty>(Function, Pin->PinName), Function->GetOwnerClass(), Function->GetFName(), Pin->PinName, ModGuid, Kind, Target))
		{
			return false;
		}
		Out.Kind = Kind;
		Out.TargetPin = PinNamed(Entry, Target);
		Out.TargetMember = QuorvelNameMetadata::IsAssetPathTarget(Target) ? Target : FString();
		// A parameter whose target is neither a pin of the entry node nor an asset path gives
		// nothing to convert against, so it does not count as a source.
		return Out.TargetPin != nullptr || !Out.TargetMember.IsEmpty();
	}
	if (const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node))
	{
		const UFunction* Function = Call->GetTargetFunction();
		if (Function == nullptr)
		{
			return false;
		}
		const FName Name = Function->GetFName();
		if ((OwnerIsA(Function, USceneComponent::StaticClass()) || OwnerIsA(Function, AActor::StaticClass()))
			&& (Name == TEXT("GetAttachSocketName") || Name == TEXT("GetAttachParentSocketName") || Name == TEXT("GetAllSocketNames") || Name == TEXT("GetSocketNames")))
		{
			// An attach socket name belongs to the parent the component or actor is attached to,
			// so those two functions set bAttachmentParent. The functions that list sockets use
			// the called object itself as the target.
			Out = {nullptr, Call->FindSelfPin(), EQuorvelNameKind::Socket, FString(), Name == TEXT("GetAttachSocketName") || Name == TEXT("GetAttachParentSocketName")};
			return true;
		}
		const FProperty* Return = Function->GetReturnProperty();
		if (Return != nullptr && ParseNameKind(Return->GetMetaData(KindKey), Out.Kind))
		{
			Out.TargetPin = PinNamed(Call, Return->GetMetaData(TargetKey));
			return true;
		}
		FQuorvelNameUsageRule Rule;
		FName RuleFunction = Name;
		// A function without a return property is looked up under the standard return pin name
		// instead.
		if (FindNameUsage(Function->GetOwnerClass(), RuleFunction, Return != nullptr ? Return->GetFName() : S::PN_ReturnValue, ModGuid, Rule))
		{
			Out.Kind = Rule.Kind;
			Out.TargetPin = PinNamed(Call, Rule.Target);
			Out.TargetMember = QuorvelNameMetadata::IsAssetPathTarget(Rule.Target) ? Rule.Target : FString();
			return true;
		}
		// These functions pass a name on or only change its form, so the result is as typed as the
		// input. A typed variable sent through Conv_NameToString is still recognised, for example.
		if (Name == TEXT("Array_Get") || Name == TEXT("Get") || Name == TEXT("Conv_NameToString") || Name == TEXT("Conv_StringToName") || Name == TEXT("Map_Keys"))
		{
			for (UEdGraphPin* Input : Call->Pins)
			{
				if (Input->Direction == EGPD_Input && !S::IsExecPin(*Input) && IsTypedNameSource(Input, Out, Visited, ModGuid))
				{
					return true;
				}
			}
		}
		return false;
	}
	if (const UK2Node_VariableGet* Get = Cast<UK2Node_VariableGet>(Node))
	{
		const FProperty* Variable = Get->GetPropertyForVariable();
		EQuorvelNameKind Kind;
		FString Target;
		if (Variable == nullptr || !MemberKind(Variable, Variable->GetOwnerClass(), NAME_None, Variable->GetFName(), ModGuid, Kind, Target))
		{
			return false;
		}
		// The target text is always kept as a member here, and the self pin, which may be null,
		// says which object to resolve it on.
		Out.Kind = Kind;
		Out.TargetMember = Target;
		Out.TargetPin = Get->FindSelfPin();
		return !Out.TargetMember.IsEmpty();
	}
	// Reroute and array item nodes pass on what enters their first pin, so the search continues
	// from there.
	if (Node != nullptr && (Node->IsA<UK2Node_Knot>() || Node->IsA<UK2Node_GetArrayItem>()) && !Node->Pins.IsEmpty())
	{
		return IsTypedNameSource(Node->Pins[0], Out, Visited, ModGuid);
	}
	return false;
}

bool QuorvelNameMetadata::RouteTypedPin(FKismetCompilerContext& Context, UEdGraph* Graph, const FQuorvelTypedPin& Entry, const FGuid& ModGuid)
{
	UEdGraphPin* Pin = Entry.Pin;
	// An already converted pin counts as success, which keeps a name from being converted twice.
	if (Pin == nullptr || IsRoutedPin(Pin))
	{
		return true;
	}
	UEdGraphNode* Node = Pin->GetOwningNode();
	if (!IsNameOrString(Pin))
	{
		Context.MessageLog.Error(*FString::Printf(UnsupportedPin, *Pin->PinName.ToString()), Node);
		return false;
	}
	const bool bName = Pin->PinType.PinCategory == S::PC_Name;
	// The base choice is for a single value; the switch replaces it for containers. A set of
	// strings, for example, ends up with AdaptStringSet. A map uses one function for both key
	// types, since the pin category describes the key.
	const TCHAR* Function = bName ? TEXT("AdaptName") : TEXT("AdaptString");
	switch (Pin->PinType.ContainerType)
	{
	case EPinContainerType::Array:
		Function = bName ? TEXT("AdaptNameArray") : TEXT("AdaptStringArray");
		break;
	case EPinContainerType::Set:
		Function = bName ? TEXT("AdaptNameSet") : TEXT("AdaptStringSet");
		break;
	case EPinContainerType::Map:
		Function = TEXT("AdaptMapKeys");
		break;
	default:
		break;
	}
	UK2Node_CallFunction* Adapt = SpawnCall(Context, Graph, Node, UQuorvelNames::StaticClass(), Function);
	// The container functions call their operand "Names".
	UEdGraphPin* NamePin = Adapt->FindPin(TEXT("Name"), EGPD_Input);
	NamePin = NamePin != nullptr ? NamePin : Adapt->FindPin(TEXT("Names"), EGPD_Input);
	// The map function hands its result back through an output parameter, the others through their
	// return value.
	UEdGraphPin* Output = Pin->PinType.ContainerType == EPinContainerType::Map ? Adapt->FindPin(TEXT("RuntimeName"), EGPD_Output) : Adapt->GetReturnValuePin();
	if (NamePin == nullptr || Output == nullptr)
	{
		checkf(false, TEXT("Internal error: the runtime name function %s lacks its pins"), Function);
		return false;
	}
	if (Pin->PinType.ContainerType == EPinContainerType::Map)
	{
		// Gives the map operand the concrete key and value types of the pin being routed.
		Adapt->SetWildcardGroupType(NamePin, Pin->PinType);
	}
	SetGuid(Adapt->FindPin(TEXT("ModGuid")), ModGuid);
	if (UEdGraphPin* Kind = Adapt->FindPin(TEXT("Kind")))
	{
		Kind->DefaultValue = KindWord(Entry.Kind);
	}

	UEdGraphPin* Target = Adapt->FindPin(TEXT("Target"), EGPD_Input);
	// When the target is a member or an attachment parent, it has to be looked up at run time, so
	// ResolveNameTarget goes between the owning object and the conversion call.
	if (!Entry.TargetMember.IsEmpty() || Entry.bAttachmentParent)
	{
		UK2Node_CallFunction* Resolve = SpawnCall(Context, Graph, Node, UQuorvelNames::StaticClass(), TEXT("ResolveNameTarget"));
		Resolve->FindPin(TEXT("TargetMember"))->DefaultValue = Entry.TargetMember;
		Resolve->FindPin(TEXT("bAttachmentParent"))->DefaultValue = Entry.bAttachmentParent ? TEXT("true") : TEXT("false");
		Resolve->GetReturnValuePin()->MakeLinkTo(Target);
		// From here on Target stands for the Owner input of the resolving call, so the linking
		// below serves direct and resolved targets alike.
		Target = Resolve->FindPin(TEXT("Owner"), EGPD_Input);
	}
	UEdGraphPin* TargetPin = Entry.TargetPin;
	// A self pin with no link and no default object means the graph's own object. Copying its
	// source would pass on nothing, so an explicit self node is linked instead.
	const bool bUnboundSelf = TargetPin != nullptr && TargetPin->PinName == S::PN_Self && TargetPin->LinkedTo.IsEmpty() && TargetPin->DefaultObject == nullptr;
	// A variable of the graph's own object has no self pin: its member lives on self too.
	const bool bOwnMember = TargetPin == nullptr && !Entry.TargetMember.IsEmpty() && !QuorvelNameMetadata::IsAssetPathTarget(Entry.TargetMember);
	if (bUnboundSelf || bOwnMember)
	{
		SpawnSelf(Context, Graph, Node)->MakeLinkTo(Target);
	}
	else if (TargetPin != nullptr)
	{
		CopyPinSource(TargetPin, Target);
	}

	// The value must leave Pin before Output is linked to it, or the conversion would be fed by
	// its own result. The move carries the literal default as well, so an unlinked pin holding
	// "Hand" is converted just like a linked one.
	Context.MovePinLinksToIntermediate(*Pin, *NamePin);
	Output->MakeLinkTo(Pin);
	return true;
}

bool QuorvelNameMetadata::IsRoutedPin(const UEdGraphPin* Pin)
{
	if (Pin == nullptr)
	{
		return false;
	}
	// Pins of the name library's own nodes count as routed, so the conversion calls themselves
	// never get converted.
	if (IsQuorvelNamesCall(Pin->GetOwningNodeUnchecked()))
	{
		return true;
	}
	// Exactly one link is required; an input with none, or with several, is not treated as routed.
	return Pin->Direction == EGPD_Input && Pin->LinkedTo.Num() == 1 && IsQuorvelNamesCall(Pin->LinkedTo[0]->GetOwningNodeUnchecked());
}

void QuorvelNameMetadata::CopyPinSource(UEdGraphPin* From, UEdGraphPin* To)
{
	if (From == nullptr || To == nullptr)
	{
		return;
	}
	// An output is itself the source, so it is linked directly and keeps its existing links.
	if (From->Direction == EGPD_Output)
	{
		From->MakeLinkTo(To);
		return;
	}
	// An unlinked input has only its literal, so the default object and text are copied in place
	// of a link.
	if (From->LinkedTo.IsEmpty())
	{
		To->DefaultObject = From->DefaultObject;
		To->DefaultValue = From->DefaultValue;
		return;
	}
	// Both pins end up fed by the same sources; unlike a move, From keeps its links.
	for (UEdGraphPin* Linked : From->LinkedTo)
	{
		Linked->MakeLinkTo(To);
	}
}
