/*
 * Works out what a published class may expose by narrowing in stages: reflection flags set the
 * ceiling, the rule's requests choose within it, and the published records of superclasses can
 * only lower the result. CompileTypeRule checks the class, fills the type-level record, and then
 * has CompileMemberDecisions build and sort one record per member. RestrictByAncestor edits those
 * finished records, so it has to run last.
 */
#include "Policy/QuorvelTypeRules.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "Algo/Sort.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "QuorvelContract.h"
#include "QuorvelPropertyText.h"
#include "QuorvelTypes.h"
#include "UObject/UnrealType.h"

namespace
{
	// CLASS_NewerVersionExists marks a class object that a recompile has replaced; a pointer to it
	// can still be live while it describes old members.
	constexpr EClassFlags StaleClassFlags = EClassFlags(CLASS_Deprecated | CLASS_NewerVersionExists);
	constexpr EFunctionFlags DelegateSignatureFlags = EFunctionFlags(FUNC_Delegate | FUNC_MulticastDelegate);

	// The rule's first request for each member name, per kind (names compare without case).
	struct FRequests
	{
		explicit FRequests(const FQuorvelClassRule& Rule)
		{
			for (const FQuorvelMemberOverride& Request : Rule.Members)
			{
				TMap<FName, const FQuorvelMemberOverride*>& Map = Request.Kind == EQuorvelMemberKind::Function ? Functions : Properties;
				if (!Map.Contains(Request.Name))
				{
					// Stores pointers into Rule.Members, so that array must not change while the
					// index is in use. A later request of the same name and kind is dropped, not
					// merged: Call Allow followed by Call Deny leaves Allow.
					Map.Add(Request.Name, &Request);
				}
			}
		}
		const FQuorvelMemberOverride* Find(FName Name, EQuorvelMemberKind Kind) const
		{
			const TMap<FName, const FQuorvelMemberOverride*>& Map = Kind == EQuorvelMemberKind::Function ? Functions : Properties;
			const FQuorvelMemberOverride* const* Found = Map.Find(Name);
			return Found != nullptr ? *Found : nullptr;
		}
		TMap<FName, const FQuorvelMemberOverride*> Functions;
		TMap<FName, const FQuorvelMemberOverride*> Properties;
	};

	// Follow grants only when the rule follows the engine's Blueprint access.
	bool Grants(EQuorvelDecision Decision, bool bFollowBlueprintAccess)
	{
		// Follow with the flag off yields false, which is how an allowlist rule keeps unlisted
		// members closed.
		return Decision == EQuorvelDecision::Allow || (Decision == EQuorvelDecision::Follow && bFollowBlueprintAccess);
	}

