#include "HAL/PlatformProcess.h"

#include "Containers/StringConv.h"
#include "HAL/PlatformProcessCommandLine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct FProcState
{
	pid_t Pid = -1;
	std::mutex Mutex;
	bool bReaped = false;
	int32 ReturnCode = 0;

	~FProcState()
	{
		if (!bReaped && Pid > 0)
		{
			// Nobody waits for this child any more: reap it when it ends so it leaves no zombie.
			const pid_t Orphan = Pid;
			std::thread([Orphan]()
			{
				int Status = 0;
				while (waitpid(Orphan, &Status, 0) < 0 && errno == EINTR)
				{
				}
			}).detach();
		}
	}

	static int32 CodeFromStatus(int Status)
	{
		if (WIFEXITED(Status))
		{
			return WEXITSTATUS(Status);
		}
		if (WIFSIGNALED(Status))
		{
			return 128 + WTERMSIG(Status);
		}
		return -1;
	}

	// Reaps the child if it has ended; call with Mutex held.
	bool PollLocked()
	{
		if (bReaped)
		{
			return true;
		}
		int Status = 0;
		pid_t Result;
		do
		{
			Result = waitpid(Pid, &Status, WNOHANG);
		} while (Result < 0 && errno == EINTR);
		if (Result == Pid)
		{
			bReaped = true;
			ReturnCode = CodeFromStatus(Status);
		}
		else if (Result < 0)
		{
			// Someone else reaped it (ECHILD): the code is lost, but the process is gone.
			bReaped = true;
			ReturnCode = -1;
		}
		return bReaped;
	}
};

namespace
{
	struct FPipeEnd
	{
		int Fd = -1;
		TArray<uint8> Pending; // the start of a UTF-8 character whose rest has not arrived
	};

	std::string ToUtf8(const TCHAR* Text)
	{
		if (Text == nullptr)
		{
			return std::string();
		}
		const FTCHARToUTF8 Converted(Text);
		return std::string(Converted.Get(), static_cast<size_t>(Converted.Length()));
	}

	FString FromUtf8(const uint8* Bytes, int32 Count)
	{
		if (Count <= 0)
		{
			return FString();
		}
		const FUTF8ToTCHAR Converted(Bytes, Count);
		return FString(Converted.Length(), Converted.Get());
	}

	int PipeFd(void* Pipe)
	{
		return Pipe != nullptr ? static_cast<FPipeEnd*>(Pipe)->Fd : -1;
	}

	// Child processes of every process, read from /proc.
	std::unordered_multimap<pid_t, pid_t> ReadChildrenTable()
	{
		std::unordered_multimap<pid_t, pid_t> Children;
		DIR* Proc = opendir("/proc");
		if (Proc == nullptr)
		{
			return Children;
		}
		while (dirent* Entry = readdir(Proc))
		{
			char* End = nullptr;
			const long Pid = std::strtol(Entry->d_name, &End, 10);
			if (End == Entry->d_name || *End != 0)
			{
				continue;
			}
			const std::string StatPath = std::string("/proc/") + Entry->d_name + "/stat";
			FILE* Stat = std::fopen(StatPath.c_str(), "r");
			if (Stat == nullptr)
			{
				continue;
			}
			char Line[1024];
			const size_t Read = std::fread(Line, 1, sizeof(Line) - 1, Stat);
			std::fclose(Stat);
			Line[Read] = 0;
			// "pid (comm) state ppid ...": comm may hold spaces and parentheses, so scan from the last ')'.
			const char* Close = std::strrchr(Line, ')');
			char State = 0;
			long Parent = 0;
			if (Close != nullptr && std::sscanf(Close + 1, " %c %ld", &State, &Parent) == 2)
			{
				Children.emplace(static_cast<pid_t>(Parent), static_cast<pid_t>(Pid));
			}
		}
		closedir(Proc);
		return Children;
	}

	void CollectDescendants(pid_t Root, std::vector<pid_t>& Out)
	{
		const std::unordered_multimap<pid_t, pid_t> Children = ReadChildrenTable();
		std::vector<pid_t> Pending{Root};
		while (!Pending.empty())
		{
			const pid_t Parent = Pending.back();
			Pending.pop_back();
			const auto Range = Children.equal_range(Parent);
			for (auto It = Range.first; It != Range.second; ++It)
			{
				Out.push_back(It->second);
				Pending.push_back(It->second);
			}
		}
	}

