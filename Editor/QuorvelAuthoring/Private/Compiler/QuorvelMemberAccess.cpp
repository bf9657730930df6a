/*
 * Decides which properties, functions and events a Blueprint may use, and rejects the other
 * actions in the editor's Blueprint action menus. IsBlueprintActionRejected turns a menu action
 * into a function, property or event and asks the matching Can method. Those resolve skeleton
 * classes first, let the Mod's own classes through, then consult level policies and the contract's
 * published records, and use native flags only where no record decides. Protection is tested last,
 * against the class of the asking Blueprint. Nothing is cached here: the active Mod and the
 * contract are fetched for the action being judged.
 */
#include "Compiler/QuorvelMemberAccess.h"
#include "Compiler/QuorvelAssetReferences.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "BlueprintActionFilter.h"
#include "BlueprintNodeSpawner.h"
#include "EdGraph/EdGraphPin.h"
#include "Engine/Blueprint.h"
#include "K2Node_Event.h"
#include "K2Node_Variable.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "QuorvelAuthoringBases.h"
#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelNames.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

namespace
{
	bool StartsWithText(const FString& Text, const FString& Prefix)
	{
		return Text.StartsWith(Prefix, ESearchCase::IgnoreCase);
	}

	// ModRoot is the bare plugin name here: "MyMod" becomes "/MyMod/". The slashes keep "/MyMod2/"
	// from matching.
	FString ModPrefix(const FString& ModRoot)
	{
		return TEXT("/") + ModRoot + TEXT("/");
	}

	// An empty ModRoot matches no class, so without an active Mod nothing is treated as the Mod's
	// own.
	bool IsModClass(const UClass* Class, const FString& ModRoot)
	{
		return Class != nullptr && !ModRoot.IsEmpty() && StartsWithText(Class->GetPathName(), ModPrefix(ModRoot));
	}

	FString PackageNameOf(const UObject* Object)
	{
		return Object != nullptr ? Object->GetOutermost()->GetName() : FString();
	}

	// The class a Blueprint's members are judged from: its generated class, else its parent.
	const UClass* BlueprintClass(const UBlueprint* Blueprint)
	{
		if (Blueprint == nullptr)
		{
			return nullptr;
		}
		// Before the first compile there is no generated class, and the parent is the closest
		// class to judge from.
		const UClass* Class = Blueprint->GeneratedClass != nullptr ? Blueprint->GeneratedClass.Get() : Blueprint->ParentClass.Get();
		return QuorvelCompiler::ResolveGeneratedClass(Class);
	}

	// A protected member is usable only from a Blueprint whose class derives from its owner.
	bool PassesProtection(bool bProtected, const UBlueprint* Blueprint, const UClass* Owner)
	{
		if (!bProtected)
		{
			return true;
		}
		// Without a Blueprint there is no class to derive from the owner, so a protected member is
		// refused.
		const UClass* Class = BlueprintClass(Blueprint);
		return Class != nullptr && Class->IsChildOf(Owner);
	}

	// Owner must already be resolved by the caller, since it is compared by pointer with a
	// resolved class.
	bool IsLevelBlueprintOf(const UBlueprint* Blueprint, const UClass* Owner)
	{
		return Blueprint != nullptr && Blueprint->BlueprintType == BPTYPE_LevelScript && Blueprint->GeneratedClass != nullptr
			&& QuorvelCompiler::ResolveGeneratedClass(Blueprint->GeneratedClass) == Owner;
	}

	// Null when the package has no policy; callers then go on to their other rules instead of
	// refusing.
	const FQuorvelAssetInfo* FindPolicy(const UQuorvelContract& Contract, const FString& PackageName)
	{
		return Contract.AssetPolicies.FindByPredicate([&](const FQuorvelAssetInfo& Policy) { return Policy.PackagePath.Equals(PackageName, ESearchCase::IgnoreCase); });
	}

