/*
 * Builds a Mod's save record and stores it through the host's storage provider when one is set,
 * and otherwise as a file. SaveModData drives the path: PrepareRecord calls PrepareFields, which
 * resolves the path, checks class, content and requirements, and serializes the payload last, so a
 * refused save writes nothing. The store then happens unless RequestTable holds a write lock on
 * that path, and listeners hear of the save only after it succeeded. StorageProvider and
 * RequestTable are shared state: the provider can be exchanged only while no request is pending.
 */
#include "QuorvelSaveSubsystem.h"

#include "Common/QuorvelFailure.h"
#include "Common/QuorvelUtf8.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelVersionRange.h"
#include "Saves/QuorvelSaveRecord.h"
#include "Saves/QuorvelSaveRequestState.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Subsystems/SubsystemCollection.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

namespace Texts = QuorvelSaveTexts;
using QuorvelFailure::Fail;

// The default refuses, so a provider that leaves this method out makes SaveModData fail instead of
// reporting a save that was never stored.
bool UQuorvelSaveStorageProvider::WriteRecord_Implementation(const FString&, const FGuid&, const FString&, const FString&, FString& Error)
{
	return Fail(Error, Texts::HostWriterMissing);
}

bool UQuorvelSaveStorageProvider::ReadRecord_Implementation(const FString&, const FGuid&, const FString&, FString& Record, FString& Error)
{
	// Cleared before failing, so a caller's earlier text cannot be mistaken for a record that was
	// read.
	Record.Reset();
	return Fail(Error, Texts::HostReaderMissing);
}

bool UQuorvelSaveStorageProvider::BeginWriteRecord_Implementation(const FGuid&, const FString&, const FGuid&, const FString&, const FString&, FString& Error)
{
	return Fail(Error, Texts::HostAsyncWriterMissing);
}

bool UQuorvelSaveStorageProvider::BeginReadRecord_Implementation(const FGuid&, const FString&, const FGuid&, const FString&, FString& Error)
{
	return Fail(Error, Texts::HostAsyncReaderMissing);
}

// Empty because the default Begin methods above start no request that would need cancelling.
void UQuorvelSaveStorageProvider::CancelRecordRequest_Implementation(const FGuid&)
{
}

// A migration without an override yields no object and reports failure, so the old data is never
// passed on as migrated.
bool UQuorvelSaveMigration::Migrate_Implementation(int32, int32, USaveGame*, USaveGame*& Result)
{
	Result = nullptr;
	return false;
}

UQuorvelSaveSubsystem::UQuorvelSaveSubsystem() = default;
UQuorvelSaveSubsystem::~UQuorvelSaveSubsystem() = default;

void UQuorvelSaveSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	Super::Initialize(Collection);
	// Brings the Mod subsystem up before this one, since the path, owner and content checks here
	// all query it.
	Collection.InitializeDependency(UQuorvelSubsystem::StaticClass());
}

void UQuorvelSaveSubsystem::Deinitialize()
{
	TArray<FGuid> Pending;
	// The ids are copied out first, so the loop does not depend on the table staying unchanged
	// while requests are cancelled. Cancelling also comes before StorageProvider is cleared below.
	RequestTable.Requests.GetKeys(Pending);
	for (const FGuid& RequestId : Pending)
	{
		CancelSaveRequest(RequestId);
	}
	Migrations.Empty();
	StorageProvider = nullptr;
	Super::Deinitialize();
}

// A non-null result also promises a contract with a well-formed GameId; ResolvePath and
// SaveModData dereference the contract on the strength of that.
UQuorvelSubsystem* UQuorvelSaveSubsystem::ReadySubsystem() const
{
	const UGameInstance* GameInstance = GetGameInstance();
	UQuorvelSubsystem* Mods = GameInstance ? GameInstance->GetSubsystem<UQuorvelSubsystem>() : nullptr;
	if (Mods == nullptr || !Mods->IsReady())
	{
		return nullptr;
	}
	const UQuorvelContract* Contract = Mods->GetContract();
	return Contract && QuorvelFiles::IsId(Contract->GameId) ? Mods : nullptr;
}

// Without a game instance or world the answer is false, so such a state does not count as a
// client.
bool UQuorvelSaveSubsystem::IsNetworkClient() const
{
	const UGameInstance* GameInstance = GetGameInstance();
	const UWorld* World = GameInstance ? GameInstance->GetWorld() : nullptr;
	return World && World->GetNetMode() == NM_Client;
}

