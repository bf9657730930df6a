/*
 * Runs the "resources" command against a signed catalog in a local folder and reads its answers
 * from the result file. The fixture writes the releases, a catalog with their signatures, and a
 * context naming the source, game, Mod and project; each run then goes through the real parser.
 * What one run installs or caches is there for the next, so the order of runs within a test
 * matters. Rewriting the context switches the Mod or the source address between runs, and
 * replacing a release file leaves its signature in the catalog unchanged.
 */
#include "ModResources.h"
#include "ToolCommandLine.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "QuorvelTestSigning.h"
#include "QuorvelTestSupport.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
	// A resource source in a local folder, signed by the shared test key, and the editor's
	// context of one Mod of the game "arena". The source offers a plugin in two releases (one for
	// another engine), a developer plugin and an editor release.
	class FResourceFixture
	{
	public:
		FResourceFixture()
		{
			Release(TEXT("rig-1.zip"), "rig one");
			Release(TEXT("rig-2.zip"), "rig two");
			Release(TEXT("dev.zip"), "developer kit");
			// Signatures are made from the same strings as the files, so the two must be changed
			// together. The editor release reuses rig-1.zip and so repeats the signature of "rig
			// one". The context says engine 5.0: r1 fits it, r2 asks for 5.1, and the last two
			// releases name no engine.
			Write(SourceDir() / TEXT("catalog.json"), FString::Printf(TEXT(R"({"catalog": {"publishers": [{"id": "acme", "name": "Acme"}]}, "resources": [
				{"id": "rig", "type": "plugin", "name": "Rig Tools", "publisherId": "acme", "releases": [
					{"id": "r1", "version": "1.0", "ueVersion": "5.0", "file": "rig-1.zip", "signature": "%s", "recommended": true},
					{"id": "r2", "version": "2.0", "ueVersion": "5.1", "file": "rig-2.zip", "signature": "%s"}]},
				{"id": "devkit", "type": "plugin", "name": "Dev Kit", "metadata": {"audience": "developer"}, "releases": [
					{"id": "d1", "version": "1.0", "file": "dev.zip", "signature": "%s"}]},
				{"id": "editor", "type": "editor", "name": "Editor", "releases": [{"id": "e1", "version": "5.0.3", "file": "rig-1.zip", "signature": "%s"}]}]})"),
				*Signature("rig one"), *Signature("rig two"), *Signature("developer kit"), *Signature("rig one")));
			SetContext(TEXT("hello-arena"), TEXT("file://") + SourceDir());
		}

		FString SourceDir() const { return Temp / TEXT("Source"); }
		FString ProjectFile() const { return Temp / TEXT("Workspace/QuorvelSDK.uproject"); }
		FString ContextFile() const { return Temp / TEXT("context.json"); }
		FString ResultFile() const { return Temp / TEXT("result.json"); }
		FString ProgressFile() const { return Temp / TEXT("progress.json"); }

		static void Write(const FString& Path, const FString& Text) { ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM)); }
		// Calling this again for the same name replaces the file but not its signature in the
		// catalog, which is how a test makes a release that no longer verifies.
		void Release(const TCHAR* Name, const std::string& Bytes) const
		{
			ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(reinterpret_cast<const uint8*>(Bytes.data()), int32(Bytes.size())), *(SourceDir() / Name)));
		}
		// Signs the raw bytes and encodes the result as Base64 text for the catalog. SetContext
		// gives the source the public half of the same key.
		static FString Signature(const std::string& Bytes)
		{
			const std::vector<uint8> Signed = FQuorvelTestSigningKey::Shared().Sign(Bytes);
			return FBase64::Encode(Signed.data(), uint32(Signed.size()));
		}
		// Writes the whole context anew. The four format values go in as address, public key, Mod
		// id and project, in the order of their places in the text. The game recommends rig r1
		// here, apart from the "recommended" mark in the catalog, so the two flags can be told
		// apart.
		void SetContext(const TCHAR* ModId, const FString& ApiUrl) const
		{
			Write(ContextFile(), FString::Printf(TEXT(R"({"resourceSources": [
				{"sourceId": "local", "displayName": "Local", "apiUrl": "%s", "publicKey": "%s", "enabled": true},
				{"sourceId": "off", "displayName": "Off", "apiUrl": "file:///nowhere", "enabled": false}],
				"recommendedPlugins": [{"sourceId": "local", "resourceId": "rig", "versionId": "r1"}],
				"ueVersion": "5.0", "gameId": "arena", "modId": "%s", "project": "%s"})"),
				*ApiUrl, *FQuorvelTestSigningKey::Shared().PublicKeyBase64(), ModId, *ProjectFile()));
		}

		// Runs "resources" with the action (and a release for operations); Out holds the output.
		EToolExit Run(const std::string& Action, const std::string& Resource = "", const std::string& Version = "")
		{
			// Without this, a run that wrote no result would be judged by the answer of the run
			// before it.
			IFileManager::Get().Delete(*ResultFile());
			std::vector<std::string> Line = {"--context", ToUtf8(ContextFile()), "--output", ToUtf8(ResultFile()), "--action", Action};
			if (Action == "list")
			{
				// Just the "list" action gets a progress file, where the early catalogue appears.
				Line.insert(Line.end(), {"--progress-output", ToUtf8(ProgressFile())});
			}
			if (!Resource.empty())
			{
				// Operations name a release by three ids. The source is fixed to "local", the one
				// enabled in the context.
				Line.insert(Line.end(), {"--source-id", "local", "--resource-id", Resource, "--version-id", Version});
			}
			FToolArguments Arguments;
			std::string Error;
			EXPECT_TRUE(QuorvelToolCommandLine::Parse(QuorvelModResources::Spec(), Line, Arguments, Error)) << Error;
			std::ostringstream OutStream, ErrStream;
			FToolOutput Output(OutStream, ErrStream);
			const EToolExit Exit = QuorvelModResources::Run(Arguments, Output);
			// Keeps standard output alone; tests read errors from the result file through Error().
			Out = OutStream.str();
			return Exit;
		}
		TSharedPtr<FJsonObject> Result() const { return ReadJson(ResultFile()); }
		// A missing file or text that is no JSON leaves the pointer null, so callers check IsValid
		// before using it.
		static TSharedPtr<FJsonObject> ReadJson(const FString& Path)
		{
			FString Text;
			TSharedPtr<FJsonObject> Object;
			FFileHelper::LoadFileToString(Text, *Path);
			FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Object);
			return Object;
		}
		// "<resource>/<release> flags" of every row of the first source, and of the installed rows.
		static TArray<FString> Rows(const TSharedPtr<FJsonObject>& Document, bool bInstalled)
		{
			TArray<FString> Lines;
			if (!Document.IsValid())
			{
				return Lines;
			}
			// Installed rows sit at the top of the document, while offered rows belong to a
			// source. Index 0 needs at least one source in the document.
			const TArray<TSharedPtr<FJsonValue>>& Rows = bInstalled ? Document->GetArrayField(TEXT("installedRows"))
																	: Document->GetArrayField(TEXT("sources"))[0]->AsObject()->GetArrayField(TEXT("rows"));
			for (const TSharedPtr<FJsonValue>& Value : Rows)
			{
				const TSharedPtr<FJsonObject> Row = Value->AsObject();
				FString Flags;
				// One digit per flag in this order. "rig/r1 10011" reads as compatible, not
				// installed, not enabled, recommended by the catalog and recommended by the game.
				for (const TCHAR* Flag : {TEXT("compatible"), TEXT("installed"), TEXT("enabled"), TEXT("recommended"), TEXT("gameRecommended")})
				{
					Flags += Row->GetBoolField(Flag) ? TEXT("1") : TEXT("0");
				}
				Lines.Add(Row->GetObjectField(TEXT("resource"))->GetStringField(TEXT("id")) + TEXT("/") + Row->GetObjectField(TEXT("release"))->GetStringField(TEXT("id"))
					+ TEXT(" ") + Flags);
			}
			return Lines;
		}
		// The fallback text makes a comparison fail readably when the command wrote no result at
		// all.
		FString Error() const
		{
			const TSharedPtr<FJsonObject> Document = Result();
			return Document.IsValid() ? Document->GetStringField(TEXT("error")) : FString(TEXT("(no result)"));
		}

		FScopedTempDir Temp;
		std::string Out;
	};
}

