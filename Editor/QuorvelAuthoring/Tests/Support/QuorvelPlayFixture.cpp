/*
 * Prepares the game settings for play sessions inside the test process, starts and ends those
 * sessions, and restores the settings afterwards. SetUp saves the values TearDown writes back.
 */
#include "QuorvelPlayFixture.h"

#include "Workspace/QuorvelSDKOffline.h"

#include "Editor.h"
#include "GameMapsSettings.h"
#include "Misc/FileHelper.h"

void FQuorvelPlayFixture::SetUp()
{
	FQuorvelProtectionFixture::SetUp();
	UseLauncherLine();
	UGameMapsSettings* Maps = GetMutableDefault<UGameMapsSettings>();
	// Both settings are saved before the change below, although only the game instance is replaced
	// here, so a test may change the game mode as well.
	PreviousGameInstance = Maps->GameInstanceClass;
	PreviousGameMode = Maps->GlobalDefaultGameMode;
	Maps->GameInstanceClass = FSoftClassPath(TEXT("/Script/Engine.GameInstance"));
	QuorvelSDKOffline::SetSelectedTestProfile(FString());
}

void FQuorvelPlayFixture::TearDown()
{
	QuorvelSDKOffline::SetSelectedTestProfile(FString());
	UGameMapsSettings* Maps = GetMutableDefault<UGameMapsSettings>();
	Maps->GameInstanceClass = PreviousGameInstance;
	Maps->GlobalDefaultGameMode = PreviousGameMode;
	FQuorvelProtectionFixture::TearDown();
}

// The profile is spliced in as text: trailing white space goes first, so that LeftChop(1) removes
// the closing brace, and the added text closes the object again. It starts with a comma, so the
// descriptor needs at least one member already.
void FQuorvelPlayFixture::WriteArenaTestProfile() const
{
	FString Descriptor;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Descriptor, *(Workspace.SdkDir() / TEXT("sdk.json"))));
	Descriptor.TrimEndInline();
	Workspace.WriteText(Workspace.SdkDir() / TEXT("sdk.json"),
		Descriptor.LeftChop(1) + TEXT(", \"testProfiles\": [{\"id\": \"Arena\", \"gameInstance\": \"/Script/QuorvelRuntime.QuorvelGameInstance\", ")
		TEXT("\"gameMode\": \"/Script/Engine.GameModeBase\"}], \"defaultTestProfile\": \"arena\"}"));
}

void FQuorvelPlayFixture::OpenMap(const FString& PackageName)
{
	FString Error;
	ASSERT_TRUE(GEditor->OpenMap(PackageName, Error)) << Utf8(Error);
}

bool FQuorvelPlayFixture::Play()
{
	if (!GEditor->RequestPlaySession(FRequestPlaySessionParams()))
	{
		return false;
	}
	// Requesting only queues the session. Starting the queue here avoids waiting for an editor
	// tick, and PlayWorld then tells whether the start succeeded.
	GEditor->StartQueuedPlaySessionRequest();
	return GEditor->PlayWorld != nullptr;
}

void FQuorvelPlayFixture::EndPlay()
{
	if (GEditor->PlayWorld != nullptr)
	{
		GEditor->EndPlayMap();
	}
}

FString FQuorvelPlayFixture::GameSettings()
{
	const UGameMapsSettings* Maps = GetDefault<UGameMapsSettings>();
	return Maps->GameInstanceClass.ToString() + TEXT(" ") + Maps->GlobalDefaultGameMode.ToString();
}
