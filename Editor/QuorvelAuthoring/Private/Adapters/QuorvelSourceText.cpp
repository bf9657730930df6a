#include "Adapters/QuorvelSourceText.h"

#include "QuorvelFiles.h"

#include "HAL/PlatformString.h"

#include <openssl/evp.h>

namespace
{
	// The count's digits and ":", written in place: records are built in loops.
	void AppendCountPrefix(FString& Out, int32 Count)
	{
		TCHAR Prefix[21];
		TCHAR* const Colon = Prefix + 20;
		*Colon = TEXT(':');
		const TCHAR* Start = QuorvelAssetAdapters::WriteDecimalBefore(Colon, Count);
		QuorvelAssetAdapters::AppendShort(Out, Start, static_cast<int32>(Colon + 1 - Start));
	}
}

FString QuorvelAssetAdapters::LengthPrefixed(const FString& Text)
{
	FString Out;
	AppendLengthPrefixed(Out, Text);
	return Out;
}

void QuorvelAssetAdapters::AppendLengthPrefixed(FString& Out, const FString& Text)
{
	AppendLengthPrefixed(Out, *Text, Text.Len());
}

void QuorvelAssetAdapters::AppendLengthPrefixed(FString& Out, const TCHAR* Units, int32 Count)
{
	AppendCountPrefix(Out, Count);
	Out.Append(Units, Count);
}

namespace
{
	// "<count + inner prefix>:<count>:" ending at End; returns where it starts. 42 units hold it.
	TCHAR* WriteDoublePrefixBefore(TCHAR* End, int32 Count)
	{
		if (Count <= 7)
		{
			// Both counts are single digits: most leaf texts are this short.
			End -= 4;
			End[0] = static_cast<TCHAR>(TEXT('0') + Count + 2);
			End[1] = TEXT(':');
			End[2] = static_cast<TCHAR>(TEXT('0') + Count);
			End[3] = TEXT(':');
			return End;
		}
		*--End = TEXT(':');
		TCHAR* Inner = QuorvelAssetAdapters::WriteDecimalBefore(End, Count);
		const int32 InnerPrefix = static_cast<int32>(End + 1 - Inner);
		*--Inner = TEXT(':');
		return QuorvelAssetAdapters::WriteDecimalBefore(Inner, Count + InnerPrefix);
	}
}

namespace
{
	// The units of the decimal text of Value.
	int32 DecimalUnits(int64 Value)
	{
		uint64 Magnitude = Value < 0 ? 0ull - static_cast<uint64>(Value) : static_cast<uint64>(Value);
		int32 Units = Value < 0 ? 2 : 1;
		for (; Magnitude >= 10; Magnitude /= 10)
		{
			++Units;
		}
		return Units;
	}

	// The units of "<count + inner prefix>:<count>:".
	int32 DoublePrefixUnits(int32 Count)
	{
		const int32 Inner = DecimalUnits(Count) + 1;
		return Inner + DecimalUnits(Count + Inner) + 1;
	}

	// Room for Units more units at the end of Out, terminated; returns where they go.
	TCHAR* AppendRoom(FString& Out, int32 Units)
	{
		TArray<TCHAR>& Data = Out.GetCharArray();
		const int32 Len = Data.Num() > 0 ? Data.Num() - 1 : 0;
		Data.SetNumUninitialized(Len + Units + 1, false);
		TCHAR* const Dest = Data.GetData() + Len;
		Dest[Units] = 0;
		return Dest;
	}
}

void QuorvelAssetAdapters::AppendDoublyLengthPrefixed(FString& Out, const TCHAR* Units, int32 Count)
{
	// The prefixes are written straight into the entry's new room and the text is copied from
	// where it lies: nothing just written to a scratch buffer is read back (the processor stalls
	// on wide reads of narrow writes).
	const int32 Prefix = DoublePrefixUnits(Count);
	TCHAR* const Dest = AppendRoom(Out, Prefix + Count);
	WriteDoublePrefixBefore(Dest + Prefix, Count);
	if (Count > 32)
	{
		FMemory::Memcpy(Dest + Prefix, Units, static_cast<SIZE_T>(Count) * sizeof(TCHAR));
		return;
	}
	for (int32 Index = 0; Index < Count; ++Index)
	{
		Dest[Prefix + Index] = Units[Index];
	}
}

