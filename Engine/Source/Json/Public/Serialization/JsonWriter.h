#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Dom/JsonValue.h"
#include "Misc/AssertionMacros.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonTypes.h"
#include "Templates/SharedPointer.h"

#include <cstddef>

namespace UE::Json
{
	// Appends Text as a quoted JSON string: '"', '\' and the controls \b \f \n \r \t get their short
	// escapes, every other unit below U+0020 is written as \u00xx (lower-case hex), and everything
	// else (non-ASCII, U+007F, "/", surrogates) as it stands. Reading the result gives Text back.
	JSON_API void AppendQuotedString(FString& Out, const TCHAR* Text, int32 Count);
	// Decimal digits of Value.
	JSON_API void AppendInteger(FString& Out, int64 Value);
}

// Writes JSON into an FString through a print policy (pretty by default; see the policies for the
// exact forms). Numbers use UE::Json::AppendNumber: a non-finite number writes nothing and makes
// the writer fail, so Close() returns false. Writing a value with a key outside an object, or
// without a key inside one, is a caller's error (checkf).
template <class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>>
class TJsonWriter
{
public:
	explicit TJsonWriter(FString* InStream, int32 InInitialIndentLevel = 0)
		: Stream(InStream)
		, IndentLevel(InInitialIndentLevel)
	{
		checkf(Stream != nullptr, TEXT("TJsonWriter may only be created with an output string"));
	}

	void WriteObjectStart() { OpenContainer(nullptr, TEXT('{'), true); }
	void WriteObjectStart(const FString& Identifier) { OpenContainer(&Identifier, TEXT('{'), true); }
	void WriteObjectEnd() { CloseContainer(TEXT('}'), true); }
	void WriteArrayStart() { OpenContainer(nullptr, TEXT('['), false); }
	void WriteArrayStart(const FString& Identifier) { OpenContainer(&Identifier, TEXT('['), false); }
	void WriteArrayEnd() { CloseContainer(TEXT(']'), false); }

	void WriteValue(bool Value) { WriteLiteral(nullptr, Value ? TEXT("true") : TEXT("false")); }
	void WriteValue(const FString& Identifier, bool Value) { WriteLiteral(&Identifier, Value ? TEXT("true") : TEXT("false")); }

	void WriteValue(double Value) { WriteDouble(nullptr, Value); }
	void WriteValue(const FString& Identifier, double Value) { WriteDouble(&Identifier, Value); }
	void WriteValue(float Value) { WriteDouble(nullptr, static_cast<double>(Value)); }
	void WriteValue(const FString& Identifier, float Value) { WriteDouble(&Identifier, static_cast<double>(Value)); }
	void WriteValue(int32 Value) { WriteInteger(nullptr, static_cast<int64>(Value)); }
	void WriteValue(const FString& Identifier, int32 Value) { WriteInteger(&Identifier, static_cast<int64>(Value)); }
	void WriteValue(uint32 Value) { WriteInteger(nullptr, static_cast<int64>(Value)); }
	void WriteValue(const FString& Identifier, uint32 Value) { WriteInteger(&Identifier, static_cast<int64>(Value)); }
	void WriteValue(int64 Value) { WriteInteger(nullptr, Value); }
	void WriteValue(const FString& Identifier, int64 Value) { WriteInteger(&Identifier, Value); }

	void WriteValue(const FString& Value) { WriteStringValue(nullptr, *Value, Value.Len()); }
	void WriteValue(const FString& Identifier, const FString& Value) { WriteStringValue(&Identifier, *Value, Value.Len()); }
	void WriteValue(const TCHAR* Value) { WriteStringValue(nullptr, Value, FCString::Strlen(Value)); }
	void WriteValue(const FString& Identifier, const TCHAR* Value) { WriteStringValue(&Identifier, Value, FCString::Strlen(Value)); }

