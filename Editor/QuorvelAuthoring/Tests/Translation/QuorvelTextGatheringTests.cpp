/*
 * Tests the gathering of a Mod's texts from its saved assets, along with the helpers it is built
 * on. Most tests create assets in memory, save them into a content Mod's folder and run
 * GatherModTexts through Gather, which also counts package saves. They then compare the objects in
 * memory, the files' bytes and the returned list, because gathering moves texts into the Mod's
 * namespace as well as reading them. The order matters: an asset is changed, then saved, then
 * gathered, and a package left with unsaved changes is refused.
 */
#include "Translation/QuorvelTextGathering.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelTranslationFixture.h"
#include "QuorvelTranslationTestTypes.h"

#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Internationalization/StringTable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace
{
	using namespace QuorvelTranslations;

	// What marks a namespace as the Mod's own: "Menu" becomes Prefix() + "Menu", and a namespace
	// that already starts with it stays as it is.
	FString Prefix() { return FQuorvelContentModFixture::PluginName() + TEXT(":"); }

	FString NamespaceOf(const FText& Text) { return FTextInspector::GetNamespace(Text).Get(FString(TEXT("<none>"))); }
	FString KeyOf(const FText& Text) { return FTextInspector::GetKey(Text).Get(FString(TEXT("<none>"))); }

	// The object is named after the last part of the path, "Zeta" for "Rekey/Zeta", so it is the
	// package's main asset. RF_Standalone keeps it from garbage collection while the tests hold
	// only plain pointers.
	UQuorvelTextTestAsset* NewTextAsset(const FString& RelativeName)
	{
		UPackage* Package = FQuorvelContentModFixture::NewPackage(RelativeName);
		return NewObject<UQuorvelTextTestAsset>(Package, FName(*FPaths::GetBaseFilename(RelativeName)), RF_Public | RF_Standalone);
	}

	struct FGathered
	{
		bool bOk = false;
		TArray<FQuorvelLocalizedTextInfo> Texts;
		FString Error;
		// Packages saved during the gathering itself; the fixture's own saves are not counted.
		int32 Saves = 0;
	};

	FGathered Gather(const FQuorvelContentModFixture& Fixture)
	{
		FGathered Result;
		// Listens only around the call. The handler must be removed before returning, since it
		// refers to the local Result.
		const FDelegateHandle Handle = UPackage::PackageSavedEvent.AddLambda([&Result](const FString&, UPackage*) { ++Result.Saves; });
		Result.bOk = GatherModTexts(Fixture.ProjectFile(), Fixture.Contract, Result.Texts, Result.Error);
		UPackage::PackageSavedEvent.Remove(Handle);
		return Result;
	}

	// Joins each text as "namespace|key|source" and keeps the order, so comparing two lists checks
	// the sorting too.
	std::vector<std::string> Identities(const TArray<FQuorvelLocalizedTextInfo>& Texts)
	{
		std::vector<std::string> Result;
		for (const FQuorvelLocalizedTextInfo& Text : Texts)
		{
			Result.push_back(ToUtf8(Text.Namespace + TEXT("|") + Text.Key + TEXT("|") + Text.Source));
		}
		return Result;
	}
}

TEST(QuorvelTextGathering, PropertyHoldsTextLooksThroughContainersAndStructs)
{
	const UClass* Class = UQuorvelTextTestAsset::StaticClass();
	// "Part" is a reference to another object of the same class. It counts as holding no text,
	// although that object has text properties of its own.
	const struct
	{
		const TCHAR* Property;
		bool bHoldsText;
	} Cases[] = {
		{TEXT("Title"), true},
		{TEXT("Lines"), true},
		{TEXT("ByName"), true},
		{TEXT("Record"), true},
		{TEXT("Part"), false},
		{TEXT("Plain"), false},
	};
	for (const auto& Case : Cases)
	{
		const FProperty* Property = FindFProperty<FProperty>(Class, Case.Property);
		// Needed because a null property also gives false: a misspelled name would otherwise pass
		// the cases that expect false.
		ASSERT_NE(Property, nullptr) << ToUtf8(Case.Property);
		EXPECT_EQ(PropertyHoldsText(Property, 0), Case.bHoldsText) << ToUtf8(Case.Property);
	}
	EXPECT_FALSE(PropertyHoldsText(nullptr, 0));
	// An array's element sits one level down, so the limit cuts it off one level early.
	EXPECT_TRUE(PropertyHoldsText(FindFProperty<FProperty>(Class, TEXT("Title")), MaxTextPropertyDepth));
	EXPECT_FALSE(PropertyHoldsText(FindFProperty<FProperty>(Class, TEXT("Lines")), MaxTextPropertyDepth));
	// The limit is inclusive: a text property at MaxTextPropertyDepth still counts, one level
	// deeper it does not.
	EXPECT_FALSE(PropertyHoldsText(FindFProperty<FProperty>(Class, TEXT("Title")), MaxTextPropertyDepth + 1));
	const FString Long = FString::ChrN(1024, TEXT('n'));
	struct FIdentityCase
	{
		FString Namespace;
		FString Key;
		FString Identity;
	};
	// The namespace's length comes first, so the border between namespace and key cannot shift:
	// "ab" with "c" gives "2:abc", while "a" with "bc" would give "1:abc". The longer namespaces
	// check lengths of more than one digit.
	const FIdentityCase Identities[] = {{TEXT("ab"), TEXT("c"), TEXT("2:abc")}, {FString(), TEXT("k"), TEXT("0:k")},
		{TEXT("0123456789"), FString(), TEXT("10:0123456789")}, {Long, TEXT("k"), TEXT("1024:") + Long + TEXT("k")}};
	for (const FIdentityCase& Case : Identities)
	{
		EXPECT_EQ(TextIdentityKey(Case.Namespace, Case.Key), Case.Identity) << ToUtf8(Case.Identity.Left(12));
	}
}

