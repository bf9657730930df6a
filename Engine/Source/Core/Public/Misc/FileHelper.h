#pragma once

#include "CoreTypes.h"
#include "Containers/Array.h"
#include "Containers/ArrayView.h"
#include "Containers/UnrealString.h"
#include "HAL/FileManager.h"

// Whole-file reads and writes through the file manager.
struct CORE_API FFileHelper
{
	enum class EEncodingOptions
	{
		AutoDetect,          // UTF-8 without a mark for ASCII text, UTF-16LE with a mark otherwise
		ForceAnsi,           // one byte per unit; units above 0xFF become "?"
		ForceUnicode,        // UTF-16LE with a mark
		ForceUTF8,           // UTF-8 with a mark
		ForceUTF8WithoutBOM, // UTF-8 without a mark
	};

	enum class EHashOptions
	{
		None = 0,
	};

	// The whole file; false (and OutBytes empty) when it cannot be read whole.
	static bool LoadFileToArray(TArray<uint8>& OutBytes, const TCHAR* Filename, uint32 Flags = 0);

	// Text from bytes: a UTF-8 mark is dropped; UTF-16LE or UTF-16BE with a mark is decoded; anything
	// else is read as UTF-8 (invalid sequences become U+FFFD).
	static void BufferToString(FString& OutString, const uint8* Buffer, int32 Size);
	static bool LoadFileToString(FString& Result, const TCHAR* Filename, EHashOptions VerifyFlags = EHashOptions::None, uint32 ReadFlags = 0);
	// The text split into lines ("\n" or "\r\n"); the empty lines are kept.
	static bool LoadFileToStringArray(TArray<FString>& Result, const TCHAR* Filename);

	static bool SaveArrayToFile(TArrayView<const uint8> Array, const TCHAR* Filename, IFileManager* FileManager = &IFileManager::Get(),
		uint32 WriteFlags = 0);
	static bool SaveStringToFile(const FString& String, const TCHAR* Filename, EEncodingOptions EncodingOptions = EEncodingOptions::AutoDetect,
		IFileManager* FileManager = &IFileManager::Get(), uint32 WriteFlags = 0);
};
