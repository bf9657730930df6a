/*
 * Collects what a Mod uses of the game: types, members, assets, maps, events and map groups,
 * judged against the Contract. The Record methods run per patch, Blueprint or class and add to
 * shared sets and lists; members pass through RecordMember, which filters and deduplicates them.
 * The Collect methods work on the whole list of prepared overrides and append to their results,
 * with duplicate tracking that lasts for one call, so each should run once per object.
 * QuorvelCatalogFiles then lays the result out as JSON.
 */
#include "Compiler/Catalog/QuorvelCatalogUsage.h"

#include "Compiler/Catalog/QuorvelReplicationSchema.h"
#include "Compiler/QuorvelAssetReferences.h"
#include "Compiler/QuorvelMemberAccess.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelContract.h"
#include "QuorvelFunctionPatch.h"

#include "Dom/JsonObject.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Variable.h"
#include "Misc/PackageName.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

namespace
{
	const TCHAR* KindWord(EQuorvelMemberKind Kind)
	{
		return Kind == EQuorvelMemberKind::Property ? TEXT("property") : TEXT("function");
	}

	// The package of an object or class path: the text before its first ".".
	FString PackageOfPath(const FString& Path)
	{
		int32 Dot = INDEX_NONE;
		// "/Game/Lamp.Lamp_C" gives "/Game/Lamp"; a text without a dot comes back whole.
		// RecordFunctionPatch also uses this to cut a property path down to its first name.
		return Path.FindChar(TEXT('.'), Dot) ? Path.Left(Dot) : Path;
	}

	const FQuorvelAssetInfo* FindWorldPolicy(const UQuorvelContract& Contract, const FString& PackagePath)
	{
		return QuorvelAssetPolicy::FindContractRecord(Contract, PackagePath, QuorvelCatalogTexts::WorldClassPath);
	}

	const FQuorvelAssetInfo* FindPackagePolicy(const UQuorvelContract& Contract, const FString& PackagePath)
	{
		return QuorvelAssetPolicy::FindContractRecord(Contract, PackagePath);
	}

	// The Contract may list a map as an object path: "/Game/Maps/Town.Town" makes the package
	// "/Game/Maps/Town" public, in any case.
	bool IsPublicMapPackage(const UQuorvelContract& Contract, const FString& PackagePath)
	{
		return Contract.PublicMapPaths.ContainsByPredicate(
			[&PackagePath](const FString& Map) { return PackageOfPath(Map).Equals(PackagePath, ESearchCase::IgnoreCase); });
	}

	// A package passes when it is listed itself or lies below an allowed root. Root "/Game/Props/"
	// admits "/Game/Props/Lamp", but root "/Game/Props" admits nothing.
	bool IsDeclarableHostAsset(const UQuorvelContract& Contract, const FString& PackagePath)
	{
		// Only roots that end in "/" admit a path, as in the game's own check: a looser rule here
		// would build a Mod that the game refuses.
		return QuorvelAssetPolicy::ContainsIgnoringCase(Contract.PublicAssetPackages, PackagePath)
			|| Contract.AllowedAssetRoots.ContainsByPredicate([&PackagePath](const FString& Root) {
				   return Root.EndsWith(TEXT("/")) && PackagePath.StartsWith(Root, ESearchCase::IgnoreCase);
			   });
	}
}

const FQuorvelMemberInfo* FQuorvelCatalogUsage::FindDecision(const FQuorvelTypeInfo* Type, const FString& Name, EQuorvelMemberKind Kind)
{
	if (Type == nullptr)
	{
		return nullptr;
	}
	// Kind is part of the match, since a property and a function may share a name. The pointer
	// returned points into Type->Members and holds only as long as that array is unchanged.
	return Type->Members.FindByPredicate([&Name, Kind](const FQuorvelMemberInfo& Member) {
		return Member.Kind == Kind && Member.Name.ToString().Equals(Name, ESearchCase::IgnoreCase);
	});
}

void FQuorvelCatalogUsage::RecordMember(const FQuorvelTypeInfo* Type, const FQuorvelMemberInfo* Member)
{
	// Callers pass failed lookups straight on, so null here means there is no published record to
	// note, not an error.
	if (Type == nullptr || Member == nullptr)
	{
		return;
	}
	// A function the Mod may neither call nor override is no usable dependency. Properties are not
	// filtered by their read and write flags.
	if (Member->Kind == EQuorvelMemberKind::Function && !Member->bCallable && !Member->bOverridable)
	{
		return;
	}
	const FString ClassPath = Type->ClassPath.ToString();
	const FString Kind = KindWord(Member->Kind);
	bool bSeen = false;
	// The key joins class, kind and name, as in "/Game/Lamp.Lamp_C::function::Toggle", so a second
	// use of the same member adds nothing. The set ignores case, as FString sets do.
	MemberKeys.Add(ClassPath + TEXT("::") + Kind + TEXT("::") + Member->Name.ToString(), &bSeen);
	if (bSeen)
	{
		return;
	}
	UsedTypes.Add(ClassPath);
	Members.Add({ClassPath, Member->Name.ToString(), Kind, Member->Signature});
}

