/*
 * Checks reflected properties of UTestObject against the native members they describe: C++ type
 * spelling, text export and import, container helpers, self-copies, delegates and comparison with
 * defaults. Prop finds a property by name, MakeFilled builds an object with telling values, and
 * Export turns one property into text. The export test compares that text with fixed strings,
 * while the round-trip test imports it into a second object and compares values. Helper tests
 * write through reflection and read back through the native containers, or the reverse, so both
 * views must agree on layout and hashing.
 */
#include "ReflectionTestTypes.h"

#include "Internationalization/Text.h"
#include "UObject/UnrealType.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

namespace
{
	// Passed to import calls as their error output. Lines keeps the messages in arrival order, so
	// the first reason given is Lines[0]; verbosity and category are dropped.
	class FCollectErrors : public FOutputDevice
	{
	public:
		void Serialize(const TCHAR* Message, ELogVerbosity::Type, const FName&) override { Lines.Add(FString(Message)); }
		TArray<FString> Lines;
	};

	FProperty* Prop(const TCHAR* Name)
	{
		FProperty* Property = UTestObject::StaticClass()->FindPropertyByName(FName(Name));
		// EXPECT is used because a fatal ASSERT needs a function returning void. On an unknown
		// name the failure is recorded and null is still returned.
		EXPECT_NE(Property, nullptr) << Utf8(Name);
		return Property;
	}

	FString Export(const UObject* Object, const TCHAR* Name)
	{
		FString Text;
		// The null default means "compare with the zero value", so a property holding zero comes
		// back as empty text. Index 0 covers only the first element of a static array.
		Prop(Name)->ExportText_InContainer(0, Text, Object, nullptr, nullptr, PPF_None);
		return Text;
	}

	// Every kind set to a value that is not its zero value.
	UTestObject* MakeFilled(UObject* Target)
	{
		// Target ends up in the object, weak, lazy, map and delegate references. Tests that
		// compare exact text therefore pass a named Target in a named package, which gives a
		// predictable path.
		UTestObject* Object = NewObject<UTestObject>(CreatePackage(TEXT("/Game/PropertyTests")));
		Object->bFlag = true;
		Object->Int8Value = -8;
		Object->Int16Value = -1600;
		Object->IntValue = 42;
		// The integers sit where a wrong width or sign would show: this one needs more than 32
		// bits, 200 does not fit int8, 4000000000 exceeds the int32 maximum of 2147483647, and
		// 18000000000000000000 exceeds the int64 maximum.
		Object->Int64Value = -9000000000ll;
		Object->ByteValue = 200;
		Object->UInt16Value = 65535;
		Object->UInt32Value = 4000000000u;
		Object->UInt64Value = 18000000000000000000ull;
		// 0.1 has no exact binary form. Export is expected to write "0.1" rather than a longer
		// expansion, and the import must still give back the same float.
		Object->FloatValue = 0.1f;
		Object->DoubleValue = 1e-300;
		Object->LegacyEnum = Legacy_B;
		Object->Color = ETestColor::Blue;
		Object->NameValue = FName(TEXT("Has Space"));
		Object->StringValue = TEXT("Quote \" back \\ tab\tend");
		Object->TextValue = FText::AsLocalizable_Advanced(TEXT("Ns"), TEXT("Key"), TEXT("Hello, world"));
		Object->Inner.Count = 7;
		// The comma checks that a separator inside quotes does not end the struct field.
		Object->Inner.Label = TEXT("x,y");
		Object->ObjectRef = Target;
		Object->ClassRef = UTestDerived::StaticClass();
		Object->WeakRef = Target;
		Object->LazyRef = Target;
		// A soft reference carries a path, so it exports and imports as text without an object
		// being created there.
		Object->SoftRef = FSoftObjectPath(TEXT("/Game/Elsewhere.Thing:Sub"));
		Object->SoftClassRef = FSoftObjectPath(TEXT("/Script/CoreUObjectTests.TestDerived"));
		Object->IntArray = {3, 1, 2};
		Object->StructArray.Add(FTestInner{1, TEXT("a")});
		// An empty string inside a struct is still written, as Label="", although a lone empty
		// string property exports as nothing against a null default.
		Object->StructArray.Add(FTestInner{2, TEXT("")});
		Object->StringSet.Add(TEXT("one"));
		Object->StringSet.Add(TEXT("two"));
		Object->NameToInt.Add(TEXT("Alpha"), 1);
		Object->NameToInt.Add(TEXT("Beta"), 2);
		Object->NamedObjects.Add(TEXT("target"), Target);
		// Element 0 stays zero, so exporting index 1 gives "9" only if the element index reaches
		// the address calculation.
		Object->StaticArray[1] = 9;
		Object->FieldRef = TFieldPath<FProperty>(UTestObject::StaticClass()->FindPropertyByName(TEXT("IntValue")));
		FScriptDelegate Delegate;
		Delegate.BindUFunction(Target, TEXT("Receive"));
		Object->OnChanged.Add(Delegate);
		Object->OnSingle = Delegate;
		return Object;
	}
}

