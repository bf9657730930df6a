/*
 * Decodes the header at the front of a package file, field by field, from a loading archive. The
 * tag comes first because it settles the byte order ReadValue applies to the later fields. Failure
 * shows only in the archive's error state, so callers must check that before using the summary,
 * and must ask IsFileVersionTooNew themselves because reading does not.
 */
#include "UObject/PackageFileSummary.h"

using namespace UE::CoreUObject::PackageFormat;

FPackageFileVersion GetCurrentPackageFileVersion()
{
	return FPackageFileVersion{CurrentUE4Version, CurrentUE5Version};
}

bool FPackageFileSummary::IsFileVersionTooNew() const
{
	return FileVersionUE.FileVersionUE4 > CurrentUE4Version || FileVersionUE.FileVersionUE5 > CurrentUE5Version;
}

namespace
{
	// Reads one little-endian (or, swapped, big-endian) value; false once the archive failed.
	template <typename T>
	bool ReadValue(FArchive& Ar, bool bSwapped, T& OutValue)
	{
		uint8 Bytes[sizeof(T)] = {};
		Ar.Serialize(Bytes, sizeof(T));
		if (Ar.IsError())
		{
			return false;
		}
		uint64 Value = 0;
		for (int32 Index = 0; Index < int32(sizeof(T)); ++Index)
		{
			// Bytes 12 34 (hex) read into a uint16 give 0x3412 normally and 0x1234 when swapped.
			const int32 Shift = bSwapped ? 8 * (int32(sizeof(T)) - 1 - Index) : 8 * Index;
			Value |= static_cast<uint64>(Bytes[Index]) << Shift;
		}
		OutValue = static_cast<T>(Value);
		return true;
	}
}

FArchive& operator<<(FArchive& Ar, FPackageFileSummary& Summary)
{
	checkf(Ar.IsLoading(), TEXT("The package file summary may only be read (packages are written by SavePackage)"));
	Summary = FPackageFileSummary();
	uint32 Tag = 0;
	if (!ReadValue(Ar, false, Tag))
	{
		return Ar;
	}
	if (Tag != PackageFileTag)
	{
		// Reverses the four bytes, so 0x11223344 becomes 0x44332211; a match means the file has
		// the other byte order.
		const uint32 Swapped = ((Tag & 0xFFu) << 24) | ((Tag & 0xFF00u) << 8) | ((Tag >> 8) & 0xFF00u) | (Tag >> 24);
		if (Swapped != PackageFileTag)
		{
			Ar.SetError();
			return Ar;
		}
		Summary.bByteSwapped = true;
	}
	Summary.Tag = PackageFileTag;
	const bool bSwapped = Summary.bByteSwapped;
	if (!ReadValue(Ar, bSwapped, Summary.LegacyFileVersion))
	{
		return Ar;
	}
	// A readable legacy version is negative and decides which fields follow: -4 has no UE3
	// version, and the UE5 version is present only from -8 downwards.
	if (Summary.LegacyFileVersion >= 0 || Summary.LegacyFileVersion < FPackageFileSummary::OldestReadableLegacyVersion)
	{
		Ar.SetError();
		return Ar;
	}
	if (Summary.LegacyFileVersion != -4 && !ReadValue(Ar, bSwapped, Summary.LegacyUE3Version))
	{
		return Ar;
	}
	if (!ReadValue(Ar, bSwapped, Summary.FileVersionUE.FileVersionUE4))
	{
		return Ar;
	}
	if (Summary.LegacyFileVersion <= -8 && !ReadValue(Ar, bSwapped, Summary.FileVersionUE.FileVersionUE5))
	{
		return Ar;
	}
	uint16 Major = 0;
	uint16 Minor = 0;
	uint16 Patch = 0;
	uint32 Changelist = 0;
	if (!ReadValue(Ar, bSwapped, Summary.FileVersionLicenseeUE) || !ReadValue(Ar, bSwapped, Major) || !ReadValue(Ar, bSwapped, Minor) ||
		!ReadValue(Ar, bSwapped, Patch) || !ReadValue(Ar, bSwapped, Changelist) || !ReadValue(Ar, bSwapped, Summary.BodySize))
	{
		return Ar;
	}
	Summary.SavedByEngineVersion.Set(Major, Minor, Patch, Changelist, FString());
	if (Summary.BodySize < 0)
	{
		Ar.SetError();
	}
	return Ar;
}
