/*
 * Takes FQuorvelRuntimeModule through startup and shutdown and checks which engine hooks it binds,
 * when it asks the process to exit, and how its world gate and pre-login check answer. The fixture
 * points the engine folder and configuration at a temporary folder, where WriteLayout places the
 * layout and resources that startup needs; without them startup ends in an exit request.
 * Delegates, the command line, GIsEditor and the settings defaults are process-wide, so what one
 * test changes must be put back before the next. Layout, command line and settings have to be in
 * place before StartupModule runs.
 */
#include "QuorvelRuntimeModule.h"
#include "Authoring/QuorvelAuthoringMessages.h"
#include "Common/QuorvelCommonMessages.h"
#include "Sessions/QuorvelSessionSubsystemMessages.h"
#include "QuorvelSessionSubsystem.h"

#include "QuorvelFiles.h"
#include "QuorvelGameModeBase.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"

#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/OnlineReplStructs.h"
#include "HAL/PlatformMisc.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CoreDelegates.h"
#include "Misc/CoreMisc.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace
{
	// An engine folder with or without a complete built-in authoring layout, a configuration system
	// of its own, and the engine events and run state the module touches put back afterwards.
	class QuorvelRuntimeModule : public ::testing::Test
	{
	protected:
		// The old engine folder and editor flag are saved before anything replaces them. Each test
		// then begins with an empty command line and no pending exit request.
		void SetUp() override
		{
			PreviousEngineDir = FPaths::EngineDir();
			PreviousIsEditor = GIsEditor;
			FPaths::SetEngineDir(Temp.Path() + TEXT("/Engine/"));
			FConfigCacheIni::InitializeConfigSystem(Temp.Path() + TEXT("/Config"));
			FCommandLine::Set(TEXT(""));
			FPlatformMisc::ResetExitRequest();
			ResetEngineExitRequest();
		}

		// Runs even when an ASSERT leaves a test early, before its ShutdownModule call. Clearing
		// the hooks here keeps a leftover binding from making AnyBinding true in the next test.
		void TearDown() override
		{
			FWorldDelegates::WorldBeginPlayGate.Unbind();
			FGameModeEvents::GameModePreLoginEvent.Clear();
			FCoreDelegates::OnPostEngineInit.Clear();
			FCoreDelegates::GatherAdditionalLocResPathsCallback.Clear();
			FPlatformMisc::ResetExitRequest();
			ResetEngineExitRequest();
			FCommandLine::Set(TEXT(""));
			GIsEditor = PreviousIsEditor;
			FPaths::SetEngineDir(PreviousEngineDir);
		}

		// "<EngineDir>/Quorvel" with every required resource and a layout listing each digest.
		void WriteLayout()
		{
			const std::vector<std::pair<std::string, std::string>> Resources = {{"Config/EditorTrimPolicy.json", "{}"},
				{"Config/EditorVersionAdapters.json", "[]"}, {"Config/AuthoringCapabilities.json", "{}"},
				{"Config/QuorvelAuthoringRedirects.ini", "[CoreRedirects]\n+ClassRedirects=(OldName=\"/Script/Old.Gone\",NewName=\"/Script/New.Gone\")\n"}};
			std::string Digests;
			for (const auto& [Path, Content] : Resources)
			{
				WriteLayoutFile(Path, Content);
				// Hashes the same bytes that WriteLayoutFile stores, so the digests in the layout
				// match the files on disk.
				const FString Digest = QuorvelFiles::Sha256Bytes(reinterpret_cast<const uint8*>(Content.data()), static_cast<int64>(Content.size()));
				// Appends one "path":"digest" pair, with a comma in front of every pair but the
				// first, so the result can go straight into a JSON object.
				Digests += (Digests.empty() ? "\"" : ",\"") + Path + "\":\"" + ToUtf8(Digest) + "\"";
			}
			// Written last, since it needs the finished digest list. The raw string leaves two
			// objects open, the layout and resourceSha256, and the final "}}" closes both.
			WriteLayoutFile("AuthoringLayout.json",
				R"({"schemaVersion":1,"layout":"builtin","resourceRoot":"Engine/Quorvel","modules":["QuorvelRuntime","QuorvelUI","QuorvelBridge","QuorvelAuthoring"],"resourceSha256":{)"
					+ Digests + "}}");
		}

		// Creates the parent folders first, so a path such as Config/EditorTrimPolicy.json can be
		// written before Config exists.
		void WriteLayoutFile(const std::string& Relative, const std::string& Content)
		{
			const FString Path = Temp.Path() + TEXT("/Engine/Quorvel/") + FString(UTF8_TO_TCHAR(Relative.c_str()));
			std::filesystem::create_directories(std::filesystem::path(ToUtf8(Path)).parent_path());
			WriteBytes(Path, std::vector<uint8>(Content.begin(), Content.end()));
		}

		// True as soon as one of the four hooks is bound, so a false answer means that all of them
		// are empty.
		static bool AnyBinding()
		{
			return FWorldDelegates::WorldBeginPlayGate.IsBound() || FGameModeEvents::GameModePreLoginEvent.IsBound()
				|| FCoreDelegates::OnPostEngineInit.IsBound() || FCoreDelegates::GatherAdditionalLocResPathsCallback.IsBound();
		}

		// As a member it is created before SetUp and destroyed after TearDown, so the folder
		// exists for as long as the engine folder points into it.
		FScopedTempDir Temp;
		FString PreviousEngineDir;
		bool PreviousIsEditor = false;
	};

	// Mod session sync switched on or off for one scope.
	struct FScopedSessionSync
	{
		// Previous is filled in the initialiser list, before the body overwrites the setting on
		// the shared default object.
		explicit FScopedSessionSync(bool bEnabled)
			: Previous(GetDefault<UQuorvelSettings>()->bEnableModSessionSync)
		{
			GetMutableDefault<UQuorvelSettings>()->bEnableModSessionSync = bEnabled;
		}
		// Restores the earlier value rather than plain false, and does so on an early exit from
		// the scope too.
		~FScopedSessionSync() { GetMutableDefault<UQuorvelSettings>()->bEnableModSessionSync = Previous; }
		bool Previous;
	};
}

