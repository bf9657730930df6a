#include "Editor/QuorvelPIENames.h"
#include "Compiler/QuorvelNameUsageLookup.h"
#include "Names/QuorvelTypedNameConversion.h"
#include "Policy/QuorvelNamedAdditions.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelNames.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"

#include "Algo/Sort.h"
#include "Animation/AnimBlueprint.h"
#include "Animation/AnimMontage.h"
#include "Animation/Skeleton.h"
#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Components/ActorComponent.h"
#include "Components/SkeletalMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Logging/CoreLogCategories.h"
#include "Misc/CommandLine.h"
#include "Misc/Guid.h"
#include "Misc/Optional.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Serialization/ArchiveReplaceObjectRef.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectDuplicationResolving.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

namespace
{
	// The only owner of the name map and the copies: one referencer for all of them, made and
	// dropped once per session instead of once per object.
	struct FKeptObjects final : public FGCObject
	{
		TArray<UObject*> Objects;
		void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObjects(Objects); }
		FString GetReferencerName() const override { return TEXT("QuorvelPIENames"); }
	};

	// A runtime copy's alias, as UQuorvelNames::TargetAliasResolver answers it: its source's path
	// text and, when that is a target of the session's map, the registration and target number.
	struct FCopyAlias
	{
		FString Path;
		uint32 MapSerial = 0;
		int32 Target = INDEX_NONE;
	};

	struct FPIENameState
	{
		UQuorvelNameMap* PIENameMap = nullptr;
		FGuid PIEModGuid;
		// The serial of the session's registered map.
		uint32 MapSerial = 0;
		TUniquePtr<FKeptObjects> KeptObjects;
		TMap<UObject*, UObject*> SourceToCopy;
		// Every runtime copy with its alias: one entry tells a copy and matches its names. The
		// copies are kept until End empties this, so no entry outlives its object.
		TMap<const UObject*, FCopyAlias> RuntimeCopies;
		FDelegateHandle WorldEventHandle;
		bool bConversionStopped = false;
		// The runtime names AddBinding made, per original name, for RuntimeNamesGuid: many of a
		// Mod's sockets share a name.
		TMap<FName, FName> RuntimeNames;
		FGuid RuntimeNamesGuid;
	};
	FPIENameState GNames;

	FKeptObjects& Kept()
	{
		if (!GNames.KeptObjects)
		{
			GNames.KeptObjects = MakeUnique<FKeptObjects>();
		}
		return *GNames.KeptObjects;
	}

	void Keep(UObject* Object)
	{
		Kept().Objects.Add(Object);
	}

	// "QV_" + exactly 32 hexadecimal digits (either case); the prefix itself is not checked.
	bool ParseModGuid(const FString& PluginName, FGuid& OutGuid)
	{
		const FString Digits = PluginName.Mid(3);
		if (Digits.Len() != 32)
		{
			return false;
		}
		for (const TCHAR Char : Digits)
		{
			if (!FChar::IsHexDigit(Char))
			{
				return false;
			}
		}
		return FGuid::ParseExact(Digits, EGuidFormats::Digits, OutGuid);
	}

	bool IsCopyable(const UObject* Object)
	{
		return QuorvelSockets::Supports(Object) || Object->IsA<UAnimMontage>() || Object->IsA<UAnimBlueprint>() || Object->IsA<UDataTable>();
	}

	bool HasRenderData(const USkeletalMesh& Mesh)
	{
		Mesh.WaitForPendingInitOrStreaming();
		return Mesh.HasRenderData();
	}

	// The asset's object, found in memory by its package and name (the parts of its object path),
	// else loaded by its object path; null without an object path. bOutInMemory: found directly in
	// its root package under the asset data's names, so its path name is the object path's text,
	// letter case aside.
	UObject* FindOrLoad(const FAssetData& Asset, bool& bOutInMemory)
	{
		bOutInMemory = false;
		if (Asset.ObjectPath.IsNone())
		{
			return nullptr;
		}
		UPackage* Package = FindObjectFast<UPackage>(nullptr, Asset.PackageName);
		if (UObject* Found = Package != nullptr ? StaticFindObjectFast(nullptr, Package, Asset.AssetName) : nullptr)
		{
			bOutInMemory = true;
			return Found;
		}
		return StaticLoadObject(UObject::StaticClass(), nullptr, *Asset.ObjectPath.ToString());
	}

	UObject* FindOrLoad(const FAssetData& Asset)
	{
		bool bInMemory = false;
		return FindOrLoad(Asset, bInMemory);
	}

	// True when FSoftObjectPath's parse of Text keeps it whole as the asset path: nothing to trim,
	// not the quoted export form, not "None", no sub-path, short enough for a name.
	bool ParsesAsWholeAssetPath(const FString& Text)
	{
		const int32 Len = Text.Len();
		if (Len == 0 || Len >= NAME_SIZE || FChar::IsWhitespace(Text[0]) || FChar::IsWhitespace(Text[Len - 1]) || Text[Len - 1] == TEXT('\''))
		{
			return false;
		}
		int32 Dot = INDEX_NONE;
		if (!Text.FindChar(TEXT('.'), Dot))
		{
			return false;
		}
		// No sub-path: no ":" after the first ".".
		const TCHAR* const End = *Text + Len;
		for (const TCHAR* Char = *Text + Dot + 1; Char != End; ++Char)
		{
			if (*Char == TEXT(':'))
			{
				return false;
			}
		}
		return true;
	}

	// The transient packages of copies, "<Root>/__QuorvelPIE/<GUID>" (the GUID's 32 digits): each
	// GUID is written over the previous one's digits in one buffer, so a package costs no text of
	// its own.
	class FCopyPackages
	{
	public:
		explicit FCopyPackages(const FString& Root)
			: Name(Root + QuorvelPIENames::CopyFolder), PrefixLen(Name.Len())
		{
			Name += FGuid().ToString(EGuidFormats::Digits);
		}

		UPackage* Make()
		{
			const FGuid Guid = FGuid::NewGuid();
			const uint32 Words[4] = {Guid.A, Guid.B, Guid.C, Guid.D};
			TCHAR* Digits = Name.GetCharArray().GetData() + PrefixLen;
			for (int32 Word = 0; Word < 4; ++Word)
			{
				for (int32 Nibble = 0; Nibble < 8; ++Nibble)
				{
					Digits[Word * 8 + Nibble] = TEXT("0123456789ABCDEF")[(Words[Word] >> (28 - Nibble * 4)) & 0xF];
				}
			}
			UPackage* Package = CreatePackage(*Name);
			if (Package != nullptr)
			{
				Package->SetFlags(RF_Transient);
			}
			return Package;
		}

	private:
		FString Name;
		int32 PrefixLen;
	};

	// A new package for one copy; the copy keeps its source's name.
	UObject* Duplicate(UObject* Source, const FString& Root)
	{
		UPackage* Package = FCopyPackages(Root).Make();
		return Package != nullptr ? StaticDuplicateObject(Source, Package, Source->GetFName(), EObjectFlags(Source->GetFlags() & RF_Transient)) : nullptr;
	}

	// Duplicate, with the copy's references to sources copied before it pointing at their copies
	// as the duplication walks them. A reference to a copyable object of Collected not copied yet
	// sets bOutPendingReference: the copy needs ReplaceSourceReferences once all are copied.
	UObject* DuplicateRewired(UObject* Source, FCopyPackages& Packages, const TSet<UObject*>& Collected, bool& bOutPendingReference)
	{
		bOutPendingReference = false;
		UPackage* Package = Packages.Make();
		if (Package == nullptr)
		{
			return nullptr;
		}
		const auto Resolve = [&Collected, &bOutPendingReference](UObject* Outside) -> UObject*
		{
			if (UObject* const* Copy = GNames.SourceToCopy.Find(Outside))
			{
				return *Copy;
			}
			bOutPendingReference = bOutPendingReference || (Collected.Contains(Outside) && IsCopyable(Outside));
			return Outside;
		};
		return StaticDuplicateObjectResolving(Source, Package, Source->GetFName(), Resolve, nullptr, EObjectFlags(Source->GetFlags() & RF_Transient));
	}

	// Inside Object and everything nested in it, every reference to a copied source points at its copy.
	void ReplaceSourceReferences(UObject* Object)
	{
		TArray<UObject*> Objects{Object};
		ForEachObjectWithOuter(Object, [&Objects](UObject* Each) { Objects.Add(Each); }, true);
		for (UObject* Each : Objects)
		{
			FArchiveReplaceObjectRef<UObject> Replace(Each, GNames.SourceToCopy);
		}
	}

	// SourcePath: the source's path name when made already, else empty. Target: the number the
	// session's registered map gives that text, when known. The copy's alias is the source's path.
	void AddCopy(UObject* Source, UObject* Copy, FString&& SourcePath = FString(), int32 Target = INDEX_NONE)
	{
		Keep(Copy);
		GNames.SourceToCopy.Add(Source, Copy);
		if (SourcePath.IsEmpty())
		{
			SourcePath = Source->GetPathName();
		}
		const bool bNumbered = Target != INDEX_NONE && GNames.MapSerial != 0;
		GNames.RuntimeCopies.Add(Copy, FCopyAlias{MoveTemp(SourcePath), bNumbered ? GNames.MapSerial : 0, bNumbered ? Target : INDEX_NONE});
	}

	// UQuorvelNames::TargetAliasResolver while a session runs: a copy's alias from its entry.
	bool ResolveCopyAlias(const UObject* Object, FQuorvelTargetAlias& OutAlias)
	{
		const FCopyAlias* Alias = GNames.RuntimeCopies.Find(Object);
		if (Alias == nullptr)
		{
			return false;
		}
		OutAlias = FQuorvelTargetAlias{&Alias->Path, Alias->MapSerial, Alias->Target};
		return true;
	}

	USkeleton* SkeletonOf(UObject* Object, bool& bOutRenderDataMissing)
	{
		bOutRenderDataMissing = false;
		if (USkeletalMesh* Mesh = Cast<USkeletalMesh>(Object))
		{
			if (!HasRenderData(*Mesh))
			{
				bOutRenderDataMissing = true;
				return nullptr;
			}
			return Mesh->GetSkeleton();
		}
		if (const UAnimMontage* Montage = Cast<UAnimMontage>(Object))
		{
			return Montage->GetSkeleton();
		}
		return nullptr;
	}

	// The objects a session copies or names, in the order found, each once.
	struct FCollected
	{
		TArray<UObject*> Objects;
		TSet<UObject*> Seen;
		// Judged as each object is added, while it is at hand.
		bool bAnySkeleton = false;

		// Per object, what the collection found out already, so later passes need not make it
		// again from the object's names: its path name (empty when not made), that text as a name
		// when it is the object's soft path's whole asset path (None when the soft path is made
		// from the object) and whether its package is in the Mod's content root (unset when not
		// judged). Targets: the number the name map's validation gave the path name, when it names
		// the object's bindings.
		TArray<FString> PathNames;
		TArray<FName> AssetPaths;
		TArray<TOptional<bool>> InModRoot;
		TArray<int32> Targets;

		void Reserve(int32 Num)
		{
			Objects.Reserve(Num);
			Seen.Reserve(Num);
			PathNames.Reserve(Num);
			AssetPaths.Reserve(Num);
			InModRoot.Reserve(Num);
			Targets.Reserve(Num);
		}

		void AddOnce(UObject* Object, FString&& PathName = FString(), FName AssetPath = NAME_None, TOptional<bool> bInModRoot = {})
		{
			bool bSeen = false;
			if (Object != nullptr && (Seen.Add(Object, &bSeen), !bSeen))
			{
				Objects.Add(Object);
				PathNames.Add(MoveTemp(PathName));
				AssetPaths.Add(AssetPath);
				InModRoot.Add(bInModRoot);
				Targets.Add(INDEX_NONE);
				bAnySkeleton = bAnySkeleton || Object->IsA<USkeleton>();
			}
		}
	};

	// The asset registry's rule for an object in memory: an object saved in an external package of
	// its own is listed unless it is a class default object, an archetype, transient, garbage or
	// in a transient package; any other object when it reports itself an asset.
	bool IsListedAsset(const UObject& Object)
	{
		const UPackage* External = Object.GetExternalPackage();
		if (External == nullptr)
		{
			return Object.IsAsset();
		}
		return !Object.HasAnyFlags(EObjectFlags(RF_ClassDefaultObject | RF_ArchetypeObject | RF_Transient)) && !Object.IsGarbage() && !External->HasAnyFlags(RF_Transient);
	}

	// An asset found in memory directly in its package: its path name is its object path, the name
	// of which is its soft path unless the soft path's parse would read the text otherwise (made
	// here, while the text is at hand). A root without a "." begins the path name exactly when it
	// begins the package's name.
	void AddFoundInMemory(FCollected& Collected, UObject* Object, const FString& ModRoot, bool bRootWithoutDot)
	{
		FString PathName = Object->GetPathName();
		const FName AssetPath = ParsesAsWholeAssetPath(PathName) ? FName(PathName.Len(), *PathName) : NAME_None;
		TOptional<bool> bInModRoot;
		if (bRootWithoutDot)
		{
			bInModRoot = PathName.StartsWith(ModRoot, ESearchCase::IgnoreCase);
		}
		Collected.AddOnce(Object, MoveTemp(PathName), AssetPath, bInModRoot);
	}

	// The Mod's assets, each once, in the order the asset registry lists its root's assets (its
	// query by path, recursive, objects in memory included): the assets on disk in the registry's
	// order, each taking its object in memory or loaded, then the assets only in memory in the
	// object table's order. The registry is asked for the assets on disk alone: the ones in memory
	// are read from the object table's packages under the root and kept as found, with no asset
	// data made and no look-up by name again.
	void CollectModAssets(const FString& PluginName, const FString& ModRoot, FCollected& Collected)
	{
		const FString RootPath = TEXT("/") + PluginName;
		// Taken before any asset on disk is loaded, as the registry's one query was.
		TArray<UObject*> InMemory;
		{
			TArray<UPackage*> Packages;
			GetPackagesInPath(RootPath, true, Packages);
			TArray<UObject*> Saved;
			for (const UPackage* Package : Packages)
			{
				Saved.Reset();
				GetObjectsWithPackage(Package, Saved, false);
				for (UObject* Object : Saved)
				{
					if (IsListedAsset(*Object))
					{
						InMemory.Add(Object);
					}
				}
			}
			const auto TableOrder = [](const UObject* A, const UObject* B) { return A->GetUniqueID() < B->GetUniqueID(); };
			if (!Algo::IsSorted(InMemory, TableOrder))
			{
				Algo::Sort(InMemory, TableOrder);
			}
		}
		TArray<FAssetData> OnDisk;
		IAssetRegistry::Get().GetAssetsByPath(FName(*RootPath), OnDisk, true, true);
		Collected.Reserve(OnDisk.Num() + InMemory.Num());
		int32 Dot = INDEX_NONE;
		const bool bRootWithoutDot = !ModRoot.FindChar(TEXT('.'), Dot);
		for (const FAssetData& Asset : OnDisk)
		{
			bool bInMemory = false;
			UObject* Object = FindOrLoad(Asset, bInMemory);
			if (bInMemory)
			{
				AddFoundInMemory(Collected, Object, ModRoot, bRootWithoutDot);
			}
			else
			{
				Collected.AddOnce(Object);
			}
		}
		// An asset already taken for its entry on disk is passed over; an object saved in an
		// external package is not directly in a package and has no object path of that form.
		for (UObject* Object : InMemory)
		{
			if (Object->GetExternalPackage() == nullptr)
			{
				AddFoundInMemory(Collected, Object, ModRoot, bRootWithoutDot);
			}
			else
			{
				Collected.AddOnce(Object);
			}
		}
	}

	// The SDK packages the Mod overrides. The project file is outside input: an entry that is not
	// a plain long package name never reaches the asset registry.
	bool CollectOverrides(const FJsonObject& Project, const UQuorvelContract& Contract, const FString& ModRoot, FCollected& Collected, FString& OutError)
	{
		const TArray<TSharedPtr<FJsonValue>>* Overrides = nullptr;
		if (Project.GetFieldType(TEXT("overridePackages")) != EJson::Array || !Project.TryGetArrayField(TEXT("overridePackages"), Overrides))
		{
			return true;
		}
		for (const TSharedPtr<FJsonValue>& Value : *Overrides)
		{
			FString Package;
			if (!Value.IsValid() || Value->Type != EJson::String || !Value->TryGetString(Package) || !FPackageName::IsValidLongPackageName(Package))
			{
				UE_LOG(LogQuorvel, Warning, TEXT("Mod PIE skipped an override entry that is not a package name: %s"), *Package);
				continue;
			}
			TArray<FAssetData> Assets;
			IAssetRegistry::Get().GetAssetsByPackageName(FName(*Package), Assets);
			for (const FAssetData& Asset : Assets)
			{
				UObject* Object = FindOrLoad(Asset);
				if (Object == nullptr)
				{
					continue;
				}
				if (!QuorvelAssetPolicy::ValidateNamedAdditions(Object, Contract, OutError))
				{
					return false;
				}
				Collected.AddOnce(Object);
				UQuorvelSkeletonSlotPatch* SlotPatch = nullptr;
				UQuorvelSocketPatch* SocketPatch = nullptr;
				bool bOnlyNamed = false;
				if (!QuorvelAssetPolicy::BuildNamedPatches(Object, Contract, ModRoot, SlotPatch, SocketPatch, bOnlyNamed, OutError))
				{
					return false;
				}
				if (SocketPatch != nullptr)
				{
					for (const FQuorvelSocketDefinition& Socket : SocketPatch->AddedSockets)
					{
						QuorvelPIENames::AddBinding(GNames.PIENameMap, Object, EQuorvelNameKind::Socket, Socket.SocketName);
					}
				}
				if (SlotPatch != nullptr)
				{
					for (const FName& Group : SlotPatch->AddedGroups)
					{
						QuorvelPIENames::AddBinding(GNames.PIENameMap, Object, EQuorvelNameKind::AnimationSlotGroup, Group);
					}
					for (const FQuorvelSkeletonSlotAddition& Slot : SlotPatch->AddedSlots)
					{
						QuorvelPIENames::AddBinding(GNames.PIENameMap, Object, EQuorvelNameKind::AnimationSlot, Slot.SlotName);
					}
				}
			}
		}
		return true;
	}

	FName RuntimeNameOf(const FName& Name, const FGuid& ModGuid);

	// QuorvelPIENames::AddBinding on a target path made already.
	void AddBindingAt(UQuorvelNameMap* NameMap, const FSoftObjectPath& Target, EQuorvelNameKind Kind, const FName& Name)
	{
		FQuorvelNameBinding& Binding = NameMap->Bindings.AddDefaulted_GetRef();
		Binding.Target = Target;
		Binding.Kind = Kind;
		Binding.OriginalName = Name;
		Binding.RuntimeName = RuntimeNameOf(Name, NameMap->ModGuid);
	}

	bool InModRoot(const UObject& Object, const FString& ModRoot, FString& PackageName)
	{
		Object.GetOutermost()->GetFName().ToString(PackageName);
		return PackageName.StartsWith(ModRoot, ESearchCase::IgnoreCase);
	}

	// The names the Mod's own sockets, slot groups and slots carry (the engine's defaults excepted).
	// An object whose bindings target the path made from its path name gets the index of its first
	// binding in OutFirstBindings (else INDEX_NONE), and each such binding that path name in
	// OutKnownTexts (one entry per binding of the map, null for the others).
	void BindModOwnedNames(const FCollected& Collected, const FString& ModRoot, TArray<int32>& OutFirstBindings, TArray<const FString*>& OutKnownTexts)
	{
		OutFirstBindings.Init(INDEX_NONE, Collected.Objects.Num());
		if (GNames.PIENameMap != nullptr)
		{
			// Room for one name per object, the common case, so the bindings are not moved as they grow.
			GNames.PIENameMap->Bindings.Reserve(GNames.PIENameMap->Bindings.Num() + Collected.Objects.Num());
			OutKnownTexts.Init(nullptr, GNames.PIENameMap->Bindings.Num());
			OutKnownTexts.Reserve(GNames.PIENameMap->Bindings.Num() + Collected.Objects.Num());
		}
		FString PackageName;
		// Reused from object to object.
		TArray<FName> SocketNames;
		for (int32 Index = 0; Index < Collected.Objects.Num(); ++Index)
		{
			UObject* Object = Collected.Objects[Index];
			if (const TOptional<bool>& bKnown = Collected.InModRoot[Index]; bKnown.IsSet() ? !bKnown.GetValue() : !InModRoot(*Object, ModRoot, PackageName))
			{
				continue;
			}
			// The target's path, made once for all its names and only when it gets one.
			const FName AssetPath = Collected.AssetPaths[Index];
			FSoftObjectPath Target;
			const FString* KnownText = AssetPath.IsNone() ? nullptr : &Collected.PathNames[Index];
			const auto Bind = [Object, AssetPath, &Target, KnownText, &FirstBinding = OutFirstBindings[Index], &OutKnownTexts](EQuorvelNameKind Kind, const FName& Name)
			{
				if (GNames.PIENameMap == nullptr || Name.IsNone())
				{
					return;
				}
				if (Target.IsNull())
				{
					Target = AssetPath.IsNone() ? FSoftObjectPath(Object) : FSoftObjectPath(AssetPath, FString());
				}
				if (KnownText != nullptr)
				{
					FirstBinding = FirstBinding == INDEX_NONE ? GNames.PIENameMap->Bindings.Num() : FirstBinding;
					OutKnownTexts.Add(KnownText);
				}
				else
				{
					OutKnownTexts.Add(nullptr);
				}
				AddBindingAt(GNames.PIENameMap, Target, Kind, Name);
			};
			if (QuorvelSockets::Supports(Object))
			{
				QuorvelSockets::ReadNames(Object, SocketNames);
				for (const FName& Socket : SocketNames)
				{
					Bind(EQuorvelNameKind::Socket, Socket);
				}
			}
			if (const USkeleton* Skeleton = Cast<USkeleton>(Object))
			{
				for (const FAnimSlotGroup& Group : Skeleton->GetSlotGroups())
				{
					if (Group.GroupName != FAnimSlotGroup::DefaultGroupName)
					{
						Bind(EQuorvelNameKind::AnimationSlotGroup, Group.GroupName);
					}
					for (const FName& Slot : Group.SlotNames)
					{
						if (Slot != FAnimSlotGroup::DefaultSlotName)
						{
							Bind(EQuorvelNameKind::AnimationSlot, Slot);
						}
					}
				}
			}
		}
	}

	// GetModRuntimeName, asked once per name and Mod. An invalid GUID is not kept: each call
	// reports it.
	FName RuntimeNameOf(const FName& Name, const FGuid& ModGuid)
	{
		if (!ModGuid.IsValid())
		{
			return UQuorvelNames::GetModRuntimeName(Name, ModGuid);
		}
		if (GNames.RuntimeNamesGuid != ModGuid)
		{
			GNames.RuntimeNames.Reset();
			GNames.RuntimeNamesGuid = ModGuid;
		}
		if (const FName* Known = GNames.RuntimeNames.Find(Name))
		{
			return *Known;
		}
		const FName Runtime = UQuorvelNames::GetModRuntimeName(Name, ModGuid);
		GNames.RuntimeNames.Add(Name, Runtime);
		return Runtime;
	}

	bool Fail()
	{
		QuorvelPIENames::End();
		return false;
	}
}

