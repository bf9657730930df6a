/*
 * Exercises FText from creation to display: identity and flags, interned keys, pattern formatting,
 * numbers by locale, comparison and re-keying. The culture, the locale and the localization
 * manager are reached through process-wide singletons, so the fixture puts them into a known state
 * before each test. Several tests build a text first and change the locale afterwards, which
 * checks that the displayed string follows the locale at the time it is read while the source
 * string stays the same.
 */
#include "Containers/StringConv.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/Text.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Math/NumericLimits.h"
#include "Misc/App.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

// LOCTEXT takes its namespace from this macro, which is why the LOCTEXT case below expects
// "TextTests". It is undefined again at the end of the file so that it cannot leak into other
// code.
#define LOCTEXT_NAMESPACE "TextTests"

namespace
{
	class TextTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			FTextLocalizationManager::Get().ResetForTesting();
			// Expectations such as "1,234" need English formatting, while
			// GeneratedTextsFollowTheLocale ends with the locale on de-DE. A fatal failure here
			// makes gtest skip the test body.
			ASSERT_TRUE(FInternationalization::Get().SetCurrentCulture(TEXT("en")));
		}
	};
}

TEST_F(TextTest, IdentityAndFlags)
{
	struct FCase
	{
		const char* Name;
		FText Text;
		const TCHAR* Namespace; // null: the text has no identity
		// Null exactly when Namespace is null, since a text has both parts of an identity or
		// neither.
		const TCHAR* Key;
		const TCHAR* Source;
		bool bCultureInvariant;
		bool bInitializedFromString;
		bool bEmpty;
	};
	// Identity and culture invariance are independent: the invariant copy keeps Menu and Play but
	// has the flag set, while a default text has neither an identity nor the flag.
	const FCase Cases[] = {
		{"NSLOCTEXT", NSLOCTEXT("Menu", "Play", "Play"), TEXT("Menu"), TEXT("Play"), TEXT("Play"), false, false, false},
		{"LOCTEXT", LOCTEXT("Quit", "Quit game"), TEXT("TextTests"), TEXT("Quit"), TEXT("Quit game"), false, false, false},
		{"NSLOCTEXT empty source", NSLOCTEXT("Menu", "Blank", ""), TEXT("Menu"), TEXT("Blank"), TEXT(""), false, false, true},
		{"AsCultureInvariant", FText::AsCultureInvariant(FString(TEXT("1.0.3"))), nullptr, nullptr, TEXT("1.0.3"), true, false, false},
		{"INVTEXT", INVTEXT("fixed"), nullptr, nullptr, TEXT("fixed"), true, false, false},
		{"invariant copy of a localizable text", FText::AsCultureInvariant(NSLOCTEXT("Menu", "Play", "Play")), TEXT("Menu"), TEXT("Play"), TEXT("Play"), true, false, false},
		{"default", FText(), nullptr, nullptr, TEXT(""), false, false, true},
		{"GetEmpty", FText::GetEmpty(), nullptr, nullptr, TEXT(""), false, false, true},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const TOptional<FString> Namespace = FTextInspector::GetNamespace(Case.Text);
		const TOptional<FString> Key = FTextInspector::GetKey(Case.Text);
		// Stops the case when the identity is missing, before GetValue is called on an unset
		// optional.
		ASSERT_EQ(Namespace.IsSet(), Case.Namespace != nullptr);
		ASSERT_EQ(Key.IsSet(), Case.Key != nullptr);
		if (Case.Namespace)
		{
			EXPECT_EQ(Utf8(Namespace.GetValue()), Utf8(Case.Namespace));
			EXPECT_EQ(Utf8(Key.GetValue()), Utf8(Case.Key));
		}
		EXPECT_EQ(Utf8(*FTextInspector::GetSourceString(Case.Text)), Utf8(Case.Source));
		EXPECT_EQ(Utf8(Case.Text.BuildSourceString()), Utf8(Case.Source));
		EXPECT_EQ(Utf8(Case.Text.ToString()), Utf8(Case.Source));
		EXPECT_EQ(Case.Text.IsCultureInvariant(), Case.bCultureInvariant);
		EXPECT_EQ(Case.Text.IsInitializedFromString(), Case.bInitializedFromString);
		EXPECT_EQ(Case.Text.IsEmpty(), Case.bEmpty);
		EXPECT_FALSE(Case.Text.IsFromStringTable());
	}
}

