/*
 * Drives the install command from command line to result against a temporary game folder, then
 * judges it by exit code, printed text and what lies in the Mods folder. A test writes the game's
 * settings and Contract path first, since the verdict depends on them, then writes a package into
 * a separate incoming folder and hands both paths to the real parser and installer. Packages start
 * out acceptable and are spoiled in one respect at a time, so a refusal points at one rule.
 * Refused installs must also leave the Mods folder as it was.
 */
#include "ModInstaller.h"
#include "ToolCommandLine.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "QuorvelContract.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelTestSigning.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace
{
	struct FInstall
	{
		EToolExit Exit = EToolExit::Success;
		// Standard output followed by error output, so one search finds a message whichever stream
		// carried it.
		std::string Out;
	};

	// Uses the tool's own parser, so the package has to be an absolute path to get through. A
	// parse error is recorded by EXPECT_TRUE without stopping, and the installer still runs with
	// whatever was filled in.
	FInstall Install(const FString& Package, const FString& ModsDir)
	{
		FToolArguments Arguments;
		std::string Error;
		EXPECT_TRUE(QuorvelToolCommandLine::Parse(QuorvelToolCommands::InstallSpec(), {TCHAR_TO_UTF8(*Package), "--mods-dir", TCHAR_TO_UTF8(*ModsDir)}, Arguments, Error))
			<< Error;
		std::ostringstream Out;
		std::ostringstream Err;
		FToolOutput Output(Out, Err);
		FInstall Result;
		Result.Exit = QuorvelModInstaller::Run(Arguments, Output);
		Result.Out = Out.str() + Err.str();
		return Result;
	}

	// A game folder (its Mods folder, Contract and DefaultGame.ini) and a signed Mod package that
	// fits it, kept outside the game until it is installed.
	class FInstallGameFixture
	{
	public:
		// The body runs after the members are built, which WriteSettings needs: it asks Game for
		// the project folder and the Contract path. The default settings refuse unsigned packages.
		explicit FInstallGameFixture(const std::string& Settings = "bAllowUnsignedMods=False\n")
		{
			WriteSettings(Settings);
		}

		// Replaces the whole file, so settings from an earlier call are gone. A failed ASSERT_TRUE
		// leaves just this function, and the calling test carries on.
		void WriteSettings(const std::string& Settings) const
		{
			// Settings is appended under the same section header, so each setting must be a full
			// line with its own line break.
			const std::string Text = "[/Script/QuorvelRuntime.QuorvelSettings]\nContractAsset=" + ToUtf8(Game.Contract()->GetPathName()) + "\n" + Settings;
			IFileManager::Get().MakeDirectory(*(Game.ProjectDir() / TEXT("Config")), true);
			ASSERT_TRUE(FFileHelper::SaveStringToFile(FString(UTF8_TO_TCHAR(Text.c_str())), *(Game.ProjectDir() / TEXT("Config/DefaultGame.ini"))));
		}

		// Returned by value, so a test can spoil its own copy and still ask for an intact one
		// later.
		FQuorvelCachePackage Package() const { return Game.Package(Mod); }

		// The Mod replaces the game's crate.
		static void OverrideCrate(FQuorvelCachePackage& Package)
		{
			// The manifest entry and its Pak are set together. The same edit serves both outcomes:
			// refused with QV1111 under the default settings, accepted once the settings list this
			// package.
			Package.Runtime.Set("overridePackages", "[\"/Game/Props/Crate\"]").SetPayload("override.pak", FQuorvelCachePackage::PayloadBytes("override.pak"));
		}

		// A second call with the same name overwrites the earlier package at the same path. The
		// folder and the default name hold a space, so paths with spaces go through the command
		// line too.
		FString WritePackage(const FQuorvelCachePackage& Package, const TCHAR* Name = TEXT("Hello Mod.umod")) const
		{
			const FString Path = Incoming / TEXT("My Mods") / Name;
			IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
			Package.Write(Path);
			return Path;
		}

		FQuorvelModFolderFixture Game;
		// The number tells Mods apart: a Mod made with 8 can lie beside this one without counting
		// as a second copy of it.
		FQuorvelFixtureMod Mod{7, "Hello Mod"};
		FScopedTempDir Incoming;
	};

	// Tests compare the result with a whole vector, so an extra file, a missing file or another
	// order fails.
	std::vector<std::string> ModsFolderFiles(const FQuorvelModFolderFixture& Game)
	{
		return ListFolder(Game.ModsDir());
	}
}