// The steps of Begin, in the order it takes them.
namespace QuorvelPIENames
{
	namespace
	{
		// Binds the Mod's own names, validates the map and registers it. The validation reads the path
		// names collected for the targets instead of making each target's text again, and the
		// registration takes the targets it numbered.
		bool RegisterModNames(FCollected& Collected, const FString& ModRoot, FString& OutError)
		{
			TArray<int32> FirstBindings;
			TArray<const FString*> KnownTexts;
			BindModOwnedNames(Collected, ModRoot, FirstBindings, KnownTexts);
			FQuorvelValidatedNameMap Validated;
			if (!UQuorvelNames::ValidateMap(GNames.PIENameMap, GNames.PIEModGuid, OutError, Validated, KnownTexts))
			{
				return false;
			}
			// Each copy's alias carries its target's number, so converting its names matches no text.
			for (int32 Index = 0; Index < FirstBindings.Num(); ++Index)
			{
				if (FirstBindings[Index] != INDEX_NONE)
				{
					Collected.Targets[Index] = Validated.BindingTargets[FirstBindings[Index]];
				}
			}
			GNames.MapSerial = UQuorvelNames::RegisterMap(GNames.PIENameMap, MoveTemp(Validated));
			return true;
		}

		// The meshes in memory on a collected skeleton; without one no object in memory is walked.
		void CollectMeshesOfSkeletons(FCollected& Collected)
		{
			if (!Collected.bAnySkeleton)
			{
				return;
			}
			for (TObjectIterator<USkeletalMesh> It; It; ++It)
			{
				if (It->GetSkeleton() != nullptr && Collected.Seen.Contains(It->GetSkeleton()))
				{
					Collected.AddOnce(*It);
				}
			}
		}

