/*
 * Checks how packages are turned into badge flags and how those flags reach the Content Browser.
 * Most tests build a small Contract by hand, let ClassifyPackages fill a badges object from it
 * together with a dependency set, an override list and a plugin name, and then compare the package
 * map or the answer for a single package. The generator test takes the live route instead, through
 * the project settings, the active Mod plugin and a plan file on disk, and it puts that shared
 * state back at its end. The last test reads a plan file directly and needs no badges object.
 */
#include "Editor/QuorvelContentBrowserBadges.h"
#include "Common/QuorvelEditorTextTable.h"
#include "EditorTestFixture.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "QuorvelTestSupport.h"

#include "ContentBrowserModule.h"
#include "Framework/Testing/WidgetHarness.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Layout/SBox.h"

#include <gtest/gtest.h>

namespace
{
	// Each kind is one bit, so the kinds of a package combine: ReadOnly | Inheritance is 2 + 8 =
	// 10. The values are spelled out here, so renumbering the bits in the tested code fails these
	// tests. The generator test also depends on the order, because it takes the generator at
	// position i as the bit 1 << i.
	constexpr uint8 Dependency = 1;
	constexpr uint8 ReadOnly = 2;
	constexpr uint8 Override = 4;
	constexpr uint8 Inheritance = 8;
	constexpr uint8 Mod = 16;

	FQuorvelTypeInfo Type(const TCHAR* ClassPath, bool bInheritable)
	{
		FQuorvelTypeInfo Info;
		Info.ClassPath = FSoftClassPath(ClassPath);
		// One argument drives both switches, so a type made here is either open in both ways or
		// sealed in both; no case tells the two apart.
		Info.bAllowInheritance = bInheritable;
		Info.bAllowModDescendants = bInheritable;
		return Info;
	}

	FQuorvelAssetInfo Policy(const TCHAR* Package, bool bPublic, bool bEditable)
	{
		FQuorvelAssetInfo Info;
		Info.PackagePath = Package;
		Info.bPublic = bPublic;
		Info.bEditable = bEditable;
		return Info;
	}

	// A Contract with one of each kind of package the classification tells apart.
	UQuorvelContract* MakeContract()
	{
		// The entries overlap on purpose of the expectations below: Rope is both published and a
		// policy, BP_Hero is both published and an inheritable type, and Rifle is known only from
		// its policy and its type. ArenaPawn lives under /Script/ and BP_Sealed is not
		// inheritable, so neither may produce an entry.
		UQuorvelContract* Contract = NewObject<UQuorvelContract>();
		Contract->PublicAssetPackages = {TEXT("/Game/Props/Crate"), TEXT("/Game/Shared/Rope"), TEXT("/Game/Heroes/BP_Hero")};
		Contract->AssetPolicies = {Policy(TEXT("/Game/Weapons/Rifle"), true, true), Policy(TEXT("/Game/Weapons/Locked"), true, false),
			Policy(TEXT("/Game/Shared/Rope"), true, false)};
		Contract->Types = {Type(TEXT("/Game/Heroes/BP_Hero.BP_Hero_C"), true), Type(TEXT("/Game/Weapons/Rifle.Rifle_C"), true),
			Type(TEXT("/Script/Arena.ArenaPawn"), true), Type(TEXT("/Game/Heroes/BP_Sealed.BP_Sealed_C"), false)};
		return Contract;
	}

	class QuorvelContentBrowserBadgesTest : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			// The generator test counts what is registered in this module, so it is loaded before
			// a test body runs.
			FModuleManager::Get().LoadModule(TEXT("ContentBrowser"));
			QuorvelEditorTextTable::Register();
		}

		TSharedRef<FQuorvelContentBrowserBadges> Classified(const UQuorvelContract* Contract, const FString& Plugin = TEXT("QV_Hello")) const
		{
			const TSharedRef<FQuorvelContentBrowserBadges> Badges = MakeShared<FQuorvelContentBrowserBadges>();
			// The dependency set and the override list are handed over directly, so no plan file
			// is involved. Rope overlaps with the Contract, whereas Cable is known from this set
			// alone. The override is spelled unlike the Contract's /Game/Weapons/Rifle and must
			// still match it.
			QuorvelContentBrowserBadges::ClassifyPackages(*Badges, Contract, {FName(TEXT("/Game/Shared/Rope")), FName(TEXT("/Game/Deps/Cable"))},
				{TEXT("/game/weapons/RIFLE")}, Plugin);
			return Badges;
		}
	};
}

