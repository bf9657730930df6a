#include "AssetRegistry/IAssetRegistry.h"

#include "Algo/Sort.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "UObject/PackageFileContents.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

using namespace UE::AssetRegistry;

namespace
{
	FString ClassNameFromPath(const FString& ClassPath)
	{
		int32 Dot = INDEX_NONE;
		return ClassPath.FindLastChar(TEXT('.'), Dot) ? ClassPath.Mid(Dot + 1) : ClassPath;
	}

	FAssetData MakeAssetData(const FString& PackageName, const FString& AssetName, const FString& ClassPath)
	{
		FAssetData Data;
		Data.PackageName = FName(*PackageName);
		Data.PackagePath = FName(*FPackageName::GetLongPackagePath(PackageName));
		Data.AssetName = FName(*AssetName);
		Data.ObjectPath = FName(*(PackageName + TEXT(".") + AssetName));
		Data.AssetClassPath = ClassPath;
		Data.AssetClass = FName(*ClassNameFromPath(ClassPath));
		return Data;
	}

	// An external object saved in PackageName: listed there under its full path.
	FAssetData MakeExternalAssetData(const FString& PackageName, const FString& FullPath, const FString& AssetName, const FString& ClassPath)
	{
		FAssetData Data = MakeAssetData(PackageName, AssetName, ClassPath);
		Data.ObjectPath = FName(*FullPath);
		return Data;
	}

	// The name of a loaded class as its path's last part names it: a class directly in its package
	// is named so already; any other outer makes the name from the path.
	FName LoadedClassName(const UClass& Class)
	{
		if (Class.GetOuter() == Class.GetOutermost())
		{
			return Class.GetFName();
		}
		return FName(*ClassNameFromPath(Class.GetPathName()));
	}

	// An object saved in an external package of its own (an actor or object of a World Partition
	// map, kept outside the map package) is the asset of that package, as the save writes it:
	// listed whatever its flags, unless it is a class default object, an archetype, transient or
	// garbage. Any other object is listed when it reports itself an asset.
	bool IsListedAsset(const UObject& Object)
	{
		if (Object.GetExternalPackage() == nullptr)
		{
			return Object.IsAsset();
		}
		return !Object.HasAnyFlags(EObjectFlags(RF_ClassDefaultObject | RF_ArchetypeObject | RF_Transient)) && !Object.IsGarbage()
			&& !Object.GetExternalPackage()->HasAnyFlags(RF_Transient);
	}

	// The texts and names that consecutive assets of one query share (their folder, their class),
	// made once for a run of them.
	struct FLoadedAssetCache
	{
		// The object path being made, kept to reuse its memory from one asset to the next.
		FString ObjectPathText;
		FString PackagePathText;
		FName PackagePath;
		const UClass* Class = nullptr;
		FString ClassPath;
		FName ClassName;
	};

	// The data of an asset in memory. The package, the asset and its class give their own names;
	// only the paths are made. An external object's package is the one it is saved in, and its
	// object path is its full path name, which goes through its outer's package.
	void FillLoadedAssetData(FAssetData& Data, const UObject& Asset, FLoadedAssetCache& Cache)
	{
		const UPackage* Package = Asset.GetPackage();
		FString& Path = Cache.ObjectPathText;
		Path.Reset();
		Package->GetFName().AppendString(Path);
		Data.PackageName = Package->GetFName();
		Data.AssetName = Asset.GetFName();
		int32 Slash = INDEX_NONE;
		const int32 FolderLen = Path.FindLastChar(TEXT('/'), Slash) ? Slash : Path.Len();
		if (Cache.PackagePath.IsNone() || FolderLen != Cache.PackagePathText.Len()
			|| FMemory::Memcmp(*Path, *Cache.PackagePathText, static_cast<SIZE_T>(FolderLen) * sizeof(TCHAR)) != 0)
		{
			Cache.PackagePathText = Path.Left(FolderLen);
			Cache.PackagePath = FName(*Cache.PackagePathText);
		}
		Data.PackagePath = Cache.PackagePath;
		if (Asset.GetOuter() == Package)
		{
			Path.AppendChar(TEXT('.'));
			Data.AssetName.AppendString(Path);
			Data.ObjectPath = FName(Path.Len(), *Path);
		}
		else
		{
			Data.ObjectPath = FName(*Asset.GetPathName());
		}
		if (Cache.Class != Asset.GetClass())
		{
			Cache.Class = Asset.GetClass();
			Cache.ClassPath = Cache.Class->GetPathName();
			Cache.ClassName = LoadedClassName(*Cache.Class);
		}
		Data.AssetClassPath = Cache.ClassPath;
		Data.AssetClass = Cache.ClassName;
		TArray<UObject::FAssetRegistryTag> Tags;
		Asset.GetAssetRegistryTags(Tags);
		for (const UObject::FAssetRegistryTag& Tag : Tags)
		{
			Data.TagsAndValues.Add(Tag.Name, Tag.Value);
		}
	}

