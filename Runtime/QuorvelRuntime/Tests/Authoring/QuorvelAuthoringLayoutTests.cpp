/*
 * Checks how an authoring layout folder is accepted or refused, how its redirects are registered,
 * and which embedded block counts as the built-in layout. Tests that need files build a temporary
 * engine folder through one fixture, which points the process-wide engine directory at it and puts
 * the old one back afterwards. A test changes the fixture's resources or modules, writes the
 * layout with fresh digests, and may then damage the files before it validates. The redirect test
 * also touches process-wide redirect state, which it resets before and after.
 */
#include "QuorvelAuthoringLayout.h"
#include "Authoring/QuorvelAuthoringMessages.h"
#include "Authoring/QuorvelAuthoringLayoutInternal.h"

#include "QuorvelFiles.h"
#include "QuorvelJson.h"
#include "QuorvelTestSupport.h"

#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "UObject/CoreRedirects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace
{
	// Serves as the default content of the redirects resource and as the text whose effect the
	// install test looks up, so the old path here must match that lookup.
	const std::string Redirects = "[CoreRedirects]\n+ClassRedirects=(OldName=\"/Script/Old.Thing\",NewName=\"/Script/New.Thing\")\n";

	// An engine folder with a complete built-in layout; tests change one thing and validate.
	class FLayoutFixture
	{
	public:
		FLayoutFixture()
			: OldEngineDir(FPaths::EngineDir())
		{
			// The engine directory is global to the process, so validation finds this folder
			// without being given a path. OldEngineDir was filled in the initializer list, before
			// this line replaces the value.
			FPaths::SetEngineDir(Temp.Path() + TEXT("/"));
			// Keys are relative to Dir() and values are the exact bytes that get hashed. The map
			// is sorted by key, so the digest list has the same order on each run.
			Resources = {{"Config/EditorTrimPolicy.json", "{}"}, {"Config/EditorVersionAdapters.json", "[]"},
				{"Config/AuthoringCapabilities.json", "{\"blueprint\":true}"}, {"Config/QuorvelAuthoringRedirects.ini", Redirects}};
			Modules = R"(["QuorvelRuntime","QuorvelUI","QuorvelBridge","QuorvelAuthoring"])";
		}
		// The body runs before the members are destroyed, so the engine directory is put back
		// while Temp still exists.
		~FLayoutFixture() { FPaths::SetEngineDir(OldEngineDir); }

		FString Dir() const { return Temp.Path() + TEXT("/Quorvel"); }

		// Writes every resource and a layout listing each with its digest (or DigestOverride).
		void Write(const std::map<std::string, std::string>& DigestOverride = {}, const std::string& ExtraDigests = "")
		{
			std::string Digests;
			for (const auto& [Path, Content] : Resources)
			{
				WriteFile(Path, Content);
				// An override changes the digest in the layout and leaves the file content alone.
				// A path that is not in Resources has no effect here, because the loop walks
				// Resources.
				const auto Override = DigestOverride.find(Path);
				const std::string Digest = Override != DigestOverride.end()
					? Override->second
					: ToUtf8(QuorvelFiles::Sha256Bytes(reinterpret_cast<const uint8*>(Content.data()), static_cast<int64>(Content.size())));
				Digests += (Digests.empty() ? "" : ",") + ("\"" + Path + "\":\"" + Digest + "\"");
			}
			// ExtraDigests is pasted in as raw JSON after the other entries, so it must bring its
			// own leading comma. The layout name and root are cased differently from the "builtin"
			// and "Engine/Quorvel" used further down, so the cases that expect ok also show that
			// case is ignored.
			WriteFile("AuthoringLayout.json", R"({"schemaVersion":1,"layout":"BuiltIn","resourceRoot":"engine/quorvel","modules":)" + Modules
				+ R"(,"resourceSha256":{)" + Digests + ExtraDigests + "}}");
		}

		void WriteFile(const std::string& Relative, const std::string& Content)
		{
			const FString Path = Dir() + TEXT("/") + FString(UTF8_TO_TCHAR(Relative.c_str()));
			std::filesystem::create_directories(std::filesystem::path(ToUtf8(Path)).parent_path());
			// The bytes that Write() hashes must be the bytes on disk, so the content goes out as
			// raw bytes and not as text.
			WriteBytes(Path, std::vector<uint8>(Content.begin(), Content.end()));
		}

		FScopedTempDir Temp;
		FString OldEngineDir;
		std::map<std::string, std::string> Resources;
		std::string Modules;
	};

	// Folds the result and the message into one string, so a table column can hold either "ok" or
	// an exact error.
	FString ValidateError()
	{
		FString Error;
		return QuorvelAuthoringPaths::Validate(Error) ? FString(TEXT("ok")) : Error;
	}
}

