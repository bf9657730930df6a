#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "Subsystem.generated.h"

class FSubsystemCollectionBase;

// An object whose lifetime follows its owner (a game instance or a world). The owner's
// collection makes one instance of each non-abstract subclass that agrees to exist
// (ShouldCreateSubsystem), initialises them and deinitialises them in reverse order.
UCLASS(Abstract)
class ENGINE_API USubsystem : public UObject
{
	GENERATED_BODY()

public:
	// Asked on the class default object with the would-be owner.
	virtual bool ShouldCreateSubsystem(UObject* Outer) const
	{
		(void)Outer;
		return true;
	}
	// May call Collection.InitializeDependency for subsystems it needs first.
	virtual void Initialize(FSubsystemCollectionBase& Collection) { (void)Collection; }
	virtual void Deinitialize() {}

private:
	friend class FSubsystemCollectionBase;
	FSubsystemCollectionBase* InternalOwningSubsystem = nullptr;
};

// A subsystem that may be created for objects of any owner class.
UCLASS(Abstract)
class ENGINE_API UDynamicSubsystem : public USubsystem
{
	GENERATED_BODY()
};
