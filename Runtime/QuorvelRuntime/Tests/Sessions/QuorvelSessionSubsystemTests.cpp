/*
 * Drives the session subsystem through hosting, preparing a client, admitting peers, cancelling
 * and recovering after a required restart. Each test builds a world fixture with one or more
 * FSessionGame on it, starts an operation, pumps ticks and compares phase, message and the events
 * its listener recorded. Host and client live in one process and talk over real loopback sockets,
 * so an operation finishes only while the test pumps. Tests change settings on the class default
 * object, which later tests in the process see too. A cancelled job lives on until a later tick
 * drops it, which is why tests pump after cancelling.
 */
#include "QuorvelSessionSubsystem.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelGameInstance.h"
#include "QuorvelSessionTestSockets.h"
#include "QuorvelSessionTestTypes.h"
#include "QuorvelSettings.h"
#include "QuorvelTestSupport.h"
#include "QuorvelWorldFixture.h"
#include "Sessions/QuorvelSessionClient.h"
#include "Sessions/QuorvelSessionRecords.h"
#include "Sessions/QuorvelSessionServer.h"
#include "Sessions/QuorvelSessionSubsystemMessages.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Dom/JsonObject.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Sockets.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Messages = QuorvelSessionSubsystemMessages;

// Forwards to members of the subsystem so that a test can look at the running job, or put the
// subsystem into a state that otherwise takes a whole download or a restarted process to reach.
struct FQuorvelSessionSubsystemTestAccess
{
	// The job in flight; null when none.
	static TSharedPtr<FQuorvelSessionJob, ESPMode::ThreadSafe> Job(const UQuorvelSessionSubsystem& Sessions) { return Sessions.Job; }
	// True means that a job was started and can be read through Job; false leaves the reason in
	// the session progress message.
	static bool BeginRecoveredProfile(UQuorvelSessionSubsystem& Sessions, const FString& Path) { return Sessions.BeginRecoveredProfile(Path); }
	// The profile written here takes its catalogue, game URL and sync port from the current job,
	// so a test sets one with SetJob first.
	static void EnterRestartRequired(UQuorvelSessionSubsystem& Sessions, const FString& Text) { Sessions.EnterRestartRequired(Text); }
	// Puts the subsystem where a client job or a preparation leaves it.
	static void SetJob(UQuorvelSessionSubsystem& Sessions, const TSharedPtr<FQuorvelSessionJob, ESPMode::ThreadSafe>& Job) { Sessions.Job = Job; }
	static void SetPreparedConnectionUrl(UQuorvelSessionSubsystem& Sessions, const FString& Url) { Sessions.PreparedConnectionUrl = Url; }
};

using Access = FQuorvelSessionSubsystemTestAccess;

namespace
{
	// A free loopback port, found by listening on port 0.
	int32 FreePort()
	{
		// Tests use the port in two ways: for a server that binds it shortly afterwards, and as an
		// address where nothing answers. Both need the listener destroyed before the function
		// returns.
		FSocket* Listener = QuorvelSessionTestSockets::Listen();
		// The number has to be read while the socket still exists.
		const int32 Port = Listener->GetPortNo();
		QuorvelSessionTestSockets::Destroy(Listener);
		return Port;
	}

	// A game instance whose Mod lifecycle is Ready without Mods and has the sample game's identity.
	struct FSessionGame
	{
		UGameInstance* GameInstance = nullptr;
		UQuorvelSessionSubsystem* Sessions = nullptr;
		// Records events, published progress and the last recovery request of this game's
		// subsystem only, so two games in one test can be checked apart.
		UQuorvelSessionTestListener* Listener = nullptr;
		UWorld* World = nullptr;

		// Without a contract the game has no identity and preparing fails with NoContract. A null
		// class leaves the choice of game instance to the fixture; tests of network failures and
		// queued starts pass UQuorvelGameInstance.
		FSessionGame(FQuorvelWorldFixture& Fixture, bool bContract = true, UClass* GameInstanceClass = nullptr)
		{
			GameInstance = Fixture.NewGameInstance(GameInstanceClass);
			if (bContract)
			{
				UQuorvelContract& Contract = FQuorvelWorldFixture::GiveContract(FQuorvelWorldFixture::Subsystem(GameInstance));
				// EmptyCatalogue and the test offer's Root carry the same three values; change
				// them together, or the catalogues no longer describe this game.
				Contract.GameId = TEXT("sample-game");
				Contract.EngineVersion = TEXT("5.0.3");
				Contract.CookProfile = TEXT("Win64-Pak-InlineShaders-v1");
			}
			Sessions = GameInstance->GetSubsystem<UQuorvelSessionSubsystem>();
			check(Sessions != nullptr);
			// The listener is attached before any test starts an operation, so its record begins
			// with the first event, which the phase order checks rely on.
			Listener = NewObject<UQuorvelSessionTestListener>(GameInstance);
			Listener->Listen(*Sessions);
			World = Fixture.NewWorld(GameInstance);
		}

