/*
 * Checks how the user's Mod choices travel between the registry and UserSettings.json, through
 * Load, Save and ProcessPendingRemovals. A cache scope comes first in each test body or case and
 * supplies the root under which the file lies; the tests then write raw bytes there or fill the
 * registry, call the settings, and compare registry, LastError, log and file bytes. Load and Save
 * share the same limits, so Save refuses to write what Load would refuse to read for its size. A
 * refused load also affects a later call: the next Save on the same object first moves the refused
 * file aside.
 */
#include "Lifecycle/QuorvelUserSettings.h"
#include "Common/QuorvelCommonMessages.h"
#include "QuorvelCacheFixture.h"
#include "QuorvelSettingsFileFixture.h"
#include "QuorvelTestSupport.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Logging/LogCapture.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
	// Load and Save take no path, so this must name the same file they find for themselves under
	// the scope's root.
	FString SettingsPath(const FQuorvelCacheScope& Scope)
	{
		return Scope.Root() / TEXT("Saved/Quorvel/UserSettings.json");
	}

	void WriteText(const FString& Path, const std::string& Text)
	{
		// Creates the whole folder chain, since a new scope need not contain Saved/Quorvel yet.
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
		// Writes the bytes as given, with no byte order mark or line ending changes, so that the
		// size limit cases are exact to the byte.
		WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
	}

	std::string ReadText(const FString& Path)
	{
		const std::vector<uint8> Bytes = ReadBytes(Path);
		return std::string(Bytes.begin(), Bytes.end());
	}

	// A JSON array of Count distinct valid ids "mod.<n>".
	std::string IdArray(int32 Count)
	{
		std::string Text = "[";
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// Only index 0 goes without a leading comma, so IdArray(2) gives ["mod.0","mod.1"].
			Text += (Index ? ",\"mod." : "\"mod.") + std::to_string(Index) + "\"";
		}
		return Text + "]";
	}

	// Count distinct ids of Length characters each.
	TArray<FString> LongIds(int32 Count, int32 Length)
	{
		TArray<FString> Ids;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const FString Number = FString::FromInt(Index);
			// The four characters of "mod." and the digits are taken off the padding: with Length
			// 8, index 0 gives "mod.xxx0" and index 512 gives "mod.x512". Length must be at least
			// 4 plus the digits of the largest index, or the padding count turns negative.
			Ids.Add(TEXT("mod.") + FString::ChrN(Length - 4 - Number.Len(), TEXT('x')) + Number);
		}
		return Ids;
	}

	// Set order carries no meaning, so ids are sorted by their UTF-8 bytes before comparing.
	// Expected lists must be written in that order too.
	std::vector<std::string> Sorted(const TSet<FString>& Ids)
	{
		std::vector<std::string> Out;
		for (const FString& Id : Ids)
		{
			Out.push_back(ToUtf8(Id));
		}
		std::sort(Out.begin(), Out.end());
		return Out;
	}

	// Unlike Sorted, this keeps the array's order, because for the user's order the sequence is
	// the thing under test.
	std::vector<std::string> Listed(const TArray<FString>& Ids)
	{
		std::vector<std::string> Out;
		for (const FString& Id : Ids)
		{
			Out.push_back(ToUtf8(Id));
		}
		return Out;
	}

	// Pairs are left in the map's iteration order, which for a map that was only added to is the
	// order of insertion. Expected values therefore follow the file or the Add calls, not the
	// alphabet.
	std::vector<std::string> Variants(const TMap<FString, bool>& Map)
	{
		std::vector<std::string> Out;
		for (const TPair<FString, bool>& Pair : Map)
		{
			Out.push_back(ToUtf8(Pair.Key) + (Pair.Value ? "=true" : "=false"));
		}
		return Out;
	}
}