TEST(ModResources, ListsALocalSourceAndKeepsItsRowsWhenItBecomesUnreachable)
{
	FResourceFixture Fixture;
	ASSERT_EQ(Fixture.Run("list"), EToolExit::Success) << Fixture.Out;
	EXPECT_NE(Fixture.Out.find("RESOURCE_CATALOG_READY\n"), std::string::npos) << Fixture.Out;
	const TSharedPtr<FJsonObject> Progress = FResourceFixture::ReadJson(Fixture.ProgressFile());
	ASSERT_TRUE(Progress.IsValid());
	EXPECT_TRUE(FResourceFixture::Rows(Progress, false).IsEmpty()) << "nothing cached before the first listing";

	const TSharedPtr<FJsonObject> Listed = Fixture.Result();
	ASSERT_TRUE(Listed.IsValid());
	ASSERT_EQ(Listed->GetArrayField(TEXT("sources")).Num(), 1) << "a disabled source is not listed";
	const TSharedPtr<FJsonObject> Source = Listed->GetArrayField(TEXT("sources"))[0]->AsObject();
	EXPECT_FALSE(Source->GetBoolField(TEXT("offline")));
	EXPECT_EQ(Source->GetObjectField(TEXT("catalog"))->GetArrayField(TEXT("publishers")).Num(), 1);
	// rig/r2 scores 0 for compatible because it asks for engine 5.1 and the context says 5.0. The
	// last two name no engine and count as compatible, and rig/r1 alone is recommended on both
	// sides.
	EXPECT_EQ(FResourceFixture::Rows(Listed, false),
		TArray<FString>({TEXT("rig/r1 10011"), TEXT("rig/r2 00000"), TEXT("devkit/d1 10000"), TEXT("editor/e1 10000")}));
	// Each row carries its own release, so the resource in it comes without the full list.
	EXPECT_FALSE(Source->GetArrayField(TEXT("rows"))[0]->AsObject()->GetObjectField(TEXT("resource"))->HasField(TEXT("releases")));

	// A web address is not reached by this build: offline, with the rows of the last listing.
	Fixture.SetContext(TEXT("hello-arena"), TEXT("https://resources.example.test/api"));
	// An unreachable source does not fail the command; the source entry itself carries the offline
	// mark and the error.
	ASSERT_EQ(Fixture.Run("list"), EToolExit::Success) << Fixture.Out;
	const TSharedPtr<FJsonObject> Offline = Fixture.Result()->GetArrayField(TEXT("sources"))[0]->AsObject();
	EXPECT_TRUE(Offline->GetBoolField(TEXT("offline")));
	EXPECT_EQ(Offline->GetStringField(TEXT("error")), TEXT("QV4923: source is not reachable: local"));
	EXPECT_EQ(FResourceFixture::Rows(Fixture.Result(), false).Num(), 4);
	EXPECT_EQ(FResourceFixture::Rows(FResourceFixture::ReadJson(Fixture.ProgressFile()), false).Num(), 4) << "the early catalogue is the cache";
	// The web address is still set, yet "local" reports no offline source, so this action does not
	// depend on reaching it.
	ASSERT_EQ(Fixture.Run("local"), EToolExit::Success);
	EXPECT_FALSE(Fixture.Result()->GetArrayField(TEXT("sources"))[0]->AsObject()->GetBoolField(TEXT("offline")));
}

