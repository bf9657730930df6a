/*
 * Keeps one process-wide map from class path to the function that serializes an object's source
 * data. Registering fills it, lookup climbs from the object's class through its supers so the
 * nearest registration wins, and the room check fails a loading archive whose count cannot fit.
 */
#include "UObject/ObjectSourceData.h"

#include "Serialization/Archive.h"
#include "UObject/Class.h"
#include "UObject/Object.h"

namespace
{
	TMap<FString, FObjectSourceData::FSerializer>& GetSerializers()
	{
		static TMap<FString, FObjectSourceData::FSerializer> Serializers;
		return Serializers;
	}
}

void FObjectSourceData::Register(const TCHAR* ClassPath, FSerializer Serializer)
{
	GetSerializers().Add(FString(ClassPath), Serializer);
}

FObjectSourceData::FSerializer FObjectSourceData::Find(const UObject& Object)
{
	const TMap<FString, FSerializer>& Serializers = GetSerializers();
	if (Serializers.Num() == 0)
	{
		return nullptr;
	}
	for (const UClass* Class = Object.GetClass(); Class; Class = Class->GetSuperClass())
	{
		if (const FSerializer* Found = Serializers.Find(Class->GetPathName()))
		{
			return *Found;
		}
	}
	return nullptr;
}

bool FObjectSourceData::HasRoomFor(FArchive& Ar, int64 Count, int64 ItemSize)
{
	if (!Ar.IsLoading())
	{
		return true;
	}
	const int64 Left = Ar.TotalSize() - Ar.Tell();
	// Dividing avoids overflow: 100 bytes left and 8-byte items allow 12, not 13.
	if (Ar.IsError() || Count < 0 || ItemSize <= 0 || Count > Left / ItemSize)
	{
		Ar.SetError();
		return false;
	}
	return true;
}
