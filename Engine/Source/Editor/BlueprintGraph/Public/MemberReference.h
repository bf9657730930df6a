#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"
#include "MemberReference.generated.h"

// A function, event or variable that a node names: on self (the Blueprint's own class) or on an
// outside class. Resolution looks the name up on the parent class, or on the class in scope for a
// self member.
USTRUCT()
struct BLUEPRINTGRAPH_API FMemberReference
{
	GENERATED_BODY()

	UPROPERTY()
	TObjectPtr<UObject> MemberParent = nullptr;
	UPROPERTY()
	FName MemberName;
	UPROPERTY()
	FGuid MemberGuid;
	UPROPERTY()
	bool bSelfContext = false;
	// The function graph a local variable belongs to (empty for members of classes).
	UPROPERTY()
	FString MemberScope;

	void SetExternalMember(FName InName, UClass* InParentClass, const FGuid& InGuid = FGuid());
	void SetSelfMember(FName InName, const FGuid& InGuid = FGuid());
	// A local variable of the function graph named ScopeName.
	void SetLocalMember(FName InName, const FString& ScopeName, const FGuid& InGuid = FGuid());
	bool IsLocalScope() const { return !MemberScope.IsEmpty(); }
	// The member of Function's class, on self when SelfScope derives from that class.
	void SetFromField(const UFunction* Function, bool bIsConsideredSelfContext);

	FName GetMemberName() const { return MemberName; }
	bool IsSelfContext() const { return bSelfContext; }
	UClass* GetMemberParentClass() const;
	// The class to search: the parent class, or SelfScope for a self member.
	UClass* GetScope(UClass* SelfScope) const;

	UFunction* ResolveFunction(UClass* SelfScope) const;
	FProperty* ResolveProperty(UClass* SelfScope) const;
};