TEST_F(TextTest, FromStringIsCultureInvariantOutsideTheEditor)
{
	// Held for the whole test because the loop overwrites the global GIsEditor.
	const FScopedAppState SavedState;
	for (const bool bEditor : {false, true})
	{
		GIsEditor = bEditor;
		const FString Typed(TEXT("typed"));
		// One text comes from a named string and one from a temporary, so an overload for either
		// must set the same flags. Both are made after GIsEditor is set for this round.
		const FText Text = FText::FromString(Typed);
		const FText Moved = FText::FromString(FString(Typed));
		for (const FText* Made : {&Text, &Moved})
		{
			EXPECT_EQ(Made->IsCultureInvariant(), !bEditor) << (bEditor ? "editor" : "game");
			EXPECT_TRUE(Made->IsInitializedFromString());
			EXPECT_FALSE(FTextInspector::GetNamespace(*Made).IsSet());
			EXPECT_EQ(Utf8(Made->ToString()), "typed");
		}
	}
}

TEST_F(TextTest, TextKeysAreCaseSensitive)
{
	EXPECT_NE(FTextId(TEXT("Menu"), TEXT("Play")), FTextId(TEXT("menu"), TEXT("Play")));
	EXPECT_NE(FTextId(TEXT("Menu"), TEXT("Play")), FTextId(TEXT("Menu"), TEXT("PLAY")));
	// Literals and FStrings with the same characters must give equal ids, so the way an id was
	// built does not matter.
	EXPECT_EQ(FTextId(TEXT("Menu"), TEXT("Play")), FTextId(FString(TEXT("Menu")), FString(TEXT("Play"))));
	EXPECT_EQ(FTextInspector::GetTextId(NSLOCTEXT("Menu", "Play", "Play")), FTextId(TEXT("Menu"), TEXT("Play")));
	// Asking a text without an identity for its id gives an empty id.
	EXPECT_TRUE(FTextInspector::GetTextId(FText::FromString(TEXT("x"))).IsEmpty());
}

// Keys made from the same string on several threads at once are one key, with the string's
// case-sensitive hash; the empty string is the empty key.
TEST_F(TextTest, TextKeysFromTheSameStringAreOneKeyOnEveryThread)
{
	constexpr int32 Count = 2000;
	// One vector per thread, all created up front. The threads hold references to these elements,
	// so the outer vector must not change size while they run; as no thread touches another's
	// vector, no lock is needed here.
	std::vector<std::vector<FTextKey>> Made(4);
	std::vector<std::thread> Threads;
	for (std::vector<FTextKey>& Keys : Made)
	{
		Threads.emplace_back([&Keys] {
			for (int32 Index = 0; Index < Count; ++Index)
			{
				Keys.emplace_back(FString::Printf(TEXT("Key_%d"), Index));
			}
		});
	}
	for (std::thread& Thread : Threads)
	{
		// Every thread has to finish before the vectors are read, otherwise the loop below would
		// race with the writers.
		Thread.join();
	}
	for (int32 Index = 0; Index < Count; ++Index)
	{
		const FString Text = FString::Printf(TEXT("Key_%d"), Index);
		const FTextKey Here(Text);
		for (const std::vector<FTextKey>& Keys : Made)
		{
			// Each thread appended its keys in index order, so the same index names the same
			// string in all four vectors.
			ASSERT_EQ(Keys[Index], Here) << Index;
		}
		EXPECT_EQ(Here.ToString(), Text);
		EXPECT_EQ(GetTypeHash(Here), FTextKey::HashCaseSensitive(Text));
		// Lowering turns "Key_7" into "key_7", which must be a different key.
		EXPECT_NE(Here, FTextKey(Text.ToLower()));
	}
	EXPECT_EQ(FTextKey(TEXT("")), FTextKey());
	EXPECT_TRUE(FTextKey(FString()).IsEmpty());
	EXPECT_EQ(GetTypeHash(FTextKey()), FTextKey::HashCaseSensitive(FString()));
	EXPECT_EQ(FTextKey().ToString(), FString());
}

