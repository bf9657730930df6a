/*
 * Runs the offline play support against a real sdk.json: the tests write a descriptor into the
 * workspace's SDK folder, reset the cached policies and compare what the profile queries or a play
 * session answer. The command line and the two classes in the default UGameMapsSettings object are
 * shared by the whole process, so the fixture records them before each test and puts them back
 * after it. The play session test is one long sequence, in which every step builds on the
 * descriptor, map, choice and contract setting left by the steps before.
 */
#include "Workspace/QuorvelSDKOffline.h"
#include "Common/QuorvelEditorTexts.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelSettings.h"

#include "Editor.h"
#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "GameFramework/GameModeBase.h"
#include "GameFramework/WorldSettings.h"
#include "GameMapsSettings.h"
#include "HAL/FileManager.h"
#include "Misc/CommandLine.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"

namespace
{
	using namespace QuorvelSDKOffline;

	constexpr const TCHAR* GameInstancePath = TEXT("/Script/Engine.GameInstance");
	constexpr const TCHAR* GameModePath = TEXT("/Script/Engine.GameModeBase");

	class QuorvelSDKTestProfilesTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			PreviousCommandLine = FCommandLine::Get();
			UGameMapsSettings* Maps = GetMutableDefault<UGameMapsSettings>();
			PreviousGameInstance = Maps->GameInstanceClass;
			PreviousGameMode = Maps->GlobalDefaultGameMode;
			SetSelectedTestProfile(FString());
		}
		void TearDown() override
		{
			// Ends the session first: while one runs, a change of the choice is ignored, and its
			// own restore must not come after the saved classes are put back below.
			EndPIESession();
			SetSelectedTestProfile(FString());
			UGameMapsSettings* Maps = GetMutableDefault<UGameMapsSettings>();
			Maps->GameInstanceClass = PreviousGameInstance;
			Maps->GlobalDefaultGameMode = PreviousGameMode;
			FCommandLine::Set(*PreviousCommandLine);
			FQuorvelProtectionFixture::TearDown();
		}

		// Replaces the SDK's descriptor; the profiles are read again on the next query.
		void WriteDescriptor(const FString& Text) const
		{
			Workspace.WriteText(Workspace.SdkDir() / TEXT("sdk.json"), Text);
			ResetReadOnlyPolicies(false);
		}

		// Sets the map's GameMode even when it is null, which clears one left from before. A
		// failed ASSERT leaves only this helper; the calling test goes on.
		void OpenMap(const FString& PackageName, UClass* MapGameMode = nullptr) const
		{
			FString Error;
			ASSERT_TRUE(GEditor->OpenMap(PackageName, Error)) << Utf8(Error);
			GEditor->GetEditorWorld()->GetWorldSettings()->DefaultGameMode = MapGameMode;
		}

		static TArray<FString> ProfileIds()
		{
			TArray<FString> Ids;
			for (const TSharedPtr<FJsonObject>& Profile : GetTestProfiles())
			{
				// An entry without an id shows up as "?", so a comparison of the ids fails instead
				// of missing it.
				Ids.Add(Profile->HasField(TEXT("id")) ? Profile->GetStringField(TEXT("id")) : FString(TEXT("?")));
			}
			return Ids;
		}

		// Folds result and reason into one text, so that one comparison covers both: "ok" for
		// success, otherwise the refusal's message.
		FString Begin()
		{
			FString Error;
			return BeginPIESession(FQuorvelWorkspaceFixture::PluginName, Error) ? FString(TEXT("ok")) : Error;
		}

		FString PreviousCommandLine;
		FSoftClassPath PreviousGameInstance;
		FSoftClassPath PreviousGameMode;
	};

	// Arena names two classes that load, Broken two that do not. The default is written "arena"
	// while the id is "Arena", so each use of the default also tests that case is ignored.
	const FString TwoProfiles = FString::Printf(TEXT("{\"testProfiles\": [{\"id\": \"Arena\", \"entryMap\": \"/Game/Maps/Arena\", \"gameInstance\": \"%s\", ")
												TEXT("\"gameMode\": \"%s\"}, {\"id\": \"Broken\", \"gameInstance\": \"/Script/Engine.NoSuchClass\", \"gameMode\": \"/Script/Engine.Nope\"}], ")
												TEXT("\"defaultTestProfile\": \"arena\"}"),
		GameInstancePath, GameModePath);
}

