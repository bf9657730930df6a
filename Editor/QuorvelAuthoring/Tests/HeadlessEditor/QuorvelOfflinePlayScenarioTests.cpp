#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelPlayPreflight.h"
#include "Editor/QuorvelDeferredStartup.h"
#include "Common/QuorvelEditorTexts.h"
#include "Editor/QuorvelOfflinePlayWorlds.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "QuorvelPlayFixture.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelOfflinePlayTestTypes.h"
#include "QuorvelTypeRuleRequests.h"

#include "QuorvelLocalizationFixture.h"

#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelGameInstance.h"
#include "QuorvelGameModeBase.h"
#include "QuorvelSubsystem.h"

#include "Editor.h"
#include "Engine/Blueprint.h"
#include "GameFramework/PlayerController.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "Misc/TestPump.h"
#include "UObject/Package.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "GameMapsSettings.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Logging/LogCapture.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"

namespace
{
	constexpr const TCHAR* EntryMap = TEXT("/Game/Maps/Entry");
	// An untitled map (File > New Level) in place of a map name.
	constexpr const TCHAR* UntitledMap = TEXT("/Temp/");
	constexpr const TCHAR* ModMap = TEXT("/QV_Hello/Maps/Hideout");
	constexpr const TCHAR* PublishedMap = TEXT("/Game/Maps/Arena");

