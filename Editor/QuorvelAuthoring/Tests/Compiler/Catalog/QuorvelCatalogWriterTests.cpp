#include "Compiler/Catalog/QuorvelCatalogWriter.h"
#include "Compiler/Patches/QuorvelGeneratedAssets.h"
#include "Common/QuorvelCheckDepth.h"
#include "PackageFileBytes.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelNamedAdditions.h"
#include "QuorvelCatalogTestTypes.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelCatalogWriterFixture.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "Compiler/QuorvelNameUsageRules.h"
#include "Compiler/QuorvelOfflineSession.h"
#include "EdGraphSchema_K2.h"
#include "K2Node_BaseAsyncTask.h"
#include "K2Node_CallFunction.h"
#include "K2Node_ConstructObjectFromClass.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "ProjectPackagingSettings.h"
#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelManifest.h"
#include "QuorvelNameUsage.h"
#include "QuorvelSettings.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelTypes.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "WorldPartition/WorldPartition.h"

namespace Texts = QuorvelCatalogWriterTexts;

void UQuorvelCatalogDepthProbe::ExpandNode(FKismetCompilerContext&, UEdGraph*)
{
	SeenDepth = QuorvelPackageChecks::GetCatalogCompileDepth();
}

namespace
{
	class QuorvelCatalogWriterTest : public FQuorvelCatalogWriterFixture
	{
	};
}

TEST_F(QuorvelCatalogWriterTest, WritesTheCatalogOfAValidMod)
{
	SaveBlueprint(TEXT("/QV_Writer/Things/BP_Lamp"), AActor::StaticClass());
	WriteTemplate(TEXT(R"("additionalAssets": ["/QV_Writer/Things/BP_Lamp"], "publishedMaps": [])"));

	ASSERT_TRUE(Run()) << ToDisplay(Error);
	EXPECT_EQ(Error, FString::Printf(TEXT("Validated 2 Blueprint types. Catalog written to %s"), *Out.Path()));
	FQuorvelManifest Manifest;
	Manifest.Id = TEXT("hello-arena");
	Manifest.PluginName = Plugin;
	Manifest.EntryClass = EntryClass;
	TArray<FQuorvelTypeInfo> Types;
	ASSERT_TRUE(Manifest.ReadCatalog(Out.Path(), Contract, 16, Types, Error)) << ToDisplay(Error);
	ASSERT_EQ(Types.Num(), 2);
	EXPECT_EQ(Types[0].ClassPath.ToString(), EntryClass);
	EXPECT_EQ(Types[1].StableId, TEXT("hello-arena::Things/BP_Lamp"));
	EXPECT_TRUE(FPaths::FileExists(Out / TEXT("host-usage.json")));
	EXPECT_TRUE(FPaths::FileExists(Out / TEXT("selected-packages.json")));
	EXPECT_TRUE(FPaths::FileExists(Out / TEXT("host-stamp.json")));
}

// A Blueprint derived from the Mod's entry counts as the Mod's own: validation walks past it to the
// host class the entry derives from, so the Mod's class is not judged as a host parent.
TEST_F(QuorvelCatalogWriterTest, ValidatesAModBlueprintDerivedFromTheModsEntry)
{
	UBlueprint* Entry = FindObject<UBlueprint>(nullptr, TEXT("/QV_Writer/BP_Entry.BP_Entry"));
	ASSERT_NE(Entry, nullptr);
	UBlueprint* Child = SaveBlueprint(TEXT("/QV_Writer/Things/BP_EntryChild"), Entry->GeneratedClass);
	WriteTemplate(TEXT(R"("additionalAssets": ["/QV_Writer/Things/BP_EntryChild"], "publishedMaps": [])"));

	ASSERT_TRUE(Run()) << ToDisplay(Error);
	EXPECT_EQ(Error, FString::Printf(TEXT("Validated 2 Blueprint types. Catalog written to %s"), *Out.Path()));
	EXPECT_EQ(Child->ParentClass, Entry->GeneratedClass) << "the child follows its recompiled parent";
}

// The compiles of the validation pass replace each Blueprint's classes; the run frees the classes
// they replaced (and their default objects) before it returns, and keeps the new ones.
TEST_F(QuorvelCatalogWriterTest, FreesTheClassesItsCompilesReplaced)
{
	UBlueprint* Entry = FindObject<UBlueprint>(nullptr, TEXT("/QV_Writer/BP_Entry.BP_Entry"));
	ASSERT_NE(Entry, nullptr);
	const TWeakObjectPtr<UClass> OldClass(Entry->GeneratedClass.Get());
	const TWeakObjectPtr<UClass> OldSkeleton(Entry->SkeletonGeneratedClass.Get());
	const TWeakObjectPtr<UObject> OldDefault(Entry->GeneratedClass->GetDefaultObject(false));
	ASSERT_TRUE(OldClass.IsValid() && OldSkeleton.IsValid() && OldDefault.IsValid());

	ASSERT_TRUE(Run()) << ToDisplay(Error);
	EXPECT_NE(Entry->GeneratedClass.Get(), nullptr);
	EXPECT_NE(Entry->GeneratedClass.Get(), OldClass.Get()) << "the pass compiled the entry";
	EXPECT_FALSE(OldClass.IsValid()) << "the replaced generated class is collected";
	EXPECT_FALSE(OldSkeleton.IsValid()) << "the replaced skeleton class is collected";
	EXPECT_FALSE(OldDefault.IsValid()) << "the replaced default object is collected";
}