void FQuorvelCatalogUsage::RecordFunctionPatch(const UQuorvelFunctionPatch& Patch, const UQuorvelContract& Contract)
{
	const FString Target = Patch.TargetClass.ToString();
	const FQuorvelTypeInfo* Type = Contract.FindType(Target);
	// The target class and its package are recorded even when the Contract has no record of the
	// type; in that case the loops below add no members.
	UsedTypes.Add(Target);
	UsedAssets.Add(PackageOfPath(Target));
	for (const FQuorvelFunctionReplacement& Function : Patch.Functions)
	{
		RecordMember(Type, FindDecision(Type, Function.FunctionName.ToString(), EQuorvelMemberKind::Function));
	}
	for (const FQuorvelDefaultReplacement& Default : Patch.Defaults)
	{
		// Decisions exist for whole properties, so a path into one counts as use of its first
		// part: "Stats.Health" is looked up as "Stats".
		RecordMember(Type, FindDecision(Type, PackageOfPath(Default.PropertyPath), EQuorvelMemberKind::Property));
	}
}

void FQuorvelCatalogUsage::RecordMemberOf(const UClass* Context, const UClass* Owner, const FString& Name, EQuorvelMemberKind Kind, const UQuorvelContract& Contract)
{
	// The decision counts only when it is the record of the member Owner declares, as validation
	// judged it.
	const FQuorvelTypeInfo* Type = QuorvelCompiler::FindPublishedType(Contract, QuorvelCompiler::MemberContextClass(Context, Owner));
	const FQuorvelMemberInfo* Decision = FindDecision(Type, Name, Kind);
	// The two lookups are compared by address, not by name: a record of the same name found on
	// another type does not count, and nothing is recorded then.
	const bool bOfOwner = Decision != nullptr && Decision == QuorvelCompiler::FindPublishedMember(Contract, Context, Owner, FName(*Name), Kind);
	RecordMember(Type, bOfOwner ? Decision : nullptr);
}

void FQuorvelCatalogUsage::RecordBlueprintUse(const UBlueprint& Blueprint, const UQuorvelContract& Contract, EQuorvelBlueprintRole Role)
{
	const UClass* Generated = Blueprint.GeneratedClass;
	if (Generated == nullptr)
	{
		return;
	}
	// Starts at the parent, so the Mod's own class is not noted. The walk goes on after a match,
	// which records each published ancestor and not just the nearest.
	for (const UClass* Super = Generated->GetSuperClass(); Super != nullptr; Super = Super->GetSuperClass())
	{
		const UClass* Resolved = QuorvelCompiler::ResolveGeneratedClass(Super);
		const FString Path = Resolved != nullptr ? Resolved->GetPathName() : Super->GetPathName();
		if (Contract.FindType(Path) != nullptr)
		{
			UsedTypes.Add(Path);
		}
	}

	QuorvelCompiler::ForEachAuthoredNode(Blueprint, Contract, Role, [&](const UEdGraph& Graph, const UEdGraphNode& Node) {
		const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(&Node);
		const UK2Node_BaseAsyncTask* Async = Cast<UK2Node_BaseAsyncTask>(&Node);
		const UK2Node_Variable* Variable = Cast<UK2Node_Variable>(&Node);
		const UK2Node_AddDelegate* Bind = Cast<UK2Node_AddDelegate>(&Node);
		// The first matching branch takes the node. A call or asynchronous node whose function
		// cannot be found ends here with nothing recorded, and is not tried as a node that makes
		// objects.
		if (Call != nullptr || Async != nullptr)
		{
			// An asynchronous action calls its factory.
			const UFunction* Target = Call != nullptr ? Call->GetTargetFunction() : Async->GetFactoryFunction();
			const UClass* Owner = Target != nullptr ? Target->GetOwnerClass() : nullptr;
			if (Owner != nullptr && !QuorvelCompiler::IsConstructionScriptParentCall(Graph, Node, *Target))
			{
				RecordMemberOf(QuorvelCompiler::GetNodeContextClass(&Node, Generated, Owner), Owner, Target->GetName(), EQuorvelMemberKind::Function, Contract);
			}
		}
		else if (const UClass* Made = QuorvelCompiler::GetNodeMadeClass(Node))
		{
			// A published class the Mod makes objects of is a type the game must keep providing.
			const UClass* Resolved = QuorvelCompiler::ResolveGeneratedClass(Made);
			if (Contract.FindType(Resolved->GetPathName()) != nullptr)
			{
				UsedTypes.Add(Resolved->GetPathName());
			}
		}
		else if (Variable != nullptr || Bind != nullptr)
		{
			// Binding to a delegate reads the delegate property.
			const FProperty* Property = Variable != nullptr ? Variable->GetPropertyForVariable() : Bind->GetDelegateProperty();
			const UClass* Owner = Property != nullptr ? Property->GetOwnerClass() : nullptr;
			if (Owner != nullptr)
			{
				RecordMemberOf(QuorvelCompiler::GetNodeContextClass(&Node, Generated, Owner), Owner, Property->GetName(), EQuorvelMemberKind::Property, Contract);
			}
		}
		else if (const UK2Node_Event* Event = Cast<UK2Node_Event>(&Node); Event != nullptr && Event->bOverrideFunction && !Event->IsAutomaticallyPlacedGhostNode())
		{
			// An overridden event is looked up through the Blueprint's parent class. Where no type
			// or decision is found, RecordMember gets null and records nothing.
			const FQuorvelTypeInfo* Type = QuorvelCompiler::FindPublishedType(Contract, Blueprint.ParentClass);
			RecordMember(Type, FindDecision(Type, Event->EventReference.GetMemberName().ToString(), EQuorvelMemberKind::Function));
		}
	});
}

