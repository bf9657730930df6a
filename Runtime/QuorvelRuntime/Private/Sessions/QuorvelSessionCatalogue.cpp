/*
 * Turns catalogue text into a list of Mod entries, or refuses the whole text at the first fault.
 * ParseCatalogue checks the root and its compatibility fields, then takes the Mods in order
 * through ReadEntry and CheckDependencies. FSeen carries what earlier entries used, which catches
 * duplicates and forces required Mods to come before those that need them. The output is filled
 * only after the last entry has passed.
 */
#include "Sessions/QuorvelSessionTransport.h"

#include "QuorvelFiles.h"
#include "QuorvelJson.h"
#include "QuorvelVersionRange.h"
#include "Sessions/QuorvelSessionMessages.h"

#include "Dom/JsonObject.h"

// The catalogue reader a client applies to a server's offer, and a restarted process to the offer
// kept in its recovery profile. Every remote value that later names a file or a Mod is checked here.

namespace QuorvelSessionTransport
{
	namespace
	{
		constexpr int32 MaxMods = 512;
		constexpr int32 MaxDependencies = 128;
		constexpr const TCHAR* ExpectedCookProfile = TEXT("Win64-Pak-InlineShaders-v1");

		// A list longer than MaxEntries is refused, not cut short. Out points into the JSON
		// object, so it is usable only while that object lives.
		bool ReadArray(const FJsonObject& Object, const TCHAR* Field, int32 MaxEntries, const TArray<TSharedPtr<FJsonValue>>*& Out)
		{
			const TSharedPtr<FJsonValue> Value = Object.TryGetField(Field);
			return Value.IsValid() && Value->Type == EJson::Array && Value->TryGetArray(Out) && Out->Num() <= MaxEntries;
		}

		// Null stands for a missing value, another JSON type or an empty object pointer, so
		// callers need one test. The result is borrowed from Value.
		const FJsonObject* AsObject(const TSharedPtr<FJsonValue>& Value)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			return Value.IsValid() && Value->Type == EJson::Object && Value->TryGetObject(Object) && Object->IsValid() ? Object->Get() : nullptr;
		}

		bool ContainsIgnoringCase(const TArray<FString>& List, const FString& Text)
		{
			return List.ContainsByPredicate([&Text](const FString& Item) { return Item.Equals(Text, ESearchCase::IgnoreCase); });
		}

		// Game and engine versions are checked for presence and length only and are not compared
		// with the running build; the cook profile is the one that must match a fixed value.
		bool CheckCompatibility(const FJsonObject& Root)
		{
			FString GameId, GameVersion, EngineVersion, CookProfile;
			return ReadString(Root, TEXT("gameId"), GameId) && QuorvelFiles::IsId(GameId)
				&& ReadString(Root, TEXT("gameVersion"), GameVersion) && GameVersion.Len() >= 1 && GameVersion.Len() <= 64
				&& ReadString(Root, TEXT("engineVersion"), EngineVersion) && EngineVersion.Len() >= 1 && EngineVersion.Len() <= 256
				&& ReadString(Root, TEXT("cookProfile"), CookProfile) && CookProfile.Equals(ExpectedCookProfile, ESearchCase::IgnoreCase);
		}

		// Holds accepted entries only, so it serves both as the duplicate check and as the list of
		// Mods a required dependency may name.
		struct FSeen
		{
			TArray<FString> Ids;
			TArray<FGuid> Guids;
			TArray<FString> Digests;
		};

		// The identity members in the order they are checked; fills Out on success.
		bool ReadEntry(const FJsonObject& Mod, int32 Order, const FSeen& Seen, FQuorvelSessionCatalogueEntry& Out)
		{
			FString GuidText, ReplicationDigest;
			int64 Position = 0, FormatVersion = 0;
			// The chain stops at the first failing member and may leave Out partly filled;
			// ParseCatalogue discards the entry in that case.
			return ReadString(Mod, TEXT("id"), Out.ModId) && QuorvelFiles::IsId(Out.ModId) && !ContainsIgnoringCase(Seen.Ids, Out.ModId)
				&& ReadString(Mod, TEXT("guid"), GuidText) && FGuid::Parse(GuidText, Out.Guid) && Out.Guid.IsValid() && !Seen.Guids.Contains(Out.Guid)
				&& ReadString(Mod, TEXT("version"), Out.Version) && QuorvelFiles::IsVersion(Out.Version)
				&& ReadString(Mod, TEXT("sha256"), Out.Sha256) && IsDigest(Out.Sha256) && !Seen.Digests.Contains(Out.Sha256)
				&& ReadString(Mod, TEXT("extension"), Out.Extension) && Out.Extension.Equals(TEXT(".umod"), ESearchCase::IgnoreCase)
				&& ReadWhole(Mod, TEXT("size"), 1, MaxArchiveBytes, Out.Size)
				&& ReadWhole(Mod, TEXT("order"), Order, Order, Position)
				&& ReadWhole(Mod, TEXT("formatVersion"), 9, 11, FormatVersion)
				&& ReadString(Mod, TEXT("replicationDigest"), ReplicationDigest) && IsDigest(ReplicationDigest);
		}

