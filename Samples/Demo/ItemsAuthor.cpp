// The headless Mod editor with the author of Arena Items at the keyboard, who changes the game's
// item table through the editor's own surfaces:
//
//   0. makes the Mod's entry Blueprint and saves it;
//   1. waits until the source package holds the saved entry;
//   2. in the game's item table DT_Items (open to cell changes and new rows), sets the Shield's
//      Count to 4 and its Tag to Tower, adds the row Lance with Count 2, Weight 8.5 and Rarity Epic
//      and saves the table; the editor records the table among the Mod's overrides;
//   3. chooses "Build and export..." in the Mod menu and answers the file dialog with
//      "-AuthorExport=";
//   4. waits for the export's notification: exit 0 when it reads "Export succeeded.", else 1.
//
// The build's bake turns the changed cells and every cell of the added row into the Mod's table
// patch. Every step prints one "Author: " line.
#include "ExportingAuthor.h"

#include "Engine/DataTable.h"
#include "UObject/UnrealType.h"

namespace
{
	using QuorvelAuthor::Say;

	struct FCellEdit
	{
		const TCHAR* Row;
		const TCHAR* Field;
		const TCHAR* Value;
	};

	// Set as the table editor sets a cell: the field's text imported into the row.
	constexpr FCellEdit Edits[] = {
		{TEXT("Shield"), TEXT("Count"), TEXT("4")},
		{TEXT("Shield"), TEXT("Tag"), TEXT("Tower")},
		{TEXT("Lance"), TEXT("Count"), TEXT("2")},
		{TEXT("Lance"), TEXT("Weight"), TEXT("8.5")},
		{TEXT("Lance"), TEXT("Rarity"), TEXT("Epic")},
	};

	class FItemsAuthor : public QuorvelAuthor::FExportingAuthor
	{
	public:
		FItemsAuthor()
		{
			OwnSteps = {[this] { return ChangeItems(); }};
		}

	private:
		bool ChangeItems()
		{
			const FString TablePath = TEXT("/Game/Data/DT_Items.DT_Items");
			UDataTable* Items = LoadObject<UDataTable>(nullptr, *TablePath);
			const UScriptStruct* RowStruct = Items ? Items->GetRowStruct() : nullptr;
			if (RowStruct == nullptr)
			{
				return Finish(TEXT("the item table did not load with its row struct: ") + TablePath);
			}
			const FName Lance(TEXT("Lance"));
			if (Items->FindRowUnchecked(Lance) != nullptr)
			{
				return Finish(TEXT("the item table already has the row Lance: ") + TablePath);
			}
			Items->AddRow(Lance);
			for (const FCellEdit& Edit : Edits)
			{
				uint8* Row = Items->FindRowUnchecked(Edit.Row);
				const FProperty* Field = RowStruct->FindPropertyByName(Edit.Field);
				if (Row == nullptr || Field == nullptr || Field->ImportText_InContainer(Edit.Value, Row, Items, PPF_None) == nullptr)
				{
					return Finish(FString::Printf(TEXT("cannot set %s of the row %s to %s in %s"), Edit.Field, Edit.Row, Edit.Value, *TablePath));
				}
			}
			FString Failure;
			if (!SaveAsset(Items, Failure))
			{
				return Finish(TEXT("the item table was not saved: ") + Failure);
			}
			Say(TEXT("set the Shield's Count to 4 and Tag to Tower, added the row Lance (Count 2, Weight 8.5, Rarity Epic) in ") + TablePath
				+ TEXT(" and saved it; the Mod overrides ") + FString::Join(OverridePackages(), TEXT(", ")));
			return Next();
		}
	};
}

int main(int ArgC, char** ArgV)
{
	FItemsAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("ItemsAuthor"), Author, QuorvelAuthor::ECommandlets::WithoutAuthor);
}