TEST_F(QuorvelRuntimeModule, AMissingLayoutStopsTheProcessBeforeAnyBinding)
{
	// The capture must exist before StartupModule, which is where the error is logged.
	FScopedLogCapture Log;
	FQuorvelRuntimeModule Module;

	Module.StartupModule();

	const FString Expected = FString(QuorvelCommonMessages::JsonFileSize) + Temp.Path() + TEXT("/Engine/Quorvel/AuthoringLayout.json");
	// The lambda runs at once and keeps only Error lines from LogQuorvel, so output from other
	// categories or levels cannot disturb the count.
	const TArray<FString> Errors = [&Log]
	{
		TArray<FString> Lines;
		for (const FCapturedLogLine& Line : Log.GetLines())
		{
			if (Line.Verbosity == ELogVerbosity::Error && Line.Category == FName(TEXT("LogQuorvel")))
			{
				Lines.Add(Line.Message);
			}
		}
		return Lines;
	}();
	// Stops the test on any other count, because the next check reads Errors[0].
	ASSERT_EQ(Errors.Num(), 1);
	EXPECT_EQ(ToUtf8(Errors[0]), ToUtf8(Expected));
	const FPlatformExitRequest Exit = FPlatformMisc::GetExitRequest();
	EXPECT_TRUE(Exit.bRequested);
	// The exit is requested but not forced, with return code 1 to report the failure.
	EXPECT_FALSE(Exit.bForce);
	EXPECT_EQ(Exit.ReturnCode, 1);
	EXPECT_FALSE(AnyBinding());

	// Shutdown must also cope with a startup that gave up before binding anything.
	Module.ShutdownModule();
	EXPECT_FALSE(AnyBinding());
}

