#pragma once

#include "CoreMinimal.h"
#include "Commandlets/Commandlet.h"
#include "Engine/GameInstance.h"
#include "GameFramework/GameModeBase.h"
#include "UObject/Object.h"
#include "EditorTestTypes.generated.h"

// An object edited in transactions: reflected values of several kinds and one transient value.
UCLASS()
class UEditorTestObject : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	int32 Value = 0;
	UPROPERTY()
	FString Label;
	UPROPERTY()
	TArray<int32> Numbers;
	UPROPERTY()
	UObject* Other = nullptr;
	UPROPERTY(Transient)
	int32 TransientValue = 0;

	void PostEditUndo() override { ++PostEditUndoCalls; }
	int32 PostEditUndoCalls = 0;
};

UCLASS()
class UEditorTestGameInstance : public UGameInstance
{
	GENERATED_BODY()
};

UCLASS()
class AEditorTestGameMode : public AGameModeBase
{
	GENERATED_BODY()
};

// A neutral commandlet: "-Exit=<n>" chooses what Main answers; the parameters it saw are kept.
UCLASS()
class UEditorTestCommandlet : public UCommandlet
{
	GENERATED_BODY()

public:
	int32 Main(const FString& Params) override;
	static FString LastParams;
	static int32 Runs;
};
