/*
 * Connects clients and servers that live in the same process, without sockets. A table pairs each
 * server connection with its client connection and holds the calls waiting for that client.
 * SendClientCall copies a call's arguments into the queue, and DeliverQueuedCalls later runs it on
 * the matching object of the client's player controller. Closing one end closes the other through
 * NotifyClosed. The table holds its connections weakly and is pruned before it is changed or
 * delivered from.
 */
#include "Engine/InProcessNetwork.h"

#include "Components/ActorComponent.h"
#include "Engine/Engine.h"
#include "Engine/NetConnection.h"
#include "Engine/NetDriver.h"
#include "Engine/World.h"
#include "GameFramework/PlayerController.h"
#include "UObject/Class.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogNetInProcess, Log, All);

namespace
{
	constexpr const TCHAR* ConnectionLostText = TEXT("Your connection to the host has been lost.");

	// One queued client call: the target's place on the player's controller and a parameter block
	// that owns copies of the arguments.
	struct FQueuedCall
	{
		// Keeps no pointer to the target: its class, name and kind are enough to find the matching
		// object on the client.
		FQueuedCall(UObject* Target, UFunction* InFunction, const void* Parms)
			: Function(InFunction), TargetClass(Target->GetClass()), TargetName(Target->GetFName()), bComponent(Target->IsA<UActorComponent>())
		{
			// At least one byte, so that a function without parameters still gets a block.
			const int32 Size = FMath::Max<int32>(Function->ParmsSize, 1);
			Block = static_cast<uint8*>(FMemory::Malloc(Size, 16));
			FMemory::Memzero(Block, Size);
			for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
			{
				// The value must be constructed before it is copied into, since copying assigns to
				// it; a string or array parameter needs a live object there.
				It->InitializeValue_InContainer(Block);
				It->CopyCompleteValue_InContainer(Block, Parms);
			}
		}

		~FQueuedCall()
		{
			for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
			{
				// Frees what the copied values own, such as string and array memory, which freeing
				// the block alone would leak.
				It->DestroyValue_InContainer(Block);
			}
			FMemory::Free(Block);
		}

		// A copied call would share Block and free it twice.
		FQueuedCall(const FQueuedCall&) = delete;
		FQueuedCall& operator=(const FQueuedCall&) = delete;

		UFunction* Function;
		UClass* TargetClass;
		FName TargetName;
		bool bComponent;
		uint8* Block = nullptr;
	};

	// A server's connection of one client: its pair on the client, if any, and the calls on their
	// way to it.
	struct FServerEnd
	{
		TWeakObjectPtr<UNetConnection> Server;
		TWeakObjectPtr<UNetConnection> Client;
		TArray<TSharedPtr<FQueuedCall>> Calls;
	};

	TArray<FServerEnd>& Ends()
	{
		static TArray<FServerEnd> Items;
		return Items;
	}

	// Forgets ends whose server connection is gone or closed.
	void Prune()
	{
		Ends().RemoveAll([](const FServerEnd& End) {
			const UNetConnection* Server = End.Server.Get();
			return Server == nullptr || Server->State == USOCK_Closed;
		});
	}

	FServerEnd* FindEnd(const UNetConnection* Connection)
	{
		// Needed for more than speed: an end whose client is unset yields null, so a null
		// connection would match it.
		if (Connection == nullptr)
		{
			return nullptr;
		}
		for (FServerEnd& End : Ends())
		{
			if (End.Server.Get() == Connection || End.Client.Get() == Connection)
			{
				// Points into the table's array, so it holds only until an end is added or pruned.
				return &End;
			}
		}
		return nullptr;
	}

	bool IsServerEnd(const UNetConnection* Connection)
	{
		const UNetDriver* Driver = Connection->GetDriver();
		return Driver != nullptr && Driver->IsServer();
	}