void QuorvelAssetAdapters::AppendDoublyLengthPrefixedNumber(FString& Out, int64 Value)
{
	const int32 Count = DecimalUnits(Value);
	const int32 Prefix = DoublePrefixUnits(Count);
	TCHAR* const Dest = AppendRoom(Out, Prefix + Count);
	WriteDoublePrefixBefore(Dest + Prefix, Count);
	WriteDecimalBefore(Dest + Prefix + Count, Value);
}

namespace
{
	// Puts the prefix in front of the text Out holds from Start on.
	void InsertBeforeTail(FString& Out, int32 Start, const TCHAR* Prefix, int32 PrefixUnits)
	{
		if (Start == Out.Len())
		{
			QuorvelAssetAdapters::AppendShort(Out, Prefix, PrefixUnits);
			return;
		}
		// The tail is most often a short leaf text: move it and its terminator up in place, last
		// unit first, rather than through a general insertion; a longer one, such as a path, in
		// one move.
		TArray<TCHAR>& Units = Out.GetCharArray();
		const int32 OldNum = Units.Num();
		Units.AddUninitialized(PrefixUnits);
		TCHAR* const Data = Units.GetData();
		if (OldNum - Start > 8)
		{
			FMemory::Memmove(Data + Start + PrefixUnits, Data + Start, static_cast<SIZE_T>(OldNum - Start) * sizeof(TCHAR));
		}
		else
		{
			for (int32 Index = OldNum - 1; Index >= Start; --Index)
			{
				Data[Index + PrefixUnits] = Data[Index];
			}
		}
		for (int32 Index = 0; Index < PrefixUnits; ++Index)
		{
			Data[Start + Index] = Prefix[Index];
		}
	}
}

void QuorvelAssetAdapters::PrefixTailDoubly(FString& Out, int32 Start)
{
	checkf(Start >= 0 && Start <= Out.Len(), TEXT("PrefixTailDoubly may only be called with a start inside the text"));
	TCHAR Prefix[42];
	TCHAR* const End = Prefix + UE_ARRAY_COUNT(Prefix);
	const TCHAR* First = WriteDoublePrefixBefore(End, Out.Len() - Start);
	InsertBeforeTail(Out, Start, First, static_cast<int32>(End - First));
}

void QuorvelAssetAdapters::PrefixTail(FString& Out, int32 Start)
{
	checkf(Start >= 0 && Start <= Out.Len(), TEXT("PrefixTail may only be called with a start inside the text"));
	TCHAR Prefix[21];
	TCHAR* const Colon = Prefix + 20;
	*Colon = TEXT(':');
	const TCHAR* First = WriteDecimalBefore(Colon, Out.Len() - Start);
	InsertBeforeTail(Out, Start, First, static_cast<int32>(Colon + 1 - First));
}

void QuorvelAssetAdapters::AppendLengthPrefixedNumber(FString& Out, int32 Number)
{
	TCHAR Digits[20];
	TCHAR* const End = Digits + UE_ARRAY_COUNT(Digits);
	const TCHAR* Start = WriteDecimalBefore(End, Number);
	AppendLengthPrefixed(Out, Start, static_cast<int32>(End - Start));
}

TCHAR* QuorvelAssetAdapters::WriteDecimalBefore(TCHAR* End, int64 Value)
{
	uint64 Magnitude = Value < 0 ? 0ull - static_cast<uint64>(Value) : static_cast<uint64>(Value);
	do
	{
		*--End = static_cast<TCHAR>(TEXT('0') + Magnitude % 10);
		Magnitude /= 10;
	} while (Magnitude != 0);
	if (Value < 0)
	{
		*--End = TEXT('-');
	}
	return End;
}