// The Mod must be both enabled and in the Active state; being installed is not enough. OutInfo is
// written only on a match.
bool UQuorvelSaveSubsystem::FindActiveMod(const FGuid& ModGuid, FQuorvelInfo& OutInfo) const
{
	const UGameInstance* GameInstance = GetGameInstance();
	const UQuorvelSubsystem* Mods = GameInstance ? GameInstance->GetSubsystem<UQuorvelSubsystem>() : nullptr;
	if (Mods == nullptr || !ModGuid.IsValid())
	{
		return false;
	}
	for (const FQuorvelInfo& Info : Mods->GetInstalledMods())
	{
		if (Info.Guid == ModGuid && Info.bEnabled && Info.State == EQuorvelState::Active)
		{
			OutInfo = Info;
			return true;
		}
	}
	return false;
}

// An empty return value is the failure signal, with the reason in OutError. Success also proves
// that the subsystem is ready, this is no network client and the owner is active, which later
// steps rely on.
FString UQuorvelSaveSubsystem::ResolvePath(const FGuid& ModGuid, const FString& Slot, FString& OutError) const
{
	OutError.Reset();
	const UQuorvelSubsystem* Mods = ReadySubsystem();
	// The file name hashes the slot's UTF-8 form, which a zero unit cuts short and an unpaired
	// surrogate turns into U+FFFD: such a slot would share its file with another slot.
	if (Mods == nullptr || !ModGuid.IsValid() || Slot.IsEmpty() || Slot.Len() > QuorvelSaveRecord::MaxSlotChars || !QuorvelUtf8::EncodesExactly(Slot))
	{
		OutError = Texts::NotReady;
		return FString();
	}
	if (IsNetworkClient())
	{
		OutError = Texts::NetworkClient;
		return FString();
	}
	FQuorvelInfo Owner;
	if (!FindActiveMod(ModGuid, Owner))
	{
		OutError = Texts::OwnerNotActive;
		return FString();
	}
	return QuorvelSaveRecord::RecordPath(Mods->GetContract()->GameId, ModGuid, Slot);
}

// A class is permitted in one of two ways: it lies under the owner's own plugin root, or the
// contract lists it as instantiable. The slash after the plugin name matters: for a plugin Abc,
// /Abc/Save.Save_C is own content while /Abcd/Save.Save_C is not.
bool UQuorvelSaveSubsystem::IsPermittedSaveClass(const FString& ClassPath, const FQuorvelInfo& Owner, UClass** OutClass) const
{
	if (OutClass)
	{
		*OutClass = nullptr;
	}
	// The prefix test below compares text only, so a path such as /Abc/../Game/X must be turned
	// away before it.
	if (ClassPath.IsEmpty() || ClassPath.Len() > QuorvelSaveRecord::MaxClassPathChars || ClassPath.Contains(TEXT(":")) || ClassPath.Contains(TEXT("..")))
	{
		return false;
	}
	const bool bOwnContent = !Owner.PluginName.IsEmpty() && ClassPath.StartsWith(TEXT("/") + Owner.PluginName + TEXT("/"), ESearchCase::IgnoreCase);
	if (!bOwnContent)
	{
		const UQuorvelSubsystem* Mods = GetGameInstance() ? GetGameInstance()->GetSubsystem<UQuorvelSubsystem>() : nullptr;
		const UQuorvelContract* Contract = Mods ? Mods->GetContract() : nullptr;
		const FQuorvelTypeInfo* Type = Contract ? Contract->FindType(ClassPath) : nullptr;
		if (Type == nullptr || !Type->bAllowInstantiation || !Type->ClassPath.ToString().Equals(ClassPath, ESearchCase::CaseSensitive))
		{
			return false;
		}
	}
	// Loading waits until the path has been permitted, so a refused path loads nothing. The base
	// class argument makes the result null for a class that is not a USaveGame.
	UClass* Class = StaticLoadClass(USaveGame::StaticClass(), nullptr, *ClassPath);
	if (Class == nullptr || Class->HasAnyClassFlags(CLASS_Abstract | CLASS_Deprecated | CLASS_NewerVersionExists))
	{
		return false;
	}
	if (OutClass)
	{
		*OutClass = Class;
	}
	return true;
}

