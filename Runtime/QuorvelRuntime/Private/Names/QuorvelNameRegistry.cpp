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
	TUniquePtr<FQuorvelNameTargetTable> Targets = MakeUnique<FQuorvelNameTargetTable>();
	TArray<int32> BindingTargets;
	BindingTargets.Reserve(Bindings.Num());
	FString Text;
	FString Other;
	const auto Equals = [&Bindings, &Targets, &Other](int32 Target, const FString& Wanted)
	{
		FQuorvelNameTargetTable::MakeText(Bindings[Targets->FirstBinding(Target)].Target, Other);
		return Other == Wanted;
	};
	const FSoftObjectPath* PreviousTarget = nullptr;
	int32 Target = INDEX_NONE;
	for (int32 Index = 0; Index < Bindings.Num(); ++Index)
	{
		const FQuorvelNameBinding& Binding = Bindings[Index];
		if (PreviousTarget == nullptr || !(*PreviousTarget == Binding.Target))
		{
			FQuorvelNameTargetTable::MakeText(Binding.Target, Text);
			bool bNew = false;
			Target = Targets->FindOrAdd(Text, Index, bNew, Equals);
			PreviousTarget = &Binding.Target;
		}
		BindingTargets.Add(Target);
	}
	Register(ModGuid, Bindings, MoveTemp(Targets), BindingTargets);
}

uint32 FQuorvelNameRegistry::Register(const FGuid& ModGuid, const TArray<FQuorvelNameBinding>& Bindings, TUniquePtr<FQuorvelNameTargetTable>&& Targets,
	TConstArrayView<int32> BindingTargets)
{
	checkf(BindingTargets.Num() == Bindings.Num(), TEXT("A validated name map registers with one target number per binding"));
	// The index is built outside the lock: readers wait only for the swap. Each target keeps its
	// path (to make its text when a look-up's hash meets it) and its bindings in a list of their
	// own, in order; the names are kept per binding, no text per name or target.
	FModNames Names;
	Names.Targets = Targets.IsValid() ? MoveTemp(Targets) : MakeUnique<FQuorvelNameTargetTable>();
	const int32 NumTargets = Names.Targets->Num();
	Names.TargetPaths.Reserve(NumTargets);
	Names.ByTarget.SetNum(NumTargets);
	TArray<int32> LastOnTarget;
	LastOnTarget.Init(INDEX_NONE, NumTargets);
	Names.Bindings.Reserve(Bindings.Num());
	const FQuorvelNameBinding* Previous = nullptr;
	for (int32 Index = 0; Index < Bindings.Num(); ++Index)
	{
		const FQuorvelNameBinding& Binding = Bindings[Index];
		const int32 Target = BindingTargets[Index];
		checkf(Target >= 0 && Target < NumTargets, TEXT("A validated name map numbers every binding's target"));
		Names.Bindings.Add(FBinding{Binding.OriginalName, Binding.RuntimeName, INDEX_NONE, Binding.Kind});
		FTargetBindings& On = Names.ByTarget[Target];
		if (On.Count++ == 0)
		{
			// Targets are numbered in order of first use: this is the binding that named it first.
			checkf(Target == Names.TargetPaths.Num() && Names.Targets->FirstBinding(Target) == Index, TEXT("A validated name map numbers its targets in order of first use"));
			Names.TargetPaths.Add(Binding.Target);
			On.First = Index;
		}
		else
		{
			Names.Bindings[LastOnTarget[Target]].NextOnTarget = Index;
		}
		LastOnTarget[Target] = Index;
		// Many bindings in a row share a name.
		if (Previous == nullptr || Previous->OriginalName != Binding.OriginalName || Previous->Kind != Binding.Kind)
		{
			Names.Declared.Add(FNameKey{Binding.OriginalName, Binding.Kind, INDEX_NONE});
		}
		Previous = &Binding;
	}
	for (int32 Target = 0; Target < NumTargets; ++Target)
	{
		if (Names.ByTarget[Target].Count <= MaxBindingsWalked)
		{
			continue;
		}
		for (int32 Index = Names.ByTarget[Target].First; Index != INDEX_NONE; Index = Names.Bindings[Index].NextOnTarget)
		{
			const FBinding& Binding = Names.Bindings[Index];
			Names.FirstOnLongTargets.FindOrAdd(FNameKey{Binding.OriginalName, Binding.Kind, Target}, Index);
			Names.FirstOnLongTargets.FindOrAdd(FNameKey{Binding.RuntimeName, Binding.Kind, Target}, Index);
		}
	}
	FRWScopeLock Scope(Lock, SLT_Write);
	const uint32 Serial = ++LastSerial;
	Names.Serial = Serial;
	Mods.Add(ModGuid, MoveTemp(Names));
	return Serial;
}

int32 FQuorvelNameRegistry::FModNames::FindTarget(const FString& Text) const
{
	return Targets->Find(Text, [this](int32 Target, const FString& Wanted)
	{
		FString Made;
		FQuorvelNameTargetTable::MakeText(TargetPaths[Target], Made);
		return Made == Wanted;
	});
}

int32 FQuorvelNameRegistry::FModNames::FindFirst(FName Name, EQuorvelNameKind Kind, int32 Target) const
{
	const FTargetBindings& On = ByTarget[Target];
	if (On.Count > MaxBindingsWalked)
	{
		const int32* First = FirstOnLongTargets.Find(FNameKey{Name, Kind, Target});
		return First != nullptr ? *First : INDEX_NONE;
	}
	// In registered order, so the first match is the earliest.
	for (int32 Index = On.First; Index != INDEX_NONE; Index = Bindings[Index].NextOnTarget)
	{
		const FBinding& Binding = Bindings[Index];
		if (Binding.Kind == Kind && (Binding.OriginalName == Name || Binding.RuntimeName == Name))
		{
			return Index;
		}
	}
	return INDEX_NONE;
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
	const bool bNumbered = Names != nullptr && Target >= 0 && Target < Names->ByTarget.Num();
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
	int32 First = INDEX_NONE;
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
		int32 Target = INDEX_NONE;
		if (Resolved.Path != nullptr && Resolved.MapSerial != 0 && Resolved.MapSerial == Names->Serial && Resolved.Target >= 0 && Resolved.Target < Names->ByTarget.Num())
		{
			Target = Resolved.Target;
		}
		else
		{
			// The alias's text where it is; only an object's own path name is made.
			Target = Resolved.Path != nullptr ? Names->FindTarget(*Resolved.Path) : Names->FindTarget(Object != nullptr ? Object->GetPathName() : FString());
			if (Target == INDEX_NONE)
			{
				continue;
			}
		}
		const int32 Found = Names->FindFirst(Name, Kind, Target);
		if (Found != INDEX_NONE && (First == INDEX_NONE || Found < First))
		{
			First = Found;
		}
	}
	if (First == INDEX_NONE)
	{
		return false;
	}
	OutRuntimeName = Names->Bindings[First].RuntimeName;
	return true;
}

bool FQuorvelNameRegistry::IsRegistered(const FGuid& ModGuid) const
{
	FRWScopeLock Scope(Lock, SLT_ReadOnly);
	return Mods.Contains(ModGuid);
}
