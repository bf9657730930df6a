#include "Names/QuorvelNameRegistry.h"

#include "Misc/ScopeRWLock.h"

FQuorvelNameRegistry& FQuorvelNameRegistry::Get()
{
	static FQuorvelNameRegistry Registry;
	return Registry;
}

void FQuorvelNameRegistry::Register(const FGuid& ModGuid, const TArray<FQuorvelNameBinding>& Bindings)
{
	// The index is built outside the lock: readers wait only for the swap.
	FModNames Names;
	Names.Bindings = Bindings;
	Names.TargetTexts.Reserve(Bindings.Num());
	for (int32 Index = 0; Index < Bindings.Num(); ++Index)
	{
		const FQuorvelNameBinding& Binding = Bindings[Index];
		Names.TargetTexts.Add(Binding.Target.ToString());
		Names.ByName.FindOrAdd(Binding.OriginalName).Add(Index);
		if (Binding.RuntimeName != Binding.OriginalName)
		{
			Names.ByName.FindOrAdd(Binding.RuntimeName).Add(Index);
		}
	}
	FRWScopeLock Scope(Lock, SLT_Write);
	Mods.Add(ModGuid, MoveTemp(Names));
}

void FQuorvelNameRegistry::Unregister(const FGuid& ModGuid)
{
	FRWScopeLock Scope(Lock, SLT_Write);
	Mods.Remove(ModGuid);
}

void FQuorvelNameRegistry::RegisterAlias(const UObject* Object, const FString& Path)
{
	FRWScopeLock Scope(Lock, SLT_Write);
	Aliases.RemoveAll([](const TPair<TWeakObjectPtr<UObject>, FString>& Alias) { return !Alias.Key.IsValid(); });
	if (Object == nullptr)
	{
		return;
	}
	UObject* Key = const_cast<UObject*>(Object);
	for (TPair<TWeakObjectPtr<UObject>, FString>& Alias : Aliases)
	{
		if (Alias.Key.Get() == Key)
		{
			Alias.Value = Path;
			return;
		}
	}
	Aliases.Emplace(TWeakObjectPtr<UObject>(Key), Path);
}

bool FQuorvelNameRegistry::FindAlias(const UObject* Object, FString& OutPath) const
{
	if (Object == nullptr)
	{
		return false;
	}
	FRWScopeLock Scope(Lock, SLT_ReadOnly);
	for (const TPair<TWeakObjectPtr<UObject>, FString>& Alias : Aliases)
	{
		// A stale entry whose address a new object took never matches: the weak pointer is gone.
		if (Alias.Key.Get() == Object)
		{
			OutPath = Alias.Value;
			return true;
		}
	}
	return false;
}

bool FQuorvelNameRegistry::FindRuntimeName(const FGuid& ModGuid, FName Name, EQuorvelNameKind Kind, TArrayView<const FString> CandidatePaths,
	FName& OutRuntimeName, bool& bOutDeclared) const
{
	bOutDeclared = false;
	FRWScopeLock Scope(Lock, SLT_ReadOnly);
	const FModNames* Names = Mods.Find(ModGuid);
	const TArray<int32>* Indices = Names ? Names->ByName.Find(Name) : nullptr;
	if (Indices == nullptr)
	{
		return false;
	}
	for (const int32 Index : *Indices)
	{
		const FQuorvelNameBinding& Binding = Names->Bindings[Index];
		if (Binding.Kind != Kind)
		{
			continue;
		}
		if (CandidatePaths.Num() == 0)
		{
			if (Binding.OriginalName == Name)
			{
				bOutDeclared = true;
				return false;
			}
			continue;
		}
		const FString& TargetText = Names->TargetTexts[Index];
		for (const FString& Candidate : CandidatePaths)
		{
			if (TargetText.Equals(Candidate, ESearchCase::IgnoreCase))
			{
				OutRuntimeName = Binding.RuntimeName;
				return true;
			}
		}
	}
	return false;
}

bool FQuorvelNameRegistry::IsRegistered(const FGuid& ModGuid) const
{
	FRWScopeLock Scope(Lock, SLT_ReadOnly);
	return Mods.Contains(ModGuid);
}
