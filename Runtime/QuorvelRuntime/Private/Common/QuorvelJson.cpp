#include "QuorvelJson.h"

#include "Common/QuorvelCommonMessages.h"
#include "Common/QuorvelFailure.h"
#include "QuorvelFiles.h"
#include "Common/QuorvelJsonBytes.h"
#include "Common/QuorvelUtf8.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "HAL/PlatformString.h"
#include "JsonObjectConverter.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "UObject/UnrealType.h"

#include <cmath>
#include <cstring>

namespace Messages = QuorvelCommonMessages;

namespace
{
	constexpr int32 MaxReportedKeyLength = 128;

	using QuorvelFailure::Fail;

	// One open container while the document is built: exactly one of the two is set. An object's
	// members go straight into its map, which also finds a repeated key (FString keys compare
	// without ASCII case).
	struct FOpenContainer
	{
		TSharedPtr<FJsonObject> Object;
		TArray<TSharedPtr<FJsonValue>> Elements;
		FString Key;
	};

	// The strict checks, the caller's limits and the building of the document in one walk over the
	// tokens, so that the text is read once and a text past a limit is refused where it passes it.
	// The faults are reported in the order the tokens show them. The options are a copy, which the
	// walk keeps in registers instead of reading them again after each store to the document.
	bool ParseTokens(TJsonReader<TCHAR>& Reader, const QuorvelJson::FReadOptions Options, TSharedPtr<FJsonObject>& OutObject, FString& OutError,
		const QuorvelJson::FElementTaker* Taker)
	{
		TArray<FOpenContainer> Open;
		TSharedPtr<FJsonObject> Root;
		bool bRootSeen = false;
		int32 Values = 0;
		const bool bRefuseRepeatedKeys = !Options.bLastRepeatedKeyWins;
		EJsonNotation Notation = EJsonNotation::Null;

		// Places a finished value into the innermost container. False, with nothing placed, when
		// the object already holds the key and repeated keys are refused: a container's key was
		// found new when it started, and a single value's key is found repeated here, in the same
		// look-up that adds it. Otherwise a repeated key's value replaces the earlier one in place.
		const auto Place = [&Open, Taker, bRefuseRepeatedKeys](const FString& Key, TSharedPtr<FJsonValue>&& Value)
		{
			FOpenContainer& Parent = Open.Last();
			if (Taker != nullptr && Open.Num() == 2 && !Parent.Object.IsValid() && Parent.Key.Equals(Taker->ArrayKey, ESearchCase::IgnoreCase))
			{
				Taker->Take(MoveTemp(Value));
			}
			else if (Parent.Object.IsValid())
			{
				const int32 CountBefore = Parent.Object->Values.Num();
				TSharedPtr<FJsonValue>& Slot = Parent.Object->Values.FindOrAdd(Key);
				if (bRefuseRepeatedKeys && Parent.Object->Values.Num() == CountBefore)
				{
					return false;
				}
				Slot = MoveTemp(Value);
			}
			else
			{
				Parent.Elements.Add(MoveTemp(Value));
			}
			return true;
		};
		const auto FailRepeated = [&OutError, &Reader]
		{ return Fail(OutError, FString(Messages::JsonDuplicateKey) + Reader.GetIdentifier().Left(MaxReportedKeyLength)); };

		while (Reader.ReadNext(Notation))
		{
			if (Notation == EJsonNotation::Error)
			{
				return Fail(OutError, Messages::JsonSyntax);
			}
			if (!bRootSeen)
			{
				if (Notation != EJsonNotation::ObjectStart)
				{
					return Fail(OutError, Messages::JsonRoot);
				}
				bRootSeen = true;
			}
			const bool bEnds = Notation == EJsonNotation::ObjectEnd || Notation == EJsonNotation::ArrayEnd;
			if (!bEnds && ++Values > Options.MaxValues)
			{
				return Fail(OutError, FString(Messages::JsonValuesOver) + FString::FromInt(Options.MaxValues));
			}
			const bool bOpens = Notation == EJsonNotation::ObjectStart || Notation == EJsonNotation::ArrayStart;
			// A repeated key is found when its value starts, before anything inside the value (a
			// single value is one token: Place finds its key repeated before anything else is
			// checked of it).
			if (bRefuseRepeatedKeys && bOpens && Open.Num() > 0 && Open.Last().Object.IsValid()
				&& Open.Last().Object->Values.Contains(Reader.GetIdentifier()))
			{
				return FailRepeated();
			}
			switch (Notation)
			{
			case EJsonNotation::ObjectStart:
			case EJsonNotation::ArrayStart:
			{
				if (Open.Num() >= Options.MaxNesting)
				{
					return Fail(OutError, FString(Messages::JsonNestingOver) + FString::FromInt(Options.MaxNesting));
				}
				FOpenContainer& Frame = Open.AddDefaulted_GetRef();
				Frame.Key = Reader.GetIdentifier();
				if (Notation == EJsonNotation::ObjectStart)
				{
					Frame.Object = MakeShared<FJsonObject>();
				}
				break;
			}
			case EJsonNotation::ObjectEnd:
			case EJsonNotation::ArrayEnd:
			{
				if (Open.Num() == 0 || Open.Last().Object.IsValid() != (Notation == EJsonNotation::ObjectEnd))
				{
					return Fail(OutError, Messages::JsonStructure);
				}
				FOpenContainer Frame = Open.Pop();
				if (Open.Num() == 0)
				{
					Root = MoveTemp(Frame.Object);
				}
				else if (Frame.Object.IsValid())
				{
					Place(Frame.Key, MakeShared<FJsonValueObject>(Frame.Object));
				}
				else
				{
					Place(Frame.Key, MakeShared<FJsonValueArray>(MoveTemp(Frame.Elements)));
				}
				break;
			}
			case EJsonNotation::Number:
				if (!Place(Reader.GetIdentifier(), MakeShared<FJsonValueNumber>(Reader.GetValueAsNumber())))
				{
					return FailRepeated();
				}
				if (!Options.bKeepNonFinite && !std::isfinite(Reader.GetValueAsNumber()))
				{
					return Fail(OutError, Messages::JsonNonFinite);
				}
				break;
			case EJsonNotation::String:
			{
				// The reader's string is taken, not copied: the reader fills it afresh for the next
				// token, and a record's payload (up to 89 million characters) is then held once by
				// the document instead of twice while the rest is parsed.
				FString& Value = const_cast<FString&>(Reader.GetValueAsString());
				if (!Place(Reader.GetIdentifier(), MakeShared<FJsonValueString>(MoveTemp(Value))))
				{
					return FailRepeated();
				}
				break;
			}
			case EJsonNotation::Boolean:
				if (!Place(Reader.GetIdentifier(), MakeShared<FJsonValueBoolean>(Reader.GetValueAsBoolean())))
				{
					return FailRepeated();
				}
				break;
			default:
				if (!Place(Reader.GetIdentifier(), MakeShared<FJsonValueNull>()))
				{
					return FailRepeated();
				}
				break;
			}
		}
		if (!bRootSeen || Open.Num() > 0 || !Reader.GetErrorMessage().IsEmpty() || !Root.IsValid())
		{
			return Fail(OutError, Messages::JsonObject);
		}
		OutObject = MoveTemp(Root);
		return true;
	}