		EQuorvelSessionPhase Phase() const { return Sessions->GetSessionProgress().Phase; }

		// Gives up and returns false after 200 pumps of 0.1 s, 20 simulated seconds. The phase is
		// only looked at between pumps, so wait for one that lasts, such as Hosting or Ready, and
		// not for one the worker may pass through.
		bool PumpUntil(EQuorvelSessionPhase Wanted) const
		{
			return FTestPump::PumpUntil([this, Wanted]() { return Phase() == Wanted; }, 200, 0.1f);
		}
	};

	FString RecoveryFolder()
	{
		// Made absolute because tests compare it as text with the path the subsystem reports.
		return FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Quorvel/SessionRecovery"));
	}

	// The exact text matters to callers: a catalogue is identified by the SHA-256 of its text, so
	// another layout of the same fields would be another set.
	FString Write(const TSharedRef<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<>::Create(&Text));
		return Text;
	}

	// A catalogue without Mods, as a server of the sample game writes it.
	FString EmptyCatalogue()
	{
		TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
		Root->SetNumberField(TEXT("protocol"), 1);
		Root->SetStringField(TEXT("gameId"), TEXT("sample-game"));
		Root->SetStringField(TEXT("revision"), TEXT("0123456789ABCDEF0123456789ABCDEF"));
		Root->SetStringField(TEXT("gameVersion"), TEXT("1.0.0"));
		Root->SetStringField(TEXT("engineVersion"), TEXT("5.0.3"));
		Root->SetStringField(TEXT("cookProfile"), TEXT("Win64-Pak-InlineShaders-v1"));
		Root->SetArrayField(TEXT("mods"), {});
		return Write(Root);
	}
}

