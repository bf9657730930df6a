#pragma once

#include "CoreMinimal.h"
#include "K2Node.h"
#include "UObject/Object.h"
#include "CompilerTestTypes.generated.h"

// The native parent of the compiled Blueprints.
UCLASS(Blueprintable)
class UCompilerTestActor : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintReadWrite)
	float Speed = 0.0f;
	UPROPERTY(BlueprintReadWrite)
	int32 Counter = 0;
	UPROPERTY(BlueprintReadWrite)
	TObjectPtr<UCompilerTestActor> Other = nullptr;

	UFUNCTION(BlueprintCallable)
	void Bump(int32 Amount) { Counter += Amount; }

	UFUNCTION(BlueprintPure)
	static int32 AddInt(int32 A, int32 B) { return A + B; }

	UFUNCTION(BlueprintPure)
	static bool LessInt(int32 A, int32 B) { return A < B; }

	UFUNCTION(BlueprintImplementableEvent)
	void OnPing(int32 Value);
};

// A node that expands into a call of Bump and reports "@@" errors on request.
UCLASS()
class UK2Node_CompilerTestExpand : public UK2Node
{
	GENERATED_BODY()

public:
	UPROPERTY()
	bool bFailExpansion = false;

	void AllocateDefaultPins() override;
	void ExpandNode(FKismetCompilerContext& CompilerContext, UEdGraph* SourceGraph) override;
	bool IsExpandedByCompiler() const override { return true; }
};