void QuorvelAssetAdapters::AppendLengthPrefixedName(FString& Out, FName Name)
{
	thread_local FString Scratch;
	Scratch.Reset();
	Name.AppendString(Scratch);
	AppendLengthPrefixed(Out, *Scratch, Scratch.Len());
}

namespace
{
	// The units B shares with A from Depth on, at most Limit.
	int32 SharedUnits(FStringView A, FStringView B, int32 Depth, int32 Limit)
	{
		return QuorvelAssetAdapters::SharedStart(A.Mid(Depth, Limit), B.Mid(Depth, Limit));
	}
}

int32 QuorvelAssetAdapters::SharedStart(FStringView A, FStringView B)
{
	const int32 Limit = FMath::Min(A.Len(), B.Len());
	const TCHAR* const DataA = A.GetData();
	const TCHAR* const DataB = B.GetData();
	constexpr int32 UnitsPerWord = sizeof(uint64) / sizeof(TCHAR);
	int32 Shared = 0;
	for (; Shared + 2 * UnitsPerWord <= Limit; Shared += 2 * UnitsPerWord)
	{
		uint64 WordsA[2];
		uint64 WordsB[2];
		FMemory::Memcpy(WordsA, DataA + Shared, sizeof(WordsA));
		FMemory::Memcpy(WordsB, DataB + Shared, sizeof(WordsB));
		if (((WordsA[0] ^ WordsB[0]) | (WordsA[1] ^ WordsB[1])) != 0)
		{
			break;
		}
	}
	for (; Shared + UnitsPerWord <= Limit; Shared += UnitsPerWord)
	{
		uint64 WordA;
		uint64 WordB;
		FMemory::Memcpy(&WordA, DataA + Shared, sizeof(uint64));
		FMemory::Memcpy(&WordB, DataB + Shared, sizeof(uint64));
		if (WordA != WordB)
		{
			break;
		}
	}
	while (Shared < Limit && DataA[Shared] == DataB[Shared])
	{
		++Shared;
	}
	return Shared;
}

bool QuorvelAssetAdapters::CanonicalLess(const FString& A, const FString& B)
{
	return CanonicalViewLess(FStringView(*A, A.Len()), FStringView(*B, B.Len()));
}

bool QuorvelAssetAdapters::CanonicalViewLess(FStringView A, FStringView B)
{
	// Skip the identical units; from the first unit that differs on, the order ignoring case
	// decides, and texts equal that way are ordered by that first differing unit.
	const TCHAR* const DataA = A.GetData();
	const TCHAR* const DataB = B.GetData();
	const int32 LenA = A.Len();
	const int32 LenB = B.Len();
	const int32 MinLen = FMath::Min(LenA, LenB);
	const int32 First = SharedUnits(A, B, 0, MinLen);
	if (First == MinLen)
	{
		return LenA < LenB;
	}
	const int32 Rest = MinLen - First;
	if (const int32 Difference = FStringView(DataA + First, Rest).Compare(FStringView(DataB + First, Rest), ESearchCase::IgnoreCase))
	{
		return Difference < 0;
	}
	return LenA != LenB ? LenA < LenB : DataA[First] < DataB[First];
}

void QuorvelAssetAdapters::SortCanonical(TArray<FString>& Records)
{
	Records.Sort([](const FString& A, const FString& B) { return CanonicalLess(A, B); });
}

FString QuorvelAssetAdapters::JoinCanonical(TArray<FString>& Records)
{
	SortCanonical(Records);
	int32 Length = 0;
	for (const FString& Record : Records)
	{
		Length += Record.Len();
	}
	FString Out;
	Out.Reserve(Length);
	for (const FString& Record : Records)
	{
		Out += Record;
	}
	return Out;
}

void QuorvelAssetAdapters::AppendLengthPrefixedJoin(FString& Out, TArray<FString>& Records)
{
	SortCanonical(Records);
	int32 Length = 0;
	for (const FString& Record : Records)
	{
		Length += Record.Len();
	}
	AppendCountPrefix(Out, Length);
	for (const FString& Record : Records)
	{
		Out += Record;
	}
}

