/*
 * Turns a stored save record into a live save object and stops at the first check that does not
 * hold. LoadModData fetches the JSON from the storage provider or a file; DecodeRecord then checks
 * the envelope, required Mods, content ids, payload and class, deserialises, and migrates when the
 * data versions differ. The helpers share one FEnvelope whose pointers reach into the record, so
 * the record must stay alive until ReleaseRecord clears them. Migrations have to be registered for
 * a Mod before a load needs one.
 */
#include "QuorvelSaveSubsystem.h"

#include "Common/QuorvelFailure.h"
#include "QuorvelContract.h"
#include "QuorvelExecutionScope.h"
#include "QuorvelFiles.h"
#include "QuorvelJson.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "QuorvelVersionRange.h"
#include "Saves/QuorvelSaveRecord.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/GameInstance.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <cmath>

namespace Texts = QuorvelSaveTexts;

namespace
{
	// A whole number from 1 to the largest data version, read with the engine's number accessor.
	bool ReadDataVersion(const FJsonObject& Object, const TCHAR* Field, int32& OutVersion)
	{
		double Number = 0.0;
		// The range is checked while the number is still a double, because casting one that int32
		// cannot hold is undefined. 2.5 fails since its floor is 2, and 0 fails as below 1.
		if (!Object.TryGetNumberField(Field, Number) || !std::isfinite(Number) || Number != std::floor(Number) || Number < 1.0
			|| Number > double(QuorvelSaveRecord::MaxDataVersion))
		{
			return false;
		}
		OutVersion = int32(Number);
		return true;
	}

	// The payload text without copying it: a 64 MiB payload is about 89 million characters. A value
	// that is not a string goes through the engine's accessor, which converts what it can.
	bool ReadPayloadText(const FJsonObject& Record, FString& OutCopy, const FString*& OutText)
	{
		const TSharedPtr<FJsonValue>* Value = Record.Values.Find(TEXT("payload"));
		if (Value == nullptr || !Value->IsValid())
		{
			return false;
		}
		if ((*Value)->Type == EJson::String)
		{
			// Points into the record's own JSON value, so the text is valid only while the record
			// lives.
			OutText = &static_cast<const FJsonValueString&>(**Value).Value;
			return true;
		}
		OutText = &OutCopy;
		return (*Value)->TryGetString(OutCopy);
	}

	// A requiredMods element that passed its checks. The list of them serves to find duplicates
	// and to match content entries to their Mod.
	struct FRequiredMod
	{
		FGuid Guid;
		bool bOptional = false;
	};

	// The record's fields after ReadEnvelope. Payload may point at this envelope's own
	// PayloadCopy, so an envelope must not be copied or moved once read: the copy's pointer would
	// still lead to the first one.
	struct FEnvelope
	{
		int32 FormatVersion = 0;
		int32 DataVersion = 0;
		FString ClassPath;
		FString PayloadSha256;
		const FString* Payload = nullptr;
		FString PayloadCopy;
		const TArray<TSharedPtr<FJsonValue>>* RequiredMods = nullptr;
		const TArray<TSharedPtr<FJsonValue>>* ContentIds = nullptr;
	};

	bool ReadEnvelope(const FJsonObject& Record, const FString& GameId, const FGuid& ModGuid, const FString& Slot, int32 ExpectedDataVersion, FEnvelope& Out)
	{
		double Format = 0.0;
		FString RecordGameId;
		FString RecordModGuid;
		FString RecordSlot;
		// The order matters: each pointer is filled by its reader before the next term looks
		// through it. The assignment to FormatVersion sits inside the chain and its comparison
		// holds for both 1 and 2. Game, Mod and slot must match the request, so a record stored
		// for another slot is refused. requiredMods needs at least one element, while contentIds
		// may be empty but must be present.
		return Record.TryGetNumberField(TEXT("formatVersion"), Format) && (Format == 1.0 || Format == 2.0) && (Out.FormatVersion = int32(Format)) > 0
			&& Record.TryGetStringField(TEXT("gameId"), RecordGameId) && RecordGameId.Equals(GameId, ESearchCase::IgnoreCase)
			&& Record.TryGetStringField(TEXT("modGuid"), RecordModGuid) && RecordModGuid.Equals(QuorvelSaveRecord::GuidText(ModGuid), ESearchCase::IgnoreCase)
			&& Record.TryGetStringField(TEXT("slot"), RecordSlot) && RecordSlot.Equals(Slot, ESearchCase::IgnoreCase)
			&& ReadDataVersion(Record, TEXT("dataVersion"), Out.DataVersion) && ExpectedDataVersion >= 1
			&& Record.TryGetStringField(TEXT("classPath"), Out.ClassPath) && Record.TryGetStringField(TEXT("payloadSha256"), Out.PayloadSha256)
			&& ReadPayloadText(Record, Out.PayloadCopy, Out.Payload) && Out.Payload->Len() <= QuorvelSaveRecord::MaxPayloadChars
			&& Record.TryGetArrayField(TEXT("requiredMods"), Out.RequiredMods) && Out.RequiredMods->Num() >= 1
			&& Out.RequiredMods->Num() <= QuorvelSaveRecord::MaxRequirements && Record.TryGetArrayField(TEXT("contentIds"), Out.ContentIds)
			&& Out.ContentIds->Num() <= QuorvelSaveRecord::MaxContentIds;
	}

