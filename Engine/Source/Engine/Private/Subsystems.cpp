/*
 * Creates, finds and tears down the subsystems that belong to one outer object. Initialize walks
 * the classes derived from the base type and makes one instance of each eligible class, while
 * InitializeDependency lets a subsystem pull in another from within its own Initialize. The map
 * answers lookups, and a separate list records the order in which initialisation finished, which
 * Deinitialize follows backwards. The remaining functions tie subsystems to their world or game
 * instance.
 */
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Subsystems/SubsystemBlueprintLibrary.h"
#include "Subsystems/SubsystemCollection.h"
#include "Subsystems/WorldSubsystem.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogSubsystemCollection, Log, All);

FSubsystemCollectionBase::FSubsystemCollectionBase(UClass* InBaseType)
	: BaseType(InBaseType)
{
}

FSubsystemCollectionBase::~FSubsystemCollectionBase() = default;

void FSubsystemCollectionBase::Initialize(UObject* NewOuter)
{
	// A set Outer marks the collection as initialised, so a second call does nothing until
	// Deinitialize clears it.
	if (Outer || !NewOuter)
	{
		return;
	}
	Outer = NewOuter;
	bPopulating = true;
	TArray<UClass*> Candidates;
	GetDerivedClasses(BaseType, Candidates, true);
	for (UClass* Class : Candidates)
	{
		// Skeleton and replaced Blueprint classes stand for another class and make no subsystem.
		const FString Name = Class->GetName();
		if (Class->HasAnyClassFlags(EClassFlags(CLASS_Abstract | CLASS_NewerVersionExists)) || Name.StartsWith(TEXT("SKEL_"), ESearchCase::CaseSensitive) ||
			Name.StartsWith(TEXT("REINST_"), ESearchCase::CaseSensitive))
		{
			continue;
		}
		// An earlier candidate may already have created this class as its dependency.
		if (!SubsystemMap.Contains(Class))
		{
			AddAndInitializeSubsystem(Class);
		}
	}
	bPopulating = false;
}

void FSubsystemCollectionBase::Deinitialize()
{
	// Backwards order shuts dependents down first. If A asks for B in its Initialize, B finishes
	// first and the list is B, A, so A is deinitialised while B still works.
	for (int32 Index = InitializedSubsystems.Num() - 1; Index >= 0; --Index)
	{
		USubsystem* Subsystem = InitializedSubsystems[Index];
		if (IsValid(Subsystem))
		{
			Subsystem->Deinitialize();
			Subsystem->InternalOwningSubsystem = nullptr;
			Subsystem->RemoveFromRoot();
		}
	}
	InitializedSubsystems.Empty();
	SubsystemMap.Empty();
	Outer = nullptr;
}

USubsystem* FSubsystemCollectionBase::InitializeDependency(TSubclassOf<USubsystem> SubsystemClass)
{
	UClass* Class = SubsystemClass.Get();
	if (!Class || !Class->IsChildOf(BaseType) || Class->HasAnyClassFlags(CLASS_Abstract))
	{
		UE_LOG(LogSubsystemCollection, Error, TEXT("InitializeDependency: %s is not a subsystem class of this collection"),
			Class ? *Class->GetName() : TEXT("None"));
		return nullptr;
	}
	if (!bPopulating || !Outer)
	{
		UE_LOG(LogSubsystemCollection, Error, TEXT("InitializeDependency may only be called from a subsystem's Initialize"));
		return nullptr;
	}
	// This test must precede the map lookup: a class still initialising is already in the map and
	// would be returned half ready. With A, B and C on the stack and C asking for B, the log shows
	// "B -> C -> B".
	if (InitializingClasses.Contains(Class))
	{
		FString Chain;
		const int32 Start = InitializingClasses.IndexOfByKey(Class);
		for (int32 Index = Start; Index < InitializingClasses.Num(); ++Index)
		{
			Chain += InitializingClasses[Index]->GetName() + TEXT(" -> ");
		}
		Chain += Class->GetName();
		UE_LOG(LogSubsystemCollection, Error, TEXT("Subsystem dependency cycle: %s"), *Chain);
		return nullptr;
	}
	if (USubsystem* const* Existing = SubsystemMap.Find(Class))
	{
		return *Existing;
	}
	return AddAndInitializeSubsystem(Class);
}

USubsystem* FSubsystemCollectionBase::AddAndInitializeSubsystem(UClass* SubsystemClass)
{
	const USubsystem* Default = static_cast<const USubsystem*>(SubsystemClass->GetDefaultObject());
	// The class default object answers, so a refusal costs no instance and callers get null.
	if (!Default->ShouldCreateSubsystem(Outer))
	{
		return nullptr;
	}
	USubsystem* Subsystem = NewObject<USubsystem>(Outer, SubsystemClass);
	// The root set keeps garbage collection away from the subsystem until Deinitialize removes it.
	Subsystem->AddToRoot();
	// Registering before Initialize lets lookups made during that call find the subsystem.
	SubsystemMap.Add(SubsystemClass, Subsystem);
	Subsystem->InternalOwningSubsystem = this;
	InitializingClasses.Add(SubsystemClass);
	Subsystem->Initialize(*this);
	InitializingClasses.Pop();
	// Added only once Initialize has returned, so dependencies stand before the subsystems that
	// asked for them.
	InitializedSubsystems.Add(Subsystem);
	return Subsystem;
}

USubsystem* FSubsystemCollectionBase::GetSubsystemInternal(UClass* SubsystemClass) const
{
	if (!SubsystemClass)
	{
		return nullptr;
	}
	if (USubsystem* const* Found = SubsystemMap.Find(SubsystemClass))
	{
		return *Found;
	}
	// Without an exact match, a base class finds a subsystem derived from it. If several qualify,
	// map iteration order decides.
	for (const auto& Pair : SubsystemMap)
	{
		if (Pair.Key->IsChildOf(SubsystemClass))
		{
			return Pair.Value;
		}
	}
	return nullptr;
}

UGameInstance* UGameInstanceSubsystem::GetGameInstance() const
{
	return Cast<UGameInstance>(GetOuter());
}

bool UWorldSubsystem::ShouldCreateSubsystem(UObject* Outer) const
{
	const UWorld* World = Cast<UWorld>(Outer);
	return World && DoesSupportWorldType(World->WorldType);
}

UWorld* UWorldSubsystem::GetWorld() const
{
	return Cast<UWorld>(GetOuter());
}

UWorld& UWorldSubsystem::GetWorldRef() const
{
	UWorld* World = GetWorld();
	checkf(World, TEXT("GetWorldRef may only be called on a subsystem that belongs to a world"));
	return *World;
}

bool UWorldSubsystem::DoesSupportWorldType(const EWorldType::Type WorldType) const
{
	return WorldType == EWorldType::Game || WorldType == EWorldType::Editor || WorldType == EWorldType::PIE;
}

UGameInstanceSubsystem* USubsystemBlueprintLibrary::GetGameInstanceSubsystem(UObject* ContextObject, TSubclassOf<UGameInstanceSubsystem> Class)
{
	UWorld* World = GEngine && ContextObject ? GEngine->GetWorldFromContextObject(ContextObject, EGetWorldErrorMode::ReturnNull) : nullptr;
	const UGameInstance* GameInstance = World ? World->GetGameInstance() : nullptr;
	return GameInstance && Class.Get() ? GameInstance->GetSubsystemBase(Class.Get()) : nullptr;
}
