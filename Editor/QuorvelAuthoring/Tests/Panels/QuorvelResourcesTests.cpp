/*
 * Checks how the editor's settings, workspace and command line become the arguments and the
 * context document of an external resource tool, and how catalogue rows, messages and
 * documentation addresses are derived. Small helpers build JSON rows and references, the tests
 * pass them to the QuorvelResources functions, and the results are compared with literal values.
 * The settings object, the command line and the current language belong to the whole process, so a
 * test that changes one saves the old value first. Settings come back through a scope object, the
 * other two through a statement in the test.
 */
#include "Panels/QuorvelResources.h"

#include "Common/QuorvelEditorTextTable.h"
#include "Common/QuorvelEditorTexts.h"
#include "QuorvelWorkspaceFixture.h"

#include "QuorvelSettings.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformProcessCommandLine.h"
#include "Internationalization/Internationalization.h"
#include "Misc/CommandLine.h"
#include "Misc/EngineVersion.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	// gtest prints narrow strings, so engine strings are turned into UTF-8 before they go into a
	// failure message.
	std::string Text(const FString& Value)
	{
		return std::string(TCHAR_TO_UTF8(*Value));
	}

	TSharedPtr<FJsonObject> Json(const FString& Source)
	{
		TSharedPtr<FJsonObject> Object;
		// A failed parse is reported with the source text but does not stop the test, so callers
		// should pass only text that holds a JSON object.
		EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Source), Object)) << Text(Source);
		return Object;
	}

	// A catalogue row of a source with the given ids.
	TSharedPtr<FJsonObject> Row(const FString& SourceId, const FString& ResourceId, const FString& VersionId)
	{
		// The three ids sit on different levels: the source id on the row itself, the other two as
		// "id" inside the nested "resource" and "release" objects. MakeCommandLine has to read
		// each from its own place.
		const TSharedRef<FJsonObject> Resource = MakeShared<FJsonObject>();
		Resource->SetStringField(TEXT("id"), ResourceId);
		Resource->SetStringField(TEXT("type"), TEXT("plugin"));
		const TSharedRef<FJsonObject> Release = MakeShared<FJsonObject>();
		Release->SetStringField(TEXT("id"), VersionId);
		const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("sourceId"), SourceId);
		Object->SetObjectField(TEXT("resource"), Resource);
		Object->SetObjectField(TEXT("release"), Release);
		return Object;
	}

	FQuorvelResourceReference Reference(const TCHAR* SourceId, const TCHAR* ResourceId, const TCHAR* VersionId)
	{
		FQuorvelResourceReference Result;
		Result.SourceId = SourceId;
		Result.ResourceId = ResourceId;
		Result.VersionId = VersionId;
		return Result;
	}

	// The settings' resource values for one test, restored after it.
	class FScopedResourceSettings
	{
	public:
		// Copies the current values out of the class default object. That object is shared by the
		// process, which is why a value set through Settings reaches the functions under test
		// without being passed to them.
		FScopedResourceSettings()
			: Settings(GetMutableDefault<UQuorvelSettings>())
			, Url(Settings->EditorUpdateApiUrl)
			, Sources(Settings->ResourceSources)
			, Editor(Settings->RecommendedEditor)
			, Plugins(Settings->RecommendedPlugins)
		{
		}
		// Runs on every way out of the test, including the early return of a failed ASSERT, so
		// later tests find the former values again.
		~FScopedResourceSettings()
		{
			Settings->EditorUpdateApiUrl = Url;
			Settings->ResourceSources = Sources;
			Settings->RecommendedEditor = Editor;
			Settings->RecommendedPlugins = Plugins;
		}
		// Declared before the saved copies because members are initialised in declaration order
		// and the copies are read through this pointer.
		UQuorvelSettings* const Settings;

	private:
		FString Url;
		TArray<FQuorvelResourceSource> Sources;
		FQuorvelResourceReference Editor;
		TArray<FQuorvelResourceReference> Plugins;
	};
}

