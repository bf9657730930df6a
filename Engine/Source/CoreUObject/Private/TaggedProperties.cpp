#include "UObject/Class.h"

#include "Serialization/ArchiveUObject.h"
#include "UObject/UnrealType.h"

namespace
{
	FString TypeText(const FProperty* Property)
	{
		FString Extended;
		FString Type = Property->GetCPPType(&Extended);
		return Type + Extended;
	}
}

// Each record is the property name, its C++ type text, the static-array index and the value's
// export text; "None" ends the list. Transient properties are not written, and a save-game
// archive writes only CPF_SaveGame ones; on load, records of unknown properties or of another
// type are skipped. An object archive that does not load missing objects has the object names in
// the values found in memory only.
void UStruct::SerializeTaggedProperties(FArchive& Ar, uint8* Data, const UStruct* DefaultsStruct, const uint8* Defaults) const
{
	(void)DefaultsStruct;
	(void)Defaults;
	if (Ar.IsSaving())
	{
		const bool bSaveGame = IsSaveGameArchive(Ar);
		for (TFieldIterator<FProperty> It(this); It; ++It)
		{
			if (It->HasAnyPropertyFlags(CPF_Transient) || (bSaveGame && !It->HasAnyPropertyFlags(CPF_SaveGame)))
			{
				continue;
			}
			for (int32 Index = 0; Index < It->ArrayDim; ++Index)
			{
				FString Name = It->GetName();
				FString Type = TypeText(*It);
				FString Value;
				It->ExportTextItem(Value, It->ContainerPtrToValuePtr<void>(Data, Index), nullptr, nullptr, PPF_None);
				Ar << Name;
				Ar << Type;
				Ar << Index;
				Ar << Value;
			}
		}
		FString End(TEXT("None"));
		Ar << End;
		return;
	}
	const FArchiveUObject* ObjectArchive = GetObjectArchive(Ar);
	const int32 ImportFlags = ObjectArchive && !ObjectArchive->LoadsMissingObjects() ? PPF_FindInMemoryOnly : PPF_None;
	for (;;)
	{
		FString Name;
		Ar << Name;
		if (Ar.IsError() || Name == TEXT("None"))
		{
			return;
		}
		FString Type;
		int32 Index = 0;
		FString Value;
		Ar << Type;
		Ar << Index;
		Ar << Value;
		if (Ar.IsError())
		{
			return;
		}
		FProperty* Property = FindPropertyByName(FName(*Name, FNAME_Find));
		if (!Property || Index < 0 || Index >= Property->ArrayDim || !TypeText(Property).Equals(Type, ESearchCase::CaseSensitive) ||
			(IsSaveGameArchive(Ar) && !Property->HasAnyPropertyFlags(CPF_SaveGame)))
		{
			continue;
		}
		if (!Property->ImportText_Direct(*Value, Property->ContainerPtrToValuePtr<void>(Data, Index), nullptr, ImportFlags))
		{
			Ar.SetError();
			return;
		}
	}
}
