#pragma once

#include "CoreMinimal.h"
#include "Containers/StringView.h"
#include "Policy/QuorvelFieldPathIndex.h"

class UObject;
class UQuorvelContract;
struct FQuorvelAssetFieldInfo;
struct FQuorvelAssetInfo;

// Whether SDK content may be saved, baked, compiled, previewed or played in its present state: a
// fresh snapshot is compared with the record the SDK published for it, field by field. Parts of a
// map are judged on the whole map, generated classes and Level Blueprints through their source.
// The first failing check ends a validation with its one text. Paths compare without regard to
// case; values too, except authored strings and texts, which compare exactly.
namespace QuorvelAssetPolicy
{
	class FFieldPathIndex;

	inline constexpr const TCHAR* PreviewSourceGone = TEXT("QV2416: SDK preview source is unavailable");
	inline constexpr const TCHAR* GeneratedClassWithoutBlueprint = TEXT("QV2315: generated class has no matching source Blueprint");
	inline constexpr const TCHAR* LevelBlueprintWithoutMap = TEXT("QV2315: Level Blueprint has no matching source map: ");
	inline constexpr const TCHAR* AssetTypeChanged = TEXT("QV2315: host asset type changed: ");
	// The governed asset stands at another path than its record's (renamed, or moved in from
	// another package), or its package no longer holds an object at the record's path.
	inline constexpr const TCHAR* AssetRenamed = TEXT("QV2315: host asset renamed or moved: ");
	inline constexpr const TCHAR* AssetMissing = TEXT("QV2315: host asset missing from its published path: ");
	inline constexpr const TCHAR* TableAdditionRefused = TEXT("QV2323: unauthorized Data Table row/field addition: ");
	inline constexpr const TCHAR* FieldValidationFailed = TEXT("QV2316: host field validation failed: ");
	inline constexpr const TCHAR* FieldAddedToReadOnlyAsset = TEXT("QV2316: new field added to read-only host asset: ");
	inline constexpr const TCHAR* WorldClassPath = TEXT("/Script/Engine.World");

	// The field flags of one policy record: a path's public and editable flags are the AND over
	// every record of that path. A path is allowed when the record and each published "." or "["
	// parent of it (and the path itself) allow it.
	class FFieldRuleIndex
	{
	public:
		// With the policy's "$MapActor." records left out, their own paths are not allowed through
		// the index, and no other path has them as parents.
		explicit FFieldRuleIndex(const FQuorvelAssetInfo* InPolicy, EMapActorRecords MapActors = EMapActorRecords::Indexed);
		~FFieldRuleIndex();
		bool Allows(const FString& Path, EQuorvelFieldUse Use) const;
		// Allows of the path of the policy's record at that place, without looking the path up.
		bool AllowsPolicyField(int32 FieldIndex, EQuorvelFieldUse Use) const;
		// The policy's record paths; null without a policy.
		const FFieldPathIndex* GetPaths() const { return Paths.Get(); }

	private:
		struct FFlags
		{
			bool bPublic = true;
			bool bEditable = true;
		};
		bool Refuses(int32 PathNumber, EQuorvelFieldUse Use) const;
		// With a policy whose asset flags allow it; PathNumber is the path's number in Paths or
		// INDEX_NONE.
		bool AllowsPath(const FString& Path, int32 PathNumber, EQuorvelFieldUse Use) const;

		const FQuorvelAssetInfo* Policy = nullptr;
		TUniquePtr<FFieldPathIndex> Paths;
		// By path number: the AND over every record of the path.
		TArray<FFlags> Flags;
		// The "." and "[" parents of the policy path AllowsPolicyField judged last, which the next one
		// mostly shares (a struct's members follow one another): the hash of each first N units, and
		// for each parent its end and whether it or a shorter parent refuses.
		struct FParent
		{
			int32 End;
			bool bRefusedSoFar;
		};
		mutable FStringView LastPath;
		mutable EQuorvelFieldUse LastUse = EQuorvelFieldUse::Read;
		mutable TArray<uint32> LastHashes;
		mutable TArray<FParent> LastParents;
	};

	// Current is the snapshot of Object; it is compared with Object's policy record.
	bool ValidateSnapshot(const UObject* Object, const UQuorvelContract& Contract, const FQuorvelAssetInfo& Current, FString& Error);
	// What one comparison of a snapshot with its policy record found: the record and, when the
	// snapshot holds the policy's paths record for record (spelled alike, none twice, so each
	// record's path is first had by the policy's record at its place), the records whose value or
	// signature differ from that record, in order; otherwise, for each record of the snapshot, the
	// index of the policy's first field record of the same path (INDEX_NONE for none).
	struct FComparedFields
	{
		const FQuorvelAssetInfo* Policy = nullptr;
		bool bSamePaths = false;
		TArray<int32> Changed;
		TArray<int32> PolicyFields;
	};
	// The same, where FreshScene (when given) is a snapshot of the object as it is now, which a map's
	// scene check uses instead of taking the scene again. OutCompared (when given) is filled once
	// the field comparison is reached. Rows are Current's planned rows, as the snapshot that has
	// just written Current tells them.
	bool ValidateSnapshotOf(const UObject* Object, const UQuorvelContract& Contract, const FQuorvelAssetInfo& Current, const FQuorvelAssetInfo* FreshScene, FString& Error,
		FComparedFields* OutCompared = nullptr, const FPlannedRows& Rows = FPlannedRows());
	// Whether a package that its own record governs (a Contract record or a read-only dependency's)
	// holds an object at the record's object path; false with the AssetMissing text when it does not,
	// and with the record loader's text when a dependency's record cannot be produced. A package
	// that no record names as its own (ungoverned, or a member of a map's family) passes.
	bool HoldsPublishedAsset(const UQuorvelContract& Contract, const FString& PackageName, FString& Error);
	// A field of the thumbnail or import-data subobject the record names: editor state, never a change.
	bool IsDerivedSubobjectField(const UObject* Object, const FString& Path, const FQuorvelAssetInfo& Policy);
	// Whether a record holds an authored string or text (or a container of them), which compares
	// exactly; resolved from its signature, else from the property its path names on Object.
	bool IsAuthoredTextField(const UObject* Object, const FQuorvelAssetFieldInfo& Field);
}