TEST_F(QuorvelContentBrowserBadgesTest, ClassifiesEveryPackageTheContractOrThePlanNames)
{
	const TSharedRef<FQuorvelContentBrowserBadges> Badges = Classified(MakeContract());
	const TMap<FString, uint8> Expected = {
		{TEXT("/Game/Shared/Rope"), Dependency}, // published and listed by the plan: a dependency, also as a policy
		{TEXT("/Game/Deps/Cable"), Dependency},
		{TEXT("/Game/Props/Crate"), ReadOnly},
		{TEXT("/Game/Heroes/BP_Hero"), ReadOnly | Inheritance},
		{TEXT("/Game/Weapons/Rifle"), Override | Inheritance}, // allowed override in another letter case
		{TEXT("/Game/Weapons/Locked"), ReadOnly},
	};
	// The loop below only proves that the expected entries exist. The count catches surplus ones:
	// an entry for ArenaPawn or BP_Sealed would make seven instead of six.
	EXPECT_EQ(Badges->GetPackageFlags().Num(), Expected.Num()) << "no entry for a native class package or a sealed type";
	for (const TPair<FString, uint8>& Entry : Expected)
	{
		const uint8* Flags = Badges->GetPackageFlags().Find(Entry.Key);
		// Flags is dereferenced on the next line, so a missing entry has to end the test here.
		ASSERT_NE(Flags, nullptr) << ToDisplay(Entry.Key);
		EXPECT_EQ(*Flags, Entry.Value) << ToDisplay(Entry.Key);
	}
	EXPECT_EQ(Badges->GetModRoot(), TEXT("/QV_Hello/"));

	// Rope and Cable are still passed in, yet the map must stay empty when the Contract is null.
	// The Mod root does not depend on the Contract, which is why a package under /QV_Hello/ keeps
	// its Mod flag.
	const TSharedRef<FQuorvelContentBrowserBadges> NoContract = Classified(nullptr);
	EXPECT_EQ(NoContract->GetPackageFlags().Num(), 0) << "without a Contract the map stays empty";
	EXPECT_EQ(NoContract->GetBadgeFlags(TEXT("/QV_Hello/Maps/Arena")), Mod);
	EXPECT_EQ(Classified(MakeContract(), TEXT("not a plugin"))->GetModRoot(), TEXT("")) << "an invalid plugin name gives no Mod root";
}

// A classification again into the same object, after the Contract changed, holds exactly what the
// new Contract says: no package or badge of the earlier one stays; without a Contract none at all.
TEST_F(QuorvelContentBrowserBadgesTest, ClassifyingAgainKeepsNothingOfTheEarlierContract)
{
	const TSharedRef<FQuorvelContentBrowserBadges> Badges = Classified(MakeContract());
	UQuorvelContract* Changed = NewObject<UQuorvelContract>();
	Changed->PublicAssetPackages = {TEXT("/Game/Weapons/Rifle"), TEXT("/Game/Props/Barrel")};
	Changed->Types = {Type(TEXT("/Game/Props/Barrel.Barrel_C"), true)};
	// The same object is filled a second time, now with empty dependency and override sets. Rifle
	// therefore drops from Override | Inheritance (4 + 8 = 12) to ReadOnly (2), and the six
	// earlier entries must shrink to two.
	QuorvelContentBrowserBadges::ClassifyPackages(*Badges, Changed, {}, {}, TEXT("QV_Hello"));
	const TMap<FString, uint8> Expected = {{TEXT("/Game/Weapons/Rifle"), ReadOnly}, {TEXT("/Game/Props/Barrel"), ReadOnly | Inheritance}};
	EXPECT_EQ(Badges->GetPackageFlags().Num(), Expected.Num());
	for (const TPair<FString, uint8>& Entry : Expected)
	{
		const uint8* Flags = Badges->GetPackageFlags().Find(Entry.Key);
		ASSERT_NE(Flags, nullptr) << ToDisplay(Entry.Key);
		EXPECT_EQ(*Flags, Entry.Value) << ToDisplay(Entry.Key);
	}
	EXPECT_EQ(Badges->GetBadgeFlags(TEXT("/Game/Weapons/Rifle")), ReadOnly);
	// Cable was a Dependency in the first round. A leftover entry would answer 1 here, while the
	// rule for /Game/ answers 2.
	EXPECT_EQ(Badges->GetBadgeFlags(TEXT("/Game/Deps/Cable")), ReadOnly) << "an unlisted package under /Game/";

	QuorvelContentBrowserBadges::ClassifyPackages(*Badges, nullptr, {}, {}, TEXT("QV_Hello"));
	EXPECT_EQ(Badges->GetPackageFlags().Num(), 0);
}