	// Marks a client's server connection closed and records it with its driver.
	void CloseClientEnd(UNetConnection* Connection)
	{
		Connection->State = USOCK_Closed;
		if (UNetDriver* Driver = Connection->GetDriver())
		{
			Driver->ClosedConnections.Add(Connection);
		}
	}

	// The player controller that owns Object on a server, walking up components and owners.
	APlayerController* OwningController(UObject* Object)
	{
		AActor* Actor = Cast<AActor>(Object);
		if (UActorComponent* Component = Cast<UActorComponent>(Object))
		{
			Actor = Component->GetOwner();
		}
		for (; Actor != nullptr; Actor = Actor->GetOwner())
		{
			if (APlayerController* Controller = Cast<APlayerController>(Actor))
			{
				return Controller;
			}
		}
		return nullptr;
	}

	UObject* FindCounterpart(APlayerController& Controller, const FQueuedCall& Call)
	{
		if (!Call.bComponent)
		{
			// The controller is matched by class alone, since its name may differ between server
			// and client. Another actor that it owns has no match and gives null.
			return Controller.IsA(Call.TargetClass) ? &Controller : nullptr;
		}
		TArray<UActorComponent*> Components;
		Controller.GetComponents(Components);
		for (UActorComponent* Component : Components)
		{
			if (Component->GetClass() == Call.TargetClass && Component->GetFName() == Call.TargetName)
			{
				return Component;
			}
		}
		// Made with the server's class and name, so that a component added on the server at run
		// time has a counterpart and the next call can find it.
		UActorComponent* Made = NewObject<UActorComponent>(&Controller, Call.TargetClass, Call.TargetName);
		Controller.AddInstanceComponent(Made);
		Made->RegisterComponent();
		return Made;
	}
}

UNetDriver* FInProcessNetwork::FindListeningDriver(int32 Port)
{
	for (UWorld* World : UWorld::GetLiveWorlds())
	{
		UNetDriver* Driver = World->GetNetDriver();
		if (Driver != nullptr && Driver->IsServer() && World->URL.Port == Port && World->WorldType != EWorldType::Inactive)
		{
			return Driver;
		}
	}
	return nullptr;
}

void FInProcessNetwork::Link(UNetConnection* ClientEnd, UNetConnection* ServerEnd)
{
	checkf(ClientEnd && ServerEnd && !IsServerEnd(ClientEnd) && IsServerEnd(ServerEnd), TEXT("Link may only be called with a client's and a server's connection"));
	// Comes before FindEnd, because pruning can move the entries that its result points to.
	Prune();
	// An end may exist already if calls were queued before the client was linked. They are kept
	// for it, unless a delivery in between has dropped them.
	FServerEnd* End = FindEnd(ServerEnd);
	if (End == nullptr)
	{
		End = &Ends().AddDefaulted_GetRef();
		End->Server = ServerEnd;
	}
	End->Client = ClientEnd;
}

UNetConnection* FInProcessNetwork::GetPeer(const UNetConnection* Connection)
{
	const FServerEnd* End = FindEnd(Connection);
	if (End == nullptr)
	{
		return nullptr;
	}
	return End->Server.Get() == Connection ? End->Client.Get() : End->Server.Get();
}

void FInProcessNetwork::NotifyClosed(UNetConnection* Connection)
{
	// Looked up before pruning: if Connection is a closed server end, Prune removes its entry and
	// the way to the client is lost.
	UNetConnection* Other = GetPeer(Connection);
	Prune();
	if (FServerEnd* End = FindEnd(Connection))
	{
		End->Calls.Empty();
		// With the pair broken, a further notice for either end finds no peer, which keeps the two
		// sides from closing each other in turn.
		End->Client.Reset();
	}
	if (Other == nullptr || Other->State == USOCK_Closed)
	{
		return;
	}
	if (IsServerEnd(Other))
	{
		Other->Close();
		return;
	}
	// The server has gone, so the client end is closed and the loss is reported to the game as a
	// network failure.
	CloseClientEnd(Other);
	UNetDriver* Driver = Other->GetDriver();
	if (GEngine)
	{
		GEngine->BroadcastNetworkFailure(Driver ? Driver->GetWorld() : nullptr, Driver, ENetworkFailure::ConnectionLost, ConnectionLostText);
	}
}

