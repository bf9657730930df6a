/*
 * Turns the changes made to a host Blueprint into a patch object. A snapshot of the Blueprint is
 * compared with the contract's published policy, and FPatchPlan gathers the differences as
 * function replacements and default values, refusing those the policy does not open. From the plan
 * come a duplicate Blueprint, whose event graphs are converted to functions and removed before it
 * is compiled, and a patch that names the duplicate's class as the implementation. Executors are
 * built before the duplicate, because a replacement that names an executor class is not converted.
 */
#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"

#include "Compiler/Patches/QuorvelDataTablePatchBuilder.h"
#include "Compiler/Patches/QuorvelEventExecutors.h"
#include "Compiler/Patches/QuorvelGeneratedAssets.h"
#include "Compiler/Patches/QuorvelGraphCopies.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelBaselineValues.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelTypes.h"

#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	// Matched by class name along the whole superclass chain, so a class derived from one of these
	// is matched too.
	const TCHAR* const SpecializedKinds[] = {TEXT("WidgetBlueprint"), TEXT("AnimBlueprint"), TEXT("ControlRigBlueprint")};
	const FString SemanticPrefix = TEXT("$Semantic.");
	// AddGraph cuts this prefix and the event prefix off with one fixed length of seven
	// characters, so both must keep that length.
	const FString GraphPrefix = TEXT("$Graph.");
	const FString EventPrefix = TEXT("$Event.");
	const FString EventImplementationPrefix = TEXT("__QuorvelEvent_");

	bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}

	// Ids, paths, signatures and baselines are matched without regard to letter case; the
	// exception is an authored text default, which IsUnchanged compares with case.
	bool Same(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	// The property at a "."-separated path below Class's defaults, and its value's address.
	const FProperty* ResolveDefault(UClass* Class, const FString& Path, const void*& OutValue)
	{
		TArray<FString> Parts;
		// Empty parts are culled, so "A..B" reads as "A.B", and an empty path leaves no parts and
		// returns null.
		Path.ParseIntoArray(Parts, TEXT("."), true);
		const UStruct* Struct = Class;
		const void* Container = Class->GetDefaultObject();
		const FProperty* Property = nullptr;
		for (int32 Index = 0; Index < Parts.Num(); ++Index)
		{
			Property = Parts[Index].IsEmpty() ? nullptr : FindFProperty<FProperty>(Struct, FName(*Parts[Index]));
			if (Property == nullptr)
			{
				return nullptr;
			}
			// Written at each step of the walk, so after a failure it may still point at an outer
			// struct. The address is meaningful only when a property is returned.
			OutValue = Property->ContainerPtrToValuePtr<void>(Container, 0);
			if (Index + 1 < Parts.Num())
			{
				// Only a struct can be entered. For "Stats.Health" the first pass finds Stats in
				// the class and moves the container to its address, and the second finds Health
				// there; a path leading through an object reference or an array ends in null.
				const FStructProperty* StructProperty = CastField<FStructProperty>(Property);
				if (StructProperty == nullptr)
				{
					return nullptr;
				}
				Struct = StructProperty->Struct;
				Container = OutValue;
			}
		}
		return Property;
	}

	// Relies on inner records coming directly after their outer one. The added dot makes
	// "Stats.Health" an inner record of "Stats", but not "StatsExtra".
	bool HasInnerRecords(const TArray<FQuorvelAssetFieldInfo>& Fields, int32 Index)
	{
		return Fields.IsValidIndex(Index + 1) && Fields[Index + 1].Path.StartsWith(Fields[Index].Path + TEXT("."), ESearchCase::IgnoreCase);
	}

	// Nothing is a success without a patch and Refused is a failure, so callers that do not go on
	// to build return whether the result is Nothing.
	enum class EStart : uint8
	{
		Nothing,
		Refused,
		Build
	};

	// Nothing to patch without a compiled Blueprint; the specialized kinds are refused.
	EStart CheckStart(const UBlueprint* Blueprint, FString& OutError)
	{
		if (Blueprint == nullptr || Blueprint->GeneratedClass == nullptr)
		{
			return EStart::Nothing;
		}
		if (!QuorvelCompiler::IsPlainBlueprintClass(Blueprint))
		{
			OutError = QuorvelCompiler::SpecializedBlueprint + Blueprint->GetPathName();
			return EStart::Refused;
		}
		return EStart::Build;
	}

	// The name depends on the id alone, so rebuilding an event gives the same function name: the
	// prefix and the first 16 characters of the id's hash.
	FName EventImplementationName(const FString& EventId)
	{
		return FName(*(EventImplementationPrefix + QuorvelFiles::Sha256Text(EventId).Left(16)));
	}

	// The replacement list and defaults of one host Blueprint against its published policy.
	class FPatchPlan
	{
	public:
		// Blueprint, policy and type are held by reference and must outlive the plan.
		FPatchPlan(UBlueprint& InBlueprint, const FQuorvelAssetInfo& InPolicy, const FQuorvelTypeInfo& InType)
			: Blueprint(InBlueprint), Policy(InPolicy), Type(InType), Path(InBlueprint.GetPathName())
		{
		}

		bool AddEvents(const TArray<FQuorvelEventInfo>& Events, FString& OutError);
		bool AddFields(const TArray<FQuorvelAssetFieldInfo>& Fields, FString& OutError);

		// Both lists may be partly filled when AddEvents or AddFields returns false, so the plan
		// is usable only after both succeed.
		TArray<FQuorvelFunctionReplacement> Functions;
		TArray<FQuorvelDefaultReplacement> Defaults;

	private:
		bool AddGraph(const FQuorvelAssetFieldInfo& Field, FString& OutError);
		bool IsUnchanged(const FQuorvelAssetFieldInfo& Field) const;

		UBlueprint& Blueprint;
		const FQuorvelAssetInfo& Policy;
		const FQuorvelTypeInfo& Type;
		const FString Path;
	};

	bool FPatchPlan::AddEvents(const TArray<FQuorvelEventInfo>& Events, FString& OutError)
	{
		for (const FQuorvelEventInfo& Event : Events)
		{
			const FQuorvelEventInfo* Published =
				Policy.Events.FindByPredicate([&Event](const FQuorvelEventInfo& Candidate) { return Same(Candidate.EventId, Event.EventId); });
			// An event the policy does not list is refused before its baseline is looked at, so
			// adding a new one to the host stops the build.
			if (Published == nullptr)
			{
				return Fail(OutError, QuorvelCompiler::EventNotOpen + Event.EventId);
			}
			// Comes before the permission check, so a closed event stops the build only when its
			// body has changed.
			if (Same(Event.Baseline, Published->Baseline))
			{
				continue;
			}
			// The asset and the event must both be open, and the signature must be the published
			// one, as that is what the replacement carries.
			if (!Policy.bPublic || !Policy.bEditable || !Published->bPublic || !Published->bOverridable || !Same(Published->Signature, Event.Signature))
			{
				return Fail(OutError, QuorvelCompiler::EventNotOpen + Event.EventId);
			}
			FQuorvelFunctionReplacement& Replacement = Functions.AddDefaulted_GetRef();
			Replacement.FunctionName = Published->FunctionName;
			Replacement.ImplementationName = EventImplementationName(Event.EventId);
			Replacement.Signature = Published->Signature;
			Replacement.EventId = Event.EventId;
		}
		return true;
	}

	bool FPatchPlan::IsUnchanged(const FQuorvelAssetFieldInfo& Field) const
	{
		const FQuorvelAssetFieldInfo* Published =
			Policy.Fields.FindByPredicate([&Field](const FQuorvelAssetFieldInfo& Candidate) { return Same(Candidate.Path, Field.Path); });
		// A record without a published counterpart counts as changed, which sends it on to the
		// editability checks.
		if (Published == nullptr)
		{
			return false;
		}
		// An author's change of letter case in a string or text default is a change.
		const void* Value = nullptr;
		const FProperty* Property = Field.Path.StartsWith(TEXT("$")) ? nullptr : ResolveDefault(Blueprint.GeneratedClass, Field.Path, Value);
		// With an authored text default, "Door" changed to "door" is a change; for other records
		// the two read as equal.
		const ESearchCase::Type Case = QuorvelCompiler::IsAuthoredTextProperty(Property) ? ESearchCase::CaseSensitive : ESearchCase::IgnoreCase;
		return Published->BaselineValue.Equals(Field.BaselineValue, Case);
	}

	bool FPatchPlan::AddGraph(const FQuorvelAssetFieldInfo& Field, FString& OutError)
	{
		const bool bEvent = Field.Path.StartsWith(EventPrefix, ESearchCase::IgnoreCase);
		// Seven is the length of either prefix: "$Graph.OpenDoor" gives "OpenDoor".
		const FString Name = Field.Path.Mid(7);
		const FQuorvelMemberInfo* Member = Type.Members.FindByPredicate(
			[&Name](const FQuorvelMemberInfo& Candidate) { return Candidate.Kind == EQuorvelMemberKind::Function && Same(Candidate.Name.ToString(), Name); });
		// A function that the type does not list as a member is judged by the field's policy
		// alone; a listed one must also be overridable.
		if (!QuorvelAssetPolicy::IsFieldEditable(&Policy, Field.Path) || (Member != nullptr && !Member->bOverridable))
		{
			return Fail(OutError, QuorvelCompiler::FunctionNotOpen + Path + TEXT(" :: ") + Name);
		}
		FQuorvelFunctionReplacement& Replacement = Functions.AddDefaulted_GetRef();
		Replacement.FunctionName = FName(*Name);
		// "$Event.Open" gives the implementation name "__QuorvelEvent_Open", and this difference
		// from the function name is what later asks for a conversion. A "$Graph." function keeps
		// its name, since the duplicate already holds its graph. EventId stays empty in both
		// cases.
		Replacement.ImplementationName = FName(*(bEvent ? EventImplementationPrefix + Name : Name));
		Replacement.Signature = Member != nullptr ? Member->Signature : Field.Signature;
		return true;
	}

	bool FPatchPlan::AddFields(const TArray<FQuorvelAssetFieldInfo>& Fields, FString& OutError)
	{
		// A value changed below the six decimals its text shows reads as unchanged in its text: its
		// companion tells.
		const TSet<FString> Exact = QuorvelAssetPolicy::ExactChanges(Policy.Fields, Fields);
		for (int32 Index = 0; Index < Fields.Num(); ++Index)
		{
			const FQuorvelAssetFieldInfo& Field = Fields[Index];
			// A changed value's own record stands for its exact-value companion.
			if (Field.Path.StartsWith(SemanticPrefix, ESearchCase::IgnoreCase) || QuorvelAssetPolicy::IsExactValuePath(Field.Path)
				|| ((Exact.Num() == 0 || !Exact.Contains(Field.Path)) && IsUnchanged(Field)))
			{
				continue;
			}
			// Must come before the next check, which refuses whatever other paths start with "$".
			if (Field.Path.StartsWith(GraphPrefix, ESearchCase::IgnoreCase) || Field.Path.StartsWith(EventPrefix, ESearchCase::IgnoreCase))
			{
				if (!AddGraph(Field, OutError))
				{
					return false;
				}
				continue;
			}
			if (Field.Path.StartsWith(TEXT("$")) || !QuorvelAssetPolicy::IsFieldEditable(&Policy, Field.Path))
			{
				return Fail(OutError, QuorvelCompiler::StructuralField + Path + TEXT(" :: ") + Field.Path);
			}
			// The outer record has still had to pass the editability check. It adds no default of
			// its own, because its inner records are visited next: with "Stats" and "Stats.Health"
			// changed, only the latter is exported.
			if (HasInnerRecords(Fields, Index))
			{
				continue;
			}
			FQuorvelDefaultReplacement Default;
			// The value is read from the class defaults, not from the snapshot's text, which may
			// show fewer decimals.
			if (!QuorvelCompiler::ExportClassDefault(Blueprint.GeneratedClass, Field.Path, Default.Value))
			{
				return Fail(OutError, QuorvelCompiler::UnserializableDefault + Path + TEXT(" :: ") + Field.Path);
			}
			Default.PropertyPath = Field.Path;
			Default.Signature = Field.Signature;
			Defaults.Add(MoveTemp(Default));
		}
		return true;
	}
}

