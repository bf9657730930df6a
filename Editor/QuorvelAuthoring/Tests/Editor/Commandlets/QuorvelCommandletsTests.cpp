/*
 * Runs the editor commandlets' Main inside the test process and checks the exit code, the lines
 * logged and, where it matters, the files left behind. A run hooks an output device into GLog for
 * just the length of Main and copies the filtered lines into the fixture, where the test compares
 * them whole. In these runs 2 stands for missing arguments or a missing project, 1 for a refusal
 * by the work itself and 0 for success. Part of the input comes from the process-wide command
 * line, so the base fixture saves it in SetUp and puts it back in TearDown.
 */
#include "QuorvelCommandlets.h"
#include "Compiler/Catalog/QuorvelCatalogWriter.h"
#include "Editor/Commandlets/QuorvelNameBaking.h"
#include "Compiler/QuorvelLifecycle.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelTypes.h"

#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"

#include "Misc/CommandLine.h"
#include "Misc/OutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"

namespace
{
	// The lines the Mod log category receives while it lives, with their verbosity.
	class FQuorvelLogLines : public FOutputDevice
	{
	public:
		// GLog keeps a raw pointer to the device, so the destructor has to unregister it; a line
		// logged before or after the object's life never reaches Lines.
		FQuorvelLogLines() { GLog->AddOutputDevice(this); }
		~FQuorvelLogLines() override { GLog->RemoveOutputDevice(this); }

		void Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			if (Category == FName(TEXT("LogQuorvel")))
			{
				// Whatever isn't exactly Error gets the Display label, so a Warning can't be told
				// from a Display line in the comparisons.
				Lines.Add(FString::Printf(TEXT("%s: %s"), Verbosity == ELogVerbosity::Error ? TEXT("Error") : TEXT("Display"), Message));
			}
		}

		TArray<FString> Lines;
	};

	class QuorvelCommandletsTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			// Copied into an FString because Get returns the engine's own buffer, which a later
			// FCommandLine::Set overwrites.
			PreviousCommandLine = FCommandLine::Get();
		}
		void TearDown() override
		{
			FCommandLine::Set(*PreviousCommandLine);
			FQuorvelProtectionFixture::TearDown();
		}

		int32 Run(const FString& Params)
		{
			FQuorvelLogLines Log;
			const int32 Exit = NewObject<UQuorvelCatalogCommandlet>()->Main(Params);
			// Replaced and not appended, so after each call Lines holds that run's output alone;
			// the copy is needed because Log dies on return.
			Lines = Log.Lines;
			return Exit;
		}

		TArray<FString> Lines;
		FString PreviousCommandLine;
	};
}

TEST_F(QuorvelCommandletsTest, CatalogRunsAreEditorOnly)
{
	const UQuorvelCatalogCommandlet* Commandlet = GetDefault<UQuorvelCatalogCommandlet>();
	EXPECT_FALSE(Commandlet->IsServer);
	EXPECT_FALSE(Commandlet->IsClient);
	EXPECT_TRUE(Commandlet->IsEditor);
	EXPECT_TRUE(Commandlet->LogToConsole);
}

TEST_F(QuorvelCommandletsTest, CatalogNeedsModAndOut)
{
	const FString Usage = FString(TEXT("Error: ")) + QuorvelCommandletTexts::CatalogUsage;
	// The first string has no -Mod= and the second no -Out=. The third has a longer switch that
	// merely ends in Mod=, so a plain substring search would accept it; the expected 2 demands a
	// match on the whole switch.
	for (const TCHAR* Params : {TEXT("-Out=/tmp/x"), TEXT("-Mod=QV_Hello"), TEXT("-QuorvelSelectedMod=QV_Hello -Out=/tmp/x")})
	{
		EXPECT_EQ(Run(Params), 2) << ToDisplay(Params);
		EXPECT_EQ(Lines, TArray<FString>{Usage}) << ToDisplay(Params);
	}
}

// The writer's refusal is the one error line and exit 1.
TEST_F(QuorvelCommandletsTest, CatalogReportsTheWritersText)
{
	// Both arguments are present this time, but the empty command line selects no project, so the
	// refusal comes from the writer and the exit code is 1, not 2.
	FCommandLine::Set(TEXT(""));
	EXPECT_EQ(Run(TEXT("-Mod=QV_Hello -Out=/tmp/quorvel-unused")), 1);
	EXPECT_EQ(Lines, TArray<FString>{FString(TEXT("Error: ")) + QuorvelCatalogWriterTexts::ProjectNotSelected});
}