TEST(ModResources, InstallsOnlyVerifiedReleasesAndActivatesThemPerMod)
{
	FResourceFixture Fixture;
	// A release changed after signing is refused and nothing is installed.
	Fixture.Release(TEXT("rig-1.zip"), "rig one, tampered");
	// The altered bytes no longer match the signature in the catalog, which was made from "rig
	// one".
	ASSERT_EQ(Fixture.Run("install", "rig", "r1"), EToolExit::Failed);
	EXPECT_EQ(Fixture.Error(), TEXT("QV4921: the release does not verify with the source's key: rig r1"));
	ASSERT_EQ(Fixture.Run("local"), EToolExit::Success);
	EXPECT_TRUE(FResourceFixture::Rows(Fixture.Result(), true).IsEmpty());

	// The three command lines are all well formed, so the answers come from the command itself.
	// rig-1.zip is still the altered file here, and the editor release uses it too, yet its type
	// is what gets refused, not its signature.
	const struct
	{
		const char* Resource;
		const char* Version;
		const TCHAR* Error;
	} Refusals[] = {
		{"rig", "r2", TEXT("QV4925: rig r2 does not fit: Requires UE 5.1")},
		{"editor", "e1", TEXT("QV4927: only Mod plugins are installed here: editor")},
		{"rig", "r9", TEXT("QV4924: the source does not offer rig r9")},
	};
	for (const auto& Refusal : Refusals)
	{
		EXPECT_EQ(Fixture.Run("install", Refusal.Resource, Refusal.Version), EToolExit::Failed) << Refusal.Resource;
		EXPECT_EQ(Fixture.Error(), Refusal.Error);
	}

	// Putting the signed bytes back makes the unchanged catalog entry valid again.
	Fixture.Release(TEXT("rig-1.zip"), "rig one");
	ASSERT_EQ(Fixture.Run("install", "rig", "r1"), EToolExit::Success) << Fixture.Out;
	EXPECT_EQ(Fixture.Result()->GetStringField(TEXT("message")), TEXT("Rig Tools 1.0 installed and enabled for this Mod"));
	ASSERT_EQ(Fixture.Run("local"), EToolExit::Success);
	// Installing also enables the plugin for the Mod in the context, so the second and third
	// digits are now 1.
	EXPECT_EQ(FResourceFixture::Rows(Fixture.Result(), true), TArray<FString>({TEXT("rig/r1 11111")}));

	// Another Mod of the same game sees it downloaded, not enabled.
	Fixture.SetContext(TEXT("other-mod"), TEXT("file://") + Fixture.SourceDir());
	ASSERT_EQ(Fixture.Run("local"), EToolExit::Success);
	EXPECT_EQ(FResourceFixture::Rows(Fixture.Result(), true), TArray<FString>({TEXT("rig/r1 11011")}));
	// No second install is needed: the files are there for the whole game, and this records the
	// plugin as enabled for the other Mod.
	ASSERT_EQ(Fixture.Run("enable", "rig", "r1"), EToolExit::Success);

	// The first Mod may uninstall only what it disabled; then every Mod lets go of it.
	Fixture.SetContext(TEXT("hello-arena"), TEXT("file://") + Fixture.SourceDir());
	// The install enabled the plugin for this Mod, so it has to be disabled here first.
	ASSERT_EQ(Fixture.Run("uninstall", "rig", "r1"), EToolExit::Failed);
	EXPECT_EQ(Fixture.Error(), TEXT("QV4926: disable the plugin before uninstalling it: rig"));
	ASSERT_EQ(Fixture.Run("disable", "rig", "r1"), EToolExit::Success);
	ASSERT_EQ(Fixture.Run("local"), EToolExit::Success);
	EXPECT_EQ(FResourceFixture::Rows(Fixture.Result(), true), TArray<FString>({TEXT("rig/r1 11011")}));
	// Succeeds although the other Mod still has the plugin enabled: the rule looks at the Mod in
	// the context.
	ASSERT_EQ(Fixture.Run("uninstall", "rig", "r1"), EToolExit::Success);
	ASSERT_EQ(Fixture.Run("local"), EToolExit::Success);
	EXPECT_TRUE(FResourceFixture::Rows(Fixture.Result(), true).IsEmpty());
	EXPECT_EQ(Fixture.Run("enable", "rig", "r1"), EToolExit::Failed);
	EXPECT_EQ(Fixture.Error(), TEXT("QV4922: plugin is not installed: rig r1"));
}

