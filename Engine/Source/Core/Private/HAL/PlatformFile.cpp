/*
 * Implements the bottom file layer with POSIX calls, while callers see Windows-style error codes,
 * attributes and move flags. Paths are first turned into UTF-8 system paths with forward slashes,
 * and relative ones are placed under the process's base folder. Operations that end in Succeed,
 * Fail or FailErrno leave their outcome in a per-thread last error. Opened files become handles
 * that own a descriptor, and two optional hooks are told about completed writes, flushes and
 * moves.
 */
#include "HAL/PlatformFile.h"

#include "Containers/StringConv.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"
#include "Templates/UniquePtr.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
	// Kept per thread, so that calls on other threads cannot overwrite an error before its caller
	// reads it.
	thread_local uint32 GLastError = ERROR_SUCCESS;

	// A hook that tests install; every file operation asks it, so a flag answers "none" without
	// taking the lock, and the lock keeps a hook from being replaced while it runs.
	template <typename FHook>
	struct THookSlot
	{
		void Set(FHook&& New)
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			Hook = MoveTemp(New);
			// Storing an empty hook sets this to false, after which reports return early again.
			bSet.store(static_cast<bool>(Hook), std::memory_order_release);
		}

		template <typename FCall>
		void Report(FCall&& Call)
		{
			if (!bSet.load(std::memory_order_acquire))
			{
				return;
			}
			std::lock_guard<std::mutex> Lock(Mutex);
			// Tested again under the lock, because the hook may have been cleared after the flag
			// was read.
			if (Hook)
			{
				// The hook runs with this non-recursive mutex held. It must not replace itself or
				// cause another report to the same slot, as a write hook would by writing through
				// a handle; that would deadlock.
				Call(Hook);
			}
		}

	private:
		std::mutex Mutex;
		FHook Hook;
		std::atomic<bool> bSet{false};
	};

	THookSlot<FPlatformFile::FDurableStepHook> GDurableStepHook;
	THookSlot<FPlatformFile::FWriteHook> GWriteHook;

	FString SystemPathString(const std::string& SystemPathText)
	{
		return FString(reinterpret_cast<const UTF8CHAR*>(SystemPathText.c_str()));
	}

	void ReportDurableStep(FPlatformFile::EDurableStep Step, const std::string& SystemPathText)
	{
		GDurableStepHook.Report([&](const FPlatformFile::FDurableStepHook& Hook) { Hook(Step, SystemPathString(SystemPathText)); });
	}

	void ReportWrite(const std::string& SystemPathText, int64 BytesWritten)
	{
		GWriteHook.Report([&](const FPlatformFile::FWriteHook& Hook) { Hook(SystemPathString(SystemPathText), BytesWritten); });
	}

	constexpr int64 TicksPerSecond = ETimespan::TicksPerSecond;

	int64 UnixEpochTicks()
	{
		return FDateTime::FromUnixTimestamp(0).GetTicks();
	}

	bool Fail(uint32 Error)
	{
		GLastError = Error;
		return false;
	}

	// Has to run directly after the failed call, before anything else can change errno.
	bool FailErrno()
	{
		return Fail(FPlatformMisc::ErrnoToWin32Error(errno));
	}

	bool Succeed()
	{
		GLastError = ERROR_SUCCESS;
		return true;
	}

	bool IsSlash(TCHAR Char)
	{
		return Char == TEXT('/') || Char == TEXT('\\');
	}

	// A full path without the extended-length prefix: its system form is the text itself with
	// forward slashes.
	bool IsPlainFullPath(const TCHAR* Path, int32 Length)
	{
		// The length test comes first, so characters 1 to 3 are read only when they exist.
		// "//server/x" passes, "//?/x" does not.
		return Length > 0 && IsSlash(Path[0]) && !(Length >= 4 && IsSlash(Path[1]) && Path[2] == TEXT('?') && IsSlash(Path[3]));
	}

	std::string SystemPath(const TCHAR* Path)
	{
		// A full path without the extended-length prefix is only re-separated: converted to UTF-8
		// straight from the caller's text (a backslash is one byte in UTF-8, never part of a longer
		// sequence), without the copies the general conversion makes on every file call.
		const int32 Length = Path ? FCString::Strlen(Path) : 0;
		if (IsPlainFullPath(Path, Length))
		{
			const FTCHARToUTF8 Utf8(Path, Length);
			std::string Result(Utf8.Get(), static_cast<size_t>(Utf8.Length()));
			std::replace(Result.begin(), Result.end(), '\\', '/');
			return Result;
		}
		// Relative and prefixed paths take this slower way, and a null path ends up as an empty
		// string.
		const FString Converted = FPlatformFile::ToSystemPath(FString(Path ? Path : TEXT("")));
		const FTCHARToUTF8 Utf8(*Converted, Converted.Len());
		return std::string(Utf8.Get(), static_cast<size_t>(Utf8.Length()));
	}

	// SystemPath(Path) for one call, held on the stack when Path is a plain full path of up to
	// MaxStackUnits units: a status read of each of thousands of files then makes no allocation.
	class FSystemPathText
	{
	public:
		explicit FSystemPathText(const TCHAR* Path)
		{
			const int32 Length = Path ? FCString::Strlen(Path) : 0;
			if (IsPlainFullPath(Path, Length) && Length <= MaxStackUnits)
			{
				// A UTF-16 unit takes at most three bytes in UTF-8 (a pair of two takes four).
				const int32 Bytes = UE::Core::Private::Utf16ToUtf8(Path, Length, reinterpret_cast<UTF8CHAR*>(Stack));
				// Paths with a backslash are rare: one vector search instead of a test per byte.
				if (std::memchr(Stack, '\\', static_cast<size_t>(Bytes)) != nullptr)
				{
					std::replace(Stack, Stack + Bytes, '\\', '/');
				}
				Stack[Bytes] = '\0';
				Text = Stack;
				bEmpty = Bytes == 0;
			}
			else
			{
				Heap = SystemPath(Path);
				Text = Heap.c_str();
				bEmpty = Heap.empty();
			}
		}
		// Text may point into this object's own Stack, so a copied object would point into the
		// original.
		FSystemPathText(const FSystemPathText&) = delete;
		FSystemPathText& operator=(const FSystemPathText&) = delete;

		const char* c_str() const { return Text; }
		bool empty() const { return bEmpty; }

	private:
		static constexpr int32 MaxStackUnits = 1024;
		// Room for 1024 units at three bytes each plus the terminator, 3073 bytes in all.
		char Stack[MaxStackUnits * 3 + 1];
		std::string Heap;
		const char* Text = nullptr;
		bool bEmpty = true;
	};

	FString FromSystem(const std::string& Path)
	{
		return FString(reinterpret_cast<const UTF8CHAR*>(Path.c_str()));
	}

	FDateTime ToDateTime(const struct timespec& Time)
	{
		// A tick is 100 nanoseconds, so a tv_nsec of 1550 adds 15 ticks and the remaining 50
		// nanoseconds are dropped.
		return FDateTime(UnixEpochTicks() + static_cast<int64>(Time.tv_sec) * TicksPerSecond + Time.tv_nsec / 100);
	}

	// Looks only at the owner's write bit of regular files; folders and links do not count as
	// read-only.
	bool IsReadOnlyMode(mode_t Mode)
	{
		return S_ISREG(Mode) && (Mode & S_IWUSR) == 0;
	}

	// Folder part of a system path ("." for a bare name).
	std::string ParentOf(const std::string& Path)
	{
		// "/a/b/" gives "/a", "/a" gives "/", and "name" gives ".".
		std::string Trimmed = Path;
		while (Trimmed.size() > 1 && Trimmed.back() == '/')
		{
			Trimmed.pop_back();
		}
		const size_t Slash = Trimmed.find_last_of('/');
		if (Slash == std::string::npos)
		{
			return ".";
		}
		return Slash == 0 ? "/" : Trimmed.substr(0, Slash);
	}

	// Opens a path only to flush it. With O_DIRECTORY in Flags it flushes a folder, which makes
	// changes to its entries durable.
	bool FsyncPath(const std::string& Path, int Flags)
	{
		const int Fd = open(Path.c_str(), Flags | O_CLOEXEC);
		if (Fd < 0)
		{
			return false;
		}
		const bool bOk = fsync(Fd) == 0;
		// Kept across close and the hook, since callers turn errno into their error code.
		const int SavedErrno = errno;
		close(Fd);
		if (bOk)
		{
			ReportDurableStep(FPlatformFile::EDurableStep::Flush, Path);
		}
		errno = SavedErrno;
		return bOk;
	}

	bool CopyBytes(const std::string& From, const std::string& To, bool bReplace)
	{
		const int In = open(From.c_str(), O_RDONLY | O_CLOEXEC);
		if (In < 0)
		{
			return false;
		}
		// O_TRUNC reuses a file left at the target, while O_EXCL fails if one exists.
		const int Out = open(To.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (bReplace ? O_TRUNC : O_EXCL), 0666);
		if (Out < 0)
		{
			// Closing the input may change errno, but the caller needs the value from the failed
			// open.
			const int SavedErrno = errno;
			close(In);
			errno = SavedErrno;
			return false;
		}
		char Buffer[65536];
		bool bOk = true;
		for (;;)
		{
			const ssize_t Got = read(In, Buffer, sizeof(Buffer));
			if (Got == 0)
			{
				break;
			}
			if (Got < 0)
			{
				if (errno == EINTR)
				{
					continue;
				}
				bOk = false;
				break;
			}
			ssize_t Done = 0;
			// One write may take fewer bytes than offered: if 40000 of 65536 go out, the next pass
			// sends the other 25536.
			while (Done < Got)
			{
				const ssize_t Put = write(Out, Buffer + Done, static_cast<size_t>(Got - Done));
				if (Put < 0 && errno == EINTR)
				{
					continue;
				}
				if (Put <= 0)
				{
					bOk = false;
					break;
				}
				Done += Put;
			}
			if (!bOk)
			{
				break;
			}
		}
		const int SavedErrno = errno;
		close(In);
		if (close(Out) != 0)
		{
			bOk = false;
		}
		errno = SavedErrno;
		return bOk;
	}

	// Owns the descriptor and closes it when destroyed. The path is kept only to name the file to
	// the hooks.
	class FPhysicalFileHandle : public IFileHandle
	{
	public:
		FPhysicalFileHandle(int InFd, std::string InPath) : Fd(InFd), Path(MoveTemp(InPath)) {}
		~FPhysicalFileHandle() override { close(Fd); }

		int64 Tell() override { return lseek(Fd, 0, SEEK_CUR); }

		bool Seek(int64 NewPosition) override
		{
			if (NewPosition < 0)
			{
				return Fail(ERROR_INVALID_PARAMETER);
			}
			return lseek(Fd, NewPosition, SEEK_SET) >= 0 ? Succeed() : FailErrno();
		}

		// Counts from the end, so -10 stands ten bytes before it; positive offsets are refused.
		bool SeekFromEnd(int64 NewPositionRelativeToEnd) override
		{
			if (NewPositionRelativeToEnd > 0)
			{
				return Fail(ERROR_INVALID_PARAMETER);
			}
			return lseek(Fd, NewPositionRelativeToEnd, SEEK_END) >= 0 ? Succeed() : FailErrno();
		}

		// Loops until the full count has arrived, as one read may deliver less. Meeting the end of
		// the file early is a failure, though bytes already read stay in Destination and the
		// position has moved.
		bool Read(uint8* Destination, int64 BytesToRead) override
		{
			while (BytesToRead > 0)
			{
				const ssize_t Got = read(Fd, Destination, static_cast<size_t>(BytesToRead));
				// A signal interrupted the call before any data moved, so it is simply repeated.
				if (Got < 0 && errno == EINTR)
				{
					continue;
				}
				if (Got < 0)
				{
					return FailErrno();
				}
				if (Got == 0)
				{
					return Fail(ERROR_GEN_FAILURE); // past the end
				}
				Destination += Got;
				BytesToRead -= Got;
			}
			return Succeed();
		}

		bool Write(const uint8* Source, int64 BytesToWrite) override
		{
			const int64 Requested = BytesToWrite;
			while (BytesToWrite > 0)
			{
				const ssize_t Put = write(Fd, Source, static_cast<size_t>(BytesToWrite));
				if (Put < 0 && errno == EINTR)
				{
					continue;
				}
				if (Put <= 0)
				{
					return Put < 0 ? FailErrno() : Fail(ERROR_DISK_FULL);
				}
				Source += Put;
				BytesToWrite -= Put;
			}
			// Reported once per successful call with the full count, however many partial writes
			// it took.
			ReportWrite(Path, Requested);
			return Succeed();
		}

		bool Flush(const bool bFullFlush) override
		{
			// Written data has already been handed to the kernel, so a plain flush has nothing to
			// do; only a full one forces it to the disk and counts as a durable step.
			if (!bFullFlush)
			{
				return Succeed();
			}
			if (fsync(Fd) != 0)
			{
				return FailErrno();
			}
			ReportDurableStep(FPlatformFile::EDurableStep::Flush, Path);
			return Succeed();
		}

		bool Truncate(int64 NewSize) override
		{
			return ftruncate(Fd, NewSize) == 0 ? Succeed() : FailErrno();
		}

		int64 Size() override
		{
			struct stat Info;
			return fstat(Fd, &Info) == 0 ? static_cast<int64>(Info.st_size) : -1;
		}

	private:
		int Fd;
		std::string Path;
	};

	IFileHandle* OpenForWrite(const TCHAR* Filename, int Flags)
	{
		const std::string Path = SystemPath(Filename);
		struct stat Info;
		if (stat(Path.c_str(), &Info) == 0)
		{
			// A privileged process could open a file whose write bit is off, and O_TRUNC would
			// empty it at once, so the mode is checked before the open. Since stat follows links,
			// a link to a folder is refused too.
			if (S_ISDIR(Info.st_mode) || IsReadOnlyMode(Info.st_mode))
			{
				Fail(ERROR_ACCESS_DENIED);
				return nullptr;
			}
		}
		// The process's umask reduces 0666 for a new file, and O_CLOEXEC keeps the descriptor out
		// of programs started with exec.
		const int Fd = open(Path.c_str(), Flags | O_CREAT | O_CLOEXEC, 0666);
		if (Fd < 0)
		{
			FailErrno();
			return nullptr;
		}
		Succeed();
		return new FPhysicalFileHandle(Fd, Path);
	}

	// Names in a folder, in ordinal order; false when the folder cannot be read.
	bool ListDirectory(const std::string& Path, std::vector<std::string>& OutNames)
	{
		// Nothing else runs after a failed opendir, so callers can still read its errno.
		DIR* Dir = opendir(Path.c_str());
		if (Dir == nullptr)
		{
			return false;
		}
		while (const dirent* Entry = readdir(Dir))
		{
			const std::string Name = Entry->d_name;
			if (Name != "." && Name != "..")
			{
				OutNames.push_back(Name);
			}
		}
		closedir(Dir);
		// The order readdir gives depends on the file system; sorting makes walks repeatable.
		std::sort(OutNames.begin(), OutNames.end());
		return true;
	}

	// Folds only A to Z, by adding 32 ('A' is 65, 'a' is 97). Bytes of longer UTF-8 sequences must
	// be equal, so accented letters in different case do not match.
	bool EqualsIgnoreAsciiCase(const std::string& A, const std::string& B)
	{
		if (A.size() != B.size())
		{
			return false;
		}
		for (size_t Index = 0; Index < A.size(); ++Index)
		{
			const unsigned char X = static_cast<unsigned char>(A[Index]);
			const unsigned char Y = static_cast<unsigned char>(B[Index]);
			const unsigned char LowerX = (X >= 'A' && X <= 'Z') ? static_cast<unsigned char>(X + 32) : X;
			const unsigned char LowerY = (Y >= 'A' && Y <= 'Z') ? static_cast<unsigned char>(Y + 32) : Y;
			if (LowerX != LowerY)
			{
				return false;
			}
		}
		return true;
	}

	FString EntryPath(const TCHAR* Directory, const std::string& Name)
	{
		FString Base(Directory);
		FPaths::NormalizeFilename(Base);
		// "Logs//" is cut to "Logs" and then joined as "Logs/a.txt". The length test leaves the
		// root "/" whole.
		while (Base.Len() > 1 && Base.EndsWith(TEXT("/")))
		{
			Base.LeftChopInline(1, false);
		}
		if (!Base.EndsWith(TEXT("/")))
		{
			Base += TEXT('/');
		}
		return Base + FromSystem(Name);
	}

	FFileStatData StatFromInfo(const struct stat& Info)
	{
		FFileStatData Data;
		// Linux keeps no creation time in struct stat; the change time stands in for it.
		Data.CreationTime = ToDateTime(Info.st_ctim);
		Data.AccessTime = ToDateTime(Info.st_atim);
		Data.ModificationTime = ToDateTime(Info.st_mtim);
		Data.bIsDirectory = S_ISDIR(Info.st_mode);
		// For folders st_size describes the directory itself and not its contents, so -1 is given.
		Data.FileSize = Data.bIsDirectory ? -1 : static_cast<int64>(Info.st_size);
		Data.bIsReadOnly = IsReadOnlyMode(Info.st_mode);
		Data.bIsValid = true;
		return Data;
	}
}

