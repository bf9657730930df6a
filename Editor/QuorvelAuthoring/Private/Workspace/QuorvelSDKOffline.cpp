#include "Workspace/QuorvelSDKOffline.h"
#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelEditorBaselines.h"
#include "Workspace/QuorvelPolicyIndex.h"
#include "Common/QuorvelSDKWorkspace.h"
#include "Common/QuorvelEditorTexts.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelManifest.h"
#include "QuorvelLog.h"

#include "Async/ParallelFor.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Editor.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/WorldSettings.h"
#include "GameMapsSettings.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Parse.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/UObjectGlobals.h"
#include "Engine/Blueprint.h"
#include "Misc/Guid.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"

namespace
{
	using QuorvelAssetPolicy::FailBaseline;

	FString SdkDescriptorPath()
	{
		return FPaths::ProjectDir() / TEXT("sdk.json");
	}

	// The SDK's offline test profiles, read from "sdk.json" once per SDK: the cache lives until
	// the read-only policies are reset. Game thread only.
	struct FTestProfiles
	{
		TArray<TSharedPtr<FJsonObject>> Profiles;
		bool bLoaded = false;
		bool bOfflineRuntimeSupported = false;
		FString DefaultTestProfile;
	};
	FTestProfiles GTestProfiles;

	const FTestProfiles& LoadTestProfiles()
	{
		if (GTestProfiles.bLoaded)
		{
			return GTestProfiles;
		}
		// A failed read is not retried until the next reset.
		GTestProfiles.bLoaded = true;
		TSharedPtr<FJsonObject> Descriptor;
		FString Error;
		if (!QuorvelFiles::ReadJson(SdkDescriptorPath(), QuorvelSDKOffline::MaxPlanBytes, Descriptor, Error))
		{
			return GTestProfiles;
		}
		const TArray<TSharedPtr<FJsonValue>>* Profiles = nullptr;
		if (Descriptor->TryGetArrayField(TEXT("testProfiles"), Profiles))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Profiles)
			{
				const TSharedPtr<FJsonObject>* Profile = nullptr;
				if (Value.IsValid() && Value->TryGetObject(Profile) && Profile->IsValid())
				{
					GTestProfiles.Profiles.Add(*Profile);
				}
			}
		}
		GTestProfiles.bOfflineRuntimeSupported = !GTestProfiles.Profiles.IsEmpty();
		bool bSupported = false;
		if (Descriptor->TryGetBoolField(TEXT("offlineRuntimeSupported"), bSupported))
		{
			GTestProfiles.bOfflineRuntimeSupported = bSupported;
		}
		Descriptor->TryGetStringField(TEXT("defaultTestProfile"), GTestProfiles.DefaultTestProfile);
		return GTestProfiles;
	}

	void ForgetTestProfiles()
	{
		GTestProfiles.Profiles.Reset();
		GTestProfiles.bLoaded = false;
		GTestProfiles.bOfflineRuntimeSupported = false;
		GTestProfiles.DefaultTestProfile.Reset();
	}

	// The strings of an optional array member, in place in the document (which outlives the list);
	// false when the member or an element is not one.
	bool ReadStringTexts(const FJsonObject& Object, const TCHAR* Key, TArray<const FString*>& OutStrings)
	{
		OutStrings.Reset();
		if (!Object.HasField(Key))
		{
			return true;
		}
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Object.GetFieldType(Key) != EJson::Array || !Object.TryGetArrayField(Key, Values))
		{
			return false;
		}
		OutStrings.Reserve(Values->Num());
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			// Only a string value holds the kind String.
			if (!Value.IsValid() || Value->Type != EJson::String)
			{
				return false;
			}
			OutStrings.Add(&static_cast<const FJsonValueString*>(Value.Get())->Value);
		}
		return true;
	}

	// The same as copies.
	bool ReadStrings(const FJsonObject& Object, const TCHAR* Key, TArray<FString>& OutStrings)
	{
		TArray<const FString*> Texts;
		OutStrings.Reset();
		if (!ReadStringTexts(Object, Key, Texts))
		{
			return false;
		}
		OutStrings.Reserve(Texts.Num());
		for (const FString* Text : Texts)
		{
			OutStrings.Add(*Text);
		}
		return true;
	}

	// Texts keyed by their address, compared and hashed ignoring case as FString keys are.
	struct FTextKeyFuncs : TDefaultMapKeyFuncs<const FString*, int32, false>
	{
		static FORCEINLINE bool Matches(const FString* A, const FString* B) { return *A == *B; }
		static FORCEINLINE uint32 GetKeyHash(const FString* Key) { return GetTypeHash(*Key); }
	};

	// The two lists hold the same packages, order and letter case aside: each entry of one takes
	// one equal entry of the other (the map's keys compare without regard to case), as sorting both
	// and comparing them would find, without the sorting.
	bool ListSamePackages(const TArray<const FString*>& Prepared, const TArray<const FString*>& Published)
	{
		if (Prepared.Num() != Published.Num())
		{
			return false;
		}
		TMap<const FString*, int32, FDefaultSetAllocator, FTextKeyFuncs> Unmatched;
		Unmatched.Reserve(Prepared.Num());
		for (const FString* Package : Prepared)
		{
			++Unmatched.FindOrAdd(Package);
		}
		for (const FString* Package : Published)
		{
			int32* Count = Unmatched.Find(Package);
			if (Count == nullptr || *Count == 0)
			{
				return false;
			}
			--*Count;
		}
		return true;
	}

	bool IsSkippedDependency(const UQuorvelContract& Contract, const FString& Package)
	{
		return Package.StartsWith(TEXT("/Engine/"), ESearchCase::IgnoreCase) || QuorvelAssetPolicy::FindContractRecord(Contract, Package) != nullptr;
	}

	// The prepared plan and the plan of "sdk.json" list the same packages (order and case aside);
	// then the automatic set: the prepared plan's valid, distinct packages that neither the engine
	// nor the Contract covers.
	bool BuildAutomaticSet(const UQuorvelContract& Contract, const FJsonObject& Plan, const FJsonObject& Descriptor, TSet<FName>& OutSet, FString& OutError)
	{
		using namespace QuorvelSDKOffline;
		const TSharedPtr<FJsonObject>* SdkPlan = nullptr;
		if (Descriptor.GetFieldType(TEXT("plan")) != EJson::Object || !Descriptor.TryGetObjectField(TEXT("plan"), SdkPlan))
		{
			return FailBaseline(OutError, TEXT("SDK plan missing"));
		}
		TArray<const FString*> Prepared;
		TArray<const FString*> Published;
		if (!ReadStringTexts(Plan, TEXT("automaticReadOnlyPackages"), Prepared))
		{
			return FailBaseline(OutError, TEXT("invalid prepared plan"));
		}
		if (!ReadStringTexts(**SdkPlan, TEXT("automaticReadOnlyPackages"), Published))
		{
			return FailBaseline(OutError, TEXT("invalid SDK plan"));
		}
		if (!ListSamePackages(Prepared, Published))
		{
			return FailBaseline(OutError, TEXT("prepared dependency plan differs from SDK"));
		}
		TSet<FName> Seen;
		Seen.Reserve(Prepared.Num());
		OutSet.Reserve(Prepared.Num());
		for (const FString* Text : Prepared)
		{
			const FString& Package = *Text;
			const FName Name = FPackageName::IsValidLongPackageName(Package) ? FName(*Package) : NAME_None;
			bool bRepeated = false;
			Seen.Add(Name, &bRepeated);
			if (Name.IsNone() || bRepeated)
			{
				return FailBaseline(OutError, TEXT("invalid dependency plan"));
			}
			if (!IsSkippedDependency(Contract, Package))
			{
				OutSet.Add(Name);
			}
		}
		return true;
	}

	// SDKs without a policy index: every planned dependency is loaded and captured as a public,
	// not editable policy of the Contract, which the next reset removes again.
	bool RegisterLoadedDependencies(UQuorvelContract& Contract, const FJsonObject& Plan, FString& OutError)
	{
		FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
		Registry.ContractHolder.Reset(&Contract);
		TArray<FString> Planned;
		if (!ReadStrings(Plan, TEXT("automaticReadOnlyPackages"), Planned))
		{
			return FailBaseline(OutError, TEXT("invalid prepared plan"));
		}
		for (const FString& Package : Planned)
		{
			if (IsSkippedDependency(Contract, Package))
			{
				continue;
			}
			UObject* Object = FPackageName::IsValidLongPackageName(Package)
				? StaticLoadObject(UObject::StaticClass(), nullptr, *(Package + TEXT(".") + FPackageName::GetShortName(Package)))
				: nullptr;
			if (Object == nullptr)
			{
				OutError = FString(QuorvelSDKOffline::DependencyCannotLoad) + Package;
				return false;
			}
			FQuorvelAssetRule Rule;
			Rule.AssetPath = FSoftObjectPath(Object);
			Rule.bPublic = true;
			Rule.bEditable = false;
			Rule.bAllowSocketAdditions = false;
			FQuorvelAssetInfo Policy;
			QuorvelAssetPolicy::Snapshot(Object, Rule, Policy);
			if (const FQuorvelAssetFieldInfo* Error = Policy.Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path.Equals(QuorvelAssetPolicy::SemanticErrorPath, ESearchCase::IgnoreCase); }))
			{
				OutError = FString(QuorvelSDKOffline::DependencySnapshotFailed) + Package + TEXT(" :: ") + Error->BaselineValue;
				return false;
			}
			Registry.AddedContractRecords.Add(Policy.ObjectPath);
			Contract.AssetPolicies.Add(MoveTemp(Policy));
		}
		return true;
	}
}

