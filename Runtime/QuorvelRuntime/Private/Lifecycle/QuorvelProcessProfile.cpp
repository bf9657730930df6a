/*
 * Keeps one profile key per live subsystem and refuses a claim that differs from another's. Claim
 * prunes dead entries, hashes the profile text and compares the hash with the other entries before
 * storing it; CanChange uses the same map to refuse changes while another subsystem holds an
 * entry. The two UQuorvelSubsystem methods at the end only pass their own contract, records and
 * load order on.
 */
#include "Lifecycle/QuorvelProcessProfile.h"

#include "Common/QuorvelAscii.h"
#include "Lifecycle/QuorvelLifecycleMessages.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSubsystem.h"

#include "Engine/GameInstance.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "Misc/CoreMisc.h"

namespace
{
	// Weak keys let a subsystem be destroyed while its entry stays behind, so Claim and CanChange
	// prune before they compare; a dead entry would otherwise go on blocking them.
	TMap<TWeakObjectPtr<UQuorvelSubsystem>, FString>& ProcessProfiles()
	{
		static TMap<TWeakObjectPtr<UQuorvelSubsystem>, FString> Profiles;
		return Profiles;
	}

	// Ascending without regard to case (ASCII letters fold to lower case, everything else by code
	// unit); lines equal but for case fall back to code-unit order so the result never depends
	// on the order the manifest listed them in.
	bool LineLess(const FString& A, const FString& B)
	{
		const int32 Common = FMath::Min(A.Len(), B.Len());
		for (int32 Index = 0; Index < Common; ++Index)
		{
			const TCHAR Left = QuorvelAscii::Fold(A[Index]);
			const TCHAR Right = QuorvelAscii::Fold(B[Index]);
			if (Left != Right)
			{
				return Left < Right;
			}
		}
		// The common part is equal once folded, so the shorter line goes first: "a" sorts before
		// "AB".
		if (A.Len() != B.Len())
		{
			return A.Len() < B.Len();
		}
		// Only lines of equal length and equal folded text get here. "A" (65) then sorts before
		// "a" (97), which keeps the order strict for lines that differ only in case.
		for (int32 Index = 0; Index < Common; ++Index)
		{
			if (A[Index] != B[Index])
			{
				return A[Index] < B[Index];
			}
		}
		return false;
	}
}

namespace QuorvelProcessProfiles
{
	void PruneProcessProfiles()
	{
		for (auto It = ProcessProfiles().CreateIterator(); It; ++It)
		{
			if (!It.Key().IsValid())
			{
				It.RemoveCurrent();
			}
		}
	}

	void Remove(const UQuorvelSubsystem* Subsystem)
	{
		ProcessProfiles().Remove(TWeakObjectPtr<UQuorvelSubsystem>(const_cast<UQuorvelSubsystem*>(Subsystem)));
	}

	FString BuildProfileText(const UQuorvelContract* Contract, const TMap<FString, FQuorvelModRecord>& Records, const TArray<FString>& LoadOrder)
	{
		FString Text;
		Text += (Contract ? Contract->GameId : FString()) + TEXT("\n");
		Text += (Contract ? Contract->EngineVersion : FString()) + TEXT("\n");
		Text += (Contract ? Contract->CookProfile : FString()) + TEXT("\n");
		for (const FString& ModId : LoadOrder)
		{
			const FQuorvelModRecord* Record = Records.Find(ModId);
			if (!Record)
			{
				continue;
			}
			// Mods follow in load order and are not sorted, so the same Mods in another order give
			// another key.
			Text += ModId + TEXT(":") + Record->ArchiveSha256 + TEXT(":") + Record->SourceRevision + TEXT("\n");
			TArray<FString> Lines;
			for (const FQuorvelPayload& File : Record->Manifest.Files)
			{
				Lines.Add(File.Path + TEXT(":") + File.Sha256);
			}
			Lines.Sort(LineLess);
			for (const FString& Line : Lines)
			{
				Text += Line + TEXT("\n");
			}
		}
		return Text;
	}

	FString FindClaimedKey(const UQuorvelSubsystem* Subsystem)
	{
		const FString* Key = ProcessProfiles().Find(TWeakObjectPtr<UQuorvelSubsystem>(const_cast<UQuorvelSubsystem*>(Subsystem)));
		return Key ? *Key : FString();
	}

	int32 Num()
	{
		return ProcessProfiles().Num();
	}

	void ResetForTests()
	{
		ProcessProfiles().Reset();
	}
}

bool QuorvelProcessProfiles::Claim(UQuorvelSubsystem* Owner, const UQuorvelContract* Contract, const TMap<FString, FQuorvelModRecord>& Records,
	const TArray<FString>& LoadOrder, FString& OutError)
{
	check(IsInGameThread());
	PruneProcessProfiles();
	const FString Key = QuorvelFiles::Sha256Text(BuildProfileText(Contract, Records, LoadOrder));
	const TWeakObjectPtr<UQuorvelSubsystem> Self(Owner);
	for (const TPair<TWeakObjectPtr<UQuorvelSubsystem>, FString>& Entry : ProcessProfiles())
	{
		// The owner's own entry is skipped, so a subsystem can claim again with a changed load
		// order; Add below then replaces its key.
		if (Entry.Key != Self && !Entry.Value.Equals(Key, ESearchCase::IgnoreCase))
		{
			OutError = QuorvelLifecycleMessages::ConflictingProfiles;
			return false;
		}
	}
	ProcessProfiles().Add(Self, Key);
	return true;
}

bool QuorvelProcessProfiles::CanChange(const UQuorvelSubsystem* Owner, FString& OutError)
{
	check(IsInGameThread());
	PruneProcessProfiles();
	const TWeakObjectPtr<UQuorvelSubsystem> Self(const_cast<UQuorvelSubsystem*>(Owner));
	for (const TPair<TWeakObjectPtr<UQuorvelSubsystem>, FString>& Entry : ProcessProfiles())
	{
		if (Entry.Key != Self)
		{
			OutError = QuorvelLifecycleMessages::SharedProfileInUse;
			return false;
		}
	}
	// Owner must not be null here, although the comparison above would accept it.
	const UGameInstance* GameInstance = Owner->GetGameInstance();
	const UWorld* World = GameInstance ? GameInstance->GetWorld() : nullptr;
	const UNetDriver* Driver = World ? World->GetNetDriver() : nullptr;
	// A non-null Driver implies a non-null World, so GetNetMode can be called. A pure client
	// passes this test, as does a server with no connections.
	if (Driver && (IsRunningDedicatedServer() || World->GetNetMode() != NM_Client) && !Driver->ClientConnections.IsEmpty())
	{
		OutError = QuorvelLifecycleMessages::ServerSetInUse;
		return false;
	}
	return true;
}

bool UQuorvelSubsystem::ClaimProcessProfile(const TArray<FString>& LoadOrder, FString& OutError)
{
	return QuorvelProcessProfiles::Claim(this, GetContract(), Registry.Records, LoadOrder, OutError);
}

bool UQuorvelSubsystem::CanChangeEffectiveProfile(FString& OutError) const
{
	return QuorvelProcessProfiles::CanChange(this, OutError);
}
