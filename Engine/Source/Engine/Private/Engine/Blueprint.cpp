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

namespace
{
	FString ClassExportText(const UClass* Class)
	{
		return Class ? Class->GetClass()->GetPathName() + TEXT("'") + Class->GetPathName() + TEXT("'") : FString(TEXT("None"));
	}
}

void UBlueprint::GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const
{
	Super::GetAssetRegistryTags(OutTags);
	UClass* NativeParent = ParentClass.Get();
	while (NativeParent && !NativeParent->HasAnyClassFlags(CLASS_Native))
	{
		NativeParent = NativeParent->GetSuperClass();
	}
	OutTags.Add(FAssetRegistryTag(TEXT("GeneratedClass"), ClassExportText(GeneratedClass.Get()), FAssetRegistryTag::TT_Hidden));
	OutTags.Add(FAssetRegistryTag(TEXT("NativeParentClass"), ClassExportText(NativeParent), FAssetRegistryTag::TT_Alphabetical));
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
