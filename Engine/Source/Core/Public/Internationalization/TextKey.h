#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/TypeHash.h"

// A text namespace or key. Unlike FString, text keys compare and hash case-sensitively: "Menu" and
// "menu" are two different namespaces, as in the engine's localization data.
//
// Each distinct string is stored once for the life of the process, with its hash: a key is a
// pointer to that entry, so copying, hashing and comparing keys never touches the characters. The
// localization tables hold hundreds of thousands of keys and rebuild them on every refresh.
class CORE_API FTextKey
{
public:
	FTextKey() = default;
	FTextKey(const TCHAR* InStr);
	FTextKey(const FString& InStr);
	FTextKey(FString&& InStr);

	const TCHAR* GetChars() const { return *ToString(); }
	const FString& ToString() const { return Entry ? Entry->Str : EmptyString(); }
	bool IsEmpty() const { return Entry == nullptr; }
	void Reset() { Entry = nullptr; }

	friend bool operator==(const FTextKey& A, const FTextKey& B) { return A.Entry == B.Entry; }
	friend bool operator!=(const FTextKey& A, const FTextKey& B) { return !(A == B); }
	friend uint32 GetTypeHash(const FTextKey& Key) { return Key.Entry ? Key.Entry->Hash : EmptyHash; }

	// FNV-1a over the UTF-16 units, so that keys differing only in case land apart.
	static uint32 HashCaseSensitive(const FString& InStr);

private:
	struct FEntry
	{
		FString Str;
		uint32 Hash = 0;
	};
	// The FNV-1a offset basis: the hash of the empty string.
	static constexpr uint32 EmptyHash = 2166136261u;

	static const FString& EmptyString();
	// The one entry of this string (made on first use); null for the empty string.
	static const FEntry* Intern(const TCHAR* Chars, int32 Len, FString* Movable);

	// Null for the empty key.
	const FEntry* Entry = nullptr;
};

// The identity of a localizable text: its namespace and its key.
class CORE_API FTextId
{
public:
	FTextId() = default;
	FTextId(const FTextKey& InNamespace, const FTextKey& InKey) : Namespace(InNamespace), Key(InKey) {}

	const FTextKey& GetNamespace() const { return Namespace; }
	const FTextKey& GetKey() const { return Key; }
	bool IsEmpty() const { return Namespace.IsEmpty() && Key.IsEmpty(); }

	friend bool operator==(const FTextId& A, const FTextId& B) { return A.Namespace == B.Namespace && A.Key == B.Key; }
	friend bool operator!=(const FTextId& A, const FTextId& B) { return !(A == B); }
	friend uint32 GetTypeHash(const FTextId& Id) { return HashCombine(GetTypeHash(Id.Namespace), GetTypeHash(Id.Key)); }

private:
	FTextKey Namespace;
	FTextKey Key;
};
