/*
 * Wraps editor behaviour by saving the original, putting a guarded version in its place and
 * writing the original back on restore. The play commands, the Play tooltip and the asset filter
 * factory each have their own saved state, which also tells whether they are installed. The
 * tooltip and the factory are bound to this object by plain pointer, so both restores must run
 * before it is destroyed.
 */
#include "Editor/QuorvelPlayGuard.h"
#include "Editor/QuorvelEditorGuards.h"
#include "Editor/QuorvelEditorModule.h"
#include "Common/QuorvelEditorTexts.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "Editor.h"
#include "Kismet2/DebuggerCommands.h"
#include "LevelEditor.h"
#include "Misc/CoreMisc.h"
#include "ToolMenus.h"

namespace
{
	FToolMenuEntry* FindPlayEntry()
	{
		UToolMenu* Menu = UToolMenus::Get()->FindMenu(FLevelEditorModule::PlayToolBarMenuName);
		FToolMenuSection* Section = Menu ? Menu->FindSection(TEXT("Play")) : nullptr;
		return Section ? Section->FindEntry(TEXT("LevelToolbarPlay")) : nullptr;
	}

	bool HasPlayCommands()
	{
		return FPlayWorldCommands::IsRegistered() && FPlayWorldCommands::GlobalPlayWorldActions.IsValid();
	}
}

void FQuorvelPlayGuard::GuardPlayToolbar()
{
	if (IsRunningCommandlet() || !HasPlayCommands())
	{
		return;
	}
	// Saved actions mean the commands are guarded already; a second pass would save the guarded
	// versions as the originals.
	if (SavedPlayActions.IsEmpty())
	{
		const FPlayWorldCommands& Commands = FPlayWorldCommands::Get();
		const FQuorvelEditorModule* Self = &Module;
		for (const TSharedPtr<FUICommandInfo>& Command : {Commands.RepeatLastPlay, Commands.PlayInViewport, Commands.PlayInEditorFloating, Commands.Simulate})
		{
			const FUIAction* Action = FPlayWorldCommands::GlobalPlayWorldActions->GetActionForCommand(Command);
			if (Action == nullptr)
			{
				// A command without an action is not saved either, so restoring leaves it
				// unmapped.
				continue;
			}
			// Copied by value, because Action points into the command list that MapAction changes
			// below.
			const FUIAction Saved = *Action;
			SavedPlayActions.Add({Command, Saved});
			FUIAction Guarded = Saved;
			// Only the permission test is replaced; what the command executes stays the same. The
			// original test is asked last, after the module's own conditions hold.
			Guarded.CanExecuteAction = FCanExecuteAction::CreateLambda([Self, Saved]() {
				return Self->CanRunModAction() && QuorvelAssetPolicy::IsDependencyPolicyAvailable() && QuorvelSDKOffline::HasOfflineRuntime() && Saved.CanExecute();
			});
			FPlayWorldCommands::GlobalPlayWorldActions->MapAction(Command, Guarded);
		}
	}
	// Tracked apart from the commands, so a call made before the Play entry exists can be
	// completed by a later one.
	if (bPlayTooltipReplaced)
	{
		return;
	}
	FToolMenuEntry* Entry = FindPlayEntry();
	if (Entry == nullptr)
	{
		return;
	}
	SavedPlayTooltip = Entry->ToolTip;
	bPlayTooltipReplaced = true;
	Entry->ToolTip = TAttribute<FText>::CreateRaw(this, &FQuorvelPlayGuard::GetPlayToolTip);
}

FText FQuorvelPlayGuard::GetPlayToolTip() const
{
	// A missing offline runtime is reported ahead of any other block reason; with neither, the
	// original tooltip shows.
	if (!QuorvelSDKOffline::HasOfflineRuntime())
	{
		return QuorvelEditorTexts::Make(QuorvelEditorTexts::SDKNoOfflineRuntime);
	}
	const FText Reason = Module.GetModActionBlockReason();
	return Reason.IsEmpty() ? SavedPlayTooltip.Get() : Reason;
}

void FQuorvelPlayGuard::RestorePlayToolbar()
{
	if (HasPlayCommands())
	{
		for (const FSavedPlayAction& Saved : SavedPlayActions)
		{
			FPlayWorldCommands::GlobalPlayWorldActions->MapAction(Saved.Command, Saved.Action);
		}
	}
	// Emptied even when the commands are already gone, so a later GuardPlayToolbar starts afresh.
	SavedPlayActions.Reset();
	if (bPlayTooltipReplaced)
	{
		if (FToolMenuEntry* Entry = FindPlayEntry())
		{
			Entry->ToolTip = SavedPlayTooltip;
		}
		bPlayTooltipReplaced = false;
	}
	SavedPlayTooltip = TAttribute<FText>();
}

void FQuorvelPlayGuard::InstallAssetReferenceFilter()
{
	if (GEditor == nullptr || bAssetReferenceFilterBound)
	{
		return;
	}
	// Must be copied before BindRaw, which replaces the delegate's only binding.
	PreviousAssetReferenceFilter = GEditor->OnMakeAssetReferenceFilter();
	GEditor->OnMakeAssetReferenceFilter().BindRaw(this, &FQuorvelPlayGuard::MakeAssetReferenceFilter);
	bAssetReferenceFilterBound = true;
}

TSharedPtr<IAssetReferenceFilter> FQuorvelPlayGuard::MakeAssetReferenceFilter(const FAssetReferenceFilterContext& Context) const
{
	TSharedPtr<IAssetReferenceFilter> Inner;
	// Executing an unbound delegate would assert; without a previous factory the module's filter
	// gets a null inner one.
	if (PreviousAssetReferenceFilter.IsBound())
	{
		Inner = PreviousAssetReferenceFilter.Execute(Context);
	}
	return MakeShared<FQuorvelAssetReferenceFilter>(Inner);
}

void FQuorvelPlayGuard::RestoreAssetReferenceFilter()
{
	if (GEditor != nullptr && GEditor->OnMakeAssetReferenceFilter().IsBoundToObject(this))
	{
		// When no factory was bound before, this assignment unbinds the editor's delegate again.
		GEditor->OnMakeAssetReferenceFilter() = PreviousAssetReferenceFilter;
	}
	PreviousAssetReferenceFilter.Unbind();
	bAssetReferenceFilterBound = false;
}
