#include "UObject/NameTypes.h"

#include "Misc/DecimalDigits.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace
{
	// A plain name's stored spelling: its units sit in the table's character blocks, which never
	// move or go away, after a unit holding their count. The table keeps one pointer per name, so
	// that a name's entry is half as much to read as a pointer and a length; the length is read
	// beside the units.
	struct FNameEntry
	{
		const TCHAR* Data = nullptr;
		int32 Len = 0;
	};

	// Entries live in fixed chunks, so a published entry never moves and readers need no lock.
	// Names are found through an open-addressed table of (units, hash, index) probed in a row: a
	// look-up hashes and compares the given units where they are and allocates nothing; only a new
	// name copies its units into the character blocks.
	class FNameTable
	{
	public:
		static constexpr int32 ChunkBits = 12;
		static constexpr int32 ChunkSize = 1 << ChunkBits;
		static constexpr int32 MaxChunks = 4096;

		FNameTable()
		{
			for (std::atomic<const TCHAR**>& Chunk : Chunks)
			{
				Chunk.store(nullptr, std::memory_order_relaxed);
			}
			Slots.resize(InitialSlots);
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

		FNameEntry GetEntry(uint32 Index) const
		{
			checkf(Index < static_cast<uint32>(NumEntries.load(std::memory_order_acquire)), TEXT("Invalid name index %u"), Index);
			const TCHAR* const* Chunk = Chunks[Index >> ChunkBits].load(std::memory_order_acquire);
			const TCHAR* Data = Chunk[Index & (ChunkSize - 1)];
			return FNameEntry{Data, static_cast<int32>(Data[-1])};
		}

		int32 Num() const { return NumEntries.load(std::memory_order_acquire); }

		// Index of the plain name, or INDEX_NONE when unknown and FindType is FNAME_Find.
		int64 FindOrAdd(const TCHAR* Name, int32 Len, EFindName FindType)
		{
			const uint32 Hash = UE::Core::Private::HashIgnoreCase(Name, Len);
			{
				std::shared_lock<std::shared_mutex> ReadLock(Mutex);
				if (const FSlot* Found = FindSlot(Name, Len, Hash))
				{
					if (FindType != FNAME_Replace_Not_Safe_For_Threading)
					{
						return Found->Index;
					}
				}
				else if (FindType == FNAME_Find)
				{
					return INDEX_NONE;
				}
			}
			std::unique_lock<std::shared_mutex> WriteLock(Mutex);
			if (const FSlot* Found = FindSlot(Name, Len, Hash))
			{
				if (FindType == FNAME_Replace_Not_Safe_For_Threading)
				{
					// Units equal ignoring ASCII case are as many: the new spelling fits in place.
					FMemory::Memcpy(const_cast<TCHAR*>(Found->Data), Name, static_cast<SIZE_T>(Len) * sizeof(TCHAR));
				}
				return Found->Index;
			}
			return AddLocked(Name, Len, Hash);
		}

	private:
		struct FSlot
		{
			// Null in an empty slot; the entry's units, preceded by their count.
			const TCHAR* Data = nullptr;
			uint32 Hash = 0;
			uint32 Index = 0;
		};

		static constexpr size_t InitialSlots = 1024;
		static constexpr int32 CharBlockUnits = 64 * 1024;

		const FSlot* FindSlot(const TCHAR* Name, int32 Len, uint32 Hash) const
		{
			const size_t Mask = Slots.size() - 1;
			for (size_t Probe = Hash & Mask;; Probe = (Probe + 1) & Mask)
			{
				const FSlot& Slot = Slots[Probe];
				if (!Slot.Data)
				{
					return nullptr;
				}
				if (Slot.Hash == Hash && static_cast<int32>(Slot.Data[-1]) == Len
					&& UE::Core::Private::CompareIgnoreCase(Slot.Data, Len, Name, Len) == 0)
				{
					return &Slot;
				}
			}
		}

		uint32 Add(const TCHAR* Name, int32 Len)
		{
			std::unique_lock<std::shared_mutex> WriteLock(Mutex);
			return AddLocked(Name, Len, UE::Core::Private::HashIgnoreCase(Name, Len));
		}

		uint32 AddLocked(const TCHAR* Name, int32 Len, uint32 Hash)
		{
			const int32 Index = NumEntries.load(std::memory_order_relaxed);
			const int32 ChunkIndex = Index >> ChunkBits;
			checkf(ChunkIndex < MaxChunks, TEXT("The name table is full (%d names)"), Index);
			const TCHAR** Chunk = Chunks[ChunkIndex].load(std::memory_order_relaxed);
			if (!Chunk)
			{
				Chunk = new const TCHAR*[ChunkSize];
				Chunks[ChunkIndex].store(Chunk, std::memory_order_release);
			}
			const TCHAR* Data = StoreUnits(Name, Len);
			Chunk[Index & (ChunkSize - 1)] = Data;
			// At most half the slots in use keeps probe runs short.
			if (static_cast<size_t>(Index + 1) * 2 > Slots.size())
			{
				Grow();
			}
			PlaceSlot(FSlot{Data, Hash, static_cast<uint32>(Index)});
			NumEntries.store(Index + 1, std::memory_order_release);
			return static_cast<uint32>(Index);
		}

		// Copies the units, after a unit holding their count (plain names are shorter than
		// NAME_SIZE), into the current character block; a zero follows them.
		const TCHAR* StoreUnits(const TCHAR* Name, int32 Len)
		{
			const int32 Needed = Len + 2;
			if (!CharBlock || CharBlockUsed + Needed > CharBlockUnits)
			{
				CharBlock = new TCHAR[CharBlockUnits];
				CharBlockUsed = 0;
			}
			TCHAR* Stored = CharBlock + CharBlockUsed;
			Stored[0] = static_cast<TCHAR>(Len);
			FMemory::Memcpy(Stored + 1, Name, static_cast<SIZE_T>(Len) * sizeof(TCHAR));
			Stored[Len + 1] = 0;
			CharBlockUsed += Needed;
			return Stored + 1;
		}

		void PlaceSlot(const FSlot& New)
		{
			const size_t Mask = Slots.size() - 1;
			size_t Probe = New.Hash & Mask;
			while (Slots[Probe].Data)
			{
				Probe = (Probe + 1) & Mask;
			}
			Slots[Probe] = New;
		}

		void Grow()
		{
			std::vector<FSlot> Old(Slots.size() * 2);
			Old.swap(Slots);
			for (const FSlot& Slot : Old)
			{
				if (Slot.Data)
				{
					PlaceSlot(Slot);
				}
			}
		}

		std::atomic<const TCHAR**> Chunks[MaxChunks];
		std::atomic<int32> NumEntries{0};
		std::shared_mutex Mutex;
		std::vector<FSlot> Slots;
		TCHAR* CharBlock = nullptr;
		int32 CharBlockUsed = 0;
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
	// Bytes are Latin-1 units, as FString reads them; a short text is widened on the stack.
	constexpr int32 StackUnits = 256;
	const int32 Len = Name ? FCStringAnsi::Strlen(Name) : 0;
	if (Len > StackUnits)
	{
		const FString Wide(Name);
		Init(*Wide, Wide.Len(), FindType, true, NAME_NO_NUMBER_INTERNAL);
		return;
	}
	TCHAR Wide[StackUnits];
	for (int32 Unit = 0; Unit < Len; ++Unit)
	{
		Wide[Unit] = static_cast<TCHAR>(static_cast<uint8>(Name[Unit]));
	}
	Init(Wide, Len, FindType, true, NAME_NO_NUMBER_INTERNAL);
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
	const FNameEntry Entry = GetNameTable().GetEntry(Index.Value);
	return FString(Entry.Len, Entry.Data);
}

void FName::AppendString(FString& Out) const
{
	const FNameEntry Entry = GetNameTable().GetEntry(Index.Value);
	if (Number == NAME_NO_NUMBER_INTERNAL)
	{
		Out.Append(Entry.Data, Entry.Len);
		return;
	}
	// As "_%d" would write it, without a text of its own. A number given directly may be negative.
	TCHAR Suffix[12];
	TCHAR* const End = Suffix + UE_ARRAY_COUNT(Suffix);
	TCHAR* const Start = WriteDecimalDigitsBefore(End, NAME_INTERNAL_TO_EXTERNAL(Number)) - 1;
	*Start = TEXT('_');
	const int32 SuffixLen = static_cast<int32>(End - Start);
	Out.Append(Entry.Data, Entry.Len);
	Out.Append(Start, SuffixLen);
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
	const FNameEntry Plain = GetNameTable().GetEntry(Index.Value);
	if (Index.Value == NAME_None && PlainLen == 0)
	{
		return true;
	}
	return UE::Core::Private::CompareIgnoreCase(Plain.Data, Plain.Len, Other, PlainLen) == 0;
}

int32 FName::Compare(const FName& Other) const
{
	if (Index != Other.Index)
	{
		const FNameEntry A = GetNameTable().GetEntry(Index.Value);
		const FNameEntry B = GetNameTable().GetEntry(Other.Index.Value);
		if (const int32 Diff = UE::Core::Private::CompareIgnoreCase(A.Data, A.Len, B.Data, B.Len))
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