TEST_F(QuorvelContentBrowserBadgesTest, BadgeFlagsFollowTheModRootThenTheMapThenTheGameFolder)
{
	const TSharedRef<FQuorvelContentBrowserBadges> Badges = Classified(MakeContract());
	// A plan's package name may carry a number; listed packages match a tile's name in any letter case.
	QuorvelContentBrowserBadges::ClassifyPackages(*Badges, MakeContract(), {FName(TEXT("/QV_Hello/Listed")), FName(TEXT("/Game/Deps/Cable_2"))}, {}, TEXT("QV_Hello"));
	struct FCase
	{
		const TCHAR* Package;
		uint8 Flags;
	};
	// The cases follow the order of precedence. /QV_Hello/Listed is in the dependency set but
	// still answers Mod, because the Mod root is looked at first; then the map decides; then any
	// other package under /Game/ is ReadOnly, and a foreign root gets 0. Cable_2 and Cable_3
	// differ only in the trailing number, which FName keeps apart from the text, so a comparison
	// that dropped the number would wrongly make Cable_3 a Dependency.
	const FCase Cases[] = {
		{TEXT("/QV_Hello/Maps/Arena"), Mod},
		{TEXT("/qv_hello/Maps/Arena"), Mod},
		{TEXT("/QV_Hello/Listed"), Mod},
		{TEXT("/Game/Heroes/BP_Hero"), ReadOnly | Inheritance},
		{TEXT("/GAME/heroes/bp_hero"), ReadOnly | Inheritance},
		{TEXT("/Game/Deps/Cable_2"), Dependency},
		{TEXT("/game/deps/CABLE_2"), Dependency},
		{TEXT("/Game/Deps/Cable_3"), ReadOnly},
		{TEXT("/Game/Unlisted/Thing"), ReadOnly},
		{TEXT("/GAME/Unlisted/Thing"), ReadOnly},
		{TEXT("/Engine/BasicShapes/Cube"), 0},
		{TEXT("/QV_Other/Thing"), 0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Badges->GetBadgeFlags(Case.Package), Case.Flags) << ToDisplay(Case.Package);
		EXPECT_EQ(Badges->GetBadgeFlags(Case.Package), Case.Flags) << "a second look gives the same answer: " << ToDisplay(Case.Package);
	}
	// Only the plugin name matters for the two packages checked next, and both were asked for in
	// the loop above. Their answers must swap, from 0 to Mod and from Mod to 0, so an answer
	// remembered from before would show.
	QuorvelContentBrowserBadges::ClassifyPackages(*Badges, MakeContract(), {}, {}, TEXT("QV_Other"));
	EXPECT_EQ(Badges->GetBadgeFlags(TEXT("/QV_Other/Thing")), Mod) << "a new classification forgets the earlier answers";
	EXPECT_EQ(Badges->GetBadgeFlags(TEXT("/QV_Hello/Maps/Arena")), 0);
}

