#pragma once

#include "CoreMinimal.h"
#include "Containers/StringView.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// The text pieces every source record is built from: length-prefixed texts, one total order for
// lists of records, and SHA-256 digests as 64 lower-case hexadecimal digits.
namespace QuorvelAssetAdapters
{
	// Asks for the cache line holding Address, where the processor takes such hints.
	FORCEINLINE void Prefetch(const void* Address)
	{
#if defined(__SSE2__) || defined(_M_X64)
		_mm_prefetch(static_cast<const char*>(Address), _MM_HINT_T0);
#endif
	}

	// Units a new property entry reserves, so that appending its pieces seldom reallocates.
	inline constexpr int32 EntryReserve = 64;

	// Out.Append for the short pieces records are built of (heads, prefixes, digits): copied in
	// place, where a call into the string library and a general copy would cost more than the
	// units themselves.
	FORCEINLINE void AppendShort(FString& Out, const TCHAR* Units, int32 Count)
	{
		if (Count == 0)
		{
			return;
		}
		TArray<TCHAR>& Data = Out.GetCharArray();
		const int32 Len = Data.Num() > 0 ? Data.Num() - 1 : 0;
		Data.SetNumUninitialized(Len + Count + 1, false);
		TCHAR* const Dest = Data.GetData() + Len;
		if (Count > 8)
		{
			// A longer piece (a field's head) in one move.
			FMemory::Memcpy(Dest, Units, static_cast<SIZE_T>(Count) * sizeof(TCHAR));
		}
		else
		{
			for (int32 Index = 0; Index < Count; ++Index)
			{
				Dest[Index] = Units[Index];
			}
		}
		Dest[Count] = 0;
	}

	// The decimal count of UTF-16 code units, ":", then the text ("0:" for the empty text).
	FString LengthPrefixed(const FString& Text);
	void AppendLengthPrefixed(FString& Out, const FString& Text);
	void AppendLengthPrefixed(FString& Out, const TCHAR* Units, int32 Count);
	// AppendLengthPrefixed(Out, LengthPrefixed(text)) without the temporary text: a leaf value's
	// text is itself length-prefixed inside its entry.
	// The units must not lie in Out.
	void AppendDoublyLengthPrefixed(FString& Out, const TCHAR* Units, int32 Count);
	// The same for the decimal text of Value, written in place.
	void AppendDoublyLengthPrefixedNumber(FString& Out, int64 Value);
	// The same for the text Out holds from Start on, which a writer has just appended: the two
	// prefixes go in front of it, so the text is written once, straight into its record.
	void PrefixTailDoubly(FString& Out, int32 Start);
	// The same with one prefix: the tail becomes LP(tail).
	void PrefixTail(FString& Out, int32 Start);
	// The name as the engine prints it, length-prefixed.
	void AppendLengthPrefixedName(FString& Out, FName Name);
	// The decimal text of the number, length-prefixed.
	void AppendLengthPrefixedNumber(FString& Out, int32 Number);
	// Writes the decimal text of Value ("-" first when negative, as "%lld" writes it) so that it
	// ends just before End, and returns where it starts; 20 units before End hold any value. Records
	// and manifests are built in loops, where formatting through Printf would dominate.
	TCHAR* WriteDecimalBefore(TCHAR* End, int64 Value);

	// Ignoring ASCII letter case first; texts equal that way are ordered by their UTF-16 code units,
	// so records that differ only in case come out in one order whatever order they came in.
	bool CanonicalLess(const FString& A, const FString& B);
	// The same order on views of texts.
	bool CanonicalViewLess(FStringView A, FStringView B);
	// How many units two texts share from their start, exactly, compared two words, then a word, at
	// a time: sorted keys and paths walked in order share long starts.
	int32 SharedStart(FStringView A, FStringView B);
	// The indices of the views in the order ignoring case alone; views equal that way end up side by
	// side in no fixed order. Sorted records share long starts, which a comparison sort reads again
	// for every comparison: this multikey quicksort reads each unit of a shared start once per
	// partition, and takes a comparison sort for a range that splits too often. Views already in
	// that order are left in it after one pass. True when no two views are equal ignoring case.
	bool SortViewsIgnoringCase(TArrayView<const FStringView> Views, TArray<int32>& OutOrder);
	void SortCanonical(TArray<FString>& Records);
	// Sorted and concatenated with nothing between the records.
	FString JoinCanonical(TArray<FString>& Records);
	// AppendLengthPrefixed(Out, JoinCanonical(Records)) without the joined copy.
	void AppendLengthPrefixedJoin(FString& Out, TArray<FString>& Records);

	// Size must not be negative, and Data must be given when Size is above 0.
	FString Sha256BytesText(const void* Data, int64 Size);
	// The digest of the text's UTF-8 bytes, without a terminator.
	FString Sha256Text(const FString& Text);
	// Sha256Text(JoinCanonical(Records)), hashed record by record instead of joined first. Every
	// record must begin with a length prefix, so no surrogate pair spans two records.
	FString Sha256JoinedCanonical(TArray<FString>& Records);

	// The SHA-256 of UTF-16 text given piece by piece: the digest of the pieces' concatenation. No
	// piece may end between the two units of a surrogate pair.
	class FSha256TextStream
	{
	public:
		FSha256TextStream();
		~FSha256TextStream();
		FSha256TextStream(const FSha256TextStream&) = delete;
		FSha256TextStream& operator=(const FSha256TextStream&) = delete;

		void Append(const TCHAR* Units, int32 Count);
		void Append(FStringView Text) { Append(Text.GetData(), Text.Len()); }
		// The decimal count and ":" that go in front of a text of Count units.
		void AppendLengthPrefix(int32 Count);
		void AppendLengthPrefixed(const FString& Text);
		// The 64 lower-case hexadecimal digits; false when the digest library failed, and the
		// caller digests the joined text instead.
		[[nodiscard]] bool Finish(FString& OutDigest);

	private:
		void Flush();

		struct FContext;
		FContext* Context = nullptr;
		bool bHashed = false;
		TArray<UTF8CHAR> Bytes;
		int32 Used = 0;
	};
}
