/*
 * Resolves which package governs an object and finds the policy record of that package. An object
 * goes through SourcePackageName, which swaps a preview copy for its source and maps widgets and
 * actors to their Blueprint or map; the name then goes to FindPolicyForPackage, which asks the
 * Contract first and the automatic read-only policies second. Contract lookups scan the records in
 * order unless a live FRecordIndexScope indexes that same Contract. The scopes form a per-thread
 * stack through GRecordIndexScope, so they must end in the reverse order of their creation.
 */
#include "Policy/QuorvelAssetPolicy.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"

#include "Components/ActorComponent.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/DataTable.h"
#include "Engine/Level.h"
#include "GameFramework/Actor.h"
#include "UObject/Class.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

namespace
{
	struct FClassPath
	{
		const TCHAR* Name;
		const TCHAR* Path;
	};
	constexpr FClassPath WidgetTreeClass{TEXT("WidgetTree"), TEXT("/Script/UMG.WidgetTree")};
	constexpr FClassPath UserWidgetClass{TEXT("UserWidget"), TEXT("/Script/UMG.UserWidget")};

	// Widget classes live in a module this engine build may not carry, so they are known by path;
	// the short name is compared first, since the read hooks ask for every shown property.
	bool IsA(const UObject* Object, const FClassPath& ClassPath)
	{
		// The walk covers the superclasses, so an instance of a derived widget class matches too;
		// a null object has no class to start from and answers false.
		for (const UClass* Class = Object != nullptr ? Object->GetClass() : nullptr; Class != nullptr; Class = Class->GetSuperClass())
		{
			if (Class->GetFName() == FName(ClassPath.Name) && Class->GetPathName().Equals(ClassPath.Path, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	const UObject* FindOuterOfClass(const UObject* Object, const FClassPath& ClassPath)
	{
		// Starts at the object itself, so a widget tree passed in is its own match.
		for (const UObject* Outer = Object; Outer != nullptr; Outer = Outer->GetOuter())
		{
			if (IsA(Outer, ClassPath))
			{
				return Outer;
			}
		}
		return nullptr;
	}
}

namespace
{
	// Innermost live scope of this thread; each scope keeps the one it replaced in Outer.
	thread_local const QuorvelAssetPolicy::FRecordIndexScope* GRecordIndexScope = nullptr;

	bool IsRecordOf(const FQuorvelAssetInfo& Policy, const FString& PackageName, const TCHAR* ClassPath)
	{
		return Policy.PackagePath.Equals(PackageName, ESearchCase::IgnoreCase) && (ClassPath == nullptr || Policy.ClassPath.Equals(ClassPath, ESearchCase::IgnoreCase));
	}
}

QuorvelAssetPolicy::FRecordIndexScope::FRecordIndexScope(const UQuorvelContract& Contract)
	: IndexedContract(&Contract)
	, Outer(GRecordIndexScope)
{
	// Holds positions into AssetPolicies, not copies, so the array must not be changed, reordered
	// or shrunk while the scope lives.
	RecordsByPackage.Reserve(Contract.AssetPolicies.Num());
	for (int32 Index = 0; Index < Contract.AssetPolicies.Num(); ++Index)
	{
		// Positions are added in ascending order, which keeps the first match the same as a scan
		// from the front. Records 2 and 7 of one package are stored as [2, 7], and Find tries 2
		// first.
		RecordsByPackage.FindOrAdd(Contract.AssetPolicies[Index].PackagePath).Add(Index);
	}
	GRecordIndexScope = this;
}

QuorvelAssetPolicy::FRecordIndexScope::~FRecordIndexScope()
{
	GRecordIndexScope = Outer;
}

const QuorvelAssetPolicy::FRecordIndexScope* QuorvelAssetPolicy::FRecordIndexScope::Current()
{
	return GRecordIndexScope;
}

const FQuorvelAssetInfo* QuorvelAssetPolicy::FRecordIndexScope::Find(const FString& PackageName, const TCHAR* ClassPath) const
{
	const TArray<FQuorvelAssetInfo>& Records = IndexedContract->AssetPolicies;
	const TArray<int32>* Positions = RecordsByPackage.Find(PackageName);
	if (Positions == nullptr)
	{
		return nullptr;
	}
	for (const int32 Index : *Positions)
	{
		if (IsRecordOf(Records[Index], PackageName, ClassPath))
		{
			// Points into the Contract's own array, so the result is good only until that array
			// changes.
			return &Records[Index];
		}
	}
	return nullptr;
}

const FQuorvelAssetInfo* QuorvelAssetPolicy::FindContractRecord(const UQuorvelContract& Contract, const FString& PackageName, const TCHAR* ClassPath)
{
	// A scope for another Contract is passed over and the full scan answers instead; outer scopes
	// are not consulted, even if one of them indexes this Contract.
	if (const FRecordIndexScope* Scope = FRecordIndexScope::Current(); Scope != nullptr && Scope->Indexes(Contract))
	{
		return Scope->Find(PackageName, ClassPath);
	}
	return Contract.AssetPolicies.FindByPredicate([&PackageName, ClassPath](const FQuorvelAssetInfo& Policy) { return IsRecordOf(Policy, PackageName, ClassPath); });
}

bool QuorvelAssetPolicy::ContainsIgnoringCase(const TArray<FString>& Names, const FString& Name)
{
	return Names.ContainsByPredicate([&Name](const FString& Item) { return Item.Equals(Name, ESearchCase::IgnoreCase); });
}

FString QuorvelAssetPolicy::ActiveModRoot()
{
	// The closing slash matters for the prefix test in IsUnderRoot: "/Mod/" does not cover
	// "/ModExtra/Item", while "/Mod" would.
	return TEXT("/") + UQuorvelExportSettings::GetActiveModPlugin() + TEXT("/");
}

bool QuorvelAssetPolicy::IsUnderRoot(const FString& PackageName, const FString& Root)
{
	return PackageName.StartsWith(Root, ESearchCase::IgnoreCase);
}

FString QuorvelAssetPolicy::SourcePackageName(const UObject* Object)
{
	if (Object == nullptr)
	{
		return FString();
	}
	UObject* Source = nullptr;
	switch (FObjectHookSlots::QueryPreviewSource(Object, Source))
	{
	case EPreviewSourceState::SourceGone:
		return FString();
	case EPreviewSourceState::PreviewOfSource:
		// From here on the source stands in for the copy; if the query hands back no source, the
		// copy itself is kept.
		Object = Source != nullptr ? Source : Object;
		break;
	case EPreviewSourceState::NotPreview:
		break;
	}
	// The fallback answer. The widget step may replace it, and the actor step runs last and so
	// wins over both.
	FString Name = Object->GetOutermost()->GetName();

	const UObject* Owner = nullptr;
	if (const UObject* Tree = FindOuterOfClass(Object, WidgetTreeClass))
	{
		// A tree that does not sit directly in a user widget leaves Owner null, and the object's
		// own package stands.
		Owner = IsA(Tree->GetOuter(), UserWidgetClass) ? Tree->GetOuter() : nullptr;
	}
	else if (IsA(Object, UserWidgetClass))
	{
		Owner = Object;
	}
	if (Owner != nullptr)
	{
		// Only a class generated from a Blueprint has this set; a widget of a native class keeps
		// the package found above.
		if (const UObject* Blueprint = Owner->GetClass()->ClassGeneratedBy)
		{
			Name = Blueprint->GetOutermost()->GetName();
		}
	}

	if (const AActor* Actor = FindOuterActor(Object))
	{
		// Asks the level rather than the actor's outermost, since an actor can be saved in an
		// external package of its own and is still governed by its map.
		if (const ULevel* Level = Actor->GetLevel())
		{
			Name = Level->GetOutermost()->GetName();
		}
	}
	return Name;
}

const FQuorvelAssetInfo* QuorvelAssetPolicy::FindPolicyForPackage(const UQuorvelContract& Contract, const FString& PackageName, FString* OutError)
{
	// Checked before the Contract, so even a package with a Contract record gets null while the
	// registry is unavailable.
	if (!IsDependencyPolicyAvailable(OutError))
	{
		return nullptr;
	}
	if (const FQuorvelAssetInfo* Record = FindContractRecord(Contract, PackageName))
	{
		return Record;
	}
	return LoadAutomaticReadOnlyPolicy(Contract, PackageName, OutError);
}

const FQuorvelAssetInfo* QuorvelAssetPolicy::FindPolicyForObject(const UQuorvelContract& Contract, const UObject* Object, FString* OutError)
{
	// A null object returns null and leaves OutError untouched.
	return Object != nullptr ? FindPolicyForPackage(Contract, SourcePackageName(Object), OutError) : nullptr;
}

const AActor* QuorvelAssetPolicy::FindOuterActor(const UObject* Object)
{
	for (const UObject* Outer = Object; Outer != nullptr; Outer = Outer->GetOuter())
	{
		if (const AActor* Actor = Cast<AActor>(Outer))
		{
			return Actor;
		}
	}
	return nullptr;
}

bool QuorvelAssetPolicy::IsOrphanPreview(const UObject* Object)
{
	UObject* Source = nullptr;
	return Object != nullptr && FObjectHookSlots::QueryPreviewSource(Object, Source) == EPreviewSourceState::SourceGone;
}

UObject* QuorvelAssetPolicy::FindLoadedAsset(const FQuorvelAssetInfo& Policy)
{
	return Policy.ObjectPath.IsEmpty() ? nullptr : FindObject<UObject>(nullptr, *Policy.ObjectPath);
}

bool QuorvelAssetPolicy::IsClassDefinedComponent(const UActorComponent* Component, const AActor* Actor)
{
	if (Component == nullptr || Actor == nullptr)
	{
		return false;
	}
	const UObject* Archetype = Component->GetArchetype();
	// First case, native subobjects: the class default object must hold a subobject of the same
	// name that is this component's archetype and has exactly its class. A matching name alone is
	// not enough.
	const UObject* Template = Actor->GetClass()->GetDefaultObject()->GetDefaultSubobjectByName(Component->GetFName());
	if (Template != nullptr && Component->HasAnyFlags(RF_DefaultSubObject) && Archetype == Template && Component->GetClass() == Template->GetClass())
	{
		return true;
	}
	if (Component->CreationMethod != EComponentCreationMethod::SimpleConstructionScript)
	{
		return false;
	}
	// A construction-script component of the actor's class or a Blueprint ancestor: its archetype
	// is the template that class's actors get from one of the script's nodes.
	const UBlueprintGeneratedClass* ActualClass = Cast<UBlueprintGeneratedClass>(Actor->GetClass());
	for (const UClass* Class = Actor->GetClass(); Class != nullptr; Class = Class->GetSuperClass())
	{
		const UBlueprint* Blueprint = Cast<UBlueprint>(Class->ClassGeneratedBy);
		if (Blueprint == nullptr || Blueprint->SimpleConstructionScript == nullptr)
		{
			// A class without a Blueprint or a construction script is skipped rather than ending
			// the walk, so ancestors above it are still searched.
			continue;
		}
		for (const USCS_Node* Node : Blueprint->SimpleConstructionScript->GetAllNodes())
		{
			// Asked for the actor's actual class, so that a component inherited from a parent
			// Blueprint is compared with the child's overriding template when there is one.
			const UObject* NodeTemplate = Node->GetActualComponentTemplate(ActualClass);
			if (NodeTemplate != nullptr && Archetype == NodeTemplate && Component->GetClass() == NodeTemplate->GetClass())
			{
				return true;
			}
		}
	}
	return false;
}