TEST_F(QuorvelContentBrowserBadgesTest, GeneratorsShowTheKindsOfAPackageLiveInKindOrder)
{
	// This default object is shared by the whole process, so the previous Contract path is kept
	// and written back at the end.
	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	const FSoftObjectPath PreviousContract = Settings->ContractAsset;
	// The settings refer to the Contract by path, so the object needs a real package and a name
	// that together spell the path assigned below. An unnamed object such as the one from
	// MakeContract could not be found that way.
	UPackage* Package = CreatePackage(TEXT("/Game/Quorvel/DA_BadgeContract"));
	UQuorvelContract* Contract = NewObject<UQuorvelContract>(Package, TEXT("DA_BadgeContract"), RF_Public | RF_Standalone);
	Contract->PublicAssetPackages = {TEXT("/Game/Heroes/BP_Hero")};
	Settings->ContractAsset = FSoftObjectPath(TEXT("/Game/Quorvel/DA_BadgeContract.DA_BadgeContract"));
	UQuorvelExportSettings::SetActiveModPlugin(TEXT("QV_Hello"));
	const FString Plan = FPaths::ProjectSavedDir() / FQuorvelContentBrowserBadges::SdkPlanFile;
	// A plan left by an earlier run could already list Cable and spoil the first expectation,
	// which is ReadOnly.
	IFileManager::Get().Delete(*Plan);
	FContentBrowserModule& Browser = FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser"));
	// Other generators may already be registered. Before is both the index of the first new one
	// and the count that must be back once the badges are gone.
	const int32 Before = Browser.GetAllAssetViewExtraStateGenerators().Num();
	TSharedPtr<FQuorvelContentBrowserBadges> Badges = MakeShared<FQuorvelContentBrowserBadges>();
	QuorvelContentBrowserBadges::Install(*Badges);
	QuorvelContentBrowserBadges::Install(*Badges);
	ASSERT_EQ(Browser.GetAllAssetViewExtraStateGenerators().Num(), Before + 5) << "five pairs, registered once";

	FAssetData Asset;
	Asset.PackageName = TEXT("/Game/Deps/Cable");
	// This is a copy of the module's list, so the indices stay valid whatever is registered or
	// removed later.
	const TArray<FAssetViewExtraStateGenerator> Generators = Browser.GetAllAssetViewExtraStateGenerators();
	TArray<TSharedRef<SWidget>> Icons;
	for (int32 Index = Before; Index < Generators.Num(); ++Index)
	{
		Icons.Add(Generators[Index].IconGenerator.Execute(Asset));
	}
	// Visibility is asked anew on each call, and the position is turned back into a kind: index 0
	// gives 1 (Dependency), index 1 gives 2 (ReadOnly). This holds only while the generators are
	// registered in bit order.
	const auto Shown = [&Icons]() {
		TArray<int32> Kinds;
		for (int32 Index = 0; Index < Icons.Num(); ++Index)
		{
			if (Icons[Index]->GetVisibility() == EVisibility::Visible)
			{
				Kinds.Add(1 << Index);
			}
		}
		return Kinds;
	};
	EXPECT_EQ(Shown(), TArray<int32>({ReadOnly})) << "an unlisted /Game/ package";

	// The plan now lists it: the same widgets show the dependency badge at the next repaint.
	FString Error;
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(Plan,
		TEXT("{\"automaticReadOnlyPackages\": [\"/Game/Deps/Cable\", 7]}"), Error));
	// The icons were created before the plan existed and are not rebuilt. The answer can change
	// only because they look up their flags whenever their visibility is asked for.
	Badges->Refresh();
	EXPECT_EQ(Shown(), TArray<int32>({Dependency}));

	const TSharedRef<SWidget> Help = Generators[Before].ToolTipGenerator.Execute(Asset);
	EXPECT_EQ(FWidgetHarness::GetText(Help), FQuorvelContentBrowserBadges::GetBadgeHelp(Dependency).ToString());
	EXPECT_EQ(Icons[0]->GetToolTipText().ToString(), FQuorvelContentBrowserBadges::GetBadgeHelp(Dependency).ToString()) << "hovering shows the same text";
	FWidgetHarness Harness(Icons[0]);
	const TSharedPtr<SWidget> Combo = Harness.FindByType(TEXT("SComboButton"));
	// The cast further down is unchecked, so finding the widget by its type name first is what
	// makes it valid.
	ASSERT_TRUE(Combo.IsValid());
	ASSERT_TRUE(Harness.Click(Combo.ToSharedRef())) << ToDisplay(Harness.GetLastError());
	const TSharedPtr<SWidget> Popup = StaticCastSharedPtr<SComboButton>(Combo)->GetMenuWidget();
	ASSERT_TRUE(Popup.IsValid()) << "clicking a badge opens its help";
	const TSharedPtr<SWidget> Width = FWidgetHarness(Popup.ToSharedRef()).FindByType(TEXT("SBox"));
	ASSERT_TRUE(Width.IsValid());
	EXPECT_EQ(StaticCastSharedPtr<SBox>(Width)->GetWidthOverride(), 320.0f);
	EXPECT_TRUE(FWidgetHarness(Popup.ToSharedRef()).FindByText(FQuorvelContentBrowserBadges::GetBadgeHelp(Dependency).ToString()).IsValid());
	// 99 is 64 + 32 + 2 + 1, so it contains the Dependency and ReadOnly bits without being equal
	// to any kind. It must still get the Mod text.
	EXPECT_EQ(FQuorvelContentBrowserBadges::GetBadgeHelp(99).ToString(), FQuorvelContentBrowserBadges::GetBadgeHelp(Mod).ToString());

	// The test lets go of the badges but still holds the icons, so a widget has to notice that its
	// owner is gone before it asks for flags.
	Badges.Reset();
	EXPECT_EQ(Browser.GetAllAssetViewExtraStateGenerators().Num(), Before) << "the generators go with the badges";
	EXPECT_EQ(Icons[0]->GetVisibility(), EVisibility::Collapsed) << "a widget outliving the badges shows nothing";
	Settings->ContractAsset = PreviousContract;
	UQuorvelExportSettings::SetActiveModPlugin(FString());
	IFileManager::Get().Delete(*Plan);
}

