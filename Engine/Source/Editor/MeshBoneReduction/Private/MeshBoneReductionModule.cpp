#include "Modules/ModuleManager.h"

// Loaded by name before meshes are read; nothing of it is used here.
IMPLEMENT_MODULE(FDefaultModuleImpl, MeshBoneReduction)