TEST_F(QuorvelCommandletsTest, SdkCompatibilityNeedsTheProjectAndWritesTheReport)
{
	FCommandLine::Set(TEXT(""));
	EXPECT_EQ(Run(TEXT("-SDKCompatibility")), 2);
	EXPECT_TRUE(Lines.IsEmpty());
	// The same parameters now succeed, because the project is taken from the process command line
	// and not from Params.
	FCommandLine::Set(*Workspace.LauncherArguments());
	EXPECT_EQ(Run(TEXT("-SDKCompatibility")), 0);
	EXPECT_EQ(Lines, TArray<FString>{FString(TEXT("Display: SDK compatibility: ")) + QuorvelCommandletTexts::SdkCompatibilityWritten});
	EXPECT_TRUE(IFileManager::Get().FileExists(*(Workspace.ModDir() / TEXT("Saved/Quorvel/SDKCompatibilityNative.json"))));
	LoseContract();
	EXPECT_EQ(Run(TEXT("-SDKCompatibility -ConvertSource")), 1);
	// The refusal is recorded under the Display label, so the exit code 1 is what marks the run as
	// failed.
	EXPECT_EQ(Lines, TArray<FString>{TEXT("Display: SDK compatibility: QV4522: the selected SDK Contract is unavailable")});
}

namespace
{
	// Every line of the Mod and the engine's general category, as "<category> <verbosity>: <text>".
	class FCommandletLines : public FOutputDevice
	{
	public:
		FCommandletLines() { GLog->AddOutputDevice(this); }
		~FCommandletLines() override { GLog->RemoveOutputDevice(this); }

		void Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			if (Category == FName(TEXT("LogQuorvel")) || Category == FName(TEXT("LogTemp")))
			{
				// The category goes in front because the commandlets report under different ones:
				// the seed run's lines are expected under LogTemp, the name bake's under
				// LogQuorvel.
				Lines.Add(FString::Printf(TEXT("%s %s: %s"), *Category.ToString(), Verbosity == ELogVerbosity::Error ? TEXT("Error") : TEXT("Display"), Message));
			}
		}

		TArray<FString> Lines;
	};

	// The fixture's Mod with its content mounted and its project on the command line; the Contract
	// opens the runtime's entry class to Mod descendants.
	class QuorvelSeedCommandletTest : public QuorvelCommandletsTest
	{
	protected:
		void SetUp() override
		{
			QuorvelCommandletsTest::SetUp();
			ContentDir = Workspace.ModDir() / TEXT("Content/");
			FPackageName::RegisterMountPoint(ModRoot, ContentDir);
			FCommandLine::Set(*Workspace.LauncherArguments());
			// Comes after the base SetUp, since the Contract must exist by now. UObject gets no
			// such entry here, and the refusal test uses it as the parent that isn't open.
			FQuorvelTypeInfo& Entry = Contract->Types.AddDefaulted_GetRef();
			Entry.ClassPath = FSoftClassPath(UQuorvelEntry::StaticClass()->GetPathName());
			Entry.bAllowInheritance = true;
			Entry.bAllowModDescendants = true;
		}
		void TearDown() override
		{
			FPackageName::UnRegisterMountPoint(ModRoot, ContentDir);
			QuorvelCommandletsTest::TearDown();
		}

		// Does what Run does for any commandlet class, but with the two-category device, so the
		// expected lines must start with the category name.
		template <typename T>
		int32 RunCommandlet(const FString& Params)
		{
			FCommandletLines Log;
			const int32 Exit = NewObject<T>()->Main(Params);
			Lines = Log.Lines;
			return Exit;
		}
		int32 Seed(const FString& Package, const FString& Parent)
		{
			return RunCommandlet<UQuorvelAuthorSeedCommandlet>(FString::Printf(TEXT("-CreateModBlueprint=%s -ParentClass=%s"), *Package, *Parent));
		}
		// The path is resolved through the registered mount points, so this works only between
		// SetUp and the unmount in TearDown.
		FString FileOf(const FString& Package) const { return FPackageName::LongPackageNameToFilename(Package, TEXT(".uasset")); }

		FString ContentDir;
	};
}