// The checks before the walk stop at the first failure with its one text and write nothing.
TEST_F(QuorvelCatalogWriterTest, RefusesAnUnfitModBeforeTheWalk)
{
	struct FCase
	{
		const char* Name;
		FString Plugin;
		FString EngineVersion;
		FString Lists;
		FString Entry;
		FString Expected;
	};
	const FString Lists = TEXT(R"("additionalAssets": [], "publishedMaps": [])");
	TArray<FString> Many;
	for (int32 Index = 0; Index < 4097; ++Index)
	{
		Many.Add(TEXT("\"/QV_Writer/BP_Entry\""));
	}
	GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = {TEXT("/Game/Data/DT_Items"), TEXT("/Game/Data/DT_Gone")};
	const FCase Cases[] = {
		{"not a Mod namespace", TEXT("Hello"), TEXT("5.0.1"), Lists, EntryClass, Texts::InvalidPlugin},
		{"project of another plugin", TEXT("QV_Other"), TEXT("5.0.1"), Lists, EntryClass, Texts::ProjectNotSelected},
		{"another engine series", Plugin, TEXT("5.1.0"), Lists, EntryClass, Texts::EngineSeries},
		{"entry of another plugin", Plugin, TEXT("5.0.1"), Lists, TEXT("/QV_Other/BP_Entry.BP_Entry_C"), Texts::EntryOutside},
		{"entry that is no class", Plugin, TEXT("5.0.1"), Lists, TEXT("/QV_Writer/BP_Entry.BP_Entry"), Texts::EntryOutside},
		{"no published maps", Plugin, TEXT("5.0.1"), TEXT(R"("additionalAssets": [])"), EntryClass, FString(Texts::MissingList) + TEXT("publishedMaps")},
		{"4097 published maps", Plugin, TEXT("5.0.1"), TEXT(R"("additionalAssets": [], "publishedMaps": [)") + FString::Join(Many, TEXT(",")) + TEXT("]"),
			EntryClass, FString(Texts::MissingList) + TEXT("publishedMaps")},
		{"a path that climbs", Plugin, TEXT("5.0.1"), TEXT(R"("additionalAssets": ["/QV_Writer/A/../B"], "publishedMaps": [])"), EntryClass, Texts::InvalidListEntry},
		{"an override not allowed", Plugin, TEXT("5.0.1"), Lists + TEXT(R"(, "overridePackages": ["/Game/Data/DT_Secret"])"), EntryClass, Texts::OverrideRefused},
		{"an override twice", Plugin, TEXT("5.0.1"), Lists + TEXT(R"(, "overridePackages": ["/Game/Data/DT_Items", "/game/data/dt_items"])"), EntryClass,
			Texts::OverrideRefused},
		{"an override that is gone", Plugin, TEXT("5.0.1"), Lists + TEXT(R"(, "overridePackages": ["/Game/Data/DT_Gone"])"), EntryClass,
			FString(Texts::OverrideMissing) + TEXT("/Game/Data/DT_Gone")},
		{"4097 overrides", Plugin, TEXT("5.0.1"), Lists + TEXT(R"(, "overridePackages": [)") + FString::Join(Many, TEXT(",")) + TEXT("]"), EntryClass,
			Texts::TooManyOverrides},
	};
	for (const FCase& Case : Cases)
	{
		Contract->EngineVersion = Case.EngineVersion;
		WriteTemplate(Case.Lists, Case.Entry);
		EXPECT_FALSE(Run(Case.Plugin)) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name << ": " << ToDisplay(Error);
		EXPECT_TRUE(WroteNothing()) << Case.Name;
	}
}

TEST_F(QuorvelCatalogWriterTest, TranslationModsWriteNoCatalog)
{
	// A translation workspace that does not name the game is refused with the workspace's text.
	Workspace.WriteText(ModDir / TEXT("Mod.qvelproject"), TEXT(R"({"formatVersion": 2, "id": "hello-arena", "pluginName": "QV_Writer", "modType": "Translation"})"));
	EXPECT_FALSE(Run());
	EXPECT_EQ(Error, TEXT("QV2511: author translation workspace belongs to a different SDK Contract"));
	EXPECT_TRUE(WroteNothing());

	// A valid one is validated, and still nothing is written.
	const FString Digits = TEXT("0123456789abcdef0123456789abcdef");
	const FString TranslationPlugin = TEXT("QV_") + Digits;
	const FString TranslationDir = Workspace.Root() / TEXT("My Mods") / TranslationPlugin;
	const FString Metadata = FString::Printf(TEXT(R"({"id": "mod.%s", "pluginName": "%s", "gameId": "%s", "hostContract": "%s", "apiVersion": %d,)")
		TEXT(R"( "modType": "translation", "localizationPatches": [{"culture": "fr", "payloadPath": "Translations/fr.json"}], "localizationDefaultCulture": "fr"})"),
		*Digits, *TranslationPlugin, *Contract->GameId, *Contract->ContractId, Contract->ApiVersion);
	Workspace.WriteText(TranslationDir / TEXT("Mod.qvelproject"), Metadata);
	Workspace.WriteText(TranslationDir / TEXT("manifest.template.json"), Metadata);
	Workspace.WriteText(TranslationDir / TEXT("Translations/fr.json"), TEXT(R"({"formatVersion": 1, "culture": "fr", "entries": []})"));
	FCommandLine::Set(*FString::Printf(TEXT("-QuorvelProject=\"%s\" -QuorvelSDKOffline"), *(TranslationDir / TEXT("Mod.qvelproject"))));
	EXPECT_TRUE(Run(TranslationPlugin)) << ToDisplay(Error);
	EXPECT_EQ(Error, Texts::TranslationValidated);
	EXPECT_TRUE(WroteNothing());
}

// A missing Mod asset, an undeclared dependency and an invalid Blueprint come back together, one
// per line, in the order found; nothing is written.
TEST_F(QuorvelCatalogWriterTest, ReportsEveryFindingOfTheWalkAndValidation)
{
	UPackage* TablePackage = CreatePackage(TEXT("/QV_Writer/Data/DT_Loot"));
	MoveAside(TablePackage, TEXT("DT_Loot"));
	UDataTable* Table = NewObject<UDataTable>(TablePackage, TEXT("DT_Loot"), RF_Public | RF_Standalone);
	Table->RowStruct = FQuorvelCatalogTestRow::StaticStruct();
	FQuorvelCatalogTestRow Row;
	Row.Prop = MakeAsset<UDataTable>(TEXT("/Game/Secret/Prop"), TEXT("Prop"));
	Table->AddRow(TEXT("Gem"), Row);
	Save(Table);
	UBlueprint* Closed = SaveBlueprint(TEXT("/QV_Writer/Things/BP_Closed"), UQuorvelRuleTestBase::StaticClass());
	WriteTemplate(TEXT(R"("additionalAssets": ["/QV_Writer/Gone", "/QV_Writer/Data/DT_Loot", "/QV_Writer/Things/BP_Closed"], "publishedMaps": [])"));

	EXPECT_FALSE(Run());
	TArray<FString> Lines;
	Error.ParseIntoArray(Lines, TEXT("\n"), false);
	ASSERT_EQ(Lines.Num(), 3) << ToDisplay(Error);
	EXPECT_EQ(Lines[0], TEXT("QV2309: missing Mod asset: /QV_Writer/Gone"));
	EXPECT_EQ(Lines[1], TEXT("QV2304: undeclared external asset dependency: /Game/Secret/Prop [referenced by /QV_Writer/Data/DT_Loot]"));
	EXPECT_TRUE(Lines[2].StartsWith(Closed->GetPathName())) << ToDisplay(Lines[2]);
	EXPECT_TRUE(WroteNothing());
}