	bool PathMatches(const FName& AssetPath, const FName& Wanted, bool bRecursive)
	{
		if (AssetPath == Wanted)
		{
			return true;
		}
		if (!bRecursive)
		{
			return false;
		}
		const FString Prefix = Wanted.ToString() + TEXT("/");
		return AssetPath.ToString().StartsWith(Prefix, ESearchCase::IgnoreCase);
	}

	class FAssetRegistryImpl final : public IAssetRegistry
	{
	public:
		void ScanPathsSynchronous(const TArray<FString>& InPaths, bool bForceRescan) override
		{
			TArray<FString> Files;
			for (const FString& Path : InPaths)
			{
				FString Folder;
				if (!FPackageName::TryConvertLongPackageNameToFilename(Path.EndsWith(TEXT("/")) ? Path : Path + TEXT("/"), Folder))
				{
					continue;
				}
				TArray<FString> Found;
				IFileManager::Get().FindFilesRecursive(Found, *Folder, TEXT("*"), true, false);
				for (const FString& File : Found)
				{
					const FString Extension = FPaths::GetExtension(File, true);
					if (Extension.Equals(FPackageName::GetAssetPackageExtension(), ESearchCase::IgnoreCase) ||
						Extension.Equals(FPackageName::GetMapPackageExtension(), ESearchCase::IgnoreCase))
					{
						Files.Add(File);
					}
				}
			}
			Files.Sort();
			ScanFilesSynchronous(Files, bForceRescan);
		}

		void ScanFilesSynchronous(const TArray<FString>& InFilePaths, bool bForceRescan) override
		{
			for (const FString& File : InFilePaths)
			{
				if (bForceRescan || !ScannedFiles.Contains(File))
				{
					ReadFile(File);
				}
			}
		}

		void SearchAllAssets(bool bSynchronousSearch) override
		{
			(void)bSynchronousSearch;
			TArray<FString> Roots;
			FPackageName::QueryRootContentPaths(Roots);
			ScanPathsSynchronous(Roots, false);
		}

		void ScanModifiedAssetFiles(const TArray<FString>& InFilePaths) override { ScanFilesSynchronous(InFilePaths, true); }
		bool IsLoadingAssets() const override { return false; }

		bool GetAssetsByPath(FName PackagePath, TArray<FAssetData>& OutAssetData, bool bRecursive, bool bIncludeOnlyOnDiskAssets) const override
		{
			FARFilter Filter;
			Filter.PackagePaths.Add(PackagePath);
			Filter.bRecursivePaths = bRecursive;
			Filter.bIncludeOnlyOnDiskAssets = bIncludeOnlyOnDiskAssets;
			return GetAssets(Filter, OutAssetData);
		}

		bool GetAssetsByPackageName(FName PackageName, TArray<FAssetData>& OutAssetData, bool bIncludeOnlyOnDiskAssets) const override
		{
			FARFilter Filter;
			Filter.PackageNames.Add(PackageName);
			Filter.bIncludeOnlyOnDiskAssets = bIncludeOnlyOnDiskAssets;
			return GetAssets(Filter, OutAssetData);
		}

		bool GetAssetsByClass(FName ClassName, TArray<FAssetData>& OutAssetData, bool bSearchSubClasses) const override
		{
			FARFilter Filter;
			Filter.ClassNames.Add(ClassName);
			Filter.bRecursiveClasses = bSearchSubClasses;
			return GetAssets(Filter, OutAssetData);
		}