TEST(ModInstaller, CopiesAPackageTheGameAcceptsIntoItsModsFolder)
{
	FInstallGameFixture Fixture;
	const FString Package = Fixture.WritePackage(Fixture.Package());
	const FInstall Result = Install(Package, Fixture.Game.ModsDir());
	EXPECT_EQ(Result.Exit, EToolExit::Success) << Result.Out;
	EXPECT_NE(Result.Out.find("Installed "), std::string::npos) << Result.Out;
	EXPECT_EQ(ReadBytes(Fixture.Game.ModsDir() / TEXT("Hello Mod.umod")), ReadBytes(Package));
	EXPECT_EQ(ModsFolderFiles(Fixture.Game), std::vector<std::string>({"Hello Mod.umod"})) << "no temporary file stays";
	// Passes when the scratch folder is absent or present but empty. The existence check comes
	// first, so a missing folder is never listed.
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*(Fixture.Game.ProjectDir() / TEXT("Saved/Quorvel/Install"))) && !ListFolder(Fixture.Game.ProjectDir() / TEXT("Saved/Quorvel/Install")).empty())
		<< "the checks leave no scratch folder behind";
}

// Each package the game's discovery, preparation or bridge would refuse is refused with the
// runtime's own coded text, and the Mods folder stays empty.
TEST(ModInstaller, RefusesWhatTheGameWouldRefuseWithItsText)
{
	// Make prepares the package inside the fixture it is given and returns its path; Text is the
	// part of the output that identifies the reason for the refusal.
	struct FCase
	{
		const char* Name;
		std::function<FString(FInstallGameFixture&)> Make;
		const char* Text;
	};
	// Static storage lets the captureless lambda in the table take this key's address.
	static FQuorvelTestSigningKey Foreign;
	// Turns an edit of a good package into a Make function. The inner lambda copies Edit, because
	// the parameter may refer to a temporary that is gone when the loop calls Make.
	const auto Edited = [](const std::function<void(FQuorvelCachePackage&)>& Edit) {
		return [Edit](FInstallGameFixture& Fixture) {
			FQuorvelCachePackage Package = Fixture.Package();
			Edit(Package);
			return Fixture.WritePackage(Package);
		};
	};
	// Rows keep everything else consistent so that the intended check answers. The other game's id
	// is set in both the project and the runtime manifest, so the two agree with each other and
	// differ from the game. The payload row XORs the last byte with 0x5A, which changes its value
	// but not the file's length.
	const FCase Cases[] = {
		{"not a .umod", [](FInstallGameFixture& Fixture) { return Fixture.WritePackage(Fixture.Package(), TEXT("Hello.zip")); }, "QV4909: not an installable Mod package: "},
		{"missing", [](FInstallGameFixture& Fixture) { return Fixture.Incoming / TEXT("missing.umod"); }, "QV4909: not an installable Mod package: "},
		{"a name the game's discovery skips", [](FInstallGameFixture& Fixture) { return Fixture.WritePackage(Fixture.Package(), TEXT(".Hello.umod")); },
			"the game skips files whose name begins with \".\""},
		{"not a ZIP",
			[](FInstallGameFixture& Fixture) {
				// The name ends in ".umod", so the file passes the name check and the refusal
				// comes from reading its three bytes as a ZIP.
				const FString Path = Fixture.Incoming / TEXT("text.umod");
				WriteBytes(Path, std::vector<uint8>({'n', 'o', 't'}));
				return Path;
			},
			"QV3450: ZIP missing or exceeds size limit"},
		{"a program among the source entries", Edited([](FQuorvelCachePackage& Package) { Package.SetSource("Binaries/tool.exe", "MZ"); }), "QV3458: forbidden or duplicate ZIP path: Binaries/tool.exe"},
		{"another game's Mod", Edited([](FQuorvelCachePackage& Package) { Package.Project.Set("gameId", "\"other.game\""); Package.Runtime.Set("gameId", "\"other.game\""); }),
			"QV1101: game/engine/cook profile mismatch"},
		{"signed with another key", Edited([](FQuorvelCachePackage& Package) { Package.SigningKey = &Foreign; }), "QV4104: invalid Mod author signature"},
		{"unsigned", Edited([](FQuorvelCachePackage& Package) { Package.bSigned = false; }), "QV4105: unsigned Mod disabled by the game developer"},
		{"a payload that differs from its signed digest",
			Edited([](FQuorvelCachePackage& Package) { Package.RuntimePayloads["content.pak"].back() ^= 0x5A; }), "QV1104: payload SHA-256 mismatch: content.pak"},
		{"a source changed after the cook", Edited([](FQuorvelCachePackage& Package) { Package.SetSource("Content/Notes/Readme.uasset", "changed"); Package.SourceRevisionOverride = std::string(64, '0'); }),
			"QV1506: source changed since Cook; rebuild this Mod"},
		{"a host package the game keeps closed", Edited(&FInstallGameFixture::OverrideCrate), "QV1111: override path not allowed by this game: /Game/Props/Crate"},
	};
	for (const FCase& Case : Cases)
	{
		// A new game per case keeps one case's files out of the next one's check for an empty Mods
		// folder.
		FInstallGameFixture Fixture;
		const FInstall Result = Install(Case.Make(Fixture), Fixture.Game.ModsDir());
		EXPECT_EQ(Result.Exit, EToolExit::Failed) << Case.Name;
		// Every refusal carries this prefix in front of the specific reason. For the first two
		// rows the prefix is itself the expected text.
		EXPECT_NE(Result.Out.find("QV4909: not an installable Mod package: "), std::string::npos) << Case.Name << "\n" << Result.Out;
		EXPECT_NE(Result.Out.find(Case.Text), std::string::npos) << Case.Name << "\n" << Result.Out;
		EXPECT_TRUE(ModsFolderFiles(Fixture.Game).empty()) << Case.Name;
	}
}