void QuorvelSDKOffline::ResetReadOnlyPolicies(bool bReplacing, TMap<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>>* OutReleased)
{
	ForgetTestProfiles();
	FQuorvelReadOnlyPolicyRegistry::Get().Reset(bReplacing, OutReleased);
}

bool QuorvelSDKOffline::RegisterAutomaticReadOnlyPolicies(FString& OutError)
{
	// The records of an earlier registration are freed while the files are read (below).
	TMap<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>> Released;
	ResetReadOnlyPolicies(true, &Released);
	FModuleManager::Get().LoadModule(TEXT("MeshBoneReduction"));
	FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	if (!IFileManager::Get().FileExists(*SdkDescriptorPath()))
	{
		Registry.bPolicyRegistryUnavailable = false;
		return true;
	}
	// The plan, "sdk.json" and the policy index are read at once, on helper threads, and the
	// released records freed; each result is then taken where the registration needs it, so the
	// first failure reported is as before.
	TSharedPtr<FJsonObject> Plan;
	FString PlanError;
	bool bPlanRead = false;
	TSharedPtr<FJsonObject> Descriptor;
	FString DescriptorError;
	bool bDescriptorRead = false;
	FQuorvelPolicyIndexReadAhead IndexReadAhead;
	ParallelFor(4, [&](int32 Work) {
		switch (Work)
		{
		case 0:
			// The workspace preparation writes the plan beside the Contract's description; a
			// missing one fails with the reader's text like an unreadable one.
			bPlanRead = QuorvelFiles::ReadJson(FPaths::ProjectSavedDir() / TEXT("Quorvel/Contract/sdk-plan.json"), MaxPlanBytes, Plan, PlanError);
			break;
		case 1:
			bDescriptorRead = QuorvelFiles::ReadJson(SdkDescriptorPath(), MaxPlanBytes, Descriptor, DescriptorError);
			break;
		case 2:
			IndexReadAhead.Read();
			break;
		default:
			Released.Empty();
		}
	});
	if (!bPlanRead)
	{
		OutError = PlanError;
		return false;
	}
	UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	if (Contract == nullptr)
	{
		OutError = ContractCannotLoad;
		return false;
	}
	if (!bDescriptorRead)
	{
		OutError = DescriptorError;
		return false;
	}
	if (!ApplyEditorBaselines(*Contract, *Descriptor, OutError))
	{
		return false;
	}
	if (!Descriptor->HasField(TEXT("automaticReadOnlyPolicies")))
	{
		if (!RegisterLoadedDependencies(*Contract, *Plan, OutError))
		{
			return false;
		}
		Registry.bPolicyRegistryUnavailable = false;
		return true;
	}
	TSet<FName> AutomaticPackages;
	if (!BuildAutomaticSet(*Contract, *Plan, *Descriptor, AutomaticPackages, OutError))
	{
		return false;
	}
	// A binding block that is not an object is refused like any other unsupported binding.
	const TSharedPtr<FJsonObject>* Binding = nullptr;
	if (Descriptor->GetFieldType(TEXT("automaticReadOnlyPolicies")) != EJson::Object || !Descriptor->TryGetObjectField(TEXT("automaticReadOnlyPolicies"), Binding))
	{
		return FailBaseline(OutError, IndexReason::Binding);
	}
	if (!ReadPolicyIndex(*Contract, *Descriptor, **Binding, AutomaticPackages, OutError, &IndexReadAhead))
	{
		return false;
	}
	Registry.bPolicyRegistryUnavailable = false;
	UE_LOG(LogQuorvel, Display, TEXT("SDK registered %d automatic read-only policies without loading assets"), Registry.PoliciesByPackage.Num());
	return true;
}