TEST_F(QuorvelRuntimeModule, StartupBindsTheEngineHooksAndShutdownRemovesThem)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* CommandLine;
		bool bProofBound;
	};
	// Only the proof switch decides whether the post-init hook is bound; the other hooks are
	// expected in both cases.
	const FCase Cases[] = {
		{"without a capability proof switch", TEXT("Arena -log"), false},
		{"with a capability proof switch", TEXT("Arena -QuorvelCapabilityProof=C:/Proofs/Game.json"), true},
	};
	WriteLayout();
	for (const FCase& Case : Cases)
	{
		FCommandLine::Set(Case.CommandLine);
		// Read before startup, because the check is that startup raises the revision, whatever
		// number it had reached.
		const uint64 RevisionBefore = FTextLocalizationManager::Get().GetFullTextRevision();
		FQuorvelRuntimeModule Module;
		Module.StartupModule();

		EXPECT_FALSE(FPlatformMisc::GetExitRequest().bRequested) << Case.Name;
		EXPECT_GT(FTextLocalizationManager::Get().GetFullTextRevision(), RevisionBefore) << Case.Name;
		EXPECT_TRUE(FWorldDelegates::WorldBeginPlayGate.IsBound()) << Case.Name;
		EXPECT_TRUE(FGameModeEvents::GameModePreLoginEvent.IsBound()) << Case.Name;
		EXPECT_EQ(FCoreDelegates::OnPostEngineInit.IsBound(), Case.bProofBound) << Case.Name;

		// Asked twice, the localization callback adds its folder once.
		TArray<FString> Paths = {TEXT("/Other/Localization")};
		FCoreDelegates::GatherAdditionalLocResPathsCallback.Broadcast(Paths);
		FCoreDelegates::GatherAdditionalLocResPathsCallback.Broadcast(Paths);
		// Two entries are the foreign folder already in the list plus one from the module. A third
		// would mean the second broadcast added it again.
		ASSERT_EQ(Paths.Num(), 2) << Case.Name;
		EXPECT_EQ(ToUtf8(Paths[1]), ToUtf8(FPaths::ConvertRelativePathToFull(Temp.Path() + TEXT("/Engine/Quorvel/Content/Localization/Quorvel"))))
			<< Case.Name;

		// Another party takes the gate over; shut-down still leaves it empty.
		FWorldDelegates::WorldBeginPlayGate.BindLambda([](UWorld*) { return true; });
		Module.ShutdownModule();
		EXPECT_FALSE(AnyBinding()) << Case.Name;
	}
}

TEST_F(QuorvelRuntimeModule, TheCapabilityProofRunsAfterEngineInitialisation)
{
	WriteLayout();
	FCommandLine::Set(TEXT("-QuorvelCapabilityProof=C:/Proofs/Game.json -QuorvelCapabilityProbeOnly"));
	const FSoftObjectPath PreviousContract = GetDefault<UQuorvelSettings>()->ContractAsset;
	// With no contract set, the proof stops at its first message, ProofNoContract, and never needs
	// the proof file to exist.
	GetMutableDefault<UQuorvelSettings>()->ContractAsset.Reset();
	FQuorvelRuntimeModule Module;
	Module.StartupModule();
	// Capturing begins after startup, so the message found below must come from the broadcast and
	// not from StartupModule.
	FScopedLogCapture Log;

	FCoreDelegates::OnPostEngineInit.Broadcast();

	EXPECT_TRUE(Log.ContainsMessage(QuorvelAuthoringMessages::ProofNoContract));
	EXPECT_EQ(FPlatformMisc::GetExitRequest().ReturnCode, 1);
	Module.ShutdownModule();
	// TearDown does not restore the settings object, so the test puts the contract back itself.
	GetMutableDefault<UQuorvelSettings>()->ContractAsset = PreviousContract;
}

