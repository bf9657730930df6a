// Read and edit decisions of one property, and the field and domain rules they share.
#include "Policy/QuorvelAssetPolicy.h"

#include "Adapters/QuorvelAssetAdapterRegistry.h"
#include "Adapters/QuorvelDerivedProperties.h"
#include "QuorvelContract.h"

#include "BehaviorTree/BlackboardData.h"
#include "Components/SceneComponent.h"
#include "EdGraph/EdGraphNode.h"
#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/StaticMeshSocket.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/WorldSettings.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	constexpr const TCHAR* MapActorPrefix = TEXT("$MapActor.");

	// Two empty paths are equal. The length test comes first, so paths of different length are
	// told apart without comparing characters.
	bool EqualPaths(const FString& A, const FString& B)
	{
		return A.Len() == B.Len() && A.Equals(B, ESearchCase::IgnoreCase);
	}

	bool IsPublicAndEditable(const FQuorvelAssetFieldInfo& Field)
	{
		return Field.bPublic && Field.bEditable;
	}

	// The whole path must match, so a record for "Keys" is not found for "Keys[2]". The result
	// points into Policy.Fields and holds only while that array is unchanged; null means no such
	// record.
	const FQuorvelAssetFieldInfo* FindExactField(const FQuorvelAssetInfo& Policy, const FString& Path)
	{
		return Policy.Fields.FindByPredicate([&Path](const FQuorvelAssetFieldInfo& Field) { return EqualPaths(Field.Path, Path); });
	}

	// Goes by the recorded class path, so the map itself need not be loaded.
	bool IsMapPolicy(const FQuorvelAssetInfo* Policy)
	{
		return Policy != nullptr && Policy->ClassPath.Equals(TEXT("/Script/Engine.World"), ESearchCase::IgnoreCase);
	}

	// A Blueprint counts as a level script only when its outer is a ULevel. Instances of native
	// classes, and of Blueprints kept elsewhere, give null.
	const UBlueprint* LevelScriptBlueprint(const UObject* Object)
	{
		const UBlueprint* Blueprint = Object != nullptr ? Cast<UBlueprint>(Object->GetClass()->ClassGeneratedBy) : nullptr;
		return Blueprint != nullptr && Cast<ULevel>(Blueprint->GetOuter()) != nullptr ? Blueprint : nullptr;
	}

	// The first steps every property decision shares: gate, preview and, for a change, the read-only
	// dependency. Reads of a dependency go on through its verified record.
	bool PassesChangePreamble(const UQuorvelContract& Contract, const UObject* Object)
	{
		return IsDependencyPolicyAvailable() && !(Object != nullptr && IsReadOnlyDependencyPackage(Contract, SourcePackageName(Object)))
			&& !IsOrphanPreview(Object);
	}

	// The property the edit really changes on a scene component: the member of the value's head
	// property ("RelativeLocation.X" changes RelativeLocation).
	const FProperty* EffectiveSceneProperty(const UObject* Object, const FProperty* Property, const FString& Path)
	{
		int32 Dot = INDEX_NONE;
		// Only the part before the first dot is looked up, so "RelativeLocation.X" yields the head
		// "RelativeLocation". A path without a dot already names the property itself.
		if (Cast<USceneComponent>(Object) == nullptr || !Path.FindChar(TEXT('.'), Dot))
		{
			return Property;
		}
		const FProperty* Head = FindFProperty<FProperty>(Object->GetClass(), FName(*Path.Left(Dot)));
		if (Head == nullptr)
		{
			return Property;
		}
		const UStruct* ValueType = nullptr;
		if (const FStructProperty* StructProperty = CastField<FStructProperty>(Head))
		{
			ValueType = StructProperty->Struct;
		}
		else if (const FObjectPropertyBase* ObjectProperty = CastField<FObjectPropertyBase>(Head))
		{
			ValueType = ObjectProperty->PropertyClass;
		}
		// For "RelativeLocation.X" the owner of X is the vector struct, which is also the head's
		// value type, so the head is returned. When the head's type does not fit the owner, path
		// and property do not belong together and the property is kept.
		const UStruct* Owner = Property->GetOwnerStruct();
		const bool bMember = ValueType != nullptr && Owner != nullptr && Owner->IsChildOf(ValueType);
		return Head == Property || bMember ? Head : Property;
	}

	// The domains the record's asset names for the edit; false when the asset is not loaded or the
	// property belongs to no domain.
	bool FindEditDomains(const FQuorvelAssetInfo& Record, const UObject* Object, const FProperty* Property, TArray<FString>& OutDomains)
	{
		const UObject* Asset = FindLoadedAsset(Record);
		return Asset != nullptr && QuorvelAssetAdapters::EditDomains(Asset, Object, Property, OutDomains);
	}

	bool IsSceneTransform(const FProperty* Property)
	{
		// The owner test in the return keeps out properties of the same name declared by another
		// class or struct.
		static const FName Names[] = {TEXT("RelativeLocation"), TEXT("RelativeRotation"), TEXT("RelativeScale3D")};
		return Property->GetOwnerStruct() == USceneComponent::StaticClass()
			&& (Property->GetFName() == Names[0] || Property->GetFName() == Names[1] || Property->GetFName() == Names[2]);
	}

	// A transform of a map's scene component: the map and its scene must be open, then the
	// component's own records decide.
	bool CanEditSceneTransform(const FQuorvelAssetInfo& Record, const UObject* Object, const FProperty* Effective, const FString& Path)
	{
		if (!Record.bPublic || !Record.bEditable)
		{
			return false;
		}
		// A missing "$MapScene" record does not block the edit; one that is present must be both
		// public and editable.
		const FQuorvelAssetFieldInfo* Scene = FindExactField(Record, TEXT("$MapScene"));
		if (Scene != nullptr && !IsPublicAndEditable(*Scene))
		{
			return false;
		}
		const FString EditPath = FieldPathForProperty(Record, Object, Effective, Path);
		const FQuorvelAssetFieldInfo* Exact = FindExactField(Record, EditPath);
		if (Exact != nullptr && !IsPublicAndEditable(*Exact))
		{
			return false;
		}
		// An empty path makes FieldPathForProperty fall back to the property name, so an edit of
		// "RelativeLocation.X" looks up the record of the whole RelativeLocation here. If it
		// exists, its flags settle the answer and broader records are not asked.
		if (const FQuorvelAssetFieldInfo* Whole = FindExactField(Record, FieldPathForProperty(Record, Object, Effective, FString())))
		{
			return IsPublicAndEditable(*Whole);
		}
		// An exact record that got this far is public and editable, which is enough. Without one,
		// any record governing the path can still refuse.
		return Exact != nullptr || IsFieldEditable(&Record, EditPath);
	}

	// The Blackboard key that a path like "Keys[2].EntryName" names must keep its declaration.
	bool CanEditBlackboardKeyMember(const UQuorvelContract& Contract, const UBlackboardData& Blackboard, const FString& Path)
	{
		int32 Open = INDEX_NONE;
		int32 Close = INDEX_NONE;
		// In "Keys[2].EntryName" the brackets stand at 4 and 6, so the text between them is "2". A
		// path without an index names no single key, so there is no declaration to check and the
		// edit passes this test.
		if (!Path.FindChar(TEXT('['), Open) || !Path.FindChar(TEXT(']'), Close) || Close <= Open)
		{
			return true;
		}
		const FString Index = Path.Mid(Open + 1, Close - Open - 1);
		if (Index.IsEmpty())
		{
			return true;
		}
		if (!Index.IsNumeric())
		{
			return false;
		}
		// IsNumeric accepts a leading sign, hence the lower bound. Parsing to 64 bits lets the
		// range check run before the value is narrowed to an array index.
		const int64 Value = FCString::Atoi64(*Index);
		return Value >= 0 && Value < Blackboard.Keys.Num() && CanEditBlackboardDeclaration(Contract, &Blackboard, Blackboard.Keys[static_cast<int32>(Value)].EntryName);
	}

	// The property belongs to the entry struct while the object is the Blackboard asset holding
	// the array, so both are tested.
	bool IsBlackboardKeyMember(const UObject* Object, const FProperty* Property)
	{
		static const FName Names[] = {TEXT("EntryName"), TEXT("KeyType"), TEXT("bInstanceSynced")};
		return Cast<UBlackboardData>(Object) != nullptr && Property->GetOwnerStruct() == FBlackboardEntry::StaticStruct()
			&& (Property->GetFName() == Names[0] || Property->GetFName() == Names[1] || Property->GetFName() == Names[2]);
	}
}

