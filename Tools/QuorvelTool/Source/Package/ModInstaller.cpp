#include "ModInstaller.h"

#include "HAL/FileManager.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"
#include "QuorvelArchive.h"
#include "QuorvelBridgeProtocol.h"
#include "QuorvelContract.h"
#include "QuorvelManifest.h"
#include "QuorvelSettings.h"
#include "QuorvelVerifiedCache.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <string>

namespace
{
	// A ".umod" carries its editable source beside the runtime, so its source layout may exceed the
	// payload limit by this much, as the game's discovery allows.
	constexpr int64 SourceAllowance = int64(1) << 30;

	std::string Utf8(const FString& Text)
	{
		return std::string(TCHAR_TO_UTF8(*Text));
	}

	EToolExit Refuse(FToolOutput& Output, const std::string& Code, const std::string& Message, const std::string& Path)
	{
		return Output.Fail({Code, Message, "install", "", Path, "", ""});
	}

	// The game that owns the Mods folder: its Mod settings and its Contract. The settings object is
	// rooted while the install runs.
	class FInstallGame
	{
	public:
		FInstallGame() : Settings(NewObject<UQuorvelSettings>(GetTransientPackage())) { Settings->AddToRoot(); }
		~FInstallGame() { Settings->RemoveFromRoot(); }
		FInstallGame(const FInstallGame&) = delete;
		FInstallGame& operator=(const FInstallGame&) = delete;

		// Reads "<GameDir>/Config/DefaultGame.ini" and loads the Contract it names from the game's
		// content ("/Game/" is the game's Content folder while it loads).
		bool Load(const FString& GameDir, FString& OutError)
		{
			const FString Ini = GameDir / TEXT("Config/DefaultGame.ini");
			// The tool runs without the engine's configuration set-up; the game's file is read
			// through a cache of its own, fresh from disk.
			if (GConfig == nullptr)
			{
				GConfig = new FConfigCacheIni();
			}
			if (!IFileManager::Get().FileExists(*Ini) || !GConfig->LoadFile(Ini))
			{
				OutError = TEXT("cannot read ") + Ini;
				return false;
			}
			Settings->LoadConfig(nullptr, *Ini);
			FPaths::SetProjectContentDir(GameDir / TEXT("Content/"));
			Contract = Settings->ContractAsset.IsNull() ? nullptr : Cast<UQuorvelContract>(Settings->ContractAsset.TryLoad());
			if (Contract == nullptr)
			{
				OutError = TEXT("no Contract at ") + Settings->ContractAsset.ToString();
				return false;
			}
			return true;
		}

		int64 PayloadLimit() const { return static_cast<int64>(FMath::Clamp(Settings->MaxPayloadMiB, 1, 16384)) << 20; }

		UQuorvelSettings* Settings;
		const UQuorvelContract* Contract = nullptr;
	};

	// Discovery's reading: the package's "project.json" against the game's Contract.
	bool ReadSourceManifest(const FString& Package, const FInstallGame& Game, const FString& Scratch, FQuorvelManifest& OutManifest, FString& OutError)
	{
		TArray<FQuorvelArchiveEntry> Entries;
		if (!InspectModArchive(Package, Game.PayloadLimit() + SourceAllowance, Entries, OutError, EQuorvelArchiveLayout::Source))
		{
			return false;
		}
		const FQuorvelArchiveEntry* Project =
			Entries.FindByPredicate([](const FQuorvelArchiveEntry& Entry) { return Entry.Name.Equals(TEXT("project.json"), ESearchCase::IgnoreCase); });
		if (Project == nullptr)
		{
			OutError = TEXT("the package has no project.json");
			return false;
		}
		const FString ProjectPath = Scratch / TEXT("project.json");
		IFileManager::Get().MakeDirectory(*Scratch, true);
		return ExtractModArchiveEntry(Package, *Project, &ProjectPath, OutError) && FQuorvelManifest::ReadSource(ProjectPath, OutManifest, OutError)
			&& OutManifest.CheckCompatibility(Game.Contract, OutError);
	}

	// Discovery keeps one package per Mod id and refuses the others (QV1405): another file of the
	// Mods folder that carries this Mod must go before this one can come in. Files the game cannot
	// read carry no id it would keep, and the file being replaced is no other file.
	bool CheckNoOtherCopy(const FString& ModsDir, const FString& TargetName, const FQuorvelManifest& Source, const FInstallGame& Game, const FString& Scratch,
		FString& OutError)
	{
		TArray<FString> Names;
		IFileManager::Get().FindFiles(Names, *(ModsDir / TEXT("*.umod")), true, false);
		Names.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		int32 Index = 0;
		for (const FString& Name : Names)
		{
			FQuorvelManifest Other;
			FString Ignored;
			if (Name.Equals(TargetName, ESearchCase::CaseSensitive) || Name.StartsWith(TEXT(".")))
			{
				continue;
			}
			if (ReadSourceManifest(ModsDir / Name, Game, Scratch / FString::Printf(TEXT("Other%d"), Index++), Other, Ignored) && Other.Id.Equals(Source.Id, ESearchCase::IgnoreCase))
			{
				OutError = FString::Printf(TEXT("the Mods folder already holds this Mod as %s; the game loads only one copy of a Mod (QV1405)"), *Name);
				return false;
			}
		}
		return true;
	}

