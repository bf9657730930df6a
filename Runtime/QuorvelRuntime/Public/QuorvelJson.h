#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FJsonValue;
class UStruct;

// The strict JSON reader. On top of the engine's reader it refuses what two readers of the same
// text could disagree on: a root that is not an object, a key repeated in one object (compared
// after escapes are decoded and without case), a number that is not finite, nesting deeper than 32
// containers, and text longer than the caller allows. A caller can set its own nesting limit and a
// limit of values, and take a repeated key's last value and a number past a double's range as they
// come (FReadOptions).
namespace QuorvelJson
{
	inline constexpr int32 MaxNesting = 32;

	// The shape limits and leniencies of one reader; the defaults are the strict reader's. Each is
	// checked in the same walk over the tokens as the strict checks, so a text past a limit is
	// refused at its first token past it.
	struct FReadOptions
	{
		// Containers open at once, the root included.
		int32 MaxNesting = QuorvelJson::MaxNesting;
		// Values in the whole text: every container, the root included, and every single value.
		int32 MaxValues = MAX_int32;
		// A repeated key replaces the earlier value (which keeps its place and first spelling)
		// instead of refusing the text.
		bool bLastRepeatedKeyWins = false;
		// A number beyond a double's range reads as infinity instead of refusing the text.
		bool bKeepNonFinite = false;
	};

	// MaxLength counts UTF-16 units. On failure OutObject is empty and OutError holds one
	// QV1003 message.
	[[nodiscard]] QUORVELRUNTIME_API bool ParseObject(const FString& Text, int64 MaxLength, TSharedPtr<FJsonObject>& OutObject, FString& OutError,
		const FReadOptions& Options = FReadOptions());
	// The same, reading the text in place (it is moved from).
	[[nodiscard]] QUORVELRUNTIME_API bool ParseObject(FString&& Text, int64 MaxLength, TSharedPtr<FJsonObject>& OutObject, FString& OutError,
		const FReadOptions& Options = FReadOptions());

	// Hands each element of one array member of the root object (its key compared ignoring case,
	// as the object's keys are) to Take as soon as the element is complete, instead of keeping it
	// in the document, where that array stays empty. A reader of a long list then turns each
	// element into its own record while the element's memory is still in the cache, and the list
	// is never held twice. Every check of the text is made as without it, in the same order; what
	// Take was handed is the caller's to throw away when the parse then fails.
	struct FElementTaker
	{
		FString ArrayKey;
		TFunction<void(TSharedPtr<FJsonValue>&& Element)> Take;
	};

	// QuorvelFiles::ReadJson with the elements of Taker's array handed to it.
	[[nodiscard]] QUORVELRUNTIME_API bool ReadJsonTaking(const FString& Path, int64 MaxBytes, const FElementTaker& Taker, TSharedPtr<FJsonObject>& OutObject,
		FString& OutError, FString* OutBytesSha256 = nullptr);

	// Whether every text that the engine's JSON converter would make a name of, reading Object into
	// Struct (its name fields, and those of its structs and lists of structs at any depth, each found
	// under the converter's own key), fits in a name: a longer one would end the process.
	[[nodiscard]] QUORVELRUNTIME_API bool ConverterNamesFit(const FJsonObject& Object, const UStruct* Struct);
}
