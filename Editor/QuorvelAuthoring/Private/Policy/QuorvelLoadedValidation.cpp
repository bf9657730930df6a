/*
 * Checks resident objects against the Contract in two settings. For automatic read-only
 * dependencies it walks the loaded packages, gathers their source assets and validates each. For a
 * preview it builds a transient duplicate, captures it as if it were the source and compares that
 * snapshot with the source's record. The duplicate must stay registered as a preview of the source
 * until that comparison ends, which FPreviewProbeScope ensures on each way out.
 */
#include "Policy/QuorvelLoadedValidation.h"

#include "Adapters/QuorvelAssetAdapterRegistry.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelContract.h"
#include "QuorvelLog.h"
#include "QuorvelTypes.h"

#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "HAL/PlatformTime.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	// Records the probe as a preview copy of its source for as long as the scope lives: the
	// object layer's preview query answers the source for the probe and asks the earlier binding
	// about everything else, which is restored afterwards. The probe is then released.
	class FPreviewProbeScope
	{
	public:
		FPreviewProbeScope(UObject* InProbe, const UObject* InSource)
			: Probe(InProbe)
			, Previous(FObjectHookSlots::PreviewSourceQuery)
		{
			Probe->SetFlags(RF_Transient);
			UObject* Source = const_cast<UObject*>(InSource);
			const UObject* Recorded = InProbe;
			// The earlier binding is captured by value. Asking the static query from inside the
			// lambda would call the lambda itself again.
			FObjectHookSlots::FPreviewSourceQuery Earlier = Previous;
			FObjectHookSlots::PreviewSourceQuery.BindLambda([Recorded, Source, Earlier](const UObject* Object, UObject*& OutSource) {
				if (Object == Recorded)
				{
					OutSource = Source;
					return EPreviewSourceState::PreviewOfSource;
				}
				return Earlier.IsBound() ? Earlier.Execute(Object, OutSource) : EPreviewSourceState::NotPreview;
			});
		}

		// Puts back the binding found at construction, so scopes must end in the reverse order of
		// their creation. The strong pointer lets go of the probe only after this body has run.
		~FPreviewProbeScope()
		{
			FObjectHookSlots::PreviewSourceQuery = Previous;
			Probe->MarkAsGarbage();
		}

		// A copy would restore the binding and discard the probe a second time.
		FPreviewProbeScope(const FPreviewProbeScope&) = delete;
		FPreviewProbeScope& operator=(const FPreviewProbeScope&) = delete;

	private:
		// Keeps the probe from a collection while it is validated.
		TStrongObjectPtr<UObject> Probe;
		FObjectHookSlots::FPreviewSourceQuery Previous;
	};

	bool IsGraphObject(const UObject* Object)
	{
		return Object->IsA<UEdGraph>() || Object->IsA<UEdGraphNode>();
	}

	// Each probe object's counterpart under the source: the object of exactly its class at its
	// path relative to the probe.
	TMap<UObject*, UObject*> MapToSource(UObject* Probe, const TArray<UObject*>& Objects, const UObject* Source)
	{
		TMap<FString, UObject*> SourceByPath;
		// Paths are taken relative to the root, so an object Mesh inside Root has the key
		// "root.mesh" under both source and probe although their full paths differ.
		ForEachObjectWithOuter(Source, [&](UObject* Inner) { SourceByPath.Add(Inner->GetPathName(Source).ToLower(), Inner); }, true);
		TMap<UObject*, UObject*> Map;
		Map.Add(Probe, const_cast<UObject*>(Source));
		for (UObject* Object : Objects)
		{
			if (Object == Probe)
			{
				continue;
			}
			UObject* const* Counterpart = SourceByPath.Find(Object->GetPathName(Probe).ToLower());
			// An object without a match of the same class stays out of the map, so references to
			// it keep pointing into the probe.
			if (Counterpart != nullptr && (*Counterpart)->GetClass() == Object->GetClass())
			{
				Map.Add(Object, *Counterpart);
			}
		}
		return Map;
	}

	// The probe's property values after its references point at the source's own objects.
	TArray<FQuorvelAssetFieldInfo> CaptureProbeFields(UObject* Probe, const TArray<UObject*>& Objects, const FQuorvelAssetRule& Rule)
	{
		TArray<FQuorvelAssetFieldInfo> Captured;
		CapturePropertyFields(Probe->GetClass(), Probe, FString(), Probe, Rule, Captured);
		for (UObject* Object : Objects)
		{
			// The root was captured above without a prefix; graphs and their nodes are not
			// captured as property fields.
			if (Object == Probe || IsGraphObject(Object))
			{
				continue;
			}
			TArray<FString> Domains;
			// Objects for which an adapter reports edit domains are left out, so their fields keep
			// what Snapshot recorded.
			if (QuorvelAssetAdapters::EditDomains(Probe, Object, nullptr, Domains) && !Domains.IsEmpty())
			{
				continue;
			}
			CapturePropertyFields(Object->GetClass(), Object, TEXT("Objects.") + Object->GetPathName(Probe) + TEXT("."), Object, Rule, Captured);
		}
		return Captured;
	}
}

