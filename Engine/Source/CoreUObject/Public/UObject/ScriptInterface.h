/*
 * Pairs an object with the address of its InterfaceType part, both kept in the untyped
 * FScriptInterface base, and casts that address back on access.
 */
#pragma once

#include "UObject/ScriptDelegates.h"

// An object and its interface pointer; holds FScriptInterface's layout.
template <typename InterfaceType>
class TScriptInterface : public FScriptInterface
{
public:
	TScriptInterface() = default;
	TScriptInterface(std::nullptr_t) {}
	template <typename ObjectType>
	TScriptInterface(ObjectType* Object)
	{
		SetObject(Object);
		if constexpr (std::is_convertible_v<ObjectType*, InterfaceType*>)
		{
			// The cast can shift the address to the interface's base subobject, so the two stored
			// pointers may differ.
			SetInterface(Object ? static_cast<InterfaceType*>(Object) : nullptr);
		}
	}
	InterfaceType* operator->() const { return static_cast<InterfaceType*>(GetInterface()); }
	InterfaceType& operator*() const { return *static_cast<InterfaceType*>(GetInterface()); }
	explicit operator bool() const { return GetObject() != nullptr; }
};
