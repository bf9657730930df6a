/*
 * Keeps the table of assets that Mods register under stable ids, and answers lookups from it.
 * RegisterModContent adds a record and ties its removal to the Mod's execution scope. The lookups
 * go through IsContentRegistered, which checks the owner's present state, so a record counts only
 * while its Mod is enabled and active.
 */
#include "QuorvelSubsystem.h"

#include "World/QuorvelWorldMessages.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelFiles.h"

#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "UObject/WeakObjectPtr.h"

namespace
{
	// The asset is a plain object path under the Mod's own content root.
	bool IsModAsset(const FSoftObjectPath& Asset, const FString& PluginName)
	{
		// The slashes on both sides of the plugin name matter: without the second, a plugin named
		// Foo would also claim paths under /FooBar/.
		const FString Path = Asset.ToString();
		return Asset.IsValid() && Asset.GetSubPathString().IsEmpty() && FPackageName::IsValidObjectPath(Path) && !PluginName.IsEmpty()
			&& Path.StartsWith(TEXT("/") + PluginName + TEXT("/"), ESearchCase::IgnoreCase);
	}
}

bool UQuorvelSubsystem::RegisterModContent(const FString& ModId, const FString& Key, const FSoftObjectPath& Asset, int32 DataVersion, FString& OutStableId,
	FString& OutError)
{
	checkf(IsInGameThread(), TEXT("RegisterModContent may only be called on the game thread"));
	OutStableId.Empty();
	OutError.Empty();
	const FQuorvelModRecord* Record = Registry.Records.Find(ModId);
	UQuorvelExecutionScope* Scope = Record ? GetModExecutionScope(ModId) : nullptr;
	if (Record == nullptr || Scope == nullptr || Scope->IsCancelled() || Record->Info.State != EQuorvelState::Active || !Record->Manifest.Guid.IsValid()
		|| !QuorvelFiles::IsId(Key) || DataVersion < 1 || !IsModAsset(Asset, Record->Manifest.PluginName))
	{
		OutError = QuorvelWorldMessages::NotActiveNamespace;
		return false;
	}
	// The id is the GUID as 32 lower-case hexadecimal digits, then "::" and the key. It does not
	// contain ModId, which the record stores for finding the owner.
	const FString StableId = Record->Manifest.Guid.ToString(EGuidFormats::Digits).ToLower() + TEXT("::") + Key;
	if (const FQuorvelRegisteredContent::FRecord* Existing = RegisteredContent.Records.Find(StableId))
	{
		// Registering the same definition again succeeds without adding a second cleanup; a
		// different asset or data version is refused and the first record stays.
		if (Existing->Asset == Asset && Existing->DataVersion == DataVersion)
		{
			OutStableId = StableId;
			return true;
		}
		OutError = QuorvelWorldMessages::DifferentDefinition;
		return false;
	}
	RegisteredContent.Records.Add(StableId, FQuorvelRegisteredContent::FRecord{ModId, Asset, DataVersion});
	OutStableId = StableId;
	// The record ends with the Mod's scope.
	Scope->AddCleanup([WeakThis = TWeakObjectPtr<UQuorvelSubsystem>(this), StableId]() {
		// The subsystem is held weakly, so a cleanup that runs after it is gone does nothing.
		if (UQuorvelSubsystem* Subsystem = WeakThis.Get())
		{
			Subsystem->RegisteredContent.Records.Remove(StableId);
		}
	});
	return true;
}

bool UQuorvelSubsystem::IsContentRegistered(const FString& StableId) const
{
	const FQuorvelRegisteredContent::FRecord* Content = RegisteredContent.Records.Find(StableId);
	const FQuorvelModRecord* Owner = Content ? Registry.Records.Find(Content->ModId) : nullptr;
	return Owner != nullptr && Owner->Info.bEnabled && Owner->Info.State == EQuorvelState::Active;
}

bool UQuorvelSubsystem::GetRegisteredContentInfo(const FString& StableId, FGuid& OutModGuid, int32& OutDataVersion) const
{
	// Reset first, so that a failure leaves an invalid GUID and version 0, which no registered
	// content can have.
	OutModGuid = FGuid();
	OutDataVersion = 0;
	if (!IsContentRegistered(StableId))
	{
		return false;
	}
	// Both FindChecked calls rely on IsContentRegistered having just found the content and its
	// owner.
	const FQuorvelRegisteredContent::FRecord& Content = RegisteredContent.Records.FindChecked(StableId);
	OutModGuid = Registry.Records.FindChecked(Content.ModId).Manifest.Guid;
	OutDataVersion = Content.DataVersion;
	return true;
}

UObject* UQuorvelSubsystem::ResolveModContent(const FString& StableId) const
{
	checkf(IsInGameThread(), TEXT("ResolveModContent may only be called on the game thread"));
	if (!IsContentRegistered(StableId))
	{
		return nullptr;
	}
	const FSoftObjectPath& Asset = RegisteredContent.Records.FindChecked(StableId).Asset;
	// An asset already in memory is returned directly; otherwise TryLoad loads it synchronously
	// and the game thread waits.
	UObject* Loaded = Asset.ResolveObject();
	return Loaded ? Loaded : Asset.TryLoad();
}

bool UQuorvelSubsystem::IsModRegistered(const FString& ModId) const
{
	return Registry.Records.Contains(ModId);
}