// What the game's own settings allow, the install allows: they come from the game's
// DefaultGame.ini, not from the tool.
TEST(ModInstaller, FollowsTheGamesSettings)
{
	FInstallGameFixture Fixture("bAllowUnsignedMods=True\n");
	FQuorvelCachePackage Unsigned = Fixture.Package();
	Unsigned.bSigned = false;
	const FInstall Result = Install(Fixture.WritePackage(Unsigned), Fixture.Game.ModsDir());
	EXPECT_EQ(Result.Exit, EToolExit::Success) << Result.Out;

	// This argument replaces the default settings, and the leading "+" adds an entry to the list
	// in Unreal's ini syntax. The package stays signed, so the allowed path is what turns the
	// QV1111 refusal into a success.
	FInstallGameFixture Override("+AllowedOverridePackages=/Game/Props/Crate\n");
	FQuorvelCachePackage Package = Override.Package();
	FInstallGameFixture::OverrideCrate(Package);
	const FInstall Allowed = Install(Override.WritePackage(Package), Override.Game.ModsDir());
	EXPECT_EQ(Allowed.Exit, EToolExit::Success) << Allowed.Out;
}

// The game loads one package per Mod id: another file with the same Mod is refused, naming the copy
// already there; the same file name replaces it, and other Mods or unreadable files do not count.
TEST(ModInstaller, RefusesASecondCopyOfAnInstalledModUnderAnotherName)
{
	FInstallGameFixture Fixture;
	const FString Package = Fixture.WritePackage(Fixture.Package());
	ASSERT_EQ(Install(Package, Fixture.Game.ModsDir()).Exit, EToolExit::Success);
	// Written straight into the Mods folder, past the installer, as is the other Mod below. The
	// search for an existing copy has to get past a file it cannot read.
	WriteBytes(Fixture.Game.ModsDir() / TEXT("Broken.umod"), std::vector<uint8>({'n', 'o'}));
	Fixture.Game.Package(FQuorvelFixtureMod(8, "Other Mod")).Write(Fixture.Game.ModsDir() / TEXT("Other Mod.umod"));

	// The second name differs from the installed one by letter case alone, and it still counts as
	// another name, not as a replacement.
	for (const TCHAR* Name : {TEXT("Hello Mod v2.umod"), TEXT("hello mod.umod")})
	{
		const FInstall Second = Install(Fixture.WritePackage(Fixture.Package(), Name), Fixture.Game.ModsDir());
		EXPECT_EQ(Second.Exit, EToolExit::Failed) << ToDisplay(Name);
		EXPECT_NE(Second.Out.find("QV4909: not an installable Mod package: "), std::string::npos) << Second.Out;
		EXPECT_NE(Second.Out.find("the Mods folder already holds this Mod as Hello Mod.umod"), std::string::npos) << Second.Out;
	}
	// The refused installs added nothing: just the installed Mod and the two files written by hand
	// are there.
	EXPECT_EQ(ModsFolderFiles(Fixture.Game), std::vector<std::string>({"Broken.umod", "Hello Mod.umod", "Other Mod.umod"}));

	// Same number and name with a new version gives a newer package of the same Mod. WritePackage
	// then uses its default file name, which matches the installed file and so replaces it.
	FQuorvelFixtureMod Newer = Fixture.Mod;
	Newer.Version = "1.1.0";
	const FString Update = Fixture.WritePackage(Fixture.Game.Package(Newer));
	const FInstall Replaced = Install(Update, Fixture.Game.ModsDir());
	EXPECT_EQ(Replaced.Exit, EToolExit::Success) << Replaced.Out;
	EXPECT_EQ(ReadBytes(Fixture.Game.ModsDir() / TEXT("Hello Mod.umod")), ReadBytes(Update));
}

