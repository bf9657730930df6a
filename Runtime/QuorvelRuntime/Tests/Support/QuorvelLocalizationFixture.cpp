/*
 * Builds the data that localization tests run on and gives each test a text manager state of its
 * own. The namespace functions fill a Contract with published texts and their source hashes, and
 * build translation catalogs either as structs or as JSON file text. FScopedTextLocalization
 * resets the engine's global text manager on entry and again on exit, counts text revision changes
 * in between, and roots the owner objects it creates so their layers can be removed at the end.
 * Because that manager is shared by the process, two of these scopes must not overlap.
 */
#include "QuorvelLocalizationFixture.h"

#include "QuorvelContract.h"

#include "Localization/QuorvelLocalizedTextSource.h"

#include "Containers/StringConv.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/Text.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Misc/ScopeLock.h"
#include "UObject/UObjectGlobals.h"

#include <openssl/sha.h>

namespace
{
	// Writes two lower-case digits per byte, high half first: a byte of 0xAF gives index 10, then
	// 15, so "af".
	std::string Sha256Hex(const std::string& Bytes)
	{
		unsigned char Digest[SHA256_DIGEST_LENGTH];
		SHA256(reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size(), Digest);
		static const char* const Hex = "0123456789abcdef";
		std::string Result;
		for (const unsigned char Byte : Digest)
		{
			Result += Hex[Byte >> 4];
			Result += Hex[Byte & 15];
		}
		return Result;
	}

	std::string Utf8Of(const FString& Text)
	{
		const FTCHARToUTF8 Converted(*Text);
		return std::string(Converted.Get(), Converted.Length());
	}

	std::string JsonString(const FString& Text)
	{
		std::string Result = "\"";
		for (const TCHAR Unit : Text)
		{
			const uint32 Code = static_cast<uint32>(Unit);
			if (Code == '"' || Code == '\\')
			{
				Result += '\\';
				Result += static_cast<char>(Code);
			}
			else if (Code < 0x20 || Code >= 0x7F)
			{
				char Escape[8];
				std::snprintf(Escape, sizeof(Escape), "\\u%04x", Code);
				Result += Escape;
			}
			else
			{
				Result += static_cast<char>(Code);
			}
		}
		return Result + "\"";
	}
}

// Appends without looking for an existing entry, so publishing the same key twice leaves two
// entries.
void QuorvelLocalizationFixture::Publish(UQuorvelContract& Contract, const FString& Namespace, const FString& Key, const FString& Source)
{
	FQuorvelLocalizedTextInfo& Text = Contract.PublicLocalizedTexts.AddDefaulted_GetRef();
	Text.Namespace = Namespace;
	Text.Key = Key;
	Text.Source = Source;
	// The hash covers the UTF-8 bytes of the source, not its TCHAR units, so it does not depend on
	// the width of TCHAR.
	Text.SourceHash = UTF8_TO_TCHAR(Sha256Hex(Utf8Of(Source)).c_str());
}

void QuorvelLocalizationFixture::GrantLocalization(UQuorvelContract& Contract, const FString& NativeCulture)
{
	Contract.LocalizationFormatVersion = 1;
	Contract.LocalizationNativeCulture = NativeCulture;
	Publish(Contract, GameNamespace, GreetingKey, GreetingSource);
}

UQuorvelContract* QuorvelLocalizationFixture::NewContract(const FString& NativeCulture)
{
	UQuorvelContract* Contract = NewObject<UQuorvelContract>();
	Contract->AddToRoot();
	GrantLocalization(*Contract, NativeCulture);
	return Contract;
}

// Entries is taken by value so that its rows can be moved out without touching the caller's list.
FQuorvelTranslationCatalog QuorvelLocalizationFixture::Catalog(const FString& Culture, std::vector<FQuorvelTranslationEntry> Entries)
{
	FQuorvelTranslationCatalog Result;
	Result.Culture = Culture;
	for (FQuorvelTranslationEntry& Entry : Entries)
	{
		Result.Entries.Add(MoveTemp(Entry));
	}
	return Result;
}