	// The Mod editor started in this process on the fixture workspace, whose SDK offers the test
	// profile "Arena" (the runtime's game instance and game mode, entry map "/Game/Maps/Entry" with
	// one placed actor) and two profiles whose classes do not load; the Contract publishes the
	// arena map. The project's own settings are the engine's classes.
	class QuorvelOfflinePlayScenario : public FQuorvelPlayFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelPlayFixture::SetUp();
			PlayWorldsBefore = CountLivePlayWorlds();
			GetMutableDefault<UGameMapsSettings>()->GlobalDefaultGameMode = FSoftClassPath(TEXT("/Script/Engine.GameModeBase"));
			ASSERT_TRUE(FFileHelper::LoadFileToString(Descriptor, *(Workspace.SdkDir() / TEXT("sdk.json"))));
			Descriptor.TrimEndInline();
			Descriptor.LeftChopInline(1);
			WriteProfiles(TEXT("true"));
			Contract->PublicMapPaths = {FString(PublishedMap) + TEXT(".Arena")};
			Entry = MakeMap(EntryMap);
			PlaceActor(Entry);

			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
			// The lifecycle Blueprint and the runtime names are other scenarios' concerns (the
			// names step needs a plugin name that carries the Mod's GUID).
			FQuorvelPlayPreflightSteps Steps = Module.GetPlayPreflight().GetSteps();
			Steps.ValidateLifecycle = [](const FString&, FString&) { return true; };
			Steps.BeginNames = [](const FString&, FString&) { return true; };
			Module.GetPlayPreflight().SetStepsForTests(MoveTemp(Steps));
		}
		void TearDown() override
		{
			EndPlay();
			Module.ShutdownModule();
			// Packages outlive a test in this process: the Mod's Blueprints leave its content.
			for (UBlueprint* Blueprint : Made)
			{
				Blueprint->Rename(nullptr, GetTransientPackage());
			}
			FQuorvelPlayFixture::TearDown();
		}

		// The SDK's "sdk.json" with the three profiles, the given "offlineRuntimeSupported" and entry
		// map; the cached profiles are forgotten.
		void WriteProfiles(const TCHAR* Supported, const TCHAR* Map = EntryMap) const
		{
			Workspace.WriteText(Workspace.SdkDir() / TEXT("sdk.json"),
				Descriptor + FString::Printf(TEXT(", \"offlineRuntimeSupported\": %s, \"defaultTestProfile\": \"arena\", \"testProfiles\": [")
								TEXT("{\"id\": \"Arena\", \"entryMap\": \"%s\", \"gameInstance\": \"/Script/QuorvelRuntime.QuorvelGameInstance\", ")
								TEXT("\"gameMode\": \"/Script/QuorvelRuntime.QuorvelGameModeBase\"}, ")
								TEXT("{\"id\": \"NoInstance\", \"entryMap\": \"%s\", \"gameInstance\": \"/Script/QuorvelRuntime.Missing\", ")
								TEXT("\"gameMode\": \"/Script/QuorvelRuntime.QuorvelGameModeBase\"}, ")
								TEXT("{\"id\": \"NoMode\", \"entryMap\": \"%s\", \"gameInstance\": \"/Script/QuorvelRuntime.QuorvelGameInstance\", ")
								TEXT("\"gameMode\": \"/Script/QuorvelRuntime.Missing\"}]}"),
					Supported, Map, Map, Map));
			QuorvelSDKOffline::ResetReadOnlyPolicies(false);
		}

		// Opens the map, or a new untitled one for UntitledMap.
		static void OpenMap(const FString& PackageName)
		{
			if (PackageName == UntitledMap)
			{
				GEditor->NewMap();
				return;
			}
			FQuorvelPlayFixture::OpenMap(PackageName);
		}

		static int32 CountLivePlayWorlds()
		{
			int32 Count = 0;
			for (UWorld* World : UWorld::GetLiveWorlds())
			{
				Count += World->IsPlayInEditor() ? 1 : 0;
			}
			return Count;
		}
		// The live play worlds made since the test began (earlier tests of the process may have
		// left some).
		int32 LivePlayWorlds() const { return CountLivePlayWorlds() - PlayWorldsBefore; }

		// A Blueprint of the Mod deriving from Parent, compiled and saved in the Mod's content as
		// "Content/<RelativeName>.uasset", where the Mod runtime finds its classes.
		UBlueprint* SaveModBlueprint(UClass* Parent, const FString& RelativeName)
		{
			const FString PackageName = FString(ModRoot) + RelativeName;
			UPackage* Package = CreatePackage(*PackageName);
			const FString Name = FPackageName::GetShortName(PackageName);
			if (UBlueprint* Earlier = FindObject<UBlueprint>(Package, *Name))
			{
				Earlier->Rename(nullptr, GetTransientPackage());
			}
			UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*Name), BPTYPE_Normal);
			Made.Add(Blueprint);
			EXPECT_TRUE(UPackage::SavePackage(Package, Blueprint, RF_Standalone, *(Workspace.ModDir() / TEXT("Content") / RelativeName + TEXT(".uasset")))) << Utf8(PackageName);
			return Blueprint;
		}

		// The Mod subsystem of the play world once it has left its start-up states.
		static UQuorvelSubsystem* SettledMods()
		{
			UQuorvelSubsystem* Mods = GEditor->PlayWorld->GetGameInstance()->GetSubsystem<UQuorvelSubsystem>();
			const auto Settled = [Mods]() {
				const EQuorvelReadiness State = Mods->GetStartupProgress().State;
				return State == EQuorvelReadiness::Ready || State == EQuorvelReadiness::Failed || State == EQuorvelReadiness::Cancelled;
			};
			EXPECT_TRUE(FTestPump::PumpUntil(Settled, 200, 0.05f)) << "the Mod start-up settles";
			return Mods;
		}

		FQuorvelEditorModule Module;
		TArray<UBlueprint*> Made;
		UWorld* Entry = nullptr;
		// The SDK's own "sdk.json" without its closing brace.
		FString Descriptor;
		int32 PlayWorldsBefore = 0;
	};
}