TEST(ModInstaller, RefusesAModsFolderWithoutItsGame)
{
	FInstallGameFixture Fixture;
	const FString Package = Fixture.WritePackage(Fixture.Package());
	// Nothing exists at this place, so there is no Config/DefaultGame.ini beside the Mods folder
	// to read settings from.
	const FInstall NoGame = Install(Package, Fixture.Incoming / TEXT("Elsewhere/Mods"));
	EXPECT_EQ(NoGame.Exit, EToolExit::Failed);
	EXPECT_NE(NoGame.Out.find("QV4913: the game beside the Mods folder cannot be read: "), std::string::npos) << NoGame.Out;
	EXPECT_NE(NoGame.Out.find("Config/DefaultGame.ini"), std::string::npos) << NoGame.Out;
	// The refusal comes before the target folder is made.
	EXPECT_FALSE(IFileManager::Get().DirectoryExists(*(Fixture.Incoming / TEXT("Elsewhere/Mods"))));

	// Now the settings can be read but point to a Contract that is not there, so the same QV4913
	// code is reached one step later with another reason.
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("[/Script/QuorvelRuntime.QuorvelSettings]\nContractAsset=/Game/Quorvel/Missing.Missing\n"),
		*(Fixture.Game.ProjectDir() / TEXT("Config/DefaultGame.ini"))));
	const FInstall NoContract = Install(Package, Fixture.Game.ModsDir());
	EXPECT_EQ(NoContract.Exit, EToolExit::Failed);
	EXPECT_NE(NoContract.Out.find("QV4913: "), std::string::npos) << NoContract.Out;
	EXPECT_NE(NoContract.Out.find("no Contract at /Game/Quorvel/Missing.Missing"), std::string::npos) << NoContract.Out;
	EXPECT_TRUE(ModsFolderFiles(Fixture.Game).empty());
}

TEST(ModInstaller, TheCommandLineTakesThePackageFirst)
{
	FToolArguments Arguments;
	std::string Error;
	// The rest of the line is valid, so the relative path is what gets refused.
	EXPECT_FALSE(QuorvelToolCommandLine::Parse(QuorvelToolCommands::InstallSpec(), {"relative.umod", "--mods-dir", "/m"}, Arguments, Error));
	EXPECT_NE(Error.find("package needs an absolute path"), std::string::npos) << Error;
	EXPECT_FALSE(QuorvelToolCommandLine::Parse(QuorvelToolCommands::InstallSpec(), {"--mods-dir", "/m"}, Arguments, Error));
	EXPECT_NE(Error.find("missing package"), std::string::npos) << Error;
	// A second package without an option name is refused too; here the result is checked and the
	// wording is left open.
	EXPECT_FALSE(QuorvelToolCommandLine::Parse(QuorvelToolCommands::InstallSpec(), {"/a.umod", "/b.umod", "--mods-dir", "/m"}, Arguments, Error));
}