// Runs a table of addresses through PrepareModSession. An accepted one must leave a job with the
// right sync port; a refused one must end in Failed with one event and no job, before any
// connection is tried.
TEST(QuorvelSessionSubsystem, PrepareChecksTheUrlAndThePortBeforeStarting)
{
	FQuorvelWorldFixture Fixture;
	FSessionGame Client(Fixture);
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	// Kept so that the shared settings object gets its own offset back after the offset cases.
	const int32 Offset = Settings->ModSyncPortOffset;
	Settings->ModSyncPortOffset = 2;
	struct FCase
	{
		const char* Name;
		FString Url;
		// 0 asks for the game port plus the offset, here 7777 + 2 = 7779; any other value is used
		// as it stands.
		int32 SyncPort;
		const TCHAR* Expected;
		int32 ExpectedPort;
	};
	// An empty expectation means the preparation starts. The long URL has 15 characters before the
	// filler, and 15 + 2034 = 2049. The last case is a valid game port whose sum leaves the range:
	// 65535 + 2 = 65537.
	const FCase Cases[] = {
		{"offset from the game port", TEXT("127.0.0.1:7777"), 0, TEXT(""), 7779},
		{"explicit sync port", TEXT("127.0.0.1:7777"), 18900, TEXT(""), 18900},
		{"host name", TEXT("game-server.example:7000"), 0, TEXT(""), 7002},
		{"2049 characters", TEXT("127.0.0.1:7777?") + FString::ChrN(2034, TEXT('a')), 0, Messages::InvalidUrl, 0},
		{"line break", TEXT("127.0.0.1:7777\n"), 0, Messages::InvalidUrl, 0},
		{"IPv6 literal", TEXT("[::1]:7777"), 0, TEXT("QV2030"), 0},
		{"other protocol", TEXT("http://127.0.0.1:7777"), 0, Messages::NotUnrealUrl, 0},
		{"underscore in the host", TEXT("game_server:7777"), 0, Messages::UnsupportedAddress, 0},
		{"sync port beyond 65535", TEXT("127.0.0.1:65535"), 0, Messages::InvalidSyncPort, 0},
	};
	for (const FCase& Case : Cases)
	{
		// Emptied for each case so that the count of one below covers this refusal alone.
		Client.Listener->Events.Empty();
		const bool bStarted = Client.Sessions->PrepareModSession(Case.Url, Case.SyncPort);
		const FString Expected = Case.Expected;
		EXPECT_EQ(bStarted, Expected.IsEmpty()) << Case.Name;
		if (bStarted)
		{
			EXPECT_EQ(Access::Job(*Client.Sessions)->SyncPort, Case.ExpectedPort) << Case.Name;
			EXPECT_EQ(Client.Phase(), EQuorvelSessionPhase::Negotiating) << Case.Name;
			// A second preparation while one runs changes and publishes nothing.
			const int32 Published = Client.Listener->Published.Num();
			EXPECT_FALSE(Client.Sessions->PrepareModSession(Case.Url, Case.SyncPort)) << Case.Name;
			EXPECT_EQ(Client.Listener->Published.Num(), Published) << Case.Name;
			Client.Sessions->CancelModSession();
			// Cancelling leaves the job in place until its task has ended. Without these ticks the
			// next case would be turned away because a preparation is still running.
			FTestPump::PumpTimes(2, 0.1f);
			EXPECT_FALSE(Access::Job(*Client.Sessions).IsValid()) << Case.Name;
			continue;
		}
		// Only the start is compared, since the IPv6 case names just the code and not the whole
		// text.
		EXPECT_TRUE(Client.Sessions->GetSessionProgress().Message.StartsWith(Expected)) << Case.Name << ": " << ToUtf8(Client.Sessions->GetSessionProgress().Message);
		EXPECT_EQ(Client.Phase(), EQuorvelSessionPhase::Failed) << Case.Name;
		EXPECT_EQ(Client.Listener->Events.Num(), 1) << Case.Name;
		EXPECT_FALSE(Access::Job(*Client.Sessions).IsValid()) << Case.Name;
	}

	// The offset is clamped to 1..1024, and a clamped one is logged with the value used.
	const TPair<int32, int32> Offsets[] = {{-7, 1}, {0, 1}, {1, 1}, {1024, 1024}, {1025, 1024}, {60000, 1024}};
	for (const TPair<int32, int32>& Case : Offsets)
	{
		// Worked through: -7 becomes 1 and gives port 7778, while 60000 becomes 1024 and gives
		// 8801.
		Settings->ModSyncPortOffset = Case.Key;
		FScopedLogCapture Log;
		ASSERT_TRUE(Client.Sessions->PrepareModSession(TEXT("127.0.0.1:7777"))) << Case.Key;
		EXPECT_EQ(Access::Job(*Client.Sessions)->SyncPort, 7777 + Case.Value) << Case.Key;
		// The log line must appear exactly when the value was changed: 0 logs and 1 does not, 1025
		// logs and 1024 does not.
		EXPECT_EQ(Log.ContainsMessage(FString::Printf(Messages::PortOffsetClampedLog, Case.Key, Case.Value)), Case.Key != Case.Value) << Case.Key;
		Client.Sessions->CancelModSession();
		FTestPump::PumpTimes(2, 0.1f);
	}
	Settings->ModSyncPortOffset = Offset;

	FSessionGame NoContract(Fixture, false);
	EXPECT_FALSE(NoContract.Sessions->PrepareModSession(TEXT("127.0.0.1:7777")));
	EXPECT_EQ(NoContract.Sessions->GetSessionProgress().Message, Messages::NoContract);

	// With the feature switched off the call returns false and publishes nothing, unlike a bad
	// address, which publishes a failure.
	Settings->bEnableModSessionSync = false;
	const int32 Before = Client.Listener->Published.Num();
	EXPECT_FALSE(Client.Sessions->PrepareModSession(TEXT("127.0.0.1:7777")));
	EXPECT_EQ(Client.Listener->Published.Num(), Before);
	Settings->bEnableModSessionSync = true;
}