namespace
{
	// A unit as the order ignoring case compares it (ASCII letters lower-cased, any other unit as
	// it is), or -1 past the end, which sorts first.
	int32 FoldedAt(FStringView View, int32 Depth)
	{
		if (Depth >= View.Len())
		{
			return -1;
		}
		const int32 Unit = View[Depth];
		return Unit >= TEXT('A') && Unit <= TEXT('Z') ? Unit + (TEXT('a') - TEXT('A')) : Unit;
	}

	// Below, at or above zero as A comes before, ties with or comes after B ignoring case.
	int32 FoldedCompare(FStringView A, FStringView B)
	{
		const int32 MinLen = FMath::Min(A.Len(), B.Len());
		const int32 First = SharedUnits(A, B, 0, MinLen);
		if (const int32 Difference = A.Mid(First, MinLen - First).Compare(B.Mid(First, MinLen - First), ESearchCase::IgnoreCase))
		{
			return Difference;
		}
		return A.Len() - B.Len();
	}

	// Whether A comes before B ignoring case, both known equal before Depth.
	bool FoldedLessFrom(FStringView A, FStringView B, int32 Depth)
	{
		for (;; ++Depth)
		{
			const int32 UnitA = FoldedAt(A, Depth);
			const int32 UnitB = FoldedAt(B, Depth);
			if (UnitA != UnitB)
			{
				return UnitA < UnitB;
			}
			if (UnitA < 0)
			{
				return false;
			}
		}
	}
}

bool QuorvelAssetAdapters::SortViewsIgnoringCase(TArrayView<const FStringView> Views, TArray<int32>& OutOrder)
{
	OutOrder.SetNumUninitialized(Views.Num());
	for (int32 Index = 0; Index < Views.Num(); ++Index)
	{
		OutOrder[Index] = Index;
	}
	// Views that come in order already (records made in the order of their numbered names) are
	// only read once, in the order they lie in memory.
	bool bDistinct = true;
	int32 Ascending = 1;
	for (; Ascending < Views.Num(); ++Ascending)
	{
		const int32 Order = FoldedCompare(Views[Ascending - 1], Views[Ascending]);
		if (Order > 0)
		{
			break;
		}
		bDistinct = bDistinct && Order != 0;
	}
	if (Ascending >= Views.Num())
	{
		return bDistinct;
	}
	bDistinct = true;
	// A range of OutOrder whose views agree before Depth; Splits counts the partitions it went
	// through at that depth, which bounds the work on inputs that defeat the pivots.
	struct FRange
	{
		int32 Low;
		int32 High;
		int32 Depth;
		int32 Splits;
	};
	int32 Log = 0;
	for (int32 Count = Views.Num(); Count > 1; Count >>= 1)
	{
		++Log;
	}
	const int32 SplitLimit = 2 * Log + 4;
	TArray<FRange> Pending;
	Pending.Add(FRange{0, Views.Num(), 0, 0});
	while (Pending.Num() > 0)
	{
		FRange Range = Pending.Pop(false);
		while (Range.High - Range.Low > 1)
		{
			const int32 Depth = Range.Depth;
			auto Less = [&Views, Depth](int32 A, int32 B) { return FoldedLessFrom(Views[A], Views[B], Depth); };
			if (Range.High - Range.Low <= 8 || Range.Splits > SplitLimit)
			{
				TArrayView<int32>(OutOrder.GetData() + Range.Low, Range.High - Range.Low).Sort(Less);
				for (int32 Index = Range.Low + 1; Index < Range.High && bDistinct; ++Index)
				{
					bDistinct = Less(OutOrder[Index - 1], OutOrder[Index]);
				}
				break;
			}
			// Units every view of the range has alike from Depth on are passed over in one go.
			const FStringView Lead = Views[OutOrder[Range.Low]];
			int32 Shared = Lead.Len() - Depth;
			for (int32 Index = Range.Low + 1; Index < Range.High && Shared > 0; ++Index)
			{
				Shared = SharedUnits(Lead, Views[OutOrder[Index]], Depth, Shared);
			}
			if (Shared > 0)
			{
				Range.Depth += Shared;
				Range.Splits = 0;
				continue;
			}
			const int32 First = FoldedAt(Views[OutOrder[Range.Low]], Depth);
			const int32 Middle = FoldedAt(Views[OutOrder[Range.Low + (Range.High - Range.Low) / 2]], Depth);
			const int32 Last = FoldedAt(Views[OutOrder[Range.High - 1]], Depth);
			const int32 Pivot = FMath::Max(FMath::Min(First, Middle), FMath::Min(FMath::Max(First, Middle), Last));
			int32 Below = Range.Low;
			int32 Next = Range.Low;
			int32 Above = Range.High;
			while (Next < Above)
			{
				const int32 Unit = FoldedAt(Views[OutOrder[Next]], Depth);
				if (Unit < Pivot)
				{
					Swap(OutOrder[Below++], OutOrder[Next++]);
				}
				else if (Unit > Pivot)
				{
					Swap(OutOrder[Next], OutOrder[--Above]);
				}
				else
				{
					++Next;
				}
			}
			if (Below - Range.Low > 1)
			{
				Pending.Add(FRange{Range.Low, Below, Depth, Range.Splits + 1});
			}
			if (Range.High - Above > 1)
			{
				Pending.Add(FRange{Above, Range.High, Depth, Range.Splits + 1});
			}
			if (Pivot < 0)
			{
				// The views of the middle part all end here: equal ignoring case.
				bDistinct = bDistinct && Above - Below < 2;
				break;
			}
			Range = FRange{Below, Above, Depth + 1, 0};
		}
	}
	return bDistinct;
}

