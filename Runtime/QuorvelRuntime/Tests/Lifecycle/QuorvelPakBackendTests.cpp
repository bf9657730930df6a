/*
 * Mounts and unmounts Mod content Paks, source folders and override Paks, then compares the
 * outcome with the mount records, the registered package roots and the list of mounted Paks.
 * Content is recorded per plugin namespace, overrides per namespace with an optional map key.
 * Package roots and the platform file chain are shared by the process, so a test that changes them
 * by hand also puts them back. Loaded packages block unmounting, a state the tests create with
 * Hold and end with Release.
 */
#include "Lifecycle/QuorvelPakBackend.h"

#include "QuorvelPakFixture.h"
#include "QuorvelSubsystem.h"
#include "QuorvelTestSupport.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "IPlatformFilePak.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	// Override Paks have to carry a mount point that targets game Content; a Pak built for
	// ../../../Game/Maps/ is refused with QV1314 further down.
	const TCHAR* const GameContent = TEXT("../../../Game/Content/");

	class QuorvelPakBackend : public FQuorvelPakFixture
	{
	protected:
		// The digest is not derived from Text. Tests hand it to the mount call separately, so the
		// same file can be presented under two digests, or two files under one.
		FString ContentPak(const TCHAR* Name = TEXT("content.pak"), const char* Text = "thing")
		{
			return MakePak(Name, TEXT("../../../QV_Test/Content/"), {{TEXT("Thing.uasset"), Text}});
		}
		// The .uasset and .uexp files form the single package /Game/A, and the marker counts as no
		// package. A caller that wants the mount to succeed therefore declares just /Game/A.
		FString OverridePak(const TCHAR* Name = TEXT("override.pak"), const char* Text = "override A")
		{
			return MakePak(Name, GameContent, {{TEXT("A.uasset"), Text}, {TEXT("A.uexp"), "exports"}, {TEXT(".quorveloverride"), ""}});
		}
	};

	// Starts without a Pak layer, so PakLayer() is null until a mount call creates one.
	class QuorvelPakBackendWithoutLayer : public FQuorvelPakFixture
	{
	protected:
		QuorvelPakBackendWithoutLayer() : FQuorvelPakFixture(false) {}
	};

	// A package held in memory until Release.
	UPackage* Hold(const TCHAR* Name)
	{
		UPackage* Package = CreatePackage(Name);
		// Rooting keeps the garbage collector from freeing the package, so it counts as loaded
		// until Release.
		Package->AddToRoot();
		return Package;
	}

	// Drops the package from memory so that unmounting may go ahead.
	void Release(UPackage* Package)
	{
		// The root flag has to go first, because a rooted object survives collection. The
		// collection then frees the package, so the next unmount no longer finds it.
		Package->RemoveFromRoot();
		Package->MarkAsGarbage();
		CollectGarbage();
	}
}

TEST_F(QuorvelPakBackend, ContentPakMountsOnceAndRefusesOtherContent)
{
	const FString Pak = ContentPak();
	FString Error;
	ASSERT_TRUE(MountModContentPak(Pak, TEXT("QV_Test"), TEXT("abc1"), Error)) << ToUtf8(Error);

	const FQuorvelMountRecord* Record = QuorvelPakMounts::FindModMount(TEXT("QV_Test"));
	ASSERT_NE(Record, nullptr);
	// The mount directory is built from the project's Saved folder and the namespace, not from the
	// mount point stored in the Pak. It ends in a slash, so file names can be appended directly.
	EXPECT_EQ(ToUtf8(Record->MountDir), ToUtf8(Temp.Path() + TEXT("/Project/Saved/Quorvel/Mounts/QV_Test/Content/")));
	EXPECT_EQ(ToUtf8(Record->PakPath), ToUtf8(Pak));
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/QV_Test/Thing")));
	EXPECT_EQ(ReadText(Record->MountDir + TEXT("Thing.uasset")), "thing");

	// The same content again (digest case aside) is accepted without a second mount.
	EXPECT_TRUE(MountModContentPak(ContentPak(TEXT("copy.pak")), TEXT("QV_Test"), TEXT("ABC1"), Error)) << ToUtf8(Error);
	// copy.pak is absent from the list: the call succeeded on the matching digest and left the
	// first Pak in place.
	EXPECT_EQ(MountedPaks(), std::vector<std::string>{"content.pak"});

	// The path is the one already mounted, so the changed digest alone causes the refusal.
	EXPECT_FALSE(MountModContentPak(Pak, TEXT("QV_Test"), TEXT("abc2"), Error));
	EXPECT_EQ(ToUtf8(Error), "QV1301: this Mod still has different content mounted; stop and restart PIE, or close referenced editor assets");
	// The revision text equals the mounted digest, yet a source folder cannot stand in for a
	// mounted Pak.
	EXPECT_FALSE(MountModSourceContent(Temp.Path(), TEXT("QV_Test"), TEXT("abc1"), Error));
	EXPECT_EQ(ToUtf8(Error), "QV1301: this Mod namespace still has different content mounted; stop and restart PIE, or close referenced editor assets");
	EXPECT_EQ(MountedPaks(), std::vector<std::string>{"content.pak"});
}

