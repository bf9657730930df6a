#include "Compiler/QuorvelOverrideRecording.h"

#include "Compiler/Catalog/QuorvelMapPolicies.h"
#include "QuorvelTypes.h"

#include "Dom/JsonValue.h"

namespace
{
	// Package names keyed by the address of their text, compared and hashed ignoring case as
	// FString does.
	struct FNameTextKeyFuncs : TDefaultMapKeyFuncs<const FString*, int32, false>
	{
		static FORCEINLINE bool Matches(const FString* A, const FString* B) { return *A == *B; }
		static FORCEINLINE uint32 GetKeyHash(const FString* Key) { return GetTypeHash(*Key); }
	};

	// Every package name one update meets, numbered in order of first meeting (case ignored). A
	// name is hashed once where it is met; the lists then work on numbers, so that a map with tens
	// of thousands of external actors costs one hash per name and list rather than one per set
	// operation. The texts belong to the caller and outlive the table.
	class FNameNumbers
	{
	public:
		int32 Number(const FString& Name)
		{
			const int32 Next = Ids.Num();
			int32& Id = Ids.FindOrAdd(&Name);
			if (Ids.Num() != Next)
			{
				Id = Next;
			}
			return Id;
		}

	private:
		TMap<const FString*, int32, FDefaultSetAllocator, FNameTextKeyFuncs> Ids;
	};

	// Which numbered names a set holds.
	class FNameFlags
	{
	public:
		bool Has(int32 Id) const { return Id < Flags.Num() && Flags[Id] != 0; }
		// Marks the name; false when it was marked already.
		bool Mark(int32 Id)
		{
			if (Id >= Flags.Num())
			{
				Flags.SetNumZeroed(FMath::Max(Id + 1, Flags.Num() * 2));
			}
			const bool bNew = Flags[Id] == 0;
			Flags[Id] = 1;
			return bNew;
		}
		void Clear(int32 Id)
		{
			if (Id < Flags.Num())
			{
				Flags[Id] = 0;
			}
		}

	private:
		TArray<uint8> Flags;
	};

	// A name as one list holds it: its number, its own spelling and, when read from the
	// descriptor, the JSON value it was read from (written back as it is).
	struct FListEntry
	{
		int32 Id;
		const FString* Text;
		int32 Loaded;
	};

	// A list of package names in order of first addition. Entries read from the descriptor stay
	// as they were, repeats included; added names join once.
	class FPackageList
	{
	public:
		void Load(const FJsonObject& Descriptor, const TCHAR* Field, FNameNumbers& Names)
		{
			const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
			if (!Descriptor.TryGetArrayField(Field, Values))
			{
				return;
			}
			// The values are held for the list's life: the name numbers point into their texts.
			Loaded.Reserve(Values->Num());
			Items.Reserve(Values->Num());
			for (const TSharedPtr<FJsonValue>& Value : *Values)
			{
				if (!Value.IsValid())
				{
					continue;
				}
				if (Value->Type != EJson::String)
				{
					// Other values that read as text (numbers, booleans) are kept as that text.
					FString Text;
					if (!Value->TryGetString(Text))
					{
						continue;
					}
					Loaded.Add(MakeShared<FJsonValueString>(MoveTemp(Text)));
				}
				else
				{
					Loaded.Add(Value);
				}
				const FString& Text = static_cast<const FJsonValueString&>(*Loaded.Last()).Value;
				const int32 Id = Names.Number(Text);
				Index.Mark(Id);
				Items.Add({Id, &Text, Loaded.Num() - 1});
			}
		}

		bool Contains(int32 Id) const { return Index.Has(Id); }

		void AddIfMissing(int32 Id, const FString& Text)
		{
			if (Index.Mark(Id))
			{
				Items.Add({Id, &Text, INDEX_NONE});
			}
		}

		// Removes every entry of a name Removed holds.
		void RemoveAll(const FNameFlags& Removed)
		{
			Items.RemoveAll([this, &Removed](const FListEntry& Item) {
				if (!Removed.Has(Item.Id))
				{
					return false;
				}
				Index.Clear(Item.Id);
				return true;
			});
		}

		const TArray<FListEntry>& GetItems() const { return Items; }

		void WriteTo(FJsonObject& Descriptor, const TCHAR* Field) const
		{
			TArray<TSharedPtr<FJsonValue>> Values;
			Values.Reserve(Items.Num());
			for (const FListEntry& Item : Items)
			{
				if (Item.Loaded != INDEX_NONE)
				{
					Values.Add(Loaded[Item.Loaded]);
				}
				else
				{
					Values.Add(MakeShared<FJsonValueString>(*Item.Text));
				}
			}
			Descriptor.SetArrayField(Field, Values);
		}

	private:
		TArray<FListEntry> Items;
		FNameFlags Index;
		TArray<TSharedPtr<FJsonValue>> Loaded;
	};

	bool ContainsName(const TArray<FString>& Names, const FString& Name)
	{
		return Names.ContainsByPredicate([&Name](const FString& Entry) { return Entry.Equals(Name, ESearchCase::IgnoreCase); });
	}

