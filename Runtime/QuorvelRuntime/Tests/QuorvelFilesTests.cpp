/*
 * Checks the predicates that decide whether an identifier, plug-in name, module name, version,
 * game version or digest is well formed. Each test passes ExpectPredicate a function, a label and
 * a table of texts with the expected answers. Rows do not depend on each other, and a failing row
 * does not stop the ones after it.
 */
#include "QuorvelFiles.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>

namespace
{
	// The text is an FString rather than a literal pointer, so rows can be built at run time, such
	// as the long ones made with ChrN.
	struct FPredicateCase
	{
		FString Text;
		bool bExpected;
	};

	// The label is passed separately because a function pointer cannot give its own name in a
	// failure message.
	void ExpectPredicate(bool (*Predicate)(const FString&), const char* Name, const TArray<FPredicateCase>& Cases)
	{
		for (const FPredicateCase& Case : Cases)
		{
			EXPECT_EQ(Predicate(Case.Text), Case.bExpected) << Name << "(\"" << ToDisplay(Case.Text) << "\")";
		}
	}
}

TEST(QuorvelFiles, IsIdAcceptsModIdentifiers)
{
	// The length limit is 64: one letter plus 63 is accepted, plus 64 refused. Dots separate parts
	// and no part may be empty, which rules out "a..b" and "a.". A device name counts only as the
	// whole first part, so "x.con" and "nul-x" pass, and only the digits 1 to 9 make com or lpt
	// reserved.
	ExpectPredicate(&QuorvelFiles::IsId, "IsId", {
		{TEXT("org.author.hello"), true},
		{TEXT("a"), true},
		{TEXT("mod.0123456789abcdef0123456789abcdef"), true},
		{TEXT("a-b_c.d9"), true},
		{FString(TEXT("a")) + FString::ChrN(63, TEXT('b')), true},
		{FString(TEXT("a")) + FString::ChrN(64, TEXT('b')), false},
		{TEXT(""), false},
		{TEXT("../bad"), false},
		{TEXT("a..b"), false},
		{TEXT("a."), false},
		{TEXT("Abc"), false},
		{TEXT("aBc"), false},
		{TEXT("1abc"), false},
		{TEXT("-abc"), false},
		{TEXT("_abc"), false},
		{TEXT("a b"), false},
		{TEXT("a/b"), false},
		{TEXT("a\\b"), false},
		{TEXT("a:b"), false},
		{TEXT("caf\u00e9"), false},
		// Windows device names as the first part, whatever follows.
		{TEXT("con"), false},
		{TEXT("con.author.mod"), false},
		{TEXT("prn.x"), false},
		{TEXT("aux"), false},
		{TEXT("nul.x"), false},
		{TEXT("com1"), false},
		{TEXT("com9.x"), false},
		{TEXT("lpt1"), false},
		{TEXT("lpt9.x"), false},
		{TEXT("com0"), true},
		{TEXT("lpt0.x"), true},
		{TEXT("com10"), true},
		{TEXT("com"), true},
		{TEXT("conx"), true},
		{TEXT("console.x"), true},
		{TEXT("x.con"), true},
		{TEXT("nul-x"), true},
	});
}

TEST(QuorvelFiles, IsPluginNameAcceptsModNamespaces)
{
	// The prefix matches in either case and needs at least one character after it. It counts
	// towards the limit of 64, so 3 + 61 passes and 3 + 62 does not.
	ExpectPredicate(&QuorvelFiles::IsPluginName, "IsPluginName", {
		{TEXT("QV_Hello"), true},
		{TEXT("qv_hello"), true},
		{TEXT("QV_0123456789abcdef0123456789abcdef"), true},
		{TEXT("QV_a"), true},
		{TEXT("QV_"), false},
		{TEXT("Engine"), false},
		{TEXT("XQV_a"), false},
		{FString(TEXT("QV_")) + FString::ChrN(61, TEXT('a')), true},
		{FString(TEXT("QV_")) + FString::ChrN(62, TEXT('a')), false},
		{TEXT("QV_a-b"), false},
		{TEXT("QV_a.b"), false},
		{TEXT("QV_\u00e9"), false},
	});
}

TEST(QuorvelFiles, IsModuleNameAcceptsEngineModuleNames)
{
	ExpectPredicate(&QuorvelFiles::IsModuleName, "IsModuleName", {
		{TEXT("Core"), true},
		{TEXT("a"), true},
		{TEXT("Quorvel_Runtime2"), true},
		{FString::ChrN(128, TEXT('a')), true},
		{FString::ChrN(129, TEXT('a')), false},
		{TEXT(""), false},
		{TEXT("2Core"), false},
		{TEXT("_Core"), false},
		{TEXT("Core-Extra"), false},
		{TEXT("Core.dll"), false},
	});
}

TEST(QuorvelFiles, IsVersionAcceptsExactVersions)
{
	// Exactly three parts of one to nine ASCII digits, with no leading zero unless the part is 0
	// itself. The largest part, 999999999, still fits a signed 32-bit integer.
	ExpectPredicate(&QuorvelFiles::IsVersion, "IsVersion", {
		{TEXT("1.2.3"), true},
		{TEXT("0.0.0"), true},
		{TEXT("10.20.30"), true},
		{TEXT("999999999.999999999.999999999"), true},
		{TEXT("1000000000.0.0"), false},
		{TEXT(">=1.0"), false},
		{TEXT("01.0.0"), false},
		{TEXT("1.00.0"), false},
		{TEXT("1.0"), false},
		{TEXT("1.0.0.0"), false},
		{TEXT("1..0"), false},
		{TEXT("1.0."), false},
		{TEXT(".1.0"), false},
		{TEXT(""), false},
		{TEXT("1.0.0 "), false},
		{TEXT("1.0.x"), false},
		{TEXT("-1.0.0"), false},
		{TEXT("1.0.\u0661"), false},
	});
}

TEST(QuorvelFiles, IsGameVersionTextAcceptsListedGameVersions)
{
	// Dots, hyphens and underscores are allowed inside the text but not as its first character.
	ExpectPredicate(&IsGameVersionText, "IsGameVersionText", {
		{TEXT("1.0"), true},
		{TEXT("Release-5.0_hotfix.2"), true},
		{TEXT("v"), true},
		{FString::ChrN(64, TEXT('a')), true},
		{FString::ChrN(65, TEXT('a')), false},
		{TEXT(""), false},
		{TEXT("-1.0"), false},
		{TEXT(".1"), false},
		{TEXT("_1"), false},
		{TEXT("1 0"), false},
		{TEXT("1+0"), false},
	});
}

TEST(QuorvelFiles, IsSha256HexAcceptsLowerCaseDigests)
{
	const FString Digest = TEXT("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
	// The row ending in "g" keeps the length at 64, so it is refused for the character and not for
	// the length.
	ExpectPredicate(&IsSha256Hex, "IsSha256Hex", {
		{Digest, true},
		{Digest.ToUpper(), false},
		{Digest.Left(63), false},
		{Digest + TEXT("0"), false},
		{Digest.Left(63) + TEXT("g"), false},
		{TEXT(""), false},
	});
}
