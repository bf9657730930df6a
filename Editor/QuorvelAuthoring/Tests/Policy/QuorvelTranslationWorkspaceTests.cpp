/*
 * Checks that a Mod's project, template and sibling files resolve as one workspace when they
 * agree, that catalogs keep to the namespaces a Mod may use, and that JSON metadata comes out byte
 * for byte as expected. The tests start from a fixture on disk, edit its JSON objects in memory,
 * call Write to bring the edits into the files, and then run the policy functions on real paths.
 * Refusals are matched by message as well as by result, so a case refused for the wrong reason
 * fails. The tables that resolve workspaces take a fresh fixture for each case, while the catalog
 * test walks one fixture through a series of states.
 */
#include "Policy/QuorvelTranslationWorkspace.h"

#include "QuorvelLocalization.h"
#include "QuorvelLocalizationFixture.h"
#include "QuorvelManifest.h"
#include "QuorvelTranslationFixture.h"

#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace
{
	using namespace QuorvelTranslations;
	using EModType = FQuorvelTranslationFixture::EModType;

	// Gathers the return value and the three output parameters of ResolveWorkspace, so that a test
	// can keep several outcomes side by side and compare them later.
	struct FResolved
	{
		bool bOk = false;
		FString Path;
		FQuorvelManifest Manifest;
		FString Error;
	};

	// Starts from an empty result on each call, so nothing from an earlier resolve can show up in
	// a later expectation. An empty Path is allowed and makes ResolveWorkspace look at the command
	// line.
	FResolved Resolve(const FQuorvelTranslationFixture& Fixture, const FString& Path)
	{
		FResolved Result;
		Result.bOk = ResolveWorkspace(Path, Fixture.Contract, Result.Path, Result.Manifest, Result.Error);
		return Result;
	}

	// A catalog file in the runtime's format with the given rows.
	void WriteCatalogFile(const FString& Path, const char* Culture, const std::vector<FQuorvelTranslationEntry>& Entries)
	{
		// The text is copied byte by byte into the file, so no conversion of encoding or line
		// endings comes between the fixture's catalog and the loader.
		const std::string Text = QuorvelLocalizationFixture::CatalogText(Culture, Entries);
		WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
	}
}

TEST(QuorvelTranslationWorkspace, ResolvesAContentModFromItsPathOrTheCommandLine)
{
	FQuorvelTranslationFixture Fixture;
	// The fixture resolves here without a call to Write, so its files are already on disk once it
	// is constructed. Write is needed only after a test has edited the JSON objects.
	const FResolved Direct = Resolve(Fixture, Fixture.ProjectFile());
	ASSERT_TRUE(Direct.bOk) << ToDisplay(Direct.Error);
	EXPECT_EQ(Direct.Path, Fixture.ProjectFile());
	EXPECT_EQ(Direct.Manifest.Id, FQuorvelTranslationFixture::ModId());
	EXPECT_EQ(Direct.Manifest.PluginName, FQuorvelTranslationFixture::PluginName());
	// FGuid prints its Digits format in upper case, so the fixture's digits are raised to the same
	// form before the comparison.
	EXPECT_EQ(Direct.Manifest.Guid.ToString(EGuidFormats::Digits), FString(FQuorvelTranslationFixture::Digits).ToUpper());
	EXPECT_FALSE(Direct.Manifest.bTranslationOnly);
	EXPECT_EQ(Direct.Manifest.LocalizationPatches.Num(), 0);
	EXPECT_TRUE(Direct.Error.IsEmpty());

	// The file name in another case resolves; a template path is no project.
	std::filesystem::rename(ToUtf8(Fixture.ProjectFile()), ToUtf8(Fixture.ModDir() / TEXT("MOD.QVELPROJECT")));
	const FResolved Upper = Resolve(Fixture, Fixture.ModDir() / TEXT("MOD.QVELPROJECT"));
	EXPECT_TRUE(Upper.bOk) << ToDisplay(Upper.Error);
	const FResolved Template = Resolve(Fixture, Fixture.TemplateFile());
	EXPECT_FALSE(Template.bOk);
	EXPECT_EQ(Template.Error, Messages::NoProject);

	// The command line is global to the process. It is copied into an FString because Get returns
	// a pointer to the buffer that the Set calls below overwrite.
	const FString SavedLine = FCommandLine::Get();
	// The switch names the sibling, not the project file used above, so the result can only have
	// come from the switch. The quotes keep a path with spaces in one piece.
	FCommandLine::Set(*(TEXT("-QuorvelProject=\"") + Fixture.SiblingFile() + TEXT("\"")));
	const FResolved FromSwitch = Resolve(Fixture, FString());
	// Clearing the line, rather than restoring it first, keeps a switch given to the test run
	// itself from answering the second lookup.
	FCommandLine::Set(TEXT(""));
	const FResolved NoSwitch = Resolve(Fixture, FString());
	// Restored before the expectations are checked, so the tests that follow see the line they
	// started with.
	FCommandLine::Set(*SavedLine);
	EXPECT_TRUE(FromSwitch.bOk) << ToDisplay(FromSwitch.Error);
	EXPECT_EQ(FromSwitch.Path, Fixture.SiblingFile());
	EXPECT_EQ(NoSwitch.Error, Messages::NoProject);
}