// Follows one set from start to end: the host builds and serves it, the client fetches it and gets
// a URL carrying its ID, the host admits that URL, and a server Mod change then closes admission
// again.
TEST(QuorvelSessionSubsystem, AClientPreparesTheHostedSetAndIsAdmittedWithIt)
{
	FQuorvelWorldFixture Fixture;
	FSessionGame Host(Fixture);
	// Listen takes its URL by non-const reference, so it gets a copy and not the world's own URL.
	FURL ListenUrl = Host.World->URL;
	Host.World->Listen(ListenUrl);
	const int32 Port = FreePort();
	FString Error;

	ASSERT_TRUE(Host.Sessions->StartModSessionServer(Port));
	EXPECT_EQ(Host.Phase(), EQuorvelSessionPhase::Verifying);
	// Until the catalogue is verified there is no set to compare with, so the refusal says that
	// the server is not ready and not that the option is wrong.
	EXPECT_FALSE(Host.Sessions->ValidatePeerOptions(TEXT("?QuorvelSet=x"), Error));
	EXPECT_EQ(Error, Messages::NotReadyForAdmission);
	ASSERT_TRUE(Host.PumpUntil(EQuorvelSessionPhase::Hosting)) << ToUtf8(Host.Sessions->GetSessionProgress().Message);
	const FString SetId = Host.Sessions->GetHostedSetId();
	// 64 characters is the length of a SHA-256 in hex.
	ASSERT_EQ(SetId.Len(), 64);
	EXPECT_EQ(Host.Sessions->GetSessionProgress().Message, Messages::Hosting);
	EXPECT_EQ(Host.Listener->Count(TEXT("completed")), 1);

	EXPECT_FALSE(Host.Sessions->ValidatePeerOptions(TEXT("?Name=Player"), Error));
	EXPECT_EQ(Error, Messages::PrepareFirst);
	// Cleared so that the check after the next call shows that an admission leaves no error text.
	Error.Empty();
	// The ID is accepted in upper case as well, and next to other options.
	EXPECT_TRUE(Host.Sessions->ValidatePeerOptions(TEXT("?Name=Player?QuorvelSet=") + SetId.ToUpper(), Error));
	EXPECT_TRUE(Error.IsEmpty());

	FSessionGame Client(Fixture);
	// The sync port is passed because the host serves on a free port that has no relation to 7777.
	ASSERT_TRUE(Client.Sessions->PrepareModSession(TEXT("127.0.0.1:7777"), Port));
	EXPECT_TRUE(Client.Sessions->IsPreparingConnection());
	ASSERT_TRUE(Client.PumpUntil(EQuorvelSessionPhase::Ready)) << ToUtf8(Client.Sessions->GetSessionProgress().Message);
	EXPECT_EQ(Client.Sessions->GetSessionProgress().SetId, SetId);
	EXPECT_EQ(Client.Sessions->GetSessionProgress().Message, Messages::ClientReady);
	EXPECT_EQ(Client.Listener->Count(TEXT("completed")), 1);
	EXPECT_FALSE(Client.Sessions->IsPreparingConnection());
	const FString Prepared = Client.Sessions->GetPreparedConnectionUrl();
	EXPECT_TRUE(Prepared.Contains(TEXT("QuorvelSet=") + SetId)) << ToUtf8(Prepared);
	// FURL splits the address and keeps its options without their question marks. The loop puts
	// them back, which gives the option string a joining player would present to the host.
	const FURL PreparedUrl(nullptr, *Prepared, TRAVEL_Absolute);
	FString Options;
	for (const FString& Option : PreparedUrl.Op)
	{
		Options += TEXT("?") + Option;
	}
	EXPECT_TRUE(Host.Sessions->ValidatePeerOptions(Options, Error)) << ToUtf8(Error);
	TArray<EQuorvelSessionPhase> Phases;
	for (const FQuorvelSessionProgress& Published : Client.Listener->Published)
	{
		// Progress is published many times within a phase; keeping each phase once leaves the
		// order in which they first appeared.
		Phases.AddUnique(Published.Phase);
	}
	// Phases only move forward; the worker's own ones may pass between two polls.
	ASSERT_GE(Phases.Num(), 3);
	// The count asserted above guards these reads of the first and the last two entries.
	EXPECT_EQ(Phases[0], EQuorvelSessionPhase::Negotiating);
	EXPECT_EQ(Phases.Last(1), EQuorvelSessionPhase::Applying);
	EXPECT_EQ(Phases.Last(), EQuorvelSessionPhase::Ready);
	for (int32 Index = 1; Index < Phases.Num(); ++Index)
	{
		// This compares enumerator values, so the enum has to list the client's phases in the
		// order they are passed.
		EXPECT_LT(uint8(Phases[Index - 1]), uint8(Phases[Index]));
	}

	// A server Mod change needs a safe lobby; then admission closes and the host waits in it.
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	// The first lobby lies outside /Game/ and the second leaves it through a parent folder step.
	// Both are refused while the host keeps its set.
	for (const TCHAR* Lobby : {TEXT("/Other/Maps/Lobby.Lobby"), TEXT("/Game/../Maps/Lobby.Lobby")})
	{
		Settings->SafeMenuMap = FSoftObjectPath(Lobby);
		EXPECT_FALSE(Host.Sessions->BeginServerModChange(Error)) << ToUtf8(Lobby);
		EXPECT_EQ(Error, Messages::NeedReadyServer);
	}
	Settings->SafeMenuMap = FSoftObjectPath(TEXT("/Game/Maps/Lobby.Lobby"));
	ASSERT_TRUE(Host.Sessions->BeginServerModChange(Error)) << ToUtf8(Error);
	EXPECT_EQ(Host.Phase(), EQuorvelSessionPhase::Negotiating);
	// The hosted ID is dropped at once, so the very options admitted above are refused from here
	// on.
	EXPECT_TRUE(Host.Sessions->GetHostedSetId().IsEmpty());
	EXPECT_FALSE(Host.Sessions->ValidatePeerOptions(Options, Error));
	EXPECT_EQ(Error, Messages::ChangingSet);
	// Completing is refused this early: the host has not even travelled to its lobby, which
	// happens at a later tick.
	EXPECT_FALSE(Host.Sessions->CompleteServerModChange(Error));
	EXPECT_EQ(Error, Messages::FinishFirst);
	// No peer is connected: the host travels to its lobby at the next tick.
	FTestPump::PumpTimes(2, 0.1f);
	EXPECT_EQ(Host.Listener->Count(TEXT("released")), 1);
	EXPECT_EQ(Host.Phase(), EQuorvelSessionPhase::Negotiating);
}

