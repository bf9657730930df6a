/*
 * Drives the module manager with three modules registered by this program and with libraries
 * placed in a scratch project folder. The modules write their starts and stops to a shared event
 * list, while a listener records the manager's own load and unload notices, so both orders can be
 * compared. The manager is one object for the whole process, so each test unloads the modules it
 * loaded and removes its listener.
 */
#include "Modules/ModuleManager.h"

#include "Containers/UnrealString.h"
#include "Helpers/FileTestUtils.h"
#include "Helpers/ProcessTestUtils.h"
#include "Logging/LogCapture.h"
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace ModuleManagerTests
{
	// Shared by the modules and the test body; a test that compares it has to reset it first.
	TArray<FString> GEvents;

	class FFirstModule : public IModuleInterface
	{
	public:
		void StartupModule() override
		{
			++Starts;
			GEvents.Add(TEXT("First start"));
		}
		void ShutdownModule() override { GEvents.Add(TEXT("First stop")); }
		// Static, so the count carries on when the module is unloaded and loaded again, which a
		// member of the module object might not.
		static inline int32 Starts = 0;
		int32 Value = 11;
	};

	class FSecondModule : public IModuleInterface
	{
	public:
		void StartupModule() override
		{
			// Seen as loaded while it starts.
			GEvents.Add(FModuleManager::Get().IsModuleLoaded(TEXT("ModuleManagerTestSecond")) ? TEXT("Second start (loaded)") : TEXT("Second start"));
		}
		void ShutdownModule() override { GEvents.Add(TEXT("Second stop")); }
	};

	class FPinnedModule : public IModuleInterface
	{
	public:
		// Refusing automatic shutdown makes UnloadModulesAtShutdown pass this module over; an
		// explicit UnloadModule still unloads it.
		bool SupportsAutomaticShutdown() override { return false; }
	};
}

using namespace ModuleManagerTests;

// Registers each class under a name at program start, which makes it known to ModuleExists and
// FindModules before anything is loaded. FindModules is expected to list them in the order of
// these lines.
IMPLEMENT_MODULE(FFirstModule, ModuleManagerTestFirst)
IMPLEMENT_MODULE(FSecondModule, ModuleManagerTestSecond)
IMPLEMENT_MODULE(FPinnedModule, ModuleManagerTestPinned)

TEST(ModuleManager, ExistsFindAndLoad)
{
	FModuleManager& Manager = FModuleManager::Get();
	EXPECT_TRUE(Manager.ModuleExists(TEXT("ModuleManagerTestFirst")));
	EXPECT_TRUE(Manager.ModuleExists(TEXT("modulemanagertestfirst")));
	EXPECT_TRUE(Manager.ModuleExists(TEXT("Core")));
	EXPECT_FALSE(Manager.ModuleExists(TEXT("ModuleManagerTestMissing")));

	struct FCase
	{
		const char* Name;
		const TCHAR* Pattern;
		TArray<FName> Expected;
	};
	// A pattern has to cover the whole name, ignoring case: "?" stands for one character and "*"
	// for a run of them. The last row has no wildcard, so it finds nothing although three names
	// begin with it.
	const FCase Cases[] = {
		{"prefix", TEXT("ModuleManagerTest*"), {FName(TEXT("ModuleManagerTestFirst")), FName(TEXT("ModuleManagerTestSecond")), FName(TEXT("ModuleManagerTestPinned"))}},
		{"question mark and case", TEXT("modulemanagertest?econd"), {FName(TEXT("ModuleManagerTestSecond"))}},
		{"inner star", TEXT("Module*Pinned"), {FName(TEXT("ModuleManagerTestPinned"))}},
		{"no match", TEXT("ModuleManagerTest"), {}},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FName> Found;
		Manager.FindModules(Case.Pattern, Found);
		EXPECT_EQ(Found, Case.Expected) << Case.Name;
	}
	TArray<FName> All;
	Manager.FindModules(TEXT("*"), All);
	EXPECT_EQ(All.Num(), Manager.GetModuleCount());

	// LoadModule reports a missing module with null and a log message, whereas LoadModuleChecked,
	// which promises a reference, ends in a fatal error. The fatal capture lets the test carry on
	// after it.
	FScopedLogCapture Capture;
	EXPECT_EQ(Manager.LoadModule(TEXT("ModuleManagerTestMissing")), nullptr);
	EXPECT_TRUE(Capture.ContainsMessage(TEXT("ModuleManager: Unable to load module 'ModuleManagerTestMissing' because the module does not exist.")));
	FFatalErrorInfo Info;
	EXPECT_TRUE(FScopedFatalCapture::Run([] { FModuleManager::LoadModuleChecked<IModuleInterface>(TEXT("ModuleManagerTestMissing")); }, Info));
}

