// The sample game's executable: the engine loop over the project beside it.

#include "LaunchEngineLoop.h"

int main(int ArgC, char** ArgV)
{
	return GuardedMain(*FEngineLoop::BuildCommandLine(ArgC, ArgV));
}
