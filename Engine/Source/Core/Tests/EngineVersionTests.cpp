/*
 * Checks how an engine version is printed, parsed, compared and replaced as the current one. A
 * version has three numbers, a changelist and a branch, and the text form is
 * major.minor.patch-changelist+branch. Printing and comparing both work through these parts in
 * that order, and an EVersionComponent says where printing ends or where the comparison was
 * decided. The last test changes the process-wide current version and puts it back.
 */
#include "Misc/EngineVersion.h"

#include "Containers/StringConv.h"
#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <string>

TEST(EngineVersion, PrintsByComponent)
{
	const FEngineVersion Version(5, 0, 3, 20979098, TEXT("Release-5.0"));
	struct FCase
	{
		// The last part to print; all parts before it are printed too.
		EVersionComponent Component;
		const char* Expected;
	};
	const FCase Cases[] = {
		{EVersionComponent::Major, "5"},
		{EVersionComponent::Minor, "5.0"},
		{EVersionComponent::Patch, "5.0.3"},
		{EVersionComponent::Changelist, "5.0.3-20979098"},
		{EVersionComponent::Branch, "5.0.3-20979098+Release-5.0"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(Version.ToString(Case.Component)), Case.Expected);
	}
	// 4294967295 is the largest 32-bit unsigned value, so this would show a changelist printed as
	// a signed number.
	EXPECT_EQ(Utf8(FEngineVersion(5, 0, 3, 4294967295u, FString()).ToString(EVersionComponent::Changelist)), "5.0.3-4294967295");
}

TEST(EngineVersion, ParseTable)
{
	struct FCase
	{
		const char* Text;
		bool bOk;
		const char* Printed;
	};
	// A missing changelist reads as 0 and a missing branch as empty, so 5.0.3 prints as 5.0.3-0+.
	// The first plus sign starts the branch and later ones belong to it. A branch needs a
	// changelist before it, and numbers out of range are refused: 65536 is one too many for 16
	// bits, 4294967296 for 32.
	const FCase Cases[] = {
		{"5.0.3", true, "5.0.3-0+"},
		{"5.0.3-123", true, "5.0.3-123+"},
		{"5.0.3-123+Branch+With+Plus", true, "5.0.3-123+Branch+With+Plus"},
		{"4.27.2-0+", true, "4.27.2-0+"},
		{"5.0", false, nullptr},
		{"5.0.", false, nullptr},
		{"5.0.3-", false, nullptr},
		{"5.0.3+Branch", false, nullptr},
		{"5.0.3 ", false, nullptr},
		{"65536.0.0", false, nullptr},
		{"5.0.3-4294967296", false, nullptr},
		{"", false, nullptr},
		{"a.b.c", false, nullptr},
	};
	for (const FCase& Case : Cases)
	{
		// Filled with recognisable values to show that a failed parse leaves the output as it was:
		// 9.9.9-9+old.
		FEngineVersion Version(9, 9, 9, 9, TEXT("old"));
		EXPECT_EQ(FEngineVersion::Parse(FString(Case.Text), Version), Case.bOk) << Case.Text;
		EXPECT_EQ(Utf8(Version.ToString()), Case.bOk ? Case.Printed : "9.9.9-9+old") << Case.Text;
	}
}

TEST(EngineVersion, CompareByComponent)
{
	struct FCase
	{
		FEngineVersion First;
		FEngineVersion Second;
		EVersionComparison Expected;
		EVersionComponent Component;
	};
	// The first part that differs decides, so 5.0.3 beats 4.27.2 at Major. Changelists 11 and 10
	// decide although the branches differ too. A changelist of 0 is not treated as older than 11,
	// so that pair goes on to the branch, and differing branches give Neither.
	const FCase Cases[] = {
		{FEngineVersion(5, 0, 3, 0, FString()), FEngineVersion(5, 0, 2, 0, FString()), EVersionComparison::First, EVersionComponent::Patch},
		{FEngineVersion(5, 0, 3, 0, FString()), FEngineVersion(5, 0, 4, 0, FString()), EVersionComparison::Second, EVersionComponent::Patch},
		{FEngineVersion(5, 0, 3, 0, FString()), FEngineVersion(5, 1, 0, 0, FString()), EVersionComparison::Second, EVersionComponent::Minor},
		{FEngineVersion(5, 0, 3, 0, FString()), FEngineVersion(4, 27, 2, 0, FString()), EVersionComparison::First, EVersionComponent::Major},
		{FEngineVersion(5, 0, 3, 11, FString()), FEngineVersion(5, 0, 3, 10, TEXT("b")), EVersionComparison::First, EVersionComponent::Changelist},
		{FEngineVersion(5, 0, 3, 11, TEXT("a")), FEngineVersion(5, 0, 3, 0, TEXT("b")), EVersionComparison::Neither, EVersionComponent::Branch},
		{FEngineVersion(5, 0, 3, 7, TEXT("a")), FEngineVersion(5, 0, 3, 7, TEXT("b")), EVersionComparison::Neither, EVersionComponent::Branch},
	};
	for (const FCase& Case : Cases)
	{
		// Starts at Major, which only one case expects, so the other cases fail if GetNewest
		// doesn't write the component.
		EVersionComponent Component = EVersionComponent::Major;
		EXPECT_EQ(FEngineVersion::GetNewest(Case.First, Case.Second, &Component), Case.Expected) << Utf8(Case.First.ToString()) << " vs " << Utf8(Case.Second.ToString());
		EXPECT_EQ(Component, Case.Component) << Utf8(Case.First.ToString()) << " vs " << Utf8(Case.Second.ToString());
	}
	EXPECT_TRUE(FEngineVersion(5, 0, 3, 7, TEXT("a")) == FEngineVersion(5, 0, 3, 7, TEXT("a")));
	// Branch names are compared with case, so "a" and "A" are different versions.
	EXPECT_FALSE(FEngineVersion(5, 0, 3, 7, TEXT("a")) == FEngineVersion(5, 0, 3, 7, TEXT("A")));
}

TEST(EngineVersion, CurrentCanBeSet)
{
	// Saved as a copy, because SetCurrent changes the value for the whole process and later tests
	// need the original back.
	const FEngineVersion Saved = FEngineVersion::Current();
	EXPECT_EQ(Utf8(Saved.ToString(EVersionComponent::Patch)), "5.0.3");
	FEngineVersion::SetCurrent(FEngineVersion(5, 1, 0, 42, TEXT("Main")));
	EXPECT_EQ(Utf8(FEngineVersion::Current().ToString()), "5.1.0-42+Main");
	EXPECT_EQ(FEngineVersion::Current().GetChangelist(), 42u);
	FEngineVersion::SetCurrent(Saved);
}
