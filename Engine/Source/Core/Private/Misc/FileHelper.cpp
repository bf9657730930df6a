/*
 * Loads and saves whole files, either as bytes or as text. Each text loader builds on the one
 * below it, down to LoadFileToArray, and BufferToString picks the decoding from the leading bytes.
 * Saving encodes the string into bytes first and ends in WriteBytes, which puts any byte order
 * mark in front.
 */
#include "Misc/FileHelper.h"

#include "Containers/StringConv.h"
#include "Serialization/Archive.h"
#include "Templates/UniquePtr.h"

namespace
{
	// The prefix is written separately so that the caller need not copy its data behind a mark.
	// The casts are needed because Serialize takes a writable pointer, being the same call that
	// fills a buffer when reading.
	bool WriteBytes(IFileManager* FileManager, const TCHAR* Filename, uint32 WriteFlags, const uint8* Prefix, int32 PrefixSize,
		const uint8* Data, int64 Size)
	{
		TUniquePtr<FArchive> Writer(FileManager->CreateFileWriter(Filename, WriteFlags));
		if (!Writer)
		{
			return false;
		}
		if (PrefixSize > 0)
		{
			Writer->Serialize(const_cast<uint8*>(Prefix), PrefixSize);
		}
		if (Size > 0)
		{
			Writer->Serialize(const_cast<uint8*>(Data), Size);
		}
		// Closing decides the result, so it must come after all the data has been handed over.
		return Writer->Close();
	}

	bool IsPureAscii(const FString& String)
	{
		for (const TCHAR Unit : String)
		{
			if (Unit > 0x7F)
			{
				return false;
			}
		}
		return true;
	}
}

bool FFileHelper::LoadFileToArray(TArray<uint8>& OutBytes, const TCHAR* Filename, uint32 Flags)
{
	OutBytes.Reset();
	TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(Filename, Flags));
	if (!Reader)
	{
		return false;
	}
	const int64 Size = Reader->TotalSize();
	// The array is indexed by int32, so a larger file is refused before the size is narrowed.
	if (Size < 0 || Size > MAX_int32)
	{
		return false;
	}
	OutBytes.SetNumUninitialized(static_cast<int32>(Size));
	Reader->Serialize(OutBytes.GetData(), Size);
	if (!Reader->Close())
	{
		// The array was sized without being initialised, so after a failed read its contents must
		// not reach the caller.
		OutBytes.Reset();
		return false;
	}
	return true;
}

void FFileHelper::BufferToString(FString& OutString, const uint8* Buffer, int32 Size)
{
	OutString.Reset();
	// UTF-16 needs an even size; with an odd one the bytes go on to the UTF-8 path. Here the low
	// byte comes first, so 41 00 becomes 0x0041.
	if (Size >= 2 && !(Size & 1) && Buffer[0] == 0xFF && Buffer[1] == 0xFE)
	{
		const int32 Units = (Size - 2) / 2;
		TArray<TCHAR> Text;
		Text.Reserve(Units + 1);
		for (int32 Index = 0; Index < Units; ++Index)
		{
			Text.Add(static_cast<TCHAR>(Buffer[2 + Index * 2] | (Buffer[3 + Index * 2] << 8)));
		}
		OutString = FString(Units, Text.GetData());
		return;
	}
	// The same with the high byte first: 00 41 becomes 0x0041.
	if (Size >= 2 && !(Size & 1) && Buffer[0] == 0xFE && Buffer[1] == 0xFF)
	{
		const int32 Units = (Size - 2) / 2;
		TArray<TCHAR> Text;
		Text.Reserve(Units + 1);
		for (int32 Index = 0; Index < Units; ++Index)
		{
			Text.Add(static_cast<TCHAR>((Buffer[2 + Index * 2] << 8) | Buffer[3 + Index * 2]));
		}
		OutString = FString(Units, Text.GetData());
		return;
	}
	// The mark is skipped so that it does not become a character. Text without any mark is decoded
	// as UTF-8 too.
	if (Size >= 3 && Buffer[0] == 0xEF && Buffer[1] == 0xBB && Buffer[2] == 0xBF)
	{
		Buffer += 3;
		Size -= 3;
	}
	// Decoded straight into the string's own storage: one allocation and one pass over the bytes
	// after counting, instead of a converted copy that is copied again.
	const UTF8CHAR* Source = reinterpret_cast<const UTF8CHAR*>(Buffer);
	const int32 Units = UE::Core::Private::Utf8ToUtf16Length(Source, Size);
	if (Units == 0)
	{
		return;
	}
	TArray<TCHAR>& Chars = OutString.GetCharArray();
	// The string's array includes its terminator, hence one extra unit, which is filled in last.
	Chars.SetNumUninitialized(Units + 1);
	UE::Core::Private::Utf8ToUtf16(Source, Size, Chars.GetData());
	Chars[Units] = 0;
}

