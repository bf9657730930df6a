#pragma once

#include "CoreMinimal.h"
#include "Engine/StaticMeshSocket.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "StaticMesh.generated.h"

// A static mesh asset; only its sockets are modelled. The socket list may hold null entries.
UCLASS(BlueprintType)
class ENGINE_API UStaticMesh : public UObject
{
	GENERATED_BODY()
public:
	UPROPERTY(EditAnywhere, Category = "StaticMesh")
	TArray<UStaticMeshSocket*> Sockets;

	// The first socket of that name (names compare ignoring case); null entries are skipped.
	UStaticMeshSocket* FindSocket(FName InSocketName) const;
	// Appends Socket (null is ignored).
	void AddSocket(UStaticMeshSocket* Socket);
	// Removes every entry that is Socket.
	void RemoveSocket(UStaticMeshSocket* Socket);
};
