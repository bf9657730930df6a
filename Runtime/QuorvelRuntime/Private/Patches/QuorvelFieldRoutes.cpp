#include "Patches/QuorvelFieldRoutes.h"

#include "QuorvelDataTablePatch.h"
#include "QuorvelDataTablePatches.h"
#include "Patches/QuorvelDataTablePatchTexts.h"
#include "Patches/QuorvelTableFields.h"
#include "Patches/QuorvelWholeValueText.h"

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

	bool WinsOver(const FQuorvelFieldRouteEntry& A, const FQuorvelFieldRouteEntry& B)
	{
		return A.Order != B.Order ? A.Order < B.Order : A.ModId().Compare(B.ModId(), ESearchCase::IgnoreCase) < 0;
	}

	// Adds Entry after every entry that does not lose to it, keeping the winning order stable.
	// Returns the entry's place.
	int32 InsertEntry(decltype(FQuorvelFieldRoute::Entries)& Entries, FQuorvelFieldRouteEntry&& Entry)
	{
		int32 Index = Entries.Num();
		while (Index > 0 && WinsOver(Entry, Entries[Index - 1]))
		{
			--Index;
		}
		Entries.Insert(MoveTemp(Entry), Index);
		return Index;
	}

	// No empty segment: no dot first, last or after another dot. One scan, as every cell asks.
	bool IsCanonicalField(const FString& Field)
	{
		const TCHAR* Chars = *Field;
		const int32 Length = Field.Len();
		for (int32 Index = 0; Index < Length; ++Index)
		{
			if (Chars[Index] == TEXT('.') && (Index == 0 || Index == Length - 1 || Chars[Index - 1] == TEXT('.')))
			{
				return false;
			}
		}
		return true;
	}

	// The field path without empty segments, so that one field has one route however a patch
	// spells its path ("Stats..Speed" is "Stats.Speed"; keys ignore case).
	FString CanonicalField(const FString& Field)
	{
		if (IsCanonicalField(Field))
		{
			return Field;
		}
		TArray<FString> Segments;
		Field.ParseIntoArray(Segments, TEXT("."), true);
		return FString::Join(Segments, TEXT("."));
	}

	// The field's value as complete text, to be given back on removal.
	FString ExportValue(const FProperty& Property, const void* Address, UDataTable* Table)
	{
		return QuorvelWholeValueText::Export(Property, Address, Table, Text::PortDelimited);
	}

	bool ImportValue(const FProperty& Property, void* Address, UDataTable* Table, const TCHAR* Value)
	{
		return Property.ImportText_Direct(Value, Address, Table, Text::PortDelimited, GLog) != nullptr;
	}

	// Copies the values of one application into shared blocks (see FQuorvelEntryTexts): the Mod id
	// once per block, each value after the last.
	class FEntryTextWriter
	{
	public:
		explicit FEntryTextWriter(const FString& InModId)
			: ModId(InModId)
		{
		}

		// Copies Value into the current block, or a new one when it would pass the block's bound,
		// and points Entry at the copy.
		void Write(const FString& Value, FQuorvelFieldRouteEntry& Entry)
		{
			const int32 Length = Value.Len();
			if (!Block.IsValid() || (Block->Values.Num() > 0 && Length >= MaxBlockChars - Block->Values.Num()))
			{
				Block = MakeShared<FQuorvelEntryTexts>();
				Block->ModId = ModId;
			}
			Entry.ValueStart = Block->Values.Num();
			Block->Values.Append(*Value, Length);
			Block->Values.Add(TEXT('\0'));
			Entry.Texts = Block;
		}

	private:
		// A block outlives its application while any of its entries stays, so blocks are kept
		// small; one value longer than this gets a block of its own.
		static constexpr int32 MaxBlockChars = 1 << 16;

		const FString& ModId;
		TSharedPtr<FQuorvelEntryTexts> Block;
	};

	// A removal takes the entries of the owner's Mod (every Mod of the owner when ModId is null) and
	// those of owners that no longer exist.
	bool MatchesRemoval(const TWeakObjectPtr<UQuorvelSubsystem>& EntryOwner, const FString& EntryModId, const UQuorvelSubsystem* Owner,
		const FString* ModId)
	{
		const UQuorvelSubsystem* Alive = EntryOwner.Get();
		return Alive == nullptr || (Alive == Owner && (ModId == nullptr || SameId(EntryModId, *ModId)));
	}

	bool MatchesRemoval(const FQuorvelFieldRouteEntry& Entry, const UQuorvelSubsystem* Owner, const FString* ModId)
	{
		return MatchesRemoval(Entry.Owner, Entry.ModId(), Owner, ModId);
	}

	void WriteCurrent(const FQuorvelFieldRoute& Route)
	{
		// A write that no longer resolves is skipped: there is nothing left to restore.
		(void)QuorvelDataTablePatches::ImportCell(Route, Route.Entries.Num() > 0 ? Route.Entries[0].Value() : *Route.BaselineValue);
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

FString FQuorvelFieldRoute::KeyText() const
{
	FString Text = Table != nullptr ? Table->GetPathName() : FString();
	Text.Append(TEXT("::"));
	Row.AppendString(Text);
	Text.Append(TEXT("::"));
	Text.Append(Field);
	return Text;
}

FQuorvelFieldRoute* FQuorvelFieldRouteRegistry::Find(const FQuorvelFieldRouteKey& Key) const
{
	const TUniquePtr<FQuorvelFieldRoute>* Found = Routes.Find(Key);
	return Found != nullptr ? Found->Get() : nullptr;
}

FQuorvelFieldRoute* FQuorvelFieldRouteRegistry::FindByText(const FString& Text) const
{
	for (const TUniquePtr<FQuorvelFieldRoute>& Route : Routes)
	{
		if (Route->KeyText() == Text)
		{
			return Route.Get();
		}
	}
	return nullptr;
}

FQuorvelFieldRoute& FQuorvelFieldRouteRegistry::AddRoute(TUniquePtr<FQuorvelFieldRoute> Route)
{
	const FQuorvelTableRowKey RowKey{Route->Table, Route->Row};
	++RowRoutes.FindOrAdd(RowKey);
	if (Route->bAddedRow)
	{
		AddedRows.Add(RowKey);
	}
	FQuorvelFieldRoute& Added = *Route;
	Routes.Add(MoveTemp(Route));
	return Added;
}

void FQuorvelFieldRouteRegistry::ReserveMore(int32 Count)
{
	const int32 Needed = Routes.Num() + Count;
	if (Needed <= ReservedRoutes)
	{
		return;
	}
	ReservedRoutes = FMath::Max(Needed, 2 * ReservedRoutes);
	Routes.Reserve(ReservedRoutes);
}

FQuorvelFieldContributor& FQuorvelFieldRouteRegistry::FindOrAddContributor(UQuorvelSubsystem* Owner, const FString& ModId)
{
	FQuorvelFieldContributor* Found = Contributors.FindByPredicate([Owner, &ModId](const FQuorvelFieldContributor& Contributor) {
		return Contributor.Owner.Get() == Owner && SameId(Contributor.ModId, ModId);
	});
	if (Found != nullptr)
	{
		return *Found;
	}
	FQuorvelFieldContributor& Added = Contributors.AddDefaulted_GetRef();
	Added.Owner = Owner;
	Added.ModId = ModId;
	return Added;
}

TArray<FQuorvelFieldContributor> FQuorvelFieldRouteRegistry::TakeContributors(const UQuorvelSubsystem* Owner, const FString* ModId)
{
	TArray<FQuorvelFieldContributor> Taken;
	for (int32 Index = Contributors.Num() - 1; Index >= 0; --Index)
	{
		if (MatchesRemoval(Contributors[Index].Owner, Contributors[Index].ModId, Owner, ModId))
		{
			Taken.Add(MoveTemp(Contributors[Index]));
			Contributors.RemoveAt(Index);
		}
	}
	return Taken;
}

void FQuorvelFieldRouteRegistry::RemoveRoute(const FQuorvelFieldRoute& Route)
{
	const FSetElementId Id = Routes.FindId(FQuorvelFieldRouteKey{Route.Table, Route.Row, Route.Field});
	checkf(Routes.IsValidId(Id) && Routes[Id].Get() == &Route, TEXT("Internal error: removing a field route that does not exist"));
	const FQuorvelTableRowKey RowKey{Route.Table, Route.Row};
	int32& Count = RowRoutes.FindChecked(RowKey);
	if (--Count == 0)
	{
		AddedRows.Remove(RowKey);
		RowRoutes.Remove(RowKey);
	}
	// Removed by its slot: the key views the route's own text, which goes with the route.
	Routes.Remove(Id);
}

void FQuorvelFieldRouteRegistry::AddReferencedObjects(FReferenceCollector& Collector)
{
	for (TUniquePtr<FQuorvelFieldRoute>& Route : Routes)
	{
		Collector.AddReferencedObject(Route->Table);
		for (FQuorvelFieldRouteEntry& Entry : Route->Entries)
		{
			Collector.AddReferencedObject(Entry.Patch);
		}
	}
}

bool QuorvelDataTablePatches::ImportCell(const FQuorvelFieldRoute& Route, const TCHAR* Value)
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
	FQuorvelValidatedValues Values;
	if (!ValidateKeepingValues(Patch, Contract, OutError, Values))
	{
		return false;
	}
	ApplyValidated(Owner, ModId, Order, Patch, &Values);
	return true;
}