// Texts of a ".uasset" and a ".umap" move into the Mod's namespace, keep their keys (an empty key
// gets a GUID), and are saved; the result is sorted by namespace and key; a second gathering
// changes and saves nothing.
TEST(QuorvelTextGathering, RekeysSavesAndSortsTheModTexts)
{
	FQuorvelContentModFixture Fixture;
	UQuorvelTextTestAsset* Asset = NewTextAsset(TEXT("Rekey/Zeta"));
	Asset->Title = NSLOCTEXT("Menu", "Title", "Play");
	// The first line has a namespace but an empty key, so gathering must make one. The second is
	// culture invariant and has no identity to move.
	Asset->Lines = {FText::AsLocalizable_Advanced(TEXT("Menu"), TEXT(""), TEXT("No key")), FText::AsCultureInvariant(TEXT("Invariant"))};
	// Already in the Mod's namespace, so it must not get the prefix a second time.
	Asset->ByName.Add(TEXT("own"), FText::AsLocalizable_Advanced(Prefix() + TEXT("Own"), TEXT("K"), TEXT("Already owned")));
	Asset->Record.Label = NSLOCTEXT("Hud", "Label", "Health");
	Asset->EditorNote = NSLOCTEXT("Notes", "Note", "Editor only");
	// Created inside Asset and therefore in the same package. Its text is found as that of an
	// object in the package, not by following the "Part" property.
	UQuorvelTextTestAsset* Part = NewObject<UQuorvelTextTestAsset>(Asset, TEXT("Part"));
	Part->Title = NSLOCTEXT("Part", "Inner", "Inner");
	Asset->Part = Part;
	Fixture.Save(Asset->GetOutermost(), TEXT("Rekey/Zeta"));
	UQuorvelTextTestAsset* MapAsset = NewTextAsset(TEXT("Rekey/alpha"));
	MapAsset->Title = NSLOCTEXT("Menu", "Quit", "Quit");
	Fixture.Save(MapAsset->GetOutermost(), TEXT("Rekey/alpha"), TEXT(".umap"));
	const FString ZetaFile = Fixture.ContentDir() / TEXT("Rekey/Zeta.uasset");
	const std::vector<uint8> Before = ReadBytes(ZetaFile);

	const FGathered First = Gather(Fixture);
	ASSERT_TRUE(First.bOk) << ToUtf8(First.Error);
	// One save for each package, however many of its texts moved.
	EXPECT_EQ(First.Saves, 2);
	EXPECT_NE(ReadBytes(ZetaFile), Before);
	EXPECT_EQ(NamespaceOf(Asset->Title), Prefix() + TEXT("Menu"));
	EXPECT_EQ(KeyOf(Asset->Title), FString(TEXT("Title")));
	const FString GeneratedKey = KeyOf(Asset->Lines[0]);
	// A GUID written as 32 digits without separators.
	EXPECT_EQ(GeneratedKey.Len(), 32);
	EXPECT_TRUE(Asset->Lines[1].IsCultureInvariant());
	EXPECT_EQ(NamespaceOf(Asset->ByName[TEXT("own")]), Prefix() + TEXT("Own"));
	// The editor-only text is moved like the others but is absent from the expected list below, so
	// it is not offered for translation.
	EXPECT_EQ(NamespaceOf(Asset->EditorNote), Prefix() + TEXT("Notes"));
	EXPECT_EQ(NamespaceOf(Part->Title), Prefix() + TEXT("Part"));

	// The list mixes both files: "Quit" comes from the map and stands between two texts of Zeta.
	// The generated key consists of hexadecimal digits, so it sorts before "Quit" whatever its
	// value.
	const std::vector<std::string> Expected = {
		ToUtf8(Prefix() + TEXT("Hud|Label|Health")),
		ToUtf8(Prefix() + TEXT("Menu|") + GeneratedKey + TEXT("|No key")),
		ToUtf8(Prefix() + TEXT("Menu|Quit|Quit")),
		ToUtf8(Prefix() + TEXT("Menu|Title|Play")),
		ToUtf8(Prefix() + TEXT("Own|K|Already owned")),
		ToUtf8(Prefix() + TEXT("Part|Inner|Inner")),
	};
	EXPECT_EQ(Identities(First.Texts), Expected);
	// The first text is "Health", and its hash covers the source alone, without namespace or key.
	EXPECT_EQ(First.Texts[0].SourceHash, QuorvelFiles::Sha256Text(TEXT("Health")));
	EXPECT_TRUE(First.Texts[0].LocalizedSources.IsEmpty());

	// Taken after the first gathering. The generated key is now in the file, so the second run
	// must keep it; a new key would change both the bytes and the list.
	const std::vector<uint8> Saved = ReadBytes(ZetaFile);
	const FGathered Second = Gather(Fixture);
	ASSERT_TRUE(Second.bOk) << ToUtf8(Second.Error);
	EXPECT_EQ(Second.Saves, 0);
	EXPECT_EQ(ReadBytes(ZetaFile), Saved);
	EXPECT_EQ(Identities(Second.Texts), Expected);
}