TEST(QuorvelUserSettings, LoadTakesWhatEachMemberAllowsAndKeepsWhatWasThere)
{
	using Ids = std::vector<std::string>;
	// The members are taken in the order disabled, enabled, order, pendingRemoval,
	// selectedVariants, and the first refusal ends the load without undoing earlier members. With
	// 513 ids in "enabled", "mod.a" from "disabled" stays but "mod.o" from "order" never arrives.
	// Only "disabled" is required to be present and an array; the others count as absent when
	// their type is wrong. A bad entry inside a list is dropped without failing the load.
	struct FCase
	{
		const char* Name;
		std::string File;
		bool bLoaded;
		const char* Error;
		// Disabled, Enabled and Removals are compared sorted, Order and SelectedVariants in
		// sequence.
		Ids Disabled;
		Ids Enabled;
		Ids Order;
		Ids Removals;
		Ids SelectedVariants;
	};
	// Every case starts with "mod.keep" disabled: loading adds to the choices and never empties them.
	const FCase Cases[] = {
		{"only an empty disabled list", R"({"disabled": []})", true, "", {"mod.keep"}, {}, {}, {}, {}},
		{"every member", R"({"disabled": ["mod.b", "mod.a"], "enabled": ["mod.c"], "order": ["mod.z", "mod.y"],
			"pendingRemoval": ["mod.r"], "formatVersion": 3, "selectedVariants": {"mod.v": true, "mod.w": false}})",
			true, "", {"mod.a", "mod.b", "mod.keep"}, {"mod.c"}, {"mod.z", "mod.y"}, {"mod.r"}, {"mod.v=true", "mod.w=false"}},
		{"disabled missing", R"({"enabled": ["mod.c"], "order": ["mod.a"]})", false, "QV1401: invalid user settings", {"mod.keep"}, {}, {}, {}, {}},
		{"disabled not an array", R"({"disabled": "mod.a", "enabled": ["mod.c"]})", false, "QV1401: invalid user settings", {"mod.keep"}, {}, {}, {}, {}},
		{"disabled above 512", R"({"disabled": )" + IdArray(513) + "}", false, "QV1401: invalid user settings", {"mod.keep"}, {}, {}, {}, {}},
		{"enabled above 512", R"({"disabled": ["mod.a"], "enabled": )" + IdArray(513) + R"(, "order": ["mod.o"]})", false,
			"QV1401: invalid enabled preferences", {"mod.a", "mod.keep"}, {}, {}, {}, {}},
		{"order above 512", R"({"disabled": ["mod.a"], "enabled": ["mod.c"], "order": )" + IdArray(513) + R"(, "pendingRemoval": ["mod.r"]})",
			false, "QV1401: invalid Mod order", {"mod.a", "mod.keep"}, {"mod.c"}, {}, {}, {}},
		{"pending removals above 512", R"({"disabled": ["mod.a"], "enabled": ["mod.c"], "order": ["mod.o"], "pendingRemoval": )" + IdArray(513)
			+ R"(, "selectedVariants": {"mod.v": true}})", false, "QV1401: invalid pending removals", {"mod.a", "mod.keep"}, {"mod.c"}, {"mod.o"}, {}, {}},
		{"a repeated id in the order", R"({"disabled": [], "order": ["mod.a", "mod.b", "mod.a"]})", true, "", {"mod.keep"}, {}, {"mod.a", "mod.b"}, {}, {}},
		{"members of another type count as absent", R"({"disabled": [], "enabled": {"mod.a": 1}, "order": "mod.b", "pendingRemoval": 3,
			"selectedVariants": ["mod.c"]})", true, "", {"mod.keep"}, {}, {}, {}, {}},
		{"invalid ids are dropped", R"({"disabled": ["", "Mod.upper", "con.mod", "mod..x", 5, null, ["mod.n"], "mod.ok"], "order": ["mod.a", "mod."]})",
			true, "", {"mod.keep", "mod.ok"}, {}, {"mod.a"}, {}, {}},
		{"variants that are not booleans or not ids are ignored", R"({"disabled": [], "selectedVariants": {"mod.a": true, "mod.b": "yes",
			"mod.c": [], "mod.d": null, "mod.e": {}, "Mod.F": true, "mod.g": false, "mod.h": 1, "mod.i": "true", "mod.j": 0, "mod.k": "false"}})", true, "", {"mod.keep"}, {}, {}, {}, {"mod.a=true", "mod.g=false"}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FQuorvelCacheScope Scope;
		WriteText(SettingsPath(Scope), Case.File);
		FQuorvelSettingsFile File;
		// Added before the load, so that each case, refused or not, shows that earlier choices
		// survive.
		File.Registry.DisabledModIds.Add(TEXT("mod.keep"));

		EXPECT_EQ(File.Settings.Load(), Case.bLoaded);
		EXPECT_EQ(ToUtf8(File.LastError), Case.Error);
		EXPECT_EQ(Sorted(File.Registry.DisabledModIds), Case.Disabled);
		EXPECT_EQ(Sorted(File.Registry.EnabledModIds), Case.Enabled);
		EXPECT_EQ(Listed(File.Registry.UserOrder), Case.Order);
		EXPECT_EQ(Sorted(File.Registry.PendingRemovalModIds), Case.Removals);
		EXPECT_EQ(Variants(File.Registry.SelectedVariants), Case.SelectedVariants);
	}
}

