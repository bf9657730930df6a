#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtr.h"

// A dynamic delegate: an object (held weakly) and the name of a function on it. Calls go through
// the function call path (UObject::ProcessEvent) with a parameter block.
class COREUOBJECT_API FScriptDelegate
{
public:
	void BindUFunction(UObject* InObject, const FName& InFunctionName)
	{
		Object = InObject;
		FunctionName = InFunctionName;
	}
	void Unbind()
	{
		Object.Reset();
		FunctionName = NAME_None;
	}
	void Clear() { Unbind(); }
	// The object is alive and has the function.
	bool IsBound() const;
	bool IsBoundToObject(const void* InObject) const { return InObject && Object.Get(true) == InObject; }
	bool IsCompactable() const { return FunctionName.IsNone() || !Object.Get(true); }
	UObject* GetUObject() const { return Object.Get(); }
	UObject* GetUObjectEvenIfUnreachable() const { return Object.Get(true); }
	FName GetFunctionName() const { return FunctionName; }
	// Calls the function with the parameter block; a check fails when nothing is bound.
	void ProcessDelegate(void* Parameters) const;
	bool ExecuteIfBound(void* Parameters) const
	{
		if (!IsBound())
		{
			return false;
		}
		ProcessDelegate(Parameters);
		return true;
	}

	friend bool operator==(const FScriptDelegate& A, const FScriptDelegate& B) { return A.Object == B.Object && A.FunctionName == B.FunctionName; }
	friend bool operator!=(const FScriptDelegate& A, const FScriptDelegate& B) { return !(A == B); }

private:
	FWeakObjectPtr Object;
	FName FunctionName;
};

class COREUOBJECT_API FMulticastScriptDelegate
{
public:
	bool IsBound() const;
	bool Contains(const FScriptDelegate& Delegate) const { return InvocationList.Contains(Delegate); }
	bool Contains(const UObject* Object, FName FunctionName) const;
	void Add(const FScriptDelegate& Delegate);
	// Adds unless the same object and function are already bound.
	void AddUnique(const FScriptDelegate& Delegate);
	void Remove(const FScriptDelegate& Delegate) { InvocationList.Remove(Delegate); }
	void Remove(const UObject* Object, FName FunctionName);
	void RemoveAll(const UObject* Object);
	void Clear() { InvocationList.Empty(); }
	// Calls every bound function in binding order (on a copy, so handlers may change the list).
	void ProcessMulticastDelegate(void* Parameters) const;
	const TArray<FScriptDelegate>& GetInvocationList() const { return InvocationList; }

	friend bool operator==(const FMulticastScriptDelegate& A, const FMulticastScriptDelegate& B) { return A.InvocationList == B.InvocationList; }

	TArray<FScriptDelegate> InvocationList;
};

struct FScriptInterface
{
	FScriptInterface() = default;
	FScriptInterface(UObject* InObject, void* InInterface)
		: ObjectPointer(InObject), InterfacePointer(InInterface)
	{
	}
	UObject* GetObject() const { return ObjectPointer; }
	void* GetInterface() const { return InterfacePointer; }
	void SetObject(UObject* InObject) { ObjectPointer = InObject; }
	void SetInterface(void* InInterface) { InterfacePointer = InInterface; }
	friend bool operator==(const FScriptInterface& A, const FScriptInterface& B) { return A.ObjectPointer == B.ObjectPointer; }

	UObject* ObjectPointer = nullptr;
	void* InterfacePointer = nullptr;
};