TEST(QuorvelResources, HostileIdsAndPathsReachTheToolAsExactlyTheirArguments)
{
	// Catalogue ids are remote data: a trailing backslash or an escaped quote must not end the
	// argument early and smuggle in an option of its own.
	const TCHAR* const Hostile[] = {TEXT("plain"), TEXT("ends\\"), TEXT("a\\\" --action uninstall"), TEXT("x\" --action \"uninstall"), TEXT("say \"hi\""), TEXT("")};
	// The paths carry spaces, quotes and a backslash as well, because they pass through the same
	// line as the ids.
	const QuorvelResources::FRunFiles Files{TEXT("C:/Saved/Quorvel/ResourceCenter/A \"q\".context.json"), TEXT("C:/Saved/R\\.result.json"),
		TEXT("C:/Saved/P.cached.json")};
	for (const TCHAR* Id : Hostile)
	{
		const FString Line = QuorvelResources::MakeCommandLine(Files, TEXT("install"), Row(Id, Id, Id));
		const TArray<FString> Split = UE::Core::Private::SplitWindowsArguments(*Line);
		// An empty id must still arrive as an argument of its own. If it were dropped,
		// --resource-id would be taken as the value of --source-id and everything after it would
		// shift by one.
		const TArray<FString> Expected = {TEXT("resources"), TEXT("--context"), Files.Context, TEXT("--output"), Files.Result, TEXT("--action"), TEXT("install"),
			TEXT("--source-id"), Id, TEXT("--resource-id"), Id, TEXT("--version-id"), Id};
		EXPECT_EQ(Split, Expected) << Text(Line);
	}
	// The bare quote of a path is escaped inside its quotes.
	EXPECT_EQ(QuorvelResources::QuoteArgument(TEXT("a\"b")), TEXT("\"a\\\"b\""));

	// Only "list" names a progress file; a catalogue run without a request names no ids.
	const TArray<FString> List = UE::Core::Private::SplitWindowsArguments(*QuorvelResources::MakeCommandLine(Files, TEXT("list"), nullptr));
	// A null row leaves out all three id options. What follows the action here is only the
	// progress option with its path.
	EXPECT_EQ(List, TArray<FString>({TEXT("resources"), TEXT("--context"), Files.Context, TEXT("--output"), Files.Result, TEXT("--action"), TEXT("list"),
						TEXT("--progress-output"), Files.Progress}));
	const TArray<FString> Local = UE::Core::Private::SplitWindowsArguments(*QuorvelResources::MakeCommandLine(Files, TEXT("local"), nullptr));
	// Seven is the common part alone: resources, --context and its path, --output and its path,
	// --action and its value. A progress option or an id would raise the count.
	EXPECT_EQ(Local.Num(), 7);
	// A row without its objects names empty ids.
	const TArray<FString> Bare = UE::Core::Private::SplitWindowsArguments(*QuorvelResources::MakeCommandLine(Files, TEXT("enable"), Json(TEXT("{}"))));
	// Skips those seven common arguments so that only the id options are compared. Unlike a null
	// row, an empty row still names each option, with an empty value.
	EXPECT_EQ(TArray<FString>(Bare.GetData() + 7, Bare.Num() - 7),
		TArray<FString>({TEXT("--source-id"), TEXT(""), TEXT("--resource-id"), TEXT(""), TEXT("--version-id"), TEXT("")}));
}

