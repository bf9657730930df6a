#include "Engine/Blueprint.h"

#include "UObject/Class.h"

FString UBlueprint::GetGeneratedClassName(const FString& AssetName)
{
	return AssetName + TEXT("_C");
}

FString UBlueprint::GetSkeletonClassName(const FString& AssetName)
{
	return TEXT("SKEL_") + AssetName + TEXT("_C");
}

void UBlueprint::PostLoad()
{
	Super::PostLoad();
	for (UClass* Class : {GeneratedClass.Get(), SkeletonGeneratedClass.Get()})
	{
		if (Class)
		{
			Class->ClassGeneratedBy = this;
		}
	}
}

void UBlueprint::BeginDestroy()
{
	for (UClass* Class : {GeneratedClass.Get(), SkeletonGeneratedClass.Get()})
	{
		if (Class && Class->ClassGeneratedBy == this)
		{
			Class->ClassGeneratedBy = nullptr;
		}
	}
	Super::BeginDestroy();
}
