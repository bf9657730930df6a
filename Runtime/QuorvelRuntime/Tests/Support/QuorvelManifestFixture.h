#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "QuorvelManifest.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class FQuorvelTestSigningKey;

// Builds the JSON of a Mod package's "manifest.json" (or of a source package's "project.json") for
// tests. It starts valid, so a test states only what differs: set or remove one key, change the
// format version, or change a payload. It writes the file with its payload files into a folder and
// can sign it with a key made at run time.
//
// Keys are paths of object keys and array indexes: "formatVersion", "usedHost.types",
// "files[2].size", "runtimeCapabilityProofs[0].pluginEvidence[1].name". Values are JSON text:
// "11", "\"text\"", "[]", "{\"a\":1}".
class FQuorvelManifestFixture
{
public:
	// A valid format-11 content Mod with every optional part: two translation catalogs, cover,
	// override Pak, one map override group, every patch kind, used members and events, a Game and
	// a Server proof, an asynchronous execution patch, dependencies and a conflict.
	FQuorvelManifestFixture();

	// A valid format-11 translation Mod: catalog, two translation catalogs, a Game proof, and no
	// gameplay contributions.
	static FQuorvelManifestFixture Translation();

	// A valid "project.json" of a source package (format 4) with translations and dependency ranges.
	static FQuorvelManifestFixture SourceProject();

	// Edits of the JSON. A path that does not exist fails the running test (an index equal to an
	// array's length appends).
	FQuorvelManifestFixture& Set(const std::string& Key, const std::string& JsonValue);
	FQuorvelManifestFixture& Remove(const std::string& Key);

	// Makes the manifest a valid one of an older format version (5 to 11): sets "formatVersion"
	// and drops what later versions added, with the payloads and override packages that came with
	// it; below 9 dependencies become exact versions without conflicts.
	FQuorvelManifestFixture& AsFormat(int32 Version);

	// Sets the bytes of a payload file and its "files" entry (digest and size; appended when new).
	FQuorvelManifestFixture& SetPayload(const std::string& Path, const std::string& Bytes);
	// Drops a payload file and its "files" entry.
	FQuorvelManifestFixture& RemovePayload(const std::string& Path);

	const TSharedRef<FJsonObject>& Root() const { return Json; }
	// The manifest as written: condensed JSON in UTF-8.
	std::string Text() const;

	// Writes Folder/FileName with Text() and returns its path.
	FString WriteManifest(const FString& Folder, const TCHAR* FileName = TEXT("manifest.json")) const;
	// Writes Folder/"manifest.json" and every payload file; returns the manifest's path.
	FString WritePackage(const FString& Folder) const;
	// Puts Key's public key into "publisherPublicKey", writes the package and then
	// "signature.ed25519" of the exact manifest bytes; returns the manifest's path.
	FString WriteSignedPackage(const FString& Folder, const FQuorvelTestSigningKey& Key);

	// The host packages the default manifest patches or replaces, and one more map
	// ("/Game/Maps/Dunes"), for Read's override policy.
	static TArray<FString> OverridePolicy();

	// Values of the default manifest.
	static constexpr const char* GuidDigits = "0123456789ABCDEF0123456789ABCDEF";
	static constexpr const char* ModId = "mod.0123456789abcdef0123456789abcdef";
	static constexpr const char* Namespace = "QV_0123456789ABCDEF0123456789ABCDEF";
	static constexpr const char* MapPath = "/Game/Maps/Arena";
	static std::string HostContract() { return std::string(64, 'c'); }
	// "maps/" + SHA-256 of MapPath + ".pak".
	static std::string MapPak();

	// SHA-256 of the bytes, 64 lower-case hexadecimal characters.
	static std::string Sha256Hex(const std::string& Bytes);

private:
	TSharedRef<FJsonObject> Json;
	std::map<std::string, std::string> Payloads;
};

// The outcome of one read, for table tests.
struct FQuorvelManifestReadResult
{
	bool bOk = false;
	std::string Error;
	FQuorvelManifest Manifest;
};

// Writes the fixture's package into a fresh folder and reads its "manifest.json" with
// FQuorvelManifest::Read, with the given override policy (the fixture's by default).
FQuorvelManifestReadResult ReadManifestFixture(const FQuorvelManifestFixture& Fixture);
FQuorvelManifestReadResult ReadManifestFixture(const FQuorvelManifestFixture& Fixture, const TArray<FString>& Policy);
// Writes the fixture as "project.json" into a fresh folder and reads it with
// FQuorvelManifest::ReadSource.
FQuorvelManifestReadResult ReadSourceFixture(const FQuorvelManifestFixture& Fixture);

// Table tests over fixture edits: each case edits a fresh fixture (made by Make, the default
// content Mod when empty), reads it and expects either acceptance (Expected empty) or exactly the
// Expected message.
using FQuorvelManifestEdit = std::function<void(FQuorvelManifestFixture&)>;

struct FQuorvelManifestCase
{
	const char* Name;
	FQuorvelManifestEdit Edit;
	std::string Expected;
};

void ExpectManifestCases(const FQuorvelManifestCase* Cases, size_t Count, const std::function<FQuorvelManifestFixture()>& Make = {});
// The same over ReadSource of "project.json" (SourceProject() by default).
void ExpectSourceCases(const FQuorvelManifestCase* Cases, size_t Count);

// Edits for the tables.
FQuorvelManifestEdit SetKey(const std::string& Key, const std::string& JsonValue);
FQuorvelManifestEdit RemoveKey(const std::string& Key);
// JSON text helpers: a quoted string, and an array of Count strings made by Make(index).
std::string Quoted(const std::string& Text);
std::string StringArray(int Count, const std::function<std::string(int)>& Make);