	// Derives two native ceilings from the function's flags, callable and overridable, and then
	// applies the request to each. With no request under a rule that follows Blueprint access, a
	// public BlueprintCallable event ends up callable but not overridable.
	FQuorvelMemberInfo CompileFunction(UClass* Class, const UFunction* Function, const FQuorvelClassRule& Rule, const FRequests& Requests)
	{
		FQuorvelMemberInfo Member;
		Member.Name = Function->GetFName();
		Member.Kind = EQuorvelMemberKind::Function;
		if (Function->HasAnyFunctionFlags(FUNC_Private))
		{
			Member.Access = EQuorvelAccess::Private;
		}
		else if (Function->HasAnyFunctionFlags(FUNC_Protected) || Function->HasMetaData(TEXT("BlueprintProtected")))
		{
			Member.Access = EQuorvelAccess::Protected;
		}
		else
		{
			Member.Access = EQuorvelAccess::Public;
		}
		const UClass* Owner = Function->GetOwnerClass();
		// Names the class that declares the function, not the one being compiled, so an inherited
		// member gets the same key here as in the ancestor's record that RestrictByAncestor looks
		// up.
		Member.DeclaringClass = (Owner != nullptr ? Owner : Class)->GetPathName();
		Member.Signature = FunctionSignatureText(Function);

		const FQuorvelMemberOverride* Request = Requests.Find(Member.Name, EQuorvelMemberKind::Function);
		const bool bPrivate = Member.Access == EQuorvelAccess::Private;
		const bool bNativeCallable = Function->HasAnyFunctionFlags(EFunctionFlags(FUNC_BlueprintCallable | FUNC_BlueprintPure)) && !bPrivate;
		// ClassGeneratedBy is set on classes built from an asset such as a Blueprint, so a
		// non-native function there counts as overridable even without FUNC_BlueprintEvent.
		const bool bScriptOfBlueprint = !Function->HasAnyFunctionFlags(FUNC_Native) && Owner != nullptr && Owner->ClassGeneratedBy != nullptr;
		const bool bNativeOverridable = (Function->HasAnyFunctionFlags(FUNC_BlueprintEvent) || bScriptOfBlueprint)
			&& !Function->HasAnyFunctionFlags(EFunctionFlags(FUNC_Static | FUNC_Final)) && !bPrivate;

		const EQuorvelDecision Call = Request != nullptr ? Request->Call : EQuorvelDecision::Follow;
		// Denying the call also closes the override of a natively callable function, since the
		// override test below needs bCallable. With Call Deny and Override Allow, a
		// BlueprintCallable event gets neither, while an event that is not callable stays
		// overridable.
		Member.bCallable = bNativeCallable && Grants(Call, Rule.bFollowBlueprintAccess);
		// An absent request counts as Deny: following Blueprint access never grants an override.
		Member.bOverridable = bNativeOverridable && Request != nullptr && Request->Override == EQuorvelDecision::Allow
			&& (!bNativeCallable || Member.bCallable);

		const TCHAR* Default = Rule.bFollowBlueprintAccess ? QuorvelCompiler::FollowedAccessReason : QuorvelCompiler::AllowlistReason;
		// One reason is kept, and the first match wins: when both an override and a call are
		// requested but impossible, the rewrite text is reported. A refusal that comes from the
		// rule itself gets the default text.
		if (bPrivate)
		{
			Member.Reason = QuorvelCompiler::PrivateAccessReason;
		}
		else if (Request != nullptr && Request->Override == EQuorvelDecision::Allow && !bNativeOverridable)
		{
			Member.Reason = QuorvelCompiler::RewriteDeniedReason;
		}
		else if (Request != nullptr && Request->Call == EQuorvelDecision::Allow && !bNativeCallable)
		{
			Member.Reason = QuorvelCompiler::CallDeniedReason;
		}
		else
		{
			Member.Reason = Default;
		}
		return Member;
	}

	FQuorvelMemberInfo CompileProperty(UClass* Class, const FProperty* Property, const FQuorvelClassRule& Rule, const FRequests& Requests)
	{
		FQuorvelMemberInfo Member;
		Member.Name = Property->GetFName();
		Member.Kind = EQuorvelMemberKind::Property;
		if (Property->HasAnyPropertyFlags(CPF_NativeAccessSpecifierPrivate) || Property->GetBoolMetaData(TEXT("Private")))
		{
			Member.Access = EQuorvelAccess::Private;
		}
		else if (Property->HasAnyPropertyFlags(CPF_NativeAccessSpecifierProtected))
		{
			Member.Access = EQuorvelAccess::Protected;
		}
		else
		{
			Member.Access = EQuorvelAccess::Public;
		}
		const UClass* Owner = Property->GetOwnerClass();
		Member.DeclaringClass = (Owner != nullptr ? Owner : Class)->GetPathName();
		Member.Signature = PropertyTypeText(Property);

		const FQuorvelMemberOverride* Request = Requests.Find(Member.Name, EQuorvelMemberKind::Property);
		const bool bPrivate = Member.Access == EQuorvelAccess::Private;
		const bool bNativeReadable = Property->HasAnyPropertyFlags(CPF_BlueprintVisible) && !bPrivate;
		// CPF_BlueprintReadOnly removes only writing; the property can still be readable.
		const bool bNativeWritable = bNativeReadable && !Property->HasAnyPropertyFlags(CPF_BlueprintReadOnly);
		const EQuorvelDecision Read = Request != nullptr ? Request->Read : EQuorvelDecision::Follow;
		const EQuorvelDecision Write = Request != nullptr ? Request->Write : EQuorvelDecision::Follow;
		Member.bReadable = bNativeReadable && Grants(Read, Rule.bFollowBlueprintAccess);
		// Writing depends on the final read decision, so Read Deny with Write Allow gives neither.
		Member.bWritable = Member.bReadable && bNativeWritable && Grants(Write, Rule.bFollowBlueprintAccess);
		Member.Reason = bPrivate ? QuorvelCompiler::PrivateAccessReason : QuorvelCompiler::PropertyReason;
		return Member;
	}

