#include "QuorvelFiles.h"

#include "Common/QuorvelAscii.h"
#include "HAL/PlatformFile.h"
#include "Misc/Paths.h"

namespace
{
	bool HasZeroCharacter(const FString& Text)
	{
		for (const TCHAR Char : Text)
		{
			if (Char == TEXT('\0'))
			{
				return true;
			}
		}
		return false;
	}

	// Windows reserves these names in every folder, whatever the extension, so a Mod id whose first
	// part is one of them cannot become a file or folder name. "com0" and "lpt0" are not reserved.
	bool IsWindowsDeviceName(const TCHAR* Part, int32 Length)
	{
		for (const char* Name : {"con", "prn", "aux", "nul"})
		{
			if (QuorvelAscii::EqualsFolded(Part, Length, Name))
			{
				return true;
			}
		}
		if (Length != 4 || Part[3] < TEXT('1') || Part[3] > TEXT('9'))
		{
			return false;
		}
		return QuorvelAscii::EqualsFolded(Part, 3, "com") || QuorvelAscii::EqualsFolded(Part, 3, "lpt");
	}
}

bool QuorvelFiles::IsId(const FString& Text)
{
	const int32 Length = Text.Len();
	if (Length < 1 || Length > 64 || !QuorvelAscii::IsLower(Text[0]) || Text[Length - 1] == TEXT('.'))
	{
		return false;
	}
	int32 FirstPartLength = Length;
	for (int32 Index = 0; Index < Length; ++Index)
	{
		const TCHAR Char = Text[Index];
		if (!QuorvelAscii::IsLower(Char) && !QuorvelAscii::IsDigit(Char) && Char != TEXT('-') && Char != TEXT('.') && Char != TEXT('_'))
		{
			return false;
		}
		if (Char == TEXT('.'))
		{
			if (Index + 1 < Length && Text[Index + 1] == TEXT('.'))
			{
				return false;
			}
			if (FirstPartLength == Length)
			{
				FirstPartLength = Index;
			}
		}
	}
	return !IsWindowsDeviceName(*Text, FirstPartLength);
}

bool QuorvelFiles::IsPluginName(const FString& Text)
{
	const int32 Length = Text.Len();
	if (Length < 4 || Length > 64 || !Text.StartsWith(TEXT("QV_"), ESearchCase::IgnoreCase))
	{
		return false;
	}
	for (const TCHAR Char : Text)
	{
		if (!QuorvelAscii::IsAlnum(Char) && Char != TEXT('_'))
		{
			return false;
		}
	}
	return true;
}

bool QuorvelFiles::IsModuleName(const FString& Text)
{
	const int32 Length = Text.Len();
	if (Length < 1 || Length > 128 || !QuorvelAscii::IsLetter(Text[0]))
	{
		return false;
	}
	for (const TCHAR Char : Text)
	{
		if (!QuorvelAscii::IsAlnum(Char) && Char != TEXT('_'))
		{
			return false;
		}
	}
	return true;
}

bool QuorvelFiles::IsVersion(const FString& Text)
{
	int32 Parts = 0;
	int32 PartStart = 0;
	const int32 Length = Text.Len();
	for (int32 Index = 0; Index <= Length; ++Index)
	{
		if (Index < Length && Text[Index] != TEXT('.'))
		{
			if (!QuorvelAscii::IsDigit(Text[Index]))
			{
				return false;
			}
			continue;
		}
		const int32 PartLength = Index - PartStart;
		if (PartLength < 1 || PartLength > 9 || (PartLength > 1 && Text[PartStart] == TEXT('0')) || ++Parts > 3)
		{
			return false;
		}
		PartStart = Index + 1;
	}
	return Parts == 3;
}

bool QuorvelFiles::IsEngineName(const FString& Text)
{
	return !Text.IsEmpty() && Text.Len() < NAME_SIZE && !HasZeroCharacter(Text);
}

bool QuorvelFiles::IsSafeRelativePath(const FString& Text)
{
	// Every file call ends a path at a zero character: "..\0x" would be read as "..".
	const int32 Length = Text.Len();
	if (Length < 1 || Length > 240 || HasZeroCharacter(Text) || !FPaths::IsRelative(Text))
	{
		return false;
	}
	// Every "/"-separated part is walked in place: none may be empty, "." or "..", and no
	// character may be a backslash or a colon.
	for (int32 Start = 0; Start <= Length;)
	{
		int32 End = Start;
		for (; End < Length && Text[End] != TEXT('/'); ++End)
		{
			if (Text[End] == TEXT('\\') || Text[End] == TEXT(':'))
			{
				return false;
			}
		}
		const int32 PartLength = End - Start;
		if (PartLength == 0 || (PartLength <= 2 && Text[Start] == TEXT('.') && (PartLength == 1 || Text[Start + 1] == TEXT('.'))))
		{
			return false;
		}
		Start = End + 1;
	}
	return true;
}

