#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "QuorvelAuthoringTestTypes.generated.h"

// An asset with editor view state. The tests mark ViewState non-transactional, which makes it
// derived editor state; Authored and the editor-only Notes are not.
UCLASS()
class UQuorvelStateTestAsset : public UObject
{
	GENERATED_BODY()

public:
#if WITH_EDITORONLY_DATA
	UPROPERTY()
	FString ViewState;

	UPROPERTY()
	int32 Zoom = 0;

	UPROPERTY()
	FString Notes;
#endif

	UPROPERTY(EditAnywhere)
	int32 Authored = 0;
};

// A sub-object of that asset.
UCLASS()
class UQuorvelStateTestPart : public UObject
{
	GENERATED_BODY()
};

// A Mod asset whose parent the protection tests publish as a Contract type: the inherited
// Authored is then the published type's member, Own is the asset's own.
UCLASS()
class UQuorvelProtectionTestAsset : public UQuorvelStateTestAsset
{
	GENERATED_BODY()

public:
	UPROPERTY(EditAnywhere)
	int32 Own = 0;
};