void FQuorvelCatalogUsage::RecordReplication(const UClass& Class)
{
	// Lines are only gathered here; they are sorted and given their digest when the host usage is
	// written.
	QuorvelReplicationSchema::AppendLines(Class, ReplicationLines);
}

void FQuorvelCatalogUsage::AddDeclaredHostPaths(const FJsonObject& Template, const TCHAR* Key, const UQuorvelContract& Contract, TArray<FString>& OutErrors)
{
	const TSharedPtr<FJsonValue> Value = Template.TryGetField(Key);
	// A template without the key, or with something other than a list there, declares nothing and
	// is no error.
	if (!Value.IsValid() || Value->Type != EJson::Array)
	{
		return;
	}
	const TArray<TSharedPtr<FJsonValue>>& Entries = Value->AsArray();
	// An oversized list is refused as a whole, before any of its entries can reach the used sets.
	if (Entries.Num() > QuorvelCatalogTexts::MaxListEntries)
	{
		OutErrors.Add(FString(QuorvelCatalogTexts::TooManyDeclared) + Key);
		return;
	}
	// Only the exact maps key selects the map rule and UsedMaps; any other key is treated as a
	// list of assets.
	const bool bMaps = FCString::Strcmp(Key, QuorvelCatalogTexts::DeclaredHostMaps) == 0;
	for (const TSharedPtr<FJsonValue>& Entry : Entries)
	{
		FString Path;
		// The type is tested as well because the JSON library's TryGetString also turns numbers
		// into text.
		const bool bString = Entry.IsValid() && Entry->Type == EJson::String && Entry->TryGetString(Path);
		const bool bValid = bString && FPackageName::IsValidLongPackageName(Path)
			&& (bMaps ? IsPublicMapPackage(Contract, Path) : IsDeclarableHostAsset(Contract, Path));
		if (!bValid)
		{
			OutErrors.Add(FString(QuorvelCatalogTexts::InvalidDeclared) + Key);
			// A bad entry costs one error and the rest are still checked, so one run reports them
			// all and keeps the valid paths.
			continue;
		}
		(bMaps ? UsedMaps : UsedAssets).Add(Path);
	}
}

void FQuorvelCatalogUsage::CollectEvents(const TArray<UQuorvelFunctionPatch*>& Patches, const TArray<FString>& PreparedOverrides, const UQuorvelContract& Contract)
{
	TSet<FString> Seen;
	auto Add = [this, &Seen](const FString& EventId, const FString& Signature) {
		// The first event with an id wins, ignoring case, so an entry from a function patch takes
		// precedence over one from a map.
		bool bSeen = false;
		Seen.Add(EventId, &bSeen);
		if (!bSeen)
		{
			Events.Add({EventId, Signature});
		}
	};
	for (const UQuorvelFunctionPatch* Patch : Patches)
	{
		for (const FQuorvelFunctionReplacement& Function : Patch->Functions)
		{
			if (!Function.EventId.IsEmpty())
			{
				Add(Function.EventId, Function.Signature);
			}
		}
	}
	for (const FString& Package : PreparedOverrides)
	{
		const FQuorvelAssetInfo* Policy = FindWorldPolicy(Contract, Package);
		UObject* Map = Policy != nullptr ? LoadObject<UObject>(nullptr, *Policy->ObjectPath) : nullptr;
		if (Map == nullptr)
		{
			continue;
		}
		FQuorvelAssetInfo Info;
		QuorvelAssetPolicy::Snapshot(Map, FQuorvelAssetRule(), Info);
		for (const FQuorvelEventInfo& Event : Info.Events)
		{
			const FQuorvelEventInfo* Published = Policy->Events.FindByPredicate(
				[&Event](const FQuorvelEventInfo& Candidate) { return Candidate.EventId.Equals(Event.EventId, ESearchCase::IgnoreCase); });
			// Only a published event whose baseline has changed is noted. With a published
			// baseline "a1", a map event with "b2" is added, one with "A1" is not, and an event
			// the Contract does not list is passed over.
			if (Published != nullptr && !Published->Baseline.Equals(Event.Baseline, ESearchCase::IgnoreCase))
			{
				Add(Event.EventId, Event.Signature);
			}
		}
	}
	Events.StableSort([](const FEvent& A, const FEvent& B) { return A.EventId.Compare(B.EventId, ESearchCase::IgnoreCase) < 0; });
}