	struct FDeniedFunction
	{
		const TCHAR* Class;
		const TCHAR* Function;
	};
	// Matched by class and function name, ignoring case, and only for owners in the package
	// "/Script/Engine". An entry for a class of another package would have no effect.
	constexpr FDeniedFunction DeniedFunctions[] = {
		{TEXT("KismetSystemLibrary"), TEXT("ExecuteConsoleCommand")},
		{TEXT("KismetSystemLibrary"), TEXT("LaunchURL")},
		{TEXT("KismetSystemLibrary"), TEXT("CanLaunchURL")},
		{TEXT("KismetSystemLibrary"), TEXT("QuitGame")},
		{TEXT("KismetSystemLibrary"), TEXT("GetCommandLine")},
		{TEXT("KismetSystemLibrary"), TEXT("ParseCommandLine")},
		{TEXT("KismetSystemLibrary"), TEXT("GetProjectDirectory")},
		{TEXT("KismetSystemLibrary"), TEXT("GetProjectContentDirectory")},
		{TEXT("KismetSystemLibrary"), TEXT("GetProjectSavedDirectory")},
		{TEXT("KismetSystemLibrary"), TEXT("ConvertToAbsolutePath")},
		{TEXT("KismetRenderingLibrary"), TEXT("ExportRenderTarget")},
		{TEXT("KismetRenderingLibrary"), TEXT("ExportTexture2D")},
		{TEXT("KismetRenderingLibrary"), TEXT("ImportFileAsTexture2D")},
	};

	// The first record that Matches in the published types from Start upwards (each resolved).
	template <typename FMatch>
	const FQuorvelMemberInfo* FirstPublishedRecord(const UQuorvelContract& Contract, const UClass* Start, const FMatch& Matches)
	{
		// A published type without a match does not end the walk; its bases are still searched.
		// The record nearest to Start wins.
		for (const UClass* Current = QuorvelCompiler::ResolveGeneratedClass(Start); Current != nullptr;
			 Current = QuorvelCompiler::ResolveGeneratedClass(Current->GetSuperClass()))
		{
			if (const FQuorvelTypeInfo* Type = Contract.FindType(Current->GetPathName()))
			{
				if (const FQuorvelMemberInfo* Member = Type->Members.FindByPredicate(Matches))
				{
					return Member;
				}
			}
		}
		return nullptr;
	}

	// A Blueprint-callable function's decision without a published member record.
	bool IsNativelyUsable(const UFunction* Function, bool bParentCall)
	{
		// A parent call needs an event that Blueprints can implement; an ordinary call needs
		// either the callable or the pure flag.
		const bool bKind = bParentCall ? Function->HasAnyFunctionFlags(FUNC_BlueprintEvent)
									   : Function->HasAnyFunctionFlags(EFunctionFlags(FUNC_BlueprintCallable | FUNC_BlueprintPure));
		return bKind && !Function->HasAnyFunctionFlags(FUNC_Private);
	}
}

// The editor keeps a skeleton class beside the generated one, and contract paths and pointer
// comparisons need the latter. "SKEL_BP_Door_C" resolves to "BP_Door_C" of the same package.
const UClass* QuorvelCompiler::ResolveGeneratedClass(const UClass* Class)
{
	if (Class == nullptr || !StartsWithText(Class->GetName(), TEXT("SKEL_")))
	{
		return Class;
	}
	const UBlueprint* Blueprint = Cast<UBlueprint>(Class->ClassGeneratedBy);
	const UClass* Generated = Blueprint != nullptr ? Blueprint->GeneratedClass.Get() : nullptr;
	// Mid(5) drops "SKEL_". If package or name disagree, the class is returned as it came, so
	// callers get null only for null.
	if (Generated == nullptr || Generated->GetOutermost() != Class->GetOutermost() || !Generated->GetName().Equals(Class->GetName().Mid(5), ESearchCase::IgnoreCase))
	{
		return Class;
	}
	return Generated;
}

// Finds the nearest published ancestor, the class itself included. Unlike a member search it stops
// at the first type, whatever members that type has.
const FQuorvelTypeInfo* QuorvelCompiler::FindPublishedType(const UQuorvelContract& Contract, const UClass* Class)
{
	for (const UClass* Current = ResolveGeneratedClass(Class); Current != nullptr; Current = ResolveGeneratedClass(Current->GetSuperClass()))
	{
		if (const FQuorvelTypeInfo* Type = Contract.FindType(Current->GetPathName()))
		{
			return Type;
		}
	}
	return nullptr;
}

// A context that does not derive from the owner is ignored and the owner takes its place. Null
// only when the owner is null.
const UClass* QuorvelCompiler::MemberContextClass(const UClass* Context, const UClass* Owner)
{
	const UClass* ResolvedOwner = ResolveGeneratedClass(Owner);
	const UClass* Resolved = ResolveGeneratedClass(Context);
	return Resolved != nullptr && ResolvedOwner != nullptr && Resolved->IsChildOf(ResolvedOwner) ? Resolved : ResolvedOwner;
}

