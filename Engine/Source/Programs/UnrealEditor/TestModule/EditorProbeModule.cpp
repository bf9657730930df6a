/*
 * Gives the editor program's tests a project module and a commandlet that make its inner state
 * visible from outside the process. Both write what they observe to LogEditorProbe, and
 * EditorLoopTests.cpp searches the program's output for these exact phrases, so a changed wording
 * breaks tests. Command-line switches choose the exit code, the packages to load and whether
 * start-up asks for an exit.
 */
#include "EditorProbeCommandlet.h"

#include "Editor.h"
#include "HAL/PlatformMisc.h"
#include "Logging/LogMacros.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreMisc.h"
#include "Misc/Parse.h"
#include "Modules/ModuleManager.h"
#include "Misc/PackageName.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogEditorProbe, Log, All);

int32 UEditorProbeCommandlet::Main(const FString& Params)
{
	int32 Exit = 0;
	FParse::Value(*Params, TEXT("Exit="), Exit);
	UE_LOG(LogEditorProbe, Display, TEXT("Probe commandlet ran (editor %d, commandlet %d) with: %s"), GIsEditor ? 1 : 0, IsRunningCommandlet() ? 1 : 0, *Params);
	if (FParse::Param(*Params, TEXT("ProbeText")))
	{
		UE_LOG(LogEditorProbe, Display, TEXT("Probe text UnrealEd.Play: %s"), *NSLOCTEXT("UnrealEd", "Play", "Play").ToString());
	}
	FString Loads;
	TArray<FString> Packages;
	if (FParse::Value(*Params, TEXT("ProbeLoad="), Loads, false))
	{
		Loads.ParseIntoArray(Packages, TEXT(","), true);
	}
	for (const FString& Name : Packages)
	{
		UPackage* Package = LoadPackage(nullptr, *Name, LOAD_NoWarn | LOAD_Quiet);
		// A package's main asset bears the package's short name: /Engine/BasicShapes/Cube is
		// searched for an object named Cube. A package that loads without such an object is
		// reported as not loadable too.
		UObject* Asset = Package ? FindObject<UObject>(Package, *FPackageName::GetShortName(Name)) : nullptr;
		if (Asset)
		{
			UE_LOG(LogEditorProbe, Display, TEXT("Probe loaded %s: %s"), *Name, *Asset->GetClass()->GetName());
		}
		else
		{
			UE_LOG(LogEditorProbe, Display, TEXT("Probe cannot load %s"), *Name);
		}
	}
	return Exit;
}

namespace
{
	// A neutral editor module: it logs its start and shut-down and every map the editor opens, and
	// asks for an exit during start-up when "-ProbeStartupExit=<status>" is given.
	class FEditorProbeModule : public IModuleInterface
	{
	public:
		void StartupModule() override
		{
			UE_LOG(LogEditorProbe, Display, TEXT("Probe module started (commandlet %d)"), IsRunningCommandlet() ? 1 : 0);
			// The handle is kept so that ShutdownModule can unbind the lambda, whose code belongs
			// to this module. The log shows the package of the world now open, not the file name
			// the event passes.
			MapOpenedHandle = FEditorDelegates::OnMapOpened.AddLambda([](const FString&, bool)
			{
				UE_LOG(LogEditorProbe, Display, TEXT("Probe map opened: %s"), *GEditor->GetEditorWorld()->GetOutermost()->GetName());
			});
			int32 Status = 0;
			if (FParse::Value(FCommandLine::Get(), TEXT("-ProbeStartupExit="), Status))
			{
				// The cast keeps the low eight bits: 6 stays 6, while 256 would become 0.
				FPlatformMisc::RequestExitWithStatus(true, static_cast<uint8>(Status));
			}
		}
		void ShutdownModule() override
		{
			FEditorDelegates::OnMapOpened.Remove(MapOpenedHandle);
			UE_LOG(LogEditorProbe, Display, TEXT("Probe module shut down"));
		}

	private:
		FDelegateHandle MapOpenedHandle;
	};
}

IMPLEMENT_MODULE(FEditorProbeModule, EditorProbe)
