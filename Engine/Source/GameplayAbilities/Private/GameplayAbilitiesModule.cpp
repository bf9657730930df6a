/*
 * Registers GameplayAbilities as an engine module that uses the default module implementation.
 */
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, GameplayAbilities)