	bool ParseBounded(TJsonReader<TCHAR>& Reader, int64 Length, int64 MaxLength, const QuorvelJson::FReadOptions& Options, TSharedPtr<FJsonObject>& OutObject,
		FString& OutError, const QuorvelJson::FElementTaker* Taker = nullptr)
	{
		OutObject.Reset();
		OutError.Reset();
		if (Length == 0 || Length > MaxLength)
		{
			return Fail(OutError, Messages::JsonSizeLimit);
		}
		return ParseTokens(Reader, Options, OutObject, OutError, Taker);
	}
}

bool QuorvelJson::DecodeExactUtf8(const uint8* Bytes, int32 Count, FString& OutText)
{
	if (Count > 0 && std::memchr(Bytes, 0, size_t(Count)) != nullptr)
	{
		return false;
	}
	return QuorvelUtf8::DecodeStrict(Bytes, Count, OutText);
}

int32 QuorvelJson::ByteOrderMarkLength(const uint8* Bytes, int32 Count)
{
	return Count >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF ? 3 : 0;
}

bool QuorvelJson::ParseObject(const FString& Text, int64 MaxLength, TSharedPtr<FJsonObject>& OutObject, FString& OutError, const FReadOptions& Options)
{
	TJsonReader<TCHAR> Reader(Text);
	return ParseBounded(Reader, Text.Len(), MaxLength, Options, OutObject, OutError);
}