// Every refusal of the offline steps ends the start with its text and leaves the game settings,
// the applied mark and the play worlds as they were.
TEST_F(QuorvelOfflinePlayScenario, EveryPreflightRefusalNamesItsReasonAndChangesNoSetting)
{
	const FString Before = GameSettings();
	struct FCase
	{
		const TCHAR* Map;
		const TCHAR* Profile;
		const TCHAR* Supported;
		FString Reason;
	};
	const FCase Cases[] = {
		{UntitledMap, TEXT(""), TEXT("false"), QuorvelEditorTexts::Make(QuorvelEditorTexts::SDKNoOfflineRuntime).ToString()},
		{TEXT("/Game/Secret/Vault"), TEXT(""), TEXT("true"), FString(QuorvelSDKOffline::MapNotPermitted) + TEXT("/Game/Secret/Vault")},
		{UntitledMap, TEXT("Gone"), TEXT("true"), QuorvelSDKOffline::ProfileMissing},
		{UntitledMap, TEXT("NoInstance"), TEXT("true"), QuorvelSDKOffline::GameInstanceCannotLoad},
		{UntitledMap, TEXT("nomode"), TEXT("true"), QuorvelSDKOffline::GameModeCannotLoad},
	};
	for (const FCase& Case : Cases)
	{
		WriteProfiles(Case.Supported);
		OpenMap(Case.Map);
		QuorvelSDKOffline::SetSelectedTestProfile(Case.Profile);
		FScopedLogCapture Log;
		EXPECT_FALSE(Play()) << Utf8(Case.Reason);
		EXPECT_TRUE(Log.ContainsMessage(TEXT("Mod PIE preflight denied: ") + Case.Reason)) << Utf8(Case.Reason) << "\n" << Utf8(FString::Join(Log.GetMessages(), TEXT("\n")));
		EXPECT_EQ(Utf8(GameSettings()), Utf8(Before)) << Utf8(Case.Reason);
		EXPECT_FALSE(QuorvelSDKOffline::IsOfflinePlaySession()) << Utf8(Case.Reason);
		EXPECT_EQ(LivePlayWorlds(), 0) << Utf8(Case.Reason);
	}

	// Without a Contract the preflight's own check answers first; the session step itself names
	// the missing Contract with its offline text.
	WriteProfiles(TEXT("true"));
	QuorvelSDKOffline::SetSelectedTestProfile(FString());
	LoseContract();
	FString Error;
	EXPECT_FALSE(QuorvelSDKOffline::BeginPIESession(FQuorvelWorkspaceFixture::PluginName, Error));
	EXPECT_EQ(Utf8(Error), Utf8(QuorvelSDKOffline::OfflineWorldMissing));
	EXPECT_EQ(Utf8(GameSettings()), Utf8(Before));
}

