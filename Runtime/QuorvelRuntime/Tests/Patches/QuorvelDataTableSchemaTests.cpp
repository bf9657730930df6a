/*
 * Checks the schema text that identifies a row struct's layout, and the two helpers that walk a
 * row: one finds a field by its path, the other collects the assets a value refers to. The schema
 * tests build structs at run time or alter a live enum, then compare the texts. A schema must
 * change with whatever alters how rows are read, such as names, types, order or enumerators, and
 * must stay the same for property flags. The last two tests use a real row value and compare
 * addresses and paths found in it.
 */
#include "QuorvelDataTablePatches.h"

#include "QuorvelTableTestTypes.h"
#include "QuorvelTestSupport.h"

#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
	// A struct made at run time from its property adders, at one path: an earlier struct of the
	// same name moves out of the way.
	UScriptStruct* MakeStruct(const TCHAR* Name, const std::function<void(UScriptStruct*)>& AddProperties)
	{
		// Shared by all calls, so that each struct moved aside gets a name of its own: Old1, Old2
		// and so on.
		static int32 Count = 0;
		UPackage* Package = CreatePackage(TEXT("/Script/QuorvelSchemaTest"));
		if (UScriptStruct* Earlier = FindObject<UScriptStruct>(Package, Name))
		{
			Earlier->Rename(*FString::Printf(TEXT("Old%d"), ++Count));
		}
		UScriptStruct* Struct = NewObject<UScriptStruct>(Package, FName(Name), EObjectFlags(RF_Public | RF_Standalone));
		AddProperties(Struct);
		// Linking works out the offsets and the size from the properties, so it has to follow the
		// adding of them.
		Struct->StaticLink();
		return Struct;
	}

	// Each struct has the same path, so only its properties tell them apart.
	FString SchemaOf(const std::function<void(UScriptStruct*)>& AddProperties)
	{
		// The schema is taken at once, while the struct still has the name FRow. The next call
		// moves this struct aside.
		return QuorvelDataTablePatches::Schema(MakeStruct(TEXT("FRow"), AddProperties));
	}
}