	// The shape of one "requiredMods" element; the presence of its Mod is checked afterwards.
	bool ReadRequiredMod(const TSharedPtr<FJsonValue>& Value, const FGuid& Owner, const TArray<FRequiredMod>& Earlier, FRequiredMod& Out, FString& OutGuidText,
		FString& OutRange)
	{
		// The Guid is parsed before the search through Earlier compares it, so two spellings of
		// one Guid count as a duplicate.
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Value.IsValid() || !Value->TryGetObject(Object) || !(*Object)->TryGetStringField(TEXT("guid"), OutGuidText) || !FGuid::Parse(OutGuidText, Out.Guid)
			|| !Out.Guid.IsValid() || Earlier.ContainsByPredicate([&Out](const FRequiredMod& Other) { return Other.Guid == Out.Guid; })
			|| !(*Object)->TryGetStringField(TEXT("version"), OutRange) || !QuorvelVersions::IsValidRange(OutRange)
			|| !(*Object)->TryGetBoolField(TEXT("optional"), Out.bOptional))
		{
			return false;
		}
		// A record cannot waive a Mod by itself: the optional flag is accepted only for Mods
		// listed in the project's settings, and not for the record's owner.
		return !Out.bOptional || (Out.Guid != Owner && GetDefault<UQuorvelSettings>()->OptionalSaveModGuids.Contains(Out.Guid));
	}

	// The shape of one format-2 "contentIds" element.
	bool ReadContentEntry(const TSharedPtr<FJsonValue>& Value, const TArray<FRequiredMod>& Required, QuorvelSaveRecord::FContentEntry& Out)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		FString GuidText;
		if (!Value.IsValid() || !Value->TryGetObject(Object) || !(*Object)->TryGetStringField(TEXT("id"), Out.Id)
			|| !(*Object)->TryGetStringField(TEXT("guid"), GuidText) || !FGuid::Parse(GuidText, Out.ModGuid) || !Out.ModGuid.IsValid()
			|| !ReadDataVersion(**Object, TEXT("dataVersion"), Out.DataVersion) || !(*Object)->TryGetBoolField(TEXT("optional"), Out.bOptional))
		{
			return false;
		}
		// The content's Mod must be among the required ones with the same optional flag, and the
		// id must carry that Mod's Guid. For a Guid ending in 1 with zeros before it, the id
		// starts with 31 zeros, then "1::".
		const FRequiredMod* Owner = Required.FindByPredicate([&Out](const FRequiredMod& Mod) { return Mod.Guid == Out.ModGuid; });
		return Owner != nullptr && Owner->bOptional == Out.bOptional
			&& Out.Id.StartsWith(Out.ModGuid.ToString(EGuidFormats::Digits).ToLower() + TEXT("::"), ESearchCase::IgnoreCase);
	}

	// Every "requiredMods" element, in order: a required Mod must be active in a matching version,
	// and the record's owner must be among them.
	bool ReadRequiredMods(const FEnvelope& Envelope, const FGuid& ModGuid, TFunctionRef<bool(const FGuid&, FQuorvelInfo&)> FindActiveMod,
		TArray<FRequiredMod>& OutRequired, FString& OutError)
	{
		for (const TSharedPtr<FJsonValue>& Value : *Envelope.RequiredMods)
		{
			FRequiredMod Entry;
			FString GuidText;
			FString Range;
			if (!ReadRequiredMod(Value, ModGuid, OutRequired, Entry, GuidText, Range))
			{
				OutError = Texts::InvalidDependency;
				return false;
			}
			FQuorvelInfo Dependency;
			// FindActiveMod fills Dependency before Matches reads its version. For an optional Mod
			// neither is asked: it may be absent or in another version.
			if (!Entry.bOptional && (!FindActiveMod(Entry.Guid, Dependency) || !QuorvelVersions::Matches(Dependency.Version, Range)))
			{
				OutError = Texts::MissingModPrefix + GuidText;
				return false;
			}
			// Added only after its own checks, so the duplicate search for the next element sees
			// just the earlier ones.
			OutRequired.Add(Entry);
		}
		if (!OutRequired.ContainsByPredicate([&ModGuid](const FRequiredMod& Entry) { return Entry.Guid == ModGuid; }))
		{
			OutError = Texts::OwnerDependencyMissing;
			return false;
		}
		return true;
	}

	// Every "contentIds" element, in order: required content must be registered by its Mod in its
	// data version; optional content that is not goes to OutUnavailable.
	bool ReadContentIds(const FEnvelope& Envelope, const TArray<FRequiredMod>& Required, const UQuorvelSubsystem& Mods, TArray<FString>& OutUnavailable,
		FString& OutError)
	{
		TSet<FString> SeenIds;
		for (const TSharedPtr<FJsonValue>& Value : *Envelope.ContentIds)
		{
			QuorvelSaveRecord::FContentEntry Entry;
			// Format 2 elements are objects naming their Mod and data version; format 1 elements
			// are read as text and fill only the id.
			if (Envelope.FormatVersion == 2 && !ReadContentEntry(Value, Required, Entry))
			{
				OutError = Texts::InvalidContent;
				return false;
			}
			if (Envelope.FormatVersion == 1 && (!Value.IsValid() || !Value->TryGetString(Entry.Id)))
			{
				OutError = Texts::InvalidLegacyContent;
				return false;
			}
			// The set's keys compare ignoring case.
			bool bRepeated = false;
			SeenIds.Add(Entry.Id, &bRepeated);
			if (Entry.Id.Len() > QuorvelSaveRecord::MaxContentIdChars || bRepeated)
			{
				OutError = Texts::DuplicateContent;
				return false;
			}
			FGuid RegisteredGuid;
			int32 RegisteredVersion = 0;
			// Format 1 has no Mod or version to compare, so being registered is enough. Format 2
			// needs the same Mod and exactly the same version: content saved at version 2 is
			// unavailable when registered at version 3.
			const bool bAvailable = Mods.GetRegisteredContentInfo(Entry.Id, RegisteredGuid, RegisteredVersion)
				&& (Envelope.FormatVersion == 1 || (RegisteredGuid == Entry.ModGuid && RegisteredVersion == Entry.DataVersion));
			if (!bAvailable)
			{
				if (!Entry.bOptional)
				{
					OutError = Texts::MissingContentPrefix + Entry.Id;
					return false;
				}
				OutUnavailable.Add(Entry.Id);
			}
		}
		return true;
	}

	// The payload's bytes, from a check already made on a worker or decoded here.
	bool TakePayload(const FEnvelope& Envelope, QuorvelSaveRecord::FCheckedPayload* CheckedPayload, TArray<uint8>& OutPayload, FString& OutError)
	{
		bool bIntact = false;
		// A finished check is taken as it stands and the payload is not decoded again. Its bytes
		// are moved out, so a FCheckedPayload can serve one decode only.
		if (CheckedPayload && CheckedPayload->Outcome != QuorvelSaveRecord::FCheckedPayload::EOutcome::NotChecked)
		{
			bIntact = CheckedPayload->Outcome == QuorvelSaveRecord::FCheckedPayload::EOutcome::Intact;
			OutPayload = MoveTemp(CheckedPayload->Bytes);
		}
		else
		{
			bIntact = QuorvelSaveRecord::DecodePayload(*Envelope.Payload, Envelope.PayloadSha256, OutPayload);
		}
		if (!bIntact)
		{
			OutError = Texts::PayloadDamaged;
			return false;
		}
		return true;
	}

	// Nothing reads the record after its payload is taken: a record no one else holds goes now, so
	// that its payload text is not held beside the object made from the payload.
	void ReleaseRecord(FEnvelope& Envelope, TSharedPtr<FJsonObject>& Record)
	{
		// These pointers may lead into the record and must not outlast it. ClassPath and
		// DataVersion are the envelope's own and stay usable afterwards.
		Envelope.Payload = nullptr;
		Envelope.PayloadCopy.Empty();
		Envelope.RequiredMods = nullptr;
		Envelope.ContentIds = nullptr;
		if (Record.IsUnique())
		{
			Record.Reset();
		}
	}
}

