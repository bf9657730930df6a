/*
 * Turns the socket, slot and slot group names a Mod adds into runtime names derived from its GUID
 * and records the pairs in a name map asset. BakeModNames loads the listed packages into one
 * FBakeObjects, fills the map through FNameBindings, converts typed names, compiles Blueprints,
 * saves the packages and last rewrites the two catalog files. The map has to be validated and
 * registered before Blueprints compile, and function patches read their defaults from the classes
 * that compile produced. The steps share the object list, the name map and the class alias
 * registry.
 */
#include "Editor/Commandlets/QuorvelNameBaking.h"

#include "Compiler/Catalog/QuorvelCatalogFiles.h"
#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"
#include "Compiler/QuorvelNameUsageLookup.h"
#include "Names/QuorvelTypedNameConversion.h"

#include "QuorvelDataTablePatch.h"
#include "QuorvelFiles.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"

#include "Animation/Skeleton.h"
#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Curves/CurveVector.h"
#include "Dom/JsonValue.h"
#include "Engine/Blueprint.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// The objects a bake works on, in the order they were found, each once; walked by index, so
	// that targets appended during the walk are walked too.
	class FBakeObjects
	{
	public:
		void Add(UObject* Object)
		{
			// CollectObjects passes the result of LoadObject straight in, so an asset that fails
			// to load is dropped here without an error.
			if (Object != nullptr && !Seen.Contains(Object))
			{
				Seen.Add(Object);
				Items.Add(Object);
			}
		}
		// An Add during a walk can reallocate this array, so a range-for or a reference held into
		// it would not survive; CollectBindings copies the pointer out by index instead.
		TArray<UObject*> Items;

	private:
		TSet<UObject*> Seen;
	};

	// The implementation registry lives only while a bake runs, whatever the outcome.
	struct FImplementationRegistryScope
	{
		// Cleared on entry too, so that aliases registered before this bake cannot take part in
		// it.
		FImplementationRegistryScope() { QuorvelNameMetadata::ClassAliases().Empty(); }
		~FImplementationRegistryScope() { QuorvelNameMetadata::ClassAliases().Empty(); }
	};

	// ModRoot carries a slash on both ends, so the prefix test respects whole names: with /ModA/
	// the package /moda/Props/Box belongs, but /ModAB/Props/Box does not.
	bool BelongsToMod(const UObject& Object, const FString& ModRoot)
	{
		return Object.GetOutermost()->GetName().StartsWith(ModRoot, ESearchCase::IgnoreCase);
	}

	// Appends to OutValues without clearing it; an invalid element becomes an empty string instead
	// of being skipped. BakeModNames ignores the result, so a missing field counts as an empty
	// list.
	bool ReadStringArray(const FJsonObject& Object, const TCHAR* Field, TArray<FString>& OutValues)
	{
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (!Object.TryGetArrayField(Field, Values))
		{
			return false;
		}
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			OutValues.Add(Value.IsValid() ? Value->AsString() : FString());
		}
		return true;
	}

	void CollectObjects(const TArray<FString>& Packages, FBakeObjects& OutObjects)
	{
		IAssetRegistry& Registry = IAssetRegistry::Get();
		// The search is synchronous, so the queries below work on a finished scan and not on what
		// a background scan has found so far.
		Registry.SearchAllAssets(true);
		for (const FString& Package : Packages)
		{
			// The lists are files a person can edit: a text that cannot be a name names no package.
			if (!QuorvelFiles::IsEngineName(Package))
			{
				continue;
			}
			TArray<FAssetData> Assets;
			Registry.GetAssetsByPackageName(FName(*Package), Assets, false);
			for (const FAssetData& Asset : Assets)
			{
				if (Asset.ObjectPath.IsNone())
				{
					continue;
				}
				const FString Path = Asset.ObjectPath.ToString();
				UObject* Object = FindObject<UObject>(nullptr, *Path);
				OutObjects.Add(Object != nullptr ? Object : LoadObject<UObject>(nullptr, *Path));
			}
		}
	}

	// Registers one alias for a patch's implementation class with the names of all its functions,
	// and one for each distinct executor class with just the functions it runs. If A_Impl replaces
	// A through executor X, and B_Impl replaces B with no executor, the implementation class gets
	// both pairs and X gets only A_Impl to A.
	void RegisterImplementations(const TArray<UObject*>& Objects)
	{
		for (UObject* Object : Objects)
		{
			const UQuorvelFunctionPatch* Patch = Cast<UQuorvelFunctionPatch>(Object);
			if (Patch == nullptr)
			{
				continue;
			}
			const FString Target = Patch->TargetClass.ToString();
			TMap<FName, FName> Names;
			TArray<FString> Executors;
			for (const FQuorvelFunctionReplacement& Function : Patch->Functions)
			{
				Names.Add(Function.ImplementationName, Function.FunctionName);
				const FString Executor = Function.ExecutorClass.ToString();
				// Contains compares strings ignoring case, as the Equals below does, so two
				// spellings of one class path lead to a single entry that holds the functions of
				// both.
				if (!Executor.IsEmpty() && !Executors.Contains(Executor))
				{
					Executors.Add(Executor);
				}
			}
			QuorvelCommandletWork::RegisterPatchImplementation(Patch->ImplementationClass.ToString(), Target, Names);
			for (const FString& Executor : Executors)
			{
				TMap<FName, FName> ExecutorNames;
				for (const FQuorvelFunctionReplacement& Function : Patch->Functions)
				{
					if (Function.ExecutorClass.ToString().Equals(Executor, ESearchCase::IgnoreCase))
					{
						ExecutorNames.Add(Function.ImplementationName, Function.FunctionName);
					}
				}
				QuorvelCommandletWork::RegisterPatchImplementation(Executor, Target, ExecutorNames);
			}
		}
	}

	// For a Mod named M the asset is /M/__Quorvel/DA_NameMap. A map already in memory is reused,
	// with its bindings emptied so that none from an earlier bake remain.
	UQuorvelNameMap* MakeNameMap(const FString& ModName, const FGuid& Guid)
	{
		UPackage* Package = CreatePackage(*(TEXT("/") + ModName + TEXT("/") + QuorvelCommandletWork::NameMapFolder + QuorvelCommandletWork::NameMapObject));
		UQuorvelNameMap* NameMap = FindObject<UQuorvelNameMap>(Package, QuorvelCommandletWork::NameMapObject);
		if (NameMap == nullptr)
		{
			// SaveNamedBuildCopy saves with these same two flags, and RF_Standalone keeps the map
			// alive in the editor while nothing refers to it.
			NameMap = NewObject<UQuorvelNameMap>(Package, QuorvelCommandletWork::NameMapObject, RF_Public | RF_Standalone);
		}
		NameMap->ModGuid = Guid;
		NameMap->Bindings.Reset();
		return NameMap;
	}

	// Rewrites the patches to runtime names and binds every name the Mod adds.
	bool CollectBindings(FBakeObjects& Objects, UQuorvelNameMap& NameMap, const FString& ModRoot, FString& OutError)
	{
		// MakeNameMap has just emptied the map, so the index starts empty. It has also set
		// ModGuid, which Add needs for the runtime names.
		QuorvelCommandletWork::FNameBindings Bindings(NameMap);
		const FGuid Guid = NameMap.ModGuid;
		for (int32 Index = 0; Index < Objects.Items.Num(); ++Index)
		{
			UObject* Object = Objects.Items[Index];
			if (UQuorvelSocketPatch* Sockets = Cast<UQuorvelSocketPatch>(Object))
			{
				UObject* Target = Sockets->Target.TryLoad();
				if (Target == nullptr)
				{
					OutError = QuorvelNameBakingTexts::MissingSocketTarget;
					return false;
				}
				// The target joins the list, so it is converted and saved as well even if no
				// package list names it. When it lies under ModRoot, its own turn in this loop
				// binds the sockets it already has.
				Objects.Add(Target);
				Sockets->ModGuid = Guid;
				for (FQuorvelSocketDefinition& Socket : Sockets->AddedSockets)
				{
					// The authored name is kept before SocketName is overwritten, because the
					// binding maps from it. A second pass over the same patch would take the
					// runtime name for the original, which is why an object may appear in the list
					// just once.
					Socket.OriginalName = Socket.SocketName;
					Bindings.Add(*Target, EQuorvelNameKind::Socket, Socket.OriginalName);
					Socket.SocketName = UQuorvelNames::GetModRuntimeName(Socket.OriginalName, Guid);
				}
			}
			else if (UQuorvelSkeletonSlotPatch* Slots = Cast<UQuorvelSkeletonSlotPatch>(Object))
			{
				UObject* Skeleton = Slots->Skeleton.TryLoad();
				if (Skeleton == nullptr)
				{
					OutError = QuorvelNameBakingTexts::MissingSlotTarget;
					return false;
				}
				Objects.Add(Skeleton);
				Slots->ModGuid = Guid;
				// Copied before the loop below renames the groups in place; the slots further down
				// still refer to groups by their original names and are looked up in this copy.
				Slots->OriginalGroups = Slots->AddedGroups;
				for (FName& Group : Slots->AddedGroups)
				{
					Bindings.Add(*Skeleton, EQuorvelNameKind::AnimationSlotGroup, Group);
					Group = UQuorvelNames::GetModRuntimeName(Group, Guid);
				}
				for (FQuorvelSkeletonSlotAddition& Slot : Slots->AddedSlots)
				{
					Slot.OriginalName = Slot.SlotName;
					Bindings.Add(*Skeleton, EQuorvelNameKind::AnimationSlot, Slot.OriginalName);
					Slot.SlotName = UQuorvelNames::GetModRuntimeName(Slot.OriginalName, Guid);
					// Only a group this patch adds is renamed in the slot. With AddedGroups
					// holding G1, a slot in G1 moves to G1's runtime name, while a slot in a group
					// the skeleton already had keeps its GroupName.
					if (Slots->OriginalGroups.Contains(Slot.GroupName))
					{
						Slot.GroupName = UQuorvelNames::GetModRuntimeName(Slot.GroupName, Guid);
					}
				}
			}
			// The names an object already holds are bound only if it lies under ModRoot. A target
			// outside the Mod contributes just the names its patches add, bound above.
			if (Object == nullptr || !BelongsToMod(*Object, ModRoot))
			{
				continue;
			}
			if (QuorvelSockets::Supports(Object))
			{
				TArray<FQuorvelSocketDefinition> Own;
				QuorvelSockets::Read(Object, Own);
				for (const FQuorvelSocketDefinition& Socket : Own)
				{
					Bindings.Add(*Object, EQuorvelNameKind::Socket, Socket.SocketName);
				}
			}
			if (const USkeleton* Skeleton = Cast<USkeleton>(Object))
			{
				for (const FAnimSlotGroup& Group : Skeleton->GetSlotGroups())
				{
					// The default group and the default slot are the engine's own and common to
					// skeletons, so they get no binding. Other slots inside the default group are
					// still bound.
					if (Group.GroupName != FAnimSlotGroup::DefaultGroupName)
					{
						Bindings.Add(*Object, EQuorvelNameKind::AnimationSlotGroup, Group.GroupName);
					}
					for (const FName Slot : Group.SlotNames)
					{
						if (Slot != FAnimSlotGroup::DefaultSlotName)
						{
							Bindings.Add(*Object, EQuorvelNameKind::AnimationSlot, Slot);
						}
					}
				}
			}
		}
		return true;
	}

	// Typed names of every object (and everything else in its package) become runtime names;
	// Blueprints compile with the name map registered; every touched package is saved in place.
	bool ConvertAndSave(const TArray<UObject*>& Objects, const FGuid& Guid, const FString& ModRoot, FString& OutError)
	{
		for (UObject* Object : Objects)
		{
			if (!QuorvelNameMetadata::AdaptTypedNames(Object, Guid, OutError))
			{
				return false;
			}
			TArray<UObject*> Inner;
			// Nested objects such as Blueprint graph nodes hold typed names too, so they must be
			// converted before the compile below. The list can contain Object itself, which the
			// loop skips because it has just been converted.
			GetObjectsWithPackage(Object->GetOutermost(), Inner, true);
			for (UObject* Other : Inner)
			{
				if (Other != Object && !QuorvelNameMetadata::AdaptTypedNames(Other, Guid, OutError))
				{
					return false;
				}
			}
			if (UBlueprint* Blueprint = Cast<UBlueprint>(Object))
			{
				// The arrays being walked hold raw pointers the garbage collector does not see, so
				// a collection during the compile could destroy objects still to be visited.
				FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, nullptr);
				if (Blueprint->Status == BS_Error)
				{
					OutError = QuorvelNameBakingTexts::CompileFailed + Blueprint->GetPathName();
					return false;
				}
			}
			// Has to come before the save to reach the file. Curves outside the Mod are left
			// unpinned, even when they are saved here.
			if (BelongsToMod(*Object, ModRoot))
			{
				QuorvelCommandletWork::PinDefaultCurves(Object);
			}
			if (!QuorvelCommandletWork::SaveNamedBuildCopy(Object, OutError))
			{
				return false;
			}
		}
		return true;
	}

	// Function patch defaults read back from the recompiled implementation classes; table patches
	// converted.
	bool RefreshPatches(const TArray<UObject*>& Objects, const FGuid& Guid, FString& OutError)
	{
		for (UObject* Object : Objects)
		{
			UQuorvelFunctionPatch* Patch = Cast<UQuorvelFunctionPatch>(Object);
			if (Patch == nullptr || Patch->ImplementationClass.IsNull())
			{
				continue;
			}
			UClass* Class = Patch->ImplementationClass.TryLoadClass();
			if (Class == nullptr)
			{
				OutError = QuorvelNameBakingTexts::MissingImplementation;
				return false;
			}
			// The stored text dates from before the names were converted, so each value is
			// exported again from the class ConvertAndSave has compiled. A property path the class
			// no longer has ends the bake.
			for (FQuorvelDefaultReplacement& Default : Patch->Defaults)
			{
				if (!QuorvelCompiler::ExportClassDefault(Class, Default.PropertyPath, Default.Value))
				{
					OutError = QuorvelNameBakingTexts::MissingDefaultField + Default.PropertyPath;
					return false;
				}
			}
			// ConvertAndSave has already saved this patch with the old default values; this second
			// save replaces that file.
			if (!QuorvelCommandletWork::SaveNamedBuildCopy(Patch, OutError))
			{
				return false;
			}
		}
		for (UObject* Object : Objects)
		{
			if (UQuorvelDataTablePatch* Table = Cast<UQuorvelDataTablePatch>(Object))
			{
				if (!QuorvelNameMetadata::AdaptTypedNames(Table, Guid, OutError) || !QuorvelCommandletWork::SaveNamedBuildCopy(Table, OutError))
				{
					return false;
				}
			}
		}
		return true;
	}
}

