/*
 * Decides whether the assets in a package are covered by capabilities the Contract grants.
 * ValidatePackage passes its assets to ValidateObjectCapability, which first redirects external
 * actors and generated classes to the world or Blueprint that owns them, then checks a Blueprint's
 * parent packages and the asset's class against the JSON catalogue. The catalogue tells which
 * capability id a class or package needs, RequireCapability tests an id against the Contract, and
 * ids that pass collect in Required. The parsed catalogue is shared through one static cache
 * entry.
 */
#include "Compiler/QuorvelCapabilities.h"
#include "Common/QuorvelEditorPaths.h"
#include "Policy/QuorvelAssetPolicy.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Misc/DateTime.h"
#include "Misc/Paths.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	constexpr const TCHAR* MetaSoundClass = TEXT("/Script/MetasoundEngine.MetaSound");
	constexpr const TCHAR* MapBuildDataClass = TEXT("/Script/Engine.MapBuildDataRegistry");
	constexpr const TCHAR* ScriptPrefix = TEXT("/Script/");

	struct FCatalogueCache
	{
		FString Path;
		FDateTime TimeStamp;
		TSharedPtr<FJsonObject> Catalogue;
	};

	FCatalogueCache& Cache()
	{
		static FCatalogueCache Entry;
		return Entry;
	}

	// A missing key is accepted, as the lists are optional; a JSON null is not, because it is a
	// value of another type.
	bool IsStringArray(const TSharedPtr<FJsonObject>& Entry, const TCHAR* Key)
	{
		const TSharedPtr<FJsonValue> Value = Entry->TryGetField(Key);
		if (!Value.IsValid())
		{
			return true;
		}
		if (Value->Type != EJson::Array)
		{
			return false;
		}
		for (const TSharedPtr<FJsonValue>& Element : Value->AsArray())
		{
			if (!Element.IsValid() || Element->Type != EJson::String)
			{
				return false;
			}
		}
		return true;
	}

	// Entries reads without checking again, so a catalogue must pass here before it is cached. 64
	// capabilities are accepted, 65 are not.
	bool IsWellFormed(const TSharedPtr<FJsonObject>& Catalogue)
	{
		double Schema = 0;
		const TArray<TSharedPtr<FJsonValue>>* Capabilities = nullptr;
		if (!Catalogue->TryGetNumberField(TEXT("schemaVersion"), Schema) || Schema != 1.0 || !Catalogue->TryGetArrayField(TEXT("capabilities"), Capabilities)
			|| Capabilities->Num() > QuorvelCompiler::MaxCapabilities)
		{
			return false;
		}
		for (const TSharedPtr<FJsonValue>& Value : *Capabilities)
		{
			const TSharedPtr<FJsonObject> Entry = Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : nullptr;
			FString Id;
			if (!Entry.IsValid() || !Entry->TryGetStringField(TEXT("id"), Id) || !IsStringArray(Entry, TEXT("assetClasses"))
				|| !IsStringArray(Entry, TEXT("scriptPackages")) || !IsStringArray(Entry, TEXT("runtimeModules")))
			{
				return false;
			}
		}
		return true;
	}

	TArray<FString> Strings(const TSharedPtr<FJsonObject>& Entry, const TCHAR* Key)
	{
		TArray<FString> Result;
		Entry->TryGetStringArrayField(Key, Result);
		return Result;
	}

	TArray<TSharedPtr<FJsonObject>> Entries(const TSharedPtr<FJsonObject>& Catalogue)
	{
		TArray<TSharedPtr<FJsonObject>> Result;
		for (const TSharedPtr<FJsonValue>& Value : Catalogue->GetArrayField(TEXT("capabilities")))
		{
			Result.Add(Value->AsObject());
		}
		return Result;
	}

	FString CatalogueName(const UClass* Class)
	{
		return Class->GetPathName().Equals(MetaSoundClass, ESearchCase::IgnoreCase) ? FString(TEXT("MetaSoundPatch")) : Class->GetName();
	}

	// Compares class paths up the parent chain, so a subclass matches too and the class need not
	// be referenced by type here.
	bool IsClassNamed(const UObject* Object, const TCHAR* ClassPath)
	{
		for (const UClass* Class = Object->GetClass(); Class != nullptr; Class = Class->GetSuperClass())
		{
			if (Class->GetPathName().Equals(ClassPath, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}
}

FString QuorvelCompiler::GetCapabilityCataloguePath()
{
	return FPaths::ConvertRelativePathToFull(QuorvelEditorPaths::GetEditorDataDir() / TEXT("Config/AuthoringCapabilities.json"));
}

TSharedPtr<FJsonObject> QuorvelCompiler::LoadCapabilityCatalogue(FString& OutError)
{
	const FString Path = GetCapabilityCataloguePath();
	// Taken before the read: if the file changes meanwhile, the stored stamp is the older one and
	// the next call reads again.
	const FDateTime TimeStamp = IFileManager::Get().GetTimeStamp(*Path);
	FCatalogueCache& Entry = Cache();
	if (Entry.Catalogue.IsValid() && Entry.Path.Equals(Path, ESearchCase::IgnoreCase) && Entry.TimeStamp == TimeStamp)
	{
		return Entry.Catalogue;
	}
	TSharedPtr<FJsonObject> Catalogue;
	if (!QuorvelFiles::ReadJson(Path, MaxCatalogueBytes, Catalogue, OutError))
	{
		return nullptr;
	}
	if (!IsWellFormed(Catalogue))
	{
		OutError = InvalidCatalogue;
		return nullptr;
	}
	// Reached only after a good read. A failed call returns null and not the cached catalogue,
	// which is used again only if its path and time stamp match.
	Entry = FCatalogueCache{Path, TimeStamp, Catalogue};
	return Catalogue;
}

bool QuorvelCompiler::RequireCapability(const FString& Id, const UQuorvelContract& Contract, TSet<FString>& Required, FString& OutError)
{
	// Unlike the checks that call it, this refuses when the Contract lists no capabilities; they
	// return earlier in that case.
	const bool bGranted = Contract.AuthoringCapabilities.ContainsByPredicate(
		[&Id](const FQuorvelCapabilityInfo& Capability) { return Capability.Id.Equals(Id, ESearchCase::IgnoreCase); });
	if (!bGranted)
	{
		OutError = TEXT("QV2401: game SDK does not permit authoring capability: ") + Id;
		return false;
	}
	Required.Add(Id);
	return true;
}

bool QuorvelCompiler::ValidateAssetCapability(const UClass* AssetClass, const UQuorvelContract& Contract, TSet<FString>& Required, FString& OutError)
{
	if (AssetClass == nullptr)
	{
		OutError = TEXT("QV2403: asset type is unavailable");
		return false;
	}
	if (Contract.AuthoringCapabilities.IsEmpty())
	{
		return true;
	}
	const TSharedPtr<FJsonObject> Catalogue = LoadCapabilityCatalogue(OutError);
	if (!Catalogue.IsValid())
	{
		return false;
	}
	const TArray<TSharedPtr<FJsonObject>> CatalogueEntries = Entries(Catalogue);
	// The nearest class wins over the order of the catalogue: with an entry for "Texture" followed
	// by one for "Texture2D", a Texture2D asset needs the second, since a class is tried against
	// all entries before its parent. The first match is final, so an ungranted id fails even if a
	// parent's entry is granted.
	for (const UClass* Class = AssetClass; Class != nullptr; Class = Class->GetSuperClass())
	{
		const FString Name = CatalogueName(Class);
		for (const TSharedPtr<FJsonObject>& Entry : CatalogueEntries)
		{
			if (QuorvelAssetPolicy::ContainsIgnoringCase(Strings(Entry, TEXT("assetClasses")), Name))
			{
				return RequireCapability(Entry->GetStringField(TEXT("id")), Contract, Required, OutError);
			}
		}
	}
	OutError = TEXT("QV2403: no validated authoring capability adapter for asset type: ") + AssetClass->GetPathName();
	return false;
}

bool QuorvelCompiler::ValidateScriptPackageCapability(const FString& ScriptPackage, const UQuorvelContract& Contract, TSet<FString>& Required, FString& OutError)
{
	if (Contract.AuthoringCapabilities.IsEmpty())
	{
		return true;
	}
	const TSharedPtr<FJsonObject> Catalogue = LoadCapabilityCatalogue(OutError);
	if (!Catalogue.IsValid())
	{
		return false;
	}
	TSharedPtr<FJsonObject> Covering;
	for (const TSharedPtr<FJsonObject>& Entry : Entries(Catalogue))
	{
		// A module "Niagara" covers the package "/Script/Niagara".
		const bool bModule = Strings(Entry, TEXT("runtimeModules")).ContainsByPredicate(
			[&ScriptPackage](const FString& Module) { return (ScriptPrefix + Module).Equals(ScriptPackage, ESearchCase::IgnoreCase); });
		if (bModule || QuorvelAssetPolicy::ContainsIgnoringCase(Strings(Entry, TEXT("scriptPackages")), ScriptPackage))
		{
			Covering = Entry;
			break;
		}
	}
	if (!Covering.IsValid())
	{
		// A package that is not in the catalogue passes, whereas an asset class without an entry
		// is refused.
		return true;
	}
	const FString Module = ScriptPackage.Mid(FCString::Strlen(ScriptPrefix));
	TArray<const FQuorvelCapabilityInfo*> Granting;
	for (const FQuorvelCapabilityInfo& Capability : Contract.AuthoringCapabilities)
	{
		if (QuorvelAssetPolicy::ContainsIgnoringCase(Capability.ScriptPackages, ScriptPackage) || QuorvelAssetPolicy::ContainsIgnoringCase(Capability.RuntimeModules, Module))
		{
			Granting.Add(&Capability);
		}
	}
	// The package and module lists of the Contract's grants come before the catalogue's id. With
	// one matching grant its id is recorded; with several the package passes but nothing is added,
	// since the package does not tell which of them is in use.
	if (Granting.Num() == 1)
	{
		Required.Add(Granting[0]->Id);
	}
	if (!Granting.IsEmpty())
	{
		return true;
	}
	// No grant lists the package, but the Contract may still grant the covering entry by its id.
	return RequireCapability(Covering->GetStringField(TEXT("id")), Contract, Required, OutError);
}

bool QuorvelCompiler::ValidateObjectCapability(const UObject* Object, const UQuorvelContract& Contract, TSet<FString>& Required, FString& OutError)
{
	// A redirect sets Object and runs the tests again. This ends, because a world or Blueprint is
	// not redirected further. A null object, or a Contract without capabilities, passes.
	while (Object != nullptr && !Contract.AuthoringCapabilities.IsEmpty())
	{
		// An actor in a package of its own (a partitioned map's) is content of its map: judged
		// through the world of the level that lists it, when its package lies in that level's own
		// external-actors folder.
		if (const AActor* Actor = Cast<AActor>(Object); Actor != nullptr && Actor->IsPackageExternal())
		{
			const ULevel* Level = Actor->GetLevel();
			UWorld* World = Actor->GetWorld();
			// The trailing slash keeps an actor of map "Arena2" from passing as one of "Arena".
			const bool bOwned = Level != nullptr && World != nullptr && Level->Actors.Contains(Actor)
				&& Actor->GetExternalPackage()->GetName().StartsWith(ULevel::GetExternalActorsPath(Level->GetOutermost()->GetName()) + TEXT("/"), ESearchCase::IgnoreCase);
			if (!bOwned)
			{
				OutError = TEXT("QV2403: external Actor has no matching scene owner: ") + Actor->GetPathName();
				return false;
			}
			Object = World;
			continue;
		}
		if (IsClassNamed(Object, MapBuildDataClass))
		{
			return RequireCapability(TEXT("map"), Contract, Required, OutError);
		}
		if (const UBlueprintGeneratedClass* Generated = Cast<UBlueprintGeneratedClass>(Object))
		{
			const UBlueprint* Blueprint = Cast<UBlueprint>(Generated->ClassGeneratedBy);
			// The Blueprint must lie in the same package and still name this class as its
			// generated or skeleton class; a class it has since replaced is refused.
			if (Blueprint == nullptr || Blueprint->GetOutermost() != Generated->GetOutermost()
				|| (Blueprint->GeneratedClass.Get() != Generated && Blueprint->SkeletonGeneratedClass.Get() != Generated))
			{
				OutError = TEXT("QV2403: generated class has no matching source Blueprint: ") + Generated->GetPathName();
				return false;
			}
			Object = Blueprint;
			continue;
		}
		const UWorld* World = Cast<UWorld>(Object);
		// This comes on top of the class check below, so a partitioned map needs both this
		// capability and the one for its class.
		if (World != nullptr && World->GetWorldPartition() != nullptr && !RequireCapability(TEXT("world-partition"), Contract, Required, OutError))
		{
			return false;
		}
		if (const UBlueprint* Blueprint = Cast<UBlueprint>(Object))
		{
			// Walks the whole parent chain, so a catalogued module used only by a distant ancestor
			// is checked as well. Packages of Blueprint parents go through the same test and pass
			// unless the catalogue lists them.
			for (const UClass* Class = Blueprint->ParentClass.Get(); Class != nullptr; Class = Class->GetSuperClass())
			{
				if (!ValidateScriptPackageCapability(Class->GetOutermost()->GetName(), Contract, Required, OutError))
				{
					return false;
				}
			}
		}
		return ValidateAssetCapability(Object->GetClass(), Contract, Required, OutError);
	}
	return true;
}

bool QuorvelCompiler::ValidatePackage(const UPackage* Package, const FString& PluginName, const TArray<FString>& ModPackages, const UQuorvelContract& Contract,
	bool bModOnly, TSet<FString>& Required, FString& OutError)
{
	if (Package == nullptr)
	{
		OutError = MissingPackage;
		return false;
	}
	const FString Name = Package->GetName();
	if (bModOnly && !Name.StartsWith(TEXT("/") + PluginName + TEXT("/"), ESearchCase::IgnoreCase) && !QuorvelAssetPolicy::ContainsIgnoringCase(ModPackages, Name))
	{
		return true;
	}
	TArray<UObject*> Objects;
	// False leaves out nested objects, so a Blueprint's graphs are not judged on their own.
	GetObjectsWithOuter(Package, Objects, false);
	for (const UObject* Object : Objects)
	{
		// The first refusal ends the check; ids found by then stay in Required.
		if (Object != nullptr && Object->IsAsset() && !ValidateObjectCapability(Object, Contract, Required, OutError))
		{
			return false;
		}
	}
	return true;
}
