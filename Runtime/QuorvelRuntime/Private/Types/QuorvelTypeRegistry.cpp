/*
 * Looks up types in the mounted catalog and turns a cataloged path into a loaded class. The other
 * methods build on FindType, so a path outside the catalog is neither registered nor instantiable,
 * and ResolveRegisteredType refuses it before loading anything. What does load must then agree
 * with its catalog entry before it is returned.
 */
#include "QuorvelSubsystem.h"

#include "World/QuorvelWorldMessages.h"
#include "QuorvelNames.h"

#include "Misc/CoreMisc.h"
#include "Templates/Casts.h"
#include "Engine/World.h"
#include "UObject/Class.h"

namespace
{
	// The loaded class's chain matches the catalog's ancestors (parent first) and abstract flag.
	bool MatchesCatalog(const UClass& Class, const FQuorvelTypeInfo& Type)
	{
		TArray<FString> Chain;
		for (const UClass* Super = Class.GetSuperClass(); Super != nullptr; Super = Super->GetSuperClass())
		{
			Chain.Add(Super->GetPathName());
		}
		// Equal lengths are required first, which also keeps the index below valid for both lists.
		if (Chain.Num() != Type.Ancestors.Num() || Class.HasAnyClassFlags(CLASS_Abstract) != Type.bAbstract)
		{
			return false;
		}
		for (int32 Index = 0; Index < Chain.Num(); ++Index)
		{
			if (!Chain[Index].Equals(Type.Ancestors[Index], ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		return true;
	}
}

const FQuorvelTypeInfo* UQuorvelSubsystem::FindType(const FString& ClassPath) const
{
	return Mounted.FindType(ClassPath);
}

bool UQuorvelSubsystem::IsRegisteredType(const FString& ClassPath) const
{
	return FindType(ClassPath) != nullptr;
}

bool UQuorvelSubsystem::IsInstantiationAllowed(const FString& ClassPath) const
{
	const FQuorvelTypeInfo* Type = FindType(ClassPath);
	return Type != nullptr && Type->bAllowInstantiation && !Type->bAbstract;
}

UClass* UQuorvelSubsystem::ResolveRegisteredType(const FSoftClassPath& ClassPath, FString& OutError) const
{
	checkf(IsInGameThread(), TEXT("ResolveRegisteredType may only be called on the game thread"));
	const FString RequestedPath = ClassPath.ToString();
	const FQuorvelTypeInfo* Type = FindType(RequestedPath);
	if (Type == nullptr)
	{
		OutError = QuorvelWorldMessages::NotInCatalog;
		return nullptr;
	}
	UClass* Class = ClassPath.TryLoadClass();
	// A load can end at another class than the one named, for example through a redirect, so the
	// path is compared again.
	if (Class == nullptr || !Class->GetPathName().Equals(RequestedPath, ESearchCase::IgnoreCase))
	{
		OutError = QuorvelWorldMessages::UnexpectedLoad;
		return nullptr;
	}
	if (!MatchesCatalog(*Class, *Type))
	{
		OutError = QuorvelWorldMessages::HierarchyDiffers;
		return nullptr;
	}
	if (Class->HasAnyClassFlags(CLASS_Deprecated) || Class->HasAnyClassFlags(CLASS_NewerVersionExists))
	{
		OutError = QuorvelWorldMessages::Reinstanced;
		return nullptr;
	}
	// The checks above ran on the loaded class; only then is it exchanged for the object the
	// resolver gives during play in the editor.
	const UWorld* World = GetWorld();
	if (World != nullptr && World->IsPlayInEditor())
	{
		return Cast<UClass>(UQuorvelNames::RuntimeObject(Class));
	}
	return Class;
}
