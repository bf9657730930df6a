#include "EditorLoop.h"
#include "HAL/PlatformTime.h"
#include "LaunchEngineLoop.h"

int main(int ArgC, char** ArgV)
{
	// The engine loop's frames run ahead of real time; what a person reads as time spent does not.
	FPlatformTime::SetUseHostClock(true);
	const FString CommandLine = FEngineLoop::BuildCommandLine(ArgC, ArgV);
	return EditorMain(*CommandLine);
}