TEST_F(QuorvelPakBackend, ContentPakRefusalsChangeNothing)
{
	// Registers a root behind the backend's back, so the name is taken although no mount record
	// exists for it.
	FPackageName::RegisterMountPoint(TEXT("/QV_Other/"), Temp / TEXT("Other/"));
	struct FCase
	{
		const char* Name;
		const TCHAR* PluginName;
		// False points the mount at a file that was not created, so the namespace checks pass and
		// the mounting itself fails.
		bool bPakExists;
		const char* Error;
	};
	const FCase Cases[] = {
		{"not a Mod namespace", TEXT("Game"), true, "QV1300: unsafe plugin namespace"},
		{"namespace with a path in it", TEXT("QV_A/../Game"), true, "QV1300: unsafe plugin namespace"},
		{"root registered by someone else", TEXT("QV_Other"), true, "QV1302: namespace is already registered (disable the authoring plugin when testing external packages)"},
		{"Pak file missing", TEXT("QV_Test"), false, "QV1304: Pak mount failed"},
	};
	for (const FCase& Case : Cases)
	{
		const FString Pak = Case.bPakExists ? ContentPak() : Temp / TEXT("absent.pak");
		FString Error;
		EXPECT_FALSE(MountModContentPak(Pak, Case.PluginName, TEXT("abc1"), Error)) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), Case.Error) << Case.Name;
		// Holds for QV_Other too: a root registered by other code does not show up as a Mod mount.
		EXPECT_EQ(QuorvelPakMounts::FindModMount(Case.PluginName), nullptr) << Case.Name;
		EXPECT_TRUE(MountedPaks().empty()) << Case.Name;
	}
	// The missing Pak case used a valid namespace, so this shows that the failed mount left no
	// package root behind.
	EXPECT_FALSE(FPackageName::MountPointExists(TEXT("/QV_Test/")));
	// Package roots belong to the process, so a leftover one would make later tests see the
	// namespace as taken.
	FPackageName::UnRegisterMountPoint(TEXT("/QV_Other/"), Temp / TEXT("Other/"));
}

