/*
 * Builds the catalog of one Mod and hands it to the file writer. A single run object holds the
 * state: the template gives the root packages and host overrides, the overrides become patch
 * assets, and a walk over package dependencies then grows the roots into the full set of Mod
 * packages in use. Steps up to override preparation stop at the first failure, while the walk and
 * the asset validation gather their findings, which are reported together before anything is
 * written. The phases depend on their order: discovery has to see the patch packages, the walk
 * needs the discovered list, and validation covers what the walk reached. Usage data builds up
 * along the way and is written at the end.
 */
#include "Compiler/Catalog/QuorvelCatalogWriter.h"

#include "Compiler/Catalog/QuorvelCatalogFiles.h"
#include "Compiler/Catalog/QuorvelCatalogUsage.h"
#include "Compiler/Catalog/QuorvelMapPolicies.h"
#include "Compiler/Patches/QuorvelDataTablePatchBuilder.h"
#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"
#include "Compiler/QuorvelAssetReferences.h"
#include "Compiler/QuorvelCapabilities.h"
#include "Compiler/QuorvelLifecycle.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "Compiler/QuorvelModDescendants.h"
#include "Compiler/QuorvelNameUsageRules.h"
#include "Compiler/QuorvelOfflineSession.h"
#include "Common/QuorvelCheckDepth.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelNamedAdditions.h"
#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelFiles.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelLog.h"
#include "QuorvelNameUsage.h"
#include "QuorvelSettings.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"
#include "Policy/QuorvelTranslationOnlyMod.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "HAL/PlatformTime.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/EngineVersion.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "ProjectPackagingSettings.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"

namespace Texts = QuorvelCatalogWriterTexts;

namespace
{
	const TCHAR* const ScriptPrefix = TEXT("/Script/");

	// Decides from the registry's class path, so the asset itself need not be loaded or even
	// loadable.
	bool IsNameUsageRecord(const FAssetData& Asset)
	{
		return Asset.AssetClassPath.Equals(UQuorvelNameUsage::StaticClass()->GetPathName(), ESearchCase::IgnoreCase);
	}

	// A loaded script package of an editor-only or developer module, which a game never loads.
	bool IsEditorScriptPackage(const FString& Name)
	{
		// FindPackage does not load anything. A package that is not in memory therefore counts as
		// not being an editor package, and Walk then records its module as a runtime requirement.
		const UPackage* Loaded = FindPackage(nullptr, *Name);
		return Loaded != nullptr && Loaded->HasAnyPackageFlags(EPackageFlags(PKG_EditorOnly | PKG_Developer));
	}

	// Logs the time of each phase when the source profile is asked for.
	class FLapTimer
	{
	public:
		FLapTimer()
			: bEnabled(FParse::Param(FCommandLine::Get(), TEXT("QuorvelSourceProfile"))), Last(FPlatformTime::Seconds())
		{
		}
		void Lap(const TCHAR* Label)
		{
			const double Now = FPlatformTime::Seconds();
			if (bEnabled)
			{
				UE_LOG(LogQuorvel, Display, TEXT("Catalog %s: %.3f ms"), Label, (Now - Last) * 1000.0);
			}
			// The next lap starts at the time read before the log line, so the cost of writing
			// that line falls into the following phase.
			Last = Now;
		}

	private:
		bool bEnabled;
		double Last;
	};

	// Sets the text and returns false, so a failing check can report and leave in one statement.
	bool Fail(FString& Error, const FString& Text)
	{
		Error = Text;
		return false;
	}

	// The part after the last slash: "/Game/UI/Menu" gives "Menu". A name without a slash comes
	// back whole.
	FString ShortName(const FString& PackageName)
	{
		int32 Slash = INDEX_NONE;
		return PackageName.FindLastChar(TEXT('/'), Slash) ? PackageName.Mid(Slash + 1) : PackageName;
	}

	bool IsBlueprintInError(const UBlueprint* Blueprint)
	{
		return Blueprint->Status == BS_Error || Blueprint->GeneratedClass == nullptr;
	}

	// One catalog run: its inputs, working state and phases, in the order they run.
	class FCatalogRun
	{
	public:
		// ModRoot ends in a slash so that prefix tests stop at the folder's name: for a plugin
		// Foo, "/Foo/" matches "/Foo/Menu" but not "/FooBar/Menu".
		FCatalogRun(const FString& InPluginName, const FString& InOutDir, FString& InError)
			: PluginName(InPluginName), OutDir(InOutDir), Error(InError), ModRoot(TEXT("/") + InPluginName + TEXT("/")),
			  bBakeStage(FParse::Param(FCommandLine::Get(), TEXT("QuorvelBakeStage")))
		{
		}

		bool Run();

	private:
		bool CheckSdkAndProject();
		bool ReadTemplate();
		bool ReadAssetList(const TCHAR* Key);
		bool ReadOverrides();
		bool CompileLevelBlueprints();
		bool PrepareOverrides();
		bool PrepareBlueprint(UBlueprint& Blueprint, const FString& Package);
		bool PrepareTable(UDataTable& Table, const FString& Package);
		// Sockets and slot groups that the author added to a host asset become patch assets.
		bool PrepareNamedAdditions(UObject& Object, const FString& Package);
		void Discover();
		void Walk();
		void ValidateAssets();
		void ValidateBlueprint(UBlueprint* Blueprint, EQuorvelBlueprintRole Role);
		QuorvelCatalogFiles::FSelection Select() const;
		// Sorted: the reached packages in sorted order.
		void AddGeneratedMapInputs(QuorvelCatalogFiles::FSelection& Selection, const TArray<FString>& Sorted) const;
		void AddRoot(const FString& Package)
		{
			// FString keys in a set compare without regard to case, and adding an equal key again
			// would replace the stored text. Asking first keeps the spelling that came first.
			if (!Roots.Contains(Package))
			{
				Roots.Add(Package);
			}
		}