bool QuorvelSDKOffline::HasOfflineRuntime()
{
	const FTestProfiles& Profiles = LoadTestProfiles();
	return Profiles.bOfflineRuntimeSupported && !Profiles.Profiles.IsEmpty();
}

TArray<TSharedPtr<FJsonObject>> QuorvelSDKOffline::GetTestProfiles()
{
	return LoadTestProfiles().Profiles;
}

FString QuorvelSDKOffline::GetSelectedTestProfile()
{
	FString Chosen;
	if (GConfig->GetString(TestProfileSection, TestProfileKey, Chosen, GEditorPerProjectIni) && !Chosen.IsEmpty())
	{
		return Chosen;
	}
	return LoadTestProfiles().DefaultTestProfile;
}

void QuorvelSDKOffline::SetSelectedTestProfile(const FString& ProfileId)
{
	if (IsOfflinePlaySessionActive())
	{
		return;
	}
	GConfig->SetString(TestProfileSection, TestProfileKey, *ProfileId, GEditorPerProjectIni);
	GConfig->Flush(false, GEditorPerProjectIni);
}

TSharedPtr<FJsonObject> QuorvelSDKOffline::FindSelectedTestProfile()
{
	const FString Selected = GetSelectedTestProfile();
	for (const TSharedPtr<FJsonObject>& Candidate : GetTestProfiles())
	{
		FString Id;
		Candidate->TryGetStringField(TEXT("id"), Id);
		if (Id.Equals(Selected, ESearchCase::IgnoreCase))
		{
			return Candidate;
		}
	}
	return nullptr;
}