// A record governs its own path and whatever lies beneath it: "Keys" covers "Keys", "Keys.Num" and
// "Keys[2].EntryName" but not "KeysExtra". An empty record path governs nothing. The length test
// must come before the index, which is read only when the path is longer than the record's.
bool QuorvelAssetPolicy::FieldGovernsPath(const FQuorvelAssetFieldInfo& Field, const FString& FieldPath)
{
	const int32 Length = Field.Path.Len();
	if (Length == 0 || FieldPath.Len() < Length || !FieldPath.StartsWith(Field.Path, ESearchCase::IgnoreCase))
	{
		return false;
	}
	return FieldPath.Len() == Length || FieldPath[Length] == TEXT('.') || FieldPath[Length] == TEXT('[');
}

// No policy means no restriction. Otherwise a single governing private record is enough to refuse,
// and a path that no record governs follows the asset's own flag.
bool QuorvelAssetPolicy::CanReadField(const FQuorvelAssetInfo* Policy, const FString& FieldPath)
{
	if (Policy == nullptr)
	{
		return true;
	}
	return Policy->bPublic
		&& !Policy->Fields.ContainsByPredicate([&FieldPath](const FQuorvelAssetFieldInfo& Field) { return !Field.bPublic && FieldGovernsPath(Field, FieldPath); });
}