		// A required dependency must name an earlier Mod. With the order A, B, a B that requires A
		// passes, while an A that requires B is refused; marked optional, the latter is accepted.
		bool CheckDependencies(const TArray<TSharedPtr<FJsonValue>>& Dependencies, const FString& OwnerId, const FSeen& Seen)
		{
			TArray<FString> DependencyIds;
			for (const TSharedPtr<FJsonValue>& Value : Dependencies)
			{
				const FJsonObject* Dependency = AsObject(Value);
				FString Id, Range;
				bool bOptional = false;
				// The member must be present and a real JSON boolean; leaving it out is an error
				// and does not mean false.
				const TSharedPtr<FJsonValue> OptionalValue = Dependency != nullptr ? Dependency->TryGetField(TEXT("optional")) : nullptr;
				if (Dependency == nullptr || !ReadString(*Dependency, TEXT("id"), Id) || !QuorvelFiles::IsId(Id) || Id.Equals(OwnerId, ESearchCase::IgnoreCase)
					|| ContainsIgnoringCase(DependencyIds, Id) || !ReadString(*Dependency, TEXT("version"), Range) || !QuorvelVersions::IsValidRange(Range)
					|| !OptionalValue.IsValid() || OptionalValue->Type != EJson::Boolean || !OptionalValue->TryGetBool(bOptional)
					|| (!bOptional && !ContainsIgnoringCase(Seen.Ids, Id)))
				{
					return false;
				}
				DependencyIds.Add(Id);
			}
			return true;
		}
	}

	bool ParseCatalogue(const FString& Text, FQuorvelSessionCatalogue& OutCatalogue, FString& OutError)
	{
		namespace Messages = QuorvelSessionMessages;
		// Copied before anything is cleared, because Text may refer to OutCatalogue.Text, which
		// the next line empties.
		const FString Copy = Text;
		OutCatalogue.Text.Empty();
		OutCatalogue.SetId.Empty();
		OutCatalogue.Entries.Empty();

		TSharedPtr<FJsonObject> Root;
		FString ParseError;
		int64 Protocol = 0;
		const TArray<TSharedPtr<FJsonValue>>* Mods = nullptr;
		// Root is dereferenced only after ParseObject succeeded, so the order of these conditions
		// matters.
		if (!QuorvelJson::ParseObject(Copy, MaxCatalogueChars, Root, ParseError) || !ReadWhole(*Root, TEXT("protocol"), 1, 1, Protocol)
			|| !ReadArray(*Root, TEXT("mods"), MaxMods, Mods))
		{
			OutError = Messages::MalformedCatalogue;
			return false;
		}
		if (!CheckCompatibility(*Root))
		{
			OutError = Messages::BadCompatibility;
			return false;
		}
		FSeen Seen;
		TArray<FQuorvelSessionCatalogueEntry> Entries;
		for (int32 Index = 0; Index < Mods->Num(); ++Index)
		{
			const FJsonObject* Mod = AsObject((*Mods)[Index]);
			FQuorvelSessionCatalogueEntry Entry;
			if (Mod == nullptr || !ReadEntry(*Mod, Index, Seen, Entry))
			{
				OutError = Messages::BadModEntry;
				return false;
			}
			const TArray<TSharedPtr<FJsonValue>>* Dependencies = nullptr;
			if (!ReadArray(*Mod, TEXT("dependencies"), MaxDependencies, Dependencies))
			{
				OutError = Messages::MissingDependencies;
				return false;
			}
			if (!CheckDependencies(*Dependencies, Entry.ModId, Seen))
			{
				OutError = Messages::BadDependency;
				return false;
			}
			// Recorded only after the dependency check, so that check sees earlier Mods alone and
			// not the current one.
			Seen.Ids.Add(Entry.ModId);
			Seen.Guids.Add(Entry.Guid);
			Seen.Digests.Add(Entry.Sha256);
			Entries.Add(MoveTemp(Entry));
		}
		OutCatalogue.Entries = MoveTemp(Entries);
		OutCatalogue.Text = Copy;
		// The id is the digest of the text as received, so two catalogues with the same Mods but
		// different spacing have different ids.
		OutCatalogue.SetId = QuorvelFiles::Sha256Text(Copy);
		return true;
	}
}
