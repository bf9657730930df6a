/*
 * Collects files in memory and turns them into the bytes of one Pak. AddFile checks each name
 * against those accepted before it, WriteToMemory checks the mount point and the sizes and then
 * has PakIndex::Write lay out the bytes, and WriteToFile saves that result. Names and Contents run
 * in parallel, so one index refers to the same file in both.
 */
#include "PakWriter.h"

#include "PakIndex.h"

#include "Containers/StringConv.h"
#include "Misc/FileHelper.h"

// The mount point is stored unchecked; a bad one is reported when the Pak is written.
FPakWriter::FPakWriter(const FString& InMountPoint)
	: MountPoint(InMountPoint)
{
}

bool FPakWriter::AddFile(const FString& Filename, TArrayView<const uint8> Data, FString& OutError)
{
	const TCHAR* Error = nullptr;
	TArray<FString> Folders;
	if (!PakIndex::IsValidEntryName(Filename))
	{
		Error = PakIndex::ErrorName;
	}
	else if (FileSet.Contains(Filename))
	{
		Error = PakIndex::ErrorDuplicateName;
	}
	else if (FolderSet.Contains(Filename))
	{
		Error = PakIndex::ErrorFileFolderClash;
	}
	else
	{
		// Gathers every parent folder: "Maps/Sub/B.umap" gives "Maps" and "Maps/Sub". A parent
		// already added as a file is a clash, the reverse of the FolderSet test above.
		for (int32 Index = 0; Index < Filename.Len(); ++Index)
		{
			if (Filename[Index] == TEXT('/'))
			{
				Folders.Add(Filename.Left(Index));
				Error = FileSet.Contains(Folders.Last()) ? PakIndex::ErrorFileFolderClash : Error;
			}
		}
	}
	if (Error != nullptr)
	{
		OutError = FString(Error) + TEXT(": ") + Filename;
		return false;
	}
	// Nothing is stored until all checks have passed, so a refused name leaves the writer
	// unchanged.
	FileSet.Add(Filename);
	for (const FString& Folder : Folders)
	{
		FolderSet.Add(Folder);
	}
	Names.Add(Filename);
	// Copies the bytes, so the caller's buffer need not outlive this call.
	Contents.Add(TArray<uint8>(Data.GetData(), Data.Num()));
	return true;
}

bool FPakWriter::WriteToMemory(TArray<uint8>& OutBytes, FString& OutError) const
{
	if (!PakIndex::IsValidMountPoint(MountPoint))
	{
		OutError = PakIndex::ErrorMountPoint;
		return false;
	}
	auto Utf8Bytes = [](const FString& Text) { return static_cast<int64>(UE::Core::Private::Utf16ToUtf8Length(*Text, Text.Len())); };
	TArray<PakIndex::FSource> Sources;
	int64 IndexSize = Utf8Bytes(MountPoint);
	int64 DataSize = 0;
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		Sources.Add(PakIndex::FSource{Names[Index], TArrayView<const uint8>(Contents[Index])});
		// An entry takes a 4-byte name length, the name, and 8 bytes each for offset and size.
		// "A.uasset" needs 4 + 8 + 16 = 28.
		IndexSize += 4 + Utf8Bytes(Names[Index]) + 16;
		DataSize += Contents[Index].Num();
	}
	if (Names.Num() > static_cast<int32>(PakIndex::MaxEntries) || IndexSize > PakIndex::MaxIndexSize)
	{
		OutError = TEXT("Pak index would be larger than a Pak may hold");
		return false;
	}
	// Containers count bytes in int32; a Pak this writer builds in memory stays below that.
	if (PakIndex::HeaderSize + IndexSize + DataSize > MAX_int32)
	{
		OutError = TEXT("Pak is too large to build in memory");
		return false;
	}
	OutBytes = PakIndex::Write(MountPoint, Sources);
	return true;
}

bool FPakWriter::WriteToFile(const FString& PakFilename, FString& OutError) const
{
	TArray<uint8> Bytes;
	if (!WriteToMemory(Bytes, OutError))
	{
		return false;
	}
	if (!FFileHelper::SaveArrayToFile(Bytes, *PakFilename))
	{
		OutError = TEXT("Pak file could not be written: ") + PakFilename;
		return false;
	}
	return true;
}
