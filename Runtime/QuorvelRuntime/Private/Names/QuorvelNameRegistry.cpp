#include "Names/QuorvelNameRegistry.h"

#include "Misc/ScopeRWLock.h"

FQuorvelNameRegistry& FQuorvelNameRegistry::Get()
{
	static FQuorvelNameRegistry Registry;
	return Registry;
}

void FQuorvelNameRegistry::Register(const FGuid& ModGuid, const TArray<FQuorvelNameBinding>& Bindings)
{
	// Targets by their text ignoring case, numbered in order of first use. A map lists the names of
	// one target together: the previous binding's target is kept.
	TMap<FString, int32> Targets;
	TArray<int32> BindingTargets;
	BindingTargets.Reserve(Bindings.Num());
	const FSoftObjectPath* PreviousTarget = nullptr;
	int32 Target = INDEX_NONE;
	for (const FQuorvelNameBinding& Binding : Bindings)
	{
		if (PreviousTarget == nullptr || !(*PreviousTarget == Binding.Target))
		{
			Target = Targets.FindOrAdd(Binding.Target.ToString(), Targets.Num());
			PreviousTarget = &Binding.Target;
		}
		BindingTargets.Add(Target);
	}
	Register(ModGuid, Bindings, MoveTemp(Targets), BindingTargets);
}

uint32 FQuorvelNameRegistry::Register(const FGuid& ModGuid, const TArray<FQuorvelNameBinding>& Bindings, TMap<FString, int32>&& Targets,
	TConstArrayView<int32> BindingTargets)
{
	checkf(BindingTargets.Num() == Bindings.Num(), TEXT("A validated name map registers with one target number per binding"));
	// The index is built outside the lock: readers wait only for the swap.
	FModNames Names;
	Names.Targets = MoveTemp(Targets);
	Names.FirstByTarget.Reserve(Bindings.Num() * 2);
	for (int32 Index = 0; Index < Bindings.Num(); ++Index)
	{
		const FQuorvelNameBinding& Binding = Bindings[Index];
		const int32 Target = BindingTargets[Index];
		const FFirstBinding First{Index, Binding.RuntimeName};
		FNameKey Key{Binding.OriginalName, Binding.Kind, Target};
		Names.FirstByTarget.FindOrAdd(Key, First);
		if (Binding.RuntimeName != Binding.OriginalName)
		{
			Key.Name = Binding.RuntimeName;
			Names.FirstByTarget.FindOrAdd(Key, First);
		}
		Names.Declared.Add(FNameKey{Binding.OriginalName, Binding.Kind, INDEX_NONE});
	}
	FRWScopeLock Scope(Lock, SLT_Write);
	const uint32 Serial = ++LastSerial;
	Names.Serial = Serial;
	Mods.Add(ModGuid, MoveTemp(Names));
	return Serial;
}

void FQuorvelNameRegistry::Unregister(const FGuid& ModGuid)
{
	FRWScopeLock Scope(Lock, SLT_Write);
	Mods.Remove(ModGuid);
}

void FQuorvelNameRegistry::RegisterAlias(const UObject* Object, const FString& Path)
{
	FRWScopeLock Scope(Lock, SLT_Write);
	AddAlias(Object, FString(Path), 0, INDEX_NONE);
}

void FQuorvelNameRegistry::RegisterAlias(const UObject* Object, FString&& Path, const FGuid& ModGuid, int32 Target)
{
	FRWScopeLock Scope(Lock, SLT_Write);
	const FModNames* Names = Mods.Find(ModGuid);
	const bool bNumbered = Names != nullptr && Target >= 0 && Target < Names->Targets.Num();
	AddAlias(Object, MoveTemp(Path), bNumbered ? Names->Serial : 0, bNumbered ? Target : INDEX_NONE);
}