		// What copying the collected objects leaves for the later passes.
		struct FCopiesMade
		{
			// Copies that refer to a source copied after them: only these are walked again.
			TSet<UObject*> RewireLater;
			// The Animation Blueprints copied, in order, with their sources; no late copy is one.
			TArray<TPair<UAnimBlueprint*, UAnimBlueprint*>> AnimBlueprints;
		};

		// One copy per copyable collected object, in the order collected.
		bool CopyCollected(FCollected& Collected, const FString& PluginName, FCopiesMade& OutCopies, FString& OutError)
		{
			Kept().Objects.Reserve(Kept().Objects.Num() + Collected.Objects.Num());
			// At most one copy per collected object: the tables of copies are not rehashed while they fill.
			GNames.SourceToCopy.Reserve(GNames.SourceToCopy.Num() + Collected.Objects.Num());
			GNames.RuntimeCopies.Reserve(GNames.RuntimeCopies.Num() + Collected.Objects.Num());
			FCopyPackages Packages(TEXT("/") + PluginName);
			for (int32 Index = 0; Index < Collected.Objects.Num(); ++Index)
			{
				UObject* Source = Collected.Objects[Index];
				if (!IsCopyable(Source))
				{
					continue;
				}
				const USkeletalMesh* Mesh = Cast<USkeletalMesh>(Source);
				if (Mesh != nullptr && !HasRenderData(*Mesh))
				{
					OutError = NoRenderData + Source->GetPathName();
					return false;
				}
				bool bPendingReference = false;
				UObject* Copy = DuplicateRewired(Source, Packages, Collected.Seen, bPendingReference);
				if (Copy == nullptr)
				{
					OutError = CopyFailed + Source->GetPathName();
					return false;
				}
				if (bPendingReference)
				{
					OutCopies.RewireLater.Add(Copy);
				}
				if (UAnimBlueprint* AnimBlueprint = Cast<UAnimBlueprint>(Source))
				{
					OutCopies.AnimBlueprints.Emplace(AnimBlueprint, Cast<UAnimBlueprint>(Copy));
				}
				AddCopy(Source, Copy, MoveTemp(Collected.PathNames[Index]), Collected.Targets[Index]);
				// While the copy is fresh. Its names match under its alias; a skeleton it still shares
				// with its source until rewired below matches under the same text as that skeleton's copy.
				QuorvelNameMetadata::AdaptSocketNames(Copy, GNames.PIENameMap);
			}
			return true;
		}

