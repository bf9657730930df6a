#pragma once

#include "CoreMinimal.h"
#include "Engine/LatentActionManager.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "KismetSystemLibrary.generated.h"

// General Blueprint functions of the engine.
UCLASS()
class ENGINE_API UKismetSystemLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	// Waits Duration seconds of world time, then continues at the latent info's link. A second
	// Delay with the same callback target and id while one runs does nothing.
	UFUNCTION(BlueprintCallable, Category = "Utilities|FlowControl", meta = (Latent, WorldContext = "WorldContextObject", LatentInfo = "LatentInfo"))
	static void Delay(const UObject* WorldContextObject, float Duration, FLatentActionInfo LatentInfo);

	UFUNCTION(BlueprintPure, Category = "Utilities")
	static bool IsValid(const UObject* Object);

	// Calls Object's function of that name (without parameters) every Time seconds of world time
	// when looping, once otherwise. The timer belongs to Object, so clearing Object's timers ends
	// it. Nothing happens when the object has no world or no such function. The engine returns a
	// handle here; this one has no Blueprint handle type, so a timer is ended with its object's.
	UFUNCTION(BlueprintCallable, Category = "Utilities|Time", meta = (DisplayName = "Set Timer by Function Name"))
	static void K2_SetTimer(UObject* Object, FString FunctionName, float Time, bool bLooping);

	// Writes InString to the log as "[<context object name>] <text>", or the text alone without a
	// context object (category LogBlueprintUserMessages), when bPrintToLog; a headless engine has
	// no screen to print to.
	UFUNCTION(BlueprintCallable, Category = "Development", meta = (WorldContext = "WorldContextObject"))
	static void PrintString(const UObject* WorldContextObject, const FString& InString, bool bPrintToScreen, bool bPrintToLog);

	// Runs a console command. This engine has no console command handlers: the command is written
	// to the log (category LogBlueprintUserMessages) as "Cmd: <command>" and has no other effect.
	UFUNCTION(BlueprintCallable, Category = "Development", meta = (WorldContext = "WorldContextObject"))
	static void ExecuteConsoleCommand(const UObject* WorldContextObject, const FString& Command);

	// Opens the URL with the platform's handler (FPlatformProcess::LaunchURL).
	UFUNCTION(BlueprintCallable, Category = "Utilities|Platform")
	static void LaunchURL(const FString& URL);
};