TEST(QuorvelAuthoringLayout, ValidatesTheLayoutAndEveryListedResource)
{
	struct FCase
	{
		const char* Name;
		std::function<void(FLayoutFixture&)> Change;
		FString Expected;
	};
	// The right length in the wrong case: a digest must be lower-case, and this has its own
	// message, apart from the one for a digest of the wrong length such as "abc".
	const std::string Upper = std::string(64, 'A');
	const FCase Cases[] = {
		{"complete layout", [](FLayoutFixture& F) { F.Write(); }, TEXT("ok")},
		{"module listed twice, one missing",
			[](FLayoutFixture& F)
			{
				// Still four entries, so counting them is not enough to notice the duplicate. A
				// list of three fails earlier, with InvalidLayout.
				F.Modules = R"(["QuorvelRuntime","QuorvelRuntime","QuorvelBridge","QuorvelAuthoring"])";
				F.Write();
			},
			QuorvelAuthoringMessages::InvalidModuleList},
		{"modules in another order and case",
			[](FLayoutFixture& F)
			{
				F.Modules = R"(["quorvelauthoring","QuorvelBridge","QuorvelUI","QuorvelRuntime"])";
				F.Write();
			},
			TEXT("ok")},
		{"three modules",
			[](FLayoutFixture& F)
			{
				F.Modules = R"(["QuorvelRuntime","QuorvelUI","QuorvelBridge"])";
				F.Write();
			},
			QuorvelAuthoringMessages::InvalidLayout},
		{"wrong schema",
			[](FLayoutFixture& F)
			{
				F.Write();
				F.WriteFile("AuthoringLayout.json", R"({"schemaVersion":2,"layout":"builtin","resourceRoot":"Engine/Quorvel","modules":[]})");
			},
			QuorvelAuthoringMessages::InvalidLayout},
		{"no digests object",
			[&](FLayoutFixture& F)
			{
				F.Write();
				// Replaces just the layout that Write() made; the resources stay valid, so the
				// missing digest object is the cause of the error.
				F.WriteFile("AuthoringLayout.json", R"({"schemaVersion":1,"layout":"builtin","resourceRoot":"Engine/Quorvel","modules":)" + F.Modules + "}");
			},
			QuorvelAuthoringMessages::ResourceHashesMissing},
		{"required resource not listed",
			[](FLayoutFixture& F)
			{
				// Erased before Write(), so neither the file nor its digest exists, and the error
				// must name the path.
				F.Resources.erase("Config/EditorVersionAdapters.json");
				F.Write();
			},
			(FString(QuorvelAuthoringMessages::ResourceHashMissing) + TEXT("Config/EditorVersionAdapters.json"))},
		{"upper-case digest", [&](FLayoutFixture& F) { F.Write({{"Config/EditorTrimPolicy.json", Upper}}); },
			(FString(QuorvelAuthoringMessages::InvalidResourceSha256) + TEXT("Config/EditorTrimPolicy.json"))},
		{"short digest", [](FLayoutFixture& F) { F.Write({{"Config/EditorTrimPolicy.json", "abc"}}); },
			(FString(QuorvelAuthoringMessages::InvalidResourceHash) + TEXT("Config/EditorTrimPolicy.json"))},
		{"fifth resource with a wrong digest",
			[](FLayoutFixture& F)
			{
				F.Resources["Config/Extra.json"] = "extra";
				// 64 zeros have the form of a digest, so the entry passes the format check and
				// fails when compared with the file. Resources beyond the default four are checked
				// too, once they are listed.
				F.Write({{"Config/Extra.json", std::string(64, '0')}});
			},
			(FString(QuorvelAuthoringMessages::ResourceMismatch) + TEXT("Config/Extra.json"))},
		{"fifth resource that checks out",
			[](FLayoutFixture& F)
			{
				F.Resources["Config/Extra.json"] = "extra";
				F.Write();
			},
			TEXT("ok")},
		{"unsafe relative key", [](FLayoutFixture& F) { F.Write({}, ",\"../outside.json\":\"" + std::string(64, '0') + "\""); },
			(FString(QuorvelAuthoringMessages::InvalidResourceHash) + TEXT("../outside.json"))},
		{"digest that is not a string", [](FLayoutFixture& F) { F.Write({}, ",\"Config/Other.json\":7"); },
			(FString(QuorvelAuthoringMessages::InvalidResourceHash) + TEXT("Config/Other.json"))},
		{"resource changed after listing",
			[](FLayoutFixture& F)
			{
				F.Write();
				// One added space leaves the JSON meaning the same but changes the bytes, and with
				// them the digest.
				F.WriteFile("Config/EditorTrimPolicy.json", "{ }");
			},
			(FString(QuorvelAuthoringMessages::ResourceMismatch) + TEXT("Config/EditorTrimPolicy.json"))},
	};
	for (const FCase& Case : Cases)
	{
		FLayoutFixture Fixture;
		Case.Change(Fixture);
		EXPECT_EQ(ToUtf8(ValidateError()), ToUtf8(Case.Expected)) << Case.Name;
	}
}

