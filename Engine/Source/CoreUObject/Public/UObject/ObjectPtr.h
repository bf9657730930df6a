#pragma once

// TObjectPtr is a plain pointer here: no lazy loading or access tracking is modelled.
template <typename T>
using TObjectPtr = T*;

template <typename T>
T* ToRawPtr(T* Ptr)
{
	return Ptr;
}
