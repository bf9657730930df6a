// A small child program for the tests of processes, named events and named pipes.
//
//   args <argument>...          prints each argument on a line of its own
//   print <code> <item>...      prints items, then exits with <code>; an item "out:T" prints T and
//                               "\n", "crlf:T" T and "\r\n", "tail:T" T alone, "err:T" T and "\n"
//                               on standard error
//   cwd                         prints the working folder
//   tree <pid file>             starts a grandchild that waits forever, writes its process id to
//                               <pid file>, then waits forever itself
//   tree-exit <pid file>        the same, but exits at once instead of waiting
//   wait                        waits forever
//   split-char                  prints "a" and the first byte of U+00E9, waits for its standard input
//                               to end, then prints the second byte and "\n"
//   event-create <name>         creates the named event and prints the error number
//   event-hold <name>           the same, then waits forever holding the event
//   pipe-client <name> <text>   waits for the pipe, sends <text>, prints the reply and exits 0; on a
//                               failure prints "error <step> <number>" and exits 1
#include "Containers/StringConv.h"
#include "HAL/PlatformNamedEvent.h"
#include "HAL/PlatformNamedPipe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
	[[noreturn]] void WaitForever()
	{
		for (;;)
		{
			pause();
		}
	}

	FString ToFString(const char* Text)
	{
		return FString(reinterpret_cast<const UTF8CHAR*>(Text));
	}

	int StartTree(const char* Self, const char* PidFile, bool bExitAfter)
	{
		const pid_t Grandchild = fork();
		if (Grandchild == 0)
		{
			execl(Self, Self, "wait", static_cast<char*>(nullptr));
			_exit(127);
		}
		if (Grandchild < 0)
		{
			return 2;
		}
		const std::string Temporary = std::string(PidFile) + ".tmp";
		FILE* File = std::fopen(Temporary.c_str(), "w");
		if (File == nullptr)
		{
			return 3;
		}
		std::fprintf(File, "%d\n", static_cast<int>(Grandchild));
		std::fclose(File);
		std::rename(Temporary.c_str(), PidFile);
		if (bExitAfter)
		{
			return 0;
		}
		WaitForever();
	}

	int PipeClient(const char* Name, const char* Text)
	{
		const FString PipeName = ToFString(Name);
		uint32 Error = 0;
		if (!FPlatformNamedPipe::WaitForServer(*PipeName, 5000, Error))
		{
			std::printf("error wait %u\n", Error);
			return 1;
		}
		TUniquePtr<FPlatformNamedPipe> Pipe = FPlatformNamedPipe::OpenClient(*PipeName, Error);
		if (!Pipe)
		{
			std::printf("error open %u\n", Error);
			return 1;
		}
		Pipe->SetReadMode(true);
		uint32 Count = 0;
		if (!Pipe->Write(Text, static_cast<uint32>(std::strlen(Text)), Count, Error))
		{
			std::printf("error write %u\n", Error);
			return 1;
		}
		std::string Reply;
		char Buffer[4];
		for (;;)
		{
			const bool bDone = Pipe->Read(Buffer, sizeof(Buffer), Count, Error);
			Reply.append(Buffer, Count);
			if (bDone)
			{
				break;
			}
			if (Error != ERROR_MORE_DATA)
			{
				std::printf("error read %u\n", Error);
				return 1;
			}
		}
		std::printf("%s\n", Reply.c_str());
		return 0;
	}
}

int main(int ArgC, char** ArgV)
{
	setvbuf(stdout, nullptr, _IONBF, 0);
	if (ArgC < 2)
	{
		return 64;
	}
	const std::string Mode = ArgV[1];
	if (Mode == "args")
	{
		for (int Index = 2; Index < ArgC; ++Index)
		{
			std::printf("%s\n", ArgV[Index]);
		}
		return 0;
	}
	if (Mode == "print" && ArgC >= 3)
	{
		for (int Index = 3; Index < ArgC; ++Index)
		{
			const std::string Item = ArgV[Index];
			const std::string Text = Item.substr(Item.find(':') + 1);
			if (Item.rfind("out:", 0) == 0)
			{
				std::printf("%s\n", Text.c_str());
			}
			else if (Item.rfind("crlf:", 0) == 0)
			{
				std::printf("%s\r\n", Text.c_str());
			}
			else if (Item.rfind("tail:", 0) == 0)
			{
				std::printf("%s", Text.c_str());
			}
			else if (Item.rfind("err:", 0) == 0)
			{
				std::fprintf(stderr, "%s\n", Text.c_str());
			}
		}
		return std::atoi(ArgV[2]);
	}
	if (Mode == "cwd")
	{
		char Buffer[4096];
		std::printf("%s\n", getcwd(Buffer, sizeof(Buffer)) != nullptr ? Buffer : "?");
		return 0;
	}
	if ((Mode == "tree" || Mode == "tree-exit") && ArgC == 3)
	{
		return StartTree(ArgV[0], ArgV[2], Mode == "tree-exit");
	}
	if (Mode == "wait")
	{
		WaitForever();
	}
	if (Mode == "split-char")
	{
		std::fputs("a\xC3", stdout);
		char Byte = 0;
		while (read(STDIN_FILENO, &Byte, 1) > 0)
		{
		}
		std::fputs("\xA9\n", stdout);
		return 0;
	}
	if ((Mode == "event-create" || Mode == "event-hold") && ArgC == 3)
	{
		uint32 Error = 0;
		TUniquePtr<FPlatformNamedEvent> Event = FPlatformNamedEvent::Create(*ToFString(ArgV[2]), Error);
		std::printf("%u\n", Error);
		if (Mode == "event-hold" && Event)
		{
			WaitForever();
		}
		return Event ? 0 : 1;
	}
	if (Mode == "pipe-client" && ArgC == 4)
	{
		return PipeClient(ArgV[2], ArgV[3]);
	}
	return 64;
}
