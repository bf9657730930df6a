/*
 * Works out what a Mod's packaging holds and builds the metadata object for a changed selection.
 * CollectPackagingItems turns the project file, the manifest template and the Contract into three
 * sets of root packages, FPackagingWalk follows their dependencies in the asset registry into one
 * item per package, and the result is filtered and sorted. ReadSourceMetadata is a separate path
 * that reads two JSON files and returns an object. Both report failure as false with a text in the
 * error parameter.
 */
#include "Panels/QuorvelPackaging.h"

#include "Compiler/QuorvelModDescendants.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

namespace
{
	constexpr int64 MaxJsonBytes = 1024 * 1024;

	// The array member's elements that read as text; a missing or non-array member is empty.
	TArray<FString> ReadStrings(const FJsonObject& Object, const TCHAR* Key)
	{
		TArray<FString> Strings;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (!Object.TryGetArrayField(Key, Values))
		{
			return Strings;
		}
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			FString Text;
			if (Value.IsValid() && Value->TryGetString(Text))
			{
				Strings.Add(Text);
			}
		}
		return Strings;
	}

	void AddNames(TSet<FName>& Set, const TArray<FString>& Names)
	{
		// Texts of the project file that cannot be names name no package.
		for (const FString& Name : Names)
		{
			// Tested before the FName is made, since an FName cannot hold every text. FNames
			// ignore case, so "/M/A" and "/m/a" end as one entry.
			if (QuorvelFiles::IsEngineName(Name))
			{
				Set.Add(FName(*Name));
			}
		}
	}

	// One walk over the registry's package dependencies from the roots.
	class FPackagingWalk
	{
	public:
		FPackagingWalk(const IAssetRegistry& InRegistry, const FString& InModRoot, const TSet<FName>& InAutomatic, const TSet<FName>& InManual,
			const TSet<FName>& InOverrides)
			: Registry(InRegistry)
			, ModRoot(InModRoot)
			, Automatic(InAutomatic)
			, Manual(InManual)
			, Overrides(InOverrides)
		{
		}

		// Records one sighting of a package. Only the first sighting creates the item and queues
		// it, so each included package is walked once and a cycle ends: for A to B to A, the
		// second visit to A just adds B as a referencer.
		void Visit(FName Name, bool bDirect, const FString& Referencer)
		{
			TSharedPtr<FQuorvelPackagingItem>& Item = Items.FindOrAdd(Name);
			if (!Item.IsValid())
			{
				Item = MakeShared<FQuorvelPackagingItem>();
				Item->PackagePath = Name.ToString();
				// ModRoot ends with a slash, so "/MyMod2/X" is not taken for part of "/MyMod/".
				Item->bIncludedInMod = Item->PackagePath.StartsWith(ModRoot, ESearchCase::IgnoreCase) || Overrides.Contains(Name);
				if (Item->bIncludedInMod)
				{
					Queue.Add(Name);
				}
			}
			// Added with or, so a root reached later as a dependency stays direct.
			Item->bDirect |= bDirect;
			Item->bAutomatic |= Automatic.Contains(Name) || Overrides.Contains(Name);
			Item->bManual |= Manual.Contains(Name);
			if (!Referencer.IsEmpty() && !Item->ReferencedBy.ContainsByPredicate([&Referencer](const FString& Known) { return Known.Equals(Referencer, ESearchCase::IgnoreCase); }))
			{
				Item->ReferencedBy.Add(Referencer);
			}
		}

		// False when the queue reached the limit.
		bool Walk()
		{
			using UE::AssetRegistry::EDependencyProperty;
			TArray<FAssetDependency> Dependencies;
			// Visit appends to Queue inside this loop, so Num is read again each round and
			// elements are reached by index and copied; an iterator or reference would not survive
			// the array growing.
			for (int32 Index = 0; Index < Queue.Num() && Index < QuorvelPackaging::MaxQueuedPackages; ++Index)
			{
				const FName Package = Queue[Index];
				const FString Referencer = Package.ToString();
				Dependencies.Reset();
				Registry.GetDependencies(FAssetIdentifier(Package), Dependencies, UE::AssetRegistry::EDependencyCategory::All);
				for (const FAssetDependency& Dependency : Dependencies)
				{
					const FString Name = Dependency.AssetId.PackageName.ToString();
					// The path alone decides here, so an override package outside the Mod root
					// needs a Game link to gain a referencer; its own item exists already as a
					// root.
					if (Name.StartsWith(TEXT("/Script/"), ESearchCase::IgnoreCase)
						|| (!Name.StartsWith(ModRoot, ESearchCase::IgnoreCase) && !EnumHasAnyFlags(Dependency.Properties, EDependencyProperty::Game)))
					{
						continue;
					}
					Visit(Dependency.AssetId.PackageName, false, Referencer);
				}
			}
			// A queue of exactly 50000 fails too, even if all of it was walked. Packages not
			// included in the Mod are never queued and do not count.
			return Queue.Num() < QuorvelPackaging::MaxQueuedPackages;
		}

		TMap<FName, TSharedPtr<FQuorvelPackagingItem>> Items;

	private:
		// The registry and the three sets are held by reference, so they must outlive the walk;
		// the root text is a copy.
		const IAssetRegistry& Registry;
		FString ModRoot;
		const TSet<FName>& Automatic;
		const TSet<FName>& Manual;
		const TSet<FName>& Overrides;
		TArray<FName> Queue;
	};
}