FString QuorvelAssetAdapters::Sha256BytesText(const void* Data, int64 Size)
{
	checkf(Size >= 0 && (Size == 0 || Data != nullptr), TEXT("Sha256BytesText may only be called with a byte range that exists"));
	// The algorithm is looked up once and each thread keeps one context: a capture digests many
	// small pieces (a texture's mips), and a one-shot digest would look the algorithm up and make a
	// context for each.
	static EVP_MD* const Algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
	struct FContext
	{
		EVP_MD_CTX* Digest = EVP_MD_CTX_new();
		~FContext() { EVP_MD_CTX_free(Digest); }
	};
	thread_local FContext Context;
	unsigned char Digest[EVP_MAX_MD_SIZE];
	unsigned int DigestLength = 0;
	static const uint8 Empty = 0;
	if (Algorithm != nullptr && Context.Digest != nullptr && EVP_DigestInit_ex(Context.Digest, Algorithm, nullptr) == 1
		&& EVP_DigestUpdate(Context.Digest, Size > 0 ? Data : &Empty, static_cast<size_t>(Size)) == 1
		&& EVP_DigestFinal_ex(Context.Digest, Digest, &DigestLength) == 1 && DigestLength == 32)
	{
		return BytesToHexLower(Digest, static_cast<int32>(DigestLength));
	}
	return QuorvelFiles::Sha256Bytes(static_cast<const uint8*>(Data), Size);
}

FString QuorvelAssetAdapters::Sha256JoinedCanonical(TArray<FString>& Records)
{
	SortCanonical(Records);
	FSha256TextStream Stream;
	for (const FString& Record : Records)
	{
		Stream.Append(*Record, Record.Len());
	}
	FString Digest;
	if (Stream.Finish(Digest))
	{
		return Digest;
	}
	FString Joined;
	for (const FString& Record : Records)
	{
		Joined += Record;
	}
	return Sha256Text(Joined);
}

FString QuorvelAssetAdapters::Sha256Text(const FString& Text)
{
	// A long text is converted and digested a chunk at a time rather than converted whole.
	constexpr int32 StreamedUnits = 65536;
	if (Text.Len() > StreamedUnits)
	{
		FSha256TextStream Stream;
		Stream.Append(*Text, Text.Len());
		FString Digest;
		if (Stream.Finish(Digest))
		{
			return Digest;
		}
	}
	const FTCHARToUTF8 Utf8(*Text, Text.Len());
	return Sha256BytesText(Utf8.Get(), Utf8.Length());
}