	// The member records of one published type, by kind, declaring class and name (without case).
	FString MemberKey(const FQuorvelMemberInfo& Member)
	{
		// The kind keeps a function and a property of the same name apart, and the declaring class
		// makes two records match only when they describe the same declaration.
		return FString::Printf(TEXT("%d|%s|%s"), static_cast<int32>(Member.Kind), *Member.DeclaringClass.ToLower(), *Member.Name.ToString().ToLower());
	}

	// Each published ancestor takes away what its own record of the same member does not grant.
	void RestrictByAncestor(TArray<FQuorvelMemberInfo>& Members, const FQuorvelTypeInfo& Ancestor)
	{
		// Points into Ancestor.Members, which must stay unchanged during the call; of records with
		// equal keys the first is used.
		TMap<FString, const FQuorvelMemberInfo*> Published;
		Published.Reserve(Ancestor.Members.Num());
		for (const FQuorvelMemberInfo& Record : Ancestor.Members)
		{
			const FString Key = MemberKey(Record);
			if (!Published.Contains(Key))
			{
				Published.Add(Key, &Record);
			}
		}
		for (FQuorvelMemberInfo& Member : Members)
		{
			const FQuorvelMemberInfo* const* Found = Published.Find(MemberKey(Member));
			if (Found == nullptr)
			{
				// The ancestor has no record of this member, for instance because it is declared
				// further down, so its flags stay as they are.
				continue;
			}
			const FQuorvelMemberInfo& Parent = **Found;
			// Each flag is ANDed and can only go from true to false, so the order in which
			// ancestors are applied does not affect the result.
			Member.bCallable = Member.bCallable && Parent.bCallable;
			Member.bReadable = Member.bReadable && Parent.bReadable;
			Member.bWritable = Member.bWritable && Parent.bWritable;
			Member.bOverridable = Member.bOverridable && Parent.bOverridable;
			if (Member.Kind == EQuorvelMemberKind::Property)
			{
				Member.bPublicAllowedByParent = Member.bPublicAllowedByParent && Parent.bReadable;
				Member.bEditableAllowedByParent = Member.bEditableAllowedByParent && Parent.bWritable;
			}
			else
			{
				// Either kind of access in the parent keeps a function public, but editing needs
				// the override. A parent record that is callable and not overridable leaves the
				// first flag alone and clears the second.
				Member.bPublicAllowedByParent = Member.bPublicAllowedByParent && (Parent.bCallable || Parent.bOverridable);
				Member.bEditableAllowedByParent = Member.bEditableAllowedByParent && Parent.bOverridable;
			}
		}
	}
}