// A play run from an untitled map or the Basic template plays the profile's entry map with the
// profile's classes; a Mod map and a published map play themselves; without the offline switch an
// untitled map plays itself too. The editor's map never changes, the entry map's own World is not
// the one played, and the end of play leaves no play world and the settings exactly as before.
TEST_F(QuorvelOfflinePlayScenario, UntitledAndTemplateMapsPlayTheEntryMapOthersPlayThemselves)
{
	MakeMap(ModMap);
	const FString Before = GameSettings();
	struct FCase
	{
		const TCHAR* EditorMap;
		bool bOfflineSwitch;
		const TCHAR* Played;
	};
	const FCase Cases[] = {
		{UntitledMap, true, EntryMap},
		{QuorvelOfflinePlayWorlds::TemplateMap, true, EntryMap},
		{ModMap, true, ModMap},
		{PublishedMap, true, PublishedMap},
		{UntitledMap, false, UntitledMap},
	};
	for (const FCase& Case : Cases)
	{
		const FString Name = FString::Printf(TEXT("%s%s"), Case.EditorMap, Case.bOfflineSwitch ? TEXT("") : TEXT(" without -QuorvelSDKOffline"));
		FCommandLine::Set(*(Case.bOfflineSwitch ? Workspace.LauncherArguments() : Workspace.LauncherArguments().Replace(TEXT(" -QuorvelSDKOffline"), TEXT(""))));
		OpenMap(Case.EditorMap);
		UWorld* EditorWorld = GEditor->GetEditorWorld();

		ASSERT_TRUE(Play()) << Utf8(Name);
		UWorld* Played = GEditor->PlayWorld;
		const FString PlayedMap = UWorld::RemovePIEPrefix(Played->GetOutermost()->GetName());
		EXPECT_TRUE(FString(Case.Played) == UntitledMap ? PlayedMap == EditorWorld->GetOutermost()->GetName() : PlayedMap == Case.Played)
			<< Utf8(Name) << ": plays " << Utf8(PlayedMap);
		EXPECT_TRUE(Played->IsPlayInEditor()) << Utf8(Name);
		EXPECT_NE(Cast<UQuorvelGameInstance>(Played->GetGameInstance()), nullptr) << Utf8(Name) << ": the profile's game instance";
		EXPECT_NE(Cast<AQuorvelGameModeBase>(Played->GetAuthGameMode()), nullptr) << Utf8(Name) << ": the profile's game mode";
		EXPECT_EQ(GEditor->GetPlayWorlds().Num(), 1) << Utf8(Name);
		EXPECT_EQ(LivePlayWorlds(), 1) << Utf8(Name) << ": the untitled copy is gone";
		EXPECT_EQ(GEditor->GetEditorWorld(), EditorWorld) << Utf8(Name);
		EXPECT_TRUE(EditorWorld->GetOutermost()->GetName().StartsWith(Case.EditorMap)) << Utf8(Name) << ": the editor keeps its map";
		EXPECT_NE(Played, Entry) << Utf8(Name);
		EXPECT_NE(EditorWorld, Entry) << Utf8(Name);
		if (FString(Case.Played) == EntryMap)
		{
			int32 Placed = 0;
			for (AActor* Actor : Played->GetCurrentLevel()->Actors)
			{
				Placed += Actor->IsA<AStaticMeshActor>() ? 1 : 0;
			}
			EXPECT_EQ(Placed, 1) << Utf8(Name) << ": the entry map's actor plays";
		}

		GEditor->EndPlayMap();
		EXPECT_EQ(GEditor->PlayWorld, nullptr) << Utf8(Name);
		EXPECT_EQ(LivePlayWorlds(), 0) << Utf8(Name);
		EXPECT_EQ(Utf8(GameSettings()), Utf8(Before)) << Utf8(Name) << ": settings restored exactly";
		EXPECT_FALSE(QuorvelSDKOffline::IsOfflinePlaySession()) << Utf8(Name);
	}
}

// A map whose World Settings name a GameMode plays with it: the profile's GameMode is neither
// loaded nor required (the profile's class does not load) and the global default stays as it was.
TEST_F(QuorvelOfflinePlayScenario, AMapThatNamesItsGameModeKeepsIt)
{
	const FString Before = GameSettings();
	OpenMap(PublishedMap);
	GEditor->GetEditorWorld()->GetWorldSettings()->DefaultGameMode = AQuorvelGameModeBase::StaticClass();
	QuorvelSDKOffline::SetSelectedTestProfile(TEXT("NoMode"));
	ASSERT_TRUE(Play());
	EXPECT_EQ(GEditor->PlayWorld->GetAuthGameMode()->GetClass(), AQuorvelGameModeBase::StaticClass());
	EXPECT_NE(Cast<UQuorvelGameInstance>(GEditor->PlayWorld->GetGameInstance()), nullptr);
	EXPECT_EQ(Utf8(GetDefault<UGameMapsSettings>()->GlobalDefaultGameMode.ToString()), "/Script/Engine.GameModeBase");
	GEditor->EndPlayMap();
	EXPECT_EQ(Utf8(GameSettings()), Utf8(Before));
}