		bool GetAssets(const FARFilter& Filter, TArray<FAssetData>& OutAssetData) const override
		{
			TArray<FName> Classes = ExpandClasses(Filter);
			// On-disk assets, replaced by their in-memory state when loaded. The asset data goes
			// straight into the output; Found maps each object path to its place there, so a loaded
			// asset takes the place of its on-disk entry (or of an earlier one with its path).
			TMap<FName, int32> Found;
			for (const TPair<FName, FAssetData>& Entry : OnDisk)
			{
				if (Matches(Entry.Value, Filter, Classes))
				{
					Found.Add(Entry.Key, OutAssetData.Num());
					OutAssetData.Add(Entry.Value);
				}
			}
			if (Filter.bIncludeOnlyOnDiskAssets)
			{
				return true;
			}
			const FLoadedFilter Loaded(Filter, Classes);
			// The objects that pass the tests, gathered first with their place in the object table,
			// in which order they are listed (a walk over every object finds them so).
			TArray<FListedObject> Listed;
			const auto AddListed = [&Listed](UObject* Object) { Listed.Add(FListedObject{Object->GetUniqueID(), Object}); };
			const auto AddLoaded = [&](UObject* Object) {
				// The class is tested first: it reads the object alone, where the listing and the
				// path read its outer and package too (a query by class passes over most objects).
				if (Loaded.MayMatchClass(*Object) && IsListedAsset(*Object) && Loaded.MayMatchPath(*Object))
				{
					AddListed(Object);
				}
			};
			// Assets live directly in their package or are saved in it from another outer, so a
			// query by one package name looks there instead of at every object (a list of rows
			// asks once per row).
			const bool bOnePackage = Filter.PackageNames.Num() == 1;
			if (bOnePackage)
			{
				if (UPackage* Package = FindObject<UPackage>(nullptr, *Filter.PackageNames[0].ToString()))
				{
					TArray<UObject*> Saved;
					GetObjectsWithPackage(Package, Saved, false);
					for (UObject* Object : Saved)
					{
						AddLoaded(Object);
					}
				}
			}
			else if (!Filter.PackagePaths.IsEmpty())
			{
				// The packages in the wanted folders (or under them), from the object table's lists
				// of packages by folder, and every object saved in each: the objects of no other
				// package are read. Their package's path matches, so only the class is tested.
				TArray<UPackage*> Packages;
				for (const FString& Wanted : Loaded.WantedPaths)
				{
					GetPackagesInPath(Wanted, Filter.bRecursivePaths, Packages);
				}
				if (Loaded.WantedPaths.Num() > 1)
				{
					// Wanted paths may overlap ("/Game" and "/Game/A" when recursive).
					TSet<UPackage*> Unique;
					Packages.RemoveAll([&Unique](UPackage* Package) {
						bool bSeen = false;
						Unique.Add(Package, &bSeen);
						return bSeen;
					});
				}
				TArray<UObject*> Saved;
				for (UPackage* Package : Packages)
				{
					Saved.Reset();
					GetObjectsWithPackage(Package, Saved, false);
					for (UObject* Object : Saved)
					{
						if (Loaded.MayMatchClass(*Object) && IsListedAsset(*Object))
						{
							AddListed(Object);
						}
					}
				}
			}
			else if (!Classes.IsEmpty())
			{
				// The objects of the named classes, each class's from the object table, which
				// tells an object's class without reading the object.
				TArray<const UClass*> Named;
				ForEachObjectOfClass(UClass::StaticClass(), [&](UObject* Class) {
					if (Loaded.MatchesClass(*static_cast<const UClass*>(Class)))
					{
						Named.Add(static_cast<const UClass*>(Class));
					}
				}, true, RF_NoFlags);
				for (const UClass* Class : Named)
				{
					ForEachObjectOfClass(Class, AddLoaded, false, RF_ClassDefaultObject, LiveOnly);
				}
			}
			else
			{
				for (TObjectIterator<UObject> It; It; ++It)
				{
					AddLoaded(*It);
				}
			}
			// One package's objects stay in the order the package lists them.
			if (!bOnePackage && !Algo::IsSorted(Listed, [](const FListedObject& A, const FListedObject& B) { return A.Index < B.Index; }))
			{
				Listed.Sort([](const FListedObject& A, const FListedObject& B) { return A.Index < B.Index; });
			}
			OutAssetData.Reserve(OutAssetData.Num() + Listed.Num());
			Found.Reserve(Found.Num() + Listed.Num());
			FLoadedAssetCache Cache;
			for (const FListedObject& Object : Listed)
			{
				FAssetData& Data = OutAssetData.AddDefaulted_GetRef();
				FillLoadedAssetData(Data, *Object.Object, Cache);
				// The class and the path passed MayMatchClass and MayMatchPath (or came from a
				// package in the path), which test them as Matches does.
				if (!MatchesNames(Data, Filter))
				{
					OutAssetData.Pop(false);
				}
				else if (const int32* Place = Found.Find(Data.ObjectPath))
				{
					OutAssetData[*Place] = MoveTemp(Data);
					OutAssetData.Pop(false);
				}
				else
				{
					Found.Add(Data.ObjectPath, OutAssetData.Num() - 1);
				}
			}
			return true;
		}