// A valid name is 35 characters long: Mid(3) then leaves exactly 32, while 34 or 36 characters
// leave 31 or 33 and fail. OutGuid is meaningful only when the result is true.
bool QuorvelCommandletWork::ParseModGuid(const FString& ModName, FGuid& OutGuid)
{
	const FString Digits = ModName.Len() > 3 ? ModName.Mid(3) : FString();
	if (Digits.Len() != 32)
	{
		return false;
	}
	for (const TCHAR Character : Digits)
	{
		if (!FChar::IsHexDigit(Character))
		{
			return false;
		}
	}
	return FGuid::ParseExact(Digits, EGuidFormats::Digits, OutGuid) && OutGuid.IsValid();
}

namespace
{
	// Target path, kind number and name, tab-separated.
	FString BindingKey(const FString& Target, EQuorvelNameKind Kind, FName Name)
	{
		FString Key;
		// The extra 64 characters are room for the tabs, the kind and a usual name, to avoid
		// regrowing; a longer name still fits, because the string grows as needed.
		Key.Reserve(Target.Len() + 64);
		Key += Target;
		// The tabs keep the parts apart. Without them, target /M/A1 with kind 2 and target /M/A
		// with kind 12 would both start with /M/A12 and could collide.
		Key.AppendChar(TEXT('\t'));
		Key += FString::FromInt(int32(Kind));
		Key.AppendChar(TEXT('\t'));
		Name.AppendString(Key);
		return Key;
	}
}

