#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

class FQuorvelCatalogUsage;
class UQuorvelContract;
struct FQuorvelTypeInfo;

namespace QuorvelCompiler
{
	// One type record laid out as a "types" entry of "catalog.json". Never fails.
	TSharedRef<FJsonObject> TypeToJson(const FQuorvelTypeInfo& Type);
}

// The four files a catalog run leaves in its output folder, laid out key by key as the tools after
// the editor and the game read them. Sorted string arrays are in code-unit order; every set they
// come from has already dropped texts that differ only in case.
namespace QuorvelCatalogFiles
{
	inline constexpr const TCHAR* HostUsageFile = TEXT("host-usage.json");
	inline constexpr const TCHAR* SelectedPackagesFile = TEXT("selected-packages.json");
	inline constexpr const TCHAR* CatalogFile = TEXT("catalog.json");
	inline constexpr const TCHAR* HostStampFile = TEXT("host-stamp.json");

	struct FMapInput
	{
		FString Package;
		FString Map;
	};

	// What "selected-packages.json" lists.
	struct FSelection
	{
		TArray<FString> Packages;
		TArray<FString> SourceOnlyPackages;
		TArray<FMapInput> GeneratedMapInputs;
	};

	TArray<TSharedPtr<FJsonValue>> ToJsonArray(const TArray<FString>& Strings);
	TArray<FString> SortedByCodeUnits(const TSet<FString>& Strings);

	TSharedRef<FJsonObject> HostUsage(const FQuorvelCatalogUsage& Usage);
	TSharedRef<FJsonObject> SelectedPackages(const FSelection& Selection);
	TSharedRef<FJsonObject> Catalog(const FString& PluginName, const TArray<FQuorvelTypeInfo>& Types);
	TSharedRef<FJsonObject> HostStamp(const UQuorvelContract& Contract);

	// The engine's pretty JSON text of the object.
	FString ToText(const TSharedRef<FJsonObject>& Object);

	// Writes the four files into OutDir in their fixed order; a failed write stops with the
	// writer's text and leaves the files written before it.
	bool WriteAll(const FString& OutDir, const FQuorvelCatalogUsage& Usage, const FSelection& Selection, const FString& PluginName,
		const UQuorvelContract& Contract, FString& OutError);
}