// A Blueprint's text variable keeps its re-keyed default through the compile that gathering runs.
TEST(QuorvelTextGathering, KeepsRekeyedBlueprintDefaultsThroughTheCompile)
{
	FQuorvelContentModFixture Fixture;
	UPackage* Package = FQuorvelContentModFixture::NewPackage(TEXT("Blueprints/BP_Greeter"));
	UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(UObject::StaticClass(), Package, TEXT("BP_Greeter"), BPTYPE_Normal);
	// The default is given in the form text is exported in, so the variable stores it as a string
	// that holds namespace, key and source.
	ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Greeting"),
		FEdGraphPinType(UEdGraphSchema_K2::PC_Text, NAME_None, nullptr, EPinContainerType::None, false, false),
		TEXT("NSLOCTEXT(\"Hud\", \"Greeting\", \"Hello\")")));
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	Fixture.Save(Package, TEXT("Blueprints/BP_Greeter"));

	const FGathered Gathered = Gather(Fixture);
	ASSERT_TRUE(Gathered.bOk) << ToUtf8(Gathered.Error);
	EXPECT_EQ(Gathered.Saves, 1);
	// The default exists twice: as this string and as a text in the class's default object. A
	// compile fills the second from the first, so moving only the object's text would be undone.
	EXPECT_TRUE(Blueprint->NewVariables[0].DefaultValue.Contains(Prefix() + TEXT("Hud"))) << ToUtf8(Blueprint->NewVariables[0].DefaultValue);
	// Looked up after gathering because the compile can replace the class's properties and its
	// default object.
	const FTextProperty* Property = FindFProperty<FTextProperty>(Blueprint->GeneratedClass, TEXT("Greeting"));
	ASSERT_NE(Property, nullptr);
	const FText& Default = *Property->ContainerPtrToValuePtr<FText>(Blueprint->GeneratedClass->GetDefaultObject());
	EXPECT_EQ(NamespaceOf(Default), Prefix() + TEXT("Hud"));
	// One entry, although the text is held in both places.
	EXPECT_EQ(Identities(Gathered.Texts), std::vector<std::string>{ToUtf8(Prefix() + TEXT("Hud|Greeting|Hello"))});
}

