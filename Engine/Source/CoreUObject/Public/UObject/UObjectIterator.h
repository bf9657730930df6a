#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

// Iterates every live object in slot order: an object made during the walk may or may not be
// seen; garbage objects are skipped. Given a class, only objects of it (or of classes derived
// from it) are visited, told by the object table without reading the other objects: when they
// are few, the table's lists by class give their slots as the walk begins, so an object made
// during such a walk is not seen, and one destroyed (or whose slot another object took) is not
// visited.
class COREUOBJECT_API FRawObjectIterator
{
public:
	explicit FRawObjectIterator(bool bOnlyGCedObjects = false);
	FRawObjectIterator(const UClass* InClass, bool bIncludeDerivedClasses);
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
	bool ClassMatches(const UClass* ObjectClass);
	int32 Index;
	UObject* Object;
	const UClass* Class = nullptr;
	bool bDerived = true;
	// The answer for the class tested last: objects of one class often follow each other.
	const UClass* LastClass = nullptr;
	bool bLastClassMatches = false;
	// The slots to visit, in slot order, when the lists by class gave them (bListed); Index is
	// then a place in this list.
	TArray<int32> ListedSlots;
	bool bListed = false;
};

// Every live object of class T (or of the given class, derived classes included); class default
// objects are skipped.
template <typename T>
class TObjectIterator
{
public:
	explicit TObjectIterator(EObjectFlags AdditionalExclusionFlags = RF_ClassDefaultObject, bool bIncludeDerivedClasses = true)
		: It(T::StaticClass(), bIncludeDerivedClasses), ExclusionFlags(EObjectFlags(AdditionalExclusionFlags | RF_ClassDefaultObject))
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
	// The raw iterator has tested the class.
	bool Matches(UObject* Object) const
	{
		return !Object->HasAnyFlags(ExclusionFlags) && !Object->IsGarbage();
	}
	FRawObjectIterator It;
	EObjectFlags ExclusionFlags;
};
