/*
 * Decides which adapter answers for an asset and passes domain questions on to it. One list is
 * built once from a table of class names; the other changes through Register and Unregister, on
 * the game thread. FindAdapter tries the changeable list first and takes the first adapter that
 * accepts the asset, so the order within each list is part of the result. Both domain queries go
 * through FindAdapter and follow the same precedence.
 */
#include "Adapters/QuorvelAssetAdapterRegistry.h"

#include "Adapters/QuorvelClassAssetAdapter.h"
#include "Misc/CoreMisc.h"

namespace
{
	// Rows live only while MakeBuiltIns runs: an initializer_list does not own its elements, so no
	// row may be kept beyond the table.
	struct FBuiltInRow
	{
		const TCHAR* Name;
		std::initializer_list<const TCHAR*> Classes;
	};

	TArray<FQuorvelAssetAdapterRef> MakeBuiltIns()
	{
		// Table order decides among the built-ins: an Input Action or a Blackboard is also a data
		// asset, a Control Rig Blueprint also a Blueprint.
		const FBuiltInRow Rows[] = {
			{TEXT("control-rig"), {TEXT("ControlRigBlueprint")}},
			{TEXT("animation"), {TEXT("AnimBlueprint"), TEXT("AnimationAsset"), TEXT("Skeleton")}},
			{TEXT("blueprint"), {TEXT("Blueprint"), TEXT("UserDefinedEnum"), TEXT("UserDefinedStruct")}},
			{TEXT("mesh"), {TEXT("StaticMesh"), TEXT("SkeletalMesh"), TEXT("PhysicsAsset")}},
			{TEXT("material"), {TEXT("MaterialInterface"), TEXT("MaterialFunctionInterface"), TEXT("MaterialParameterCollection"), TEXT("Texture")}},
			{TEXT("audio"), {TEXT("SoundBase"), TEXT("SoundAttenuation"), TEXT("SoundConcurrency"), TEXT("SoundClass"), TEXT("SoundMix"),
				TEXT("SoundSubmixBase"), TEXT("MetaSoundPatch"), TEXT("MetaSound")}},
			{TEXT("ai"), {TEXT("BehaviorTree"), TEXT("BlackboardData"), TEXT("EnvQuery")}},
			{TEXT("sequencer"), {TEXT("LevelSequence")}},
			{TEXT("niagara"), {TEXT("NiagaraSystem"), TEXT("NiagaraEmitter"), TEXT("NiagaraScript")}},
			{TEXT("ik-retargeting"), {TEXT("IKRigDefinition"), TEXT("IKRetargeter")}},
			{TEXT("input"), {TEXT("InputAction"), TEXT("InputMappingContext")}},
			{TEXT("gameplay-abilities"), {TEXT("GameplayEffect")}},
			{TEXT("data"), {TEXT("DataTable"), TEXT("CurveTable"), TEXT("CurveBase"), TEXT("DataAsset")}},
		};
		TArray<FQuorvelAssetAdapterRef> Adapters;
		for (const FBuiltInRow& Row : Rows)
		{
			TArray<FName> Classes;
			for (const TCHAR* Class : Row.Classes)
			{
				Classes.Add(FName(Class));
			}
			Adapters.Add(MakeShared<FQuorvelClassAssetAdapter, ESPMode::ThreadSafe>(FString(Row.Name), MoveTemp(Classes)));
		}
		return Adapters;
	}

	// The one place that owns the custom list. Callers share the same array, so a change through
	// this reference shows in CustomAdapters at once, and adding may move the elements.
	TArray<FQuorvelAssetAdapterRef>& MutableCustomAdapters()
	{
		static TArray<FQuorvelAssetAdapterRef> Adapters;
		return Adapters;
	}
}

const TArray<FQuorvelAssetAdapterRef>& QuorvelAssetAdapters::Registry()
{
	// A function-local static: its first creation is safe against a race between threads.
	static const TArray<FQuorvelAssetAdapterRef> BuiltIns = MakeBuiltIns();
	return BuiltIns;
}

const TArray<FQuorvelAssetAdapterRef>& QuorvelAssetAdapters::CustomAdapters()
{
	return MutableCustomAdapters();
}

// Appends, so among custom adapters that support the same asset the earliest registered wins.
// Names are compared as FName, ignoring case, and against custom adapters only: a built-in's name
// is accepted. A refusal leaves the list as it was.
bool QuorvelAssetAdapters::Register(const FQuorvelAssetAdapterRef& Adapter, FString& OutError)
{
	checkf(IsInGameThread(), TEXT("QuorvelAssetAdapters::Register may only be called on the game thread"));
	const FName Name = Adapter->GetName();
	if (Name.IsNone() || MutableCustomAdapters().ContainsByPredicate([Name](const FQuorvelAssetAdapterRef& Existing) { return Existing->GetName() == Name; }))
	{
		OutError = DuplicateAdapterError;
		return false;
	}
	MutableCustomAdapters().Add(Adapter);
	return true;
}

// An unknown name changes nothing, and the built-ins cannot be removed here.
void QuorvelAssetAdapters::Unregister(FName Name)
{
	checkf(IsInGameThread(), TEXT("QuorvelAssetAdapters::Unregister may only be called on the game thread"));
	MutableCustomAdapters().RemoveAll([Name](const FQuorvelAssetAdapterRef& Existing) { return Existing->GetName() == Name; });
}

// Returns a shared pointer, so the adapter stays alive for the caller even if Unregister drops it
// meanwhile.
TSharedPtr<IQuorvelAssetAdapter, ESPMode::ThreadSafe> QuorvelAssetAdapters::FindAdapter(const UObject* Asset)
{
	for (const TArray<FQuorvelAssetAdapterRef>* List : {&CustomAdapters(), &Registry()})
	{
		for (const FQuorvelAssetAdapterRef& Adapter : *List)
		{
			if (Adapter->Supports(Asset))
			{
				return Adapter;
			}
		}
	}
	return nullptr;
}

// False means either that no adapter supports the asset or that the adapter itself said no.
bool QuorvelAssetAdapters::EditDomains(const UObject* Asset, const UObject* EditedObject, const FProperty* Property, TArray<FString>& OutDomains)
{
	OutDomains.Reset();
	const TSharedPtr<IQuorvelAssetAdapter, ESPMode::ThreadSafe> Adapter = FindAdapter(Asset);
	return Adapter.IsValid() && Adapter->EditDomains(Asset, EditedObject, Property, OutDomains);
}

bool QuorvelAssetAdapters::ReimportDomains(const UObject* Asset, TArray<FString>& OutDomains)
{
	OutDomains.Reset();
	const TSharedPtr<IQuorvelAssetAdapter, ESPMode::ThreadSafe> Adapter = FindAdapter(Asset);
	return Adapter.IsValid() && Adapter->ReimportDomains(Asset, OutDomains);
}

// The dot is part of the prefix: "$semantic.Pixels" is a domain, "$Semantic" alone is not.
bool QuorvelAssetAdapters::IsDomain(const FString& FieldPath)
{
	return FieldPath.StartsWith(DomainPrefix, ESearchCase::IgnoreCase);
}