// An entry map that does not exist ends the play run with its reason; the next run from a
// published map plays as usual.
TEST_F(QuorvelOfflinePlayScenario, AnEntryMapThatCannotLoadEndsThePlayRun)
{
	const TCHAR* const Unloadable[] = {TEXT("/Game/Maps/Nowhere"), TEXT("127.0.0.1:7777")};
	for (const TCHAR* Map : Unloadable)
	{
		WriteProfiles(TEXT("true"), Map);
		OpenMap(UntitledMap);
		FScopedLogCapture Log;
		ASSERT_TRUE(Play()) << Utf8(Map);
		EXPECT_TRUE(Log.ContainsMessage(FString(QuorvelOfflinePlayWorlds::EntryMapCannotLoad) + Map)) << Utf8(FString::Join(Log.GetMessages(), TEXT("\n")));
		EXPECT_TRUE(GEditor->ShouldEndPlayMap()) << Utf8(Map);
		GEditor->EndPlayMap();
		EXPECT_EQ(LivePlayWorlds(), 0) << Utf8(Map);
	}

	WriteProfiles(TEXT("true"));
	OpenMap(PublishedMap);
	ASSERT_TRUE(Play());
	EXPECT_EQ(Utf8(UWorld::RemovePIEPrefix(GEditor->PlayWorld->GetOutermost()->GetName())), Utf8(PublishedMap));
	EXPECT_FALSE(GEditor->ShouldEndPlayMap());
}

// From an untitled map the Mod being authored runs in the entry map: the play world's Mod
// subsystem gets Ready with the Mod active, every published type instantiates there (actor spawned,
// widget created for the local player, component added and registered, object constructed), the
// Mod's own subclass of a published actor is found among its derived classes, keeps its parent and
// spawns, and a default changed in the editor between two runs is the value the next run sees.
TEST_F(QuorvelOfflinePlayScenario, TheModRunsInTheEntryMapWithThePublishedTypesAndTheLatestDefaults)
{
	Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
	QuorvelTypeRuleRequests::Publish(*Contract, UQuorvelEntry::StaticClass(), {});
	UClass* const Published[] = {AQuorvelOfflineCrate::StaticClass(), UQuorvelOfflineHud::StaticClass(), UQuorvelOfflineGlow::StaticClass(),
		UQuorvelOfflineRecipe::StaticClass()};
	for (UClass* Class : Published)
	{
		FQuorvelTypeInfo& Type = QuorvelTypeRuleRequests::Publish(*Contract, Class, {});
		Type.bAllowInstantiation = true;
		Type.bAllowDerivedQueries = true;
	}
	const FString EntryClass = FString(ModRoot) + TEXT("__QuorvelInternal/BP_ModEntry.BP_ModEntry_C");
	Workspace.WriteModProject(FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"name\": \"Hello Arena\", \"pluginName\": \"%s\", \"gameId\": \"%s\", \"modType\": \"content\"}"),
		FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId));
	Workspace.WriteText(Workspace.ModDir() / TEXT("manifest.template.json"),
		FString::Printf(TEXT("{\"id\": \"%s\", \"entryClass\": \"%s\"}"), FQuorvelWorkspaceFixture::ModId, *EntryClass));
	SaveModBlueprint(UQuorvelEntry::StaticClass(), TEXT("__QuorvelInternal/BP_ModEntry"));
	UClass* ModCrate = SaveModBlueprint(AQuorvelOfflineCrate::StaticClass(), TEXT("Blueprints/BP_Crate"))->GeneratedClass;
	ASSERT_NE(ModCrate, nullptr);

	for (const int32 Charges : {5, 9})
	{
		ModCrate->GetDefaultObject<AQuorvelOfflineCrate>()->Charges = Charges;
		OpenMap(UntitledMap);
		EXPECT_FALSE(QuorvelAssetPolicy::IsAutomaticReadOnlyObject(*Contract, GEditor->GetEditorWorld())) << "the untitled world is no SDK source";
		ASSERT_TRUE(Play()) << Charges;
		UQuorvelSubsystem* Mods = SettledMods();
		ASSERT_EQ(Mods->GetStartupProgress().State, EQuorvelReadiness::Ready) << Utf8(Mods->GetLastError());
		UWorld* World = GEditor->PlayWorld;
		EXPECT_EQ(Utf8(UWorld::RemovePIEPrefix(World->GetOutermost()->GetName())), Utf8(EntryMap));
		EXPECT_TRUE(World->HasBegunPlay());
		const TArray<FQuorvelInfo> Installed = Mods->GetInstalledMods();
		const FQuorvelInfo* Authored = Installed.FindByPredicate([](const FQuorvelInfo& Info) { return Info.Id == FQuorvelWorkspaceFixture::ModId; });
		ASSERT_NE(Authored, nullptr);
		EXPECT_EQ(Authored->State, EQuorvelState::Active) << Utf8(Authored->Error);
		EXPECT_NE(Mods->GetContract(), nullptr) << "the Contract stays available";

		for (UClass* Class : Published)
		{
			ASSERT_NE(Class->GetSuperClass(), nullptr) << Utf8(Class->GetName());
		}
		AQuorvelOfflineCrate* Crate = World->SpawnActor<AQuorvelOfflineCrate>(AQuorvelOfflineCrate::StaticClass(), FTransform());
		ASSERT_NE(Crate, nullptr);
		UQuorvelOfflineHud* Hud = NewObject<UQuorvelOfflineHud>(World->GetGameInstance());
		Hud->SetOwningPlayer(World->GetFirstPlayerController());
		EXPECT_NE(Hud->GetOwningPlayer(), nullptr) << "the widget belongs to the local player";
		UQuorvelOfflineGlow* Glow = NewObject<UQuorvelOfflineGlow>(Crate);
		Crate->AddInstanceComponent(Glow);
		Glow->RegisterComponent();
		EXPECT_TRUE(Glow->IsRegistered());
		EXPECT_EQ(Crate->FindComponentByClass<UQuorvelOfflineGlow>(), Glow);
		EXPECT_NE(NewObject<UQuorvelOfflineRecipe>(World), nullptr);

		EXPECT_EQ(Mods->FindDerivedModClasses(AQuorvelOfflineCrate::StaticClass(), FQuorvelWorkspaceFixture::ModId), TArray<UClass*>({ModCrate}));
		EXPECT_EQ(ModCrate->GetSuperClass(), AQuorvelOfflineCrate::StaticClass());
		const AQuorvelOfflineCrate* Spawned = World->SpawnActor<AQuorvelOfflineCrate>(ModCrate, FTransform());
		ASSERT_NE(Spawned, nullptr);
		EXPECT_EQ(Spawned->Charges, Charges) << "the run sees the default set before it";

		GEditor->EndPlayMap();
		EXPECT_EQ(LivePlayWorlds(), 0);
	}
}

