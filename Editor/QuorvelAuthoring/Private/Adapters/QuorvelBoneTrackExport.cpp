/*
 * Gives the engine's text export of bone tracks while avoiding a repeated export of unchanged
 * ones. A request is first narrowed by property name, owner class and exact structure layout, then
 * the value is captured canonically and hashed into a key. A hit returns the stored text; a miss
 * runs the export and stores it if it fits. All calls share one static cache without a lock.
 */
#include "Adapters/QuorvelBoneTrackExport.h"

#include "Adapters/QuorvelClassPaths.h"
#include "Adapters/QuorvelPropertyCapture.h"
#include "Adapters/QuorvelSourceText.h"
#include "Internationalization/Internationalization.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetAdapters;

	// StoredBytes is the sum of the exported texts' characters in bytes and must change together
	// with Entries; keys are not counted.
	struct FBoneTrackExportCache
	{
		TMap<FString, FString> Entries;
		int64 StoredBytes = 0;
		int32 Hits = 0;
	};

	FBoneTrackExportCache& Cache()
	{
		static FBoneTrackExportCache Instance;
		return Instance;
	}

	int64 TextBytes(const FString& Text)
	{
		return static_cast<int64>(Text.Len()) * static_cast<int64>(sizeof(TCHAR));
	}

	// A structure with its own text export need not write its members one by one, so a match on
	// member names would say little about its text. IsAcceptedLayout turns such track structures
	// down.
	bool ExportsNatively(const UScriptStruct* Struct)
	{
		return Struct->CppStructOps != nullptr && Struct->CppStructOps->ExportText != nullptr;
	}

	// The members of the structure, which must be exactly the given names (ignoring case), none
	// of them left out of capture; false when the structure has another shape.
	template <int32 Count>
	bool FindMembers(const UScriptStruct* Struct, const TCHAR* const (&Names)[Count], const FProperty* (&OutMembers)[Count])
	{
		int32 Found = 0;
		for (TFieldIterator<FProperty> It(Struct); It; ++It)
		{
			const FProperty* Member = *It;
			int32 Slot = INDEX_NONE;
			for (int32 Index = 0; Index < Count; ++Index)
			{
				if (Member->GetName().Equals(Names[Index], ESearchCase::IgnoreCase))
				{
					Slot = Index;
				}
			}
			// Fails on an unknown member, a second member for the same name, or one that capture
			// skips. The filled-slot test needs OutMembers to come in all null. As no slot can be
			// filled twice, Found equal to Count means every name was met.
			if (Slot == INDEX_NONE || OutMembers[Slot] != nullptr || IsSkippedProperty(Member))
			{
				return false;
			}
			OutMembers[Slot] = Member;
			++Found;
		}
		return Found == Count;
	}

	bool IsKeyArray(const FProperty* Property)
	{
		static const TCHAR* const KeyStructs[] = {TEXT("Vector"), TEXT("Vector3f"), TEXT("Vector3d"), TEXT("Quat"), TEXT("Quat4f"), TEXT("Quat4d")};
		const FArrayProperty* Array = CastField<FArrayProperty>(Property);
		const FStructProperty* Inner = Array ? CastField<FStructProperty>(Array->Inner) : nullptr;
		return Inner != nullptr && IsCoreUObjectStruct(Inner->Struct, KeyStructs);
	}

	// An array of bone tracks (Name, BoneTreeIndex, InternalTrackData) whose track data holds
	// exactly the position, rotation and scale key arrays of core math structures.
	bool IsAcceptedLayout(const FProperty* Property)
	{
		const FArrayProperty* Array = CastField<FArrayProperty>(Property);
		const FStructProperty* Track = Array ? CastField<FStructProperty>(Array->Inner) : nullptr;
		if (Track == nullptr || ExportsNatively(Track->Struct))
		{
			return false;
		}
		static const TCHAR* const TrackNames[] = {TEXT("Name"), TEXT("BoneTreeIndex"), TEXT("InternalTrackData")};
		const FProperty* TrackMembers[3] = {};
		// The members are dereferenced only after FindMembers has returned true, which guarantees
		// that none of the three is null.
		if (!FindMembers(Track->Struct, TrackNames, TrackMembers) || !TrackMembers[0]->IsA<FNameProperty>() || !TrackMembers[1]->IsA<FIntProperty>())
		{
			return false;
		}
		const FStructProperty* Data = CastField<FStructProperty>(TrackMembers[2]);
		if (Data == nullptr || ExportsNatively(Data->Struct))
		{
			return false;
		}
		static const TCHAR* const KeyNames[] = {TEXT("PosKeys"), TEXT("RotKeys"), TEXT("ScaleKeys")};
		const FProperty* Keys[3] = {};
		return FindMembers(Data->Struct, KeyNames, Keys) && IsKeyArray(Keys[0]) && IsKeyArray(Keys[1]) && IsKeyArray(Keys[2]);
	}

	// Expects a key that is not stored yet, or its bytes would be counted twice, and a text no
	// larger than the byte limit. The caller ensures both.
	void Store(const FString& Key, const FString& Text)
	{
		FBoneTrackExportCache& State = Cache();
		const int64 Size = TextBytes(Text);
		// Nothing is evicted singly: the entry that would break a limit empties the whole cache
		// and becomes its only one. With 256 entries stored, the next one leaves a count of 1.
		if (State.Entries.Num() >= BoneTrackExportCacheMaxEntries || State.StoredBytes + Size > BoneTrackExportCacheMaxBytes)
		{
			State.Entries.Empty();
			State.StoredBytes = 0;
		}
		State.StoredBytes += Size;
		State.Entries.Add(Key, Text);
	}
}

