/*
 * Answers questions about the types that Mods publish, either as catalog entries or as loaded
 * classes. FindDerivedTypesForMod does the filtering and sorting; FindDerivedTypes calls it with
 * an empty Mod id, and FindDerivedModClasses loads its results one by one through
 * ResolveRegisteredType. The class query therefore has the same order and limits, and must run on
 * the game thread.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelLog.h"

#include "UObject/Class.h"

namespace
{
	// Class paths sort ignoring case: ASCII letters fold to lower case.
	bool IsClassPathBefore(const FQuorvelTypeInfo& A, const FQuorvelTypeInfo& B)
	{
		// Folding fixes where characters between the two letter cases go: "_" sorts before "b" but
		// would sort after "B".
		return A.ClassPath.ToString().ToLower().Compare(B.ClassPath.ToString().ToLower(), ESearchCase::CaseSensitive) < 0;
	}
}

TArray<FQuorvelTypeInfo> UQuorvelSubsystem::GetPublicTypes() const
{
	// Sorts a copy, so the mounted list keeps its own order.
	TArray<FQuorvelTypeInfo> Sorted = Mounted.PublicTypes;
	Sorted.StableSort(IsClassPathBefore);
	return Sorted;
}

TArray<FQuorvelTypeInfo> UQuorvelSubsystem::FindDerivedTypes(const FString& BaseClassPath, bool bRecursive, bool bIncludeAbstract) const
{
	return FindDerivedTypesForMod(BaseClassPath, FString(), bRecursive, bIncludeAbstract);
}

TArray<FQuorvelTypeInfo> UQuorvelSubsystem::FindDerivedTypesForMod(const FString& BaseClassPath, const FString& ModId, bool bRecursive, bool bIncludeAbstract) const
{
	TArray<FQuorvelTypeInfo> Found;
	// Only the game's own types can be asked for, and only when the Contract allows it.
	const UQuorvelContract* Contract = GetContract();
	const FQuorvelTypeInfo* Base = Contract ? Contract->Types.FindByPredicate([&BaseClassPath](const FQuorvelTypeInfo& Type) {
		return Type.ClassPath.ToString().Equals(BaseClassPath, ESearchCase::IgnoreCase);
	}) : nullptr;
	// An unknown base and one that disallows queries both give an empty list, the same as no
	// match.
	if (Base == nullptr || !Base->bAllowDerivedQueries)
	{
		return Found;
	}
	for (const FQuorvelTypeInfo& Type : Mounted.PublicTypes)
	{
		if (!ModId.IsEmpty() && !Type.SourceModId.Equals(ModId, ESearchCase::IgnoreCase))
		{
			continue;
		}
		const FQuorvelModRecord* Owner = Registry.Records.Find(Type.SourceModId);
		if (Owner == nullptr || (Owner->Info.State != EQuorvelState::Mounted && Owner->Info.State != EQuorvelState::Active))
		{
			continue;
		}
		if (Type.bAbstract && !bIncludeAbstract)
		{
			continue;
		}
		// If C derives from B and B from A, a recursive query for A finds B and C, a direct one
		// only B.
		const bool bDerives = bRecursive
			? Type.Ancestors.ContainsByPredicate([&BaseClassPath](const FString& Ancestor) { return Ancestor.Equals(BaseClassPath, ESearchCase::IgnoreCase); })
			: Type.ParentClassPath.Equals(BaseClassPath, ESearchCase::IgnoreCase);
		if (bDerives)
		{
			Found.Add(Type);
		}
	}
	// Mount order first (unlisted Mods count as -1), then class path.
	TMap<FString, int32> Positions;
	for (int32 Index = 0; Index < Mounted.MountedModIds.Num(); ++Index)
	{
		Positions.Add(Mounted.MountedModIds[Index].ToLower(), Index);
	}
	auto Position = [&Positions](const FQuorvelTypeInfo& Type) {
		const int32* Found = Positions.Find(Type.SourceModId.ToLower());
		return Found ? *Found : -1;
	};
	Found.StableSort([&Position](const FQuorvelTypeInfo& A, const FQuorvelTypeInfo& B) {
		const int32 PositionA = Position(A);
		const int32 PositionB = Position(B);
		// With Mod X mounted before Mod Y, X's types all come first, whatever their paths.
		return PositionA != PositionB ? PositionA < PositionB : IsClassPathBefore(A, B);
	});
	return Found;
}

TArray<UClass*> UQuorvelSubsystem::FindDerivedModClasses(UClass* BaseClass, const FString& ModId, bool bRecursive, bool bIncludeAbstract) const
{
	TArray<UClass*> Classes;
	if (BaseClass == nullptr)
	{
		return Classes;
	}
	for (const FQuorvelTypeInfo& Type : FindDerivedTypesForMod(BaseClass->GetPathName(), ModId, bRecursive, bIncludeAbstract))
	{
		FString Error;
		UClass* Class = ResolveRegisteredType(Type.ClassPath, Error);
		// The query matched paths as text, so the loaded class is tested against BaseClass itself.
		// A class that fails is logged and left out, and the rest are still returned.
		if (Class != nullptr && Class->IsChildOf(BaseClass))
		{
			Classes.Add(Class);
			continue;
		}
		UE_LOG(LogQuorvel, Warning, TEXT("Quorvel derived class %s rejected: %s"), *Type.ClassPath.ToString(), *Error);
	}
	return Classes;
}
