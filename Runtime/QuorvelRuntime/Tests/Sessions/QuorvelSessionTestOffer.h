#pragma once

#include "CoreMinimal.h"
#include "QuorvelSessionTypes.h"
#include "QuorvelTestSupport.h"
#include "Sessions/QuorvelSessionRecords.h"
#include "Sessions/QuorvelSessionServer.h"

#include <initializer_list>
#include <utility>
#include <vector>

class FJsonObject;

// Deterministic bytes that do not compress.
std::vector<uint8> Pattern(size_t Size, uint8 Seed);
// SHA-256 computed independently of the code under test.
FString Hex(const std::vector<uint8>& Bytes);

// Installed packages of a server and their offer staged under Temp/"ServerContent". The packages
// are plain bytes with made-up manifests: enough for staging, serving and downloading.
struct FQuorvelSessionTestOffer
{
	FScopedTempDir Temp;
	std::vector<std::vector<uint8>> Packages;
	TArray<FQuorvelSessionSource> Sources;

	FString Content() const { return Temp / TEXT("ServerContent"); }
	void Add(const TCHAR* Id, std::vector<uint8> Bytes, TMap<FString, FString> Dependencies = {}, TSet<FString> Optional = {});
	// The first six members of a catalogue document.
	static TSharedRef<FJsonObject> Root();
	// Runs the preparation task; the job's error is empty on success.
	TSharedRef<FQuorvelSessionJob> Build() const;
};

// A server on the first free port from 18900.
FQuorvelSessionServerPtr StartOnFreePort(const FQuorvelSessionCatalogue& Catalogue, int32& OutPort, int32 UploadRateKiB = 0);

// An offer of the given packages (id and bytes, in order) and a server for it on a free port. A
// test asserts Server.IsValid() before it uses the port.
struct FQuorvelSessionServedOffer
{
	FQuorvelSessionTestOffer Offer;
	FQuorvelSessionCatalogue Catalogue;
	FQuorvelSessionServerPtr Server;
	int32 Port = 0;

	explicit FQuorvelSessionServedOffer(std::initializer_list<std::pair<const TCHAR*, std::vector<uint8>>> Packages);
};
