/*
 * Defines the PrepareEditorSource static; both start-up methods simply return false.
 */
#include "QuorvelSubsystem.h"

FQuorvelPrepareEditorSource UQuorvelSubsystem::PrepareEditorSource;

bool UQuorvelSubsystem::TickStartup(float) { return false; }
bool UQuorvelSubsystem::LoadSelectedMods(int32, bool*, bool) { return false; }
