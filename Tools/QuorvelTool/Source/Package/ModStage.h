#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "ToolOutput.h"

// The stage folder of one Mod, which "build" fills and "publish" reads:
//
//   stage.json            what was staged: plugin, game project, Mod project
//   project.json          the Mod's source manifest, with the identity of the game it was built for
//   Source/...            the authored files as the source package carries them ("Content/...",
//                         "Translations/...", "cover.png")
//   Runtime/content.pak   the cooked content, mounted under the Mod's own folder
//   Runtime/override.pak  a baked Mod's host packages, mounted over the game's content
//   Runtime/catalog.json  the types the Mod declares
//   host-usage.json       a baked Mod's use of the game, which the manifest repeats
//   Bake/...              the build copy of the workspace the editor baked (ModBakeStage.h)
//   Runtime/Translations/ the translation catalogs the runtime applies
//   proof-Game.json       the game's capability proof
namespace QuorvelModStage
{
	inline constexpr const TCHAR* StageFile = TEXT("stage.json");
	inline constexpr const TCHAR* ProjectFile = TEXT("project.json");
	inline constexpr const TCHAR* ProofFile = TEXT("proof-Game.json");
	// The largest JSON file of a stage or a Mod source that is read.
	inline constexpr int64 MaxJsonBytes = 1 << 20;

	// A failure of the Mod ModId with its code and text.
	FToolDiagnostic Fault(const char* Code, const FString& Message, const FString& ModId = FString());

	// "<game project folder>/Saved/Quorvel/Build/<plugin>".
	FString StageFolder(const FString& GameProjectFile, const FString& Plugin);

	// The game executable of a game project in the shipped layout:
	// "<project folder>/Binaries/<Platform>/<project name>".
	FString GameExecutable(const FString& GameProjectFile);

	// The host packages the game lets Mods change: "AllowedOverridePackages" of the Mod settings in
	// "<game project folder>/Config/DefaultGame.ini"; none when the file or the setting is missing.
	TArray<FString> GameOverridePackages(const FString& GameProjectFile);

	// The game's Contract asset: "ContractAsset" of the Mod settings in the same file; empty when
	// the file or the setting is missing.
	FString GameContractPath(const FString& GameProjectFile);

	// The Mod's source manifest: the file given, or "project.json" beside it when the editor names
	// its Mod workspace by "Mod.qvelproject".
	FString SourceManifestOf(const FString& ModProject);

	// Every file below Folder, as "/"-separated paths relative to it, sorted by UTF-8 bytes.
	TArray<FString> ListFiles(const FString& Folder);

	FString ToJson(const TSharedRef<FJsonObject>& Object, bool bPretty);
	std::string ToUtf8(const FString& Text);
	FString FromUtf8(const std::string& Text);
}