		const FString PluginName;
		const FString OutDir;
		FString& Error;
		const FString ModRoot;
		const bool bBakeStage;
		FLapTimer Timer;

		FString ProjectFile;
		UQuorvelContract* Contract = nullptr;
		TSharedPtr<FJsonObject> Template;
		FString ModId;
		FString EntryClass;

		// Before the walk these are its starting points. The walk adds each further Mod package it
		// reaches, so afterwards the set tells ValidateAssets which packages are in use.
		TSet<FString> Roots;
		// Host packages the template asks to override, in the template's order and without
		// duplicates. Being listed here does not mean a change was found; PreparedOverrides holds
		// the ones that are passed on to the catalog.
		TArray<FString> OverrideSet;
		TArray<FString> PreparedOverrides;
		// Packages that building function patches produced. ValidateAssets leaves them out of the
		// capability and Blueprint checks; patches for tables, sockets and slots are not entered
		// here and do go through them.
		TSet<FString> GeneratedPackages;
		TArray<UQuorvelFunctionPatch*> FunctionPatchList;
		// Sorted by object path at the end of Discover and left unchanged afterwards. Select and
		// AddGeneratedMapInputs rely on that order for the first asset of a package, and keep
		// pointers into this array while they work.
		TArray<FAssetData> Assets;
		TSet<FString> DiscoveredPackages;
		// Both the queue of the walk and its result: entries are appended while earlier ones are
		// being processed, and Select later sorts a copy.
		TArray<FString> Reached;
		TArray<FString> Errors;
		// Class paths of the Mod Blueprints that passed validation. Run looks for the entry class
		// here, so an entry class that exists but fails its checks is refused as well.
		TArray<FString> ModTypePaths;
		TSet<UBlueprint*> ValidatedBlueprints;
		bool bCompiledBlueprints = false;
		FQuorvelCatalogUsage Usage;
	};

