// A project's own module library, not linked into the Core tests: the module manager loads it from
// a project's binaries folder when the module is asked for.
#include "Modules/ModuleManager.h"

namespace
{
	class FProjectModuleTest : public IModuleInterface
	{
	};
}

IMPLEMENT_MODULE(FProjectModuleTest, CoreProjectModuleTest)
