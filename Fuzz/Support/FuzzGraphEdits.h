#pragma once

// Blueprint graphs built from fuzz bytes, as a damaged or hostile package could hold them: nodes
// added from a target's own set of kinds, pins linked (through the schema, or directly), defaults
// set and pins orphaned, on the event graph or a function graph "Work". Each target chooses its
// node kinds; the edits are the same for all.
#include "CoreMinimal.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "GraphNodeTestUtils.h"
#include "Kismet2/BlueprintEditorUtils.h"

#include <cstdint>

class FFuzzBytes
{
public:
	FFuzzBytes(const uint8_t* InData, size_t InSize) : Data(InData), Size(InSize) {}
	bool AtEnd() const { return Position >= Size; }
	uint8 Next() { return Position < Size ? Data[Position++] : 0; }

private:
	const uint8_t* Data;
	size_t Size;
	size_t Position = 0;
};

namespace FuzzGraphEdits
{
	inline constexpr int32 MaxNodes = 48;
	inline constexpr int32 MaxEdits = 256;

	inline UEdGraphPin* PickPin(const TArray<UEdGraphNode*>& Nodes, FFuzzBytes& Bytes)
	{
		if (Nodes.IsEmpty())
		{
			return nullptr;
		}
		UEdGraphNode* Node = Nodes[Bytes.Next() % Nodes.Num()];
		return Node->Pins.IsEmpty() ? nullptr : Node->Pins[Bytes.Next() % Node->Pins.Num()];
	}

	// AddKind makes one node of the kind the byte names in the graph (Serial numbers the nodes made).
	inline void Apply(UBlueprint* Blueprint, FFuzzBytes& Bytes, TFunctionRef<UEdGraphNode*(UEdGraph*, uint8 Kind, int32 Serial)> AddKind)
	{
		using S = UEdGraphSchema_K2;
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
}