		// Rewires the copies that still refer to sources and converts their typed names. The copies
		// share the Mod's visible name usage assets and their classes' typed members; nothing here
		// compiles or collects.
		bool ConvertCopies(int32 FirstCopy, const TSet<UObject*>& RewireLater, FString& OutError)
		{
			const QuorvelNameMetadata::FTypedMemberScope TypedMembers;
			// The copies as made so far, in order (kept after the name map): converting them may add
			// late copies, kept after these.
			const int32 CopiesMade = Kept().Objects.Num();
			for (int32 Index = FirstCopy; Index < CopiesMade; ++Index)
			{
				UObject* Copy = Kept().Objects[Index];
				if (!RewireLater.IsEmpty() && RewireLater.Contains(Copy))
				{
					ReplaceSourceReferences(Copy);
				}
				if (!QuorvelNameMetadata::AdaptTypedNames(Copy, GNames.PIEModGuid, OutError))
				{
					return false;
				}
			}
			return true;
		}

		// Compiles each Animation Blueprint copy and records its class as the copy of its source's.
		bool CompileAnimBlueprintCopies(const TArray<TPair<UAnimBlueprint*, UAnimBlueprint*>>& AnimBlueprints, FString& OutError)
		{
			TArray<TPair<UClass*, UClass*>> CopiedClasses;
			for (const TPair<UAnimBlueprint*, UAnimBlueprint*>& Pair : AnimBlueprints)
			{
				UAnimBlueprint* Copy = Pair.Value;
				if (Copy == nullptr)
				{
					continue;
				}
				FKismetEditorUtilities::CompileBlueprint(Copy, EBlueprintCompileOptions::SkipGarbageCollection);
				if (Copy->Status == BS_Error)
				{
					OutError = AnimBlueprintFailed + UQuorvelNames::TargetPath(Copy);
					return false;
				}
				const UAnimBlueprint* Source = Pair.Key;
				if (Source->GeneratedClass != nullptr && Copy->GeneratedClass != nullptr)
				{
					CopiedClasses.Emplace(Source->GeneratedClass, Copy->GeneratedClass);
				}
			}
			for (const TPair<UClass*, UClass*>& Pair : CopiedClasses)
			{
				AddCopy(Pair.Key, Pair.Value);
			}
			return true;
		}

