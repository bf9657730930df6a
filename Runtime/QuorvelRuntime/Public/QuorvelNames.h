#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "UObject/Object.h"
#include "QuorvelNames.generated.h"

// Runtime names of Mod contributions. During a play-in-editor run the editor binds the resolver
// that maps an editor object (a loaded class) to its counterpart in the play session.
UCLASS()
class QUORVELRUNTIME_API UQuorvelNames : public UObject
{
	GENERATED_BODY()

public:
	DECLARE_DELEGATE_RetVal_OneParam(UObject*, FRuntimeObjectResolver, UObject*);
	static FRuntimeObjectResolver RuntimeObjectResolver;

	// The object's runtime counterpart through the bound resolver, else the object itself.
	static UObject* RuntimeObject(UObject* Object);
};
