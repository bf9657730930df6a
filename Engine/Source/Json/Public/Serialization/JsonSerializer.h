#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonWriter.h"
#include "Templates/SharedPointer.h"

// Reads JSON text into the object model and writes the model through a writer.
//
// Deserialize reads exactly one root value: it fails on any reader error, on input after the root
// and, for the object and array forms, on a root of another kind. A key repeated inside one object
// keeps the position of its first occurrence and the value of its last. Nesting is walked with an
// explicit stack, so deep documents need no deep call stack.
//
// Serialize writes members in the object's order; a null value pointer is written as null. It
// returns false when the writer fails (a non-finite number) or, with bCloseWriter, cannot close.
class JSON_API FJsonSerializer
{
public:
	static bool Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TSharedPtr<FJsonObject>& OutObject);
	static bool Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TArray<TSharedPtr<FJsonValue>>& OutArray);
	static bool Deserialize(const TSharedRef<TJsonReader<TCHAR>>& Reader, TSharedPtr<FJsonValue>& OutValue);

	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedRef<FJsonObject>& Object, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		const FJsonValueObject Root(Object);
		return SerializeValue(nullptr, Root, *Writer, bCloseWriter);
	}

	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedPtr<FJsonObject>& Object, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		return Object.IsValid() && Serialize(Object.ToSharedRef(), Writer, bCloseWriter);
	}

	template <class CharType, class PrintPolicy>
	static bool Serialize(const TArray<TSharedPtr<FJsonValue>>& Array, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		const FJsonValueArray Root(Array);
		return SerializeValue(nullptr, Root, *Writer, bCloseWriter);
	}

	// With an empty Identifier the value is written as a root or array element, otherwise as a
	// member of the object the writer is inside.
	template <class CharType, class PrintPolicy>
	static bool Serialize(const TSharedPtr<FJsonValue>& Value, const FString& Identifier, const TSharedRef<TJsonWriter<CharType, PrintPolicy>>& Writer, bool bCloseWriter = true)
	{
		if (!Value.IsValid())
		{
			const FJsonValueNull Null;
			return SerializeValue(Identifier.IsEmpty() ? nullptr : &Identifier, Null, *Writer, bCloseWriter);
		}
		return SerializeValue(Identifier.IsEmpty() ? nullptr : &Identifier, *Value, *Writer, bCloseWriter);
	}

private:
	struct FMember
	{
		const FString* Key;
		const FJsonValue* Value;
	};

	struct FFrame
	{
		bool bObject;
		TArray<FMember> Members;
		int32 Next;
	};

	template <class WriterType>
	static void WriteOne(const FString* Key, const FJsonValue& Value, WriterType& Writer, TArray<FFrame>& Stack)
	{
		static const FJsonValueNull Null;
		switch (Value.Type)
		{
		case EJson::String:
			Key ? Writer.WriteValue(*Key, static_cast<const FJsonValueString&>(Value).Value) : Writer.WriteValue(static_cast<const FJsonValueString&>(Value).Value);
			return;
		case EJson::Number:
			Key ? Writer.WriteValue(*Key, static_cast<const FJsonValueNumber&>(Value).Value) : Writer.WriteValue(static_cast<const FJsonValueNumber&>(Value).Value);
			return;
		case EJson::Boolean:
			Key ? Writer.WriteValue(*Key, static_cast<const FJsonValueBoolean&>(Value).Value) : Writer.WriteValue(static_cast<const FJsonValueBoolean&>(Value).Value);
			return;
		case EJson::Array:
		{
			Key ? Writer.WriteArrayStart(*Key) : Writer.WriteArrayStart();
			FFrame Frame{false, {}, 0};
			const TArray<TSharedPtr<FJsonValue>>& Elements = static_cast<const FJsonValueArray&>(Value).Value;
			Frame.Members.Reserve(Elements.Num());
			for (const TSharedPtr<FJsonValue>& Element : Elements)
			{
				Frame.Members.Add(FMember{nullptr, Element.IsValid() ? Element.Get() : &Null});
			}
			Stack.Add(MoveTemp(Frame));
			return;
		}
		case EJson::Object:
		{
			Key ? Writer.WriteObjectStart(*Key) : Writer.WriteObjectStart();
			FFrame Frame{true, {}, 0};
			const TSharedPtr<FJsonObject>& Object = static_cast<const FJsonValueObject&>(Value).Value;
			if (Object.IsValid())
			{
				Frame.Members.Reserve(Object->Values.Num());
				for (const auto& Pair : Object->Values)
				{
					Frame.Members.Add(FMember{&Pair.Key, Pair.Value.IsValid() ? Pair.Value.Get() : &Null});
				}
			}
			Stack.Add(MoveTemp(Frame));
			return;
		}
		case EJson::None:
		case EJson::Null:
			Key ? Writer.WriteNull(*Key) : Writer.WriteNull();
			return;
		}
	}

	template <class WriterType>
	static bool SerializeValue(const FString* Key, const FJsonValue& Root, WriterType& Writer, bool bCloseWriter)
	{
		TArray<FFrame> Stack;
		WriteOne(Key, Root, Writer, Stack);
		while (Stack.Num() > 0 && !Writer.HasFailed())
		{
			FFrame& Top = Stack.Last();
			if (Top.Next == Top.Members.Num())
			{
				Top.bObject ? Writer.WriteObjectEnd() : Writer.WriteArrayEnd();
				Stack.Pop();
				continue;
			}
			const FMember Member = Top.Members[Top.Next++];
			WriteOne(Member.Key, *Member.Value, Writer, Stack);
		}
		if (Writer.HasFailed())
		{
			return false;
		}
		return !bCloseWriter || Writer.Close();
	}
};
