#include "Serialization/JsonSerializer.h"

#include "Serialization/JsonStringScan.h"

#include <charconv>

namespace UE::Json
{
	void AppendQuotedString(FString& Out, const TCHAR* Text, int32 Count)
	{
		static constexpr TCHAR Hex[] = u"0123456789abcdef";
		Out.AppendChar(TEXT('"'));
		// Runs without anything to escape are found eight units at a time and appended whole.
		int32 RunStart = 0;
		for (int32 Index = Private::FindStringStop(Text, 0, Count); Index < Count; Index = Private::FindStringStop(Text, RunStart, Count))
		{
			const TCHAR C = Text[Index];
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
		TCHAR Digits[24];
		int32 Count = 0;
		for (const char* It = Buffer; It != Result.ptr; ++It)
		{
			Digits[Count++] = static_cast<TCHAR>(*It);
		}
		Out.Append(Digits, Count);
	}
}

namespace UE::Json::Private
{
	struct FReaderAccess
	{
		// The current token's key or string, moved out: the reader's next token allocates its own.
		static FORCEINLINE FString TakeIdentifier(TJsonReader<TCHAR>& Reader)
		{
			return MoveTemp(Reader.Identifier);
		}
		static FORCEINLINE FString TakeString(TJsonReader<TCHAR>& Reader)
		{
			return MoveTemp(Reader.StringValue);
		}
	};
}

namespace
{
	using UE::Json::Private::FReaderAccess;

	// Every value is made straight into the shared pointer that keeps it.
	template <typename ValueType, typename... ArgTypes>
	FORCEINLINE TSharedPtr<ValueType> MakeValue(ArgTypes&&... Args)
	{
		return UE::Core::Private::FSharedAccess::MakeSharedPtr<ValueType, ESPMode::ThreadSafe>(Forward<ArgTypes>(Args)...);
	}

	// One open container while building: its key in the parent and the members read so far. The
	// members are collected first and moved into a container of the exact size at its end, so each
	// container allocates once; frames stay allocated per depth and are reused.
	struct FOpenContainer
	{
		bool bObject = false;
		FString Key;
		TArray<FString> Keys;
		TArray<TSharedPtr<FJsonValue>> Values;
	};

	bool ReadRoot(TJsonReader<TCHAR>& Reader, TSharedPtr<FJsonValue>& OutValue)
	{
		TArray<FOpenContainer> Frames;
		int32 Depth = 0;
		TSharedPtr<FJsonValue> Root;
		EJsonNotation Notation;

		auto Open = [&Frames, &Depth, &Reader](bool bObject)
		{
			if (Depth == Frames.Num())
			{
				Frames.AddDefaulted();
			}
			FOpenContainer& Frame = Frames[Depth++];
			Frame.bObject = bObject;
			Frame.Key = FReaderAccess::TakeIdentifier(Reader);
			Frame.Keys.Reset();
			Frame.Values.Reset();
		};

		// Places a finished value into the innermost container, or makes it the root.
		auto Place = [&Frames, &Depth, &Root](FString&& Key, TSharedPtr<FJsonValue>&& Value)
		{
			if (Depth == 0)
			{
				Root = MoveTemp(Value);
				return;
			}
			FOpenContainer& Frame = Frames[Depth - 1];
			if (Frame.bObject)
			{
				Frame.Keys.Add(MoveTemp(Key));
			}
			Frame.Values.Add(MoveTemp(Value));
		};

		while (Reader.ReadNext(Notation))
		{
			switch (Notation)
			{
			case EJsonNotation::Error:
				return false;
			case EJsonNotation::ObjectStart:
				Open(true);
				break;
			case EJsonNotation::ArrayStart:
				Open(false);
				break;
			case EJsonNotation::ObjectEnd:
			{
				FOpenContainer& Frame = Frames[--Depth];
				TSharedPtr<FJsonObject> Object = MakeValue<FJsonObject>();
				Object->Values.Reserve(Frame.Values.Num());
				for (int32 Index = 0; Index < Frame.Values.Num(); ++Index)
				{
					Object->Values.Add(MoveTemp(Frame.Keys[Index]), MoveTemp(Frame.Values[Index]));
				}
				Place(MoveTemp(Frame.Key), MakeValue<FJsonValueObject>(MoveTemp(Object)));
				break;
			}
			case EJsonNotation::ArrayEnd:
			{
				FOpenContainer& Frame = Frames[--Depth];
				TArray<TSharedPtr<FJsonValue>> Elements;
				Elements.Reserve(Frame.Values.Num());
				for (TSharedPtr<FJsonValue>& Element : Frame.Values)
				{
					Elements.Add(MoveTemp(Element));
				}
				Place(MoveTemp(Frame.Key), MakeValue<FJsonValueArray>(MoveTemp(Elements)));
				break;
			}
			case EJsonNotation::String:
				Place(FReaderAccess::TakeIdentifier(Reader), MakeValue<FJsonValueString>(FReaderAccess::TakeString(Reader)));
				break;
			case EJsonNotation::Number:
				Place(FReaderAccess::TakeIdentifier(Reader), MakeValue<FJsonValueNumber>(Reader.GetValueAsNumber()));
				break;
			case EJsonNotation::Boolean:
				Place(FReaderAccess::TakeIdentifier(Reader), MakeValue<FJsonValueBoolean>(Reader.GetValueAsBoolean()));
				break;
			case EJsonNotation::Null:
				Place(FReaderAccess::TakeIdentifier(Reader), MakeValue<FJsonValueNull>());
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
