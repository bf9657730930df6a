/*
 * Builds the reflected struct types for FGuid, FSoftObjectPath and FSoftClassPath, each on the
 * first call of its Get and kept in a function-local static for later calls. Each registration
 * passes a table of struct operations copied from the type's generic one, with ExportText and
 * ImportText replaced so that a value is written and read as one piece of text.
 * FJsonObjectConverter looks for these two entries and turns such a struct into a JSON string
 * instead of an object.
 */
#include "UObject/CoreStructs.h"

#include "PropertyText.h"

using namespace UE::CoreUObject::Private;
using namespace UE::CoreUObject::PropertyText;

namespace
{
	UScriptStruct::ICppStructOps MakeGuidOps()
	{
		UScriptStruct::ICppStructOps Ops = *GetCppStructOps<FGuid>();
		Ops.ExportText = [](FString& Out, const void* Value) { Out += static_cast<const FGuid*>(Value)->ToString(); };
		Ops.ImportText = [](const TCHAR* Buffer, void* Value) -> const TCHAR*
		{
			FString Token;
			const TCHAR* End = ReadToken(Buffer, Token);
			// Parsing goes into a local first, so a token that is not a guid leaves the
			// destination value as it was.
			FGuid Parsed;
			if (!FGuid::Parse(Token, Parsed))
			{
				return nullptr;
			}
			*static_cast<FGuid*>(Value) = Parsed;
			return End;
		};
		return Ops;
	}

	// Soft object and soft class paths share one text form; PathType is the stored type.
	template <typename PathType>
	UScriptStruct::ICppStructOps MakeSoftPathOps()
	{
		UScriptStruct::ICppStructOps Ops = *GetCppStructOps<PathType>();
		Ops.ExportText = [](FString& Out, const void* Value)
		{
			const PathType& Path = *static_cast<const PathType*>(Value);
			Out += Path.IsNull() ? FString(TEXT("None")) : Path.ToString();
		};
		Ops.ImportText = [](const TCHAR* Buffer, void* Value) -> const TCHAR*
		{
			FString Token;
			// A path may be quoted or bare. An unfinished read or an empty token returns null
			// before the destination is touched.
			const TCHAR* End = *Buffer == TEXT('"') ? ReadQuoted(Buffer, Token) : ReadToken(Buffer, Token);
			if (!End || Token.IsEmpty())
			{
				return nullptr;
			}
			*static_cast<PathType*>(Value) = PathType(Token);
			return End;
		};
		return Ops;
	}
}

UScriptStruct* TBaseStructure<FGuid>::Get()
{
	static UScriptStruct* Struct = nullptr;
	if (!Struct)
	{
		// The registration takes the table's address, so the table is static and outlives this
		// call.
		static const UScriptStruct::ICppStructOps Ops = MakeGuidOps();
		GetStaticStruct(TEXT("/Script/CoreUObject"), TEXT("Guid"), Struct, &Ops, nullptr, [](UScriptStruct* Guid)
			{
				AddProperty<uint32>(Guid, TEXT("A"), STRUCT_OFFSET(FGuid, A), CPF_Edit);
				AddProperty<uint32>(Guid, TEXT("B"), STRUCT_OFFSET(FGuid, B), CPF_Edit);
				AddProperty<uint32>(Guid, TEXT("C"), STRUCT_OFFSET(FGuid, C), CPF_Edit);
				AddProperty<uint32>(Guid, TEXT("D"), STRUCT_OFFSET(FGuid, D), CPF_Edit);
			});
	}
	return Struct;
}

UScriptStruct* TBaseStructure<FSoftObjectPath>::Get()
{
	static UScriptStruct* Struct = nullptr;
	if (!Struct)
	{
		static const UScriptStruct::ICppStructOps Ops = MakeSoftPathOps<FSoftObjectPath>();
		GetStaticStruct(TEXT("/Script/CoreUObject"), TEXT("SoftObjectPath"), Struct, &Ops, nullptr, nullptr);
	}
	return Struct;
}

UScriptStruct* TBaseStructure<FSoftClassPath>::Get()
{
	static UScriptStruct* Struct = nullptr;
	if (!Struct)
	{
		static const UScriptStruct::ICppStructOps Ops = MakeSoftPathOps<FSoftClassPath>();
		GetStaticStruct(TEXT("/Script/CoreUObject"), TEXT("SoftClassPath"), Struct, &Ops, nullptr, nullptr);
	}
	return Struct;
}
