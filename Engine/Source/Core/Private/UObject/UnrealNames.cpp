#include "UObject/NameTypes.h"

#include "Containers/Map.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace
{
	struct FNameEntry
	{
		FString Name;
	};

	// Entries live in fixed chunks, so a published entry never moves and readers need no lock.
	class FNameTable
	{
	public:
		static constexpr int32 ChunkBits = 12;
		static constexpr int32 ChunkSize = 1 << ChunkBits;
		static constexpr int32 MaxChunks = 4096;

		FNameTable()
		{
			for (std::atomic<FNameEntry*>& Chunk : Chunks)
			{
				Chunk.store(nullptr, std::memory_order_relaxed);
			}
			// The hard-coded names, at the indices EName gives them.
			const uint32 NoneIndex = Add(TEXT("None"), 4);
			checkf(NoneIndex == NAME_None, TEXT("Internal error: NAME_None must be the first name"));
			// A name shows as first registered, whatever letter case later lookups use: the engine's
			// own class and type names are registered next, so that they keep their spelling in every
			// process, whichever module loaded first (the Blueprint schema's pin categories "object",
			// "class", ... included).
			const TCHAR* const EngineSpellings[] = {TEXT("Object"), TEXT("Class"), TEXT("Enum"), TEXT("Interface"), TEXT("Name"), TEXT("Double")};
			for (const TCHAR* Name : EngineSpellings)
			{
				Add(Name, FCString::Strlen(Name));
			}
		}

		const FNameEntry& GetEntry(uint32 Index) const
		{
			checkf(Index < static_cast<uint32>(NumEntries.load(std::memory_order_acquire)), TEXT("Invalid name index %u"), Index);
			const FNameEntry* Chunk = Chunks[Index >> ChunkBits].load(std::memory_order_acquire);
			return Chunk[Index & (ChunkSize - 1)];
		}

		int32 Num() const { return NumEntries.load(std::memory_order_acquire); }

		// Index of the plain name, or INDEX_NONE when unknown and FindType is FNAME_Find.
		int64 FindOrAdd(const TCHAR* Name, int32 Len, EFindName FindType)
		{
			const FString Key(Len, Name);
			{
				std::shared_lock<std::shared_mutex> ReadLock(Mutex);
				if (const uint32* Found = Lookup.Find(Key))
				{
					if (FindType != FNAME_Replace_Not_Safe_For_Threading)
					{
						return *Found;
					}
				}
				else if (FindType == FNAME_Find)
				{
					return INDEX_NONE;
				}
			}
			std::unique_lock<std::shared_mutex> WriteLock(Mutex);
			if (const uint32* Found = Lookup.Find(Key))
			{
				if (FindType == FNAME_Replace_Not_Safe_For_Threading)
				{
					MutableEntry(*Found).Name = Key;
				}
				return *Found;
			}
			return AddLocked(Key);
		}

	private:
		uint32 Add(const TCHAR* Name, int32 Len)
		{
			std::unique_lock<std::shared_mutex> WriteLock(Mutex);
			return AddLocked(FString(Len, Name));
		}

		uint32 AddLocked(const FString& Name)
		{
			const int32 Index = NumEntries.load(std::memory_order_relaxed);
			const int32 ChunkIndex = Index >> ChunkBits;
			checkf(ChunkIndex < MaxChunks, TEXT("The name table is full (%d names)"), Index);
			FNameEntry* Chunk = Chunks[ChunkIndex].load(std::memory_order_relaxed);
			if (!Chunk)
			{
				Chunk = new FNameEntry[ChunkSize];
				Chunks[ChunkIndex].store(Chunk, std::memory_order_release);
			}
			Chunk[Index & (ChunkSize - 1)].Name = Name;
			Lookup.Add(Name, static_cast<uint32>(Index));
			NumEntries.store(Index + 1, std::memory_order_release);
			return static_cast<uint32>(Index);
		}

		FNameEntry& MutableEntry(uint32 Index)
		{
			return Chunks[Index >> ChunkBits].load(std::memory_order_relaxed)[Index & (ChunkSize - 1)];
		}

		std::atomic<FNameEntry*> Chunks[MaxChunks];
		std::atomic<int32> NumEntries{0};
		std::shared_mutex Mutex;
		// FString keys compare and hash ignoring ASCII case, which is the name rule.
		TMap<FString, uint32> Lookup;
	};

	FNameTable& GetNameTable()
	{
		// Never destroyed: names may be used by other static objects during shutdown.
		static FNameTable* Table = new FNameTable();
		return *Table;
	}

	// Splits a trailing "_N" as FName does; returns the internal number and sets OutPlainLen.
	int32 SplitNumber(const TCHAR* Name, int32 Len, int32& OutPlainLen)
	{
		OutPlainLen = Len;
		int32 Digits = 0;
		while (Digits < Len && FChar::IsDigit(Name[Len - 1 - Digits]))
		{
			++Digits;
		}
		const TCHAR* FirstDigit = Name + Len - Digits;
		constexpr int32 MaxDigitsInt32 = 10;
		if (Digits == 0 || Digits >= Len || FirstDigit[-1] != TEXT('_') || Digits > MaxDigitsInt32)
		{
			return NAME_NO_NUMBER_INTERNAL;
		}
		// "Slot_03" keeps its text: a number has no leading zero (a lone "0" is fine).
		if (Digits > 1 && *FirstDigit == TEXT('0'))
		{
			return NAME_NO_NUMBER_INTERNAL;
		}
		int64 Number = 0;
		for (int32 Index = 0; Index < Digits; ++Index)
		{
			Number = Number * 10 + (FirstDigit[Index] - TEXT('0'));
		}
		if (Number >= MAX_int32)
		{
			return NAME_NO_NUMBER_INTERNAL;
		}
		OutPlainLen = Len - Digits - 1;
		return static_cast<int32>(NAME_EXTERNAL_TO_INTERNAL(Number));
	}
}