// The cancelled state is published inside the call, while the job goes only after its task has
// ended. The task's own late result, such as a failed connection, must not replace the phase or
// add an event.
TEST(QuorvelSessionSubsystem, CancellingPublishesOnceAndDropsTheJobWhenTheTaskEnds)
{
	FQuorvelWorldFixture Fixture;
	FSessionGame Client(Fixture);
	// Nothing listens there: the task fails to connect unless it notices the cancellation first.
	ASSERT_TRUE(Client.Sessions->PrepareModSession(TEXT("127.0.0.1:7777"), FreePort()));
	Client.Sessions->CancelModSession();
	EXPECT_EQ(Client.Phase(), EQuorvelSessionPhase::Cancelled);
	EXPECT_EQ(Client.Sessions->GetSessionProgress().Message, Messages::Cancelled);
	FTestPump::PumpTimes(3, 0.1f);
	EXPECT_FALSE(Access::Job(*Client.Sessions).IsValid());
	// Compares the whole list, so a failure event from the abandoned task would show up here.
	EXPECT_EQ(Client.Listener->Events, TArray<FString>({TEXT("cancelled")}));
	EXPECT_EQ(Client.Phase(), EQuorvelSessionPhase::Cancelled);
}

// Recovery is a handshake: RecoverModSession hands the handler a request ID, and
// CompleteModSessionRecovery must bring that ID back. An ID is good for one answer, and one
// request can be open at a time.
TEST(QuorvelSessionSubsystem, RecoveryRequestsAreAnsweredOnceByTheirId)
{
	FQuorvelWorldFixture Fixture;
	FSessionGame Game(Fixture);
	FString Error;
	EXPECT_FALSE(Game.Sessions->RecoverModSession(false, Error));
	EXPECT_EQ(Error, Messages::NoRecoveryRequest);

	// Without a handler nothing changes.
	Game.Sessions->OnBeforeSessionRecovery.Clear();
	const int32 Published = Game.Listener->Published.Num();
	EXPECT_FALSE(Game.Sessions->RecoverModSession(true, Error));
	EXPECT_EQ(Error, Messages::SeparateProcess);
	EXPECT_EQ(Game.Listener->Published.Num(), Published);
	EXPECT_FALSE(Game.Sessions->GetPendingRecoveryRequest().IsValid());

	Game.Sessions->OnBeforeSessionRecovery.AddDynamic(Game.Listener, &UQuorvelSessionTestListener::OnRecovery);
	ASSERT_TRUE(Game.Sessions->RecoverModSession(true, Error));
	// Copied because the listener keeps only the latest request, and this ID is needed again once
	// it has been used up.
	const FGuid First = Game.Listener->LastRequest;
	EXPECT_EQ(Game.Sessions->GetPendingRecoveryRequest(), First);
	EXPECT_EQ(Game.Sessions->GetSessionProgress().Message, Messages::WaitingForHost);
	EXPECT_TRUE(Game.Sessions->IsPreparingConnection());
	EXPECT_FALSE(Game.Sessions->RecoverModSession(true, Error));
	EXPECT_EQ(Error, Messages::RecoveryPending);
	// An open request counts as preparing, so a new preparation is refused until it is answered.
	EXPECT_FALSE(Game.Sessions->PrepareModSession(TEXT("127.0.0.1:7777")));

	// A foreign ID is refused without touching the open request, which is why First can still be
	// answered next.
	EXPECT_FALSE(Game.Sessions->CompleteModSessionRecovery(FGuid::NewGuid(), true, Error));
	EXPECT_EQ(Error, Messages::StaleCallback);
	// Accepting returns false here: the game cannot carry on in this process, so it ends in
	// RestartRequired with SeparateProcess as message and one failure event. The ID is used up all
	// the same, and answering it again is stale.
	EXPECT_FALSE(Game.Sessions->CompleteModSessionRecovery(First, true, Error));
	EXPECT_EQ(Error, Messages::SeparateProcess);
	EXPECT_EQ(Game.Phase(), EQuorvelSessionPhase::RestartRequired);
	EXPECT_EQ(Game.Sessions->GetSessionProgress().Message, Messages::SeparateProcess);
	EXPECT_EQ(Game.Listener->Count(TEXT("failed: ") + FString(Messages::SeparateProcess)), 1);
	EXPECT_FALSE(Game.Sessions->GetPendingRecoveryRequest().IsValid());
	EXPECT_FALSE(Game.Sessions->CompleteModSessionRecovery(First, true, Error));
	EXPECT_EQ(Error, Messages::StaleCallback);

	// Declining cancels.
	ASSERT_TRUE(Game.Sessions->RecoverModSession(true, Error));
	EXPECT_TRUE(Game.Sessions->CompleteModSessionRecovery(Game.Listener->LastRequest, false, Error));
	EXPECT_EQ(Game.Phase(), EQuorvelSessionPhase::Cancelled);
}

