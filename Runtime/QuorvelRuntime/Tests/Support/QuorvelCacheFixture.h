#pragma once

#include "CoreMinimal.h"
#include "Misc/ScopedPathOverrides.h"
#include "Misc/App.h"
#include "QuorvelManifestFixture.h"
#include "QuorvelPackageBuilder.h"
#include "QuorvelTestSupport.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// A Mod package whose source and cooked runtime agree: "project.json", authored assets and the
// translation catalogs in the source, and a format-11 runtime whose manifest lists every payload,
// carries the source revision of the source entries and is signed with the shared test key.
// Tests change one part and build.
class FQuorvelCachePackage
{
public:
	FQuorvelCachePackage();

	// The runtime's "manifest.json" and the source's "project.json".
	FQuorvelManifestFixture Runtime;
	FQuorvelManifestFixture Project;
	// Source entries besides "project.json", in package order (raw name bytes).
	std::vector<std::pair<std::string, std::string>> Sources;
	// Bytes stored in the runtime for listed payloads, where they differ from PayloadBytes.
	std::map<std::string, std::string> RuntimePayloads;
	// Runtime entries that the manifest does not list.
	std::vector<std::pair<std::string, std::string>> RuntimeExtras;
	bool bWithRuntime = true;
	bool bSigned = true;
	// Signs with this key instead of the shared one the manifest names.
	const FQuorvelTestSigningKey* SigningKey = nullptr;
	// When set, the runtime manifest's "sourceRevision" is this instead of the computed one.
	std::string SourceRevisionOverride;

	// Sets a source entry (replacing one of the same name).
	FQuorvelCachePackage& SetSource(const std::string& Name, const std::string& Bytes);
	// Sets a translation catalog in both the source and the runtime.
	FQuorvelCachePackage& SetTranslation(const std::string& Path, const std::string& Bytes);

	// Makes the runtime manifest an older format (the project follows its dependency rules).
	FQuorvelCachePackage& AsRuntimeFormat(int32 Version);

	// The revision of the source entries, computed here independently of the code under test.
	std::string SourceRevision() const;

	// The runtime's "manifest.json" exactly as stored.
	std::string RuntimeManifestText() const;

	// The inner runtime archive, then the whole package; CorruptRuntime may change the runtime's
	// bytes before they are stored as "runtime.zip".
	FQuorvelZipImage BuildRuntime() const;
	FQuorvelZipImage Build(const std::function<void(FQuorvelZipImage&)>& CorruptRuntime = {}) const;
	void Write(const FString& Path, const std::function<void(FQuorvelZipImage&)>& CorruptRuntime = {}) const;

	// The manifest discovery reads from "project.json".
	FQuorvelManifest DiscoveryManifest() const;

	// The bytes every payload of the runtime gets.
	static std::string PayloadBytes(const std::string& Path);
};

// A saved folder of its own for one test, with the process in game mode (not the editor) unless a
// test changes GIsEditor; both are restored at the end.
class FQuorvelCacheScope
{
public:
	FQuorvelCacheScope();
	~FQuorvelCacheScope();
	FQuorvelCacheScope(const FQuorvelCacheScope&) = delete;
	FQuorvelCacheScope& operator=(const FQuorvelCacheScope&) = delete;

	const FString& Root() const { return Temp.Path(); }
	// A path for a package file outside the saved folder.
	FString PackagePath(const TCHAR* Name = TEXT("Mod.umod")) const;
	// Every file (not folder) under the cache folders, relative to the saved folder, sorted.
	std::vector<std::string> CacheFiles() const;

private:
	FScopedTempDir Temp;
	FScopedAppState AppState;
	FScopedPathOverrides PreviousFolders;
};

// Records the files opened for writing through the platform file chain while it lives.
class FScopedWriteRecorder
{
public:
	FScopedWriteRecorder();
	~FScopedWriteRecorder();
	FScopedWriteRecorder(const FScopedWriteRecorder&) = delete;
	FScopedWriteRecorder& operator=(const FScopedWriteRecorder&) = delete;

	// Paths written, relative to Root when they lie under it, sorted and without repeats.
	std::vector<std::string> Written(const FString& Root) const;

	class FLayer;

private:
	FLayer* Layer;
};
