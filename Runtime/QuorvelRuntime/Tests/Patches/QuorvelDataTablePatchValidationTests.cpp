/*
 * Checks the rules a table patch must meet before it may be applied, and the exact text given for
 * each refusal. The main test is a list of cases: each starts from a fresh fixture and a patch
 * that is valid, makes one change to the patch or the Contract, and compares the result of
 * Validate with the expected text. Each case also checks that the table's rows and its change
 * counter are untouched, since validating must not write. The second test asks the Contract
 * directly which asset paths may be used, as the reference checks depend on published assets.
 */
#include "QuorvelDataTablePatches.h"

#include "QuorvelContract.h"
#include "QuorvelDataTableFixture.h"
#include "QuorvelFunctionPatchFixture.h"
#include "QuorvelTableTestTypes.h"
#include "QuorvelTestSupport.h"
#include "Patches/QuorvelDataTablePatchTexts.h"

#include "Engine/DataTable.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace Messages = QuorvelDataTablePatchMessages;

namespace
{
	// Folds the result and the error text into one string, so a single comparison covers both.
	// Success counts as plain "ok" only if the text is empty too.
	std::string Validated(const UQuorvelDataTablePatch* Patch, const UQuorvelContract* Contract)
	{
		// Starts with a text that must be replaced. If Validate left it alone, a success would
		// read "ok with text stale" and a refusal "stale", and neither matches an expected result.
		FString Error = TEXT("stale");
		const bool bOk = QuorvelDataTablePatches::Validate(Patch, Contract, Error);
		return bOk ? (Error.IsEmpty() ? "ok" : "ok with text " + ToUtf8(Error)) : ToUtf8(Error);
	}

	// The key is the row and the field joined by a dot, so a bad Weight cell of Sword ends in " ::
	// Sword.Weight".
	FString CellText(const FQuorvelDataTableFixture& F, const TCHAR* Key)
	{
		return Messages::InvalidCell + F.Table->GetPathName() + TEXT(" :: ") + Key;
	}

	// Count is the total to reach and not the number to add. The patch starts with one cell, so
	// 16384 adds Row1 to Row16383. The row names differ, so the duplicate check cannot be what
	// refuses the patch.
	void AddCells(UQuorvelDataTablePatch* Patch, int32 Count)
	{
		for (int32 Index = Patch->Cells.Num(); Index < Count; ++Index)
		{
			Patch->Cells.Add(QuorvelCell(*FString::Printf(TEXT("Row%d"), Index), TEXT("Count"), TEXT("int32"), TEXT("1")));
		}
	}
}

