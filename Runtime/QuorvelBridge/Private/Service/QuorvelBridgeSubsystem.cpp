/*
 * Ties a bridge pipe server to the lifetime of a game instance. Initialize starts it when the
 * settings allow, and each parsed request comes back to the game thread, where AnswerOnGameThread
 * looks up the current Contract. Deinitialize lowers the alive flag before it drops the runnable,
 * so that a waiting pipe thread can finish.
 */
#include "QuorvelBridgeSubsystem.h"

#include "QuorvelBridgeClient.h"
#include "QuorvelBridgeProtocol.h"
#include "QuorvelLog.h"
#include "QuorvelSettings.h"
#include "QuorvelSubsystem.h"
#include "Transport/QuorvelBridgePendingReply.h"
#include "Transport/QuorvelBridgeRunnable.h"

#include "Engine/GameInstance.h"
#include "UObject/UObjectGlobals.h"

UQuorvelBridgeSubsystem::UQuorvelBridgeSubsystem() = default;

UQuorvelBridgeSubsystem::~UQuorvelBridgeSubsystem()
{
	// Covers destruction without Deinitialize; after Deinitialize both pointers are already empty
	// and this does nothing.
	if (bAlive.IsValid())
	{
		bAlive->store(false);
	}
	Runnable.Reset();
}

void UQuorvelBridgeSubsystem::Initialize(FSubsystemCollectionBase& Collection)
{
	Super::Initialize(Collection);
	const UQuorvelSettings& Settings = *GetDefault<UQuorvelSettings>();
	// Set before the enable check, so the name is filled in even when no server is started.
	PipeName = Settings.BridgePipeName.IsEmpty() ? FString(TEXT("QuorvelBridge")) : Settings.BridgePipeName;
	if (!Settings.bEnableBridgeService)
	{
		return;
	}
	// The pipe thread never touches this object: it waits on the shared flag, and the game-thread task
	// checks the weak reference before it answers.
	const TSharedRef<std::atomic<bool>> Alive = MakeShared<std::atomic<bool>>(true);
	const FQuorvelBridgeAnswerWait Wait{Alive, QuorvelBridgeProtocol::OwnerGoneText};
	const TWeakObjectPtr<UQuorvelBridgeSubsystem> WeakThis(this);
	TUniquePtr<FQuorvelBridgeRunnable> NewRunnable = MakeUnique<FQuorvelBridgeRunnable>(FQuorvelBridgeClient::MakePipeName(PipeName),
		[Wait, WeakThis](const FString& Request)
		{
			return QuorvelBridgeAnswer::AnswerParsedOnGameThread(Wait, Request, [WeakThis](const FJsonObject& Root)
			{
				const UQuorvelBridgeSubsystem* Self = WeakThis.Get();
				return Self != nullptr
					? Self->AnswerOnGameThread(Root)
					: QuorvelBridgeProtocol::EncodeMessage(
						QuorvelBridgeProtocol::MakeError(QuorvelBridgeProtocol::OwnerGoneText, QuorvelBridgeProtocol::GeneralErrorCode));
			});
		});
	uint32 PipeError = 0;
	if (!NewRunnable->Start(PipeError))
	{
		UE_LOG(LogQuorvel, Error, TEXT("Bridge service not started: pipe %s could not be created (%u)"), *NewRunnable->GetPipePath(), PipeError);
		return;
	}
	// If a server is already held, its flag must fall before the move assignment below destroys
	// it, since its pipe thread may be waiting on this very thread.
	if (bAlive.IsValid())
	{
		bAlive->store(false);
	}
	Runnable = MoveTemp(NewRunnable);
	bAlive = Alive;
	bBridgeRunning = true;
}

void UQuorvelBridgeSubsystem::Deinitialize()
{
	bBridgeRunning = false;
	if (bAlive.IsValid())
	{
		bAlive->store(false);
	}
	Runnable.Reset();
	bAlive.Reset();
	Super::Deinitialize();
}

TArray<uint8> UQuorvelBridgeSubsystem::AnswerOnGameThread(const FJsonObject& Root) const
{
	// Looked up anew for each request, so a changed Contract is seen at once. Without a game
	// instance or mod subsystem the Contract is null, which a supported request naming a method
	// gets back as the no-Contract error.
	const UGameInstance* GameInstance = GetGameInstance();
	const UQuorvelSubsystem* Mods = GameInstance != nullptr ? GameInstance->GetSubsystem<UQuorvelSubsystem>() : nullptr;
	return QuorvelBridgeProtocol::AnswerRequestMessage(Root, Mods != nullptr ? Mods->GetContract() : nullptr);
}
