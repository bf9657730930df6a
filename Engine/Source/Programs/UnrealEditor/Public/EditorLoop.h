#pragma once

#include "CoreMinimal.h"

// The headless editor's run, on top of the engine loop (LaunchEngineLoop.h):
//
//   1. The engine loop's start-up for the editor target: the project (first command-line token
//      or the only ".uproject" beside the program), its configuration, the log (standard output
//      and "<Saved>/Logs/<Project>.log") and the modules of its enabled plugins, then its own.
//      With "-run=<Name>" the run is a commandlet from the start, so module start-up sees it.
//   2. An exit requested during start-up ends the run with its status; no commandlet Main runs.
//   3. The editor (GEditor) is made and the post-engine-init event raised.
//   4. A commandlet run gives its Main's exit code ("Unknown commandlet: <Name>" and 1 when no
//      class has the name). Otherwise the editor opens its start-up map, queues the commands of
//      "-ExecCmds=" (separated by ",") and ticks until an exit is requested ("QUIT_EDITOR" is
//      one); the exit's status is the run's.
//   5. Shut-down: the pre-exit events, the editor, then the engine loop's exit (modules newest
//      first, the exit event, the log).
UNREALEDITORLAUNCH_API int32 EditorMain(const TCHAR* CmdLine);
