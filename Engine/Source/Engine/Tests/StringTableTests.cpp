/*
 * Edits a string table in a mounted test package, saves, unloads and reloads it, then checks that
 * the namespace, the entries and their order survived. The first half works inside a block of its
 * own, so its package and table pointers are out of scope once they have been unloaded, and the
 * second half finds the table again by path.
 */
#include "Internationalization/StringTable.h"
#include "MountedContentTest.h"

#include <gtest/gtest.h>

namespace
{
	class StringTablePackages : public FMountedContentTest
	{
	protected:
		StringTablePackages() : FMountedContentTest(TEXT("/StringTableTest/"), TEXT("StringTableContent")) {}
	};
}

// Entries keep their order through edits, saving and loading; edits dirty the package.
TEST_F(StringTablePackages, EntriesKeepTheirOrderThroughEditsAndPackages)
{
	const TCHAR* PackageName = TEXT("/StringTableTest/ST_Menu");
	{
		UPackage* Package = CreatePackage(PackageName);
		UStringTable* Table = NewObject<UStringTable>(Package, FName(TEXT("ST_Menu")), RF_Public | RF_Standalone);
		// Cleared after construction, so the next check sees only the effect of SetNamespace.
		Package->SetDirtyFlag(false);
		Table->SetNamespace(TEXT("Menu"));
		EXPECT_TRUE(Package->IsDirty());
		Table->SetSourceString(TEXT("Start"), TEXT("Start game"));
		Table->SetSourceString(TEXT("Quit"), TEXT("Quit"));
		Table->SetSourceString(TEXT("Options"), TEXT("Options"));
		// Setting an existing key replaces its text in place: Start stays ahead of Quit and reads
		// Begin after loading.
		Table->SetSourceString(TEXT("Start"), TEXT("Begin"));
		EXPECT_TRUE(Table->RemoveSourceString(TEXT("Options")));
		EXPECT_FALSE(Table->RemoveSourceString(TEXT("Options")));
		EXPECT_EQ(Table->GetStringTableId(), FName(TEXT("/StringTableTest/ST_Menu.ST_Menu")));
		ASSERT_NE(SaveUnloadAndLoad(Package, Table), nullptr);
	}
	UStringTable* Loaded = FindObject<UStringTable>(nullptr, TEXT("/StringTableTest/ST_Menu.ST_Menu"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(Loaded->GetNamespace(), TEXT("Menu"));
	TArray<FString> Seen;
	Loaded->EnumerateSourceStrings([&Seen](const FString& Key, const FString& Source) {
		Seen.Add(Key + TEXT("=") + Source);
		// Returning true lets the enumeration go on to the next entry.
		return true;
	});
	EXPECT_EQ(Seen, (TArray<FString>{TEXT("Start=Begin"), TEXT("Quit=Quit")}));
	FString Source;
	EXPECT_FALSE(Loaded->GetSourceString(TEXT("Options"), Source));
	EXPECT_EQ(Loaded->FindText(TEXT("Quit")).ToString(), TEXT("Quit"));
}
