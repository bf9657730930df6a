/*
 * Builds an in-memory data table, neighbouring assets and a Contract describing them, then makes
 * patches and Mod assets to use against that table. The constructor must finish first, because
 * patches take their target path and row schema from the live table. Root runs through the package
 * names the fixture creates, which keeps one fixture's objects apart from another's.
 */
#include "QuorvelDataTableFixture.h"

#include "QuorvelContract.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelFunctionPatchFixture.h"
#include "QuorvelTableTestTypes.h"

#include "Engine/DataTable.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	UObject* MakeAsset(const FString& PackageName, const TCHAR* Name, UClass* Class = UObject::StaticClass())
	{
		UPackage* Package = CreatePackage(*PackageName);
		return NewObject<UObject>(Package, Class, FName(Name), EObjectFlags(RF_Public | RF_Standalone));
	}
}

FQuorvelTableCell QuorvelCell(const TCHAR* Row, const TCHAR* Field, const TCHAR* Signature, const FString& Value)
{
	FQuorvelTableCell Cell;
	Cell.Row = Row;
	Cell.Field = Field;
	Cell.Signature = Signature;
	Cell.Value = Value;
	return Cell;
}

FQuorvelDataTableFixture::FQuorvelDataTableFixture()
{
	// The counter is shared by all fixtures in the process: the first gets DtPatch1, the second
	// DtPatch2. Reusing a Root would make new objects collide with those under the earlier paths.
	static int32 Count = 0;
	Root = FString::Printf(TEXT("DtPatch%d"), ++Count);
	Table = static_cast<UDataTable*>(MakeAsset(FString::Printf(TEXT("/Game/%s/DT_Items"), *Root), TEXT("DT_Items"), UDataTable::StaticClass()));
	Table->RowStruct = FQuorvelTestRow::StaticStruct();
	Table->AddRow(TEXT("Sword"));
	Table->AddRow(TEXT("Shield"));
	// The lambda holds its own reference to the counter, not the fixture, so a broadcast after the
	// fixture is gone still writes to live memory. Binding after both AddRow calls keeps them out
	// of the count.
	TSharedRef<int32> Counter = Changes;
	Table->OnDataTableChanged().AddLambda([Counter] { ++*Counter; });
	Rock = MakeAsset(FString::Printf(TEXT("/Game/%s/Rock"), *Root), TEXT("Rock"));
	Secret = MakeAsset(FString::Printf(TEXT("/Game/%s/Secret"), *Root), TEXT("Secret"));

	Contract = NewObject<UQuorvelContract>(GetTransientPackage());
	Contract->AddToRoot();
	Contract->PublicAssetPackages.Add(Rock->GetOutermost()->GetName());
	FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
	Policy.ObjectPath = Table->GetPathName();
	Policy.PackagePath = Table->GetOutermost()->GetName();
	Policy.bPublic = true;
	Policy.bEditable = true;
	FQuorvelAssetFieldInfo& RowStruct = Policy.Fields.AddDefaulted_GetRef();
	RowStruct.Path = TEXT("$TableRowStruct");
	RowStruct.BaselineValue = QuorvelDataTablePatches::Schema(Table->GetRowStruct());
	RowStruct.bPublic = true;
	// Growing Fields can move its elements, so RowStruct must be filled in before this and not
	// used afterwards.
	FQuorvelAssetFieldInfo& ReadOnly = Policy.Fields.AddDefaulted_GetRef();
	ReadOnly.Path = TEXT("Rows.Sword.Weight");
	ReadOnly.bPublic = true;
	ReadOnly.bEditable = false;
	// Likewise, Policy may dangle once AssetPolicies grows here.
	FQuorvelAssetInfo& Closed = Contract->AssetPolicies.AddDefaulted_GetRef();
	Closed.ObjectPath = Secret->GetPathName();
	Closed.PackagePath = Secret->GetOutermost()->GetName();
	Closed.bPublic = false;
}

FQuorvelDataTableFixture::~FQuorvelDataTableFixture()
{
	Contract->RemoveFromRoot();
}

UQuorvelDataTablePatch* FQuorvelDataTableFixture::MakePatch(uint32 GuidNumber, std::initializer_list<FQuorvelTableCell> Cells, const TCHAR* Name)
{
	// No separator is added between namespace and Root, so the namespace string must supply its
	// own.
	UPackage* Package = CreatePackage(*FString::Printf(TEXT("%s%s/%s"), *QuorvelFixtureNamespace(GuidNumber), *Root, Name));
	UQuorvelDataTablePatch* Patch = NewObject<UQuorvelDataTablePatch>(Package, FName(Name), EObjectFlags(RF_Public | RF_Standalone));
	Patch->ModGuid = QuorvelFixtureGuid(GuidNumber);
	Patch->TargetTable = FSoftObjectPath(Table);
	// Computed by the same function as the Contract's baseline, so the two agree while the row
	// struct is unchanged.
	Patch->RowSchema = QuorvelDataTablePatches::Schema(Table->GetRowStruct());
	Patch->Cells = Cells;
	return Patch;
}

UObject* FQuorvelDataTableFixture::MakeModAsset(uint32 GuidNumber, const TCHAR* Name)
{
	return MakeAsset(FString::Printf(TEXT("%s%s/%s"), *QuorvelFixtureNamespace(GuidNumber), *Root, Name), Name);
}

FString FQuorvelDataTableFixture::RowsText() const
{
	const FProperty* Rows = UDataTable::StaticClass()->FindPropertyByName(TEXT("RowMap"));
	FString Text;
	Rows->ExportTextItem(Text, Rows->ContainerPtrToValuePtr<void>(Table), nullptr, Table, 0);
	return Text;
}
