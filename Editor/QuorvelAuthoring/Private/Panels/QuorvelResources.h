#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

// The resource center's protocol with the outside tool's "resources" sub-command: the context
// document written before each run, the command line, the catalogue-ready output line and the two
// result documents; plus the documentation address derived from the same settings. The tool's
// documents are outside input: every field is read through GetStringField / GetBoolField, so a
// missing or mistyped field reads as empty or false.
namespace QuorvelResources
{
	// The panel's own status texts, English sources shown through the message table.
	inline constexpr const TCHAR* CatalogReadyLine = TEXT("RESOURCE_CATALOG_READY");
	inline constexpr const TCHAR* OnlyPlugins = TEXT("The author resource center only installs Mod plugins.");
	inline constexpr const TCHAR* ContextWriteFailed = TEXT("Could not save resource settings");
	inline constexpr const TCHAR* StartFailed = TEXT("Could not start the resource tool");
	inline constexpr const TCHAR* OperationFailed = TEXT("Resource operation failed. See the output log.");
	inline constexpr const TCHAR* InstallationComplete = TEXT("Installation complete");
	inline constexpr const TCHAR* ReadingCatalog = TEXT("Reading cached resources and checking online sources...");
	inline constexpr const TCHAR* Processing = TEXT("Verifying and processing the selected resource...");
	inline constexpr const TCHAR* EarlyCatalog = TEXT("Resources loaded. Checking for online updates in the background...");
	inline constexpr const TCHAR* SourcesOffline = TEXT("Some sources are temporarily unavailable. Cached resources are shown. Click Check for Updates to retry.");
	inline constexpr const TCHAR* CatalogUpdated = TEXT("Online resources updated. Save and restart to apply enable-state changes.");
	inline constexpr const TCHAR* NoSources = TEXT("No enabled API sources are configured. Add a source in Mod Settings.");
	inline constexpr const TCHAR* UpdatesAvailable = TEXT("Compatible updates or game-recommended resources are available");
	inline constexpr const TCHAR* OpenResourceCenter = TEXT("Open Resource Center");
	inline constexpr const TCHAR* NoMatchingPlugins = TEXT("No matching plugins");

	// The working files of one run, in "<project saved>/Quorvel/ResourceCenter" under a new stem.
	struct FRunFiles
	{
		FString Context;
		FString Result;
		FString Progress;
	};
	FRunFiles MakeRunFiles();

	// "list" and "local" read catalogues; every other action acts on one plugin row.
	bool IsCatalogAction(const FString& Action);

	// One argument of the tool's command line, quoted by the Windows rules the tool's start-up code
	// splits by, so that a path or a catalogue id (remote data) reaches the tool as exactly one
	// argument whatever quotes or backslashes it holds.
	FString QuoteArgument(const FString& Text);
	// "resources --context ... --output ... --action <action>", "--progress-output" for "list" only,
	// and the request's source, resource and release ids when a request is given.
	FString MakeCommandLine(const FRunFiles& Files, const FString& Action, const TSharedPtr<FJsonObject>& Request);
	// The context document of the running editor: resource settings, engine version, project, Mod,
	// SDK workspace, game and editor folders.
	TSharedRef<FJsonObject> MakeContextDocument();

	// A file that exists and parses as one JSON object; null otherwise. No size limit.
	TSharedPtr<FJsonObject> ReadJsonFile(const FString& Path);
	FString GetStringField(const TSharedPtr<FJsonObject>& Object, const FString& Key);
	bool GetBoolField(const TSharedPtr<FJsonObject>& Object, const FString& Key);
	// The object member, or an empty object when it is missing.
	TSharedPtr<FJsonObject> GetObjectField(const TSharedPtr<FJsonObject>& Object, const FString& Key);
	// The object elements of an array member; anything else is skipped.
	TArray<TSharedPtr<FJsonObject>> GetObjectArray(const TSharedPtr<FJsonObject>& Object, const FString& Key);
	// The string elements of an array member.
	TArray<FString> GetStringArray(const TSharedPtr<FJsonObject>& Object, const FString& Key);

	// A status or notice text as shown: the two table texts in the editor's language, other texts
	// through the message table, a two-line text line by line.
	FText LocalizeMessage(const FString& Message);

	// Rows meant for the game's developers: audience "developer" on the resource, else the release.
	bool IsDeveloperAudience(const TSharedPtr<FJsonObject>& Resource, const TSharedPtr<FJsonObject>& Release);
	// Publisher id, then name, both ignoring case.
	bool CompareRows(const TSharedPtr<FJsonObject>& A, const TSharedPtr<FJsonObject>& B);

	// The documentation address of a service address: trimmed, "http://" or "https://" only, cut at
	// its query and fragment, trailing "/" removed, then "/docs". Empty for anything else.
	FString MakeDocumentationUrl(const FString& ServiceAddress);
	// From the settings' service address, else from the enabled official resource source; empty
	// when neither is configured.
	FString GetDocumentationUrl();
}
