#pragma once

#include "CoreMinimal.h"
#include "Engine/DeveloperSettings.h"
#include "Engine/EngineTypes.h"
#include "Misc/Guid.h"
#include "UObject/CoreStructs.h"
#include "UObject/SoftObjectPath.h"
#include "QuorvelSettings.generated.h"

struct FPropertyChangedEvent;

// Where the Mod editor distribution is installed.
UENUM(BlueprintType)
enum class EQuorvelEditorInstallMode : uint8
{
	Shared = 0 UMETA(DisplayName = "Shared Installation"),
	GameDirectory = 1 UMETA(DisplayName = "Game Directory"),
	Custom = 2 UMETA(DisplayName = "Custom Directory"),
};

// A service the resource center lists resources from.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelResourceSource
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Quorvel|Resources")
	FString SourceId;

	UPROPERTY(EditAnywhere, Category = "Quorvel|Resources")
	FString DisplayName;

	UPROPERTY(EditAnywhere, Category = "Quorvel|Resources")
	FString ApiUrl;

	// Base64 of the source's raw 32-byte Ed25519 verification key.
	UPROPERTY(EditAnywhere, Category = "Quorvel|Resources")
	FString PublicKey;

	UPROPERTY(EditAnywhere, Category = "Quorvel|Resources")
	bool bEnabled = true;
};

// One resource version of a resource source.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelResourceReference
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Quorvel|Resources")
	FString SourceId;

	UPROPERTY(EditAnywhere, Category = "Quorvel|Resources")
	FString ResourceId;

	UPROPERTY(EditAnywhere, Category = "Quorvel|Resources")
	FString VersionId;
};

// The project settings of the Mod system, kept in the game configuration. Every module reads the
// class default object; nothing else makes instances.
//
// The update service of the editor distribution: its address and the Ed25519 key it signs with are
// settings. Their defaults are the maker's service, "https://updates.quorvel.example/api/v1", and
// its verification key "RseR6uMTB6MqM3eBn3QIj55u2ifSaVM6EdZ2xCpM9+8="; a game that runs its own
// service sets both.
UCLASS(Config = Game, DefaultConfig, meta = (DisplayName = "Quorvel"))
class QUORVELRUNTIME_API UQuorvelSettings : public UDeveloperSettings
{
	GENERATED_BODY()

public:
	// Default of EditorUpdateApiUrl and the address of the built-in resource source.
	static const TCHAR* const DefaultUpdateApiUrl;
	// Default of EditorUpdatePublicKey and the key of the built-in resource source (44 Base64
	// characters of a 32-byte Ed25519 public key).
	static const TCHAR* const DefaultUpdatePublicKey;
	// The section of these settings in the configuration.
	static const TCHAR* const ConfigSection;

	UQuorvelSettings();
	~UQuorvelSettings() override;

	void PostInitProperties() override;
#if WITH_EDITOR
	void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent) override;
