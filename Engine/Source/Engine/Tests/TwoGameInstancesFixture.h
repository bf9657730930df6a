/*
 * Sets up both ends of a network game in one process, so that a test can look at the server and
 * the client side by side. SetUp adds the maps, the required option and the delegates before
 * either instance browses, so they are in place for the worlds opened there. TearDown removes the
 * delegates before the base fixture is torn down.
 */
#pragma once

#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "EngineTestFixture.h"
#include "GameFramework/WorldSettings.h"
#include "Reflected/EngineTestTypes.h"

// Two game instances of this process: a server listening on the Arena map and a client on its Entry
// map. Joins are refused unless the request carries "?Key=open"; every network failure the engine
// raises is recorded. Subclasses prepare the network in BeforeGames.
class FTwoGameInstancesFixture : public FEngineTestFixture
{
protected:
	struct FFailure
	{
		UWorld* World = nullptr;
		UNetDriver* Driver = nullptr;
		ENetworkFailure::Type Type = ENetworkFailure::NetDriverAlreadyExists;
		FString Text;
		FString ServerUrl;
	};

	// Runs after the base setup but before the maps and game instances exist. A fatal failure in
	// it ends SetUp, leaving Server and Client null.
	virtual void BeforeGames() {}

	void SetUp() override
	{
		FEngineTestFixture::SetUp();
		BeforeGames();
		if (HasFatalFailure())
		{
			return;
		}
		AddMap(TEXT("/Game/Maps/Entry"));
		AddMap(TEXT("/Game/Maps/Arena"));
		ATestGameMode::RequiredOption = TEXT("Key=open");
		InitHandle = FWorldDelegates::OnPostWorldInitialization.AddLambda(
			[](UWorld* World) { World->GetWorldSettings()->DefaultGameMode = ATestGameMode::StaticClass(); });
		FailureHandle = GEngine->OnNetworkFailure().AddLambda([this](UWorld* World, UNetDriver* Driver, ENetworkFailure::Type Type, const FString& Text) {
			FFailure& Failure = Failures.AddDefaulted_GetRef();
			Failure.World = World;
			Failure.Driver = Driver;
			Failure.Type = Type;
			Failure.Text = Text;
			// Taken as text at the moment of failure, so the record does not depend on the
			// connection living on. It is empty when the driver has no server connection.
			Failure.ServerUrl = Driver && Driver->ServerConnection ? Driver->ServerConnection->URL.ToString() : FString();
		});
		Server = CreateGameInstance();
		FString Error;
		ASSERT_EQ(GEngine->Browse(*Server->GetWorldContext(), FURL(nullptr, TEXT("/Game/Maps/Arena?listen"), TRAVEL_Absolute), Error), EBrowseReturnVal::Success);
		Client = CreateGameInstance();
		ASSERT_EQ(GEngine->Browse(*Client->GetWorldContext(), FURL(nullptr, TEXT("/Game/Maps/Entry"), TRAVEL_Absolute), Error), EBrowseReturnVal::Success);
		Entry = Client->GetWorld();
	}

	void TearDown() override
	{
		FWorldDelegates::OnPostWorldInitialization.Remove(InitHandle);
		ATestGameMode::RequiredOption.Empty();
		if (GEngine)
		{
			GEngine->OnNetworkFailure().Remove(FailureHandle);
		}
		FEngineTestFixture::TearDown();
	}

	UNetDriver* ServerDriver() const { return Server->GetWorld()->GetNetDriver(); }

	UGameInstance* Server = nullptr;
	UGameInstance* Client = nullptr;
	// The client's first world; the pointer is not updated when the client travels.
	UWorld* Entry = nullptr;
	TArray<FFailure> Failures;
	FDelegateHandle InitHandle;
	FDelegateHandle FailureHandle;
};