// Writes a profile from a job put in by hand, reads its fields, then offers altered copies to
// BeginRecoveredProfile. Only the right folder, a name that fits the content and a usable port
// together may start a job.
TEST(QuorvelSessionSubsystem, ARecoveryProfileIsWrittenLinkFreeAndReadBackOnlyFromItsPlace)
{
	FQuorvelWorldFixture Fixture;
	FSessionGame Game(Fixture);
	const FString Catalogue = EmptyCatalogue();
	// Makes a new job on each call, with a parsed catalogue instead of a downloaded one, and sends
	// the subsystem into RestartRequired. It is called again at the end, when the recovery folder
	// has become a link.
	auto Restart = [&Game, &Catalogue]() {
		TSharedPtr<FQuorvelSessionJob, ESPMode::ThreadSafe> Job = MakeShared<FQuorvelSessionJob, ESPMode::ThreadSafe>();
		FString Error;
		EXPECT_TRUE(QuorvelSessionTransport::ParseCatalogue(Catalogue, Job->Catalogue, Error));
		Job->GameUrl = TEXT("127.0.0.1:7777");
		Job->SyncPort = 18950;
		Access::SetJob(*Game.Sessions, Job);
		Access::EnterRestartRequired(*Game.Sessions, TEXT("QV2024: loaded packages require session recovery before switching Mod sets"));
	};
	Restart();
	const FString Profile = Game.Sessions->GetRecoveryProfilePath();
	// The file is named after the SHA-256 of the catalogue text, so name and content can be
	// checked against each other when it is read back.
	EXPECT_EQ(Profile, RecoveryFolder() / (QuorvelFiles::Sha256Text(Catalogue) + TEXT(".json")));
	EXPECT_EQ(Game.Phase(), EQuorvelSessionPhase::RestartRequired);
	EXPECT_EQ(Game.Listener->Count(TEXT("restart")), 1);
	EXPECT_EQ(Game.Sessions->GetPreparedConnectionUrl(), TEXT(""));
	TSharedPtr<FJsonObject> Written;
	FString Error;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Profile, 1048576, Written, Error)) << ToUtf8(Error);
	EXPECT_EQ(Written->GetStringField(TEXT("catalogue")), Catalogue);
	EXPECT_EQ(Written->GetNumberField(TEXT("syncPort")), 18950.0);
	EXPECT_EQ(Written->GetStringField(TEXT("gameUrl")), TEXT("127.0.0.1:7777"));

	// Read back only from its own place, under its own name, with a valid port.
	const std::string Text = ToUtf8(Write(Written.ToSharedRef()));
	struct FCase
	{
		const char* Name;
		FString Path;
		std::string Content;
		const TCHAR* Expected;
	};
	// Changes a copy, so that Written and the other cases keep the valid port.
	auto WithPort = [&Written](double Port) {
		TSharedRef<FJsonObject> Copy = MakeShared<FJsonObject>(*Written);
		Copy->SetNumberField(TEXT("syncPort"), Port);
		return ToUtf8(Write(Copy));
	};
	// Keeps the right file name, so the folder is the only thing wrong in that case.
	const FString Elsewhere = FPaths::ProjectSavedDir() / TEXT("Elsewhere") / FPaths::GetCleanFilename(Profile);
	const FCase Cases[] = {
		{"copied to another folder", Elsewhere, Text, Messages::InvalidRecovery},
		{"another file name", RecoveryFolder() / TEXT("other.json"), Text, Messages::InvalidRecovery},
		{"sync port 0", Profile, WithPort(0), Messages::InvalidRecoveryPort},
		{"sync port 70000", Profile, WithPort(70000), Messages::InvalidRecoveryPort},
		{"intact", Profile, Text, TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		// Each case writes its own content first, so the intact one is not affected by the bad
		// ports written to the same path before it.
		std::filesystem::create_directories(ToUtf8(FPaths::GetPath(Case.Path)));
		WriteBytes(Case.Path, std::vector<uint8>(Case.Content.begin(), Case.Content.end()));
		const bool bStarted = Access::BeginRecoveredProfile(*Game.Sessions, Case.Path);
		EXPECT_EQ(bStarted, FString(Case.Expected).IsEmpty()) << Case.Name;
		if (bStarted)
		{
			EXPECT_EQ(Access::Job(*Game.Sessions)->SyncPort, 18950) << Case.Name;
			Game.Sessions->CancelModSession();
			FTestPump::PumpTimes(2, 0.1f);
			continue;
		}
		EXPECT_EQ(Game.Phase(), EQuorvelSessionPhase::Failed) << Case.Name;
		EXPECT_EQ(Game.Sessions->GetSessionProgress().Message, Case.Expected) << Case.Name;
	}

	// A recovery folder that is a link gets no profile.
	std::filesystem::remove_all(ToUtf8(RecoveryFolder()));
	std::filesystem::create_directories(ToUtf8(FPaths::ProjectSavedDir() / TEXT("Real")));
	// The target is absolute because a relative one would be resolved from the folder that holds
	// the link.
	std::filesystem::create_directory_symlink(ToUtf8(FPaths::ConvertRelativePathToFull(FPaths::ProjectSavedDir() / TEXT("Real"))), ToUtf8(RecoveryFolder()));
	Restart();
	EXPECT_TRUE(Game.Sessions->GetRecoveryProfilePath().IsEmpty());
	EXPECT_EQ(Game.Sessions->GetSessionProgress().Message, Messages::RecoveryPathLink);
	// An empty target folder shows that nothing was written through the link.
	EXPECT_TRUE(ListFolder(FPaths::ProjectSavedDir() / TEXT("Real")).empty());
}

