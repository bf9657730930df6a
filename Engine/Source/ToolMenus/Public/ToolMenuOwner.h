#pragma once

#include "CoreMinimal.h"

// Who registered a menu entry or section: an object by pointer, or a name.
struct FToolMenuOwner
{
	FToolMenuOwner() = default;
	FToolMenuOwner(const void* InPointer) : Pointer(InPointer) {}
	FToolMenuOwner(FName InName) : Name(InName) {}
	FToolMenuOwner(const TCHAR* InName) : Name(InName) {}

	bool IsSet() const { return Pointer != nullptr || !Name.IsNone(); }
	bool operator==(const FToolMenuOwner& Other) const { return Pointer == Other.Pointer && Name == Other.Name; }
	bool operator!=(const FToolMenuOwner& Other) const { return !(*this == Other); }

	const void* Pointer = nullptr;
	FName Name;
};

// Everything registered while the scope is open belongs to its owner; scopes nest.
class TOOLMENUS_API FToolMenuOwnerScoped
{
public:
	explicit FToolMenuOwnerScoped(const FToolMenuOwner& InOwner);
	~FToolMenuOwnerScoped();
	FToolMenuOwnerScoped(const FToolMenuOwnerScoped&) = delete;
	FToolMenuOwnerScoped& operator=(const FToolMenuOwnerScoped&) = delete;
	FToolMenuOwner GetOwner() const { return Owner; }

	// The innermost open scope's owner, or none.
	static FToolMenuOwner CurrentOwner();

private:
	FToolMenuOwner Owner;
};
