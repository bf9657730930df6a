#pragma once

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

// Releasing a large tree walks memory that is rarely still cached: every child's count, its
// payload and (in objects) its key are written as they are freed. The loops below release children
// in order and fetch what the child a few places ahead will touch, so that the misses overlap
// instead of coming one after another. Prefetches are hints only: a wrong guess costs nothing but
// the hint.
namespace UE::Json::Private
{
	// Children between the release and the fetch of a child's own block; its payload is fetched
	// half as far ahead, once its block has arrived.
	constexpr int32 ReleaseLookahead = 8;

	FORCEINLINE void PrefetchForWrite(const void* First, SIZE_T Bytes)
	{
		__builtin_prefetch(First, 1);
		__builtin_prefetch(static_cast<const char*>(First) + Bytes - 1, 1);
	}

	// The value's block: MakeShared keeps the counts just in front of the value.
	FORCEINLINE void PrefetchValueBlock(const TSharedPtr<FJsonValue>& Value)
	{
		if (const FJsonValue* Raw = Value.Get())
		{
			PrefetchForWrite(reinterpret_cast<const char*>(Raw) - 16, 16 + 32);
		}
	}

	// What releasing the value frees besides its own block.
	FORCEINLINE void PrefetchValuePayload(const TSharedPtr<FJsonValue>& Value)
	{
		const FJsonValue* Raw = Value.Get();
		if (!Raw)
		{
			return;
		}
		switch (Raw->Type)
		{
		case EJson::String:
			__builtin_prefetch(static_cast<const FJsonValueString*>(Raw)->Value.GetCharArray().GetData(), 1);
			break;
		case EJson::Array:
			__builtin_prefetch(static_cast<const FJsonValueArray*>(Raw)->Value.GetData(), 1);
			break;
		case EJson::Object:
			if (const FJsonObject* Object = static_cast<const FJsonValueObject*>(Raw)->Value.Get())
			{
				PrefetchForWrite(reinterpret_cast<const char*>(Object) - 16, 16 + sizeof(FJsonObject));
			}
			break;
		default:
			break;
		}
	}

	// Releases every element in order; the array keeps its (now null) elements.
	inline void ReleaseElements(TArray<TSharedPtr<FJsonValue>>& Elements)
	{
		constexpr int32 Far = ReleaseLookahead;
		constexpr int32 Near = ReleaseLookahead / 2;
		const int32 Num = Elements.Num();
		TSharedPtr<FJsonValue>* const Data = Elements.GetData();
		for (int32 Index = 0; Index < Num && Index < Far; ++Index)
		{
			PrefetchValueBlock(Data[Index]);
		}
		for (int32 Index = 0; Index < Num && Index < Near; ++Index)
		{
			PrefetchValuePayload(Data[Index]);
		}
		for (int32 Index = 0; Index < Num; ++Index)
		{
			if (Index + Far < Num)
			{
				PrefetchValueBlock(Data[Index + Far]);
			}
			if (Index + Near < Num)
			{
				PrefetchValuePayload(Data[Index + Near]);
			}
			Data[Index].Reset();
		}
	}

	// Releases every member's value in order and fetches the keys that the map frees afterwards.
	inline void ReleaseMembers(TMap<FString, TSharedPtr<FJsonValue>>& Members)
	{
		constexpr int32 Near = ReleaseLookahead / 2;
		auto FarIt = Members.begin();
		auto NearIt = Members.begin();
		const auto End = Members.end();
		for (int32 Count = 0; Count < ReleaseLookahead && FarIt != End; ++Count, ++FarIt)
		{
			PrefetchValueBlock(FarIt->Value);
			__builtin_prefetch(FarIt->Key.GetCharArray().GetData(), 1);
		}
		for (int32 Count = 0; Count < Near && NearIt != End; ++Count, ++NearIt)
		{
			PrefetchValuePayload(NearIt->Value);
		}
		for (auto& Pair : Members)
		{
			if (FarIt != End)
			{
				PrefetchValueBlock(FarIt->Value);
				__builtin_prefetch(FarIt->Key.GetCharArray().GetData(), 1);
				++FarIt;
			}
			if (NearIt != End)
			{
				PrefetchValuePayload(NearIt->Value);
				++NearIt;
			}
			Pair.Value.Reset();
		}
	}
}
