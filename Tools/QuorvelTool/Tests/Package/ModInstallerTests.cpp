#include "ModInstaller.h"
#include "ToolCommandLine.h"

#include "HAL/FileManager.h"
#include "ModZipWriter.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
	struct FInstall
	{
		EToolExit Exit = EToolExit::Success;
		std::string Out;
	};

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

	std::vector<uint8_t> Zip(const std::vector<std::pair<std::string, std::string>>& Entries)
	{
		FModZipWriter Writer;
		for (const auto& Entry : Entries)
		{
			Writer.Add(Entry.first, std::vector<uint8_t>(Entry.second.begin(), Entry.second.end()));
		}
		std::vector<uint8_t> Bytes;
		std::string Error;
		EXPECT_TRUE(Writer.Finish(Bytes, Error)) << Error;
		return Bytes;
	}

	// A package in the source layout around a runtime archive, with extra source entries.
	void WritePackage(const FString& Path, bool bRuntime = true, const std::vector<std::pair<std::string, std::string>>& Extra = {})
	{
		const std::vector<uint8_t> Runtime = Zip({{"manifest.json", "{}"}, {"catalog.json", "{}"}, {"content.pak", "pak"}});
		std::vector<std::pair<std::string, std::string>> Entries = {{"project.json", "{}"}};
		Entries.insert(Entries.end(), Extra.begin(), Extra.end());
		if (bRuntime)
		{
			Entries.emplace_back("runtime.zip", std::string(Runtime.begin(), Runtime.end()));
		}
		WriteBytes(Path, Zip(Entries));
	}
}

TEST(ModInstaller, CopiesACheckedPackageIntoTheModsFolder)
{
	FScopedTempDir Temp;
	const FString Package = Temp / TEXT("My Mods/hello.umod");
	IFileManager::Get().MakeDirectory(*(Temp / TEXT("My Mods")), true);
	WritePackage(Package);
	const FInstall Result = Install(Package, Temp / TEXT("Game/Mods"));
	EXPECT_EQ(Result.Exit, EToolExit::Success) << Result.Out;
	EXPECT_EQ(ReadBytes(Temp / TEXT("Game/Mods/hello.umod")), ReadBytes(Package));
	EXPECT_EQ(ListFolder(Temp / TEXT("Game/Mods")), std::vector<std::string>({"hello.umod"})) << "no temporary file stays";
}

TEST(ModInstaller, RefusesWhatDiscoveryWouldRefuseAndWritesNothing)
{
	FScopedTempDir Temp;
	const FString ModsDir = Temp / TEXT("Mods");
	WriteBytes(Temp / TEXT("text.umod"), std::vector<uint8>({'n', 'o', 't'}));
	WritePackage(Temp / TEXT("hello.zip"));
	WritePackage(Temp / TEXT("source-only.umod"), false);
	WritePackage(Temp / TEXT("foreign.umod"), true, {{"Binaries/tool.exe", "MZ"}});
	for (const TCHAR* Name : {TEXT("text.umod"), TEXT("hello.zip"), TEXT("missing.umod"), TEXT("source-only.umod"), TEXT("foreign.umod")})
	{
		const FInstall Result = Install(Temp / Name, ModsDir);
		EXPECT_EQ(Result.Exit, EToolExit::Failed) << TCHAR_TO_UTF8(Name);
		EXPECT_NE(Result.Out.find("QV4909: not an installable Mod package: "), std::string::npos) << Result.Out;
	}
	TArray<FString> Left;
	IFileManager::Get().FindFiles(Left, *ModsDir, TEXT(""));
	EXPECT_EQ(Left.Num(), 0);
}

TEST(ModInstaller, TheCommandLineTakesThePackageFirst)
{
	FToolArguments Arguments;
	std::string Error;
	EXPECT_FALSE(QuorvelToolCommandLine::Parse(QuorvelToolCommands::InstallSpec(), {"relative.umod", "--mods-dir", "/m"}, Arguments, Error));
	EXPECT_NE(Error.find("package needs an absolute path"), std::string::npos) << Error;
	EXPECT_FALSE(QuorvelToolCommandLine::Parse(QuorvelToolCommands::InstallSpec(), {"--mods-dir", "/m"}, Arguments, Error));
	EXPECT_NE(Error.find("missing package"), std::string::npos) << Error;
	EXPECT_FALSE(QuorvelToolCommandLine::Parse(QuorvelToolCommands::InstallSpec(), {"/a.umod", "/b.umod", "--mods-dir", "/m"}, Arguments, Error));
}