TEST(QuorvelAuthoringLayout, RefusesMissingFilesAndLinkedFolders)
{
	{
		FLayoutFixture Fixture;
		Fixture.Resources["Config/Missing.json"] = "gone";
		Fixture.Write();
		// Removed after Write(), so the layout still lists the file.
		std::filesystem::remove(ToUtf8(Fixture.Dir() + TEXT("/Config/Missing.json")));
		const FString Error = ValidateError();
		EXPECT_TRUE(Error.StartsWith(TEXT("QV1005"))) << ToUtf8(Error);
	}
	{
		// A resource reached through a linked folder inside the layout.
		FLayoutFixture Fixture;
		Fixture.Resources["Linked/Extra.json"] = "extra";
		Fixture.Write();
		const std::string Real = ToUtf8(Fixture.Temp.Path() + TEXT("/Real"));
		// Real lies beside the layout folder, not inside it. The bytes behind the link still match
		// the listed digest, so the link itself causes the refusal, which is reported as a missing
		// resource.
		std::filesystem::rename(ToUtf8(Fixture.Dir() + TEXT("/Linked")), Real);
		std::filesystem::create_directory_symlink(Real, ToUtf8(Fixture.Dir() + TEXT("/Linked")));
		EXPECT_EQ(ToUtf8(ValidateError()), ToUtf8(FString(QuorvelAuthoringMessages::ResourceMissing) + TEXT("Linked/Extra.json")));
	}
	{
		FLayoutFixture Fixture;
		const FString Error = ValidateError();
		// Nothing was written, so there is no layout file to read. Any code that begins with QV100
		// is accepted.
		EXPECT_TRUE(Error.StartsWith(TEXT("QV100"))) << ToUtf8(Error);
	}
}