TEST_F(QuorvelCatalogWriterTest, EntryMustBeACompiledBlueprintOfTheMod)
{
	WriteTemplate(TEXT(R"("additionalAssets": [], "publishedMaps": [])"), TEXT("/QV_Writer/BP_Gone.BP_Gone_C"));
	EXPECT_FALSE(Run());
	EXPECT_EQ(Error, FString(Texts::MissingAsset) + TEXT("/QV_Writer/BP_Gone\n") + Texts::EntryNotCompiled);
	EXPECT_TRUE(WroteNothing());
}

// Sockets that the author added to an overridden host mesh become a socket patch of the Mod; the
// override counts as prepared, since nothing but named state differs.
TEST_F(QuorvelCatalogWriterTest, AddedSocketsOfAnOverrideBecomeASocketPatch)
{
	const FString MeshPackage = TEXT("/Game/Named/SM_Written");
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(MeshPackage, TEXT("SM_Written"));
	FQuorvelSocketDefinition Socket;
	Socket.OriginalName = Socket.SocketName = TEXT("Top");
	QuorvelSockets::Add(Mesh, Socket);
	PublishSnapshot(Mesh, true, true);
	Socket.OriginalName = Socket.SocketName = TEXT("Grip");
	QuorvelSockets::Add(Mesh, Socket);
	Save(Mesh);
	GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = {MeshPackage};
	WriteTemplate(TEXT(R"("additionalAssets": [], "publishedMaps": [], "overridePackages": ["/Game/Named/SM_Written"])"));

	ASSERT_TRUE(Run()) << ToDisplay(Error);
	TSharedPtr<FJsonObject> Usage;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Out / TEXT("host-usage.json"), 1 << 20, Usage, Error)) << ToDisplay(Error);
	const TArray<TSharedPtr<FJsonValue>>& Patches = Usage->GetArrayField(TEXT("socketPatches"));
	ASSERT_EQ(Patches.Num(), 1);
	const FString PatchName = QuorvelAssetPolicy::NamedPatchName(TEXT("DA_SocketPatch_"), Mesh);
	EXPECT_TRUE(Patches[0]->AsObject()->GetStringField(TEXT("assetPath")).EndsWith(TEXT("/") + PatchName + TEXT(".") + PatchName))
		<< ToDisplay(Patches[0]->AsObject()->GetStringField(TEXT("assetPath")));
	EXPECT_EQ(Patches[0]->AsObject()->GetStringField(TEXT("targetPath")), Mesh->GetPathName());
	const TArray<TSharedPtr<FJsonValue>>& Prepared = Usage->GetArrayField(TEXT("overridePackages"));
	ASSERT_EQ(Prepared.Num(), 1);
	EXPECT_EQ(Prepared[0]->AsString(), MeshPackage);
}

// The game's native modules that reached Mod packages need. A table saved as an author saves it
// needs the modules of its class and of its row struct. Of dependencies written by hand, an
// editor-only one names no module, and neither does a game one on the script package of an editor
// module (flagged editor-only by the engine) or of a developer module.
TEST_F(QuorvelCatalogWriterTest, RuntimeModulesAreTheGameDependenciesOnGameScriptPackages)
{
	UDataTable* Table = MakeAsset<UDataTable>(TEXT("/QV_Writer/Data/DT_Saved"), TEXT("DT_Saved"));
	Table->RowStruct = FQuorvelCatalogTestRow::StaticStruct();
	Save(Table);

	const FString EditorModule = UK2Node_CallFunction::StaticClass()->GetOutermost()->GetName();
	UPackage* const Developer = UQuorvelFunctionPatch::StaticClass()->GetOutermost();
	const FString EditorOnly = TEXT("/Script/AIModule");
	ASSERT_TRUE(FindPackage(nullptr, *EditorModule)->HasAnyPackageFlags(PKG_EditorOnly)) << ToDisplay(EditorModule);
	ASSERT_FALSE(Developer->HasAnyPackageFlags(PKG_Developer));
	const FString Body = TEXT("TextPackage 1\nPackage \"/QV_Writer/Data/DT_Rules\"\nDependency \"/Script/Engine\" Game\nDependency \"") + EditorModule
		+ TEXT("\" Game\nDependency \"") + Developer->GetName() + TEXT("\" Game\nDependency \"") + EditorOnly
		+ TEXT("\" EditorOnly\nObject \"DT_Rules\" \"/Script/Engine.DataTable\" 00000003\nEnd\n");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes(std::string(TCHAR_TO_UTF8(*Body))), *(ContentDir / TEXT("Data/DT_Rules.uasset"))));
	WriteTemplate(TEXT(R"("additionalAssets": ["/QV_Writer/Data/DT_Saved", "/QV_Writer/Data/DT_Rules"], "publishedMaps": [])"));

	Developer->SetPackageFlags(PKG_Developer);
	const bool bWritten = Run();
	Developer->ClearPackageFlags(PKG_Developer);
	ASSERT_TRUE(bWritten) << ToDisplay(Error);
	TSharedPtr<FJsonObject> Usage;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Out / TEXT("host-usage.json"), 1 << 20, Usage, Error)) << ToDisplay(Error);
	TArray<FString> Modules;
	for (const TSharedPtr<FJsonValue>& Module : Usage->GetArrayField(TEXT("requiredRuntimeModules")))
	{
		Modules.Add(Module->AsString());
	}
	EXPECT_EQ(Modules, (TArray<FString>{TEXT("Engine"), TEXT("QuorvelAuthoringTests")})) << ToDisplay(FString::Join(Modules, TEXT(", ")));
}

