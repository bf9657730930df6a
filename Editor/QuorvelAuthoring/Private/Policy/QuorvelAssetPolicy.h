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
struct FQuorvelAssetFieldInfo;
struct FQuorvelAssetInfo;
struct FQuorvelMemberInfo;
struct FQuorvelSocketDefinition;
enum class EQuorvelMemberKind : uint8;

// What an author may read, edit, add or override in the SDK content. Every decision begins with
// the same preamble: the dependency registry must be available, a read-only dependency package is
// never changed (and read only through its verified record), a preview copy whose source is gone is
// refused, and then the package's policy record is looked up: the Contract's first record, else
// the dependency's verified record. A package no record covers is the author's to use. Decisions
// answer a plain bool and write no text; only CanReimportAsset explains its refusal.
//
// The validations of saved, previewed and loaded content compare a fresh snapshot with the
// published record (QuorvelContentValidation.h, QuorvelLoadedValidation.h).
// What an edit of a graph node changes.
enum class EQuorvelNodeEdit : uint8
{
	Contents,
	Declaration,
};

namespace QuorvelAssetPolicy
{
	struct FComparedFields;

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
	// While one lives, FindContractRecord answers for its Contract from an index by package made
	// once, instead of a search through every record: for passes that look up the packages of many
	// records (the loaded-package validation) while nothing changes the Contract. Game thread; an
	// inner scope replaces an outer one until it ends.
	class FRecordIndexScope
	{
	public:
		explicit FRecordIndexScope(const UQuorvelContract& Contract);
		~FRecordIndexScope();
		FRecordIndexScope(const FRecordIndexScope&) = delete;
		FRecordIndexScope& operator=(const FRecordIndexScope&) = delete;

		bool Indexes(const UQuorvelContract& Contract) const { return &Contract == IndexedContract; }
		// The first record of the package (and class, when given) of the indexed Contract.
		const FQuorvelAssetInfo* Find(const FString& PackageName, const TCHAR* ClassPath) const;
		static const FRecordIndexScope* Current();

	private:
		const UQuorvelContract* IndexedContract;
		// Positions of each package's records in Contract order (FString keys ignore case).
		TMap<FString, TArray<int32>> RecordsByPackage;
		const FRecordIndexScope* Outer;
	};
	// Whether a list of names holds the name, ignoring case.
	bool ContainsIgnoringCase(const TArray<FString>& Names, const FString& Name);

	// "/" + the active Mod plugin + "/"; "//" while no Mod is active, which no package starts with.
	FString ActiveModRoot();
	// The package lies under the root, ignoring case.
	bool IsUnderRoot(const FString& PackageName, const FString& Root);

	// The object itself when it is an actor, else its nearest actor outer; null when there is none.
	const AActor* FindOuterActor(const UObject* Object);
	// Whether the preview-source query reports a preview copy whose source object is gone.
	bool IsOrphanPreview(const UObject* Object);
	// The asset object a record names, when it is loaded; resolving never loads.
	UObject* FindLoadedAsset(const FQuorvelAssetInfo& Policy);

	// Reads: a record governs its own path and every path continuing it with "." or "[".
	bool FieldGovernsPath(const FQuorvelAssetFieldInfo& Field, const FString& FieldPath);
	bool CanReadField(const FQuorvelAssetInfo* Policy, const FString& FieldPath);
	// The Contract's decision on a member, from the object's class outward; null when no published
	// type of the chain lists it.
	const FQuorvelMemberInfo* FindMemberRule(const UQuorvelContract& Contract, const UObject* Object, FName MemberName, EQuorvelMemberKind Kind);
	// The property's field path in the record: "$LevelScript.", "$MapActor." or "Objects." forms
	// where the object sits inside its asset, else the plain property path.
	FString FieldPathForProperty(const FQuorvelAssetInfo& Policy, const UObject* Object, const FProperty* Property, const FString& Path);
	bool CanRead(const UQuorvelContract& Contract, const UObject* Object, const FProperty* Property, const FString& Path);

	// Edits: a locked record locks everything below it.
	bool IsFieldEditable(const FQuorvelAssetInfo* Policy, const FString& FieldPath);
	bool CanEditDomain(const UQuorvelContract& Contract, const UObject* Object, const FString& Domain);
	bool CanEdit(const UQuorvelContract& Contract, const UObject* Object, const FProperty* Property, const FString& Path);
	// A key declaration of a Blackboard asset; None asks about adding a key.
	bool CanEditBlackboardDeclaration(const UQuorvelContract& Contract, const UObject* Object, FName KeyName);

	// Graphs: the graph's field record, and in host event graphs the events whose execution
	// reaches a node. A node's edit either touches its contents or changes its declaration (adding
	// or removing an entry, event or result node).
	bool IsEventEntryNode(const UEdGraphNode* Node);
	bool CanEditGraph(const UQuorvelContract& Contract, const UEdGraph* Graph);
	bool CanEditNode(const UQuorvelContract& Contract, const UEdGraphNode* Node, EQuorvelNodeEdit Edit);
	bool CanEditPin(const UQuorvelContract& Contract, const UEdGraphPin* Pin);
	bool CanEditEventNode(const FQuorvelAssetInfo& Policy, const UEdGraphNode* Node, EQuorvelNodeEdit Edit);

	// Data-table rows: host rows keep their place; their cells follow their records.
	bool CanEditTableRow(const UQuorvelContract& Contract, const UDataTable* Table, FName RowName, const FString& Field, bool bStructural, bool bForRead);

	// Whole assets and sockets.
	bool CanModifyAsset(const UQuorvelContract& Contract, const UObject* Object);
	// OutError is emptied; a refusal writes its QV2414 text.
	bool CanReimportAsset(const UQuorvelContract& Contract, const UObject* Object, FString& OutError);
	bool CanAddSocket(const UQuorvelContract& Contract, const UObject* Object);
	bool CanModifySocket(const UQuorvelContract& Contract, const UObject* Socket);
	// The host sockets recorded under "$Sockets"; false without a readable record.
	bool ReadSocketBaseline(const FQuorvelAssetInfo& Policy, TArray<FQuorvelSocketDefinition>& OutSockets);

	// Whether the object may be saved in its present state: true for content no record governs
	// (unless an automatic read-only entry covers it), else its snapshot against its record. One
	// refusal text; Error is never cleared.
	bool Validate(const UObject* Object, const UQuorvelContract& Contract, FString& Error);
	// The same, handing back the snapshot of Object that it compared with the record (empty when it
	// took none of Object itself) and, when asked, what the comparison matched, for a caller that
	// reads the same state next.
	bool Validate(const UObject* Object, const UQuorvelContract& Contract, FString& Error, FQuorvelAssetInfo& OutSnapshot, FComparedFields* OutCompared = nullptr);
	// Whether applying the preview copy to its source is allowed; Error is emptied first.
	bool ValidatePreview(const UQuorvelContract& Contract, const UObject* Source, const UObject* Preview, FString& Error);
	// Every resident automatic read-only dependency still equals its verified record.
	bool ValidateLoadedAutomaticDependencies(const UQuorvelContract& Contract, FString& Error);
}