// ---- FPlatformFile ----

FString FPlatformFile::ToSystemPath(const FString& Path)
{
	FString Result = Path;
	Result.ReplaceCharInline(TEXT('\\'), TEXT('/'), ESearchCase::CaseSensitive);
	// Must be tested before the shorter prefix, which it also begins with. "//?/UNC/server/share"
	// loses eight characters and gets two back, giving "//server/share".
	if (Result.StartsWith(TEXT("//?/UNC/"), ESearchCase::IgnoreCase))
	{
		Result = FString(TEXT("//")) + Result.Mid(8);
	}
	else if (Result.StartsWith(TEXT("//?/")))
	{
		Result.RightChopInline(4, false);
	}
	// An empty path stays empty instead of turning into the base folder, which lets callers detect
	// it.
	if (!Result.IsEmpty() && FPaths::IsRelative(Result))
	{
		Result = FPaths::Combine(FString(FPlatformProcess::BaseDir()), Result);
	}
	return Result;
}

uint32 FPlatformFile::GetFileAttributes(const TCHAR* Path, uint32& OutError)
{
	int64 Ignored = -1;
	return GetFileAttributesAndSize(Path, Ignored, OutError);
}

// Uses lstat, so a link is described as itself and not as its target. OutSize is set only for
// regular files and is -1 for folders, links and failures.
uint32 FPlatformFile::GetFileAttributesAndSize(const TCHAR* Path, int64& OutSize, uint32& OutError)
{
	OutSize = -1;
	const FSystemPathText System(Path);
	struct stat Info;
	if (System.empty())
	{
		OutError = ERROR_PATH_NOT_FOUND;
		GLastError = OutError;
		return INVALID_FILE_ATTRIBUTES;
	}
	if (lstat(System.c_str(), &Info) != 0)
	{
		OutError = FPlatformMisc::ErrnoToWin32Error(errno);
		GLastError = OutError;
		return INVALID_FILE_ATTRIBUTES;
	}

	uint32 Attributes = 0;
	if (S_ISLNK(Info.st_mode))
	{
		Attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
		struct stat Target;
		// A link to a folder carries both flags; a broken link or one to a file carries only the
		// reparse flag.
		if (stat(System.c_str(), &Target) == 0 && S_ISDIR(Target.st_mode))
		{
			Attributes |= FILE_ATTRIBUTE_DIRECTORY;
		}
	}
	else if (S_ISDIR(Info.st_mode))
	{
		Attributes |= FILE_ATTRIBUTE_DIRECTORY;
	}
	else if (IsReadOnlyMode(Info.st_mode))
	{
		Attributes |= FILE_ATTRIBUTE_READONLY;
	}
	if (S_ISREG(Info.st_mode))
	{
		OutSize = static_cast<int64>(Info.st_size);
	}
	// The normal attribute stands for "no other flag", so it is not combined with the rest.
	if (Attributes == 0)
	{
		Attributes = FILE_ATTRIBUTE_NORMAL;
	}
	OutError = ERROR_SUCCESS;
	GLastError = OutError;
	return Attributes;
}