TEST_F(QuorvelSeedCommandletTest, SeedsTheDefaultEntryWithItsLifecycleEvents)
{
	const FString Package = TEXT("/QV_Hello/__QuorvelInternal/BP_ModEntry");
	const FString Parent = UQuorvelEntry::StaticClass()->GetPathName();
	ASSERT_EQ(Seed(Package, Parent), 0) << ToDisplay(FString::Join(Lines, TEXT("\n")));
	EXPECT_EQ(Lines, TArray<FString>{TEXT("LogTemp Display: ") + FString::Printf(QuorvelCommandletTexts::SeedCreated, *Package, *Parent)});
	EXPECT_TRUE(IFileManager::Get().FileExists(*FileOf(Package)));
	// FindObject looks only in memory, so the checks below are on the Blueprint the run created,
	// not on the file it saved.
	UBlueprint* Entry = FindObject<UBlueprint>(nullptr, *(Package + TEXT(".BP_ModEntry")));
	ASSERT_NE(Entry, nullptr);
	EXPECT_NE(Entry->Status, BS_Error);
	EXPECT_FALSE(QuorvelLifecycle::EnsureLifecycleEvents(Entry)) << "the start and stop events are already there";
	// A file left here would make a later seed of the same package fail, as an existing package
	// file is refused.
	IFileManager::Get().Delete(*FileOf(Package));
}

TEST_F(QuorvelSeedCommandletTest, RefusesWhatTheEditorWouldNotCreate)
{
	const FString Parent = UQuorvelEntry::StaticClass()->GetPathName();
	Workspace.WriteText(FileOf(TEXT("/QV_Hello/BP_Taken")), TEXT("taken"));
	struct FCase
	{
		const char* Name;
		FString Package;
		FString Parent;
		FString CommandLine;
	};
	// Each row spoils one input and keeps the others acceptable, so a row that isn't refused
	// points at one rule.
	const FCase Cases[] = {
		{"outside the Mod's root", TEXT("/QV_Other/BP_Seed"), Parent, Workspace.LauncherArguments()},
		{"a parent not open to Mods", TEXT("/QV_Hello/BP_Seed"), UObject::StaticClass()->GetPathName(), Workspace.LauncherArguments()},
		{"an existing package file", TEXT("/QV_Hello/BP_Taken"), Parent, Workspace.LauncherArguments()},
		{"an invalid package name", TEXT("/QV_Hello/BP.Seed"), Parent, Workspace.LauncherArguments()},
		{"another project file", TEXT("/QV_Hello/BP_Seed"), Parent, FString::Printf(TEXT("-QuorvelProject=\"%s\""), *(Workspace.ModDir() / TEXT("Other.qvelproject")))},
		{"no project", TEXT("/QV_Hello/BP_Seed"), Parent, FString()},
	};
	for (const FCase& Case : Cases)
	{
		FCommandLine::Set(*Case.CommandLine);
		EXPECT_EQ(Seed(Case.Package, Case.Parent), 1) << Case.Name;
		EXPECT_EQ(Lines, TArray<FString>{FString(TEXT("LogTemp Error: ")) + QuorvelCommandletTexts::SeedRefused}) << Case.Name;
	}
	// Three of the rows name this package, so one look after the loop shows that none of them left
	// a file.
	EXPECT_FALSE(IFileManager::Get().FileExists(*FileOf(TEXT("/QV_Hello/BP_Seed"))));
	EXPECT_EQ(RunCommandlet<UQuorvelAuthorSeedCommandlet>(TEXT("-ParentClass=") + Parent), 2);
	EXPECT_TRUE(Lines.IsEmpty());
	IFileManager::Get().Delete(*FileOf(TEXT("/QV_Hello/BP_Taken")));
}

TEST_F(QuorvelSeedCommandletTest, NamesBakeNeedsModAndOutAndReportsItsResult)
{
	for (const TCHAR* Params : {TEXT("-Out=/tmp/x"), TEXT("-Mod=QV_Hello"), TEXT("")})
	{
		EXPECT_EQ(RunCommandlet<UQuorvelNamesBakeCommandlet>(Params), 2) << ToDisplay(Params);
		EXPECT_TRUE(Lines.IsEmpty()) << ToDisplay(Params);
	}
	// With both arguments given the run reaches the bake, which refuses a Mod name that carries no
	// GUID.
	EXPECT_EQ(RunCommandlet<UQuorvelNamesBakeCommandlet>(TEXT("-Mod=QV_Hello -Out=/tmp/quorvel-unused")), 1);
	EXPECT_EQ(Lines, TArray<FString>{FString(TEXT("LogQuorvel Display: Name baking: ")) + QuorvelNameBakingTexts::NotIsolated});
	const UQuorvelNamesBakeCommandlet* Commandlet = GetDefault<UQuorvelNamesBakeCommandlet>();
	EXPECT_TRUE(Commandlet->IsEditor && Commandlet->LogToConsole && !Commandlet->IsServer && !Commandlet->IsClient);
}