// A string table takes the prefix in front of its namespace, once.
TEST(QuorvelTextGathering, OwnershipArchiveMovesStringTablesOnce)
{
	UPackage* Package = FQuorvelContentModFixture::NewPackage(TEXT("Tables/ST_Menu"));
	UStringTable* Table = NewObject<UStringTable>(Package, TEXT("ST_Menu"), RF_Public | RF_Standalone);
	Table->SetNamespace(TEXT("Menu"));
	FQuorvelTextOwnershipArchive First(Package, Prefix());
	First.ProcessObject(Table);
	// The second call finds the prefix in place, so the count stays at 1.
	First.ProcessObject(Table);
	EXPECT_EQ(First.GetChangeCount(), 1);
	EXPECT_EQ(Table->GetNamespace(), Prefix() + TEXT("Menu"));
	// A new archive has no memory of the first, so only the table's namespace can tell it that the
	// move is done.
	FQuorvelTextOwnershipArchive Second(Package, Prefix());
	Second.ProcessObject(Table);
	// Objects of other packages are not touched.
	UQuorvelTextTestAsset* Elsewhere = NewTextAsset(TEXT("Tables/Elsewhere"));
	Elsewhere->Title = NSLOCTEXT("Menu", "Other", "Other");
	Second.ProcessObject(Elsewhere);
	EXPECT_EQ(Second.GetChangeCount(), 0);
	EXPECT_EQ(NamespaceOf(Elsewhere->Title), FString(TEXT("Menu")));
}

// The same identity with the same source is one text; with another source gathering stops and
// names the identity key.
TEST(QuorvelTextGathering, RefusesConflictingSourcesOfOneIdentity)
{
	FQuorvelContentModFixture Fixture;
	UQuorvelTextTestAsset* A = NewTextAsset(TEXT("Conflict/A"));
	A->Title = NSLOCTEXT("Menu", "Play", "Play");
	Fixture.Save(A->GetOutermost(), TEXT("Conflict/A"));
	UQuorvelTextTestAsset* B = NewTextAsset(TEXT("Conflict/B"));
	// This source differs from A's only in case, and the two are still expected to count as one
	// text.
	B->Title = NSLOCTEXT("Menu", "Play", "PLAY");
	Fixture.Save(B->GetOutermost(), TEXT("Conflict/B"));
	const FGathered Same = Gather(Fixture);
	ASSERT_TRUE(Same.bOk) << ToUtf8(Same.Error);
	EXPECT_EQ(Same.Texts.Num(), 1);

	B->Title = NSLOCTEXT("Menu", "Play", "Start");
	// Gives the new source "Start" the identity that A's text has had since the first gathering,
	// so the two files conflict as they are saved.
	B->Title = FText::ChangeKey(Prefix() + TEXT("Menu"), TEXT("Play"), B->Title);
	Fixture.Save(B->GetOutermost(), TEXT("Conflict/B"));
	const FGathered Conflict = Gather(Fixture);
	EXPECT_FALSE(Conflict.bOk);
	const FString Namespace = Prefix() + TEXT("Menu");
	// The key is in the form TextIdentityKey gives: the namespace's length, a colon, the namespace
	// and then "Play".
	EXPECT_EQ(Conflict.Error, FString(Messages::ConflictingSource) + FString::Printf(TEXT("%d:"), Namespace.Len()) + Namespace + TEXT("Play"));
	// A failed gathering hands back no partial list.
	EXPECT_TRUE(Conflict.Texts.IsEmpty());
}

