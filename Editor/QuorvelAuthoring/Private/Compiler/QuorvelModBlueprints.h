#pragma once

#include "CoreMinimal.h"
#include "Compiler/QuorvelMemberAccess.h"

class UBlueprint;
class UClass;
class UEdGraph;
class UEdGraphNode;
class UFunction;
class UObject;
class UQuorvelContract;

// The gate every Blueprint passes before the Mod may keep it: its parent chain, compile state,
// changed read-only inherited defaults, overridden functions and events, calls and variable uses,
// checked against the Contract. Every finding is one line appended to the caller's list:
// "<Blueprint path> :: <node name or Class> :: <message>[ NodeGuid=<32 hex digits>]".
//
// Each node kind that names a member or a class of the game takes one rule:
// - an overriding event node: an override of the parent's function (QV2204);
// - a function call and a call of the parent's implementation: a call (QV2205, QV2206, QV2208);
// - an asynchronous action: a call of its factory function;
// - a variable get or set: a read or write of the property (QV2207, QV2210); binding to a
//   delegate: a read of the delegate property;
// - construct-object, spawn-actor (by class or by Blueprint), add-component (by class or by
//   template) and create-widget: the class made must be the Mod's, or be published itself for
//   instantiation and not abstract (QV2211).
// Casts, self, reroute, timeline, branch, array item, custom and input events, function entry and
// result name no member of the game: what is reached through a cast's result is judged at the
// member node that reaches it, with the class that declares the member.
//
// The loaded SDK dependencies are validated first, except while a catalog run has already done it
// (FDependenciesCheckedScope) or inside the package save check (its per-thread depth).
namespace QuorvelCompiler
{
	inline constexpr const TCHAR* NoCompiledClass = TEXT("QV2200: Blueprint has no compiled class/parent");
	inline constexpr const TCHAR* ParentNotInheritable = TEXT("QV2201: first non-mod parent requires an inheritable public type or a permitted authoring base");
	inline constexpr const TCHAR* CompileError = TEXT("QV2202: Blueprint compile error");
	inline constexpr const TCHAR* OverrideNotPermitted = TEXT("QV2203: function override is not permitted: ");
	inline constexpr const TCHAR* EventOverrideDenied = TEXT("QV2204: inherited event override denied: ");
	inline constexpr const TCHAR* UnresolvedFunction = TEXT("QV2205: unresolved function target");
	inline constexpr const TCHAR* UnresolvedBlueprintFunction = TEXT("QV2205: unresolved Blueprint function target");
	inline constexpr const TCHAR* CallDenied = TEXT("QV2206: function call denied: ");
	inline constexpr const TCHAR* PropertyAccessDenied = TEXT("QV2207: property access denied: ");
	inline constexpr const TCHAR* SystemCapabilityDenied = TEXT("QV2208: system capability denied: ");
	inline constexpr const TCHAR* ReadOnlyDefaultChanged = TEXT("QV2209: read-only inherited default changed: ");
	inline constexpr const TCHAR* MutableReference = TEXT("QV2210: mutable reference to read-only host variable: ");
	inline constexpr const TCHAR* InstantiationDenied = TEXT("QV2211: class is not open for instantiation: ");

	// True when this call appended nothing.
	bool ValidateModBlueprint(UBlueprint* Blueprint, const FString& ModRoot, const UQuorvelContract& Contract, TArray<FString>& OutErrors, EQuorvelBlueprintRole Role);
	// Visits each node of the Blueprint's graphs that the Contract's rules look at: every node, or
	// in an overridden host Blueprint only the nodes the author may edit.
	void ForEachAuthoredNode(const UBlueprint& Blueprint, const UQuorvelContract& Contract, EQuorvelBlueprintRole Role,
		TFunctionRef<void(const UEdGraph& Graph, const UEdGraphNode& Node)> Visit);
	// The construction script calling its parent's from inside itself: the engine's own chain.
	bool IsConstructionScriptParentCall(const UEdGraph& Graph, const UEdGraphNode& Node, const UFunction& Target);
	// The Blueprint itself, the Blueprint that generated a class in its package, and the level
	// Blueprints a world already has; each once.
	void GetAssetBlueprints(UObject* Object, TArray<UBlueprint*>& OutBlueprints);
	void AddBlueprintError(TArray<FString>& OutErrors, const UBlueprint* Blueprint, const UEdGraphNode* Node, const FString& Message);
	// The class a node makes an object of (construct, spawn, add-component and create-widget
	// nodes): the chosen class; for a wired class pin the class type of the linked pin, else the
	// class the pin accepts; for a wired Blueprint of a spawn node any actor. Null for other nodes
	// and for a node with no class yet (the engine's compiler refuses those).
	const UClass* GetNodeMadeClass(const UEdGraphNode& Node);
	// The Contract publishes the class itself for instantiation and not as abstract.
	bool IsInstantiationAllowed(const UQuorvelContract& Contract, const UClass* Class);
	// The class through which the node reaches a member: its self pin's link or type, else Owner.
	const UClass* GetNodeContextClass(const UEdGraphNode* Node, const UClass* GeneratedClass, const UClass* Owner);

	// Set by a catalog run for its duration, once it has validated the loaded dependencies itself.
	class FDependenciesCheckedScope
	{
	public:
		FDependenciesCheckedScope();
		~FDependenciesCheckedScope();
		FDependenciesCheckedScope(const FDependenciesCheckedScope&) = delete;
		FDependenciesCheckedScope& operator=(const FDependenciesCheckedScope&) = delete;

	private:
		bool bPrevious;
	};
	bool AreDependenciesChecked();
}
