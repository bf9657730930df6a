/*
 * Checks that archives carry values, names and object references through bytes and back, and that
 * bad input raises the archive's error state. The round-trip tests write with one archive and read
 * the same byte array with a second, in the same order, since the stream is consumed by position.
 * Later tests put a proxy around the memory archives, switch them to save-game mode, and run an
 * archive that rewrites references inside live objects and bytecode. Readers report failure
 * through IsError, which is therefore checked after the reads.
 */
#include "ReflectionTestTypes.h"

#include "Serialization/ArchiveReplaceObjectRef.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/ScriptAssembler.h"

#include <gtest/gtest.h>

TEST(ArchiveUObject, MemoryArchivesRoundTripEveryKind)
{
	UTestObject* Target = NewObject<UTestObject>(CreatePackage(TEXT("/Game/ArchiveTarget")), TEXT("Target"));
	TArray<uint8> Bytes;
	{
		// The block ends the writing side, so the reading side can declare the same names afresh.
		FMemoryWriter Writer(Bytes);
		int32 Int = -5;
		bool Flag = true;
		FString Ascii(TEXT("plain"));
		// The last character lies outside the 7-bit range, unlike the narrow strings tested below.
		FString Wide(TEXT("caf\u00e9"));
		FString Empty;
		FName Name(TEXT("Some_Name_3"));
		FText Text = FText::AsCultureInvariant(TEXT("t"));
		TArray<FString> Strings = {TEXT("a"), TEXT("b")};
		TSet<uint32> Numbers = {7u, 9u};
		UObject* Object = Target;
		UObject* Null = nullptr;
		Writer << Int << Flag << Ascii << Wide << Empty << Name << Text << Strings << Numbers << Object << Null;
		EXPECT_FALSE(Writer.IsError());
	}
	FMemoryReader Reader(Bytes);
	int32 Int = 0;
	bool Flag = false;
	// Empty starts non-empty here, and Null starts as Target below, so a read that left its
	// destination untouched would fail the checks.
	FString Ascii, Wide, Empty(TEXT("x"));
	FName Name;
	FText Text;
	TArray<FString> Strings;
	TSet<uint32> Numbers;
	UObject* Object = nullptr;
	UObject* Null = Target;
	Reader << Int << Flag << Ascii << Wide << Empty << Name << Text << Strings << Numbers << Object << Null;
	EXPECT_FALSE(Reader.IsError());
	// Reaching the end exactly shows that the reads took as many bytes as the writes produced.
	EXPECT_TRUE(Reader.AtEnd());
	EXPECT_EQ(Int, -5);
	EXPECT_TRUE(Flag);
	EXPECT_TRUE(Ascii.Equals(TEXT("plain"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Wide.Equals(TEXT("caf\u00e9"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Empty.IsEmpty());
	EXPECT_EQ(Name, FName(TEXT("Some_Name_3")));
	EXPECT_TRUE(Text.ToString().Equals(TEXT("t")));
	EXPECT_EQ(Strings.Num(), 2);
	EXPECT_TRUE(Numbers.Contains(9u));
	EXPECT_EQ(Object, Target);
	EXPECT_EQ(Null, nullptr);
}

// A narrow string is widened in its own storage when read; every unit must come back, at the
// lengths around the vector widths and for a long string.
TEST(ArchiveUObject, NarrowStringsOfEveryLengthRoundTrip)
{
	for (const int32 Length : {1, 2, 3, 15, 16, 17, 31, 32, 33, 4096, 100003})
	{
		FString Written;
		for (int32 Index = 0; Index < Length; ++Index)
		{
			// Gives units from 1 to 127, never a zero that could pass for the terminator: index 0
			// gives 1, index 18 gives 127 and index 19 gives 7. As 7 and 127 share no factor, the
			// pattern repeats only after 127 units.
			Written.AppendChar(TCHAR(1 + (Index * 7) % 127));
		}
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes);
		Writer << Written;
		// The count, then one byte per unit and the terminator.
		ASSERT_EQ(Bytes.Num(), int32(sizeof(int32)) + Length + 1) << Length;
		FMemoryReader Reader(Bytes);
		FString Read;
		Reader << Read;
		EXPECT_FALSE(Reader.IsError()) << Length;
		EXPECT_TRUE(Reader.AtEnd()) << Length;
		EXPECT_TRUE(Read.Equals(Written, ESearchCase::CaseSensitive)) << Length;
		EXPECT_EQ(Read.Len(), Length);
	}
}

TEST(ArchiveUObject, ReadersRefuseOverReadsAndOversizedItems)
{
	struct FCase
	{
		const char* Name;
		TArray<uint8> Bytes;
	};
	// The order matters, because the switch below picks the type to read by index. Counts are
	// little-endian: the second case claims 10 units with one byte left, the third reads as -1 and
	// the fourth as 2147483647.
	const FCase Cases[] = {
		{"int32 from two bytes", {1, 2}},
		{"string longer than the data", {10, 0, 0, 0, 'a'}},
		{"negative array count", {0xFF, 0xFF, 0xFF, 0xFF}},
		{"array count beyond the item limit", {0xFF, 0xFF, 0xFF, 0x7F}},
		{"bool other than 0 or 1", {2, 0, 0, 0}},
	};
	for (int32 Index = 0; Index < 5; ++Index)
	{
		const FCase& Case = Cases[Index];
		FMemoryReader Reader(Case.Bytes);
		switch (Index)
		{
		case 0: { int32 Value = 0; Reader << Value; EXPECT_EQ(Value, 0) << Case.Name; break; }
		case 1: { FString Value; Reader << Value; EXPECT_TRUE(Value.IsEmpty()) << Case.Name; break; }
		case 2:
		case 3: { TArray<int32> Value; Reader << Value; EXPECT_EQ(Value.Num(), 0) << Case.Name; break; }
		// Only the error is checked here; the value left behind is not part of the test.
		case 4: { bool Value = false; Reader << Value; break; }
		}
		EXPECT_TRUE(Reader.IsError()) << Case.Name;
	}
	TArray<uint8> Four = {1, 0, 0, 0};
	FMemoryReader Limited(Four);
	// The array holds the four bytes an int32 needs, so it is the limit of 2 that makes this read
	// fail.
	Limited.SetLimitSize(2);
	int32 Value = 0;
	Limited << Value;
	EXPECT_TRUE(Limited.IsError());
}

TEST(ArchiveUObject, ProxyArchivesCarryNamesAndObjectsAsStringsWithoutLoading)
{
	UTestObject* Target = NewObject<UTestObject>(CreatePackage(TEXT("/Game/ProxyTarget")), TEXT("Target"));
	TArray<uint8> Bytes;
	{
		FMemoryWriter Writer(Bytes);
		FObjectAndNameAsStringProxyArchive Proxy(Writer, false);
		UObject* Object = Target;
		FName Name(TEXT("Label"));
		// No object exists at this path, so it cannot be written as an object reference. The path
		// goes in as a plain string through the inner writer, which the proxy can read back as an
		// object because it stores objects as strings.
		FString Missing(TEXT("/Game/NotLoaded.Thing"));
		Proxy << Object << Name;
		Writer << Missing;
	}
	FMemoryReader Reader(Bytes);
	FObjectAndNameAsStringProxyArchive Proxy(Reader, false);
	UObject* Object = nullptr;
	FName Name;
	// Starts non-null, so the unresolved path has to overwrite it with null. That outcome is not
	// an error.
	UObject* Missing = Target;
	Proxy << Object << Name << Missing;
	EXPECT_FALSE(Proxy.IsError());
	EXPECT_EQ(Object, Target);
	EXPECT_EQ(Name, FName(TEXT("Label")));
	EXPECT_EQ(Missing, nullptr);
}

TEST(ArchiveUObject, SaveGameArchivesCarryOnlySaveGameProperties)
{
	UTestObject* Source = NewObject<UTestObject>();
	Source->IntValue = 11;
	Source->StringValue = TEXT("not saved");
	TArray<uint8> Bytes;
	FMemoryWriter Writer(Bytes);
	// Set before Serialize on both archives, so writing and reading select properties by the same
	// rule.
	Writer.SetIsSaveGame(true);
	Source->Serialize(Writer);

	UTestObject* Loaded = NewObject<UTestObject>();
	FMemoryReader Reader(Bytes);
	Reader.SetIsSaveGame(true);
	Loaded->Serialize(Reader);
	EXPECT_FALSE(Reader.IsError());
	EXPECT_TRUE(Reader.AtEnd());
	EXPECT_EQ(Loaded->IntValue, 11);
	// The string stayed at its empty default, while the full archive below does carry it.
	EXPECT_TRUE(Loaded->StringValue.IsEmpty());

	// A full archive carries everything.
	TArray<uint8> Full;
	FMemoryWriter FullWriter(Full);
	Source->Serialize(FullWriter);
	UTestObject* Copy = NewObject<UTestObject>();
	FMemoryReader FullReader(Full);
	Copy->Serialize(FullReader);
	EXPECT_TRUE(Copy->StringValue.Equals(TEXT("not saved")));
}

TEST(ArchiveUObject, ReplaceObjectRefRewritesPropertiesAndBytecodeButNotOuters)
{
	UPackage* Package = CreatePackage(TEXT("/Game/ReplaceRefs"));
	UTestObject* Old = NewObject<UTestObject>(Package, TEXT("Old"));
	UTestObject* New = NewObject<UTestObject>(Package, TEXT("New"));
	UTestObject* Kept = NewObject<UTestObject>(Package, TEXT("Kept"));
	// Holder lives inside Old, which gives the archive an outer that matches the map and must
	// still be left alone.
	UTestObject* Holder = NewObject<UTestObject>(Old, TEXT("Holder"));
	Holder->ObjectRef = Old;
	Holder->NamedObjects.Add(TEXT("old"), Old);
	Holder->NamedObjects.Add(TEXT("kept"), Kept);
	const TMap<UTestObject*, UTestObject*> Map = {{Old, New}};

	// The constructor does the replacing, so the count and the new values can be read straight
	// away.
	FArchiveReplaceObjectRef<UTestObject> Replace(Holder, Map);
	EXPECT_TRUE(Replace.IsObjectReferenceCollector());
	// Two replacements: ObjectRef and the map value under "old". Kept has no entry in the map and
	// the outer is not counted.
	EXPECT_EQ(Replace.GetCount(), 2);
	EXPECT_EQ(Holder->ObjectRef, New);
	EXPECT_EQ(Holder->NamedObjects.FindRef(TEXT("old")), New);
	EXPECT_EQ(Holder->NamedObjects.FindRef(TEXT("kept")), Kept);
	EXPECT_EQ(Holder->GetOuter(), Old) << "the outer is not a reference";

	UClass* Class = FScriptAssembler::CreateClass(Package, TEXT("Replace_C"), UTestObject::StaticClass());
	UFunction* Function = FScriptAssembler::CreateFunction(Class, TEXT("Pick"));
	FScriptAssembler::AddProperty<UObject*>(Function, TEXT("ReturnValue"), EPropertyFlags(CPF_Parm | CPF_OutParm | CPF_ReturnParm));
	FScriptAssembler::LinkFunction(Function);
	FScriptAssembler A(Function);
	// The function's whole body returns Old as a constant, so the bytecode holds one reference to
	// rewrite.
	A.Return().ObjectConst(Old).EndOfScript();
	A.Finish();
	FArchiveReplaceObjectRef<UTestObject> ReplaceInCode(Function, Map);
	EXPECT_EQ(ReplaceInCode.GetCount(), 1);
	UObject* Picked = nullptr;
	// The return value is the function's only parameter, so the address of Picked serves as the
	// whole parameter block.
	NewObject<UObject>(Package, Class)->ProcessEvent(Function, &Picked);
	EXPECT_EQ(Picked, New);
}
