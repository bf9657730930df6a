#include "QuorvelContract.h"

UQuorvelContract::UQuorvelContract()
	: FormatVersion(1)
	// A placeholder identifier of the Mod identifier form; every game sets its own.
	, GameId(TEXT("game.unnamed"))
	, ApiVersion(1)
	, CookProfile(TEXT("Win64-Pak-InlineShaders-v1"))
	, LocalizationFormatVersion(0)
	, bLocalizationCulturePermissions(false)
{
}

const FQuorvelTypeInfo* UQuorvelContract::FindType(const FString& ClassPath) const
{
	for (const FQuorvelTypeInfo& Type : Types)
	{
		if (Type.ClassPath.ToString().Equals(ClassPath, ESearchCase::IgnoreCase))
		{
			return &Type;
		}
	}
	return nullptr;
}
