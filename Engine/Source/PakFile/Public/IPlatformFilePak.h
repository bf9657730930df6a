#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "HAL/CriticalSection.h"
#include "HAL/GenericPlatformFile.h"
#include "Misc/DateTime.h"
#include "Templates/UniquePtr.h"

// Pak files: one container file that holds many files under a mount point, and the platform file
// layer named "PakFile" that makes the files of mounted Paks visible to everything above it
// (IFileManager, FFileHelper, FPaths, package loading).
//
// Container layout (all integers little-endian, text UTF-8 without terminator):
//
//   offset  size  field
//   0       4     magic, the bytes "FPAK"
//   4       4     format version, 1
//   8       4     mount point length M in bytes, 1..1024
//   12      4     entry count N, 0..1048576
//   16      8     index size I in bytes (mount point plus entry table), at most 64 MiB
//   24      M     mount point, e.g. "../../../Game/Content/" or a full path; "\" counts as "/" and a
//                 missing trailing "/" is added
//   24+M    ...   N entries, each:
//                   4  name length L in bytes, 1..1024
//                   L  name relative to the mount point ("Maps/Level.umap")
//                   8  data offset from the start of the file
//                   8  data size
//   24+I    ...   data, stored as is (no compression, no encryption, no signature)
//
// A Pak is outside input. The reader refuses, with one message, a file shorter than its header, a
// wrong magic or version, lengths or counts out of range, an index that does not end exactly at
// 24+I, text that is not well-formed UTF-8 or holds control characters, a name that is not a plain
// relative path (empty, ".", ".." components, "\", ":" or a leading "/"), a name listed twice, a
// name that is both a file and a folder, and data that does not lie inside [24+I, end of file].
// Nothing is read outside the file.
//
// Names: the case of a name is kept as written, and look-ups ignore ASCII case (Windows
// semantics), so one Pak cannot hold two names that differ only in case.
//
// Mount order: a file present in several mounted Paks comes from the Pak with the highest order;
// between equal orders the Pak mounted later wins. A file in a mounted Pak hides a loose file of
// the same path in the lower layers. Unmounting a Pak whose files are in use is allowed here:
// open handles keep reading the Pak file, and callers that must not lose loaded packages check that
// themselves before unmounting.

// One Pak file opened on a platform file layer (normally the layer below the Pak layer).
class PAKFILE_API FPakFile
{
public:
	// Reads and checks the Pak's index. Signed Paks are not supported: bIsSigned true gives an
	// invalid Pak. The index is always loaded; bLoadIndex is accepted for the callers' sake.
	FPakFile(IPlatformFile* LowerLevel, const TCHAR* Filename, bool bIsSigned, bool bLoadIndex = true);
	~FPakFile();

	FPakFile(const FPakFile&) = delete;
	FPakFile& operator=(const FPakFile&) = delete;

	bool IsValid() const { return bIsValid; }
	// Why the Pak is not valid (empty when it is).
	const FString& GetLoadError() const { return LoadError; }
	const FString& GetFilename() const { return PakFilename; }
	// The mount point, "/" separated and ending in "/".
	const FString& GetMountPoint() const { return MountPoint; }
	void SetMountPoint(const TCHAR* NewMountPoint);
	int32 GetNumFiles() const;
	// Every file's full name (mount point + name), in the order the index lists them.
	void GetPrunedFilenames(TArray<FString>& OutFileList) const;
	// The Pak file's own modification time, which its files report as theirs.
	FDateTime GetTimestamp() const { return Timestamp; }

private:
	friend class FPakPlatformFile;
	struct FImpl;
	TUniquePtr<FImpl> Impl;
	FString PakFilename;
	FString MountPoint;
	FString LoadError;
	FDateTime Timestamp;
	bool bIsValid = false;
};

// The "PakFile" layer. Files of mounted Paks are read-only: writing, deleting, moving or changing
// them fails; everything else is forwarded to the lower layer.
class PAKFILE_API FPakPlatformFile : public IPlatformFile
{
public:
	static const TCHAR* GetTypeName() { return TEXT("PakFile"); }

