/*
 * Decides whether a play-in-editor session may start for the active Mod and tears the session down
 * afterwards. Run passes the plugin name through the replaceable steps in a fixed order: lifecycle
 * check, Contract and dependency policy, SDK session, runtime names. One Error string travels
 * through the checks and ends up in both the log and the notification. End undoes the steps in
 * reverse order.
 */
#include "Editor/QuorvelPlayPreflight.h"
#include "Compiler/QuorvelLifecycle.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelPIENames.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Common/QuorvelModProject.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelLog.h"

#include "Framework/Notifications/NotificationManager.h"
#include "HAL/PlatformTime.h"

FQuorvelPlayPreflightSteps FQuorvelPlayPreflightSteps::Default()
{
	FQuorvelPlayPreflightSteps Steps;
	Steps.ValidateLifecycle = &QuorvelLifecycle::ValidateLifecycleBlueprints;
	Steps.BeginSession = &QuorvelSDKOffline::BeginPIESession;
	Steps.BeginNames = &QuorvelPIENames::Begin;
	Steps.EndSession = &QuorvelSDKOffline::EndPIESession;
	Steps.EndNames = &QuorvelPIENames::End;
	return Steps;
}

namespace
{
	double Milliseconds(double Since)
	{
		// Since must come from FPlatformTime::Seconds as well; a gap of 0.25 s returns 250.
		return (FPlatformTime::Seconds() - Since) * 1000.0;
	}

	// Every preflight past the no-Mod answer logs its whole time once, whatever it answers.
	struct FPreflightTiming
	{
		double Start;
		~FPreflightTiming() { UE_LOG(LogQuorvel, Display, TEXT("Mod preview preflight: %.3f ms"), Milliseconds(Start)); }
	};

	// Runs one step and logs how long it took.
	bool TimedStep(const TCHAR* Name, TFunctionRef<bool()> Step)
	{
		const double Start = FPlatformTime::Seconds();
		const bool bOk = Step();
		UE_LOG(LogQuorvel, Display, TEXT("Mod preview %s: %.3f ms"), Name, Milliseconds(Start));
		return bOk;
	}
}

FQuorvelPlayPreflight::FQuorvelPlayPreflight(FQuorvelEditorModule& InModule, FQuorvelPlayPreflightSteps InSteps)
	: Module(InModule)
	, Steps(MoveTemp(InSteps))
{
}

bool FQuorvelPlayPreflight::Run()
{
	const FString& PluginName = Module.GetActiveModPluginName();
	if (PluginName.IsEmpty())
	{
		return true;
	}
	// Has to stay a named local: its destructor logs on whichever return is taken below, while an
	// unnamed temporary would log at once.
	const FPreflightTiming Timing{FPlatformTime::Seconds()};
	FString Error;
	const bool bTranslation = QuorvelModProject::IsTranslationMod();
	if (!bTranslation)
	{
		const FString ProjectFile = QuorvelModProject::GetModProjectFile();
		if (!TimedStep(QuorvelPlayPreflight::LifecycleStep, [&] { return Steps.ValidateLifecycle(ProjectFile, Error); }))
		{
			// No session has been begun at this point, so this refusal returns without calling
			// EndSession.
			UE_LOG(LogQuorvel, Warning, TEXT("Mod PIE lifecycle validation denied: %s"), *Error);
			Module.ShowNotification(FText::FromString(Error), EQuorvelNotificationResult::Failure);
			return false;
		}
	}
	bool bReady = false;
	if (QuorvelProtectionHooks::LoadContract() == nullptr)
	{
		Error = QuorvelProtectionHooks::NoContract;
	}
	else if (QuorvelAssetPolicy::IsDependencyPolicyAvailable(&Error))
	{
		// A translation Mod begins the session alone, with no lifecycle check, no runtime names
		// and no per-step timing.
		if (bTranslation)
		{
			bReady = Steps.BeginSession(PluginName, Error);
		}
		else
		{
			// The && keeps the order: names are begun only once the session has succeeded.
			bReady = TimedStep(QuorvelPlayPreflight::SessionStep, [&] { return Steps.BeginSession(PluginName, Error); })
				&& TimedStep(QuorvelPlayPreflight::NamesStep, [&] { return Steps.BeginNames(PluginName, Error); });
		}
	}
	if (bReady)
	{
		return true;
	}
	// Reached by every refusal after the lifecycle check, even when BeginSession was never called,
	// so an EndSession step must cope with having no session to end.
	Steps.EndSession();
	if (bTranslation)
	{
		UE_LOG(LogQuorvel, Warning, TEXT("Translation Mod PIE preflight denied: %s"), *Error);
		Module.ShowNotification(FText::FromString(Error), EQuorvelNotificationResult::Failure);
		return false;
	}
	UE_LOG(LogQuorvel, Warning, TEXT("Mod PIE preflight denied: %s"), *Error);
	FNotificationInfo Info(FText::FromString(Error));
	Info.ExpireDuration = QuorvelPlayPreflight::RefusalSeconds;
	FSlateNotificationManager::Get().AddNotification(Info);
	return false;
}

void FQuorvelPlayPreflight::End()
{
	Steps.EndNames();
	Steps.EndSession();
}