namespace
{
	// The same editor on a translation Mod: the Contract publishes the game's greeting ("Hello",
	// native culture en) and the Mod translates it for en and zh-Hans.
	class QuorvelOfflineTranslationPlayScenario : public QuorvelOfflinePlayScenario
	{
	protected:
		static constexpr const TCHAR* Localization = TEXT("\"localizationPatches\": [{\"culture\": \"en\", \"payloadPath\": \"Translations/en.json\"}, ")
													 TEXT("{\"culture\": \"zh-Hans\", \"payloadPath\": \"Translations/zh-Hans.json\"}], \"localizationDefaultCulture\": \"en\"");

		// The translation-only rules of the start-up need a Mod named by its GUID, which the fixture
		// workspace is not: the editor starts on it as a content Mod, and the Mod becomes a
		// translation Mod before the first play run, which reads it then.
		void SetUp() override
		{
			QuorvelOfflinePlayScenario::SetUp();
			// The deferred start-up shows the content Mod's first view before the Mod changes kind,
			// so that no translation panel opens (and outlives the test) on a later tick.
			ASSERT_TRUE(FTestPump::PumpUntil([this]() { return Module.GetDeferredStartup().IsFirstViewOpened(); }, 20, 0.25f));
			PreviousCulture = FInternationalization::Get().GetCurrentCulture()->GetName();
			QuorvelLocalizationFixture::GrantLocalization(*Contract);
			Workspace.WriteModProject(FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"name\": \"Hello Words\", \"pluginName\": \"%s\", \"gameId\": \"%s\", ")
														TEXT("\"modType\": \"translation\", %s}"),
				FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId, Localization));
			Workspace.WriteText(Workspace.ModDir() / TEXT("manifest.template.json"), FString::Printf(TEXT("{\"id\": \"%s\", %s}"), FQuorvelWorkspaceFixture::ModId, Localization));
			for (const TCHAR* Culture : {TEXT("en"), TEXT("zh-Hans")})
			{
				const std::string Text = QuorvelLocalizationFixture::CatalogText(TCHAR_TO_UTF8(Culture),
					{{QuorvelLocalizationFixture::GameNamespace, QuorvelLocalizationFixture::GreetingKey, QuorvelLocalizationFixture::GreetingSource, Translation(Culture)}});
				Workspace.WriteText(Workspace.ModDir() / TEXT("Translations") / Culture + TEXT(".json"), UTF8_TO_TCHAR(Text.c_str()));
			}
		}
		void TearDown() override
		{
			Contract->PublicLocalizedTexts.Reset();
			QuorvelOfflinePlayScenario::TearDown();
			SetEditorCulture(PreviousCulture);
		}

		static void SetEditorCulture(const FString& Culture)
		{
			ASSERT_TRUE(FInternationalization::Get().SetCurrentCulture(Culture)) << Utf8(Culture);
			FTextLocalizationManager::Get().RefreshResources();
		}

		static FString Translation(const FString& Culture) { return Culture == TEXT("en") ? TEXT("Howdy") : TEXT("\u4f60\u597d"); }

		FString PreviousCulture;
	};
}