// A narrower record cannot reopen what a broader one closes: with "Keys" locked and "Keys[2]"
// editable, "Keys[2].EntryName" is still refused. A record that is editable but not public also
// blocks.
bool QuorvelAssetPolicy::IsFieldEditable(const FQuorvelAssetInfo* Policy, const FString& FieldPath)
{
	if (Policy == nullptr)
	{
		return true;
	}
	return Policy->bPublic && Policy->bEditable
		&& !Policy->Fields.ContainsByPredicate(
			[&FieldPath](const FQuorvelAssetFieldInfo& Field) { return !IsPublicAndEditable(Field) && FieldGovernsPath(Field, FieldPath); });
}

const FQuorvelMemberInfo* QuorvelAssetPolicy::FindMemberRule(const UQuorvelContract& Contract, const UObject* Object, FName MemberName, EQuorvelMemberKind Kind)
{
	if (Object == nullptr || Contract.Types.IsEmpty())
	{
		return nullptr;
	}
	// Walks from the object's own class towards the root, so the rule nearest the object wins. A
	// class that is listed without this member and kind does not stop the search.
	for (const UClass* Class = Object->GetClass(); Class != nullptr; Class = Class->GetSuperClass())
	{
		const FQuorvelTypeInfo* Type = Contract.FindType(Class->GetPathName());
		const FQuorvelMemberInfo* Member = Type == nullptr ? nullptr : Type->Members.FindByPredicate([MemberName, Kind](const FQuorvelMemberInfo& Candidate) {
			return Candidate.Kind == Kind && Candidate.Name == MemberName;
		});
		if (Member != nullptr)
		{
			return Member;
		}
	}
	return nullptr;
}

