/*
 * Stores one raw class pointer unchecked and tests it against T on each read, which is why the
 * accessors all go through Get().
 */
#pragma once

#include "UObject/Class.h"

// A class that is T or derived from T; anything else reads as null.
template <typename T>
class TSubclassOf
{
public:
	TSubclassOf() = default;
	TSubclassOf(std::nullptr_t) {}
	TSubclassOf(UClass* From)
		: Class(From)
	{
	}
	// Reading From with * filters it first: a class outside U is stored as null.
	template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
	TSubclassOf(const TSubclassOf<U>& From)
		: Class(*From)
	{
	}
	TSubclassOf& operator=(UClass* From)
	{
		Class = From;
		return *this;
	}
	UClass* Get() const { return Class && Class->IsChildOf(T::StaticClass()) ? Class : nullptr; }
	UClass* operator*() const { return Get(); }
	UClass* operator->() const { return Get(); }
	operator UClass*() const { return Get(); }
	T* GetDefaultObject() const
	{
		UClass* Result = Get();
		return Result ? static_cast<T*>(Result->GetDefaultObject()) : nullptr;
	}

private:
	UClass* Class = nullptr;
};

// Holds only while Class is the sole data member and nothing is virtual.
static_assert(sizeof(TSubclassOf<UObject>) == sizeof(UClass*), "A TSubclassOf must have the layout of a class pointer");