// The translation Mod runs in the play world's own Mod subsystem: the game's greeting reads as the
// Mod's translation while play runs and as its source once play stops, no play world remains, and
// the editor's culture is the one it had before play, in English and in Simplified Chinese.
TEST_F(QuorvelOfflineTranslationPlayScenario, TheGameTextIsTranslatedOnlyWhilePlayRunsAndTheEditorCultureStays)
{
	for (const TCHAR* Culture : {TEXT("en"), TEXT("zh-Hans")})
	{
		SetEditorCulture(Culture);
		const FString EditorCulture = FInternationalization::Get().GetCurrentCulture()->GetName();
		ASSERT_EQ(Utf8(EditorCulture), Utf8(Culture));
		ASSERT_EQ(Utf8(FScopedTextLocalization::ShowGreeting()), Utf8(QuorvelLocalizationFixture::GreetingSource));
		OpenMap(UntitledMap);
		ASSERT_TRUE(Play()) << Utf8(Culture);
		UQuorvelSubsystem* Mods = SettledMods();
		ASSERT_EQ(Mods->GetStartupProgress().State, EQuorvelReadiness::Ready) << Utf8(Culture) << ": " << Utf8(Mods->GetLastError());
		EXPECT_EQ(Mods->GetGameInstance(), GEditor->PlayWorld->GetGameInstance()) << "the play world's own Mod subsystem";
		const TArray<FQuorvelInfo> Installed = Mods->GetInstalledMods();
		const FQuorvelInfo* Words = Installed.FindByPredicate([](const FQuorvelInfo& Info) { return Info.Id == FQuorvelWorkspaceFixture::ModId; });
		ASSERT_NE(Words, nullptr) << Utf8(Culture);
		EXPECT_EQ(Words->State, EQuorvelState::Active) << Utf8(Culture) << ": " << Utf8(Words->Error);
		EXPECT_EQ(Utf8(FScopedTextLocalization::ShowGreeting()), Utf8(Translation(Culture))) << Utf8(Culture);
		EXPECT_EQ(Utf8(FInternationalization::Get().GetCurrentCulture()->GetName()), Utf8(EditorCulture)) << "the editor is not translated";

		GEditor->EndPlayMap();
		EXPECT_EQ(GEditor->PlayWorld, nullptr) << Utf8(Culture);
		EXPECT_EQ(LivePlayWorlds(), 0) << Utf8(Culture);
		EXPECT_EQ(Utf8(FScopedTextLocalization::ShowGreeting()), Utf8(QuorvelLocalizationFixture::GreetingSource)) << Utf8(Culture) << ": the source is back";
		EXPECT_EQ(Utf8(FInternationalization::Get().GetCurrentCulture()->GetName()), Utf8(EditorCulture)) << Utf8(Culture);
	}
}
