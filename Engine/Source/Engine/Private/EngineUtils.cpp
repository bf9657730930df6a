/*
 * Implements actor iteration over a world and the function library calls that scripts use for
 * delays, timers, logging, text and names. The iterator collects its matches once, in its
 * constructor, and then steps through that list. Delay and K2_SetTimer find their world through
 * the context object and quietly do nothing without one.
 */
#include "EngineUtils.h"
#include "HAL/PlatformProcess.h"
#include "DelayAction.h"
#include "Engine/Engine.h"
#include "Kismet/KismetMathLibrary.h"
#include "Kismet/KismetStringLibrary.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Kismet/KismetTextLibrary.h"
#include "TimerManager.h"
#include "UObject/Stack.h"

DEFINE_LOG_CATEGORY_STATIC(LogBlueprintUserMessages, Log, All);

FActorIterator::FActorIterator(const UWorld* InWorld, UClass* InClass)
{
	if (InWorld)
	{
		for (ULevel* Level : InWorld->GetLevels())
		{
			// Levels can be null, and so can actor slots, because ULevel::RemoveActor leaves a
			// null gap behind.
			if (!Level)
			{
				continue;
			}
			for (AActor* Actor : Level->Actors)
			{
				if (Actor && Actor->IsA(InClass))
				{
					Actors.Add(Actor);
				}
			}
		}
	}
	SkipInvalid();
}

void FActorIterator::SkipInvalid()
{
	// Tested when the iterator gets to an actor, not while gathering, because an actor may be
	// destroyed between the two.
	while (Index < Actors.Num() && (!IsValid(Actors[Index]) || Actors[Index]->IsActorBeingDestroyed()))
	{
		++Index;
	}
}

void UKismetSystemLibrary::Delay(const UObject* WorldContextObject, float Duration, FLatentActionInfo LatentInfo)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	if (!World)
	{
		return;
	}
	FLatentActionManager& Manager = World->GetLatentActionManager();
	// A pending delay with the same target and UUID makes a repeated call do nothing. A 2-second
	// delay called again after 1 second is neither restarted nor extended.
	if (!Manager.FindExistingAction<FDelayAction>(LatentInfo.CallbackTarget, LatentInfo.UUID))
	{
		Manager.AddNewAction(LatentInfo.CallbackTarget, LatentInfo.UUID, new FDelayAction(Duration, LatentInfo));
	}
}

bool UKismetSystemLibrary::IsValid(const UObject* Object)
{
	// The leading :: is needed: without it the name would resolve to this member and the call
	// would recurse without end.
	return ::IsValid(Object);
}

void UKismetSystemLibrary::K2_SetTimer(UObject* Object, FString FunctionName, float Time, bool bLooping)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(Object, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	const FName Name(*FunctionName);
	if (!World || !Object->FindFunction(Name))
	{
		return;
	}
	// Looked up again at each call: the function may be gone when the timer fires.
	const TWeakObjectPtr<UObject> Target(Object);
	// The handle is local and starts out unset, so a repeated call adds another timer instead of
	// replacing the first, and the caller gets nothing to clear it with.
	FTimerHandle Handle;
	World->GetTimerManager().SetTimer(Handle, FTimerDelegate::CreateWeakLambda(Object, [Target, Name]() {
		UObject* Live = Target.Get();
		// ProcessEvent gets no parameter block, so a function with parameters or a return value is
		// skipped when the timer fires.
		if (UFunction* Function = Live ? Live->FindFunction(Name) : nullptr; Function && Function->ParmsSize == 0)
		{
			Live->ProcessEvent(Function, nullptr);
		}
	}), Time, bLooping);
}

void UKismetSystemLibrary::PrintString(const UObject* WorldContextObject, const FString& InString, bool bPrintToScreen, bool bPrintToLog)
{
	(void)bPrintToScreen;
	if (bPrintToLog)
	{
		// The line names the object that printed it; a print without one is the text alone.
		if (WorldContextObject)
		{
			UE_LOG(LogBlueprintUserMessages, Log, TEXT("[%s] %s"), *WorldContextObject->GetName(), *InString);
		}
		else
		{
			UE_LOG(LogBlueprintUserMessages, Log, TEXT("%s"), *InString);
		}
	}
}

void UKismetSystemLibrary::ExecuteConsoleCommand(const UObject* WorldContextObject, const FString& Command)
{
	(void)WorldContextObject;
	UE_LOG(LogBlueprintUserMessages, Log, TEXT("Cmd: %s"), *Command);
}

void UKismetSystemLibrary::LaunchURL(const FString& URL)
{
	if (!URL.IsEmpty())
	{
		FPlatformProcess::LaunchURL(*URL, nullptr, nullptr);
	}
}

int32 UKismetMathLibrary::Add_IntInt(int32 A, int32 B)
{
	// Added as unsigned so that overflow wraps, where signed overflow would be undefined:
	// 2147483647 + 1 gives -2147483648.
	return static_cast<int32>(static_cast<uint32>(A) + static_cast<uint32>(B));
}

FString UKismetStringLibrary::Conv_IntToString(int32 InInt)
{
	return FString::Printf(TEXT("%d"), InInt);
}

FString UKismetStringLibrary::Concat_StrStr(const FString& A, const FString& B)
{
	return A + B;
}

FString UKismetTextLibrary::Conv_TextToString(const FText& InText)
{
	return InText.ToString();
}

bool UKismetMathLibrary::EqualEqual_NameName(FName A, FName B)
{
	return A == B;
}

bool UKismetMathLibrary::NotEqual_NameName(FName A, FName B)
{
	return A != B;
}

bool UKismetStringLibrary::EqualEqual_StrStr(const FString& A, const FString& B)
{
	// Ignores case, so "Door" equals "DOOR"; NotEqual_StrStr must compare the same way to stay its
	// exact opposite.
	return A.Equals(B, ESearchCase::IgnoreCase);
}

bool UKismetStringLibrary::NotEqual_StrStr(const FString& A, const FString& B)
{
	return !A.Equals(B, ESearchCase::IgnoreCase);
}

FString UKismetStringLibrary::Conv_NameToString(FName InName)
{
	return InName.ToString();
}

FName UKismetStringLibrary::Conv_StringToName(const FString& InString)
{
	// The longest text accepted has NAME_SIZE - 1 characters. A longer one gives a warning and
	// NAME_None instead of a shortened name, which could match another name by accident.
	if (InString.Len() >= NAME_SIZE)
	{
		FFrame::KismetExecutionMessage(*FString::Printf(TEXT("String To Name: a text of %d characters is too long for a name"), InString.Len()), ELogVerbosity::Warning);
		return NAME_None;
	}
	return FName(*InString);
}
