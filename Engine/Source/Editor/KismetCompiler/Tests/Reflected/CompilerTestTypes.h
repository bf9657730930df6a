#pragma once

#include "CoreMinimal.h"
#include "Blueprint/WidgetTree.h"
#include "K2Node.h"
#include "Kismet/BlueprintAsyncActionBase.h"
#include "UObject/Object.h"
#include "CompilerTestTypes.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FCompilerTestWaitDone, int32, Result);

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
	UPROPERTY(BlueprintReadWrite)
	FGuid Mark;

	UFUNCTION(BlueprintCallable)
	void Bump(int32 Amount) { Counter += Amount; }

	UFUNCTION(BlueprintPure)
	static int32 AddInt(int32 A, int32 B) { return A + B; }

	UFUNCTION(BlueprintPure)
	static bool LessInt(int32 A, int32 B) { return A < B; }

	UFUNCTION(BlueprintImplementableEvent)
	void OnPing(int32 Value);

	// Sets Whom's counter to Amount and its speed to Scale; Whom is the caller unless given.
	UFUNCTION(BlueprintCallable, meta = (DefaultToSelf = "Whom", HidePin = "Whom"))
	static void Stamp(UCompilerTestActor* Whom, int32 Amount = 7, float Scale = -2.5f);

	UFUNCTION(BlueprintCallable, meta = (DefaultToSelf = "Whom", HidePin = "Whom"))
	static void SetMark(UCompilerTestActor* Whom, FGuid Id) { Whom->Mark = Id; }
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

// An asynchronous action for the async node: the factory keeps the last action started, and the
// test answers through its delegates.
UCLASS()
class UCompilerTestWait : public UBlueprintAsyncActionBase
{
	GENERATED_BODY()

public:
	UPROPERTY(BlueprintAssignable)
	FCompilerTestWaitDone Done;
	UPROPERTY(BlueprintAssignable)
	FCompilerTestWaitDone Failed;
	UPROPERTY()
	int32 Input = 0;
	UPROPERTY()
	bool bActivated = false;

	UFUNCTION(BlueprintCallable, meta = (WorldContext = "WorldContextObject"))
	static UCompilerTestWait* StartWait(UObject* WorldContextObject, int32 Value);

	void Activate() override;

	// The last action a factory call made, and how many delegates were bound when it started.
	static inline UCompilerTestWait* Last = nullptr;
	static inline int32 BoundAtActivation = 0;
};

// A widget class for the widget creation node.
UCLASS()
class UCompilerTestWidget : public UUserWidget
{
	GENERATED_BODY()
};