TEST(ModResources, ADeveloperPluginIsDownloadedIntoAFolderOfItsOwn)
{
	FResourceFixture Fixture;
	// The "developer" audience in the metadata decides this path: the type in the catalog is
	// "plugin", as it is for rig.
	ASSERT_EQ(Fixture.Run("install", "devkit", "d1"), EToolExit::Success) << Fixture.Out;
	const TSharedPtr<FJsonObject> Result = Fixture.Result();
	EXPECT_EQ(Result->GetStringField(TEXT("type")), TEXT("developer-plugin"));
	EXPECT_EQ(Result->GetStringField(TEXT("status")), TEXT("downloaded"));
	FString Kept;
	// The result names the folder, and the file in it keeps the name it has in the catalog, with
	// its bytes unchanged.
	ASSERT_TRUE(FFileHelper::LoadFileToString(Kept, *(Result->GetStringField(TEXT("directory")) / TEXT("dev.zip"))));
	EXPECT_EQ(Kept, TEXT("developer kit"));
	ASSERT_EQ(Fixture.Run("local"), EToolExit::Success);
	EXPECT_TRUE(FResourceFixture::Rows(Fixture.Result(), true).IsEmpty()) << "it is installed outside the editor";
}

TEST(ModResources, OperationsNeedAKnownActionAndAllThreeIds)
{
	const struct
	{
		// These lines fail in the parser before any file is opened, so /c and /o need not exist.
		std::vector<std::string> Line;
		const char* Error;
	} Cases[] = {
		{{"--context", "/c", "--output", "/o", "--action", "erase"}, "QV4902: unknown resource action \"erase\""},
		{{"--context", "/c", "--output", "/o", "--action", "install", "--source-id", "s"}, "QV4902: \"install\" needs --source-id, --resource-id and --version-id"},
	};
	for (const auto& Case : Cases)
	{
		FToolArguments Arguments;
		std::string Error;
		EXPECT_FALSE(QuorvelToolCommandLine::Parse(QuorvelModResources::Spec(), Case.Line, Arguments, Error));
		EXPECT_EQ(Error, Case.Error);
	}
	FResourceFixture Fixture;
	// Replaces the fixture's context with one that is valid JSON but has no project. The command
	// line itself is fine, so the error comes from the command and still reaches the result file.
	FResourceFixture::Write(Fixture.ContextFile(), TEXT("{\"resourceSources\": []}"));
	EXPECT_EQ(Fixture.Run("local"), EToolExit::Failed);
	EXPECT_EQ(Fixture.Error(), TEXT("QV4920: the resource context names no project"));
}
