/*
 * Tracks what mounted Mods add to the process: their ids, their public types and the map packages
 * they own. ResetTypes replaces the whole type list, so it has to run before Add appends the
 * catalogues of Mods; a later call drops them. Ids are compared without regard to case throughout.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelContract.h"

namespace
{
	bool IsMod(const FString& Candidate, const FString& Id)
	{
		return Candidate.Equals(Id, ESearchCase::IgnoreCase);
	}
}

void FQuorvelMountedMods::ResetTypes(const UQuorvelContract* Contract)
{
	if (Contract != nullptr)
	{
		PublicTypes = Contract->Types;
	}
	else
	{
		PublicTypes.Empty();
	}
}

void FQuorvelMountedMods::Add(const FString& Id, const TArray<FQuorvelTypeInfo>& CatalogTypes)
{
	PublicTypes.Append(CatalogTypes);
	MountedModIds.Add(Id);
}

bool FQuorvelMountedMods::Contains(const FString& Id) const
{
	return MountedModIds.ContainsByPredicate([&Id](const FString& Candidate) { return IsMod(Candidate, Id); });
}

void FQuorvelMountedMods::RemoveTypesOf(const FString& Id)
{
	PublicTypes.RemoveAll([&Id](const FQuorvelTypeInfo& Type) { return IsMod(Type.SourceModId, Id); });
}

void FQuorvelMountedMods::Remove(const FString& Id)
{
	RemoveTypesOf(Id);
	MountedModIds.Remove(Id);
}

const FQuorvelTypeInfo* FQuorvelMountedMods::FindType(const FString& ClassPath) const
{
	// The first match wins, so after a reset a type of the host contract is found ahead of a Mod's
	// type with the same path.
	return PublicTypes.FindByPredicate([&ClassPath](const FQuorvelTypeInfo& Type) { return Type.ClassPath.ToString().Equals(ClassPath, ESearchCase::IgnoreCase); });
}

bool FQuorvelMountedMods::IsMapOwnedByAnother(const TArray<FString>& Packages, const FString& Id) const
{
	// One package held by another Mod is enough; an empty list is owned by nobody.
	for (const FString& Package : Packages)
	{
		const FString* Owner = MapOverrideOwners.Find(Package);
		if (Owner && !IsMod(*Owner, Id))
		{
			return true;
		}
	}
	return false;
}

void FQuorvelMountedMods::ReleaseMaps(const FString& Id)
{
	for (auto It = MapOverrideOwners.CreateIterator(); It; ++It)
	{
		if (IsMod(It.Value(), Id))
		{
			It.RemoveCurrent();
		}
	}
}