// Looks for links in a path by testing it and then each parent up to the root. For "/a/link/c" it
// tests the full path, then "/a/link", and stops there with that component in OutComponent.
EPathLinkCheck FPlatformFile::CheckPathComponents(const TCHAR* Path, FString& OutComponent, uint32& OutError)
{
	OutComponent.Reset();
	OutError = ERROR_SUCCESS;
	FString Current = ToSystemPath(FString(Path));
	if (!FPaths::CollapseRelativeDirectories(Current))
	{
		OutError = ERROR_INVALID_NAME;
		return EPathLinkCheck::Error;
	}
	FPaths::NormalizeDirectoryName(Current);

	while (!Current.IsEmpty())
	{
		uint32 Error = ERROR_SUCCESS;
		const uint32 Attributes = GetFileAttributes(*Current, Error);
		// Components that do not exist are passed over, so a path yet to be created can be
		// checked. Other errors end the walk, because the component could not be judged.
		if (Attributes == INVALID_FILE_ATTRIBUTES && !IsMissingError(Error))
		{
			OutComponent = Current;
			OutError = Error;
			return EPathLinkCheck::Error;
		}
		if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
		{
			OutComponent = Current;
			return EPathLinkCheck::ReparsePoint;
		}
		FString Parent = FPaths::GetPath(Current);
		// An empty parent would end the loop before the root was tested, so "/" is filled in.
		if (Parent.IsEmpty() && Current.StartsWith(TEXT("/")) && Current.Len() > 1)
		{
			Parent = TEXT("/");
		}
		if (Parent == Current)
		{
			break;
		}
		Current = MoveTemp(Parent);
	}
	return EPathLinkCheck::LinkFree;
}

