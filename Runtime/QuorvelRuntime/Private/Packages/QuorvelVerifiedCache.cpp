/*
 * Unpacks Mod packages into cache folders named by the archive's SHA-256 and checks them on the
 * way. PrepareModPackage is the main path: it hashes the package, fills the source cache, compares
 * project.json with the caller's manifest, checks the cooked runtime.zip against the source and
 * then fills the runtime cache from it. PrepareNetworkArchive wraps that path with stricter rules
 * for sessions. The functions ending in Locked expect the caller to hold the folder's preparation
 * lock and report whether the folder was new, so that a failed run removes only folders it made.
 */
#include "QuorvelVerifiedCache.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/CoreMisc.h"
#include "Misc/Paths.h"
#include "Packages/QuorvelArchiveCrc32.h"
#include "QuorvelFiles.h"
#include "Packages/QuorvelPreparationLock.h"
#include "QuorvelSessionTypes.h"
#include "QuorvelSha256.h"
#include "QuorvelSignature.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace
{
	constexpr int64 MaxJsonBytes = 1048576;
	// 0x40000000 bytes are 1 GiB, the room a source package gets on top of the payload limit.
	constexpr int64 SourceLayoutAllowance = 0x40000000;
	constexpr int64 CacheReadChunk = 1048576;

	const TCHAR* const RuntimeArchiveName = TEXT("runtime.zip");
	const TCHAR* const ManifestName = TEXT("manifest.json");
	const TCHAR* const SignatureName = TEXT("signature.ed25519");
	const TCHAR* const ProjectName = TEXT("project.json");
	const TCHAR* const CookedFolder = TEXT("Cooked");

	bool IsNamed(const FString& Name, const TCHAR* Fixed)
	{
		return Name.Equals(Fixed, ESearchCase::IgnoreCase);
	}

	const FQuorvelArchiveEntry* FindEntry(const TArray<FQuorvelArchiveEntry>& Entries, const TCHAR* Name)
	{
		for (const FQuorvelArchiveEntry& Entry : Entries)
		{
			if (IsNamed(Entry.Name, Name))
			{
				return &Entry;
			}
		}
		return nullptr;
	}

	int64 SourceLayoutLimit(int64 PayloadLimit)
	{
		// Compares by subtraction because the addition itself could overflow. A limit of 100 gives
		// 1073741924; one within 1 GiB of the int64 maximum is capped at that maximum.
		return PayloadLimit > std::numeric_limits<int64>::max() - SourceLayoutAllowance ? std::numeric_limits<int64>::max()
																						 : PayloadLimit + SourceLayoutAllowance;
	}

	// A source file already in the cache is kept when its size and CRC-32 match the entry. It is read
	// below every mounted layer, so a Pak can never stand in for the file on disk.
	bool CachedFileMatches(const FString& Path, const FQuorvelArchiveEntry& Entry, FString& OutSha256)
	{
		IPlatformFile& Physical = FPlatformFileManager::GetPhysicalPlatformFile();
		if (Physical.FileSize(*Path) != static_cast<int64>(Entry.UncompressedSize))
		{
			return false;
		}
		TUniquePtr<IFileHandle> Handle(Physical.OpenRead(*Path));
		if (!Handle)
		{
			return false;
		}
		TArray<uint8> Buffer;
		// Capped at one chunk, so the cast fits an int32. An entry of 2.5 MiB is read as 1, 1 and
		// 0.5 MiB. An empty entry skips the loop and matches when its CRC is 0, the CRC-32 of no
		// bytes.
		Buffer.SetNumUninitialized(static_cast<int32>(std::min<uint64>(Entry.UncompressedSize, CacheReadChunk)));
		FQuorvelSha256 Sha;
		uint32 Crc = 0;
		uint64 Remaining = Entry.UncompressedSize;
		while (Remaining > 0)
		{
			const int64 Piece = static_cast<int64>(std::min<uint64>(Remaining, CacheReadChunk));
			if (!Handle->Read(Buffer.GetData(), Piece))
			{
				return false;
			}
			Crc = QuorvelArchiveCrc32::Update(Crc, Buffer.GetData(), static_cast<uint64>(Piece));
			Sha.Update(Buffer.GetData(), static_cast<uint64>(Piece));
			Remaining -= static_cast<uint64>(Piece);
		}
		if (Crc != Entry.Crc32)
		{
			return false;
		}
		uint8 Digest[FQuorvelSha256::DigestSize];
		Sha.Final(Digest);
		OutSha256 = BytesToHexLower(Digest, FQuorvelSha256::DigestSize);
		return true;
	}

	bool IsUnderAuthoredFolder(const FString& Name)
	{
		// The trailing slash is part of the test, so ContentNotes.txt at the top level does not
		// count as an authored asset.
		return Name.StartsWith(TEXT("Content/"), ESearchCase::IgnoreCase) || Name.StartsWith(TEXT("Overrides/"), ESearchCase::IgnoreCase);
	}

	// Called with the lock held. A folder that existed before is left in place even after a
	// failure, because its files may come from an earlier successful run.
	void RemoveCreatedFolder(const FString& Dir, bool bCreated)
	{
		if (bCreated && !Dir.IsEmpty())
		{
			IFileManager::Get().DeleteDirectory(*Dir, false, true);
		}
	}

	// Keeps the source cache's copy of an entry when its size and CRC-32 match, and unpacks the entry
	// otherwise, so that an unchanged package never rewrites a file another reader may be using.
	bool KeepOrExtractSourceFile(const FString& ArchivePath, const FString& CacheDir, const FQuorvelArchiveEntry& Entry, FString& OutSha256,
		FString& OutError)
	{
		const FString Target = FPaths::Combine(CacheDir, Entry.Name);
		if (CachedFileMatches(Target, Entry, OutSha256))
		{
			return true;
		}
		const FString Folder = FPaths::GetPath(Target);
		if (!IFileManager::Get().MakeDirectory(*Folder, true))
		{
			OutError = FString(QuorvelVerifiedCacheMessages::CannotCreateSourceCacheDir) + Folder;
			return false;
		}
		return ExtractModArchiveEntry(ArchivePath, Entry, &Target, OutError, &OutSha256);
	}

	// Unpacks the authored assets of a package whose runtime is loaded from source after all (a
	// runtime of manifest format 5 to 7): preparation only digested them.
	bool UnpackAuthoredAssets(const FString& ArchivePath, const FQuorvelCacheEntry& Cache, FString& OutError)
	{
		// The digests are thrown away because the source revision was already computed from these
		// entries.
		for (const FQuorvelArchiveEntry& Entry : Cache.Files)
		{
			FString Ignored;
			if (IsUnderAuthoredFolder(Entry.Name) && !KeepOrExtractSourceFile(ArchivePath, Cache.Dir, Entry, Ignored, OutError))
			{
				return false;
			}
		}
		return true;
	}

	// The source cache of a package whose digest is known; the caller holds the folder's lock.
	FQuorvelCacheEntry PrepareSourceCacheLocked(const FString& ArchivePath, const FString& Digest, int64 PayloadLimit, bool& bOutCreatedDir)
	{
		FQuorvelCacheEntry Cache;
		Cache.ArchiveSha256 = Digest;
		Cache.Dir = FPaths::Combine(QuorvelVerifiedCache::SourceCacheRoot(), Digest);
		// Asked before anything is written; later the folder would exist in any case and a failed
		// run could not tell its own folder from an older one.
		bOutCreatedDir = !IFileManager::Get().DirectoryExists(*Cache.Dir);

		if (!InspectModArchive(ArchivePath, SourceLayoutLimit(PayloadLimit), Cache.Files, Cache.Error, EQuorvelArchiveLayout::Source))
		{
			return Cache;
		}
		const bool bHasRuntime = FindEntry(Cache.Files, RuntimeArchiveName) != nullptr;

		TMap<FString, FString> Digests;
		for (const FQuorvelArchiveEntry& Entry : Cache.Files)
		{
			// runtime.zip has no part in the source revision: its own manifest records that
			// revision, so including it would make the value depend on itself.
			if (IsNamed(Entry.Name, RuntimeArchiveName))
			{
				continue;
			}
			FString EntryDigest;
			if (bHasRuntime && IsUnderAuthoredFolder(Entry.Name))
			{
				// Authored assets of a cooked package are only digested for the source revision.
				if (!VerifyModArchiveEntry(ArchivePath, Entry, EntryDigest, Cache.Error))
				{
					return Cache;
				}
			}
			else if (!KeepOrExtractSourceFile(ArchivePath, Cache.Dir, Entry, EntryDigest, Cache.Error))
			{
				return Cache;
			}
			Digests.Add(Entry.Name, EntryDigest);
		}
		Cache.bOk = ComputeSourceRevision(Cache.Files, Digests, FString(), Cache.Error, &Cache.SourceRevision);
		return Cache;
	}

	// The runtime cache of a "runtime.zip" whose digest is known; the caller holds the folder's lock.
	FQuorvelCacheEntry PrepareRuntimeCacheLocked(const FString& ArchivePath, const FString& Digest, const FQuorvelManifest& Manifest, int64 PayloadLimit,
		bool bAllowUnsignedMods, bool& bOutCreatedDir)
	{
		FQuorvelCacheEntry Cache;
		Cache.ArchiveSha256 = Digest;
		Cache.Dir = FPaths::Combine(QuorvelVerifiedCache::VerifiedCacheRoot(), Digest);
		bOutCreatedDir = !IFileManager::Get().DirectoryExists(*Cache.Dir);

		if (!InspectModArchive(ArchivePath, PayloadLimit, Cache.Files, Cache.Error, EQuorvelArchiveLayout::Runtime))
		{
			return Cache;
		}

		// Every entry must be covered by the signature (the manifest and the signature itself) or by
		// the manifest's payload digests; anything else would land in the cache unchecked.
		TArray<FString> Targets;
		Targets.Reserve(Cache.Files.Num());
		for (const FQuorvelArchiveEntry& Entry : Cache.Files)
		{
			if (IsNamed(Entry.Name, ManifestName) || IsNamed(Entry.Name, SignatureName))
			{
				// The empty text keeps Targets in step with Cache.Files by index and tells the
				// unpacking loop to pass over this entry.
				Targets.Add(FString());
				continue;
			}
			const FQuorvelPayload* Listed = Manifest.Files.FindByPredicate([&Entry](const FQuorvelPayload& Payload) { return IsNamed(Entry.Name, *Payload.Path); });
			if (Listed == nullptr)
			{
				Cache.Error = FString(QuorvelArchiveMessages::ForbiddenPath) + Entry.Name;
				return Cache;
			}
			// Uses the manifest's spelling of the path, since the archive's may differ in case and
			// VerifyFiles is given only the manifest and the folder.
			Targets.Add(FPaths::Combine(Cache.Dir, Listed->Path));
		}

		if (!IFileManager::Get().MakeDirectory(*Cache.Dir, true))
		{
			Cache.Error = QuorvelArchiveMessages::CannotCreateStaging;
			return Cache;
		}
		const FString ManifestPath = FPaths::Combine(Cache.Dir, ManifestName);
		const FString SignaturePath = FPaths::Combine(Cache.Dir, SignatureName);
		// The manifest and signature are extracted on each run, even if the payload is reused, and
		// before the payload, so a changed manifest stops the run early.
		for (const FQuorvelArchiveEntry& Entry : Cache.Files)
		{
			const bool bManifest = IsNamed(Entry.Name, ManifestName);
			if ((bManifest || IsNamed(Entry.Name, SignatureName))
				&& !ExtractModArchiveEntry(ArchivePath, Entry, bManifest ? &ManifestPath : &SignaturePath, Cache.Error))
			{
				return Cache;
			}
		}

		TSharedPtr<FJsonObject> Root;
		FString TextSha256;
		if (!QuorvelFiles::ReadJson(ManifestPath, MaxJsonBytes, Root, Cache.Error, &TextSha256))
		{
			return Cache;
		}
		// The payload targets above were chosen from the caller's Manifest. Equal digests show
		// that the manifest now in the folder is the same text.
		if (!TextSha256.Equals(Manifest.ManifestSha256, ESearchCase::IgnoreCase))
		{
			Cache.Error = QuorvelVerifiedCacheMessages::MetadataChanged;
			return Cache;
		}

		// A failed reuse check is no error, only a reason to unpack again, so its text is kept
		// away from Cache.Error.
		FString ReuseError;
		const bool bReuse = IFileManager::Get().FileExists(*ManifestPath)
			&& (Manifest.PublisherPublicKey.IsEmpty() || IFileManager::Get().FileExists(*SignaturePath))
			&& Manifest.VerifyFiles(Cache.Dir, PayloadLimit, ReuseError);
		if (!bReuse)
		{
			for (int32 Index = 0; Index < Cache.Files.Num(); ++Index)
			{
				if (!Targets[Index].IsEmpty() && !ExtractModArchiveEntry(ArchivePath, Cache.Files[Index], &Targets[Index], Cache.Error))
				{
					return Cache;
				}
			}
			if (!Manifest.VerifyFiles(Cache.Dir, PayloadLimit, Cache.Error))
			{
				return Cache;
			}
		}
		// Runs for reused folders too, and its result alone sets bOk.
		Cache.bOk = QuorvelSignature::VerifySignature(Cache.Dir, Manifest, bAllowUnsignedMods, Cache.Error);
		return Cache;
	}

	// Order counts: 1.0, 1.1 and 1.1, 1.0 are different lists.
	bool SameTexts(const TArray<FString>& A, const TArray<FString>& B)
	{
		if (A.Num() != B.Num())
		{
			return false;
		}
		for (int32 Index = 0; Index < A.Num(); ++Index)
		{
			if (!A[Index].Equals(B[Index], ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		return true;
	}

	const FString* FindIgnoringCase(const TMap<FString, FString>& Map, const FString& Key)
	{
		for (const TPair<FString, FString>& Pair : Map)
		{
			if (Pair.Key.Equals(Key, ESearchCase::IgnoreCase))
			{
				return &Pair.Value;
			}
		}
		return nullptr;
	}

	// FString keys are unique regardless of case, so with equal counts it is enough to find each
	// key of A in B with the same range; no pass from B to A is needed.
	bool SameRanges(const TMap<FString, FString>& A, const TMap<FString, FString>& B)
	{
		if (A.Num() != B.Num())
		{
			return false;
		}
		for (const TPair<FString, FString>& Pair : A)
		{
			const FString* Other = FindIgnoringCase(B, Pair.Key);
			if (Other == nullptr || !Other->Equals(Pair.Value, ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		return true;
	}

	bool SameSet(const TSet<FString>& A, const TSet<FString>& B)
	{
		if (A.Num() != B.Num())
		{
			return false;
		}
		for (const FString& Item : A)
		{
			bool bFound = false;
			for (const FString& Other : B)
			{
				bFound = bFound || Other.Equals(Item, ESearchCase::IgnoreCase);
			}
			if (!bFound)
			{
				return false;
			}
		}
		return true;
	}

	// Compares what the cooked and the source manifest both state. Texts ignore case, while the
	// guid and the translation flag must be equal. Of the localization patches only the number is
	// compared here; CheckTranslations looks at their cultures, paths and bytes.
	bool SameIdentity(const FQuorvelManifest& Runtime, const FQuorvelManifest& Source)
	{
		auto Same = [](const FString& A, const FString& B) { return A.Equals(B, ESearchCase::IgnoreCase); };
		return Runtime.Guid == Source.Guid && Same(Runtime.Id, Source.Id) && Same(Runtime.PluginName, Source.PluginName)
			&& Same(Runtime.EntryClass, Source.EntryClass) && Same(Runtime.HostContract, Source.HostContract)
			&& Runtime.bTranslationOnly == Source.bTranslationOnly && Same(Runtime.LocalizationDefaultCulture, Source.LocalizationDefaultCulture)
			&& Runtime.LocalizationPatches.Num() == Source.LocalizationPatches.Num() && Same(Runtime.Name, Source.Name)
			&& Same(Runtime.AuthorName, Source.AuthorName) && Same(Runtime.Version, Source.Version) && Same(Runtime.GameId, Source.GameId)
			&& SameTexts(Runtime.SupportedGameVersions, Source.SupportedGameVersions) && SameRanges(Runtime.Dependencies, Source.Dependencies)
			&& SameRanges(Runtime.Conflicts, Source.Conflicts) && SameSet(Runtime.OptionalDependencies, Source.OptionalDependencies);
	}

	// Expects SameIdentity to have passed, which has compared the number of patches. The first
	// pass requires the runtime to declare each source patch with the same culture and path; the
	// second hashes the source file and compares it with the digest that the runtime's payload
	// list gives for that path.
	bool CheckTranslations(const FString& SourceDir, const FQuorvelManifest& Runtime, const FQuorvelManifest& Source, FString& OutError)
	{
		for (const FQuorvelLocalizationPatchReference& Patch : Source.LocalizationPatches)
		{
			const bool bDeclared = Runtime.LocalizationPatches.ContainsByPredicate([&Patch](const FQuorvelLocalizationPatchReference& Other) {
				return Other.Culture.Equals(Patch.Culture, ESearchCase::IgnoreCase) && Other.PayloadPath.Equals(Patch.PayloadPath, ESearchCase::IgnoreCase);
			});
			if (!bDeclared)
			{
				OutError = QuorvelVerifiedCacheMessages::TranslationDeclarationsDiffer;
				return false;
			}
		}
		for (const FQuorvelLocalizationPatchReference& Patch : Source.LocalizationPatches)
		{
			const FQuorvelPayload* Listed = Runtime.Files.FindByPredicate(
				[&Patch](const FQuorvelPayload& Payload) { return Payload.Path.Equals(Patch.PayloadPath, ESearchCase::IgnoreCase); });
			const FString File = FPaths::Combine(SourceDir, Patch.PayloadPath);
			FString Digest;
			FString HashError;
			// The tests run from left to right, so a path that is not listed or fails
			// IsLinkFreePath is not hashed.
			if (Listed == nullptr || !QuorvelFiles::IsLinkFreePath(File) || !QuorvelFiles::Sha256File(File, Digest, HashError)
				|| !Digest.Equals(Listed->Sha256, ESearchCase::IgnoreCase))
			{
				OutError = QuorvelVerifiedCacheMessages::TranslationBytesDiffer;
				return false;
			}
		}
		return true;
	}

	// A game process applies the signature rule to a package that is prepared from its source
	// alone: an older cooked runtime must be signed correctly, and a package without any runtime is
	// unsigned. The runtime's signature is placed beside "Cooked/manifest.json" for the check.
	bool CheckSourceOnlySignature(const FString& RuntimeArchivePath, const FString& SourceDir, const FQuorvelManifest* RuntimeManifest,
		bool bAllowUnsignedMods, int64 PayloadLimit, FString& OutError)
	{
		// Null stands for a package without runtime.zip, which has nothing to verify: the setting
		// alone decides.
		if (RuntimeManifest == nullptr)
		{
			if (bAllowUnsignedMods)
			{
				return true;
			}
			OutError = QuorvelSignatureMessages::UnsignedDisabled;
			return false;
		}
		TArray<FQuorvelArchiveEntry> RuntimeEntries;
		if (!InspectModArchive(RuntimeArchivePath, PayloadLimit, RuntimeEntries, OutError, EQuorvelArchiveLayout::Runtime))
		{
			return false;
		}
		const FString CookedDir = FPaths::Combine(SourceDir, CookedFolder);
		const FString SignaturePath = FPaths::Combine(CookedDir, SignatureName);
		if (const FQuorvelArchiveEntry* Signature = FindEntry(RuntimeEntries, SignatureName))
		{
			if (!ExtractModArchiveEntry(RuntimeArchivePath, *Signature, &SignaturePath, OutError))
			{
				return false;
			}
		}
		else
		{
			// The Cooked folder outlives a run. A signature left from before would otherwise be
			// checked, although this archive has none.
			IFileManager::Get().Delete(*SignaturePath, false, true, true);
		}
		// Relies on CheckCookedRuntime having written manifest.json into this folder.
		return QuorvelSignature::VerifySignature(CookedDir, *RuntimeManifest, bAllowUnsignedMods, OutError);
	}
}

FString QuorvelVerifiedCache::SourceCacheRoot()
{
	return FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Quorvel/VerifiedSourceCache"));
}

FString QuorvelVerifiedCache::VerifiedCacheRoot()
{
	return FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Quorvel/VerifiedCache"));
}

FString QuorvelVerifiedCache::SessionMetadataRoot()
{
	return FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Quorvel/SessionMetadata"));
}

// Builds one line per entry, the name, a colon and the digest, sorts the lines by name and hashes
// the joined text, so the order of entries in the archive has no effect. With digests D1 and D2
// the text is a.txt:D1 and project.json:D2, each ended by a newline. An empty Expected asks only
// for the value.
bool ComputeSourceRevision(const TArray<FQuorvelArchiveEntry>& Entries, const TMap<FString, FString>& Digests, const FString& Expected, FString& OutError,
	FString* OutRevision)
{
	struct FLine
	{
		std::string Name;
		const FString* Digest;
	};
	std::vector<FLine> Lines;
	Lines.reserve(static_cast<size_t>(Entries.Num()));
	for (const FQuorvelArchiveEntry& Entry : Entries)
	{
		if (IsNamed(Entry.Name, RuntimeArchiveName))
		{
			continue;
		}
		const FString* Digest = Digests.Find(Entry.Name);
		if (Digest == nullptr)
		{
			OutError = FString(QuorvelVerifiedCacheMessages::MissingSourceDigest) + Entry.Name;
			return false;
		}
		const FTCHARToUTF8 Utf8(*Entry.Name, Entry.Name.Len());
		Lines.push_back({std::string(Utf8.Get(), static_cast<size_t>(Utf8.Length())), Digest});
	}
	// Byte order of the UTF-8 names, as unsigned bytes; a prefix sorts first.
	std::sort(Lines.begin(), Lines.end(), [](const FLine& A, const FLine& B) {
		// Where char is signed, the byte 0xC3 would compare as -61 and sort before the letter a,
		// giving a different revision on such platforms.
		return std::lexicographical_compare(A.Name.begin(), A.Name.end(), B.Name.begin(), B.Name.end(),
			[](char X, char Y) { return static_cast<unsigned char>(X) < static_cast<unsigned char>(Y); });
	});
	std::string Text;
	for (const FLine& Line : Lines)
	{
		const FTCHARToUTF8 Digest(**Line.Digest, Line.Digest->Len());
		Text += Line.Name;
		Text += ':';
		Text.append(Digest.Get(), static_cast<size_t>(Digest.Length()));
		Text += '\n';
	}
	const FString Revision = QuorvelFiles::Sha256Bytes(reinterpret_cast<const uint8*>(Text.data()), static_cast<int64>(Text.size()));
	// Stored before the comparison, so a caller can still see the actual revision after a
	// mismatch.
	if (OutRevision != nullptr)
	{
		*OutRevision = Revision;
	}
	if (!Expected.IsEmpty() && !Expected.Equals(Revision, ESearchCase::IgnoreCase))
	{
		OutError = QuorvelVerifiedCacheMessages::SourceChangedForShipping;
		return false;
	}
	return true;
}

// Hashing comes first because the digest names both the lock and the folder. Dir may stay filled
// in a failed result, so callers must look at bOk and not at Dir.
FQuorvelCacheEntry PrepareVerifiedSourceCache(const FString& ArchivePath, int64 PayloadLimit)
{
	FQuorvelCacheEntry Cache;
	FString Digest;
	if (!QuorvelFiles::Sha256File(ArchivePath, Digest, Cache.Error))
	{
		return Cache;
	}
	FQuorvelPreparationLock Lock(EQuorvelPreparationLockKind::SourceCache, Digest);
	bool bCreated = false;
	Cache = PrepareSourceCacheLocked(ArchivePath, Digest, PayloadLimit, bCreated);
	RemoveCreatedFolder(Cache.Dir, bCreated && !Cache.bOk);
	return Cache;
}

// Brings runtime.zip and its manifest into the source cache, then compares the cooked manifest
// with the source one in identity, translations and, when a contract is given, compatibility. The
// out values are written along the way and must not be used after a false return.
bool CheckCookedRuntime(const FQuorvelCookedRuntimeCheck& Check, FQuorvelManifest& OutRuntimeManifest, FString& OutRuntimeArchivePath, FString& OutError)
{
	const FQuorvelCacheEntry& SourceCache = Check.SourceCache;
	const FQuorvelManifest& SourceManifest = Check.SourceManifest;
	const FQuorvelArchiveEntry* RuntimeEntry = FindEntry(Check.SourceEntries, RuntimeArchiveName);
	if (RuntimeEntry == nullptr)
	{
		OutError = QuorvelVerifiedCacheMessages::NoCookedRuntime;
		return false;
	}
	// Writes into the source cache, so it runs under that folder's lock (re-entrant for
	// PrepareModPackage, which already holds it).
	FQuorvelPreparationLock Lock(EQuorvelPreparationLockKind::SourceCache, SourceCache.ArchiveSha256);
	OutRuntimeArchivePath = FPaths::Combine(SourceCache.Dir, RuntimeArchiveName);
	// A matching copy stays: loading reads it without this lock.
	FString RuntimeSha256;
	// With bRuntimeAlreadyExtracted set, the copy in the folder is used as it stands, without a
	// size or CRC test.
	if (!Check.bRuntimeAlreadyExtracted && !KeepOrExtractSourceFile(Check.ArchivePath, SourceCache.Dir, *RuntimeEntry, RuntimeSha256, OutError))
	{
		return false;
	}

	TArray<FQuorvelArchiveEntry> RuntimeEntries;
	if (!InspectModArchive(OutRuntimeArchivePath, Check.PayloadLimit, RuntimeEntries, OutError, EQuorvelArchiveLayout::Runtime))
	{
		return false;
	}
	const FString CookedDir = FPaths::Combine(SourceCache.Dir, CookedFolder);
	const FString CookedManifest = FPaths::Combine(CookedDir, ManifestName);
	IFileManager::Get().MakeDirectory(*CookedDir, true);
	const FQuorvelArchiveEntry* ManifestEntry = FindEntry(RuntimeEntries, ManifestName);
	// The Runtime layout inspection is counted on to refuse an archive without a manifest, so a
	// null here is a programming error and not bad input.
	checkf(ManifestEntry != nullptr, TEXT("Internal error: an inspected runtime archive lacks its manifest"));
	if (!ExtractModArchiveEntry(OutRuntimeArchivePath, *ManifestEntry, &CookedManifest, OutError)
		|| !FQuorvelManifest::Read(CookedManifest, OutRuntimeManifest, OutError, &Check.AllowedOverridePackages))
	{
		return false;
	}

	if (!SameIdentity(OutRuntimeManifest, SourceManifest))
	{
		OutError = QuorvelVerifiedCacheMessages::IdentitiesDiffer;
		return false;
	}
	if (!CheckTranslations(SourceCache.Dir, OutRuntimeManifest, SourceManifest, OutError))
	{
		return false;
	}
	return Check.Contract == nullptr || OutRuntimeManifest.CheckCompatibility(Check.Contract, OutError);
}

// The runtime counterpart of PrepareVerifiedSourceCache. Manifest must be the one read from this
// same archive; one with a different text is refused.
FQuorvelCacheEntry PrepareVerifiedCache(const FString& ArchivePath, const FQuorvelManifest& Manifest, int64 PayloadLimit, bool bAllowUnsignedMods)
{
	FQuorvelCacheEntry Cache;
	FString Digest;
	if (!QuorvelFiles::Sha256File(ArchivePath, Digest, Cache.Error))
	{
		return Cache;
	}
	FQuorvelPreparationLock Lock(EQuorvelPreparationLockKind::VerifiedCache, Digest);
	bool bCreated = false;
	Cache = PrepareRuntimeCacheLocked(ArchivePath, Digest, Manifest, PayloadLimit, bAllowUnsignedMods, bCreated);
	RemoveCreatedFolder(Cache.Dir, bCreated && !Cache.bOk);
	return Cache;
}

// Runs the whole preparation. A runtime of format 8 or later ends in the runtime cache and
// replaces Result.Manifest by the cooked manifest; otherwise the package stays with its source
// cache and the caller's manifest, and bHasRuntime is false although bOk is true.
FQuorvelPreparedPackage PrepareModPackage(const FString& ArchivePath, const FQuorvelManifest& Manifest, int64 PayloadLimit, bool bAllowUnsignedMods,
	const TArray<FString>& AllowedOverridePackages)
{
	FQuorvelPreparedPackage Result;
	Result.Manifest = Manifest;

	FString Digest;
	if (!QuorvelFiles::Sha256File(ArchivePath, Digest, Result.SourceCache.Error))
	{
		Result.Error = Result.SourceCache.Error;
		return Result;
	}
	// The order is source lock, then runtime lock, and must stay the same on each path that takes
	// both, or two threads could wait for each other. CheckCookedRuntime takes the source lock
	// again on this thread, which the re-entrant lock permits.
	FQuorvelPreparationLock SourceLock(EQuorvelPreparationLockKind::SourceCache, Digest);
	// Empty until the digest of runtime.zip is known. Declared at this level so that it is held
	// until the return, including the clean-up in Fail.
	TUniquePtr<FQuorvelPreparationLock> RuntimeLock;
	bool bCreatedSource = false;
	bool bCreatedRuntime = false;
	// Can be called at any stage from here on: a created flag stays false until a preparation
	// finds its folder absent, so older folders are not removed. Both folders are deleted while
	// their locks are held.
	auto Fail = [&](const FString& Error) -> FQuorvelPreparedPackage& {
		Result.Error = Error;
		Result.bOk = false;
		RemoveCreatedFolder(Result.VerifiedCache.Dir, bCreatedRuntime);
		RemoveCreatedFolder(Result.SourceCache.Dir, bCreatedSource);
		return Result;
	};

	Result.SourceCache = PrepareSourceCacheLocked(ArchivePath, Digest, PayloadLimit, bCreatedSource);
	if (!Result.SourceCache.bOk)
	{
		return Fail(Result.SourceCache.Error);
	}
	Result.ArchiveSha256 = Result.SourceCache.ArchiveSha256;

	FString Error;
	TSharedPtr<FJsonObject> Project;
	FString ProjectSha256;
	if (!QuorvelFiles::ReadJson(FPaths::Combine(Result.SourceCache.Dir, ProjectName), MaxJsonBytes, Project, Error, &ProjectSha256))
	{
		return Fail(Error);
	}
	// Catches a package replaced between the caller's reading of project.json and the hashing
	// above.
	if (!ProjectSha256.Equals(Manifest.ManifestSha256, ESearchCase::IgnoreCase))
	{
		return Fail(QuorvelVerifiedCacheMessages::SourceMetadataChanged);
	}

	const bool bHasRuntimeArchive = FindEntry(Result.SourceCache.Files, RuntimeArchiveName) != nullptr;
	FQuorvelManifest RuntimeManifest;
	if (bHasRuntimeArchive)
	{
		const FQuorvelCookedRuntimeCheck Check{ArchivePath, Result.SourceCache, Result.SourceCache.Files, Manifest, AllowedOverridePackages, PayloadLimit};
		if (!CheckCookedRuntime(Check, RuntimeManifest, Result.RuntimeArchivePath, Error))
		{
			return Fail(Error);
		}
		// The cooked manifest records the revision of the sources it was made from. A mismatch
		// means that some entry other than runtime.zip was added, removed or edited after the
		// cook.
		if (!RuntimeManifest.SourceRevision.Equals(Result.SourceCache.SourceRevision, ESearchCase::IgnoreCase))
		{
			return Fail(QuorvelVerifiedCacheMessages::SourceChangedSinceCook);
		}
		Result.bHasRuntime = RuntimeManifest.FormatVersion >= 8;
		if (Result.bHasRuntime)
		{
			Result.Manifest = RuntimeManifest;
		}
	}

	if (!Result.bHasRuntime)
	{
		// The editor skips this check. A null manifest tells CheckSourceOnlySignature that there
		// is no runtime at all, and the archive path is then not used.
		if (!GIsEditor
			&& !CheckSourceOnlySignature(Result.RuntimeArchivePath, Result.SourceCache.Dir, bHasRuntimeArchive ? &RuntimeManifest : nullptr,
				bAllowUnsignedMods, PayloadLimit, Error))
		{
			return Fail(Error);
		}
		// Such a Mod loads from its source: its authored assets must be in the cache.
		if (bHasRuntimeArchive && !UnpackAuthoredAssets(ArchivePath, Result.SourceCache, Error))
		{
			return Fail(Error);
		}
		Result.bOk = true;
		return Result;
	}

	// runtime.zip is hashed by itself, so packages that contain the same runtime share one runtime
	// cache folder.
	FString RuntimeDigest;
	if (!QuorvelFiles::Sha256File(Result.RuntimeArchivePath, RuntimeDigest, Error))
	{
		Result.VerifiedCache.Error = Error;
		return Fail(Error);
	}
	RuntimeLock = MakeUnique<FQuorvelPreparationLock>(EQuorvelPreparationLockKind::VerifiedCache, RuntimeDigest);
	Result.VerifiedCache = PrepareRuntimeCacheLocked(Result.RuntimeArchivePath, RuntimeDigest, Result.Manifest, PayloadLimit, bAllowUnsignedMods,
		bCreatedRuntime);
	if (!Result.VerifiedCache.bOk)
	{
		return Fail(Result.VerifiedCache.Error);
	}
	Result.bOk = true;
	return Result;
}

// Prepares a package for a session and applies rules of its own: the .umod ending, no link in
// place of the file, a signature and a cooked runtime in a session format. OutMod is filled only
// after all checks have passed, so a failure leaves it as it was.
bool QuorvelVerifiedCache::PrepareNetworkArchive(const FString& ArchivePath, int64 PayloadLimit, const TArray<FString>& AllowedOverridePackages,
	FQuorvelPreparedSessionMod& OutMod, FString& OutError)
{
	if (!ArchivePath.EndsWith(TEXT(".umod"), ESearchCase::CaseSensitive))
	{
		OutError = QuorvelVerifiedCacheMessages::InvalidSessionExtension;
		return false;
	}
	uint32 AttributeError = 0;
	const uint32 Attributes = FPlatformFile::GetFileAttributes(*ArchivePath, AttributeError);
	// When the attributes cannot be read, a missing file passes and is left to InspectModArchive,
	// while other errors are refused. When they can, a reparse point such as a symbolic link or
	// junction is refused.
	if (Attributes == INVALID_FILE_ATTRIBUTES ? !FPlatformFile::IsMissingError(AttributeError) : (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
	{
		OutError = QuorvelVerifiedCacheMessages::SessionNotRegularFile;
		return false;
	}

	TArray<FQuorvelArchiveEntry> Entries;
	if (!InspectModArchive(ArchivePath, SourceLayoutLimit(PayloadLimit), Entries, OutError, EQuorvelArchiveLayout::Source))
	{
		return false;
	}
	const FQuorvelArchiveEntry* ProjectEntry = FindEntry(Entries, ProjectName);
	if (ProjectEntry == nullptr)
	{
		OutError = QuorvelVerifiedCacheMessages::SessionLacksRuntime;
		return false;
	}

	FQuorvelManifest SourceManifest;
	{
		// Keyed by the path, not the content, since only project.json is needed here; a later
		// package at the same path uses the same folder. The block ends the lock before
		// PrepareModPackage takes its own, so the session lock is not held together with them.
		const FString PathDigest = QuorvelFiles::Sha256Text(ArchivePath);
		FQuorvelPreparationLock Lock(EQuorvelPreparationLockKind::SessionMetadata, PathDigest);
		const FString MetadataDir = FPaths::Combine(SessionMetadataRoot(), PathDigest);
		const FString ProjectPath = FPaths::Combine(MetadataDir, ProjectName);
		if (!IFileManager::Get().MakeDirectory(*MetadataDir, true))
		{
			OutError = QuorvelArchiveMessages::CannotCreateStaging;
			return false;
		}
		if (!ExtractModArchiveEntry(ArchivePath, *ProjectEntry, &ProjectPath, OutError)
			|| !FQuorvelManifest::ReadSource(ProjectPath, SourceManifest, OutError))
		{
			return false;
		}
	}

	// A downloaded Mod must be signed, whatever the game allows for installed ones.
	FQuorvelPreparedPackage Prepared = PrepareModPackage(ArchivePath, SourceManifest, PayloadLimit, false, AllowedOverridePackages);
	if (!Prepared.bOk)
	{
		OutError = Prepared.Error;
		return false;
	}
	// bOk also covers packages that load from source; a session accepts only a cooked runtime.
	if (!Prepared.bHasRuntime || !FQuorvelManifest::IsSessionFormat(Prepared.Manifest.FormatVersion))
	{
		OutError = QuorvelVerifiedCacheMessages::SessionLacksRuntime;
		return false;
	}

	// Manifest is the cooked one here, while PackageSha256 is the digest of the .umod file and not
	// of runtime.zip.
	OutMod.Manifest = Prepared.Manifest;
	OutMod.PackagePath = ArchivePath;
	OutMod.PackageSha256 = Prepared.ArchiveSha256;
	OutMod.VerifiedCacheDir = Prepared.VerifiedCache.Dir;
	OutMod.RuntimeArchivePath = Prepared.RuntimeArchivePath;
	OutMod.SourceRevision = Prepared.SourceCache.SourceRevision;
	return true;
}