// A key is its entry: the entry and its string stay where they are while the table of every key
// grows around them, and each of many keys still finds its own string.
TEST_F(TextTest, TextKeysStayPutWhileTheTableGrows)
{
	const FTextKey First(TEXT("Growth_First"));
	// The address is taken before the table grows, so it can be compared after 100000 more keys
	// have been added.
	const FString* FirstString = &First.ToString();
	constexpr int32 Count = 100000;
	std::vector<FTextKey> Keys;
	Keys.reserve(Count);
	for (int32 Index = 0; Index < Count; ++Index)
	{
		Keys.emplace_back(FString::Printf(TEXT("Growth_%d"), Index));
	}
	// Comparing addresses is stricter than comparing characters: an equal string that had been
	// moved or stored a second time would pass the one and fail the other.
	EXPECT_EQ(&FTextKey(TEXT("Growth_First")).ToString(), FirstString);
	EXPECT_EQ(FTextKey(TEXT("Growth_First")), First);
	for (int32 Index = 0; Index < Count; ++Index)
	{
		const FString Text = FString::Printf(TEXT("Growth_%d"), Index);
		const FTextKey Again(Text);
		ASSERT_EQ(Again, Keys[Index]) << Index;
		// Repeats the address check for keys that were added during the growth, not just for one
		// from before it.
		ASSERT_EQ(&Again.ToString(), &Keys[Index].ToString()) << Index;
		ASSERT_EQ(Again.ToString(), Text) << Index;
	}
}