TEST(QuorvelDataTableSchema, ChangesWithTheRowLayoutAndNotWithMetadata)
{
	using namespace std;
	auto Int = [](UScriptStruct* S, const TCHAR* Name, EPropertyFlags Flags = CPF_None) { FScriptAssembler::AddProperty<int32>(S, Name, Flags); };
	const FString Base = SchemaOf([&](UScriptStruct* S) { Int(S, TEXT("A")); FScriptAssembler::AddProperty<FName>(S, TEXT("B")); });
	EXPECT_TRUE(Base.StartsWith(TEXT("DataTableSchema.v2:"), ESearchCase::CaseSensitive)) << ToUtf8(Base);
	// The prefix "DataTableSchema.v2:" has 19 characters and 64 digits follow, 83 in all.
	EXPECT_EQ(Base.Len(), 19 + 64);
	EXPECT_EQ(Base, Base.ToLower().Replace(TEXT("datatableschema"), TEXT("DataTableSchema"))) << "lower-case digits";
	struct FCase
	{
		const char* Name;
		std::function<void(UScriptStruct*)> Add;
		bool bSame;
	};
	// Each case differs from the base struct, an int32 A followed by an FName B, in one respect.
	// Only the same layout and the changed flags may give the same schema.
	const FCase Cases[] = {
		{"same layout", [&](UScriptStruct* S) { Int(S, TEXT("A")); FScriptAssembler::AddProperty<FName>(S, TEXT("B")); }, true},
		{"other flags", [&](UScriptStruct* S) { Int(S, TEXT("A"), CPF_Edit); FScriptAssembler::AddProperty<FName>(S, TEXT("B"), CPF_SaveGame); }, true},
		{"renamed", [&](UScriptStruct* S) { Int(S, TEXT("A2")); FScriptAssembler::AddProperty<FName>(S, TEXT("B")); }, false},
		{"retyped", [&](UScriptStruct* S) { FScriptAssembler::AddProperty<float>(S, TEXT("A")); FScriptAssembler::AddProperty<FName>(S, TEXT("B")); }, false},
		{"reordered", [&](UScriptStruct* S) { FScriptAssembler::AddProperty<FName>(S, TEXT("B")); Int(S, TEXT("A")); }, false},
		{"added", [&](UScriptStruct* S) { Int(S, TEXT("A")); FScriptAssembler::AddProperty<FName>(S, TEXT("B")); Int(S, TEXT("C")); }, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(SchemaOf(Case.Add) == Base, Case.bSame) << Case.Name;
	}
	// A null struct gives an empty text, which cannot be mistaken for a schema because it lacks
	// the prefix.
	EXPECT_EQ(ToUtf8(QuorvelDataTablePatches::Schema(nullptr)), "");
}

TEST(QuorvelDataTableSchema, AnEnumeratorAddedToAnEnumOfTheRowChangesIt)
{
	// This is the live enum that the whole process shares, so the test has to put its names back.
	UEnum* Grade = StaticEnum<EQuorvelTestGrade>();
	const FString Before = QuorvelDataTablePatches::Schema(FQuorvelTestRow::StaticStruct());
	const TArray<TPair<FName, int64>> Saved = Grade->Names;
	// Inserted before the last entry, so the existing enumerators keep their names and values and
	// only the new one can account for a different schema.
	Grade->Names.Insert(TPair<FName, int64>(TEXT("EQuorvelTestGrade::Mythic"), 6), Saved.Num() - 1);
	const FString After = QuorvelDataTablePatches::Schema(FQuorvelTestRow::StaticStruct());
	// Restored before the comparisons, so that the last one sees the original enum again. Tests
	// that run later also depend on this.
	Grade->Names = Saved;
	EXPECT_NE(After, Before);
	// The schema returns to its first text, so it follows the enum as it is now and nothing from
	// the altered state has been kept.
	EXPECT_EQ(QuorvelDataTablePatches::Schema(FQuorvelTestRow::StaticStruct()), Before);
}

TEST(QuorvelDataTableSchema, AStructUsedTwiceIsDescribedOnce)
{
	// Two members of the same struct: a schema results, and it differs from one member alone.
	UScriptStruct* Twice = MakeStruct(TEXT("FTwice"), [](UScriptStruct* S) {
		FScriptAssembler::AddProperty<FQuorvelTestStats>(S, TEXT("First"));
		FScriptAssembler::AddProperty<FQuorvelTestStats>(S, TEXT("Second"));
	});
	UScriptStruct* Once = MakeStruct(TEXT("FTwice"), [](UScriptStruct* S) { FScriptAssembler::AddProperty<FQuorvelTestStats>(S, TEXT("First")); });
	EXPECT_NE(QuorvelDataTablePatches::Schema(Twice), QuorvelDataTablePatches::Schema(Once));
	// The length stays at 83 however many members the struct has.
	EXPECT_EQ(QuorvelDataTablePatches::Schema(Twice).Len(), 19 + 64);
}

// A path is split at its dots and empty segments are dropped. It may have at most 1024 characters,
// and it may end at a struct but not lead through a plain value.
TEST(QuorvelDataTableSchema, FieldPathsFollowTheirRules)
{
	// The expected addresses point into this value, so the test checks the resolved offset as well
	// as the property.
	FQuorvelTestRow Row;
	struct FCase
	{
		const char* Name;
		FString Path;
		const void* Expected;
	};
	FString ThirtyThree = TEXT("Count");
	for (int32 Index = 1; Index < 33; ++Index)
	{
		ThirtyThree = TEXT("x.") + ThirtyThree;
	}
	// The two length cases differ by one dot. "Count" with 1019 dots is 1024 characters long and
	// still resolves to Count, while 1020 dots make 1025 and are refused. A path of dots alone has
	// no segment and finds nothing.
	const FCase Cases[] = {
		{"top-level field", TEXT("Count"), &Row.Count},
		{"nested field", TEXT("Stats.Speed"), &Row.Stats.Speed},
		{"two dots read as one", TEXT("Stats..Kind"), &Row.Stats.Kind},
		{"a struct field itself", TEXT("Stats"), &Row.Stats},
		{"through a non-struct", TEXT("Count.X"), nullptr},
		{"missing field", TEXT("Absent"), nullptr},
		{"transient field", TEXT("Scratch"), nullptr},
		{"empty path", TEXT(".."), nullptr},
		{"33 segments", ThirtyThree, nullptr},
		{"1025 characters", TEXT("Count") + FString::ChrN(1020, TEXT('.')), nullptr},
		{"1024 characters", TEXT("Count") + FString::ChrN(1019, TEXT('.')), &Row.Count},
		// Longer than any name can be: no property, and no name made for it.
		{"one segment of 1024 characters", FString::ChrN(1024, TEXT('q')), nullptr},
		{"a name never made", TEXT("Stats.NeverMadeFieldName"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		void* Address = nullptr;
		const FProperty* Property = QuorvelDataTablePatches::Field(FQuorvelTestRow::StaticStruct(), &Row, Case.Path, Address);
		// The address is not null when nothing was found, so the returned property has to decide
		// whether it counts.
		EXPECT_EQ(Property != nullptr ? Address : nullptr, Case.Expected) << Case.Name;
		if (Property == nullptr)
		{
			EXPECT_EQ(Address, &Row) << Case.Name << ": the output starts as the value's own address";
		}
	}
	// FNAME_Find looks a name up without creating it. This holds only while no other code in the
	// process makes an FName of that text, so it should be used nowhere else.
	EXPECT_TRUE(FName(TEXT("NeverMadeFieldName"), FNAME_Find).IsNone()) << "looking a path up makes no names";
}

TEST(QuorvelDataTableSchema, ReferencesAreCollectedOnceInOrderFoundLoadedOrNot)
{
	// A package of its own each run: an earlier run's object may not be collected yet.
	static int32 Run = 0;
	UObject* Rock = NewObject<UObject>(CreatePackage(*FString::Printf(TEXT("/Game/SchemaRefs/Rock%d"), ++Run)), TEXT("Rock"), EObjectFlags(RF_Public | RF_Standalone));
	FQuorvelTestRow Row;
	// Set from a path with no object behind it, so collecting must read the path and not the
	// loaded asset.
	Row.Mesh = TSoftObjectPtr<UObject>(FSoftObjectPath(TEXT("/Game/SchemaRefs/Unloaded.Unloaded")));
	const FProperty* Lazy = FQuorvelTestRow::StaticStruct()->FindPropertyByName(TEXT("Lazy"));
	// The lazy reference is filled through its property's text import, again with a path that has
	// no object.
	ASSERT_NE(Lazy->ImportText_Direct(TEXT("/Game/SchemaRefs/Lazy.Lazy"), &Row.Lazy, nullptr, 0), nullptr);
	Row.Target = Rock;
	TSet<FSoftObjectPath> Collected;
	// Put in beforehand, so the helper has to add to the set it is given. Target refers to the
	// same object and must not add a second entry.
	Collected.Add(FSoftObjectPath(Rock));
	for (TFieldIterator<FProperty> It(FQuorvelTestRow::StaticStruct()); It; ++It)
	{
		QuorvelDataTablePatches::CollectReferences(*It, It->ContainerPtrToValuePtr<void>(&Row), Collected);
	}
	const TArray<FSoftObjectPath> References = Collected.Array();
	// Three entries: the rock from the start, then the soft path, then the lazy one. Target adds
	// nothing new.
	ASSERT_EQ(References.Num(), 3);
	EXPECT_EQ(ToUtf8(References[1].ToString()), "/Game/SchemaRefs/Unloaded.Unloaded");
	EXPECT_EQ(ToUtf8(References[2].ToString()), "/Game/SchemaRefs/Lazy.Lazy") << "a lazy reference by the path it holds";
	// Without this flag the object no longer counts as kept, so a later collection can take it.
	Rock->ClearFlags(RF_Standalone);
}
