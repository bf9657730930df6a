#include "Patches/QuorvelPropertyPath.h"

#include "UObject/Class.h"
#include "UObject/UnrealNames.h"
#include "UObject/UnrealType.h"

namespace
{
	// The property named by Length characters at Name, or null. A name the table does not hold
	// names no property, and one too long for a name is none either.
	FProperty* FindMember(const UStruct& Struct, const TCHAR* Name, int32 Length)
	{
		if (Length >= NAME_SIZE)
		{
			return nullptr;
		}
		const FName Member(Length, Name, FNAME_Find);
		return Member.IsNone() ? nullptr : Struct.FindPropertyByName(Member);
	}
}

FProperty* QuorvelPropertyPath::Resolve(const UStruct* Struct, uint8* Base, const FString& Path, int32 MaxSegments, FAccept Accept, uint8*& OutAddress)
{
	if (Struct == nullptr || Base == nullptr)
	{
		return nullptr;
	}
	const TCHAR* Text = *Path;
	const int32 Length = Path.Len();
	const UStruct* Current = Struct;
	uint8* Address = Base;
	FProperty* Property = nullptr;
	int32 Segments = 0;
	int32 Start = 0;
	while (true)
	{
		while (Start < Length && Text[Start] == TEXT('.'))
		{
			++Start;
		}
		if (Start == Length)
		{
			break;
		}
		if (Property != nullptr)
		{
			// Another segment follows: the one before must be a struct to step into.
			const FStructProperty* AsStruct = CastField<FStructProperty>(Property);
			if (AsStruct == nullptr)
			{
				return nullptr;
			}
			Current = AsStruct->Struct;
		}
		if (++Segments > MaxSegments)
		{
			return nullptr;
		}
		int32 End = Start;
		while (End < Length && Text[End] != TEXT('.'))
		{
			++End;
		}
		Property = FindMember(*Current, Text + Start, End - Start);
		if (Property == nullptr || (Accept != nullptr && !Accept(*Property)))
		{
			return nullptr;
		}
		Address += Property->GetOffset_ForInternal();
		Start = End;
	}
	if (Property != nullptr)
	{
		OutAddress = Address;
	}
	return Property;
}