	bool SpawnChild(const TCHAR* URL, const TCHAR* Parms, bool bDetached, const TCHAR* WorkingDirectory,
		int StdIn, int StdOut, int StdErr, pid_t& OutPid)
	{
		if (URL == nullptr || URL[0] == 0)
		{
			return false;
		}
		const std::string Program = ToUtf8(URL);
		std::vector<std::string> Arguments{Program};
		for (const FString& Argument : UE::Core::Private::SplitWindowsArguments(Parms))
		{
			Arguments.push_back(ToUtf8(*Argument));
		}
		std::vector<char*> Argv;
		for (std::string& Argument : Arguments)
		{
			Argv.push_back(Argument.data());
		}
		Argv.push_back(nullptr);

		posix_spawn_file_actions_t Actions;
		posix_spawnattr_t Attributes;
		posix_spawn_file_actions_init(&Actions);
		posix_spawnattr_init(&Attributes);

		// The group (or session) is what a tree kill ends; a child in ours would take us with it.
		short Flags = bDetached ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
		posix_spawnattr_setpgroup(&Attributes, 0);
		// Signals we ignore or block must not stay ignored or blocked in the child.
		sigset_t Defaults;
		sigset_t Empty;
		sigfillset(&Defaults);
		sigemptyset(&Empty);
		posix_spawnattr_setsigdefault(&Attributes, &Defaults);
		posix_spawnattr_setsigmask(&Attributes, &Empty);
		Flags |= POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
		posix_spawnattr_setflags(&Attributes, Flags);

		if (StdIn >= 0)
		{
			posix_spawn_file_actions_adddup2(&Actions, StdIn, STDIN_FILENO);
		}
		if (StdOut >= 0)
		{
			posix_spawn_file_actions_adddup2(&Actions, StdOut, STDOUT_FILENO);
		}
		if (StdErr >= 0)
		{
			posix_spawn_file_actions_adddup2(&Actions, StdErr, STDERR_FILENO);
		}
		const std::string Directory = ToUtf8(WorkingDirectory);
		if (!Directory.empty())
		{
			posix_spawn_file_actions_addchdir_np(&Actions, Directory.c_str());
		}

		pid_t Pid = -1;
		const bool bSearchPath = Program.find('/') == std::string::npos;
		const int Result = bSearchPath
			? posix_spawnp(&Pid, Program.c_str(), &Actions, &Attributes, Argv.data(), environ)
			: posix_spawn(&Pid, Program.c_str(), &Actions, &Attributes, Argv.data(), environ);
		posix_spawn_file_actions_destroy(&Actions);
		posix_spawnattr_destroy(&Attributes);
		if (Result != 0)
		{
			return false;
		}
		OutPid = Pid;
		return true;
	}
}

FProcHandle FPlatformProcess::CreateProc(const TCHAR* URL, const TCHAR* Parms, bool bLaunchDetached, bool /*bLaunchHidden*/,
	bool /*bLaunchReallyHidden*/, uint32* OutProcessID, int32 /*PriorityModifier*/, const TCHAR* OptionalWorkingDirectory,
	void* PipeWriteChild, void* PipeReadChild, void* PipeStdErrChild)
{
	const int StdOut = PipeFd(PipeWriteChild);
	const int StdErr = PipeStdErrChild != nullptr ? PipeFd(PipeStdErrChild) : StdOut;
	pid_t Pid = -1;
	if (!SpawnChild(URL, Parms, bLaunchDetached, OptionalWorkingDirectory, PipeFd(PipeReadChild), StdOut, StdErr, Pid))
	{
		if (OutProcessID != nullptr)
		{
			*OutProcessID = 0;
		}
		return FProcHandle();
	}
	if (OutProcessID != nullptr)
	{
		*OutProcessID = static_cast<uint32>(Pid);
	}
	std::shared_ptr<FProcState> State = std::make_shared<FProcState>();
	State->Pid = Pid;
	return FProcHandle(MoveTemp(State));
}

bool FPlatformProcess::IsProcRunning(FProcHandle& ProcessHandle)
{
	if (!ProcessHandle.IsValid())
	{
		return false;
	}
	FProcState& State = *ProcessHandle.State;
	std::lock_guard<std::mutex> Lock(State.Mutex);
	return !State.PollLocked();
}

