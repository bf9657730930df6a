/*
 * Links a Blueprint to its generated classes and searches its graphs, variables and variable
 * metadata. PostLoad makes both classes point back at the Blueprint, and BeginDestroy takes that
 * pointer away again. Metadata is a list searched in order, in which SetMetaData overwrites an
 * existing key and so adds no duplicate.
 */
#include "Engine/Blueprint.h"

#include "UObject/Class.h"

FString UBlueprint::GetGeneratedClassName(const FString& AssetName)
{
	// An asset named Door gives Door_C here and SKEL_Door_C for the skeleton class.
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
		// Writes the class of the class, then its path in quotes, as in
		// /Script/Engine.BlueprintGeneratedClass'/Game/Door.Door_C'. Null becomes None.
		return Class ? Class->GetClass()->GetPathName() + TEXT("'") + Class->GetPathName() + TEXT("'") : FString(TEXT("None"));
	}
}

void UBlueprint::GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const
{
	Super::GetAssetRegistryTags(OutTags);
	UClass* NativeParent = ParentClass.Get();
	// Climbs past Blueprint parents to the nearest native class; without a parent class the tag
	// reads None.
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
		// A class that already points to another Blueprint keeps that pointer.
		if (Class && Class->ClassGeneratedBy == this)
		{
			Class->ClassGeneratedBy = nullptr;
		}
	}
	Super::BeginDestroy();
}

void FBPVariableDescription::SetMetaData(FName Key, const FString& Value)
{
	for (FBPVariableMetaDataEntry& Entry : MetaDataArray)
	{
		if (Entry.DataKey == Key)
		{
			Entry.DataValue = Value;
			return;
		}
	}
	FBPVariableMetaDataEntry& Entry = MetaDataArray.AddDefaulted_GetRef();
	Entry.DataKey = Key;
	Entry.DataValue = Value;
}

FString FBPVariableDescription::GetMetaData(FName Key) const
{
	for (const FBPVariableMetaDataEntry& Entry : MetaDataArray)
	{
		if (Entry.DataKey == Key)
		{
			return Entry.DataValue;
		}
	}
	// A missing key looks the same as an empty value; HasMetaData tells them apart.
	return FString();
}

bool FBPVariableDescription::HasMetaData(FName Key) const
{
	for (const FBPVariableMetaDataEntry& Entry : MetaDataArray)
	{
		if (Entry.DataKey == Key)
		{
			return true;
		}
	}
	return false;
}

void FBPVariableDescription::RemoveMetaData(FName Key)
{
	MetaDataArray.RemoveAll([Key](const FBPVariableMetaDataEntry& Entry) { return Entry.DataKey == Key; });
}

void UBlueprint::GetAllGraphs(TArray<UEdGraph*>& Graphs) const
{
	auto AddWithChildren = [&Graphs](const TArray<TObjectPtr<UEdGraph>>& List) {
		for (UEdGraph* Graph : List)
		{
			if (Graph)
			{
				// Results are appended, each graph ahead of its children; the caller's array is
				// not cleared.
				Graphs.Add(Graph);
				Graph->GetAllChildrenGraphs(Graphs);
			}
		}
	};
	AddWithChildren(FunctionGraphs);
	AddWithChildren(MacroGraphs);
	AddWithChildren(UbergraphPages);
	AddWithChildren(DelegateSignatureGraphs);
	for (const FBPInterfaceDescription& Interface : ImplementedInterfaces)
	{
		AddWithChildren(Interface.Graphs);
	}
}

FBPVariableDescription* UBlueprint::FindVariable(FName Name)
{
	for (FBPVariableDescription& Variable : NewVariables)
	{
		if (Variable.VarName == Name)
		{
			// Points into NewVariables, so it is valid only until that array changes.
			return &Variable;
		}
	}
	return nullptr;
}
