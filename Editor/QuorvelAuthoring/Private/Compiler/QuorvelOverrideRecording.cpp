#include "Compiler/QuorvelOverrideRecording.h"

#include "Compiler/Catalog/QuorvelMapPolicies.h"
#include "QuorvelTypes.h"

#include "Dom/JsonValue.h"

namespace
{
	// A list of package names in order of first addition, with an index that ignores case (the
	// string hash and equality do), so that maps with tens of thousands of external actors stay
	// linear.
	class FPackageList
	{
	public:
		static FPackageList FromField(const FJsonObject& Descriptor, const TCHAR* Field)
		{
			FPackageList List;
			const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
			if (Descriptor.TryGetArrayField(Field, Values))
			{
				for (const TSharedPtr<FJsonValue>& Value : *Values)
				{
					FString Text;
					if (Value.IsValid() && Value->TryGetString(Text))
					{
						List.Items.Add(Text);
						List.Index.Add(Text);
					}
				}
			}
			return List;
		}

		bool Contains(const FString& Name) const { return Index.Contains(Name); }

		void AddIfMissing(const FString& Name)
		{
			if (!Index.Contains(Name))
			{
				Index.Add(Name);
				Items.Add(Name);
			}
		}

		// Removes every entry equal to one of Removed.
		void RemoveAll(const TSet<FString>& Removed)
		{
			if (Removed.Num() == 0)
			{
				return;
			}
			Items.RemoveAll([&Removed](const FString& Item) { return Removed.Contains(Item); });
			for (const FString& Name : Removed)
			{
				Index.Remove(Name);
			}
		}

		const TArray<FString>& GetItems() const { return Items; }

		void WriteTo(FJsonObject& Descriptor, const TCHAR* Field) const
		{
			TArray<TSharedPtr<FJsonValue>> Values;
			Values.Reserve(Items.Num());
			for (const FString& Item : Items)
			{
				Values.Add(MakeShared<FJsonValueString>(Item));
			}
			Descriptor.SetArrayField(Field, Values);
		}

	private:
		TArray<FString> Items;
		TSet<FString> Index;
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

	// The published external actors of the map that its folders no longer hold move from the
	// overrides to the deleted list; those the folders hold move back.
	void RecordMapActors(FJsonObject& Descriptor, const TArray<FQuorvelAssetInfo>& Policies, const FQuorvelAssetInfo& Map, FPackageList& Overrides,
		QuorvelOverrideRecording::FCollectExternalActors CollectExternalActors)
	{
		TArray<FString> Found;
		for (const FString& Member : Map.MapPackages)
		{
			if (!Member.EndsWith(TEXT("_BuiltData"), ESearchCase::IgnoreCase))
			{
				CollectExternalActors(Member, Found);
			}
		}
		TSet<FString> External;
		TArray<FString> ExternalInOrder;
		for (const FString& Package : Found)
		{
			if (!External.Contains(Package))
			{
				External.Add(Package);
				ExternalInOrder.Add(Package);
			}
		}

		FPackageList Deleted = FPackageList::FromField(Descriptor, QuorvelOverrideRecording::DeletedOverridePackagesField);
		TArray<FString> Sources;
		TSet<FString> SourceIndex;
		const auto AddSource = [&Sources, &SourceIndex](const FString& Package) {
			if (!SourceIndex.Contains(Package))
			{
				SourceIndex.Add(Package);
				Sources.Add(Package);
			}
		};
		for (const FString& Package : Map.MapSourcePackages)
		{
			AddSource(Package);
		}
		for (const FString& Package : Overrides.GetItems())
		{
			if (QuorvelAssetPolicy::FindMapPolicyBySourceRoot(Policies, Package) == &Map)
			{
				AddSource(Package);
			}
		}

		// What leaves the overrides is never what joins them (the one set excludes the other), so
		// removing first and appending afterwards keeps the order of one pass at a time.
		TSet<FString> Gone;
		for (const FString& Source : Sources)
		{
			if (!External.Contains(Source))
			{
				Gone.Add(Source);
			}
		}
		Overrides.RemoveAll(Gone);
		Deleted.RemoveAll(External);
		for (const FString& Source : Sources)
		{
			if (Gone.Contains(Source))
			{
				Deleted.AddIfMissing(Source);
			}
		}
		for (const FString& Package : ExternalInOrder)
		{
			Overrides.AddIfMissing(Package);
		}
		Deleted.WriteTo(Descriptor, QuorvelOverrideRecording::DeletedOverridePackagesField);
	}
}

void QuorvelOverrideRecording::UpdateDescriptor(FJsonObject& Descriptor, const TArray<FQuorvelAssetInfo>& Policies, const FOverrideSave& Save,
	FCollectExternalActors CollectExternalActors)
{
	FPackageList Overrides = FPackageList::FromField(Descriptor, OverridePackagesField);
	if (Save.SourceRootMap != nullptr)
	{
		Overrides.AddIfMissing(Save.SourceRootMap->PackagePath);
	}
	// Saving any member of the open map's family records the whole family.
	if (!Save.EditorWorldPackage.IsEmpty())
	{
		if (const FQuorvelAssetInfo* Family = FindEditableMap(Policies, Save.EditorWorldPackage, &Save.PackageName))
		{
			for (const FString& Member : Family->MapPackages)
			{
				Overrides.AddIfMissing(Member);
			}
		}
	}
	if (!Save.SavedWorldPackage.IsEmpty())
	{
		if (const FQuorvelAssetInfo* Map = FindEditableMap(Policies, Save.SavedWorldPackage, nullptr))
		{
			RecordMapActors(Descriptor, Policies, *Map, Overrides, CollectExternalActors);
		}
	}
	Overrides.AddIfMissing(Save.PackageName);
	Overrides.WriteTo(Descriptor, OverridePackagesField);
	Descriptor.SetStringField(SdkProjectField, Save.SdkProjectFile);
}