TEST(QuorvelAuthoringLayout, InstallsCoreRedirectsOncePerProcess)
{
	FLayoutFixture Fixture;
	Fixture.Write();
	// The installed state and the redirect table outlive a test, so both are cleared first; an
	// earlier install would otherwise let the first call below succeed.
	QuorvelAuthoringPaths::Private::ResetCoreRedirectsInstalled();
	FCoreRedirects::Reset();
	if (GConfig == nullptr)
	{
		FConfigCacheIni::InitializeConfigSystem(Fixture.Temp.Path() + TEXT("/Saved/Config"));
	}

	// A file without any redirect registers none.
	Fixture.WriteFile("Config/QuorvelAuthoringRedirects.ini", "[CoreRedirects]\n");
	FString Error;
	// A failed install must not count as done: the next call has to read the file again.
	EXPECT_FALSE(QuorvelAuthoringPaths::InstallCoreRedirects(Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(QuorvelAuthoringMessages::RedirectsFailed));

	Fixture.WriteFile("Config/QuorvelAuthoringRedirects.ini", Redirects);
	Error.Reset();
	ASSERT_TRUE(QuorvelAuthoringPaths::InstallCoreRedirects(Error)) << ToUtf8(Error);
	EXPECT_TRUE(FCoreRedirects::IsRedirected(ECoreRedirectFlags::Type_Class, FCoreRedirectObjectName(TEXT("/Script/Old.Thing"))));
	const int32 Registered = FCoreRedirects::GetNumRedirects();

	// The second call neither reads the file again nor registers anything more.
	std::filesystem::remove(ToUtf8(Fixture.Dir() + TEXT("/Config/QuorvelAuthoringRedirects.ini")));
	EXPECT_TRUE(QuorvelAuthoringPaths::InstallCoreRedirects(Error));
	EXPECT_EQ(FCoreRedirects::GetNumRedirects(), Registered);

	QuorvelAuthoringPaths::Private::ResetCoreRedirectsInstalled();
	FCoreRedirects::Reset();
}

// Stricter than validation of the layout file: letter case may differ, but the modules must come
// in this order, an extra field refuses the block, and schemaVersion must be a number and not the
// string "1".
TEST(QuorvelAuthoringLayout, EmbeddedBlockMustBeExactlyTheBuiltinLayout)
{
	struct FCase
	{
		const char* Block;
		bool bExpected;
	};
	const FCase Cases[] = {
		{R"({"schemaVersion":1,"layout":"builtin","resourceRoot":"Engine/Quorvel","modules":["QuorvelRuntime","QuorvelUI","QuorvelBridge","QuorvelAuthoring"]})", true},
		{R"({"schemaVersion":1,"layout":"BUILTIN","resourceRoot":"engine/quorvel","modules":["quorvelruntime","QuorvelUI","QuorvelBridge","QuorvelAuthoring"]})", true},
		{R"({"schemaVersion":1,"layout":"builtin","resourceRoot":"Engine/Quorvel","modules":["QuorvelUI","QuorvelRuntime","QuorvelBridge","QuorvelAuthoring"]})", false},
		{R"({"schemaVersion":1,"layout":"builtin","resourceRoot":"Engine/Quorvel","modules":["QuorvelRuntime","QuorvelUI","QuorvelBridge","QuorvelAuthoring"],"extra":0})", false},
		{R"({"schemaVersion":"1","layout":"builtin","resourceRoot":"Engine/Quorvel","modules":["QuorvelRuntime","QuorvelUI","QuorvelBridge","QuorvelAuthoring"]})", false},
		{R"({"schemaVersion":1,"layout":"builtin","resourceRoot":"Engine/Quorvel","modules":["QuorvelRuntime","QuorvelUI","QuorvelBridge"],"x":1})", false},
		{R"("builtin")", false},
	};
	for (const FCase& Case : Cases)
	{
		TSharedPtr<FJsonObject> Root;
		FString Error;
		const FString Text = FString(TEXT("{\"authoringLayout\":")) + UTF8_TO_TCHAR(Case.Block) + TEXT("}");
		// The wrapper parses even when the block is a bare string, so a false result below comes
		// from the block check and not from broken JSON.
		ASSERT_TRUE(QuorvelJson::ParseObject(Text, 1 << 16, Root, Error)) << Case.Block;
		EXPECT_EQ(QuorvelAuthoringPaths::IsBuiltinAuthoringLayoutBlock(*Root), Case.bExpected) << Case.Block;
	}
}
