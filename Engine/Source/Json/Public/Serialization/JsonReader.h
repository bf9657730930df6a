#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/UnrealString.h"
#include "Serialization/JsonTypes.h"
#include "Templates/SharedPointer.h"

// A pull reader of JSON text, one token per ReadNext call.
//
// Syntax (RFC 8259, nothing more, nothing less):
// - The root is any one value; white space (space, tab, CR, LF) may surround tokens.
// - Refused: leading zeros ("01"), a "+" sign, "1.", ".5", "1e", a trailing comma, comments, single
//   quotes, unquoted keys, NaN/Infinity literals, a byte-order mark (U+FEFF) before the root (file
//   loaders strip it before the text reaches the reader), and any input after the root value other
//   than white space.
// - Inside strings: a raw control character (U+0000 to U+001F) is refused; it must be escaped.
//   "\u0000" is accepted and gives a zero unit inside the string. An escaped surrogate must be a
//   high one followed at once by an escaped low one ("\ud83d\ude00"); a lone or reversed escaped
//   surrogate is refused. Units that the input already holds are taken as they stand.
// - Numbers are read as doubles, correctly rounded. A value too large for a double reads as
//   +/-infinity (1e400) and one too small as zero; both are tokens, not errors, so that stricter
//   readers can decide.
// - Containers nest without a limit of the reader's own; callers that need one count the tokens.
//
// Tokens: ReadNext returns true with the token's notation, or false when there is no token left.
// An error is reported once as a token of its own (notation Error, true returned, message set);
// every later call returns false. After the root value, false with an empty error message means the
// input ended cleanly; input after the root (anything but white space) is an Error token.
// GetIdentifier gives the decoded key of the current token when the token stands directly inside an
// object (a value or a container start), and an empty string otherwise (also for end tokens).
template <typename CharType = TCHAR>
class TJsonReader;

namespace UE::Json::Private
{
	// Lets the deserialiser move decoded keys and strings out of the reader instead of copying them.
	struct FReaderAccess;
}

template <>
class JSON_API TJsonReader<TCHAR>
{
public:
	// Reads a copy of Text.
	explicit TJsonReader(const FString& Text);
	explicit TJsonReader(FString&& Text);
	// Reads UTF-8 bytes, decoded as Core's UTF-8 conversion does (bad bytes become U+FFFD).
	TJsonReader(const UTF8CHAR* Bytes, int32 Count);

	bool ReadNext(EJsonNotation& Notation);

	// Skips the rest of the object or array whose start was just read. False on an error.
	bool SkipObject();
	bool SkipArray();

	const FString& GetIdentifier() const { return Identifier; }
	// The string's value; for a number token, the number exactly as written.
	const FString& GetValueAsString() const;
	double GetValueAsNumber() const { return NumberValue; }
	// The number exactly as written.
	const FString& GetValueAsNumberString() const { return GetValueAsString(); }
	bool GetValueAsBoolean() const { return bBoolValue; }

	const FString& GetErrorMessage() const { return ErrorMessage; }
	// 1-based line and character (UTF-16 unit within the line) of the read position.
	uint32 GetLineNumber() const;
	uint32 GetCharacterNumber() const;
	// Units consumed so far.
	int32 GetPosition() const { return Position; }

private:
	friend struct UE::Json::Private::FReaderAccess;

	enum class EState : uint8
	{
		// Before the root value.
		Root,
		// After a container start: a value (or key) or the matching end.
		FirstItem,
		// After a comma: a value (or key), no end.
		NextItem,
		// After a value inside a container: a comma or the matching end.
		AfterItem,
		// The root value is complete.
		Done,
		Failed,
	};

	void SkipWhitespace();
	bool ReadMemberKey(FString& Key);
	// One pass over a fresh reader's whole input for the deserialiser: the root value's parts go
	// to Sink as they are read. False when the reader has read before, or (rewound to the start)
	// when the input is not accepted.
	template <typename SinkType>
	bool ReadWhole(SinkType& Sink);
	template <typename SinkType>
	bool ReadWholeValue(SinkType& Sink);
	void Rewind();
	bool ReadValueToken(EJsonNotation& Notation);
	bool ReadString(FString& Out);
	bool ReadNumber();
	bool ReadLiteral(const char* Word, int32 WordLen);
	bool ReadEscapedUnit(uint32& OutUnit);
	void AfterValue();
	void ClearIdentifier();
	bool Fail(const TCHAR* Message);
	bool FailToken(EJsonNotation& Notation, const TCHAR* Message);

	FString Text;
	const TCHAR* Data = nullptr;
	int32 Length = 0;
	int32 Position = 0;

	// true = object, false = array, per open container.
	TArray<bool> Stack;
	EState State = EState::Root;

	FString Identifier;
	mutable FString StringValue;
	mutable bool bNumberTextPending = false;
	int32 NumberStart = 0;
	int32 NumberEnd = 0;
	double NumberValue = 0.0;
	bool bBoolValue = false;
	FString ErrorMessage;
};

template <typename CharType = TCHAR>
class TJsonReaderFactory;

template <>
class TJsonReaderFactory<TCHAR>
{
public:
	static TSharedRef<TJsonReader<TCHAR>> Create(const FString& Text)
	{
		return MakeShared<TJsonReader<TCHAR>>(Text);
	}
	static TSharedRef<TJsonReader<TCHAR>> Create(FString&& Text)
	{
		return MakeShared<TJsonReader<TCHAR>>(MoveTemp(Text));
	}
	static TSharedRef<TJsonReader<TCHAR>> CreateFromUtf8(const UTF8CHAR* Bytes, int32 Count)
	{
		return MakeShared<TJsonReader<TCHAR>>(Bytes, Count);
	}
};
