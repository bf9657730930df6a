/*
 * Runs a table of Mod and SDK engine versions through IsEngineVersionAccepted and compares the
 * verdicts.
 */
#include "Editor/QuorvelStartupChecks.h"

#include <gtest/gtest.h>

TEST(QuorvelStartupChecks, EngineVersionRuleFollowsTheSdk)
{
	const struct
	{
		const TCHAR* Mod;
		const TCHAR* Sdk;
		bool bCompatibility;
		bool bExpected;
	} Cases[] = {{TEXT("5.0.2"), TEXT("5.0.3"), false, true}, {TEXT("5.0.3"), TEXT("5.0.3"), false, true}, {TEXT("5.0.4"), TEXT("5.0.3"), false, false},
		{TEXT("5.1.0"), TEXT("5.0.3"), false, false}, {TEXT("4.27.2"), TEXT("5.0.3"), true, false}, {TEXT("5.0.3"), TEXT("5.1.0"), false, false},
		{TEXT("5.0.3"), TEXT("5.1.0"), true, true}, {TEXT("five"), TEXT("5.0.3"), false, false}};
	// 5.0.4 on 5.0.3 fails for its newer patch. 5.0.3 on 5.1.0 needs the compatibility flag, which
	// does not help 4.27.2 on 5.0.3.
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(QuorvelStartupChecks::IsEngineVersionAccepted(Case.Mod, Case.Sdk, Case.bCompatibility), Case.bExpected)
			<< TCHAR_TO_UTF8(Case.Mod) << " on " << TCHAR_TO_UTF8(Case.Sdk) << (Case.bCompatibility ? " with SDKCompatibility" : "");
	}
}
