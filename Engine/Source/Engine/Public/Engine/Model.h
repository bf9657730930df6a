#pragma once

#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "UObject/Object.h"
#include "Model.generated.h"

// A level's brush geometry. Only its lighting identity is modelled. Choice of the stand-in: the
// GUID is a reflected editor-only member, so packages keep it like any other property.
UCLASS()
class ENGINE_API UModel : public UObject
{
	GENERATED_BODY()
public:
#if WITH_EDITORONLY_DATA
	// Changes whenever the geometry is rebuilt, so baked lighting made for the old one is found
	// stale.
	UPROPERTY()
	FGuid LightingGuid;
#endif
};
