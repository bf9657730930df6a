#pragma once

#include "CoreMinimal.h"
#include "HAL/Runnable.h"
#include "QuorvelSessionSubsystem.h"
#include "Sessions/QuorvelSessionRecords.h"

#include <atomic>

class FEvent;
class FJsonObject;
class FRunnableThread;
class FSocket;
struct FQuorvelSessionSource;

// The transfer server: an accept thread on the sync port and up to four connection threads that
// answer "catalogue" and "chunk" from an immutable staged copy of the offered packages. Its
// catalogue never changes; a new offer is a new server. Destroying it stops and joins every
// thread before it returns.
class FQuorvelSessionTransferServer : public FRunnable
{
public:
	// Points where a test can hold a server thread: a connection thread whose requests have ended,
	// before it gives back its slot, and the accept thread when it has accepted a connection while
	// all four slots are taken, before it waits for one to come back.
	enum class EStepForTests
	{
		ConnectionServed,
		WaitingForSlot,
	};
	// Called on the server's threads at each step; empty removes it.
	static void SetStepHookForTests(TFunction<void(EStepForTests)> Hook);

	FQuorvelSessionTransferServer(const FQuorvelSessionCatalogue& InCatalogue, int32 InUploadRateKiB);
	uint32 Run() override;
	void Stop() override;
	~FQuorvelSessionTransferServer() override;

	const FQuorvelSessionCatalogue& GetCatalogue() const { return Catalogue; }
	int32 GetActiveConnections() const { return ActiveConnections.load(); }

private:
	friend struct FQuorvelSessionServerStarter;
	class FConnection;

	// Accepts what is pending and starts its connection thread, or closes it when four are still
	// busy after one readiness wait.
	void AcceptPending();
	// At the limit: whether a slot comes back within one readiness wait. A connection whose peer
	// has ended in order gives its slot back as soon as its thread runs, so a client that reconnects
	// at once is not taken for a fifth while that thread is still on its way.
	bool WaitForFreeSlot();
	// Called by a connection thread: lowers the count and wakes the accept thread's wait.
	void GiveBackSlot();
	void ReapFinishedConnections(bool bWaitForAll);

	FQuorvelSessionCatalogue Catalogue;
	std::atomic<bool> bStopping{false};
	std::atomic<int32> ActiveConnections{0};
	// Triggered each time a connection thread gives back its slot.
	FEvent* SlotFreed = nullptr;
	FSocket* ListenSocket = nullptr;
	FRunnableThread* Thread = nullptr;
	int32 UploadRateKiB = 0;
	// Connection threads, touched by the accept thread and, after it has ended, the destructor.
	TArray<FConnection*> Connections;
};


using FQuorvelSessionServerPtr = TUniquePtr<FQuorvelSessionTransferServer, FQuorvelSessionServerDeleter>;

namespace QuorvelSessionTransport
{
	// Thread names, which tests use to force creation failures.
	inline constexpr const TCHAR* AcceptThreadName = TEXT("QuorvelSessionServer");
	inline constexpr const TCHAR* ConnectionThreadName = TEXT("QuorvelSessionConnection");

	// Checks the offer, listens on Port (any address, no address reuse) and starts the accept thread.
	FQuorvelSessionServerPtr StartServer(const FQuorvelSessionCatalogue& Catalogue, int32 Port, int32 UploadRateKiB, FString& OutError);
	// Answers one connection's requests in order until the peer ends, a request breaks the rules
	// (closed without reply), an error reply was sent, or StopFlag is set. Leaves Socket open.
	void ServeRequests(FSocket& Socket, const FQuorvelSessionCatalogue& Catalogue, int32 UploadRateKiB, const std::atomic<bool>& StopFlag);
	// ServeRequests, then CloseGracefully: the whole service of one connection.
	void ServeConnection(FSocket* Socket, const FQuorvelSessionCatalogue& Catalogue, int32 UploadRateKiB, const std::atomic<bool>& StopFlag);
	// Stages every source under ContentFolder by its digest and writes the catalogue document
	// (Document holds its first six members) into Job.Catalogue; failures go to Job.Error. Sets
	// Job.bFinished last.
	void BuildCatalogue(FQuorvelSessionJob& Job, const TArray<FQuorvelSessionSource>& Sources, const TSharedRef<FJsonObject>& Document, const FString& ContentFolder);
}
