#include "Patches/QuorvelFieldRoutes.h"

#include "QuorvelDataTablePatch.h"
#include "QuorvelDataTablePatches.h"
#include "Patches/QuorvelDataTablePatchTexts.h"

#include "Engine/DataTable.h"
#include "Misc/CoreMisc.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Templates/Casts.h"
#include "UObject/UnrealType.h"

namespace Messages = QuorvelDataTablePatchMessages;
namespace Text = QuorvelDataTablePatchText;

namespace
{
	bool SameId(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	void SortEntries(TArray<FQuorvelFieldRouteEntry>& Entries)
	{
		Entries.StableSort([](const FQuorvelFieldRouteEntry& A, const FQuorvelFieldRouteEntry& B) {
			return A.Order != B.Order ? A.Order < B.Order : A.ModId.Compare(B.ModId, ESearchCase::IgnoreCase) < 0;
		});
	}

	FString RowKeyOf(const FString& Table, FName Row)
	{
		FString Key = Table;
		Key.Append(TEXT("::"));
		Row.AppendString(Key);
		return Key;
	}

	// The field path without empty segments, so that one field has one route however a patch
	// spells its path ("Stats..Speed" is "Stats.Speed"; keys ignore case).
	FString CanonicalField(const FString& Field)
	{
		if (!Field.StartsWith(TEXT(".")) && !Field.EndsWith(TEXT(".")) && !Field.Contains(TEXT("..")))
		{
			return Field;
		}
		TArray<FString> Segments;
		Field.ParseIntoArray(Segments, TEXT("."), true);
		return FString::Join(Segments, TEXT("."));
	}

	// The field's value as complete text: written whatever the value, so that a zero or empty
	// value comes back on removal too.
	FString ExportValue(const FProperty& Property, const void* Address, UDataTable* Table)
	{
		FString Value;
		Property.ExportTextItem(Value, Address, nullptr, Table, Text::PortDelimited);
		return Value;
	}

	bool ImportValue(const FProperty& Property, void* Address, UDataTable* Table, const FString& Value)
	{
		return Property.ImportText_Direct(*Value, Address, Table, Text::PortDelimited, GLog) != nullptr;
	}

	bool MatchesRemoval(const FQuorvelFieldRouteEntry& Entry, const UQuorvelSubsystem* Owner, const FString* ModId)
	{
		const UQuorvelSubsystem* EntryOwner = Entry.Owner.Get();
		return EntryOwner == nullptr || (EntryOwner == Owner && (ModId == nullptr || SameId(Entry.ModId, *ModId)));
	}

	void WriteCurrent(const FQuorvelFieldRoute& Route)
	{
		// A write that no longer resolves is skipped: there is nothing left to restore.
		(void)QuorvelDataTablePatches::ImportCell(Route, Route.Entries.Num() > 0 ? Route.Entries[0].Value : Route.BaselineValue);
	}

	void Announce(const TArray<UDataTable*>& Tables)
	{
		for (UDataTable* Table : Tables)
		{
			if (IsValid(Table))
			{
				Table->HandleDataTableChanged();
			}
		}
	}
}

FQuorvelFieldRouteRegistry& FQuorvelFieldRouteRegistry::Get()
{
	static FQuorvelFieldRouteRegistry Registry;
	return Registry;
}

FQuorvelFieldRoute& FQuorvelFieldRouteRegistry::AddRoute(const FString& Key, const FString& RowKey, FQuorvelFieldRoute&& Route)
{
	Route.RowKey = RowKey;
	++RowRoutes.FindOrAdd(RowKey);
	if (Route.bAddedRow)
	{
		AddedRows.Add(RowKey);
	}
	return *Routes.Add(Key, MakeUnique<FQuorvelFieldRoute>(MoveTemp(Route)));
}

void FQuorvelFieldRouteRegistry::RemoveRoute(const FString& Key)
{
	const TUniquePtr<FQuorvelFieldRoute>* Route = Routes.Find(Key);
	checkf(Route != nullptr, TEXT("Internal error: removing a field route that does not exist"));
	const FString& RowKey = (*Route)->RowKey;
	int32& Count = RowRoutes.FindChecked(RowKey);
	if (--Count == 0)
	{
		AddedRows.Remove(RowKey);
		RowRoutes.Remove(RowKey);
	}
	Routes.Remove(Key);
}

void FQuorvelFieldRouteRegistry::AddReferencedObjects(FReferenceCollector& Collector)
{
	for (TPair<FString, TUniquePtr<FQuorvelFieldRoute>>& Pair : Routes)
	{
		Collector.AddReferencedObject(Pair.Value->Table);
		for (FQuorvelFieldRouteEntry& Entry : Pair.Value->Entries)
		{
			Collector.AddReferencedObject(Entry.Patch);
		}
	}
}

bool QuorvelDataTablePatches::ImportCell(const FQuorvelFieldRoute& Route, const FString& Value)
{
	uint8* Row = Route.Table != nullptr ? Route.Table->FindRowUnchecked(Route.Row) : nullptr;
	void* Address = nullptr;
	const FProperty* Property = Row != nullptr ? Field(Route.Table->GetRowStruct(), Row, Route.Field, Address) : nullptr;
	if (Property == nullptr)
	{
		return false;
	}
	return ImportValue(*Property, Address, Route.Table, Value);
}

bool QuorvelDataTablePatches::Apply(UQuorvelSubsystem* Owner, const FString& ModId, int32 Order, const UQuorvelDataTablePatch* Patch,
	const UQuorvelContract* Contract, FString& OutError)
{
	check(IsInGameThread());
	if (Owner == nullptr)
	{
		OutError = Messages::InvalidPatch;
		return false;
	}
	if (!Validate(Patch, Contract, OutError))
	{
		return false;
	}
	UDataTable* Table = Cast<UDataTable>(Patch->TargetTable.ResolveObject());
	checkf(Table != nullptr, TEXT("Internal error: a validated data-table patch names no loaded table"));
	const FString TablePath = Table->GetPathName();
	FQuorvelFieldRouteRegistry& Registry = FQuorvelFieldRouteRegistry::Get();
	const UScriptStruct* RowStruct = Table->GetRowStruct();
	TSet<FName> AddedRows;
	for (const FQuorvelTableCell& Cell : Patch->Cells)
	{
		uint8* Row = Table->FindRowUnchecked(Cell.Row);
		if (Row == nullptr)
		{
			Table->AddRow(Cell.Row);
			AddedRows.Add(Cell.Row);
			Row = Table->FindRowUnchecked(Cell.Row);
		}
		// The field resolves: validation resolved it on a row of the same struct.
		void* Address = nullptr;
		const FProperty* Property = Field(RowStruct, Row, Cell.Field, Address);
		checkf(Property != nullptr, TEXT("Internal error: a validated data-table cell names no field"));
		FString RowKey = RowKeyOf(TablePath, Cell.Row);
		const FString FieldPath = CanonicalField(Cell.Field);
		FString Key = RowKey;
		Key.Append(TEXT("::"));
		Key.Append(FieldPath);
		FQuorvelFieldRoute* Route = nullptr;
		if (const TUniquePtr<FQuorvelFieldRoute>* Found = Registry.Routes.Find(Key))
		{
			Route = Found->Get();
		}
		if (Route == nullptr)
		{
			FQuorvelFieldRoute NewRoute;
			NewRoute.Table = Table;
			NewRoute.Row = Cell.Row;
			NewRoute.Field = FieldPath;
			NewRoute.BaselineValue = ExportValue(*Property, Address, Table);
			NewRoute.bAddedRow = AddedRows.Contains(Cell.Row) || Registry.AddedRows.Contains(RowKey);
			Route = &Registry.AddRoute(Key, RowKey, MoveTemp(NewRoute));
		}
		const bool bHasEntry = Route->Entries.ContainsByPredicate([Owner, &ModId](const FQuorvelFieldRouteEntry& Entry) {
			return Entry.Owner.Get() == Owner && SameId(Entry.ModId, ModId);
		});
		if (!bHasEntry)
		{
			Route->Entries.Add(FQuorvelFieldRouteEntry{Owner, ModId, Cell.Value, Order, Patch});
			SortEntries(Route->Entries);
		}
		if (Route->bAddedRow)
		{
			Route->RowOwners.Add(Owner);
		}
		// A write that does not import is skipped, as every write of a route is.
		(void)ImportValue(*Property, Address, Table, Route->Entries[0].Value);
	}
	Table->HandleDataTableChanged();
	return true;
}

bool QuorvelDataTablePatches::RemoveMod(const UQuorvelSubsystem* Owner, const FString& ModId)
{
	check(IsInGameThread());
	FQuorvelFieldRouteRegistry& Registry = FQuorvelFieldRouteRegistry::Get();
	TArray<UDataTable*> Changed;
	TArray<FString> Emptied;
	bool bTouchedAddedRow = false;
	for (TPair<FString, TUniquePtr<FQuorvelFieldRoute>>& Pair : Registry.Routes)
	{
		FQuorvelFieldRoute& Route = *Pair.Value;
		if (Route.Entries.RemoveAll([Owner, &ModId](const FQuorvelFieldRouteEntry& Entry) { return MatchesRemoval(Entry, Owner, &ModId); }) == 0)
		{
			continue;
		}
		Changed.AddUnique(Route.Table);
		bTouchedAddedRow |= Route.bAddedRow;
		WriteCurrent(Route);
		if (Route.Entries.Num() == 0 && !Route.bAddedRow)
		{
			Emptied.Add(Pair.Key);
		}
	}
	for (const FString& Key : Emptied)
	{
		Registry.RemoveRoute(Key);
	}
	Announce(Changed);
	return !bTouchedAddedRow;
}

void QuorvelDataTablePatches::RemoveOwner(const UQuorvelSubsystem* Owner)
{
	check(IsInGameThread());
	FQuorvelFieldRouteRegistry& Registry = FQuorvelFieldRouteRegistry::Get();
	TArray<UDataTable*> Changed;
	TArray<FString> Emptied;
	struct FRemovedRow
	{
		UDataTable* Table;
		FName Row;
		FString Key;
	};
	TArray<FRemovedRow> RowsToRemove;
	for (TPair<FString, TUniquePtr<FQuorvelFieldRoute>>& Pair : Registry.Routes)
	{
		FQuorvelFieldRoute& Route = *Pair.Value;
		const int32 RemovedEntries = Route.Entries.RemoveAll([Owner](const FQuorvelFieldRouteEntry& Entry) { return MatchesRemoval(Entry, Owner, nullptr); });
		const int32 OwnersBefore = Route.RowOwners.Num();
		for (auto It = Route.RowOwners.CreateIterator(); It; ++It)
		{
			const UQuorvelSubsystem* RowOwner = It->Get();
			if (RowOwner == nullptr || RowOwner == Owner)
			{
				It.RemoveCurrent();
			}
		}
		if (RemovedEntries == 0 && Route.RowOwners.Num() == OwnersBefore)
		{
			continue;
		}
		Changed.AddUnique(Route.Table);
		// The baseline is written for a field of an added row too: another route may keep the
		// row, which must not keep a value nobody sets any more.
		WriteCurrent(Route);
		if (Route.Entries.Num() == 0 && Route.RowOwners.Num() == 0)
		{
			if (Route.bAddedRow)
			{
				RowsToRemove.Add(FRemovedRow{Route.Table, Route.Row, Route.RowKey});
			}
			Emptied.Add(Pair.Key);
		}
	}
	for (const FString& Key : Emptied)
	{
		Registry.RemoveRoute(Key);
	}
	for (const FRemovedRow& Row : RowsToRemove)
	{
		// A row goes once no route names it any more.
		if (!Registry.RowRoutes.Contains(Row.Key) && IsValid(Row.Table) && Row.Table->FindRowUnchecked(Row.Row) != nullptr)
		{
			Row.Table->RemoveRow(Row.Row);
		}
	}
	Announce(Changed);
}

TArray<FQuorvelConflictInfo> QuorvelDataTablePatches::Conflicts(const UQuorvelSubsystem* Owner)
{
	TArray<FQuorvelConflictInfo> Rows;
	for (const TPair<FString, TUniquePtr<FQuorvelFieldRoute>>& Pair : FQuorvelFieldRouteRegistry::Get().Routes)
	{
		TArray<FString> Ids;
		for (const FQuorvelFieldRouteEntry& Entry : Pair.Value->Entries)
		{
			if (Entry.Owner.Get() == Owner)
			{
				Ids.Add(Entry.ModId);
			}
		}
		if (Ids.Num() < 2)
		{
			continue;
		}
		FQuorvelConflictInfo& Row = Rows.AddDefaulted_GetRef();
		Row.PackagePath = Pair.Key;
		Row.Description = Messages::Conflict;
		Row.WinningModId = Ids[0];
		Row.ModIds = MoveTemp(Ids);
	}
	return Rows;
}
