#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "ToolOutput.h"

// The bake stage of "build" for a Mod the Mod editor works on (its project is "Mod.qvelproject"):
// the engine's editor checks the Mod against the game's Contract, turns its changes of host
// Blueprints and tables into patch assets and gives the names it adds runtime names, all in a copy
// of the workspace, so the author's own workspace stays as it was.
//
//   bake-workspace  copies the SDK project and the Mod folder into "<stage>/Bake/"; the Mod's
//                   content is the engine-format content the build staged ("Source/Content"), and
//                   the copy's "manifest.template.json" gets "overridePackages" (and a missing
//                   "entryClass") from "Mod.qvelproject";
//   bake-catalog    "<engine>/Engine/Binaries/Win64/UnrealEditor" on the copy with
//                   "-run=QuorvelCatalog -QuorvelBakeStage" (and the Mod project and id, as the
//                   launcher starts it), which writes the catalog files into "<stage>/Bake/Out";
//   bake-names      the same editor with "-run=QuorvelNamesBake", which completes two of them.
//
// Then the build packs what the catalog selected: "content.pak" holds the packages of
// "selected-packages.json" (not the source-only ones nor a map's generated inputs) as the bake
// left them, "override.pak" the host packages the Mod overrides: the SDK's own package for a
// Blueprint, table, mesh or skeleton whose change a patch asset carries (a socket or slot patch
// adds the author's names under their runtime names), the workspace's for the others. Every
// package the editor saved, the Mod's and the workspace's alike, goes in in the game's form.
//
// A stage that fails ends the build with its own text: the editor's coded line (QV2315, QV1655,
// QV2334, ...) or QV4910 (no editor), QV4914 (a run without a coded line or without its files),
// QV4915 (the workspace copy or a package to pack), QV4916 (an override the tool cannot pack).
namespace QuorvelModBake
{
	inline constexpr const TCHAR* EditorProgram = TEXT("Engine/Binaries/Win64/UnrealEditor");
	inline constexpr const TCHAR* BakeFolder = TEXT("Bake");
	inline constexpr const TCHAR* OutFolder = TEXT("Out");
	inline constexpr const TCHAR* HostUsageFile = TEXT("host-usage.json");
	inline constexpr const TCHAR* SelectedPackagesFile = TEXT("selected-packages.json");
	inline constexpr const TCHAR* CatalogFile = TEXT("catalog.json");
	// The workspace file beside the SDK project that names the SDK file it was made from.
	inline constexpr const TCHAR* WorkspaceFile = TEXT(".quorvel-sdk-workspace.json");
	// Inside an SDK file: the game's own form of each package the SDK holds in the editor's form.
	inline constexpr const TCHAR* GamePackagesFolder = TEXT("Saved/Quorvel/GamePackages/");

	struct FRequest
	{
		// The SDK project the editor opens, the Mod's "Mod.qvelproject", the engine root (the
		// folder holding "Engine/"), the plugin, the stage folder of the build and the Mod's id
		// (the editor gives the names the Mod adds their runtime form by it).
		FString SdkProject;
		FString ModProject;
		FString EngineRoot;
		FString Plugin;
		FString Stage;
		FString ModId;
	};

	struct FBaked
	{
		// The copies the editor worked on.
		FString SdkProject;
		FString ModFolder;
		// "<stage>/Bake/Out" with the four catalog files.
		FString Out;
		TSharedPtr<FJsonObject> HostUsage;
		TSharedPtr<FJsonObject> SelectedPackages;
	};

	// Whether the build of this Mod project bakes: a Mod the editor works on.
	bool IsEditorWorkspace(const FString& ModProject);

	// The quoted form of one value on the editor's command line (backslashes and quotes kept).
	FString Quote(const FString& Value);

	// Runs the three stages, then loads the game's modules into the tool (LoadGameModules of the
	// copy's SDK project); on failure the diagnostic to end the build with.
	bool Run(const FRequest& Request, FToolOutput& Output, FBaked& OutBaked, FToolDiagnostic& OutFault);

	// Loads the runtime modules that the game project GameProject names ("Modules" entries of type
	// "Runtime") from its "Binaries/Win64" folder, as the editor loads them with the project, so that
	// packages whose classes derive from the game's native classes load for their GameForm. A module
	// without a library there stays unloaded; its packages then do not load.
	void LoadGameModules(const FString& GameProject);

	// The Mod packages "content.pak" carries, as files below the copy's "Content/" (".uasset" or
	// ".umap"); false with the diagnostic when one has no file.
	bool ContentFiles(const FBaked& Baked, const FString& Plugin, TArray<FString>& OutFiles, FToolDiagnostic& OutFault);

	// The game's form of a package the Mod editor saved (File, below Content, the folder of the
	// long package root Root: "/<Plugin>/" for the Mod's own, "/Game/" for a host package), as the
	// game's cook leaves it: its Blueprints without their graphs, which only the editor reads (a game
	// knows none of the graph node classes, so a package holding them does not load there).
	// InOutBytes holds the package's bytes and receives its game form; a package without a graph is
	// the same in both forms and keeps its bytes. The package is loaded once a copy of it in memory
	// (the one the build staged) has left, saved below Scratch and removed from memory again. False
	// with the reason when it does not load or save.
	bool GameForm(const FString& Root, const FString& Content, const FString& File, const FString& Scratch, TArray<uint8>& InOutBytes, FString& OutError);

	// The payload of a map override group in the runtime layout: "maps/<SHA-256 of the map>.pak".
	FString MapPakPath(const FString& MapPath);

	// Writes the map Pak of every map override group of "host-usage.json" (the author's packages of
	// the map's family, beside PakFile under MapPakPath), then "override.pak" for the other host
	// packages into PakFile; no "override.pak", and true, when there are none. The author's packages
	// go in in their GameForm. OutPackages receives the packages of "override.pak".
	bool WriteOverridePak(const FRequest& Request, const FBaked& Baked, const FString& PakFile, TArray<FString>& OutPackages, FToolDiagnostic& OutFault);
}