void QuorvelDataTablePatches::ApplyValidated(UQuorvelSubsystem* Owner, const FString& ModId, int32 Order, const UQuorvelDataTablePatch* Patch,
	const FQuorvelValidatedValues* Values)
{
	check(IsInGameThread() && Owner != nullptr);
	UDataTable* Table = Cast<UDataTable>(Patch->TargetTable.ResolveObject());
	checkf(Table != nullptr, TEXT("Internal error: a validated data-table patch names no loaded table"));
	FQuorvelFieldRouteRegistry& Registry = FQuorvelFieldRouteRegistry::Get();
	FQuorvelTableFields Fields(Table->GetRowStruct());
	TSet<FName> AddedRows;
	Registry.ReserveMore(Patch->Cells.Num());
	TArray<FQuorvelFieldRoute*>& ModRoutes = Registry.FindOrAddContributor(Owner, ModId).Routes;
	FEntryTextWriter Texts(ModId);
	for (int32 CellIndex = 0; CellIndex < Patch->Cells.Num(); ++CellIndex)
	{
		const FQuorvelTableCell& Cell = Patch->Cells[CellIndex];
		uint8* Row = Table->FindRowUnchecked(Cell.Row);
		if (Row == nullptr)
		{
			Table->AddRow(Cell.Row);
			AddedRows.Add(Cell.Row);
			Row = Table->FindRowUnchecked(Cell.Row);
		}
		// The field resolves: validation resolved it on a row of the same struct.
		void* Address = nullptr;
		const FProperty* Property = Fields.Find(Row, Cell.Field, Address);
		checkf(Property != nullptr, TEXT("Internal error: a validated data-table cell names no field"));
		// Most paths are canonical already: only the others are copied.
		const bool bCanonical = IsCanonicalField(Cell.Field);
		const FString Respelled = bCanonical ? FString() : CanonicalField(Cell.Field);
		const FString& FieldPath = bCanonical ? Cell.Field : Respelled;
		FQuorvelFieldRoute* Route = Registry.Find(FQuorvelFieldRouteKey{Table, Cell.Row, FieldPath});
		if (Route == nullptr)
		{
			TUniquePtr<FQuorvelFieldRoute> NewRoute = MakeUnique<FQuorvelFieldRoute>();
			NewRoute->Table = Table;
			NewRoute->Row = Cell.Row;
			NewRoute->Field = FieldPath;
			NewRoute->BaselineValue = ExportValue(*Property, Address, Table);
			NewRoute->bAddedRow = AddedRows.Contains(Cell.Row) || Registry.AddedRows.Contains(FQuorvelTableRowKey{Table, Cell.Row});
			Route = &Registry.AddRoute(MoveTemp(NewRoute));
		}
		const bool bHasEntry = Route->Entries.ContainsByPredicate([Owner, &ModId](const FQuorvelFieldRouteEntry& Entry) {
			return Entry.Owner.Get() == Owner && SameId(Entry.ModId(), ModId);
		});
		bool bWinsNow = false;
		if (!bHasEntry)
		{
			FQuorvelFieldRouteEntry Entry{Owner, nullptr, 0, Order, Patch};
			Texts.Write(Cell.Value, Entry);
			bWinsNow = InsertEntry(Route->Entries, MoveTemp(Entry)) == 0;
			ModRoutes.Add(Route);
		}
		if (Route->bAddedRow)
		{
			Route->RowOwners.AddUnique(Owner);
		}
		// The cell's own value wins: validation imported this very text, so its bytes are copied.
		const uint8* Validated = bWinsNow && Values != nullptr ? Values->Find(CellIndex) : nullptr;
		if (Validated != nullptr)
		{
			Property->CopySingleValue(Address, Validated);
			continue;
		}
		// A write that does not import is skipped, as every write of a route is.
		(void)ImportValue(*Property, Address, Table, Route->Entries[0].Value());
	}
	Table->HandleDataTableChanged();
}