TEST_F(QuorvelRuntimeModule, UsageDataIsSwitchedOffOnlyInTheEditor)
{
	WriteLayout();
	for (const bool bEditor : {false, true})
	{
		GIsEditor = bEditor;
		// Set to true before each startup, so a false value afterwards can only come from the
		// module. The game round must leave it true and the editor round must turn it off.
		GConfig->SetBool(TEXT("/Script/UnrealEd.AnalyticsPrivacySettings"), TEXT("bSendUsageData"), true, GEditorSettingsIni);
		FQuorvelRuntimeModule Module;
		Module.StartupModule();

		bool bSend = false;
		ASSERT_TRUE(GConfig->GetBool(TEXT("/Script/UnrealEd.AnalyticsPrivacySettings"), TEXT("bSendUsageData"), bSend, GEditorSettingsIni));
		EXPECT_EQ(bSend, !bEditor) << (bEditor ? "editor" : "game");
		Module.ShutdownModule();
	}
}

TEST_F(QuorvelRuntimeModule, TheModuleManagerStartsAndStopsTheModule)
{
	WriteLayout();
	FModuleManager& Manager = FModuleManager::Get();
	ASSERT_TRUE(Manager.ModuleExists(TEXT("QuorvelRuntime")));

	// Loading through the manager also runs StartupModule, which the bound gate below confirms.
	// The manager owns the module, so the pointer must not be used after UnloadModule.
	IModuleInterface* Module = Manager.LoadModule(FName(TEXT("QuorvelRuntime")));
	ASSERT_NE(Module, nullptr);
	EXPECT_FALSE(Module->SupportsDynamicReloading());
	EXPECT_TRUE(Module->SupportsAutomaticShutdown());
	EXPECT_FALSE(Module->IsGameModule());
	EXPECT_TRUE(FWorldDelegates::WorldBeginPlayGate.IsBound());

	EXPECT_TRUE(Manager.UnloadModule(FName(TEXT("QuorvelRuntime"))));
	EXPECT_FALSE(AnyBinding());
}

