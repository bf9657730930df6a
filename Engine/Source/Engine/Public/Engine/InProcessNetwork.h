#pragma once

#include "CoreMinimal.h"

class UFunction;
class UNetConnection;
class UNetDriver;
class UObject;

// The game network of this process. No packet is sent and no property is replicated: servers and
// clients are game instances of the same process, and this class joins them, pairs the two ends of
// each connection, ends them together and carries client calls from one to the other.
//
// Settled choices:
// - A pending connection completes on an engine tick by joining the live world that listens on the
//   URL's port (FindListeningDriver; the host is not compared: every world is on this machine).
//   That world's driver runs AcceptConnection with the request URL, so PreLogin and Login see its
//   options. The client then loads the server's map; its server connection keeps the request URL.
// - A refused join (nothing listening on the port, or PreLogin or Login refusing) keeps the client
//   on its current world and raises UEngine::BroadcastNetworkFailure on that world with
//   PendingConnectionFailure, the server's text, and a driver of its own whose (closed) server
//   connection holds the request URL.
// - A client's world ending (any travel away) closes the server's connection of that client; its
//   player logs out. A server closing a connection, or its world ending, closes the client's end and
//   raises ConnectionLost on the client's world; the client stays on its map.
// - Client calls: the generated body of a UFUNCTION(Client) asks SendClientCall first. A call on a
//   server's copy of a remote player's controller, or of an object that player owns (a component
//   or an owned actor), is copied by value and queued on that player's connection; it does not run
//   on the server. The engine tick delivers queued calls in order to the counterpart on the client:
//   its player controller, or that controller's component of the same class and name (made there
//   when missing, as a replicated component would be). Calls to a closed connection are dropped.
//   Anything else (a client's own objects, a listen server's own player, unowned objects) runs
//   where it is called. A script call through ProcessEvent alone is not routed.
class ENGINE_API FInProcessNetwork
{
public:
	// The driver of the live world that listens on Port, or null.
	static UNetDriver* FindListeningDriver(int32 Port);
	// Pairs a client's server connection with the server's connection of that client.
	static void Link(UNetConnection* ClientEnd, UNetConnection* ServerEnd);
	// The other end of a paired connection, or null.
	static UNetConnection* GetPeer(const UNetConnection* Connection);

	// A connection was closed (UNetConnection::Close): its pair ends too.
	static void NotifyClosed(UNetConnection* Connection);
	// The client's world ends: its server connection closes without logging its player out, and
	// the server's end closes.
	static void LeaveServer(UNetConnection* ClientEnd);

	// Queues Function with a copy of Parms when Object is a server's copy owned by a remote player;
	// true when the call was taken (it must then not run here).
	static bool SendClientCall(UObject* Object, UFunction* Function, const void* Parms);
	static int32 GetQueuedCallCount(const UNetConnection* ServerEnd);
	// Delivers every queued client call (the engine tick does this).
	static void DeliverQueuedCalls();
};