struct QuorvelAssetAdapters::FSha256TextStream::FContext
{
	EVP_MD_CTX* Digest = nullptr;
};

namespace
{
	// UTF-8 bytes gathered before each digest update.
	constexpr int32 StreamChunkBytes = 16384;

}

QuorvelAssetAdapters::FSha256TextStream::FSha256TextStream()
	: Context(new FContext())
{
	Context->Digest = EVP_MD_CTX_new();
	bHashed = Context->Digest != nullptr && EVP_DigestInit_ex(Context->Digest, EVP_sha256(), nullptr) == 1;
	Bytes.SetNumUninitialized(StreamChunkBytes, false);
}

QuorvelAssetAdapters::FSha256TextStream::~FSha256TextStream()
{
	EVP_MD_CTX_free(Context->Digest);
	delete Context;
}

void QuorvelAssetAdapters::FSha256TextStream::Append(const TCHAR* Units, int32 Count)
{
	// Three bytes a unit at most; a piece longer than a chunk is converted in chunk-sized runs,
	// none ending inside a surrogate pair.
	constexpr int32 MaxUnitsPerRun = StreamChunkBytes / 3;
	while (Count > 0 && bHashed)
	{
		int32 Run = FMath::Min(Count, MaxUnitsPerRun);
		if (Run < Count && Run > 1 && Units[Run - 1] >= 0xD800 && Units[Run - 1] <= 0xDBFF)
		{
			--Run;
		}
		if (Used + Run * 3 > Bytes.Num())
		{
			Flush();
		}
		// Room for three bytes a unit: the engine's converter writes without measuring first.
		UTF8CHAR* const End = FPlatformString::Convert(Bytes.GetData() + Used, Run * 3, Units, Run);
		if (End == nullptr)
		{
			bHashed = false;
			return;
		}
		Used = static_cast<int32>(End - Bytes.GetData());
		Units += Run;
		Count -= Run;
	}
}

void QuorvelAssetAdapters::FSha256TextStream::AppendLengthPrefixed(const FString& Text)
{
	AppendLengthPrefix(Text.Len());
	Append(*Text, Text.Len());
}

void QuorvelAssetAdapters::FSha256TextStream::AppendLengthPrefix(int32 Count)
{
	TCHAR Prefix[21];
	TCHAR* const Colon = Prefix + 20;
	*Colon = TEXT(':');
	const TCHAR* Start = WriteDecimalBefore(Colon, Count);
	const int32 PrefixUnits = static_cast<int32>(Colon + 1 - Start);
	// The digits and ":" are ASCII: their bytes go straight into the chunk.
	if (Used + PrefixUnits > Bytes.Num())
	{
		Flush();
	}
	UTF8CHAR* const Dest = Bytes.GetData() + Used;
	for (int32 Index = 0; Index < PrefixUnits; ++Index)
	{
		Dest[Index] = static_cast<UTF8CHAR>(Start[Index]);
	}
	Used += PrefixUnits;
}

void QuorvelAssetAdapters::FSha256TextStream::Flush()
{
	if (bHashed && Used > 0)
	{
		bHashed = EVP_DigestUpdate(Context->Digest, Bytes.GetData(), static_cast<size_t>(Used)) == 1;
	}
	Used = 0;
}

bool QuorvelAssetAdapters::FSha256TextStream::Finish(FString& OutDigest)
{
	Flush();
	unsigned char Digest[EVP_MAX_MD_SIZE];
	unsigned int DigestLength = 0;
	bHashed = bHashed && EVP_DigestFinal_ex(Context->Digest, Digest, &DigestLength) == 1 && DigestLength == 32;
	if (!bHashed)
	{
		return false;
	}
	OutDigest = BytesToHexLower(Digest, static_cast<int32>(DigestLength));
	return true;
}