bool QuorvelCompiler::IsPlainBlueprintClass(const UObject* Object)
{
	if (Object == nullptr)
	{
		return false;
	}
	// Starts at the object's own class, so both a listed kind and a subclass of it are rejected.
	for (const UClass* Class = Object->GetClass(); Class != nullptr; Class = Class->GetSuperClass())
	{
		for (const TCHAR* Kind : SpecializedKinds)
		{
			if (Class->GetName().Equals(Kind, ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
	}
	return true;
}

bool QuorvelCompiler::ExportClassDefault(UClass* Class, const FString& Path, FString& OutValue)
{
	const void* Value = nullptr;
	const FProperty* Property = Class != nullptr ? ResolveDefault(Class, Path, Value) : nullptr;
	if (Property == nullptr)
	{
		return false;
	}
	// ExportTextItem appends, so text left by the caller would end up in front of the value. On
	// failure the caller's text is left as it was.
	OutValue.Reset();
	// The whole value: an export against no default would write nothing for a zero value. Numbers
	// the engine prints with six decimals take their saved form, which reads back exactly.
	const int32 PortFlags = PPF_Localized | (QuorvelAssetPolicy::HoldsInexactNumbers(Property) ? static_cast<int32>(PPF_SerializedAsImportText) : 0);
	Property->ExportTextItem(OutValue, Value, nullptr, Class->GetDefaultObject(), PortFlags);
	return true;
}

// Finds the host of a function copy from the package name alone: what follows "BP_" must equal the
// first 16 hash characters of a policy's object path, and that same policy must have a "$Graph."
// field for the function. The prefix must stay in step with the package name given to the copy in
// BuildValidatedFunctionPatches.
bool QuorvelCompiler::IsHostOverrideInFunctionCopy(const UBlueprint* Copy, const FString& ModRoot, const UQuorvelContract& Contract, const UFunction* Function)
{
	if (Copy == nullptr || Function == nullptr)
	{
		return false;
	}
	const FString Prefix = ModRoot + FunctionsFolder + TEXT("BP_");
	const FString PackageName = Copy->GetOutermost()->GetName();
	if (!PackageName.StartsWith(Prefix, ESearchCase::IgnoreCase))
	{
		return false;
	}
	const FString Hash = PackageName.Mid(Prefix.Len());
	const FString GraphPath = GraphPrefix + Function->GetName();
	return Contract.AssetPolicies.ContainsByPredicate([&Hash, &GraphPath](const FQuorvelAssetInfo& Policy) {
		return Same(QuorvelFiles::Sha256Text(Policy.ObjectPath).Left(16), Hash)
			&& Policy.Fields.ContainsByPredicate([&GraphPath](const FQuorvelAssetFieldInfo& Field) { return Same(Field.Path, GraphPath); });
	});
}

bool QuorvelCompiler::BuildFunctionPatches(UBlueprint* Blueprint, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelFunctionPatch*& OutPatch,
	FString& OutError, EQuorvelPatchOutput Output)
{
	// Cleared first, so a true result with a null patch means there was nothing to patch.
	OutPatch = nullptr;
	const EStart Start = CheckStart(Blueprint, OutError);
	if (Start != EStart::Build)
	{
		return Start == EStart::Nothing;
	}
	if (!QuorvelAssetPolicy::Validate(Blueprint, Contract, OutError))
	{
		return false;
	}
	return BuildValidatedFunctionPatches(Blueprint, Contract, ModRoot, OutPatch, OutError, Output);
}

// For callers whose Blueprint has already passed QuorvelAssetPolicy::Validate, which is not run
// here. The start check is repeated because this function can be entered directly.
bool QuorvelCompiler::BuildValidatedFunctionPatches(UBlueprint* Blueprint, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelFunctionPatch*& OutPatch,
	FString& OutError, EQuorvelPatchOutput Output)
{
	OutPatch = nullptr;
	const EStart Start = CheckStart(Blueprint, OutError);
	if (Start != EStart::Build)
	{
		return Start == EStart::Nothing;
	}
	const FString HostPath = Blueprint->GetPathName();
	const FQuorvelAssetInfo* Policy =
		Contract.AssetPolicies.FindByPredicate([&HostPath](const FQuorvelAssetInfo& Candidate) { return Same(Candidate.ObjectPath, HostPath); });
	const FQuorvelTypeInfo* Type = Contract.FindType(Blueprint->GeneratedClass->GetPathName());
	if (Policy == nullptr || Type == nullptr)
	{
		return Fail(OutError, NoHostPolicy + HostPath);
	}
	FQuorvelAssetRule Rule;
	Rule.AssetPath = FSoftObjectPath(HostPath);
	FQuorvelAssetInfo Info;
	// Puts the Blueprint's present state into the same record form as the published policy, so the
	// plan can compare them entry by entry.
	QuorvelAssetPolicy::Snapshot(Blueprint, Rule, Info);

	FPatchPlan Plan(*Blueprint, *Policy, *Type);
	if (!Plan.AddEvents(Info.Events, OutError) || !Plan.AddFields(Info.Fields, OutError))
	{
		return false;
	}
	// Leaves before a package is created, so an unchanged host produces no assets.
	if (Plan.Functions.Num() == 0 && Plan.Defaults.Num() == 0)
	{
		return true;
	}
	// Has to run before the conversion loop, which reads the ExecutorClass set here to leave out
	// bodies that wait.
	if (!BuildEventExecutors(Blueprint, Contract, ModRoot, Plan.Functions, OutError, Output))
	{
		return false;
	}

	const FString Hash = HostHash(*Blueprint);
	UPackage* FunctionPackage = PrepareGeneratedPackage(GeneratedPackageName(ModRoot, FunctionsFolder, TEXT("BP_"), *Blueprint), TEXT("BP_") + Hash);
	// FindEventNode identifies an event by its NodeGuid, so a duplicate with fresh guids would no
	// longer match the published events.
	UBlueprint* FunctionBlueprint = Cast<UBlueprint>(DuplicateKeepingNodeGuids(Blueprint, FunctionPackage, FName(*(TEXT("BP_") + Hash))));
	if (Output == EQuorvelPatchOutput::Saved)
	{
		AnnounceCreated(FunctionBlueprint);
	}
	for (const FQuorvelFunctionReplacement& Replacement : Plan.Functions)
	{
		// Two kinds need no conversion: bodies that run on an executor, and functions whose graph
		// is already in the duplicate under the right name.
		if (!Replacement.ExecutorClass.IsNull() || Replacement.FunctionName == Replacement.ImplementationName)
		{
			continue;
		}
		// Stays null for a replacement that came from an "$Event." field, which is converted by
		// function name only.
		const FQuorvelEventInfo* Event = Replacement.EventId.IsEmpty()
			? nullptr
			: Policy->Events.FindByPredicate([&Replacement](const FQuorvelEventInfo& Candidate) { return Same(Candidate.EventId, Replacement.EventId); });
		if (!ConvertEventToFunction(FunctionBlueprint, Replacement.FunctionName, Replacement.ImplementationName, OutError, Event))
		{
			return false;
		}
	}
	// Loops over a copy of the array, because RemoveGraph takes pages out of the original. The
	// pages hold the event bodies, so they may go only after the conversions.
	for (UEdGraph* Page : TArray<UEdGraph*>(FunctionBlueprint->UbergraphPages))
	{
		FBlueprintEditorUtils::RemoveGraph(FunctionBlueprint, Page);
	}
	// Timelines can play only from event graphs, and those have just been removed.
	FunctionBlueprint->Timelines.Reset();
	FBlueprintEditorUtils::MarkBlueprintAsStructurallyModified(FunctionBlueprint);
	FKismetEditorUtilities::CompileBlueprint(FunctionBlueprint);
	if (FunctionBlueprint->Status == BS_Error || FunctionBlueprint->GeneratedClass == nullptr)
	{
		return Fail(OutError, FunctionBlueprintFailed + HostPath);
	}

	// Made only after the duplicate compiled, since the patch stores the path of its generated
	// class.
	UPackage* PatchPackage = PrepareGeneratedPackage(GeneratedPackageName(ModRoot, FunctionsFolder, TEXT("Patch_"), *Blueprint), TEXT("Patch_") + Hash);
	// RF_Standalone keeps the patch from being garbage collected while nothing refers to it, and
	// RF_Public lets other packages refer to it.
	UQuorvelFunctionPatch* Patch = NewObject<UQuorvelFunctionPatch>(PatchPackage, FName(*(TEXT("Patch_") + Hash)), RF_Public | RF_Standalone);
	if (Output == EQuorvelPatchOutput::Saved)
	{
		AnnounceCreated(Patch);
	}
	Patch->ModGuid = ModGuidFromRoot(ModRoot);
	Patch->TargetClass = FSoftClassPath(Blueprint->GeneratedClass->GetPathName());
	Patch->ImplementationClass = FSoftClassPath(FunctionBlueprint->GeneratedClass->GetPathName());
	// Empties the plan's lists, so they must not be read after this point.
	Patch->Functions = MoveTemp(Plan.Functions);
	Patch->Defaults = MoveTemp(Plan.Defaults);
	// Runs before saving, so a patch that fails validation is not written to disk.
	if (!QuorvelFunctionPatches::Validate(Patch, &Contract, OutError))
	{
		return false;
	}
	// The duplicate is saved first because the patch refers to its class; if that save fails, the
	// patch is not saved.
	if (Output == EQuorvelPatchOutput::Saved && (!SaveGeneratedAsset(FunctionBlueprint, OutError) || !SaveGeneratedAsset(Patch, OutError)))
	{
		return false;
	}
	// Set only here, so every failure above leaves the caller with null.
	OutPatch = Patch;
	return true;
}
