#include "EditorLoop.h"
#include "LaunchEngineLoop.h"

int main(int ArgC, char** ArgV)
{
	const FString CommandLine = FEngineLoop::BuildCommandLine(ArgC, ArgV);
	return EditorMain(*CommandLine);
}