bool QuorvelDataTablePatches::RemoveMod(const UQuorvelSubsystem* Owner, const FString& ModId)
{
	check(IsInGameThread());
	FQuorvelFieldRouteRegistry& Registry = FQuorvelFieldRouteRegistry::Get();
	TArray<UDataTable*> Changed;
	bool bTouchedAddedRow = false;
	// Only the routes where the removed entries are: the Mod's own, and those of owners that no
	// longer exist. Each is visited once, so a route that empties goes at once, while its memory is
	// still in the caches.
	TArray<FQuorvelFieldContributor> Taken = Registry.TakeContributors(Owner, &ModId);
	TArray<FQuorvelFieldRoute*> Visit;
	if (Taken.Num() == 1)
	{
		Visit = MoveTemp(Taken[0].Routes);
	}
	else
	{
		TSet<FQuorvelFieldRoute*> Seen;
		for (FQuorvelFieldContributor& Contributor : Taken)
		{
			for (FQuorvelFieldRoute* Route : Contributor.Routes)
			{
				bool bSeen = false;
				Seen.Add(Route, &bSeen);
				if (!bSeen)
				{
					Visit.Add(Route);
				}
			}
		}
	}
	for (FQuorvelFieldRoute* RoutePointer : Visit)
	{
		FQuorvelFieldRoute& Route = *RoutePointer;
		if (Route.Entries.RemoveAll([Owner, &ModId](const FQuorvelFieldRouteEntry& Entry) { return MatchesRemoval(Entry, Owner, &ModId); }) == 0)
		{
			continue;
		}
		Changed.AddUnique(Route.Table);
		bTouchedAddedRow |= Route.bAddedRow;
		WriteCurrent(Route);
		if (Route.Entries.Num() == 0 && !Route.bAddedRow)
		{
			Registry.RemoveRoute(Route);
		}
	}
	Announce(Changed);
	return !bTouchedAddedRow;
}