USaveGame* UQuorvelSaveSubsystem::LoadModData(const FGuid& ModGuid, const FString& Slot, int32 ExpectedDataVersion, FString& Error)
{
	// Resolved for the provider as well, although only the file branch reads from the path: an
	// empty result refuses the Mod or slot, and the calls on ReadySubsystem below rely on it
	// having passed.
	const FString Path = ResolvePath(ModGuid, Slot, Error);
	if (Path.IsEmpty())
	{
		return nullptr;
	}
	TSharedPtr<FJsonObject> Record;
	if (StorageProvider)
	{
		FString Text;
		FString ProviderError;
		if (!StorageProvider->ReadRecord(ReadySubsystem()->GetContract()->GameId, ModGuid, Slot, Text, ProviderError))
		{
			Error = ProviderError;
			return nullptr;
		}
		FString ParseError;
		// The parser's own text is dropped in favour of a fixed one, while a failed ReadRecord
		// passes the provider's text on.
		if (!QuorvelJson::ParseObject(MoveTemp(Text), QuorvelSaveRecord::MaxRecordSize, Record, ParseError))
		{
			Error = Texts::InvalidHostEnvelope;
			return nullptr;
		}
	}
	else
	{
		// Checked before the file is opened, so that a linked path is not read.
		if (!QuorvelFiles::IsLinkFreePath(Path))
		{
			Error = Texts::LinkedPath;
			return nullptr;
		}
		if (!QuorvelFiles::ReadJson(Path, QuorvelSaveRecord::MaxRecordSize, Record, Error))
		{
			return nullptr;
		}
	}
	// The record is moved, not shared, so that DecodeRecord can hold the last reference and free
	// the payload text early.
	return DecodeRecord(ModGuid, Slot, ExpectedDataVersion, MoveTemp(Record), Error, EQuorvelDecodeEvents::Broadcast, nullptr);
}