TEST_F(TextTest, FormatPatterns)
{
	struct FCase
	{
		const TCHAR* Pattern;
		const TCHAR* Expected;
	};
	// Ordered arguments: "Mod", 1234, 1.5, a text.
	const FFormatOrderedArguments Ordered = {FFormatArgumentValue(FText::FromString(TEXT("Mod"))), FFormatArgumentValue(1234),
		FFormatArgumentValue(1.5), FFormatArgumentValue(NSLOCTEXT("Menu", "Play", "Play"))};
	// A backtick escapes a brace or another backtick and is otherwise kept, so "`{0`}" prints
	// "{0}". A placeholder that matches no argument stays as written: with four arguments {3} is
	// the last valid one. 4294967296 is 2^32 and would wrap to 0 in 32 bits, printing "Mod" if the
	// overflow went unnoticed. Leading zeros are allowed, so {000000003} means argument 3.
	const FCase OrderedCases[] = {
		{TEXT("{0} and {1}"), TEXT("Mod and 1,234")},
		{TEXT("{1}{0}{1}"), TEXT("1,234Mod1,234")},
		{TEXT("{2} / {3}"), TEXT("1.5 / Play")},
		{TEXT("{4} stays"), TEXT("{4} stays")},
		{TEXT("{Name} stays"), TEXT("{Name} stays")},
		{TEXT("{} stays"), TEXT("{} stays")},
		{TEXT("`{0`} and ``"), TEXT("{0} and `")},
		{TEXT("`x keeps its backtick"), TEXT("`x keeps its backtick")},
		{TEXT("open {0"), TEXT("open {0")},
		{TEXT("{0}{"), TEXT("Mod{")},
		{TEXT(""), TEXT("")},
		// Patterns come from translations too, so malformed ones must pass through unharmed.
		{TEXT("{{0}}"), TEXT("{{0}}")},
		{TEXT("}}{0}"), TEXT("}}Mod")},
		{TEXT("{-1}{ 0}{0 }"), TEXT("{-1}{ 0}{0 }")},
		{TEXT("{99999999999}{4294967296}"), TEXT("{99999999999}{4294967296}")},
		{TEXT("{000000003}"), TEXT("Play")},
		{TEXT("ends with `"), TEXT("ends with `")},
	};
	for (const FCase& Case : OrderedCases)
	{
		const FText Result = FText::Format(FTextFormat::FromString(Case.Pattern), Ordered);
		EXPECT_EQ(Utf8(Result.ToString()), Utf8(Case.Expected)) << Utf8(Case.Pattern);
	}

	FFormatNamedArguments Named;
	Named.Add(TEXT("Title"), FText::FromString(TEXT("Castle")));
	Named.Add(TEXT("Count"), 12345678);
	// Differs from the name above only in case, so a look-up that ignored case would mix up
	// 12345678 and -3.
	Named.Add(TEXT("count"), -3);
	// With named arguments {0} is looked up like any other name, and as nothing is called "0" it
	// stays in the output.
	const FCase NamedCases[] = {
		{TEXT("{Title}: {Count}"), TEXT("Castle: 12,345,678")},
		// Argument names match exactly.
		{TEXT("{count} {COUNT}"), TEXT("-3 {COUNT}")},
		{TEXT("{0}"), TEXT("{0}")},
	};
	for (const FCase& Case : NamedCases)
	{
		const FText Result = FText::Format(FTextFormat::FromString(Case.Pattern), Named);
		EXPECT_EQ(Utf8(Result.ToString()), Utf8(Case.Expected)) << Utf8(Case.Pattern);
	}
}

TEST_F(TextTest, FormatVariadicAndNamedShorthands)
{
	// Mixes a signed number, an unsigned number and a text in one call. The numbers are formatted
	// for the locale, so 4000u appears as "4,000".
	const FText Ordered = FText::Format(NSLOCTEXT("Tool", "Done", "{0} of {1} done ({2})"), 3, 4000u, FText::FromString(TEXT("ok")));
	EXPECT_EQ(Utf8(Ordered.ToString()), "3 of 4,000 done (ok)");

	// Names and values alternate in the argument list, with each name directly before its value.
	const FText Named = FText::FormatNamed(NSLOCTEXT("Tool", "Named", "{A}-{B}"), TEXT("A"), 1, TEXT("B"), FText::FromString(TEXT("two")));
	EXPECT_EQ(Utf8(Named.ToString()), "1-two");

	// A formatted text has no identity of its own; its source is built from the sources.
	EXPECT_FALSE(FTextInspector::GetNamespace(Ordered).IsSet());
	EXPECT_EQ(Utf8(Ordered.BuildSourceString()), "3 of 4,000 done (ok)");
}

