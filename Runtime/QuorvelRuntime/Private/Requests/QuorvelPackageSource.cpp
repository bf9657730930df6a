/*
 * Gets a manifest out of a package in steps that each need the one before: the archive's entries
 * are inspected, the project entry is extracted to scratch, and the extracted file is parsed.
 */
#include "Requests/QuorvelPackageSource.h"

#include "QuorvelArchive.h"
#include "QuorvelManifest.h"
#include "Requests/QuorvelRequestMessages.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"

bool QuorvelPackageSource::ReadSourceManifest(const FString& ArchivePath, int64 PayloadLimit, const FString& ScratchDir, FQuorvelManifest& OutManifest, FString& OutError)
{
	TArray<FQuorvelArchiveEntry> Entries;
	if (!InspectModArchive(ArchivePath, PayloadLimit, Entries, OutError, EQuorvelArchiveLayout::Source))
	{
		return false;
	}
	const FQuorvelArchiveEntry* Project = Entries.FindByPredicate([](const FQuorvelArchiveEntry& Entry) { return Entry.Name.Equals(TEXT("project.json"), ESearchCase::IgnoreCase); });
	if (Project == nullptr)
	{
		OutError = QuorvelImportMessages::Unsupported;
		return false;
	}
	IFileManager& Files = IFileManager::Get();
	if (!Files.MakeDirectory(*ScratchDir, true))
	{
		OutError = QuorvelImportMessages::NoStaging;
		return false;
	}
	const FString ProjectPath = ScratchDir / TEXT("project.json");
	const bool bRead = ExtractModArchiveEntry(ArchivePath, *Project, &ProjectPath, OutError) && FQuorvelManifest::ReadSource(ProjectPath, OutManifest, OutError);
	// The whole directory goes, so a caller must pass one that holds nothing else. The result is
	// kept in bRead so that failures are cleaned up too.
	Files.DeleteDirectory(*ScratchDir, false, true);
	return bRead;
}
