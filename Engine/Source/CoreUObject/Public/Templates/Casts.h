/*
 * Downcasts object pointers by their run-time reflected class; a null source gives null, but fails
 * the check in CastChecked.
 */
#pragma once

#include "UObject/Class.h"

template <typename To, typename From>
To* Cast(From* Src)
{
	return Src && static_cast<const UObject*>(Src)->IsA(To::StaticClass()) ? static_cast<To*>(const_cast<std::remove_const_t<From>*>(Src)) : nullptr;
}

template <typename To, typename From>
To* CastChecked(From* Src)
{
	To* Result = Cast<To>(Src);
	checkf(Result, TEXT("CastChecked may only be called with an object of the asked class"));
	return Result;
}

template <typename To, typename From>
To* ExactCast(From* Src)
{
	/* Class pointers must be equal, so an object of a derived class gives null. */
	return Src && Src->GetClass() == To::StaticClass() ? static_cast<To*>(Src) : nullptr;
}