TEST_F(TextTest, AsNumberByLocale)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Locale;
		// Built while the locale is still English and read only after the case's locale is set, so
		// the digits must be produced by ToString, not at creation.
		FText Text;
		const TCHAR* Expected;
	};
	FNumberFormattingOptions NoGrouping = FNumberFormattingOptions::DefaultNoGrouping();
	FNumberFormattingOptions TwoDecimals;
	// Equal minimum and maximum fix the number of decimals at two, so the integer 5 prints as
	// "5.00".
	TwoDecimals.SetMinimumFractionalDigits(2).SetMaximumFractionalDigits(2);
	FNumberFormattingOptions ThreeIntegral;
	// Pads with zeros to three integral digits and shows a plus, so 7 prints as "+007".
	ThreeIntegral.SetMinimumIntegralDigits(3).SetAlwaysSign(true);

	// Without options at most three decimals are kept: 1234.5678 gives "1,234.568", and -0.0001
	// rounds to "0" and loses its minus. The magnitude of MIN_int64 does not fit in int64, so it
	// cannot simply be negated for printing. Spanish starts grouping at five digits, French groups
	// with the narrow no-break space U+202F, and a culture passed to AsNumber overrides the
	// current locale.
	const FCase Cases[] = {
		{"en int", TEXT("en"), FText::AsNumber(1234), TEXT("1,234")},
		{"en small", TEXT("en"), FText::AsNumber(999), TEXT("999")},
		{"en negative", TEXT("en"), FText::AsNumber(-1234567), TEXT("-1,234,567")},
		{"en int64 min", TEXT("en"), FText::AsNumber(MIN_int64), TEXT("-9,223,372,036,854,775,808")},
		{"en uint64 max", TEXT("en"), FText::AsNumber(MAX_uint64), TEXT("18,446,744,073,709,551,615")},
		{"en double", TEXT("en"), FText::AsNumber(1234.5678), TEXT("1,234.568")},
		{"en whole double", TEXT("en"), FText::AsNumber(2.0), TEXT("2")},
		{"en tie to even", TEXT("en"), FText::AsNumber(0.0625, &TwoDecimals), TEXT("0.06")},
		{"en minimum fraction", TEXT("en"), FText::AsNumber(5, &TwoDecimals), TEXT("5.00")},
		{"en tiny negative", TEXT("en"), FText::AsNumber(-0.0001), TEXT("0")},
		{"en no grouping", TEXT("en"), FText::AsNumber(1234567, &NoGrouping), TEXT("1234567")},
		{"en sign and digits", TEXT("en"), FText::AsNumber(7, &ThreeIntegral), TEXT("+007")},
		{"en nan", TEXT("en"), FText::AsNumber(std::numeric_limits<double>::quiet_NaN()), TEXT("NaN")},
		{"en infinity", TEXT("en"), FText::AsNumber(-std::numeric_limits<double>::infinity()), TEXT("-∞")},
		{"zh-Hans", TEXT("zh-Hans"), FText::AsNumber(1234), TEXT("1,234")},
		{"zh-CN double", TEXT("zh-CN"), FText::AsNumber(1234567.25), TEXT("1,234,567.25")},
		{"de", TEXT("de"), FText::AsNumber(1234567.5), TEXT("1.234.567,5")},
		{"fr", TEXT("fr"), FText::AsNumber(1234.5), TEXT("1\u202F234,5")},
		{"es four digits", TEXT("es"), FText::AsNumber(1234), TEXT("1234")},
		{"es five digits", TEXT("es"), FText::AsNumber(12345), TEXT("12.345")},
		{"target culture wins over locale", TEXT("en"), FText::AsNumber(1234, nullptr, FInternationalization::Get().GetCulture(TEXT("de"))), TEXT("1.234")},
	};
	for (const FCase& Case : Cases)
	{
		ASSERT_TRUE(FInternationalization::Get().SetCurrentLocale(Case.Locale));
		EXPECT_EQ(Utf8(Case.Text.ToString()), Utf8(Case.Expected)) << Case.Name;
	}
}

TEST_F(TextTest, GeneratedTextsFollowTheLocale)
{
	const FText Number = FText::AsNumber(1234.5);
	// The argument goes in as a number, not as finished digits, which lets the formatted text
	// regroup it after the locale changes.
	const FText Formatted = FText::Format(NSLOCTEXT("Tool", "Count", "{0} items"), 1234);
	EXPECT_EQ(Utf8(Number.ToString()), "1,234.5");
	EXPECT_EQ(Utf8(Formatted.ToString()), "1,234 items");

	// Neither text is rebuilt after this call. Reading them again must give German separators,
	// while the word "items" stays as it was.
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLocale(TEXT("de-DE")));
	EXPECT_EQ(Utf8(Number.ToString()), "1.234,5");
	EXPECT_EQ(Utf8(Formatted.ToString()), "1.234 items");
	// Source strings do not depend on the locale.
	EXPECT_EQ(Utf8(Number.BuildSourceString()), "1,234.5");
	EXPECT_EQ(Utf8(Formatted.BuildSourceString()), "1,234 items");
}