FQuorvelTranslationCatalog QuorvelLocalizationFixture::Greeting(const FString& Culture, const FString& Translation)
{
	return Catalog(Culture, {{GameNamespace, GreetingKey, GreetingSource, Translation}});
}

FString QuorvelLocalizationFixture::OwnNamespace(const FString& Digits, const TCHAR* Name)
{
	return TEXT("QV_") + Digits + TEXT(":") + Name;
}

std::string QuorvelLocalizationFixture::CatalogText(const std::string& Culture, const std::vector<FQuorvelTranslationEntry>& Entries)
{
	// Culture goes in unescaped, unlike the row fields, so it must not contain a quote or
	// backslash.
	std::string Text = R"({"formatVersion":1,"culture":")" + Culture + R"(","entries":[)";
	for (size_t Index = 0; Index < Entries.size(); ++Index)
	{
		const FQuorvelTranslationEntry& Entry = Entries[Index];
		Text += Index > 0 ? "," : "";
		Text += "{\"namespace\":" + JsonString(Entry.Namespace) + ",\"key\":" + JsonString(Entry.Key) + ",\"source\":" + JsonString(Entry.Source)
			+ ",\"translation\":" + JsonString(Entry.Translation) + "}";
	}
	return Text + "]}";
}

FScopedTextLocalization::FScopedTextLocalization(const TCHAR* Language)
{
	Reset(Language);
	// Subscribed after Reset, so revision changes raised while it runs are not counted. The lambda
	// holds this, which is why the handle must be removed before the object dies.
	RefreshHandle = FTextLocalizationManager::Get().OnTextRevisionChangedEvent.AddLambda([this] { ++RefreshCount; });
}

FScopedTextLocalization::~FScopedTextLocalization()
{
	for (UObject* Owner : Owners)
	{
		// The layers go while the owner is still rooted; once unrooted, it may be garbage
		// collected.
		QuorvelLocalization::RemoveOwner(Owner);
		Owner->RemoveFromRoot();
	}
	FTextLocalizationManager::Get().OnTextRevisionChangedEvent.Remove(RefreshHandle);
	Reset(TEXT("en"));
}

UObject* FScopedTextLocalization::NewOwner(UObject* Outer)
{
	UObject* Owner = Outer != nullptr ? NewObject<UQuorvelContract>(Outer) : NewObject<UQuorvelContract>();
	// Rooting also keeps Outer reachable until the destructor unroots the owner.
	Owner->AddToRoot();
	Owners.Add(Owner);
	return Owner;
}

FString FScopedTextLocalization::Show(const FString& Namespace, const FString& Key, const FString& Source)
{
	// Shows Source itself when the text manager has no translation for the namespace and key.
	return FText::AsLocalizable_Advanced(Namespace, Key, Source).ToString();
}

FString FScopedTextLocalization::ShowGreeting()
{
	using namespace QuorvelLocalizationFixture;
	return Show(GameNamespace, GreetingKey, GreetingSource);
}

void FScopedTextLocalization::Reset(const TCHAR* Language)
{
	// The layer source exists before the reset, so registering it afterwards is its only registration.
	const TSharedRef<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> Source = QuorvelLocalization::GetLayerSource();
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	Manager.ResetForTesting();
	// False puts off the refresh, so resources are loaded once, by the call below, with the source
	// and the culture both in place.
	Manager.RegisterTextSource(Source, false);
	FInternationalization::Get().SetCurrentCulture(Language);
	Manager.RefreshResources();
}

bool FScopedTextLocalization::HasLayer(const UObject* Owner, const FString& ModId)
{
	const TSharedPtr<FQuorvelLocalizedTextSource, ESPMode::ThreadSafe> Source = QuorvelLocalization::FindLayerSource();
	if (!Source)
	{
		return false;
	}
	// Held until the return, so Layers cannot change under the search for code that takes the same
	// lock.
	FScopeLock Guard(&Source->Lock);
	return Source->Layers.ContainsByPredicate(
		[Owner, &ModId](const FQuorvelTextLayer& Layer) { return Layer.Owner.Get() == Owner && Layer.ModId.Equals(ModId, ESearchCase::IgnoreCase); });
}
