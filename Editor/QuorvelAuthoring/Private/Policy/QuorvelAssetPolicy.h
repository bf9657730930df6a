#pragma once

#include "CoreMinimal.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

class AActor;
class FProperty;
class UActorComponent;
class UDataTable;
class UEdGraph;
class UEdGraphNode;
class UEdGraphPin;
class UObject;
class UQuorvelContract;
struct FQuorvelAssetInfo;

// What an author may read, edit, add or override in the SDK content, and the checks of saved and
// previewed content. Every decision begins with the same preamble: the dependency registry must be
// available, a read-only dependency package is never changed, a preview copy whose source is gone
// is refused, and then the package's policy record is looked up.
//
// This build decides published SDK content closed: after the preamble a decision allows only what
// is the Mod's own (an object under the active Mod's root, or a transient one) and, for a member,
// one whose declaring class the Contract does not publish as a type. Validations of anything but
// the Mod's own content refuse with NotAvailable. Decisions answer a plain bool and write no text.
namespace QuorvelAssetPolicy
{
	inline constexpr const TCHAR* NotAvailable = TEXT("QV4399: SDK content validation is not available in this build");

	// The package whose policy governs the object: a preview copy's source, the Widget Blueprint of
	// a widget inside a user widget, the map of an actor in a level, else the object's own package.
	// Empty for no object and for a preview copy whose source is gone.
	FString SourcePackageName(const UObject* Object);
	// The first Contract record of the package, else the automatic read-only record; null with the
	// QV4313 text while the registry is unavailable, null without a text when nothing governs it.
	const FQuorvelAssetInfo* FindPolicyForPackage(const UQuorvelContract& Contract, const FString& PackageName, FString* OutError = nullptr);
	const FQuorvelAssetInfo* FindPolicyForObject(const UQuorvelContract& Contract, const UObject* Object, FString* OutError = nullptr);
	// Whether the component is one of those its actor's class defines (a native default subobject
	// or a construction-script template of the class or a Blueprint ancestor).
	bool IsClassDefinedComponent(const UActorComponent* Component, const AActor* Actor);

	// The first Contract record of the package (and of that class, when one is given), both
	// ignoring case; null when the Contract has none.
	const FQuorvelAssetInfo* FindContractRecord(const UQuorvelContract& Contract, const FString& PackageName, const TCHAR* ClassPath = nullptr);
	// Whether a list of names holds the name, ignoring case.
	bool ContainsIgnoringCase(const TArray<FString>& Names, const FString& Name);

	// "/" + the active Mod plugin + "/"; "//" while no Mod is active, which no package starts with.
	FString ActiveModRoot();
	// The package lies under the root, ignoring case.
	bool IsUnderRoot(const FString& PackageName, const FString& Root);

	bool CanRead(const UQuorvelContract& Contract, const UObject* Object, const FProperty* Property, const FString& PropertyPath);
	bool CanEdit(const UQuorvelContract& Contract, const UObject* Object, const FProperty* Property, const FString& PropertyPath);
	bool CanEditTableRow(const UQuorvelContract& Contract, const UDataTable* Table, FName Row, const FString& FieldPath, bool bWholeRow, bool bReadOnly);
	bool CanEditGraph(const UQuorvelContract& Contract, const UEdGraph* Graph);
	bool CanEditNode(const UQuorvelContract& Contract, const UEdGraphNode* Node, bool bDeclarationChange);
	bool CanEditPin(const UQuorvelContract& Contract, const UEdGraphPin* Pin);
	bool CanAddSocket(const UQuorvelContract& Contract, const UObject* Asset);
	bool CanModifySocket(const UQuorvelContract& Contract, const UObject* Asset);
	bool CanEditDomain(const UQuorvelContract& Contract, const UObject* Object, const FString& Domain);
	bool CanModifyAsset(const UQuorvelContract& Contract, const UObject* Object);
	bool CanEditBlackboardDeclaration(const UQuorvelContract& Contract, const UObject* Object, const FName* Key);
	// Writes its QV2414 refusal text (or the QV4313 text while the registry is unavailable).
	bool CanReimportAsset(const UQuorvelContract& Contract, const UObject* Object, FString& OutError);

	// Saved content against its published baseline; QV4313 or QV4399 texts.
	bool Validate(const UObject* Object, const UQuorvelContract& Contract, FString& OutError);
	bool ValidatePreview(const UQuorvelContract& Contract, const UObject* Source, const UObject* Preview, FString& OutError);
	// The loaded automatic read-only dependencies; with no entry registered, only the gate.
	bool ValidateLoadedAutomaticDependencies(const UQuorvelContract& Contract, FString& OutError);
}
