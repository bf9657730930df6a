#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "HAL/GenericPlatformFile.h"
#include "HAL/PlatformMisc.h"
#include "Templates/Function.h"

// Windows file calls kept on Linux, and the physical platform file layer.
//
// Path forms: every system call sees ToSystemPath(path): "\" becomes "/", the extended-length
// prefixes "\\?\" and "\\?\UNC\" are stripped ("\\?\UNC\server\share" becomes "//server/share"),
// and a relative path is taken from FPlatformProcess::BaseDir(), as FPaths makes paths full; the
// working folder of the process never matters.
//
// Attributes: the entry itself is read (a link is not followed). A symbolic link stands for a
// reparse point. Only ERROR_FILE_NOT_FOUND and ERROR_PATH_NOT_FOUND mean "missing"; every other
// error is a real failure the caller must not treat as absence.
//
// Read-only: a file without the owner's write permission. The checks Windows makes on read-only
// files (no delete, no overwrite, no replace by a move) are made here explicitly, so they hold for
// every user, the superuser included.

inline constexpr uint32 FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr uint32 FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32 FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32 FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr uint32 INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

inline constexpr uint32 MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr uint32 MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr uint32 MOVEFILE_WRITE_THROUGH = 0x8;

// The outcome of walking a path's components for links.
enum class EPathLinkCheck : uint8
{
	LinkFree,        // no existing component is a reparse point
	ReparsePoint,    // OutComponent is the first link met (walking from the path towards the root)
	Error,           // a component could not be read for a reason other than "missing"
};

struct CORE_API FPlatformFile
{
	// The path handed to the operating system.
	static FString ToSystemPath(const FString& Path);

	// Attributes of the entry itself, or INVALID_FILE_ATTRIBUTES with OutError set.
	static uint32 GetFileAttributes(const TCHAR* Path, uint32& OutError);
	// The same with the entry's size from the same read, as GetFileAttributesEx answers both:
	// OutSize is the size of a regular file and -1 for anything else (a folder, a link, a device,
	// a missing entry). Callers that check an entry and then need its size make one call.
	static uint32 GetFileAttributesAndSize(const TCHAR* Path, int64& OutSize, uint32& OutError);

	// True when the error means that the entry (or a folder on its way) does not exist.
	static bool IsMissingError(uint32 Error) { return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND; }

	// Reads the attributes of the path and of every ancestor up to the root. Missing components are
	// skipped (they do not exist yet); the first reparse point or unreadable component ends the walk.
	static EPathLinkCheck CheckPathComponents(const TCHAR* Path, FString& OutComponent, uint32& OutError);

	// Moves ExistingPath to NewPath with MOVEFILE_* flags.
	// - Without MOVEFILE_REPLACE_EXISTING an existing target fails with ERROR_ALREADY_EXISTS.
	// - A read-only or folder target is never replaced (ERROR_ACCESS_DENIED).
	// - MOVEFILE_WRITE_THROUGH, as on Windows: the call returns once the move itself is on the
	//   device (here the target folder is flushed after the rename). A rename on one volume does
	//   not flush the source's bytes: a caller that replaces a file must flush its data first (a
	//   full flush of the handle it wrote with), or a crash soon after can leave an empty target.
	//   A copy across volumes is flushed before the source goes.
	// - Across file systems only with MOVEFILE_COPY_ALLOWED (else ERROR_NOT_SAME_DEVICE).
	static bool MoveFileEx(const TCHAR* ExistingPath, const TCHAR* NewPath, uint32 Flags, uint32& OutError);

	// The durable steps of the physical layer, reported in the order they happen: a flush to the
	// device (a handle's full flush, or a folder flushed after a write-through move) with the path
	// flushed, and a completed move with the source path. Paths are in ToSystemPath form. Tests set
	// a hook to check the order of a safe replace; an empty hook removes it.
	enum class EDurableStep : uint8
	{
		Flush,
		Move,
	};
	using FDurableStepHook = TFunction<void(EDurableStep Step, const FString& Path)>;
	static void SetDurableStepHook(FDurableStepHook Hook);

	// Each completed Write call of a physical file handle, with the path written (ToSystemPath
	// form) and the bytes that call wrote. Tests set a hook to stop a process part way through a
	// file written in several calls; an empty hook removes it.
	using FWriteHook = TFunction<void(const FString& Path, int64 BytesWritten)>;
	static void SetWriteHook(FWriteHook Hook);

	// The error of the calling thread's last failed platform file operation (ERROR_SUCCESS after a
	// success). Set by these wrappers and by the physical layer.
	static uint32 GetLastError();
	static void SetLastError(uint32 Error);
};

// The bottom layer: the local file system.
class CORE_API FPhysicalPlatformFile : public IPlatformFile
{
public:
	static const TCHAR* GetTypeName() { return TEXT("PhysicalFile"); }

	bool Initialize(IPlatformFile* Inner, const TCHAR* CmdLine) override;
	IPlatformFile* GetLowerLevel() override { return nullptr; }
	void SetLowerLevel(IPlatformFile* NewLowerLevel) override;
	const TCHAR* GetName() const override { return GetTypeName(); }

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
	// Entries come in ordinal name order. A symbolic link is reported as a file entry, so walks and
	// recursive deletes never leave the tree through a link.
	bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) override;
	// The same entries with their data; a link to a file reports the file's data.
	bool IterateDirectoryStat(const TCHAR* Directory, FDirectoryStatVisitor& Visitor) override;
	using IPlatformFile::IterateDirectory;
	// A link given as the folder is removed itself; what it points at is left alone.
	bool DeleteDirectoryRecursively(const TCHAR* Directory) override;

	bool MoveFileReplace(const TCHAR* To, const TCHAR* From) override;
	IFileHandle* OpenWriteNoReplace(const TCHAR* Filename, bool bAllowRead = false) override;
	FString GetFilenameOnDisk(const TCHAR* Filename) override;
};
