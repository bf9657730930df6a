/*
 * Builds a JSON record of what the running Game or Server build offers to a Contract, and writes
 * it to disk. Capture first gathers module and plugin names from fixed, Contract and engine
 * sources, then checks and sorts them, and finally looks each one up to fill the entries and the
 * availability of each capability. Write tests the output path before it starts that work and
 * saves the finished text. The probe function takes the Contract from the settings, runs Write,
 * logs a failure and can end the process with a matching exit status.
 */
#include "QuorvelCapabilityProof.h"

#include "Authoring/QuorvelAuthoringMessages.h"
#include "Common/QuorvelFailure.h"
#include "QuorvelBuildSourceDigest.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelSettings.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

#include "Dom/JsonValue.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Interfaces/IPluginManager.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/EngineVersion.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

namespace Messages = QuorvelAuthoringMessages;

namespace
{
	// Both limits apply to the merged lists, after duplicates are dropped and the module manager's
	// names are added; exactly 512 modules still pass.
	constexpr int32 MaxModules = 512;
	constexpr int32 MaxPlugins = 128;

	const TCHAR* FixedModules[] = {TEXT("Core"), TEXT("CoreUObject"), TEXT("Engine"), TEXT("InputCore"), TEXT("QuorvelRuntime"), TEXT("QuorvelUI"),
		TEXT("NavigationSystem"), TEXT("GameplayTags"), TEXT("GameplayTasks")};

	using QuorvelFailure::Fail;

	// Adds Name unless a name equal to it ignoring case is already listed.
	void AddUnique(TArray<FString>& Names, const FString& Name)
	{
		// The first spelling wins: with "Core" listed, a later "core" adds nothing.
		for (const FString& Existing : Names)
		{
			if (Existing.Equals(Name, ESearchCase::IgnoreCase))
			{
				return;
			}
		}
		Names.Add(Name);
	}

	// Whether the path is "/Script/<Module>.<Class>"; OutModule is then the text before the dot,
	// which may be empty ("/Script/.X").
	bool ScriptModuleOf(const FString& ClassPath, FString& OutModule)
	{
		static const FString Prefix(TEXT("/Script/"));
		if (!ClassPath.StartsWith(Prefix, ESearchCase::IgnoreCase))
		{
			return false;
		}
		const FString Rest = ClassPath.Mid(Prefix.Len());
		int32 Dot = INDEX_NONE;
		// The first dot ends the module name: "/Script/Engine.Actor" leaves "Engine.Actor", Dot is
		// 6 and the module is "Engine". Without a dot the path names no module.
		if (!Rest.FindChar(TEXT('.'), Dot))
		{
			return false;
		}
		OutModule = Rest.Left(Dot);
		return true;
	}

	// A plugin that the manager does not know counts as not enabled.
	bool IsPluginEnabled(const FString& Name)
	{
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(Name);
		return Plugin.IsValid() && Plugin->IsEnabled();
	}
}

