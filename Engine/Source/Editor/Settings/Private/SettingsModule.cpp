/*
 * Keeps the settings sections in one array, keyed by container, category and section name
 * together. Registering goes through unregistering first, so a key has at most one entry, and
 * lookups can stop at the first match.
 */
#include "ISettingsModule.h"

#include "Modules/ModuleManager.h"

void ISettingsModule::RegisterSettings(const FName& ContainerName, const FName& CategoryName, const FName& SectionName, const FText& DisplayName,
	const FText& Description, UObject* SettingsObject)
{
	// Without this, registering a key twice would leave the old entry in front, where FindSection
	// would return it.
	UnregisterSettings(ContainerName, CategoryName, SectionName);
	Sections.Add(FSection{ContainerName, CategoryName, SectionName, DisplayName, Description, SettingsObject});
}

void ISettingsModule::UnregisterSettings(const FName& ContainerName, const FName& CategoryName, const FName& SectionName)
{
	Sections.RemoveAll([&](const FSection& Section)
		{ return Section.ContainerName == ContainerName && Section.CategoryName == CategoryName && Section.SectionName == SectionName; });
}

// The pointer leads into Sections, so don't keep it across a later register or unregister.
const ISettingsModule::FSection* ISettingsModule::FindSection(const FName& ContainerName, const FName& CategoryName, const FName& SectionName) const
{
	return Sections.FindByPredicate([&](const FSection& Section)
		{ return Section.ContainerName == ContainerName && Section.CategoryName == CategoryName && Section.SectionName == SectionName; });
}

void ISettingsModule::ShowViewer(const FName& ContainerName, const FName& CategoryName, const FName& SectionName)
{
	ShownViewers.Add(ContainerName.ToString() + TEXT("/") + CategoryName.ToString() + TEXT("/") + SectionName.ToString());
}

IMPLEMENT_MODULE(ISettingsModule, Settings)