// During an offline play session the walk passes over the engine's editor resources (letter case
// aside), as the source check does; outside one, a game reference there is judged as any other.
TEST_F(QuorvelCatalogWriterTest, AnOfflinePlaySessionPassesOverTheEditorResources)
{
	const TCHAR* const Resources[] = {TEXT("/Engine/EditorMeshes/QuorvelGizmo"), TEXT("/Engine/EditorMaterials/QuorvelGizmo"), TEXT("/Engine/editorresources/QuorvelGizmo")};
	FString Body = TEXT("TextPackage 1\nPackage \"/QV_Writer/Data/DT_Gizmo\"\n");
	TArray<FString> Refused;
	for (const TCHAR* Resource : Resources)
	{
		Body += TEXT("Dependency \"") + FString(Resource) + TEXT("\" Game\n");
		Refused.Add(FString(Texts::Undeclared) + Resource + TEXT(" [referenced by /QV_Writer/Data/DT_Gizmo]"));
	}
	Body += TEXT("Object \"DT_Gizmo\" \"/Script/Engine.DataTable\" 00000003\nEnd\n");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes(std::string(TCHAR_TO_UTF8(*Body))), *(ContentDir / TEXT("Data/DT_Gizmo.uasset"))));
	WriteTemplate(TEXT(R"("additionalAssets": ["/QV_Writer/Data/DT_Gizmo"], "publishedMaps": [])"));

	EXPECT_FALSE(Run());
	EXPECT_EQ(Error, FString::Join(Refused, TEXT("\n")));
	QuorvelSDKOffline::SetOfflinePlaySessionActive(true);
	const bool bWritten = Run();
	QuorvelSDKOffline::SetOfflinePlaySessionActive(false);
	EXPECT_TRUE(bWritten) << ToDisplay(Error);
}

// A bake-stage run prepares an overridden host table whether or not a cell changed: the table is a
// data patch target either way, and a changed cell becomes the Mod's saved table patch, listed with
// the table it patches. Outside the bake stage no table is prepared.
TEST_F(QuorvelCatalogWriterTest, TheBakeStagePreparesEveryOverriddenTable)
{
	// The patch's Mod GUID comes from the plugin name.
	OpenMod(TEXT("QV_0123456789abcdef0123456789abcdef"));
	const FString TablePackage = TEXT("/Game/Data/DT_Baked");
	UDataTable* Table = MakeAsset<UDataTable>(TablePackage, TEXT("DT_Baked"));
	Table->RowStruct = FQuorvelCatalogTestRow::StaticStruct();
	FQuorvelCatalogTestRow Sword;
	Sword.Count = 5;
	Table->AddRow(TEXT("Sword"), Sword);
	PublishSnapshot(Table, true);
	Save(Table);
	GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = {TablePackage};
	WriteTemplate(TEXT(R"("additionalAssets": [], "publishedMaps": [], "overridePackages": ["/Game/Data/DT_Baked"])"), ModRoot() + TEXT("BP_Entry.BP_Entry_C"));
	const auto Strings = [](const TSharedPtr<FJsonObject>& Usage, const TCHAR* Key) {
		TArray<FString> Values;
		for (const TSharedPtr<FJsonValue>& Value : Usage->GetArrayField(Key))
		{
			Values.Add(Value->AsString());
		}
		return Values;
	};
	const FString Line = FCommandLine::Get();
	struct FCase
	{
		const char* Name;
		bool bBakeStage;
		int32 Count;
		TArray<FString> Targets;
		bool bPatch;
	};
	const FCase Cases[] = {
		{"unchanged, outside the bake stage", false, 5, {}, false},
		{"unchanged", true, 5, {TablePackage}, false},
		{"a changed cell", true, 2, {TablePackage}, true},
		{"the changed cell outside the bake stage", false, 2, {}, false},
	};
	for (const FCase& Case : Cases)
	{
		Table->FindRow<FQuorvelCatalogTestRow>(TEXT("Sword"), TEXT("test"))->Count = Case.Count;
		FCommandLine::Set(*(Case.bBakeStage ? Line + TEXT(" -QuorvelBakeStage") : Line));
		const bool bWritten = Run();
		FCommandLine::Set(*Line);
		ASSERT_TRUE(bWritten) << Case.Name << ": " << ToDisplay(Error);
		TSharedPtr<FJsonObject> Usage;
		ASSERT_TRUE(QuorvelFiles::ReadJson(Out / TEXT("host-usage.json"), 1 << 20, Usage, Error)) << ToDisplay(Error);
		EXPECT_EQ(Strings(Usage, TEXT("dataPatchTargets")), Case.Targets) << Case.Name;
		EXPECT_EQ(Strings(Usage, TEXT("overridePackages")), Case.Targets) << Case.Name << ": a table is prepared in the bake stage only";
		EXPECT_EQ(Usage->HasField(TEXT("dataPatches")), Case.bPatch) << Case.Name;
		if (!Case.bPatch)
		{
			continue;
		}
		const TArray<TSharedPtr<FJsonValue>>& Patches = Usage->GetArrayField(TEXT("dataPatches"));
		ASSERT_EQ(Patches.Num(), 1) << Case.Name;
		const FString Hash = QuorvelCompiler::HostHash(*Table);
		const FString PatchPackage = ModRoot() + TEXT("__QuorvelData/Table_") + Hash;
		EXPECT_EQ(Patches[0]->AsObject()->GetStringField(TEXT("assetPath")), PatchPackage + TEXT(".Table_") + Hash) << Case.Name;
		EXPECT_EQ(Patches[0]->AsObject()->GetStringField(TEXT("targetTablePath")), Table->GetPathName()) << Case.Name;
		EXPECT_TRUE(FPaths::FileExists(FPackageName::LongPackageNameToFilename(PatchPackage, FPackageName::GetAssetPackageExtension()))) << Case.Name;
		TSharedPtr<FJsonObject> Selected;
		ASSERT_TRUE(QuorvelFiles::ReadJson(Out / TEXT("selected-packages.json"), 1 << 20, Selected, Error)) << ToDisplay(Error);
		EXPECT_TRUE(Strings(Selected, TEXT("packages")).Contains(PatchPackage)) << Case.Name << ": the build packs the patch";
	}
}

