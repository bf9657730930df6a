#pragma once

#include "CoreMinimal.h"

class UClass;
class UFunction;
class UQuorvelContract;

// Which classes Mod Blueprints may derive from and which engine library functions they may call.
// The runtime asks the first when it reads a Mod's catalog; the editor asks all three, so that
// authoring and loading apply the same rule.
//
// A class the Contract publishes carries its own flags. Besides those, a fixed table of common
// engine base classes lets Mods derive from an engine class the Contract does not publish, when the
// Contract declares the authoring capability the table names for it.
namespace QuorvelAuthoringBases
{
	// May a Mod class descend directly from this game class? A published type decides by its own
	// bAllowInheritance and bAllowModDescendants; otherwise the class must be a permitted engine
	// base whose capability the Contract declares.
	QUORVELRUNTIME_API bool IsPermitted(const UQuorvelContract& Contract, const FString& ParentClassPath);

	// Is this native class of a "/Script/" package covered by a capability that lists its module
	// in RuntimeModules or its package in ScriptPackages?
	QUORVELRUNTIME_API bool IsEngineClassPermitted(const UQuorvelContract& Contract, const UClass* Class);

	// May a Mod Blueprint call this Blueprint-callable or pure, neither private nor protected
	// function of a native Blueprint function library?
	QUORVELRUNTIME_API bool IsEngineLibraryFunctionPermitted(const UQuorvelContract& Contract, const UFunction* Function);
}