// Tests run from cheap to costly, the structure layout last, because nearly every call ends at the
// name. OutText is assigned only on the two paths that return true.
bool QuorvelAssetAdapters::CaptureBoneAnimationTracks(const FProperty* Property, const void* ContainerData, UObject* Owner, FString& OutText, FString* OutExactDigest)
{
	// The name first: every property of every captured value comes here. Names compare ignoring
	// ASCII case, as the engine's text comparison does.
	static const FName TracksName(TEXT("BoneAnimationTracks"));
	if (Property == nullptr || ContainerData == nullptr || Owner == nullptr || Property->GetFName() != TracksName
		|| !IsPath(Owner->GetClass(), TEXT("/Script/Engine.AnimDataModel")) || !IsAcceptedLayout(Property))
	{
		return false;
	}
	const void* Value = Property->ContainerPtrToValuePtr<void>(ContainerData, 0);
	FString Error;
	// Failure is recognised by the error text, not by an empty result. Returning false here leaves
	// the export to the caller.
	const FString Canonical = CapturePropertyValue(Property, Value, Owner, Owner, 0, Error);
	if (!Error.IsEmpty())
	{
		return false;
	}
	// Set before the cache look-up, so a hit and a miss both deliver the digest.
	if (OutExactDigest != nullptr)
	{
		// Names, indexes and numbers only: no authored text whose case counts.
		*OutExactDigest = CanonicalDigest(Canonical, false);
	}
	const FInternationalization& I18N = FInternationalization::Get();
	// With the content hash in the key, changed tracks simply miss. The entry of the former
	// content stays until the cache is next emptied.
	const FString Key = Owner->GetPathName() + TEXT(":") + I18N.GetCurrentCulture()->GetName() + TEXT(":") + I18N.GetCurrentLocale()->GetName() + TEXT(":")
		+ Sha256Text(Canonical);
	if (const FString* Cached = Cache().Entries.Find(Key))
	{
		++Cache().Hits;
		OutText = *Cached;
		return true;
	}
	FString Export;
	Property->ExportTextItem(Export, Value, nullptr, Owner, PPF_None);
	// An export above the limit is still returned but not stored: Store would drop all other
	// entries and end up over the limit anyway.
	if (TextBytes(Export) <= BoneTrackExportCacheMaxBytes)
	{
		Store(Key, Export);
	}
	OutText = MoveTemp(Export);
	return true;
}

QuorvelAssetAdapters::FBoneTrackExportCacheStats QuorvelAssetAdapters::GetBoneTrackExportCacheStats()
{
	return FBoneTrackExportCacheStats{Cache().Entries.Num(), Cache().StoredBytes, Cache().Hits};
}

void QuorvelAssetAdapters::ResetBoneTrackExportCache()
{
	// Clears the hit count too, which the emptying in Store leaves alone.
	Cache().Entries.Empty();
	Cache().StoredBytes = 0;
	Cache().Hits = 0;
}
