#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "DeveloperSettings.generated.h"

// Base of project and editor settings objects. A settings class keeps its values in the
// configuration named by its class (Config=...); the engine reads them into the class default
// object, which is the one instance every reader uses.
UCLASS(Abstract)
class DEVELOPERSETTINGS_API UDeveloperSettings : public UObject
{
	GENERATED_BODY()

public:
	// The container the settings registry shows the object under ("Project" by default).
	virtual FName GetContainerName() const { return FName(TEXT("Project")); }
	// The registry's category; the class's configuration name by default.
	virtual FName GetCategoryName() const;
	// The registry's section; the class name by default.
	virtual FName GetSectionName() const;
	// True when the settings registry should list the object by itself.
	virtual bool SupportsAutoRegistration() const { return true; }
};
