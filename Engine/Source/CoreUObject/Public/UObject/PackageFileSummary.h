#pragma once

#include "CoreMinimal.h"
#include "Misc/EngineVersion.h"
#include "Serialization/Archive.h"
#include "UObject/Package.h"

// The engine-4 and engine-5 file versions of a package.
struct FPackageFileVersion
{
	int32 FileVersionUE4 = 0;
	int32 FileVersionUE5 = 0;

	static FPackageFileVersion CreateUE4Version(int32 Version) { return FPackageFileVersion{Version, 0}; }
	friend bool operator==(const FPackageFileVersion& A, const FPackageFileVersion& B)
	{
		return A.FileVersionUE4 == B.FileVersionUE4 && A.FileVersionUE5 == B.FileVersionUE5;
	}
};

// The package file versions this engine writes and reads, and its licensee version.
COREUOBJECT_API FPackageFileVersion GetCurrentPackageFileVersion();
inline constexpr int32 GPackageFileLicenseeUEVersion = 0;

// The binary summary at the start of a package file (layout in UObject/Package.h).
//
// Reading with operator<< accepts the tag in either byte order (the rest is then read swapped),
// reads the engine-3 version unless the legacy version is -4 and the engine-5 version only when
// the legacy version is -8 or lower (a version not read stays 0). The archive's error is set,
// and nothing after the failing field is read, when the tag is not the package tag, when the
// legacy version is not negative (files older than this layout) or below -8 (a layout newer than
// this engine knows), when the body size is negative, or when the bytes run out. A file from a
// newer engine whose layout is still readable reads without error: IsFileVersionTooNew says so.
struct COREUOBJECT_API FPackageFileSummary
{
	static constexpr int32 OldestReadableLegacyVersion = -8;

	uint32 Tag = 0;
	// True when the file was written in the other byte order.
	bool bByteSwapped = false;
	int32 LegacyFileVersion = 0;
	int32 LegacyUE3Version = 0;
	FPackageFileVersion FileVersionUE;
	int32 FileVersionLicenseeUE = 0;
	FEngineVersion SavedByEngineVersion;
	// Bytes of the text body that follows the summary.
	int32 BodySize = 0;

	FPackageFileVersion GetFileVersionUE() const { return FileVersionUE; }
	int32 GetFileVersionLicenseeUE() const { return FileVersionLicenseeUE; }
	// Either file version is higher than this engine's.
	bool IsFileVersionTooNew() const;
	// The size of the summary as written by this engine: the body starts there.
	static constexpr int32 WrittenSize = 38;

	friend COREUOBJECT_API FArchive& operator<<(FArchive& Ar, FPackageFileSummary& Summary);
};
