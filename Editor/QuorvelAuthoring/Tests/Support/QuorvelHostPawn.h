#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UClass;
class UObject;
class UEdGraph;
class UK2Node_Event;
class UK2Node_IfThenElse;
class UK2Node_InputAxisEvent;
class UK2Node_VariableGet;
class UK2Node_VariableSet;

// A game's pawn Blueprint with several entry events in one event graph: four input axis events
// ("MoveForward", "MoveRight", "Turn", "LookUp"), each storing its axis value in a float member of
// its own ("Forward", "Right", "Yaw", "Pitch") behind a branch on one getter of "bCanMove" that
// all four share; the native begin-play event, which sets "bCanMove" (default true); and the
// native tick event, which stores its delta in "Elapsed". Compiled, with one handler per event.
struct FQuorvelHostPawn
{
	struct FAxis
	{
		FName AxisName;
		FName Member;
		UK2Node_InputAxisEvent* Event = nullptr;
		UK2Node_IfThenElse* Branch = nullptr;
		UK2Node_VariableSet* Set = nullptr;
	};

	// Parent declares the implementable events "ReceiveBeginPlay" and "ReceiveTick". An earlier
	// object of the package's name moves aside.
	FQuorvelHostPawn(const TCHAR* PackageName, UClass* Parent);

	const FAxis& Axis(const TCHAR* AxisName) const;
	// The float member's value on an object of the generated class.
	float Member(const UObject* Object, FName Name) const;

	UBlueprint* Blueprint = nullptr;
	UEdGraph* Graph = nullptr;
	TArray<FAxis> Axes;
	UK2Node_VariableGet* CanMove = nullptr;
	UK2Node_Event* BeginPlay = nullptr;
	UK2Node_VariableSet* SetCanMove = nullptr;
	UK2Node_Event* Tick = nullptr;
	UK2Node_VariableSet* SetElapsed = nullptr;
};
