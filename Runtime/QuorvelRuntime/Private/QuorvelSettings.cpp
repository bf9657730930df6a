/*
 * Holds the default settings and brings the list of resource sources into a consistent state once
 * properties are initialized. NormalizeResourceSources fills blank update values, then either
 * respects a list the user has configured or builds one from the defaults. The flag
 * bResourceSourcesConfigured separates a list that was never touched from one that was
 * deliberately emptied, and an edit of the list sets it.
 */
#include "QuorvelSettings.h"

#include "Containers/StringConv.h"
#include "Misc/ConfigCacheIni.h"
#include "UObject/PropertyChangedEvent.h"

#include <openssl/sha.h>

const TCHAR* const UQuorvelSettings::DefaultUpdateApiUrl = TEXT("https://updates.quorvel.example/api/v1");
const TCHAR* const UQuorvelSettings::DefaultUpdatePublicKey = TEXT("RseR6uMTB6MqM3eBn3QIj55u2ifSaVM6EdZ2xCpM9+8=");
const TCHAR* const UQuorvelSettings::ConfigSection = TEXT("/Script/QuorvelRuntime.QuorvelSettings");

namespace
{
	// The first 16 lower-case hexadecimal digits of the SHA-256 of the text's UTF-8 bytes.
	FString ShortDigest(const FString& Text)
	{
		// The converter owns the UTF-8 buffer, so it must stay alive until the hash has read it.
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		unsigned char Digest[SHA256_DIGEST_LENGTH];
		SHA256(reinterpret_cast<const unsigned char*>(Utf8.Get()), static_cast<size_t>(Utf8.Length()), Digest);
		return BytesToHexLower(Digest, 8);
	}
}

UQuorvelSettings::UQuorvelSettings()
	: ContractAsset(TEXT("/Game/Quorvel/DA_QuorvelContract.DA_QuorvelContract"))
	, GameVersion(TEXT("1.0.0"))
	, ModsSubdirectory(TEXT("Quorvel/Mods"))
	, bDiscoverOnStartup(true)
	, bEnableNewModsByDefault(true)
	, SafeMenuMap(TEXT("/Game/Quorvel/Menu.Menu"))
	, bEnableModSessionSync(true)
	, ModSyncPortOffset(2)
	, MaxSessionDownloadMiB(32768)
	, ModDownloadRateKiB(0)
	, ModUploadRateKiB(0)
	, bAllowUnsignedMods(false)
	, bEnableEditorLaunch(true)
	, EditorDirectory(TEXT("QuorvelEditor"))
	, EditorExecutableRelativePath(TEXT("QuorvelEditor.exe"))
	, EditorSdkRelativePath(TEXT("QuorvelSDK.qvsdk"))
	, EditorUpdateApiUrl(DefaultUpdateApiUrl)
	, EditorUpdatePublicKey(DefaultUpdatePublicKey)
	, bResourceSourcesConfigured(false)
	, EditorInstallMode(EQuorvelEditorInstallMode::Shared)
	, bEnableBridgeService(true)
	, BridgePipeName(TEXT("QuorvelBridge"))
	, BridgeProtocolVersion(1)
	, MaxMods(128)
	, MaxTypesPerMod(4096)
	, MaxPayloadMiB(4096)
{
}

UQuorvelSettings::~UQuorvelSettings() = default;

void UQuorvelSettings::PostInitProperties()
{
	Super::PostInitProperties();
	// Runs after the base class so that it sees the initialized property values.
	NormalizeResourceSources(GGameIni);
}

#if WITH_EDITOR
void UQuorvelSettings::PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent)
{
	if (PropertyChangedEvent.GetMemberPropertyName() == FName(TEXT("ResourceSources")))
	{
		// Set before the config file is updated below, so the flag can be stored together with the
		// edited list. Without it an emptied list would be filled with the defaults again.
		bResourceSourcesConfigured = true;
	}
	Super::PostEditChangeProperty(PropertyChangedEvent);
	TryUpdateDefaultConfigFile();
}
#endif

void UQuorvelSettings::NormalizeResourceSources(const FString& ConfigFilename)
{
	// Blank values become the defaults before the comparison further down, so a blank setting does
	// not count as a separate update service.
	if (EditorUpdateApiUrl.IsEmpty())
	{
		EditorUpdateApiUrl = DefaultUpdateApiUrl;
	}
	if (EditorUpdatePublicKey.IsEmpty())
	{
		EditorUpdatePublicKey = DefaultUpdatePublicKey;
	}

	TArray<FString> Entries;
	// The config is asked directly, because the list in memory alone cannot tell whether entries
	// were stored. Without a config the count is 0.
	const int32 EntryCount = GConfig ? GConfig->GetArray(ConfigSection, TEXT("ResourceSources"), Entries, ConfigFilename) : 0;
	if (bResourceSourcesConfigured && EntryCount == 0)
	{
		// The user removed every source: that choice stays.
		ResourceSources.Reset();
		return;
	}
	// An existing list or a configured one is kept as it is; the defaults are only for an empty,
	// untouched list.
	if (!ResourceSources.IsEmpty() || bResourceSourcesConfigured)
	{
		return;
	}

	// This reference must not be used after the next add, which may reallocate the array.
	FQuorvelResourceSource& Official = ResourceSources.AddDefaulted_GetRef();
	Official.SourceId = TEXT("quorvel.official");
	Official.DisplayName = TEXT("Quorvel Official");
	Official.ApiUrl = DefaultUpdateApiUrl;
	Official.PublicKey = DefaultUpdatePublicKey;
	Official.bEnabled = true;

	// Both values must match to stop here. A default address with a different key, for example,
	// still adds the second source.
	if (EditorUpdateApiUrl.Equals(DefaultUpdateApiUrl, ESearchCase::IgnoreCase)
		&& EditorUpdatePublicKey.Equals(DefaultUpdatePublicKey, ESearchCase::IgnoreCase))
	{
		return;
	}
	// The game's own update service, under an id that stays the same for the same key.
	FQuorvelResourceSource& Game = ResourceSources.AddDefaulted_GetRef();
	// The id depends on the key alone, so a changed address keeps it: 7 characters of prefix plus
	// 16 digits make 23.
	Game.SourceId = TEXT("legacy.") + ShortDigest(EditorUpdatePublicKey);
	Game.DisplayName = TEXT("Game Update Service");
	Game.ApiUrl = EditorUpdateApiUrl;
	Game.PublicKey = EditorUpdatePublicKey;
	Game.bEnabled = true;
}
