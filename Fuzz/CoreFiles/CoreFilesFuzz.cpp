// Path text and file text decoding take names and bytes from outside (package paths, Mod folders,
// files on disk). The input's first byte picks the operation; the rest is the text or the bytes.

#include "HAL/FileManagerGeneric.h"
#include "HAL/PlatformFile.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	FString TextFrom(const uint8_t* Data, size_t Size)
	{
		TArray<TCHAR> Units;
		for (size_t Index = 0; Index + 1 < Size; Index += 2)
		{
			Units.Add(static_cast<TCHAR>(Data[Index] | (Data[Index + 1] << 8)));
		}
		// Keep the text terminated where it holds a zero unit, as every caller sees it.
		Units.Add(0);
		return FString(Units.GetData());
	}

	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	bool HasDotComponent(const FString& Path)
	{
		TArray<FString> Parts;
		Path.ParseIntoArray(Parts, TEXT("/"), true);
		for (const FString& Part : Parts)
		{
			if (Part.Equals(TEXT(".")) || Part.Equals(TEXT("..")))
			{
				return true;
			}
		}
		return false;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size < 1 || Size > 4096)
	{
		return 0;
	}
	const uint8_t Selector = Data[0];
	++Data;
	--Size;

	switch (Selector % 4)
	{
	case 0:
	{
		// A collapsed path holds no "." or ".." part and collapses to itself again.
		FString Path = TextFrom(Data, Size);
		if (FPaths::CollapseRelativeDirectories(Path))
		{
			Require(!HasDotComponent(Path));
			FString Again = Path;
			Require(FPaths::CollapseRelativeDirectories(Again) && Again.Equals(Path, ESearchCase::CaseSensitive));
		}
		FPaths::GetBaseFilename(Path, false);
		FPaths::GetExtension(Path, true);
		FPaths::IsRelative(Path);
		FPlatformFile::ToSystemPath(Path);
		break;
	}
	case 1:
	{
		// Two paths split at the first zero unit: relative-path making and containment.
		const size_t Half = Size / 2 & ~size_t(1);
		FString Path = TextFrom(Data, Half);
		const FString Base = TextFrom(Data + Half, Size - Half);
		FPaths::IsUnderDirectory(Path, Base);
		FPaths::ConvertRelativePathToFull(Base, Path);
		FPaths::MakePathRelativeTo(Path, *Base);
		break;
	}
	case 2:
	{
		const size_t Half = Size / 2 & ~size_t(1);
		FFileManagerGeneric::MatchesWildcard(TextFrom(Data, Half), TextFrom(Data + Half, Size - Half));
		break;
	}
	default:
	{
		FString Text;
		FFileHelper::BufferToString(Text, Data, static_cast<int32>(Size));
		break;
	}
	}
	return 0;
}