		void BindPlayHooks()
		{
			UQuorvelNames::RuntimeObjectResolver.BindStatic(&FindOrCreateRuntimeCopy);
			FEditorHookSlots::PlayObjectHook.BindStatic(&ConvertObjectAndOwner);
			FEditorHookSlots::PlayObjectResolver.BindStatic(&FindOrCreateRuntimeCopy);
			GNames.WorldEventHandle = FWorldDelegates::OnPostWorldInitialization.AddStatic(&ConvertPlayWorld);
		}
	}
}

bool QuorvelPIENames::Begin(const FString& PluginName, FString& OutError)
{
	End();
	if (!ParseModGuid(PluginName, GNames.PIEModGuid))
	{
		GNames.PIEModGuid = FGuid();
		OutError = NoModIdentity;
		return false;
	}
	const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	if (Contract == nullptr)
	{
		// The preflight shows this text: a refusal never comes without one.
		OutError = QuorvelSDKOffline::OfflineWorldMissing;
		return Fail();
	}
	GNames.PIENameMap = NewObject<UQuorvelNameMap>(GetTransientPackage());
	Keep(GNames.PIENameMap);
	GNames.PIENameMap->ModGuid = GNames.PIEModGuid;

	FString ProjectFile;
	FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ProjectFile);
	TSharedPtr<FJsonObject> Project;
	if (!QuorvelFiles::ReadJson(ProjectFile, MaxProjectBytes, Project, OutError))
	{
		return Fail();
	}

	const FString ModRoot = TEXT("/") + PluginName + TEXT("/");
	FCollected Collected;
	CollectModAssets(PluginName, ModRoot, Collected);
	if (!CollectOverrides(*Project, *Contract, ModRoot, Collected, OutError) || !RegisterModNames(Collected, ModRoot, OutError))
	{
		return Fail();
	}
	// The copies' aliases are their entries, from the first copy on.
	UQuorvelNames::TargetAliasResolver.BindStatic(&ResolveCopyAlias);
	CollectMeshesOfSkeletons(Collected);

	// Only the copies are kept from here on.
	const int32 FirstCopy = Kept().Objects.Num();
	FCopiesMade Copies;
	if (!CopyCollected(Collected, PluginName, Copies, OutError) || !ConvertCopies(FirstCopy, Copies.RewireLater, OutError)
		|| !CompileAnimBlueprintCopies(Copies.AnimBlueprints, OutError))
	{
		return Fail();
	}
	BindPlayHooks();
	return true;
}