TEST(QuorvelUserSettings, LoadHoldsListsAndFileToTheirLimits)
{
	// A file of exactly Size bytes: the lists, then blanks before the closing brace.
	auto Padded = [](const std::string& Body, size_t Size)
	{
		std::string Text = "{" + Body;
		// The 1 leaves room for the closing brace. For Size 65535 the 21-byte body and the opening
		// brace make 22, then 65512 blanks and the brace complete the file. Size must be at least
		// the body plus 2, because the subtraction is unsigned and would wrap.
		Text.append(Size - Text.size() - 1, ' ');
		return Text + "}";
	};
	struct FCase
	{
		const char* Name;
		std::string File;
		bool bLoaded;
		size_t DisabledCount;
		bool bSizeError;
	};
	// Both limits are inclusive: 512 ids and 65536 bytes still load, while one byte more is
	// refused. The id limit holds for each list by itself, so four full lists pass together.
	const FCase Cases[] = {
		{"511 ids", R"({"disabled": )" + IdArray(511) + "}", true, 511, false},
		{"512 ids in every list", R"({"disabled": )" + IdArray(512) + R"(, "enabled": )" + IdArray(512) + R"(, "order": )" + IdArray(512)
			+ R"(, "pendingRemoval": )" + IdArray(512) + "}", true, 512, false},
		{"65535 bytes", Padded(R"("disabled": ["mod.a"])", 65535), true, 1, false},
		{"65536 bytes", Padded(R"("disabled": ["mod.a"])", 65536), true, 1, false},
		{"65537 bytes", Padded(R"("disabled": ["mod.a"])", 65537), false, 0, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FQuorvelCacheScope Scope;
		WriteText(SettingsPath(Scope), Case.File);
		FQuorvelSettingsFile File;

		EXPECT_EQ(File.Settings.Load(), Case.bLoaded);
		// The oversized file has a valid list, yet expects 0 ids: the size is refused before
		// anything reaches the registry.
		EXPECT_EQ(static_cast<size_t>(File.Registry.DisabledModIds.Num()), Case.DisabledCount);
		const FString SizeError = FString(QuorvelCommonMessages::JsonFileSize) + SettingsPath(Scope);
		EXPECT_EQ(ToUtf8(File.LastError), Case.bSizeError ? ToUtf8(SizeError) : std::string());
	}
}

TEST(QuorvelUserSettings, LoadWithoutFileChangesNothingAndBrokenJsonGivesTheReadersText)
{
	FQuorvelCacheScope Scope;
	FQuorvelSettingsFile File;
	// Seeds an error and an order, so that a load without a file can be seen to succeed without
	// clearing either.
	File.LastError = TEXT("QV9999: earlier");
	File.Registry.UserOrder.Add(TEXT("mod.a"));
	EXPECT_TRUE(File.Settings.Load());
	EXPECT_EQ(ToUtf8(File.LastError), "QV9999: earlier");
	EXPECT_EQ(Listed(File.Registry.UserOrder), std::vector<std::string>{"mod.a"});

	// A repeated key makes the whole text invalid to the reader, so not even the first list's
	// "mod.b" may reach the registry.
	WriteText(SettingsPath(Scope), R"({"disabled": ["mod.b"], "disabled": []})");
	EXPECT_FALSE(File.Settings.Load());
	EXPECT_EQ(ToUtf8(File.LastError), ToUtf8(FString(QuorvelCommonMessages::JsonFileInvalid) + SettingsPath(Scope)));
	EXPECT_TRUE(File.Registry.DisabledModIds.IsEmpty());
}

TEST(QuorvelUserSettings, SaveWritesPrettySortedFileThatReadsBack)
{
	FQuorvelCacheScope Scope;
	FScopedLogCapture Log;
	FQuorvelSettingsFile File;
	// Sorted with ASCII letters folded: "_" (0x5F) before "a", an upper-case "B" between "a" and "c",
	// other characters by code unit after all of them.
	for (const TCHAR* Id : {TEXT("mod.c"), TEXT("mod.\u00e9"), TEXT("mod.B"), TEXT("mod._"), TEXT("mod.a")})
	{
		File.Registry.DisabledModIds.Add(Id);
	}
	File.Registry.EnabledModIds.Add(TEXT("mod.y"));
	File.Registry.EnabledModIds.Add(TEXT("mod.x"));
	File.Registry.UserOrder = {TEXT("mod.z"), TEXT("mod.a"), TEXT("mod.m")};
	File.Registry.SelectedVariants.Add(TEXT("mod.s"), true);
	File.Registry.SelectedVariants.Add(TEXT("mod.r"), false);

	ASSERT_TRUE(File.Settings.Save()) << ToDisplay(File.LastError);
	// Compares exact bytes: CRLF line ends, tabs, no newline after the last brace and non-ASCII
	// ids in UTF-8. The two id sets come out sorted, while "order" keeps z, a, m and the variants
	// keep the order they were added in. An empty list is still written, as [].
	EXPECT_EQ(ReadText(SettingsPath(Scope)),
		"{\r\n"
		"\t\"disabled\": [\r\n\t\t\"mod._\",\r\n\t\t\"mod.a\",\r\n\t\t\"mod.B\",\r\n\t\t\"mod.c\",\r\n\t\t\"mod.\xC3\xA9\"\r\n\t],\r\n"
		"\t\"enabled\": [\r\n\t\t\"mod.x\",\r\n\t\t\"mod.y\"\r\n\t],\r\n"
		"\t\"order\": [\r\n\t\t\"mod.z\",\r\n\t\t\"mod.a\",\r\n\t\t\"mod.m\"\r\n\t],\r\n"
		"\t\"pendingRemoval\": [],\r\n"
		"\t\"formatVersion\": 3,\r\n"
		"\t\"selectedVariants\": {\r\n\t\t\"mod.s\": true,\r\n\t\t\"mod.r\": false\r\n\t}\r\n"
		"}");
	const FString SavedLine = FString(TEXT("Saved user settings: ")) + SettingsPath(Scope);
	EXPECT_TRUE(Log.ContainsMessage(SavedLine)) << ToDisplay(SavedLine);

	// Everything a reader accepts comes back; the ids it refuses were never valid.
	FQuorvelSettingsFile Reread;
	// The first save had no removals, so a second one is needed to show that a filled list also
	// comes back.
	File.Registry.PendingRemovalModIds.Add(TEXT("mod.p"));
	ASSERT_TRUE(File.Settings.Save());
	ASSERT_TRUE(Reread.Settings.Load()) << ToDisplay(Reread.LastError);
	// Five ids were saved and three return: "mod.B" and the accented id are written by Save but
	// dropped by Load as invalid.
	EXPECT_EQ(Sorted(Reread.Registry.DisabledModIds), (std::vector<std::string>{"mod._", "mod.a", "mod.c"}));
	EXPECT_EQ(Sorted(Reread.Registry.EnabledModIds), (std::vector<std::string>{"mod.x", "mod.y"}));
	EXPECT_EQ(Listed(Reread.Registry.UserOrder), (std::vector<std::string>{"mod.z", "mod.a", "mod.m"}));
	EXPECT_EQ(Sorted(Reread.Registry.PendingRemovalModIds), std::vector<std::string>{"mod.p"});
	EXPECT_EQ(Variants(Reread.Registry.SelectedVariants), (std::vector<std::string>{"mod.s=true", "mod.r=false"}));
}

TEST(QuorvelUserSettings, RefusedSaveKeepsThePreviousFile)
{
	// The Arrange functions hold this by reference, and it is also the content that the kept file
	// is compared with.
	const std::string Previous = R"({"disabled": ["mod.old"]})";
	struct FCase
	{
		const char* Name;
		// Prepares the refusal; returns the expected error.
		std::function<FString(const FQuorvelCacheScope&, FQuorvelSettingsFile&)> Arrange;
		// The file that must keep its bytes.
		std::function<FString(const FQuorvelCacheScope&)> Kept;
		// False only for the session profile, a refusal that sets LastError without an error in
		// the log.
		bool bLogsFailure;
	};
	const FCase Cases[] = {
		{"while a session profile is in effect",
			[&](const FQuorvelCacheScope& Scope, FQuorvelSettingsFile& File)
			{
				WriteText(SettingsPath(Scope), Previous);
				File.SessionProfile.bSessionProfileActive = true;
				return FString(TEXT("QV2021: session Mod choices cannot be persisted as single-player preferences"));
			},
			[](const FQuorvelCacheScope& Scope) { return SettingsPath(Scope); }, false},
		{"the settings folder is a file",
			[&](const FQuorvelCacheScope& Scope, FQuorvelSettingsFile&)
			{
				// A plain file sits where the folder should be, so the output directory cannot be
				// created.
				WriteText(Scope.Root() / TEXT("Saved/Quorvel"), Previous);
				return FString(QuorvelCommonMessages::OutputDirectory) + Scope.Root() / TEXT("Saved/Quorvel");
			},
			[](const FQuorvelCacheScope& Scope) { return Scope.Root() / TEXT("Saved/Quorvel"); }, true},
		{"the file cannot be replaced",
			[&](const FQuorvelCacheScope& Scope, FQuorvelSettingsFile&)
			{
				WriteText(SettingsPath(Scope), Previous);
				// A read-only target can still be read but not replaced, which makes the save fail
				// at its last step.
				FPlatformFileManager::Get().GetPlatformFile().SetReadOnly(*SettingsPath(Scope), true);
				return FString(QuorvelCommonMessages::ReplaceFailed) + SettingsPath(Scope);
			},
			[](const FQuorvelCacheScope& Scope) { return SettingsPath(Scope); }, true},
		{"an order the reader would refuse",
			[&](const FQuorvelCacheScope& Scope, FQuorvelSettingsFile& File)
			{
				WriteText(SettingsPath(Scope), Previous);
				// One id above the limit. At 8 characters each the list stays far below the file
				// size limit, so it is the count that gets refused.
				File.Registry.UserOrder = LongIds(QuorvelUserSettingsLimits::MaxIdsPerList + 1, 8);
				return FString(QuorvelUserSettingsMessages::TooManyChoices);
			},
			[](const FQuorvelCacheScope& Scope) { return SettingsPath(Scope); }, true},
		{"a file above the reader's size limit",
			[&](const FQuorvelCacheScope& Scope, FQuorvelSettingsFile& File)
			{
				WriteText(SettingsPath(Scope), Previous);
				// Three full lists of ordinary ids: each list is allowed, the file is not.
				const TArray<FString> Ids = LongIds(QuorvelUserSettingsLimits::MaxIdsPerList, 48);
				// Each id takes at least 50 bytes with its quotes, so three lists of 512 need at
				// least 76800 bytes, above the 65536 that Load accepts.
				File.Registry.UserOrder = Ids;
				File.Registry.EnabledModIds = TSet<FString>(Ids);
				File.Registry.PendingRemovalModIds = TSet<FString>(Ids);
				return FString(QuorvelUserSettingsMessages::TooManyChoices);
			},
			[](const FQuorvelCacheScope& Scope) { return SettingsPath(Scope); }, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FQuorvelCacheScope Scope;
		FScopedLogCapture Log;
		FQuorvelSettingsFile File;
		File.Registry.DisabledModIds.Add(TEXT("mod.new"));
		// Runs after "mod.new" was added, so there is a real change to save, and before Save,
		// whose refusal it sets up.
		const FString Expected = Case.Arrange(Scope, File);

		EXPECT_FALSE(File.Settings.Save());
		EXPECT_EQ(ToUtf8(File.LastError), ToUtf8(Expected));
		EXPECT_EQ(ReadText(Case.Kept(Scope)), Previous);
		// Exactly one error line is expected where a failure is logged, so a save that reports the
		// same failure twice also fails the test.
		EXPECT_EQ(Log.CountByVerbosity(ELogVerbosity::Error), Case.bLogsFailure ? 1 : 0);
		const FString FailedLine = FString(TEXT("Failed to save user settings: ")) + Expected;
		EXPECT_EQ(Log.ContainsMessage(FailedLine), Case.bLogsFailure);
		// Makes the file writable again so that it can be deleted with the scope; only the
		// read-only case needs it.
		FPlatformFileManager::Get().GetPlatformFile().SetReadOnly(*SettingsPath(Scope), false);
	}
}

TEST(QuorvelUserSettings, RefusedFileIsKeptAsideBeforeTheFirstSaveReplacesIt)
{
	struct FCase
	{
		const char* Name;
		std::string File;
	};
	// Three separate reasons for a refusal: a missing required list, broken JSON, and a size above
	// the limit, where the filler alone is already as long as the limit.
	const FCase Cases[] = {
		{"a file without its required list", R"({"enabled": ["mod.c"], "order": ["mod.b", "mod.a"]})"},
		{"a file that is not JSON", "{\"disabled\": [\"mod.a\""},
		{"a file above the size limit", R"({"disabled": [], "x": ")" + std::string(QuorvelUserSettingsLimits::MaxFileBytes, 'x') + "\"}"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FQuorvelCacheScope Scope;
		const FString Path = SettingsPath(Scope);
		WriteText(Path, Case.File);
		// A name taken by an earlier refusal is never overwritten.
		const FString Earlier = Scope.Root() / TEXT("Saved/Quorvel/UserSettings.refused.json");
		// Takes the first name a refused file would get, which forces the save to go on to
		// "refused-2".
		WriteText(Earlier, "earlier");
		FQuorvelSettingsFile File;
		// The same File object must do the load and the save, because the refusal is remembered
		// between the two calls.
		EXPECT_FALSE(File.Settings.Load());

		File.Registry.DisabledModIds.Add(TEXT("mod.new"));
		ASSERT_TRUE(File.Settings.Save()) << ToDisplay(File.LastError);
		const FString Aside = Scope.Root() / TEXT("Saved/Quorvel/UserSettings.refused-2.json");
		// The copy has to match byte for byte, also for content that could not be parsed, so that
		// the user's old choices are not lost.
		EXPECT_EQ(ReadText(Aside), Case.File);
		EXPECT_EQ(ReadText(Earlier), "earlier");
		FQuorvelSettingsFile Reread;
		ASSERT_TRUE(Reread.Settings.Load()) << ToDisplay(Reread.LastError);
		// Nothing from the refused file is mixed in; the new file holds only what was in the
		// registry.
		EXPECT_EQ(Sorted(Reread.Registry.DisabledModIds), std::vector<std::string>{"mod.new"});

		// Only the refused file goes aside: later saves replace the file as usual.
		ASSERT_TRUE(File.Settings.Save());
		// A second copy would have taken the next free number, so its absence shows that the first
		// save ended the refused state.
		EXPECT_FALSE(IFileManager::Get().FileExists(*(Scope.Root() / TEXT("Saved/Quorvel/UserSettings.refused-3.json"))));
		EXPECT_EQ(ReadText(Aside), Case.File);
	}
}

TEST(QuorvelUserSettings, PendingRemovalsAreClearedAndSavedOnlyWhenThereAreAny)
{
	FQuorvelCacheScope Scope;
	FScopedLogCapture Log;
	FQuorvelSettingsFile File;
	// With nothing pending no save may happen, so no settings file appears just from running this
	// step.
	File.Settings.ProcessPendingRemovals();
	EXPECT_FALSE(IFileManager::Get().FileExists(*SettingsPath(Scope)));

	WriteText(SettingsPath(Scope), R"({"disabled": ["mod.a"], "pendingRemoval": ["mod.r", "mod.s"]})");
	ASSERT_TRUE(File.Settings.Load());
	File.Settings.ProcessPendingRemovals();
	EXPECT_TRUE(File.Registry.PendingRemovalModIds.IsEmpty());

	// Reads through a new object, because the emptied set in File alone would not show that the
	// change reached the disk.
	FQuorvelSettingsFile Reread;
	ASSERT_TRUE(Reread.Settings.Load());
	EXPECT_TRUE(Reread.Registry.PendingRemovalModIds.IsEmpty());
	// The save that clears the removals rewrites the whole file, so the other choices must have
	// been loaded first or they would be lost.
	EXPECT_EQ(Sorted(Reread.Registry.DisabledModIds), std::vector<std::string>{"mod.a"});
}
