/*
 * Checks how FQuorvelModRegistry saves and loads the player's choices and in which order it lists
 * installed packages. The registries are filled by hand through their public containers, so
 * neither real packages nor a subsystem take part. The settings test hands one path through a
 * chain of fresh registries, and its later steps depend on the file the earlier ones left behind.
 */
#include "QuorvelSubsystem.h"

#include "Lifecycle/QuorvelUserSettings.h"
#include "QuorvelTestSupport.h"

#include "HAL/FileManager.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The registry on its own: its settings file and the order of the installed list.

namespace
{
	FQuorvelInfo Info(const TCHAR* Id, bool bEnabled, const FGuid& Guid = FGuid())
	{
		FQuorvelInfo Result;
		Result.Id = Id;
		Result.bEnabled = bEnabled;
		Result.Guid = Guid;
		return Result;
	}

	// The map key and Info.Id get the same text, so a lookup by key and the listed id agree.
	void AddRecord(FQuorvelModRegistry& Registry, const TCHAR* Id, bool bEnabled, const FGuid& Guid = FGuid())
	{
		Registry.Records.Add(Id).Info = Info(Id, bEnabled, Guid);
	}

	std::vector<std::string> Ids(const TArray<FQuorvelInfo>& List)
	{
		std::vector<std::string> Result;
		for (const FQuorvelInfo& Item : List)
		{
			Result.push_back(ToUtf8(Item.Id));
		}
		return Result;
	}

	void WriteText(const FString& Path, const std::string& Text)
	{
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
		WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
	}
}

TEST(QuorvelModRegistry, SettingsRoundTripAndARefusedFileGoesAside)
{
	FScopedTempDir Temp;
	const FString Path = Temp.Path() / TEXT("Quorvel/UserSettings.json");

	FQuorvelModRegistry Empty;
	// A marker text tells an untouched Error apart from one that was cleared.
	FString Error = TEXT("earlier");
	EXPECT_TRUE(Empty.LoadSettings(Path, Error)) << "no file yet: no choices";
	EXPECT_EQ(ToUtf8(Error), "earlier") << "success leaves the caller's text";

	FQuorvelModRegistry Written;
	Written.DisabledModIds.Add(TEXT("mod.d"));
	Written.EnabledModIds.Add(TEXT("mod.e"));
	Written.PendingRemovalModIds.Add(TEXT("mod.r"));
	// Not in alphabetical order, so a writer or reader that sorted the list would fail the
	// comparison below.
	Written.UserOrder = {TEXT("mod.z"), TEXT("mod.a")};
	Written.SelectedVariants.Add(TEXT("mod.v"), true);
	ASSERT_TRUE(Written.SaveSettings(Path, Error)) << ToUtf8(Error);

	FQuorvelModRegistry Read;
	ASSERT_TRUE(Read.LoadSettings(Path, Error)) << ToUtf8(Error);
	EXPECT_TRUE(Read.DisabledModIds.Contains(TEXT("mod.d")));
	EXPECT_TRUE(Read.EnabledModIds.Contains(TEXT("mod.e")));
	EXPECT_TRUE(Read.PendingRemovalModIds.Contains(TEXT("mod.r")));
	EXPECT_EQ(Read.UserOrder, (TArray<FString>{TEXT("mod.z"), TEXT("mod.a")}));
	ASSERT_NE(Read.SelectedVariants.Find(TEXT("mod.v")), nullptr);
	EXPECT_TRUE(*Read.SelectedVariants.Find(TEXT("mod.v")));

	// A file the reader refuses is kept under another name by the next save, which then writes.
	const std::string Refused = R"({"disabled": "mod.d"})";
	// The text is well-formed JSON, so it is refused for its content and not for its syntax.
	WriteText(Path, Refused);
	FQuorvelModRegistry Refusing;
	EXPECT_FALSE(Refusing.LoadSettings(Path, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(QuorvelUserSettingsMessages::Invalid));
	EXPECT_TRUE(Refusing.bSettingsFileRefused);
	Refusing.UserOrder = {TEXT("mod.n")};
	// The registry that failed to load does the saving, since the refusal is marked on that
	// object.
	ASSERT_TRUE(Refusing.SaveSettings(Path, Error)) << ToUtf8(Error);
	const std::vector<uint8> Aside = ReadBytes(Temp.Path() / TEXT("Quorvel/UserSettings.refused.json"));
	EXPECT_EQ(std::string(Aside.begin(), Aside.end()), Refused);
	FQuorvelModRegistry Again;
	ASSERT_TRUE(Again.LoadSettings(Path, Error)) << ToUtf8(Error);
	EXPECT_EQ(Again.UserOrder, TArray<FString>{TEXT("mod.n")});

	// Too many choices to write: refused, and the previous file stays.
	FQuorvelModRegistry TooMany;
	// Index runs from 0 up to and including the limit, which gives MaxIdsPerList + 1 distinct ids,
	// the smallest count that is too many.
	for (int32 Index = 0; Index <= QuorvelUserSettingsLimits::MaxIdsPerList; ++Index)
	{
		TooMany.DisabledModIds.Add(FString::Printf(TEXT("mod.%d"), Index));
	}
	EXPECT_FALSE(TooMany.SaveSettings(Path, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(QuorvelUserSettingsMessages::TooManyChoices));
	FQuorvelModRegistry Kept;
	ASSERT_TRUE(Kept.LoadSettings(Path, Error));
	EXPECT_EQ(Kept.UserOrder, TArray<FString>{TEXT("mod.n")});
}

TEST(QuorvelModRegistry, InstalledListsThePlayersOrderFirstThenIdsIgnoringCase)
{
	FQuorvelModRegistry Registry;
	const FGuid Shared(1, 2, 3, 4);
	AddRecord(Registry, TEXT("mod.c"), true, Shared);
	AddRecord(Registry, TEXT("mod.B"), false, Shared);
	AddRecord(Registry, TEXT("mod.a"), true);
	AddRecord(Registry, TEXT("mod.late"), true, Shared);
	Registry.RejectedPackages.Add(Info(TEXT("mod.aa"), false));
	// MOD.LATE matches mod.late without case and mod.gone has no record, so two ids lead the list.
	// The remaining mod.a, mod.aa and mod.B sort without case; by character code mod.B would come
	// before mod.a. The rejected mod.aa is listed too.
	Registry.UserOrder = {TEXT("MOD.LATE"), TEXT("mod.c"), TEXT("mod.gone")};

	EXPECT_EQ(Ids(Registry.Installed()), (std::vector<std::string>{"mod.late", "mod.c", "mod.a", "mod.aa", "mod.B"}));
	// The first enabled package with the GUID in that order; a disabled one never counts.
	EXPECT_EQ(ToUtf8(Registry.FindEnabledModId(Shared)), "mod.late");
	// The packages with the Shared GUID are listed as mod.late, mod.c, mod.B. Disabling mod.late
	// moves the answer to mod.c, and disabling that as well leaves none, because mod.B was
	// disabled from the start.
	Registry.Records[TEXT("mod.late")].Info.bEnabled = false;
	EXPECT_EQ(ToUtf8(Registry.FindEnabledModId(Shared)), "mod.c");
	Registry.Records[TEXT("mod.c")].Info.bEnabled = false;
	EXPECT_EQ(ToUtf8(Registry.FindEnabledModId(Shared)), "");
}