namespace
{
	// What the session step changed in the engine's game settings, to be put back at its end.
	struct FSavedGameSettings
	{
		FSoftClassPath GameInstanceClass;
		FSoftClassPath GlobalDefaultGameMode;
		bool bGameModeChanged = false;
	};
	FSavedGameSettings GSavedGameSettings;
	// The transient function patches of the offline play source, with their implementation and
	// executor classes and Blueprints, alive until the play session ends.
	TArray<TStrongObjectPtr<UObject>> GOfflinePatchObjects;

	void KeepOfflineObject(UObject* Object)
	{
		GOfflinePatchObjects.Emplace(Object);
	}

	void MarkPackageTransient(UObject* Object)
	{
		UPackage* Package = Object->GetOutermost();
		Package->SetFlags(RF_Transient);
		Package->SetDirtyFlag(false);
	}

	// A generated class of the patch: its package is transient and clean, and the Blueprint that
	// made it is no longer standalone, so that nothing of it is ever saved or outlives the session.
	void KeepGeneratedClass(const FSoftClassPath& Path)
	{
		UClass* Class = Path.IsNull() ? nullptr : Path.TryLoadClass();
		if (Class == nullptr)
		{
			return;
		}
		MarkPackageTransient(Class);
		KeepOfflineObject(Class);
		if (UObject* Blueprint = Class->ClassGeneratedBy)
		{
			Blueprint->ClearFlags(RF_Standalone);
			Blueprint->SetFlags(RF_Transient);
			KeepOfflineObject(Blueprint);
		}
	}

