#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

// Iterates every live object in slot order: an object made during the walk may or may not be
// seen; garbage objects are skipped.
class COREUOBJECT_API FRawObjectIterator
{
public:
	explicit FRawObjectIterator(bool bOnlyGCedObjects = false);
	explicit operator bool() const { return Object != nullptr; }
	UObject* operator*() const { return Object; }
	UObject* operator->() const { return Object; }
	FRawObjectIterator& operator++()
	{
		Advance();
		return *this;
	}

private:
	void Advance();
	int32 Index;
	UObject* Object;
};

// Every live object of class T (or of the given class, derived classes included); class default
// objects are skipped.
template <typename T>
class TObjectIterator
{
public:
	explicit TObjectIterator(EObjectFlags AdditionalExclusionFlags = RF_ClassDefaultObject, bool bIncludeDerivedClasses = true)
		: It(), Class(T::StaticClass()), ExclusionFlags(EObjectFlags(AdditionalExclusionFlags | RF_ClassDefaultObject)),
		  bDerived(bIncludeDerivedClasses)
	{
		Skip();
	}
	explicit operator bool() const { return static_cast<bool>(It); }
	bool operator!() const { return !It; }
	T* operator*() const { return static_cast<T*>(*It); }
	T* operator->() const { return static_cast<T*>(*It); }
	TObjectIterator& operator++()
	{
		++It;
		Skip();
		return *this;
	}

private:
	void Skip()
	{
		while (It && !Matches(*It))
		{
			++It;
		}
	}
	bool Matches(UObject* Object) const
	{
		if (Object->HasAnyFlags(ExclusionFlags) || Object->IsGarbage())
		{
			return false;
		}
		return bDerived ? Object->IsA(Class) : Object->GetClass() == Class;
	}
	FRawObjectIterator It;
	const UClass* Class;
	EObjectFlags ExclusionFlags;
	bool bDerived;
};