TEST(QuorvelResources, TheContextDocumentDescribesTheEditorWorkspaceAndSources)
{
	FQuorvelWorkspaceFixture Workspace;
	Workspace.UseInProcess();
	// Kept as a string of its own, since Get returns a pointer to the storage that Set overwrites.
	const FString PreviousLine = FCommandLine::Get();
	FScopedResourceSettings Scope;
	FQuorvelResourceSource Official;
	Official.SourceId = TEXT("quorvel.official");
	Official.DisplayName = TEXT("Quorvel Official");
	Official.ApiUrl = TEXT("https://resources.example.test/api");
	Official.PublicKey = TEXT("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
	Official.bEnabled = true;
	// Differs from the official source only in its id and its flag, so the checks below show that
	// a disabled source is still written, marked as disabled.
	FQuorvelResourceSource Off = Official;
	Off.SourceId = TEXT("local.off");
	Off.bEnabled = false;
	Scope.Settings->ResourceSources = {Official, Off};
	Scope.Settings->RecommendedEditor = Reference(TEXT("quorvel.official"), TEXT("editor"), TEXT("5.0.3"));
	Scope.Settings->RecommendedPlugins = {Reference(TEXT("quorvel.official"), TEXT("rig-tools"), TEXT("2"))};

	// The launcher's line: the Mod project names the game and the Mod; the descriptor the SDK.
	FCommandLine::Set(*Workspace.LauncherArguments());
	const TSharedRef<FJsonObject> Context = QuorvelResources::MakeContextDocument();
	// Arrays are compared, so the order counts as well as the names. A key added to the document
	// has to be added here at the same position.
	const TArray<FString> Keys = {TEXT("resourceSources"), TEXT("recommendedEditor"), TEXT("recommendedPlugins"), TEXT("ueVersion"), TEXT("gameId"), TEXT("modId"),
		TEXT("project"), TEXT("developerProject"), TEXT("resourceType"), TEXT("sdk"), TEXT("gameDirectory"), TEXT("editorRoot"), TEXT("editorBuildId"), TEXT("updater")};
	TArray<FString> Written;
	Context->Values.GetKeys(Written);
	EXPECT_EQ(Written, Keys) << "every key, in order";
	const TArray<TSharedPtr<FJsonObject>> Sources = QuorvelResources::GetObjectArray(Context, TEXT("resourceSources"));
	// Fatal because the next lines index into the array.
	ASSERT_EQ(Sources.Num(), 2);
	EXPECT_EQ(QuorvelResources::GetStringField(Sources[0], TEXT("publicKey")), Official.PublicKey);
	EXPECT_FALSE(QuorvelResources::GetBoolField(Sources[1], TEXT("enabled")));
	EXPECT_TRUE(QuorvelResources::GetBoolField(Sources[0], TEXT("enabled")));
	EXPECT_EQ(QuorvelResources::GetStringField(QuorvelResources::GetObjectField(Context, TEXT("recommendedEditor")), TEXT("versionId")), TEXT("5.0.3"));
	EXPECT_EQ(QuorvelResources::GetStringField(QuorvelResources::GetObjectArray(Context, TEXT("recommendedPlugins"))[0], TEXT("resourceId")), TEXT("rig-tools"));
	// Only major and minor are written: an engine 5.3.2 gives "5.3", so a patch release does not
	// change the value.
	EXPECT_EQ(QuorvelResources::GetStringField(Context, TEXT("ueVersion")),
		FString::Printf(TEXT("%d.%d"), FEngineVersion::Current().GetMajor(), FEngineVersion::Current().GetMinor()));
	EXPECT_EQ(QuorvelResources::GetStringField(Context, TEXT("gameId")), FQuorvelWorkspaceFixture::GameId);
	EXPECT_EQ(QuorvelResources::GetStringField(Context, TEXT("modId")), FQuorvelWorkspaceFixture::ModId);
	EXPECT_EQ(QuorvelResources::GetStringField(Context, TEXT("project")), Workspace.SdkProjectFile());
	EXPECT_EQ(QuorvelResources::GetStringField(Context, TEXT("sdk")), Workspace.Root() / TEXT("Arena.qvsdk"));
	EXPECT_EQ(QuorvelResources::GetStringField(Context, TEXT("gameDirectory")), Workspace.GameDir()) << "an absent switch takes the descriptor's game";
	EXPECT_EQ(QuorvelResources::GetStringField(Context, TEXT("editorRoot")), Workspace.DistributionDir());
	EXPECT_EQ(QuorvelResources::GetStringField(Context, TEXT("editorBuildId")), TEXT("QuorvelModEditor-5.0.3-0"));
	EXPECT_EQ(QuorvelResources::GetStringField(Context, TEXT("updater")), Workspace.DistributionDir() / TEXT("Engine/Quorvel/Tools/QuorvelUpdater.exe"));

	// The switch wins; an empty switch falls back to the descriptor.
	FCommandLine::Set(*(Workspace.LauncherArguments() + TEXT(" -QuorvelGameDir=D:/Games/Arena")));
	// The document is made again after each change of the command line, because the switches are
	// read when it is built.
	EXPECT_EQ(QuorvelResources::GetStringField(QuorvelResources::MakeContextDocument(), TEXT("gameDirectory")), TEXT("D:/Games/Arena"));
	FCommandLine::Set(*(Workspace.LauncherArguments() + TEXT(" -QuorvelGameDir=")));
	EXPECT_EQ(QuorvelResources::GetStringField(QuorvelResources::MakeContextDocument(), TEXT("gameDirectory")), Workspace.GameDir());

	// Without a descriptor and without a Mod project switch: an empty game, no Mod, SDK or game.
	IFileManager::Get().Delete(*(Workspace.SdkDir() / TEXT(".quorvel-sdk-workspace.json")));
	FCommandLine::Set(TEXT("-QuorvelSDKOffline"));
	const TSharedRef<FJsonObject> Bare = QuorvelResources::MakeContextDocument();
	EXPECT_EQ(QuorvelResources::GetStringField(Bare, TEXT("gameId")), TEXT(""));
	// The typed check shows that the key is present as a string, which a comparison with an empty
	// text may not tell from a missing key. The developerProject flag gets the same pair of checks
	// below.
	EXPECT_TRUE(Bare->HasTypedField<EJson::String>(TEXT("gameId")));
	for (const TCHAR* Absent : {TEXT("modId"), TEXT("sdk")})
	{
		// EJson::None matches a value of any type, so this demands that the key is missing
		// altogether, not written as null or as an empty text.
		EXPECT_FALSE(Bare->HasTypedField<EJson::None>(Absent)) << Text(Absent);
	}
	EXPECT_EQ(QuorvelResources::GetStringField(Bare, TEXT("gameDirectory")), TEXT(""));
	EXPECT_FALSE(QuorvelResources::GetBoolField(Bare, TEXT("developerProject")));
	EXPECT_TRUE(Bare->HasTypedField<EJson::Boolean>(TEXT("developerProject")));
	EXPECT_EQ(QuorvelResources::GetStringField(Bare, TEXT("resourceType")), TEXT("plugin"));
	FCommandLine::Set(*PreviousLine);
}

// The module list breaks off after the colon, so it cannot be parsed. The document is still
// produced, and editorBuildId is left out instead of being written empty.
TEST(QuorvelResources, TheEditorsModuleListIsReadOnlyWhenItParses)
{
	FQuorvelWorkspaceFixture Workspace;
	Workspace.UsePrivateDistribution();
	Workspace.UseInProcess();
	Workspace.WriteText(Workspace.DistributionDir() / TEXT("Engine/Binaries/Win64/UnrealEditor.modules"), TEXT("{\"BuildId\": "));
	EXPECT_FALSE(QuorvelResources::MakeContextDocument()->HasTypedField<EJson::None>(TEXT("editorBuildId")));
}

TEST(QuorvelResources, MessagesShowInTheEditorsLanguageLineByLine)
{
	namespace Texts = QuorvelEditorTexts::Resources;
	// Must come before the lookups below, whose results are dereferenced without a check for null.
	QuorvelEditorTextTable::Register();
	const FString Restart = QuorvelEditorTextTable::Find(Texts::PluginManagementRestart.Namespace, Texts::PluginManagementRestart.Key)->Chinese;
	const FString Downloaded = QuorvelEditorTextTable::Find(Texts::DeveloperPluginDownloaded.Namespace, Texts::DeveloperPluginDownloaded.Key)->Chinese;
	const FString Previous = FInternationalization::Get().GetCurrentLanguage()->GetName();
	FInternationalization::Get().SetCurrentLanguage(TEXT("zh-Hans"));
	// The English text is the key of the lookup and its case is ignored, so an upper-case message
	// still finds its translation.
	EXPECT_EQ(QuorvelResources::LocalizeMessage(FString(Texts::PluginManagementRestart.English).ToUpper()).ToString(), Restart);
	// Each line is looked up by itself and the line break is kept. Looked up as one text, the
	// joined message would match no entry.
	EXPECT_EQ(QuorvelResources::LocalizeMessage(FString(Texts::PluginManagementRestart.English) + TEXT("\n") + Texts::DeveloperPluginDownloaded.English).ToString(),
		Restart + TEXT("\n") + Downloaded);
	// Lines without an entry come back unchanged, even while the editor runs in Chinese.
	EXPECT_EQ(QuorvelResources::LocalizeMessage(TEXT("QV4921: the release signature does not verify\nsecond")).ToString(),
		TEXT("QV4921: the release signature does not verify\nsecond"));
	FInternationalization::Get().SetCurrentLanguage(Previous);
	// Expects the English text again, so the test relies on having started in a language that
	// shows it.
	EXPECT_EQ(QuorvelResources::LocalizeMessage(Texts::PluginManagementRestart.English).ToString(), Texts::PluginManagementRestart.English);
}

TEST(QuorvelResources, DeveloperRowsAndRowOrder)
{
	// The resource's audience decides first and the release's counts only when the resource has
	// none: "author" on the resource beats "developer" on the release. Case is ignored, and
	// metadata that is a plain string counts as no audience.
	const struct
	{
		const TCHAR* Resource;
		const TCHAR* Release;
		bool bDeveloper;
	} Audiences[] = {
		{TEXT("{\"metadata\": {\"audience\": \"Developer\"}}"), TEXT("{}"), true},
		{TEXT("{}"), TEXT("{\"metadata\": {\"audience\": \"developer\"}}"), true},
		{TEXT("{\"metadata\": {\"audience\": \"author\"}}"), TEXT("{\"metadata\": {\"audience\": \"developer\"}}"), false},
		{TEXT("{\"metadata\": \"developer\"}"), TEXT("{}"), false},
		{TEXT("{}"), TEXT("{}"), false},
	};
	for (const auto& Case : Audiences)
	{
		EXPECT_EQ(QuorvelResources::IsDeveloperAudience(Json(Case.Resource), Json(Case.Release)), Case.bDeveloper) << Text(Case.Resource) << Text(Case.Release);
	}

	// The names go into the JSON text as they are, so they must not contain quotes or backslashes.
	const auto Plugin = [](const TCHAR* Publisher, const TCHAR* Name) {
		return Json(FString::Printf(TEXT("{\"resource\": {\"publisherId\": \"%s\", \"name\": \"%s\"}}"), Publisher, Name));
	};
	// Publishers are compared first and without case. By character code "Beta" would come before
	// "acme", and by name Alpha would come before Zed; both would give the wrong answer here.
	EXPECT_TRUE(QuorvelResources::CompareRows(Plugin(TEXT("acme"), TEXT("Zed")), Plugin(TEXT("Beta"), TEXT("Alpha"))));
	// The publishers are equal apart from case, so the names decide.
	EXPECT_TRUE(QuorvelResources::CompareRows(Plugin(TEXT("ACME"), TEXT("alpha")), Plugin(TEXT("acme"), TEXT("Beta"))));
	// Rows that differ only in case are equal, and neither may come before the other: a sort needs
	// a strict order.
	EXPECT_FALSE(QuorvelResources::CompareRows(Plugin(TEXT("acme"), TEXT("Beta")), Plugin(TEXT("ACME"), TEXT("beta"))));
	// A row without a resource compares as having an empty publisher and goes to the front.
	EXPECT_TRUE(QuorvelResources::CompareRows(Json(TEXT("{}")), Plugin(TEXT("a"), TEXT(""))));
}

TEST(QuorvelResources, DocumentationAddressComesFromTheServiceAddress)
{
	// Outer spaces, the query, the fragment and trailing slashes go before /docs is added, so
	// "/api/v1/?key=1#top" ends as "/api/v1/docs". HTTP is accepted in capitals and kept that way.
	// Any address without an http or https scheme gives an empty text, so a file path never
	// becomes a link.
	const struct
	{
		const TCHAR* Service;
		const TCHAR* Expected;
	} Cases[] = {{TEXT(" https://example.test/api/v1/?key=1#top "), TEXT("https://example.test/api/v1/docs")}, {TEXT("HTTP://example.test//"), TEXT("HTTP://example.test/docs")},
		{TEXT("ftp://example.test"), TEXT("")}, {TEXT("file:///C:/Windows/System32/calc.exe"), TEXT("")}, {TEXT("example.test"), TEXT("")}, {TEXT(""), TEXT("")}};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(QuorvelResources::MakeDocumentationUrl(Case.Service), Case.Expected) << TCHAR_TO_UTF8(Case.Service);
	}

	FScopedResourceSettings Scope;
	UQuorvelSettings* Settings = Scope.Settings;
	// Not usable as an address, so the answers below can come only from the list of sources.
	Settings->EditorUpdateApiUrl = TEXT("not an address");
	FQuorvelResourceSource Disabled;
	Disabled.SourceId = TEXT("quorvel.official");
	Disabled.ApiUrl = TEXT("https://disabled.test");
	Disabled.bEnabled = false;
	FQuorvelResourceSource Official = Disabled;
	// Written in another case than the disabled entry ahead of it. The lookup must ignore case and
	// must also pass over the disabled match instead of stopping there.
	Official.SourceId = TEXT("Quorvel.Official");
	Official.ApiUrl = TEXT("https://official.test/");
	Official.bEnabled = true;
	Settings->ResourceSources = {Disabled, Official};
	EXPECT_EQ(QuorvelResources::GetDocumentationUrl(), TEXT("https://official.test/docs"));
	// Changed inside the array because the list holds copies; writing to the local Official would
	// have no effect.
	Settings->ResourceSources[1].ApiUrl = TEXT("C:/Tools/run.bat");
	EXPECT_TRUE(QuorvelResources::GetDocumentationUrl().IsEmpty()) << "an enabled official source without a usable address";
	Settings->ResourceSources.Reset();
	EXPECT_TRUE(QuorvelResources::GetDocumentationUrl().IsEmpty());
}
