/*
 * Lets other code reach game objects through a GUID handle instead of a pointer. Registration
 * checks the object against the contract's types, its class and its world before a record is
 * stored. Lookups by handle and by class path share one resolve step, which tests that the object
 * still exists and does not belong to another live world.
 */
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemStatus.h"

#include "Engine/World.h"
#include "UObject/Class.h"

// Checks nothing and dereferences Object, so the caller must pass a non-null one, as
// RegisterExposedObject does. Each call makes a new GUID, so an object added twice has two records
// under two handles.
FQuorvelObjectHandle FQuorvelExposedObjects::Add(UObject* Object, const FString& PublicClassPath, FName Channel)
{
	FQuorvelObjectHandle Handle;
	Handle.Id = FGuid::NewGuid();
	Records.Add(Handle.Id, FRecord{Object, Object->GetWorld(), PublicClassPath, Channel});
	return Handle;
}

UObject* FQuorvelExposedObjects::Resolve(const FRecord& Record, const UWorld* CurrentWorld) const
{
	UObject* Object = Record.Object.Get();
	if (Object == nullptr)
	{
		return nullptr;
	}
	// A world that is gone no longer blocks the lookup; a live other world does.
	const UWorld* RecordedWorld = Record.World.Get();
	// An object recorded without a world resolves from any world.
	return RecordedWorld != nullptr && RecordedWorld != CurrentWorld ? nullptr : Object;
}

UObject* FQuorvelExposedObjects::Resolve(const FQuorvelObjectHandle& Handle, const UWorld* CurrentWorld) const
{
	const FRecord* Record = Records.Find(Handle.Id);
	return Record ? Resolve(*Record, CurrentWorld) : nullptr;
}

TArray<FQuorvelObjectHandle> FQuorvelExposedObjects::Find(const FString& PublicClassPath, FName Channel, const UWorld* CurrentWorld) const
{
	TArray<FQuorvelObjectHandle> Handles;
	for (const TPair<FGuid, FRecord>& Entry : Records)
	{
		const FRecord& Record = Entry.Value;
		// A Channel of None matches records of every channel. Each handle returned resolved at the
		// time of the call, but may stop doing so later.
		if (Record.PublicClassPath.Equals(PublicClassPath, ESearchCase::IgnoreCase) && (Channel.IsNone() || Record.Channel == Channel)
			&& Resolve(Record, CurrentWorld) != nullptr)
		{
			FQuorvelObjectHandle& Handle = Handles.AddDefaulted_GetRef();
			Handle.Id = Entry.Key;
		}
	}
	return Handles;
}

FQuorvelObjectHandle UQuorvelSubsystem::RegisterExposedObject(UObject* Object, const FString& PublicClassPath, FName Channel)
{
	const UQuorvelContract* Contract = GetContract();
	const FQuorvelTypeInfo* Type = Contract ? Contract->Types.FindByPredicate([&PublicClassPath](const FQuorvelTypeInfo& Candidate) {
		return Candidate.ClassPath.ToString().Equals(PublicClassPath, ESearchCase::IgnoreCase);
	}) : nullptr;
	if (Type == nullptr || Object == nullptr || !IsValid(Object) || !Type->bAllowInstanceExposure || Status->bDeinitializing)
	{
		return FQuorvelObjectHandle();
	}
	const UClass* PublicClass = Type->ClassPath.TryLoadClass();
	// The caller names the class path, so the object must really be of that class or a child of
	// it; otherwise it would be found under a type it does not have.
	if (PublicClass == nullptr || !Object->GetClass()->IsChildOf(PublicClass))
	{
		return FQuorvelObjectHandle();
	}
	const UWorld* ObjectWorld = Object->GetWorld();
	if (ObjectWorld != nullptr && ObjectWorld != GetWorld())
	{
		return FQuorvelObjectHandle();
	}
	return ExposedObjects.Add(Object, PublicClassPath, Channel);
}

void UQuorvelSubsystem::UnregisterExposedObject(const FQuorvelObjectHandle& Handle)
{
	ExposedObjects.Remove(Handle);
}

TArray<FQuorvelObjectHandle> UQuorvelSubsystem::FindExposedObjects(const FString& PublicClassPath, FName Channel) const
{
	return ExposedObjects.Find(PublicClassPath, Channel, GetWorld());
}

UObject* UQuorvelSubsystem::ResolveExposedObject(const FQuorvelObjectHandle& Handle) const
{
	return ExposedObjects.Resolve(Handle, GetWorld());
}