// The index is taken once: a binding put into the map by other means afterwards goes unnoticed.
// The map is held by reference and must outlive this object.
QuorvelCommandletWork::FNameBindings::FNameBindings(UQuorvelNameMap& InNameMap) : NameMap(InNameMap)
{
	for (const FQuorvelNameBinding& Binding : NameMap.Bindings)
	{
		Keys.Add(BindingKey(Binding.Target.ToString(), Binding.Kind, Binding.OriginalName));
	}
}

void QuorvelCommandletWork::FNameBindings::Add(const UObject& Owner, EQuorvelNameKind Kind, FName Name)
{
	if (Name.IsNone())
	{
		return;
	}
	// The owner is compared by address, so the path text is built once for a run of names from the
	// same object. An owner must not be renamed or destroyed between calls.
	if (LastOwner != &Owner)
	{
		LastOwner = &Owner;
		LastTarget = FSoftObjectPath(&Owner);
		LastTargetText = LastTarget.ToString();
	}
	bool bKnown = false;
	// One set operation both tests and inserts. Adding the socket Hand twice for one owner gives
	// one binding, but Hand as a socket and Hand as an animation slot give two, since the kind is
	// part of the key.
	Keys.Add(BindingKey(LastTargetText, Kind, Name), &bKnown);
	if (bKnown)
	{
		return;
	}
	FQuorvelNameBinding& Binding = NameMap.Bindings.AddDefaulted_GetRef();
	Binding.Target = LastTarget;
	Binding.Kind = Kind;
	Binding.OriginalName = Name;
	Binding.RuntimeName = UQuorvelNames::GetModRuntimeName(Name, NameMap.ModGuid);
}

