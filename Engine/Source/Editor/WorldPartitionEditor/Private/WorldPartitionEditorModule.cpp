#include "Modules/ModuleManager.h"

// Loaded by name after engine start-up when a project uses World Partition.
IMPLEMENT_MODULE(FDefaultModuleImpl, WorldPartitionEditor)
