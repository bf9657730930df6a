/*
 * Declares asset classes that hold only reflected references: a system lists its emitters, and an
 * emitter points to its spawn script, which is null until assigned.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "NiagaraSystem.generated.h"

UCLASS()
class NIAGARA_API UNiagaraScript : public UObject
{
	GENERATED_BODY()
};

UCLASS()
class NIAGARA_API UNiagaraEmitter : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TObjectPtr<UNiagaraScript> SpawnScript = nullptr;
};

// A particle system: the emitters it runs.
UCLASS(BlueprintType)
class NIAGARA_API UNiagaraSystem : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY()
	TArray<TObjectPtr<UNiagaraEmitter>> Emitters;
};
