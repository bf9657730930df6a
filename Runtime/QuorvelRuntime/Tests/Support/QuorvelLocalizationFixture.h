#pragma once

#include "CoreMinimal.h"
#include "Delegates/IDelegateInstance.h"
#include "QuorvelLocalization.h"

#include <string>
#include <vector>

class UQuorvelContract;

// Translation fixtures: a Contract that publishes game texts, catalogs and their file text.
namespace QuorvelLocalizationFixture
{
	// The published game text every fixture Contract holds: namespace "Game", key "Greeting",
	// source "Hello".
	inline const TCHAR* const GameNamespace = TEXT("Game");
	inline const TCHAR* const GreetingKey = TEXT("Greeting");
	inline const TCHAR* const GreetingSource = TEXT("Hello");

	// Publishes one game text on the Contract, with the SHA-256 of its source computed by OpenSSL.
	void Publish(UQuorvelContract& Contract, const FString& Namespace, const FString& Key, const FString& Source);
	// Gives the Contract localization permission with the native culture and publishes the greeting.
	void GrantLocalization(UQuorvelContract& Contract, const FString& NativeCulture = TEXT("en"));
	// A new Contract, rooted until the process ends, with localization permission.
	UQuorvelContract* NewContract(const FString& NativeCulture = TEXT("en"));

	FQuorvelTranslationCatalog Catalog(const FString& Culture, std::vector<FQuorvelTranslationEntry> Entries);
	// A catalog translating the greeting.
	FQuorvelTranslationCatalog Greeting(const FString& Culture, const FString& Translation);
	// The namespace of a Mod's own texts: "QV_" + the 32 digits + ":" + Name.
	FString OwnNamespace(const FString& Digits, const TCHAR* Name = TEXT("Tutorial"));

	// A catalog file's JSON text, compact, with the given rows.
	std::string CatalogText(const std::string& Culture, const std::vector<FQuorvelTranslationEntry>& Entries);
}

// Text localization state of its own for one test: the engine's text manager reset with the text
// layer source registered again (never a second time), the language set, refreshes counted. At
// the end every layer of the owners made here is removed and the engine restored to "en".
class FScopedTextLocalization
{
public:
	explicit FScopedTextLocalization(const TCHAR* Language = TEXT("en"));
	~FScopedTextLocalization();
	FScopedTextLocalization(const FScopedTextLocalization&) = delete;
	FScopedTextLocalization& operator=(const FScopedTextLocalization&) = delete;

	int32 Refreshes() const { return RefreshCount; }
	// A live owner object whose layers are removed at the end; in World when given.
	UObject* NewOwner(UObject* Outer = nullptr);
	// The displayed string of the published greeting or of any text.
	static FString Show(const FString& Namespace, const FString& Key, const FString& Source);
	static FString ShowGreeting();

	// Drops every source, registers the layer source again and sets the language.
	static void Reset(const TCHAR* Language);
	// Whether the owner has an installed layer for the Mod id (ignoring case).
	static bool HasLayer(const UObject* Owner, const FString& ModId);

private:
	int32 RefreshCount = 0;
	FDelegateHandle RefreshHandle;
	TArray<UObject*> Owners;
};
