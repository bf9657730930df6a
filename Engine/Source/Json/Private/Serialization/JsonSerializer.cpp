#include "Serialization/JsonSerializer.h"

#include <charconv>

namespace UE::Json
{
	void AppendQuotedString(FString& Out, const TCHAR* Text, int32 Count)
	{
		static constexpr TCHAR Hex[] = u"0123456789abcdef";
		Out.AppendChar(TEXT('"'));
		int32 RunStart = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const TCHAR C = Text[Index];
			if (C >= 0x20 && C != '"' && C != '\\')
			{
				continue;
			}
			Out.Append(Text + RunStart, Index - RunStart);
			RunStart = Index + 1;
			TCHAR Escape[6] = {'\\', 0, 0, 0, 0, 0};
			int32 EscapeLen = 2;
			switch (C)
			{
			case '"': Escape[1] = '"'; break;
			case '\\': Escape[1] = '\\'; break;
			case '\b': Escape[1] = 'b'; break;
			case '\f': Escape[1] = 'f'; break;
			case '\n': Escape[1] = 'n'; break;
			case '\r': Escape[1] = 'r'; break;
			case '\t': Escape[1] = 't'; break;
			default:
				Escape[1] = 'u';
				Escape[2] = '0';
				Escape[3] = '0';
				Escape[4] = Hex[(C >> 4) & 0xF];
				Escape[5] = Hex[C & 0xF];
				EscapeLen = 6;
				break;
			}
			Out.Append(Escape, EscapeLen);
		}
		Out.Append(Text + RunStart, Count - RunStart);
		Out.AppendChar(TEXT('"'));
	}

	void AppendInteger(FString& Out, int64 Value)
	{
		char Buffer[24];
		const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
		for (const char* It = Buffer; It != Result.ptr; ++It)
		{
			Out.AppendChar(static_cast<TCHAR>(*It));
		}
	}
}

namespace
{
	// One open container while building: its value and the key it goes under in its parent.
	struct FOpenContainer
	{
		TSharedPtr<FJsonObject> Object;
		TArray<TSharedPtr<FJsonValue>> Array;
		FString Key;
		bool bObject;
	};

	bool ReadRoot(TJsonReader<TCHAR>& Reader, TSharedPtr<FJsonValue>& OutValue)
	{
		TArray<FOpenContainer> Stack;
		TSharedPtr<FJsonValue> Root;
		EJsonNotation Notation;

		// Places a finished value into the innermost container, or makes it the root.
		auto Place = [&Stack, &Root](const FString& Key, TSharedPtr<FJsonValue>&& Value)
		{
			if (Stack.Num() == 0)
			{
				Root = MoveTemp(Value);
			}
			else if (Stack.Last().bObject)
			{
				Stack.Last().Object->Values.Add(Key, MoveTemp(Value));
			}
			else
			{
				Stack.Last().Array.Add(MoveTemp(Value));
			}
		};

		while (Reader.ReadNext(Notation))
		{
			switch (Notation)
			{
			case EJsonNotation::Error:
				return false;
			case EJsonNotation::ObjectStart:
				Stack.Add(FOpenContainer{MakeShared<FJsonObject>(), {}, Reader.GetIdentifier(), true});
				break;
			case EJsonNotation::ArrayStart:
				Stack.Add(FOpenContainer{nullptr, {}, Reader.GetIdentifier(), false});
				break;
			case EJsonNotation::ObjectEnd:
			case EJsonNotation::ArrayEnd:
			{
				FOpenContainer Done = Stack.Pop();
				TSharedPtr<FJsonValue> Value = Done.bObject ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueObject>(MoveTemp(Done.Object)))
															: TSharedPtr<FJsonValue>(MakeShared<FJsonValueArray>(MoveTemp(Done.Array)));
				Place(Done.Key, MoveTemp(Value));
				break;
			}
			case EJsonNotation::String:
				Place(Reader.GetIdentifier(), MakeShared<FJsonValueString>(Reader.GetValueAsString()));
				break;
			case EJsonNotation::Number:
				Place(Reader.GetIdentifier(), MakeShared<FJsonValueNumber>(Reader.GetValueAsNumber()));
				break;
			case EJsonNotation::Boolean:
				Place(Reader.GetIdentifier(), MakeShared<FJsonValueBoolean>(Reader.GetValueAsBoolean()));
				break;
			case EJsonNotation::Null:
				Place(Reader.GetIdentifier(), MakeShared<FJsonValueNull>());
				break;
			}
		}
		if (!Reader.GetErrorMessage().IsEmpty() || !Root.IsValid())
		{
			return false;
		}
		OutValue = MoveTemp(Root);
		return true;
	}
}

bool FJsonSerializer::Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TSharedPtr<FJsonObject>& OutObject)
{
	TSharedPtr<FJsonValue> Value;
	if (!ReadRoot(*Reader, Value) || Value->Type != EJson::Object)
	{
		return false;
	}
	OutObject = Value->AsObject();
	return true;
}

bool FJsonSerializer::Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TArray<TSharedPtr<FJsonValue>>& OutArray)
{
	TSharedPtr<FJsonValue> Value;
	if (!ReadRoot(*Reader, Value) || Value->Type != EJson::Array)
	{
		return false;
	}
	OutArray = static_cast<FJsonValueArray&>(*Value).Value;
	return true;
}

bool FJsonSerializer::Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TSharedPtr<FJsonValue>& OutValue)
{
	return ReadRoot(*Reader, OutValue);
}
