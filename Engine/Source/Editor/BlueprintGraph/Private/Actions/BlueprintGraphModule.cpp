/*
 * Registers FBlueprintGraphModule as the class behind the BlueprintGraph module.
 */
#include "BlueprintGraphModule.h"

#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FBlueprintGraphModule, BlueprintGraph)