// Network failures are broadcast through the engine to every listener in the process. A game may
// react only to its own world, and only to the refusal that asks for a preparation.
TEST(QuorvelSessionSubsystem, ARefusalForAMissingSetPreparesItAndOtherWorldsAreIgnored)
{
	FQuorvelWorldFixture Fixture;
	FSessionGame Client(Fixture, true, UQuorvelGameInstance::StaticClass());
	UNetDriver* Driver = NewObject<UNetDriver>(Client.World);
	Client.World->SetNetDriver(Driver);
	// The broadcast carries no address. The one to prepare comes from this server connection,
	// which is why the job's host is expected to be 127.0.0.1.
	Driver->CreateServerConnection(FURL(nullptr, TEXT("127.0.0.1:7777"), TRAVEL_Absolute));
	FSessionGame Other(Fixture);

	// The right text from the wrong world; the next broadcast is the right world with the wrong
	// failure.
	GEngine->BroadcastNetworkFailure(Other.World, Driver, ENetworkFailure::FailureReceived, Messages::PrepareFirst);
	EXPECT_FALSE(Client.Sessions->IsPreparingConnection());
	GEngine->BroadcastNetworkFailure(Client.World, Driver, ENetworkFailure::ConnectionLost, TEXT("Connection lost"));
	EXPECT_FALSE(Client.Sessions->IsPreparingConnection());

	// Lower case shows that the refusal text is matched without regard to case.
	GEngine->BroadcastNetworkFailure(Client.World, Driver, ENetworkFailure::FailureReceived, FString(Messages::PrepareFirst).ToLower());
	ASSERT_TRUE(Access::Job(*Client.Sessions).IsValid());
	EXPECT_EQ(Access::Job(*Client.Sessions)->Host, TEXT("127.0.0.1"));
	EXPECT_TRUE(Client.Sessions->IsPreparingConnection());
	// While it prepares, further failures are ignored.
	const TSharedPtr<FQuorvelSessionJob, ESPMode::ThreadSafe> Running = Access::Job(*Client.Sessions);
	GEngine->BroadcastNetworkFailure(Client.World, Driver, ENetworkFailure::FailureReceived, Messages::PrepareFirst);
	// Compares pointers: the same job must still be running, not an equal one started in its
	// place.
	EXPECT_EQ(Access::Job(*Client.Sessions), Running);
	Client.Sessions->CancelModSession();
	FTestPump::PumpTimes(2, 0.1f);
}