	bool IsOfflineMapAllowed(const FString& Map, const FString& PluginName, const UQuorvelContract& Contract)
	{
		if (Map.StartsWith(TEXT("/") + PluginName + TEXT("/"), ESearchCase::IgnoreCase) || Map.StartsWith(TEXT("/Temp/"), ESearchCase::IgnoreCase)
			|| Map.Equals(TEXT("/Engine/Maps/Templates/Template_Default"), ESearchCase::IgnoreCase))
		{
			return true;
		}
		return Contract.PublicMapPaths.ContainsByPredicate([&Map](const FString& Public) {
			return FPackageName::ObjectPathToPackageName(Public).Equals(Map, ESearchCase::IgnoreCase);
		});
	}
}

bool QuorvelSDKOffline::BeginPIESession(const FString& PluginName, FString& OutError)
{
	if (IsOfflinePlaySessionActive())
	{
		return true;
	}
	if (!HasOfflineRuntime())
	{
		if (!IFileManager::Get().FileExists(*SdkDescriptorPath()))
		{
			return true;
		}
		OutError = QuorvelEditorTexts::Make(QuorvelEditorTexts::SDKNoOfflineRuntime).ToString();
		return false;
	}
	UWorld* World = GEditor != nullptr ? GEditor->GetEditorWorldContext().World() : nullptr;
	const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	if (World == nullptr || Contract == nullptr)
	{
		OutError = OfflineWorldMissing;
		return false;
	}
	const FString Map = World->GetOutermost()->GetName();
	if (!IsOfflineMapAllowed(Map, PluginName, *Contract))
	{
		OutError = FString(MapNotPermitted) + Map;
		return false;
	}
	const TSharedPtr<FJsonObject> Profile = FindSelectedTestProfile();
	if (!Profile.IsValid())
	{
		OutError = ProfileMissing;
		return false;
	}
	FString GameInstancePath;
	Profile->TryGetStringField(TEXT("gameInstance"), GameInstancePath);
	if (GameInstancePath.IsEmpty() || LoadClass<UGameInstance>(nullptr, *GameInstancePath) == nullptr)
	{
		OutError = GameInstanceCannotLoad;
		return false;
	}
	UClass* GameMode = nullptr;
	const AWorldSettings* Settings = World->GetWorldSettings();
	if (Settings == nullptr || Settings->DefaultGameMode == nullptr)
	{
		FString GameModePath;
		Profile->TryGetStringField(TEXT("gameMode"), GameModePath);
		GameMode = GameModePath.IsEmpty() ? nullptr : LoadClass<AGameModeBase>(nullptr, *GameModePath);
		if (GameMode == nullptr)
		{
			OutError = GameModeCannotLoad;
			return false;
		}
	}
	UGameMapsSettings* Maps = GetMutableDefault<UGameMapsSettings>();
	GSavedGameSettings = FSavedGameSettings();
	GSavedGameSettings.GameInstanceClass = Maps->GameInstanceClass;
	if (GameMode != nullptr)
	{
		GSavedGameSettings.GlobalDefaultGameMode = Maps->GlobalDefaultGameMode;
		GSavedGameSettings.bGameModeChanged = true;
		Maps->GlobalDefaultGameMode = FSoftClassPath(GameMode->GetPathName());
	}
	Maps->GameInstanceClass = FSoftClassPath(GameInstancePath);
	SetOfflinePlaySessionActive(true);
	return true;
}