		FAssetData GetAssetByObjectPath(FName ObjectPath, bool bIncludeOnlyOnDiskAssets) const override
		{
			if (!bIncludeOnlyOnDiskAssets)
			{
				UObject* Object = StaticFindObject(nullptr, nullptr, *ObjectPath.ToString());
				if (Object && IsListedAsset(*Object))
				{
					return FAssetData(Object);
				}
			}
			const FAssetData* Data = OnDisk.Find(ObjectPath);
			return Data ? *Data : FAssetData();
		}

		bool GetDependencies(const FAssetIdentifier& AssetIdentifier, TArray<FAssetDependency>& OutDependencies, EDependencyCategory Category) const override
		{
			(void)Category;
			const TArray<TPair<FName, bool>>* Edges = Dependencies.Find(AssetIdentifier.PackageName);
			if (!Edges)
			{
				return false;
			}
			for (const TPair<FName, bool>& Edge : *Edges)
			{
				FAssetDependency Dependency;
				Dependency.AssetId = FAssetIdentifier(Edge.Key);
				Dependency.Properties = Edge.Value ? EDependencyProperty::Hard : EDependencyProperty::Hard | EDependencyProperty::Game;
				OutDependencies.Add(Dependency);
			}
			// Soft references: used in game unless editor-only, but not loaded with the package.
			if (const TArray<TPair<FName, bool>>* SoftEdges = SoftDependencies.Find(AssetIdentifier.PackageName))
			{
				for (const TPair<FName, bool>& Edge : *SoftEdges)
				{
					FAssetDependency Dependency;
					Dependency.AssetId = FAssetIdentifier(Edge.Key);
					Dependency.Properties = Edge.Value ? EDependencyProperty::None : EDependencyProperty::Game;
					OutDependencies.Add(Dependency);
				}
			}
			return true;
		}

		bool GetDependencies(FName PackageName, TArray<FName>& OutDependencies) const override
		{
			const TArray<TPair<FName, bool>>* Edges = Dependencies.Find(PackageName);
			if (!Edges)
			{
				return false;
			}
			for (const TPair<FName, bool>& Edge : *Edges)
			{
				OutDependencies.Add(Edge.Key);
			}
			if (const TArray<TPair<FName, bool>>* SoftEdges = SoftDependencies.Find(PackageName))
			{
				for (const TPair<FName, bool>& Edge : *SoftEdges)
				{
					OutDependencies.Add(Edge.Key);
				}
			}
			return true;
		}

		void AddEditorOnlyDependencyForTesting(FName PackageName, FName DependsOn) override
		{
			Dependencies.FindOrAdd(PackageName).Add(TPair<FName, bool>(DependsOn, true));
		}

		void AssetCreated(UObject* NewAsset) override
		{
			checkf(NewAsset, TEXT("AssetCreated may only be called with an object"));
			InMemoryAssetCreated.Broadcast(NewAsset);
			AssetAdded.Broadcast(FAssetData(NewAsset));
		}

		FInMemoryAssetCreatedEvent& OnInMemoryAssetCreated() override { return InMemoryAssetCreated; }
		FAssetAddedEvent& OnAssetAdded() override { return AssetAdded; }

