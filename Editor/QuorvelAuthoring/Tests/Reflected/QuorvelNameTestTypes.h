#pragma once

#include "CoreMinimal.h"
#include "Components/SceneComponent.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "UObject/Object.h"
#include "UObject/SoftObjectPtr.h"
#include "QuorvelNameTestTypes.generated.h"

// A table row whose name fields live on the mesh in Mesh; Plain is an ordinary text.
USTRUCT()
struct FQuorvelTypedNameRow
{
	GENERATED_BODY()

	UPROPERTY()
	TObjectPtr<UObject> Mesh;
	UPROPERTY(meta = (QuorvelNameKind = "Socket", QuorvelNameTarget = "Mesh"))
	FName Socket;
	UPROPERTY(meta = (QuorvelNameKind = "socket", QuorvelNameTarget = "Mesh"))
	FString SocketText;
	UPROPERTY(meta = (QuorvelNameKind = "Socket", QuorvelNameTarget = "Mesh"))
	TArray<FName> SocketList;
	UPROPERTY(meta = (QuorvelNameKind = "Socket", QuorvelNameTarget = "Mesh"))
	TSet<FName> SocketSet;
	UPROPERTY(meta = (QuorvelNameKind = "Socket", QuorvelNameTarget = "Mesh"))
	TMap<FName, int32> SocketCounts;
	UPROPERTY()
	FString Plain;
	// Typed, but with a target that names nothing.
	UPROPERTY(meta = (QuorvelNameKind = "Socket", QuorvelNameTarget = "Missing"))
	FName Loose;
	UPROPERTY(meta = (QuorvelNameKind = "Socket", QuorvelNameTarget = "Missing"))
	TArray<FName> LooseList;
};

// A row whose kind word is no kind.
USTRUCT()
struct FQuorvelBadKindRow
{
	GENERATED_BODY()

	UPROPERTY(meta = (QuorvelNameKind = "Group", QuorvelNameTarget = "/Game/Nowhere.Nowhere"))
	FName Socket;
};

// Typed rows one level down.
USTRUCT()
struct FQuorvelNestedNameRow
{
	GENERATED_BODY()

	UPROPERTY()
	TArray<FQuorvelTypedNameRow> Children;
};

// A row whose Socket field is typed only by a name usage rule; Label is an ordinary name.
USTRUCT()
struct FQuorvelRuleNameRow
{
	GENERATED_BODY()

	UPROPERTY()
	TObjectPtr<UObject> Mesh;
	UPROPERTY(meta = (DisplayName = "Grip Socket"))
	FName Socket;
	UPROPERTY()
	FName Label;
};

// Typed defaults of an object: a slot group on Skeleton, a name list without a target.
UCLASS()
class UQuorvelTypedNameHolder : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TObjectPtr<UObject> Skeleton;
	UPROPERTY(meta = (QuorvelNameKind = "slotgroup", QuorvelNameTarget = "Skeleton"))
	FName Group;
	UPROPERTY(meta = (QuorvelNameKind = "Socket"))
	TArray<FName> Untargeted;
	UPROPERTY(meta = (QuorvelNameKind = "Socket"))
	FName UntargetedName;
	UPROPERTY()
	FName Hint;
};

// A class default with a kind word that is no kind.
UCLASS()
class UQuorvelBadKindHolder : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY(meta = (QuorvelNameKind = "Group"))
	FName Socket;
};

// An object whose Socket is typed only by a name usage rule.
UCLASS()
class UQuorvelRuleNameHolder : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	TObjectPtr<UObject> Mesh;
	UPROPERTY()
	FName Socket;
};

UCLASS()
class UQuorvelRuleNameHolderChild : public UQuorvelRuleNameHolder
{
	GENERATED_BODY()
};

// A component with the engine's attach function name, and an object with the same name that is
// no component.
UCLASS()
class UQuorvelSocketProbe : public USceneComponent
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable, Category = "Test")
	void K2_AttachToComponent(USceneComponent* Parent, FName SocketName)
	{
		(void)Parent;
		LastSocket = SocketName;
	}

	UFUNCTION(BlueprintPure, Category = "Test")
	FName GetAttachSocketName() const { return LastSocket; }

	UPROPERTY()
	FName LastSocket;
};

UCLASS()
class UQuorvelNotAComponent : public UObject
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintCallable, Category = "Test")
	void K2_AttachToComponent(USceneComponent* Parent, FName SocketName)
	{
		(void)Parent;
		(void)SocketName;
	}
};

// Functions a Mod graph calls with names; TakeNames is typed only by name usage rules.
UCLASS()
class UQuorvelNameTestLibrary : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()

public:
	UFUNCTION(BlueprintPure, Category = "Test")
	static bool EqualEqual_NameName(FName A, FName B) { return A == B; }

	UFUNCTION(BlueprintCallable, Category = "Test")
	static void TakeNames(UObject* Mesh, const TSet<FName>& Names, const TArray<FString>& Texts, int32 Count)
	{
		(void)Mesh;
		(void)Names;
		(void)Texts;
		(void)Count;
	}
};

// Class defaults that a function patch reads back after name baking, one level inside a struct.
UCLASS()
class UQuorvelBakedDefaults : public UObject
{
	GENERATED_BODY()

public:
	UPROPERTY()
	FQuorvelRuleNameRow Row;
};
