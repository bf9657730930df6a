/*
 * Names a function or variable so that it can be found again later. The setters record one of
 * three kinds: a member of a given class, a member of the Blueprint's own class, or a local of a
 * named function. The Resolve methods then look the name up in the scope that kind implies,
 * returning null when there is none.
 */
#include "MemberReference.h"

#include "Templates/Casts.h"

void FMemberReference::SetExternalMember(FName InName, UClass* InParentClass, const FGuid& InGuid)
{
	MemberName = InName;
	MemberParent = InParentClass;
	MemberGuid = InGuid;
	bSelfContext = false;
	MemberScope.Empty();
}

void FMemberReference::SetLocalMember(FName InName, const FString& ScopeName, const FGuid& InGuid)
{
	MemberName = InName;
	MemberParent = nullptr;
	MemberGuid = InGuid;
	bSelfContext = false;
	MemberScope = ScopeName;
}

void FMemberReference::SetSelfMember(FName InName, const FGuid& InGuid)
{
	MemberName = InName;
	MemberParent = nullptr;
	MemberGuid = InGuid;
	bSelfContext = true;
	MemberScope.Empty();
}

void FMemberReference::SetFromField(const UFunction* Function, bool bIsConsideredSelfContext)
{
	MemberName = Function->GetFName();
	MemberParent = bIsConsideredSelfContext ? nullptr : Function->GetOwnerClass();
	bSelfContext = bIsConsideredSelfContext;
	if (bIsConsideredSelfContext)
	{
		// The owner is kept for resolution when the self scope is unknown.
		MemberParent = Function->GetOwnerClass();
	}
}

UClass* FMemberReference::GetMemberParentClass() const
{
	return Cast<UClass>(MemberParent);
}

// The caller's class wins for a self member; without one, the stored parent is used, which may be
// null.
UClass* FMemberReference::GetScope(UClass* SelfScope) const
{
	return bSelfContext && SelfScope ? SelfScope : GetMemberParentClass();
}

UFunction* FMemberReference::ResolveFunction(UClass* SelfScope) const
{
	UClass* Scope = GetScope(SelfScope);
	return Scope ? Scope->FindFunctionByName(MemberName) : nullptr;
}

FProperty* FMemberReference::ResolveProperty(UClass* SelfScope) const
{
	if (IsLocalScope())
	{
		// MemberScope holds the name of the function that owns the local, so that function is
		// found first and then searched.
		UFunction* Function = SelfScope ? SelfScope->FindFunctionByName(FName(*MemberScope)) : nullptr;
		return Function ? Function->FindPropertyByName(MemberName) : nullptr;
	}
	UClass* Scope = GetScope(SelfScope);
	return Scope ? Scope->FindPropertyByName(MemberName) : nullptr;
}
