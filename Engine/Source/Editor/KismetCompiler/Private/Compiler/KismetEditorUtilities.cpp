/*
 * Creates and compiles Blueprints, and carries a compile's consequences to whatever used the
 * previous generated class. Creation ends in the same compile routine that later recompiles go
 * through. That routine compares the generated class before and after: when it changed, derived
 * Blueprints are reparented and compiled recursively, and a Level Blueprint then gets a fresh
 * script actor. Garbage is collected last, unless the flags forbid it. Separate helpers place
 * event nodes and open the asset editor at an object.
 */
#include "Kismet2/KismetEditorUtilities.h"

#include "EdGraphSchema_K2.h"
#include "K2Node_Event.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Editor.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/World.h"
#include "EdGraph/EdGraphNode.h"
#include "Subsystems/AssetEditorSubsystem.h"
#include "KismetCompiler.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"

bool FKismetEditorUtilities::CanCreateBlueprintOfClass(const UClass* Class)
{
	// Any one of the three flags is enough to reject the class. Blueprint and class types are also
	// refused as parents, along with everything derived from them.
	return Class && !Class->HasAnyClassFlags(EClassFlags(CLASS_Interface | CLASS_Deprecated | CLASS_NewerVersionExists)) && !Class->IsChildOf(UBlueprint::StaticClass()) &&
		!Class->IsChildOf(UClass::StaticClass());
}

UBlueprint* FKismetEditorUtilities::CreateBlueprint(UClass* ParentClass, UObject* Outer, FName NewBPName, EBlueprintType BlueprintType,
	TSubclassOf<UBlueprint> BlueprintClassType, TSubclassOf<UBlueprintGeneratedClass> BlueprintGeneratedClassType)
{
	(void)BlueprintGeneratedClassType;
	// Arguments are checked before NewObject runs, so a refused request leaves no half-made object
	// in Outer.
	if (!CanCreateBlueprintOfClass(ParentClass) || !Outer || NewBPName.IsNone())
	{
		return nullptr;
	}
	UBlueprint* Blueprint = NewObject<UBlueprint>(Outer, BlueprintClassType.Get(), NewBPName, EObjectFlags(RF_Public | RF_Standalone | RF_Transactional));
	Blueprint->ParentClass = ParentClass;
	Blueprint->BlueprintType = BlueprintType;
	// Other Blueprint types get no event graph here. The graph has to exist before the compile
	// below so that it is part of what gets compiled.
	if (BlueprintType == BPTYPE_Normal || BlueprintType == BPTYPE_LevelScript)
	{
		UEdGraph* EventGraph = FBlueprintEditorUtils::CreateNewGraph(Blueprint, FName(TEXT("EventGraph")), UEdGraphSchema_K2::StaticClass());
		Blueprint->UbergraphPages.Add(EventGraph);
	}
	// The caller receives a Blueprint that has already been through one compile. Messages go to a
	// local log, because no results log is passed.
	CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection);
	return Blueprint;
}

namespace
{
	// A recompile retires the old generated class; Blueprints derived from it still name it as their
	// parent. Each moves onto the new class and compiles again, so its generated class and default
	// object derive from the new class and its own dependents follow in turn.
	void ReparentDependents(UClass* OldClass, UClass* NewClass, EBlueprintCompileOptions CompileFlags)
	{
		TArray<UObject*> Blueprints;
		// Takes a snapshot of the loaded Blueprints before any compile starts, so objects created
		// by those compiles do not disturb the loop.
		GetObjectsOfClass(UBlueprint::StaticClass(), Blueprints);
		for (UObject* Object : Blueprints)
		{
			UBlueprint* Dependent = static_cast<UBlueprint*>(Object);
			// Only direct children match. With A <- B <- C, recompiling A moves B, and B's own
			// compile then moves C. Skipping a Blueprint that is mid-compile stops the recursion
			// from re-entering it.
			if (Dependent->ParentClass.Get() != OldClass || Dependent->bBeingCompiled || !IsValid(Dependent))
			{
				continue;
			}
			Dependent->ParentClass = NewClass;
			FCompilerResultsLog DependentLog;
			// Collection is suppressed for nested compiles because this loop still holds raw
			// pointers in Blueprints, which the collector does not see. The outermost compile
			// collects once at the end if its own flags allow it.
			FKismetEditorUtilities::CompileBlueprint(Dependent, EBlueprintCompileOptions(uint32(CompileFlags) | uint32(EBlueprintCompileOptions::SkipGarbageCollection)), &DependentLog);
		}
	}

