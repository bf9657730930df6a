#pragma once

#include "CoreMinimal.h"
#include "Subsystems/Subsystem.h"
#include "EditorSubsystem.generated.h"

// A subsystem that lives as long as the editor: the editor engine makes one of each subclass when
// it is created and ends them when it is destroyed.
UCLASS(Abstract)
class UNREALED_API UEditorSubsystem : public UDynamicSubsystem
{
	GENERATED_BODY()
};
