#pragma once

#include "CoreMinimal.h"
#include "QuorvelDataTablePatch.h"

class UDataTable;
class UQuorvelContract;

// A host data table of FQuorvelTestRow in a package of its own, with a Contract that publishes it
// (public and editable, its "$TableRowStruct" baseline, and "Rows.Sword.Weight" read-only), and
// host assets around it:
//
//   DT_Items   rows Sword (Count 7) and Shield (Count 7)
//   Rock       an object in a package the Contract lists as public
//   Secret     an object in a package whose asset policy is not public
//
// The Contract is kept from the collector for the fixture's life. Patches are made in the namespace of the fixture GUID of their number.
struct FQuorvelDataTableFixture
{
	FQuorvelDataTableFixture();
	~FQuorvelDataTableFixture();
	FQuorvelDataTableFixture(const FQuorvelDataTableFixture&) = delete;
	FQuorvelDataTableFixture& operator=(const FQuorvelDataTableFixture&) = delete;

	// A patch of the Mod GUID Number for the table, with the live schema and the given cells
	// (row, field, type word, value).
	UQuorvelDataTablePatch* MakePatch(uint32 GuidNumber, std::initializer_list<FQuorvelTableCell> Cells, const TCHAR* Name = TEXT("DP_Items"));

	// The table's rows as the package text form writes them.
	FString RowsText() const;
	// An object in the Mod's own namespace.
	UObject* MakeModAsset(uint32 GuidNumber, const TCHAR* Name);

	FString Root;
	UDataTable* Table = nullptr;
	UQuorvelContract* Contract = nullptr;
	UObject* Rock = nullptr;
	UObject* Secret = nullptr;
	// Times the table announced a change.
	TSharedRef<int32> Changes = MakeShared<int32>(0);
};

FQuorvelTableCell QuorvelCell(const TCHAR* Row, const TCHAR* Field, const TCHAR* Signature, const FString& Value);
