/*
 * Decides whether a function patch may be applied to its host Blueprint class under a given
 * Contract. Validate loads both classes, checks the patch's form, finds the host's type and asset
 * policy, then checks every function entry and every default entry, stopping at the first refusal
 * with its text in OutError. The shared inputs travel in one FValidationContext, while the Seen
 * collections carry names from entry to entry to catch duplicates. Function entries are compared
 * with the host by parameter layout, and default values are tried out on temporary storage, so the
 * class default object is not written.
 */
#include "QuorvelFunctionPatches.h"

#include "QuorvelContract.h"
#include "QuorvelEventExecutor.h"
#include "QuorvelFunctionPatch.h"
#include "Packages/QuorvelFunctionPatchTexts.h"
#include "Patches/QuorvelFunctionPatchValidation.h"
#include "Patches/QuorvelPropertyPath.h"

#include "Engine/BlueprintGeneratedClass.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace Messages = QuorvelFunctionPatchMessages;
namespace Limits = QuorvelFunctionPatchLimits;
namespace Text = QuorvelFunctionPatchText;

namespace
{
	// An implementation with any one of these flags is refused.
	constexpr EFunctionFlags RefusedImplementationFlags = EFunctionFlags(FUNC_Net | FUNC_Native | FUNC_Static);

	// Returns false in every case, so that a caller can set the error and leave in one statement.
	bool Fail(FString& OutError, const FString& Message)
	{
		OutError = Message;
		return false;
	}

