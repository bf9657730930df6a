#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemStatus.h"
#include "Lifecycle/QuorvelUserSettings.h"

#include "Lifecycle/QuorvelLifecycleMessages.h"
#include "Patches/QuorvelContentPatchOwner.h"

#include "QuorvelVersionRange.h"
#include "Misc/CoreMisc.h"

namespace
{
	// Ids sorted without regard to case: ASCII letters fold to lower case, everything else compares
	// by code unit. This is the engine's own case-insensitive order, shared with the settings file.
	bool IdLess(const FString& A, const FString& B)
	{
		return A.Compare(B, ESearchCase::IgnoreCase) < 0;
	}

	// Ids the player placed come first, in the player's order; the rest follow by id.
	bool RootLess(const TArray<FString>& UserOrder, const FString& A, const FString& B)
	{
		const int32 IndexA = UserOrder.IndexOfByKey(A);
		const int32 IndexB = UserOrder.IndexOfByKey(B);
		if (IndexA != INDEX_NONE)
		{
			return IndexB == INDEX_NONE || IndexA < IndexB;
		}
		return IndexB == INDEX_NONE && IdLess(A, B);
	}

	// Depth-first walk over the registry that refuses what cannot load and places every Mod after
	// the dependencies it resolved through. Records change only towards Failed.
	struct FLoadOrderResolver
	{
		TMap<FString, FQuorvelModRecord>& Records;
		TArray<FString>& OutOrder;
		TMap<FString, int32> Marks;

		static constexpr int32 InProgress = 1;
		static constexpr int32 Placed = 2;

		bool Visit(const FString& Id)
		{
			FQuorvelModRecord* Record = Records.Find(Id);
			if (Record == nullptr || Record->Info.State == EQuorvelState::Disabled || Record->Info.State == EQuorvelState::Failed)
			{
				return false;
			}
			if (const int32* Mark = Marks.Find(Id))
			{
				if (*Mark == Placed)
				{
					return true;
				}
				// The walk came back to a Mod it has not finished: the cycle closes here.
				Record->Info.Error = QuorvelLifecycleMessages::Cycle;
				Record->Info.State = EQuorvelState::Failed;
				return false;
			}
			Marks.Add(Id, InProgress);

			for (const TPair<FString, FString>& Conflict : Record->Manifest.Conflicts)
			{
				const FQuorvelModRecord* Other = Records.Find(Conflict.Key);
				if (Other != nullptr && Other->Info.bEnabled && QuorvelVersions::Matches(Other->Manifest.Version, Conflict.Value))
				{
					Record->Info.State = EQuorvelState::Failed;
					Record->Info.Error = FString(QuorvelLifecycleMessages::Conflict) + Conflict.Key;
					return false;
				}
			}

			TArray<FString> DependencyIds;
			Record->Manifest.Dependencies.GenerateKeyArray(DependencyIds);
			DependencyIds.StableSort(IdLess);
			for (const FString& DependencyId : DependencyIds)
			{
				const FQuorvelModRecord* Dependency = Records.Find(DependencyId);
				if (Record->Manifest.OptionalDependencies.Contains(DependencyId) && (Dependency == nullptr || !Dependency->Info.bEnabled))
				{
					continue;
				}
				const bool bResolved = Dependency != nullptr
					&& QuorvelVersions::Matches(Dependency->Manifest.Version, Record->Manifest.Dependencies[DependencyId])
					&& Visit(DependencyId);
				if (!bResolved)
				{
					if (Record->Info.State != EQuorvelState::Failed)
					{
						Record->Info.Error = FString(QuorvelLifecycleMessages::Dependency) + DependencyId;
						Record->Info.State = EQuorvelState::Failed;
					}
					return false;
				}
			}

			Marks[Id] = Placed;
			OutOrder.Add(Id);
			return true;
		}
	};

	// The player's order with every dependency moved just ahead of the first Mod that needs it.
	// Only dependencies named in the request count; versions, states and enabled flags do not.
	struct FAppliedOrderBuilder
	{
		const TMap<FString, FQuorvelModRecord>& Records;
		const TArray<FString>& Requested;
		TSet<FString> Placed;
		TSet<FString> InProgress;
		TArray<FString> Order;

