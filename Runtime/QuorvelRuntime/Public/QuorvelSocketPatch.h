#pragma once

#include "CoreMinimal.h"
#include "Engine/DataAsset.h"
#include "Math/Rotator.h"
#include "Math/Vector.h"
#include "Misc/Guid.h"
#include "UObject/MathStructs.h"
#include "UObject/SoftObjectPath.h"
#include "QuorvelSocketPatch.generated.h"

// One socket of a skeleton, skeletal mesh or static mesh, independent of the engine class that
// holds it. A socket a Mod adds carries the author's name in OriginalName and its runtime name in
// SocketName; a socket read from an asset has both equal. Static-mesh sockets have no bone and no
// always-animated flag (None, true); skeletal-mesh sockets have no tag.
USTRUCT(BlueprintType)
struct QUORVELRUNTIME_API FQuorvelSocketDefinition
{
	GENERATED_BODY()

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket")
	FName OriginalName;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket")
	FName SocketName;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket")
	FName BoneName;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket")
	FVector RelativeLocation = FVector(0.0, 0.0, 0.0);

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket")
	FRotator RelativeRotation = FRotator(0.0, 0.0, 0.0);

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket")
	FVector RelativeScale = FVector(1.0, 1.0, 1.0);

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket")
	bool bForceAlwaysAnimated = true;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket")
	FString Tag;
};

// The sockets a Mod adds to one host mesh or skeleton. The editor builds it; the runtime checks it
// against the published baseline and the Mod's name map before it adds anything.
UCLASS(BlueprintType)
class QUORVELRUNTIME_API UQuorvelSocketPatch : public UDataAsset
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket patch")
	FSoftObjectPath Target;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket patch")
	FGuid ModGuid;

	UPROPERTY(EditAnywhere, BlueprintReadOnly, Category = "Socket patch")
	TArray<FQuorvelSocketDefinition> AddedSockets;
};

// Limits of socket patches and baselines.
namespace QuorvelSocketLimits
{
	inline constexpr int32 MaxSockets = 4096;
}

// The socket functions shared by the runtime's socket pass and the editor's asset policy. They run
// on the game thread, keep no state, and change only loaded objects (never saving or dirtying a
// package).
namespace QuorvelSockets
{
	// Skeletons, skeletal meshes and static meshes (subclasses included) carry sockets.
	QUORVELRUNTIME_API bool Supports(const UObject* Object);
	// The object's own sockets (a skeletal mesh's mesh-only list), sorted by name.
	QUORVELRUNTIME_API void Read(const UObject* Object, TArray<FQuorvelSocketDefinition>& Out);
	// Only their names, in the same order: nothing else of each socket is copied.
	QUORVELRUNTIME_API void ReadNames(const UObject* Object, TArray<FName>& Out);
	// The sockets as the pretty-printed JSON array the Contract publishes; "[]" when none.
	QUORVELRUNTIME_API FString Baseline(const UObject* Object);
	// Parses a baseline text: a JSON array of at most 4096 socket objects. On false, Out is
	// undefined.
	QUORVELRUNTIME_API bool ReadBaseline(const FString& Text, TArray<FQuorvelSocketDefinition>& Out);
	// Same names and bone, exactly the same location and scale, rotations equal modulo 360
	// degrees, same flag, tags equal ignoring case. OriginalName is not compared.
	QUORVELRUNTIME_API bool Equal(const FQuorvelSocketDefinition& A, const FQuorvelSocketDefinition& B);

	// Appends a new socket made from the definition; null (and no change) for an object that
	// carries no sockets. Neither checks names nor refreshes: callers do both.
	QUORVELRUNTIME_API UObject* Add(UObject* Object, const FQuorvelSocketDefinition& Definition);
	// Removes every socket of that name (ignoring case), then refreshes the object.
	QUORVELRUNTIME_API void Remove(UObject* Object, FName SocketName);
	// Makes skeletal meshes pick up a changed socket list (every loaded mesh of a skeleton).
	QUORVELRUNTIME_API void Refresh(UObject* Object);
}
