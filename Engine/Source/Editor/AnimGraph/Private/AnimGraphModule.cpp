#include "Modules/ModuleManager.h"

// Linked by the editor for its animation graphs; reported as existing once linked.
IMPLEMENT_MODULE(FDefaultModuleImpl, AnimGraph)