TEST_F(QuorvelPakBackendWithoutLayer, ContentPakPutsAPakLayerInPlace)
{
	struct FCase
	{
		const char* Name;
		bool bCreateFails;
		bool bInitializeFails;
		const char* Error;
	};
	// The failing cases come first, because a layer created by the last case stays in place and
	// later mounts would not need to create one.
	const FCase Cases[] = {
		{"layer cannot be created", true, false, "QV1303: could not initialize the PakFile layer for editor Mod loading"},
		{"layer cannot be initialised", false, true, "QV1303: could not initialize the PakFile layer for editor Mod loading"},
		{"layer created", false, false, ""},
	};
	// The Pak's own mount point has nothing to do with QV_Test. That is accepted for content,
	// while override Paks are checked for their target.
	const FString Pak = MakePak(TEXT("content.pak"), TEXT("/x/"), {{TEXT("Thing.uasset"), "thing"}});
	for (const FCase& Case : Cases)
	{
		// Both switches are written for each case, so a failure set for the previous case does not
		// carry over.
		FPakPlatformFile::SetCreateFailsForTesting(Case.bCreateFails);
		FPakPlatformFile::SetInitializeFailsForTesting(Case.bInitializeFails);
		FString Error;
		// The expected text doubles as the expected result: *Case.Error is 0 just when the case
		// names no error, and then the call must succeed.
		EXPECT_EQ(MountModContentPak(Pak, TEXT("QV_Test"), TEXT("abc1"), Error), *Case.Error == 0) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), Case.Error) << Case.Name;
		EXPECT_EQ(PakLayer() != nullptr, *Case.Error == 0) << Case.Name;
	}
	EXPECT_EQ(MountedPaks(), std::vector<std::string>{"content.pak"});
	// GetPlatformFile returns the top of the chain, so the new layer must be installed there for
	// ordinary file access to reach mounted Paks.
	EXPECT_EQ(&FPlatformFileManager::Get().GetPlatformFile(), static_cast<IPlatformFile*>(PakLayer()));
}

TEST_F(QuorvelPakBackendWithoutLayer, OverridePakNeedsAnExistingLayer)
{
	const FString Pak = MakePak(TEXT("override.pak"), GameContent, {{TEXT("A.uasset"), "a"}});
	FString Error;
	// Unlike MountModContentPak, an override mount does not create the missing layer; it fails,
	// and the layer is still absent afterwards.
	EXPECT_FALSE(MountOverridePak(Pak, TEXT("QV_Test"), TEXT("d1"), {TEXT("/Game/A")}, 1512, Error));
	EXPECT_EQ(ToUtf8(Error), "QV1312: PakFile layer unavailable");
	EXPECT_EQ(PakLayer(), nullptr);
}

TEST_F(QuorvelPakBackend, SourceContentRegistersTheFolder)
{
	const FString Source = Temp / TEXT("Source/Content");
	IFileManager::Get().MakeDirectory(*Source, true);
	WriteBytes(Source / TEXT("Thing.uasset"), {'x'});
	FPackageName::RegisterMountPoint(TEXT("/QV_Other/"), Temp / TEXT("Other/"));
	FString Error;
	ASSERT_TRUE(MountModSourceContent(Source, TEXT("QV_Test"), TEXT("rev1"), Error)) << ToUtf8(Error);
	const FQuorvelMountRecord* Record = QuorvelPakMounts::FindModMount(TEXT("QV_Test"));
	ASSERT_NE(Record, nullptr);
	// The source folder itself becomes the mount directory, with the trailing slash added.
	EXPECT_EQ(ToUtf8(Record->MountDir), ToUtf8(Source + TEXT("/")));
	// An empty PakPath marks a mount that comes from a folder.
	EXPECT_TRUE(Record->PakPath.IsEmpty());
	EXPECT_TRUE(FPackageName::DoesPackageExist(TEXT("/QV_Test/Thing")));

	struct FCase
	{
		const char* Name;
		FString Dir;
		const TCHAR* PluginName;
		const TCHAR* Revision;
		const char* Error;
	};
	// Revisions compare without case, so REV1 is the mounted rev1. The namespace QV is refused
	// like a missing folder, with the same QV1305 text.
	const FCase Cases[] = {
		{"same revision again", Source, TEXT("QV_Test"), TEXT("REV1"), ""},
		{"other revision", Source, TEXT("QV_Test"), TEXT("rev2"), "QV1301: this Mod namespace still has different content mounted; stop and restart PIE, or close referenced editor assets"},
		{"folder missing", Temp / TEXT("Nowhere"), TEXT("QV_New"), TEXT("rev1"), "QV1305: invalid source Content or Mod namespace"},
		{"bad namespace", Source, TEXT("QV"), TEXT("rev1"), "QV1305: invalid source Content or Mod namespace"},
		{"root registered by someone else", Source, TEXT("QV_Other"), TEXT("rev1"), "QV1302: Mod namespace is already registered"},
	};
	for (const FCase& Case : Cases)
	{
		// Error is shared by the cases, so an earlier message must not be taken for the result of
		// this one.
		Error.Reset();
		EXPECT_EQ(MountModSourceContent(Case.Dir, Case.PluginName, Case.Revision, Error), *Case.Error == 0) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), Case.Error) << Case.Name;
	}
	EXPECT_EQ(QuorvelPakMounts::FindModMount(TEXT("QV_New")), nullptr);
	EXPECT_EQ(QuorvelPakMounts::FindModMount(TEXT("QV_Other")), nullptr);

	// A recorded folder that vanished is not the same content any more.
	IFileManager::Get().DeleteDirectory(*Source, false, true);
	// The revision still matches and the new folder exists, but the recorded folder is gone, so
	// the call reports different content instead of quiet success.
	EXPECT_FALSE(MountModSourceContent(Temp.Path(), TEXT("QV_Test"), TEXT("rev1"), Error));
	EXPECT_EQ(ToUtf8(Error), "QV1301: this Mod namespace still has different content mounted; stop and restart PIE, or close referenced editor assets");
	FPackageName::UnRegisterMountPoint(TEXT("/QV_Other/"), Temp / TEXT("Other/"));
}

