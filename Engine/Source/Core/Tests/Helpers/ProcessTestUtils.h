#pragma once

// Shared by the tests that start child processes or use named objects.

#include "Containers/StringConv.h"
#include "Containers/UnrealString.h"
#include "HAL/PlatformProcess.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace ProcessTestUtils
{
	inline const TCHAR* HelperPath()
	{
		static const FString Path(reinterpret_cast<const UTF8CHAR*>(CORE_PROCESS_TEST_HELPER));
		return *Path;
	}

	inline FString F(const std::string& Text)
	{
		return FString(reinterpret_cast<const UTF8CHAR*>(Text.c_str()));
	}

	// Waits for something a real child process does, up to a bound; true when it happened.
	inline bool WaitUntil(const std::function<bool()>& Condition, double Seconds = 10.0)
	{
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
		while (!Condition())
		{
			if (std::chrono::steady_clock::now() >= Deadline)
			{
				return false;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return true;
	}

	// Gone, or a zombie nobody has collected yet (which runs nothing any more).
	inline bool ProcessIsGone(int Pid)
	{
		std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
		std::string Line;
		if (!Stat || !std::getline(Stat, Line))
		{
			return true;
		}
		const size_t Close = Line.rfind(')');
		return Close != std::string::npos && Close + 2 < Line.size() && Line[Close + 2] == 'Z';
	}

	inline int ReadPidFile(const std::string& Path)
	{
		int Pid = 0;
		std::ifstream File(Path);
		File >> Pid;
		return Pid;
	}

	// A fresh folder for each test; also the user's runtime folder for named objects, so the
	// children started by the test (which inherit the environment) share it and nothing else does.
	class FScratchFolder
	{
	public:
		FScratchFolder()
		{
			std::string Template = "/tmp/qvpXXXXXX";
			Path = mkdtemp(Template.data());
			if (const char* Old = std::getenv("XDG_RUNTIME_DIR"))
			{
				OldRuntime = Old;
				bHadRuntime = true;
			}
			setenv("XDG_RUNTIME_DIR", Path.c_str(), 1);
		}
		~FScratchFolder()
		{
			if (bHadRuntime)
			{
				setenv("XDG_RUNTIME_DIR", OldRuntime.c_str(), 1);
			}
			else
			{
				unsetenv("XDG_RUNTIME_DIR");
			}
			std::error_code Ignored;
			std::filesystem::remove_all(Path, Ignored);
		}
		std::string Path;

	private:
		std::string OldRuntime;
		bool bHadRuntime = false;
	};

	// Runs the helper to its end and returns its standard output.
	inline std::string RunHelper(const FString& Params, int32* OutCode = nullptr)
	{
		int32 Code = -1;
		FString StdOut;
		FString StdErr;
		EXPECT_TRUE(FPlatformProcess::ExecProcess(HelperPath(), *Params, &Code, &StdOut, &StdErr)) << Utf8(Params);
		if (OutCode != nullptr)
		{
			*OutCode = Code;
		}
		return Utf8(StdOut);
	}
}