void FQuorvelCatalogUsage::CollectMapGroups(const TArray<FString>& PreparedOverrides, const UQuorvelContract& Contract)
{
	auto MapPackageCount = [&Contract](const FString& Package) {
		const FQuorvelAssetInfo* Policy = FindPackagePolicy(Contract, Package);
		return Policy != nullptr ? Policy->MapPackages.Num() : 0;
	};
	TArray<FString> Ordered = PreparedOverrides;
	// Maps with more map packages go first so that they can claim their members. If Town lists
	// Annex and Annex lists none, the counts 1 and 0 put Town first and Annex joins its group; by
	// name alone Annex would come first and could open a group of its own. Names only settle equal
	// counts, which keeps the result independent of the input order.
	Ordered.StableSort([&MapPackageCount](const FString& A, const FString& B) {
		const int32 CountA = MapPackageCount(A);
		const int32 CountB = MapPackageCount(B);
		return CountA != CountB ? CountA > CountB : A.Compare(B, ESearchCase::IgnoreCase) < 0;
	});

	TSet<FString> Grouped;
	for (const FString& Package : Ordered)
	{
		const FQuorvelAssetInfo* World = FindWorldPolicy(Contract, Package);
		if (World == nullptr || Grouped.Contains(Package))
		{
			continue;
		}
		if (!World->bEditable)
		{
			// A map that is not editable itself is left to a public, editable asset that lists it,
			// provided that asset is overridden too. If there is none, the map still gets its own
			// group below.
			const bool bBelongsElsewhere = Contract.AssetPolicies.ContainsByPredicate([&](const FQuorvelAssetInfo& Other) {
				return &Other != World && Other.bPublic && Other.bEditable && QuorvelAssetPolicy::ContainsIgnoringCase(Other.MapPackages, Package)
					&& QuorvelAssetPolicy::ContainsIgnoringCase(PreparedOverrides, Other.PackagePath);
			});
			if (bBelongsElsewhere)
			{
				continue;
			}
		}
		// The map is the first member of its own group, so the check in the loop also keeps it
		// from being added again when its record lists it.
		FMapGroup Group{Package, {Package}};
		Grouped.Add(Package);
		for (const FString& Member : World->MapPackages)
		{
			// Listed packages the Mod does not override stay out of the group.
			if (QuorvelAssetPolicy::ContainsIgnoringCase(PreparedOverrides, Member) && !QuorvelAssetPolicy::ContainsIgnoringCase(Group.Packages, Member))
			{
				Group.Packages.Add(Member);
				Grouped.Add(Member);
			}
		}
		MapGroups.Add(MoveTemp(Group));
	}
}

void FQuorvelCatalogUsage::AddModType(const UBlueprint& Blueprint, const FString& ModRoot, const FString& ModId)
{
	const UClass* Generated = Blueprint.GeneratedClass;
	if (Generated == nullptr)
	{
		return;
	}
	FQuorvelTypeInfo Type;
	Type.ClassPath = FSoftClassPath(Generated->GetPathName());
	const FString Package = Blueprint.GetOutermost()->GetName();
	// With root "/MyMod/" and id "sample", package "/MyMod/Items/Lamp" gets "sample::Items/Lamp".
	// A package outside the root keeps its full path after the id.
	Type.StableId = ModId + TEXT("::") + (Package.StartsWith(ModRoot, ESearchCase::IgnoreCase) ? Package.Mid(ModRoot.Len()) : Package);
	for (const UClass* Super = Generated->GetSuperClass(); Super != nullptr; Super = Super->GetSuperClass())
	{
		Type.Ancestors.Add(Super->GetPathName());
	}
	// The walk above adds the nearest class first, so the first entry is the direct parent.
	Type.ParentClassPath = Type.Ancestors.Num() > 0 ? Type.Ancestors[0] : FString();
	Type.SourceModId = ModId;
	Type.bAbstract = Generated->HasAnyClassFlags(CLASS_Abstract);
	ModTypes.Add(MoveTemp(Type));
}