// With the write lock held.
void FQuorvelNameRegistry::AddAlias(const UObject* Object, FString&& Path, uint32 MapSerial, int32 Target)
{
	if (Aliases.Num() >= FMath::Max(2 * AliasesAfterPruning, 64))
	{
		for (auto It = Aliases.CreateIterator(); It; ++It)
		{
			if (!It->Value.Object.IsValid())
			{
				It.RemoveCurrent();
			}
		}
		AliasesAfterPruning = Aliases.Num();
	}
	if (Object == nullptr)
	{
		return;
	}
	UObject* Key = const_cast<UObject*>(Object);
	// Replaces this object's alias, or a stale one left at its address.
	Aliases.Add(Key, FAlias{TWeakObjectPtr<UObject>(Key), MoveTemp(Path), MapSerial, Target});
}

bool FQuorvelNameRegistry::FindAlias(const UObject* Object, FString& OutPath) const
{
	if (Object == nullptr)
	{
		return false;
	}
	FRWScopeLock Scope(Lock, SLT_ReadOnly);
	FQuorvelTargetAlias Resolved;
	if (UQuorvelNames::TargetAliasResolver.IsBound() && UQuorvelNames::TargetAliasResolver.Execute(Object, Resolved) && Resolved.Path != nullptr)
	{
		OutPath = *Resolved.Path;
		return true;
	}
	const FAlias* Alias = Aliases.Find(Object);
	// A stale entry whose address a new object took never matches: the weak pointer is gone.
	if (Alias == nullptr || Alias->Object.Get() != Object)
	{
		return false;
	}
	OutPath = Alias->Path;
	return true;
}

bool FQuorvelNameRegistry::FindRuntimeName(const FGuid& ModGuid, FName Name, EQuorvelNameKind Kind, TArrayView<const UObject* const> CandidateObjects,
	FName& OutRuntimeName, bool& bOutDeclared) const
{
	bOutDeclared = false;
	FRWScopeLock Scope(Lock, SLT_ReadOnly);
	const FModNames* Names = Mods.Find(ModGuid);
	if (Names == nullptr)
	{
		return false;
	}
	if (CandidateObjects.Num() == 0)
	{
		bOutDeclared = Names->Declared.Contains(FNameKey{Name, Kind, INDEX_NONE});
		return false;
	}
	// The earliest binding over all candidates, as a walk of the bindings in order would find.
	const FFirstBinding* First = nullptr;
	FNameKey Key{Name, Kind, INDEX_NONE};
	const bool bResolver = UQuorvelNames::TargetAliasResolver.IsBound();
	for (const UObject* Object : CandidateObjects)
	{
		// As FindAlias: the resolver's alias first; a stale entry whose address a new object took
		// is no alias.
		FQuorvelTargetAlias Resolved;
		if (Object == nullptr || !bResolver || !UQuorvelNames::TargetAliasResolver.Execute(Object, Resolved) || Resolved.Path == nullptr)
		{
			const FAlias* Alias = Object != nullptr ? Aliases.Find(Object) : nullptr;
			if (Alias != nullptr && Alias->Object.Get() == Object)
			{
				Resolved = FQuorvelTargetAlias{&Alias->Path, Alias->MapSerial, Alias->Target};
			}
		}
		if (Resolved.Path != nullptr && Resolved.MapSerial != 0 && Resolved.MapSerial == Names->Serial && Resolved.Target >= 0 && Resolved.Target < Names->Targets.Num())
		{
			Key.Target = Resolved.Target;
		}
		else
		{
			const int32* Target = Names->Targets.Find(Resolved.Path != nullptr ? *Resolved.Path : Object != nullptr ? Object->GetPathName() : FString());
			if (Target == nullptr)
			{
				continue;
			}
			Key.Target = *Target;
		}
		const FFirstBinding* Found = Names->FirstByTarget.Find(Key);
		if (Found != nullptr && (First == nullptr || Found->Index < First->Index))
		{
			First = Found;
		}
	}
	if (First == nullptr)
	{
		return false;
	}
	OutRuntimeName = First->RuntimeName;
	return true;
}

bool FQuorvelNameRegistry::IsRegistered(const FGuid& ModGuid) const
{
	FRWScopeLock Scope(Lock, SLT_ReadOnly);
	return Mods.Contains(ModGuid);
}