void QuorvelDataTablePatches::RemoveOwner(const UQuorvelSubsystem* Owner)
{
	check(IsInGameThread());
	FQuorvelFieldRouteRegistry& Registry = FQuorvelFieldRouteRegistry::Get();
	TArray<UDataTable*> Changed;
	TArray<const FQuorvelFieldRoute*> Emptied;
	TArray<FQuorvelTableRowKey> RowsToRemove;
	// An owner's end walks every route: its added rows' owners are not indexed by Mod.
	Registry.TakeContributors(Owner, nullptr);
	for (TUniquePtr<FQuorvelFieldRoute>& Entry : Registry.Routes)
	{
		FQuorvelFieldRoute& Route = *Entry;
		const int32 RemovedEntries = Route.Entries.RemoveAll([Owner](const FQuorvelFieldRouteEntry& Entry) { return MatchesRemoval(Entry, Owner, nullptr); });
		const int32 RemovedOwners = Route.RowOwners.RemoveAll([Owner](const TWeakObjectPtr<UQuorvelSubsystem>& RowOwner) {
			const UQuorvelSubsystem* Alive = RowOwner.Get();
			return Alive == nullptr || Alive == Owner;
		});
		if (RemovedEntries == 0 && RemovedOwners == 0)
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
				RowsToRemove.Add(FQuorvelTableRowKey{Route.Table, Route.Row});
			}
			Emptied.Add(&Route);
		}
	}
	for (const FQuorvelFieldRoute* Route : Emptied)
	{
		Registry.RemoveRoute(*Route);
	}
	for (const FQuorvelTableRowKey& Row : RowsToRemove)
	{
		// A row goes once no route names it any more.
		UDataTable* Table = const_cast<UDataTable*>(Row.Table);
		if (!Registry.RowRoutes.Contains(Row) && IsValid(Table) && Table->FindRowUnchecked(Row.Row) != nullptr)
		{
			Table->RemoveRow(Row.Row);
		}
	}
	Announce(Changed);
}

TArray<FQuorvelConflictInfo> QuorvelDataTablePatches::Conflicts(const UQuorvelSubsystem* Owner)
{
	TArray<FQuorvelConflictInfo> Rows;
	for (const TUniquePtr<FQuorvelFieldRoute>& Route : FQuorvelFieldRouteRegistry::Get().Routes)
	{
		TArray<FString> Ids;
		for (const FQuorvelFieldRouteEntry& Entry : Route->Entries)
		{
			if (Entry.Owner.Get() == Owner)
			{
				Ids.Add(Entry.ModId());
			}
		}
		if (Ids.Num() < 2)
		{
			continue;
		}
		FQuorvelConflictInfo& Row = Rows.AddDefaulted_GetRef();
		Row.PackagePath = Route->KeyText();
		Row.Description = Messages::Conflict;
		Row.WinningModId = Ids[0];
		Row.ModIds = MoveTemp(Ids);
	}
	return Rows;
}