// Packages below the folders where a World Partition map of the Mod keeps its actors and objects
// are listed as the map's generated inputs, which the build leaves to the map's cook; the same
// folders of a map without a partition are not.
TEST_F(QuorvelCatalogWriterTest, PackagesInAPartitionedMapsFoldersAreItsGeneratedInputs)
{
	TArray<FString> Inputs;
	for (const TCHAR* Map : {TEXT("/QV_Writer/Maps/L_Arena"), TEXT("/QV_Writer/Maps/L_Plain")})
	{
		UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, FName(*FPackageName::GetShortName(Map)), CreatePackage(Map), false);
		if (FCString::Strcmp(Map, TEXT("/QV_Writer/Maps/L_Arena")) == 0)
		{
			UWorldPartition::CreateOrRepairWorldPartition(World->GetWorldSettings());
		}
		Save(World);
		const FString Folder = ULevel::GetExternalObjectsPaths(Map)[0];
		ASSERT_TRUE(Folder.StartsWith(TEXT("/QV_Writer/__ExternalObjects__/"))) << ToDisplay(Folder);
		const FString Inside = Folder + TEXT("/DT_Inside");
		Save(MakeAsset<UDataTable>(Inside, TEXT("DT_Inside")));
		Inputs.Add(FString::Printf(TEXT("\"%s\", \"%s\""), Map, *Inside));
	}
	WriteTemplate(FString::Printf(TEXT(R"("additionalAssets": [%s], "publishedMaps": [])"), *FString::Join(Inputs, TEXT(", "))));

	ASSERT_TRUE(Run()) << ToDisplay(Error);
	TSharedPtr<FJsonObject> Selected;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Out / TEXT("selected-packages.json"), 1 << 20, Selected, Error)) << ToDisplay(Error);
	TArray<FString> Listed;
	for (const TSharedPtr<FJsonValue>& Input : Selected->GetArrayField(TEXT("generatedMapInputs")))
	{
		Listed.Add(Input->AsObject()->GetStringField(TEXT("package")) + TEXT(" of ") + Input->AsObject()->GetStringField(TEXT("map")));
	}
	EXPECT_EQ(Listed, TArray<FString>{ULevel::GetExternalObjectsPaths(TEXT("/QV_Writer/Maps/L_Arena"))[0] + TEXT("/DT_Inside of /QV_Writer/Maps/L_Arena")})
		<< ToDisplay(FString::Join(Listed, TEXT(" | ")));
}

// An author who moved an actor of a published World Partition map overrides the map and the
// actor's own package, as the save records them; the Mod also has a partitioned map of its own
// whose actor package it lists. The run writes the catalog: the actor package, a source package of
// the map, is a prepared override; the map package itself, with no named additions, is not, so no
// map group is formed (a group starts at a prepared map package). The Mod's actor package is its
// map's generated input.
TEST_F(QuorvelCatalogWriterTest, AModOverridingAnActorOfAPublishedPartitionedMapWritesItsCatalog)
{
	const FString Field = TEXT("/Game/Maps/Field");
	const FString Arena = ModRoot() + TEXT("Maps/L_Arena");
	TMap<FString, FString> ActorPackages;
	for (const FString& Map : {Field, Arena})
	{
		UWorld* World = MakeMap(Map);
		UWorldPartition::CreateOrRepairWorldPartition(World->GetWorldSettings());
		FActorSpawnParameters Parameters;
		Parameters.Name = FName(Map == Field ? TEXT("Tree") : TEXT("Gate"));
		AActor* Actor = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(), Parameters);
		ASSERT_TRUE(Actor->IsPackageExternal());
		Save(World);
		const FString File = FPackageName::LongPackageNameToFilename(Actor->GetExternalPackage()->GetName(), FPackageName::GetAssetPackageExtension());
		ASSERT_TRUE(UPackage::SavePackage(Actor->GetExternalPackage(), nullptr, RF_Standalone, *File));
		ActorPackages.Add(Map, Actor->GetExternalPackage()->GetName());
		if (Map == Field)
		{
			const FQuorvelAssetInfo& Policy = PublishSnapshot(World, true);
			ASSERT_TRUE(QuorvelAssetPolicy::ContainsIgnoringCase(Policy.MapSourcePackages, ActorPackages[Field]));
			// The author's change, saved in the actor's package.
			Actor->SetActorLocation(FVector(300.0, 0.0, 0.0));
			ASSERT_TRUE(UPackage::SavePackage(Actor->GetExternalPackage(), nullptr, RF_Standalone, *File));
		}
	}
	// The settings grant the map; its actors are granted through its source roots.
	GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = {Field};
	WriteTemplate(FString::Printf(TEXT(R"("additionalAssets": ["%s", "%s"], "publishedMaps": [], "overridePackages": ["%s", "%s"])"), *Arena,
		*ActorPackages[Arena], *Field, *ActorPackages[Field]));

	ASSERT_TRUE(Run()) << ToDisplay(Error);
	TSharedPtr<FJsonObject> Usage;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Out / TEXT("host-usage.json"), 1 << 20, Usage, Error)) << ToDisplay(Error);
	TArray<FString> Overrides;
	ASSERT_TRUE(Usage->TryGetStringArrayField(TEXT("overridePackages"), Overrides));
	EXPECT_EQ(Overrides, TArray<FString>{ActorPackages[Field]}) << ToDisplay(FString::Join(Overrides, TEXT(" | ")));
	TArray<FString> Groups;
	for (const TSharedPtr<FJsonValue>& Group : Usage->GetArrayField(TEXT("mapOverrideGroups")))
	{
		TArray<FString> Packages;
		Group->AsObject()->TryGetStringArrayField(TEXT("packages"), Packages);
		Groups.Add(Group->AsObject()->GetStringField(TEXT("mapPath")) + TEXT(": ") + FString::Join(Packages, TEXT(", ")));
	}
	EXPECT_TRUE(Groups.IsEmpty()) << ToDisplay(FString::Join(Groups, TEXT(" | ")));

	TSharedPtr<FJsonObject> Selected;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Out / TEXT("selected-packages.json"), 1 << 20, Selected, Error)) << ToDisplay(Error);
	TArray<FString> Packages;
	ASSERT_TRUE(Selected->TryGetStringArrayField(TEXT("packages"), Packages));
	EXPECT_TRUE(Packages.Contains(ActorPackages[Arena])) << ToDisplay(FString::Join(Packages, TEXT(" | ")));
	EXPECT_FALSE(Packages.Contains(ActorPackages[Field])) << "a host package is never packed";
	TArray<FString> Inputs;
	for (const TSharedPtr<FJsonValue>& Input : Selected->GetArrayField(TEXT("generatedMapInputs")))
	{
		Inputs.Add(Input->AsObject()->GetStringField(TEXT("package")) + TEXT(" of ") + Input->AsObject()->GetStringField(TEXT("map")));
	}
	EXPECT_EQ(Inputs, TArray<FString>{ActorPackages[Arena] + TEXT(" of ") + Arena}) << ToDisplay(FString::Join(Inputs, TEXT(" | ")));
}

