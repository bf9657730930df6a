// Asks a running game over its bridge, as a Mod tool does: "hello", "get_contract", and
// "validate_package" of one published package, unpacked here into a folder first. One line per
// answer; then it makes the signal file, whatever happened, so that a game waiting on it goes on.
//
//   BridgeProbe <pipe name> <package> <scratch folder> <signal file>
//
// Exit code 0 when every answer was a success and the package verified, 1 otherwise, 2 for a wrong
// command line.

#include "CoreMinimal.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "QuorvelArchive.h"
#include "QuorvelBridgeClient.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <cstdio>

namespace
{
	// How long the game may take to open its bridge, and each answer.
	constexpr int32 TimeoutMs = 60000;
	constexpr int32 RetryMs = 50;

	void Say(const FString& Line)
	{
		std::printf("%s\n", TCHAR_TO_UTF8(*Line));
		std::fflush(stdout);
	}

	// Sends one request; the reply object when it is a success, else null with the reason said. A
	// game that is still starting has no pipe yet: the first request is tried again until it opens.
	TSharedPtr<FJsonObject> Ask(const FString& Pipe, const FString& Method, const FString& Request, bool bWaitForGame = false)
	{
		FString Reply;
		FString Error;
		bool bSent = FQuorvelBridgeClient::Request(Pipe, Request, Reply, Error, TimeoutMs);
		for (int32 Attempt = 0; !bSent && bWaitForGame && Error.StartsWith(TEXT("QV3101")) && Attempt < TimeoutMs / RetryMs; ++Attempt)
		{
			FPlatformProcess::Sleep(RetryMs / 1000.0f);
			bSent = FQuorvelBridgeClient::Request(Pipe, Request, Reply, Error, TimeoutMs);
		}
		if (!bSent)
		{
			Say(Method + TEXT(": ") + Error);
			return nullptr;
		}
		TSharedPtr<FJsonObject> Object;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Reply), Object) || !Object.IsValid())
		{
			Say(Method + TEXT(": the reply is no JSON object"));
			return nullptr;
		}
		if (!Object->GetBoolField(TEXT("ok")))
		{
			Say(FString::Printf(TEXT("%s: error %d: %s"), *Method, Object->GetIntegerField(TEXT("errorCode")), *Object->GetStringField(TEXT("error"))));
			return nullptr;
		}
		return Object;
	}

	// Unpacks the signed runtime of a package: "runtime.zip" from the package, then every entry of it.
	bool Unpack(const FString& Package, const FString& Folder, FString& OutError)
	{
		const int64 Limit = int64(1) << 32;
		TArray<FQuorvelArchiveEntry> Entries;
		if (!InspectModArchive(Package, Limit, Entries, OutError, EQuorvelArchiveLayout::Source))
		{
			return false;
		}
		const FQuorvelArchiveEntry* Runtime = Entries.FindByPredicate([](const FQuorvelArchiveEntry& Entry) { return Entry.Name == TEXT("runtime.zip"); });
		if (Runtime == nullptr)
		{
			OutError = TEXT("the package has no signed runtime (runtime.zip)");
			return false;
		}
		const FString RuntimeZip = Folder + TEXT(".runtime.zip");
		TArray<FQuorvelArchiveEntry> RuntimeEntries;
		if (!ExtractModArchiveEntry(Package, *Runtime, &RuntimeZip, OutError) || !InspectModArchive(RuntimeZip, Limit, RuntimeEntries, OutError, EQuorvelArchiveLayout::Runtime))
		{
			return false;
		}
		for (const FQuorvelArchiveEntry& Entry : RuntimeEntries)
		{
			const FString Target = Folder / Entry.Name;
			if (!IFileManager::Get().MakeDirectory(*FPaths::GetPath(Target), true) || !ExtractModArchiveEntry(RuntimeZip, Entry, &Target, OutError))
			{
				OutError = OutError.IsEmpty() ? TEXT("cannot write ") + Target : OutError;
				return false;
			}
		}
		IFileManager::Get().Delete(*RuntimeZip);
		return true;
	}

	bool Probe(const FString& Pipe, const FString& Package, const FString& Scratch)
	{
		bool bOk = true;
		if (const TSharedPtr<FJsonObject> Hello = Ask(Pipe, TEXT("hello"), TEXT("{\"method\":\"hello\"}"), true))
		{
			Say(FString::Printf(TEXT("hello: game %s %s, Contract %s, API version %d, %d published types"), *Hello->GetStringField(TEXT("gameId")),
				*Hello->GetStringField(TEXT("gameVersion")), *Hello->GetStringField(TEXT("contractId")), Hello->GetIntegerField(TEXT("apiVersion")),
				Hello->GetArrayField(TEXT("types")).Num()));
		}
		else
		{
			bOk = false;
		}
		if (const TSharedPtr<FJsonObject> Contract = Ask(Pipe, TEXT("get_contract"), TEXT("{\"method\":\"get_contract\",\"protocolVersion\":1}")))
		{
			TArray<FString> Roots;
			Contract->TryGetStringArrayField(TEXT("allowedAssetRoots"), Roots);
			TArray<FString> Maps;
			Contract->TryGetStringArrayField(TEXT("publicMaps"), Maps);
			Say(FString::Printf(TEXT("get_contract: asset roots %s; public maps %s"), *FString::Join(Roots, TEXT(", ")), *FString::Join(Maps, TEXT(", "))));
		}
		else
		{
			bOk = false;
		}

		const FString Folder = Scratch / FPaths::GetBaseFilename(Package);
		IFileManager::Get().DeleteDirectory(*Folder, false, true);
		FString Error;
		if (!Unpack(Package, Folder, Error))
		{
			Say(TEXT("validate_package: cannot unpack ") + FPaths::GetCleanFilename(Package) + TEXT(": ") + Error);
			return false;
		}
		FString Request;
		const TSharedRef<TJsonWriter<>> Writer = TJsonWriterFactory<>::Create(&Request);
		Writer->WriteObjectStart();
		Writer->WriteValue(TEXT("method"), TEXT("validate_package"));
		Writer->WriteValue(TEXT("packagePath"), FPaths::ConvertRelativePathToFull(Folder));
		Writer->WriteObjectEnd();
		Writer->Close();
		if (const TSharedPtr<FJsonObject> Verified = Ask(Pipe, TEXT("validate_package"), Request))
		{
			Say(FString::Printf(TEXT("validate_package %s: verified (%s %s, %d catalog types)"), *FPaths::GetCleanFilename(Package),
				*Verified->GetStringField(TEXT("packageId")), *Verified->GetStringField(TEXT("packageVersion")),
				Verified->GetIntegerField(TEXT("packageTypeCount"))));
		}
		else
		{
			bOk = false;
		}
		return bOk;
	}
}

int main(int ArgC, char** ArgV)
{
	if (ArgC != 5)
	{
		std::fprintf(stderr, "usage: BridgeProbe <pipe name> <package> <scratch folder> <signal file>\n");
		return 2;
	}
	const FString Signal = UTF8_TO_TCHAR(ArgV[4]);
	const bool bOk = Probe(UTF8_TO_TCHAR(ArgV[1]), UTF8_TO_TCHAR(ArgV[2]), UTF8_TO_TCHAR(ArgV[3]));
	if (!FFileHelper::SaveStringToFile(FString(TEXT("done\n")), *Signal))
	{
		std::fprintf(stderr, "BridgeProbe: cannot write %s\n", TCHAR_TO_UTF8(*Signal));
		return 1;
	}
	return bOk ? 0 : 1;
}