	// A level runs its Level Blueprint through one script actor of the newest generated class: a
	// compile that made a new class replaces the level's script actor with one of that class.
	void RespawnLevelScriptActor(UBlueprint* Blueprint)
	{
		ULevel* Level = Cast<ULevel>(Blueprint->GetOuter());
		UWorld* World = Level ? Level->OwningWorld : nullptr;
		UClass* Class = Blueprint->GeneratedClass.Get();
		// Covers a Blueprint whose outer is not a level, a level with no owning world, and a class
		// that cannot be spawned as a script actor.
		if (!World || !Class || !Class->IsChildOf(ALevelScriptActor::StaticClass()) || Class->HasAnyClassFlags(CLASS_Abstract))
		{
			return;
		}
		if (ALevelScriptActor* Previous = Level->LevelScriptActor)
		{
			// When the class object was reused, the existing actor is already of the right class
			// and stays, along with its state.
			if (Previous->GetClass() == Class)
			{
				return;
			}
			// The level's reference is cleared first, so it does not point at the old actor while
			// that actor is being destroyed.
			Level->LevelScriptActor = nullptr;
			World->DestroyActor(Previous);
		}
		FActorSpawnParameters Parameters;
		Parameters.OverrideLevel = Level;
		Level->LevelScriptActor = Cast<ALevelScriptActor>(World->SpawnActor(Class, nullptr, Parameters));
	}
}

void FKismetEditorUtilities::CompileBlueprint(UBlueprint* Blueprint, EBlueprintCompileOptions CompileFlags, FCompilerResultsLog* Results)
{
	checkf(Blueprint, TEXT("CompileBlueprint may only be called with a Blueprint"));
	FCompilerResultsLog LocalLog;
	FCompilerResultsLog& Log = Results ? *Results : LocalLog;
	// Must be read before compiling, since the compile may replace GeneratedClass and this is the
	// only record of the old one. It is null on a first compile, which skips the reparenting.
	UClass* OldClass = Blueprint->GeneratedClass.Get();
	{
		const bool bWasRegenerating = Blueprint->bIsRegeneratingOnLoad;
		// The flag can only be raised here, never lowered: a Blueprint already regenerating stays
		// so. The earlier value is put back once compilation ends.
		Blueprint->bIsRegeneratingOnLoad = bWasRegenerating || EnumHasAnyFlags(CompileFlags, EBlueprintCompileOptions::IsRegeneratingOnLoad);
		FKismetCompilerContext Compiler(Blueprint, Log);
		Compiler.Compile();
		Blueprint->bIsRegeneratingOnLoad = bWasRegenerating;
	}
	UClass* NewClass = Blueprint->GeneratedClass.Get();
	if (OldClass && NewClass && OldClass != NewClass)
	{
		ReparentDependents(OldClass, NewClass, CompileFlags);
	}
	if (Blueprint->BlueprintType == BPTYPE_LevelScript)
	{
		RespawnLevelScriptActor(Blueprint);
	}
	// Runs after dependents and the level script actor have moved to the new class, so those
	// references no longer keep the old one alive.
	if (!EnumHasAnyFlags(CompileFlags, EBlueprintCompileOptions::SkipGarbageCollection))
	{
		CollectGarbage();
	}
}

UK2Node_Event* FKismetEditorUtilities::AddDefaultEventNode(UBlueprint* Blueprint, UEdGraph* Graph, FName EventName, UClass* EventClass, int32& InOutNodePosY)
{
	if (!Blueprint || !Graph || !EventClass || !EventClass->FindFunctionByName(EventName))
	{
		return nullptr;
	}
	FGraphNodeCreator<UK2Node_Event> Creator(*Graph);
	UK2Node_Event* Node = Creator.CreateNode();
	// The event reference is set before Finalize because finalizing allocates the node's pins,
	// which come from the referenced function's signature.
	Node->EventReference.SetExternalMember(EventName, EventClass);
	Node->bOverrideFunction = true;
	Node->bIsAutomaticallyPlacedGhostNode = true;
	Node->NodePosY = InOutNodePosY;
	Creator.Finalize();
	// Advances the caller's cursor so that successive nodes stack downwards: starting from 0, the
	// first lands at 0 and the next at 200. A failed call leaves it unchanged.
	InOutNodePosY += 200;
	return Node;
}

void FKismetEditorUtilities::BringKismetToFocusAttentionOnObject(const UObject* ObjectToFocusOn, bool bRequestRename)
{
	const UEdGraphNode* Node = Cast<const UEdGraphNode>(ObjectToFocusOn);
	// A node resolves to the Blueprint that owns it; otherwise the object must itself be a
	// Blueprint. Anything else gives null and the call does nothing.
	UBlueprint* Blueprint = Node ? FBlueprintEditorUtils::FindBlueprintForNode(Node) : const_cast<UBlueprint*>(Cast<const UBlueprint>(ObjectToFocusOn));
	UAssetEditorSubsystem* AssetEditors = GEditor ? GEditor->GetEditorSubsystem<UAssetEditorSubsystem>() : nullptr;
	if (!Blueprint || !AssetEditors || !AssetEditors->OpenEditorForAsset(Blueprint))
	{
		return;
	}
	if (IAssetEditorInstance* Editor = AssetEditors->FindEditorForAsset(Blueprint, false))
	{
		static_cast<FAssetEditorToolkit*>(Editor)->JumpToHyperlink(ObjectToFocusOn, bRequestRename);
	}
}
