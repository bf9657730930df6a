#include "Modules/ModuleManager.h"

// The bridge has no start-up work of its own: each game instance's subsystem starts its server.
IMPLEMENT_MODULE(FDefaultModuleImpl, QuorvelBridge)