	const FQuorvelAssetInfo* FindEditableMap(const TArray<FQuorvelAssetInfo>& Policies, const FString& PackagePath, const FString* FamilyMember)
	{
		return Policies.FindByPredicate([&PackagePath, FamilyMember](const FQuorvelAssetInfo& Policy) {
			return Policy.bPublic && Policy.bEditable && Policy.PackagePath.Equals(PackagePath, ESearchCase::IgnoreCase)
				&& (FamilyMember == nullptr || ContainsName(Policy.MapPackages, *FamilyMember));
		});
	}

	// What one update works on: the numbered names and the texts it met that nobody else holds.
	struct FUpdate
	{
		FNameNumbers Names;
		TArray<FString> Found;
		FPackageList Overrides;
		FPackageList Deleted;
	};

	// The published external actors of the map that its folders no longer hold move from the
	// overrides to the deleted list; those the folders hold move back.
	void RecordMapActors(FJsonObject& Descriptor, const TArray<FQuorvelAssetInfo>& Policies, const FQuorvelAssetInfo& Map, FUpdate& Update,
		QuorvelOverrideRecording::FCollectExternalActors CollectExternalActors)
	{
		for (const FString& Member : Map.MapPackages)
		{
			if (!Member.EndsWith(TEXT("_BuiltData"), ESearchCase::IgnoreCase))
			{
				CollectExternalActors(Member, Update.Found);
			}
		}
		FNameFlags External;
		TArray<FListEntry> ExternalInOrder;
		for (const FString& Package : Update.Found)
		{
			const int32 Id = Update.Names.Number(Package);
			if (External.Mark(Id))
			{
				ExternalInOrder.Add({Id, &Package, INDEX_NONE});
			}
		}

		Update.Deleted.Load(Descriptor, QuorvelOverrideRecording::DeletedOverridePackagesField, Update.Names);
		TArray<FListEntry> Sources;
		FNameFlags SourceIndex;
		const auto AddSource = [&Sources, &SourceIndex](int32 Id, const FString& Package) {
			if (SourceIndex.Mark(Id))
			{
				Sources.Add({Id, &Package, INDEX_NONE});
			}
		};
		for (const FString& Package : Map.MapSourcePackages)
		{
			AddSource(Update.Names.Number(Package), Package);
		}
		for (const FListEntry& Entry : Update.Overrides.GetItems())
		{
			if (!SourceIndex.Has(Entry.Id) && QuorvelAssetPolicy::FindMapPolicyBySourceRoot(Policies, *Entry.Text) == &Map)
			{
				AddSource(Entry.Id, *Entry.Text);
			}
		}

		// What leaves the overrides is never what joins them (the one set excludes the other), so
		// removing first and appending afterwards keeps the order of one pass at a time.
		FNameFlags Gone;
		for (const FListEntry& Source : Sources)
		{
			if (!External.Has(Source.Id))
			{
				Gone.Mark(Source.Id);
			}
		}
		Update.Overrides.RemoveAll(Gone);
		Update.Deleted.RemoveAll(External);
		for (const FListEntry& Source : Sources)
		{
			if (Gone.Has(Source.Id))
			{
				Update.Deleted.AddIfMissing(Source.Id, *Source.Text);
			}
		}
		for (const FListEntry& Package : ExternalInOrder)
		{
			Update.Overrides.AddIfMissing(Package.Id, *Package.Text);
		}
		Update.Deleted.WriteTo(Descriptor, QuorvelOverrideRecording::DeletedOverridePackagesField);
	}
}

void QuorvelOverrideRecording::UpdateDescriptor(FJsonObject& Descriptor, const TArray<FQuorvelAssetInfo>& Policies, const FOverrideSave& Save,
	FCollectExternalActors CollectExternalActors)
{
	FUpdate Update;
	FPackageList& Overrides = Update.Overrides;
	Overrides.Load(Descriptor, OverridePackagesField, Update.Names);
	const auto Add = [&Update, &Overrides](const FString& Package) { Overrides.AddIfMissing(Update.Names.Number(Package), Package); };
	if (Save.SourceRootMap != nullptr)
	{
		Add(Save.SourceRootMap->PackagePath);
	}
	// Saving any member of the open map's family records the whole family.
	if (!Save.EditorWorldPackage.IsEmpty())
	{
		if (const FQuorvelAssetInfo* Family = FindEditableMap(Policies, Save.EditorWorldPackage, &Save.PackageName))
		{
			for (const FString& Member : Family->MapPackages)
			{
				Add(Member);
			}
		}
	}
	if (!Save.SavedWorldPackage.IsEmpty())
	{
		if (const FQuorvelAssetInfo* Map = FindEditableMap(Policies, Save.SavedWorldPackage, nullptr))
		{
			RecordMapActors(Descriptor, Policies, *Map, Update, CollectExternalActors);
		}
	}
	Add(Save.PackageName);
	Overrides.WriteTo(Descriptor, OverridePackagesField);
	Descriptor.SetStringField(SdkProjectField, Save.SdkProjectFile);
}