// An author who moved an actor of a published map whose actors live in the map's own package
// overrides the map package: it is a prepared override and its own map group, so the map travels
// in its map Pak and the game plays the change.
TEST_F(QuorvelCatalogWriterTest, AnOverriddenMapWithoutPartitionIsItsOwnMapGroup)
{
	const FString Yard = TEXT("/Game/Maps/Yard");
	UWorld* World = MakeMap(Yard);
	FActorSpawnParameters Parameters;
	Parameters.Name = TEXT("Crate");
	AActor* Crate = World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(), Parameters);
	Save(World);
	PublishSnapshot(World, true);
	Crate->SetActorLocation(FVector(400.0, 0.0, 0.0));
	Save(World);
	GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages = {Yard};
	WriteTemplate(FString::Printf(TEXT(R"("additionalAssets": [], "publishedMaps": [], "overridePackages": ["%s"])"), *Yard));

	ASSERT_TRUE(Run()) << ToDisplay(Error);
	TSharedPtr<FJsonObject> Usage;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Out / TEXT("host-usage.json"), 1 << 20, Usage, Error)) << ToDisplay(Error);
	TArray<FString> Overrides;
	ASSERT_TRUE(Usage->TryGetStringArrayField(TEXT("overridePackages"), Overrides));
	EXPECT_EQ(Overrides, TArray<FString>{Yard}) << ToDisplay(FString::Join(Overrides, TEXT(" | ")));
	const TArray<TSharedPtr<FJsonValue>> Groups = Usage->GetArrayField(TEXT("mapOverrideGroups"));
	ASSERT_EQ(Groups.Num(), 1);
	TArray<FString> Packages;
	Groups[0]->AsObject()->TryGetStringArrayField(TEXT("packages"), Packages);
	EXPECT_EQ(Groups[0]->AsObject()->GetStringField(TEXT("mapPath")), Yard);
	EXPECT_EQ(Packages, TArray<FString>{Yard});
}

// With "-QuorvelSourceProfile" a run logs the time of each of its phases, in order; without it,
// none.
TEST_F(QuorvelCatalogWriterTest, TheSourceProfileLogsEveryPhase)
{
	const FString Line = FCommandLine::Get();
	for (const bool bProfile : {true, false})
	{
		FCommandLine::Set(*(bProfile ? Line + TEXT(" -QuorvelSourceProfile") : Line));
		FScopedLogCapture Logs;
		const bool bWritten = Run();
		FCommandLine::Set(*Line);
		ASSERT_TRUE(bWritten) << ToDisplay(Error);
		TArray<FString> Laps;
		for (const FString& Message : Logs.GetMessages(TEXT("LogQuorvel")))
		{
			int32 Colon = INDEX_NONE;
			if (Message.StartsWith(TEXT("Catalog ")) && Message.EndsWith(TEXT(" ms")) && Message.FindLastChar(TEXT(':'), Colon))
			{
				Laps.Add(Message.Mid(8, Colon - 8));
			}
		}
		const TArray<FString> Expected = bProfile ? TArray<FString>{TEXT("SDK before"), TEXT("override preparation"), TEXT("asset discovery"), TEXT("dependency graph"),
														TEXT("Blueprint validation"), TEXT("usage metadata"), TEXT("SDK after")}
												  : TArray<FString>{};
		EXPECT_EQ(Laps, Expected) << ToDisplay(FString::Join(Laps, TEXT(" | ")));
	}
}

// The run compiles each Mod Blueprint one catalog compile deep, so the editor's check of loaded
// packages leaves the SDK's automatic dependencies to the run; outside the run the depth is zero.
TEST_F(QuorvelCatalogWriterTest, ModBlueprintsCompileOneCatalogCompileDeep)
{
	UBlueprint* Entry = FindObject<UBlueprint>(nullptr, TEXT("/QV_Writer/BP_Entry.BP_Entry"));
	ASSERT_NE(Entry, nullptr);
	AddGraphNode<UQuorvelCatalogDepthProbe>(Entry->UbergraphPages[0], [](UQuorvelCatalogDepthProbe&) {});
	FKismetEditorUtilities::CompileBlueprint(Entry);
	EXPECT_EQ(UQuorvelCatalogDepthProbe::SeenDepth, 0);
	UQuorvelCatalogDepthProbe::SeenDepth = -1;

	Run();
	EXPECT_EQ(UQuorvelCatalogDepthProbe::SeenDepth, 1) << ToDisplay(Error);
	EXPECT_EQ(QuorvelPackageChecks::GetCatalogCompileDepth(), 0);
}

// Packaging settings outside the Pak and inline-shader profile refuse the run before the manifest
// template is read, and nothing is written.
TEST_F(QuorvelCatalogWriterTest, RefusesPackagingOutsideThePakInlineShaderProfile)
{
	UProjectPackagingSettings* Packaging = GetMutableDefault<UProjectPackagingSettings>();
	struct FCase
	{
		const char* Name;
		bool UProjectPackagingSettings::*Setting;
		bool bValue;
	};
	const FCase Cases[] = {
		{"no Pak files", &UProjectPackagingSettings::UsePakFile, false},
		{"the I/O store", &UProjectPackagingSettings::bUseIoStore, true},
		{"a shared shader code library", &UProjectPackagingSettings::bShareMaterialShaderCode, true},
		{"native shared shader libraries", &UProjectPackagingSettings::bSharedMaterialNativeLibraries, true},
	};
	WriteTemplate(TEXT("not a manifest template"));
	for (const FCase& Case : Cases)
	{
		Packaging->*Case.Setting = Case.bValue;
		const bool bWritten = Run();
		Packaging->*Case.Setting = !Case.bValue;
		EXPECT_FALSE(bWritten) << Case.Name;
		EXPECT_EQ(Error, Texts::PackagingProfile) << Case.Name << ": " << ToDisplay(Error);
		EXPECT_TRUE(WroteNothing()) << Case.Name;
	}
}

// A Mod package's reference to a host package no path of the Contract opens is refused, naming
// both; an editor-only reference to it is left alone.
TEST_F(QuorvelCatalogWriterTest, OnlyAGameReferenceToAClosedHostPackageIsRefused)
{
	WriteTemplate(TEXT(R"("additionalAssets": ["/QV_Writer/Data/DT_Notes"], "publishedMaps": [])"));
	for (const char* Kind : {"EditorOnly", "Game"})
	{
		const std::string Body = std::string("TextPackage 1\nPackage \"/QV_Writer/Data/DT_Notes\"\nDependency \"/Game/Secret/Prop\" ") + Kind
			+ "\nObject \"DT_Notes\" \"/Script/Engine.DataTable\" 00000003\nEnd\n";
		ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes(Body), *(ContentDir / TEXT("Data/DT_Notes.uasset"))));
		const bool bWritten = Run();
		if (std::string(Kind) == "EditorOnly")
		{
			EXPECT_TRUE(bWritten) << ToDisplay(Error);
			continue;
		}
		EXPECT_FALSE(bWritten);
		EXPECT_EQ(Error, FString(Texts::Undeclared) + TEXT("/Game/Secret/Prop [referenced by /QV_Writer/Data/DT_Notes]"));
	}
}

