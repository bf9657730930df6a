/*
 * Builds pins and links and stores them in their owners, without checks or a Modify call.
 */
#include "RigVMModel/RigVMGraph.h"



URigVMPin* URigVMNode::AddPin(FName Name, const FString& CPPType, UObject* CPPTypeObject, URigVMPin* Parent)
{
	// The outer matches the list the pin is added to, so the chain of outers mirrors the pin path.
	URigVMPin* Pin = NewObject<URigVMPin>(Parent != nullptr ? static_cast<UObject*>(Parent) : this, Name);
	Pin->CPPType = CPPType;
	Pin->CPPTypeObject = CPPTypeObject;
	// Stays an empty name when the type has no object.
	Pin->CPPTypeObjectPath = CPPTypeObject != nullptr ? FName(*CPPTypeObject->GetPathName()) : FName();
	(Parent != nullptr ? Parent->SubPins : Pins).Add(Pin);
	return Pin;
}

URigVMLink* URigVMGraph::AddLink(const FString& SourcePinPath, const FString& TargetPinPath)
{
	URigVMLink* Link = NewObject<URigVMLink>(this);
	Link->SourcePinPath = SourcePinPath;
	Link->TargetPinPath = TargetPinPath;
	Links.Add(Link);
	return Link;
}
