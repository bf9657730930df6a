#pragma once

#include "CoreMinimal.h"
#include "Misc/PackageName.h"
#include "Packages/QuorvelManifestInternal.h"
#include "QuorvelManifest.h"

namespace QuorvelManifest
{
	// The working state of one Read call: the parsed root, the manifest being filled and the sets
	// the later checks consult.
	struct FReader
	{
		const FJsonObject& Root;
		FQuorvelManifest& Out;
		FString& Error;
		TSet<FString> Policy;
		FString NamespaceRoot;
		TSet<FString> PayloadNames;
		// Packages and payloads of all map override groups read so far.
		TSet<FString> GroupPackages;
		TSet<FString> GroupPayloads;
		TSet<FString> EventIds;

		FReader(const FJsonObject& InRoot, FQuorvelManifest& InOut, FString& InError, const TArray<FString>& InPolicy)
			: Root(InRoot), Out(InOut), Error(InError)
		{
			for (const FString& Package : InPolicy)
			{
				Policy.Add(Package);
			}
		}

		bool InPolicy(const FString& ObjectPath) const
		{
			return Policy.Contains(FPackageName::ObjectPathToPackageName(ObjectPath));
		}

		bool ReadVersions();
		bool ReadIdentity();
		bool ReadPackageKeys();
		bool ReadPayloads();
		bool ReadHostUse();
		bool ReadNetwork();
		bool ReadSlotPatches();
		bool ReadSocketPatches();
		bool ReadFunctionPatches();
		bool ReadDataPatches();
		// What the host object of a patch list's entries must be.
		enum class EPatchTarget : uint8
		{
			Object,
			// A generated class ("_C").
			GeneratedClass,
		};
		// The rule of one patch list: the key of each entry's host object, the field it goes to, what
		// the host object must be, and the text that refuses the list.
		template <typename TPatch>
		struct FPatchListRule
		{
			const TCHAR* TargetKey;
			FString TPatch::*Target;
			EPatchTarget TargetKind;
			const TCHAR* Invalid;
		};
		// One patch list: each entry names an asset of this Mod ("assetPath") and a host object
		// (Rule.TargetKey) that the game's override policy allows, each host object at most once.
		// Any fault refuses the list with Rule.Invalid.
		template <typename TPatch>
		bool ReadPatchList(const FJsonArray& Patches, const FPatchListRule<TPatch>& Rule, TArray<TPatch>& OutPatches);
		bool ReadMembers();
		bool ReadMapGroupsAndEvents();
		bool ReadRuntimeProofs();
		bool ReadProof(const FJsonObject& Proof, TSet<FString>& Targets);
		bool ReadAsyncPatches(const FJsonArray& Entries);
		bool ReadOverridePackages();
		bool CheckTranslationContributions();
	};
}