TEST(Property, CppTypeWordsAreStable)
{
	struct FCase
	{
		// Type is the returned word and Extended the template arguments handed out separately: an
		// int32 array gives "TArray" plus "<int32>". Types such as TObjectPtr<UObject> carry their
		// argument in the main word and leave Extended empty.
		const TCHAR* Property;
		const char* Type;
		const char* Extended;
	};
	const FCase Cases[] = {
		{TEXT("bFlag"), "bool", ""},
		{TEXT("Int8Value"), "int8", ""},
		{TEXT("IntValue"), "int32", ""},
		{TEXT("UInt64Value"), "uint64", ""},
		{TEXT("ByteValue"), "uint8", ""},
		{TEXT("FloatValue"), "float", ""},
		{TEXT("DoubleValue"), "double", ""},
		{TEXT("LegacyEnum"), "TEnumAsByte<ETestLegacy>", ""},
		{TEXT("Color"), "ETestColor", ""},
		{TEXT("NameValue"), "FName", ""},
		{TEXT("StringValue"), "FString", ""},
		{TEXT("TextValue"), "FText", ""},
		{TEXT("Inner"), "FTestInner", ""},
		{TEXT("ObjectRef"), "TObjectPtr<UObject>", ""},
		{TEXT("ClassRef"), "TSubclassOf<UObject>", ""},
		{TEXT("WeakRef"), "TWeakObjectPtr<UObject>", ""},
		{TEXT("LazyRef"), "TLazyObjectPtr<UObject>", ""},
		{TEXT("SoftRef"), "TSoftObjectPtr<UObject>", ""},
		{TEXT("SoftClassRef"), "TSoftClassPtr<UObject>", ""},
		{TEXT("IntArray"), "TArray", "<int32>"},
		{TEXT("StructArray"), "TArray", "<FTestInner>"},
		{TEXT("StringSet"), "TSet", "<FString>"},
		{TEXT("NameToInt"), "TMap", "<FName,int32>"},
		{TEXT("NamedObjects"), "TMap", "<FString,TObjectPtr<UObject>>"},
		{TEXT("OnChanged"), "FTestChanged", ""},
		{TEXT("FieldRef"), "TFieldPath<FProperty>", ""},
	};
	for (const FCase& Case : Cases)
	{
		FString Extended;
		const FProperty* Property = Prop(Case.Property);
		ASSERT_NE(Property, nullptr);
		EXPECT_EQ(Utf8(Property->GetCPPType(&Extended)), Case.Type) << Utf8(Case.Property);
		EXPECT_EQ(Utf8(Extended), Case.Extended) << Utf8(Case.Property);
		// Leaving out the extended output must not change the main word.
		EXPECT_EQ(Utf8(Property->GetCPPType()), Case.Type) << Utf8(Case.Property);
	}
	// The same property is a TObjectPtr as a member but a raw pointer when spelled as an argument
	// or return value.
	EXPECT_EQ(Utf8(Prop(TEXT("ObjectRef"))->GetCPPType(nullptr, CPPF_ArgumentOrReturnValue)), "UObject*");
}

TEST(Property, ZeroValuesExportAsEmptyText)
{
	UTestObject* Object = NewObject<UTestObject>();
	for (TFieldIterator<FProperty> It(UTestObject::StaticClass()); It; ++It)
	{
		FString Text;
		// False means nothing was written, because a new object's value equals the zero value that
		// a null default stands for.
		EXPECT_FALSE(It->ExportText_InContainer(0, Text, Object, nullptr, nullptr, PPF_None)) << Utf8(It->GetName());
		EXPECT_TRUE(Text.IsEmpty()) << Utf8(It->GetName()) << ": " << Utf8(Text);
		// Exporting against itself always writes the value.
		EXPECT_TRUE(It->ExportText_InContainer(0, Text, Object, Object, nullptr, PPF_None)) << Utf8(It->GetName());
	}
}