	void WriteNull() { WriteLiteral(nullptr, TEXT("null")); }
	void WriteNull(const FString& Identifier) { WriteLiteral(&Identifier, TEXT("null")); }
	void WriteValue(std::nullptr_t) { WriteNull(); }
	void WriteValue(const FString& Identifier, std::nullptr_t) { WriteNull(Identifier); }

	// True when exactly one complete root value was written and nothing failed.
	bool Close() { return !bFailed && bRootWritten && Stack.Num() == 0; }
	bool HasFailed() const { return bFailed; }

private:
	struct FContainer
	{
		bool bObject;
		int32 Count;
	};

	// Separator, line break, indentation and key before an item.
	void BeginItem(const FString* Identifier)
	{
		if (Stack.Num() == 0)
		{
			checkf(Identifier == nullptr, TEXT("TJsonWriter: a value with a key may only be written inside an object"));
			checkf(!bRootWritten, TEXT("TJsonWriter: only one root value may be written"));
			bRootWritten = true;
			return;
		}
		FContainer& Top = Stack.Last();
		checkf(Top.bObject == (Identifier != nullptr), Top.bObject ? TEXT("TJsonWriter: a value inside an object needs a key") : TEXT("TJsonWriter: a value inside an array may only be written without a key"));
		if (Top.Count++ > 0)
		{
			PrintPolicy::WriteChar(Stream, TEXT(','));
		}
		PrintPolicy::WriteLineTerminator(Stream);
		PrintPolicy::WriteTabs(Stream, IndentLevel);
		if (Identifier)
		{
			UE::Json::AppendQuotedString(*Stream, **Identifier, Identifier->Len());
			PrintPolicy::WriteChar(Stream, TEXT(':'));
			PrintPolicy::WriteSpace(Stream);
		}
	}

	void OpenContainer(const FString* Identifier, TCHAR Bracket, bool bObject)
	{
		BeginItem(Identifier);
		PrintPolicy::WriteChar(Stream, Bracket);
		Stack.Add(FContainer{bObject, 0});
		++IndentLevel;
	}

	void CloseContainer(TCHAR Bracket, bool bObject)
	{
		checkf(Stack.Num() > 0 && Stack.Last().bObject == bObject, TEXT("TJsonWriter: an end may only close the innermost open container of its kind"));
		const FContainer Top = Stack.Pop();
		--IndentLevel;
		if (Top.Count > 0)
		{
			PrintPolicy::WriteLineTerminator(Stream);
			PrintPolicy::WriteTabs(Stream, IndentLevel);
		}
		PrintPolicy::WriteChar(Stream, Bracket);
	}

	void WriteLiteral(const FString* Identifier, const TCHAR* Literal)
	{
		BeginItem(Identifier);
		PrintPolicy::WriteString(Stream, Literal, FCString::Strlen(Literal));
	}

	void WriteStringValue(const FString* Identifier, const TCHAR* Value, int32 Count)
	{
		BeginItem(Identifier);
		UE::Json::AppendQuotedString(*Stream, Value, Count);
	}

	void WriteDouble(const FString* Identifier, double Value)
	{
		FString Text;
		if (!UE::Json::AppendNumber(Text, Value))
		{
			bFailed = true;
			return;
		}
		BeginItem(Identifier);
		PrintPolicy::WriteString(Stream, *Text, Text.Len());
	}

	void WriteInteger(const FString* Identifier, int64 Value)
	{
		BeginItem(Identifier);
		UE::Json::AppendInteger(*Stream, Value);
	}

	FString* Stream;
	int32 IndentLevel;
	TArray<FContainer> Stack;
	bool bRootWritten = false;
	bool bFailed = false;
};

template <class CharType = TCHAR, class PrintPolicy = TPrettyJsonPrintPolicy<CharType>>
class TJsonWriterFactory
{
public:
	static TSharedRef<TJsonWriter<CharType, PrintPolicy>> Create(FString* const Stream, int32 InitialIndentLevel = 0)
	{
		return MakeShared<TJsonWriter<CharType, PrintPolicy>>(Stream, InitialIndentLevel);
	}
};