bool QuorvelCapabilityProof::Capture(const UQuorvelContract& Contract, TSharedPtr<FJsonObject>& OutProof, FString& OutError)
{
	// Cleared first, so that a failed call cannot leave an earlier proof in the caller's hands.
	OutProof.Reset();
	OutError.Reset();

	const FString Target = LexToString(FApp::GetBuildTargetType());
	// Other target types, such as an editor, get no proof at all.
	if (!Target.Equals(TEXT("Game"), ESearchCase::IgnoreCase) && !Target.Equals(TEXT("Server"), ESearchCase::IgnoreCase))
	{
		return Fail(OutError, Messages::ProofTarget);
	}

	const TSharedRef<FJsonObject> Proof = MakeShared<FJsonObject>();
	Proof->SetNumberField(TEXT("schemaVersion"), 1);
	Proof->SetStringField(TEXT("target"), Target);
	Proof->SetStringField(TEXT("platform"), TEXT("Win64"));
	Proof->SetStringField(TEXT("gameId"), Contract.GameId);
	Proof->SetStringField(TEXT("contractId"), Contract.ContractId);
	Proof->SetStringField(TEXT("engineVersion"), FEngineVersion::Current().ToString(EVersionComponent::Branch));
	Proof->SetStringField(TEXT("cookProfile"), Contract.CookProfile);
	Proof->SetStringField(TEXT("pluginSourceSha256"), BuildSourceDigest());

	const FString ExecutablePath = FPlatformProcess::ExecutablePath();
	FString ExecutableDigest;
	// The digest is taken from the executable file on disk; if that cannot be hashed, the whole
	// capture fails.
	if (!QuorvelFiles::Sha256File(ExecutablePath, ExecutableDigest, OutError))
	{
		return false;
	}
	Proof->SetStringField(TEXT("executableSha256"), ExecutableDigest);
	Proof->SetStringField(TEXT("executablePath"), ExecutablePath);

	// A module named by the Contract, from a capability or from a type's script path, is evidence
	// only with a name: an empty one refuses the proof, wherever it comes from.
	TArray<FString> Modules;
	// These go in first, so their spelling is kept when a later source gives the same name in
	// another case.
	for (const TCHAR* Module : FixedModules)
	{
		AddUnique(Modules, Module);
	}
	TArray<FString> ContractModules;
	TArray<FString> Plugins;
	for (const FQuorvelCapabilityInfo& Capability : Contract.AuthoringCapabilities)
	{
		ContractModules.Append(Capability.RuntimeModules);
		for (const FString& Plugin : Capability.Plugins)
		{
			AddUnique(Plugins, Plugin);
		}
	}
	// A type whose class path is not of the script form, such as one under "/Game/", adds no
	// module and is no error.
	for (const FQuorvelTypeInfo& Type : Contract.Types)
	{
		FString Module;
		if (ScriptModuleOf(Type.ClassPath.ToString(), Module))
		{
			ContractModules.Add(Module);
		}
	}
	for (const FString& Module : ContractModules)
	{
		if (Module.IsEmpty())
		{
			return Fail(OutError, Messages::ProofEmptyModule);
		}
		AddUnique(Modules, Module);
	}
	TArray<FName> KnownModules;
	// The wildcard brings in the modules the manager can find, including ones the Contract does
	// not mention.
	FModuleManager::Get().FindModules(TEXT("*"), KnownModules);
	for (const FName& Module : KnownModules)
	{
		AddUnique(Modules, Module.ToString());
	}
	if (Modules.Num() > MaxModules || Plugins.Num() > MaxPlugins)
	{
		return Fail(OutError, Messages::ProofBounds);
	}
	// Sorting makes the arrays independent of the order in which the names were gathered.
	Modules.Sort();
	Plugins.Sort();

	TArray<TSharedPtr<FJsonValue>> ModuleEntries;
	for (const FString& Module : Modules)
	{
		const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("name"), Module);
		// ModuleExists asks whether the module can be found, not whether it is loaded, so a module
		// that has not been started yet can still be true here.
		Entry->SetBoolField(TEXT("linked"), FModuleManager::Get().ModuleExists(*Module));
		ModuleEntries.Add(MakeShared<FJsonValueObject>(Entry));
	}

	TArray<TSharedPtr<FJsonValue>> PluginEntries;
	for (const FString& Name : Plugins)
	{
		const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("name"), Name);
		const TSharedPtr<IPlugin> Plugin = IPluginManager::Get().FindPlugin(Name);
		Entry->SetBoolField(TEXT("enabled"), Plugin.IsValid() && Plugin->IsEnabled());
		// A plugin that is not found keeps an entry with "enabled" false and no version or digest.
		// One that is found but disabled gets both, and a descriptor that cannot be hashed ends
		// the capture.
		if (Plugin.IsValid())
		{
			FString DescriptorDigest;
			if (!QuorvelFiles::Sha256File(Plugin->GetDescriptorFileName(), DescriptorDigest, OutError))
			{
				return false;
			}
			Entry->SetStringField(TEXT("version"), Plugin->GetDescriptor().VersionName);
			Entry->SetStringField(TEXT("descriptorSha256"), DescriptorDigest);
		}
		PluginEntries.Add(MakeShared<FJsonValueObject>(Entry));
	}

	TArray<TSharedPtr<FJsonValue>> CapabilityEntries;
	for (const FQuorvelCapabilityInfo& Capability : Contract.AuthoringCapabilities)
	{
		// Each required module or plugin can only turn this false, so a capability that names none
		// is available. After the first miss the remaining look-ups are skipped.
		bool bAvailable = true;
		for (const FString& Module : Capability.RuntimeModules)
		{
			bAvailable = bAvailable && FModuleManager::Get().ModuleExists(*Module);
		}
		for (const FString& Plugin : Capability.Plugins)
		{
			bAvailable = bAvailable && IsPluginEnabled(Plugin);
		}
		const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("id"), Capability.Id);
		Entry->SetBoolField(TEXT("available"), bAvailable);
		CapabilityEntries.Add(MakeShared<FJsonValueObject>(Entry));
	}

	Proof->SetArrayField(TEXT("modules"), ModuleEntries);
	Proof->SetArrayField(TEXT("plugins"), PluginEntries);
	Proof->SetArrayField(TEXT("capabilities"), CapabilityEntries);
	// Assigned last, so OutProof stays null on each failing return above.
	OutProof = Proof;
	return true;
}