void QuorvelSDKOffline::EndPIESession()
{
	// Transient and not standalone, the patches become garbage once released here.
	GOfflinePatchObjects.Empty();
	if (!IsOfflinePlaySessionActive())
	{
		return;
	}
	UGameMapsSettings* Maps = GetMutableDefault<UGameMapsSettings>();
	if (GSavedGameSettings.bGameModeChanged)
	{
		Maps->GlobalDefaultGameMode = GSavedGameSettings.GlobalDefaultGameMode;
	}
	Maps->GameInstanceClass = GSavedGameSettings.GameInstanceClass;
	GSavedGameSettings = FSavedGameSettings();
	SetOfflinePlaySessionActive(false);
}

bool QuorvelSDKOffline::PrepareOfflinePlaySource(FQuorvelManifest& Manifest, FString& OutError)
{
	FString ProjectFile;
	FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ProjectFile);
	UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	if (Contract == nullptr)
	{
		// The runtime stores this as the Mod's error: it must never be empty.
		OutError = OfflineWorldMissing;
		return false;
	}
	TSharedPtr<FJsonObject> Project;
	if (!QuorvelFiles::ReadJson(ProjectFile, MaxProjectBytes, Project, OutError))
	{
		return false;
	}
	Manifest.FunctionPatches.Reset();
	Manifest.FormatVersion = OfflineManifestFormat;
	const TArray<TSharedPtr<FJsonValue>>* Overrides = nullptr;
	if (Project->GetFieldType(TEXT("overridePackages")) != EJson::Array || !Project->TryGetArrayField(TEXT("overridePackages"), Overrides))
	{
		return true;
	}
	const FString Root = TEXT("/") + Manifest.PluginName + OfflineSourceFolder + FGuid::NewGuid().ToString(EGuidFormats::Digits) + TEXT("/");
	for (const TSharedPtr<FJsonValue>& Value : *Overrides)
	{
		// The project file is outside input: only a plain long package name becomes an object path.
		FString Package;
		if (!Value.IsValid() || Value->Type != EJson::String || !Value->TryGetString(Package) || !FPackageName::IsValidLongPackageName(Package))
		{
			UE_LOG(LogQuorvel, Warning, TEXT("Mod PIE skipped an override entry that is not a package name: %s"), *Package);
			continue;
		}
		UBlueprint* Blueprint = Cast<UBlueprint>(StaticLoadObject(UObject::StaticClass(), nullptr, *(Package + TEXT(".") + FPackageName::GetShortName(Package))));
		if (Blueprint == nullptr || !QuorvelCompiler::IsPlainBlueprintClass(Blueprint))
		{
			continue;
		}
		if (!IsOfflinePlaySession())
		{
			TArray<FString> Errors;
			if (!QuorvelCompiler::ValidateModBlueprint(Blueprint, Manifest.PluginName, *Contract, Errors, EQuorvelBlueprintRole::HostOverride))
			{
				OutError = FString::Join(Errors, TEXT("\n"));
				return false;
			}
		}
		UQuorvelFunctionPatch* Patch = nullptr;
		if (!QuorvelCompiler::BuildFunctionPatches(Blueprint, *Contract, Root, Patch, OutError, EQuorvelPatchOutput::InMemory))
		{
			return false;
		}
		if (Patch == nullptr)
		{
			continue;
		}
		Patch->SetFlags(RF_Transient);
		Patch->ClearFlags(RF_Standalone);
		MarkPackageTransient(Patch);
		KeepOfflineObject(Patch);
		KeepGeneratedClass(Patch->ImplementationClass);
		for (const FQuorvelFunctionReplacement& Function : Patch->Functions)
		{
			KeepGeneratedClass(Function.ExecutorClass);
		}
		FQuorvelFunctionPatchReference& Reference = Manifest.FunctionPatches.AddDefaulted_GetRef();
		Reference.AssetPath = Patch->GetPathName();
		Reference.TargetClassPath = Patch->TargetClass.ToString();
	}
	return true;
}
