#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"
#include "UObject/WeakObjectPtr.h"

class UObject;

// The module "Settings": the registry of settings sections (container, category, section) and the
// object each shows.
class SETTINGS_API ISettingsModule : public IModuleInterface
{
public:
	struct FSection
	{
		FName ContainerName;
		FName CategoryName;
		FName SectionName;
		FText DisplayName;
		FText Description;
		TWeakObjectPtr<UObject> SettingsObject;
	};

	// Adds or replaces the section.
	virtual void RegisterSettings(const FName& ContainerName, const FName& CategoryName, const FName& SectionName, const FText& DisplayName,
		const FText& Description, UObject* SettingsObject);
	virtual void UnregisterSettings(const FName& ContainerName, const FName& CategoryName, const FName& SectionName);
	// The section, or null.
	const FSection* FindSection(const FName& ContainerName, const FName& CategoryName, const FName& SectionName) const;
	// Shows a section: recorded ("Container/Category/Section"), nothing renders.
	virtual void ShowViewer(const FName& ContainerName, const FName& CategoryName, const FName& SectionName);
	const TArray<FString>& GetShownViewers() const { return ShownViewers; }

private:
	TArray<FSection> Sections;
	TArray<FString> ShownViewers;
};