TEST_F(QuorvelSDKTestProfilesTest, ProfilesAndTheOfflineRuntimeFollowTheDescriptor)
{
	struct FCase
	{
		const TCHAR* Descriptor;
		bool bRuntime;
		TArray<FString> Ids;
		// What GetSelectedTestProfile returns while no choice is made.
		const TCHAR* Default;
	};
	// A runtime needs at least one profile object and no explicit false: the flag set to true does
	// not make up for an empty list. Entries that are not objects are dropped, so "A", 3, {"id":
	// "C"} and null leave only C. Values of the wrong type and cut-off JSON count as absent.
	const FCase Cases[] = {
		{TEXT("{\"testProfiles\": [{\"id\": \"A\"}, {\"id\": \"B\"}]}"), true, {TEXT("A"), TEXT("B")}, TEXT("")},
		{TEXT("{\"offlineRuntimeSupported\": true, \"testProfiles\": []}"), false, {}, TEXT("")},
		{TEXT("{\"offlineRuntimeSupported\": true}"), false, {}, TEXT("")},
		{TEXT("{\"offlineRuntimeSupported\": false, \"testProfiles\": [{\"id\": \"A\"}], \"defaultTestProfile\": \"A\"}"), false, {TEXT("A")}, TEXT("A")},
		{TEXT("{\"testProfiles\": [\"A\", 3, {\"id\": \"C\"}, null]}"), true, {TEXT("C")}, TEXT("")},
		{TEXT("{\"testProfiles\": {\"id\": \"A\"}, \"defaultTestProfile\": [\"A\"]}"), false, {}, TEXT("")},
		{TEXT("{\"testProfiles\": [{\"id\": \"A\"}],"), false, {}, TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		WriteDescriptor(Case.Descriptor);
		EXPECT_EQ(HasOfflineRuntime(), Case.bRuntime) << Utf8(Case.Descriptor);
		EXPECT_EQ(ProfileIds(), Case.Ids) << Utf8(Case.Descriptor);
		EXPECT_EQ(Utf8(GetSelectedTestProfile()), Utf8(Case.Default)) << Utf8(Case.Descriptor);
	}

	// Read once per SDK: a descriptor written later is seen only after the reset.
	IFileManager::Get().Delete(*(Workspace.SdkDir() / TEXT("sdk.json")));
	ResetReadOnlyPolicies(false);
	EXPECT_FALSE(HasOfflineRuntime());
	// Written directly, because WriteDescriptor would also reset the cache and hide what the next
	// line checks.
	Workspace.WriteText(Workspace.SdkDir() / TEXT("sdk.json"), TwoProfiles);
	EXPECT_FALSE(HasOfflineRuntime()) << "cached until the reset";
	ResetReadOnlyPolicies(false);
	EXPECT_TRUE(HasOfflineRuntime());

	// The author's choice wins over the default; an empty one is no choice.
	EXPECT_EQ(Utf8(GetSelectedTestProfile()), "arena");
	// Choosing a profile does not load its classes; Broken is refused only when a session begins.
	SetSelectedTestProfile(TEXT("Broken"));
	EXPECT_EQ(Utf8(GetSelectedTestProfile()), "Broken");
	SetSelectedTestProfile(TEXT(""));
	EXPECT_EQ(Utf8(GetSelectedTestProfile()), "arena");
}

TEST_F(QuorvelSDKTestProfilesTest, ThePlaySessionAppliesTheSelectedProfileAndRestoresTheSettings)
{
	UGameMapsSettings* Maps = GetMutableDefault<UGameMapsSettings>();
	// Values that no profile names, so a restored setting can be told from an applied one.
	Maps->GameInstanceClass = FSoftClassPath(TEXT("/Script/Before.Instance"));
	Maps->GlobalDefaultGameMode = FSoftClassPath(TEXT("/Script/Before.Mode"));

	// An SDK without a descriptor needs no session; one without test environments refuses play.
	IFileManager::Get().Delete(*(Workspace.SdkDir() / TEXT("sdk.json")));
	ResetReadOnlyPolicies(false);
	EXPECT_EQ(Utf8(Begin()), "ok");
	WriteDescriptor(TEXT("{\"testProfiles\": []}"));
	EXPECT_EQ(Utf8(Begin()), Utf8(QuorvelEditorTexts::Make(QuorvelEditorTexts::SDKNoOfflineRuntime).ToString()));

	WriteDescriptor(TwoProfiles);
	// The Contract lists the object path, while the map is opened and refused by its package path.
	Contract->PublicMapPaths = {TEXT("/Game/Maps/Arena.Arena")};
	OpenMap(TEXT("/Game/Secret/Vault"));
	EXPECT_EQ(Utf8(Begin()), Utf8(FString(MapNotPermitted) + TEXT("/Game/Secret/Vault")));
	// The forbidden map is still open, yet the reason is now the missing contract and no longer
	// the map.
	LoseContract();
	EXPECT_EQ(Utf8(Begin()), Utf8(OfflineWorldMissing));
	GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(FQuorvelWorkspaceFixture::ContractObjectPath);

	OpenMap(TEXT("/Game/Maps/Arena"));
	// An unknown id is accepted as a choice and refused only when the session begins.
	SetSelectedTestProfile(TEXT("Gone"));
	EXPECT_EQ(Utf8(Begin()), Utf8(ProfileMissing));
	// Neither class of Broken loads; the answer names the GameInstance, so that one is reported
	// first.
	SetSelectedTestProfile(TEXT("broken"));
	EXPECT_EQ(Utf8(Begin()), Utf8(GameInstanceCannotLoad));
	EXPECT_EQ(Utf8(Maps->GameInstanceClass.ToString()), "/Script/Before.Instance") << "a refusal changes nothing";

	// Here the GameInstance loads, which lets the preflight get as far as the GameMode.
	WriteDescriptor(FString::Printf(TEXT("{\"testProfiles\": [{\"id\": \"Half\", \"gameInstance\": \"%s\", \"gameMode\": \"/Script/Engine.Nope\"}]}"), GameInstancePath));
	SetSelectedTestProfile(FString());
	SetSelectedTestProfile(TEXT("half"));
	EXPECT_EQ(Utf8(Begin()), Utf8(GameModeCannotLoad));
	// A map that names its own GameMode keeps it, and the global default stays.
	FPackageName::RegisterMountPoint(ModRoot, Workspace.ModDir() / TEXT("Content/"));
	// Yard lies under the Mod's root and not in PublicMapPaths, and the session still starts. The
	// profile is the Half just refused: with a GameMode of the map's own, the one that cannot load
	// no longer matters.
	OpenMap(TEXT("/QV_Hello/Maps/Yard"), AGameModeBase::StaticClass());
	FPackageName::UnRegisterMountPoint(ModRoot, Workspace.ModDir() / TEXT("Content/"));
	ASSERT_EQ(Utf8(Begin()), "ok");
	EXPECT_EQ(Utf8(Maps->GameInstanceClass.ToString()), Utf8(GameInstancePath));
	EXPECT_EQ(Utf8(Maps->GlobalDefaultGameMode.ToString()), "/Script/Before.Mode");
	EndPIESession();
	EXPECT_EQ(Utf8(Maps->GameInstanceClass.ToString()), "/Script/Before.Instance");

	// The selected profile (case ignored) on a public map of the Contract.
	WriteDescriptor(TwoProfiles);
	// Without a choice the default "arena" applies and finds the id "Arena".
	SetSelectedTestProfile(FString());
	OpenMap(TEXT("/Game/Maps/Arena"));
	// The switch alone is not enough; a session must have begun too.
	FCommandLine::Set(TEXT("-QuorvelSDKOffline"));
	EXPECT_FALSE(IsOfflinePlaySession());
	ASSERT_EQ(Utf8(Begin()), "ok");
	EXPECT_EQ(Utf8(Maps->GameInstanceClass.ToString()), Utf8(GameInstancePath));
	EXPECT_EQ(Utf8(Maps->GlobalDefaultGameMode.ToString()), Utf8(GameModePath));
	EXPECT_TRUE(IsOfflinePlaySession());
	// This second call must not record the applied classes as the previous ones, or the restore
	// checked below would bring back the profile's.
	EXPECT_EQ(Utf8(Begin()), "ok") << "a further preflight of the running session passes at once";

	// While it runs the choice cannot change, and only with the offline switch outside a commandlet is it an offline session.
	SetSelectedTestProfile(TEXT("Broken"));
	EXPECT_EQ(Utf8(GetSelectedTestProfile()), "arena");
	FCommandLine::Set(TEXT(""));
	EXPECT_FALSE(IsOfflinePlaySession());
	FCommandLine::Set(TEXT("-QuorvelSDKOffline"));
	// A global of the process, set back right after the check. EXPECT does not leave the test on
	// failure, so the reset is reached either way.
	PRIVATE_GIsRunningCommandlet = true;
	EXPECT_FALSE(IsOfflinePlaySession());
	PRIVATE_GIsRunningCommandlet = false;

	EndPIESession();
	EXPECT_FALSE(IsOfflinePlaySession());
	EXPECT_EQ(Utf8(Maps->GameInstanceClass.ToString()), "/Script/Before.Instance");
	EXPECT_EQ(Utf8(Maps->GlobalDefaultGameMode.ToString()), "/Script/Before.Mode");
	EndPIESession();
	EXPECT_EQ(Utf8(Maps->GlobalDefaultGameMode.ToString()), "/Script/Before.Mode") << "ending twice restores nothing more";
}
