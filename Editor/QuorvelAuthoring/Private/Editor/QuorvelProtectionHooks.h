#pragma once

#include "CoreMinimal.h"

class AActor;
class FKismetCompilerContext;
class FProperty;
class UBlueprint;
class UDataTable;
class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;
class UFunction;
class UObject;
class UQuorvelContract;

// The handlers of the engine's protection hooks. Each turns the engine's question into one decision
// of the asset protection policy or of the Blueprint compiler against the Contract, which it loads
// on every call (the settings' ContractAsset; anything but a Contract counts as none) and caches
// nowhere. Without a Contract every handler fails closed. Handlers never log.
//
// The automatic read-only actor rule exempts play-in-editor worlds (the engine's play-in-editor
// world test): their actors belong to no published map, and a play session must stay editable.
// Preview worlds are not exempt, so a preview of read-only SDK content stays read-only.
namespace QuorvelProtectionHooks
{
	inline constexpr const TCHAR* NoContract = TEXT("QV2400: no SDK Contract");
	inline constexpr const TCHAR* NoCapabilityContract = TEXT("QV2400: no SDK capability Contract");
	inline constexpr const TCHAR* WorldClass = TEXT("/Script/Engine.World");

	// The Contract of a call; null when it does not load as a Contract.
	UQuorvelContract* LoadContract();

	bool IsAutomaticReadOnlyActor(const AActor* Actor);
	bool IsReferenceableObject(const UObject* Object);
	bool ValidatePreviewCopy(UObject* Source, UObject* Preview, FString& OutError);
	bool CanReadProperty(const UObject* Object, const FProperty* Property, const FString& Path);
	bool CanEditProperty(const UObject* Object, const FProperty* Property, const FString& Path);
	bool CanEditTableRow(const UDataTable* Table, FName Row, const FString& FieldPath, bool bWholeRow, bool bReadOnly);
	bool CanEditGraph(const UEdGraph* Graph);
	bool CanEditNode(const UEdGraphNode* Node, bool bDeclarationChange);
	bool CanEditPin(const UEdGraphPin* Pin);
	bool IsModOwnedObject(const UObject* Object);
	bool CanOverrideFunction(const UBlueprint* Blueprint, const UFunction* Function);
	bool CanAddSocket(UObject* Asset);
	bool CanModifySocket(UObject* Asset);
	// Typed names of the Mod's own graphs (and its override packages, and "/Game/" in a bake run)
	// become runtime names while the Blueprint compiles.
	void ExpandTypedNames(const TSet<FString>& OverridePackages, FKismetCompilerContext& Context, UEdGraph* Graph);

	// The twelve read and edit hooks, in their binding order.
	void InstallProtectionHooks();
	// Unbinds the twelve.
	void RemoveProtectionHooks();
}
