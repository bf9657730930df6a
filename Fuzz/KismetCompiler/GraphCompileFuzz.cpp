// Blueprint graphs come from packages that authors edit. The input is a list of graph edits:
// nodes added from a fixed set of kinds, pins linked (through the schema, or directly as a
// damaged package could hold them), defaults set and pins orphaned, on the event graph or a
// function graph. The Blueprint is then compiled. A compile that succeeds leaves bytecode that
// walks cleanly in every function; a failed compile leaves no function with code.
#include "Reflected/GraphFuzzTypes.h"

#include "EdGraphSchema_K2.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	using S = UEdGraphSchema_K2;

	constexpr int32 MaxNodes = 48;
	constexpr int32 MaxEdits = 256;

	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	class FBytes
	{
	public:
		FBytes(const uint8_t* InData, size_t InSize) : Data(InData), Size(InSize) {}
		bool AtEnd() const { return Position >= Size; }
		uint8 Next() { return Position < Size ? Data[Position++] : 0; }

	private:
		const uint8_t* Data;
		size_t Size;
		size_t Position = 0;
	};

	template <typename T>
	T* AddNode(UEdGraph* Graph, TFunctionRef<void(T&)> Setup)
	{
		FGraphNodeCreator<T> Creator(*Graph);
		T* Node = Creator.CreateNode();
		Setup(*Node);
		Creator.Finalize();
		return Node;
	}

	UEdGraphNode* AddCall(UEdGraph* Graph, const TCHAR* Name)
	{
		return AddNode<UK2Node_CallFunction>(Graph, [Name](UK2Node_CallFunction& Node) {
			UFunction* Function = UGraphFuzzParent::StaticClass()->FindFunctionByName(FName(Name));
			Node.FunctionReference.SetExternalMember(Function->GetFName(), UGraphFuzzParent::StaticClass());
			Node.bIsPureFunc = Function->HasAnyFunctionFlags(FUNC_BlueprintPure);
		});
	}

	UEdGraphNode* AddKind(UEdGraph* Graph, uint8 Kind, int32 Serial)
	{
		switch (Kind % 12)
		{
		case 0:
			return AddNode<UK2Node_IfThenElse>(Graph, [](UK2Node_IfThenElse&) {});
		case 1:
			return AddCall(Graph, TEXT("Bump"));
		case 2:
			return AddCall(Graph, TEXT("AddInt"));
		case 3:
			return AddCall(Graph, TEXT("LessInt"));
		case 4:
			return AddNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(FName(TEXT("Counter"))); });
		case 5:
			return AddNode<UK2Node_VariableSet>(Graph, [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(FName(TEXT("Counter"))); });
		case 6:
			return AddNode<UK2Node_Self>(Graph, [](UK2Node_Self&) {});
		case 7:
		case 8:
			return AddNode<UK2Node_DynamicCast>(Graph, [Kind](UK2Node_DynamicCast& Node) {
				Node.TargetType = UGraphFuzzParent::StaticClass();
				Node.bIsPureCast = Kind % 12 == 7;
			});
		case 9:
			return AddNode<UK2Node_Knot>(Graph, [](UK2Node_Knot&) {});
		case 10:
			return AddNode<UK2Node_CustomEvent>(Graph, [Serial](UK2Node_CustomEvent& Node) {
				Node.CustomFunctionName = FName(*FString::Printf(TEXT("Event%d"), Serial));
				Node.ParameterNames.Add(FName(TEXT("Value")));
				Node.ParameterTypes.Add(FEdGraphPinType(S::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false));
			});
		default:
			return AddNode<UK2Node_AsyncAction>(Graph, [](UK2Node_AsyncAction& Node) {
				Node.SetFromFunction(UGraphFuzzWait::StaticClass()->FindFunctionByName(TEXT("StartWait")));
			});
		}
	}

	UEdGraphPin* PickPin(const TArray<UEdGraphNode*>& Nodes, FBytes& Bytes)
	{
		if (Nodes.IsEmpty())
		{
			return nullptr;
		}
		UEdGraphNode* Node = Nodes[Bytes.Next() % Nodes.Num()];
		return Node->Pins.IsEmpty() ? nullptr : Node->Pins[Bytes.Next() % Node->Pins.Num()];
	}

	void Edit(UBlueprint* Blueprint, FBytes& Bytes)
	{
		UEdGraph* EventGraph = Blueprint->UbergraphPages[0];
		UEdGraph* Function = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("Work")), S::StaticClass());
		FBlueprintEditorUtils::AddFunctionGraph(Blueprint, Function, true, nullptr);
		TArray<UEdGraphNode*> Nodes[2] = {TArray<UEdGraphNode*>(EventGraph->Nodes), TArray<UEdGraphNode*>(Function->Nodes)};
		static const TCHAR* const Defaults[] = {TEXT("0"), TEXT("1"), TEXT("-7"), TEXT("true"), TEXT("x"), TEXT("2.5"), TEXT("")};
		int32 Serial = 0;
		for (int32 Count = 0; Count < MaxEdits && !Bytes.AtEnd(); ++Count)
		{
			const uint8 Op = Bytes.Next();
			const int32 Which = (Op >> 4) & 1;
			UEdGraph* Graph = Which ? Function : EventGraph;
			switch (Op % 5)
			{
			case 0:
				if (Nodes[Which].Num() < MaxNodes)
				{
					Nodes[Which].Add(AddKind(Graph, Bytes.Next(), Serial++));
				}
				break;
			case 1:
			case 2:
			{
				UEdGraphPin* From = PickPin(Nodes[Which], Bytes);
				UEdGraphPin* To = PickPin(Nodes[Which], Bytes);
				if (From && To && From != To)
				{
					Op % 5 == 1 ? (void)GetDefault<S>()->TryCreateConnection(From, To) : From->MakeLinkTo(To);
				}
				break;
			}
			case 3:
				if (UEdGraphPin* Pin = PickPin(Nodes[Which], Bytes))
				{
					Pin->DefaultValue = Defaults[Bytes.Next() % UE_ARRAY_COUNT(Defaults)];
				}
				break;
			default:
				if (UEdGraphPin* Pin = PickPin(Nodes[Which], Bytes))
				{
					Pin->bOrphanedPin = true;
				}
				break;
			}
		}
	}

	void CheckCompiledClass(UBlueprint* Blueprint)
	{
		UClass* Class = Blueprint->GeneratedClass.Get();
		Require(Class != nullptr);
		const bool bCompiled = Blueprint->Status != BS_Error;
		for (UField* Child = Class->Children; Child; Child = Child->Next)
		{
			UFunction* Function = Cast<UFunction>(Child);
			if (!Function)
			{
				continue;
			}
			if (!bCompiled)
			{
				Require(Function->Script.IsEmpty());
				continue;
			}
			FArchiveUObject Walker;
			Require(SerializeScript(Function, Walker));
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static const bool bMuted = [] {
		FOutputDeviceRedirector::SetConsoleMuted(true);
		return true;
	}();
	(void)bMuted;
	if (Size > 4096)
	{
		return 0;
	}
	static int32 Run = 0;
	UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Game/GraphFuzz/BP_Fuzz%d"), Run));
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(UGraphFuzzParent::StaticClass(), Package, FName(*FString::Printf(TEXT("BP_Fuzz%d"), Run++)), BPTYPE_Normal);
	Require(Blueprint != nullptr);
	FBytes Bytes(Data, Size);
	Edit(Blueprint, Bytes);
	FCompilerResultsLog Log;
	FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
	Require((Blueprint->Status == BS_Error) == (Log.NumErrors > 0));
	CheckCompiledClass(Blueprint);

	// The Blueprint and its classes go, so a long run keeps a steady heap.
	Blueprint->ClearFlags(RF_Standalone);
	Blueprint->MarkAsGarbage();
	Package->MarkAsGarbage();
	CollectGarbage();
	return 0;
}