bool UQuorvelSaveSubsystem::PrepareRecord(const FGuid& ModGuid, const FString& Slot, int32 DataVersion, USaveGame* Data,
	const TArray<FQuorvelSaveRequirement>& Requirements, const TArray<FString>& ContentIds, FString& OutPath, FString& OutRecord, FString& OutError) const
{
	OutRecord.Reset();
	QuorvelSaveRecord::FFields Fields;
	if (!PrepareFields(ModGuid, Slot, DataVersion, Data, Requirements, ContentIds, OutPath, Fields, OutError))
	{
		return false;
	}
	OutRecord = QuorvelSaveRecord::WriteText(MoveTemp(Fields));
	return true;
}

// OutFields is reset first and its metadata is filled only after every check has passed, so a
// failure leaves no half-described record behind.
bool UQuorvelSaveSubsystem::PrepareFields(const FGuid& ModGuid, const FString& Slot, int32 DataVersion, USaveGame* Data,
	const TArray<FQuorvelSaveRequirement>& Requirements, const TArray<FString>& ContentIds, FString& OutPath, QuorvelSaveRecord::FFields& OutFields,
	FString& OutError) const
{
	OutFields = QuorvelSaveRecord::FFields();
	OutPath = ResolvePath(ModGuid, Slot, OutError);
	if (OutPath.IsEmpty())
	{
		return false;
	}
	FQuorvelInfo Owner;
	// verifyf still evaluates its expression in builds that compile checks out, which is needed
	// here because the call fills Owner.
	verifyf(FindActiveMod(ModGuid, Owner), TEXT("Internal error: a resolved save path has no active owner"));
	if (!IsValid(Data) || DataVersion < 1 || Requirements.Num() > QuorvelSaveRecord::MaxRequirements || ContentIds.Num() > QuorvelSaveRecord::MaxContentIds
		|| !IsPermittedSaveClass(Data->GetClass()->GetPathName(), Owner))
	{
		return Fail(OutError, Texts::InvalidMetadata);
	}

	const UQuorvelSubsystem& Mods = *GetGameInstance()->GetSubsystem<UQuorvelSubsystem>();
	TArray<FQuorvelSaveRequirement> Required = Requirements;
	auto FindEntry = [&Required](const FGuid& Guid) { return Required.FindByPredicate([&Guid](const FQuorvelSaveRequirement& Entry) { return Entry.ModGuid == Guid; }); };
	// The saving Mod is always a requirement of its own save; a caller that names it explicitly
	// keeps its own version range.
	if (FindEntry(ModGuid) == nullptr)
	{
		Required.Add(FQuorvelSaveRequirement{ModGuid, TEXT("*"), false});
	}
	TArray<FQuorvelInfo> Installed = Mods.GetInstalledMods();
	TArray<QuorvelSaveRecord::FContentEntry> Content;
	for (const FString& Id : ContentIds)
	{
		QuorvelSaveRecord::FContentEntry& Entry = Content.AddDefaulted_GetRef();
		Entry.Id = Id;
		// Content must be registered and its owner still installed. Each new owner joins the
		// requirements: a save by A with no requirements and content from B, C and B ends up
		// requiring A, B and C.
		const bool bKnownOwner = Mods.IsContentRegistered(Id) && Mods.GetRegisteredContentInfo(Id, Entry.ModGuid, Entry.DataVersion)
			&& Installed.ContainsByPredicate([&Entry](const FQuorvelInfo& Info) { return Info.Guid == Entry.ModGuid; });
		if (!bKnownOwner)
		{
			return Fail(OutError, Texts::UnresolvedContentPrefix + Id);
		}
		if (FindEntry(Entry.ModGuid) == nullptr)
		{
			Required.Add(FQuorvelSaveRequirement{Entry.ModGuid, TEXT("*"), false});
		}
	}
	// The caller's list was within the limit, but the entries added above may have pushed it over,
	// so the total is counted again.
	if (Required.Num() > QuorvelSaveRecord::MaxRequirements)
	{
		return Fail(OutError, Texts::InvalidMetadata);
	}

	const TArray<FGuid>& OptionalGuids = GetDefault<UQuorvelSettings>()->OptionalSaveModGuids;
	for (int32 Index = 0; Index < Required.Num(); ++Index)
	{
		const FQuorvelSaveRequirement& Entry = Required[Index];
		// An entry is repeated when its Guid is first found at a lower index: in A, B, A the last
		// entry has index 2 but is found at 0, and the save is refused.
		const bool bRepeated = Index > 0 && Required.IndexOfByPredicate([&Entry](const FQuorvelSaveRequirement& Other) { return Other.ModGuid == Entry.ModGuid; }) < Index;
		bool bRefused = !Entry.ModGuid.IsValid() || bRepeated || !QuorvelVersions::IsValidRange(Entry.VersionRange);
		if (Entry.bOptional)
		{
			// An optional requirement may not be the saving Mod itself and must be listed in the
			// settings. Whether it is active or matches its range is not asked.
			bRefused |= Entry.ModGuid == ModGuid || !OptionalGuids.Contains(Entry.ModGuid);
		}
		else if (!bRefused)
		{
			FQuorvelInfo Dependency;
			bRefused = !FindActiveMod(Entry.ModGuid, Dependency) || !QuorvelVersions::Matches(Dependency.Version, Entry.VersionRange);
		}
		if (bRefused)
		{
			return Fail(OutError, Texts::InvalidRequirement);
		}
	}

	if (!QuorvelSaveRecord::SerializePayload(Data, OutFields.Payload))
	{
		OutFields.Payload.Empty();
		return Fail(OutError, Texts::SerializationFailed);
	}
	// Must run before Required is moved away below. The lookup cannot come back null, because the
	// loop over ContentIds gave every content owner an entry.
	for (QuorvelSaveRecord::FContentEntry& Entry : Content)
	{
		Entry.bOptional = FindEntry(Entry.ModGuid)->bOptional;
	}
	OutFields.GameId = Mods.GetContract()->GameId;
	OutFields.ModGuid = ModGuid;
	OutFields.Slot = Slot;
	OutFields.DataVersion = DataVersion;
	OutFields.ClassPath = Data->GetClass()->GetPathName();
	OutFields.RequiredMods = MoveTemp(Required);
	OutFields.ContentIds = MoveTemp(Content);
	return true;
}