TEST_F(QuorvelRuntimeModule, TheGateAnswersForGameplayWorldsOnly)
{
	const bool bPreviousDiscover = GetDefault<UQuorvelSettings>()->bDiscoverOnStartup;
	// Has to be off before InitializeStandalone creates the subsystem, so that the cases below
	// alone set the readiness.
	GetMutableDefault<UQuorvelSettings>()->bDiscoverOnStartup = false;
	UEngine::CreateGlobalEngine();
	UGameInstance* Running = NewObject<UGameInstance>(GetTransientPackage());
	// Only a local pointer refers to the game instance, so it is rooted to keep garbage collection
	// from taking it.
	Running->AddToRoot();
	Running->InitializeStandalone();
	UQuorvelSubsystem* Subsystem = Running->GetSubsystem<UQuorvelSubsystem>();
	ASSERT_NE(Subsystem, nullptr);
	// A game instance that never created its subsystems.
	UGameInstance* Bare = NewObject<UGameInstance>(GetTransientPackage());
	Bare->AddToRoot();

	struct FCase
	{
		const char* Name;
		EWorldType::Type WorldType;
		UGameInstance* GameInstance;
		EQuorvelReadiness Readiness;
		bool bBegins;
	};
	// Rows for worlds outside gameplay use Preparing and still begin, which shows that readiness
	// is not asked of them. Rows lacking a game instance or subsystem use Ready, so their refusal
	// comes from the missing object and not from the state. Only the last three rows let the state
	// decide.
	const FCase Cases[] = {
		{"editor world", EWorldType::Editor, nullptr, EQuorvelReadiness::Preparing, true},
		{"editor preview world", EWorldType::EditorPreview, nullptr, EQuorvelReadiness::Preparing, true},
		{"game preview world", EWorldType::GamePreview, nullptr, EQuorvelReadiness::Preparing, true},
		{"inactive world", EWorldType::Inactive, nullptr, EQuorvelReadiness::Preparing, true},
		{"game world without a game instance", EWorldType::Game, nullptr, EQuorvelReadiness::Ready, false},
		{"play-in-editor world without a game instance", EWorldType::PIE, nullptr, EQuorvelReadiness::Ready, false},
		{"game world without a Mod subsystem", EWorldType::Game, Bare, EQuorvelReadiness::Ready, false},
		{"game world while preparing", EWorldType::Game, Running, EQuorvelReadiness::Preparing, false},
		{"play-in-editor world while cancelled", EWorldType::PIE, Running, EQuorvelReadiness::Cancelled, false},
		{"game world once ready", EWorldType::Game, Running, EQuorvelReadiness::Ready, true},
	};
	// With no world to judge, the gate does not hold anything back.
	EXPECT_TRUE(FQuorvelRuntimeModule::CanWorldBeginPlay(nullptr));
	for (const FCase& Case : Cases)
	{
		// Writes the state straight into the subsystem, so no real preparation has to run to reach
		// Ready or Cancelled.
		FQuorvelSubsystemTestAccess::Startup(*Subsystem).Progress.State = Case.Readiness;
		// The false argument keeps the engine from being told about this world, and DestroyWorld
		// gets the same value to match.
		UWorld* World = UWorld::CreateWorld(Case.WorldType, false);
		World->SetGameInstance(Case.GameInstance);

		EXPECT_EQ(FQuorvelRuntimeModule::CanWorldBeginPlay(World), Case.bBegins) << Case.Name;
		World->DestroyWorld(false);
	}

	// The game instance is shut down while the engine still exists, and both instances leave the
	// root set before the engine is destroyed.
	Running->Shutdown();
	Running->RemoveFromRoot();
	Bare->RemoveFromRoot();
	UEngine::DestroyGlobalEngine();
	GetMutableDefault<UQuorvelSettings>()->bDiscoverOnStartup = bPreviousDiscover;
}

TEST_F(QuorvelRuntimeModule, PreLoginRefusesHostsWithoutTheAdmissionAdapter)
{
	AGameModeBase* PlainMode = NewObject<AGameModeBase>(GetTransientPackage());
	AGameModeBase* QuorvelMode = NewObject<AQuorvelGameModeBase>(GetTransientPackage());
	struct FCase
	{
		const char* Name;
		bool bSessionSync;
		AGameModeBase* GameMode;
		const TCHAR* ErrorBefore;
		const TCHAR* ErrorAfter;
	};
	// A plain game mode with sync on is refused, and its message replaces an earlier one such as
	// "Server full". In the other rows the error text stays exactly as it was, so a refusal made
	// earlier is not lost.
	const FCase Cases[] = {
		{"sync off", false, PlainMode, TEXT(""), TEXT("")},
		{"sync on, plain game mode", true, PlainMode, TEXT(""), QuorvelSessionSubsystemMessages::AdmissionAdapter},
		{"sync on, plain game mode, earlier refusal", true, PlainMode, TEXT("Server full"), QuorvelSessionSubsystemMessages::AdmissionAdapter},
		{"sync on, Quorvel game mode", true, QuorvelMode, TEXT(""), TEXT("")},
		{"sync on, Quorvel game mode, earlier refusal", true, QuorvelMode, TEXT("Server full"), TEXT("Server full")},
		{"sync on, no game mode", true, nullptr, TEXT(""), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		// Lives for one pass of the loop, so the setting is back to its earlier value before the
		// next case.
		FScopedSessionSync Sync(Case.bSessionSync);
		// The error goes in as well as out: it starts with what an earlier check would have left
		// there.
		FString Error = Case.ErrorBefore;

		QuorvelSessionAdmissionCheck(Case.GameMode, FUniqueNetIdRepl(TEXT("player")), Error);

		EXPECT_EQ(ToUtf8(Error), ToUtf8(Case.ErrorAfter)) << Case.Name;
	}
}