TEST(ModuleManager, StartupAndShutdownOrderAndRestart)
{
	// Clears what an earlier run in the same process left behind, so the exact comparisons below
	// hold when the test is repeated.
	GEvents.Reset();
	FFirstModule::Starts = 0;
	TArray<FString> Changes;
	const FDelegateHandle Handle = FModuleManager::Get().OnModulesChanged().AddLambda([&Changes](FName Name, EModuleChangeReason Reason)
		{ Changes.Add(Name.ToString() + (Reason == EModuleChangeReason::ModuleLoaded ? TEXT(" loaded") : TEXT(" unloaded"))); });

	FFirstModule& First = FModuleManager::LoadModuleChecked<FFirstModule>(TEXT("ModuleManagerTestFirst"));
	EXPECT_EQ(First.Value, 11);
	// Loading a module that is already loaded returns the same object and does not start it again;
	// GEvents below has a single "First start".
	EXPECT_EQ(FModuleManager::LoadModulePtr<FFirstModule>(TEXT("ModuleManagerTestFirst")), &First);
	EXPECT_NE(FModuleManager::LoadModulePtr<FSecondModule>(TEXT("ModuleManagerTestSecond")), nullptr);
	EXPECT_NE(FModuleManager::Get().LoadModule(TEXT("ModuleManagerTestPinned")), nullptr);
	EXPECT_EQ(FModuleManager::GetModulePtr<FFirstModule>(TEXT("ModuleManagerTestFirst")), &First);

	// Stops modules in the reverse of their load order, so Second stops before First and a module
	// can still use those loaded before it.
	FModuleManager::Get().UnloadModulesAtShutdown();
	EXPECT_FALSE(FModuleManager::Get().IsModuleLoaded(TEXT("ModuleManagerTestFirst")));
	EXPECT_TRUE(FModuleManager::Get().IsModuleLoaded(TEXT("ModuleManagerTestPinned")));
	EXPECT_EQ(GEvents, TArray<FString>({TEXT("First start"), TEXT("Second start (loaded)"), TEXT("Second stop"), TEXT("First stop")}));

	// A module starts again after it stopped.
	EXPECT_NE(FModuleManager::Get().LoadModule(TEXT("ModuleManagerTestFirst")), nullptr);
	// One start from the first load and one from the reload, counted since the reset above.
	EXPECT_EQ(FFirstModule::Starts, 2);
	EXPECT_TRUE(FModuleManager::Get().UnloadModule(TEXT("ModuleManagerTestFirst")));
	// The module is already unloaded, so there is nothing to do and the result is false; no notice
	// is sent for it, as the list of changes shows.
	EXPECT_FALSE(FModuleManager::Get().UnloadModule(TEXT("ModuleManagerTestFirst")));
	EXPECT_TRUE(FModuleManager::Get().UnloadModule(TEXT("ModuleManagerTestPinned")));
	EXPECT_EQ(FModuleManager::Get().GetModule(TEXT("ModuleManagerTestFirst")), nullptr);

	// The listener writes to the local Changes array, so it must be gone before the array is
	// destroyed.
	FModuleManager::Get().OnModulesChanged().Remove(Handle);
	// The pinned module logs no event of its own, so this list is where its load and its late,
	// explicit unload are seen. Repeated loads and the failed unload leave no entry.
	EXPECT_EQ(Changes, TArray<FString>({TEXT("ModuleManagerTestFirst loaded"), TEXT("ModuleManagerTestSecond loaded"), TEXT("ModuleManagerTestPinned loaded"),
		TEXT("ModuleManagerTestSecond unloaded"), TEXT("ModuleManagerTestFirst unloaded"), TEXT("ModuleManagerTestFirst loaded"),
		TEXT("ModuleManagerTestFirst unloaded"), TEXT("ModuleManagerTestPinned unloaded")}));
}

