#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

class UQuorvelContract;
struct FQuorvelManifest;
struct FQuorvelTranslationCatalog;

// The Mod workspace that translations are edited in: its project file ("Mod.qvelproject" or
// "project.json"), "manifest.template.json" beside it and, for a "Mod.qvelproject", an optional
// sibling "project.json". Every metadata file is at most 1 MiB, bound to the loaded Contract, and
// carries the same Mod id, plugin name ("QV_" + 32 hexadecimal digits) and translation
// declarations. Nothing is cached: each call reads the files again.
namespace QuorvelTranslations
{
	inline constexpr int64 MaxMetadataBytes = 1048576;
	// The SDK compatibility report, and a catalog read raw in repair mode.
	inline constexpr int64 MaxRepairBytes = 16777216;
	inline constexpr int32 PluginNameLength = 35;

	namespace Messages
	{
		inline constexpr const TCHAR* NoProject = TEXT("QV2510: open a Mod project before editing translations");
		inline constexpr const TCHAR* UnsafeWorkspace = TEXT("QV2510: unsafe author workspace path");
		inline constexpr const TCHAR* UnsafeMetadataOutput = TEXT("QV2510: unsafe author translation output");
		inline constexpr const TCHAR* OtherContract = TEXT("QV2511: author translation workspace belongs to a different SDK Contract");
		inline constexpr const TCHAR* BadIdentity = TEXT("QV2511: invalid author translation Mod identity");
		inline constexpr const TCHAR* TemplateDiffers = TEXT("QV2511: workspace and template localization declarations differ");
		inline constexpr const TCHAR* SourceDiffers = TEXT("QV2511: source and workspace localization identities differ");
		inline constexpr const TCHAR* BadCulture = TEXT("QV2506: invalid translation culture");
	}

	// Finds the project file (ProjectPath, or the "QuorvelProject=" switch when it is empty), makes
	// it absolute and checks the workspace. OutManifest gets the Mod id, plugin name, GUID and the
	// translation declarations. OutError is emptied first.
	[[nodiscard]] bool ResolveWorkspace(const FString& ProjectPath, const UQuorvelContract* Contract, FString& OutProjectPath,
		FQuorvelManifest& OutManifest, FString& OutError);

	// Reads one metadata file (at most MaxMetadataBytes) after checking that its path is a regular
	// one; Messages::UnsafeWorkspace or the reader's message on failure.
	[[nodiscard]] bool ReadMetadataFile(const FString& Path, TSharedPtr<FJsonObject>& OutJson, FString& OutError);

	// One metadata file's "gameId", "hostContract" and "apiVersion" against the Contract; a
	// translation-only Mod must name the Contract itself.
	[[nodiscard]] bool CheckContractBinding(const FJsonObject& Json, const UQuorvelContract* Contract, bool bTranslationOnly, FString& OutError);

	// "pluginName", or its older key "namespace"; both present must agree (ignoring case).
	[[nodiscard]] bool ReadPluginName(const FJsonObject& Json, FString& OutPluginName);

	// Same Mod type, default culture and set of (culture, payload path), ignoring case and order.
	bool SameLocalizationDeclarations(const FQuorvelManifest& A, const FQuorvelManifest& B);

	// Whether the namespace is isolated to the Mod of this plugin name (the runtime's rule).
	bool IsOwnedByMod(const FString& Namespace, const FString& PluginName);

	// Every entry is a game text or, for a content Mod, a text of this Mod's own namespaces.
	[[nodiscard]] bool CheckCatalogOwnership(const FQuorvelTranslationCatalog& Catalog, const FQuorvelManifest& Manifest, FString& OutError);

	// Pretty-prints the object (tabs, CRLF) and replaces Path with it atomically.
	[[nodiscard]] bool WriteJsonFile(const FString& Path, const TSharedRef<FJsonObject>& Json, FString& OutError);

	// The catalog of one language of the workspace: empty when the language is not declared yet.
	// A declared catalog that fails its checks still loads, raw, while the SDK compatibility report
	// says "needsRepair", so that the author can mend it.
	[[nodiscard]] bool LoadCatalog(const FString& ProjectPath, const FString& Culture, const UQuorvelContract* Contract,
		FQuorvelTranslationCatalog& OutCatalog, FString& OutError);
}