TEST(Property, ExportFormsAreFrozen)
{
	UTestObject* Target = NewObject<UTestObject>(CreatePackage(TEXT("/Game/ExportTarget")), TEXT("Target"));
	UTestObject* Object = MakeFilled(Target);
	struct FCase
	{
		const TCHAR* Property;
		const char* Text;
	};
	// A name is quoted when it needs it: "Has Space" gets quotes, while Alpha and Beta in the map
	// go bare. Strings are quoted everywhere, and enum values appear without their type name.
	const FCase Cases[] = {
		{TEXT("bFlag"), "True"},
		{TEXT("Int8Value"), "-8"},
		{TEXT("Int64Value"), "-9000000000"},
		{TEXT("UInt64Value"), "18000000000000000000"},
		{TEXT("FloatValue"), "0.1"},
		{TEXT("DoubleValue"), "1e-300"},
		{TEXT("LegacyEnum"), "Legacy_B"},
		{TEXT("Color"), "Blue"},
		{TEXT("NameValue"), "\"Has Space\""},
		{TEXT("StringValue"), "\"Quote \\\" back \\\\ tab\\tend\""},
		{TEXT("TextValue"), "NSLOCTEXT(\"Ns\", \"Key\", \"Hello, world\")"},
		{TEXT("Inner"), "(Count=7,Label=\"x,y\")"},
		{TEXT("ObjectRef"), "/Game/ExportTarget.Target"},
		{TEXT("ClassRef"), "/Script/CoreUObjectTests.TestDerived"},
		{TEXT("WeakRef"), "/Game/ExportTarget.Target"},
		{TEXT("LazyRef"), "/Game/ExportTarget.Target"},
		{TEXT("SoftRef"), "/Game/Elsewhere.Thing:Sub"},
		{TEXT("IntArray"), "(3,1,2)"},
		{TEXT("StructArray"), "((Count=1,Label=\"a\"),(Count=2,Label=\"\"))"},
		{TEXT("StringSet"), "(\"one\",\"two\")"},
		{TEXT("NameToInt"), "((Alpha,1),(Beta,2))"},
		{TEXT("NamedObjects"), "((\"target\",/Game/ExportTarget.Target))"},
		{TEXT("OnChanged"), "((Object=/Game/ExportTarget.Target,Function=Receive))"},
		{TEXT("OnSingle"), "(Object=/Game/ExportTarget.Target,Function=Receive)"},
		{TEXT("FieldRef"), "/Script/CoreUObjectTests.TestObject:IntValue"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(Export(Object, Case.Property)), Case.Text) << Utf8(Case.Property);
	}
	FString Text;
	// The cast gives the temporary text an address that can be taken; it lives until the end of
	// this statement, which covers the call.
	Prop(TEXT("TextValue"))->ExportTextItem(Text, &static_cast<const FText&>(FText::AsCultureInvariant(TEXT("Plain"))), nullptr, nullptr, PPF_None);
	EXPECT_EQ(Utf8(Text), "INVTEXT(\"Plain\")");
	FString Element;
	Prop(TEXT("StaticArray"))->ExportText_InContainer(1, Element, Object, nullptr, nullptr, PPF_None);
	EXPECT_EQ(Utf8(Element), "9");
}

TEST(Property, EveryKindRoundTripsThroughText)
{
	UTestObject* Target = NewObject<UTestObject>(CreatePackage(TEXT("/Game/RoundTripTarget")), TEXT("Target"));
	UTestObject* Source = MakeFilled(Target);
	UTestObject* Copy = NewObject<UTestObject>();
	for (TFieldIterator<FProperty> It(UTestObject::StaticClass()); It; ++It)
	{
		for (int32 Index = 0; Index < It->ArrayDim; ++Index)
		{
			FString Text;
			// Source serves as its own default to force output. With a null default,
			// StaticArray[0], which is zero, would yield empty text and leave nothing to import.
			It->ExportText_InContainer(Index, Text, Source, Source, nullptr, PPF_None);
			FCollectErrors Errors;
			const TCHAR* End = It->ImportText_Direct(*Text, It->ContainerPtrToValuePtr<void>(Copy, Index), Copy, PPF_None, &Errors);
			ASSERT_NE(End, nullptr) << Utf8(It->GetName()) << ": " << Utf8(Text) << " " << (Errors.Lines.Num() ? Utf8(Errors.Lines[0]) : "");
			// Import returns the position after the last character it used, so a terminator here
			// proves the whole text was consumed.
			EXPECT_EQ(*End, 0) << Utf8(It->GetName()) << " left text unread";
			EXPECT_TRUE(It->Identical_InContainer(Source, Copy, Index)) << Utf8(It->GetName()) << ": " << Utf8(Text);
		}
	}
	// Native lookups go through the hash, so these checks show that import left it matching the
	// elements. A missed FindRef would return 0 or null instead of the expected value.
	EXPECT_EQ(Copy->NameToInt.FindRef(TEXT("Beta")), 2) << "imported map keys must be findable natively";
	EXPECT_TRUE(Copy->StringSet.Contains(TEXT("two")));
	EXPECT_EQ(Copy->NamedObjects.FindRef(TEXT("target")), Target);
}

