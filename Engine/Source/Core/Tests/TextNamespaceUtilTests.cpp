/*
 * Checks the helpers that split and join namespaces written as a name, one space and a package in
 * square brackets. Stripping gives the name, extracting gives the package, and building joins the
 * two again. The last test chains all three and expects the string it started from.
 */
#include "Containers/StringConv.h"
#include "Internationalization/TextNamespaceUtil.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextNamespaceUtil, StripAndExtract)
{
	struct FCase
	{
		const TCHAR* Namespace;
		const TCHAR* Stripped;
		const TCHAR* Package;
	};
	// Only the last bracket group counts, so "A [x] [P]" keeps "A [x]". An empty package does not
	// prove that there was no suffix: "Menu []" and "Menu" both extract to an empty string, yet
	// the first is still shortened.
	const FCase Cases[] = {
		{TEXT("Menu [8A3F00C1]"), TEXT("Menu"), TEXT("8A3F00C1")},
		{TEXT(" [8A3F00C1]"), TEXT(""), TEXT("8A3F00C1")},
		{TEXT("Menu"), TEXT("Menu"), TEXT("")},
		{TEXT(""), TEXT(""), TEXT("")},
		// Only the one separating space goes with the suffix.
		{TEXT("Menu  [P]"), TEXT("Menu "), TEXT("P")},
		{TEXT("A [x] [P]"), TEXT("A [x]"), TEXT("P")},
		{TEXT("Menu []"), TEXT("Menu"), TEXT("")},
		// Not a suffix: no space before the bracket, nothing after it, or no opening bracket.
		{TEXT("Menu[P]"), TEXT("Menu[P]"), TEXT("")},
		{TEXT("[P]"), TEXT("[P]"), TEXT("")},
		{TEXT("Menu [P] x"), TEXT("Menu [P] x"), TEXT("")},
		{TEXT("Menu P]"), TEXT("Menu P]"), TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(TextNamespaceUtil::StripPackageNamespace(Case.Namespace)), Utf8(Case.Stripped)) << Utf8(Case.Namespace);
		EXPECT_EQ(Utf8(TextNamespaceUtil::ExtractPackageNamespace(Case.Namespace)), Utf8(Case.Package)) << Utf8(Case.Namespace);
		// The inline form edits its argument, so it gets a copy and must end at the same result as
		// the returning form.
		FString Inline(Case.Namespace);
		TextNamespaceUtil::StripPackageNamespaceInline(Inline);
		EXPECT_EQ(Utf8(Inline), Utf8(Case.Stripped)) << Utf8(Case.Namespace);
	}
}

TEST(TextNamespaceUtil, BuildFullNamespace)
{
	struct FCase
	{
		const TCHAR* Namespace;
		const TCHAR* Package;
		// Decides whether a new package replaces a suffix that is already there: "Menu [OLD]" with
		// "PKG" stays as it is for false and becomes "Menu [PKG]" for true. With an empty package
		// even true leaves the old suffix.
		bool bAlways;
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{TEXT("Menu"), TEXT("PKG"), false, TEXT("Menu [PKG]")},
		{TEXT(""), TEXT("PKG"), false, TEXT(" [PKG]")},
		{TEXT("Menu"), TEXT(""), false, TEXT("Menu")},
		{TEXT("Menu [OLD]"), TEXT(""), true, TEXT("Menu [OLD]")},
		{TEXT("Menu [OLD]"), TEXT("PKG"), false, TEXT("Menu [OLD]")},
		{TEXT("Menu [OLD]"), TEXT("PKG"), true, TEXT("Menu [PKG]")},
		{TEXT("Mod_0123:Menu"), TEXT("PKG"), true, TEXT("Mod_0123:Menu [PKG]")},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(TextNamespaceUtil::BuildFullNamespace(Case.Namespace, Case.Package, Case.bAlways)), Utf8(Case.Expected))
			<< Utf8(Case.Namespace) << " + " << Utf8(Case.Package);
	}
}

TEST(TextNamespaceUtil, RebuildAfterStripRoundTrips)
{
	// Re-keying strips the suffix, prefixes the namespace and puts the suffix back; doing it again
	// to the result changes nothing.
	for (const TCHAR* Namespace : {TEXT("Menu [PKG]"), TEXT(" [PKG]"), TEXT("Menu  [PKG]")})
	{
		const FString Package = TextNamespaceUtil::ExtractPackageNamespace(Namespace);
		const FString Rebuilt = TextNamespaceUtil::BuildFullNamespace(TextNamespaceUtil::StripPackageNamespace(Namespace), Package, true);
		EXPECT_EQ(Utf8(Rebuilt), Utf8(Namespace));
	}
}
