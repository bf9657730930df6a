/*
 * Keeps actors in packages outside their level's and brings them in and out of memory on demand.
 * An actor that goes external gets a package named by a hash of its path and writes its native
 * class and guid as tags. UWorldPartition::Initialize reads those tags from the files on disk and
 * makes descriptors from them without loading the actors. A descriptor's hard references then
 * decide its actor's stay: the first loads the package, the last unloads it.
 */
#include "WorldPartition/WorldPartition.h"

#include "Containers/StringConv.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/SecureHash.h"
#include "UObject/Package.h"
#include "UObject/PackageFileContents.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// GetAssetRegistryTags writes both tags and Initialize looks them up, so a file that lacks
	// either name gives no descriptor.
	const FName ActorMetaDataClassTag(TEXT("ActorMetaDataClass"));
	const FName ActorMetaDataTag(TEXT("ActorMetaData"));

	// Climbs from a class made in the editor to its nearest C++ ancestor, which needs no asset to
	// be loaded. Null if there is none.
	UClass* FirstNativeClass(UClass* Class)
	{
		while (Class && !Class->HasAnyClassFlags(CLASS_Native))
		{
			Class = Class->GetSuperClass();
		}
		return Class;
	}

	// Moves an object out of the way of a later load of its name and leaves it to the collector.
	void Discard(UObject* Object, UObject* NewOuter)
	{
		// A garbage object holds its name until it is collected, so without the rename a new load
		// could meet the old object.
		Object->Rename(*MakeUniqueObjectName(NewOuter, Object->GetClass()).ToString(), NewOuter);
		Object->ClearFlags(RF_Standalone);
		Object->MarkAsGarbage();
	}
}

// Level packages of external actors.

FString ULevel::GetActorPackageName(UPackage* InLevelPackage, const FString& InActorPath)
{
	// Upper case makes paths that differ only in case share one package.
	const FString Key = InActorPath.ToUpper();
	const FTCHARToUTF8 Utf8(*Key, Key.Len());
	const FString Digits = FSHA1::HashBuffer(Utf8.Get(), static_cast<uint64>(Utf8.Length())).ToString().Left(32);
	// The first 32 of the 40 hash digits are split 1, 2 and 29, so digits starting A1B2C3 give a
	// path A/1B/2C3 and so on. This spreads the files over many folders.
	return GetExternalActorsPath(InLevelPackage->GetName()) + TEXT("/") + Digits.Left(1) + TEXT("/") + Digits.Mid(1, 2) + TEXT("/") + Digits.Mid(3);
}

UPackage* ULevel::CreateActorPackage(UPackage* InLevelPackage, const FString& InActorPath)
{
	return CreatePackage(*GetActorPackageName(InLevelPackage, InActorPath));
}

// External actors.

void AActor::SetPackageExternal(bool bExternal, bool bShouldDirty)
{
	if (bExternal == IsPackageExternal())
	{
		return;
	}
	ULevel* Level = GetLevel();
	if (!bExternal || !Level)
	{
		SetExternalPackage(nullptr);
	}
	else
	{
		// The guid is what the descriptor is found by, so the actor needs one before it is saved.
		if (!ActorGuid.IsValid())
		{
			ActorGuid = FGuid::NewGuid();
		}
		UPackage* Package = ULevel::CreateActorPackage(Level->GetOutermost(), GetPathName());
		SetExternalPackage(Package);
		if (bShouldDirty)
		{
			Package->SetDirtyFlag(true);
		}
	}
	// The level is marked in both directions, since moving an actor in or out changes what its
	// package holds.
	if (bShouldDirty && Level)
	{
		Level->GetOutermost()->SetDirtyFlag(true);
	}
}

void AActor::PostLoad()
{
	Super::PostLoad();
	ULevel* Level = GetLevel();
	// An external actor is loaded from its own package, so the level's list may not have it yet.
	// The check prevents a double entry.
	if (IsPackageExternal() && Level && !Level->Actors.Contains(this))
	{
		Level->AddActor(this);
	}
}

// Only an actor with an external package can be an asset, and a transient flag on either actor or
// package rules it out.
bool AActor::IsAsset() const
{
	const UPackage* Package = GetExternalPackage();
	return Package && !HasAnyFlags(EObjectFlags(RF_Transient | RF_ClassDefaultObject | RF_ArchetypeObject)) && !IsGarbage() &&
		!Package->HasAnyFlags(RF_Transient);
}

void AActor::GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const
{
	Super::GetAssetRegistryTags(OutTags);
	if (IsPackageExternal())
	{
		UClass* Native = FirstNativeClass(GetClass());
		OutTags.Add(FAssetRegistryTag(ActorMetaDataClassTag, Native ? Native->GetPathName() : FString(), FAssetRegistryTag::TT_Hidden));
		OutTags.Add(FAssetRegistryTag(ActorMetaDataTag, ActorGuid.ToString(EGuidFormats::Digits), FAssetRegistryTag::TT_Hidden));
	}
}

// Descriptors.

AActor* FWorldPartitionActorDesc::GetActor(bool bEvenIfPendingKill) const
{
	// Searches memory only; a null result does not mean the actor is missing on disk.
	AActor* Actor = FindObject<AActor>(nullptr, *ActorPath.ToString());
	return Actor && (bEvenIfPendingKill || !Actor->IsGarbage()) ? Actor : nullptr;
}

uint32 FWorldPartitionActorDesc::IncHardRefCount()
{
	// Loads only on the step from 0 to 1. The count rises even if the load brings no actor, so
	// each call needs its DecHardRefCount.
	if (++HardRefCount == 1 && !IsLoaded(true))
	{
		Load();
	}
	return HardRefCount;
}