// Plain runs are searched eight characters at a time: every escaped character is found wherever
// it falls in a run, and a long string comes back whole.
TEST(Property, StringsRoundTripThroughTextWithEscapesAnywhere)
{
	// Builds the expected text independently of the exporter, one character at a time: a"b becomes
	// "a\"b" with the outer quotes included.
	const auto Escaped = [](const FString& Value) {
		FString Text(TEXT("\""));
		for (const TCHAR Char : Value)
		{
			switch (Char)
			{
			case TEXT('"'): Text += TEXT("\\\""); break;
			case TEXT('\\'): Text += TEXT("\\\\"); break;
			case TEXT('\n'): Text += TEXT("\\n"); break;
			case TEXT('\r'): Text += TEXT("\\r"); break;
			case TEXT('\t'): Text += TEXT("\\t"); break;
			default: Text.AppendChar(Char);
			}
		}
		return Text + TEXT("\"");
	};
	TArray<FString> Values = {FString::ChrN(100000, TEXT('x')), TEXT("\"\\\n\r\t")};
	for (const TCHAR Special : {TEXT('"'), TEXT('\\'), TEXT('\n'), TEXT('\r'), TEXT('\t')})
	{
		// Offsets cover both sides of the eight-character boundaries: 7 ends the first block, 8
		// starts the second, 15 and 16 straddle the next, and 39 is the last character of the 40.
		for (const int32 At : {0, 7, 8, 9, 15, 16, 17, 39})
		{
			FString Value = FString::ChrN(40, TEXT('a'));
			Value[At] = Special;
			Values.Add(Value);
		}
	}
	// Here the long plain run starts after an escape and ends at another, with one more plain
	// character behind it.
	Values.Add(TEXT("\n") + FString::ChrN(100000, TEXT('y')) + TEXT("\"z"));
	UTestObject* Object = NewObject<UTestObject>();
	for (const FString& Value : Values)
	{
		Object->StringValue = Value;
		const FString Text = Export(Object, TEXT("StringValue"));
		// Case-sensitive on purpose, since FString's == ignores case. The message shows 60
		// characters because some values run to 100000.
		EXPECT_TRUE(Text.Equals(Escaped(Value), ESearchCase::CaseSensitive)) << Utf8(Text.Left(60));
		// Overwrites the value so the comparison after import cannot pass on what was stored
		// before.
		Object->StringValue = TEXT("before");
		const TCHAR* End = Prop(TEXT("StringValue"))->ImportText_InContainer(*Text, Object, Object, PPF_None);
		ASSERT_NE(End, nullptr) << Utf8(Text.Left(60));
		EXPECT_EQ(*End, 0);
		EXPECT_TRUE(Object->StringValue.Equals(Value, ESearchCase::CaseSensitive)) << Utf8(Text.Left(60));
	}
}

