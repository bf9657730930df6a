#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/ObjectMacros.h"
#include "DataTable.generated.h"

// The base of native row structs.
USTRUCT(BlueprintType)
struct ENGINE_API FTableRowBase
{
	GENERATED_BODY()

	virtual ~FTableRowBase() = default;
};

// The rows of a data table, each a block of memory laid out as RowStruct, by name in insertion
// order. The table holds it as the reflected property "RowMap", so rows travel with the package
// and with property text. Text form:
//   (RowStruct=/Script/Pkg.Struct,Rows=(("RowA",(Field=1,...)),("RowB",(...))))
// and "()" without a row struct. Each row is the export text of RowStruct. Objects that rows
// refer to are reported to the garbage collector and to reference walkers through the table.
struct ENGINE_API FDataTableRowStorage
{
	FDataTableRowStorage() = default;
	FDataTableRowStorage(const FDataTableRowStorage& Other);
	FDataTableRowStorage& operator=(const FDataTableRowStorage& Other);
	~FDataTableRowStorage();

	static UScriptStruct* StaticStruct();

	// Frees every row and adopts NewStruct for later rows.
	void Reset(const UScriptStruct* NewStruct);

	const UScriptStruct* Struct = nullptr;
	TMap<FName, uint8*> Rows;
};

DECLARE_MULTICAST_DELEGATE(FOnDataTableChanged);

// A table of rows of one struct type, by row name. Rows keep the order they were added in.
// Adding or removing rows does not announce anything; callers announce a finished change with
// HandleDataTableChanged, which broadcasts OnDataTableChanged.
UCLASS(BlueprintType)
class ENGINE_API UDataTable : public UObject
{
	GENERATED_BODY()
public:
	// The struct of every row. Changing it while rows exist drops them on the next row operation.
	UPROPERTY(VisibleAnywhere, Category = "DataTable")
	UScriptStruct* RowStruct = nullptr;

	UPROPERTY()
	FDataTableRowStorage RowMap;

	const UScriptStruct* GetRowStruct() const { return RowStruct; }
	const TMap<FName, uint8*>& GetRowMap() const;
	TArray<FName> GetRowNames() const;

	// Adds a row with the row struct's default values; an existing row of that name is reset to
	// them in place. Nothing happens without a row struct or with the name None.
	void AddRow(FName RowName);
	// Adds a row copied from RowData (of RowType, which must be the row struct or derive from it);
	// an existing row of that name takes the new values in place.
	void AddRow(FName RowName, const uint8* RowData, const UScriptStruct* RowType);
	void AddRow(FName RowName, const FTableRowBase& RowData);
	// Removes the row; nothing happens when there is none.
	void RemoveRow(FName RowName);
	void EmptyTable();

	uint8* FindRowUnchecked(FName RowName) const;
	// The row as T when the row struct is T or derives from it; null (with a warning naming
	// ContextString when bWarnIfRowMissing) otherwise.
	template <typename T>
	T* FindRow(FName RowName, const FString& ContextString, bool bWarnIfRowMissing = true) const
	{
		static_assert(std::is_base_of_v<FTableRowBase, T>, "FindRow may only be used with row structs derived from FTableRowBase");
		if (!RowStruct || !RowStruct->IsChildOf(T::StaticStruct()))
		{
			WarnRowTypeMismatch(ContextString);
			return nullptr;
		}
		uint8* Row = FindRowUnchecked(RowName);
		if (!Row && bWarnIfRowMissing)
		{
			WarnRowMissing(RowName, ContextString);
		}
		return reinterpret_cast<T*>(Row);
	}

	// Broadcasts OnDataTableChanged.
	void HandleDataTableChanged(FName ChangedRowName = NAME_None);
	FOnDataTableChanged& OnDataTableChanged() { return OnDataTableChangedDelegate; }

private:
	// Drops rows made with another struct than the current row struct.
	void SyncRowStruct();
	void WarnRowTypeMismatch(const FString& ContextString) const;
	void WarnRowMissing(FName RowName, const FString& ContextString) const;

	FOnDataTableChanged OnDataTableChangedDelegate;
};
