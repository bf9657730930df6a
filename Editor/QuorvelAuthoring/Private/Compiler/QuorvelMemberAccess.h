#pragma once

#include "CoreMinimal.h"
#include "QuorvelTypes.h"

class FBlueprintActionFilter;
class FProperty;
class UBlueprint;
class UClass;
class UFunction;
class UQuorvelContract;
struct FBlueprintActionInfo;

// What a Mod Blueprint may use of the game's classes: read or write a property, call a function,
// override a function or implement an event. The Mod's own classes are always usable; the level
// Blueprint of a published map follows that map's policy; otherwise the Contract's compiled member
// decisions decide, and for classes it does not publish, the engine classes its capabilities
// permit. A fixed list of engine library functions is never callable.
//
// ModRoot is the Mod's plugin name; a class is the Mod's when its path starts with "/" + ModRoot +
// "/" (ignoring case). Skeleton classes are judged as their Blueprint's generated class.
// What a Blueprint is to the Mod being checked.
enum class EQuorvelBlueprintRole : uint8
{
	// The Mod's own Blueprint.
	ModOwned,
	// An SDK Blueprint (or an SDK map's level Blueprint) changed under the Mod's approved
	// overrides: only the nodes the author may edit are checked.
	HostOverride,
};

namespace QuorvelCompiler
{
	// The generated class of a skeleton class of the same Blueprint and package; otherwise Class.
	const UClass* ResolveGeneratedClass(const UClass* Class);
	// The first class from Class upwards (each resolved) that the Contract publishes, and its type.
	const FQuorvelTypeInfo* FindPublishedType(const UQuorvelContract& Contract, const UClass* Class);
	// The class a member that Owner declares is reached through: Context when it derives from Owner
	// (both resolved), else Owner. A link from an unrelated class reaches nothing of Owner's, so it
	// never lends its published type or member records to Owner's members.
	const UClass* MemberContextClass(const UClass* Context, const UClass* Owner);
	// The record of the member of that name and kind that Owner declares, from the first published
	// type from MemberContextClass upwards that has one. A record counts only when its declaring
	// class is empty or one of the classes from that context up to Owner: a same-named member of
	// another class does not judge this one.
	const FQuorvelMemberInfo* FindPublishedMember(const UQuorvelContract& Contract, const UClass* Context, const UClass* Owner, FName Name, EQuorvelMemberKind Kind);
	// The class's script package is allowed by the Contract, or a capability permits the class.
	bool IsEngineClassAvailable(const UQuorvelContract& Contract, const UClass* Class);
	// Engine library functions that reach the console, URLs, the command line, quitting, project
	// directories, absolute paths or texture files.
	bool IsDeniedEngineFunction(const UFunction* Function);

	// A property the Contract publishes no record of is known only when the class that declares it
	// is published itself, is an available engine class or lies in a public asset package: a
	// published ancestor does not open the properties of its unpublished descendants, just as it
	// does not open their functions.
	bool CanAccessModProperty(const UBlueprint* Blueprint, const FString& ModRoot, const UQuorvelContract& Contract, const FProperty* Property,
		const UClass* ContextClass, bool bWrite);
	// bParentCall: the call invokes the parent implementation of a function the Blueprint overrides.
	bool CanCallModFunction(const UBlueprint* Blueprint, const FString& ModRoot, const UQuorvelContract& Contract, const UFunction* Function,
		const UClass* ContextClass, bool bParentCall);
	bool CanOverrideModFunction(const UBlueprint* Blueprint, const FString& ModRoot, const UQuorvelContract& Contract, const UFunction* Function,
		EQuorvelBlueprintRole Role);

	// The Blueprint action menu's rejection test: true removes the action. Without a loadable
	// Contract every member action, and every event action offered to a Mod Blueprint, is removed.
	bool IsBlueprintActionRejected(const FBlueprintActionFilter& Filter, FBlueprintActionInfo& Action);
}
