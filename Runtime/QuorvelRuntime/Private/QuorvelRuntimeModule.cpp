/*
 * Registers the runtime module, prepares the process for Mods at start-up and decides which worlds
 * may begin play. StartupModule validates the authoring paths first and hooks the engine delegates
 * only once that succeeds; the handles it stores are what ShutdownModule uses to unhook them. The
 * world gate passes each world through CanWorldBeginPlay to the UQuorvelSubsystem of the world's
 * game instance.
 */
#include "QuorvelRuntimeModule.h"

#include "QuorvelSessionSubsystem.h"

#include "QuorvelAuthoringLayout.h"
#include "QuorvelCapabilityProof.h"
#include "QuorvelGameModeBase.h"
#include "QuorvelLog.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "HAL/PlatformMisc.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CoreDelegates.h"
#include "Misc/CoreMisc.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	const TCHAR* const PrivacySettingsSection = TEXT("/Script/UnrealEd.AnalyticsPrivacySettings");
	const TCHAR* const SendUsageDataKey = TEXT("bSendUsageData");

	// The module libraries are linked into the program: registration stands in for the loader
	// finding the exported factory.
	struct FQuorvelRuntimeModuleRegistrant
	{
		// Runs during static initialization through the ModuleRegistrant object, so nothing has to
		// call it.
		FQuorvelRuntimeModuleRegistrant()
		{
			FModuleManager::Get().RegisterStaticallyLinkedModule(FName(TEXT("QuorvelRuntime")), &FQuorvelRuntimeModule::InitializeModule);
		}
	} ModuleRegistrant;

	// The editor sends no usage data while Mods are authored. Each missing piece skips the rest.
	void DisableEditorUsageData()
	{
		if (!GIsEditor || GConfig == nullptr || GEditorSettingsIni.IsEmpty())
		{
			return;
		}
		// The config value is written first: if the settings class does not exist yet, the stored
		// false is still in place when this function returns early below.
		GConfig->SetBool(PrivacySettingsSection, SendUsageDataKey, false, GEditorSettingsIni);
		const UClass* SettingsClass = FindObject<UClass>(nullptr, PrivacySettingsSection);
		// Passing false asks for the default object without creating it, so a class that has none
		// yet is left alone.
		UObject* Defaults = SettingsClass ? SettingsClass->GetDefaultObject(false) : nullptr;
		if (Defaults == nullptr)
		{
			return;
		}
		// The typed lookup yields null when the property is missing or is not a bool, so the write
		// below cannot hit a field of another type.
		if (const FBoolProperty* Property = FindFProperty<FBoolProperty>(SettingsClass, SendUsageDataKey))
		{
			Property->SetPropertyValue(Property->ContainerPtrToValuePtr<void>(Defaults), false);
		}
	}

	bool GateWorldBeginPlay(UWorld* World)
	{
		return FQuorvelRuntimeModule::CanWorldBeginPlay(World);
	}
}

IModuleInterface* FQuorvelRuntimeModule::InitializeModule()
{
	return new FQuorvelRuntimeModule();
}

FQuorvelRuntimeModule::~FQuorvelRuntimeModule() = default;

void FQuorvelRuntimeModule::StartupModule()
{
	DisableEditorUsageData();

	FString Reason;
	// Redirects are installed only after the paths validate, and either step leaves its reason in
	// the same string. Returning here leaves every handle invalid, which is why ShutdownModule
	// tests each one.
	if (!QuorvelAuthoringPaths::Validate(Reason) || !QuorvelAuthoringPaths::InstallCoreRedirects(Reason))
	{
		// A Fatal line would end the process before the exit is requested; Error is the highest
		// severity that lets the orderly exit carry the status.
		UE_LOG(LogQuorvel, Error, TEXT("%s"), *Reason);
		FPlatformMisc::RequestExitWithStatus(false, 1);
		return;
	}

	// The folder is computed once and captured by value, so the callback does not depend on this
	// module object.
	LocalizationPathHandle = FCoreDelegates::GatherAdditionalLocResPathsCallback.AddLambda(
		[Folder = LocalizationFolder()](TArray<FString>& Paths) { AddLocalizationPath(Folder, Paths); });
	// Must follow the registration above: the refresh gathers the paths again and so picks up the
	// new folder.
	FTextLocalizationManager::Get().RefreshResources();

	FString ProofPath;
	if (FParse::Value(FCommandLine::Get(), TEXT("QuorvelCapabilityProof="), ProofPath) && !ProofPath.IsEmpty())
	{
		// The probe waits for the end of engine initialization. The path is copied into the lambda
		// because the local is gone by then.
		CapabilityProofHandle = FCoreDelegates::OnPostEngineInit.AddLambda([ProofPath]() { RunCapabilityProbe(ProofPath); });
	}

	PreLoginHandle = FGameModeEvents::GameModePreLoginEvent.AddStatic(&QuorvelSessionAdmissionCheck);

	// A single-cast delegate: binding replaces whatever was bound before.
	FWorldDelegates::WorldBeginPlayGate.BindStatic(&GateWorldBeginPlay);
}

void FQuorvelRuntimeModule::ShutdownModule()
{
	if (LocalizationPathHandle.IsValid())
	{
		FCoreDelegates::GatherAdditionalLocResPathsCallback.Remove(LocalizationPathHandle);
		LocalizationPathHandle.Reset();
	}
	if (PreLoginHandle.IsValid())
	{
		FGameModeEvents::GameModePreLoginEvent.Remove(PreLoginHandle);
		PreLoginHandle.Reset();
	}
	if (CapabilityProofHandle.IsValid())
	{
		FCoreDelegates::OnPostEngineInit.Remove(CapabilityProofHandle);
		CapabilityProofHandle.Reset();
	}
	// Whoever holds the gate now, it is left empty.
	FWorldDelegates::WorldBeginPlayGate.Unbind();
}

bool FQuorvelRuntimeModule::CanWorldBeginPlay(UWorld* World)
{
	// Editor, preview and other non-gameplay worlds are never held, and neither is a null world.
	if (World == nullptr || (World->WorldType != EWorldType::Game && World->WorldType != EWorldType::PIE))
	{
		return true;
	}
	// Fails closed: a gameplay world that no Mod subsystem answers for waits.
	UGameInstance* GameInstance = World->GetGameInstance();
	UQuorvelSubsystem* Subsystem = GameInstance ? GameInstance->GetSubsystem<UQuorvelSubsystem>() : nullptr;
	return Subsystem != nullptr && Subsystem->CanBeginWorld(World);
}

void FQuorvelRuntimeModule::AddLocalizationPath(const FString& Folder, TArray<FString>& Paths)
{
	// The callback can run on more than one gather, so the folder is added only when it is absent.
	if (!Paths.Contains(Folder))
	{
		Paths.Add(Folder);
	}
}

FString FQuorvelRuntimeModule::LocalizationFolder()
{
	// Made absolute so that the result does not depend on the working directory.
	return FPaths::ConvertRelativePathToFull(FPaths::EngineDir()) / TEXT("Quorvel") / TEXT("Content/Localization/Quorvel");
}