// The plan is outside input: only strings that are valid package names become names. A number or
// a boolean is no package, and a name longer than any engine name is passed over instead of
// ending the editor; the valid entries around them still count.
TEST_F(QuorvelContentBrowserBadgesTest, ThePlanGivesOnlyValidPackageNames)
{
	const FString Plan = FPaths::ProjectSavedDir() / TEXT("Quorvel/hostile-plan.json");
	// "/Engine/" has 8 characters, so Longest has NAME_SIZE - 1 in total, which leaves room for
	// the terminator. TooLong is one character over that limit, and Huge has 8 + 1100 = 1108.
	const FString Longest = TEXT("/Engine/") + FString::ChrN(NAME_SIZE - 1 - 8, TEXT('A'));
	const FString TooLong = Longest + TEXT("A");
	const FString Huge = TEXT("/Engine/") + FString::ChrN(1100, TEXT('B'));
	FString Error;
	// Bad entries stand between good ones, and Rope comes last, so a reader that gave up at the
	// first bad entry would lose both Longest and Rope.
	ASSERT_TRUE(QuorvelFiles::WriteUtf8Atomic(Plan,
		FString::Printf(TEXT("{\"automaticReadOnlyPackages\": [\"/Game/Deps/Cable\", 7, true, null, \"%s\", \"%s\", \"%s\", \"/Game/Bad Name\", \"Relative/Pack\", ")
						TEXT("\"/Game/Deps/Rope\"]}"),
			*Huge, *TooLong, *Longest),
		Error));
	const TSet<FName> Packages = QuorvelContentBrowserBadges::ReadAutomaticReadOnlyPackages(Plan);
	// The names are compared as an array, so the set is also expected to iterate in the order of
	// the file.
	TArray<FString> Names;
	for (const FName Name : Packages)
	{
		Names.Add(Name.ToString());
	}
	EXPECT_EQ(Names, (TArray<FString>{TEXT("/Game/Deps/Cable"), Longest, TEXT("/Game/Deps/Rope")}));
	// A plan that does not exist counts as an empty one, not as a failure.
	EXPECT_TRUE(QuorvelContentBrowserBadges::ReadAutomaticReadOnlyPackages(FPaths::ProjectSavedDir() / TEXT("Quorvel/no-plan.json")).IsEmpty());
	IFileManager::Get().Delete(*Plan);
}