bool FPlatformProcess::WaitForProcWithTimeout(FProcHandle& ProcessHandle, double TimeoutSeconds)
{
	if (!ProcessHandle.IsValid())
	{
		return true;
	}
	FProcState& State = *ProcessHandle.State;
	const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
	auto Pause = std::chrono::microseconds(200);
	for (;;)
	{
		{
			std::lock_guard<std::mutex> Lock(State.Mutex);
			if (State.PollLocked())
			{
				return true;
			}
		}
		if (TimeoutSeconds >= 0 && std::chrono::steady_clock::now() >= Deadline)
		{
			return false;
		}
		// Real waiting on a real child: short pauses at first, so quick children return quickly.
		std::this_thread::sleep_for(Pause);
		Pause = std::min(Pause * 2, std::chrono::microseconds(20000));
	}
}

void FPlatformProcess::WaitForProc(FProcHandle& ProcessHandle)
{
	WaitForProcWithTimeout(ProcessHandle, -1.0);
}

bool FPlatformProcess::GetProcReturnCode(FProcHandle& ProcessHandle, int32* ReturnCode)
{
	if (!ProcessHandle.IsValid())
	{
		return false;
	}
	FProcState& State = *ProcessHandle.State;
	std::lock_guard<std::mutex> Lock(State.Mutex);
	if (!State.PollLocked())
	{
		return false;
	}
	if (ReturnCode != nullptr)
	{
		*ReturnCode = State.ReturnCode;
	}
	return true;
}

void FPlatformProcess::TerminateProc(FProcHandle& ProcessHandle, bool KillTree)
{
	if (!ProcessHandle.IsValid())
	{
		return;
	}
	FProcState& State = *ProcessHandle.State;
	std::lock_guard<std::mutex> Lock(State.Mutex);
	if (State.PollLocked() && !KillTree)
	{
		return;
	}
	if (!KillTree)
	{
		kill(State.Pid, SIGKILL);
		return;
	}
	// While the child is unreaped its pid (and so its group id) cannot be reused. Stop the child
	// first so it starts no more processes, then end everything below it and its group. A
	// grandchild that lost its parent is still in the group.
	if (!State.bReaped)
	{
		kill(State.Pid, SIGSTOP);
		std::vector<pid_t> Descendants;
		CollectDescendants(State.Pid, Descendants);
		for (const pid_t Descendant : Descendants)
		{
			kill(Descendant, SIGKILL);
		}
		kill(-State.Pid, SIGKILL);
		kill(State.Pid, SIGKILL);
	}
	else
	{
		// The child has ended and been reaped: its former group id may belong to someone else
		// now, unless members of the group still hold it. Only signal the group when that is so.
		if (getpgid(State.Pid) < 0 && errno == ESRCH)
		{
			kill(-State.Pid, SIGKILL);
		}
	}
}

void FPlatformProcess::CloseProc(FProcHandle& ProcessHandle)
{
	ProcessHandle.Reset();
}

uint32 FPlatformProcess::GetProcessId(const FProcHandle& ProcessHandle)
{
	return ProcessHandle.IsValid() ? static_cast<uint32>(ProcessHandle.State->Pid) : 0;
}

bool FPlatformProcess::CreatePipe(void*& ReadPipe, void*& WritePipe, bool bWritePipeLocal)
{
	ReadPipe = nullptr;
	WritePipe = nullptr;
	int Fds[2];
	// Close-on-exec: only the child a pipe is given to may hold it, or its reader never sees the end.
	if (pipe2(Fds, O_CLOEXEC) != 0)
	{
		return false;
	}
	const int LocalEnd = bWritePipeLocal ? Fds[1] : Fds[0];
	fcntl(LocalEnd, F_SETFL, fcntl(LocalEnd, F_GETFL) | O_NONBLOCK);
	FPipeEnd* Read = new FPipeEnd();
	Read->Fd = Fds[0];
	FPipeEnd* Write = new FPipeEnd();
	Write->Fd = Fds[1];
	ReadPipe = Read;
	WritePipe = Write;
	return true;
}

void FPlatformProcess::ClosePipe(void* ReadPipe, void* WritePipe)
{
	for (void* Pipe : {ReadPipe, WritePipe})
	{
		if (Pipe != nullptr)
		{
			FPipeEnd* End = static_cast<FPipeEnd*>(Pipe);
			close(End->Fd);
			delete End;
		}
	}
}

bool FPlatformProcess::ReadPipeToArray(void* ReadPipe, TArray<uint8>& Output)
{
	Output.Reset();
	const int Fd = PipeFd(ReadPipe);
	if (Fd < 0)
	{
		return false;
	}
	uint8 Buffer[4096];
	for (;;)
	{
		const ssize_t Count = read(Fd, Buffer, sizeof(Buffer));
		if (Count > 0)
		{
			Output.Append(Buffer, static_cast<int32>(Count));
			continue;
		}
		if (Count < 0 && errno == EINTR)
		{
			continue;
		}
		break;
	}
	return Output.Num() > 0;
}