void QuorvelCommandletWork::AddNameBinding(UQuorvelNameMap& NameMap, const UObject& Owner, EQuorvelNameKind Kind, FName Name)
{
	// Indexes the whole map for this single name; to add many names, keep one FNameBindings and
	// call its Add.
	FNameBindings(NameMap).Add(Owner, Kind, Name);
}

void QuorvelCommandletWork::RegisterPatchImplementation(const FString& ClassPath, const FString& HostTargetClassPath, const TMap<FName, FName>& Names)
{
	QuorvelNameMetadata::RegisterClassAlias(ClassPath, HostTargetClassPath, Names);
}

bool QuorvelCommandletWork::SaveNamedBuildCopy(UObject* Object, FString& OutError)
{
	UPackage* Package = Object != nullptr ? Object->GetOutermost() : nullptr;
	if (Package == nullptr || Package == GetTransientPackage())
	{
		return true;
	}
	// A map's package is saved as the map, whichever of its objects (its Level Blueprint, say) was
	// baked: a second file of it beside the map would be packed instead of the map.
	UWorld* World = Object->IsA<UWorld>() ? Cast<UWorld>(Object) : Cast<UWorld>(FindObjectWithOuter(Package, UWorld::StaticClass()));
	const FString File = FPackageName::LongPackageNameToFilename(
		Package->GetName(), World != nullptr ? FPackageName::GetMapPackageExtension() : FPackageName::GetAssetPackageExtension());
	// The world becomes the base object of the save, in line with the map extension chosen above.
	if (World != nullptr)
	{
		Object = World;
	}
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(File), true);
	// SAVE_NoError stops the engine from raising the failure itself; the false result becomes the
	// bake's single message instead.
	if (!UPackage::SavePackage(Package, Object, RF_Public | RF_Standalone, *File, nullptr, nullptr, false, true, SAVE_NoError))
	{
		OutError = QuorvelNameBakingTexts::SaveFailed + Package->GetName();
		return false;
	}
	return true;
}

