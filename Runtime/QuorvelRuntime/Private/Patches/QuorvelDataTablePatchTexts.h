#pragma once

#include "CoreMinimal.h"

// Texts of data-table patches. A text that ends in ": " is followed by the item it names.
namespace QuorvelDataTablePatchMessages
{
	inline constexpr const TCHAR* InvalidPatch = TEXT("QV1900: invalid Data Table patch, target permission or row schema");
	inline constexpr const TCHAR* HostSchemaChanged = TEXT("QV1900: Data Table host schema changed");
	// + table path + " :: " + cell key.
	inline constexpr const TCHAR* InvalidCell = TEXT("QV1901: invalid or read-only Data Table cell: ");
	inline constexpr const TCHAR* InvalidValue = TEXT("QV1902: invalid Data Table field value: ");
	inline constexpr const TCHAR* UnpublishedReference = TEXT("QV1903: undeclared or unpublished Data Table reference: ");
	inline constexpr const TCHAR* InvalidDependency = TEXT("QV1903: invalid Data Table cook dependency: ");
	inline constexpr const TCHAR* ManifestMismatch = TEXT("QV1904: Data Table payload identity differs from manifest");
	inline constexpr const TCHAR* Conflict = TEXT("Data Table fields use the first valid Mod in dependency order");
}

namespace QuorvelDataTablePatchLimits
{
	inline constexpr int32 MaxCells = 16384;
	inline constexpr int32 MaxReferences = 4096;
	inline constexpr int32 MaxRowNameLength = 128;
	inline constexpr int32 MaxValueLength = 1048576;
	inline constexpr int32 MaxFieldSegments = 32;
	inline constexpr int32 MaxFieldPathLength = 1024;
}

namespace QuorvelDataTablePatchText
{
	inline constexpr const TCHAR* SchemaPrefix = TEXT("DataTableSchema.v2:");
	inline constexpr const TCHAR* RowStructField = TEXT("$TableRowStruct");
	// Property text export and import flag: values in their delimited form.
	inline constexpr int32 PortDelimited = 1;
}