// A Pak has to hold the main file of each declared package and nothing undeclared. Companion files
// such as .uexp and .ubulk belong to the package with the same base name and cannot replace its
// .uasset or .umap.
TEST_F(QuorvelPakBackend, OverridePakFilesMustMatchTheDeclaredPackages)
{
	struct FCase
	{
		const char* Name;
		FString Pak;
		// Package names compare without case and duplicates fold together: /Game/A and /game/a are
		// one package, and /game/maps/level matches Maps/Level.umap.
		TArray<FString> Declared;
		const TCHAR* PluginName;
		const char* Error;
	};
	// Building the array writes the Paks before the first mount. The map case stores its mount
	// point without a trailing slash and is still accepted, and the marker file is accepted at the
	// mount root but not in Sub.
	const FCase Cases[] = {
		{"package with its exports and the marker", OverridePak(TEXT("ok.pak")), {TEXT("/Game/A")}, TEXT("QV_Test"), ""},
		{"map in a folder", MakePak(TEXT("map.pak"), TEXT("../../../Game/Content"), {{TEXT("Maps/Level.umap"), "m"}, {TEXT("Maps/Level.ubulk"), "b"}}),
			{TEXT("/game/maps/level")}, TEXT("QV_Map"), ""},
		{"package declared twice", OverridePak(TEXT("twice.pak")), {TEXT("/Game/A"), TEXT("/game/a")}, TEXT("QV_Twice"), ""},
		{"declared package missing", OverridePak(TEXT("b.pak")), {TEXT("/Game/A"), TEXT("/Game/B")}, TEXT("QV_B"), "QV1316: override Pak is missing declared package: /Game/B"},
		{"exports without the package", MakePak(TEXT("uexp.pak"), GameContent, {{TEXT("A.uexp"), "e"}}), {TEXT("/Game/A")}, TEXT("QV_B"),
			"QV1316: override Pak is missing declared package: /Game/A"},
		{"undeclared package", MakePak(TEXT("c.pak"), GameContent, {{TEXT("A.uasset"), "a"}, {TEXT("C.uasset"), "c"}}), {TEXT("/Game/A")}, TEXT("QV_B"),
			"QV1315: override Pak contains undeclared package: /Game/C"},
		{"other file type", MakePak(TEXT("txt.pak"), GameContent, {{TEXT("A.uasset"), "a"}, {TEXT("Notes.txt"), "n"}}), {TEXT("/Game/A")}, TEXT("QV_B"),
			"QV1315: override Pak contains an unsupported file"},
		{"marker below the root", MakePak(TEXT("marker.pak"), GameContent, {{TEXT("A.uasset"), "a"}, {TEXT("Sub/.quorveloverride"), ""}}), {TEXT("/Game/A")},
			TEXT("QV_B"), "QV1315: override Pak contains an unsupported file"},
		{"not a Content mount point", MakePak(TEXT("maps.pak"), TEXT("../../../Game/Maps/"), {{TEXT("A.uasset"), "a"}}), {TEXT("/Game/A")}, TEXT("QV_B"),
			"QV1314: override Pak does not target game Content"},
		{"not a Pak", Temp / TEXT("Project/Content/missing.pak"), {TEXT("/Game/A")}, TEXT("QV_B"), "QV1313: invalid override Pak index"},
		{"owner is not a Mod namespace", OverridePak(TEXT("owner.pak")), {TEXT("/Game/A")}, TEXT("Engine"), "QV1310: invalid override owner"},
	};
	// Successful mounts pile up through the loop, so those cases use different namespaces. QV_B
	// can be reused because the cases naming it are refused and leave no record.
	for (const FCase& Case : Cases)
	{
		FString Error;
		EXPECT_EQ(MountOverridePak(Case.Pak, Case.PluginName, TEXT("d1"), Case.Declared, 1512, Error), *Case.Error == 0) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), Case.Error) << Case.Name;
		EXPECT_EQ(QuorvelPakMounts::FindOverrideMount(Case.PluginName) != nullptr, *Case.Error == 0) << Case.Name;
	}
	// The three Paks share order 1512, and among equals the one mounted last is listed first.
	EXPECT_EQ(MountedPaks(), (std::vector<std::string>{"twice.pak", "map.pak", "ok.pak"}));
	EXPECT_EQ(ReadText(FPaths::ProjectContentDir() + TEXT("Maps/Level.umap")), "m");
	// Override files appear in the project's real Content folder, unlike Mod content, which gets a
	// directory of its own.
	EXPECT_EQ(ToUtf8(QuorvelPakMounts::FindOverrideMount(TEXT("QV_Test"))->MountDir), ToUtf8(Temp.Path() + TEXT("/Project/Content/")));

	// Nothing declared: nothing to mount.
	FString Error;
	// none.pak was not created, so success shows that an empty declaration returns before the file
	// matters.
	EXPECT_TRUE(MountOverridePak(Temp / TEXT("none.pak"), TEXT("QV_None"), TEXT("d1"), {}, 1512, Error));
	EXPECT_EQ(QuorvelPakMounts::FindOverrideMount(TEXT("QV_None")), nullptr);
}