void QuorvelCompiler::CompileMemberDecisions(UClass* Class, const FQuorvelClassRule& Rule, TArray<FQuorvelMemberInfo>& Members)
{
	const FRequests Requests(Rule);
	ForEachFunction(Class, [&](const UFunction* Function) {
		// Delegate signatures are UFunction objects that describe a delegate's parameters, not
		// functions to call, so either flag excludes them.
		if (!Function->HasAnyFunctionFlags(DelegateSignatureFlags))
		{
			Members.Add(CompileFunction(Class, Function, Rule, Requests));
		}
	});
	// Walks from the class up through its supers, as ForEachFunction does; the stable sort relies
	// on that order for members of equal name.
	for (TFieldIterator<FProperty> It(Class, EFieldIteratorFlags::IncludeSuper, EFieldIteratorFlags::IncludeDeprecated); It; ++It)
	{
		Members.Add(CompileProperty(Class, *It, Rule, Requests));
	}
	// Stable: equal names keep their field order, nearest declaration first.
	Algo::StableSort(Members, [](const FQuorvelMemberInfo& A, const FQuorvelMemberInfo& B) {
		if (A.Kind != B.Kind)
		{
			return A.Kind == EQuorvelMemberKind::Function;
		}
		// Compares the text because FName's fast ordering follows internal indices, which are not
		// alphabetical and can differ between runs.
		return A.Name.ToString().Compare(B.Name.ToString(), ESearchCase::IgnoreCase) < 0;
	});
}

bool QuorvelCompiler::CompileTypeRule(UClass* Class, const FQuorvelClassRule& Rule, FQuorvelTypeInfo& OutType, FString& OutError)
{
	if (Class == nullptr || Rule.StableId.IsEmpty())
	{
		OutError = MissingClassOrStableId;
		return false;
	}
	const FString ClassPath = Rule.ClassPath.ToString();
	// Also catches a class that was renamed or moved while the rule kept its old path.
	if (Class->HasAnyClassFlags(StaleClassFlags) || !Class->GetPathName().Equals(ClassPath, ESearchCase::IgnoreCase))
	{
		OutError = StaleClassPath + ClassPath;
		return false;
	}

	// Clears members left from an earlier use of the record. The failures above leave OutType
	// untouched; the inheritance failure below leaves it partly filled.
	OutType = FQuorvelTypeInfo();
	OutType.StableId = Rule.StableId;
	OutType.ClassPath = Rule.ClassPath;
	OutType.SourceModId = TEXT("host");
	OutType.bAbstract = Class->HasAnyClassFlags(CLASS_Abstract);
	for (const UClass* Super = Class->GetSuperClass(); Super != nullptr; Super = Super->GetSuperClass())
	{
		// Nearest superclass first, so element 0 is the direct parent.
		OutType.Ancestors.Add(Super->GetPathName());
	}
	if (OutType.Ancestors.Num() > 0)
	{
		OutType.ParentClassPath = OutType.Ancestors[0];
	}

	if (Rule.bAllowInheritance && !FKismetEditorUtilities::CanCreateBlueprintOfClass(Class))
	{
		OutError = NotBlueprintable + ClassPath;
		return false;
	}
	OutType.bAllowInheritance = Rule.bAllowInheritance;
	// An abstract class loses instantiation silently, whereas impossible inheritance above is an
	// error.
	OutType.bAllowInstantiation = Rule.bAllowInstantiation && !OutType.bAbstract;
	OutType.bAllowDerivedQueries = Rule.bAllowDerivedQueries;
	OutType.bAllowInstanceExposure = Rule.bAllowInstanceExposure;
	OutType.bAllowModDescendants = Rule.bAllowModDescendants && OutType.bAllowInheritance;

	CompileMemberDecisions(Class, Rule, OutType.Members);

	if (const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract())
	{
		for (const UClass* Super = Class->GetSuperClass(); Super != nullptr; Super = Super->GetSuperClass())
		{
			// An unpublished superclass is skipped without ending the walk, so a published
			// grandparent still restricts the members.
			if (const FQuorvelTypeInfo* Published = Contract->FindType(Super->GetPathName()))
			{
				RestrictByAncestor(OutType.Members, *Published);
			}
		}
	}
	return true;
}