	private:
		void ReadFile(const FString& File)
		{
			FString PackageName;
			TArray<UE::CoreUObject::PackageFile::FPackageFileObject> Objects;
			TArray<TPair<FName, bool>> Edges;
			TArray<TPair<FName, bool>> SoftEdges;
			FString Error;
			ScannedFiles.Add(File);
			if (!UE::CoreUObject::PackageFile::ReadPackageFileContents(File, PackageName, Objects, Edges, SoftEdges, Error))
			{
				return;
			}
			// Forget what the file held before.
			const FName Package(*PackageName);
			for (auto It = OnDisk.CreateIterator(); It; ++It)
			{
				if (It->Value.PackageName == Package)
				{
					It.RemoveCurrent();
				}
			}
			// The file writes an object whose outer is saved elsewhere with its full path: an external
			// object saved here, or an object inside one (whose outer is then among the file's objects).
			TSet<FString> Paths;
			for (const UE::CoreUObject::PackageFile::FPackageFileObject& Object : Objects)
			{
				Paths.Add(Object.Path);
			}
			for (const UE::CoreUObject::PackageFile::FPackageFileObject& Object : Objects)
			{
				const int32 Separator = Object.Path.FindLastCharByPredicate([](TCHAR Char) { return Char == TEXT('.') || Char == TEXT(':'); });
				const bool bTopLevel = Separator == INDEX_NONE;
				const bool bExternal = Separator > 0 && Object.Path.StartsWith(TEXT("/")) && !Paths.Contains(Object.Path.Left(Separator));
				// An asset whose path or class name is longer than any name cannot be listed by name.
				const int32 ObjectPathLen = bExternal ? Object.Path.Len() : PackageName.Len() + 1 + Object.Path.Len();
				const bool bNameable = ObjectPathLen < NAME_SIZE && ClassNameFromPath(Object.ClassPath).Len() < NAME_SIZE;
				// As in memory: class default objects and archetypes are not assets; an external
				// object is the asset of its package whatever its other flags.
				const bool bAsset = ((Object.Flags & RF_Public) || bExternal) && !(Object.Flags & (RF_ClassDefaultObject | RF_ArchetypeObject | RF_Transient));
				if ((bTopLevel || bExternal) && bNameable && bAsset)
				{
					FAssetData Data = bExternal ? MakeExternalAssetData(PackageName, Object.Path, Object.Path.Mid(Separator + 1), Object.ClassPath)
												: MakeAssetData(PackageName, Object.Path, Object.ClassPath);
					for (const TPair<FName, FString>& Tag : Object.Tags)
					{
						Data.TagsAndValues.Add(Tag.Key, Tag.Value);
					}
					const bool bNew = !OnDisk.Contains(Data.ObjectPath);
					OnDisk.Add(Data.ObjectPath, Data);
					if (bNew)
					{
						AssetAdded.Broadcast(Data);
					}
				}
			}
			TArray<TPair<FName, bool>>& Stored = Dependencies.FindOrAdd(Package);
			Stored.RemoveAll([](const TPair<FName, bool>&) { return true; });
			Stored.Append(Edges);
			SoftDependencies.Add(Package, MoveTemp(SoftEdges));
		}

		TArray<FName> ExpandClasses(const FARFilter& Filter) const
		{
			TArray<FName> Classes;
			for (const FName& Name : Filter.ClassNames)
			{
				const FString Text = Name.ToString();
				UClass* Class = FindFirstClass(*Text);
				Classes.Add(FName(*ClassNameFromPath(Text)));
				if (Filter.bRecursiveClasses && Class)
				{
					TArray<UClass*> Derived;
					GetDerivedClasses(Class, Derived, true);
					for (UClass* Sub : Derived)
					{
						Classes.AddUnique(Sub->GetFName());
					}
				}
			}
			return Classes;
		}

		// The class and package path tests of Matches on a loaded object, made without its asset
		// data (names, paths and tags) and without new names: a query over every object in memory
		// would otherwise pay for both on every asset. Wanted paths are compared as texts, ignoring
		// case, as names compare.
		struct FLoadedFilter
		{
			const TArray<FName>& Classes;
			TArray<FString> WantedPaths;
			bool bRecursive = false;
			mutable FString PackageName;
			// The answer for the class tested last: objects of one class often follow each other.
			mutable const UClass* LastClass = nullptr;
			mutable bool bLastClassMatches = false;

			FLoadedFilter(const FARFilter& Filter, const TArray<FName>& InClasses)
				: Classes(InClasses), bRecursive(Filter.bRecursivePaths)
			{
				WantedPaths.Reserve(Filter.PackagePaths.Num());
				for (const FName& Path : Filter.PackagePaths)
				{
					WantedPaths.Add(Path.ToString());
				}
			}

