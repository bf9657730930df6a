/*
 * Defines the shared log category and registers the project's primary game module.
 */
#include "SampleGameLog.h"

#include "Modules/ModuleManager.h"

DEFINE_LOG_CATEGORY(LogSampleGame);

namespace
{
	class FSampleGameModule : public IModuleInterface
	{
	public:
		bool IsGameModule() const override { return true; }
	};
}

IMPLEMENT_PRIMARY_GAME_MODULE(FSampleGameModule, SampleGame, "SampleGame")