// Without the Contract, and while the SDK's dependency policy is being replaced, the run stops at
// once with its text and writes nothing.
TEST_F(QuorvelCatalogWriterTest, RefusesARunWithoutTheContractOrWhileItsPolicyIsReplaced)
{
	const FSoftObjectPath Present = GetDefault<UQuorvelSettings>()->ContractAsset;
	LoseContract();
	EXPECT_FALSE(Run());
	EXPECT_EQ(Error, Texts::MissingContract);
	EXPECT_TRUE(WroteNothing());
	GetMutableDefault<UQuorvelSettings>()->ContractAsset = Present;

	ReplaceRegistry();
	EXPECT_FALSE(Run());
	EXPECT_EQ(Error, Texts::PolicyReplaced);
	EXPECT_TRUE(WroteNothing());
}

// Mod Blueprints that try to reach what the Contract does not publish, each alone in a Mod: the
// finding comes back from validation and stops the catalog; what the Contract opens is written.
// The Contract publishes Actor (to derive from), an unrelated actor class and a host object class
// open for instantiation; the waiting host, the plain wait and the rule-test base stay unpublished.
// A Mod table beside a clean Blueprint that names a closed host asset softly, lazily or weakly
// passes validation and stops the catalog.
TEST_F(QuorvelCatalogWriterTest, RefusesEveryRouteToWhatTheContractDoesNotPublish)
{
	using S = UEdGraphSchema_K2;
	FQuorvelTypeInfo& Unrelated = Contract->Types.AddDefaulted_GetRef();
	Unrelated.ClassPath = FSoftClassPath(AQuorvelCatalogNetActor::StaticClass()->GetPathName());
	FQuorvelTypeInfo& Open = Contract->Types.AddDefaulted_GetRef();
	Open.ClassPath = FSoftClassPath(UQuorvelCatalogHostBase::StaticClass()->GetPathName());
	Open.bAllowInstantiation = true;

	const auto SelfCastTo = [](UEdGraph* Graph, UClass* Target) {
		UK2Node_Self* Self = AddGraphNode<UK2Node_Self>(Graph, [](UK2Node_Self&) {});
		UK2Node_DynamicCast* Cast = AddGraphNode<UK2Node_DynamicCast>(Graph, [Target](UK2Node_DynamicCast& Node) {
			Node.TargetType = Target;
			Node.bIsPureCast = true;
		});
		Self->Pins[0]->MakeLinkTo(Cast->GetCastSourcePin());
		return Cast->GetCastResultPin();
	};
	const auto SetScore = [](UEdGraph* Graph, UEdGraphPin* Target) {
		UK2Node_VariableSet* Set = AddGraphNode<UK2Node_VariableSet>(Graph, [](UK2Node_VariableSet& Node) {
			Node.VariableReference.SetExternalMember(FName(TEXT("Score")), AQuorvelCatalogWaitingHost::StaticClass());
		});
		Set->FindPin(S::PN_Self)->MakeLinkTo(Target);
	};
	const auto Construct = [](UClass* Class) {
		return [Class](UEdGraph* Graph) {
			UK2Node_ConstructObjectFromClass* Node = AddGraphNode<UK2Node_ConstructObjectFromClass>(Graph, [](UK2Node_ConstructObjectFromClass&) {});
			GetDefault<S>()->TrySetDefaultObject(*Node->FindPin(UK2Node_ConstructObjectFromClass::PN_Class), Class);
		};
	};
	const UFunction* Factory = UQuorvelCatalogTestPlainWait::StaticClass()->FindFunctionByName(TEXT("StartPlainWait"));
	// A closed host asset, in memory so that a weak cell can name it.
	UObject* Closed = MakeAsset<UDataTable>(TEXT("/Game/Secret/Closed"), TEXT("Closed"));
	const FString ClosedLink = FString(Texts::Undeclared) + TEXT("/Game/Secret/Closed [referenced by ");
	struct FCase
	{
		const char* Name;
		TFunction<void(UEdGraph*)> Build;
		FString Expected;
		// Fills the one row of a Mod table saved beside the Blueprint.
		TFunction<void(FQuorvelCatalogTestLinkRow&)> Data = nullptr;
	};
	const auto None = [](UEdGraph*) {};
	const FCase Cases[] = {
		{"write to a property of an unpublished actor class through a cast",
			[&](UEdGraph* Graph) { SetScore(Graph, SelfCastTo(Graph, AQuorvelCatalogWaitingHost::StaticClass())); },
			TEXT("QV2207: property access denied: Score")},
		{"the same write fed by a cast to an unrelated published class",
			[&](UEdGraph* Graph) { SetScore(Graph, SelfCastTo(Graph, AQuorvelCatalogNetActor::StaticClass())); }, QuorvelCompiler::CompileError},
		{"asynchronous action whose factory lies on an unpublished class",
			[&](UEdGraph* Graph) { AddGraphNode<UK2Node_AsyncAction>(Graph, [&](UK2Node_AsyncAction& Node) { Node.SetFromFunction(Factory); }); },
			TEXT("QV2206: function call denied: ") + Factory->GetPathName()},
		{"binding to a delegate of an unpublished class",
			[](UEdGraph* Graph) {
				AddGraphNode<UK2Node_AddDelegate>(Graph, [](UK2Node_AddDelegate& Node) {
					Node.DelegateReference.SetExternalMember(FName(TEXT("Done")), UQuorvelCatalogTestPlainWait::StaticClass());
				});
			},
			TEXT("QV2207: property access denied: Done")},
		{"an object of an unpublished class", Construct(UQuorvelRuleTestBase::StaticClass()),
			QuorvelCompiler::InstantiationDenied + UQuorvelRuleTestBase::StaticClass()->GetPathName()},
		{"an object of a published class not open for instantiation", Construct(AQuorvelCatalogNetActor::StaticClass()),
			QuorvelCompiler::InstantiationDenied + AQuorvelCatalogNetActor::StaticClass()->GetPathName()},
		{"a soft reference of Mod data", None, ClosedLink, [](FQuorvelCatalogTestLinkRow& Row) { Row.Soft = FSoftObjectPath(TEXT("/Game/Secret/Closed.Closed")); }},
		{"a lazy reference of Mod data", None, ClosedLink, [Closed](FQuorvelCatalogTestLinkRow& Row) { Row.Lazy = Closed; }},
		{"a weak reference of Mod data", None, ClosedLink, [Closed](FQuorvelCatalogTestLinkRow& Row) { Row.Weak = Closed; }},
		{"an object of a class published for instantiation", Construct(UQuorvelCatalogHostBase::StaticClass()), FString()},
	};
	// Each route in a Mod of its own, so that no Blueprint of another row is in it; the written
	// catalog comes last, as a refused run leaves earlier files in place.
	int32 Row = 0;
	for (const FCase& Case : Cases)
	{
		OpenMod(FString::Printf(TEXT("QV_Route%d"), Row++));
		const FString Package = ModRoot() + TEXT("Hostile/BP_Route");
		UBlueprint* Blueprint = SaveBlueprint(Package, AActor::StaticClass());
		Case.Build(Blueprint->UbergraphPages[0]);
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		Save(Blueprint);
		TArray<FString> Errors;
		const bool bValid = QuorvelCompiler::ValidateModBlueprint(Blueprint, ModPlugin, *Contract, Errors, EQuorvelBlueprintRole::ModOwned);
		const FString Found = FString::Join(Errors, TEXT("\n"));
		FString Assets = TEXT("\"") + Package + TEXT("\"");
		if (Case.Data)
		{
			const FString TablePackage = ModRoot() + TEXT("Hostile/DT_Links");
			UDataTable* Table = MakeAsset<UDataTable>(TablePackage, TEXT("DT_Links"));
			Table->RowStruct = FQuorvelCatalogTestLinkRow::StaticStruct();
			FQuorvelCatalogTestLinkRow Row;
			Case.Data(Row);
			Table->AddRow(TEXT("Gem"), Row);
			Save(Table);
			Assets += TEXT(", \"") + TablePackage + TEXT("\"");
		}
		WriteTemplate(FString::Printf(TEXT(R"("additionalAssets": [%s], "publishedMaps": [])"), *Assets), ModRoot() + TEXT("BP_Entry.BP_Entry_C"));
		const bool bWritten = Run();
		if (Case.Data)
		{
			EXPECT_TRUE(bValid) << Case.Name << ": " << ToDisplay(Found);
			EXPECT_FALSE(bWritten) << Case.Name;
			EXPECT_EQ(Error, Case.Expected + ModRoot() + TEXT("Hostile/DT_Links]")) << Case.Name << ": " << ToDisplay(Error);
			EXPECT_TRUE(WroteNothing()) << Case.Name;
			continue;
		}
		if (Case.Expected.IsEmpty())
		{
			EXPECT_TRUE(bValid) << Case.Name << ": " << ToDisplay(Found);
			EXPECT_TRUE(bWritten) << Case.Name << ": " << ToDisplay(Error);
			continue;
		}
		EXPECT_FALSE(bValid) << Case.Name;
		EXPECT_TRUE(Found.Contains(Case.Expected)) << Case.Name << ": " << ToDisplay(Found);
		EXPECT_FALSE(bWritten) << Case.Name;
		EXPECT_TRUE(Error.Contains(Case.Expected)) << Case.Name << ": " << ToDisplay(Error);
		EXPECT_TRUE(WroteNothing()) << Case.Name;
	}
}