// The order number decides which Pak supplies a file that several Paks contain, and the optional
// last argument becomes part of the record key.
TEST_F(QuorvelPakBackend, OverrideKeysAndOrders)
{
	FString Error;
	const TArray<FString> A = {TEXT("/Game/A")};
	// Orders 1511, 1512 and 1510 are mounted in that sequence. Sorting by order gives high, low,
	// lower, so A.uasset reads as "high" although lower.pak came last.
	ASSERT_TRUE(MountOverridePak(OverridePak(TEXT("low.pak"), "low"), TEXT("QV_Low"), TEXT("d1"), A, 1511, Error)) << ToUtf8(Error);
	ASSERT_TRUE(MountOverridePak(OverridePak(TEXT("high.pak"), "high"), TEXT("QV_High"), TEXT("d1"), A, 1512, Error, TEXT("/Game/Maps/M"))) << ToUtf8(Error);
	// Priority follows the order, not the sequence of mounting.
	ASSERT_TRUE(MountOverridePak(OverridePak(TEXT("lower.pak"), "lower"), TEXT("QV_Lower"), TEXT("d1"), A, 1510, Error)) << ToUtf8(Error);
	EXPECT_EQ(MountedPaks(), (std::vector<std::string>{"high.pak", "low.pak", "lower.pak"}));
	EXPECT_EQ(ReadText(FPaths::ProjectContentDir() + TEXT("A.uasset")), "high");
	// The record key is the namespace, a bar and the map package. The bare namespace finds
	// nothing, because QV_High has no override without a map.
	EXPECT_NE(QuorvelPakMounts::FindOverrideMount(TEXT("QV_High|/Game/Maps/M")), nullptr);
	EXPECT_EQ(QuorvelPakMounts::FindOverrideMount(TEXT("QV_High")), nullptr);

	// D1 equals d1 without case, so the mounted Pak is kept and again.pak is not added; the count
	// below stays at 3.
	EXPECT_TRUE(MountOverridePak(OverridePak(TEXT("again.pak")), TEXT("QV_High"), TEXT("D1"), A, 1512, Error, TEXT("/Game/Maps/M")));
	EXPECT_FALSE(MountOverridePak(OverridePak(TEXT("again.pak")), TEXT("QV_High"), TEXT("d2"), A, 1512, Error, TEXT("/Game/Maps/M")));
	EXPECT_EQ(ToUtf8(Error), "QV1311: a different override Pak is already mounted; restart required");
	EXPECT_EQ(MountedPaks().size(), 3u);
}

