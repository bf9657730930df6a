#pragma once

#include "CoreMinimal.h"
#include "Engine/Blueprint.h"

class FCompilerResultsLog;

// Options of a Blueprint compile. The values are the engine's: SkipGarbageCollection is 0x2.
enum class EBlueprintCompileOptions : uint32
{
	None = 0x0,
	IsRegeneratingOnLoad = 0x1,
	SkipGarbageCollection = 0x2,
	SaveIntermediateProducts = 0x4,
	SkeletonUpToDate = 0x8,
	BatchCompile = 0x10,
	SkipReinstancing = 0x20,
	SkipSave = 0x40,
	SkipDefaultObjectValidation = 0x80,
	SkipFiBSearchMetaUpdate = 0x100,
};

inline EBlueprintCompileOptions operator|(EBlueprintCompileOptions A, EBlueprintCompileOptions B)
{
	return EBlueprintCompileOptions(uint32(A) | uint32(B));
}
inline bool EnumHasAnyFlags(EBlueprintCompileOptions Value, EBlueprintCompileOptions Flags)
{
	return (uint32(Value) & uint32(Flags)) != 0;
}

class KISMETCOMPILER_API FKismetEditorUtilities
{
public:
	// A new Blueprint named NewBPName in Outer below ParentClass, with its event graph and compiled
	// once; null when a Blueprint cannot be made from the class.
	static UBlueprint* CreateBlueprint(UClass* ParentClass, UObject* Outer, FName NewBPName, EBlueprintType BlueprintType,
		TSubclassOf<UBlueprint> BlueprintClassType = UBlueprint::StaticClass(), TSubclassOf<UBlueprintGeneratedClass> BlueprintGeneratedClassType = UBlueprintGeneratedClass::StaticClass());
	// Not abstract-only for Blueprints: a class that is not deprecated, not an interface's native
	// half, and that Blueprints may derive from.
	static bool CanCreateBlueprintOfClass(const UClass* Class);
	// Compiles the Blueprint; the garbage collector runs afterwards unless the options skip it.
	// Results are written to Results when given.
	static void CompileBlueprint(UBlueprint* Blueprint, EBlueprintCompileOptions CompileFlags = EBlueprintCompileOptions::None, FCompilerResultsLog* Results = nullptr);
	// Adds an event node overriding the parent's EventName to the graph; null when the parent has no
	// such event.
	// Opens the editor of the Blueprint that holds the object (the Blueprint itself or one of its
	// graph nodes) and brings the object into view there.
	static void BringKismetToFocusAttentionOnObject(const UObject* ObjectToFocusOn, bool bRequestRename = false);
	static class UK2Node_Event* AddDefaultEventNode(UBlueprint* Blueprint, UEdGraph* Graph, FName EventName, UClass* EventClass, int32& InOutNodePosY);
};
