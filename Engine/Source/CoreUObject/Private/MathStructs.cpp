#include "UObject/MathStructs.h"

#include "PropertyText.h"

#include <charconv>
#include <string>

using namespace UE::CoreUObject::Private;
using namespace UE::CoreUObject::PropertyText;

namespace
{
	struct FComponent
	{
		const TCHAR* Name;
		int32 Offset;
	};

	bool ParseNumber(const FString& Token, double& Out)
	{
		std::string Narrow;
		for (TCHAR Char : Token)
		{
			if (Char > 127)
			{
				return false;
			}
			Narrow.push_back(static_cast<char>(Char));
		}
		const char* Begin = Narrow.c_str();
		const char* End = Begin + Narrow.size();
		if (Begin != End && *Begin == '+')
		{
			++Begin;
		}
		if (Begin == End)
		{
			return false;
		}
		double Value = 0.0;
		const std::from_chars_result Result = std::from_chars(Begin, End, Value);
		if (Result.ec != std::errc() || Result.ptr != End)
		{
			return false;
		}
		Out = Value;
		return true;
	}

	void ExportComponents(FString& Out, const void* Value, const FComponent* Components, int32 Count)
	{
		Out += TEXT("(");
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const double Component = *reinterpret_cast<const double*>(static_cast<const uint8*>(Value) + Components[Index].Offset);
			Out += FString::Printf(TEXT("%s%s=%f"), Index > 0 ? TEXT(",") : TEXT(""), Components[Index].Name, Component);
		}
		Out += TEXT(")");
	}

	// Reads "(Name=Number,...)". The value is only written when the whole list is valid.
	const TCHAR* ImportComponents(const TCHAR* Buffer, void* Value, const FComponent* Components, int32 Count)
	{
		double Parsed[4];
		bool bSeen[4] = {false, false, false, false};
		Buffer = SkipWhitespace(Buffer);
		if (*Buffer != TEXT('('))
		{
			return nullptr;
		}
		Buffer = SkipWhitespace(Buffer + 1);
		if (*Buffer != TEXT(')'))
		{
			for (;;)
			{
				FString Name;
				Buffer = SkipWhitespace(ReadToken(Buffer, Name));
				if (*Buffer != TEXT('='))
				{
					return nullptr;
				}
				int32 Found = INDEX_NONE;
				for (int32 Index = 0; Index < Count; ++Index)
				{
					if (Name.Equals(Components[Index].Name, ESearchCase::IgnoreCase))
					{
						Found = Index;
					}
				}
				FString Number;
				Buffer = SkipWhitespace(ReadToken(SkipWhitespace(Buffer + 1), Number));
				if (Found == INDEX_NONE || bSeen[Found] || !ParseNumber(Number, Parsed[Found]))
				{
					return nullptr;
				}
				bSeen[Found] = true;
				if (*Buffer == TEXT(','))
				{
					Buffer = SkipWhitespace(Buffer + 1);
					continue;
				}
				break;
			}
		}
		if (*Buffer != TEXT(')'))
		{
			return nullptr;
		}
		for (int32 Index = 0; Index < Count; ++Index)
		{
			if (bSeen[Index])
			{
				*reinterpret_cast<double*>(static_cast<uint8*>(Value) + Components[Index].Offset) = Parsed[Index];
			}
		}
		return Buffer + 1;
	}

	const FComponent VectorComponents[] = {
		{TEXT("X"), STRUCT_OFFSET(FVector, X)}, {TEXT("Y"), STRUCT_OFFSET(FVector, Y)}, {TEXT("Z"), STRUCT_OFFSET(FVector, Z)}};
	const FComponent RotatorComponents[] = {{TEXT("Pitch"), STRUCT_OFFSET(FRotator, Pitch)},
		{TEXT("Yaw"), STRUCT_OFFSET(FRotator, Yaw)}, {TEXT("Roll"), STRUCT_OFFSET(FRotator, Roll)}};
	const FComponent QuatComponents[] = {{TEXT("X"), STRUCT_OFFSET(FQuat, X)}, {TEXT("Y"), STRUCT_OFFSET(FQuat, Y)},
		{TEXT("Z"), STRUCT_OFFSET(FQuat, Z)}, {TEXT("W"), STRUCT_OFFSET(FQuat, W)}};

	template <typename T, const FComponent* Components, int32 Count>
	UScriptStruct::ICppStructOps MakeComponentOps()
	{
		UScriptStruct::ICppStructOps Ops = *GetCppStructOps<T>();
		Ops.ExportText = [](FString& Out, const void* Value) { ExportComponents(Out, Value, Components, Count); };
		Ops.ImportText = [](const TCHAR* Buffer, void* Value) -> const TCHAR* { return ImportComponents(Buffer, Value, Components, Count); };
		return Ops;
	}

	template <typename T, const FComponent* Components, int32 Count>
	UScriptStruct* GetComponentStruct(const TCHAR* Name, UScriptStruct*& Struct)
	{
		if (!Struct)
		{
			static const UScriptStruct::ICppStructOps Ops = MakeComponentOps<T, Components, Count>();
			GetStaticStruct(TEXT("/Script/CoreUObject"), Name, Struct, &Ops, nullptr, [](UScriptStruct* Owner)
				{
					for (int32 Index = 0; Index < Count; ++Index)
					{
						AddProperty<double>(Owner, Components[Index].Name, Components[Index].Offset, CPF_Edit);
					}
				});
		}
		return Struct;
	}
}

UScriptStruct* TBaseStructure<FVector>::Get()
{
	static UScriptStruct* Struct = nullptr;
	return GetComponentStruct<FVector, VectorComponents, 3>(TEXT("Vector"), Struct);
}

UScriptStruct* TBaseStructure<FRotator>::Get()
{
	static UScriptStruct* Struct = nullptr;
	return GetComponentStruct<FRotator, RotatorComponents, 3>(TEXT("Rotator"), Struct);
}

UScriptStruct* TBaseStructure<FQuat>::Get()
{
	static UScriptStruct* Struct = nullptr;
	return GetComponentStruct<FQuat, QuatComponents, 4>(TEXT("Quat"), Struct);
}

UScriptStruct* TBaseStructure<FTransform>::Get()
{
	static UScriptStruct* Struct = nullptr;
	if (!Struct)
	{
		GetStaticStruct(TEXT("/Script/CoreUObject"), TEXT("Transform"), Struct, GetCppStructOps<FTransform>(), nullptr, [](UScriptStruct* Owner)
			{
				AddProperty<FQuat>(Owner, TEXT("Rotation"), STRUCT_OFFSET(FTransform, Rotation), CPF_Edit);
				AddProperty<FVector>(Owner, TEXT("Translation"), STRUCT_OFFSET(FTransform, Translation), CPF_Edit);
				AddProperty<FVector>(Owner, TEXT("Scale3D"), STRUCT_OFFSET(FTransform, Scale3D), CPF_Edit);
			});
	}
	return Struct;
}
