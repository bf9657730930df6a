/*
 * Checks how a RigVM pin is traced to the property it stands for, and how a display name derived
 * from that property is captured as a language-independent record. The first test calls the lookup
 * alone; the other two go through Capture, which feeds the pin's reflected DisplayName value to
 * the adapter. Captures share a cache that outlives a single test, so those two tests hold an
 * FPinCacheScope. They also depend on the culture, because "Blend Weight" is the derived name only
 * while the editor text is English.
 */
#include "Adapters/QuorvelRigVMPinDisplayName.h"
#include "Adapters/QuorvelSourceText.h"
#include "QuorvelRigTestAssets.h"

#include "Internationalization/Internationalization.h"
#include "Internationalization/PolyglotTextData.h"
#include "Internationalization/TextLocalizationManager.h"
#include "UObject/GarbageCollection.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

namespace
{
	const FProperty* Member(const UStruct* Owner, const TCHAR* Name)
	{
		return FindFProperty<FProperty>(Owner, Name);
	}

	// Looks at direct children only and gives null when none matches; FName equality ignores case.
	URigVMPin* SubPin(URigVMPin* Pin, const TCHAR* Name)
	{
		for (URigVMPin* Sub : Pin->SubPins)
		{
			if (Sub->GetFName() == FName(Name))
			{
				return Sub;
			}
		}
		return nullptr;
	}

	// The display-name value of a pin as the value capture sees it.
	bool Capture(URigVMPin* Pin, FString& OutText)
	{
		// The adapter takes a property, the address of its value and the owning object, so the
		// field is found by reflection and its address computed inside this pin.
		const FProperty* DisplayName = Member(URigVMPin::StaticClass(), TEXT("DisplayName"));
		return QuorvelAssetAdapters::CaptureRigVMPinDisplayName(DisplayName, DisplayName->ContainerPtrToValuePtr<void>(Pin), Pin, OutText);
	}

	// Empties the shared cache on entry and again on exit. The destructor also runs when a failed
	// ASSERT returns from the test early, so entries and insertion counts do not leak into the
	// next test.
	class FPinCacheScope
	{
	public:
		FPinCacheScope() { QuorvelAssetAdapters::ResetPinDisplayNameCache(); }
		~FPinCacheScope() { QuorvelAssetAdapters::ResetPinDisplayNameCache(); }
	};
}