// Moves with Windows semantics on top of rename, with two fallbacks: a hard link where no-replace
// renames are unsupported, and a copy where source and target lie on different file systems. The
// outcome goes to both OutError and the last error.
bool FPlatformFile::MoveFileEx(const TCHAR* ExistingPath, const TCHAR* NewPath, uint32 Flags, uint32& OutError)
{
	const std::string From = SystemPath(ExistingPath);
	const std::string To = SystemPath(NewPath);
	const bool bReplace = (Flags & MOVEFILE_REPLACE_EXISTING) != 0;
	const bool bWriteThrough = (Flags & MOVEFILE_WRITE_THROUGH) != 0;
	auto Result = [&OutError](uint32 Error) {
		OutError = Error;
		GLastError = Error;
		return Error == ERROR_SUCCESS;
	};

	struct stat Source;
	if (lstat(From.c_str(), &Source) != 0)
	{
		return Result(FPlatformMisc::ErrnoToWin32Error(errno));
	}
	struct stat Target;
	// Gives precise errors up front. A target that appears after this check is still caught by the
	// no-replace rename.
	if (lstat(To.c_str(), &Target) == 0)
	{
		if (!bReplace)
		{
			return Result(ERROR_ALREADY_EXISTS);
		}
		// rename needs write access only to the folder and would replace a read-only file, so that
		// is refused here.
		if (S_ISDIR(Target.st_mode) || IsReadOnlyMode(Target.st_mode))
		{
			return Result(ERROR_ACCESS_DENIED);
		}
	}

	int Status = bReplace ? rename(From.c_str(), To.c_str()) : renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE);
	// EINVAL and ENOSYS are the answers of systems that lack the no-replace flag. Folders cannot
	// be hard-linked, hence the test for a regular file.
	if (Status != 0 && !bReplace && (errno == EINVAL || errno == ENOSYS) && S_ISREG(Source.st_mode))
	{
		// File systems without no-replace renames: a hard link fails on an existing target too.
		Status = link(From.c_str(), To.c_str());
		if (Status == 0)
		{
			unlink(From.c_str());
		}
	}
	if (Status != 0)
	{
		if (errno == EEXIST)
		{
			return Result(ERROR_ALREADY_EXISTS);
		}
		if (errno != EXDEV)
		{
			return Result(FPlatformMisc::ErrnoToWin32Error(errno));
		}
		// Only regular files are copied across file systems, and only when the flag allows it;
		// folders and links fail here.
		if ((Flags & MOVEFILE_COPY_ALLOWED) == 0 || !S_ISREG(Source.st_mode))
		{
			return Result(ERROR_NOT_SAME_DEVICE);
		}
		// Another file system: copy beside the target, then replace it in one step.
		const std::string Staging = To + ".moving";
		// With write-through, the copy is flushed before it takes the target's name, so after a
		// power loss that name does not refer to half-written data.
		if (!CopyBytes(From, Staging, true) || (bWriteThrough && !FsyncPath(Staging, O_RDONLY)))
		{
			// Read before unlink, which may change errno.
			const uint32 Error = FPlatformMisc::ErrnoToWin32Error(errno);
			unlink(Staging.c_str());
			return Result(Error);
		}
		const int Moved = bReplace ? rename(Staging.c_str(), To.c_str())
								   : renameat2(AT_FDCWD, Staging.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE);
		if (Moved != 0)
		{
			const uint32 Error = errno == EEXIST ? ERROR_ALREADY_EXISTS : FPlatformMisc::ErrnoToWin32Error(errno);
			unlink(Staging.c_str());
			return Result(Error);
		}
		unlink(From.c_str());
	}

	ReportDurableStep(EDurableStep::Move, From);
	// Flushing a file does not cover its name, which lives in the folder, so the target's folder
	// is flushed as well. An error here comes after the move itself, so false does not prove that
	// the source is still in place.
	if (bWriteThrough && !FsyncPath(ParentOf(To), O_RDONLY | O_DIRECTORY))
	{
		return Result(FPlatformMisc::ErrnoToWin32Error(errno));
	}
	return Result(ERROR_SUCCESS);
}

