#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Internationalization/Text.h"

enum class EPluginEnabledByDefault : uint8
{
	Unspecified,
	Enabled,
	Disabled
};

struct FPluginModuleDescriptor
{
	FString Name;
	FString Type;
	FString LoadingPhase;
};

// The content of a .uplugin file (JSON). Unknown fields are ignored.
struct PROJECTS_API FPluginDescriptor
{
	int32 FileVersion = 3;
	int32 Version = 0;
	FString VersionName;
	FString FriendlyName;
	FString Description;
	FString Category;
	FString CreatedBy;
	FString CreatedByURL;
	FString DocsURL;
	FString MarketplaceURL;
	FString SupportURL;
	FString EngineVersion;
	bool bCanContainContent = false;
	bool bIsBetaVersion = false;
	bool bIsExperimentalVersion = false;
	bool bInstalled = false;
	bool bIsHidden = false;
	EPluginEnabledByDefault EnabledByDefault = EPluginEnabledByDefault::Unspecified;
	TArray<FPluginModuleDescriptor> Modules;

	// False with a reason when the file cannot be read or is not a JSON object with a valid
	// "FileVersion".
	bool Load(const FString& FileName, FText* OutFailReason = nullptr);
	bool Read(const FString& Text, FText* OutFailReason = nullptr);
};