// Each row pairs a pin with the property the lookup must return, or null where the chain of
// parents leads to none. Pointers are compared, so a property of the same name in another
// structure would fail.
TEST(QuorvelRigVMPinDisplayName, PinsFindThePropertyTheyStandFor)
{
	FTestRig Test = MakeTestRig(TEXT("CR_Pins"));
	const UScriptStruct* Unit = FRigUnit_SetTransform::StaticStruct();
	const UScriptStruct* Key = FRigElementKey::StaticStruct();
	URigVMPin* Item = Test.Unit->Pins[0];
	URigVMPin* Items = Test.Unit->Pins[2];
	URigVMPin* First = Items->SubPins[0];
	URigVMPin* Value = Test.Variable->Pins[0];
	// These four bracket what counts as an array index: no leading zero, at most ten digits, and
	// no more than 2147483647. They carry no type object, yet a member below the largest must
	// still resolve, so the lookup cannot depend on the element pin having one.
	URigVMPin* LeadingZero = Test.Unit->AddPin(TEXT("00"), TEXT("FRigElementKey"), nullptr, Items);
	URigVMPin* TooLong = Test.Unit->AddPin(TEXT("12345678901"), TEXT("FRigElementKey"), nullptr, Items);
	URigVMPin* TooLarge = Test.Unit->AddPin(TEXT("2147483648"), TEXT("FRigElementKey"), nullptr, Items);
	URigVMPin* Largest = Test.Unit->AddPin(TEXT("2147483647"), TEXT("FRigElementKey"), nullptr, Items);
	URigVMCommentNode* Comment = Test.Model->AddNode<URigVMCommentNode>(TEXT("Comment"));
	URigVMPin* CommentPin = Comment->AddPin(TEXT("Value"), TEXT("FRigElementKey"), const_cast<UScriptStruct*>(Key));
	URigVMPin* CommentSub = Comment->AddPin(TEXT("Name"), TEXT("FName"), nullptr, CommentPin);
	URigVMVariableNode* Mistyped = Test.Model->AddNode<URigVMVariableNode>(TEXT("Mistyped"));
	// The type name disagrees with the type object on purpose: FRigElementKey does have a Name
	// member, but the member below must not resolve to it.
	URigVMPin* MistypedValue = Mistyped->AddPin(TEXT("Value"), TEXT("FRigElementWeight"), const_cast<UScriptStruct*>(Key));
	URigVMPin* MistypedSub = Mistyped->AddPin(TEXT("Name"), TEXT("FName"), nullptr, MistypedValue);

	struct FCase
	{
		const char* Name;
		URigVMPin* Pin;
		const FProperty* Expected;
	};
	// Several rows add their pin while the table is built, so each malformed index gets its own
	// Name child to look up.
	const FCase Cases[] = {
		{"a unit pin", Item, Member(Unit, TEXT("Item"))},
		{"a structure member below it", SubPin(Item, TEXT("Name")), Member(Key, TEXT("Name"))},
		{"an array pin", Items, Member(Unit, TEXT("Items"))},
		{"a member of an array element", SubPin(First, TEXT("Name")), Member(Key, TEXT("Name"))},
		{"the array element itself", First, nullptr},
		{"an element index with a leading zero", Test.Unit->AddPin(TEXT("Name"), TEXT("FName"), nullptr, LeadingZero), nullptr},
		{"an element index of eleven digits", Test.Unit->AddPin(TEXT("Name"), TEXT("FName"), nullptr, TooLong), nullptr},
		{"an element index of 2^31", Test.Unit->AddPin(TEXT("Name"), TEXT("FName"), nullptr, TooLarge), nullptr},
		{"an element index of 2^31 - 1", Test.Unit->AddPin(TEXT("Name"), TEXT("FName"), nullptr, Largest), Member(Key, TEXT("Name"))},
		{"a member below a leaf pin", Test.Unit->AddPin(TEXT("X"), TEXT("float"), nullptr, Test.Unit->Pins[1]), nullptr},
		{"a variable node's structure member", SubPin(Value, TEXT("Name")), Member(Key, TEXT("Name"))},
		{"a variable node's top pin", Value, nullptr},
		{"a member whose parent names another type", MistypedSub, nullptr},
		{"a node kind without source properties", CommentSub, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelAssetAdapters::FindRigVMPinSourceProperty(Case.Pin), Case.Expected) << Case.Name;
	}

	// Pins nested deeper than the walk goes count their 33rd level as the node.
	URigVMPin* Deep = First;
	// Items and First already lie above, so the chain ends MaxRigVMPinNesting + 2 pins deep.
	for (int32 Level = 0; Level < QuorvelAssetAdapters::MaxRigVMPinNesting; ++Level)
	{
		Deep = Test.Unit->AddPin(TEXT("Level"), TEXT("FName"), nullptr, Deep);
	}
	EXPECT_EQ(QuorvelAssetAdapters::FindRigVMPinSourceProperty(Deep), nullptr);
}