// Each row breaks one rule of an otherwise valid workspace and names the message it must give. The
// rows differ by Mod type because a translation Mod is held to more: its Contract id must be
// present and match, and its sibling must agree with it.
TEST(QuorvelTranslationWorkspace, RefusesWorkspacesThatDisagree)
{
	// Differs from the fixture's own digits in the last place only, e instead of f, so a
	// comparison that stops early would miss it.
	const FString OtherDigits = TEXT("0123456789abcdef0123456789abcdee");
	const struct
	{
		const char* Name;
		EModType Type;
		// Edits the fixture's JSON objects in memory. The files change only when the loop calls
		// Write.
		std::function<void(FQuorvelTranslationFixture&)> Break;
		const TCHAR* Error;
	} Cases[] = {
		{"id differs in one digit", EModType::Content,
			[&](FQuorvelTranslationFixture& F) {
				// Project and template get the same new id and so still agree with each other.
				// What remains wrong is that the id no longer fits the plugin name, which keeps
				// the old digits.
				F.Project->SetStringField(TEXT("id"), TEXT("mod.") + OtherDigits);
				F.Template->SetStringField(TEXT("id"), TEXT("mod.") + OtherDigits);
			},
			Messages::BadIdentity},
		{"plugin digits not hexadecimal", EModType::Content,
			[](FQuorvelTranslationFixture& F) {
				// The last character, g, is not a hexadecimal digit. Both files carry the same
				// name again, so a difference between them cannot be the cause of the refusal.
				F.Project->SetStringField(TEXT("pluginName"), TEXT("QV_0123456789abcdef0123456789abcdeg"));
				F.Template->SetStringField(TEXT("pluginName"), TEXT("QV_0123456789abcdef0123456789abcdeg"));
			},
			Messages::BadIdentity},
		{"template names another Mod", EModType::Content, [](FQuorvelTranslationFixture& F) { F.Template->SetStringField(TEXT("id"), TEXT("mod.other")); },
			Messages::BadIdentity},
		{"plugin name and namespace differ", EModType::Content,
			[](FQuorvelTranslationFixture& F) { F.Project->SetStringField(TEXT("namespace"), TEXT("QV_Other")); }, Messages::BadIdentity},
		{"template without the id", EModType::Content, [](FQuorvelTranslationFixture& F) { F.Template->RemoveField(TEXT("id")); }, Messages::BadIdentity},
		{"another game", EModType::Content, [](FQuorvelTranslationFixture& F) { F.Template->SetStringField(TEXT("gameId"), TEXT("other")); },
			Messages::OtherContract},
		{"another API version", EModType::Content, [](FQuorvelTranslationFixture& F) { F.Project->SetNumberField(TEXT("apiVersion"), 4); },
			Messages::OtherContract},
		{"API version as a string", EModType::Content, [](FQuorvelTranslationFixture& F) { F.Project->SetStringField(TEXT("apiVersion"), TEXT("3")); },
			Messages::OtherContract},
		{"content Mod naming no string Contract", EModType::Content, [](FQuorvelTranslationFixture& F) { F.Project->SetNumberField(TEXT("hostContract"), 1); },
			Messages::OtherContract},
		{"translation Mod without its Contract", EModType::Translation, [](FQuorvelTranslationFixture& F) { F.Template->RemoveField(TEXT("hostContract")); },
			Messages::OtherContract},
		{"translation Mod naming another Contract", EModType::Translation,
			[](FQuorvelTranslationFixture& F) { F.Sibling->SetStringField(TEXT("hostContract"), TEXT("other")); }, Messages::OtherContract},
		{"template declares fewer languages", EModType::Content,
			[](FQuorvelTranslationFixture& F) {
				// The second call replaces the template's list alone, which leaves the project
				// with fr and de against a template with only fr.
				F.Declare({TEXT("fr"), TEXT("de")});
				FQuorvelTranslationFixture::Declare(*F.Template, {TEXT("fr")});
			},
			Messages::TemplateDiffers},
		{"template is another Mod type", EModType::Content, [](FQuorvelTranslationFixture& F) { F.Template->SetStringField(TEXT("modType"), TEXT("translation")); },
			Messages::TemplateDiffers},
		{"translation sibling declares another language", EModType::Translation,
			[](FQuorvelTranslationFixture& F) { FQuorvelTranslationFixture::Declare(*F.Sibling, {TEXT("de")}); }, Messages::SourceDiffers},
		{"translation sibling names another Mod", EModType::Translation,
			[](FQuorvelTranslationFixture& F) { F.Sibling->SetStringField(TEXT("id"), TEXT("mod.other")); }, Messages::SourceDiffers},
		{"unknown Mod type", EModType::Content,
			[](FQuorvelTranslationFixture& F) { F.Project->SetStringField(TEXT("modType"), TEXT("plugin")); }, TEXT("QV2506: unknown Mod type")},
	};
	for (const auto& Case : Cases)
	{
		FQuorvelTranslationFixture Fixture(Case.Type);
		// The order matters: the edit must come before Write, and Write before Resolve, or the
		// resolver would read the valid files from the constructor.
		Case.Break(Fixture);
		Fixture.Write();
		const FResolved Result = Resolve(Fixture, Fixture.ProjectFile());
		EXPECT_FALSE(Result.bOk) << Case.Name;
		// The row's message must match in full. A workspace refused by an earlier check than the
		// intended one therefore shows up here, although bOk is false as expected.
		EXPECT_EQ(Result.Error, Case.Error) << Case.Name;
	}

	FQuorvelTranslationFixture Missing;
	// The constructor has already written the template, so a missing one has to be made by
	// deleting it.
	std::filesystem::remove(ToUtf8(Missing.TemplateFile()));
	const FResolved NoTemplate = Resolve(Missing, Missing.ProjectFile());
	EXPECT_FALSE(NoTemplate.bOk);
	// Only the code at the start is compared, which leaves the rest of the message free to change.
	EXPECT_TRUE(NoTemplate.Error.StartsWith(TEXT("QV1002"))) << ToDisplay(NoTemplate.Error);

	FQuorvelTranslationFixture Linked;
	// The link leads to a valid workspace, so the refusal must come from the route taken and not
	// from the contents. This overload throws if the link cannot be created, for instance on
	// Windows without the needed privilege, and the test then fails.
	std::filesystem::create_directory_symlink(ToUtf8(Linked.ModDir()), ToUtf8(Linked.Root() / TEXT("Link")));
	EXPECT_EQ(Resolve(Linked, Linked.Root() / TEXT("Link/Mod.qvelproject")).Error, Messages::UnsafeWorkspace);
}