FString QuorvelFiles::ResolveModsDirectory(const FString& GameDirectory, const FString& SavedDirectory, bool bEditor, const FString& LegacySubdirectory)
{
	(void)SavedDirectory;
	(void)bEditor;
	(void)LegacySubdirectory;
	return FPaths::ConvertRelativePathToFull(GameDirectory / TEXT("Mods"));
}


namespace
{
	// Full path with "/" separators and "." / ".." folded; false when ".." climbs above the root.
	bool MakeCollapsedFullPath(const FString& Path, FString& OutFull)
	{
		OutFull = FPaths::ConvertRelativePathToFull(Path);
		FPaths::NormalizeFilename(OutFull);
		return FPaths::CollapseRelativeDirectories(OutFull);
	}
}

FString QuorvelFiles::ToLongPath(const FString& Path)
{
	FString Full;
	if (!MakeCollapsedFullPath(Path, Full))
	{
		return FString();
	}
	if (Full.Len() == 2 && Full[1] == TEXT(':'))
	{
		Full += TEXT("/");
	}
	Full.ReplaceCharInline(TEXT('/'), TEXT('\\'), ESearchCase::CaseSensitive);
	if (Full.StartsWith(TEXT("\\\\?\\"), ESearchCase::CaseSensitive))
	{
		return Full;
	}
	if (Full.StartsWith(TEXT("\\\\"), ESearchCase::CaseSensitive))
	{
		return FString(TEXT("\\\\?\\UNC\\")) + Full.RightChop(2);
	}
	return FString(TEXT("\\\\?\\")) + Full;
}

bool QuorvelFiles::IsLinkFreePath(const FString& Path)
{
	// A device or extended-length prefix would let the path name the same file by another route,
	// past the component walk below; a zero character would end it early for every file call.
	const FString Slashed = Path.Replace(TEXT("\\"), TEXT("/"), ESearchCase::CaseSensitive);
	if (HasZeroCharacter(Path) || Slashed.StartsWith(TEXT("//?/"), ESearchCase::IgnoreCase) || Slashed.StartsWith(TEXT("//./"), ESearchCase::IgnoreCase))
	{
		return false;
	}
	FString Current;
	if (!MakeCollapsedFullPath(Path, Current))
	{
		return false;
	}

	// On a share, the walk ends at "//server/share": what lies above it is not a folder to read.
	FString ShareRoot;
	if (Current.StartsWith(TEXT("//"), ESearchCase::CaseSensitive))
	{
		TArray<FString> Parts;
		Current.ParseIntoArray(Parts, TEXT("/"), true);
		if (Parts.Num() < 2)
		{
			return false;
		}
		ShareRoot = FString(TEXT("//")) + Parts[0] + TEXT("/") + Parts[1];
	}

	// Every step shortens the path, so the walk ends; the bound only guards against a parent that
	// does not shrink.
	const int32 MaxSteps = Current.Len() + 1;
	for (int32 Step = 0; Step < MaxSteps; ++Step)
	{
		const FString LongPath = ToLongPath(Current);
		if (LongPath.IsEmpty())
		{
			return false;
		}
		uint32 Error = 0;
		const uint32 Attributes = FPlatformFile::GetFileAttributes(*LongPath, Error);
		if (Attributes == INVALID_FILE_ATTRIBUTES)
		{
			if (!FPlatformFile::IsMissingError(Error))
			{
				return false;
			}
		}
		else if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
		{
			return false;
		}
		if (!ShareRoot.IsEmpty() && Current.Equals(ShareRoot, ESearchCase::IgnoreCase))
		{
			return true;
		}
		const FString Parent = FPaths::GetPath(Current);
		if (Parent.IsEmpty() || Parent.Equals(Current, ESearchCase::CaseSensitive))
		{
			return true;
		}
		Current = Parent;
	}
	return false;
}

bool QuorvelFiles::IsRegularPath(const FString& Path)
{
	return IsLinkFreePath(Path);
}

bool IsGameVersionText(const FString& Text)
{
	const int32 Length = Text.Len();
	if (Length < 1 || Length > 64 || !QuorvelAscii::IsAlnum(Text[0]))
	{
		return false;
	}
	for (const TCHAR Char : Text)
	{
		if (!QuorvelAscii::IsAlnum(Char) && Char != TEXT('-') && Char != TEXT('.') && Char != TEXT('_'))
		{
			return false;
		}
	}
	return true;
}

bool IsSha256Hex(const FString& Text)
{
	if (Text.Len() != 64)
	{
		return false;
	}
	// Every unit is looked at without a branch per unit: digests are checked by the ten thousand.
	uint32 Bad = 0;
	for (const TCHAR Char : Text)
	{
		const uint32 Unit = Char;
		Bad |= uint32(Unit - TEXT('0') > 9u) & uint32(Unit - TEXT('a') > 5u);
	}
	return Bad == 0;
}