bool QuorvelCapabilityProof::Write(const UQuorvelContract& Contract, const FString& Path, FString& OutError)
{
	// An absolute path keeps the output independent of the working directory. Testing it first
	// avoids hashing files for a proof that could not be saved.
	if (Path.IsEmpty() || FPaths::IsRelative(Path) || !QuorvelFiles::IsLinkFreePath(Path))
	{
		return Fail(OutError, Messages::ProofOutputPath);
	}
	TSharedPtr<FJsonObject> Proof;
	if (!Capture(Contract, Proof, OutError))
	{
		return false;
	}
	FString Text;
	if (!FJsonSerializer::Serialize(Proof.ToSharedRef(), TJsonWriterFactory<>::Create(&Text)))
	{
		return Fail(OutError, Messages::ProofNotSerialised);
	}
	// The whole text exists in memory by now, so a failed capture or serialisation never reaches
	// the output file.
	return QuorvelFiles::WriteUtf8Atomic(Path, Text, OutError);
}

FString QuorvelCapabilityProof::BuildSourceDigest()
{
	// The value is compiled in, so it does not follow changes to files on disk at run time.
	return FString(QUORVEL_BUILD_SOURCE_DIGEST);
}

void RunCapabilityProbe(const FString& Path)
{
	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	// An unset asset, a failed load and an asset of another class all end as null here, and so
	// share one error message.
	const UQuorvelContract* Contract = Settings ? Cast<UQuorvelContract>(Settings->ContractAsset.TryLoad()) : nullptr;
	FString Error;
	bool bFailed = false;
	if (Contract == nullptr)
	{
		Error = Messages::ProofNoContract;
		bFailed = true;
	}
	else if (!QuorvelCapabilityProof::Write(*Contract, Path, Error))
	{
		bFailed = true;
	}
	if (bFailed)
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), *Error);
	}
	// With this switch the exit status reports the result, 0 for a written proof and 1 for a
	// failure. Without it the process runs on and a failure shows only in the log. The false
	// argument asks for an orderly exit, not a forced one.
	if (FParse::Param(FCommandLine::Get(), TEXT("QuorvelCapabilityProbeOnly")))
	{
		FPlatformMisc::RequestExitWithStatus(false, bFailed ? 1 : 0);
	}
}
