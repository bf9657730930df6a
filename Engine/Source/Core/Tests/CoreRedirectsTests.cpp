/*
 * Checks that redirects written as text in the [CoreRedirects] section of an ini file are read,
 * counted and then applied to old names. The fixture gives each test its own folder, points the
 * config system at it and clears the redirect table before and after. A test writes Engine.ini,
 * loads it through GConfig, passes it to ReadRedirectsFromIni and only then asks for counts or
 * names. That order matters, because lookups see just what the last read put into the shared
 * table.
 */
#include "UObject/CoreRedirects.h"

#include "Logging/LogCapture.h"
#include "Containers/StringConv.h"
#include "Misc/ConfigCacheIni.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
	class CoreRedirectsTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// The redirect table is static state that outlives a test, so entries left by another
			// test would change the counts and lookups here.
			FCoreRedirects::Reset();
			// The running test's name is part of the folder name, so tests in this fixture don't
			// share an Engine.ini.
			Dir = std::filesystem::path(testing::TempDir()) / ("CoreRedirects_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
			std::filesystem::remove_all(Dir);
			std::filesystem::create_directories(Dir);
			FConfigCacheIni::InitializeConfigSystem(FString(Dir.string().c_str()));
		}
		void TearDown() override
		{
			FCoreRedirects::Reset();
			std::filesystem::remove_all(Dir);
		}

		void WriteEngineIni(const std::string& Text) const
		{
			// Binary mode keeps "\n" as a single byte on Windows too. Opening the file drops the
			// text of the previous case, and the stream closes on return, so the file is complete
			// before LoadFile reads it.
			std::ofstream Stream(Dir / "Engine.ini", std::ios::binary);
			Stream << Text;
		}

		std::filesystem::path Dir;
	};
}

TEST_F(CoreRedirectsTest, ReadsTheSectionAndCountsValidEntries)
{
	struct FCase
	{
		const char* Name;
		std::string Ini;
		// Compared both with the number the read returns and with the size of the table
		// afterwards.
		int32 Expected;
	};
	const FCase Cases[] = {
		{"no section", "[Other]\nA=1\n", 0},
		{"empty section", "[CoreRedirects]\n", 0},
		{"every kind",
			"[CoreRedirects]\n"
			"+ClassRedirects=(OldName=\"/Script/OldModule.OldActor\",NewName=\"/Script/NewModule.NewActor\")\n"
			"+StructRedirects=(OldName=\"OldRow\",NewName=\"/Script/NewModule.NewRow\")\n"
			"+EnumRedirects=(OldName=\"EOld\",NewName=\"ENew\",ValueChanges=((\"EOld::A\",\"ENew::A\")))\n"
			"+PropertyRedirects=(OldName=\"NewActor.OldSpeed\",NewName=\"Speed\")\n"
			"+FunctionRedirects=(OldName=\"NewActor.OldFire\",NewName=\"NewActor.Fire\")\n"
			"+PackageRedirects=(OldName=\"/Game/Old\",NewName=\"/Game/New\")\n",
			6},
		{"entries without both names are skipped",
			"[CoreRedirects]\n"
			"+ClassRedirects=(OldName=\"A\")\n"
			"+ClassRedirects=(NewName=\"B\")\n"
			"+ClassRedirects=not a struct\n"
			"+ClassRedirects=(OldName=\"C\",NewName=\"D\")\n",
			1},
	};
	for (const FCase& Case : Cases)
	{
		// Without this the table would still hold the previous case's entries, and GetNumRedirects
		// would no longer match a count meant for one case alone.
		FCoreRedirects::Reset();
		WriteEngineIni(Case.Ini);
		ASSERT_TRUE(GConfig->LoadFile(GEngineIni)) << Case.Name;
		FScopedLogCapture Capture;
		EXPECT_EQ(FCoreRedirects::ReadRedirectsFromIni(GEngineIni), Case.Expected) << Case.Name;
		EXPECT_EQ(FCoreRedirects::GetNumRedirects(), Case.Expected) << Case.Name;
	}
}

TEST_F(CoreRedirectsTest, LookupsFollowKindAndParts)
{
	WriteEngineIni(
		"[CoreRedirects]\n"
		"+ClassRedirects=(OldName=\"/Script/OldModule.OldActor\",NewName=\"/Script/NewModule.NewActor\")\n"
		"+ClassRedirects=(OldName=\"LegacyPawn\",NewName=\"Pawn\")\n"
		"+PropertyRedirects=(OldName=\"NewActor.OldSpeed\",NewName=\"Speed\")\n"
		"+PackageRedirects=(OldName=\"/Game/Old\",NewName=\"/Game/New\")\n");
	ASSERT_TRUE(GConfig->LoadFile(GEngineIni));
	ASSERT_EQ(FCoreRedirects::ReadRedirectsFromIni(GEngineIni), 4);

	struct FCase
	{
		const char* Name;
		ECoreRedirectFlags Type;
		const TCHAR* Old;
		const TCHAR* Expected;
	};
	// An old name written without a package matches in any package and replaces just the name:
	// LegacyPawn turns /Script/Engine.LegacyPawn into /Script/Engine.Pawn. An old name with a
	// package must match in full, so /Script/Other.OldActor comes back unchanged.
	const FCase Cases[] = {
		{"full class path", ECoreRedirectFlags::Type_Class, TEXT("/Script/OldModule.OldActor"), TEXT("/Script/NewModule.NewActor")},
		{"name only keeps the package", ECoreRedirectFlags::Type_Class, TEXT("/Script/Engine.LegacyPawn"), TEXT("/Script/Engine.Pawn")},
		{"case is ignored", ECoreRedirectFlags::Type_Class, TEXT("/script/oldmodule.oldactor"), TEXT("/Script/NewModule.NewActor")},
		{"other package does not match", ECoreRedirectFlags::Type_Class, TEXT("/Script/Other.OldActor"), TEXT("/Script/Other.OldActor")},
		{"class redirect is not a struct redirect", ECoreRedirectFlags::Type_Struct, TEXT("/Script/OldModule.OldActor"), TEXT("/Script/OldModule.OldActor")},
		{"property keeps its outer", ECoreRedirectFlags::Type_Property, TEXT("NewActor.OldSpeed"), TEXT("NewActor.Speed")},
		{"package", ECoreRedirectFlags::Type_Package, TEXT("/Game/Old"), TEXT("/Game/New")},
		{"nested object path", ECoreRedirectFlags::Type_Object, TEXT("/Game/Map.Map:PersistentLevel.Door"), TEXT("/Game/Map.Map:PersistentLevel.Door")},
	};
	for (const FCase& Case : Cases)
	{
		const FCoreRedirectObjectName Result = FCoreRedirects::GetRedirectedName(Case.Type, FCoreRedirectObjectName(FString(Case.Old)));
		// Lookup ignores case, but the result must carry the exact spelling of the new name, hence
		// the case-sensitive comparison.
		EXPECT_TRUE(Result.ToString().Equals(Case.Expected, ESearchCase::CaseSensitive)) << Case.Name << ": " << TCHAR_TO_UTF8(*Result.ToString());
	}
	EXPECT_TRUE(FCoreRedirects::IsRedirected(ECoreRedirectFlags::Type_Class, FCoreRedirectObjectName(FString(TEXT("LegacyPawn")))));
	// A redirect works in one direction: the new name Pawn is not itself an old name.
	EXPECT_FALSE(FCoreRedirects::IsRedirected(ECoreRedirectFlags::Type_Class, FCoreRedirectObjectName(FString(TEXT("Pawn")))));
}