TEST(QuorvelRigVMPinDisplayName, DerivedNamesAreCapturedAsTheirPropertyInEveryLanguage)
{
	FPinCacheScope Scope;
	FTestRig Test = MakeTestRig(TEXT("CR_Names"));
	URigVMPin* Weight = Test.Unit->Pins[1];
	const FProperty* Source = Member(FRigUnit_SetTransform::StaticStruct(), TEXT("Weight"));
	ASSERT_EQ(Weight->DisplayName, FName(TEXT("Blend Weight"))) << "the metadata's display name";
	// The record joins length-prefixed parts: a 30-character tag, the property's path, the type
	// "float" (5) and the source text "Blend Weight" (12). The path is computed, since its length
	// depends on where the structure lives.
	const FString Expected = TEXT("30:RigVMPinPropertyDisplayName.v1") + QuorvelAssetAdapters::LengthPrefixed(Source->GetPathName())
		+ TEXT("5:float12:Blend Weight");

	FString English;
	ASSERT_TRUE(Capture(Weight, English));
	EXPECT_EQ(English, Expected);

	// The translation is keyed by the property's path, so it changes what GetDisplayNameText
	// returns once the culture is switched.
	FPolyglotTextData Chinese(ELocalizedTextSourceCategory::Game, TEXT("UObjectDisplayNames"), Source->GetPathName(), TEXT("Blend Weight"), TEXT("en"));
	Chinese.AddLocalizedString(TEXT("zh-Hans"), TEXT("混合权重"));
	FTextLocalizationManager::Get().RegisterPolyglotTextData(Chinese);
	FInternationalization& I18N = FInternationalization::Get();
	// Until this culture is restored, results go into locals and nothing is asserted: a failing
	// ASSERT would return and leave later tests running in Chinese.
	const FString Culture = I18N.GetCurrentCulture()->GetName();
	ASSERT_TRUE(I18N.SetCurrentCulture(TEXT("zh-Hans")));
	FString Switched;
	// The pin still reads "Blend Weight" while its property now yields the Chinese text. The
	// capture made in English above is what lets it still count as derived.
	const bool bSwitched = Capture(Weight, Switched);
	URigVMUnitNode* Other = Test.Model->AddNode<URigVMUnitNode>(TEXT("SetTransformAgain"));
	Other->ScriptStruct = Test.Unit->ScriptStruct;
	URigVMPin* Fresh = AddDerivedPin(Other, FRigUnit_SetTransform::StaticStruct(), TEXT("Weight"), TEXT("float"));
	const FName FreshName = Fresh->DisplayName;
	FString FreshText;
	const bool bFresh = Capture(Fresh, FreshText);
	I18N.SetCurrentCulture(Culture);
	EXPECT_EQ(FreshName, FName(TEXT("混合权重"))) << "the editor derives the name in its language";
	EXPECT_TRUE(bSwitched && bFresh);
	EXPECT_EQ(Switched, Expected) << "a name seen derived stays derived for its pin";
	EXPECT_EQ(FreshText, Expected) << "a name derived in another language is the same property";

	Weight->DisplayName = TEXT("Strength");
	FString Typed;
	EXPECT_FALSE(Capture(Weight, Typed)) << "a typed name is captured as it is";
	Weight->DisplayName = TEXT("blend weight");
	EXPECT_TRUE(Capture(Weight, Typed)) << "case does not matter";

	URigVMCommentNode* Comment = Test.Model->AddNode<URigVMCommentNode>(TEXT("Comment"));
	URigVMPin* CommentPin = Comment->AddPin(TEXT("Weight"), TEXT("float"));
	CommentPin->DisplayName = TEXT("Blend Weight");
	EXPECT_FALSE(Capture(CommentPin, Typed)) << "a pin without a source property keeps its display name";
	// Weight's display name would be captured at this point, so the refusal can only come from
	// passing a different property.
	const FProperty* Default = Member(URigVMPin::StaticClass(), TEXT("DefaultValue"));
	EXPECT_FALSE(QuorvelAssetAdapters::CaptureRigVMPinDisplayName(Default, Default->ContainerPtrToValuePtr<void>(Weight), Weight, Typed))
		<< "only the display name is replaced";
}

// Fills the cache to one entry below the purge interval with pins that then die, and checks that
// the next insertion clears them.
TEST(QuorvelRigVMPinDisplayName, DeadPinsArePurgedEveryNthInsertion)
{
	FPinCacheScope Scope;
	// Weak pointers let the test see that the pins were collected without keeping them alive.
	TArray<TWeakObjectPtr<URigVMPin>> Pins;
	{
		// Pins of nodes nothing keeps alive.
		for (int32 Index = 0; Index < QuorvelAssetAdapters::PinDisplayNamePurgeInterval - 1; ++Index)
		{
			URigVMUnitNode* Node = NewObject<URigVMUnitNode>(GetTransientPackage());
			Node->ScriptStruct = const_cast<UScriptStruct*>(FRigUnit_SetTransform::StaticStruct());
			URigVMPin* Pin = Node->AddPin(TEXT("Weight"), TEXT("float"));
			// Matches the property's English display name; with any other text Capture would
			// return false and fail the assertion below.
			Pin->DisplayName = TEXT("Blend Weight");
			FString Text;
			ASSERT_TRUE(Capture(Pin, Text));
			Pins.Add(Pin);
		}
	}
	EXPECT_EQ(QuorvelAssetAdapters::GetPinDisplayNameCacheNum(), QuorvelAssetAdapters::PinDisplayNamePurgeInterval - 1);
	CollectGarbage();
	ASSERT_FALSE(Pins[0].IsValid());
	FTestRig Test = MakeTestRig(TEXT("CR_Purge"));
	FString Text;
	// This is insertion number PinDisplayNamePurgeInterval. The dead entries go first and the live
	// pin is then added, which leaves 1; purging after a plain count would not show that order.
	ASSERT_TRUE(Capture(Test.Unit->Pins[1], Text));
	EXPECT_EQ(QuorvelAssetAdapters::GetPinDisplayNameCacheNum(), 1) << "the insertion that reaches the interval purges first";
}
