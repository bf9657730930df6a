#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/TypeHash.h"

// A text namespace or key. Unlike FString, text keys compare and hash case-sensitively: "Menu" and
// "menu" are two different namespaces, as in the engine's localization data.
class CORE_API FTextKey
{
public:
	FTextKey() = default;
	FTextKey(const TCHAR* InStr) : Str(InStr) {}
	FTextKey(const FString& InStr) : Str(InStr) {}
	FTextKey(FString&& InStr) : Str(MoveTemp(InStr)) {}

	const TCHAR* GetChars() const { return *Str; }
	const FString& ToString() const { return Str; }
	bool IsEmpty() const { return Str.IsEmpty(); }
	void Reset() { Str.Reset(); }

	friend bool operator==(const FTextKey& A, const FTextKey& B) { return A.Str.Equals(B.Str, ESearchCase::CaseSensitive); }
	friend bool operator!=(const FTextKey& A, const FTextKey& B) { return !(A == B); }
	friend uint32 GetTypeHash(const FTextKey& Key) { return HashCaseSensitive(Key.Str); }

	// FNV-1a over the UTF-16 units, so that keys differing only in case land apart.
	static uint32 HashCaseSensitive(const FString& InStr);

private:
	FString Str;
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