// The refusals fall into groups: faults of the patch as a whole, a host table that no longer fits
// the Contract, a cell that may not be written, a value that does not parse, and references that
// are undeclared or not published. A cell's refusal names the row and field, and a reference's
// refusal names the path.
TEST(QuorvelDataTablePatchValidation, AcceptsAValidPatchAndRefusesEachFaultWithItsText)
{
	using FChange = std::function<void(FQuorvelDataTableFixture&, UQuorvelDataTablePatch&)>;
	struct FCase
	{
		const char* Name;
		FChange Change;
		// A function and not a text, because many messages contain paths of the fixture, which is
		// made anew for each case.
		std::function<FString(const FQuorvelDataTableFixture&, const UQuorvelDataTablePatch&)> Expected;
	};
	// The message is captured by value, because the returned function is called long after the
	// parameter is gone.
	auto Text = [](const FString& Message) { return [Message](const FQuorvelDataTableFixture&, const UQuorvelDataTablePatch&) { return Message; }; };
	// Captures the bare pointer, so the key must outlive the list of cases. The string literals
	// passed here do.
	auto Cell = [](const TCHAR* Key) { return [Key](const FQuorvelDataTableFixture& F, const UQuorvelDataTablePatch&) { return CellText(F, Key); }; };
	// Replaces the patch's only cell, so the new cell is the sole reason for a refusal. The row,
	// field and signature are kept as pointers and must be literals; the value is an FString and
	// is copied.
	auto SetCell = [](const TCHAR* Row, const TCHAR* Field, const TCHAR* Signature, const FString& Value) {
		return [=](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { P.Cells[0] = QuorvelCell(Row, Field, Signature, Value); };
	};
	const FString Ok = TEXT("ok");
	// Limits are tried at their edge: 16384 cells, 4096 references and a row name of 128
	// characters pass, and one more of each is refused. Read-only is a matter of row and field
	// together, since Weight is refused for Sword and accepted for Shield. A row the table lacks
	// is accepted, as applying can add it.
	const FCase Cases[] = {
		{"valid", [](FQuorvelDataTableFixture&, UQuorvelDataTablePatch&) {}, Text(Ok)},
		{"a row the table lacks", SetCell(TEXT("Bow"), TEXT("Count"), TEXT("int32"), TEXT("4")), Text(Ok)},
		{"nested field", SetCell(TEXT("Sword"), TEXT("Stats..Speed"), TEXT("float"), TEXT("2.5")), Text(Ok)},
		{"enum by name", SetCell(TEXT("Sword"), TEXT("Grade"), TEXT("EQuorvelTestGrade"), TEXT("Epic")), Text(Ok)},
		{"array", SetCell(TEXT("Sword"), TEXT("Levels"), TEXT("TArray"), TEXT("(1,2,3)")), Text(Ok)},
		{"zero GUID", [](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { P.ModGuid = FGuid(); }, Text(Messages::InvalidPatch)},
		{"patch outside its namespace", [](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { P.ModGuid = QuorvelFixtureGuid(2); },
			Text(Messages::InvalidPatch)},
		{"target no table", [](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch& P) { P.TargetTable = FSoftObjectPath(F.Rock); },
			Text(Messages::InvalidPatch)},
		{"schema unlike the live struct", [](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { P.RowSchema += TEXT("0"); },
			Text(Messages::InvalidPatch)},
		{"schema in other case", [](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { P.RowSchema = P.RowSchema.ToUpper(); }, Text(Ok)},
		{"policy not editable", [](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch&) { F.Contract->AssetPolicies[0].bEditable = false; },
			Text(Messages::InvalidPatch)},
		{"policy not public", [](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch&) { F.Contract->AssetPolicies[0].bPublic = false; },
			Text(Messages::InvalidPatch)},
		{"no cells", [](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { P.Cells.Empty(); }, Text(Messages::InvalidPatch)},
		{"16384 cells", [](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { AddCells(&P, 16384); }, Text(Ok)},
		{"16385 cells", [](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { AddCells(&P, 16385); }, Text(Messages::InvalidPatch)},
		{"4096 references",
			[](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch& P) { P.ReferencedAssets.Init(FSoftObjectPath(F.Rock), 4096); }, Text(Ok)},
		{"4097 references",
			[](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch& P) { P.ReferencedAssets.Init(FSoftObjectPath(F.Rock), 4097); },
			Text(Messages::InvalidPatch)},
		{"schema unlike the Contract's baseline",
			[](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch&) { F.Contract->AssetPolicies[0].Fields[0].BaselineValue = TEXT("DataTableSchema.v2:00"); },
			Text(Messages::HostSchemaChanged)},
		{"no baseline in the Contract", [](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch&) { F.Contract->AssetPolicies[0].Fields.RemoveAt(0); },
			Text(Messages::HostSchemaChanged)},
		{"read-only field", SetCell(TEXT("Sword"), TEXT("Weight"), TEXT("float"), TEXT("1")), Cell(TEXT("Sword.Weight"))},
		{"the same field of another row", SetCell(TEXT("Shield"), TEXT("Weight"), TEXT("float"), TEXT("1")), Text(Ok)},
		{"missing field", SetCell(TEXT("Sword"), TEXT("Absent"), TEXT("int32"), TEXT("1")), Cell(TEXT("Sword.Absent"))},
		{"struct field", SetCell(TEXT("Sword"), TEXT("Stats"), TEXT("FQuorvelTestStats"), TEXT("()")), Cell(TEXT("Sword.Stats"))},
		{"mistyped field", SetCell(TEXT("Sword"), TEXT("Count"), TEXT("float"), TEXT("1")), Cell(TEXT("Sword.Count"))},
		{"transient field", SetCell(TEXT("Sword"), TEXT("Scratch"), TEXT("int32"), TEXT("1")), Cell(TEXT("Sword.Scratch"))},
		{"dotted row", SetCell(TEXT("Sw.ord"), TEXT("Count"), TEXT("int32"), TEXT("1")), Cell(TEXT("Sw.ord.Count"))},
		{"row of 128 characters", [](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { P.Cells[0].Row = FName(*FString::ChrN(128, TEXT('r'))); },
			Text(Ok)},
		{"row of 129 characters", [](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { P.Cells[0].Row = FName(*FString::ChrN(129, TEXT('r'))); },
			[](const FQuorvelDataTableFixture& F, const UQuorvelDataTablePatch&) { return CellText(F, *(FString::ChrN(129, TEXT('r')) + TEXT(".Count"))); }},
		{"one cell twice in other letter case",
			[](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) { P.Cells.Add(QuorvelCell(TEXT("SWORD"), TEXT("count"), TEXT("int32"), TEXT("2"))); },
			// The row name keeps the case it was first made with.
			[](const FQuorvelDataTableFixture& F, const UQuorvelDataTablePatch&) { return CellText(F, *(FName(TEXT("SWORD")).ToString() + TEXT(".count"))); }},
		{"path of 33 segments",
			[](FQuorvelDataTableFixture&, UQuorvelDataTablePatch& P) {
				FString Path = TEXT("Count");
				// Counts from 1 because "Count" is already the first segment: 32 prefixes make 33
				// segments.
				for (int32 Index = 1; Index < 33; ++Index)
				{
					Path = TEXT("Stats.") + Path;
				}
				P.Cells[0].Field = Path;
			},
			[](const FQuorvelDataTableFixture& F, const UQuorvelDataTablePatch& P) { return CellText(F, *(TEXT("Sword.") + P.Cells[0].Field)); }},
		{"value of 1048577 characters", SetCell(TEXT("Sword"), TEXT("Tag"), TEXT("FName"), FString::ChrN(1048577, TEXT('a'))), Cell(TEXT("Sword.Tag"))},
		{"value with a trailing blank", SetCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("9 ")),
			Text(FString(Messages::InvalidValue) + TEXT("Sword.Count"))},
		{"value of the wrong kind", SetCell(TEXT("Sword"), TEXT("Grade"), TEXT("EQuorvelTestGrade"), TEXT("Legendary")),
			Text(FString(Messages::InvalidValue) + TEXT("Sword.Grade"))},
		{"undeclared reference",
			[](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch& P) { P.Cells[0] = QuorvelCell(TEXT("Sword"), TEXT("Mesh"), TEXT("TSoftObjectPtr<UObject>"), F.Rock->GetPathName()); },
			[](const FQuorvelDataTableFixture& F, const UQuorvelDataTablePatch&) { return Messages::UnpublishedReference + F.Rock->GetPathName(); }},
		{"declared public reference",
			[](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch& P) {
				// The path must meet two conditions: the host publishes the asset, and the patch
				// lists it. The undeclared case above uses the same asset without the listing and
				// is refused.
				P.Cells[0] = QuorvelCell(TEXT("Sword"), TEXT("Target"), TEXT("TObjectPtr<UObject>"), F.Rock->GetPathName());
				P.ReferencedAssets.Add(FSoftObjectPath(F.Rock));
			},
			Text(Ok)},
		{"reference to an unpublished host asset",
			[](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch& P) {
				P.Cells[0] = QuorvelCell(TEXT("Sword"), TEXT("Mesh"), TEXT("TSoftObjectPtr<UObject>"), F.Secret->GetPathName());
				// Listing an asset does not publish it. The same listing without a cell that uses
				// it gives the dependency message, so here the cell's own message comes first.
				P.ReferencedAssets.Add(FSoftObjectPath(F.Secret));
			},
			[](const FQuorvelDataTableFixture& F, const UQuorvelDataTablePatch&) { return Messages::UnpublishedReference + F.Secret->GetPathName(); }},
		{"lazy reference to an unpublished host asset that is not loaded",
			[](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch& P) {
				// Just a path inside the unpublished asset's package, with no object made for it.
				// The refusal must therefore come from the path alone, as a lazy reference need
				// not have been loaded.
				const FString Unloaded = F.Secret->GetOutermost()->GetName() + TEXT(".Unloaded");
				P.Cells[0] = QuorvelCell(TEXT("Sword"), TEXT("Lazy"), TEXT("TLazyObjectPtr<UObject>"), Unloaded);
				P.ReferencedAssets.Add(FSoftObjectPath(Unloaded));
			},
			[](const FQuorvelDataTableFixture& F, const UQuorvelDataTablePatch&) {
				return Messages::UnpublishedReference + F.Secret->GetOutermost()->GetName() + TEXT(".Unloaded");
			}},
		{"reference into the Mod's own namespace",
			[](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch& P) {
				// Made for GUID number 1, the same as the patch. A Mod's own assets need no entry
				// in the Contract, but they are still listed as references here.
				UObject* Own = F.MakeModAsset(1, TEXT("SM_Own"));
				P.Cells[0] = QuorvelCell(TEXT("Sword"), TEXT("Mesh"), TEXT("TSoftObjectPtr<UObject>"), Own->GetPathName());
				P.ReferencedAssets.Add(FSoftObjectPath(Own));
			},
			Text(Ok)},
		{"unusable declared dependency that no cell uses",
			[](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch& P) { P.ReferencedAssets.Add(FSoftObjectPath(F.Secret)); },
			[](const FQuorvelDataTableFixture& F, const UQuorvelDataTablePatch&) { return Messages::InvalidDependency + F.Secret->GetPathName(); }},
		{"declared dependency with a sub-object path",
			[](FQuorvelDataTableFixture& F, UQuorvelDataTablePatch& P) { P.ReferencedAssets.Add(FSoftObjectPath(F.Rock->GetPathName() + TEXT(":Inner"))); },
			[](const FQuorvelDataTableFixture& F, const UQuorvelDataTablePatch&) { return Messages::InvalidDependency + F.Rock->GetPathName() + TEXT(":Inner"); }},
	};
	for (const FCase& Case : Cases)
	{
		// New for each case, because a case may change the Contract as well as the patch, and such
		// a change must not reach the next case.
		FQuorvelDataTableFixture F;
		UQuorvelDataTablePatch* Patch = F.MakePatch(1, {QuorvelCell(TEXT("Sword"), TEXT("Count"), TEXT("int32"), TEXT("12"))});
		// Taken before the change, so the comparison below covers both the change and the
		// validation.
		const FString Before = F.RowsText();
		Case.Change(F, *Patch);
		// The expected text is worked out after the change on purpose: the case with 33 segments
		// reads the altered field path back from the patch.
		EXPECT_EQ(Validated(Patch, F.Contract), ToUtf8(Case.Expected(F, *Patch))) << Case.Name;
		EXPECT_EQ(ToUtf8(F.RowsText()), ToUtf8(Before)) << Case.Name << ": validation changes no row";
		EXPECT_EQ(*F.Changes, 0) << Case.Name;
	}
	// A null patch cannot be put as a change to a valid one, so it gets its own check with its own
	// fixture.
	FQuorvelDataTableFixture F;
	EXPECT_EQ(Validated(nullptr, F.Contract), ToUtf8(Messages::InvalidPatch));
}

// A path may be usable as a published package, as a published map, by lying under an open root, or
// as engine content. A policy that is not public overrules the last two.
TEST(QuorvelDataTablePatchValidation, ContractAssetPathsAreUsableAsPublished)
{
	UQuorvelContract* Contract = NewObject<UQuorvelContract>(GetTransientPackage());
	// Matched without regard to case, as "/GAME/public/thing" is expected to pass.
	Contract->PublicAssetPackages.Add(TEXT("/Game/Public/Thing"));
	// Given as an object path, while the question below is asked with the package path
	// "/Game/Maps/Arena". The part after the dot must not prevent a match.
	Contract->PublicMapPaths.Add(TEXT("/Game/Maps/Arena.Arena"));
	// The second root lacks its closing slash. A bare prefix match would then let in
	// "/Game/NoSlashAsset", which is a sibling of the folder and not inside it.
	Contract->AllowedAssetRoots = {TEXT("/Game/Open/"), TEXT("/Game/NoSlash")};
	// The reference points into the array, and the next addition may move the array's memory. Both
	// fields are therefore set before another policy is added.
	FQuorvelAssetInfo& Closed = Contract->AssetPolicies.AddDefaulted_GetRef();
	Closed.PackagePath = TEXT("/Game/Open/Closed");
	Closed.bPublic = false;
	// Engine content passes without being listed, as the Cube case shows, so this policy checks
	// that a single engine package can still be closed. Its case is spelled in lower case to cover
	// that as well.
	FQuorvelAssetInfo& ClosedEngine = Contract->AssetPolicies.AddDefaulted_GetRef();
	ClosedEngine.PackagePath = TEXT("/Engine/Closed");
	ClosedEngine.bPublic = false;
	const std::pair<const TCHAR*, bool> Cases[] = {
		{TEXT(""), false},
		{TEXT("/Engine/Basic/Cube"), true},
		{TEXT("/engine/closed"), false},
		{TEXT("/GAME/public/thing"), true},
		{TEXT("/Game/Maps/Arena"), true},
		{TEXT("/Game/Open/Deep/Asset"), true},
		{TEXT("/Game/Open/Closed"), false},
		{TEXT("/Game/NoSlashAsset"), false},
		{TEXT("/Game/Elsewhere"), false},
	};
	// The paths are wide text, so they are converted for the failure message.
	for (const auto& [Path, bUsable] : Cases)
	{
		EXPECT_EQ(Contract->IsAssetPathUsable(Path), bUsable) << ToUtf8(Path);
	}
}
