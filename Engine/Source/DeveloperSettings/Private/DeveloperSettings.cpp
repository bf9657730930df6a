/*
 * Derives the default category and section from the object's runtime class, not this base.
 */
#include "Engine/DeveloperSettings.h"
#include "UObject/Class.h"

FName UDeveloperSettings::GetCategoryName() const
{
	return GetClass()->ClassConfigName;
}

FName UDeveloperSettings::GetSectionName() const
{
	return GetClass()->GetFName();
}
