#pragma once

#include "CoreMinimal.h"
#include "Misc/ScopedPathOverrides.h"
#include "Misc/App.h"
#include "QuorvelCacheFixture.h"
#include "QuorvelFixtureBlueprints.h"
#include "QuorvelTestSupport.h"

#include <string>
#include <utility>
#include <vector>

class UQuorvelContract;

// One Mod of a Mods folder: a complete, signed package whose source and format-11 runtime agree,
// with a real "content.pak" (made by the engine's Pak writer) and a catalog. Number picks the GUID,
// so the id is "mod." + 32 hexadecimal digits of Number and the namespace "QV_" + the same digits.
struct FQuorvelFixtureMod
{
	enum class EBreak
	{
		None,
		// The runtime's "content.pak" differs from the digest its signed manifest lists.
		ContentPakDigest,
		// The runtime is signed with a key other than the one its manifest names.
		ForeignSignature,
		// The runtime's manifest lacks "content.pak" from its payload list, which its reader refuses.
		NoContentPak,
	};

	uint32 Number = 1;
	std::string Name = "Fixture Mod";
	std::string Version = "1.0.0";
	// Required Mods: id and version range.
	std::vector<std::pair<std::string, std::string>> Dependencies;
	// Conflicting Mods: id and version range.
	std::vector<std::pair<std::string, std::string>> Conflicts;
	// Files of "content.pak" by path below the Mod's content root; one marker file when empty.
	std::vector<std::pair<std::string, std::string>> Content;
	// One more "content.pak" file of this many pseudo-random bytes, stored uncompressed.
	int64 PaddingBytes = 0;
	EBreak Break = EBreak::None;
	// How its entry Blueprint is made.
	QuorvelFixtureBlueprints::EEntry Entry = QuorvelFixtureBlueprints::EEntry::Normal;
	// Translation catalogs by culture, each the file "Translations/<culture>.json" with the given
	// text, signed in the runtime and kept in the source; the declared default culture when set.
	std::vector<std::pair<std::string, std::string>> Translations;
	std::string DefaultCulture;
	// A translation-only Mod: no entry class, content, classes or name map.
	bool bTranslationOnly = false;
	// The package bytes of the Mod's name map ("__Quorvel/DA_NameMap"); an empty map of the Mod's
	// GUID when empty.
	std::string NameMap;
	// The runtime manifest's "socketPatches" (asset path, target path) and "slotPatches" (asset
	// path, skeleton path).
	std::vector<std::pair<std::string, std::string>> SocketPatches;
	std::vector<std::pair<std::string, std::string>> SlotPatches;

	FQuorvelFixtureMod() = default;
	FQuorvelFixtureMod(uint32 InNumber, std::string InName);

	std::string Id() const;
	std::string Namespace() const;
	std::string GuidDigits() const;
	// "<Name without spaces>.umod".
	std::string FileName() const;
	// The content root, "/" + Namespace() + "/".
	FString ContentRoot() const;
	// The marker file of "content.pak" when Content is empty, and its bytes.
	static const char* MarkerPath() { return "Data/Marker.uasset"; }
	std::string MarkerBytes() const;

	// Adds a catalog; Text is the file's text (see QuorvelLocalizationFixture::CatalogText).
	FQuorvelFixtureMod& Translate(const std::string& Culture, const std::string& Text);
	// The namespace of the Mod's own texts: its plugin name, ":" and Name.
	std::string TextNamespace(const std::string& Name) const { return Namespace() + ":" + Name; }

	FQuorvelFixtureMod& DependsOn(const FQuorvelFixtureMod& Other, const std::string& Range = "^1.0.0");
	FQuorvelFixtureMod& ConflictsWith(const FQuorvelFixtureMod& Other, const std::string& Range = ">=1.0.0");
};

// The package file bytes of an asset made in memory for a Mod's "content.pak". The package is then
// moved aside in memory, so the Mod's own copy loads from its Pak; the asset must not be standalone,
// so that a collection unloads the Mod's copy and the Mod can unmount.
std::string QuorvelModPackageBytes(UObject& Asset);

// A game project of its own for one test or benchmark: project, saved and Mods folders in a fresh
// temporary folder, the process in game mode, a Contract that every fixture Mod fits (it publishes
// the game text of QuorvelLocalizationFixture's greeting, with native culture "en"), and the
// project settings a game instance's Mod subsystem reads (Contract asset, discovery on start-up,
// new Mods enabled). Everything is restored at the end, and every namespace of the fixture's Mods
// is unmounted again.
class FQuorvelModFolderFixture
{
public:
	// A fresh temporary project, or the folder Root (made when missing, kept afterwards).
	FQuorvelModFolderFixture();
	explicit FQuorvelModFolderFixture(const FString& Root);
	~FQuorvelModFolderFixture();
	FQuorvelModFolderFixture(const FQuorvelModFolderFixture&) = delete;
	FQuorvelModFolderFixture& operator=(const FQuorvelModFolderFixture&) = delete;

	const FString& ProjectDir() const { return Project; }
	FString ModsDir() const { return Project / TEXT("Mods"); }
	FString SavedDir() const { return Project / TEXT("Saved"); }

	// The Contract, rooted for the fixture's life and named by the settings' ContractAsset.
	UQuorvelContract* Contract() const { return ContractObject; }

	// The package of a Mod, for tests that change one part before writing it.
	FQuorvelCachePackage Package(const FQuorvelFixtureMod& Mod) const;
	// Writes the Mod's package into the Mods folder; returns its path.
	FString Write(const FQuorvelFixtureMod& Mod);
	FString Write(const FQuorvelFixtureMod& Mod, const FQuorvelCachePackage& Package);

	// The engine version every fixture manifest and the Contract name: the running engine's.
	static std::string EngineVersion();
	// The cook profile of the Contract and of the Mods written from now on ("WindowsClient" by
	// default). Mod sync serves only the fixed session profile.
	void SetCookProfile(const std::string& Profile);
	static const char* SessionCookProfile() { return "Win64-Pak-InlineShaders-v1"; }

private:
	void SetUp();

	FScopedTempDir Temp;
	FString Project;
	FScopedAppState AppState;
	FScopedPathOverrides PreviousFolders;
	UQuorvelContract* ContractObject = nullptr;
	std::string CookProfile = "WindowsClient";
	std::vector<std::string> Namespaces;
	struct FSettingsCopy;
	FSettingsCopy* PreviousSettings = nullptr;
};