void QuorvelPIENames::AddBinding(UQuorvelNameMap* NameMap, UObject* Target, EQuorvelNameKind Kind, const FName& Name)
{
	if (NameMap == nullptr || Name.IsNone())
	{
		return;
	}
	AddBindingAt(NameMap, FSoftObjectPath(Target), Kind, Name);
}

UObject* QuorvelPIENames::FindOrCreateRuntimeCopy(UObject* Object)
{
	if (GNames.bConversionStopped)
	{
		return nullptr;
	}
	if (UObject* const* Copy = GNames.SourceToCopy.Find(Object))
	{
		return *Copy;
	}
	if (Object == nullptr || GNames.PIENameMap == nullptr || GNames.RuntimeCopies.Contains(Object))
	{
		return Object;
	}
	bool bRenderDataMissing = false;
	USkeleton* Skeleton = SkeletonOf(Object, bRenderDataMissing);
	if (bRenderDataMissing)
	{
		StopConversion(NoRenderData + Object->GetPathName());
		return nullptr;
	}
	if (!Object->IsA<UDataTable>() && (Skeleton == nullptr || !GNames.SourceToCopy.Contains(Skeleton)))
	{
		return Object;
	}
	const FString LateRoot = TEXT("/QV_") + GNames.PIEModGuid.ToString(EGuidFormats::Digits).ToLower();
	UObject* Copy = Duplicate(Object, LateRoot);
	if (Copy == nullptr)
	{
		StopConversion(LateCopyFailed + Object->GetPathName());
		return nullptr;
	}
	AddCopy(Object, Copy);
	ReplaceSourceReferences(Copy);
	QuorvelNameMetadata::AdaptSocketNames(Copy, GNames.PIENameMap);
	FString Message;
	if (!QuorvelNameMetadata::AdaptTypedNames(Copy, GNames.PIEModGuid, Message))
	{
		GNames.SourceToCopy.Remove(Object);
		StopConversion(Message);
		return nullptr;
	}
	return Copy;
}

