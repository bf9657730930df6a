/*
 * Turns a game project's path into the places and settings that staging works with, and moves text
 * between the engine's strings and the tool's UTF-8. No function keeps state: settings are read
 * from disk again at each call, and a path is composed without checking that it exists. A settings
 * file that cannot be read looks the same to a caller as one without the setting.
 */
#include "ModStage.h"

#include "HAL/FileManager.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"


namespace QuorvelModStage
{
	FToolDiagnostic Fault(const char* Code, const FString& Message, const FString& ModId)
	{
		FToolDiagnostic Diagnostic;
		Diagnostic.Code = Code;
		Diagnostic.Message = ToUtf8(Message);
		Diagnostic.ModId = ToUtf8(ModId);
		return Diagnostic;
	}

	FString StageFolder(const FString& GameProjectFile, const FString& Plugin)
	{
		return FPaths::GetPath(GameProjectFile) / TEXT("Saved/Quorvel/Build") / Plugin;
	}

	FString GameExecutable(const FString& GameProjectFile)
	{
#if defined(_WIN32)
		// "/" binds tighter than "+", so the suffix lands on the finished path:
		// "D:/G/Foo.uproject" gives "D:/G/Binaries/Win64/Foo.exe".
		return FPaths::GetPath(GameProjectFile) / TEXT("Binaries/Win64") / FPaths::GetBaseFilename(GameProjectFile) + TEXT(".exe");
#else
		return FPaths::GetPath(GameProjectFile) / TEXT("Binaries/Linux") / FPaths::GetBaseFilename(GameProjectFile);
#endif
	}

	TArray<FString> GameOverridePackages(const FString& GameProjectFile)
	{
		FConfigFile Config;
		TArray<FString> Packages;
		if (Config.Read(FPaths::GetPath(GameProjectFile) / TEXT("Config/DefaultGame.ini")))
		{
			Config.GetArray(TEXT("/Script/QuorvelRuntime.QuorvelSettings"), TEXT("AllowedOverridePackages"), Packages);
		}
		return Packages;
	}

	FString GameContractPath(const FString& GameProjectFile)
	{
		FConfigFile Config;
		FString Path;
		if (Config.Read(FPaths::GetPath(GameProjectFile) / TEXT("Config/DefaultGame.ini")))
		{
			Config.GetString(TEXT("/Script/QuorvelRuntime.QuorvelSettings"), TEXT("ContractAsset"), Path);
		}
		return Path;
	}

	FString SourceManifestOf(const FString& ModProject)
	{
		return FPaths::GetExtension(ModProject).Equals(TEXT("qvelproject"), ESearchCase::IgnoreCase) ? FPaths::GetPath(ModProject) / ProjectFile : ModProject;
	}

	TArray<FString> ListFiles(const FString& Folder)
	{
		TArray<FString> Found;
		if (!IFileManager::Get().DirectoryExists(*Folder))
		{
			// A missing folder gives the same empty list as an empty one.
			return Found;
		}
		IFileManager::Get().FindFilesRecursive(Found, *Folder, TEXT("*"), true, false);
		FString Base = Folder;
		FPaths::NormalizeDirectoryName(Base);
		TArray<FString> Relative;
		for (FString Path : Found)
		{
			FPaths::NormalizeFilename(Path);
			// The trailing slash marks Base as a folder; without it the last part would be taken
			// for a file name and paths would begin "Content/A.uasset" instead of "A.uasset".
			FPaths::MakePathRelativeTo(Path, *(Base + TEXT("/")));
			Relative.Add(Path);
		}
		// FString's own "<" ignores case; comparing bytes puts "B" before "a".
		Relative.Sort([](const FString& A, const FString& B) { return ToUtf8(A) < ToUtf8(B); });
		return Relative;
	}

	FString ToJson(const TSharedRef<FJsonObject>& Object, bool bPretty)
	{
		FString Text;
		if (bPretty)
		{
			FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
		}
		else
		{
			FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		}
		return Text;
	}

	std::string ToUtf8(const FString& Text)
	{
		// The converted buffer lives only until the end of this statement, so the text is copied
		// out of it.
		return std::string(TCHAR_TO_UTF8(*Text));
	}

	FString FromUtf8(const std::string& Text)
	{
		return FString(UTF8_TO_TCHAR(Text.c_str()));
	}
}