bool QuorvelJson::ParseObject(FString&& Text, int64 MaxLength, TSharedPtr<FJsonObject>& OutObject, FString& OutError, const FReadOptions& Options)
{
	const int64 Length = Text.Len();
	TJsonReader<TCHAR> Reader(MoveTemp(Text));
	return ParseBounded(Reader, Length, MaxLength, Options, OutObject, OutError);
}

namespace
{
	// The checks and parse of a JSON file's bytes: exact UTF-8 after an optional byte-order mark.
	bool ParseExactBytes(const uint8* Bytes, int32 Count, int64 MaxBytes, TSharedPtr<FJsonObject>& OutObject, const QuorvelJson::FElementTaker* Taker)
	{
		OutObject.Reset();
		const int32 Skip = QuorvelJson::ByteOrderMarkLength(Bytes, Count);
		FString Text;
		if (!QuorvelJson::DecodeExactUtf8(Bytes + Skip, Count - Skip, Text))
		{
			return false;
		}
		// The text moves into the reader: a catalog of 16 MiB is decoded once and never copied.
		const int64 Length = Text.Len();
		TJsonReader<TCHAR> Reader(MoveTemp(Text));
		FString ParseError;
		return ParseBounded(Reader, Length, MaxBytes, QuorvelJson::FReadOptions(), OutObject, ParseError, Taker);
	}

	// A JSON file within MaxBytes, its checks and parse, and the digests asked for.
	bool ReadJsonFile(const FString& Path, int64 MaxBytes, const QuorvelJson::FElementTaker* Taker, TSharedPtr<FJsonObject>& OutObject, FString& OutError,
		FString* OutTextSha256, FString* OutBytesSha256)
	{
		OutObject.Reset();
		TArray<uint8> Bytes;
		if (!QuorvelFiles::LoadJsonBytes(Path, MaxBytes, Bytes, OutError))
		{
			return false;
		}
		TSharedPtr<FJsonObject> Object;
		if (!ParseExactBytes(Bytes.GetData(), Bytes.Num(), MaxBytes, Object, Taker))
		{
			return Fail(OutError, FString(Messages::JsonFileInvalid) + Path);
		}
		if (OutTextSha256 != nullptr)
		{
			// Exact UTF-8 without a zero byte encodes back to the same bytes, so the text's digest is
			// the digest of the bytes after the mark.
			const int32 Skip = QuorvelJson::ByteOrderMarkLength(Bytes.GetData(), Bytes.Num());
			*OutTextSha256 = QuorvelFiles::Sha256Bytes(Bytes.GetData() + Skip, Bytes.Num() - Skip);
		}
		if (OutBytesSha256 != nullptr)
		{
			*OutBytesSha256 = QuorvelFiles::Sha256Bytes(Bytes.GetData(), Bytes.Num());
		}
		OutObject = MoveTemp(Object);
		return true;
	}
}

bool QuorvelFiles::ReadJson(const FString& Path, int64 MaxBytes, TSharedPtr<FJsonObject>& OutObject, FString& OutError, FString* OutTextSha256, FString* OutBytesSha256)
{
	return ReadJsonFile(Path, MaxBytes, nullptr, OutObject, OutError, OutTextSha256, OutBytesSha256);
}

