#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/ArrayView.h"
#include "Containers/Set.h"
#include "Containers/UnrealString.h"

// Builds a Pak file in the layout described in IPlatformFilePak.h. Files are stored in the order
// they were added. The writer refuses what the reader would refuse (a bad mount point or name, a
// name added twice ignoring case, a name that is both a file and a folder), so a Pak it writes
// always opens.
class PAKFILE_API FPakWriter
{
public:
	explicit FPakWriter(const FString& InMountPoint);

	// False, with the reason in OutError, when the name cannot stand in a Pak.
	bool AddFile(const FString& Filename, TArrayView<const uint8> Data, FString& OutError);

	// The whole Pak; false when the mount point or the file list is not valid.
	bool WriteToMemory(TArray<uint8>& OutBytes, FString& OutError) const;
	// Writes the Pak through the file manager (the current platform file).
	bool WriteToFile(const FString& PakFilename, FString& OutError) const;

private:
	FString MountPoint;
	TArray<FString> Names;
	// Names and folders added so far; FString entries compare ignoring ASCII case.
	TSet<FString> FileSet;
	TSet<FString> FolderSet;
	TArray<TArray<uint8>> Contents;
};