void QuorvelPIENames::ConvertObject(UObject* Object)
{
	if (Object == nullptr || GNames.PIENameMap == nullptr || GNames.bConversionStopped)
	{
		return;
	}
	// The object and everything nested in it ask for the same usage assets.
	const QuorvelNameMetadata::FUsageLookupScope UsageLookups;
	if (const USkeletalMeshComponent* Component = Cast<USkeletalMeshComponent>(Object))
	{
		FindOrCreateRuntimeCopy(Component->GetSkeletalMeshAsset());
	}
	ReplaceSourceReferences(Object);
	FString Message;
	if (!QuorvelNameMetadata::AdaptTypedNames(Object, GNames.PIEModGuid, Message))
	{
		StopConversion(Message);
		return;
	}
	TArray<UObject*> Nested;
	GetObjectsWithOuter(Object, Nested, true);
	for (UObject* Each : Nested)
	{
		if (!QuorvelNameMetadata::AdaptTypedNames(Each, GNames.PIEModGuid, Message))
		{
			StopConversion(Message);
			return;
		}
	}
}

void QuorvelPIENames::ConvertObjectAndOwner(UObject* Object)
{
	if (const UActorComponent* Component = Cast<UActorComponent>(Object))
	{
		if (AActor* Owner = Component->GetOwner())
		{
			ConvertObject(Owner);
		}
	}
	ConvertObject(Object);
}