bool FFileHelper::LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions VerifyFlags, uint32 ReadFlags)
{
	(void)VerifyFlags;
	TArray<uint8> Bytes;
	// Result is still untouched at this point, so a failed load keeps its old text.
	if (!LoadFileToArray(Bytes, Filename, ReadFlags))
	{
		return false;
	}
	BufferToString(Result, Bytes.GetData(), Bytes.Num());
	return true;
}

bool FFileHelper::LoadFileToStringArray(TArray<FString>& Result, const TCHAR* Filename)
{
	Result.Reset();
	FString Text;
	if (!LoadFileToString(Text, Filename))
	{
		return false;
	}
	// Empty parts are kept so that blank lines hold their place: "a\r\n\r\nb\n" splits into four
	// parts and ends up as a, an empty line and b.
	Text.ParseIntoArray(Result, TEXT("\n"), false);
	for (FString& Line : Result)
	{
		if (Line.EndsWith(TEXT("\r")))
		{
			Line.LeftChopInline(1, false);
		}
	}
	// A final newline ends the last line instead of starting another. One entry at most is
	// removed, so blank lines before it survive.
	if (Result.Num() > 0 && Result.Last().IsEmpty() && Text.EndsWith(TEXT("\n")))
	{
		Result.Pop();
	}
	return true;
}

bool FFileHelper::SaveArrayToFile(TArrayView<const uint8> Array, const TCHAR* Filename, IFileManager* FileManager, uint32 WriteFlags)
{
	return WriteBytes(FileManager, Filename, WriteFlags, nullptr, 0, Array.GetData(), Array.Num());
}

bool FFileHelper::SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions,
	IFileManager* FileManager, uint32 WriteFlags)
{
	if (EncodingOptions == EEncodingOptions::AutoDetect)
	{
		// Pure ASCII bytes read back the same as UTF-8, so they need no mark. Anything else goes
		// out as UTF-16 with a mark that BufferToString recognises.
		EncodingOptions = IsPureAscii(String) ? EEncodingOptions::ForceAnsi : EEncodingOptions::ForceUnicode;
	}

	switch (EncodingOptions)
	{
	case EEncodingOptions::ForceUnicode:
	{
		static const uint8 Mark[] = {0xFF, 0xFE};
		TArray<uint8> Bytes;
		Bytes.Reserve(String.Len() * 2);
		for (const TCHAR Unit : String)
		{
			// Splitting by value writes the low byte first on any host, in agreement with the FF
			// FE mark.
			Bytes.Add(static_cast<uint8>(Unit & 0xFF));
			Bytes.Add(static_cast<uint8>(Unit >> 8));
		}
		return WriteBytes(FileManager, Filename, WriteFlags, Mark, 2, Bytes.GetData(), Bytes.Num());
	}
	case EEncodingOptions::ForceAnsi:
	{
		TArray<uint8> Bytes;
		Bytes.Reserve(String.Len());
		for (const TCHAR Unit : String)
		{
			// Units up to 0xFF are stored as one byte; larger ones cannot fit and become question
			// marks.
			Bytes.Add(Unit > 0xFF ? static_cast<uint8>('?') : static_cast<uint8>(Unit));
		}
		return WriteBytes(FileManager, Filename, WriteFlags, nullptr, 0, Bytes.GetData(), Bytes.Num());
	}
	case EEncodingOptions::ForceUTF8:
	case EEncodingOptions::ForceUTF8WithoutBOM:
	default:
	{
		static const uint8 Mark[] = {0xEF, 0xBB, 0xBF};
		const FTCHARToUTF8 Utf8(*String, String.Len());
		// Only ForceUTF8 writes the mark; the other values that arrive here write the same bytes
		// without it.
		const bool bMark = EncodingOptions == EEncodingOptions::ForceUTF8;
		return WriteBytes(FileManager, Filename, WriteFlags, Mark, bMark ? 3 : 0, reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length());
	}
	}
}