bool QuorvelCommandletWork::PinDefaultCurves(UObject* Object)
{
	UCurveVector* Curve = Cast<UCurveVector>(Object);
	// The class default object is what the curves are compared with below, so it must stay
	// unchanged.
	if (Curve == nullptr || Curve->HasAnyFlags(RF_ClassDefaultObject))
	{
		return false;
	}
	const UCurveVector* Default = GetDefault<UCurveVector>();
	// Tests for a straight line from (0, 0) to (1, 1). Only on that line does a key at time 0.5
	// with value 0.5 leave the shape alone, so a class default of another form is not pinned.
	const auto IsRamp = [](const FRichCurve& Candidate) {
		const TArray<FRichCurveKey>& Keys = Candidate.GetConstRefOfKeys();
		return Keys.Num() == 2 && Keys[0].Time == 0.0f && Keys[0].Value == 0.0f && Keys[0].InterpMode == RCIM_Linear && Keys[1].Time == 1.0f
			&& Keys[1].Value == 1.0f;
	};
	// The default value and the extrapolation count as well: a curve that differs in one of them
	// already differs from the class default and needs no extra key.
	const auto SameKeys = [](const FRichCurve& A, const FRichCurve& B) {
		const TArray<FRichCurveKey>& KeysA = A.GetConstRefOfKeys();
		const TArray<FRichCurveKey>& KeysB = B.GetConstRefOfKeys();
		if (KeysA.Num() != KeysB.Num())
		{
			return false;
		}
		for (int32 Index = 0; Index < KeysA.Num(); ++Index)
		{
			if (KeysA[Index].Time != KeysB[Index].Time || KeysA[Index].Value != KeysB[Index].Value || KeysA[Index].InterpMode != KeysB[Index].InterpMode)
			{
				return false;
			}
		}
		return A.GetDefaultValue() == B.GetDefaultValue() && A.PreInfinityExtrap == B.PreInfinityExtrap && A.PostInfinityExtrap == B.PostInfinityExtrap;
	};
	bool bPinned = false;
	// The axes are handled separately: if X was edited and Y and Z still match the default, Y and
	// Z get a key. A pinned curve has three keys against the default's two, so a repeated call
	// adds nothing.
	for (int32 Axis = 0; Axis < 3; ++Axis)
	{
		FRichCurve& Own = Curve->FloatCurves[Axis];
		if (IsRamp(Default->FloatCurves[Axis]) && SameKeys(Own, Default->FloatCurves[Axis]))
		{
			// On the ramp, so the curve's shape stays; the key only makes it differ from the default.
			Own.SetKeyInterpMode(Own.AddKey(0.5f, 0.5f), RCIM_Linear);
			bPinned = true;
		}
	}
	return bPinned;
}

