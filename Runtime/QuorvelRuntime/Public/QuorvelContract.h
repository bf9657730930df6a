#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "QuorvelTypes.h"
#include "QuorvelContract.generated.h"

// One text identity of the game that Mods may translate.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelLocalizedTextInfo
{
	GENERATED_BODY()

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Localization")
	FString Namespace;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Localization")
	FString Key;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Localization")
	FString Source;

	// SHA-256 of the UTF-8 bytes of Source, 64 hexadecimal characters.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Localization")
	FString SourceHash;

	// Culture to translated source text.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Localization")
	TMap<FString, FString> LocalizedSources;
};

// What a game publishes to Mods, and thereby everything it keeps closed: classes and members,
// assets with their fields and events, maps, authoring capabilities, runtime modules, localized
// texts and the build proofs of the game's own executables. Compiled by the editor and shipped
// with the game; the runtime only reads it.
UCLASS()
class QUORVELRUNTIME_API UQuorvelContract : public UDataAsset
{
	GENERATED_BODY()

public:
	UQuorvelContract();

	// The first type whose class path, as text, equals ClassPath ignoring case; null when none does.
	// Stable ids are never matched. Valid while Types is unchanged.
	const FQuorvelTypeInfo* FindType(const FString& ClassPath) const;

	// Whether Mods may use assets of the package: its first asset policy decides when there is
	// one; else engine content, public packages, the packages of public maps and packages under
	// the allowed roots are usable.
	bool IsAssetPathUsable(const FString& PackagePath) const;

	// Contract format; the compatibility check accepts only 1.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	int32 FormatVersion;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString GameId;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	int32 ApiVersion;

	// Identity of this Contract build; Mods and build proofs refer to it.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString ContractId;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString EngineVersion;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	FString CookProfile;

	// Package path prefixes, each ending in "/", under which every asset is public.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FString> AllowedAssetRoots;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FString> PublicAssetPackages;

	// Maps published for preview and editing, as object paths; checks compare their package part.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FString> PublicMapPaths;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FString> AllowedScriptPackages;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FQuorvelTypeInfo> Types;

	UPROPERTY()
	TArray<FQuorvelAssetInfo> AssetPolicies;

	UPROPERTY()
	TArray<FSoftObjectPath> PublicAssetReferences;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel")
	TArray<FQuorvelCapabilityInfo> AuthoringCapabilities;

	UPROPERTY()
	TArray<FQuorvelCapabilityProofInfo> RuntimeCapabilityProofs;

	// 0 marks a Contract of an older SDK that published no localization permission.
	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Localization")
	int32 LocalizationFormatVersion;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Localization")
	FString LocalizationNativeCulture;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Localization")
	TArray<FQuorvelLocalizedTextInfo> PublicLocalizedTexts;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Localization")
	bool bLocalizationCulturePermissions;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly, Category = "Quorvel|Localization")
	TArray<FString> PublicLocalizationCultures;
};