// A Mod package the registry lists as a name-usage asset but that does not load as one (here its
// inner object's class is gone) is refused with the name-usage text, not skipped.
TEST_F(QuorvelCatalogWriterTest, ANameUsageAssetThatDoesNotLoadIsRefused)
{
	const std::string Body = "TextPackage 1\nPackage \"/QV_Writer/Names/NU_Broken\"\nObject \"NU_Broken\" \""
		+ std::string(TCHAR_TO_UTF8(*UQuorvelNameUsage::StaticClass()->GetPathName())) + "\" 00000003\nObject \"NU_Broken:Inner\" \"/Script/QuorvelGone.Missing\" 00000000\nEnd\n";
	const FString File = ContentDir / TEXT("Names/NU_Broken.uasset");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes(Body), *File));

	EXPECT_FALSE(Run());
	EXPECT_EQ(Error, QuorvelCompiler::InvalidNameUsageCount) << ToDisplay(Error);
	EXPECT_TRUE(WroteNothing());

	// The registry forgets the record, so that no later run of this Mod meets it.
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(PackageFileBytes("TextPackage 1\nPackage \"/QV_Writer/Names/NU_Broken\"\nEnd\n"), *File));
	IAssetRegistry::Get().ScanFilesSynchronous({File}, true);
}

// A soft reference of the Mod's data reaches a host package as a hard one does: refused while the
// Contract keeps the package closed, recorded as used once it publishes it.
TEST_F(QuorvelCatalogWriterTest, SoftReferencesOfModDataAreWalked)
{
	UPackage* TablePackage = CreatePackage(TEXT("/QV_Writer/Data/DT_Icons"));
	MoveAside(TablePackage, TEXT("DT_Icons"));
	UDataTable* Table = NewObject<UDataTable>(TablePackage, TEXT("DT_Icons"), RF_Public | RF_Standalone);
	Table->RowStruct = FQuorvelCatalogTestRow::StaticStruct();
	FQuorvelCatalogTestRow Row;
	Row.Icon = TSoftObjectPtr<UObject>(FSoftObjectPath(TEXT("/Game/Secret/Icon.Icon")));
	Table->AddRow(TEXT("Gem"), Row);
	Save(Table);
	WriteTemplate(TEXT(R"("additionalAssets": ["/QV_Writer/Data/DT_Icons"], "publishedMaps": [])"));

	EXPECT_FALSE(Run());
	EXPECT_EQ(Error, FString(Texts::Undeclared) + TEXT("/Game/Secret/Icon [referenced by /QV_Writer/Data/DT_Icons]"));
	EXPECT_TRUE(WroteNothing());

	Contract->PublicAssetPackages.Add(TEXT("/Game/Secret/Icon"));
	ASSERT_TRUE(Run()) << ToDisplay(Error);
	TSharedPtr<FJsonObject> Usage;
	ASSERT_TRUE(QuorvelFiles::ReadJson(Out / TEXT("host-usage.json"), 1 << 20, Usage, Error)) << ToDisplay(Error);
	TArray<FString> Assets;
	ASSERT_TRUE(Usage->GetObjectField(TEXT("usedHost"))->TryGetStringArrayField(TEXT("assets"), Assets));
	EXPECT_EQ(Assets, TArray<FString>{TEXT("/Game/Secret/Icon")});
}
