/*
 * Reads and checks the parts of a manifest that describe what a Mod uses from its host, what it
 * patches or overrides, and the build proofs it carries. The reader's methods take fields from
 * Root, store accepted values in Out, and stop at the first fault by returning the result of Fail.
 * FormatVersion decides which fields are required, optional or refused. Order matters: ReadHostUse
 * supplies the override packages and required modules that the map group and proof checks look up.
 * ReadFunctionPatches and ReadMapGroupsAndEvents must precede ReadRuntimeProofs, whose async
 * entries refer to both, and ReadOverridePackages needs the finished map groups.
 */
#include "Packages/QuorvelManifestReader.h"

#include "Common/QuorvelFailure.h"
#include "Packages/QuorvelManifestMessages.h"
#include "Common/QuorvelAscii.h"
#include "QuorvelFiles.h"

using QuorvelFailure::Fail;

namespace
{
	// The limits in this block are inclusive, since the checks refuse a count only when it is
	// greater. This one applies separately to the slot, socket, function and data patch lists.
	constexpr int32 MaxPatchEntries = 4096;
	constexpr int32 MaxMembers = 16384;
	constexpr int32 MaxMapGroups = 64;
	constexpr int32 MaxEvents = 4096;
	constexpr int32 MaxAsyncPatches = 4096;

	// The slashes on both sides make the match cover a whole folder name, so "/_Generated_Old/"
	// does not count.
	const TCHAR* const GeneratedFolder = TEXT("/_Generated_/");

	// Case-sensitive order of UTF-16 code units; upper-case letters sort before lower-case ones.
	bool CodeUnitLess(const FString& A, const FString& B)
	{
		const int32 Common = FMath::Min(A.Len(), B.Len());
		for (int32 Index = 0; Index < Common; ++Index)
		{
			if (A[Index] != B[Index])
			{
				// The casts keep the comparison unsigned on 16-bit units, whatever character type
				// the platform uses for TCHAR.
				return static_cast<uint16>(A[Index]) < static_cast<uint16>(B[Index]);
			}
		}
		// When one text is the start of the other, the shorter sorts first: "AB" comes before
		// "ABC".
		return A.Len() < B.Len();
	}

	// Whether Package is P + "/_Generated_/" + ... for some P that is in both sets.
	bool IsGeneratedBelow(const FString& Package, const TSet<FString>& Policy, const TSet<FString>& GroupPackages)
	{
		// The folder name can occur more than once in a path, so each occurrence is tried in turn,
		// and the search resumes one character further on.
		for (int32 At = Package.Find(GeneratedFolder, ESearchCase::IgnoreCase, ESearchDir::FromStart, 0); At != INDEX_NONE;
			 At = Package.Find(GeneratedFolder, ESearchCase::IgnoreCase, ESearchDir::FromStart, At + 1))
		{
			// At is the position of the folder's leading slash, so "/Game/M/_Generated_/C1" gives
			// the parent "/Game/M" without a trailing slash.
			const FString Parent = Package.Left(At);
			if (Policy.Contains(Parent) && GroupPackages.Contains(Parent))
			{
				return true;
			}
		}
		return false;
	}
}

namespace QuorvelManifest
{
	// Fills the lists that later methods compare against. Override packages are merely collected
	// here; whether each is allowed is settled in ReadOverridePackages, once the map groups are
	// known.
	bool FReader::ReadHostUse()
	{
		const TSharedPtr<FJsonObject>* UsedHost = nullptr;
		// The lookup yields a pointer to a shared pointer, so both the field's presence and the
		// object behind it are tested before the double dereference below.
		if (!Root.TryGetObjectField(TEXT("usedHost"), UsedHost) || !UsedHost->IsValid())
		{
			return Fail(Error, QuorvelManifestMessages::MissingUsedHost);
		}
		if (!QuorvelManifest::ReadStringList(**UsedHost, TEXT("types"), Out.UsedTypes)
			|| !QuorvelManifest::ReadStringList(**UsedHost, TEXT("assets"), Out.UsedAssets)
			|| !QuorvelManifest::ReadStringList(**UsedHost, TEXT("maps"), Out.UsedMaps)
			|| !QuorvelManifest::ReadStringList(Root, TEXT("overridePackages"), Out.OverridePackages))
		{
			return Fail(Error, QuorvelManifestMessages::InvalidUsedHost);
		}
		if (!QuorvelManifest::ReadIdentifierList(Root, TEXT("requiredCapabilities"), Out.RequiredCapabilities, 64, QuorvelManifest::EIdentifierKind::CapabilityId)
			|| !QuorvelManifest::ReadIdentifierList(Root, TEXT("requiredRuntimeModules"), Out.RequiredRuntimeModules, 512, QuorvelManifest::EIdentifierKind::ModuleName))
		{
			return Fail(Error, QuorvelManifestMessages::InvalidCapabilityList);
		}
		return true;
	}

