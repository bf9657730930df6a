/*
 * Maps an object through the bound resolver, or returns it unchanged.
 */
#include "QuorvelNames.h"

UQuorvelNames::FRuntimeObjectResolver UQuorvelNames::RuntimeObjectResolver;

UObject* UQuorvelNames::RuntimeObject(UObject* Object)
{
	return RuntimeObjectResolver.IsBound() ? RuntimeObjectResolver.Execute(Object) : Object;
}