uint32 FWorldPartitionActorDesc::DecHardRefCount()
{
	check(HardRefCount > 0);
	if (--HardRefCount == 0)
	{
		Unload();
	}
	return HardRefCount;
}

AActor* FWorldPartitionActorDesc::Load() const
{
	LoadPackage(nullptr, *ActorPackage.ToString(), LOAD_None);
	return GetActor(false);
}

void FWorldPartitionActorDesc::Unload()
{
	// Garbage is included, so an actor destroyed but not yet collected also gives up its name.
	AActor* Actor = GetActor(true);
	if (!Actor)
	{
		return;
	}
	// Read now, because SetExternalPackage(nullptr) below breaks the link.
	UPackage* Package = Actor->GetExternalPackage();
	if (ULevel* Level = Actor->GetLevel())
	{
		Level->RemoveActor(Actor);
	}
	TArray<UObject*> Inner;
	GetObjectsWithOuter(Actor, Inner, true);
	for (UObject* Object : Inner)
	{
		Object->ClearFlags(RF_Standalone);
		Object->MarkAsGarbage();
	}
	Actor->SetExternalPackage(nullptr);
	Discard(Actor, GetTransientPackage());
	if (Package)
	{
		// Packages have no outer, hence the null. With actor and package both renamed, the next
		// Load builds new objects.
		Discard(Package, nullptr);
	}
}

// The partition.

UWorldPartition* UWorldPartition::CreateOrRepairWorldPartition(AWorldSettings* WorldSettings)
{
	if (!WorldSettings)
	{
		return nullptr;
	}
	UWorldPartition* Partition = WorldSettings->GetWorldPartition();
	if (!Partition)
	{
		Partition = NewObject<UWorldPartition>(WorldSettings, FName(TEXT("WorldPartition")), RF_Transactional);
		WorldSettings->SetWorldPartition(Partition);
	}
	// Done for an existing partition as well, which restores the setting on a level that lost it.
	if (ULevel* Level = WorldSettings->GetLevel())
	{
		Level->SetUseExternalActors(true);
	}
	return Partition;
}

UWorld* UWorldPartition::GetWorld() const
{
	if (World)
	{
		return World;
	}
	// Before Initialize and after Uninitialize there is no stored world, so the outer is asked.
	const UObject* Outer = GetOuter();
	return Outer ? Outer->GetWorld() : nullptr;
}

void UWorldPartition::Initialize(UWorld* InWorld, const FTransform& InTransform)
{
	(void)InTransform;
	if (bInitialized || !InWorld || !InWorld->PersistentLevel)
	{
		return;
	}
	World = InWorld;
	// Set before the search, so a level package without a place on disk still leaves an
	// initialized, empty partition. Later calls do nothing until Uninitialize.
	bInitialized = true;
	const FString LevelPackage = InWorld->PersistentLevel->GetOutermost()->GetName();
	FString Directory;
	if (!FPackageName::TryConvertLongPackageNameToFilename(ULevel::GetExternalActorsPath(LevelPackage), Directory))
	{
		return;
	}
	TArray<FString> Files;
	IFileManager::Get().FindFilesRecursive(Files, *Directory, TEXT("*.uasset"), true, false);
	// Sorting makes the descriptor order independent of the file system and settles which of two
	// files with the same guid counts: the first.
	Files.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
	for (const FString& File : Files)
	{
		FString PackageName;
		TArray<UE::CoreUObject::PackageFile::FPackageFileObject> Objects;
		TArray<TPair<FName, bool>> Dependencies;
		FString Error;
		if (!UE::CoreUObject::PackageFile::ReadPackageFileContents(File, PackageName, Objects, Dependencies, Error))
		{
			// An unreadable file costs only its own actors; the others are still described.
			continue;
		}
		for (const UE::CoreUObject::PackageFile::FPackageFileObject& Object : Objects)
		{
			const TPair<FName, FString>* ClassTag = Object.Tags.FindByPredicate([](const TPair<FName, FString>& Tag) { return Tag.Key == ActorMetaDataClassTag; });
			const TPair<FName, FString>* GuidTag = Object.Tags.FindByPredicate([](const TPair<FName, FString>& Tag) { return Tag.Key == ActorMetaDataTag; });
			FGuid Guid;
			// Passes over objects without both tags, with a malformed guid or with a guid already
			// taken.
			if (!ClassTag || !GuidTag || !FGuid::ParseExact(GuidTag->Value, EGuidFormats::Digits, Guid) || GetActorDesc(Guid))
			{
				continue;
			}
			// Null if the class is not in memory; the descriptor is made all the same.
			UClass* Native = FindObject<UClass>(nullptr, *ClassTag->Value);
			ActorDescs.Add(MakeUnique<FWorldPartitionActorDesc>(this, Guid, Native, FName(*Object.Path), FName(*PackageName)));
		}
	}
}

void UWorldPartition::Uninitialize()
{
	// Destroys the descriptors, so pointers obtained from GetActorDesc must not be used
	// afterwards.
	ActorDescs.Empty();
	World = nullptr;
	bInitialized = false;
}

// A linear search; the partition keeps ownership of what it returns.
FWorldPartitionActorDesc* UWorldPartition::GetActorDesc(const FGuid& Guid) const
{
	for (const TUniquePtr<FWorldPartitionActorDesc>& Desc : ActorDescs)
	{
		if (Desc->GetGuid() == Guid)
		{
			return Desc.Get();
		}
	}
	return nullptr;
}

UWorldPartition* UWorld::GetWorldPartition() const
{
	// Null without settings or without a partition in them, which is how a world without one shows
	// itself.
	AWorldSettings* Settings = GetWorldSettings();
	return Settings ? Settings->GetWorldPartition() : nullptr;
}