bool QuorvelCommandletWork::WriteJsonFile(const FString& Path, const TSharedRef<FJsonObject>& Object, FString& OutError)
{
	return QuorvelFiles::WriteUtf8Atomic(Path, QuorvelCatalogFiles::ToText(Object), OutError);
}

bool QuorvelCommandletWork::BakeModNames(const FString& ModName, const FString& OutDir, FString& OutError)
{
	OutError.Reset();
	FGuid Guid;
	// Checked before anything is read or loaded, because the later steps overwrite packages in
	// place.
	if (!FParse::Param(FCommandLine::Get(), TEXT("QuorvelBakeStage")) || !ParseModGuid(ModName, Guid))
	{
		OutError = QuorvelNameBakingTexts::NotIsolated;
		return false;
	}
	const FString HostUsagePath = FPaths::Combine(OutDir, QuorvelCatalogFiles::HostUsageFile);
	const FString SelectedPath = FPaths::Combine(OutDir, QuorvelCatalogFiles::SelectedPackagesFile);
	TSharedPtr<FJsonObject> HostUsage;
	TSharedPtr<FJsonObject> Selected;
	if (!QuorvelFiles::ReadJson(HostUsagePath, MaxCatalogFileBytes, HostUsage, OutError) || !QuorvelFiles::ReadJson(SelectedPath, MaxCatalogFileBytes, Selected, OutError))
	{
		return false;
	}
	// The selection, then the project's overrides, each package once (ignoring case) in first-seen
	// order; the set keeps the merge linear in the lists' length.
	TArray<FString> Selection;
	ReadStringArray(*Selected, TEXT("packages"), Selection);
	TArray<FString> Packages;
	TSet<FString> Seen;
	// For example, a selection of /M/A and /M/B with overrides /m/a and /M/C gives /M/A, /M/B,
	// /M/C.
	const auto AddPackages = [&Packages, &Seen](const TArray<FString>& List) {
		for (const FString& Package : List)
		{
			bool bSeen = false;
			Seen.Add(Package, &bSeen);
			if (!bSeen)
			{
				Packages.Add(Package);
			}
		}
	};
	AddPackages(Selection);
	FString ProjectFile;
	FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ProjectFile);
	TSharedPtr<FJsonObject> Project;
	if (!QuorvelFiles::ReadJson(ProjectFile, MaxProjectBytes, Project, OutError))
	{
		return false;
	}
	TArray<FString> Overrides;
	ReadStringArray(*Project, TEXT("overridePackages"), Overrides);
	AddPackages(Overrides);

	FBakeObjects Objects;
	CollectObjects(Packages, Objects);
	// Must stand before RegisterImplementations, since its constructor empties the registry. It
	// lives to the end of the function, so each return below clears the aliases.
	const FImplementationRegistryScope Registry;
	RegisterImplementations(Objects.Items);
	const FString ModRoot = TEXT("/") + ModName + TEXT("/");
	UQuorvelNameMap* NameMap = MakeNameMap(ModName, Guid);
	// Up to here the patches have changed only in memory; no package has been saved when either
	// check fails.
	if (!CollectBindings(Objects, *NameMap, ModRoot, OutError) || !UQuorvelNames::ValidateMap(NameMap, Guid, OutError))
	{
		return false;
	}
	UQuorvelNames::RegisterMap(NameMap);
	// Runs over the targets CollectBindings appended too, and before ConvertAndSave, which writes
	// the objects out.
	for (UObject* Object : Objects.Items)
	{
		QuorvelNameMetadata::AdaptSocketNames(Object, NameMap);
	}
	if (!ConvertAndSave(Objects.Items, Guid, ModRoot, OutError) || !RefreshPatches(Objects.Items, Guid, OutError) || !SaveNamedBuildCopy(NameMap, OutError))
	{
		return false;
	}
	HostUsage->SetStringField(TEXT("nameMapAsset"), NameMap->GetPathName());
	TArray<TSharedPtr<FJsonValue>> Listed;
	const TArray<TSharedPtr<FJsonValue>>* Previous = nullptr;
	if (Selected->TryGetArrayField(TEXT("packages"), Previous))
	{
		// A copy, because SetArrayField below replaces the array Previous points to. Just the name
		// map's package is appended; the override packages were merged for this bake and are not
		// written to the list.
		Listed = *Previous;
	}
	Listed.Add(MakeShared<FJsonValueString>(NameMap->GetOutermost()->GetName()));
	Selected->SetArrayField(TEXT("packages"), Listed);
	// The host usage file goes first; if the second write fails, the first file stays rewritten
	// and the result is false.
	return WriteJsonFile(HostUsagePath, HostUsage.ToSharedRef(), OutError) && WriteJsonFile(SelectedPath, Selected.ToSharedRef(), OutError);
}
