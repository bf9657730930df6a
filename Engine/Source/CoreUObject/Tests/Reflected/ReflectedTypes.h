/*
 * Declares small reflected types whose specifiers, defaults and member order serve as expected
 * data for tests. UReflectedThing gathers most of it: its properties use the mood enum, the point
 * structs and both delegate types, and ReceiveChange and Answer have the signatures those
 * delegates call. Changing a specifier, a default or the order of parameters changes the flags,
 * exported text or parameter layout that the tests compare.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/DynamicDelegates.h"
#include "ReflectedTypes.generated.h"

// Types declared the way module headers declare them; the header tool writes their reflection.

UENUM(BlueprintType)
enum class EReflectedMood : uint8
{
	Calm,
	Angry UMETA(DisplayName = "Very angry"),
	// The explicit 7 leaves a gap after Angry, which is 1, so this entry's index (2) and its value
	// (7) differ and cannot be mixed up unnoticed.
	Sleepy = 7,
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FOnReflectedChanged, int32, NewValue);
DECLARE_DYNAMIC_DELEGATE_RetVal_OneParam(int32, FReflectedQuery, const FString&, Question);

USTRUCT(BlueprintType)
struct FReflectedPoint
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, Category = "Point")
	int32 X = 0;

	UPROPERTY(EditAnywhere, Category = "Point")
	int32 Y = 0;
};

USTRUCT()
struct FReflectedNamedPoint : public FReflectedPoint
{
	GENERATED_BODY()

	UPROPERTY(SaveGame)
	FName Label;
};

// A record for JSON conversion.
USTRUCT()
struct FReflectedRecord
{
	GENERATED_BODY()

	UPROPERTY()
	FGuid Id;

	UPROPERTY()
	FName Tag;

	UPROPERTY()
	EReflectedMood Mood = EReflectedMood::Calm;

	UPROPERTY()
	FSoftObjectPath Asset;

	UPROPERTY()
	TArray<FReflectedPoint> Points;

	UPROPERTY()
	TMap<FString, int32> Counts;

	UPROPERTY()
	int64 Big = 0;

	UPROPERTY()
	bool bEnabled = false;
};

UCLASS(Blueprintable, Config = Game, meta = (ShortTooltip = "A test actor"))
class UReflectedThing : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Stats", meta = (ClampMin = "0"))
	int32 Health = 100;

	UPROPERTY(VisibleAnywhere, BlueprintReadOnly)
	FString Title = TEXT("Untitled");

	UPROPERTY(EditDefaultsOnly, Config)
	TArray<FReflectedPoint> Path;

	UPROPERTY(SaveGame)
	TMap<FName, FReflectedNamedPoint> Places;

	UPROPERTY(Transient)
	TObjectPtr<UObject> Target = nullptr;

	UPROPERTY()
	EReflectedMood Mood = EReflectedMood::Calm;

	UPROPERTY(BlueprintAssignable)
	FOnReflectedChanged OnChanged;

	UPROPERTY()
	FReflectedQuery Query;

	UFUNCTION(BlueprintCallable, meta = (WorldContext = "Context"))
	int32 Heal(int32 Amount, const FString& Reason, int32& OutOverflow);

	UFUNCTION(BlueprintPure)
	static int32 Twice(int32 Value) { return Value * 2; }

	// Callers use Describe, which dispatches the event; the native body is written separately as
	// Describe_Implementation and runs when no script overrides it.
	UFUNCTION(BlueprintNativeEvent)
	FString Describe(int32 Detail) const;

	UFUNCTION()
	void ReceiveChange(int32 NewValue) { LastChange = NewValue; }

	UFUNCTION()
	int32 Answer(const FString& Question) { return Question.Len(); }

	// Not a reflected property: ReceiveChange stores its argument here so that a broadcast leaves
	// something to look at.
	int32 LastChange = 0;

protected:
	UPROPERTY()
	float Secret = 1.5f;
};

UINTERFACE(MinimalAPI)
class UReflectedGreeter : public UInterface
{
	GENERATED_BODY()
};

class IReflectedGreeter
{
	GENERATED_BODY()

public:
	virtual FString Greet() const = 0;
};

UCLASS()
class UReflectedFriend : public UObject, public IReflectedGreeter
{
	GENERATED_BODY()

public:
	FString Greet() const override { return TEXT("hello"); }

	UPROPERTY()
	TScriptInterface<IReflectedGreeter> Buddy;
};

// Owns a default sub-object made in its constructor.
UCLASS()
class UReflectedHolder : public UObject
{
	GENERATED_BODY()

public:
	// CreateDefaultSubobject is valid only while an object is being constructed. The member
	// initializer sets Part to null first, then this body replaces it.
	UReflectedHolder() { Part = CreateDefaultSubobject<UReflectedThing>(TEXT("Part")); }

	UPROPERTY()
	TObjectPtr<UReflectedThing> Part = nullptr;

	UPROPERTY()
	TArray<TObjectPtr<UObject>> Others;
};