// Each block has its own fixture and sets up one reason for refusal, so the message tells which
// check stopped the gathering.
TEST(QuorvelTextGathering, RefusesWhatItCannotGather)
{
	{
		FQuorvelTranslationFixture Translation(FQuorvelTranslationFixture::EModType::Translation);
		TArray<FQuorvelLocalizedTextInfo> Texts;
		FString Error;
		EXPECT_FALSE(GatherModTexts(Translation.ProjectFile(), Translation.Contract, Texts, Error));
		EXPECT_EQ(Error, Messages::GatherTranslationOnly);
	}
	{
		FQuorvelContentModFixture Fixture;
		// Three bytes that are no package. The message names the asset by its package name, not by
		// its file path.
		WriteBytes(Fixture.ContentDir() / TEXT("Broken.uasset"), {'n', 'o', 't'});
		const FGathered Broken = Gather(Fixture);
		EXPECT_EQ(Broken.Error, FString(Messages::CannotLoadAsset) + FQuorvelContentModFixture::PackageName(TEXT("Broken")));
	}
	{
		// A package with unsaved changes would give keys its file does not hold.
		FQuorvelContentModFixture Fixture;
		UQuorvelTextTestAsset* Asset = NewTextAsset(TEXT("Unsaved/A"));
		// Already owned, so gathering has nothing to move here and the unsaved state alone causes
		// the refusal.
		Asset->Title = FText::AsLocalizable_Advanced(Prefix() + TEXT("Menu"), TEXT("K"), TEXT("Owned"));
		Fixture.Save(Asset->GetOutermost(), TEXT("Unsaved/A"));
		Asset->GetOutermost()->SetDirtyFlag(true);
		const FGathered Unsaved = Gather(Fixture);
		EXPECT_EQ(Unsaved.Error, FString(Messages::UnstableKeys) + FQuorvelContentModFixture::PackageName(TEXT("Unsaved/A")));
		// Cleared so that the flag does not outlast this case.
		Asset->GetOutermost()->SetDirtyFlag(false);
	}
	{
		FQuorvelContentModFixture Fixture;
		UQuorvelTextTestAsset* Asset = NewTextAsset(TEXT("SaveFails/A"));
		// Unlike the case above, this text is not owned yet. Gathering has to move it and save the
		// package, which leads to the forced failure.
		Asset->Title = NSLOCTEXT("Menu", "K", "Needs a save");
		Fixture.Save(Asset->GetOutermost(), TEXT("SaveFails/A"));
		const FName Name(*FQuorvelContentModFixture::PackageName(TEXT("SaveFails/A")));
		UPackage::SetSaveFailureForTesting(Name, true);
		const FGathered Failed = Gather(Fixture);
		// The switch is static, so it is turned off before anything is checked.
		UPackage::SetSaveFailureForTesting(Name, false);
		EXPECT_EQ(Failed.Error, FString(Messages::SaveBeforeGathering) + Name.ToString());
	}
	{
		FQuorvelContentModFixture Fixture;
		// The real folder has to go first, because a link cannot be created where something
		// already exists.
		std::filesystem::remove_all(ToUtf8(Fixture.ContentDir()));
		std::filesystem::create_directories(ToUtf8(Fixture.Root() / TEXT("Elsewhere")));
		std::filesystem::create_directory_symlink(ToUtf8(Fixture.Root() / TEXT("Elsewhere")), ToUtf8(Fixture.ContentDir()));
		// The link's target lies inside the fixture's own root and is still refused.
		EXPECT_EQ(Gather(Fixture).Error, Messages::UnsafeContentPath);
	}
}

// The limits hold at their edge: 65,537 asset files fail before any is loaded, and the 65,537th
// distinct text fails.
TEST(QuorvelTextGathering, RefusesMoreAssetsOrTextsThanTheLimits)
{
	{
		FQuorvelContentModFixture Fixture;
		// Empty files are enough to count; opened and closed without a stream buffer, since the
		// sanitizers make each buffer's allocation cost more than the file.
		const std::string Content = ToUtf8(Fixture.ContentDir());
		// Runs to MaxGatheredAssets inclusive, which makes one file more than allowed, from
		// "/A00000.uasset" to "/A65536.uasset".
		for (int32 Index = 0; Index <= MaxGatheredAssets; ++Index)
		{
			char Name[32];
			std::snprintf(Name, sizeof(Name), "/A%05d.uasset", Index);
			std::FILE* File = std::fopen((Content + Name).c_str(), "wb");
			ASSERT_NE(File, nullptr) << Name;
			std::fclose(File);
		}
		// An empty file cannot be loaded as an asset, so getting this message and not
		// CannotLoadAsset shows that the count is checked first.
		EXPECT_EQ(Gather(Fixture).Error, Messages::TooManyAssets);
	}
	FQuorvelContentModFixture Fixture;
	UQuorvelTextTestAsset* Asset = NewTextAsset(TEXT("Limit/Many"));
	for (int32 Index = 0; Index < MaxGatheredTexts; ++Index)
	{
		// The keys make the texts distinct; the shared source does not merge them. The prefix is
		// already there, so no text has to be moved.
		Asset->Lines.Add(FText::AsLocalizable_Advanced(Prefix() + TEXT("N"), FString::Printf(TEXT("K%d"), Index), TEXT("Same source")));
	}
	Fixture.Save(Asset->GetOutermost(), TEXT("Limit/Many"));
	const FGathered AtLimit = Gather(Fixture);
	ASSERT_TRUE(AtLimit.bOk) << ToUtf8(AtLimit.Error);
	EXPECT_EQ(AtLimit.Texts.Num(), MaxGatheredTexts);
	// A key of its own makes this one text more than the limit. Repeating one of the keys above
	// would have merged with it.
	Asset->Title = FText::AsLocalizable_Advanced(Prefix() + TEXT("N"), TEXT("One more"), TEXT("Same source"));
	Fixture.Save(Asset->GetOutermost(), TEXT("Limit/Many"));
	EXPECT_EQ(Gather(Fixture).Error, Messages::TooManyTexts);
}
