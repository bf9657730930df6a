/*
 * Mounts and unmounts Mod content through the engine's Pak layer and keeps a record of each mount.
 * Mod content, from a Pak or a source folder, gets a package root of its own, while override Paks
 * are laid over the project's content folder. Two static maps hold the records: an entry is added
 * only once its mount succeeded, and a repeated call with the same digest reuses it. Unmounting is
 * refused while packages of the mount are loaded. Mounting a content Pak creates a missing Pak
 * layer; mounting an override needs the layer to be there already.
 */
#include "Lifecycle/QuorvelPakBackend.h"

#include "Lifecycle/QuorvelPakMessages.h"
#include "QuorvelFiles.h"
#include "QuorvelSubsystem.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "IPlatformFilePak.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

namespace
{
	// Keys are mount points ("/QV_x/"); FString keys compare ignoring case.
	TMap<FString, FQuorvelMountRecord>& ModMounts()
	{
		// Built on first use and kept for the life of the process, so every subsystem instance
		// sees the same mounts.
		static TMap<FString, FQuorvelMountRecord> Mounts;
		return Mounts;
	}

	// Keys are "<PluginName>" for "override.pak" and "<PluginName>|<MapPath>" for a map group.
	TMap<FString, FQuorvelMountRecord>& OverrideMounts()
	{
		static TMap<FString, FQuorvelMountRecord> Mounts;
		return Mounts;
	}

	bool Fail(FString& OutError, const TCHAR* Text)
	{
		OutError = Text;
		return false;
	}

	bool Fail(FString& OutError, const FString& Text)
	{
		OutError = Text;
		return false;
	}

	FString MountPointOf(const FString& PluginName)
	{
		return TEXT("/") + PluginName + TEXT("/");
	}

	FString FullFolder(const FString& Path)
	{
		FString Full = FPaths::ConvertRelativePathToFull(Path);
		FPaths::NormalizeDirectoryName(Full);
		// NormalizeDirectoryName strips a trailing slash, so it is put back: mount folders are
		// used as path prefixes.
		return Full.EndsWith(TEXT("/")) ? Full : Full + TEXT("/");
	}

	FString FullFile(const FString& Path)
	{
		// The Pak layer finds a mounted Pak by its file name, so mounting, unmounting and the
		// comparison with a record all need this one spelling.
		FString Full = FPaths::ConvertRelativePathToFull(Path);
		FPaths::NormalizeFilename(Full);
		return Full;
	}

	FPakPlatformFile* FindPakLayer()
	{
		return static_cast<FPakPlatformFile*>(FPlatformFileManager::Get().FindPlatformFile(FPakPlatformFile::GetTypeName()));
	}