void QuorvelPIENames::ConvertPlayWorld(UWorld* World)
{
	if (World != nullptr && World->WorldType == EWorldType::PIE)
	{
		ConvertObject(World);
	}
}

void QuorvelPIENames::StopConversion(const FString& Message)
{
	if (GNames.bConversionStopped)
	{
		return;
	}
	GNames.bConversionStopped = true;
	UE_LOG(LogEngine, Error, TEXT("Mod PIE conversion stopped: %s"), *Message);
	if (GEditor != nullptr && GEditor->PlayWorld != nullptr)
	{
		GEditor->RequestEndPlayMap();
	}
}

void QuorvelPIENames::End()
{
	if (GNames.WorldEventHandle.IsValid())
	{
		FWorldDelegates::OnPostWorldInitialization.Remove(GNames.WorldEventHandle);
		GNames.WorldEventHandle.Reset();
	}
	FEditorHookSlots::PlayObjectHook.Unbind();
	FEditorHookSlots::PlayObjectResolver.Unbind();
	UQuorvelNames::RuntimeObjectResolver.Unbind();
	UQuorvelNames::TargetAliasResolver.Unbind();
	if (GNames.PIEModGuid.IsValid())
	{
		UQuorvelNames::UnregisterMap(GNames.PIEModGuid);
	}
	GNames.SourceToCopy.Empty();
	GNames.RuntimeCopies.Empty();
	GNames.KeptObjects.Reset();
	GNames.RuntimeNames.Empty();
	GNames.RuntimeNamesGuid = FGuid();
	GNames.PIENameMap = nullptr;
	GNames.PIEModGuid = FGuid();
	GNames.MapSerial = 0;
	GNames.bConversionStopped = false;
}

UQuorvelNameMap* QuorvelPIENames::GetNameMap()
{
	return GNames.PIENameMap;
}

bool QuorvelPIENames::IsConversionStopped()
{
	return GNames.bConversionStopped;
}
