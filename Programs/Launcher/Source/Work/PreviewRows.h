// Turning a preview document into what the picker shows, on the worker thread.
#pragma once

#include "Work/WorkResult.h"

// For a result with ok: fills its game texts and its listed Mods from json, each Mod taking over
// the cover that covers holds for its source package, then frees json and covers. A result
// without ok is left as it is.
void TakePreviewRows(WorkResult& result);
