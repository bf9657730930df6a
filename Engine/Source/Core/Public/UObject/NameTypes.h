#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"
#include "Templates/TypeHash.h"
#include "UObject/UnrealNames.h"

enum EFindName
{
	// Look the name up; an unknown name gives NAME_None and adds nothing.
	FNAME_Find,
	// Look the name up and add it when unknown.
	FNAME_Add,
	// Add, or replace the stored spelling of an existing name (not safe while other threads read it).
	FNAME_Replace_Not_Safe_For_Threading,
};

// Identifies one entry of the name table: a plain name as first spelled.
struct FNameEntryId
{
	uint32 Value = 0;

	bool IsNone() const { return Value == 0; }
	uint32 ToUnstableInt() const { return Value; }
	friend bool operator==(FNameEntryId A, FNameEntryId B) { return A.Value == B.Value; }
	friend bool operator!=(FNameEntryId A, FNameEntryId B) { return A.Value != B.Value; }
	friend bool operator<(FNameEntryId A, FNameEntryId B) { return A.Value < B.Value; }
	friend uint32 GetTypeHash(FNameEntryId Id) { return Id.Value; }
};

// A name: an entry of the process-wide name table plus a number.
// - Names compare ignoring ASCII case and include the number: "a_1" == "A_1", "a_1" != "a_2".
// - The table keeps the first spelling: FName("speed") after FName("Speed") prints "Speed".
// - A trailing "_N" becomes the number when N is decimal digits without a leading zero (a lone "0"
//   is fine) and below 2147483647: "Slot_3" is base "Slot" with internal number 4; "Slot_03" and
//   "Slot_" keep their whole text as the base and have no number.
// - NAME_None prints "None"; plain names are at most NAME_SIZE - 1 (1023) units long, and a longer
//   one is a failed check.
// The table is thread-safe and lives for the process; entries are never removed.
class CORE_API FName
{
public:
	FORCEINLINE FName()
		: Index(), Number(NAME_NO_NUMBER_INTERNAL)
	{
	}
	FORCEINLINE FName(EName InName)
		: Number(NAME_NO_NUMBER_INTERNAL)
	{
		Index.Value = static_cast<uint32>(InName);
	}
	// InNumber is internal (suffix + 1).
	FORCEINLINE FName(EName InName, int32 InNumber)
		: Number(InNumber)
	{
		Index.Value = static_cast<uint32>(InName);
	}
	FORCEINLINE FName(FName Other, int32 InNumber)
		: Index(Other.Index), Number(InNumber)
	{
	}

	FName(const TCHAR* Name, EFindName FindType = FNAME_Add);
	FName(const ANSICHAR* Name, EFindName FindType = FNAME_Add);
	FName(const FString& Name, EFindName FindType = FNAME_Add);
	FName(int32 Len, const TCHAR* Name, EFindName FindType = FNAME_Add);
	// The whole text is the plain name (no suffix parsing); InNumber is internal.
	FName(const TCHAR* Name, int32 InNumber, EFindName FindType = FNAME_Add);

	FORCEINLINE bool IsNone() const { return Index.Value == 0 && Number == NAME_NO_NUMBER_INTERNAL; }
	FORCEINLINE bool IsValid() const;

	FORCEINLINE int32 GetNumber() const { return Number; }
	FORCEINLINE void SetNumber(int32 NewNumber) { Number = NewNumber; }
	FORCEINLINE FNameEntryId GetComparisonIndex() const { return Index; }
	FORCEINLINE FNameEntryId GetDisplayIndex() const { return Index; }

	// The plain name with "_N" appended when there is a number.
	FString ToString() const;
	void ToString(FString& Out) const;
	void AppendString(FString& Out) const;
	FString GetPlainNameString() const;

	// Case-insensitive comparison with text including any "_N" suffix.
	bool IsEqual(const TCHAR* Other) const;

	// Engine name order: case-insensitive (engine order) plain names, then numbers.
	int32 Compare(const FName& Other) const;
	FORCEINLINE bool LexicalLess(const FName& Other) const { return Compare(Other) < 0; }
	// Table order: fast and stable within the process only.
	FORCEINLINE int32 CompareIndexes(const FName& Other) const
	{
		return Index.Value == Other.Index.Value ? 0 : (Index.Value < Other.Index.Value ? -1 : 1);
	}
	FORCEINLINE bool FastLess(const FName& Other) const
	{
		return Index.Value != Other.Index.Value ? Index.Value < Other.Index.Value : Number < Other.Number;
	}

	FORCEINLINE bool operator==(const FName& Other) const { return Index == Other.Index && Number == Other.Number; }
	FORCEINLINE bool operator!=(const FName& Other) const { return !(*this == Other); }
	FORCEINLINE bool operator==(EName Other) const { return *this == FName(Other); }
	FORCEINLINE bool operator!=(EName Other) const { return !(*this == FName(Other)); }
	bool operator==(const TCHAR* Other) const { return IsEqual(Other); }
	bool operator!=(const TCHAR* Other) const { return !IsEqual(Other); }
	// Lexical order, so that sorted names are deterministic.
	FORCEINLINE bool operator<(const FName& Other) const { return LexicalLess(Other); }

	friend FORCEINLINE uint32 GetTypeHash(const FName& Name) { return HashCombineFast(Name.Index.Value, static_cast<uint32>(Name.Number)); }

	// Number of entries in the name table.
	static int32 GetNumNames();

	// The form an editor shows a member name in: words split at case changes and before digits,
	// underscores as spaces, the first letter upper case; a boolean's "b" prefix is dropped
	// ("bIsVariable" shows as "Is Variable", "MaxHP2" as "Max HP 2").
	static FString NameToDisplayString(const FString& InDisplayName, bool bIsBool);

private:
	void Init(const TCHAR* Name, int32 Len, EFindName FindType, bool bSplitNumber, int32 InNumber);

	FNameEntryId Index;
	int32 Number;
};

FORCEINLINE bool FName::IsValid() const
{
	return static_cast<int32>(Index.Value) < GetNumNames();
}

struct FNameLexicalLess
{
	FORCEINLINE bool operator()(const FName& A, const FName& B) const { return A.LexicalLess(B); }
};

struct FNameFastLess
{
	FORCEINLINE bool operator()(const FName& A, const FName& B) const { return A.FastLess(B); }
};

inline FString LexToString(const FName& Name)
{
	return Name.ToString();
}

inline void LexFromString(FName& Name, const TCHAR* Str)
{
	Name = FName(Str);
}