TEST(Property, ImportReportsWhatItConsumedAndRefusesBadText)
{
	UTestObject* Object = NewObject<UTestObject>();
	const TCHAR* Input = TEXT("42 rest");
	const TCHAR* End = Prop(TEXT("IntValue"))->ImportText_InContainer(Input, Object, Object, PPF_None);
	ASSERT_NE(End, nullptr);
	// A number may be followed by other text if a delimiter ends it: "42 rest" stops at the space,
	// whereas "4x" in the cases below is refused.
	EXPECT_EQ(Utf8(FString(End)), " rest");
	EXPECT_EQ(Object->IntValue, 42);

	struct FCase
	{
		const TCHAR* Property;
		const TCHAR* Text;
		const char* Message;
	};
	// Each message starts with the property name. "300" is a valid number but beyond int8's 127,
	// and /Engine/Transient is found but is no class, unlike the object path that finds nothing.
	const FCase Cases[] = {
		{TEXT("IntValue"), TEXT("4x"), "IntValue: \"4x\" is not a number of type int32"},
		{TEXT("Int8Value"), TEXT("300"), "Int8Value: \"300\" is not a number of type int8"},
		{TEXT("bFlag"), TEXT("yes"), "bFlag: \"yes\" is not a bool"},
		{TEXT("Color"), TEXT("Purple"), "Color: \"Purple\" is not a value of ETestColor"},
		{TEXT("StringValue"), TEXT("\"open"), "StringValue: a quoted string is expected"},
		{TEXT("Inner"), TEXT("(Missing=1)"), "Inner: TestInner has no field \"Missing\""},
		{TEXT("ObjectRef"), TEXT("/Game/Nowhere.Nothing"), "ObjectRef: no object \"/Game/Nowhere.Nothing\" is loaded or in a mounted package"},
		{TEXT("ClassRef"), TEXT("/Engine/Transient"), "ClassRef: \"/Engine/Transient\" is not of class Class"},
		{TEXT("IntArray"), TEXT("(1,2"), "IntArray: an array value \"(a,b,...)\" is expected"},
		{TEXT("FieldRef"), TEXT("/Script/CoreUObjectTests.TestObject:Missing"), "FieldRef: \"/Script/CoreUObjectTests.TestObject:Missing\" names no Property"},
	};
	for (const FCase& Case : Cases)
	{
		FCollectErrors Errors;
		EXPECT_EQ(Prop(Case.Property)->ImportText_InContainer(Case.Text, Object, Object, PPF_None, &Errors), nullptr) << Utf8(Case.Text);
		// Fatal, because the next line reads Lines[0]. Only that first message is compared, so
		// further ones are allowed.
		ASSERT_FALSE(Errors.Lines.IsEmpty()) << Utf8(Case.Text);
		EXPECT_EQ(Utf8(Errors.Lines[0]), Case.Message);
	}
}

TEST(Property, ContainerHelpersShareTheNativeLayout)
{
	UTestObject* Object = NewObject<UTestObject>();
	FArrayProperty* ArrayProp = CastFieldChecked<FArrayProperty>(Prop(TEXT("StructArray")));
	// The helper edits the object's own array in place through the element type's property.
	FScriptArrayHelper Array(ArrayProp, ArrayProp->ContainerPtrToValuePtr<void>(Object));
	Array.AddValues(3);
	reinterpret_cast<FTestInner*>(Array.GetRawPtr(2))->Label = TEXT("last");
	// Removing the first of three elements shifts the rest down, so the label written at index 2
	// is read natively at index 1.
	Array.RemoveValues(0, 1);
	ASSERT_EQ(Object->StructArray.Num(), 2);
	EXPECT_EQ(Utf8(Object->StructArray[1].Label), "last");

	Object->StringSet.Add(TEXT("a"));
	Object->StringSet.Add(TEXT("b"));
	Object->StringSet.Add(TEXT("c"));
	// Removal leaves a hole instead of moving elements: slots 0 and 2 stay in use, Num is 2 and
	// the highest slot bound is 3. The second live element therefore maps to internal index 2, and
	// loops over slots must test IsValidIndex.
	Object->StringSet.Remove(TEXT("b"));
	FSetProperty* SetProp = CastFieldChecked<FSetProperty>(Prop(TEXT("StringSet")));
	FScriptSetHelper Set(SetProp, SetProp->ContainerPtrToValuePtr<void>(Object));
	EXPECT_EQ(Set.Num(), 2);
	EXPECT_EQ(Set.GetMaxIndex(), 3);
	EXPECT_FALSE(Set.IsValidIndex(1));
	EXPECT_EQ(Set.FindInternalIndex(1), 2);
	const FString D(TEXT("d"));
	Set.AddElement(&D);
	EXPECT_TRUE(Object->StringSet.Contains(TEXT("d")));

	FMapProperty* MapProp = CastFieldChecked<FMapProperty>(Prop(TEXT("NameToInt")));
	FScriptMapHelper Map(MapProp, MapProp->ContainerPtrToValuePtr<void>(Object));
	// The pair is added with a default key, and the real key is written straight into its memory
	// afterwards. The hash knows nothing of that key until Rehash runs, so lookups must wait for
	// it.
	const int32 Slot = Map.AddDefaultValue_Invalid_NeedsRehash();
	*reinterpret_cast<FName*>(Map.GetKeyPtr(Slot)) = TEXT("Late");
	*reinterpret_cast<int32*>(Map.GetValuePtr(Slot)) = 5;
	Map.Rehash();
	EXPECT_EQ(Object->NameToInt.FindRef(TEXT("Late")), 5);
	const FName Key(TEXT("late"));
	EXPECT_NE(Map.FindValueFromHash(&Key), nullptr) << "names match ignoring case";
	EXPECT_TRUE(Map.RemovePair(&Key));
	EXPECT_EQ(Object->NameToInt.Num(), 0);
}