#endif
	// The engine's settings registry does not list the object by itself.
	bool SupportsAutoRegistration() const override { return false; }

	// Fills an empty update address or key with its default, then seeds ResourceSources with the
	// built-in source (and the game's own update service when it differs) until the user has
	// configured the list; a configured list that ConfigFilename holds no entry of becomes empty.
	void NormalizeResourceSources(const FString& ConfigFilename);

	// The game's UQuorvelContract asset; its directory must always be cooked.
	UPROPERTY(Config, EditAnywhere, Category = "Contract")
	FSoftObjectPath ContractAsset;

	// The game's release identifier, independent of the engine version.
	UPROPERTY(Config, EditAnywhere, Category = "Contract")
	FString GameVersion;

	// Kept for projects that set it; the Mods folder is always the game's "Mods".
	UPROPERTY(Config, EditAnywhere, Category = "Mods")
	FString ModsSubdirectory;

	UPROPERTY(Config, EditAnywhere, Category = "Mods")
	bool bDiscoverOnStartup;

	// A new Mod follows this until the player enables or disables it.
	UPROPERTY(Config, EditAnywhere, Category = "Mods")
	bool bEnableNewModsByDefault;

	// Mods may be changed at run time only while this map is active.
	UPROPERTY(Config, EditAnywhere, Category = "Mods")
	FSoftObjectPath SafeMenuMap;

	// Optional light loading map without gameplay or override targets.
	UPROPERTY(Config, EditAnywhere, Category = "Startup")
	FSoftObjectPath StartupLoadingMap;

	// Mods that may be missing when a save loads; the save's owner Mod is always required.
	UPROPERTY(Config, EditAnywhere, Category = "Save")
	TArray<FGuid> OptionalSaveModGuids;

	UPROPERTY(Config, EditAnywhere, Category = "Mod Sessions")
	bool bEnableModSessionSync;

	// The transfer port is the game port plus this.
	UPROPERTY(Config, EditAnywhere, Category = "Mod Sessions", meta = (ClampMin = "1", ClampMax = "1024"))
	int32 ModSyncPortOffset;

	UPROPERTY(Config, EditAnywhere, Category = "Mod Sessions", meta = (ClampMin = "1", ClampMax = "65536"))
	int32 MaxSessionDownloadMiB;

	// Per transfer connection; 0 means unlimited.
	UPROPERTY(Config, EditAnywhere, Category = "Mod Sessions", meta = (ClampMin = "0", ClampMax = "1048576"))
	int32 ModDownloadRateKiB;

	// Per transfer connection; 0 means unlimited.
	UPROPERTY(Config, EditAnywhere, Category = "Mod Sessions", meta = (ClampMin = "0", ClampMax = "1048576"))
	int32 ModUploadRateKiB;

	// Exact host package paths an author may replace with a cooked override package.
	UPROPERTY(Config, EditAnywhere, Category = "Overrides")
	TArray<FString> AllowedOverridePackages;

	UPROPERTY(Config, EditAnywhere, Category = "Trust")
	bool bAllowUnsignedMods;

	// Enables the runtime's action that launches the Mod editor.
	UPROPERTY(Config, EditAnywhere, Category = "Editor Launch")
	bool bEnableEditorLaunch;

	// The selected installed editor distribution; project-relative paths stay valid after staging.
	UPROPERTY(Config)
	FString EditorDirectory;

	// Game directory passed to the editor launcher; empty means the current project directory.
	UPROPERTY(Config, EditAnywhere, Category = "Editor Launch")
	FString EditorGameDirectory;

	// Relative to EditorDirectory.
	UPROPERTY(Config, EditAnywhere, Category = "Editor Launch")
	FString EditorExecutableRelativePath;

	// The SDK file the editor opens.
	UPROPERTY(Config, EditAnywhere, Category = "Editor Launch")
	FString EditorSdkRelativePath;

	// Optional absolute SDK path chosen by the player.
	UPROPERTY(Config, EditAnywhere, Category = "Editor Launch")
	FString EditorSdkPath;

	// Download page shown when no editor is installed.
	UPROPERTY(Config, EditAnywhere, Category = "Editor Launch")
	FString EditorDownloadUrl;

	// Base address of the editor update service.
	UPROPERTY(Config, EditAnywhere, Category = "Editor Updates")
	FString EditorUpdateApiUrl;

	// Base64 of the raw 32-byte Ed25519 key the update service signs with (44 characters).
	UPROPERTY(Config, EditAnywhere, Category = "Editor Updates")
	FString EditorUpdatePublicKey;

	UPROPERTY(Config, EditAnywhere, Category = "Online Resources", meta = (DisplayName = "Resource API Sources"))
	TArray<FQuorvelResourceSource> ResourceSources;

	// Set once the user has edited ResourceSources; from then on no source is seeded.
	UPROPERTY(Config)
	bool bResourceSourcesConfigured;

	UPROPERTY(Config)
	FQuorvelResourceReference RecommendedEditor;

	UPROPERTY(Config, EditAnywhere, Category = "Online Resources", meta = (DisplayName = "Recommended Plugins"))
	TArray<FQuorvelResourceReference> RecommendedPlugins;

	UPROPERTY(Config, EditAnywhere, Category = "Editor Updates")
	EQuorvelEditorInstallMode EditorInstallMode;

	UPROPERTY(Config, EditAnywhere, Category = "Editor Updates", meta = (EditCondition = "EditorInstallMode == EQuorvelEditorInstallMode::Custom"))
	FString EditorInstallRoot;

	// Title shown by the standalone Mod browser; empty uses the project's title.
	UPROPERTY(Config, EditAnywhere, Category = "Editor Branding", meta = (DisplayName = "Game Display Name"))
	FString ModEditorGameName;

	// PNG or Windows ICO exported with the SDK; empty uses the project's or executable's icon.
	UPROPERTY(Config, EditAnywhere, Category = "Editor Branding", meta = (DisplayName = "Game Icon", FilePathFilter = "Game icon (*.png;*.ico)|*.png;*.ico"))
	FFilePath ModEditorGameIcon;

	// Enables the bridge's named-pipe service in a packaged game.
	UPROPERTY(Config, EditAnywhere, Category = "Bridge")
	bool bEnableBridgeService;

	// Must differ between games that run at the same time.
	UPROPERTY(Config, EditAnywhere, Category = "Bridge")
	FString BridgePipeName;

	UPROPERTY(Config, EditAnywhere, Category = "Bridge")
	int32 BridgeProtocolVersion;

	UPROPERTY(Config, EditAnywhere, Category = "Limits", meta = (ClampMin = "1", ClampMax = "512"))
	int32 MaxMods;

	UPROPERTY(Config, EditAnywhere, Category = "Limits", meta = (ClampMin = "1", ClampMax = "100000"))
	int32 MaxTypesPerMod;

	UPROPERTY(Config, EditAnywhere, Category = "Limits", meta = (ClampMin = "1", ClampMax = "16384"))
	int32 MaxPayloadMiB;
};