// Builds the path under which a record would describe this property. The results must match the
// recorded paths, since the decisions compare them as text. An empty Path falls back to the
// property name, and to "None" without a property.
FString QuorvelAssetPolicy::FieldPathForProperty(const FQuorvelAssetInfo& Policy, const UObject* Object, const FProperty* Property, const FString& Path)
{
	const FString Base = !Path.IsEmpty() ? Path : Property != nullptr ? Property->GetName() : FString(TEXT("None"));
	// Tested before the asset lookup, so level script paths come out the same whether or not the
	// map is loaded.
	if (const UBlueprint* LevelScript = LevelScriptBlueprint(Object))
	{
		return TEXT("$LevelScript.") + LevelScript->GetName() + TEXT(".") + Base;
	}
	const UObject* Asset = FindLoadedAsset(Policy);
	if (Object == nullptr || Asset == nullptr)
	{
		return Base;
	}
	if (Cast<UWorld>(Asset) != nullptr)
	{
		if (const AActor* Actor = FindOuterActor(Object))
		{
			// For RelativeLocation on a component Root of actor Door this gives "$MapActor.<path
			// of Door>.Objects.Root.RelativeLocation"; a property of Door itself has no "Objects."
			// part. Objects of the map outside any actor go on to the general cases below.
			const FString Inner = Object == Actor ? FString() : TEXT("Objects.") + Object->GetPathName(Actor) + TEXT(".");
			return MapActorPrefix + Actor->GetPathName(Asset) + TEXT(".") + Inner + Base;
		}
	}
	if (Object == Asset)
	{
		return Base;
	}
	// Objects inside a Blueprint keep the bare path, while subobjects of other assets are told
	// apart by their path within the asset.
	if (Object->IsIn(Asset) && Cast<UBlueprint>(Asset) == nullptr)
	{
		return TEXT("Objects.") + Object->GetPathName(Asset) + TEXT(".") + Base;
	}
	return Base;
}

bool QuorvelAssetPolicy::CanRead(const UQuorvelContract& Contract, const UObject* Object, const FProperty* Property, const FString& Path)
{
	if (!IsDependencyPolicyAvailable() || IsOrphanPreview(Object))
	{
		return false;
	}
	if (Object != nullptr)
	{
		const FString Package = SourcePackageName(Object);
		// A read-only dependency stays readable when its package has a policy record; without one
		// it is refused.
		if (IsReadOnlyDependencyPackage(Contract, Package) && FindPolicyForPackage(Contract, Package) == nullptr)
		{
			return false;
		}
	}
	// Without a property the question is about the object as a whole, so neither its record nor
	// any member rule is consulted.
	if (Property == nullptr)
	{
		return true;
	}
	const FQuorvelAssetInfo* Record = FindPolicyForObject(Contract, Object);
	if (Record != nullptr && !Record->bPublic)
	{
		return false;
	}
	// Derived properties skip the member and field rules, but the check above has already refused
	// those of a non-public asset.
	if (QuorvelAssetAdapters::IsDerivedProperty(Property))
	{
		return true;
	}
	const FQuorvelMemberInfo* Member = FindMemberRule(Contract, Object, Property->GetFName(), EQuorvelMemberKind::Property);
	if (Member != nullptr && !Member->bReadable)
	{
		return false;
	}
	if (Record == nullptr)
	{
		return !IsAutomaticReadOnlyObject(Contract, Object);
	}
	TArray<FString> Domains;
	// When the property belongs to domains, these replace its field path and one unreadable domain
	// refuses the read.
	if (FindEditDomains(*Record, Object, Property, Domains))
	{
		return !Domains.ContainsByPredicate([Record](const FString& Domain) { return !CanReadField(Record, Domain); });
	}
	return CanReadField(Record, FieldPathForProperty(*Record, Object, Property, Path));
}

bool QuorvelAssetPolicy::CanEditDomain(const UQuorvelContract& Contract, const UObject* Object, const FString& Domain)
{
	if (Object == nullptr || !PassesChangePreamble(Contract, Object) || !QuorvelAssetAdapters::IsDomain(Domain))
	{
		return false;
	}
	const FQuorvelAssetInfo* Record = FindPolicyForObject(Contract, Object);
	return Record == nullptr || IsFieldEditable(Record, Domain);
}