TEST_F(QuorvelPakBackend, UnmountWaitsForLoadedPackages)
{
	FString Error;
	// Unmounting something that was not mounted counts as success, so callers need not check
	// first.
	EXPECT_TRUE(UnmountModContent(TEXT("QV_Test"), Error));
	EXPECT_TRUE(UnmountOverridePaks(TEXT("QV_Test"), {}, Error));

	ASSERT_TRUE(MountModContentPak(ContentPak(), TEXT("QV_Test"), TEXT("abc1"), Error)) << ToUtf8(Error);
	ASSERT_TRUE(MountOverridePak(OverridePak(), TEXT("QV_Test"), TEXT("d1"), {TEXT("/Game/A")}, 1512, Error)) << ToUtf8(Error);
	// Gives QV_Test a second override record under its own map key, next to the plain one.
	ASSERT_TRUE(MountOverridePak(MakePak(TEXT("map.pak"), GameContent, {{TEXT("M.umap"), "m"}}), TEXT("QV_Test"), TEXT("d2"), {TEXT("/Game/M")}, 1512, Error,
		TEXT("/Game/M")))
		<< ToUtf8(Error);
	// Another Mod whose namespace merely starts with the same letters is not touched.
	ASSERT_TRUE(MountOverridePak(OverridePak(TEXT("other.pak")), TEXT("QV_Test2"), TEXT("d3"), {TEXT("/Game/A")}, 1511, Error)) << ToUtf8(Error);

	// Lower case on purpose of the check: the loaded package must be matched to the namespace
	// without regard to case.
	UPackage* ModPackage = Hold(TEXT("/qv_test/Thing"));
	EXPECT_FALSE(UnmountModContent(TEXT("QV_Test"), Error));
	EXPECT_EQ(ToUtf8(Error), "QV1306: Mod packages are still referenced; restart the game to switch");
	// A refused unmount leaves both the record and the package root, so the loaded package keeps
	// its content.
	EXPECT_NE(QuorvelPakMounts::FindModMount(TEXT("QV_Test")), nullptr);
	EXPECT_TRUE(FPackageName::MountPointExists(TEXT("/QV_Test/")));

	// /Game/M comes from the map override alone, yet it holds back the plain override as well. The
	// count of 4 covers content, override, map and other, so nothing was unmounted halfway.
	UPackage* MapPackage = Hold(TEXT("/Game/M"));
	EXPECT_FALSE(UnmountOverridePaks(TEXT("QV_Test"), {}, Error));
	EXPECT_EQ(ToUtf8(Error), "QV1318: override packages are still loaded; restart to complete unload");
	EXPECT_EQ(MountedPaks().size(), 4u);

	Release(MapPackage);
	// With the map package gone, one call removes the plain record and the one keyed by map.
	EXPECT_TRUE(UnmountOverridePaks(TEXT("QV_Test"), {}, Error)) << ToUtf8(Error);
	EXPECT_EQ(QuorvelPakMounts::FindOverrideMount(TEXT("QV_Test")), nullptr);
	EXPECT_EQ(QuorvelPakMounts::FindOverrideMount(TEXT("QV_Test|/Game/M")), nullptr);
	EXPECT_NE(QuorvelPakMounts::FindOverrideMount(TEXT("QV_Test2")), nullptr);

	// The content mount was held by its own package, so it could not go until this release,
	// whatever happened to the overrides.
	Release(ModPackage);
	EXPECT_TRUE(UnmountModContent(TEXT("QV_Test"), Error)) << ToUtf8(Error);
	EXPECT_FALSE(FPackageName::MountPointExists(TEXT("/QV_Test/")));
	EXPECT_EQ(MountedPaks(), std::vector<std::string>{"other.pak"});
}