// The counterpart of the refusals: differences that must not stop a workspace. A content Mod may
// leave out hostContract or name another Contract, and its sibling may declare other languages,
// though the same things are refused for a translation Mod. A hostContract that is present but not
// a string is still refused for both.
TEST(QuorvelTranslationWorkspace, AcceptsWhatTheRulesLeaveOpen)
{
	const struct
	{
		const char* Name;
		EModType Type;
		std::function<void(FQuorvelTranslationFixture&)> Change;
	} Cases[] = {
		{"content Mod without a Contract id", EModType::Content, [](FQuorvelTranslationFixture& F) { F.Template->RemoveField(TEXT("hostContract")); }},
		{"content Mod naming another Contract", EModType::Content,
			[](FQuorvelTranslationFixture& F) { F.Project->SetStringField(TEXT("hostContract"), TEXT("other")); }},
		{"content sibling declaring otherwise", EModType::Content, [](FQuorvelTranslationFixture& F) { FQuorvelTranslationFixture::Declare(*F.Sibling, {TEXT("de")}); }},
		{"older namespace key only", EModType::Content,
			[](FQuorvelTranslationFixture& F) {
				// Only the project moves to the older key. The template keeps pluginName, so the
				// two keys have to be read as the same identity.
				F.Project->RemoveField(TEXT("pluginName"));
				F.Project->SetStringField(TEXT("namespace"), FQuorvelTranslationFixture::PluginName());
			}},
		{"declarations in another order and case", EModType::Content,
			[](FQuorvelTranslationFixture& F) {
				// Both files hold the same two languages, fr and de against DE and FR, so the
				// comparison has to ignore order and case, for the default culture too.
				F.Declare({TEXT("fr"), TEXT("de")});
				FQuorvelTranslationFixture::Declare(*F.Template, {TEXT("DE"), TEXT("FR")});
				F.Template->SetStringField(TEXT("localizationDefaultCulture"), TEXT("FR"));
			}},
		{"no sibling", EModType::Translation, [](FQuorvelTranslationFixture& F) { F.bWriteSibling = false; }},
	};
	for (const auto& Case : Cases)
	{
		FQuorvelTranslationFixture Fixture(Case.Type);
		Case.Change(Fixture);
		Fixture.Write();
		if (!Fixture.bWriteSibling)
		{
			// Turning bWriteSibling off does not take away the sibling the constructor left on
			// disk, so it is deleted here. Otherwise the case would resolve with a sibling after
			// all.
			std::filesystem::remove(ToUtf8(Fixture.SiblingFile()));
		}
		const FResolved Result = Resolve(Fixture, Fixture.ProjectFile());
		EXPECT_TRUE(Result.bOk) << Case.Name << ": " << ToDisplay(Result.Error);
		EXPECT_EQ(Result.Manifest.bTranslationOnly, Case.Type == EModType::Translation) << Case.Name;
	}
}