TArray<FString> QuorvelPackaging::ReadUniqueStrings(const FJsonObject& Project, const TCHAR* Key)
{
	TArray<FString> Unique;
	for (const FString& Text : ReadStrings(Project, Key))
	{
		if (!Unique.ContainsByPredicate([&Text](const FString& Known) { return Known.Equals(Text, ESearchCase::IgnoreCase); }))
		{
			Unique.Add(Text);
		}
	}
	return Unique;
}

bool QuorvelPackaging::CollectPackagingItems(const FString& ModProjectFile, const UQuorvelContract& Contract, TArray<TSharedPtr<FQuorvelPackagingItem>>& OutItems,
	FString& OutError)
{
	OutItems.Reset();
	TSharedPtr<FJsonObject> Project, Template;
	if (!QuorvelFiles::ReadJson(ModProjectFile, MaxJsonBytes, Project, OutError)
		|| !QuorvelFiles::ReadJson(FPaths::GetPath(ModProjectFile) / TEXT("manifest.template.json"), MaxJsonBytes, Template, OutError))
	{
		return false;
	}
	FString PluginName, EntryClass;
	Project->TryGetStringField(TEXT("pluginName"), PluginName);
	Template->TryGetStringField(TEXT("entryClass"), EntryClass);
	const FString ModRoot = TEXT("/") + PluginName + TEXT("/");

	TSet<FString> AutomaticPackages;
	if (!EntryClass.IsEmpty())
	{
		// "/MyMod/BP_Main.BP_Main_C" becomes "/MyMod/BP_Main", as roots are packages, not classes.
		AutomaticPackages.Add(FPackageName::ObjectPathToPackageName(EntryClass));
	}
	TSet<FName> Manual, Overrides;
	AddNames(Manual, ReadStrings(*Project, TEXT("additionalAssets")));
	AddNames(Manual, ReadStrings(*Project, TEXT("publishedMaps")));
	AddNames(Overrides, ReadStrings(*Project, TEXT("overridePackages")));

	IAssetRegistry& Registry = IAssetRegistry::Get();
	// Waits for the registry's scan to finish; asset and dependency queries before that could miss
	// packages.
	Registry.SearchAllAssets(true);
	TArray<FAssetData> Assets;
	Registry.GetAssetsByPath(FName(*(TEXT("/") + PluginName)), Assets, true, false);
	for (const FName& Override : Overrides)
	{
		TArray<FAssetData> OverrideAssets;
		Registry.GetAssetsByPackageName(Override, OverrideAssets, false);
		Assets.Append(OverrideAssets);
	}
	QuorvelCompiler::ScanChangedTypePackages(Registry, Assets);
	QuorvelCompiler::CollectContractTypesOfClasses(Assets, Contract, AutomaticPackages);
	TSet<FName> Automatic;
	AddNames(Automatic, AutomaticPackages.Array());

	FPackagingWalk Walk(Registry, ModRoot, Automatic, Manual, Overrides);
	for (const TSet<FName>* Roots : {&Automatic, &Manual, &Overrides})
	{
		for (const FName& Root : *Roots)
		{
			// All roots are visited before the walk starts. A package in two sets keeps one item
			// that carries both flags.
			Walk.Visit(Root, true, FString());
		}
	}
	if (!Walk.Walk())
	{
		OutError = TraversalLimitError;
		return false;
	}
	const FString InternalPrefix = ModRoot + TEXT("__Quorvel");
	for (const TPair<FName, TSharedPtr<FQuorvelPackagingItem>>& Entry : Walk.Items)
	{
		// Filtered after the walk, so what internal packages depend on stays listed. The prefix
		// has no closing slash: "/MyMod/__QuorvelX/A" is dropped as well.
		if (!Entry.Value->PackagePath.StartsWith(InternalPrefix, ESearchCase::IgnoreCase))
		{
			OutItems.Add(Entry.Value);
		}
	}
	OutItems.Sort([](const TSharedPtr<FQuorvelPackagingItem>& A, const TSharedPtr<FQuorvelPackagingItem>& B) { return IsBefore(A, B); });
	return true;
}

