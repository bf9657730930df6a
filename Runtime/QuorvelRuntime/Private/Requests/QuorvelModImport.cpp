#include "QuorvelSubsystem.h"
#include "QuorvelSubsystemStatus.h"

#include "QuorvelArchive.h"
#include "QuorvelSettings.h"
#include "Lifecycle/QuorvelStartup.h"
#include "Lifecycle/QuorvelStartupDriverState.h"
#include "Requests/QuorvelModChoices.h"
#include "Requests/QuorvelPackageSource.h"
#include "Requests/QuorvelRequestMessages.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"
#include "Misc/Paths.h"
#include "Serialization/Archive.h"

// Importing a package the player picked anywhere on disk: checked from a private staging copy of
// its "project.json", copied under a temporary name and moved to its final name in one step, so
// that the Mods folder never holds a partial package. A lock file serialises imports across
// processes sharing the folder.

namespace Messages = QuorvelImportMessages;

namespace
{
	bool IsReparsePoint(const FString& Path)
	{
		uint32 Error = 0;
		const uint32 Attributes = FPlatformFile::GetFileAttributes(*Path, Error);
		return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
	}

	bool IsDeviceName(const FString& Name)
	{
		static const TCHAR* const Devices[] = {TEXT("CON"), TEXT("PRN"), TEXT("AUX"), TEXT("NUL")};
		for (const TCHAR* Device : Devices)
		{
			if (Name.Equals(Device, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		const bool bNumbered = Name.Len() == 4 && (Name.StartsWith(TEXT("COM"), ESearchCase::IgnoreCase) || Name.StartsWith(TEXT("LPT"), ESearchCase::IgnoreCase));
		return bNumbered && Name[3] >= TEXT('1') && Name[3] <= TEXT('9');
	}

	// Holds the import lock file from creation to the end of the import.
	class FImportLock
	{
	public:
		explicit FImportLock(const FString& InPath)
			: Path(InPath), Writer(IFileManager::Get().CreateFileWriter(*Path, FILEWRITE_NoReplaceExisting))
		{
		}
		~FImportLock()
		{
			if (Writer)
			{
				Writer->Close();
				Writer.Reset();
				IFileManager::Get().Delete(*Path, false, true, true);
			}
		}
		bool IsHeld() const { return Writer.IsValid(); }

	private:
		FString Path;
		TUniquePtr<FArchive> Writer;
	};
}

FString QuorvelImportNames::SafeFileBaseName(const FString& DisplayName)
{
	FString Name = DisplayName.TrimStartAndEnd();
	if (Name.IsEmpty() || Name == TEXT(".") || Name == TEXT(".."))
	{
		return TEXT("Mod");
	}
	for (int32 Index = 0; Index < Name.Len(); ++Index)
	{
		const TCHAR Char = Name[Index];
		const bool bReserved = FCString::Strchr(TEXT("/\\:*?\"<>|"), Char) != nullptr;
		if (bReserved || Char < 0x20 || Char == 0x7F || (Index == 0 && Char == TEXT('.')))
		{
			Name[Index] = TEXT('_');
		}
	}
	return IsDeviceName(Name) ? FString(TEXT("Mod")) : Name;
}

bool UQuorvelSubsystem::ImportMod(const FString& ArchivePath, FString& OutModId, FString& OutError)
{
	if (SessionProfile.bSessionProfileActive)
	{
		OutError = Messages::SessionActive;
		return false;
	}
	checkf(IsInGameThread(), TEXT("ImportMod may only be called on the game thread"));
	OutModId.Empty();
	OutError.Empty();
	if (Status->bDeinitializing || Status->Contract == nullptr || !ArchivePath.EndsWith(TEXT(".umod"), ESearchCase::IgnoreCase))
	{
		OutError = Messages::Unsupported;
		return false;
	}
	const FString ModsFolder = GetModsDirectory();
	IFileManager& Files = IFileManager::Get();
	if (IsReparsePoint(ModsFolder) || !Files.MakeDirectory(*ModsFolder, true))
	{
		OutError = Messages::UnsafeRoot;
		return false;
	}
	// A start-up or an enable request in flight reads and rewrites the registry when it ends, so an
	// import is refused until then, as while another process holds the lock.
	if (Status->bModChoiceRunning || Startup->IsRunning())
	{
		OutError = Messages::Locked;
		return false;
	}
	const FImportLock Lock(ModsFolder / Messages::LockFileName);
	if (!Lock.IsHeld())
	{
		OutError = Messages::Locked;
		return false;
	}
	if (IsReparsePoint(ArchivePath))
	{
		OutError = Messages::ArchiveIsLink;
		return false;
	}
	const int64 PayloadLimit = QuorvelStartupLimits::PayloadLimit(GetDefault<UQuorvelSettings>()->MaxPayloadMiB) + QuorvelStartupLimits::SourceAllowance;
	const FString Staging = FPaths::ProjectSavedDir() / TEXT("Quorvel/Import") / FGuid::NewGuid().ToString(EGuidFormats::Digits);

	FString Target;
	FString Temporary;
	const bool bImported = [&]() {
		FQuorvelManifest Manifest;
		if (!QuorvelPackageSource::ReadSourceManifest(ArchivePath, PayloadLimit, Staging, Manifest, OutError) || !Manifest.CheckCompatibility(GetContract(), OutError))
		{
			return false;
		}
		const FQuorvelModRecord* Existing = Registry.Records.Find(Manifest.Id);
		if (Registry.PendingRemovalModIds.Contains(Manifest.Id))
		{
			OutError = Messages::PendingRemoval;
			return false;
		}
		if (Existing != nullptr && !Existing->ArchivePath.IsEmpty())
		{
			OutError = Messages::AlreadyInstalled;
			return false;
		}
		const FString BaseName = Existing != nullptr ? FPaths::GetBaseFilename(Existing->Info.FileName) : QuorvelImportNames::SafeFileBaseName(Manifest.Name);
		Target = ModsFolder / BaseName + TEXT(".umod");
		for (int32 Number = 2; Files.FileExists(*Target); ++Number)
		{
			Target = ModsFolder / FString::Printf(TEXT("%s (%d).umod"), *BaseName, Number);
		}
		Temporary = Target + TEXT(".") + FGuid::NewGuid().ToString(EGuidFormats::Digits) + TEXT(".tmp");
		if (Files.Copy(*Temporary, *ArchivePath, false) != COPY_OK)
		{
			OutError = Messages::CannotStage;
			return false;
		}
		if (!Files.Move(*Target, *Temporary, false))
		{
			OutError = Messages::CannotCommit;
			return false;
		}
		OutModId = Manifest.Id;
		return true;
	}();
	if (!bImported)
	{
		if (!Temporary.IsEmpty())
		{
			Files.Delete(*Temporary, false, true, true);
		}
		Status->LastError = OutError;
		return false;
	}

	DiscoverMods();
	const FQuorvelModRecord* Installed = Registry.Records.Find(OutModId);
	if (Installed != nullptr && Installed->Info.bEnabled && IsSafeMenuWorld())
	{
		// Refused while the discovery above prepares the Mods anew; that start-up loads it then.
		RequestSetModEnabled(OutModId, true);
	}
	return true;
}