// A Mod whose packages were still loaded stays mounted after it stopped; its verified copy can be
// cleared before it is enabled again from a new copy of the same content.
TEST_F(QuorvelPakBackend, StayingMountMovesToTheNewPakWhenItsFileIsGone)
{
	FString Error;
	const FString First = ContentPak(TEXT("first/content.pak"));
	ASSERT_TRUE(MountModContentPak(First, TEXT("QV_Test"), TEXT("abc1"), Error)) << ToUtf8(Error);
	// The Pak has no file named Other. Being in memory under /QV_Test/ is enough to block the
	// unmount.
	UPackage* Loaded = Hold(TEXT("/QV_Test/Other"));
	EXPECT_FALSE(UnmountModContent(TEXT("QV_Test"), Error));

	ASSERT_TRUE(IFileManager::Get().Delete(*First));
	const FString Second = ContentPak(TEXT("second/content.pak"));
	// The digest matches the staying mount, but this time the recorded file is gone, so the new
	// Pak takes its place. While the old file exists, a matching copy is ignored, as the first
	// test shows.
	ASSERT_TRUE(MountModContentPak(Second, TEXT("QV_Test"), TEXT("abc1"), Error)) << ToUtf8(Error);
	const FQuorvelMountRecord* Record = QuorvelPakMounts::FindModMount(TEXT("QV_Test"));
	ASSERT_NE(Record, nullptr);
	EXPECT_EQ(ToUtf8(Record->PakPath), ToUtf8(Second));
	EXPECT_EQ(MountedPaks(), std::vector<std::string>{"second/content.pak"});
	EXPECT_EQ(ReadText(Record->MountDir + TEXT("Thing.uasset")), "thing") << "a package not loaded yet still reads";

	// After the switch the unmount has to take out the second Pak, the one now in the record.
	Release(Loaded);
	EXPECT_TRUE(UnmountModContent(TEXT("QV_Test"), Error)) << ToUtf8(Error);
	EXPECT_TRUE(MountedPaks().empty());
}

TEST_F(QuorvelPakBackend, UnmountWithoutThePakLayerFails)
{
	FString Error;
	ASSERT_TRUE(MountModContentPak(ContentPak(), TEXT("QV_Test"), TEXT("abc1"), Error)) << ToUtf8(Error);
	ASSERT_TRUE(MountOverridePak(OverridePak(), TEXT("QV_Test"), TEXT("d1"), {TEXT("/Game/A")}, 1512, Error)) << ToUtf8(Error);
	FPakPlatformFile* Layer = PakLayer();
	// Takes the layer out of the chain while the records still describe Paks mounted in it, so the
	// unmount calls cannot reach them.
	FPlatformFileManager::Get().RemovePlatformFile(Layer);

	EXPECT_FALSE(UnmountOverridePaks(TEXT("QV_Test"), {}, Error));
	EXPECT_EQ(ToUtf8(Error), "QV1319: override Pak unmount failed; restart required");
	EXPECT_FALSE(UnmountModContent(TEXT("QV_Test"), Error));
	EXPECT_EQ(ToUtf8(Error), "QV1307: Pak could not be unmounted; restart the game");
	// Failed unmounts keep their records, so later calls still know that the Paks are mounted.
	EXPECT_NE(QuorvelPakMounts::FindOverrideMount(TEXT("QV_Test")), nullptr);
	EXPECT_NE(QuorvelPakMounts::FindModMount(TEXT("QV_Test")), nullptr);

	// The chain outlives this test, so the layer goes back before the fixture is torn down.
	FPlatformFileManager::Get().SetPlatformFile(*Layer);
}