bool QuorvelAssetPolicy::CanEdit(const UQuorvelContract& Contract, const UObject* Object, const FProperty* Property, const FString& Path)
{
	if (!PassesChangePreamble(Contract, Object))
	{
		return false;
	}
	// Must come before the null test below: a domain path is judged by its domain, even when no
	// property is given.
	if (QuorvelAssetAdapters::IsDomain(Path))
	{
		return CanEditDomain(Contract, Object, Path);
	}
	if (Property == nullptr)
	{
		return true;
	}
	const FQuorvelAssetInfo* Record = FindPolicyForObject(Contract, Object);
	if (Record != nullptr && !Record->bPublic)
	{
		return false;
	}
	if (QuorvelAssetAdapters::IsDerivedProperty(Property))
	{
		return Property->HasAnyPropertyFlags(CPF_Edit) && !Property->HasAnyPropertyFlags(CPF_EditConst);
	}
	if (const UEdGraphNode* Node = Cast<UEdGraphNode>(Object))
	{
		return CanEditNode(Contract, Node, IsEventEntryNode(Node) ? EQuorvelNodeEdit::Declaration : EQuorvelNodeEdit::Contents);
	}
	if (Cast<USkeletalMeshSocket>(Object) != nullptr || Cast<UStaticMeshSocket>(Object) != nullptr)
	{
		return CanModifySocket(Contract, Object);
	}
	// Looked up here but applied only after the map branch, so world settings and scene transforms
	// are decided by the map's records without this rule. Testing it earlier would change their
	// answers.
	const FQuorvelMemberInfo* Member = FindMemberRule(Contract, Object, Property->GetFName(), EQuorvelMemberKind::Property);
	if (IsMapPolicy(Record))
	{
		if (Cast<AWorldSettings>(Object) != nullptr)
		{
			return Record->bPublic && Record->bEditable && !Property->HasAnyPropertyFlags(CPF_EditConst)
				&& IsFieldEditable(Record, FieldPathForProperty(*Record, Object, Property, Path));
		}
		// Only the three transform properties take this route; other scene component properties go
		// on with the original Property, not the effective one.
		const FProperty* Effective = EffectiveSceneProperty(Object, Property, Path);
		if (Cast<USceneComponent>(Object) != nullptr && IsSceneTransform(Effective))
		{
			return CanEditSceneTransform(*Record, Object, Effective, Path);
		}
	}
	if (Member != nullptr && (!Member->bReadable || !Member->bWritable))
	{
		return false;
	}
	if (Record == nullptr)
	{
		return true;
	}
	if (!Record->bPublic || !Record->bEditable)
	{
		return false;
	}
	if (IsBlackboardKeyMember(Object, Property) && !CanEditBlackboardKeyMember(Contract, *Cast<UBlackboardData>(Object), Path))
	{
		return false;
	}
	TArray<FString> Domains;
	if (FindEditDomains(*Record, Object, Property, Domains))
	{
		// Each domain goes through CanEditDomain, so a property shared by several domains is
		// editable only if none of them refuses.
		return !Domains.ContainsByPredicate([&Contract, Object](const FString& Domain) { return !CanEditDomain(Contract, Object, Domain); });
	}
	const FString FieldPath = FieldPathForProperty(*Record, Object, Property, Path);
	// FieldPathForProperty adds this prefix only for objects inside an actor, so without an outer
	// actor the caller's Path brought it. Such a path needs backing: an exact record, or a
	// governing one without a dot, such as "$MapActor". Finding either only lets the edit go on to
	// the general check below.
	if (FieldPath.StartsWith(MapActorPrefix, ESearchCase::IgnoreCase) && FindExactField(*Record, FieldPath) == nullptr
		&& !Record->Fields.ContainsByPredicate([&FieldPath](const FQuorvelAssetFieldInfo& Field) {
			   int32 Dot = INDEX_NONE;
			   return !Field.Path.FindChar(TEXT('.'), Dot) && FieldGovernsPath(Field, FieldPath);
		   })
		&& FindOuterActor(Object) == nullptr)
	{
		return false;
	}
	return IsFieldEditable(Record, FieldPath);
}

bool QuorvelAssetPolicy::CanEditBlackboardDeclaration(const UQuorvelContract& Contract, const UObject* Object, FName KeyName)
{
	if (Object == nullptr || !PassesChangePreamble(Contract, Object))
	{
		return false;
	}
	const FQuorvelAssetInfo* Record = FindPolicyForObject(Contract, Object);
	if (Record == nullptr)
	{
		return true;
	}
	if (Cast<UBlackboardData>(Object) == nullptr || !Record->bPublic || !Record->bEditable || !IsFieldEditable(Record, TEXT("Keys")))
	{
		return false;
	}
	// The mere presence of a "$Semantic.BlackboardKey." record for the name locks that key,
	// whatever its flags. A None name asks only whether the key list as a whole may change.
	return KeyName.IsNone() || FindExactField(*Record, TEXT("$Semantic.BlackboardKey.") + KeyName.ToString()) == nullptr;
}