USaveGame* UQuorvelSaveSubsystem::DecodeRecord(const FGuid& ModGuid, const FString& Slot, int32 ExpectedDataVersion, TSharedPtr<FJsonObject> Record,
	FString& OutError, EQuorvelDecodeEvents Events, TArray<FString>* OutUnavailable, QuorvelSaveRecord::FCheckedPayload* CheckedPayload)
{
	checkf(Record.IsValid(), TEXT("DecodeRecord may only be called with a parsed record"));
	// Repeated here because DecodeRecord can be entered with a record that did not come through
	// LoadModData. The resolved path itself is not used.
	if (ResolvePath(ModGuid, Slot, OutError).IsEmpty())
	{
		return nullptr;
	}
	const UQuorvelSubsystem& Mods = *ReadySubsystem();
	FQuorvelInfo Owner;
	verifyf(FindActiveMod(ModGuid, Owner), TEXT("Internal error: a resolved save path has no active owner"));

	FEnvelope Envelope;
	if (!ReadEnvelope(*Record, Mods.GetContract()->GameId, ModGuid, Slot, ExpectedDataVersion, Envelope))
	{
		OutError = Texts::InvalidEnvelope;
		return nullptr;
	}

	TArray<FRequiredMod> Required;
	TArray<FString> Unavailable;
	TArray<uint8> Payload;
	const auto FindActive = [this](const FGuid& Guid, FQuorvelInfo& OutInfo) { return FindActiveMod(Guid, OutInfo); };
	// Evaluated left to right: the content check needs the filled Required list, and the payload
	// is decoded only after both lists have passed.
	if (!ReadRequiredMods(Envelope, ModGuid, FindActive, Required, OutError) || !ReadContentIds(Envelope, Required, Mods, Unavailable, OutError)
		|| !TakePayload(Envelope, CheckedPayload, Payload, OutError))
	{
		return nullptr;
	}
	// Has to follow TakePayload, which still reads the payload text through the envelope.
	ReleaseRecord(Envelope, Record);
	UClass* Class = nullptr;
	// The class comes from the record, so it must be permitted before an object of it is created.
	if (!IsPermittedSaveClass(Envelope.ClassPath, Owner, &Class))
	{
		OutError = Texts::ClassNotPermitted;
		return nullptr;
	}
	// Held for the garbage collector while a Mod's migration may run.
	TStrongObjectPtr<USaveGame> Decoded(NewObject<USaveGame>(GetTransientPackage(), Class));
	if (!QuorvelSaveRecord::DeserializePayload(Decoded.Get(), Payload))
	{
		OutError = Texts::LayoutChanged;
		return nullptr;
	}
	// Any difference needs a migration, a newer record included: data at version 3 with 2 expected
	// asks for a step from 3 to 2.
	if (Envelope.DataVersion != ExpectedDataVersion)
	{
		USaveGame* Migrated = Migrate(ModGuid, Owner, Envelope.DataVersion, ExpectedDataVersion, Decoded.Get());
		if (Migrated == nullptr)
		{
			OutError = Texts::MigrationFailed;
			return nullptr;
		}
		// The old object stays held until here because the migration reads from it; from now on
		// the migrated one is held instead.
		Decoded.Reset(Migrated);
	}

	OutError.Reset();
	// Filled only on success, so after a failure the caller's array is as it was.
	if (OutUnavailable)
	{
		*OutUnavailable = Unavailable;
	}
	if (Events == EQuorvelDecodeEvents::Broadcast)
	{
		// Listeners learn of missing optional content before they are given the loaded object.
		if (!Unavailable.IsEmpty())
		{
			OnOptionalContentUnavailable.Broadcast(ModGuid, Unavailable);
		}
		OnValidatedLoad.Broadcast(ModGuid, Slot, Decoded.Get());
	}
	// The strong reference ends with this function, so the caller must hold the object itself to
	// keep it from garbage collection.
	return Decoded.Get();
}

