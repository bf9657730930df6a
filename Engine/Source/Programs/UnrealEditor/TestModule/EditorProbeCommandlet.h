#pragma once

#include "CoreMinimal.h"
#include "Commandlets/Commandlet.h"
#include "EditorProbeCommandlet.generated.h"

// A neutral commandlet: Main answers the value of "-Exit=" (0 without one) and logs what it saw.
// "-ProbeLoad=<package>,<package>" loads each package and logs the class of its asset, or that it
// cannot be loaded; "-ProbeText" logs the editor text UnrealEd.Play in the current language.
UCLASS()
class UEditorProbeCommandlet : public UCommandlet
{
	GENERATED_BODY()

public:
	int32 Main(const FString& Params) override;
};
