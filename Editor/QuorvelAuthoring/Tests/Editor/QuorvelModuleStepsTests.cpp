#include "Editor/QuorvelModuleSteps.h"

#include <gtest/gtest.h>

// The runner walks the table in order: a step whose condition fails is neither run nor told, and a
// step that answers false ends the sequence after it.
TEST(QuorvelModuleSteps, RunsInOrderPassesOverUnmetStepsAndStopsAtAFalseOne)
{
	struct FCase
	{
		const char* Name;
		bool bSecondWanted;
		bool bSecondContinues;
		const TCHAR* Told;
		const TCHAR* Ran;
		bool bCompleted;
	};
	const FCase Cases[] = {
		{"all run", true, true, TEXT("first second third"), TEXT("first second third"), true},
		{"unmet step passed over", false, true, TEXT("first third"), TEXT("first third"), true},
		{"false step ends the sequence", true, false, TEXT("first second"), TEXT("first second"), false},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> Told;
		TArray<FString> Ran;
		FQuorvelModuleStepRunner Runner(TEXT("Test"));
		Runner.SetObserverForTests([&Told](const TCHAR* Step) { Told.Add(Step); });
		const auto Step = [&Ran](const TCHAR* Name, bool bContinue) {
			return [&Ran, Name, bContinue]() {
				Ran.Add(Name);
				return bContinue;
			};
		};
		const TArray<FQuorvelModuleStep> Steps = {
			{TEXT("first"), nullptr, Step(TEXT("first"), true)},
			{TEXT("second"), [&Case] { return Case.bSecondWanted; }, Step(TEXT("second"), Case.bSecondContinues)},
			{TEXT("third"), nullptr, Step(TEXT("third"), true)},
		};
		EXPECT_EQ(Runner.Run(Steps), Case.bCompleted) << Case.Name;
		EXPECT_EQ(FString::Join(Told, TEXT(" ")), Case.Told) << Case.Name;
		EXPECT_EQ(FString::Join(Ran, TEXT(" ")), Case.Ran) << Case.Name;
	}
}