FName::FName(const TCHAR* Name, EFindName FindType)
{
	Init(Name, FCString::Strlen(Name), FindType, true, NAME_NO_NUMBER_INTERNAL);
}

FName::FName(const ANSICHAR* Name, EFindName FindType)
{
	const FString Wide(Name);
	Init(*Wide, Wide.Len(), FindType, true, NAME_NO_NUMBER_INTERNAL);
}

FName::FName(const FString& Name, EFindName FindType)
{
	Init(*Name, Name.Len(), FindType, true, NAME_NO_NUMBER_INTERNAL);
}

FName::FName(int32 Len, const TCHAR* Name, EFindName FindType)
{
	Init(Name, Len, FindType, true, NAME_NO_NUMBER_INTERNAL);
}

FName::FName(const TCHAR* Name, int32 InNumber, EFindName FindType)
{
	Init(Name, FCString::Strlen(Name), FindType, false, InNumber);
}

void FName::Init(const TCHAR* Name, int32 Len, EFindName FindType, bool bSplitNumber, int32 InNumber)
{
	Index = FNameEntryId();
	Number = NAME_NO_NUMBER_INTERNAL;
	if (Name == nullptr || Len == 0)
	{
		return;
	}
	int32 PlainLen = Len;
	const int32 ParsedNumber = bSplitNumber ? SplitNumber(Name, Len, PlainLen) : InNumber;
	checkf(PlainLen < NAME_SIZE, TEXT("FName's %d max length exceeded. Got %d characters excluding null-terminator."), NAME_SIZE - 1, PlainLen);
	const int64 Found = PlainLen == 0 ? static_cast<int64>(NAME_None) : GetNameTable().FindOrAdd(Name, PlainLen, FindType);
	if (Found == INDEX_NONE)
	{
		return;
	}
	Index.Value = static_cast<uint32>(Found);
	Number = ParsedNumber;
}

FString FName::GetPlainNameString() const
{
	return GetNameTable().GetEntry(Index.Value).Name;
}

void FName::AppendString(FString& Out) const
{
	Out += GetNameTable().GetEntry(Index.Value).Name;
	if (Number != NAME_NO_NUMBER_INTERNAL)
	{
		// As "_%d" would write it, without formatting: names are printed in loops.
		Out.AppendChar(TEXT('_'));
		Out += FString::FromInt(NAME_INTERNAL_TO_EXTERNAL(Number));
	}
}

void FName::ToString(FString& Out) const
{
	Out.Reset();
	AppendString(Out);
}

FString FName::ToString() const
{
	FString Result;
	AppendString(Result);
	return Result;
}

bool FName::IsEqual(const TCHAR* Other) const
{
	const int32 Len = FCString::Strlen(Other);
	int32 PlainLen = Len;
	const int32 OtherNumber = SplitNumber(Other, Len, PlainLen);
	if (OtherNumber != Number)
	{
		return false;
	}
	const FString& Plain = GetNameTable().GetEntry(Index.Value).Name;
	if (Index.Value == NAME_None && PlainLen == 0)
	{
		return true;
	}
	return UE::Core::Private::CompareIgnoreCase(*Plain, Plain.Len(), Other, PlainLen) == 0;
}

int32 FName::Compare(const FName& Other) const
{
	if (Index != Other.Index)
	{
		const FString& A = GetNameTable().GetEntry(Index.Value).Name;
		const FString& B = GetNameTable().GetEntry(Other.Index.Value).Name;
		if (const int32 Diff = UE::Core::Private::CompareIgnoreCase(*A, A.Len(), *B, B.Len()))
		{
			return Diff;
		}
	}
	return Number < Other.Number ? -1 : (Number > Other.Number ? 1 : 0);
}

int32 FName::GetNumNames()
{
	return GetNameTable().Num();
}

FString FName::NameToDisplayString(const FString& InDisplayName, bool bIsBool)
{
	auto IsUpper = [](TCHAR C) { return C >= TEXT('A') && C <= TEXT('Z'); };
	auto IsLower = [](TCHAR C) { return C >= TEXT('a') && C <= TEXT('z'); };
	auto IsDigit = [](TCHAR C) { return C >= TEXT('0') && C <= TEXT('9'); };
	int32 Start = 0;
	if (bIsBool && InDisplayName.Len() > 1 && InDisplayName[0] == TEXT('b') && IsUpper(InDisplayName[1]))
	{
		Start = 1;
	}
	FString Out;
	for (int32 Index = Start; Index < InDisplayName.Len(); ++Index)
	{
		TCHAR C = InDisplayName[Index];
		if (C == TEXT('_'))
		{
			if (!Out.IsEmpty() && !Out.EndsWith(TEXT(" ")))
			{
				Out.AppendChar(TEXT(' '));
			}
			continue;
		}
		if (!Out.IsEmpty() && !Out.EndsWith(TEXT(" ")))
		{
			const TCHAR Previous = InDisplayName[Index - 1];
			const bool bNextLower = Index + 1 < InDisplayName.Len() && IsLower(InDisplayName[Index + 1]);
			const bool bWordStart = (IsUpper(C) && (IsLower(Previous) || IsDigit(Previous) || (IsUpper(Previous) && bNextLower)))
				|| (IsDigit(C) && !IsDigit(Previous));
			if (bWordStart)
			{
				Out.AppendChar(TEXT(' '));
			}
		}
		if (Out.IsEmpty() && IsLower(C))
		{
			C = static_cast<TCHAR>(C - TEXT('a') + TEXT('A'));
		}
		Out.AppendChar(C);
	}
	return Out;
}