	bool Same(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	const FQuorvelTypeInfo* FindContractType(const UQuorvelContract& Contract, const UClass* Class)
	{
		const FString Path = Class->GetPathName();
		for (const FQuorvelTypeInfo& Type : Contract.Types)
		{
			if (Same(Type.ClassPath.ToString(), Path))
			{
				return &Type;
			}
		}
		return nullptr;
	}

	// A null Type gives null, the same answer as a type that does not list the member; callers
	// then fall back on their other checks.
	const FQuorvelMemberInfo* FindMember(const FQuorvelTypeInfo* Type, EQuorvelMemberKind Kind, const FString& Name)
	{
		if (Type == nullptr)
		{
			return nullptr;
		}
		for (const FQuorvelMemberInfo& Member : Type->Members)
		{
			if (Member.Kind == Kind && Same(Member.Name.ToString(), Name))
			{
				return &Member;
			}
		}
		return nullptr;
	}

	// Policies are kept per package, so the class is matched by the name of its outermost package
	// and not by its own path.
	const FQuorvelAssetInfo* FindPolicy(const UQuorvelContract& Contract, const UClass* Target)
	{
		const FString Package = Target->GetOutermost()->GetName();
		for (const FQuorvelAssetInfo& Policy : Contract.AssetPolicies)
		{
			if (Same(Policy.PackagePath, Package))
			{
				return &Policy;
			}
		}
		return nullptr;
	}

	// Root ends with a slash, so the match covers a whole leading folder name and not just the
	// start of one.
	bool IsInNamespace(const FString& Path, const FString& Root)
	{
		return Path.StartsWith(Root, ESearchCase::IgnoreCase);
	}

	// Step 3: the patch's identity, classes, namespace and entry counts.
	bool IsWellFormed(const UQuorvelFunctionPatch& Patch, const UClass* Target, const UClass* Implementation)
	{
		// Both classes must share the same direct parent. Members inherited from it are then
		// common to both, which is why the rebind archive can leave references to them alone.
		if (!Patch.ModGuid.IsValid() || Target == nullptr || Implementation == nullptr || Implementation->GetSuperClass() != Target->GetSuperClass())
		{
			return false;
		}
		const FString Root = Text::NamespaceRoot(Patch.ModGuid);
		if (!IsInNamespace(Patch.GetPathName(), Root) || !IsInNamespace(Implementation->GetPathName(), Root))
		{
			return false;
		}
		const int32 Functions = Patch.Functions.Num();
		// A patch without functions is accepted only when it has at least one default; an entirely
		// empty patch is refused.
		const bool bFunctionCountOk = (Functions >= 1 && Functions <= Limits::MaxFunctions) || (Functions == 0 && Patch.Defaults.Num() > 0);
		return bFunctionCountOk && Patch.Defaults.Num() <= Limits::MaxDefaults;
	}

	// Whether the Contract lets the replacement take over its host function.
	bool IsPermitted(const FQuorvelFunctionReplacement& Entry, const FQuorvelAssetInfo& Policy, const FQuorvelMemberInfo* Member, const UFunction* Host)
	{
		// Three sources are asked in turn: the policy's event when the entry names one, else the
		// Contract's member, else the host function itself. The first that applies decides alone,
		// so an event that is not overridable is not tried again as a member.
		if (!Entry.EventId.IsEmpty())
		{
			for (const FQuorvelEventInfo& Event : Policy.Events)
			{
				if (Same(Event.EventId, Entry.EventId))
				{
					return Event.bPublic && Event.bOverridable && Event.FunctionName == Entry.FunctionName && Same(Event.Signature, Entry.Signature);
				}
			}
			return false;
		}
		if (Member != nullptr)
		{
			return Member->bOverridable && Same(Member->Signature, Entry.Signature);
		}
		// With no word from the Contract, the host function must exist, be neither final nor
		// private, and have the very signature that the entry states.
		return Host != nullptr && !Host->HasAnyFunctionFlags(EFunctionFlags(FUNC_Final | FUNC_Private))
			&& Same(Text::FunctionSignature(Host), Entry.Signature);
	}

	bool HaveSameParameterLayout(const UFunction* Host, const UFunction* Compared)
	{
		// Equal parameter counts let the loop below walk the host's parameters only: an extra one
		// in Compared would already have failed here.
		if (Host->NumParms != Compared->NumParms || Host->ParmsSize != Compared->ParmsSize)
		{
			return false;
		}
		for (TFieldIterator<FProperty> It(Host, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			if (!It->HasAnyPropertyFlags(CPF_Parm))
			{
				continue;
			}
			// Parameters are paired by name, then must agree in type, offset and masked flags. One
			// without a name counts as a mismatch.
			const FProperty* Other = It->GetFName().IsNone() ? nullptr : Compared->FindPropertyByName(It->GetFName());
			if (Other == nullptr || !It->SameType(Other) || It->GetOffset_ForInternal() != Other->GetOffset_ForInternal()
				|| (static_cast<uint64>(It->PropertyFlags) & Text::SignatureFlagMask) != (static_cast<uint64>(Other->PropertyFlags) & Text::SignatureFlagMask))
			{
				return false;
			}
		}
		return true;
	}

	// Bytecode of its own, or an event's entry into its class's event graph (an executor's events).
	bool HasScript(const UFunction& Function)
	{
		return Function.Script.Num() > 0 || Function.EventGraphFunction != nullptr;
	}

	// What the entry checks share during one Validate call. It holds references to that call's
	// data, so it must not outlive it. Type may be null, when the Contract does not list the
	// class; Policy has been found by then.
	struct FValidationContext
	{
		const UQuorvelFunctionPatch& Patch;
		UBlueprintGeneratedClass* Target;
		UBlueprintGeneratedClass* Implementation;
		const FQuorvelTypeInfo* Type;
		const FQuorvelAssetInfo& Policy;
		const FQuorvelAssetFieldIndex& Fields;
	};

	// Checks permission and the implementation first and the parameter layout last, since the
	// layout comparison may have to copy the function into the host.
	bool ValidateFunction(const FValidationContext& Context, const FQuorvelFunctionReplacement& Entry, TSet<FName>& Seen, FString& OutError)
	{
		const FString Root = Text::NamespaceRoot(Context.Patch.ModGuid);
		UFunction* Host = Context.Target->FindFunctionByName(Entry.FunctionName);
		UClass* Executor = Entry.ExecutorClass.IsNull() ? nullptr : QuorvelFunctionPatches::LoadExecutorClass(Entry.ExecutorClass);
		// With an executor class, the implementation is looked up there; otherwise in the patch's
		// implementation class.
		UClass* ImplementationOwner = Executor != nullptr ? Executor : static_cast<UClass*>(Context.Implementation);
		UFunction* Implementation = ImplementationOwner->FindFunctionByName(Entry.ImplementationName);
		const FQuorvelMemberInfo* Member = FindMember(Context.Type, EQuorvelMemberKind::Function, Entry.FunctionName.ToString());
		const bool bPermitted = IsPermitted(Entry, Context.Policy, Member, Host);

		const FString Refusal = Messages::SignatureOrPermission + Context.Target->GetPathName() + TEXT(" :: ") + Entry.FunctionName.ToString();
		// An entry that names an executor must load it, must replace an event, and must keep the
		// executor inside the Mod's own namespace.
		if (!Entry.ExecutorClass.IsNull() && (Executor == nullptr || Entry.EventId.IsEmpty() || !IsInNamespace(Executor->GetPathName(), Root)))
		{
			return Fail(OutError, Refusal);
		}
		const FString Name = Entry.FunctionName.ToString();
		// The policy's fields must allow editing under both names, such as "$Graph.Hit" and
		// "$Event.Hit". A final host function passes only for an event entry. The implementation
		// must be declared by its owner class itself, not inherited, and each host function may be
		// replaced once per patch.
		const bool bAccepted = Context.Fields.Allows(TEXT("$Graph.") + Name, EQuorvelFieldUse::Edit) && Context.Fields.Allows(TEXT("$Event.") + Name, EQuorvelFieldUse::Edit)
			&& Host != nullptr && !Host->HasAnyFunctionFlags(FUNC_Static) && (!Entry.EventId.IsEmpty() || !Host->HasAnyFunctionFlags(FUNC_Final))
			&& Implementation != nullptr && Implementation->GetOwnerClass() == ImplementationOwner && HasScript(*Implementation)
			&& !Implementation->HasAnyFunctionFlags(RefusedImplementationFlags) && bPermitted && !Seen.Contains(Entry.FunctionName);
		if (!bAccepted)
		{
			return Fail(OutError, Refusal);
		}
		Seen.Add(Entry.FunctionName);

		UFunction* Compared = Implementation;
		// A parameter typed as the implementation class would differ from the host's until it is
		// retyped, so the comparison uses a copy made in the host. Making the copy also shows
		// whether the body can be rebound. An executor's function is compared as it stands.
		if (Executor == nullptr)
		{
			Compared = QuorvelFunctionPatches::CopyIntoHost(Implementation, Context.Target, OutError);
			if (Compared == nullptr)
			{
				return false;
			}
		}
		if (!HaveSameParameterLayout(Host, Compared))
		{
			return Fail(OutError, Messages::ParameterLayout + Name);
		}
		return true;
	}

	// Whether Value imports completely into a temporary of Property's type.
	bool ImportsCompletely(const FProperty* Property, const FString& Value, UObject* Owner)
	{
		TArray<uint8> Storage;
		// The extra alignment bytes leave room for moving the start forward. For size 12 and
		// alignment 8 there are 20 bytes: at most 7 are skipped, and 13 remain.
		Storage.SetNumZeroed(FMath::Max(Property->GetSize(), 1) + Property->GetMinAlignment());
		uint8* Address = Align(Storage.GetData(), FMath::Max(Property->GetMinAlignment(), 1));
		// The import writes into an existing value, so the temporary is initialized first and
		// destroyed after, which releases what the import allocated.
		Property->InitializeValue(Address);
		const TCHAR* End = Property->ImportText_Direct(*Value, Address, Owner, 0, GLog);
		// Only white space may follow the imported text: for an integer, "5 " passes and "5 abc"
		// does not.
		const bool bComplete = End != nullptr && FString(End).TrimStartAndEnd().IsEmpty();
		Property->DestroyValue(Address);
		return bComplete;
	}

	bool ValidateDefault(const FValidationContext& Context, const FQuorvelDefaultReplacement& Entry, TArray<FString>& Seen, FString& OutError)
	{
		const FQuorvelAssetFieldInfo* Field = nullptr;
		for (const FQuorvelAssetFieldInfo& Candidate : Context.Policy.Fields)
		{
			if (Same(Candidate.Path, Entry.PropertyPath))
			{
				Field = &Candidate;
				break;
			}
		}
		void* Address = nullptr;
		FProperty* Property = QuorvelFunctionPatches::ResolveDefaultPath(Context.Target, Entry.PropertyPath, &Address);
		FString RootName;
		// The Contract lists members by their outermost name, so for "Stats.Health" the member
		// looked up is "Stats"; a path without a dot is its own root.
		if (!Entry.PropertyPath.Split(TEXT("."), &RootName, nullptr))
		{
			RootName = Entry.PropertyPath;
		}
		const FQuorvelMemberInfo* Member = nullptr;
		if (Context.Type != nullptr)
		{
			Member = FindMember(Context.Type, EQuorvelMemberKind::Property, RootName);
		}
		// A property that the Contract does not list passes this test; the policy's fields still
		// have to allow the edit.
		const bool bMemberOk = Member == nullptr || (Member->bReadable && Member->bWritable);
		const bool bSeen = Seen.ContainsByPredicate([&Entry](const FString& Path) { return Same(Path, Entry.PropertyPath); });
		// The signature is compared with the resolved property in every case, and with the
		// policy's field only when the policy lists the path.
		if (!bMemberOk || !Context.Fields.Allows(Entry.PropertyPath, EQuorvelFieldUse::Edit) || Property == nullptr || (Field != nullptr && !Same(Field->Signature, Entry.Signature))
			|| !Same(Text::DefaultValueSignature(Property), Entry.Signature) || bSeen || Entry.Value.Len() > Limits::MaxDefaultValueLength)
		{
			return Fail(OutError, Messages::DefaultPermission + Entry.PropertyPath);
		}
		if (!ImportsCompletely(Property, Entry.Value, Context.Target->GetDefaultObject()))
		{
			return Fail(OutError, Messages::DefaultImport + Entry.PropertyPath);
		}
		Seen.Add(Entry.PropertyPath);
		return true;
	}
}

UBlueprintGeneratedClass* QuorvelFunctionPatches::LoadBlueprintClass(const FSoftClassPath& Path)
{
	if (Path.IsNull())
	{
		return nullptr;
	}
	return Cast<UBlueprintGeneratedClass>(StaticLoadClass(UObject::StaticClass(), nullptr, *Path.ToString(), nullptr, LOAD_NoWarn | LOAD_Quiet));
}

UClass* QuorvelFunctionPatches::LoadExecutorClass(const FSoftClassPath& Path)
{
	if (Path.IsNull())
	{
		return nullptr;
	}
	UClass* Class = StaticLoadClass(AQuorvelEventExecutor::StaticClass(), nullptr, *Path.ToString(), nullptr, LOAD_NoWarn | LOAD_Quiet);
	return Class != nullptr && Class->IsChildOf(AQuorvelEventExecutor::StaticClass()) ? Class : nullptr;
}

// Finds the property a dotted path names and, when asked, the address of its value in the class
// default object. On failure both the result and the address are null.
FProperty* QuorvelFunctionPatches::ResolveDefaultPath(UClass* Class, const FString& PropertyPath, void** OutAddress)
{
	if (OutAddress != nullptr)
	{
		*OutAddress = nullptr;
	}
	// A path without segments resolves to nothing, without making the class default object.
	if (Class == nullptr || PropertyPath.Replace(TEXT("."), TEXT("")).IsEmpty())
	{
		return nullptr;
	}
	uint8* Address = nullptr;
	FProperty* Property = QuorvelPropertyPath::Resolve(Class, reinterpret_cast<uint8*>(Class->GetDefaultObject(true)), PropertyPath, MAX_int32, nullptr, Address);
	if (Property != nullptr && OutAddress != nullptr)
	{
		*OutAddress = Address;
	}
	return Property;
}

bool QuorvelFunctionPatches::Validate(const UQuorvelFunctionPatch* Patch, const UQuorvelContract* Contract, FString& OutError)
{
	OutError.Reset();
	// A null patch loads nothing and is refused below together with a null Contract; classes that
	// fail to load are refused by IsWellFormed.
	UBlueprintGeneratedClass* Target = Patch != nullptr ? LoadBlueprintClass(Patch->TargetClass) : nullptr;
	UBlueprintGeneratedClass* Implementation = Patch != nullptr ? LoadBlueprintClass(Patch->ImplementationClass) : nullptr;
	if (Patch == nullptr || Contract == nullptr || !IsWellFormed(*Patch, Target, Implementation))
	{
		return Fail(OutError, Messages::InvalidPatch);
	}
	const FQuorvelTypeInfo* Type = FindContractType(*Contract, Target);
	const FQuorvelAssetInfo* Policy = FindPolicy(*Contract, Target);
	// A host without a policy is refused, as is one whose policy is not both public and editable.
	if (Policy == nullptr || !Policy->bPublic || !Policy->bEditable)
	{
		return Fail(OutError, Messages::HostNotEditable);
	}
	const FQuorvelAssetFieldIndex Fields(Policy);
	const FValidationContext Context{*Patch, Target, Implementation, Type, *Policy, Fields};
	TSet<FName> SeenFunctions;
	for (const FQuorvelFunctionReplacement& Entry : Patch->Functions)
	{
		if (!ValidateFunction(Context, Entry, SeenFunctions, OutError))
		{
			return false;
		}
	}
	TArray<FString> SeenDefaults;
	for (const FQuorvelDefaultReplacement& Entry : Patch->Defaults)
	{
		if (!ValidateDefault(Context, Entry, SeenDefaults, OutError))
		{
			return false;
		}
	}
	return true;
}