	bool FCatalogRun::CheckSdkAndProject()
	{
		if (!QuorvelAssetPolicy::IsDependencyPolicyAvailable())
		{
			return Fail(Error, Texts::PolicyReplaced);
		}
		if (!QuorvelFiles::IsPluginName(PluginName))
		{
			return Fail(Error, Texts::InvalidPlugin);
		}
		// The folder holding the project file must carry the plugin's name, ignoring case: for a
		// plugin Foo, a project file directly inside a folder "Foo" or "foo" is accepted and one
		// inside "Bar" is not.
		if (!FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ProjectFile) || !FPaths::FileExists(ProjectFile)
			|| !FPaths::GetCleanFilename(FPaths::GetPath(ProjectFile)).Equals(PluginName, ESearchCase::IgnoreCase))
		{
			return Fail(Error, Texts::ProjectNotSelected);
		}
		Contract = Cast<UQuorvelContract>(GetDefault<UQuorvelSettings>()->ContractAsset.TryLoad());
		if (Contract == nullptr)
		{
			return Fail(Error, Texts::MissingContract);
		}
		if (!QuorvelAssetPolicy::IsDependencyPolicyAvailable(&Error) || !QuorvelAssetPolicy::ValidateLoadedAutomaticDependencies(*Contract, Error))
		{
			return false;
		}
		Timer.Lap(TEXT("SDK before"));
		return true;
	}

	// The list has to be present even when it is empty. A missing list and one of more than 4096
	// entries give the same refusal; exactly 4096 entries still pass.
	bool FCatalogRun::ReadAssetList(const TCHAR* Key)
	{
		const TArray<TSharedPtr<FJsonValue>>* Entries = nullptr;
		if (!Template->TryGetArrayField(Key, Entries) || Entries->Num() > QuorvelCatalogTexts::MaxListEntries)
		{
			return Fail(Error, FString(Texts::MissingList) + Key);
		}
		for (const TSharedPtr<FJsonValue>& Entry : *Entries)
		{
			FString Path;
			// The type is tested as well because TryGetString also turns numbers and booleans into
			// text. For a plugin Foo, "/Foo/UI/Menu" is accepted, while "/Game/UI/Menu" and any
			// path containing ".." are refused.
			if (!Entry.IsValid() || Entry->Type != EJson::String || !Entry->TryGetString(Path) || !Path.StartsWith(ModRoot, ESearchCase::IgnoreCase)
				|| Path.Contains(TEXT("..")) || !FPackageName::IsValidLongPackageName(Path))
			{
				return Fail(Error, Texts::InvalidListEntry);
			}
			AddRoot(Path);
		}
		return true;
	}

	bool FCatalogRun::ReadTemplate()
	{
		const FString TemplateFile = FPaths::Combine(FPaths::GetPath(ProjectFile), TEXT("manifest.template.json"));
		if (!QuorvelFiles::ReadJson(TemplateFile, Texts::MaxDescriptorBytes, Template, Error))
		{
			return false;
		}
		if (!Template->TryGetStringField(TEXT("id"), ModId) || !QuorvelFiles::IsId(ModId) || !Template->TryGetStringField(TEXT("entryClass"), EntryClass))
		{
			return Fail(Error, Texts::InvalidTemplate);
		}
		if (!EntryClass.StartsWith(ModRoot, ESearchCase::IgnoreCase) || !EntryClass.EndsWith(TEXT("_C"), ESearchCase::IgnoreCase))
		{
			return Fail(Error, Texts::EntryOutside);
		}
		int32 Dot = INDEX_NONE;
		// The root is the package, not the class: "/Foo/BP_Main.BP_Main_C" is cut at the dot to
		// "/Foo/BP_Main".
		AddRoot(EntryClass.FindChar(TEXT('.'), Dot) ? EntryClass.Left(Dot) : EntryClass);
		return ReadAssetList(TEXT("additionalAssets")) && ReadAssetList(TEXT("publishedMaps"));
	}

	bool FCatalogRun::ReadOverrides()
	{
		const TSharedPtr<FJsonValue> Value = Template->TryGetField(TEXT("overridePackages"));
		// Unlike the two asset lists, this one is optional: a field that is absent or is not an
		// array means that the Mod overrides nothing.
		if (!Value.IsValid() || Value->Type != EJson::Array)
		{
			return true;
		}
		const TArray<TSharedPtr<FJsonValue>>& Entries = Value->AsArray();
		if (Entries.Num() > QuorvelCatalogTexts::MaxListEntries)
		{
			return Fail(Error, Texts::TooManyOverrides);
		}
		const TArray<FString>& Allowed = GetDefault<UQuorvelSettings>()->AllowedOverridePackages;
		for (const TSharedPtr<FJsonValue>& Entry : Entries)
		{
			FString Package;
			const bool bString = Entry.IsValid() && Entry->Type == EJson::String && Entry->TryGetString(Package);
			// An override must be either on the settings' allowed list or a source package of a
			// map the contract has a policy for. A repeated entry is refused, also when only its
			// case differs, because each entry is prepared on its own and would be handled twice.
			if (!bString
				|| (!QuorvelAssetPolicy::ContainsIgnoringCase(Allowed, Package) && QuorvelAssetPolicy::FindMapPolicyForSourcePackage(*Contract, Package) == nullptr)
				|| QuorvelAssetPolicy::ContainsIgnoringCase(OverrideSet, Package))
			{
				return Fail(Error, Texts::OverrideRefused);
			}
			OverrideSet.Add(Package);
			AddRoot(Package);
		}
		return true;
	}

	// Compiles the Blueprints inside overridden maps that have a World policy in the contract. It
	// runs ahead of PrepareOverrides so that the validation there sees the maps in their compiled
	// state.
	bool FCatalogRun::CompileLevelBlueprints()
	{
		for (const FQuorvelAssetInfo& Policy : Contract->AssetPolicies)
		{
			if (!QuorvelAssetPolicy::ContainsIgnoringCase(OverrideSet, Policy.PackagePath)
				|| !Policy.ClassPath.Equals(QuorvelCatalogTexts::WorldClassPath, ESearchCase::IgnoreCase))
			{
				continue;
			}
			TArray<UBlueprint*> Blueprints;
			QuorvelCompiler::GetAssetBlueprints(LoadObject<UObject>(nullptr, *Policy.ObjectPath), Blueprints);
			for (UBlueprint* Blueprint : Blueprints)
			{
				FKismetEditorUtilities::CompileBlueprint(Blueprint);
				if (Blueprint->Status == BS_Error)
				{
					return Fail(Error, Texts::LevelBlueprintFailed + Blueprint->GetPathName());
				}
			}
		}
		return true;
	}

	// Each override takes the first route that fits: a source package of a map with a policy, a
	// whole map without partitioning, a Blueprint or a table in the bake stage, and otherwise a
	// search for named additions. Without the bake switch, Blueprints and tables end up on that
	// last route too.
	bool FCatalogRun::PrepareOverrides()
	{
		for (const FString& Package : OverrideSet)
		{
			if (const FQuorvelAssetInfo* MapPolicy = QuorvelAssetPolicy::FindMapPolicyForSourcePackage(*Contract, Package))
			{
				// Loads the map that the policy names rather than Package, which can be just one
				// of the packages the map is made of. Several overrides may therefore lead to the
				// same map, and each is still recorded under its own name.
				UObject* Map = LoadObject<UObject>(nullptr, *MapPolicy->ObjectPath);
				if (Map == nullptr)
				{
					return Fail(Error, Error.IsEmpty() ? Texts::OverrideMissing + Package : Error);
				}
				if (!QuorvelAssetPolicy::Validate(Map, *Contract, Error))
				{
					return false;
				}
				PreparedOverrides.Add(Package);
				continue;
			}
			// An asset's main object bears the last part of its package name: "/Game/UI/Menu" is
			// loaded as "/Game/UI/Menu.Menu".
			UObject* Object = LoadObject<UObject>(nullptr, *(Package + TEXT(".") + ShortName(Package)));
			if (Object == nullptr || !QuorvelAssetPolicy::Validate(Object, *Contract, Error))
			{
				// Validation may already have put a more exact reason in Error; the general text
				// is used just when there is none.
				return Fail(Error, Error.IsEmpty() ? Texts::OverrideMissing + Package : Error);
			}
			// A map whose actors live in its own package travels whole as the map's override: nothing
			// else carries the author's change. A partitioned map's actors travel in their own
			// packages, which are prepared as its source packages.
			if (const UWorld* World = Cast<UWorld>(Object); World != nullptr && World->GetWorldPartition() == nullptr)
			{
				PreparedOverrides.Add(Package);
				continue;
			}
			UBlueprint* Blueprint = Cast<UBlueprint>(Object);
			UDataTable* Table = Cast<UDataTable>(Object);
			if (bBakeStage && Blueprint != nullptr && QuorvelCompiler::IsPlainBlueprintClass(Blueprint))
			{
				if (!PrepareBlueprint(*Blueprint, Package))
				{
					return false;
				}
				continue;
			}
			if (bBakeStage && Table != nullptr)
			{
				if (!PrepareTable(*Table, Package))
				{
					return false;
				}
				continue;
			}
			if (!PrepareNamedAdditions(*Object, Package))
			{
				return false;
			}
		}
		for (const FString& Package : OverrideSet)
		{
			// FindObject is enough because the loop above has loaded the override objects; a
			// package whose object is not in memory is passed over. A Blueprint is listed as a
			// patch target even if preparing it gave no patch.
			const UObject* Object = bBakeStage ? FindObject<UObject>(nullptr, *(Package + TEXT(".") + ShortName(Package))) : nullptr;
			if (Object != nullptr && Object->IsA<UBlueprint>() && QuorvelCompiler::IsPlainBlueprintClass(Object))
			{
				Usage.BlueprintPatchTargets.Add(Package);
			}
		}
		Timer.Lap(TEXT("override preparation"));
		return true;
	}

	// The Blueprint is compiled first, so that validation and the patch builder work on its
	// current class. A null patch after a successful build is not a failure: the override counts
	// as prepared and adds no patch entry.
	bool FCatalogRun::PrepareBlueprint(UBlueprint& Blueprint, const FString& Package)
	{
		FKismetEditorUtilities::CompileBlueprint(&Blueprint);
		TArray<FString> Findings;
		if (!QuorvelCompiler::ValidateModBlueprint(&Blueprint, PluginName, *Contract, Findings, EQuorvelBlueprintRole::HostOverride))
		{
			return Fail(Error, FString::Join(Findings, TEXT("\n")));
		}
		UQuorvelFunctionPatch* Patch = nullptr;
		if (!QuorvelCompiler::BuildFunctionPatches(&Blueprint, *Contract, ModRoot, Patch, Error, EQuorvelPatchOutput::Saved))
		{
			return false;
		}
		PreparedOverrides.Add(Package);
		if (Patch == nullptr)
		{
			return true;
		}
		// Takes an object or class path and keeps its package, so "/Foo/Patch.Patch_C" becomes
		// "/Foo/Patch". As a root the package is walked and selected with the Mod; as a generated
		// package it is not validated as if it were the author's own Blueprint.
		auto AddGenerated = [this](const FString& Path) {
			int32 Dot = INDEX_NONE;
			const FString PackageName = Path.FindChar(TEXT('.'), Dot) ? Path.Left(Dot) : Path;
			AddRoot(PackageName);
			GeneratedPackages.Add(PackageName);
		};
		AddGenerated(Patch->GetOutermost()->GetName());
		AddGenerated(Patch->ImplementationClass.ToString());
		for (const FQuorvelFunctionReplacement& Function : Patch->Functions)
		{
			// A replacement without an executor class needs no asynchronous entry. The others each
			// add one, tied to the patch asset by its path, and bring the executor's package into
			// the Mod.
			if (!Function.ExecutorClass.IsNull())
			{
				AddGenerated(Function.ExecutorClass.ToString());
				TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
				Entry->SetStringField(TEXT("patchAsset"), Patch->GetPathName());
				Entry->SetStringField(TEXT("functionName"), Function.FunctionName.ToString());
				Entry->SetStringField(TEXT("eventId"), Function.EventId);
				Entry->SetStringField(TEXT("executorClass"), Function.ExecutorClass.ToString());
				Usage.AsyncExecutionPatches.Add(MakeShared<FJsonValueObject>(Entry));
			}
		}
		TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("assetPath"), Patch->GetPathName());
		Entry->SetStringField(TEXT("targetClassPath"), Patch->TargetClass.ToString());
		Usage.FunctionPatches.Add(MakeShared<FJsonValueObject>(Entry));
		FunctionPatchList.Add(Patch);
		return true;
	}

	bool FCatalogRun::PrepareTable(UDataTable& Table, const FString& Package)
	{
		UQuorvelDataTablePatch* Patch = nullptr;
		if (!QuorvelCompiler::BuildDataTablePatch(&Table, *Contract, ModRoot, Patch, Error, true))
		{
			return false;
		}
		PreparedOverrides.Add(Package);
		// The table is recorded as a target whether or not a patch came out, whereas the patch's
		// root and its catalog entry depend on there being one.
		Usage.DataPatchTargets.Add(Package);
		if (Patch != nullptr)
		{
			AddRoot(Patch->GetOutermost()->GetName());
			TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("assetPath"), Patch->GetPathName());
			Entry->SetStringField(TEXT("targetTablePath"), Table.GetPathName());
			Usage.DataPatches.Add(MakeShared<FJsonValueObject>(Entry));
		}
		return true;
	}

	bool FCatalogRun::PrepareNamedAdditions(UObject& Object, const FString& Package)
	{
		UQuorvelSkeletonSlotPatch* SlotPatch = nullptr;
		UQuorvelSocketPatch* SocketPatch = nullptr;
		bool bOnlyNamedState = false;
		if (!QuorvelAssetPolicy::BuildNamedPatches(&Object, *Contract, ModRoot, SlotPatch, SocketPatch, bOnlyNamedState, Error))
		{
			return false;
		}
		if (SlotPatch == nullptr && SocketPatch == nullptr)
		{
			return true;
		}
		// The package counts as a prepared override just when the builder reports that its changes
		// are named state alone. Otherwise the patches are still listed, but the package itself is
		// not put forward as an override.
		if (bOnlyNamedState)
		{
			PreparedOverrides.Add(Package);
		}
		// The two kinds of patch share the same entry apart from the key naming the host asset and
		// the list that receives it, so both are passed in.
		auto AddPatch = [this, &Object](UObject* Patch, const TCHAR* TargetKey, TArray<TSharedPtr<FJsonValue>>& List) {
			AddRoot(Patch->GetOutermost()->GetName());
			TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("assetPath"), Patch->GetPathName());
			Entry->SetStringField(TargetKey, Object.GetPathName());
			List.Add(MakeShared<FJsonValueObject>(Entry));
		};
		if (SlotPatch != nullptr)
		{
			AddPatch(SlotPatch, TEXT("skeletonPath"), Usage.SlotPatches);
		}
		if (SocketPatch != nullptr)
		{
			AddPatch(SocketPatch, TEXT("targetPath"), Usage.SocketPatches);
		}
		return true;
	}

	// Runs after the overrides are prepared, because the patch packages entered as roots must be
	// found here as well: Walk reports a root that is not among the discovered packages as
	// missing.
	void FCatalogRun::Discover()
	{
		IAssetRegistry& Registry = IAssetRegistry::Get();
		const FString ContentPath = TEXT("/") + PluginName;
		// One listing of the Mod's folders serves the registry's scan and the change check.
		QuorvelCompiler::FPackageFileListing Listing;
		QuorvelCompiler::ScanContentPath(Registry, ContentPath, Listing);
		// The content scan covers the Mod's own folder. Overrides are host packages, so their
		// files are scanned one by one and their assets are appended to the list below.
		for (const FString& Package : OverrideSet)
		{
			FString File;
			if (FPackageName::DoesPackageExist(Package, &File))
			{
				Registry.ScanFilesSynchronous({File}, false);
			}
		}
		Registry.GetAssetsByPath(FName(*ContentPath), Assets, true);
		for (const FString& Package : OverrideSet)
		{
			TArray<FAssetData> OverrideAssets;
			Registry.GetAssetsByPackageName(FName(*Package), OverrideAssets);
			Assets.Append(OverrideAssets);
		}
		QuorvelCompiler::ScanChangedTypePackages(Registry, Assets, &Listing);
		// This call is given Roots, and the loop below adds to them too. Both must come before
		// Walk, which copies the set once when it starts.
		QuorvelCompiler::CollectContractTypesOfClasses(Assets, *Contract, Roots);
		Timer.Lap(TEXT("asset discovery"));
		for (const FAssetData& Asset : Assets)
		{
			// A name-usage record becomes a root even if no asset refers to it; otherwise the walk
			// would not reach it and Select would leave it out.
			if (IsNameUsageRecord(Asset))
			{
				AddRoot(Asset.PackageName.ToString());
			}
		}
		// Each object path's text is made once for the sort, not once per comparison.
		TArray<FString> Paths;
		TArray<int32> Order;
		Paths.Reserve(Assets.Num());
		Order.Reserve(Assets.Num());
		for (const FAssetData& Asset : Assets)
		{
			Order.Add(Paths.Num());
			Paths.Add(Asset.ObjectPath.ToString());
		}
		// Sorts positions instead of assets. With the paths "/Foo/b.b" and "/Foo/A.A" the order 0,
		// 1 becomes 1, 0, and the loop below moves each asset to its place; every position occurs
		// once, so no asset is moved twice.
		Order.StableSort([&Paths](int32 A, int32 B) { return Paths[A].Compare(Paths[B], ESearchCase::IgnoreCase) < 0; });
		TArray<FAssetData> Sorted;
		Sorted.Reserve(Assets.Num());
		for (const int32 Index : Order)
		{
			Sorted.Add(MoveTemp(Assets[Index]));
		}
		Assets = MoveTemp(Sorted);
		for (const FAssetData& Asset : Assets)
		{
			DiscoveredPackages.Add(Asset.PackageName.ToString());
		}
	}

	// A breadth-first walk from the roots. Mod packages are queued and followed further, script
	// packages are turned into capabilities and modules, and host or engine packages are checked
	// against the contract and recorded but not followed.
	void FCatalogRun::Walk()
	{
		IAssetRegistry& Registry = IAssetRegistry::Get();
		Reached = Roots.Array();
		int32 Processed = 0;
		for (; Processed < Reached.Num() && Processed < Texts::MaxWalk; ++Processed)
		{
			// A copy, not a reference: adding to Reached further down can move the array's
			// storage, and the name is still needed after that for error texts.
			const FString Package = Reached[Processed];
			if (!DiscoveredPackages.Contains(Package))
			{
				Errors.Add(Texts::MissingAsset + Package);
				continue;
			}
			TArray<FAssetDependency> Dependencies;
			Registry.GetDependencies(FAssetIdentifier(FName(*Package)), Dependencies);
			for (const FAssetDependency& Dependency : Dependencies)
			{
				const FString Name = Dependency.AssetId.PackageName.IsNone() ? FString() : Dependency.AssetId.PackageName.ToString();
				const bool bGame = EnumHasAnyFlags(Dependency.Properties, UE::AssetRegistry::EDependencyProperty::Game);
				if (Name.StartsWith(ScriptPrefix, ESearchCase::IgnoreCase))
				{
					FString Reason;
					// The capability check covers editor dependencies too. Only a dependency with
					// the Game property, on a package not known to be an editor one, makes its
					// module a requirement; "/Script/UMG" is recorded as "UMG" once the prefix is
					// cut off.
					if (!QuorvelCompiler::ValidateScriptPackageCapability(Name, *Contract, Usage.RequiredCapabilities, Reason))
					{
						Errors.Add(Reason + TEXT(" [") + Package + TEXT("]"));
					}
					if (bGame && !IsEditorScriptPackage(Name))
					{
						Usage.RequiredRuntimeModules.Add(Name.Mid(FCString::Strlen(ScriptPrefix)));
					}
					continue;
				}
				// Outside the Mod and only for the editor; or a resource of the editor that an offline play
				// session draws with.
				if (!QuorvelCompiler::IsModPackagePath(Name, ModRoot, static_cast<uint8>(Dependency.Properties))
					|| QuorvelSDKOffline::IsOfflineEditorResource(Name))
				{
					continue;
				}
				if (Name.StartsWith(ModRoot, ESearchCase::IgnoreCase))
				{
					// Roots serves as the set of packages already queued, so packages that refer
					// to each other in a circle are queued once and the walk ends.
					if (!Roots.Contains(Name))
					{
						Roots.Add(Name);
						Reached.Add(Name);
					}
					continue;
				}
				// A dependency that gets this far must be public in the contract, and engine
				// content must also exist as a package. An empty name counts as undeclared.
				bool bDeclared = !Name.IsEmpty();
				if (bDeclared && Name.StartsWith(TEXT("/Engine/"), ESearchCase::IgnoreCase))
				{
					bDeclared = FPackageName::IsValidLongPackageName(Name, true) && FPackageName::DoesPackageExist(Name);
				}
				bDeclared = bDeclared && QuorvelCompiler::IsPublicAssetPath(*Contract, Name);
				if (!bDeclared)
				{
					Errors.Add(Texts::Undeclared + Name + TEXT(" [referenced by ") + Package + TEXT("]"));
					continue;
				}
				// The contract's map paths may include the object name, so "/Game/Maps/Town.Town"
				// is cut to "/Game/Maps/Town" before it is compared with the package.
				const bool bMap = Contract->PublicMapPaths.ContainsByPredicate([&Name](const FString& Map) {
					int32 Dot = INDEX_NONE;
					return (Map.FindChar(TEXT('.'), Dot) ? Map.Left(Dot) : Map).Equals(Name, ESearchCase::IgnoreCase);
				});
				(bMap ? Usage.UsedMaps : Usage.UsedAssets).Add(Name);
			}
		}
		// If the loop stopped at the limit, the queue holds at least that many packages, so an
		// incomplete walk always ends in an error. A queue of exactly that size is refused too,
		// although all of it was processed.
		if (Reached.Num() >= Texts::MaxWalk)
		{
			Errors.Add(Texts::TraversalLimit);
		}
		Timer.Lap(TEXT("dependency graph"));
	}

	void FCatalogRun::ValidateBlueprint(UBlueprint* Blueprint, EQuorvelBlueprintRole Role)
	{
		const bool bOverride = Role == EQuorvelBlueprintRole::HostOverride;
		// The registry lists a Blueprint's generated classes beside it; each Blueprint counts once.
		bool bSeen = false;
		ValidatedBlueprints.Add(Blueprint, &bSeen);
		if (bSeen)
		{
			return;
		}
		{
			QuorvelPackageChecks::FDepthScope Depth(QuorvelPackageChecks::FDepthScope::ECounter::CatalogCompile);
			// The classes a compile retires wait for one collection after the pass (see
			// ValidateAssets) instead of a collection of every object after every compile.
			FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection);
			bCompiledBlueprints = true;
		}
		if (Blueprint->GeneratedClass != nullptr)
		{
			Usage.RecordReplication(*Blueprint->GeneratedClass.Get());
		}
		// An override that does not compile gets a single message naming its package, and
		// validation is skipped. Blueprints of the Mod itself go straight on to
		// ValidateModBlueprint.
		if (bOverride && IsBlueprintInError(Blueprint))
		{
			Errors.Add(Texts::OverrideCompileFailed + Blueprint->GetOutermost()->GetName());
			return;
		}
		if (!QuorvelCompiler::ValidateModBlueprint(Blueprint, PluginName, *Contract, Errors, Role))
		{
			return;
		}
		Usage.RecordBlueprintUse(*Blueprint, *Contract, Role);
		// Only a Blueprint that sits directly in its package becomes a type of the Mod. A level
		// Blueprint lives inside its level, so it is validated and its use recorded, but it is not
		// published as a type.
		if (!bOverride && Blueprint->GetOuter() == Blueprint->GetOutermost())
		{
			Usage.AddModType(*Blueprint, ModRoot, ModId);
			ModTypePaths.Add(Blueprint->GeneratedClass->GetPathName());
		}
	}

	void FCatalogRun::ValidateAssets()
	{
		for (const FAssetData& Asset : Assets)
		{
			const FString Package = Asset.PackageName.ToString();
			UObject* Object = Asset.GetAsset();
			// A record of a name-usage asset that does not load as one is refused, not skipped.
			if (IsNameUsageRecord(Asset))
			{
				FString Reason;
				if (!QuorvelCompiler::ValidateNameUsage(Cast<UQuorvelNameUsage>(Object), Reason))
				{
					Errors.Add(Reason);
				}
			}
			const bool bOverride = QuorvelAssetPolicy::ContainsIgnoringCase(OverrideSet, Package);
			// Assets in the Mod's folder that nothing reached are left out here, so an unfinished
			// and unused Blueprint does not block the catalog. Name-usage records have been
			// checked above by this point.
			if ((!Roots.Contains(Package) && !bOverride) || GeneratedPackages.Contains(Package) || Object == nullptr)
			{
				continue;
			}
			FString Reason;
			if (!QuorvelCompiler::ValidateObjectCapability(Object, *Contract, Usage.RequiredCapabilities, Reason))
			{
				Errors.Add(Reason + TEXT(" [") + Asset.ObjectPath.ToString() + TEXT("]"));
			}
			TArray<UBlueprint*> Blueprints;
			QuorvelCompiler::GetAssetBlueprints(Object, Blueprints);
			for (UBlueprint* Blueprint : Blueprints)
			{
				ValidateBlueprint(Blueprint, bOverride ? EQuorvelBlueprintRole::HostOverride : EQuorvelBlueprintRole::ModOwned);
			}
		}
		// A run that compiled nothing has retired no classes and can do without the collection.
		if (bCompiledBlueprints)
		{
			CollectGarbage();
		}
		Timer.Lap(TEXT("Blueprint validation"));
	}

	QuorvelCatalogFiles::FSelection FCatalogRun::Select() const
	{
		QuorvelCatalogFiles::FSelection Selection;
		// One sort of every reached package serves both lists: the Mod's packages keep their order
		// in it, as a sort of their own would give.
		TArray<FString> Sorted = Reached;
		Sorted.StableSort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		for (const FString& Package : Sorted)
		{
			if (Package.StartsWith(ModRoot, ESearchCase::IgnoreCase))
			{
				Selection.Packages.Add(Package);
			}
		}
		// The first asset of each package in the sorted list; FString keys compare ignoring case.
		TMap<FString, const FAssetData*> FirstAssets;
		FirstAssets.Reserve(Assets.Num());
		for (const FAssetData& Asset : Assets)
		{
			const int32 Known = FirstAssets.Num();
			const FAssetData*& First = FirstAssets.FindOrAdd(Asset.PackageName.ToString());
			// The map grows only when the key was new, so the first asset in sorted order is
			// stored and later ones of the same package leave it as it is.
			if (FirstAssets.Num() != Known)
			{
				First = &Asset;
			}
		}
		for (const FString& Package : Selection.Packages)
		{
			// Looked up again: a compile of the validation pass may have replaced an object found then.
			const FAssetData* const* Main = FirstAssets.Find(Package);
			const UObject* Object = Main != nullptr ? (*Main)->GetAsset() : nullptr;
			// A Blueprint is not treated as source only, whatever it reports about itself, because
			// its package also holds the generated class that the game uses.
			if (Object != nullptr && Object->IsEditorOnly() && !Object->IsA<UBlueprint>())
			{
				Selection.SourceOnlyPackages.Add(Package);
			}
		}
		AddGeneratedMapInputs(Selection, Sorted);
		return Selection;
	}

	void FCatalogRun::AddGeneratedMapInputs(QuorvelCatalogFiles::FSelection& Selection, const TArray<FString>& Sorted) const
	{
		// Each package's first World record in the sorted asset list.
		TMap<FString, const FAssetData*> Worlds;
		for (const FAssetData& Asset : Assets)
		{
			if (Asset.AssetClassPath.Equals(QuorvelCatalogTexts::WorldClassPath, ESearchCase::IgnoreCase))
			{
				Worlds.FindOrAdd(Asset.PackageName.ToString(), &Asset);
			}
		}
		// The World Partition maps among the reached packages, in their sorted order, with the
		// folders of the actors and objects they keep in packages of their own.
		TArray<TPair<FString, TArray<FString>>> Partitioned;
		for (const FString& Package : Sorted)
		{
			const FAssetData* const* Record = Worlds.Find(Package);
			const UWorld* World = Record != nullptr ? Cast<UWorld>((*Record)->GetAsset()) : nullptr;
			if (World != nullptr && World->GetWorldPartition() != nullptr)
			{
				TArray<FString> Folders = ULevel::GetExternalObjectsPaths(Package);
				Folders.Add(ULevel::GetExternalActorsPath(Package));
				Partitioned.Emplace(Package, MoveTemp(Folders));
			}
		}
		const TSet<FString> SourceOnly(Selection.SourceOnlyPackages);
		for (const FString& Package : Selection.Packages)
		{
			// A map "/Foo/Maps/Town" keeps its actors under "/Foo/__ExternalActors__/Maps/Town",
			// so a package below that folder is paired with the map. The slash added to the folder
			// keeps the actors of "Town2" from matching "Town". Source-only packages are not
			// paired.
			const TPair<FString, TArray<FString>>* Map = SourceOnly.Contains(Package) ? nullptr : Partitioned.FindByPredicate([&Package](const TPair<FString, TArray<FString>>& Candidate) {
				return Candidate.Value.ContainsByPredicate([&Package](const FString& Folder) { return Package.StartsWith(Folder + TEXT("/"), ESearchCase::IgnoreCase); });
			});
			if (Map != nullptr)
			{
				Selection.GeneratedMapInputs.Add({Package, Map->Key});
			}
		}
	}

	bool FCatalogRun::Run()
	{
		if (!CheckSdkAndProject())
		{
			return false;
		}
		QuorvelCompiler::FDependenciesCheckedScope Checked;
		const FEngineVersion& Running = FEngineVersion::Current();
		FEngineVersion Sdk;
		// Only the major and minor numbers have to agree: a contract for 5.3.1 works with an
		// engine 5.3.2 but not with 5.4.0.
		if (!FEngineVersion::Parse(Contract->EngineVersion, Sdk) || Sdk.GetMajor() != Running.GetMajor() || Sdk.GetMinor() != Running.GetMinor())
		{
			return Fail(Error, Texts::EngineSeries);
		}
		TSharedPtr<FJsonObject> Project;
		if (!QuorvelFiles::ReadJson(ProjectFile, Texts::MaxDescriptorBytes, Project, Error))
		{
			return false;
		}
		FString ModType;
		// A translation Mod is checked by rules of its own and ends here with success. No template
		// is read and no catalog is written for it.
		if (Project->TryGetStringField(TEXT("modType"), ModType) && ModType.Equals(TEXT("translation"), ESearchCase::IgnoreCase))
		{
			if (!QuorvelTranslations::ValidateTranslationOnlyMod(ProjectFile, Contract, Error))
			{
				return false;
			}
			Error = Texts::TranslationValidated;
			return true;
		}
		if (FPaths::FileExists(FPaths::Combine(FPaths::GetPath(ProjectFile), TEXT("project.json")))
			&& !QuorvelLifecycle::ValidateLifecycleBlueprints(ProjectFile, Error))
		{
			return false;
		}
		// The Pak and inline-shader profile: Pak files, no I/O store, no shared shader libraries.
		const UProjectPackagingSettings* Packaging = GetDefault<UProjectPackagingSettings>();
		if (!Packaging->UsePakFile || Packaging->bUseIoStore || Packaging->bShareMaterialShaderCode || Packaging->bSharedMaterialNativeLibraries)
		{
			return Fail(Error, Texts::PackagingProfile);
		}
		// The order matters: ReadTemplate loads the template that ReadOverrides takes its list
		// from, and the last two steps work on that list. The first one to fail leaves its text in
		// Error and keeps the rest from running.
		if (!ReadTemplate() || !ReadOverrides() || !CompileLevelBlueprints() || !PrepareOverrides())
		{
			return false;
		}
		Discover();
		for (const UQuorvelFunctionPatch* Patch : FunctionPatchList)
		{
			Usage.RecordFunctionPatch(*Patch, *Contract);
		}
		Walk();
		ValidateAssets();
		if (!QuorvelAssetPolicy::ContainsIgnoringCase(ModTypePaths, EntryClass))
		{
			Errors.Add(Texts::EntryNotCompiled);
		}
		Usage.AddDeclaredHostPaths(*Template, QuorvelCatalogTexts::DeclaredHostAssets, *Contract, Errors);
		Usage.AddDeclaredHostPaths(*Template, QuorvelCatalogTexts::DeclaredHostMaps, *Contract, Errors);
		// Findings of the walk, the validation, the entry check and the declared paths are
		// reported together, one per line, so the author sees them in one go. Nothing has been
		// written to the output folder by this run at this point.
		if (Errors.Num() > 0)
		{
			return Fail(Error, FString::Join(Errors, TEXT("\n")));
		}

		for (const FString& Package : PreparedOverrides)
		{
			Usage.OverridePackages.Add(Package);
		}
		Usage.CollectEvents(FunctionPatchList, PreparedOverrides, *Contract);
		Usage.CollectMapGroups(PreparedOverrides, *Contract);
		const QuorvelCatalogFiles::FSelection Selection = Select();
		Timer.Lap(TEXT("usage metadata"));

		// Checked a second time because assets were loaded and compiled since the first check, and
		// the catalog should be written only if the loaded dependencies still pass.
		if (!QuorvelAssetPolicy::IsDependencyPolicyAvailable())
		{
			return Fail(Error, Texts::PolicyReplaced);
		}
		if (!QuorvelAssetPolicy::ValidateLoadedAutomaticDependencies(*Contract, Error))
		{
			return false;
		}
		Timer.Lap(TEXT("SDK after"));
		if (!QuorvelCatalogFiles::WriteAll(OutDir, Usage, Selection, PluginName, *Contract, Error))
		{
			return false;
		}
		Error = FString::Printf(Texts::Success, Usage.ModTypes.Num(), *OutDir);
		return true;
	}
}

// Error carries a message on success as well: the number of Mod types and the output folder, or
// the note that a translation Mod was validated. Callers must go by the return value, not by
// whether Error is empty.
bool QuorvelCompiler::WriteModCatalog(const FString& PluginName, const FString& OutDir, FString& Error)
{
	FCatalogRun Run(PluginName, OutDir, Error);
	return Run.Run();
}