	bool IsContentRoot(const FString& MountPoint)
	{
		TArray<FString> Roots;
		FPackageName::QueryRootContentPaths(Roots);
		for (FString Root : Roots)
		{
			// Slashes are added where missing so that whole roots are compared with the "/Name/"
			// form of a mount point.
			if (!Root.StartsWith(TEXT("/")))
			{
				Root = TEXT("/") + Root;
			}
			if (!Root.EndsWith(TEXT("/")))
			{
				Root += TEXT("/");
			}
			if (Root.Equals(MountPoint, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	bool AnyPackageUnder(const FString& MountPoint)
	{
		for (TObjectIterator<UPackage> It; It; ++It)
		{
			// The closing slash of the mount point keeps "/QV_a/" from matching packages of
			// "/QV_ab/". Packages that are unreferenced but not yet garbage collected still count
			// as loaded.
			if (It->GetName().StartsWith(MountPoint, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	bool AnyPackageIn(const TSet<FString>& Names)
	{
		for (TObjectIterator<UPackage> It; It; ++It)
		{
			// Override packages share "/Game/" with the game's own content, so they can only be
			// told apart by full name, not by root.
			if (Names.Contains(It->GetName()))
			{
				return true;
			}
		}
		return false;
	}

	bool IsOverrideKeyOf(const FString& Key, const FString& PluginName)
	{
		// The bar ends the name, so "QV_a" matches "QV_a|/Game/Maps/A" but not
		// "QV_ab|/Game/Maps/A".
		return Key.Equals(PluginName, ESearchCase::IgnoreCase) || Key.StartsWith(PluginName + TEXT("|"), ESearchCase::IgnoreCase);
	}

	// Finds the "PakFile" layer, or puts a new one on top of the current chain.
	bool EnsurePakLayer(FString& OutError)
	{
		if (FindPakLayer())
		{
			return true;
		}
		FPakPlatformFile* Layer = FPakPlatformFile::CreatePakPlatformFile();
		if (!Layer || !Layer->Initialize(&FPlatformFileManager::Get().GetPlatformFile(), FCommandLine::Get()))
		{
			// The layer has not joined the chain yet, so nothing else holds it; deleting null does
			// nothing.
			delete Layer;
			return Fail(OutError, QuorvelPakMessages::NoEditorPakLayer);
		}
		// Once in the chain the layer stays for the process, as every layer does.
		FPlatformFileManager::Get().SetPlatformFile(*Layer);
		if (!FindPakLayer())
		{
			return Fail(OutError, QuorvelPakMessages::NoPakLayer);
		}
		return true;
	}

	// The files of an override Pak must all be packages below "/Game/" that the Mod declared, and
	// every declared package must be there.
	bool CheckOverrideFiles(const FPakFile& Pak, const TArray<FString>& DeclaredPackages, FString& OutError)
	{
		FString MountPoint = Pak.GetMountPoint();
		FPaths::NormalizeFilename(MountPoint);
		if (!MountPoint.EndsWith(TEXT("/Content/"), ESearchCase::IgnoreCase))
		{
			return Fail(OutError, QuorvelPakMessages::OverrideNotGameContent);
		}

		TSet<FString> Declared;
		for (const FString& Package : DeclaredPackages)
		{
			Declared.Add(Package);
		}

		TSet<FString> Present;
		TArray<FString> Files;
		Pak.GetPrunedFilenames(Files);
		for (FString File : Files)
		{
			FPaths::NormalizeFilename(File);
			if (!File.StartsWith(MountPoint, ESearchCase::IgnoreCase))
			{
				return Fail(OutError, QuorvelPakMessages::OverrideEscapes);
			}
			const FString Relative = File.Mid(MountPoint.Len());
			// Must come before the extension test, which would refuse this marker file.
			if (Relative.Equals(TEXT(".quorveloverride"), ESearchCase::IgnoreCase))
			{
				continue;
			}
			const FString Extension = FPaths::GetExtension(Relative).ToLower();
			const bool bPackageFile = Extension == TEXT("uasset") || Extension == TEXT("umap");
			if (!bPackageFile && Extension != TEXT("uexp") && Extension != TEXT("ubulk"))
			{
				return Fail(OutError, QuorvelPakMessages::OverrideUnsupportedFile);
			}
			// Below the mount point, "Maps/A.umap" loses its extension and the dot (4 + 1
			// characters) and becomes "/Game/Maps/A". Set lookups of FString ignore case, so a Pak
			// with other letter case still matches the declaration.
			const FString PackageName = TEXT("/Game/") + Relative.LeftChop(Extension.Len() + 1);
			if (!Declared.Contains(PackageName))
			{
				return Fail(OutError, QuorvelPakMessages::OverrideUndeclaredPackage + PackageName);
			}
			// A .uexp or .ubulk file only accompanies a package, so it must be declared but does
			// not prove that the package is there.
			if (bPackageFile)
			{
				Present.Add(PackageName);
			}
		}

		// Name the first declared package that has no .uasset or .umap, so the author knows
		// which one to add.
		for (const FString& Package : DeclaredPackages)
		{
			if (!Present.Contains(Package))
			{
				return Fail(OutError, QuorvelPakMessages::OverrideMissingPackage + Package);
			}
		}
		return true;
	}
}

bool MountModContentPak(const FString& PakPath, const FString& PluginName, const FString& ExpectedDigest, FString& OutError)
{
	check(IsInGameThread());
	if (!QuorvelFiles::IsPluginName(PluginName))
	{
		return Fail(OutError, QuorvelPakMessages::UnsafeNamespace);
	}
	const FString MountPoint = MountPointOf(PluginName);
	const FString FullPak = FullFile(PakPath);
	if (FQuorvelMountRecord* Existing = ModMounts().Find(MountPoint))
	{
		// An empty PakPath marks a mount made from a source folder, which a Pak may not take over.
		if (Existing->PakPath.IsEmpty() || !Existing->Digest.Equals(ExpectedDigest, ESearchCase::IgnoreCase))
		{
			return Fail(OutError, QuorvelPakMessages::DifferentContentMounted);
		}
		// The same content stays mounted from the Pak it came from while that file exists. A mount
		// that stayed because packages were still loaded can outlive its file (its cache folder
		// cleared): it moves to the new file, so packages not loaded yet can still be read.
		if (Existing->PakPath.Equals(FullPak, ESearchCase::IgnoreCase) || IFileManager::Get().FileExists(*Existing->PakPath))
		{
			return true;
		}
		// The new Pak is mounted at the same folder before the old one is let go. The registered
		// package root therefore stays valid, and a failed mount leaves the record as it was.
		FPakPlatformFile* Layer = FindPakLayer();
		if (Layer == nullptr || !Layer->Mount(*FullPak, 0, *Existing->MountDir))
		{
			return Fail(OutError, QuorvelPakMessages::MountFailed);
		}
		Layer->Unmount(*Existing->PakPath);
		Existing->PakPath = FullPak;
		return true;
	}
	// With no record above, a root of this name was registered by something else, and mounting
	// would mix two contents under one name.
	if (IsContentRoot(MountPoint))
	{
		return Fail(OutError, QuorvelPakMessages::NamespaceRegistered);
	}
	if (!EnsurePakLayer(OutError))
	{
		return false;
	}
	const FString MountDir = QuorvelPakMounts::ContentPakFolder(PluginName);
	if (!FindPakLayer()->Mount(*FullPak, 0, *MountDir))
	{
		return Fail(OutError, QuorvelPakMessages::MountFailed);
	}
	// Registered only after the Pak is mounted, so a failed mount leaves no package root without
	// content.
	FPackageName::RegisterMountPoint(MountPoint, MountDir);
	ModMounts().Add(MountPoint, FQuorvelMountRecord{FullPak, ExpectedDigest, MountDir, {}});
	return true;
}

bool MountModSourceContent(const FString& ContentDir, const FString& PluginName, const FString& SourceRevision, FString& OutError)
{
	check(IsInGameThread());
	if (!QuorvelFiles::IsPluginName(PluginName) || ContentDir.IsEmpty() || !FPaths::DirectoryExists(ContentDir))
	{
		return Fail(OutError, QuorvelPakMessages::InvalidSourceContent);
	}
	const FString MountPoint = MountPointOf(PluginName);
	if (const FQuorvelMountRecord* Existing = ModMounts().Find(MountPoint))
	{
		// The revision decides, not the path: the same revision offered from another folder keeps
		// the first folder while that still exists.
		if (Existing->PakPath.IsEmpty() && Existing->Digest.Equals(SourceRevision, ESearchCase::IgnoreCase) && FPaths::DirectoryExists(Existing->MountDir))
		{
			return true;
		}
		return Fail(OutError, QuorvelPakMessages::DifferentSourceMounted);
	}
	if (IsContentRoot(MountPoint))
	{
		return Fail(OutError, QuorvelPakMessages::SourceNamespaceRegistered);
	}
	const FString MountDir = FullFolder(ContentDir);
	FPackageName::RegisterMountPoint(MountPoint, MountDir);
	ModMounts().Add(MountPoint, FQuorvelMountRecord{FString(), SourceRevision, MountDir, {}});
	return true;
}

bool MountOverridePak(const FString& PakPath, const FString& PluginName, const FString& ExpectedDigest, const TArray<FString>& DeclaredPackages,
	int32 PakOrder, FString& OutError, const FString& GroupKey)
{
	check(IsInGameThread());
	if (DeclaredPackages.IsEmpty())
	{
		return true;
	}
	if (!QuorvelFiles::IsPluginName(PluginName))
	{
		return Fail(OutError, QuorvelPakMessages::InvalidOverrideOwner);
	}
	// Each map group gets its own key, so one Mod can hold several override Paks, such as "QV_x"
	// beside "QV_x|/Game/Maps/A".
	const FString Key = GroupKey.IsEmpty() ? PluginName : PluginName + TEXT("|") + GroupKey;
	if (const FQuorvelMountRecord* Existing = OverrideMounts().Find(Key))
	{
		// PakOrder is not compared, so a Pak that is already mounted keeps the order it was first
		// mounted with.
		if (Existing->Digest.Equals(ExpectedDigest, ESearchCase::IgnoreCase))
		{
			return true;
		}
		return Fail(OutError, QuorvelPakMessages::DifferentOverrideMounted);
	}
	FPakPlatformFile* Layer = FindPakLayer();
	if (!Layer)
	{
		return Fail(OutError, QuorvelPakMessages::OverrideLayerUnavailable);
	}
	const FString FullPak = FullFile(PakPath);
	{
		// Reads the index through the level below the Pak layer, before anything is mounted: once
		// mounted, the files could hide the game's own. The block closes this reader before the
		// layer opens the Pak.
		FPakFile Pak(Layer->GetLowerLevel(), *FullPak, false, true);
		if (!Pak.IsValid())
		{
			return Fail(OutError, QuorvelPakMessages::InvalidOverrideIndex);
		}
		if (!CheckOverrideFiles(Pak, DeclaredPackages, OutError))
		{
			return false;
		}
	}
	const FString MountDir = QuorvelPakMounts::OverrideFolder();
	if (!Layer->Mount(*FullPak, PakOrder, *MountDir))
	{
		return Fail(OutError, QuorvelPakMessages::OverrideMountFailed);
	}
	OverrideMounts().Add(Key, FQuorvelMountRecord{FullPak, ExpectedDigest, MountDir, DeclaredPackages});
	return true;
}

bool UnmountModContent(const FString& PluginName, FString& OutError)
{
	check(IsInGameThread());
	const FString MountPoint = MountPointOf(PluginName);
	const FQuorvelMountRecord* Record = ModMounts().Find(MountPoint);
	if (!Record)
	{
		return true;
	}
	// Loaded packages may still read data from the mount, so this check comes before anything is
	// taken away.
	if (AnyPackageUnder(MountPoint))
	{
		return Fail(OutError, QuorvelPakMessages::StillReferenced);
	}
	if (!Record->PakPath.IsEmpty())
	{
		FPakPlatformFile* Layer = FindPakLayer();
		if (!Layer || !Layer->Unmount(*Record->PakPath))
		{
			return Fail(OutError, QuorvelPakMessages::UnmountFailed);
		}
	}
	// Reached only when the Pak is gone or there was none. After a failed unmount the root and the
	// record stay, so the call can be repeated.
	FPackageName::UnRegisterMountPoint(MountPoint, Record->MountDir);
	ModMounts().Remove(MountPoint);
	return true;
}

bool UnmountOverridePaks(const FString& PluginName, const TArray<FString>& DeclaredPackages, FString& OutError)
{
	check(IsInGameThread());
	(void)DeclaredPackages;
	// Keys are copied because the last loop removes entries from the map. Packages of all the
	// Mod's override Paks are gathered first, so one loaded package keeps every Pak mounted.
	TArray<FString> Keys;
	TSet<FString> Packages;
	for (const TPair<FString, FQuorvelMountRecord>& Entry : OverrideMounts())
	{
		if (IsOverrideKeyOf(Entry.Key, PluginName))
		{
			Keys.Add(Entry.Key);
			for (const FString& Package : Entry.Value.Packages)
			{
				Packages.Add(Package);
			}
		}
	}
	if (Keys.IsEmpty())
	{
		return true;
	}
	if (AnyPackageIn(Packages))
	{
		return Fail(OutError, QuorvelPakMessages::OverridesStillLoaded);
	}
	for (const FString& Key : Keys)
	{
		FPakPlatformFile* Layer = FindPakLayer();
		if (!Layer || !Layer->Unmount(*OverrideMounts().FindChecked(Key).PakPath))
		{
			return Fail(OutError, QuorvelPakMessages::OverrideUnmountFailed);
		}
		// Removed one by one: if a later Pak fails, the records left are those still mounted, and
		// a repeated call goes on from there.
		OverrideMounts().Remove(Key);
	}
	return true;
}

bool UQuorvelSubsystem::TryUnmountEditorMod(const FString& ModNamespace, const TArray<FString>& OverridePackages, FString& OutError)
{
	// Overrides go first; if they cannot be unmounted, the Mod's own content stays mounted too.
	return UnmountOverridePaks(ModNamespace, OverridePackages, OutError) && UnmountModContent(ModNamespace, OutError);
}

void UQuorvelSubsystem::GetEditorMounts(TMap<FString, TArray<FString>>& OutMounts)
{
	check(IsInGameThread());
	OutMounts.Reset();
	for (const TPair<FString, FQuorvelMountRecord>& Entry : ModMounts())
	{
		// Cuts the slashes off: "/QV_x/" has 6 characters, so 4 are taken from index 1, giving
		// "QV_x". A Mod without overrides is still listed, with an empty array.
		OutMounts.FindOrAdd(Entry.Key.Mid(1, Entry.Key.Len() - 2));
	}
	for (const TPair<FString, FQuorvelMountRecord>& Entry : OverrideMounts())
	{
		int32 Bar = INDEX_NONE;
		// The plugin name is the part before the first bar, so all map groups of a Mod are merged
		// into one entry.
		const FString Namespace = Entry.Key.FindChar(TEXT('|'), Bar) ? Entry.Key.Left(Bar) : Entry.Key;
		TArray<FString>& Packages = OutMounts.FindOrAdd(Namespace);
		for (const FString& Package : Entry.Value.Packages)
		{
			// FString equality ignores case, so AddUnique drops case variants too.
			Packages.AddUnique(Package);
		}
	}
}

namespace QuorvelPakMounts
{
	FString ContentPakFolder(const FString& PluginName)
	{
		return FullFolder(FPaths::ProjectSavedDir() / TEXT("Quorvel/Mounts") / PluginName / TEXT("Content"));
	}

	FString OverrideFolder()
	{
		return FullFolder(FPaths::ProjectContentDir());
	}

	const FQuorvelMountRecord* FindModMount(const FString& PluginName)
	{
		// The pointer leads into the map and can become invalid with the next mount or unmount.
		return ModMounts().Find(MountPointOf(PluginName));
	}

	const FQuorvelMountRecord* FindOverrideMount(const FString& Key)
	{
		return OverrideMounts().Find(Key);
	}

	void ResetForTests()
	{
		// Unlike the normal unmount calls, this does not look for loaded packages and empties both
		// maps whatever the layer answers. The Pak layer itself stays in the chain.
		FPakPlatformFile* Layer = FindPakLayer();
		for (const TPair<FString, FQuorvelMountRecord>& Entry : ModMounts())
		{
			if (Layer && !Entry.Value.PakPath.IsEmpty())
			{
				Layer->Unmount(*Entry.Value.PakPath);
			}
			FPackageName::UnRegisterMountPoint(Entry.Key, Entry.Value.MountDir);
		}
		for (const TPair<FString, FQuorvelMountRecord>& Entry : OverrideMounts())
		{
			if (Layer)
			{
				Layer->Unmount(*Entry.Value.PakPath);
			}
		}
		ModMounts().Reset();
		OverrideMounts().Reset();
	}
}