// Appends to OutObjects without clearing it, and a failure partway leaves the sources found so far
// in it. Error may be null.
bool QuorvelAssetPolicy::CollectLoadedAutomaticDependencies(const UQuorvelContract& Contract, TArray<UObject*>& OutObjects, FString* Error)
{
	const FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	// A registry bound to another Contract object (the Contract reloaded) trusts nothing.
	if (Registry.bPolicyRegistryUnavailable || Registry.IsBoundElsewhere(Contract))
	{
		if (Error != nullptr)
		{
			*Error = DependencyPolicyUnavailable;
		}
		return false;
	}
	if (!Registry.ContractHolder.IsValid())
	{
		return true;
	}
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		UPackage* Package = *It;
		const FQuorvelDependencyPolicyRecord* Entry = FindAutomaticReadOnlyPolicy(Contract, Package->GetName());
		if (Entry == nullptr)
		{
			continue;
		}
		TArray<UObject*> Direct;
		GetObjectsWithOuter(Package, Direct, false);
		// A package can stay in memory with no object directly in it; there is then nothing to
		// check.
		if (Direct.IsEmpty())
		{
			continue;
		}
		// FindObject only looks among objects in memory, so this sweep loads no asset.
		UObject* Source = Entry->ObjectPath.IsEmpty() ? nullptr : FindObject<UObject>(nullptr, *Entry->ObjectPath);
		if (Source == nullptr)
		{
			// A loaded cell or external actor is trusted only together with its resident map; the
			// dependency's own package without its asset lost it (renamed or moved away).
			if (Error != nullptr)
			{
				*Error = Entry->PackagePath.Equals(Package->GetName(), ESearchCase::IgnoreCase) ? AssetMissing + Entry->ObjectPath
																							   : BaselinePrefix + FString(NoResidentSourceAsset) + Entry->PackagePath;
			}
			return false;
		}
		if (!Source->HasAnyFlags(RF_Transient))
		{
			// Several loaded packages of one map lead to the same source, which should be
			// validated once.
			OutObjects.AddUnique(Source);
		}
	}
	return true;
}

bool QuorvelAssetPolicy::ValidateLoadedAutomaticDependencies(const UQuorvelContract& Contract, FString& Error)
{
	TArray<UObject*> Objects;
	if (!CollectLoadedAutomaticDependencies(Contract, Objects, &Error))
	{
		return false;
	}
	const bool bProfiling = FParse::Param(FCommandLine::Get(), SourceProfileSwitch);
	for (UObject* Object : Objects)
	{
		const double Start = FPlatformTime::Seconds();
		if (!Validate(Object, Contract, Error))
		{
			return false;
		}
		const double Ms = (FPlatformTime::Seconds() - Start) * 1000.0;
		// Only assets that pass are timed, and only those above the limit are logged: 5.0 ms is
		// silent, 5.1 ms is not.
		if (bProfiling && Ms > SlowValidationMs)
		{
			UE_LOG(LogQuorvel, Display, TEXT("SDK validation: %.3f ms %s"), Ms, *Object->GetPathName());
		}
	}
	return true;
}

