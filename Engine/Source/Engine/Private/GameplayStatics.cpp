/*
 * Provides static helpers for spawning actors, sounds and objects, and for reading options from a
 * travel URL. Spawning an actor takes two calls: a Begin function creates it with construction
 * deferred, and FinishSpawningActor completes it. Option lookups share VisitOptions, which cuts
 * the text into pairs and has GetKeyValue split them.
 */
#include "Kismet/GameplayStatics.h"
#include "Engine/Blueprint.h"
#include "Engine/Engine.h"
#include "Engine/World.h"
#include "Misc/CString.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Calls Visit(Key, Value) for each option of "?A=1?B" until it answers true.
	template <typename VisitorType>
	bool VisitOptions(const FString& Options, VisitorType Visit)
	{
		TArray<FString> Pairs;
		// The last argument drops empty parts, so a leading or doubled "?" yields no pair:
		// "?A=1?B" gives "A=1" and "B".
		Options.ParseIntoArray(Pairs, TEXT("?"), true);
		for (const FString& Pair : Pairs)
		{
			FString Key;
			FString Value;
			UGameplayStatics::GetKeyValue(Pair, Key, Value);
			if (Visit(Key, Value))
			{
				return true;
			}
		}
		return false;
	}
}

UGameInstance* UGameplayStatics::GetGameInstance(const UObject* WorldContextObject)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	return World ? World->GetGameInstance() : nullptr;
}

AActor* UGameplayStatics::BeginDeferredActorSpawnFromClass(const UObject* WorldContextObject, TSubclassOf<AActor> ActorClass, const FTransform& SpawnTransform,
	ESpawnActorCollisionHandlingMethod CollisionHandlingOverride, AActor* Owner)
{
	UWorld* World = GEngine ? GEngine->GetWorldFromContextObject(WorldContextObject, EGetWorldErrorMode::LogAndReturnNull) : nullptr;
	UClass* Class = ActorClass.Get();
	// An abstract class is turned down here, with the same null result as a missing world or
	// class.
	if (!World || !Class || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		return nullptr;
	}
	FActorSpawnParameters Parameters;
	Parameters.Owner = Owner;
	Parameters.SpawnCollisionHandlingOverride = CollisionHandlingOverride;
	// Gives the caller time to set properties on the actor before handing it to
	// FinishSpawningActor.
	Parameters.bDeferConstruction = true;
	return World->SpawnActor(Class, &SpawnTransform, Parameters);
}

AActor* UGameplayStatics::BeginSpawningActorFromBlueprint(const UObject* WorldContextObject, const UBlueprint* Blueprint, const FTransform& SpawnTransform, bool bNoCollisionFail)
{
	UClass* Class = Blueprint ? Blueprint->GeneratedClass.Get() : nullptr;
	// A blueprint can generate a class that is not an actor, so this is checked before spawning.
	if (!Class || !Class->IsChildOf(AActor::StaticClass()))
	{
		return nullptr;
	}
	const ESpawnActorCollisionHandlingMethod Collision =
		bNoCollisionFail ? ESpawnActorCollisionHandlingMethod::AlwaysSpawn : ESpawnActorCollisionHandlingMethod::DontSpawnIfColliding;
	return BeginDeferredActorSpawnFromClass(WorldContextObject, Class, SpawnTransform, Collision, nullptr);
}

AActor* UGameplayStatics::FinishSpawningActor(AActor* Actor, const FTransform& SpawnTransform)
{
	if (Actor)
	{
		Actor->FinishSpawning(SpawnTransform);
	}
	return Actor;
}

void UGameplayStatics::GetKeyValue(const FString& Pair, FString& Key, FString& Value)
{
	int32 Equals = INDEX_NONE;
	// Splits at the first "=", so "A=1=2" gives key "A" and value "1=2". Text without one is a key
	// with an empty value.
	if (Pair.FindChar(TEXT('='), Equals))
	{
		Key = Pair.Left(Equals);
		Value = Pair.Mid(Equals + 1);
	}
	else
	{
		Key = Pair;
		Value.Empty();
	}
}

FString UGameplayStatics::ParseOption(FString Options, const FString& Key)
{
	FString Result;
	// The first matching key wins. A missing key and a key without a value both give an empty
	// string; HasOption tells them apart.
	VisitOptions(Options, [&](const FString& OptionKey, const FString& OptionValue) {
		if (!OptionKey.Equals(Key, ESearchCase::IgnoreCase))
		{
			return false;
		}
		Result = OptionValue;
		return true;
	});
	return Result;
}

bool UGameplayStatics::HasOption(FString Options, const FString& InKey)
{
	return VisitOptions(Options, [&](const FString& OptionKey, const FString&) { return OptionKey.Equals(InKey, ESearchCase::IgnoreCase); });
}

int32 UGameplayStatics::GetIntOption(const FString& Options, const FString& Key, int32 DefaultValue)
{
	const FString Text = ParseOption(Options, Key);
	// Needed because parsing empty text would yield 0 instead of the default.
	if (Text.IsEmpty())
	{
		return DefaultValue;
	}
	TCHAR* End = nullptr;
	const int64 Value = FCString::Strtoi64(*Text, &End, 10);
	// The whole text must be a number that fits. "12abc" stops at "a" and gives the default; so
	// does "3000000000", which is parsed in 64 bits so that the range test can see its real value.
	if (!End || *End != TEXT('\0') || Value < MIN_int32 || Value > MAX_int32)
	{
		return DefaultValue;
	}
	return static_cast<int32>(Value);
}

UAudioComponent* UGameplayStatics::SpawnSoundAttached(USoundBase* Sound, USceneComponent* AttachToComponent, FName AttachPointName)
{
	AActor* Owner = AttachToComponent ? AttachToComponent->GetOwner() : nullptr;
	if (!Sound || !Owner)
	{
		return nullptr;
	}
	// The attach component's owner becomes the outer of the new audio component, which is why a
	// component without an owner gives null.
	UAudioComponent* Audio = NewObject<UAudioComponent>(Owner);
	Audio->Sound = Sound;
	Audio->AttachToComponent(AttachToComponent, FAttachmentTransformRules::KeepRelativeTransform, AttachPointName);
	Audio->RegisterComponent();
	return Audio;
}

UObject* UGameplayStatics::SpawnObject(TSubclassOf<UObject> ObjectClass, UObject* Outer)
{
	UClass* Class = ObjectClass.Get();
	if (!Class || !Outer || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		return nullptr;
	}
	return NewObject<UObject>(Outer, Class);
}