void FPlatformFile::SetDurableStepHook(FDurableStepHook Hook)
{
	GDurableStepHook.Set(MoveTemp(Hook));
}

void FPlatformFile::SetWriteHook(FWriteHook Hook)
{
	GWriteHook.Set(MoveTemp(Hook));
}

uint32 FPlatformFile::GetLastError()
{
	return GLastError;
}

void FPlatformFile::SetLastError(uint32 Error)
{
	GLastError = Error;
}

// ---- FPhysicalPlatformFile ----

bool FPhysicalPlatformFile::Initialize(IPlatformFile* Inner, const TCHAR* CmdLine)
{
	(void)CmdLine;
	checkf(Inner == nullptr, TEXT("The physical platform file may only be the bottom layer."));
	return true;
}

void FPhysicalPlatformFile::SetLowerLevel(IPlatformFile* NewLowerLevel)
{
	checkf(NewLowerLevel == nullptr, TEXT("The physical platform file may only be the bottom layer."));
}

bool FPhysicalPlatformFile::FileExists(const TCHAR* Filename)
{
	struct stat Info;
	// stat follows links, so a link to a file counts as a file; folders and broken links do not.
	return stat(SystemPath(Filename).c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

int64 FPhysicalPlatformFile::FileSize(const TCHAR* Filename)
{
	struct stat Info;
	if (stat(SystemPath(Filename).c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
	{
		return -1;
	}
	return static_cast<int64>(Info.st_size);
}

bool FPhysicalPlatformFile::DeleteFile(const TCHAR* Filename)
{
	const std::string Path = SystemPath(Filename);
	struct stat Info;
	// lstat makes a link be judged and removed as itself, whatever the mode of its target.
	if (lstat(Path.c_str(), &Info) != 0)
	{
		return FailErrno();
	}
	// unlink depends on the folder's permissions and would remove a read-only file, so the refusal
	// has to be made here.
	if (S_ISDIR(Info.st_mode) || IsReadOnlyMode(Info.st_mode))
	{
		return Fail(ERROR_ACCESS_DENIED);
	}
	return unlink(Path.c_str()) == 0 ? Succeed() : FailErrno();
}

bool FPhysicalPlatformFile::IsReadOnly(const TCHAR* Filename)
{
	struct stat Info;
	return stat(SystemPath(Filename).c_str(), &Info) == 0 && IsReadOnlyMode(Info.st_mode);
}

bool FPhysicalPlatformFile::MoveFile(const TCHAR* To, const TCHAR* From)
{
	uint32 Error = ERROR_SUCCESS;
	// MoveFileEx takes the source first, so the arguments change places.
	return FPlatformFile::MoveFileEx(From, To, MOVEFILE_COPY_ALLOWED, Error);
}

bool FPhysicalPlatformFile::MoveFileReplace(const TCHAR* To, const TCHAR* From)
{
	uint32 Error = ERROR_SUCCESS;
	return FPlatformFile::MoveFileEx(From, To, MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING, Error);
}

bool FPhysicalPlatformFile::SetReadOnly(const TCHAR* Filename, bool bNewReadOnlyValue)
{
	const std::string Path = SystemPath(Filename);
	struct stat Info;
	if (stat(Path.c_str(), &Info) != 0)
	{
		return FailErrno();
	}
	// Setting the flag clears all three write bits, but clearing it restores only the owner's:
	// 0664 becomes 0444 and then 0644. The mask strips the file type bits, which chmod does not
	// take.
	const mode_t Mode = bNewReadOnlyValue ? (Info.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (Info.st_mode | S_IWUSR);
	return chmod(Path.c_str(), Mode & 07777) == 0 ? Succeed() : FailErrno();
}

FDateTime FPhysicalPlatformFile::GetTimeStamp(const TCHAR* Filename)
{
	struct stat Info;
	if (stat(SystemPath(Filename).c_str(), &Info) != 0)
	{
		// A file that cannot be read for its status gets the earliest date, so it compares as
		// older than real files.
		return FDateTime::MinValue();
	}
	return ToDateTime(Info.st_mtim);
}

bool FPhysicalPlatformFile::SetTimeStamp(const TCHAR* Filename, FDateTime DateTime)
{
	const int64 SinceEpoch = DateTime.GetTicks() - UnixEpochTicks();
	int64 Seconds = SinceEpoch / TicksPerSecond;
	int64 Remainder = SinceEpoch % TicksPerSecond;
	// Division rounds toward zero, so a time before 1970 leaves a negative remainder, which
	// tv_nsec cannot hold. Half a second before the epoch is -5000000 ticks: 0 seconds and
	// -5000000 become -1 second and 5000000 ticks.
	if (Remainder < 0)
	{
		Remainder += TicksPerSecond;
		--Seconds;
	}
	struct timespec Times[2];
	Times[0].tv_sec = 0;
	// Leaves the access time as it is; only the modification time is set.
	Times[0].tv_nsec = UTIME_OMIT;
	Times[1].tv_sec = static_cast<time_t>(Seconds);
	Times[1].tv_nsec = static_cast<long>(Remainder * 100);
	return utimensat(AT_FDCWD, SystemPath(Filename).c_str(), Times, 0) == 0 ? Succeed() : FailErrno();
}

FFileStatData FPhysicalPlatformFile::GetStatData(const TCHAR* FilenameOrDirectory)
{
	struct stat Info;
	if (stat(SystemPath(FilenameOrDirectory).c_str(), &Info) != 0)
	{
		FailErrno();
		return FFileStatData();
	}
	return StatFromInfo(Info);
}

IFileHandle* FPhysicalPlatformFile::OpenRead(const TCHAR* Filename, bool bAllowWrite)
{
	(void)bAllowWrite; // sharing modes are not emulated
	std::string Path = SystemPath(Filename);
	const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
	if (Fd < 0)
	{
		FailErrno();
		return nullptr;
	}
	struct stat Info;
	// Opening a folder read-only succeeds on Linux, so folders are turned away here. Checking the
	// descriptor judges the very file that was opened.
	if (fstat(Fd, &Info) != 0 || S_ISDIR(Info.st_mode))
	{
		close(Fd);
		Fail(ERROR_ACCESS_DENIED);
		return nullptr;
	}
	Succeed();
	return new FPhysicalFileHandle(Fd, MoveTemp(Path));
}

IFileHandle* FPhysicalPlatformFile::OpenWrite(const TCHAR* Filename, bool bAppend, bool bAllowRead)
{
	IFileHandle* Handle = OpenForWrite(Filename, (bAllowRead ? O_RDWR : O_WRONLY) | (bAppend ? 0 : O_TRUNC));
	// The handle is moved to the end once and O_APPEND is not used, so a later Seek can still
	// change where writes land.
	if (Handle != nullptr && bAppend)
	{
		Handle->SeekFromEnd(0);
	}
	return Handle;
}

IFileHandle* FPhysicalPlatformFile::OpenWriteNoReplace(const TCHAR* Filename, bool bAllowRead)
{
	std::string Path = SystemPath(Filename);
	// O_EXCL makes the existence test and the creation one step, so two processes cannot both
	// create the file.
	const int Fd = open(Path.c_str(), (bAllowRead ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
	if (Fd < 0)
	{
		if (errno == EEXIST)
		{
			Fail(ERROR_FILE_EXISTS);
		}
		else
		{
			FailErrno();
		}
		return nullptr;
	}
	Succeed();
	return new FPhysicalFileHandle(Fd, MoveTemp(Path));
}

bool FPhysicalPlatformFile::DirectoryExists(const TCHAR* Directory)
{
	struct stat Info;
	return stat(SystemPath(Directory).c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

bool FPhysicalPlatformFile::CreateDirectory(const TCHAR* Directory)
{
	const std::string Path = SystemPath(Directory);
	if (mkdir(Path.c_str(), 0777) == 0)
	{
		return Succeed();
	}
	// An existing folder is a success, which lets two callers build the same tree at once; an
	// existing file is an error.
	if (errno == EEXIST)
	{
		struct stat Info;
		return stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode) ? Succeed() : Fail(ERROR_ALREADY_EXISTS);
	}
	return FailErrno();
}

bool FPhysicalPlatformFile::DeleteDirectory(const TCHAR* Directory)
{
	// rmdir removes only empty folders, so contents have to be deleted first.
	return rmdir(SystemPath(Directory).c_str()) == 0 ? Succeed() : FailErrno();
}

bool FPhysicalPlatformFile::IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor)
{
	const std::string Path = SystemPath(Directory);
	std::vector<std::string> Names;
	// All names are read before the first visit, so a visitor may create or delete entries without
	// disturbing the listing.
	if (!ListDirectory(Path, Names))
	{
		return FailErrno();
	}
	for (const std::string& Name : Names)
	{
		struct stat Info;
		// Because of lstat, a link to a folder is passed on as a non-folder. Recursive walks
		// therefore do not enter it and cannot circle through links.
		const bool bIsDirectory = lstat((Path + "/" + Name).c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
		if (!Visitor.Visit(*EntryPath(Directory, Name), bIsDirectory))
		{
			return false;
		}
	}
	return Succeed();
}

bool FPhysicalPlatformFile::IterateDirectoryStat(const TCHAR* Directory, FDirectoryStatVisitor& Visitor)
{
	const std::string Path = SystemPath(Directory);
	std::vector<std::string> Names;
	if (!ListDirectory(Path, Names))
	{
		return FailErrno();
	}
	for (const std::string& Name : Names)
	{
		const std::string Entry = Path + "/" + Name;
		struct stat Info;
		FFileStatData Data;
		// An entry that vanished after the listing is still visited, with default data.
		if (lstat(Entry.c_str(), &Info) == 0)
		{
			// A link to a file gives that file's data, as GetStatData does; any other link stays a
			// file entry with its own data.
			struct stat Target;
			const bool bFileLink = S_ISLNK(Info.st_mode) && stat(Entry.c_str(), &Target) == 0 && !S_ISDIR(Target.st_mode);
			Data = StatFromInfo(bFileLink ? Target : Info);
		}
		if (!Visitor.Visit(*EntryPath(Directory, Name), Data))
		{
			return false;
		}
	}
	return Succeed();
}

bool FPhysicalPlatformFile::DeleteDirectoryRecursively(const TCHAR* Directory)
{
	const std::string Path = SystemPath(Directory);
	struct stat Info;
	// Only the link itself is removed. The base version would list through it and delete the
	// contents of the folder it points to.
	if (lstat(Path.c_str(), &Info) == 0 && S_ISLNK(Info.st_mode))
	{
		return unlink(Path.c_str()) == 0 ? Succeed() : FailErrno();
	}
	return IPlatformFile::DeleteDirectoryRecursively(Directory);
}

// Finds the spelling a path has on disk when the caller's letter case may differ. If the disk
// holds "/Data/file.txt", then "/Data/File.TXT" keeps "Data" as an exact hit, lists that folder
// and takes "file.txt".
FString FPhysicalPlatformFile::GetFilenameOnDisk(const TCHAR* Filename)
{
	const std::string Path = SystemPath(Filename);
	struct stat Info;
	// A path that exists as written needs no search and is returned in its system form.
	if (Path.empty() || lstat(Path.c_str(), &Info) == 0)
	{
		return FromSystem(Path);
	}

	// Rebuild the path one component at a time, taking the on-disk spelling of each.
	std::string Result = Path[0] == '/' ? "/" : "";
	size_t Position = Path[0] == '/' ? 1 : 0;
	while (Position <= Path.size())
	{
		const size_t Slash = Path.find('/', Position);
		const std::string Part = Path.substr(Position, Slash == std::string::npos ? std::string::npos : Slash - Position);
		// Going one past the size ends the loop after the last part.
		Position = Slash == std::string::npos ? Path.size() + 1 : Slash + 1;
		if (Part.empty() || Part == ".")
		{
			continue;
		}
		const std::string Folder = Result.empty() ? "." : Result;
		const std::string Exact = (Result.empty() || Result.back() == '/' ? Result : Result + "/") + Part;
		std::string Found;
		// An exact hit wins over a variant in other case, and ".." is kept because it is no name
		// to look up.
		if (Part == ".." || lstat(Exact.c_str(), &Info) == 0)
		{
			Found = Part;
		}
		else
		{
			std::vector<std::string> Names;
			ListDirectory(Folder, Names);
			for (const std::string& Name : Names)
			{
				// Names come sorted by byte value, so if several differ only in case the first is
				// taken: "README" before "Readme".
				if (EqualsIgnoreAsciiCase(Name, Part))
				{
					Found = Name;
					break;
				}
			}
		}
		if (Found.empty())
		{
			// One part without a match gives back the whole path as asked, not a partly corrected
			// one.
			return FromSystem(Path);
		}
		Result = (Result.empty() || Result.back() == '/' ? Result : Result + "/") + Found;
	}
	return FromSystem(Result);
}