// Plays both sides of a restart: it writes the profile by hand, starts a game with it on the
// command line and follows the queued start until it browses. The prepared address is then swapped
// for one that fails, to check the log and that no second travel follows.
TEST(QuorvelSessionSubsystem, AGameStartedFromAProfileBrowsesToThePreparedUrlAndLogsARefusedBrowse)
{
	FQuorvelWorldFixture Fixture;
	FSessionGame Host(Fixture);
	FURL ListenUrl = Host.World->URL;
	Host.World->Listen(ListenUrl);
	const int32 Port = FreePort();
	ASSERT_TRUE(Host.Sessions->StartModSessionServer(Port));
	ASSERT_TRUE(Host.PumpUntil(EQuorvelSessionPhase::Hosting)) << ToUtf8(Host.Sessions->GetSessionProgress().Message);

	// The profile a process that needed a restart left for the host's set.
	FQuorvelSessionJob Fetched;
	// Fetches directly on the test's thread, without a client game, because only the catalogue
	// text and its set ID are needed.
	ASSERT_TRUE(QuorvelSessionTransport::FetchCatalogue(TEXT("127.0.0.1"), Port, Fetched)) << ToUtf8(Fetched.Error);
	TSharedRef<FJsonObject> Profile = MakeShared<FJsonObject>();
	Profile->SetNumberField(TEXT("formatVersion"), 1);
	// The received text is stored as it came. Serializing it anew could change its hash, and the
	// file name below would no longer fit.
	Profile->SetStringField(TEXT("catalogue"), Fetched.Catalogue.Text);
	Profile->SetStringField(TEXT("gameUrl"), TEXT("127.0.0.1:7777"));
	Profile->SetNumberField(TEXT("syncPort"), Port);
	const FString ProfilePath = RecoveryFolder() / (Fetched.Catalogue.SetId + TEXT(".json"));
	std::filesystem::create_directories(ToUtf8(RecoveryFolder()));
	const std::string Text = ToUtf8(Write(Profile));
	WriteBytes(ProfilePath, std::vector<uint8>(Text.begin(), Text.end()));

	// The restarted game: its Mods wait for the recovered set, so its start waits for them.
	FCommandLine::Set(*FString::Printf(TEXT("-QuorvelSessionProfile=\"%s\""), *ProfilePath));
	// The command line is set before this game is built, because the Mods are already held back
	// once construction is done. The path is quoted there so that spaces do not cut it short.
	FSessionGame Client(Fixture, true, UQuorvelGameInstance::StaticClass());
	UQuorvelSubsystem& Mods = FQuorvelWorldFixture::Subsystem(Client.GameInstance);
	ASSERT_FALSE(Mods.IsReady());
	Client.GameInstance->StartGameInstance();
	// The start is queued and not run, since the Mods it depends on are not ready yet.
	ASSERT_TRUE(Cast<UQuorvelGameInstance>(Client.GameInstance)->IsStartupQueued());
	ASSERT_TRUE(Client.PumpUntil(EQuorvelSessionPhase::Ready)) << ToUtf8(Client.Sessions->GetSessionProgress().Message);
	EXPECT_TRUE(Mods.IsReady());
	EXPECT_TRUE(Client.Sessions->GetPreparedConnectionUrl().Contains(TEXT("QuorvelSet=") + Fetched.Catalogue.SetId));
	ASSERT_TRUE(Cast<UQuorvelGameInstance>(Client.GameInstance)->IsStartupQueued()) << "the start runs on the tick after Ready";

	// The engine refuses the prepared address: the start logs the engine's text and goes nowhere else.
	const FString Refused = TEXT("/Game/Maps/Missing");
	// Replaced in the gap between Ready and the next tick, after the real prepared address has
	// been checked and before the queued start reads it.
	Access::SetPreparedConnectionUrl(*Client.Sessions, Refused);
	const int32 Travels = GEngine->GetTravelRecords().Num();
	TArray<FCapturedLogLine> Lines;
	{
		FScopedLogCapture Capture;
		// A single pump is enough to run the queued start; the capture surrounds just that tick.
		FTestPump::Pump(0.1f);
		Lines = Capture.GetLines();
	}
	EXPECT_FALSE(Cast<UQuorvelGameInstance>(Client.GameInstance)->IsStartupQueued());
	const TArray<FEngineTravelRecord>& Records = GEngine->GetTravelRecords();
	// Has to hold before Last() is read, and rules out a fallback travel to the default map.
	ASSERT_EQ(Records.Num(), Travels + 1) << "one browse, to the prepared address, and no ordinary start after it";
	EXPECT_EQ(Records.Last().URL, Refused);
	EXPECT_EQ(Records.Last().Result, EBrowseReturnVal::Failure);
	const FString Expected = TEXT("QV2037: recovered connection failed: Failed to load map '/Game/Maps/Missing'");
	EXPECT_TRUE(Lines.ContainsByPredicate([&Expected](const FCapturedLogLine& Line) {
		// Asks for a case-sensitive match, because comparing FString with == ignores case.
		return Line.Category == TEXT("LogQuorvel") && Line.Verbosity == ELogVerbosity::Error && Line.Message.Equals(Expected, ESearchCase::CaseSensitive);
	}));
}