TEST_F(QuorvelPakBackend, EditorMountsListNamespacesWithTheirOverridePackages)
{
	FString Error;
	const FString Source = Temp / TEXT("Source/Content");
	IFileManager::Get().MakeDirectory(*Source, true);
	WriteBytes(Source / TEXT("Thing.uasset"), {'x'});
	ASSERT_TRUE(MountModContentPak(ContentPak(), TEXT("QV_Test"), TEXT("abc1"), Error)) << ToUtf8(Error);
	ASSERT_TRUE(MountModSourceContent(Source, TEXT("QV_Source"), TEXT("rev"), Error)) << ToUtf8(Error);
	ASSERT_TRUE(MountOverridePak(MakePak(TEXT("ab.pak"), GameContent, {{TEXT("A.uasset"), "a"}, {TEXT("B.uasset"), "b"}}), TEXT("QV_Test"), TEXT("d1"),
		{TEXT("/Game/A"), TEXT("/Game/B")}, 1512, Error))
		<< ToUtf8(Error);
	// Declares /game/a, the same package as /Game/A from ab.pak, so the listing below must merge
	// the two and report 2 packages, not 3.
	ASSERT_TRUE(MountOverridePak(MakePak(TEXT("map.pak"), GameContent, {{TEXT("a.uasset"), "a"}}), TEXT("QV_Test"), TEXT("d2"), {TEXT("/game/a")}, 1512, Error,
		TEXT("/Game/M")))
		<< ToUtf8(Error);

	TMap<FString, TArray<FString>> Mounts;
	// An entry from before the call shows that GetEditorMounts replaces the map's contents instead
	// of adding to them.
	Mounts.Add(TEXT("stale"), {});
	UQuorvelSubsystem::GetEditorMounts(Mounts);
	ASSERT_EQ(Mounts.Num(), 2);
	ASSERT_NE(Mounts.Find(TEXT("QV_Test")), nullptr);
	// A reference into Mounts, so it is used up before the map is filled again below.
	const TArray<FString>& Packages = Mounts.FindChecked(TEXT("QV_Test"));
	ASSERT_EQ(Packages.Num(), 2);
	EXPECT_EQ(ToUtf8(Packages[0]), "/Game/A");
	EXPECT_EQ(ToUtf8(Packages[1]), "/Game/B");
	ASSERT_NE(Mounts.Find(TEXT("QV_Source")), nullptr);
	// A namespace without overrides is still listed, with an empty package array.
	EXPECT_TRUE(Mounts.FindChecked(TEXT("QV_Source")).IsEmpty());

	// One call takes away the content and both override Paks of QV_Test, including the one with a
	// map key.
	EXPECT_TRUE(UQuorvelSubsystem::TryUnmountEditorMod(TEXT("QV_Test"), {}, Error)) << ToUtf8(Error);
	UQuorvelSubsystem::GetEditorMounts(Mounts);
	EXPECT_EQ(Mounts.Num(), 1);
	EXPECT_NE(Mounts.Find(TEXT("QV_Source")), nullptr);
	EXPECT_TRUE(MountedPaks().empty());
}

TEST_F(QuorvelPakBackend, EditorUnmountKeepsContentWhileOverridesStay)
{
	FString Error;
	ASSERT_TRUE(MountModContentPak(ContentPak(), TEXT("QV_Test"), TEXT("abc1"), Error)) << ToUtf8(Error);
	ASSERT_TRUE(MountOverridePak(OverridePak(), TEXT("QV_Test"), TEXT("d1"), {TEXT("/Game/A")}, 1512, Error)) << ToUtf8(Error);
	// This is a game package that the override replaces, not one from the Mod's own namespace.
	UPackage* Loaded = Hold(TEXT("/Game/A"));
	EXPECT_FALSE(UQuorvelSubsystem::TryUnmountEditorMod(TEXT("QV_Test"), {}, Error));
	EXPECT_EQ(ToUtf8(Error), "QV1318: override packages are still loaded; restart to complete unload");
	// No package of the namespace is loaded, so the content could have gone; it stays because the
	// override unmount failed.
	EXPECT_NE(QuorvelPakMounts::FindModMount(TEXT("QV_Test")), nullptr);
	Release(Loaded);
}