// The guards run before the duplication, so a refused source costs no copy. An object without a
// policy record has nothing to be compared with and passes.
bool QuorvelAssetPolicy::ValidatePreview(const UQuorvelContract& Contract, const UObject* Source, const UObject* Preview, FString& Error)
{
	Error.Reset();
	if (!IsDependencyPolicyAvailable(&Error))
	{
		return false;
	}
	if (!IsValid(Source) || !IsValid(Preview) || !Preview->GetClass()->IsChildOf(Source->GetClass()))
	{
		Error = IncompatiblePreview;
		return false;
	}
	if (IsOrphanPreview(Source))
	{
		Error = PreviewSourceGone;
		return false;
	}
	if (IsAutomaticReadOnlyObject(Contract, Source))
	{
		Error = PreviewSourceReadOnly + Source->GetPathName();
		return false;
	}
	if (FindPolicyForObject(Contract, Source) == nullptr)
	{
		return true;
	}
	if (!CanModifyAsset(Contract, Source))
	{
		Error = PreviewSourceReadOnly + Source->GetPathName();
		return false;
	}
	// The source must match its record before the preview is judged.
	if (!Validate(Source, Contract, Error))
	{
		return false;
	}

	UPackage* Transient = GetTransientPackage();
	const FName Name = MakeUniqueObjectName(Transient, Source->GetClass(), FName(TEXT("QuorvelApplyProbe")));
	// The probe gets the source's class even if the preview is of a subclass. Without the
	// standalone flag, nothing but the scope's strong pointer is meant to keep it alive.
	UObject* Probe = StaticDuplicateObject(Preview, Transient, Name, EObjectFlags(RF_AllFlags & ~(RF_Public | RF_Standalone)), Source->GetClass());
	if (Probe == nullptr)
	{
		Error = PreviewCopyFailed;
		return false;
	}
	// Must be declared before the snapshot and live until the return, since the capture and
	// validation calls below run on the probe.
	const FPreviewProbeScope Scope(Probe, Source);

	FQuorvelAssetRule Rule;
	Rule.bPublic = true;
	Rule.bEditable = true;
	FQuorvelAssetInfo Current;
	Snapshot(Probe, Rule, Current);

	TArray<UObject*> Objects{Probe};
	GetObjectsWithOuter(Probe, Objects, true);
	// The probe itself is in the list, so it may have at most 65535 inner objects: 65536 entries
	// pass and 65537 fail.
	if (Objects.Num() > MaxPreviewObjects)
	{
		Error = PreviewTooLarge;
		return false;
	}
	const TMap<UObject*, UObject*> Map = MapToSource(Probe, Objects, Source);
	// A reference to one of the probe's own inner objects would otherwise be captured as pointing
	// at the transient copy, not at the source's counterpart. This has to happen before
	// CaptureProbeFields.
	for (UObject* Object : Objects)
	{
		ReplaceObjectReferences(Object, Map);
	}
	const TArray<FQuorvelAssetFieldInfo> Captured = CaptureProbeFields(Probe, Objects, Rule);
	TMap<FString, const FQuorvelAssetFieldInfo*> CapturedByPath;
	for (const FQuorvelAssetFieldInfo& Field : Captured)
	{
		// The first field of a path wins, as FindOrAdd leaves an existing entry alone. The map
		// points into Captured, which must outlive it unchanged.
		CapturedByPath.FindOrAdd(Field.Path.ToLower(), &Field);
	}
	for (FQuorvelAssetFieldInfo& Field : Current.Fields)
	{
		// These fields keep the value Snapshot took before the references were replaced, as do
		// fields with no captured counterpart.
		if (Field.Path.StartsWith(TEXT("$Semantic."), ESearchCase::IgnoreCase))
		{
			continue;
		}
		if (const FQuorvelAssetFieldInfo* const* Found = CapturedByPath.Find(Field.Path.ToLower()))
		{
			Field.BaselineValue = (*Found)->BaselineValue;
		}
	}
	return ValidateSnapshot(Probe, Contract, Current, Error);
}