const FQuorvelMemberInfo* QuorvelCompiler::FindPublishedMember(const UQuorvelContract& Contract, const UClass* Context, const UClass* Owner, FName Name, EQuorvelMemberKind Kind)
{
	const UClass* ResolvedOwner = ResolveGeneratedClass(Owner);
	const UClass* Start = MemberContextClass(Context, Owner);
	// The classes that may declare the member as seen from the context: the context up to Owner.
	TArray<FString, TInlineAllocator<8>> Declarers;
	for (const UClass* Current = Start; Current != nullptr; Current = ResolveGeneratedClass(Current->GetSuperClass()))
	{
		Declarers.Add(Current->GetPathName());
		// Stopping at the owner keeps out a same-named member declared further up. With C deriving
		// from B and B from A, context C and owner B give C and B, so a record declared by A is
		// refused.
		if (Current == ResolvedOwner)
		{
			break;
		}
	}
	// A record without a declaring class is accepted on name and kind alone.
	const auto IsRecordOfMember = [&](const FQuorvelMemberInfo& Record) {
		return Record.Name == Name && Record.Kind == Kind
			&& (Record.DeclaringClass.IsEmpty()
				|| Declarers.ContainsByPredicate([&Record](const FString& Path) { return Path.Equals(Record.DeclaringClass, ESearchCase::IgnoreCase); }));
	};
	return FirstPublishedRecord(Contract, Start, IsRecordOfMember);
}

bool QuorvelCompiler::IsEngineClassAvailable(const UQuorvelContract& Contract, const UClass* Class)
{
	if (Class == nullptr)
	{
		return false;
	}
	const FString Package = PackageNameOf(Class);
	// Either the whole script package is allowed or the single class is permitted.
	return QuorvelAssetPolicy::ContainsIgnoringCase(Contract.AllowedScriptPackages, Package) || QuorvelAuthoringBases::IsEngineClassPermitted(Contract, Class);
}

