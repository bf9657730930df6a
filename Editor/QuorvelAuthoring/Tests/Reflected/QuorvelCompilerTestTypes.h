#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "UObject/Object.h"
#include "QuorvelCompilerTestTypes.generated.h"

// A game class with one member of each kind the type compiler tells apart.
UCLASS(Blueprintable)
class UQuorvelRuleTestBase : public UObject
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable, Category = "Test")
	int32 Add(int32 Count, const FString& Label, int32& OutTotal) { return OutTotal = Count + Label.Len(); }

	UFUNCTION(BlueprintPure, Category = "Test")
	int32 Peek() const { return Fixed; }

	UFUNCTION(BlueprintImplementableEvent, Category = "Test")
	void OnPoke();

	UFUNCTION(BlueprintNativeEvent, BlueprintCallable, Category = "Test")
	void Poke();

	UFUNCTION()
	void Plain() {}

	UFUNCTION(BlueprintCallable, Category = "Test", meta = (BlueprintProtected = "true"))
	void Marked() {}

	UPROPERTY(BlueprintReadOnly, Category = "Test")
	int32 Fixed = 0;

	UPROPERTY(BlueprintReadWrite, Category = "Test")
	int32 Open = 0;

	UPROPERTY(EditAnywhere, Category = "Test")
	int32 Hidden = 0;

protected:
	UFUNCTION(BlueprintCallable, Category = "Test")
	void Guarded() {}

	UPROPERTY(BlueprintReadWrite, Category = "Test")
	int32 Shielded = 0;

private:
	UFUNCTION(BlueprintCallable, Category = "Test")
	void Secret() {}

	UPROPERTY(BlueprintReadWrite, Category = "Test", meta = (AllowPrivateAccess = "true"))
	int32 Vault = 0;
};

// An abstract descendant, for inherited members and published ancestors.
UCLASS(Abstract, Blueprintable)
class UQuorvelRuleTestChild : public UQuorvelRuleTestBase
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable, Category = "Test")
	void Own() {}

	UPROPERTY(BlueprintReadWrite, Category = "Test")
	int32 Extra = 0;
};

// A game function library outside the engine, for calls and the references they take.
UCLASS()
class UQuorvelRuleTestLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable, Category = "Test")
	static void Bump(UPARAM(ref) int32& Value) { ++Value; }

	UFUNCTION(BlueprintCallable, Category = "Test")
	static void Show(int32 Value) { (void)Value; }
};

// A row struct and a class whose members hold socket names in the ways name-use rules allow.
USTRUCT()
struct FQuorvelNameTestRow
{
	GENERATED_BODY()

	UPROPERTY()
	FName Socket;
};

UCLASS()
class UQuorvelNameTestOwner : public UObject
{
	GENERATED_BODY()

public:
	UFUNCTION()
	FName PickSocket(UObject* Target, FName Hint) { return Target != nullptr ? Hint : NAME_None; }

	UPROPERTY()
	FName Socket;

	UPROPERTY()
	TArray<FName> Sockets;

	UPROPERTY()
	TSet<FString> Slots;

	UPROPERTY()
	TMap<FName, int32> ByName;

	UPROPERTY()
	TMap<int32, FName> ByIndex;

	UPROPERTY()
	int32 Count = 0;

	UPROPERTY()
	TObjectPtr<UObject> Mesh;
};
