#include "Serialization/JsonSerializer.h"

#include "Serialization/JsonReaderInline.h"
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

namespace
{
	// Every value is made straight into the shared pointer that keeps it.
	template <typename ValueType, typename... ArgTypes>
	FORCEINLINE TSharedPtr<ValueType> MakeValue(ArgTypes&&... Args)
	{
		return UE::Core::Private::FSharedAccess::MakeSharedPtr<ValueType, ESPMode::ThreadSafe>(Forward<ArgTypes>(Args)...);
	}

	// Builds the tree from a document's parts in reading order. An open container collects its
	// members first and moves them into a container of the exact size at its end, so each
	// container allocates once; the frames stay allocated per depth and are reused. A member's key
	// is stored in its parent's frame before its value is read.
	class FTreeBuilder
	{
	public:
		// Where the next member's key of the innermost object goes.
		FORCEINLINE FString& Key()
		{
			return Frames[Depth - 1].Keys.AddDefaulted_GetRef();
		}

		FORCEINLINE bool IsInObject() const
		{
			return Depth > 0 && Frames[Depth - 1].bObject;
		}

		FORCEINLINE void Open(bool bObject)
		{
			if (Depth == Frames.Num())
			{
				Frames.AddDefaulted();
			}
			FOpenContainer& Frame = Frames[Depth++];
			Frame.bObject = bObject;
			Frame.Keys.Reset();
			Frame.Values.Reset();
		}

		void Close()
		{
			FOpenContainer& Frame = Frames[--Depth];
			if (Frame.bObject)
			{
				TSharedPtr<FJsonObject> Object = MakeValue<FJsonObject>();
				Object->Values.Reserve(Frame.Values.Num());
				for (int32 Index = 0; Index < Frame.Values.Num(); ++Index)
				{
					Object->Values.Add(MoveTemp(Frame.Keys[Index]), MoveTemp(Frame.Values[Index]));
				}
				Place(MakeValue<FJsonValueObject>(MoveTemp(Object)));
				return;
			}
			TArray<TSharedPtr<FJsonValue>> Elements;
			Elements.Reserve(Frame.Values.Num());
			for (TSharedPtr<FJsonValue>& Element : Frame.Values)
			{
				Elements.Add(MoveTemp(Element));
			}
			Place(MakeValue<FJsonValueArray>(MoveTemp(Elements)));
		}

		// Takes the text out of Text.
		FORCEINLINE void String(FString& Text)
		{
			Place(MakeValue<FJsonValueString>(MoveTemp(Text)));
		}

		FORCEINLINE void Number(double Value)
		{
			Place(MakeValue<FJsonValueNumber>(Value));
		}

		FORCEINLINE void Boolean(bool bValue)
		{
			Place(MakeValue<FJsonValueBoolean>(bValue));
		}

		FORCEINLINE void Null()
		{
			Place(MakeValue<FJsonValueNull>());
		}

		TSharedPtr<FJsonValue>& GetRoot()
		{
			return Root;
		}

		// Drops everything built so far.
		void Reset()
		{
			for (FOpenContainer& Frame : Frames)
			{
				Frame.Keys.Reset();
				Frame.Values.Reset();
			}
			Depth = 0;
			Root.Reset();
		}

	private:
		struct FOpenContainer
		{
			bool bObject = false;
			TArray<FString> Keys;
			TArray<TSharedPtr<FJsonValue>> Values;
		};

		// Places a finished value into the innermost container, or makes it the root.
		FORCEINLINE void Place(TSharedPtr<FJsonValue>&& Value)
		{
			if (Depth == 0)
			{
				Root = MoveTemp(Value);
				return;
			}
			Frames[Depth - 1].Values.Add(MoveTemp(Value));
		}

		TArray<FOpenContainer> Frames;
		int32 Depth = 0;
		TSharedPtr<FJsonValue> Root;
	};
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
		static FORCEINLINE FString& String(TJsonReader<TCHAR>& Reader)
		{
			return Reader.StringValue;
		}
		static FORCEINLINE bool ReadWhole(TJsonReader<TCHAR>& Reader, FTreeBuilder& Builder)
		{
			return Reader.ReadWhole(Builder);
		}
	};
}

namespace
{
	using UE::Json::Private::FReaderAccess;

	bool ReadRoot(TJsonReader<TCHAR>& Reader, TSharedPtr<FJsonValue>& OutValue)
	{
		FTreeBuilder Builder;
		// A fresh reader of valid input is read in one pass; anything else token by token, which
		// also finds the error of input that the pass refused.
		if (FReaderAccess::ReadWhole(Reader, Builder))
		{
			OutValue = MoveTemp(Builder.GetRoot());
			return true;
		}
		Builder.Reset();

		// A member's key, for values directly inside an object.
		auto TakeKey = [&Builder, &Reader]()
		{
			if (Builder.IsInObject())
			{
				Builder.Key() = FReaderAccess::TakeIdentifier(Reader);
			}
		};
		EJsonNotation Notation;
		while (Reader.ReadNext(Notation))
		{
			switch (Notation)
			{
			case EJsonNotation::Error:
				return false;
			case EJsonNotation::ObjectStart:
				TakeKey();
				Builder.Open(true);
				break;
			case EJsonNotation::ArrayStart:
				TakeKey();
				Builder.Open(false);
				break;
			case EJsonNotation::ObjectEnd:
			case EJsonNotation::ArrayEnd:
				Builder.Close();
				break;
			case EJsonNotation::String:
				TakeKey();
				Builder.String(FReaderAccess::String(Reader));
				break;
			case EJsonNotation::Number:
				TakeKey();
				Builder.Number(Reader.GetValueAsNumber());
				break;
			case EJsonNotation::Boolean:
				TakeKey();
				Builder.Boolean(Reader.GetValueAsBoolean());
				break;
			case EJsonNotation::Null:
				TakeKey();
				Builder.Null();
				break;
			}
		}
		if (!Reader.GetErrorMessage().IsEmpty() || !Builder.GetRoot().IsValid())
		{
			return false;
		}
		OutValue = MoveTemp(Builder.GetRoot());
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
