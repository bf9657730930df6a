#include "ModInstaller.h"

#include "HAL/FileManager.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "QuorvelArchive.h"

#include <string>

namespace
{
	// The largest package the tool installs, as the game's default payload limit.
	constexpr int64 PayloadLimit = int64(4096) * 1024 * 1024;

	std::string Utf8(const FString& Text)
	{
		return std::string(TCHAR_TO_UTF8(*Text));
	}

	EToolExit Refuse(FToolOutput& Output, const std::string& Code, const std::string& Message, const std::string& Path)
	{
		return Output.Fail({Code, Message, "install", "", Path, "", ""});
	}

	bool CheckPackage(const FString& Package, const FString& Scratch, FString& OutError)
	{
		TArray<FQuorvelArchiveEntry> Entries;
		if (!InspectModArchive(Package, PayloadLimit, Entries, OutError, true))
		{
			return false;
		}
		const FQuorvelArchiveEntry* Runtime = nullptr;
		for (const FQuorvelArchiveEntry& Entry : Entries)
		{
			Runtime = Entry.Name.Equals(TEXT("runtime.zip"), ESearchCase::IgnoreCase) ? &Entry : Runtime;
			FString Digest;
			if (!VerifyModArchiveEntry(Package, Entry, Digest, OutError))
			{
				return false;
			}
		}
		if (Runtime == nullptr)
		{
			OutError = TEXT("the package has no runtime.zip");
			return false;
		}
		TArray<FQuorvelArchiveEntry> RuntimeEntries;
		const bool bRuntime = ExtractModArchiveEntry(Package, *Runtime, &Scratch, OutError) && InspectModArchive(Scratch, PayloadLimit, RuntimeEntries, OutError, false);
		IFileManager::Get().Delete(*Scratch, false, true, true);
		return bRuntime;
	}
}

EToolExit QuorvelModInstaller::Run(const FToolArguments& Arguments, FToolOutput& Output)
{
	const FString Package = UTF8_TO_TCHAR(Arguments.Get("package").c_str());
	const FString ModsDir = UTF8_TO_TCHAR(Arguments.Get("mods-dir").c_str());
	Output.Progress("install");
	if (!Package.EndsWith(TEXT(".umod"), ESearchCase::IgnoreCase) || !IFileManager::Get().FileExists(*Package))
	{
		return Refuse(Output, "QV4909", "not an installable Mod package: " + Utf8(Package), Utf8(Package));
	}
	IFileManager& Files = IFileManager::Get();
	if (!Files.MakeDirectory(*ModsDir, true))
	{
		return Refuse(Output, "QV4905", "cannot create the Mods folder: " + Utf8(ModsDir), Utf8(ModsDir));
	}
	const FString Target = ModsDir / FPaths::GetCleanFilename(Package);
	const FString Temporary = Target + TEXT(".") + FGuid::NewGuid().ToString() + TEXT(".tmp");
	FString Error;
	if (!CheckPackage(Package, Temporary, Error))
	{
		return Refuse(Output, "QV4909", "not an installable Mod package: " + Utf8(Package) + " :: " + Utf8(Error), Utf8(Package));
	}
	if (Files.Copy(*Temporary, *Package) != COPY_OK || !Files.Move(*Target, *Temporary, true))
	{
		Files.Delete(*Temporary, false, true, true);
		return Refuse(Output, "QV4905", "cannot write the package into the Mods folder: " + Utf8(Target), Utf8(Target));
	}
	Output.Info("Installed " + Utf8(Target));
	return EToolExit::Success;
}
