#pragma once

#include "CoreMinimal.h"
#include "Subsystems/GameInstanceSubsystem.h"
#include "Subsystems/SubsystemCollection.h"
#include "UObject/Object.h"
#include "GameInstance.generated.h"

class APlayerController;
class UEngine;
class UWorld;
struct FWorldContext;

// One running game: its world context, its subsystems and its start. Several instances can live
// in one process (each play-in-editor client is one).
//
// Life: InitializeStandalone or InitializeForPlayInEditor makes the world context and calls
// Init, which creates the game-instance subsystems. StartGameInstance browses to the first map.
// Shutdown tears the current world down (its end of play and world subsystems first), then
// deinitialises the subsystems and forgets the world context.
UCLASS()
class ENGINE_API UGameInstance : public UObject
{
	GENERATED_BODY()

public:
	// Creates a game world context owned by this instance, then calls Init.
	void InitializeStandalone();
	// Creates a play-in-editor world context with the instance number (its package prefix is
	// "UEDPIE_<n>_"), then calls Init.
	void InitializeForPlayInEditor(int32 PIEInstanceIndex);

	// Creates the game-instance subsystems.
	virtual void Init();
	virtual void Shutdown();
	// Browses to the first map: the first command-line token when it is not a switch
	// ("-Name"), else the default map (FURL::DefaultMap()). A failure is logged; the instance
	// keeps no world then.
	virtual void StartGameInstance();
	// True holds a pending connection to a server: the engine completes it only on a tick when
	// this answers false.
	virtual bool DelayPendingNetGameTravel() { return false; }
	virtual void OnStart() {}

	FWorldContext* GetWorldContext() const { return WorldContext; }
	UWorld* GetWorld() const override;
	UEngine* GetEngine() const;
	bool IsShuttingDown() const { return bShuttingDown; }

	// The first player controller of the world (the instance's world when null) that is a local
	// controller; null when there is none.
	APlayerController* GetFirstLocalPlayerController(const UWorld* World = nullptr) const;

	template <typename TSubsystemClass>
	TSubsystemClass* GetSubsystem() const
	{
		return SubsystemCollection.GetSubsystem<TSubsystemClass>(TSubsystemClass::StaticClass());
	}
	template <typename TSubsystemClass>
	static TSubsystemClass* GetSubsystem(const UGameInstance* GameInstance)
	{
		return GameInstance ? GameInstance->GetSubsystem<TSubsystemClass>() : nullptr;
	}
	UGameInstanceSubsystem* GetSubsystemBase(UClass* SubsystemClass) const
	{
		return Cast<UGameInstanceSubsystem>(SubsystemCollection.GetSubsystemInternal(SubsystemClass));
	}
	const TArray<USubsystem*>& GetSubsystemArray() const { return SubsystemCollection.GetInitializedSubsystems(); }

	// Objects kept alive by the instance (registered async actions).
	void RegisterReferencedObject(UObject* ObjectToReference) { ReferencedObjects.AddUnique(ObjectToReference); }
	void UnregisterReferencedObject(UObject* ObjectToReference) { ReferencedObjects.Remove(ObjectToReference); }
	const TArray<UObject*>& GetReferencedObjects() const { return ReferencedObjects; }

protected:
	FWorldContext* WorldContext = nullptr;

private:
	UPROPERTY()
	TArray<UObject*> ReferencedObjects;

	FSubsystemCollection<UGameInstanceSubsystem> SubsystemCollection;
	bool bShuttingDown = false;
};
