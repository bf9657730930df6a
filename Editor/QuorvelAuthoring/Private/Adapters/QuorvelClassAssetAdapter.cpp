#include "Adapters/QuorvelClassAssetAdapter.h"

#include "Adapters/QuorvelAssetSnapshot.h"
#include "Adapters/QuorvelClassPaths.h"
#include "UObject/Class.h"
#include "UObject/Object.h"

bool FQuorvelClassAssetAdapter::Supports(const UObject* Object) const
{
	if (Object == nullptr)
	{
		return false;
	}
	for (const UStruct* Class = Object->GetClass(); Class != nullptr; Class = Class->GetSuperStruct())
	{
		if (SupportedClassNames.Contains(Class->GetFName()))
		{
			return true;
		}
	}
	return false;
}

bool FQuorvelClassAssetAdapter::Capture(UObject* Object, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError)
{
	return QuorvelAssetAdapters::CaptureBuiltInDomains(Name, Object, OutFields, OutError);
}

bool FQuorvelClassAssetAdapter::ReimportDomains(const UObject* Asset, TArray<FString>& OutDomains) const
{
	if (QuorvelAssetAdapters::IsInstanceOfPath(Asset, TEXT("/Script/Engine.Texture")))
	{
		OutDomains.Add(TEXT("$Semantic.Pixels"));
		return true;
	}
	if (QuorvelAssetAdapters::IsInstanceOfPath(Asset, TEXT("/Script/Engine.SoundWave")))
	{
		OutDomains.Add(TEXT("$Semantic.Audio"));
		return true;
	}
	return false;
}