	// The checks of the game's discovery, start-up preparation and bridge, with every cache written
	// under Scratch.
	bool CheckPackage(const FString& Package, const FString& ModsDir, const FInstallGame& Game, const FString& Scratch, FString& OutError)
	{
		FPaths::SetProjectSavedDir(Scratch + TEXT("/"));
		FQuorvelManifest Source;
		if (!ReadSourceManifest(Package, Game, Scratch / TEXT("Metadata"), Source, OutError)
			|| !CheckNoOtherCopy(ModsDir, FPaths::GetCleanFilename(Package), Source, Game, Scratch, OutError))
		{
			return false;
		}
		const UQuorvelSettings& Settings = *Game.Settings;
		const FQuorvelPreparedPackage Prepared = PrepareModPackage(Package, Source, Game.PayloadLimit(), Settings.bAllowUnsignedMods, Settings.AllowedOverridePackages);
		if (!Prepared.bOk)
		{
			OutError = Prepared.Error;
			return false;
		}
		if (!Prepared.bHasRuntime)
		{
			// A source-only package or an older runtime: the game loads it from its source, and
			// the preparation applied the game's signature rule to it.
			return true;
		}
		const TSharedPtr<FJsonObject> Reply = QuorvelBridgeProtocol::MakeSuccess();
		return QuorvelBridgeProtocol::ValidatePackage(Prepared.VerifiedCache.Dir, Game.Contract, Settings, Reply, OutError);
	}
}

EToolExit QuorvelModInstaller::Run(const FToolArguments& Arguments, FToolOutput& Output)
{
	const FString Package = UTF8_TO_TCHAR(Arguments.Get("package").c_str());
	FString ModsDir = UTF8_TO_TCHAR(Arguments.Get("mods-dir").c_str());
	FPaths::NormalizeDirectoryName(ModsDir);
	Output.Progress("install");
	IFileManager& Files = IFileManager::Get();
	if (!Package.EndsWith(TEXT(".umod"), ESearchCase::IgnoreCase) || !Files.FileExists(*Package))
	{
		return Refuse(Output, "QV4909", "not an installable Mod package: " + Utf8(Package), Utf8(Package));
	}
	if (FPaths::GetCleanFilename(Package).StartsWith(TEXT(".")))
	{
		// The game's discovery skips such names, so the Mod would never show.
		return Refuse(Output, "QV4909", "not an installable Mod package: " + Utf8(Package) + " :: the game skips files whose name begins with \".\"", Utf8(Package));
	}

	// Every folder set here (game content, scratch saved folder) is restored at the end.
	const FScopedPathOverrides Folders;
	const FString GameDir = FPaths::GetPath(ModsDir);
	FInstallGame Game;
	FString Error;
	if (GameDir.IsEmpty() || !Game.Load(GameDir, Error))
	{
		return Refuse(Output, "QV4913", "the game beside the Mods folder cannot be read: " + Utf8(GameDir) + " :: " + Utf8(Error), Utf8(ModsDir));
	}
	if (!Files.MakeDirectory(*ModsDir, true))
	{
		return Refuse(Output, "QV4905", "cannot create the Mods folder: " + Utf8(ModsDir), Utf8(ModsDir));
	}
	const FString Scratch = GameDir / TEXT("Saved/Quorvel/Install") / FGuid::NewGuid().ToString();
	const bool bChecked = CheckPackage(Package, ModsDir, Game, Scratch, Error);
	Files.DeleteDirectory(*Scratch, false, true);
	if (!bChecked)
	{
		return Refuse(Output, "QV4909", "not an installable Mod package: " + Utf8(Package) + " :: " + Utf8(Error), Utf8(Package));
	}
	const FString Target = ModsDir / FPaths::GetCleanFilename(Package);
	const FString Temporary = Target + TEXT(".") + FGuid::NewGuid().ToString() + TEXT(".tmp");
	if (Files.Copy(*Temporary, *Package) != COPY_OK || !Files.Move(*Target, *Temporary, true))
	{
		Files.Delete(*Temporary, false, true, true);
		return Refuse(Output, "QV4905", "cannot write the package into the Mods folder: " + Utf8(Target), Utf8(Target));
	}
	Output.Info("Installed " + Utf8(Target));
	return EToolExit::Success;
}
