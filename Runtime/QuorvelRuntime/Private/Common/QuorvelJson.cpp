#include "QuorvelJson.h"

#include "Common/QuorvelFailure.h"
#include "QuorvelFiles.h"
#include "Common/QuorvelJsonBytes.h"
#include "Common/QuorvelUtf8.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <cmath>
#include <cstring>

namespace
{
	// Text as UTF-8 without byte-order mark, flushed to the device before the handle closes.
	bool WriteFlushed(const FString& Path, const FString& Text)
	{
		TUniquePtr<IFileHandle> Handle(FPlatformFileManager::Get().GetPlatformFile().OpenWrite(*Path));
		if (!Handle)
		{
			return false;
		}
		const FTCHARToUTF8 Utf8(*Text, Text.Len());
		return Handle->Write(reinterpret_cast<const uint8*>(Utf8.Get()), Utf8.Length()) && Handle->Flush(true);
	}

	constexpr int32 MaxReportedKeyLength = 128;

	// One open container while the reader walks the text.
	struct FOpenContainer
	{
		bool bObject = false;
		// FString keys compare without ASCII case.
		TSet<FString> Keys;
	};

	using QuorvelFailure::Fail;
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

bool QuorvelJson::ParseObject(const FString& Text, int64 MaxLength, TSharedPtr<FJsonObject>& OutObject, FString& OutError)
{
	OutObject.Reset();
	OutError.Reset();
	if (Text.IsEmpty() || int64(Text.Len()) > MaxLength)
	{
		return Fail(OutError, TEXT("QV1003: JSON exceeds its size limit"));
	}

	TJsonReader<TCHAR> Reader(Text);
	TArray<FOpenContainer> Open;
	bool bRootSeen = false;
	EJsonNotation Notation = EJsonNotation::Null;
	while (Reader.ReadNext(Notation))
	{
		if (Notation == EJsonNotation::Error)
		{
			return Fail(OutError, TEXT("QV1003: invalid JSON syntax"));
		}
		if (!bRootSeen)
		{
			if (Notation != EJsonNotation::ObjectStart)
			{
				return Fail(OutError, TEXT("QV1003: JSON root must be an object"));
			}
			bRootSeen = true;
		}
		const bool bCloses = Notation == EJsonNotation::ObjectEnd || Notation == EJsonNotation::ArrayEnd;
		if (!bCloses && Open.Num() > 0 && Open.Last().bObject)
		{
			const FString& Key = Reader.GetIdentifier();
			bool bAlreadySeen = false;
			Open.Last().Keys.Add(Key, &bAlreadySeen);
			if (bAlreadySeen)
			{
				return Fail(OutError, FString(TEXT("QV1003: duplicate JSON key: ")) + Key.Left(MaxReportedKeyLength));
			}
		}
		switch (Notation)
		{
		case EJsonNotation::Number:
			if (!std::isfinite(Reader.GetValueAsNumber()))
			{
				return Fail(OutError, TEXT("QV1003: non-finite JSON number"));
			}
			break;
		case EJsonNotation::ObjectStart:
		case EJsonNotation::ArrayStart:
			if (Open.Num() >= MaxNesting)
			{
				return Fail(OutError, TEXT("QV1003: JSON nesting exceeds 32"));
			}
			Open.AddDefaulted();
			Open.Last().bObject = Notation == EJsonNotation::ObjectStart;
			break;
		case EJsonNotation::ObjectEnd:
		case EJsonNotation::ArrayEnd:
			if (Open.Num() == 0 || Open.Last().bObject != (Notation == EJsonNotation::ObjectEnd))
			{
				return Fail(OutError, TEXT("QV1003: invalid JSON structure"));
			}
			Open.Pop();
			break;
		default:
			break;
		}
	}

	TSharedPtr<FJsonObject> Object;
	if (!bRootSeen || Open.Num() > 0 || !Reader.GetErrorMessage().IsEmpty()
		|| !FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(Text), Object) || !Object.IsValid())
	{
		return Fail(OutError, TEXT("QV1003: invalid JSON object"));
	}
	OutObject = MoveTemp(Object);
	return true;
}

bool QuorvelFiles::ReadJson(const FString& Path, int64 MaxBytes, TSharedPtr<FJsonObject>& OutObject, FString& OutError, FString* OutTextSha256, FString* OutBytesSha256)
{
	OutObject.Reset();
	const int64 Size = IFileManager::Get().FileSize(*Path);
	if (Size < 1 || Size > MaxBytes)
	{
		return Fail(OutError, FString(TEXT("QV1002: JSON missing or exceeds size limit: ")) + Path);
	}
	TArray<uint8> Bytes;
	if (!FFileHelper::LoadFileToArray(Bytes, *Path) || Bytes.Num() == 0 || int64(Bytes.Num()) > MaxBytes)
	{
		return Fail(OutError, FString(TEXT("QV1003: cannot read bounded JSON: ")) + Path);
	}

	const int32 Skip = QuorvelJson::ByteOrderMarkLength(Bytes.GetData(), Bytes.Num());
	FString Text;
	TSharedPtr<FJsonObject> Object;
	FString ParseError;
	if (!QuorvelJson::DecodeExactUtf8(Bytes.GetData() + Skip, Bytes.Num() - Skip, Text) || !QuorvelJson::ParseObject(Text, MaxBytes, Object, ParseError))
	{
		return Fail(OutError, FString(TEXT("QV1003: invalid JSON: ")) + Path);
	}
	if (OutTextSha256 != nullptr)
	{
		*OutTextSha256 = Sha256Text(Text);
	}
	if (OutBytesSha256 != nullptr)
	{
		*OutBytesSha256 = Sha256Bytes(Bytes.GetData(), Bytes.Num());
	}
	OutObject = MoveTemp(Object);
	return true;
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
		return Fail(OutError, FString(TEXT("QV1004: failed to create output directory: ")) + Directory);
	}

	// Beside the target, so that the move stays on one volume and replaces the target in one step.
	// The data reaches the device before the move: a write-through rename makes only the move
	// durable, so a crash soon after an unflushed move could leave an empty target.
	const FString TempPath = FullPath + TEXT(".") + FGuid::NewGuid().ToString() + TEXT(".tmp");
	bool bReplaced = WriteFlushed(TempPath, Text);
	if (bReplaced)
	{
		uint32 MoveError = 0;
		bReplaced = FPlatformFile::MoveFileEx(*ToLongPath(TempPath), *ToLongPath(FullPath), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, MoveError);
	}
	if (!bReplaced)
	{
		FileManager.Delete(*TempPath, false, true, true);
		return Fail(OutError, FString(TEXT("QV1004: failed to replace file: ")) + FullPath);
	}

	// The read-back compares exactly: a target that differs from the text in any unit, case
	// included, does not hold what the caller asked for.
	FString Loaded;
	if (!FFileHelper::LoadFileToString(Loaded, *FullPath) || !Loaded.Equals(Text, ESearchCase::CaseSensitive))
	{
		return Fail(OutError, FString(TEXT("QV1004: file verification failed after replace: ")) + FullPath);
	}
	return true;
}