	bool FReader::ReadNetwork()
	{
		// Older manifests have no networking section to satisfy, so they succeed here and the
		// replication fields of Out stay untouched.
		if (Out.FormatVersion < 9)
		{
			return true;
		}
		const FString Incomplete = QuorvelManifestMessages::IncompleteNetworking;
		const TSharedPtr<FJsonObject>* Network = nullptr;
		double Protocol = 0;
		// From version 9 on, both requirement lists must be present in the root. This condition
		// tests their presence alone; ReadHostUse reads their contents.
		if (!Root.HasField(TEXT("requiredCapabilities")) || !Root.HasField(TEXT("requiredRuntimeModules"))
			|| !Root.TryGetObjectField(TEXT("networkCompatibility"), Network) || !Network->IsValid()
			|| !(*Network)->TryGetNumberField(TEXT("protocol"), Protocol) || Protocol != 1.0
			|| !ReadRequired(**Network, TEXT("replicationDigest"), Out.ReplicationDigest) || !IsSha256Hex(Out.ReplicationDigest)
			|| !QuorvelManifest::ReadStringList(**Network, TEXT("replicationSchema"), Out.ReplicationSchema))
		{
			return Fail(Error, Incomplete);
		}
		// The digest depends on the order of entries, so they are put into one fixed order first.
		// FString's own ordering ignores case and would not settle the order of entries that
		// differ only in case.
		Out.ReplicationSchema.Sort(CodeUnitLess);
		FString Schema;
		for (const FString& Entry : Out.ReplicationSchema)
		{
			// A line break ends each entry in the hashed text. If an entry could contain one, the
			// single entry "a\nb" would hash the same as the two entries "a" and "b".
			if (Entry.IsEmpty() || Entry.Contains(TEXT("\n")) || Entry.Contains(TEXT("\r")))
			{
				return Fail(Error, QuorvelManifestMessages::InvalidReplicationEntry);
			}
			// Entries "b" and "A" become "A\nb\n" after sorting; the last entry gets its line
			// break as well, and the signer's digest must be built the same way.
			Schema += Entry;
			Schema += TEXT("\n");
		}
		if (QuorvelFiles::Sha256Text(Schema) != Out.ReplicationDigest)
		{
			return Fail(Error, QuorvelManifestMessages::ReplicationDigestDiffers);
		}
		return true;
	}