		bool Visit(const FString& Id)
		{
			if (Placed.Contains(Id))
			{
				return true;
			}
			if (InProgress.Contains(Id))
			{
				return false;
			}
			InProgress.Add(Id);
			if (const FQuorvelModRecord* Record = Records.Find(Id))
			{
				for (const FString& Other : Requested)
				{
					if (Record->Manifest.Dependencies.Contains(Other) && !Visit(Other))
					{
						return false;
					}
				}
			}
			InProgress.Remove(Id);
			Placed.Add(Id);
			Order.Add(Id);
			return true;
		}

		bool Build()
		{
			for (const FString& Id : Requested)
			{
				if (!Visit(Id))
				{
					Order.Empty();
					return false;
				}
			}
			return true;
		}
	};
}

bool FQuorvelModRegistry::ResolveLoadOrder(TArray<FString>& OutOrder)
{
	TArray<FString> Roots;
	Records.GenerateKeyArray(Roots);
	Roots.StableSort([this](const FString& A, const FString& B) { return RootLess(UserOrder, A, B); });

	FLoadOrderResolver Resolver{Records, OutOrder, {}};
	bool bAllResolved = true;
	for (const FString& Id : Roots)
	{
		if (Records[Id].Info.State != EQuorvelState::Disabled)
		{
			bAllResolved &= Resolver.Visit(Id);
		}
	}
	return bAllResolved;
}

bool UQuorvelSubsystem::SetModOrder(const TArray<FString>& RequestedOrder, TArray<FString>& OutAppliedOrder, FString& OutError)
{
	checkf(IsInGameThread(), TEXT("SetModOrder may only be called on the game thread"));
	OutError.Empty();
	OutAppliedOrder.Empty();
	if (!CanChangeEffectiveProfile(OutError))
	{
		return false;
	}
	if (SessionProfile.bSessionProfileActive || Status->bModChoiceRunning || !IsSafeMenuWorld())
	{
		OutError = QuorvelLifecycleMessages::NotInMenu;
		return false;
	}

	// The order is kept with each id spelled as the registry spells it, so a request in another
	// letter case still saves ids that the settings reader accepts.
	TArray<FString> Requested;
	TSet<FString> Named;
	for (const FString& Id : RequestedOrder)
	{
		const FQuorvelModRecord* Record = Registry.Records.Find(Id);
		if (Record == nullptr || Named.Contains(Id))
		{
			OutError = QuorvelLifecycleMessages::UnknownOrDuplicate;
			return false;
		}
		Named.Add(Id);
		for (const TPair<FString, FQuorvelModRecord>& Pair : Registry.Records)
		{
			if (Pair.Key == Id)
			{
				Requested.Add(Pair.Key);
				break;
			}
		}
	}
	if (Named.Num() != Registry.Records.Num())
	{
		OutError = QuorvelLifecycleMessages::IncompleteOrder;
		return false;
	}

	FAppliedOrderBuilder Builder{Registry.Records, Requested, {}, {}, {}};
	if (!Builder.Build())
	{
		OutError = QuorvelLifecycleMessages::OrderCycle;
		return false;
	}
	OutAppliedOrder = Builder.Order;

	const TArray<FString> PreviousOrder = Registry.UserOrder;
	Registry.UserOrder = OutAppliedOrder;
	if (!UserSettings->Save())
	{
		Registry.UserOrder = PreviousOrder;
		OutAppliedOrder.Empty();
		OutError = Status->LastError;
		return false;
	}

	// Mounted content keeps its old order until the game restarts; translation layers re-stack now.
	for (int32 Index = 0; Index < Registry.UserOrder.Num(); ++Index)
	{
		if (PreviousOrder.IndexOfByKey(Registry.UserOrder[Index]) == Index)
		{
			continue;
		}
		FQuorvelModRecord& Record = Registry.Records[Registry.UserOrder[Index]];
		const bool bRunning = Record.Info.State == EQuorvelState::Mounted || Record.Info.State == EQuorvelState::Active;
		if (bRunning && !Record.Manifest.bTranslationOnly)
		{
			Record.Info.bRestartRequired = true;
		}
	}

	bool bResult = true;
	if (!ContentPatches->ApplyLocalizationPatches(FQuorvelPatchPassRun{GetContract(), OutAppliedOrder, EQuorvelPatchMode::Apply}, Status->LastError))
	{
		OutError = Status->LastError;
		bResult = false;
	}
	Notify();
	return bResult;
}
