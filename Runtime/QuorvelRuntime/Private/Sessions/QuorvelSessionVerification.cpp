/*
 * Compares each downloaded archive with the entry the negotiated catalogue holds for it. VerifySet
 * first settles the cheap questions, game identity and number of Mods, then prepares the archives
 * one by one and hands each resulting manifest to MatchesManifest and MatchesDependencies.
 * Catalogue entries and Job.LocalPackages are paired by index, so both must be in the same order.
 * Results collect in Job.Prepared in that order, and after a failure those of earlier archives are
 * still there.
 */
#include "Sessions/QuorvelSessionClient.h"

#include "QuorvelSubsystem.h"
#include "Sessions/QuorvelSessionMessages.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Dom/JsonObject.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

// A downloaded archive has so far only matched the digest the server announced. Here it goes
// through the same preparation as an installed Mod, and the signed manifest must then say what
// the catalogue claimed about it, so a server can neither pass off an altered archive nor
// describe a signed one differently.

namespace QuorvelSessionTransport
{
	namespace
	{
		namespace Messages = QuorvelSessionMessages;

		bool SameIdentity(const FString& Local, const FJsonObject& Root, const TCHAR* Field)
		{
			FString Remote;
			return ReadString(Root, Field, Remote) && Remote.Equals(Local, ESearchCase::IgnoreCase);
		}

		bool MatchesManifest(const FJsonObject& Mod, const FQuorvelPreparedSessionMod& Prepared)
		{
			const FQuorvelManifest& Manifest = Prepared.Manifest;
			FString Id, GuidText, Version, Sha256, Replication;
			FGuid Guid;
			int64 FormatVersion = 0;
			// The chain stops at the first difference, and a missing or wrongly typed member
			// counts as one. The digest is compared with that of the prepared package. The format
			// version is read over the full int32 range, so only the equality decides.
			return ReadString(Mod, TEXT("id"), Id) && Id.Equals(Manifest.Id, ESearchCase::IgnoreCase)
				&& ReadString(Mod, TEXT("guid"), GuidText) && FGuid::Parse(GuidText, Guid) && Guid == Manifest.Guid
				&& ReadString(Mod, TEXT("version"), Version) && Version.Equals(Manifest.Version, ESearchCase::IgnoreCase)
				&& ReadString(Mod, TEXT("sha256"), Sha256) && Sha256.Equals(Prepared.PackageSha256, ESearchCase::IgnoreCase)
				&& ReadString(Mod, TEXT("replicationDigest"), Replication) && Replication.Equals(Manifest.ReplicationDigest, ESearchCase::IgnoreCase)
				&& ReadWhole(Mod, TEXT("formatVersion"), MIN_int32, MAX_int32, FormatVersion) && FormatVersion == Manifest.FormatVersion;
		}

		// Dependency order does not matter: the list lengths must agree, and then each listed
		// entry is looked up in the manifest by id and compared by range and optional flag.
		bool MatchesDependencies(const FJsonObject& Mod, const FQuorvelManifest& Manifest)
		{
			const TArray<TSharedPtr<FJsonValue>>* List = nullptr;
			if (!Mod.TryGetArrayField(TEXT("dependencies"), List) || List->Num() != Manifest.Dependencies.Num())
			{
				return false;
			}
			int32 Optional = 0;
			for (const TSharedPtr<FJsonValue>& Value : *List)
			{
				const TSharedPtr<FJsonObject>* Dependency = nullptr;
				FString Id, Range;
				bool bOptional = false;
				if (!Value->TryGetObject(Dependency) || !ReadString(**Dependency, TEXT("id"), Id) || !ReadString(**Dependency, TEXT("version"), Range)
					|| !(*Dependency)->TryGetBoolField(TEXT("optional"), bOptional))
				{
					return false;
				}
				// Manifest ids and ranges are compared without case, as the map's keys are.
				const FString* Expected = Manifest.Dependencies.Find(Id);
				const bool bExpectedOptional = Manifest.OptionalDependencies.Contains(Id);
				if (Expected == nullptr || !Expected->Equals(Range, ESearchCase::IgnoreCase) || bOptional != bExpectedOptional)
				{
					return false;
				}
				Optional += bOptional ? 1 : 0;
			}
			// The optional totals must agree as well. For a manifest with A required and B
			// optional, a list naming A twice has the right length and passes entry by entry, but
			// counts 0 optional against 1.
			return Optional == Manifest.OptionalDependencies.Num();
		}
	}

	bool VerifySet(FQuorvelSessionJob& Job, int64 PayloadLimitBytes, const TArray<FString>& AllowedOverridePackages)
	{
		TSharedPtr<FJsonObject> Root;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Job.Catalogue.Text), Root) || !Root.IsValid())
		{
			Job.Error = Messages::BadNegotiatedCatalogue;
			return false;
		}
		if (!SameIdentity(Job.GameId, *Root, TEXT("gameId")) || !SameIdentity(Job.GameVersion, *Root, TEXT("gameVersion"))
			|| !SameIdentity(Job.EngineVersion, *Root, TEXT("engineVersion")) || !SameIdentity(Job.CookProfile, *Root, TEXT("cookProfile")))
		{
			Job.Error = Messages::VersionDiffers;
			return false;
		}
		const TArray<TSharedPtr<FJsonValue>>* Mods = nullptr;
		// Equal counts make one index valid for both lists in the loop below.
		if (!Root->TryGetArrayField(TEXT("mods"), Mods) || Mods->Num() != Job.LocalPackages.Num())
		{
			Job.Error = Messages::CountDiffers;
			return false;
		}
		for (int32 Index = 0; Index < Mods->Num(); ++Index)
		{
			// Leaves without setting a message; the caller learns the reason from bCancelled.
			if (Job.bCancelled)
			{
				return false;
			}
			Job.SetFileState(Index, EQuorvelSessionFileState::Verifying, -1);
			FQuorvelPreparedSessionMod Prepared;
			if (!UQuorvelSubsystem::PrepareNetworkArchive(Job.LocalPackages[Index], PayloadLimitBytes, AllowedOverridePackages, Prepared, Job.Error))
			{
				return false;
			}
			const TSharedPtr<FJsonObject>* Mod = nullptr;
			// An entry that is not an object fails here first, so the null Mod is not
			// dereferenced. It is reported as an identity difference.
			if (!(*Mods)[Index]->TryGetObject(Mod) || !MatchesManifest(**Mod, Prepared))
			{
				Job.Error = Messages::IdentityDiffers;
				return false;
			}
			if (!MatchesDependencies(**Mod, Prepared.Manifest))
			{
				Job.Error = Messages::DependenciesDiffer;
				return false;
			}
			// Added only after both comparisons have passed, so the archive that fails is not in
			// the list.
			Job.Prepared.Add(MoveTemp(Prepared));
			Job.SetFileState(Index, EQuorvelSessionFileState::Verified, -1);
		}
		return true;
	}
}