bool UQuorvelSaveSubsystem::SaveModData(const FGuid& ModGuid, const FString& Slot, int32 DataVersion, USaveGame* Data,
	const TArray<FQuorvelSaveRequirement>& Requirements, const TArray<FString>& ContentIds, FString& Error)
{
	FString Path;
	FString Record;
	if (!PrepareRecord(ModGuid, Slot, DataVersion, Data, Requirements, ContentIds, Path, Record, Error))
	{
		return false;
	}
	// Asked before the storage is chosen, so a locked path refuses a provider write as well as a
	// file write.
	if (RequestTable.IsWriteLocked(Path))
	{
		return Fail(Error, Texts::WriteInProgress);
	}
	if (StorageProvider)
	{
		FString ProviderError;
		// PrepareRecord has just passed through ReadySubsystem, so its result is used here without
		// a null check.
		if (!StorageProvider->WriteRecord(ReadySubsystem()->GetContract()->GameId, ModGuid, Slot, Record, ProviderError))
		{
			return Fail(Error, ProviderError);
		}
	}
	else
	{
		if (!QuorvelFiles::IsLinkFreePath(Path))
		{
			return Fail(Error, Texts::LinkedPath);
		}
		if (!QuorvelFiles::WriteUtf8Atomic(Path, Record, Error))
		{
			return false;
		}
	}
	Error.Reset();
	OnValidatedSave.Broadcast(ModGuid, Slot, Data);
	return true;
}

// Null returns to file storage, but it has to pass the pending-request and client checks too. A
// refused provider leaves the current one in place.
bool UQuorvelSaveSubsystem::SetHostStorageProvider(UQuorvelSaveStorageProvider* Provider, FString& Error)
{
	Error.Reset();
	if (RequestTable.Num() > 0)
	{
		return Fail(Error, Texts::RequestsPending);
	}
	if (IsNetworkClient())
	{
		return Fail(Error, Texts::ProviderNotHostOwned);
	}
	if (Provider == nullptr)
	{
		StorageProvider = nullptr;
		return true;
	}
	// A class from Mod content never stores the host's saves.
	const bool bHostOwned = IsValid(Provider) && Provider->GetTypedOuter<UGameInstance>() == GetGameInstance()
		&& !Provider->GetClass()->GetPathName().StartsWith(TEXT("/QV_"), ESearchCase::IgnoreCase);
	if (!bHostOwned)
	{
		return Fail(Error, Texts::ProviderNotHostOwned);
	}
	StorageProvider = Provider;
	return true;
}