			bool MayMatchClass(const UObject& Object) const
			{
				if (!Classes.Num())
				{
					return true;
				}
				if (Object.GetClass() != LastClass)
				{
					LastClass = Object.GetClass();
					bLastClassMatches = MatchesClass(*LastClass);
				}
				return bLastClassMatches;
			}

			bool MatchesClass(const UClass& Class) const
			{
				return Classes.Contains(LoadedClassName(Class));
			}

			bool MayMatchPath(const UObject& Object) const
			{
				if (WantedPaths.IsEmpty())
				{
					return true;
				}
				Object.GetPackage()->GetFName().ToString(PackageName);
				int32 Slash = INDEX_NONE;
				const int32 PathLen = PackageName.FindLastChar(TEXT('/'), Slash) ? Slash : PackageName.Len();
				for (const FString& Wanted : WantedPaths)
				{
					const bool bSame = PathLen == Wanted.Len();
					const bool bBelow = bRecursive && PathLen > Wanted.Len() && PackageName[Wanted.Len()] == TEXT('/');
					if ((bSame || bBelow) && FCString::Strnicmp(*PackageName, *Wanted, Wanted.Len()) == 0)
					{
						return true;
					}
				}
				return false;
			}
		};

		// The states a walk over every object passes over.
		static constexpr EInternalObjectFlags LiveOnly = EInternalObjectFlags::Unreachable | EInternalObjectFlags::Garbage;

		// An object to list and its place in the object table.
		struct FListedObject
		{
			int32 Index;
			UObject* Object;
		};

		static bool MatchesNames(const FAssetData& Data, const FARFilter& Filter)
		{
			return (!Filter.PackageNames.Num() || Filter.PackageNames.Contains(Data.PackageName))
				&& (!Filter.ObjectPaths.Num() || Filter.ObjectPaths.Contains(Data.ObjectPath));
		}

		static bool Matches(const FAssetData& Data, const FARFilter& Filter, const TArray<FName>& Classes)
		{
			if (!MatchesNames(Data, Filter))
			{
				return false;
			}
			if (Classes.Num() && !Classes.Contains(Data.AssetClass))
			{
				return false;
			}
			if (Filter.PackagePaths.Num() &&
				!Filter.PackagePaths.ContainsByPredicate([&](const FName& Path) { return PathMatches(Data.PackagePath, Path, Filter.bRecursivePaths); }))
			{
				return false;
			}
			return true;
		}

		TMap<FName, FAssetData> OnDisk;
		TMap<FName, TArray<TPair<FName, bool>>> Dependencies;
		TMap<FName, TArray<TPair<FName, bool>>> SoftDependencies;
		TSet<FString> ScannedFiles;
		FInMemoryAssetCreatedEvent InMemoryAssetCreated;
		FAssetAddedEvent AssetAdded;
	};
}

IAssetRegistry& IAssetRegistry::Get()
{
	static FAssetRegistryImpl Registry;
	return Registry;
}

FAssetData::FAssetData(const UObject* Asset)
{
	if (!Asset)
	{
		return;
	}
	FLoadedAssetCache Cache;
	FillLoadedAssetData(*this, *Asset, Cache);
}

bool FAssetData::IsAssetLoaded() const
{
	return IsValid() && StaticFindObject(nullptr, nullptr, *ObjectPath.ToString()) != nullptr;
}

UObject* FAssetData::GetAsset() const
{
	if (!IsValid())
	{
		return nullptr;
	}
	const FString Path = ObjectPath.ToString();
	// An object in memory is the asset: the load below would find it first (a path in the quoted
	// export form is left to the load, which reads it differently).
	UObject* const Found = StaticFindObject(nullptr, nullptr, *Path);
	if (Found != nullptr && !Path.EndsWith(TEXT("'")))
	{
		return Found;
	}
	// An external object's path goes through its outer's package; it is loaded from its own.
	if (!PackageName.IsNone() && Found == nullptr
		&& !FPackageName::ObjectPathToPackageName(Path).Equals(PackageName.ToString(), ESearchCase::IgnoreCase))
	{
		LoadPackage(nullptr, *PackageName.ToString(), LOAD_Quiet);
	}
	return StaticLoadObject(nullptr, nullptr, *Path, nullptr, LOAD_Quiet);
}

bool FAssetData::GetTagValue(FName Tag, FString& OutValue) const
{
	const FString* Value = TagsAndValues.Find(Tag);
	if (Value)
	{
		OutValue = *Value;
	}
	return Value != nullptr;
}
