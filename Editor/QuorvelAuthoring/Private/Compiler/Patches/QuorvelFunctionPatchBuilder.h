#pragma once

#include "CoreMinimal.h"

class UBlueprint;
class UClass;
class UFunction;
class UObject;
class UQuorvelContract;
class UQuorvelFunctionPatch;
struct FQuorvelFunctionReplacement;

// Where a patch build leaves the packages it generates: saved (an export), or in memory only (a
// check that the patch can be built).
enum class EQuorvelPatchOutput : uint8
{
	InMemory,
	Saved,
};

// Turns the allowed changes of an overridden host Blueprint into Mod-owned content under ModRoot:
// a function Blueprint "__QuorvelFunctions/BP_<h>" (a copy of the host in which each changed event
// is an ordinary function and no event graph is left) and a function-patch asset
// "__QuorvelFunctions/Patch_<h>" that routes each changed host function or event to it and
// carries each changed class default. h is the host hash, so a rebuild writes the same packages.
// Game thread only.
namespace QuorvelCompiler
{
	// False for no object; true for an object without a class; false when the object's class or a
	// parent class is a widget, animation or Control Rig Blueprint; else true.
	bool IsPlainBlueprintClass(const UObject* Object);

	// True with OutPatch set when a patch was built; true with OutPatch null when there is nothing
	// to patch; false with one message on refusal.
	bool BuildFunctionPatches(UBlueprint* Blueprint, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelFunctionPatch*& OutPatch, FString& OutError,
		EQuorvelPatchOutput Output);
	// The same for a Blueprint that has already passed the asset policy's validation.
	bool BuildValidatedFunctionPatches(UBlueprint* Blueprint, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelFunctionPatch*& OutPatch,
		FString& OutError, EQuorvelPatchOutput Output);

	// May a function Blueprint override Function: true when Copy lies in ModRoot +
	// "__QuorvelFunctions/BP_" + the host hash of a Blueprint the Contract publishes a policy for,
	// and that policy records a function graph of Function's name. The copy then keeps an override
	// the host declares itself; the host's declarations are read-only to the Mod.
	bool IsHostOverrideInFunctionCopy(const UBlueprint* Copy, const FString& ModRoot, const UQuorvelContract& Contract, const UFunction* Function);

	// The class default at the "."-separated Path, exported whole as property text.
	bool ExportClassDefault(UClass* Class, const FString& Path, FString& OutValue);

	inline constexpr const TCHAR* SpecializedBlueprint = TEXT("QV1657: specialized Blueprint source requires an authorized whole-package override: ");
	inline constexpr const TCHAR* NoHostPolicy = TEXT("QV1653: Blueprint function merging requires a public host class and asset policy: ");
	inline constexpr const TCHAR* EventNotOpen = TEXT("QV1655: event is not open for override: ");
	inline constexpr const TCHAR* FunctionNotOpen = TEXT("QV1655: changed function is not open for override: ");
	inline constexpr const TCHAR* StructuralField = TEXT("QV1654: Blueprint structural or read-only field cannot become a value patch: ");
	inline constexpr const TCHAR* UnserializableDefault = TEXT("QV1654: cannot serialize editable default: ");
	inline constexpr const TCHAR* FunctionBlueprintFailed = TEXT("QV1656: generated function Blueprint did not compile: ");
}
