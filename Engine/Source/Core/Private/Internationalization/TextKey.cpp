#include "Internationalization/TextKey.h"

uint32 FTextKey::HashCaseSensitive(const FString& InStr)
{
	uint32 Hash = 2166136261u;
	for (const TCHAR Unit : InStr)
	{
		Hash = (Hash ^ static_cast<uint32>(Unit)) * 16777619u;
	}
	return Hash;
}