USaveGame* UQuorvelSaveSubsystem::Migrate(const FGuid& ModGuid, const FQuorvelInfo& Owner, int32 FromVersion, int32 ToVersion, USaveGame* Previous) const
{
	// Without a registered migration the result is null, and a load whose versions differ fails.
	UQuorvelSaveMigration* Migration = Migrations.FindRef(ModGuid);
	if (!IsValid(Migration))
	{
		return nullptr;
	}
	USaveGame* Result = nullptr;
	// The class is checked again because a migration may return an object of another class than
	// the one it was given. Result is tested for validity before its class is read.
	if (!Migration->Migrate(FromVersion, ToVersion, Previous, Result) || !IsValid(Result) || !IsPermittedSaveClass(Result->GetClass()->GetPathName(), Owner))
	{
		return nullptr;
	}
	return Result;
}

bool UQuorvelSaveSubsystem::RegisterMigration(const FGuid& ModGuid, UQuorvelSaveMigration* Migration)
{
	FString Error;
	FQuorvelInfo Owner;
	// The slot name here only lets ResolvePath run its checks on the Mod; the path is discarded.
	if (!IsValid(Migration) || ResolvePath(ModGuid, TEXT("migration"), Error).IsEmpty() || !FindActiveMod(ModGuid, Owner))
	{
		return false;
	}
	// One migration is kept per Mod, so a later registration replaces the earlier one.
	Migrations.Add(ModGuid, Migration);
	// Ties the entry to the Mod's execution scope. The cleanup holds both objects weakly, so it
	// neither keeps them alive nor touches a subsystem that is gone. With no scope the
	// registration still succeeds, but without a cleanup.
	if (UQuorvelExecutionScope* Scope = ReadySubsystem()->GetModExecutionScope(Owner.Id))
	{
		// A migration that replaced this one in the meantime stays.
		Scope->AddCleanup([Self = TWeakObjectPtr<UQuorvelSaveSubsystem>(this), ModGuid, Registered = TWeakObjectPtr<UQuorvelSaveMigration>(Migration)]() {
			UQuorvelSaveSubsystem* Live = Self.Get();
			if (Live && Live->Migrations.FindRef(ModGuid) == Registered.Get())
			{
				Live->Migrations.Remove(ModGuid);
			}
		});
	}
	return true;
}
