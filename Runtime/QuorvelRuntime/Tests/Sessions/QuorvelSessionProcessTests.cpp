// Mod sync across game processes: a server run as a child process, this process as a client that
// holds other Mods, and a restarted client started with the recovery profile that joins the server.
#include "QuorvelSessionSubsystem.h"

#include "QuorvelGameInstance.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelSubsystem.h"
#include "QuorvelTestSupport.h"
#include "QuorvelWorldFixture.h"
#include "Sessions/QuorvelSessionSubsystemMessages.h"

#include "Engine/GameInstance.h"
#include "HAL/FileManager.h"
#include "Misc/MonitoredProcess.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace
{
	// The test peer program (Tests/Helpers) in a process of its own. Its output lines arrive through
	// a pipe; waiting for one is bounded only as a guard against a peer that died. The process and
	// everything it started end with this object, also when a test fails.
	class FSessionPeer
	{
	public:
		explicit FSessionPeer(const FString& Params)
			: Process(TEXT(QUORVEL_SESSION_TEST_PEER), Params, true)
		{
			Process.OnOutput().BindLambda([this](FString Line) {
				std::lock_guard<std::mutex> Lock(Mutex);
				Lines.push_back(ToUtf8(Line));
				Changed.notify_all();
			});
			Process.OnCompleted().BindLambda([this](int32 Code) {
				std::lock_guard<std::mutex> Lock(Mutex);
				ExitCode = Code;
				Changed.notify_all();
			});
			bLaunched = Process.Launch();
		}

		~FSessionPeer() { Process.Cancel(true); }

		// The first output line that begins with "hosting ", "ready ", "joined " or "failed " after
		// the Skip reports before it, or "" when the peer ended without one.
		std::string Report(int32 Skip = 0)
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			const auto Found = [this, Skip]() {
				int32 Seen = 0;
				for (const std::string& Line : Lines)
				{
					if ((Line.rfind("hosting ", 0) == 0 || Line.rfind("ready ", 0) == 0 || Line.rfind("joined ", 0) == 0 || Line.rfind("failed ", 0) == 0)
						&& Seen++ == Skip)
					{
						return Line;
					}
				}
				return std::string();
			};
			Changed.wait_for(Lock, std::chrono::minutes(4), [&]() { return !bLaunched || ExitCode >= 0 || !Found().empty(); });
			return Found();
		}

		// Everything the peer wrote, for a failure's message.
		std::string Output()
		{
			std::lock_guard<std::mutex> Lock(Mutex);
			std::string Text;
			for (const std::string& Line : Lines)
			{
				Text += Line + "\n";
			}
			return Text;
		}

		int32 WaitForExit()
		{
			std::unique_lock<std::mutex> Lock(Mutex);
			Changed.wait_for(Lock, std::chrono::minutes(4), [this]() { return !bLaunched || ExitCode >= 0; });
			return ExitCode;
		}

	private:
		std::mutex Mutex;
		std::condition_variable Changed;
		std::vector<std::string> Lines;
		int32 ExitCode = -1;
		bool bLaunched = false;
		FMonitoredProcess Process;
	};

	FString Quoted(const FString& Text)
	{
		return TEXT("\"") + Text + TEXT("\"");
	}
}

TEST(QuorvelSessionProcesses, AClientHoldingOtherModsWritesARecoveryProfileThatARestartedProcessPreparesAndJoins)
{
	FScopedTempDir ServerRoot;
	FSessionPeer Server(TEXT("host ") + Quoted(ServerRoot / TEXT("Project")));
	const std::string Hosting = Server.Report();
	int32 GamePort = 0;
	int32 SyncPort = 0;
	char SetIdText[65] = {};
	ASSERT_EQ(std::sscanf(Hosting.c_str(), "hosting %d %d %64s", &GamePort, &SyncPort, SetIdText), 3) << Hosting;
	const FString SetId = UTF8_TO_TCHAR(SetIdText);
	const FString GameUrl = FString::Printf(TEXT("127.0.0.1:%d"), GamePort);

	// This process plays a game whose own Mod is mounted.
	FQuorvelWorldFixture Worlds;
	FQuorvelModFolderFixture Project;
	Project.SetCookProfile(FQuorvelModFolderFixture::SessionCookProfile());
	const FQuorvelFixtureMod Own(0x6101, "Own Mod");
	Project.Write(Own);
	UGameInstance* GameInstance = Worlds.NewGameInstance(UQuorvelGameInstance::StaticClass());
	UQuorvelSubsystem& Mods = FQuorvelWorldFixture::Subsystem(GameInstance);
	ASSERT_TRUE(FTestPump::PumpUntil([&Mods]() { return Mods.IsReady(); }, 400, 0.05f)) << ToUtf8(Mods.GetLastError());
	ASSERT_EQ(Mods.GetInstalledMods().Num(), 1);
	const EQuorvelState OwnState = Mods.GetInstalledMods()[0].State;
	EXPECT_TRUE(OwnState == EQuorvelState::Mounted || OwnState == EQuorvelState::Active) << static_cast<int32>(OwnState);

	// Preparing the server's set needs a new process: the set is downloaded and verified, and the
	// recovery profile names it.
	UQuorvelSessionSubsystem* Sessions = GameInstance->GetSubsystem<UQuorvelSessionSubsystem>();
	ASSERT_TRUE(Sessions->PrepareModSession(GameUrl, SyncPort));
	ASSERT_TRUE(FTestPump::PumpUntil([Sessions]() {
		const EQuorvelSessionPhase Phase = Sessions->GetSessionProgress().Phase;
		return Phase == EQuorvelSessionPhase::RestartRequired || Phase == EQuorvelSessionPhase::Failed;
	}, 400, 0.1f));
	const FQuorvelSessionProgress Progress = Sessions->GetSessionProgress();
	EXPECT_EQ(Progress.Phase, EQuorvelSessionPhase::RestartRequired) << ToUtf8(Progress.Message);
	EXPECT_EQ(Progress.Message, TEXT("QV2024: loaded packages require session recovery before switching Mod sets"));
	EXPECT_EQ(Progress.DownloadedBytes, Progress.TotalBytes);
	EXPECT_GT(Progress.TotalBytes, 0);
	const FString ProfilePath = Sessions->GetRecoveryProfilePath();
	EXPECT_EQ(ProfilePath, FPaths::ConvertRelativePathToFull(Project.SavedDir() / TEXT("Quorvel/SessionRecovery") / (SetId + TEXT(".json"))));
	ASSERT_TRUE(IFileManager::Get().FileExists(*ProfilePath));
	EXPECT_TRUE(Sessions->GetPreparedConnectionUrl().IsEmpty());

	// A game process started with the profile prepares the set from the server process, reaches
	// Ready with the set's option in its connection URL, and its game instance joins the server
	// with it: the server admits only that set.
	FSessionPeer Restarted(TEXT("profile ") + Quoted(Project.ProjectDir()) + TEXT(" ") + Quoted(ProfilePath));
	const std::string Ready = Restarted.Report();
	EXPECT_EQ(Ready.rfind("ready " + ToUtf8(GameUrl), 0), 0u) << Ready;
	EXPECT_NE(Ready.find(ToUtf8(TEXT("QuorvelSet=") + SetId)), std::string::npos) << Ready;
	const std::string Joined = Restarted.Report(1);
	EXPECT_EQ(Joined.rfind("joined ", 0), 0u) << Joined;
	EXPECT_NE(Joined.find(" at " + ToUtf8(GameUrl)), std::string::npos) << Joined;
	EXPECT_EQ(Restarted.WaitForExit(), 0) << Restarted.Output();
}