bool QuorvelJson::ReadJsonTaking(const FString& Path, int64 MaxBytes, const FElementTaker& Taker, TSharedPtr<FJsonObject>& OutObject, FString& OutError,
	FString* OutBytesSha256)
{
	return ReadJsonFile(Path, MaxBytes, &Taker, OutObject, OutError, nullptr, OutBytesSha256);
}

bool QuorvelFiles::LoadJsonBytes(const FString& Path, int64 MaxBytes, TArray<uint8>& OutBytes, FString& OutError)
{
	OutBytes.Reset();
	const int64 Size = IFileManager::Get().FileSize(*Path);
	if (Size < 1 || Size > MaxBytes)
	{
		return Fail(OutError, FString(Messages::JsonFileSize) + Path);
	}
	if (!FFileHelper::LoadFileToArray(OutBytes, *Path) || OutBytes.Num() == 0 || int64(OutBytes.Num()) > MaxBytes)
	{
		OutBytes.Reset();
		return Fail(OutError, FString(Messages::JsonFileUnreadable) + Path);
	}
	return true;
}

bool QuorvelFiles::ParseJsonBytes(const uint8* Bytes, int32 Count, int64 MaxBytes, TSharedPtr<FJsonObject>& OutObject)
{
	return ParseExactBytes(Bytes, Count, MaxBytes, OutObject, nullptr);
}

namespace
{
	// Large texts are converted to UTF-8 a block at a time, so that a record of 64 MiB is never
	// held a second time as bytes.
	constexpr int32 Utf8BlockUnits = 65536;

	// The end of the block of Text that starts at Start: never between the two halves of a
	// surrogate pair, so that the blocks' bytes join into the bytes of the whole text.
	int32 Utf8BlockEnd(const FString& Text, int32 Start)
	{
		int32 End = Start + FMath::Min(Utf8BlockUnits, Text.Len() - Start);
		if (End < Text.Len() && End - Start > 1 && Text[End - 1] >= 0xD800 && Text[End - 1] <= 0xDBFF)
		{
			--End;
		}
		return End;
	}

	// Converts the block of Text from Start to End into Buffer, which has room for a block's worst
	// case (three bytes a unit), in one pass; returns the byte count.
	int32 ConvertBlock(const FString& Text, int32 Start, int32 End, TArray<UTF8CHAR>& Buffer)
	{
		const UTF8CHAR* Last = FPlatformString::Convert(Buffer.GetData(), Buffer.Num(), *Text + Start, End - Start);
		checkf(Last != nullptr, TEXT("Internal error: a UTF-8 block buffer is smaller than its worst case"));
		return static_cast<int32>(Last - Buffer.GetData());
	}

	TArray<UTF8CHAR> BlockBuffer(const FString& Text)
	{
		TArray<UTF8CHAR> Buffer;
		Buffer.SetNumUninitialized(FMath::Min(Text.Len(), Utf8BlockUnits) * 3);
		return Buffer;
	}
}

namespace
{
	// Whether the file at Path reads back as Text exactly: a file that differs in any unit, case
	// included, does not hold what the caller asked for. A text whose UTF-8 form converts back to
	// it unit for unit is compared as those bytes, a block at a time, instead of being loaded again.
	bool HoldsText(const FString& Path, const FString& Text)
	{
		if (QuorvelUtf8::RoundTrips(Text))
		{
			return QuorvelFiles::HoldsUtf8(Path, Text);
		}
		FString Loaded;
		return FFileHelper::LoadFileToString(Loaded, *Path) && Loaded.Equals(Text, ESearchCase::CaseSensitive);
	}
}

bool QuorvelFiles::WriteUtf8Flushed(const FString& Path, const FString& Text)
{
	TUniquePtr<IFileHandle> Handle(FPlatformFileManager::Get().GetPlatformFile().OpenWrite(*Path));
	if (!Handle)
	{
		return false;
	}
	TArray<UTF8CHAR> Utf8 = BlockBuffer(Text);
	for (int32 Start = 0; Start < Text.Len();)
	{
		const int32 End = Utf8BlockEnd(Text, Start);
		if (!Handle->Write(reinterpret_cast<const uint8*>(Utf8.GetData()), ConvertBlock(Text, Start, End, Utf8)))
		{
			return false;
		}
		Start = End;
	}
	return Handle->Flush(true);
}