FString FPlatformProcess::ReadPipe(void* ReadPipe)
{
	if (ReadPipe == nullptr)
	{
		return FString();
	}
	FPipeEnd& End = *static_cast<FPipeEnd*>(ReadPipe);
	TArray<uint8> Bytes;
	ReadPipeToArray(ReadPipe, Bytes);
	TArray<uint8> All = MoveTemp(End.Pending);
	End.Pending.Reset();
	All.Append(Bytes);

	// Keep back an unfinished UTF-8 character at the end for the next read.
	int32 Complete = All.Num();
	for (int32 Back = 1; Back <= 3 && Back <= All.Num(); ++Back)
	{
		const uint8 Byte = All[All.Num() - Back];
		if ((Byte & 0xC0) == 0x80)
		{
			continue;
		}
		const int32 Needed = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC0 ? 2 : 1;
		if (Needed > Back)
		{
			Complete = All.Num() - Back;
		}
		break;
	}
	End.Pending.Append(All.GetData() + Complete, All.Num() - Complete);
	return FromUtf8(All.GetData(), Complete);
}

bool FPlatformProcess::ExecProcess(const TCHAR* URL, const TCHAR* Params, int32* OutReturnCode, FString* OutStdOut,
	FString* OutStdErr, const TCHAR* OptionalWorkingDirectory, bool /*bShouldEndWithParentProcess*/)
{
	if (OutReturnCode != nullptr)
	{
		*OutReturnCode = 1;
	}
	int OutFds[2];
	int ErrFds[2];
	if (pipe2(OutFds, O_CLOEXEC) != 0)
	{
		return false;
	}
	if (pipe2(ErrFds, O_CLOEXEC) != 0)
	{
		close(OutFds[0]);
		close(OutFds[1]);
		return false;
	}
	pid_t Pid = -1;
	const bool bStarted = SpawnChild(URL, Params, false, OptionalWorkingDirectory, -1, OutFds[1], ErrFds[1], Pid);
	close(OutFds[1]);
	close(ErrFds[1]);
	if (!bStarted)
	{
		close(OutFds[0]);
		close(ErrFds[0]);
		return false;
	}

	std::shared_ptr<FProcState> State = std::make_shared<FProcState>();
	State->Pid = Pid;
	FProcHandle Handle(State);

	// Read both streams until they end. A process it left behind may keep them open, so once the
	// child itself has ended, take what is there and stop.
	TArray<uint8> Collected[2];
	pollfd Fds[2] = {{OutFds[0], POLLIN, 0}, {ErrFds[0], POLLIN, 0}};
	int Open = 2;
	bool bExited = false;
	while (Open > 0)
	{
		const int Ready = poll(Fds, 2, bExited ? 0 : 20);
		if (Ready < 0 && errno == EINTR)
		{
			continue;
		}
		bool bReadAny = false;
		for (int Index = 0; Index < 2; ++Index)
		{
			if (Fds[Index].fd < 0 || (Fds[Index].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
			{
				continue;
			}
			uint8 Buffer[4096];
			const ssize_t Count = read(Fds[Index].fd, Buffer, sizeof(Buffer));
			if (Count > 0)
			{
				Collected[Index].Append(Buffer, static_cast<int32>(Count));
				bReadAny = true;
			}
			else if (Count == 0 || errno != EINTR)
			{
				close(Fds[Index].fd);
				Fds[Index].fd = -1;
				--Open;
			}
		}
		if (bExited && !bReadAny)
		{
			break;
		}
		if (!bExited && !IsProcRunning(Handle))
		{
			bExited = true;
		}
	}
	for (pollfd& Fd : Fds)
	{
		if (Fd.fd >= 0)
		{
			close(Fd.fd);
		}
	}
	WaitForProc(Handle);
	int32 Code = 1;
	GetProcReturnCode(Handle, &Code);
	if (OutReturnCode != nullptr)
	{
		*OutReturnCode = Code;
	}
	if (OutStdOut != nullptr)
	{
		*OutStdOut = FromUtf8(Collected[0].GetData(), Collected[0].Num());
	}
	if (OutStdErr != nullptr)
	{
		*OutStdErr = FromUtf8(Collected[1].GetData(), Collected[1].Num());
	}
	return true;
}