	// A new layer, not yet initialised or in the chain; null when creation fails (see the test
	// switches below). The caller owns it; once it is the current platform file it stays for the
	// process, as every layer of the chain does.
	static FPakPlatformFile* CreatePakPlatformFile();

	// Test switches for the two steps that can fail when a caller puts a Pak layer in place.
	static void SetCreateFailsForTesting(bool bFails);
	static void SetInitializeFailsForTesting(bool bFails);

	FPakPlatformFile();
	~FPakPlatformFile() override;

	// Fails without a lower layer, when the layer is already initialised, or when a failure was
	// switched on for tests.
	bool Initialize(IPlatformFile* Inner, const TCHAR* CmdLine) override;
	IPlatformFile* GetLowerLevel() override { return LowerLevel; }
	void SetLowerLevel(IPlatformFile* NewLowerLevel) override { LowerLevel = NewLowerLevel; }
	const TCHAR* GetName() const override { return GetTypeName(); }

	// Opens the Pak on the lower layer and mounts it with the order. InPath, when given, replaces
	// the Pak's own mount point. False when the layer is not initialised, the Pak is not valid or
	// a Pak of the same path (ignoring case) is already mounted. The order is signed, so an order
	// computed as a difference that went below zero ranks lowest instead of wrapping to the top.
	bool Mount(const TCHAR* InPakFilename, int32 PakOrder, const TCHAR* InPath = nullptr, bool bLoadIndex = true);
	// False when no Pak of that path is mounted.
	bool Unmount(const TCHAR* InPakFilename);
	// Full paths of the mounted Paks, highest priority first.
	void GetMountedPakFilenames(TArray<FString>& OutPakFilenames);

	bool FileExists(const TCHAR* Filename) override;
	int64 FileSize(const TCHAR* Filename) override;
	bool DeleteFile(const TCHAR* Filename) override;
	bool IsReadOnly(const TCHAR* Filename) override;
	bool MoveFile(const TCHAR* To, const TCHAR* From) override;
	bool SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue) override;
	FDateTime GetTimeStamp(const TCHAR* Filename) override;
	bool SetTimeStamp(const TCHAR* Filename, FDateTime DateTime) override;
	FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) override;
	IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite = false) override;
	IFileHandle* OpenWrite(const TCHAR* Filename, bool bAppend = false, bool bAllowRead = false) override;

	bool DirectoryExists(const TCHAR* Directory) override;
	bool CreateDirectory(const TCHAR* Directory) override;
	bool DeleteDirectory(const TCHAR* Directory) override;
	// Lists the lower layer's entries and the mounted Paks' entries together, each name once
	// (ignoring case), in ordinal name order.
	bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) override;
	bool IterateDirectoryStat(const TCHAR* Directory, FDirectoryStatVisitor& Visitor) override;
	using IPlatformFile::IterateDirectory;

	bool MoveFileReplace(const TCHAR* To, const TCHAR* From) override;
	IFileHandle* OpenWriteNoReplace(const TCHAR* Filename, bool bAllowRead = false) override;
	FString GetFilenameOnDisk(const TCHAR* Filename) override;

private:
	struct FMountedPak
	{
		TUniquePtr<FPakFile> Pak;
		FString FullMountPoint; // full path ending in "/"
		int32 Order = 0;
		uint64 Serial = 0;
	};

	struct FFound
	{
		FString Filename;     // full path in the Pak's spelling
		FString PakFilename;  // the Pak that holds it
		int64 Offset = 0;
		int64 Size = 0;
		FDateTime Timestamp;
	};
	struct FChildEntry
	{
		FString Name;
		bool bIsDirectory = false;
		FDateTime Timestamp;
	};

	bool FindInPaks(const FString& FullPath, FFound& OutFound);
	bool IsPakDirectory(const FString& FullDirectory, FDateTime* OutTimestamp = nullptr);
	// Entries the mounted Paks hold directly in the folder, each name once (ignoring case).
	void CollectPakChildren(const FString& FullDirectory, TArray<FChildEntry>& OutChildren);

	IPlatformFile* LowerLevel = nullptr;
	bool bInitialized = false;
	FRWLock PakListLock;
	TArray<FMountedPak> PakFiles; // highest priority first
	uint64 NextSerial = 0;
};
