/*
 * Holds the Blueprint editor's preferences as config properties, grouped by category for the
 * settings panel. The initial values below apply until the user's config file supplies others, so
 * changing one affects only users without a saved value.
 */
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "BlueprintEditorSettings.generated.h"

// When a Blueprint is saved after it compiled.
UENUM()
enum ESaveOnCompile : int
{
	SoC_Never,
	SoC_SuccessOnly,
	SoC_Always
};

// The Blueprint editor's preferences (per project and user).
UCLASS(Config = EditorPerProjectUserSettings)
class BLUEPRINTGRAPH_API UBlueprintEditorSettings : public UObject
{
	GENERATED_BODY()

public:
	// TEnumAsByte stores the choice in a single byte, so the values of ESaveOnCompile must stay
	// within 0 to 255.
	UPROPERTY(Config, EditAnywhere, Category = "Compiler")
	TEnumAsByte<ESaveOnCompile> SaveOnCompile = SoC_Never;

	UPROPERTY(Config, EditAnywhere, Category = "Compiler")
	bool bJumpToNodeErrors = false;

	UPROPERTY(Config, EditAnywhere, Category = "Compiler")
	bool bShowDetailedCompileResults = false;

	UPROPERTY(Config, EditAnywhere, Category = "Debugging")
	bool bEnablePinValueInspectionTooltips = true;

	UPROPERTY(Config, EditAnywhere, Category = "Workflow")
	bool bShowViewportOnSimulate = false;

	UPROPERTY(Config, EditAnywhere, Category = "Workflow")
	bool bDoubleClickNavigatesToParent = true;

	UPROPERTY(Config, EditAnywhere, Category = "Visuals")
	bool bDrawMidpointArrowsInBlueprints = false;

	UPROPERTY(Config, EditAnywhere, Category = "Workflow")
	bool bShowGraphInstructionText = true;
};