TEST(Property, CopyingAValueOntoItselfKeepsIt)
{
	UTestObject* Object = NewObject<UTestObject>();
	Object->IntArray = {1, 2};
	Object->StructArray = {FTestInner{1, TEXT("one")}};
	Object->StringSet = {TEXT("a"), TEXT("b")};
	Object->NameToInt = {{TEXT("A"), 1}, {TEXT("B"), 2}};
	Object->StringValue = TEXT("text");
	const TCHAR* const Names[] = {TEXT("IntArray"), TEXT("StructArray"), TEXT("StringSet"), TEXT("NameToInt"), TEXT("StringValue")};
	for (const TCHAR* Name : Names)
	{
		const FString Before = Export(Object, Name);
		void* Value = Prop(Name)->ContainerPtrToValuePtr<void>(Object);
		// Source and destination are the same memory. A copy that emptied the destination before
		// reading the source would lose the contents, which the text taken beforehand would
		// reveal.
		Prop(Name)->CopySingleValue(Value, Value);
		EXPECT_EQ(Utf8(Export(Object, Name)), Utf8(Before)) << Utf8(Name) << " single value";
		Prop(Name)->CopyCompleteValue(Value, Value);
		EXPECT_EQ(Utf8(Export(Object, Name)), Utf8(Before)) << Utf8(Name) << " complete value";
	}
	EXPECT_EQ(Object->NameToInt.Num(), 2);
	EXPECT_EQ(Object->StringSet.Num(), 2);
}

TEST(Property, MulticastDelegatesClearThroughReflection)
{
	UTestObject* Target = NewObject<UTestObject>();
	UTestObject* Object = NewObject<UTestObject>();
	FScriptDelegate Delegate;
	Delegate.BindUFunction(Target, TEXT("Receive"));
	Object->OnChanged.AddUnique(Delegate);
	Object->OnChanged.AddUnique(Delegate);
	// The second AddUnique finds the same object and function already bound and adds nothing.
	EXPECT_EQ(Object->OnChanged.InvocationList.Num(), 1);
	int32 Value = 17;
	// The address of Value acts as the parameter block for Receive, whose effect is seen in the
	// target's IntValue.
	Object->OnChanged.ProcessMulticastDelegate(&Value);
	EXPECT_EQ(Target->IntValue, 17);

	FMulticastDelegateProperty* Property = CastFieldChecked<FMulticastDelegateProperty>(Prop(TEXT("OnChanged")));
	Property->ClearDelegate(Object, Property->ContainerPtrToValuePtr<void>(Object));
	EXPECT_FALSE(Object->OnChanged.IsBound());
}

// A struct member of several elements compares with a default value it builds: that value holds
// every element, so building it writes only inside its own memory (the sanitizers catch an overrun).
TEST(Property, AStructMemberOfSeveralElementsComparesWithItsDefault)
{
	// Built by hand with no owner and offset 0, so Identical can be given the array's address
	// directly.
	FStructProperty Property(FFieldVariant(), TEXT("Inners"), RF_Public, 0, CPF_None, FTestInner::StaticStruct());
	// Must match the length of Values, since the comparison walks this many elements from the
	// address it gets.
	Property.ArrayDim = 3;
	FTestInner Values[3];
	// Null stands for the default value, which default-constructed elements equal. One changed
	// label is then enough to make the whole member differ.
	EXPECT_TRUE(Property.Identical(Values, nullptr));
	Values[0].Label = TEXT("changed");
	EXPECT_FALSE(Property.Identical(Values, nullptr));
}
