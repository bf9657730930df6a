// Readers of vector, rotator, quaternion and transform text, as found in package files and in
// text that authors type. The first input byte picks the reader; the rest is UTF-8 text:
//  - 'v', 'r', 'q', 't': property text import of FVector, FRotator, FQuat or FTransform. An
//    accepted text must end inside the input, and the value's export text must import again and
//    export to the same text;
//  - 'V', 'R', 'T': FVector, FRotator and FTransform InitFromString. A refused text leaves the
//    value as it was.
#include "Containers/StringConv.h"
#include "UObject/MathStructs.h"
#include "UObject/UnrealType.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	template <typename T>
	void ImportRoundTrip(const FString& Text)
	{
		const std::unique_ptr<FProperty> Property(
			UE::CoreUObject::Private::TPropertyFactory<T>::Create(FFieldVariant(), FName(TEXT("Value")), 0, CPF_None));
		T Value;
		const TCHAR* End = Property->ImportText_Direct(*Text, &Value, nullptr, PPF_None);
		if (!End)
		{
			return;
		}
		Require(End >= *Text && End <= *Text + Text.Len());
		FString Exported;
		Property->ExportTextItem(Exported, &Value, nullptr, nullptr, PPF_None);
		T Again;
		Require(Property->ImportText_Direct(*Exported, &Again, nullptr, PPF_None) != nullptr);
		FString ExportedAgain;
		Property->ExportTextItem(ExportedAgain, &Again, nullptr, nullptr, PPF_None);
		Require(Exported == ExportedAgain);
	}

	template <typename T>
	void InitFromString(const FString& Text)
	{
		const T Start(7.0, 8.0, 9.0);
		T Value = Start;
		if (!Value.InitFromString(Text))
		{
			Require(std::memcmp(&Value, &Start, sizeof(T)) == 0);
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size == 0)
	{
		return 0;
	}
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data + 1), static_cast<int32>(Size - 1));
	const FString Text(Converted.Length(), Converted.Get());
	switch (Data[0])
	{
	case 'v': ImportRoundTrip<FVector>(Text); break;
	case 'r': ImportRoundTrip<FRotator>(Text); break;
	case 'q': ImportRoundTrip<FQuat>(Text); break;
	case 't': ImportRoundTrip<FTransform>(Text); break;
	case 'V': InitFromString<FVector>(Text); break;
	case 'R': InitFromString<FRotator>(Text); break;
	case 'T':
	{
		FTransform Value(FVector(7.0, 8.0, 9.0));
		const FTransform Start = Value;
		if (!Value.InitFromString(Text))
		{
			Require(std::memcmp(&Value, &Start, sizeof(FTransform)) == 0);
		}
		break;
	}
	default: break;
	}
	return 0;
}
