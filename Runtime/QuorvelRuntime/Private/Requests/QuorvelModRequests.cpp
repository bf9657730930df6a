/*
 * Each request passes its guards before anything changes, then is handed on or settled in place.
 * Enabling and disabling go to ModChoices, which may finish later. A variant choice is written to
 * the registry, saved, and put back if saving fails, so that listeners hear only of a stored
 * choice.
 */
#include "QuorvelSubsystem.h"
#include "Lifecycle/QuorvelStartupDriverState.h"
#include "QuorvelSubsystemStatus.h"

#include "Lifecycle/QuorvelUserSettings.h"
#include "Requests/QuorvelModChoices.h"
#include "Requests/QuorvelRequestMessages.h"

#include "Misc/CoreMisc.h"

// The player's requests on the subsystem: enabling and disabling Mods (see FQuorvelModChoices) and
// choosing a Mod's variant. Both are refused while the effective Mod set is a server's.

namespace Messages = QuorvelRequestMessages;

bool UQuorvelSubsystem::RequestSetModEnabled(const FString& ModId, bool bEnabled)
{
	if (!CanChangeEffectiveProfile(Status->LastError))
	{
		return false;
	}
	if (SessionProfile.bSessionProfileActive)
	{
		Status->LastError = Messages::ServerControls;
		return false;
	}
	return ModChoices->Request(ModId, bEnabled ? EQuorvelModChoice::Enable : EQuorvelModChoice::Disable);
}

bool UQuorvelSubsystem::SelectVariant(FGuid ModGuid, bool bUseSourceProject, FString& OutError)
{
	if (!CanChangeEffectiveProfile(OutError))
	{
		return false;
	}
	if (SessionProfile.bSessionProfileActive)
	{
		OutError = Messages::ServerControls;
		return false;
	}
	checkf(IsInGameThread(), TEXT("SelectVariant may only be called on the game thread"));
	OutError.Empty();
	const FString Id = TEXT("mod.") + ModGuid.ToString(EGuidFormats::Digits).ToLower();
	const FQuorvelModRecord* Record = Registry.Records.Find(Id);
	// A request with bUseSourceProject false ends here too, so the value stored below is true.
	if (!ModGuid.IsValid() || Record == nullptr || !bUseSourceProject || Record->ArchivePath.IsEmpty())
	{
		OutError = Messages::VariantUnavailable;
		return false;
	}
	const bool* Previous = Registry.SelectedVariants.Find(Id);
	// The old value is copied because Previous points into the map that the next line changes.
	// Unset means there was no entry, and undoing then removes the key instead of storing false.
	const TOptional<bool> Remembered = Previous ? TOptional<bool>(*Previous) : TOptional<bool>();
	Registry.SelectedVariants.Add(Id, bUseSourceProject);
	if (!UserSettings->Save())
	{
		if (Remembered.IsSet())
		{
			Registry.SelectedVariants.Add(Id, Remembered.GetValue());
		}
		else
		{
			Registry.SelectedVariants.Remove(Id);
		}
		OutError = Status->LastError;
		return false;
	}
	// Once loading has started, the choice is only stored and announced.
	if (!Startup->bLoadingStarted)
	{
		DiscoverMods();
	}
	OnVariantChanged.Broadcast(ModGuid, bUseSourceProject);
	Notify();
	return true;
}