bool QuorvelCompiler::IsDeniedEngineFunction(const UFunction* Function)
{
	const UClass* Owner = Function != nullptr ? Function->GetOwnerClass() : nullptr;
	if (Owner == nullptr || !PackageNameOf(Owner).Equals(TEXT("/Script/Engine"), ESearchCase::IgnoreCase))
	{
		return false;
	}
	const FString ClassName = Owner->GetName();
	const FString FunctionName = Function->GetName();
	for (const FDeniedFunction& Denied : DeniedFunctions)
	{
		if (ClassName.Equals(Denied.Class, ESearchCase::IgnoreCase) && FunctionName.Equals(Denied.Function, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

bool QuorvelCompiler::CanAccessModProperty(const UBlueprint* Blueprint, const FString& ModRoot, const UQuorvelContract& Contract, const FProperty* Property,
	const UClass* ContextClass, bool bWrite)
{
	if (Property == nullptr)
	{
		return false;
	}
	const UClass* Owner = ResolveGeneratedClass(Property->GetOwnerClass());
	// A property that no class owns, such as a struct's member, is outside these class rules, and
	// the Mod's own properties are open to it.
	if (Owner == nullptr || IsModClass(Owner, ModRoot))
	{
		return true;
	}
	// A level's script class is judged by the asset policy of its default object, which settles
	// the answer without a published record.
	if (IsLevelBlueprintOf(Blueprint, Owner))
	{
		const UObject* Defaults = Blueprint->GeneratedClass->GetDefaultObject();
		return bWrite ? QuorvelAssetPolicy::CanEdit(Contract, Defaults, Property, FString()) : QuorvelAssetPolicy::CanRead(Contract, Defaults, Property, FString());
	}
	// The context matters because a derived class may publish its own record for an inherited
	// property.
	const FQuorvelMemberInfo* Member = FindPublishedMember(Contract, ContextClass, Owner, Property->GetFName(), EQuorvelMemberKind::Property);

	bool bAllowed = false;
	if (Member != nullptr)
	{
		bAllowed = bWrite ? Member->bWritable : Member->bReadable;
	}
	else
	{
		// An unrecorded property falls back to its native flags, but only if its owner is known
		// through the contract, an allowed engine class or a public asset. Functions are stricter:
		// there a published type without a record refuses.
		const bool bKnown = Contract.FindType(Owner->GetPathName()) != nullptr || IsEngineClassAvailable(Contract, Owner)
			|| IsPublicAssetPath(Contract, PackageNameOf(Owner));
		// A private C++ property stays closed unless its metadata carries AllowPrivateAccess.
		const bool bPrivateClosed = Property->HasAnyPropertyFlags(CPF_NativeAccessSpecifierPrivate) && !Property->GetBoolMetaData(TEXT("AllowPrivateAccess"));
		bAllowed = bKnown && Property->HasAnyPropertyFlags(CPF_BlueprintVisible) && !(bWrite && Property->HasAnyPropertyFlags(CPF_BlueprintReadOnly))
			&& !bPrivateClosed;
	}
	// A record's access level replaces the native specifier, so it can open or close a member to
	// derived Blueprints only.
	const bool bProtected = Member != nullptr ? Member->Access == EQuorvelAccess::Protected : Property->HasAnyPropertyFlags(CPF_NativeAccessSpecifierProtected);
	return bAllowed && PassesProtection(bProtected, Blueprint, Owner);
}

bool QuorvelCompiler::CanCallModFunction(const UBlueprint* Blueprint, const FString& ModRoot, const UQuorvelContract& Contract, const UFunction* Function,
	const UClass* ContextClass, bool bParentCall)
{
	// Tested before all the allowing branches, so neither a Mod class nor a published record can
	// reopen a denied function.
	if (Function == nullptr || IsDeniedEngineFunction(Function))
	{
		return false;
	}
	const UClass* Owner = ResolveGeneratedClass(Function->GetOwnerClass());
	// Looks the function up again on the resolved owner, as the given one may belong to a skeleton
	// class. It is refused if the owner no longer has it or merely inherits it.
	const UFunction* Seen = Owner != nullptr ? Owner->FindFunctionByName(Function->GetFName()) : nullptr;
	if (Seen == nullptr || ResolveGeneratedClass(Seen->GetOwnerClass()) != Owner)
	{
		return false;
	}
	if (IsModClass(Owner, ModRoot))
	{
		return true;
	}
	if (IsLevelBlueprintOf(Blueprint, Owner))
	{
		// Without a policy for the level's package the general rules below decide.
		if (const FQuorvelAssetInfo* Policy = FindPolicy(Contract, PackageNameOf(Blueprint)))
		{
			// For a level Blueprint "Town" and a function "OpenGate" the path is
			// "$LevelScript.Town.$Graph.OpenGate". A parent call needs the field to be editable, a
			// plain call only readable.
			const FString Path = TEXT("$LevelScript.") + Blueprint->GetName() + TEXT(".$Graph.") + Seen->GetName();
			return bParentCall ? QuorvelAssetPolicy::IsFieldEditable(Policy, Path) : QuorvelAssetPolicy::CanReadField(Policy, Path);
		}
	}
	if (Owner == UQuorvelNames::StaticClass() && Seen->HasMetaData(TEXT("QuorvelAPI")))
	{
		return true;
	}
	const FString OwnerPath = Owner->GetPathName();
	// Function libraries outside the engine's packages are judged by their own record first,
	// without looking at their bases or at bParentCall.
	if (Owner->IsChildOf(UBlueprintFunctionLibrary::StaticClass()) && !StartsWithText(PackageNameOf(Owner), TEXT("/Script/Engine")))
	{
		const FQuorvelTypeInfo* Library = Contract.FindType(OwnerPath);
		const FQuorvelMemberInfo* Member = Library != nullptr ? Library->Members.FindByPredicate([&](const FQuorvelMemberInfo& Record) {
			return Record.Kind == EQuorvelMemberKind::Function && Record.Name == Seen->GetFName();
		}) : nullptr;
		if (Member != nullptr)
		{
			return Member->bCallable && (Member->DeclaringClass.IsEmpty() || Member->DeclaringClass.Equals(OwnerPath, ESearchCase::IgnoreCase));
		}
		// Only a library that is neither published nor a public asset is left to the engine
		// library rule; the others go on to the general rule.
		if (Library == nullptr && !IsPublicAssetPath(Contract, PackageNameOf(Owner)))
		{
			return QuorvelAuthoringBases::IsEngineLibraryFunctionPermitted(Contract, Seen);
		}
	}
	const FQuorvelTypeInfo* Type = FindPublishedType(Contract, MemberContextClass(ContextClass, Owner));
	const FQuorvelMemberInfo* Member = FindPublishedMember(Contract, ContextClass, Owner, Seen->GetFName(), EQuorvelMemberKind::Function);

	bool bAllowed = false;
	if (Member != nullptr)
	{
		// Calling the parent is part of overriding, so it follows bOverridable instead of
		// bCallable.
		bAllowed = bParentCall ? Member->bOverridable : Member->bCallable;
	}
	else
	{
		// Once a type in the context's chain is published, its records are the full list: a
		// function without one is refused even if its native flags would allow it.
		bAllowed = Type == nullptr && IsEngineClassAvailable(Contract, Owner) && IsNativelyUsable(Seen, bParentCall);
	}
	const bool bProtected = Member != nullptr ? Member->Access == EQuorvelAccess::Protected
											  : Seen->HasAnyFunctionFlags(FUNC_Protected) || Seen->HasMetaData(TEXT("BlueprintProtected"));
	return bAllowed && PassesProtection(bProtected, Blueprint, Owner);
}

bool QuorvelCompiler::CanOverrideModFunction(const UBlueprint* Blueprint, const FString& ModRoot, const UQuorvelContract& Contract, const UFunction* Function,
	EQuorvelBlueprintRole Role)
{
	const bool bHostBlueprint = Role == EQuorvelBlueprintRole::HostOverride;
	if (Blueprint == nullptr || Blueprint->ParentClass == nullptr || Function == nullptr)
	{
		return false;
	}
	const UClass* Parent = ResolveGeneratedClass(Blueprint->ParentClass);
	// Searching from the parent finds the nearest declaration, so an event that a Mod ancestor
	// already overrides counts as the Mod's own.
	const UFunction* Seen = Parent->FindFunctionByName(Function->GetFName());
	Seen = Seen != nullptr ? Seen : Function;
	if (!bHostBlueprint && IsModClass(Seen->GetOwnerClass(), ModRoot))
	{
		return true;
	}
	// Climbs to the first base outside the Mod. For BP_Child on BP_Base on AActor, with both
	// Blueprints in the Mod, Parent becomes AActor.
	while (Parent != nullptr && IsModClass(Parent, ModRoot))
	{
		Parent = ResolveGeneratedClass(Parent->GetSuperClass());
	}
	// A host Blueprint is judged by its own published class, a Mod Blueprint by the outside base
	// it extends.
	const UClass* Target = bHostBlueprint ? ResolveGeneratedClass(Blueprint->GeneratedClass) : Parent;
	const FQuorvelTypeInfo* Type = FindPublishedType(Contract, Target);
	const FQuorvelMemberInfo* Member = FirstPublishedRecord(Contract, Target, [Seen](const FQuorvelMemberInfo& Record) {
		return Record.Name == Seen->GetFName() && Record.Kind == EQuorvelMemberKind::Function;
	});

	const FString PolicyPackage = bHostBlueprint ? PackageNameOf(Blueprint) : PackageNameOf(Parent);
	// A public, overridable event in the policy allows the override before the member record is
	// asked. A policy without such an event refuses nothing by itself.
	if (const FQuorvelAssetInfo* Policy = PolicyPackage.IsEmpty() ? nullptr : FindPolicy(Contract, PolicyPackage))
	{
		for (const FQuorvelEventInfo& Event : Policy->Events)
		{
			if (Event.FunctionName == Seen->GetFName() && Event.bPublic && Event.bOverridable)
			{
				return true;
			}
		}
	}
	if (Member != nullptr)
	{
		return Member->bOverridable;
	}
	// The fallback to native flags is for Mod Blueprints only, and only where no ancestor is
	// published. A host override without policy or record is refused.
	if (!bHostBlueprint && Type == nullptr && Parent != nullptr && QuorvelAuthoringBases::IsPermitted(Contract, Parent->GetPathName()))
	{
		const UClass* Owner = Seen->GetOwnerClass();
		// Besides Blueprint events this admits functions written in a Blueprint class, which are
		// not native and have a generating asset.
		const bool bOverridable = Seen->HasAnyFunctionFlags(FUNC_BlueprintEvent)
			|| (!Seen->HasAnyFunctionFlags(FUNC_Native) && Owner != nullptr && Owner->ClassGeneratedBy != nullptr);
		return bOverridable && !Seen->HasAnyFunctionFlags(EFunctionFlags(FUNC_Final | FUNC_Static | FUNC_Private));
	}
	return false;
}

// True hides the action. With several Blueprints in the context, a single refusal is enough.
bool QuorvelCompiler::IsBlueprintActionRejected(const FBlueprintActionFilter& Filter, FBlueprintActionInfo& Action)
{
	const UClass* NodeClass = Action.GetNodeClass();
	const FString ModRoot = UQuorvelExportSettings::GetActiveModPlugin();
	// An event action is a spawner of an event node; its function is the event it implements.
	if (NodeClass != nullptr && NodeClass->IsChildOf(UK2Node_Event::StaticClass()))
	{
		const UFunction* Event = Action.GetAssociatedFunction();
		// An event node without a function behind it overrides nothing, so there is nothing to
		// judge.
		if (Event == nullptr)
		{
			return false;
		}
		for (const UBlueprint* Blueprint : Filter.Context.Blueprints)
		{
			if (Blueprint == nullptr)
			{
				return true;
			}
			// Overrides in Blueprints outside the active Mod are not restricted here.
			if (ModRoot.IsEmpty() || !StartsWithText(PackageNameOf(Blueprint), ModPrefix(ModRoot)))
			{
				continue;
			}
			// Loaded only once a Mod Blueprint is met; events for other Blueprints are offered
			// even when there is no contract.
			const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
			if (Contract == nullptr || !CanOverrideModFunction(Blueprint, ModRoot, *Contract, Event, EQuorvelBlueprintRole::ModOwned))
			{
				return true;
			}
		}
		return false;
	}

	const UFunction* Function = Action.GetAssociatedFunction();
	const FProperty* Property = Function == nullptr ? Action.GetAssociatedProperty() : nullptr;
	// Actions tied to neither a function nor a property are left alone.
	if (Function == nullptr && Property == nullptr)
	{
		return false;
	}
	const UClass* Owner = Function != nullptr ? Function->GetOwnerClass() : Property->GetOwnerClass();
	const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	// Without a contract nothing can be shown to be permitted, so the action is rejected.
	if (Contract == nullptr)
	{
		return true;
	}
	const bool bWrite = NodeClass != nullptr && NodeClass->IsChildOf(UK2Node_VariableSet::StaticClass());
	const auto Check = [&](const UBlueprint* Blueprint, const UClass* Context) {
		return Function != nullptr ? CanCallModFunction(Blueprint, ModRoot, *Contract, Function, Context, false)
								   : CanAccessModProperty(Blueprint, ModRoot, *Contract, Property, Context, bWrite);
	};
	for (const UBlueprint* Blueprint : Filter.Context.Blueprints)
	{
		bool bPinApplied = false;
		for (const UEdGraphPin* Pin : Filter.Context.Pins)
		{
			// Only an output pin that carries an object of the owner's class can serve as the
			// target. Its class is the context, which may have a narrower record than the owner.
			const UClass* PinClass = Pin != nullptr && Pin->Direction == EGPD_Output ? Cast<UClass>(Pin->PinType.PinSubCategoryObject.Get()) : nullptr;
			if (PinClass == nullptr || Owner == nullptr || !PinClass->IsChildOf(Owner))
			{
				continue;
			}
			bPinApplied = true;
			if (!Check(Blueprint, PinClass))
			{
				return true;
			}
		}
		// With no fitting pin the member is reached through the Blueprint itself if its class
		// derives from the owner, otherwise through the owner.
		if (!bPinApplied)
		{
			const UClass* Generated = Blueprint != nullptr ? Blueprint->GeneratedClass.Get() : nullptr;
			const UClass* Context = Generated != nullptr && Owner != nullptr && Generated->IsChildOf(Owner) ? Generated : Owner;
			if (!Check(Blueprint, Context))
			{
				return true;
			}
		}
	}
	// The loop above does nothing without Blueprints, so the member is checked once on its owner;
	// protected members fail this check unless the owner is the Mod's.
	if (Filter.Context.Blueprints.IsEmpty() && !Check(nullptr, Owner))
	{
		return true;
	}
	return false;
}
