#include "UObject/Class.h"

#include "Serialization/Archive.h"
#include "UObject/UnrealType.h"

namespace
{
	void SerializeString(FArchive& Ar, FString& Value)
	{
		int32 Len = Value.Len();
		Ar << Len;
		if (Ar.IsLoading())
		{
			if (Len < 0 || Len > 64 * 1024 * 1024)
			{
				Ar.SetError();
				Value.Empty();
				return;
			}
			TArray<TCHAR>& Chars = Value.GetCharArray();
			Chars.SetNumZeroed(Len ? Len + 1 : 0);
			if (Len)
			{
				Ar.Serialize(Chars.GetData(), static_cast<int64>(Len) * sizeof(TCHAR));
			}
			return;
		}
		if (Len)
		{
			Ar.Serialize(Value.GetCharArray().GetData(), static_cast<int64>(Len) * sizeof(TCHAR));
		}
	}

	FString TypeText(const FProperty* Property)
	{
		FString Extended;
		FString Type = Property->GetCPPType(&Extended);
		return Type + Extended;
	}
}

// Each record is the property name, its C++ type text, the static-array index and the value's
// export text; "None" ends the list. Transient properties are not written; on load, records of
// unknown properties or of another type are skipped.
void UStruct::SerializeTaggedProperties(FArchive& Ar, uint8* Data, const UStruct* DefaultsStruct, const uint8* Defaults) const
{
	(void)DefaultsStruct;
	(void)Defaults;
	if (Ar.IsSaving())
	{
		for (TFieldIterator<FProperty> It(this); It; ++It)
		{
			if (It->HasAnyPropertyFlags(CPF_Transient))
			{
				continue;
			}
			for (int32 Index = 0; Index < It->ArrayDim; ++Index)
			{
				FString Name = It->GetName();
				FString Type = TypeText(*It);
				FString Value;
				It->ExportTextItem(Value, It->ContainerPtrToValuePtr<void>(Data, Index), nullptr, nullptr, PPF_None);
				SerializeString(Ar, Name);
				SerializeString(Ar, Type);
				Ar << Index;
				SerializeString(Ar, Value);
			}
		}
		FString End(TEXT("None"));
		SerializeString(Ar, End);
		return;
	}
	for (;;)
	{
		FString Name;
		SerializeString(Ar, Name);
		if (Ar.IsError() || Name == TEXT("None"))
		{
			return;
		}
		FString Type;
		int32 Index = 0;
		FString Value;
		SerializeString(Ar, Type);
		Ar << Index;
		SerializeString(Ar, Value);
		if (Ar.IsError())
		{
			return;
		}
		FProperty* Property = FindPropertyByName(FName(*Name, FNAME_Find));
		if (!Property || Index < 0 || Index >= Property->ArrayDim || !TypeText(Property).Equals(Type, ESearchCase::CaseSensitive))
		{
			continue;
		}
		if (!Property->ImportText_Direct(*Value, Property->ContainerPtrToValuePtr<void>(Data, Index), nullptr, PPF_None))
		{
			Ar.SetError();
			return;
		}
	}
}
