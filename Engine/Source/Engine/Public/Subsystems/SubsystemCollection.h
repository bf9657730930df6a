#pragma once

#include "CoreMinimal.h"
#include "Subsystems/Subsystem.h"
#include "Templates/Casts.h"
#include "Templates/SubclassOf.h"

// The subsystems of one owner.
//
// Order: candidates are the non-abstract classes derived from the collection's base class, in
// the order their classes were registered (the order in which the class objects came to exist).
// A subsystem's Initialize may ask for another one with InitializeDependency, which initialises
// that one first. Deinitialize runs in the reverse of the order in which Initialize calls
// completed, so a subsystem is deinitialised before the ones it depends on.
//
// Lifetime: a subsystem stays in the root set from its creation until Deinitialize.
//
// Dependency cycles: asking, directly or through others, for a subsystem whose Initialize is
// still running is a cycle. InitializeDependency then logs an error that names the chain
// ("Subsystem dependency cycle: A -> B -> A") and returns null; every subsystem is still
// created and initialised exactly once.
class ENGINE_API FSubsystemCollectionBase
{
public:
	// Initialises (when not yet done) and returns the subsystem of the class; null when the class
	// is not one of this collection's kind, is abstract, declines to exist, or closes a cycle.
	USubsystem* InitializeDependency(TSubclassOf<USubsystem> SubsystemClass);
	template <typename TSubsystemClass>
	TSubsystemClass* InitializeDependency()
	{
		return Cast<TSubsystemClass>(InitializeDependency(TSubsystemClass::StaticClass()));
	}

	// Creates and initialises every subsystem for Outer. Calling it again while initialised does
	// nothing.
	void Initialize(UObject* NewOuter);
	// Deinitialises every subsystem in reverse initialisation order and forgets them.
	void Deinitialize();

	bool IsInitialized() const { return Outer != nullptr; }
	UObject* GetOuter() const { return Outer; }
	// The subsystem of exactly this class, else the first one derived from it; null when none.
	USubsystem* GetSubsystemInternal(UClass* SubsystemClass) const;
	// Subsystems in the order their Initialize completed.
	const TArray<USubsystem*>& GetInitializedSubsystems() const { return InitializedSubsystems; }

protected:
	explicit FSubsystemCollectionBase(UClass* InBaseType);
	virtual ~FSubsystemCollectionBase();
	FSubsystemCollectionBase(const FSubsystemCollectionBase&) = delete;
	FSubsystemCollectionBase& operator=(const FSubsystemCollectionBase&) = delete;

private:
	USubsystem* AddAndInitializeSubsystem(UClass* SubsystemClass);

	UClass* BaseType = nullptr;
	UObject* Outer = nullptr;
	TMap<UClass*, USubsystem*> SubsystemMap;
	TArray<USubsystem*> InitializedSubsystems;
	// Classes whose Initialize is running, outermost first.
	TArray<UClass*> InitializingClasses;
	bool bPopulating = false;
};

template <typename TBaseType>
class FSubsystemCollection : public FSubsystemCollectionBase
{
public:
	FSubsystemCollection()
		: FSubsystemCollectionBase(TBaseType::StaticClass())
	{
	}

	template <typename TSubsystemClass>
	TSubsystemClass* GetSubsystem(const TSubclassOf<TSubsystemClass>& SubsystemClass) const
	{
		static_assert(std::is_base_of_v<TBaseType, TSubsystemClass>, "The subsystem class must derive from the collection's base class");
		return Cast<TSubsystemClass>(GetSubsystemInternal(SubsystemClass.Get()));
	}
	template <typename TSubsystemClass>
	TSubsystemClass* GetSubsystem() const
	{
		return GetSubsystem<TSubsystemClass>(TSubsystemClass::StaticClass());
	}
};
