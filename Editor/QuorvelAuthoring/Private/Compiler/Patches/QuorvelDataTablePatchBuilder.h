#pragma once

#include "CoreMinimal.h"

class FProperty;
class UDataTable;
class UQuorvelContract;
class UQuorvelDataTablePatch;

// Turns the changed cells of an overridden host data table into a Mod-owned data-table patch
// asset under ModRoot + "__QuorvelData/Table_" + the host hash, which the game validates and
// applies when the Mod loads. Only innermost values become cells. Game thread only.
namespace QuorvelCompiler
{
	// True with OutPatch set when a patch was built; true with OutPatch null when no cell changed;
	// false for no table (without a message) and on every refusal (one message).
	bool BuildDataTablePatch(UDataTable* Table, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelDataTablePatch*& OutPatch, FString& OutError,
		bool bSave);
	// The same for a table that has already passed the asset policy's validation.
	bool BuildValidatedDataTablePatch(UDataTable* Table, const UQuorvelContract& Contract, const FString& ModRoot, UQuorvelDataTablePatch*& OutPatch,
		FString& OutError, bool bSave);

	// Whether a value of the property is authored text (a string or a text, or a container of
	// them), whose changes of letter case are changes; other values (names, paths, enumerators)
	// compare ignoring case.
	bool IsAuthoredTextProperty(const FProperty* Property);

	inline constexpr const TCHAR* TableNotPublished = TEXT("QV1910: Data Table patch requires a published table and row type");
	inline constexpr const TCHAR* AmbiguousTablePath = TEXT("QV1911: ambiguous Data Table row/field path: ");
	inline constexpr const TCHAR* UnsupportedTableField = TEXT("QV1911: unsupported Data Table field: ");
	inline constexpr const TCHAR* CannotSaveTablePatch = TEXT("QV1912: cannot save Data Table patch: ");
}
