#include "Policy/QuorvelModCookPath.h"

#include "Misc/Paths.h"

#include "gtest/gtest.h"

namespace
{
	const FString Project = TEXT("/w/My Mods/QV_A/Mod.qvelproject");
	const FString Sandbox = TEXT("/w/SDK/Saved/Cooked/Windows");

	FString Cooked(const FString& Rest) { return Sandbox + TEXT("/QV_A/Content/") + Rest; }
}

// The rule on a table of asset files, the hostile ones included: only files inside the Mod
// workspace's Content folder, once collapsed, have a Mod cook path, and it keeps their depth.
TEST(QuorvelModCookPath, PlacesOnlyTheModsContentInTheModsNamespaceOfTheSandbox)
{
	const FString Deep = FString::ChrN(180, TEXT('a'));
	struct FCase
	{
		const char* Name;
		FString ProjectFile;
		FString Asset;
		FString Expected; // empty: no Mod cook path
	};
	const FCase Cases[] = {
		{"an asset directly under Content", Project, TEXT("/w/My Mods/QV_A/Content/NewBlueprint.uasset"), Cooked(TEXT("NewBlueprint.uasset"))},
		{"a subfolder is kept", Project, TEXT("/w/My Mods/QV_A/Content/Weapons/NewBlueprint.uasset"), Cooked(TEXT("Weapons/NewBlueprint.uasset"))},
		{"backslashes", Project, TEXT("\\w\\My Mods\\QV_A\\Content\\Weapons\\NewBlueprint.uasset"), Cooked(TEXT("Weapons/NewBlueprint.uasset"))},
		{"letter case of the folders", Project, TEXT("/W/my mods/qv_a/CONTENT/Weapons/NewBlueprint.uasset"), Cooked(TEXT("Weapons/NewBlueprint.uasset"))},
		{"dot segments collapse", Project, TEXT("/w/My Mods/QV_A/./Content/Old/../NewBlueprint.uasset"), Cooked(TEXT("NewBlueprint.uasset"))},
		{"a detour that comes back", Project, TEXT("/w/My Mods/QV_A/Content/../../QV_A/Content/X.uasset"), Cooked(TEXT("X.uasset"))},
		{"a 180-character folder", Project, TEXT("/w/My Mods/QV_A/Content/") + Deep + TEXT("/NewBlueprint.uasset"), Cooked(Deep + TEXT("/NewBlueprint.uasset"))},
		{"an SDK asset", Project, TEXT("/w/SDK/Content/NewBlueprint.uasset"), FString()},
		{"a folder beside Content", Project, TEXT("/w/My Mods/QV_A/ContentOther/NewBlueprint.uasset"), FString()},
		{"leaving Content through ..", Project, TEXT("/w/My Mods/QV_A/Content/../Other/NewBlueprint.uasset"), FString()},
		{"Content itself", Project, TEXT("/w/My Mods/QV_A/Content/.."), FString()},
		{"climbing above the root", Project, TEXT("/../w/My Mods/QV_A/Content/X.uasset"), FString()},
		{"another Mod's Content", Project, TEXT("/w/My Mods/QV_B/Content/X.uasset"), FString()},
		{"no project", FString(), TEXT("/w/My Mods/QV_A/Content/X.uasset"), FString()},
		{"a project at the root has no folder name", TEXT("/Mod.qvelproject"), TEXT("/Content/X.uasset"), FString()},
		{"a project that cannot be collapsed", TEXT("/../Mod.qvelproject"), TEXT("/w/My Mods/QV_A/Content/X.uasset"), FString()},
	};
	for (const FCase& Case : Cases)
	{
		FString Path = TEXT("left over");
		EXPECT_EQ(QuorvelModCookPath::Resolve(Case.ProjectFile, Sandbox, Case.Asset, Path), !Case.Expected.IsEmpty()) << Case.Name;
		EXPECT_EQ(Path, Case.Expected) << Case.Name;
		EXPECT_FALSE(Path.Contains(TEXT("My Mods"))) << Case.Name << ": a Mod cook path never holds the workspace path";
	}
	// In an SDK workspace under an author's profile the same folder makes a path over the limit,
	// and the rule does not shorten it.
	const FString ProfileSandbox = TEXT("C:/Users/Ada/AppData/Local/QuorvelTool/Workspaces/mod.5a3e0000000000000000000000000001/SDK/Saved/Cooked/Windows");
	FString Long;
	ASSERT_TRUE(QuorvelModCookPath::Resolve(Project, ProfileSandbox, TEXT("/w/My Mods/QV_A/Content/") + Deep + TEXT("/NewBlueprint.uasset"), Long));
	EXPECT_EQ(Long, ProfileSandbox + TEXT("/QV_A/Content/") + Deep + TEXT("/NewBlueprint.uasset"));
	EXPECT_GT(Long.Len(), 260);
}

// Relative project and asset paths are made absolute against the same base before they are compared.
TEST(QuorvelModCookPath, RelativePathsAreComparedAsFullPaths)
{
	FString Path;
	ASSERT_TRUE(QuorvelModCookPath::Resolve(TEXT("Mods/QV_R/Mod.qvelproject"), Sandbox, TEXT("Mods/QV_R/Content/Props/Crate.uasset"), Path));
	EXPECT_EQ(Path, Sandbox + TEXT("/QV_R/Content/Props/Crate.uasset"));
	EXPECT_FALSE(QuorvelModCookPath::Resolve(TEXT("Mods/QV_R/Mod.qvelproject"), Sandbox, TEXT("Other/QV_R/Content/Props/Crate.uasset"), Path));
}