TEST(QuorvelTranslationWorkspace, CatalogsTouchOnlyGameTextsAndTheModsOwnNamespaces)
{
	// Built in memory without a workspace, since the ownership check takes a catalog and a
	// manifest and reads no files.
	FQuorvelManifest Content;
	Content.PluginName = FQuorvelTranslationFixture::PluginName();
	FQuorvelManifest TranslationOnly = Content;
	TranslationOnly.bTranslationOnly = true;
	const FQuorvelTranslationEntry Game(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour"));
	const FQuorvelTranslationEntry Own(FQuorvelTranslationFixture::OwnNamespace(), TEXT("Play"), TEXT("Play"), TEXT("Jouer"));
	// Has the shape of a Mod's own namespace, but its digits end in e instead of f, so it belongs
	// to another Mod.
	const FQuorvelTranslationEntry Other(TEXT("QV_0123456789abcdef0123456789abcdee:Menu"), TEXT("Play"), TEXT("Play"), TEXT("Jouer"));
	const struct
	{
		const char* Name;
		// A reference to one of the two manifests above, which therefore have to outlive the
		// table.
		const FQuorvelManifest& Manifest;
		std::vector<FQuorvelTranslationEntry> Entries;
		bool bOk;
	} Cases[] = {
		{"content: game and own", Content, {Game, Own}, true},
		{"content: another Mod", Content, {Game, Other}, false},
		{"translation-only: game", TranslationOnly, {Game}, true},
		{"translation-only: its own namespace", TranslationOnly, {Game, Own}, false},
	};
	// The pair Game and Own shows what the flag decides: the content manifest accepts it, while
	// the translation-only one refuses it although both have the same plugin name.
	for (const auto& Case : Cases)
	{
		// Declared inside the loop, so an empty Error after an accepted catalog does not depend on
		// the row before it.
		FString Error;
		const bool bOk = CheckCatalogOwnership(QuorvelLocalizationFixture::Catalog(TEXT("fr"), Case.Entries), Case.Manifest, Error);
		EXPECT_EQ(bOk, Case.bOk) << Case.Name;
		EXPECT_EQ(Error, Case.bOk ? FString() : FString(QuorvelLocalization::Messages::ForeignNamespace)) << Case.Name;
	}
}

TEST(QuorvelTranslationWorkspace, LoadsDeclaredUndeclaredAndRepairableCatalogs)
{
	FQuorvelTranslationFixture Fixture;
	// The declaration goes into the manifests and the catalog rows into a payload file of their
	// own, so a declared language needs both steps.
	Fixture.Declare({TEXT("fr")});
	Fixture.Write();
	const FQuorvelTranslationEntry Greeting(TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour"));
	const FQuorvelTranslationEntry Own(FQuorvelTranslationFixture::OwnNamespace(), TEXT("Play"), TEXT("Play"), TEXT("Jouer"));
	WriteCatalogFile(Fixture.PayloadFile(TEXT("fr")), "fr", {Greeting, Own});

	FQuorvelTranslationCatalog Catalog;
	FString Error;
	// The language is declared and stored as fr but asked for as FR, so the lookup ignores case.
	ASSERT_TRUE(LoadCatalog(Fixture.ProjectFile(), TEXT("FR"), Fixture.Contract, Catalog, Error)) << ToDisplay(Error);
	EXPECT_EQ(Catalog.Culture, TEXT("FR"));
	ASSERT_EQ(Catalog.Entries.Num(), 2);
	EXPECT_EQ(Catalog.Entries[1].Translation, TEXT("Jouer"));

	// A language not declared yet opens empty, in the caller's case.
	ASSERT_TRUE(LoadCatalog(Fixture.ProjectFile(), TEXT("de-AT"), Fixture.Contract, Catalog, Error)) << ToDisplay(Error);
	EXPECT_EQ(Catalog.Culture, TEXT("de-AT"));
	// Catalog still held two rows from the load before, so the zero also shows that a load
	// replaces the old contents.
	EXPECT_EQ(Catalog.Entries.Num(), 0);
	// An underscore is not accepted as the separator, whereas de-AT with a hyphen was.
	EXPECT_FALSE(LoadCatalog(Fixture.ProjectFile(), TEXT("fr_FR"), Fixture.Contract, Catalog, Error));
	EXPECT_EQ(Error, Messages::BadCulture);

	// The game no longer publishes the text: the catalog fails until the report asks for a repair.
	const FQuorvelTranslationEntry Changed(TEXT("Game"), TEXT("Greeting"), TEXT("Hi"), TEXT("Salut"));
	WriteCatalogFile(Fixture.PayloadFile(TEXT("fr")), "fr", {Changed, Own});
	EXPECT_FALSE(LoadCatalog(Fixture.ProjectFile(), TEXT("fr"), Fixture.Contract, Catalog, Error));
	// The message ends with the row at fault, written as namespace, two colons and key.
	EXPECT_EQ(Error, FString(QuorvelLocalization::Messages::BadIdentity) + TEXT("Game::Greeting"));
	const FString Report = Fixture.ModDir() / TEXT("Saved/Quorvel/SDKCompatibility.json");
	// A report that merely exists changes nothing; its status has to ask for the repair.
	FFileHelper::SaveStringToFile(TEXT("{\"status\":\"ok\"}"), *Report);
	EXPECT_FALSE(LoadCatalog(Fixture.ProjectFile(), TEXT("fr"), Fixture.Contract, Catalog, Error));
	EXPECT_EQ(Error, FString(QuorvelLocalization::Messages::BadIdentity) + TEXT("Game::Greeting"));
	FFileHelper::SaveStringToFile(TEXT("{\"status\":\"NEEDSREPAIR\"}"), *Report);
	ASSERT_TRUE(LoadCatalog(Fixture.ProjectFile(), TEXT("fr"), Fixture.Contract, Catalog, Error));
	// Error held the refusal from the previous call, so a successful load has to clear it.
	EXPECT_TRUE(Error.IsEmpty());
	ASSERT_EQ(Catalog.Entries.Num(), 2);
	// The row comes back as it was stored, with the outdated source Hi, so the author can still
	// see and mend it.
	EXPECT_EQ(Catalog.Entries[0].Source, TEXT("Hi"));

	// Another Mod's namespace is repaired too; a row missing a string is not.
	const FQuorvelTranslationEntry Other(TEXT("QV_0123456789abcdef0123456789abcdee:Menu"), TEXT("Play"), TEXT("Play"), TEXT("Jouer"));
	// The report from above still asks for a repair, which is why a namespace refused by the
	// ownership check loads here.
	WriteCatalogFile(Fixture.PayloadFile(TEXT("fr")), "fr", {Other});
	ASSERT_TRUE(LoadCatalog(Fixture.ProjectFile(), TEXT("fr"), Fixture.Contract, Catalog, Error));
	// The row has a namespace, key and source but no translation. A repair excuses what a row
	// refers to, not a broken format.
	FFileHelper::SaveStringToFile(TEXT("{\"entries\":[{\"namespace\":\"Game\",\"key\":\"Greeting\",\"source\":\"Hi\"}]}"), *Fixture.PayloadFile(TEXT("fr")));
	EXPECT_FALSE(LoadCatalog(Fixture.ProjectFile(), TEXT("fr"), Fixture.Contract, Catalog, Error));
	EXPECT_EQ(Error, QuorvelLocalization::Messages::BadFormat);
	// The load before this one filled Catalog with a row, so a failed load must empty it and not
	// leave old rows behind.
	EXPECT_EQ(Catalog.Entries.Num(), 0);
}

TEST(QuorvelTranslationWorkspace, WritesMetadataPrettyAndAtomically)
{
	FQuorvelTranslationFixture Fixture;
	TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
	Json->SetStringField(TEXT("id"), FQuorvelTranslationFixture::ModId());
	Json->SetNumberField(TEXT("apiVersion"), 3);
	FString Error;
	ASSERT_TRUE(WriteJsonFile(Fixture.ProjectFile(), Json, Error)) << ToDisplay(Error);
	const std::vector<uint8> Bytes = ReadBytes(Fixture.ProjectFile());
	// Compared as raw bytes, because reading the file as text could hide the line endings. The
	// expected form has CRLF line breaks, a tab for indentation, fields in the order they were
	// set, the number without decimals, no byte order mark and no line break at the end.
	EXPECT_EQ(std::string(Bytes.begin(), Bytes.end()), "{\r\n\t\"id\": \"mod.0123456789abcdef0123456789abcdef\",\r\n\t\"apiVersion\": 3\r\n}");

	std::filesystem::create_directory_symlink(ToUtf8(Fixture.ModDir()), ToUtf8(Fixture.Root() / TEXT("Link")));
	// The folder behind the link took the previous write without trouble, so it is the link in the
	// path that is refused.
	EXPECT_FALSE(WriteJsonFile(Fixture.Root() / TEXT("Link/project.json"), Json, Error));
	EXPECT_EQ(Error, Messages::UnsafeMetadataOutput);
}