bool QuorvelFiles::HoldsUtf8(const FString& Path, const FString& Text)
{
	TUniquePtr<IFileHandle> Handle(FPlatformFileManager::Get().GetPlatformFile().OpenRead(*Path));
	if (!Handle)
	{
		return false;
	}
	int64 Compared = 0;
	TArray<UTF8CHAR> Utf8 = BlockBuffer(Text);
	TArray<uint8> Block;
	for (int32 Start = 0; Start < Text.Len();)
	{
		const int32 End = Utf8BlockEnd(Text, Start);
		Block.SetNumUninitialized(ConvertBlock(Text, Start, End, Utf8), false);
		if (!Handle->Read(Block.GetData(), Block.Num()) || FMemory::Memcmp(Block.GetData(), Utf8.GetData(), Block.Num()) != 0)
		{
			return false;
		}
		Compared += Block.Num();
		Start = End;
	}
	return Handle->Size() == Compared;
}

bool QuorvelFiles::WriteUtf8Atomic(const FString& Path, const FString& Text, FString& OutError)
{
	FString FullPath = FPaths::ConvertRelativePathToFull(Path);
	FPaths::NormalizeFilename(FullPath);

	IFileManager& FileManager = IFileManager::Get();
	const FString Directory = FPaths::GetPath(FullPath);
	FileManager.MakeDirectory(*Directory, true);
	if (!FileManager.DirectoryExists(*Directory))
	{
		return Fail(OutError, FString(Messages::OutputDirectory) + Directory);
	}

	// Beside the target, so that the move stays on one volume and replaces the target in one step.
	// The data reaches the device before the move: a write-through rename makes only the move
	// durable, so a crash soon after an unflushed move could leave an empty target. The temporary
	// is read back before the move, so a text that does not come back as written never replaces
	// the target: a failed write leaves the previous file exactly as it was.
	const FString TempPath = FullPath + TEXT(".") + FGuid::NewGuid().ToString() + TEXT(".tmp");
	bool bReplaced = WriteUtf8Flushed(TempPath, Text) && HoldsText(TempPath, Text);
	if (bReplaced)
	{
		uint32 MoveError = 0;
		bReplaced = FPlatformFile::MoveFileEx(*ToLongPath(TempPath), *ToLongPath(FullPath), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, MoveError);
	}
	if (!bReplaced)
	{
		FileManager.Delete(*TempPath, false, true, true);
		return Fail(OutError, FString(Messages::ReplaceFailed) + FullPath);
	}
	return true;
}

bool QuorvelJson::ConverterNamesFit(const FJsonObject& Object, const UStruct* Struct)
{
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(FJsonObjectConverter::StandardizeCase(It->GetName()));
		if (!Value.IsValid())
		{
			continue;
		}
		const FArrayProperty* Array = CastField<FArrayProperty>(*It);
		const FProperty* Element = Array ? Array->Inner : *It;
		TArray<TSharedPtr<FJsonValue>> Single;
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (Array == nullptr)
		{
			Single.Add(Value);
			Values = &Single;
		}
		else if (!Value->TryGetArray(Values))
		{
			continue;
		}
		const FStructProperty* Inner = CastField<FStructProperty>(Element);
		for (const TSharedPtr<FJsonValue>& Item : *Values)
		{
			FString Text;
			const TSharedPtr<FJsonObject>* Nested = nullptr;
			if (Element->IsA<FNameProperty>() && Item.IsValid() && Item->TryGetString(Text) && Text.Len() >= NAME_SIZE)
			{
				return false;
			}
			if (Inner != nullptr && Item.IsValid() && Item->TryGetObject(Nested) && !ConverterNamesFit(**Nested, Inner->Struct))
			{
				return false;
			}
		}
	}
	return true;
}
