#pragma once

#include "CoreMinimal.h"

struct FURL;
struct FWorldContext;
class UNetConnection;

// The game network between processes: joins, their verdicts and the ends of connections over TCP.
// Nothing is replicated and no client call crosses it; a connection carries the join and then only
// its own end.
//
// Settled choices:
// - Off by default, so that game instances of one process join through FInProcessNetwork. A
//   program's engine loop switches it on; from then on every join goes over TCP, also between
//   game instances of one process.
// - A world whose driver is a server listens on its URL's port (bound to every address, address
//   reuse on) from the next engine tick until the world ends.
// - Messages are frames of a 4-byte big-endian length (1 to 65536) and UTF-8 text. A client sends
//   one frame: its request URL as text. The server runs AcceptConnection with it (so PreLogin and
//   Login see its options and the peer's "address:port" is the player's address and id) and
//   answers "Welcome" + LF + its map, or "Refused" + LF + the refusal text; a refused client's
//   socket is closed after the answer.
// - The join completes on the engine tick that reads the verdict. A server that is not reached or
//   does not answer within 30 s of the engine clock is a refusal with the text "No game server
//   answers at <host:port>".
// - Ends: a connection closed on either side (UNetConnection::Close, or the client's world ending)
//   closes its socket, and the other side notices on its next tick: the server closes its
//   connection of that client (the player logs out); the client marks its server connection closed
//   and raises ConnectionLost on its world, and stays on its map.
class ENGINE_API FSocketGameNetwork
{
public:
	static void SetEnabled(bool bEnabled);
	static bool IsEnabled();
	// Whether a socket of this network is open (a listening world, a join or a connection).
	static bool HasOpenSockets();

	enum class EJoinState : uint8
	{
		Pending,
		Welcome,
		Refused
	};
	// Starts or continues the join of a world context. On Welcome OutServerMap is the server's map
	// and AttachServerConnection must follow; on Refused OutError holds the reason.
	static EJoinState PollJoin(const FWorldContext& Context, const FURL& RequestURL, FString& OutServerMap, FString& OutError);
	// Makes the welcomed join's socket the client's server connection.
	static void AttachServerConnection(const FWorldContext& Context, UNetConnection* ClientEnd);
	// Drops a join that will not complete (its context travelled elsewhere).
	static void CancelJoin(const FWorldContext& Context);

	// Listens for listening worlds, answers joins and follows the ends of connections. The engine
	// tick runs it before travel.
	static void Tick();
	// Closes every socket.
	static void Shutdown();
};