// A module no library of the program registered loads from the project's own library in
// "Binaries/Win64/" and closes with it; a library that does not load leaves the module missing, with
// the loader's reason in the log, and a name that is no identifier is never looked up as a file.
TEST(ModuleManager, LoadsAProjectsOwnModuleLibrary)
{
	namespace fs = std::filesystem;
	ProcessTestUtils::FScratchFolder Scratch;
	const fs::path Binaries = fs::path(Scratch.Path) / "Binaries" / "Win64";
	fs::create_directories(Binaries);
	// Declared before the project folder is changed, so that the override ends with this scope and
	// later tests do not look in the scratch folder.
	FScopedPathOverrides Paths;
	FPaths::SetProjectDir(CoreFileTests::F(Scratch.Path) + TEXT("/"));
	FModuleManager& Manager = FModuleManager::Get();

	CoreFileTests::WriteAll(Binaries / "libCoreProjectModuleBroken.so", "not a library");
	// This is the file the name "." would lead to: "lib", then ".", then ".so". If the name were
	// not turned down first, loading it would add a second refusal to the log.
	CoreFileTests::WriteAll(Binaries / "lib...so", "not a library");
	FScopedLogCapture Capture;
	EXPECT_EQ(Manager.LoadModule(TEXT("CoreProjectModuleBroken")), nullptr);
	const FString Refusal = TEXT("ModuleManager: Unable to load the library of module 'CoreProjectModuleBroken' (") + CoreFileTests::F(Scratch.Path)
		+ TEXT("/Binaries/Win64/libCoreProjectModuleBroken.so): ");
	// Filters the captured log anew on each call, so the count covers everything since Capture was
	// created.
	const auto Refusals = [&Capture]() {
		return Capture.GetMessages().FilterByPredicate([](const FString& Message) { return Message.Contains(TEXT("Unable to load the library")); });
	};
	// An assertion rather than an expectation, because the next line reads element 0.
	ASSERT_EQ(Refusals().Num(), 1);
	// The longer length shows that some text follows the fixed part; its wording belongs to the
	// system's loader, so it is not compared.
	EXPECT_TRUE(Refusals()[0].StartsWith(Refusal) && Refusals()[0].Len() > Refusal.Len()) << "the refusal gives the loader's reason";
	EXPECT_FALSE(Manager.ModuleExists(TEXT("CoreProjectModuleBroken")));
	EXPECT_EQ(Manager.LoadModule(TEXT(".")), nullptr);
	EXPECT_EQ(Refusals().Num(), 1) << "a name that is no identifier names no file";

	EXPECT_FALSE(Manager.ModuleExists(TEXT("CoreProjectModuleTest")));
	EXPECT_EQ(Manager.LoadModule(TEXT("CoreProjectModuleTest")), nullptr) << "no library of it in the project yet";
	// The copy is made after a failed load of the same name, so this also shows that the manager
	// looks at the folder again and does not remember the failure.
	fs::copy_file(CORE_PROJECT_MODULE_TEST_LIBRARY, Binaries / "libCoreProjectModuleTest.so");
	EXPECT_NE(Manager.LoadModule(TEXT("CoreProjectModuleTest")), nullptr);
	EXPECT_TRUE(Manager.IsModuleLoaded(TEXT("CoreProjectModuleTest")));
	EXPECT_TRUE(Manager.UnloadModule(TEXT("CoreProjectModuleTest")));
	EXPECT_FALSE(Manager.ModuleExists(TEXT("CoreProjectModuleTest"))) << "its library closed with it";
}