void FInProcessNetwork::LeaveServer(UNetConnection* ClientEnd)
{
	if (ClientEnd == nullptr || ClientEnd->State == USOCK_Closed)
	{
		return;
	}
	// Marked closed before the server is told, so a notice coming back to this end finds it closed
	// already.
	CloseClientEnd(ClientEnd);
	NotifyClosed(ClientEnd);
}

bool FInProcessNetwork::SendClientCall(UObject* Object, UFunction* Function, const void* Parms)
{
	checkf(Object && Function, TEXT("SendClientCall may only be called with an object and a function"));
	const APlayerController* Controller = OwningController(Object);
	UNetConnection* Connection = Controller != nullptr ? Controller->GetNetConnection() : nullptr;
	if (Connection == nullptr || !IsServerEnd(Connection))
	{
		// False means that no server connection leads to the object's player, so nothing was
		// queued and the caller still has the call on its hands.
		return false;
	}
	if (Connection->State == USOCK_Closed)
	{
		// The player is leaving: the call is dropped, yet reported as handled.
		return true;
	}
	Prune();
	FServerEnd* End = FindEnd(Connection);
	if (End == nullptr)
	{
		End = &Ends().AddDefaulted_GetRef();
		End->Server = Connection;
	}
	// The arguments are copied now, so the caller's parameter block need not outlive this
	// function.
	End->Calls.Add(MakeShared<FQueuedCall>(Object, Function, Parms));
	return true;
}

int32 FInProcessNetwork::GetQueuedCallCount(const UNetConnection* ServerEnd)
{
	const FServerEnd* End = FindEnd(ServerEnd);
	return End != nullptr ? End->Calls.Num() : 0;
}

void FInProcessNetwork::DeliverQueuedCalls()
{
	Prune();
	// Delivery runs game code, which may close connections or queue more calls: each end is
	// looked up again, and calls queued meanwhile wait for the next delivery.
	TArray<TWeakObjectPtr<UNetConnection>> Servers;
	for (const FServerEnd& End : Ends())
	{
		if (End.Calls.Num() > 0)
		{
			Servers.Add(End.Server);
		}
	}
	for (const TWeakObjectPtr<UNetConnection>& Server : Servers)
	{
		FServerEnd* End = FindEnd(Server.Get());
		if (End == nullptr)
		{
			continue;
		}
		// Moved out of the table, so calls queued during delivery collect in an empty list.
		const TArray<TSharedPtr<FQueuedCall>> Calls = MoveTemp(End->Calls);
		End->Calls.Reset();
		// Copied because End may no longer be valid once the first call has run and changed the
		// table.
		const TWeakObjectPtr<UNetConnection> Client = End->Client;
		for (const TSharedPtr<FQueuedCall>& Call : Calls)
		{
			// Resolved again for each call, since the one before may have closed the client or
			// destroyed its controller.
			UNetConnection* ClientEnd = Client.Get();
			APlayerController* Controller = ClientEnd != nullptr && ClientEnd->State != USOCK_Closed ? ClientEnd->PlayerController : nullptr;
			// Dropped calls are not queued again. This also covers an end that has no client
			// linked yet.
			if (!IsValid(Controller) || Controller->IsActorBeingDestroyed())
			{
				UE_LOG(LogNetInProcess, Verbose, TEXT("Client call %s dropped: the client has no player"), *Call->Function->GetName());
				continue;
			}
			UObject* Target = FindCounterpart(*Controller, *Call);
			if (Target == nullptr)
			{
				UE_LOG(LogNetInProcess, Warning, TEXT("Client call %s dropped: no %s on the client"), *Call->Function->GetName(), *Call->TargetClass->GetName());
				continue;
			}
			Target->ProcessEvent(Call->Function, Call->Block);
		}
	}
}