TEST_F(TextTest, Comparisons)
{
	struct FCase
	{
		FText A;
		FText B;
		bool bEqual;
		bool bEqualIgnoringCase;
	};
	// Equality looks at the displayed string, not the identity, so a localizable "Play" equals an
	// invariant one. Ignoring case matches "Abc" with "aBC" but does not fold "Ä" to "ä". A common
	// prefix is not enough: "Abc" differs from "Abcd".
	const FCase Cases[] = {
		{FText::FromString(TEXT("Abc")), FText::FromString(TEXT("Abc")), true, true},
		{FText::FromString(TEXT("Abc")), FText::FromString(TEXT("aBC")), false, true},
		{FText::FromString(TEXT("Ä")), FText::FromString(TEXT("ä")), false, false},
		{NSLOCTEXT("A", "B", "Play"), FText::AsCultureInvariant(FString(TEXT("Play"))), true, true},
		{FText::FromString(TEXT("Abc")), FText::FromString(TEXT("Abcd")), false, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Case.A.EqualTo(Case.B), Case.bEqual) << Utf8(Case.A.ToString()) << " vs " << Utf8(Case.B.ToString());
		EXPECT_EQ(Case.A.EqualToCaseIgnored(Case.B), Case.bEqualIgnoringCase) << Utf8(Case.A.ToString()) << " vs " << Utf8(Case.B.ToString());
	}
	EXPECT_TRUE(FText::FromString(TEXT(" \t\r\n")).IsEmptyOrWhitespace());
	EXPECT_FALSE(FText::FromString(TEXT(" x ")).IsEmptyOrWhitespace());
}

TEST_F(TextTest, ChangeKeyKeepsTheSource)
{
	const FText Original = NSLOCTEXT("Blueprint", "Title", "Castle gate");
	// Returns a text with the new namespace and key and leaves the one passed in as it was, which
	// the check on Original further down relies on.
	const FText Rekeyed = FText::ChangeKey(TEXT("Mod_0123:Blueprint"), TEXT("Title"), Original);
	EXPECT_EQ(Utf8(FTextInspector::GetNamespace(Rekeyed).GetValue()), "Mod_0123:Blueprint");
	EXPECT_EQ(Utf8(FTextInspector::GetKey(Rekeyed).GetValue()), "Title");
	EXPECT_EQ(Utf8(*FTextInspector::GetSourceString(Rekeyed)), "Castle gate");

	// Re-keying to the identity a text already has gives the same identity and source.
	const FText Again = FText::ChangeKey(TEXT("Mod_0123:Blueprint"), TEXT("Title"), Rekeyed);
	EXPECT_EQ(FTextInspector::GetTextId(Again), FTextInspector::GetTextId(Rekeyed));
	EXPECT_EQ(Utf8(*FTextInspector::GetSourceString(Again)), "Castle gate");

	// The original is untouched, and a plain text gains an identity.
	EXPECT_EQ(Utf8(FTextInspector::GetNamespace(Original).GetValue()), "Blueprint");
	// A text made from a string has no identity to replace, so the new namespace and key are
	// simply attached and the displayed string stays "typed".
	const FText FromPlain = FText::ChangeKey(TEXT("Ns"), TEXT("K"), FText::FromString(TEXT("typed")));
	EXPECT_EQ(FTextInspector::GetTextId(FromPlain), FTextId(TEXT("Ns"), TEXT("K")));
	EXPECT_EQ(Utf8(FromPlain.ToString()), "typed");
}

#undef LOCTEXT_NAMESPACE
