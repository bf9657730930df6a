/*
 * Runs the catalog commandlet inside the test process and checks its exit code together with the
 * lines it logs: 2 for arguments it cannot use, 1 for a run that is refused. The fixture listens
 * to the log only while Main executes and keeps the lines for the test to compare. The
 * process-wide command line is an input as well, so the fixture saves it before a test and puts it
 * back afterwards.
 */
#include "QuorvelCommandlets.h"
#include "Compiler/Catalog/QuorvelCatalogWriter.h"
#include "QuorvelProtectionFixture.h"

#include "Misc/CommandLine.h"
#include "Misc/OutputDevice.h"
#include "Misc/OutputDeviceRedirector.h"

namespace
{
	// The lines the Mod log category receives while it lives, with their verbosity.
	class FQuorvelLogLines : public FOutputDevice
	{
	public:
		FQuorvelLogLines() { GLog->AddOutputDevice(this); }
		~FQuorvelLogLines() override { GLog->RemoveOutputDevice(this); }

		void Serialize(const TCHAR* Message, ELogVerbosity::Type Verbosity, const FName& Category) override
		{
			if (Category == FName(TEXT("LogQuorvel")))
			{
				// Verbosities other than Error are all written as Display, a warning included.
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
			// Replaced, not appended, so a test with several runs compares each run's own output.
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
	// The third set names the Mod under a longer switch, which must not pass for -Mod.
	for (const TCHAR* Params : {TEXT("-Out=/tmp/x"), TEXT("-Mod=QV_Hello"), TEXT("-QuorvelSelectedMod=QV_Hello -Out=/tmp/x")})
	{
		EXPECT_EQ(Run(Params), 2) << ToDisplay(Params);
		EXPECT_EQ(Lines, TArray<FString>{Usage}) << ToDisplay(Params);
	}
}

// The writer's refusal is the one error line and exit 1.
TEST_F(QuorvelCommandletsTest, CatalogReportsTheWritersText)
{
	FCommandLine::Set(TEXT(""));
	EXPECT_EQ(Run(TEXT("-Mod=QV_Hello -Out=/tmp/quorvel-unused")), 1);
	EXPECT_EQ(Lines, TArray<FString>{FString(TEXT("Error: ")) + QuorvelCatalogWriterTexts::ProjectNotSelected});
}

TEST_F(QuorvelCommandletsTest, SdkCompatibilityNeedsTheProjectOnTheCommandLine)
{
	FCommandLine::Set(TEXT(""));
	EXPECT_EQ(Run(TEXT("-SDKCompatibility")), 2);
	EXPECT_TRUE(Lines.IsEmpty());
	// The parameters stay the same; only the process command line changes, and the exit code moves
	// from 2 to 1.
	FCommandLine::Set(*Workspace.LauncherArguments());
	EXPECT_EQ(Run(TEXT("-SDKCompatibility")), 1);
	EXPECT_EQ(Lines, TArray<FString>{FString(TEXT("Display: SDK compatibility: ")) + QuorvelCommandletTexts::SdkCompatibilityUnavailable});
}