	// Shared loop behind the slot, socket, function and data patch lists. The rule supplies the
	// JSON key, the member that receives the target, the kind of target and the error text.
	// Version and count are left to the callers, so an empty list passes here.
	template <typename TPatch>
	bool FReader::ReadPatchList(const FJsonArray& Patches, const FPatchListRule<TPatch>& Rule, TArray<TPatch>& OutPatches)
	{
		const bool bClassTarget = Rule.TargetKind == EPatchTarget::GeneratedClass;
		const TCHAR* const TargetKey = Rule.TargetKey;
		const TCHAR* const Invalid = Rule.Invalid;
		TSet<FString> Targets;
		for (const TSharedPtr<FJsonValue>& Value : Patches)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			TPatch Patch;
			// Refers to the target member inside Patch, so reading into TargetPath fills the patch
			// directly.
			FString& TargetPath = Patch.*Rule.Target;
			// The two paths obey different rules: the patch asset must belong to the Mod's own
			// namespace, while the target must be allowed by the policy and may be named by one
			// patch in the list. TSet compares FString keys without case, so targets differing
			// only in case count as repeats.
			if (!ReadRequired(*Entry, TEXT("assetPath"), Patch.AssetPath) || !ReadRequired(*Entry, TargetKey, TargetPath)
				|| !IsOwnedObjectPath(Patch.AssetPath, NamespaceRoot) || !FPackageName::IsValidObjectPath(TargetPath)
				|| (bClassTarget && !TargetPath.EndsWith(TEXT("_C"))) || Targets.Contains(TargetPath) || !InPolicy(TargetPath))
			{
				return Fail(Error, Invalid);
			}
			// Must come before the move below, because TargetPath lives inside Patch and would be
			// emptied with it.
			Targets.Add(TargetPath);
			OutPatches.Add(MoveTemp(Patch));
		}
		return true;
	}

	bool FReader::ReadSlotPatches()
	{
		const FJsonArray* Patches = nullptr;
		if (!Root.TryGetArrayField(TEXT("slotPatches"), Patches))
		{
			// Version 6 is the one version that must have the list. Without it, versions 5 and 7
			// pass and version 6 is refused.
			return Out.FormatVersion != 6 || Fail(Error, QuorvelManifestMessages::SlotPatchesEmpty);
		}
		if (Out.FormatVersion < 6 || Patches->Num() < 1 || Patches->Num() > MaxPatchEntries)
		{
			return Fail(Error, QuorvelManifestMessages::InvalidSlotPatchCount);
		}
		return ReadPatchList<FQuorvelSlotPatchReference>(*Patches,
			{TEXT("skeletonPath"), &FQuorvelSlotPatchReference::SkeletonPath, EPatchTarget::Object, QuorvelManifestMessages::InvalidSlotPatch}, Out.SlotPatches);
	}

	bool FReader::ReadSocketPatches()
	{
		// Before version 7 neither field may appear, so an old manifest carrying them is refused
		// instead of having them ignored.
		if (Out.FormatVersion < 7)
		{
			if (Root.HasField(TEXT("socketPatches")) || Root.HasField(TEXT("nameMapAsset")))
			{
				return Fail(Error, QuorvelManifestMessages::NamespacedNeedsV7);
			}
			return true;
		}
		// A translation-only manifest is excused from having a name map; for others it must exist
		// and lie in the Mod's own namespace.
		if (!Out.bTranslationOnly
			&& (!ReadRequired(Root, TEXT("nameMapAsset"), Out.NameMapAsset) || !QuorvelManifest::IsOwnedObjectPath(Out.NameMapAsset, NamespaceRoot)))
		{
			return Fail(Error, QuorvelManifestMessages::ForeignNameMap);
		}
		const FJsonArray* Patches = nullptr;
		if (!Root.TryGetArrayField(TEXT("socketPatches"), Patches))
		{
			return true;
		}
		// Only the upper bound is tested, so an empty socket list is accepted, unlike an empty
		// slot, function or data list.
		if (Patches->Num() > MaxPatchEntries)
		{
			return Fail(Error, QuorvelManifestMessages::TooManySocketPatches);
		}
		return ReadPatchList<FQuorvelSocketPatchReference>(*Patches,
			{TEXT("targetPath"), &FQuorvelSocketPatchReference::TargetPath, EPatchTarget::Object, QuorvelManifestMessages::InvalidSocketPatch}, Out.SocketPatches);
	}

	bool FReader::ReadFunctionPatches()
	{
		const FJsonArray* Patches = nullptr;
		if (!Root.TryGetArrayField(TEXT("functionPatches"), Patches))
		{
			return true;
		}
		if (Out.FormatVersion < 8 || Patches->Num() < 1 || Patches->Num() > MaxPatchEntries)
		{
			return Fail(Error, QuorvelManifestMessages::InvalidFunctionPatchCount);
		}
		// The GeneratedClass kind makes ReadPatchList demand a target ending in "_C", such as
		// "/Game/A/B.B_C". The asset paths stored here are what ReadAsyncPatches later matches
		// against.
		return ReadPatchList<FQuorvelFunctionPatchReference>(*Patches,
			{TEXT("targetClassPath"), &FQuorvelFunctionPatchReference::TargetClassPath, EPatchTarget::GeneratedClass, QuorvelManifestMessages::InvalidFunctionPatch},
			Out.FunctionPatches);
	}

	bool FReader::ReadDataPatches()
	{
		// Presence is tested apart from type: a missing field is fine, but a dataPatches that is
		// not an array reaches the check below and is refused.
		if (!Root.HasField(TEXT("dataPatches")))
		{
			return true;
		}
		const FJsonArray* Patches = nullptr;
		if (Out.FormatVersion < 9 || !Root.TryGetArrayField(TEXT("dataPatches"), Patches) || Patches->Num() < 1 || Patches->Num() > MaxPatchEntries)
		{
			return Fail(Error, QuorvelManifestMessages::InvalidDataPatchCount);
		}
		return ReadPatchList<FQuorvelDataPatchReference>(*Patches,
			{TEXT("targetTablePath"), &FQuorvelDataPatchReference::TargetTablePath, EPatchTarget::Object, QuorvelManifestMessages::InvalidDataPatch},
			Out.DataPatches);
	}

	bool FReader::ReadMembers()
	{
		// Counts on usedHost being present, which ReadHostUse establishes, so that method has to
		// succeed first.
		const TSharedPtr<FJsonObject>& UsedHost = Root.GetObjectField(TEXT("usedHost"));
		const FJsonArray* Members = nullptr;
		// The members array is required at every format version, though it may be empty.
		if (!UsedHost.IsValid() || !UsedHost->TryGetArrayField(TEXT("members"), Members) || Members->Num() > MaxMembers)
		{
			return Fail(Error, QuorvelManifestMessages::InvalidUsedHostMembers);
		}
		Out.UsedMembers.Reserve(Members->Num());
		for (const TSharedPtr<FJsonValue>& Value : *Members)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelUsedMember Member;
			if (!ReadRequired(*Entry, TEXT("classPath"), Member.ClassPath) || !ReadRequired(*Entry, TEXT("name"), Member.Name)
				|| !ReadRequired(*Entry, TEXT("kind"), Member.Kind) || !ReadRequired(*Entry, TEXT("signature"), Member.Signature)
				|| (Member.Kind != TEXT("function") && Member.Kind != TEXT("property")))
			{
				return Fail(Error, QuorvelManifestMessages::MalformedUsedHostMember);
			}
			Out.UsedMembers.Add(MoveTemp(Member));
		}
		return true;
	}

	// Besides filling Out, this collects GroupPackages and EventIds for the override and async
	// checks that follow. It compares groups with the override list, the policy and the payload
	// names, so those must be ready.
	bool FReader::ReadMapGroupsAndEvents()
	{
		if (Out.FormatVersion < 10)
		{
			return true;
		}
		const TSharedPtr<FJsonObject>& UsedHost = Root.GetObjectField(TEXT("usedHost"));
		const FJsonArray* Groups = nullptr;
		const FJsonArray* Events = nullptr;
		if (!Root.TryGetArrayField(TEXT("mapOverrideGroups"), Groups) || Groups->Num() > MaxMapGroups || !UsedHost.IsValid()
			|| !UsedHost->TryGetArrayField(TEXT("events"), Events) || Events->Num() > MaxEvents)
		{
			return Fail(Error, QuorvelManifestMessages::MissingEventOrMapMetadata);
		}

		TSet<FString> Overrides;
		for (const FString& Package : Out.OverridePackages)
		{
			Overrides.Add(Package);
		}
		const FString BadGroup = QuorvelManifestMessages::InvalidMapGroup;
		for (const TSharedPtr<FJsonValue>& Value : *Groups)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelMapOverrideGroup Group;
			if (!ReadRequired(*Entry, TEXT("mapPath"), Group.MapPath) || !ReadRequired(*Entry, TEXT("payloadPath"), Group.PayloadPath)
				|| !QuorvelManifest::ReadStringList(*Entry, TEXT("packages"), Group.Packages))
			{
				return Fail(Error, BadGroup);
			}
			// The whole group is gathered before any package is judged, so a generated package may
			// be listed ahead of the map it belongs to.
			TSet<FString> ThisGroup;
			for (const FString& Package : Group.Packages)
			{
				ThisGroup.Add(Package);
			}
			// The payload name is derived from the hash of the map path, which ties each pak to
			// one map. Listing the same map twice gives the same name and is refused through
			// GroupPayloads.
			if (Group.Packages.Num() == 0 || !Policy.Contains(Group.MapPath)
				|| Group.PayloadPath != TEXT("maps/") + QuorvelFiles::Sha256Text(Group.MapPath) + TEXT(".pak")
				|| !PayloadNames.Contains(Group.PayloadPath) || GroupPayloads.Contains(Group.PayloadPath) || !ThisGroup.Contains(Group.MapPath))
			{
				return Fail(Error, BadGroup);
			}
			for (const FString& Package : Group.Packages)
			{
				// A generated package need not be in the policy itself. With "/Game/M" in both the
				// policy and this group, "/Game/M/_Generated_/C1" is authorized too.
				const bool bAuthorized = Policy.Contains(Package) || IsGeneratedBelow(Package, Policy, ThisGroup);
				// GroupPackages spans all groups, so a package belongs to one group at most, and a
				// repeat within the same group is refused as well.
				if (!bAuthorized || !FPackageName::IsValidLongPackageName(Package) || !Overrides.Contains(Package) || GroupPackages.Contains(Package))
				{
					return Fail(Error, QuorvelManifestMessages::MapGroupPackage + Package);
				}
				GroupPackages.Add(Package);
			}
			GroupPayloads.Add(Group.PayloadPath);
			Out.MapOverrideGroups.Add(MoveTemp(Group));
		}
		// The loop above proves that each group has its pak; this one proves the reverse, that no
		// pak under "maps/" lacks a group.
		for (const FString& Payload : PayloadNames)
		{
			if (Payload.StartsWith(TEXT("maps/")) && !GroupPayloads.Contains(Payload))
			{
				return Fail(Error, QuorvelManifestMessages::UndeclaredMapPak);
			}
		}

		for (const TSharedPtr<FJsonValue>& Value : *Events)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelUsedEvent Event;
			if (!ReadRequired(*Entry, TEXT("eventId"), Event.EventId) || !ReadRequired(*Entry, TEXT("signature"), Event.Signature)
				|| EventIds.Contains(Event.EventId) || !Event.EventId.StartsWith(TEXT("/Game/")) || Event.EventId.Contains(TEXT("..")))
			{
				return Fail(Error, QuorvelManifestMessages::InvalidUsedEvent);
			}
			// ReadAsyncPatches accepts an event only if its id was recorded here.
			EventIds.Add(Event.EventId);
			Out.UsedEvents.Add(MoveTemp(Event));
		}
		return true;
	}

	// Checks one proof in full before storing it. Targets is shared across calls, which lets a
	// second proof for the same target be refused.
	bool FReader::ReadProof(const FJsonObject& Proof, TSet<FString>& Targets)
	{
		const FString Invalid = QuorvelManifestMessages::InvalidRuntimeProof;
		FQuorvelCapabilityProofInfo Info;
		// The proof must carry the manifest's own host contract, so a proof made for a different
		// contract cannot be attached.
		if (!ReadRequired(Proof, TEXT("target"), Info.Target) || (Info.Target != TEXT("Game") && Info.Target != TEXT("Server"))
			|| Targets.Contains(Info.Target) || !ReadRequired(Proof, TEXT("contractId"), Info.ContractId) || Info.ContractId != Out.HostContract
			|| !ReadRequired(Proof, TEXT("pluginSourceSha256"), Info.PluginSourceSha256) || !IsSha256Hex(Info.PluginSourceSha256)
			|| !ReadRequired(Proof, TEXT("executableSha256"), Info.ExecutableSha256) || !IsSha256Hex(Info.ExecutableSha256)
			|| !QuorvelManifest::ReadStringList(Proof, TEXT("linkedModules"), Info.LinkedModules) || Info.LinkedModules.Num() > 512
			|| !QuorvelManifest::ReadStringList(Proof, TEXT("enabledPlugins"), Info.EnabledPlugins) || Info.EnabledPlugins.Num() > 128)
		{
			return Fail(Error, Invalid);
		}
		for (const FString& Module : Info.LinkedModules)
		{
			if (!QuorvelFiles::IsModuleName(Module))
			{
				return Fail(Error, QuorvelManifestMessages::InvalidProofModule);
			}
		}
		TSet<FString> Plugins;
		for (const FString& Plugin : Info.EnabledPlugins)
		{
			if (!QuorvelFiles::IsModuleName(Plugin))
			{
				return Fail(Error, QuorvelManifestMessages::InvalidProofPlugin);
			}
			Plugins.Add(Plugin);
		}

		const FJsonArray* Evidence = nullptr;
		// Equal counts, together with the known-name and no-repeat tests below, give exactly one
		// evidence entry per enabled plugin. For plugins A and B, evidence A and A has the right
		// count but fails at the second A.
		if (!Proof.TryGetArrayField(TEXT("pluginEvidence"), Evidence) || Evidence->Num() != Info.EnabledPlugins.Num())
		{
			return Fail(Error, QuorvelManifestMessages::IncompletePluginEvidence);
		}
		TSet<FString> EvidenceNames;
		for (const TSharedPtr<FJsonValue>& Value : *Evidence)
		{
			const TSharedPtr<FJsonObject>* Entry = nullptr;
			FQuorvelPluginBuildProof Build;
			// The version is read without ReadRequired, so an empty version text is accepted, up
			// to 128 characters; name and descriptor digest go through the stricter path.
			if (!Value.IsValid() || !Value->TryGetObject(Entry) || !Entry->IsValid() || !ReadRequired(**Entry, TEXT("name"), Build.Name)
				|| !Plugins.Contains(Build.Name) || EvidenceNames.Contains(Build.Name) || !(*Entry)->TryGetStringField(TEXT("version"), Build.Version)
				|| Build.Version.Len() > 128 || !ReadRequired(**Entry, TEXT("descriptorSha256"), Build.DescriptorSha256)
				|| !IsSha256Hex(Build.DescriptorSha256))
			{
				return Fail(Error, QuorvelManifestMessages::InvalidPluginProof);
			}
			EvidenceNames.Add(Build.Name);
			Info.PluginEvidence.Add(MoveTemp(Build));
		}

		TSet<FString> Linked;
		for (const FString& Module : Info.LinkedModules)
		{
			Linked.Add(Module);
		}
		// Extra linked modules are fine; what is refused is a required module that this target's
		// build did not link. Each proof is held to the full list.
		for (const FString& Module : Out.RequiredRuntimeModules)
		{
			if (!Linked.Contains(Module))
			{
				return Fail(Error, QuorvelManifestMessages::ProofLacksModule + Module);
			}
		}
		// The target is recorded before Info is moved away, and only after all checks have passed.
		Targets.Add(Info.Target);
		Out.RuntimeCapabilityProofs.Add(MoveTemp(Info));
		return true;
	}

	bool FReader::ReadRuntimeProofs()
	{
		if (Out.FormatVersion < 11)
		{
			if (Root.HasField(TEXT("runtimeCapabilityProofs")) || Root.HasField(TEXT("asyncExecutionPatches")))
			{
				return Fail(Error, QuorvelManifestMessages::ProofNeedsV11);
			}
			return true;
		}
		const FJsonArray* Proofs = nullptr;
		const FJsonArray* Async = nullptr;
		// Two is the most that can pass, since targets are limited to Game and Server without
		// repeats. A translation-only manifest may have none. The async array must be present even
		// when it is empty.
		if (!Root.TryGetArrayField(TEXT("runtimeCapabilityProofs"), Proofs) || Proofs->Num() < (Out.bTranslationOnly ? 0 : 1) || Proofs->Num() > 2
			|| !Root.TryGetArrayField(TEXT("asyncExecutionPatches"), Async) || Async->Num() > MaxAsyncPatches)
		{
			return Fail(Error, QuorvelManifestMessages::MissingV11Proof);
		}
		TSet<FString> Targets;
		for (const TSharedPtr<FJsonValue>& Value : *Proofs)
		{
			const TSharedPtr<FJsonObject>* Proof = nullptr;
			if (!Value.IsValid() || !Value->TryGetObject(Proof) || !Proof->IsValid())
			{
				return Fail(Error, QuorvelManifestMessages::InvalidRuntimeProof);
			}
			if (!ReadProof(**Proof, Targets))
			{
				// ReadProof has already reported its specific fault, so the result is passed on
				// without a second, vaguer text.
				return false;
			}
		}
		// A Server proof alone is not enough. The Game proof may be absent only when a
		// translation-only manifest carries no proofs at all.
		if (!(Out.bTranslationOnly && Proofs->Num() == 0) && !Targets.Contains(TEXT("Game")))
		{
			return Fail(Error, QuorvelManifestMessages::GameProofRequired);
		}
		return ReadAsyncPatches(*Async);
	}

	// Ties each async entry to a function patch and a used event accepted earlier, so both lists
	// must be complete before this runs.
	bool FReader::ReadAsyncPatches(const FJsonArray& Entries)
	{
		TSet<FString> PatchAssets;
		for (const FQuorvelFunctionPatchReference& Patch : Out.FunctionPatches)
		{
			PatchAssets.Add(Patch.AssetPath);
		}
		TSet<FString> Keys;
		for (const TSharedPtr<FJsonValue>& Value : Entries)
		{
			const TSharedPtr<FJsonObject> Entry = ElementObject(Value);
			FQuorvelAsyncExecutionReference Patch;
			// The executor must be a generated class in the Mod's own namespace, whereas the patch
			// asset and event are matched against what the manifest already declared.
			if (!ReadRequired(*Entry, TEXT("patchAsset"), Patch.PatchAsset) || !ReadRequired(*Entry, TEXT("functionName"), Patch.FunctionName)
				|| Patch.FunctionName.Len() > 128 || !ReadRequired(*Entry, TEXT("eventId"), Patch.EventId)
				|| !ReadRequired(*Entry, TEXT("executorClass"), Patch.ExecutorClass)
				|| !QuorvelManifest::IsOwnedObjectPath(Patch.ExecutorClass, NamespaceRoot) || !Patch.ExecutorClass.EndsWith(TEXT("_C"))
				|| !PatchAssets.Contains(Patch.PatchAsset) || !EventIds.Contains(Patch.EventId))
			{
				return Fail(Error, QuorvelManifestMessages::ForeignAsyncPatch);
			}
			// Reading the first character needs a non-empty name. "Run_2" passes, "2Run" fails on
			// its first character and "Run-2" fails on the hyphen.
			bool bNameOk = !QuorvelAscii::IsDigit(Patch.FunctionName[0]);
			for (TCHAR Char : Patch.FunctionName)
			{
				bNameOk = bNameOk && (QuorvelAscii::IsLetter(Char) || QuorvelAscii::IsDigit(Char) || Char == '_');
			}
			if (!bNameOk)
			{
				return Fail(Error, QuorvelManifestMessages::InvalidAsyncFunction);
			}
			// The same function name may occur under different patch assets, so the key joins
			// both. The name has passed the character check and holds no colon, so the separator
			// cannot be confused with it.
			const FString Key = Patch.PatchAsset + TEXT("::") + Patch.FunctionName;
			if (Keys.Contains(Key))
			{
				return Fail(Error, QuorvelManifestMessages::DuplicateAsyncPatch);
			}
			Keys.Add(Key);
			Out.AsyncExecutionPatches.Add(MoveTemp(Patch));
		}
		return true;
	}

	bool FReader::ReadOverridePackages()
	{
		const int32 GroupCount = GroupPackages.Num();
		// Grouped packages are all in the override list, so a larger list means some package lies
		// outside the map groups and needs override.pak. With 5 overrides and 3 grouped the pak
		// must be present; with 3 and 3 it must be absent. The count works only if the override
		// list has no repeats.
		if (PayloadNames.Contains(TEXT("override.pak")) != (Out.OverridePackages.Num() > GroupCount))
		{
			return Fail(Error, QuorvelManifestMessages::OverrideListDiffers);
		}
		for (const FString& Package : Out.OverridePackages)
		{
			// Packages under "/Script/" are refused even if the policy lists them. The
			// GroupPackages alternative admits generated map packages, which may have no policy
			// entry of their own.
			if (!FPackageName::IsValidLongPackageName(Package) || Package.StartsWith(TEXT("/Script/"))
				|| !(Policy.Contains(Package) || GroupPackages.Contains(Package)))
			{
				return Fail(Error, QuorvelManifestMessages::OverrideNotAllowed + Package);
			}
		}
		return true;
	}
}