bool QuorvelPackaging::IsModContentAsset(const FAssetData& Asset, const FString& PluginName)
{
	const FString ModRoot = TEXT("/") + PluginName + TEXT("/");
	const FString Package = Asset.PackageName.ToString();
	return Asset.IsValid() && Package.StartsWith(ModRoot, ESearchCase::IgnoreCase) && !Package.StartsWith(ModRoot + TEXT("__Quorvel"), ESearchCase::IgnoreCase);
}

bool QuorvelPackaging::IsBefore(const TSharedPtr<FQuorvelPackagingItem>& A, const TSharedPtr<FQuorvelPackagingItem>& B)
{
	if (A->bDirect != B->bDirect)
	{
		return A->bDirect;
	}
	// Equal items give false both ways, which Sort needs. A direct "/M/Z" comes before an indirect
	// "/M/A".
	return A->PackagePath.Compare(B->PackagePath, ESearchCase::IgnoreCase) < 0;
}

bool QuorvelPackaging::ReadSourceMetadata(const FString& ModProjectFile, const TArray<FString>& AdditionalAssets, TSharedPtr<FJsonObject>& OutObject,
	FString& OutError)
{
	OutObject.Reset();
	TSharedPtr<FJsonObject> Project, Source;
	if (!QuorvelFiles::ReadJson(ModProjectFile, MaxJsonBytes, Project, OutError)
		|| !QuorvelFiles::ReadJson(FPaths::GetPath(ModProjectFile) / TEXT("project.json"), MaxJsonBytes, Source, OutError))
	{
		return false;
	}
	FString ProjectId, SourceId, PluginName, Namespace;
	if (!Project->TryGetStringField(TEXT("id"), ProjectId) || !Source->TryGetStringField(TEXT("id"), SourceId)
		|| !Project->TryGetStringField(TEXT("pluginName"), PluginName) || !Source->TryGetStringField(TEXT("namespace"), Namespace)
		|| !ProjectId.Equals(SourceId, ESearchCase::IgnoreCase) || !PluginName.Equals(Namespace, ESearchCase::IgnoreCase))
	{
		OutError = MetadataMismatchError;
		return false;
	}
	const TSharedRef<FJsonObject> Result = MakeShared<FJsonObject>();
	for (const TCHAR* Key : {TEXT("name"), TEXT("authorName"), TEXT("version"), TEXT("supportedGameVersions")})
	{
		// The JSON value itself is passed on, so supportedGameVersions keeps its type; the new
		// object shares it with Source.
		const TSharedPtr<FJsonValue> Value = Source->TryGetField(Key);
		if (!Value.IsValid() || Value->IsNull())
		{
			OutError = FString(MissingMetadataError) + Key;
			return false;
		}
		Result->SetField(Key, Value);
	}
	TArray<TSharedPtr<FJsonValue>> Assets;
	for (const FString& Asset : AdditionalAssets)
	{
		Assets.Add(MakeShared<FJsonValueString>(Asset));
	}
	Result->SetArrayField(TEXT("additionalAssets"), Assets);
	// Assigned last, so OutObject is null after any failure.
	OutObject = Result;
	return true;
}
