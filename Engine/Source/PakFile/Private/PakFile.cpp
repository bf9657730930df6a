/*
 * Opens a Pak: the constructor reads the index through the lower platform file and ends either
 * valid or with LoadError set and an empty index. The other methods answer from that index, and
 * listed names carry the current mount point in front.
 */
#include "IPlatformFilePak.h"

#include "PakIndex.h"

#include "Logging/LogMacros.h"

DEFINE_LOG_CATEGORY_STATIC(LogPakFile, Log, All);

FPakFile::FPakFile(IPlatformFile* LowerLevel, const TCHAR* Filename, bool bIsSigned, bool bLoadIndex)
	: Impl(MakeUnique<FImpl>())
	, PakFilename(Filename != nullptr ? Filename : TEXT(""))
{
	(void)bLoadIndex;
	if (bIsSigned)
	{
		LoadError = TEXT("Signed Pak files are not supported");
	}
	else if (LowerLevel == nullptr)
	{
		LoadError = TEXT("Pak file opened without a platform file");
	}
	else
	{
		TUniquePtr<IFileHandle> Handle(LowerLevel->OpenRead(*PakFilename));
		if (!Handle)
		{
			LoadError = TEXT("Pak file could not be opened");
		}
		else if (PakIndex::Read(*Handle, Handle->Size(), Impl->Index, LoadError))
		{
			MountPoint = Impl->Index.MountPoint;
			Timestamp = LowerLevel->GetTimeStamp(*PakFilename);
			bIsValid = true;
		}
	}
	if (!bIsValid)
	{
		UE_LOG(LogPakFile, Warning, TEXT("%s: %s"), *PakFilename, *LoadError);
		// Read may have stored some entries before it failed; dropping them makes GetNumFiles
		// return 0.
		Impl->Index = PakIndex::FIndex();
	}
}

// Defaulted here because TUniquePtr needs the complete FImpl to delete it.
FPakFile::~FPakFile() = default;

void FPakFile::SetMountPoint(const TCHAR* NewMountPoint)
{
	MountPoint = PakIndex::NormalizeMountPoint(FString(NewMountPoint));
}

int32 FPakFile::GetNumFiles() const
{
	return Impl->Index.Entries.Num();
}

void FPakFile::GetPrunedFilenames(TArray<FString>& OutFileList) const
{
	for (const PakIndex::FEntry& Entry : Impl->Index.Entries)
	{
		OutFileList.Add(MountPoint + Entry.Filename);
	}
}
