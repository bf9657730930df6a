/*
 * Runs the download side of a session against a real server or a scripted one on the local host,
 * and checks the files, the progress and the error that result. FDownload holds the offered
 * archives and their catalogue, makes handlers that answer truthfully, and runs DownloadSet into a
 * cache folder inside the offer's temporary folder. A download reads the catalogue, fetches the
 * chunks into partial files, and asks for the catalogue once more at the end. The tests interfere
 * at one of these steps. Some also install a process-wide thread hook or disk override, which has
 * to be cleared again before other code depends on it.
 */
#include "Sessions/QuorvelSessionClient.h"

#include "Sessions/QuorvelSessionChunkWriter.h"
#include "Sessions/QuorvelSessionMessages.h"
#include "Sessions/QuorvelSessionTransport.h"
#include "QuorvelSessionTestOffer.h"
#include "QuorvelSessionTestSockets.h"
#include "QuorvelFiles.h"
#include "QuorvelTestSupport.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformTime.h"
#include "HAL/RunnableThread.h"
#include "Sockets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace Messages = QuorvelSessionMessages;
namespace Transport = QuorvelSessionTransport;
using namespace QuorvelSessionTestSockets;

namespace
{
	constexpr int64 MiB = 1048576;
	// This is 64 GiB, far above the 2.5 MiB on offer, so the size limit plays no part unless a
	// test passes its own.
	constexpr int64 Unlimited = 65536 * MiB;

	// A 2.5 MiB archive and a small one, offered by a server that a test scripts.
	struct FDownload
	{
		FQuorvelSessionTestOffer Offer;
		FQuorvelSessionCatalogue Catalogue;
		std::map<FString, std::vector<uint8>> Files;

		FDownload()
		{
			// The size gives two full chunks and a half one, requested at offsets 0, 1 MiB and 2
			// MiB. The second archive fits in a single chunk.
			Offer.Add(TEXT("base"), Pattern(size_t(2 * MiB + MiB / 2), 1));
			Offer.Add(TEXT("addon"), Pattern(10, 2));
			Catalogue = Offer.Build()->Catalogue;
			for (int32 Index = 0; Index < Catalogue.Entries.Num(); ++Index)
			{
				// Relies on the offer keeping its packages in the same order as the catalogue's
				// entries.
				Files[Catalogue.Entries[Index].Sha256] = Offer.Packages[Index];
			}
		}

		FString Cache() const { return Offer.Temp / TEXT("Saved/Quorvel/SessionContent"); }
		// Files are named by the archive's digest, so the name follows from the catalogue alone.
		// The suffix ".part" gives the partial file of the same archive.
		FString CachePath(int32 Index, const TCHAR* Suffix = TEXT("")) const { return Cache() / (Catalogue.Entries[Index].Sha256 + TEXT(".umod") + Suffix); }

		// Serves Text as the catalogue and the real bytes of every chunk.
		FScriptedServer::FHandler Honest(FString Text = FString()) const
		{
			// An empty text stands for the offer's own catalogue.
			if (Text.IsEmpty())
			{
				Text = Catalogue.Text;
			}
			// The text and the archives are captured by value, so the handler does not refer back
			// to the FDownload that made it.
			return [Text, Files = Files](int32, const FJsonObject& Request, FSocket& Peer) {
				if (Request.GetStringField(TEXT("command")) == TEXT("catalogue"))
				{
					// The set id is computed from the text being served. An altered catalogue
					// therefore still matches its id, and a refusal has to come from its contents.
					return ReplyCatalogue(Peer, Text, QuorvelFiles::Sha256Text(Text));
				}
				const auto File = Files.find(Request.GetStringField(TEXT("sha256")));
				return File != Files.end() && ReplyChunk(Peer, File->second, Request);
			};
		}

		// Returns the job whether or not the download worked, so that callers can inspect it. A
		// failed download must leave an error text, which is checked here for every caller.
		TSharedRef<FQuorvelSessionJob> Run(int32 Port, int64 MaxBytes = Unlimited) const
		{
			TSharedRef<FQuorvelSessionJob> Job = MakeShared<FQuorvelSessionJob>();
			Job->Host = TEXT("127.0.0.1");
			Job->SyncPort = Port;
			if (!Transport::DownloadSet(Job->Host, Port, Cache(), MaxBytes, 0, *Job))
			{
				EXPECT_FALSE(Job->Error.IsEmpty());
			}
			return Job;
		}

		TArray<EQuorvelSessionFileState> States(FQuorvelSessionJob& Job) const
		{
			TArray<FQuorvelSessionFileProgress> Progress;
			Job.SnapshotFiles(Progress);
			TArray<EQuorvelSessionFileState> Result;
			for (const FQuorvelSessionFileProgress& File : Progress)
			{
				Result.Add(File.State);
			}
			return Result;
		}
	};

	// Collects the offsets in the order in which the requests arrived. Catalogue requests have no
	// offset and are skipped.
	std::vector<int64> ChunkOffsets(const FScriptedServer& Server)
	{
		std::vector<int64> Offsets;
		for (const std::string& Request : Server.Requests())
		{
			const size_t At = Request.find("\"offset\": ");
			if (At != std::string::npos)
			{
				// The searched text is 10 characters long including the space after the colon, so
				// the number starts at At + 10, and stoll stops at the first character that is not
				// a digit. A change in the spacing of requests would leave the list empty.
				Offsets.push_back(std::stoll(Request.substr(At + 10)));
			}
		}
		return Offsets;
	}

	// Count must not be larger than the number of bytes.
	std::vector<uint8> Prefix(const std::vector<uint8>& Bytes, int64 Count)
	{
		return std::vector<uint8>(Bytes.begin(), Bytes.begin() + Count);
	}
}

TEST(QuorvelSessionDownload, DownloadsFromTheServerAndReusesCompleteFiles)
{
	FDownload Download;
	int32 Port = 0;
	FQuorvelSessionServerPtr Server = StartOnFreePort(Download.Catalogue, Port);
	ASSERT_TRUE(Server.IsValid());

	// Each archive's chunks are checked, written and digested on three threads of its own, so the
	// receiving thread only receives.
	const TSharedRef<int32> WriterThreads = MakeShared<int32>(0);
	FRunnableThread::SetCreateFailureHook([WriterThreads](const FString& Name) {
		*WriterThreads += Name == FQuorvelSessionChunkWriter::ThreadName ? 1 : 0;
		// Returning false lets each thread start; the hook is used only to count them.
		return false;
	});
	const TSharedRef<FQuorvelSessionJob> First = Download.Run(Port);
	FRunnableThread::SetCreateFailureHook(nullptr);
	// Two archives with three writer threads each make 6.
	EXPECT_EQ(*WriterThreads, 6);
	ASSERT_TRUE(First->Error.IsEmpty()) << ToDisplay(First->Error);
	EXPECT_EQ(First->LocalPackages, TArray<FString>({Download.CachePath(0), Download.CachePath(1)}));
	EXPECT_EQ(ReadBytes(Download.CachePath(0)), Download.Offer.Packages[0]);
	// 2621440 bytes for the first archive and 10 for the second make 2621450.
	EXPECT_EQ(First->TotalBytes.load(), 2 * MiB + MiB / 2 + 10);
	EXPECT_EQ(First->DownloadedBytes.load(), First->TotalBytes.load());
	EXPECT_EQ(Download.States(*First), TArray<EQuorvelSessionFileState>({EQuorvelSessionFileState::Downloaded, EQuorvelSessionFileState::Downloaded}));

	const TSharedRef<FQuorvelSessionJob> Second = Download.Run(Port);
	ASSERT_TRUE(Second->Error.IsEmpty()) << ToDisplay(Second->Error);
	EXPECT_EQ(Download.States(*Second), TArray<EQuorvelSessionFileState>({EQuorvelSessionFileState::Cached, EQuorvelSessionFileState::Cached}));
	// Files taken from the cache count towards the progress as well, so it reaches the total
	// although no archive was fetched again.
	EXPECT_EQ(Second->DownloadedBytes.load(), Second->TotalBytes.load());
	// One file per archive remains, which also shows that the partial files are gone.
	EXPECT_EQ(ListFolder(Download.Cache()).size(), 2u);

	// The final recheck asks the address the download was given, not the job's own fields.
	FQuorvelSessionJob Bare;
	EXPECT_TRUE(Transport::DownloadSet(TEXT("127.0.0.1"), Port, Download.Cache(), Unlimited, 0, Bare)) << ToDisplay(Bare.Error);
	EXPECT_TRUE(Bare.Error.IsEmpty());
}

TEST(QuorvelSessionDownload, ResumesAPartialFileAndRestartsOneThatIsTooLong)
{
	FDownload Download;
	std::filesystem::create_directories(ToUtf8(Download.Cache()));
	// The first chunk of the first archive is already on disk, as after an interrupted run.
	WriteBytes(Download.CachePath(0, TEXT(".part")), Prefix(Download.Offer.Packages[0], MiB));
	{
		FScriptedServer Server(Download.Honest());
		const TSharedRef<FQuorvelSessionJob> Job = Download.Run(Server.Port());
		ASSERT_TRUE(Job->Error.IsEmpty()) << ToDisplay(Job->Error);
		// The first archive goes on at 1 MiB and then 2 MiB, and the final 0 is the only chunk of
		// the second archive.
		EXPECT_EQ(ChunkOffsets(Server), std::vector<int64>({MiB, 2 * MiB, 0}));
		EXPECT_EQ(Job->DownloadedBytes.load(), Job->TotalBytes.load());
		EXPECT_EQ(ReadBytes(Download.CachePath(0)), Download.Offer.Packages[0]);
		EXPECT_FALSE(std::filesystem::exists(ToUtf8(Download.CachePath(0, TEXT(".part")))));
	}
	std::filesystem::remove(ToUtf8(Download.CachePath(1)));
	// 11 bytes are more than the 10 in the catalogue, so this file cannot be the start of the
	// archive and nothing of it may be kept.
	WriteBytes(Download.CachePath(1, TEXT(".part")), Pattern(11, 7));
	{
		FScriptedServer Server(Download.Honest());
		const TSharedRef<FQuorvelSessionJob> Job = Download.Run(Server.Port());
		ASSERT_TRUE(Job->Error.IsEmpty()) << ToDisplay(Job->Error);
		// A single request is expected: the small archive starts again at 0, and the first archive
		// is complete from the run above.
		EXPECT_EQ(ChunkOffsets(Server), std::vector<int64>({0}));
		EXPECT_EQ(ReadBytes(Download.CachePath(1)), Download.Offer.Packages[1]);
	}
}

TEST(QuorvelSessionDownload, LimitsAndSpaceAreCheckedBeforeAnyByte)
{
	FDownload Download;
	{
		FScriptedServer Server(Download.Honest());
		// With a limit of 1 byte the set is refused from the sizes in the catalogue, before the
		// cache folder is created.
		EXPECT_EQ(Download.Run(Server.Port(), 1)->Error, Messages::TooLarge);
		EXPECT_FALSE(std::filesystem::exists(ToUtf8(Download.Cache())));
	}
	{
		FScriptedServer Server(Download.Honest());
		// 66 MiB are free and the set needs about 2.5 MiB, so the refusal shows that room is
		// required beyond the archives themselves.
		FPlatformMisc::SetDiskTotalAndFreeSpaceOverride(100 * MiB, 64 * MiB + 2 * MiB);
		const TSharedRef<FQuorvelSessionJob> Job = Download.Run(Server.Port());
		// Cleared straight after the run, since the override would otherwise reach later
		// downloads.
		FPlatformMisc::ClearDiskTotalAndFreeSpaceOverride();
		EXPECT_EQ(Job->Error, Messages::InsufficientSpace);
		EXPECT_TRUE(ChunkOffsets(Server).empty());
		EXPECT_TRUE(ListFolder(Download.Cache()).empty());
	}
	{
		FScriptedServer Server(Download.Honest());
		TSharedRef<FQuorvelSessionJob> Job = MakeShared<FQuorvelSessionJob>();
		// Cancelled before the start: the download must return without sending even the catalogue
		// request.
		Job->bCancelled = true;
		EXPECT_FALSE(Transport::DownloadSet(TEXT("127.0.0.1"), Server.Port(), Download.Cache(), Unlimited, 0, *Job));
		EXPECT_TRUE(Server.Requests().empty());
	}
}

// Each handler departs from the truth in one way. A case states the error that must end the job
// and how much of the first archive may remain on disk, and the whole table is run once for each
// threading mode.
TEST(QuorvelSessionDownload, RefusesWhatAHostileServerSends)
{
	FDownload Download;
	const FString Good = Download.Catalogue.Text;
	// Matches the second archive only, because the first one's size is written as 2621440.
	const FString Size = FString::Printf(TEXT("\"size\": %d"), 10);
	struct FCase
	{
		const char* Name;
		FScriptedServer::FHandler Handler;
		const TCHAR* Expected;
		// Bytes the first archive's partial file holds afterwards (-1: no partial file).
		int64 PartialBytes;
	};
	// Replaces the chunk replies and keeps the catalogue honest, so that the download gets as far
	// as asking for chunks.
	auto Tampered = [&Download](TFunction<bool(const FJsonObject&, FSocket&)> Chunk) -> FScriptedServer::FHandler {
		FScriptedServer::FHandler Honest = Download.Honest();
		return [Honest, Chunk](int32 Connection, const FJsonObject& Request, FSocket& Peer) {
			return Request.GetStringField(TEXT("command")) == TEXT("chunk") ? Chunk(Request, Peer) : Honest(Connection, Request, Peer);
		};
	};
	const std::vector<uint8>& Base = Download.Offer.Packages[0];
	const FCase Cases[] = {
		{"sha256 ../escape", Download.Honest(Good.Replace(*Download.Catalogue.Entries[0].Sha256, TEXT("../escape"))), Messages::CatalogueDigest, -1},
		{"size 0", Download.Honest(Good.Replace(*Size, TEXT("\"size\": 0"))), Messages::CatalogueDigest, -1},
		{"set id not the digest", [Good](int32, const FJsonObject&, FSocket& Peer) { return ReplyCatalogue(Peer, Good, FString::ChrN(64, TEXT('0'))); },
			Messages::CatalogueDigest, -1},
		{"wrong count", Tampered([](const FJsonObject& Request, FSocket& Peer) {
			 // Announces one byte fewer than was asked for. The header alone is refused, so no
			 // bytes need to follow and the digest can be arbitrary.
			 FJsonObject Reply;
			 Reply.SetNumberField(TEXT("count"), Request.GetNumberField(TEXT("count")) - 1);
			 Reply.SetStringField(TEXT("sha256"), FString::ChrN(64, TEXT('a')));
			 return SendAll(Peer, Frame(Json(Reply)));
		 }), Messages::BadChunkHeader, 0},
		{"bytes without a digest", Tampered([](const FJsonObject& Request, FSocket& Peer) {
			 // The count is right and the bytes do follow, but the header lacks "sha256", so there
			 // is nothing to check them against.
			 FJsonObject Reply;
			 Reply.SetNumberField(TEXT("count"), Request.GetNumberField(TEXT("count")));
			 return SendAll(Peer, Frame(Json(Reply))) && SendAll(Peer, Pattern(size_t(Request.GetNumberField(TEXT("count"))), 4));
		 }), Messages::BadChunkHeader, 0},
		{"bytes unlike their digest", Tampered([Base](const FJsonObject& Request, FSocket& Peer) {
			 std::vector<uint8> Damaged = Base;
			 // Flips one bit in the first chunk while the header keeps the digest of the true
			 // bytes. Nothing has been verified at that point, so the partial file stays at 0
			 // bytes.
			 Damaged[5] ^= 1;
			 FJsonObject Reply;
			 Reply.SetNumberField(TEXT("count"), Request.GetNumberField(TEXT("count")));
			 Reply.SetStringField(TEXT("sha256"), Hex(Prefix(Base, MiB)));
			 SendAll(Peer, Frame(Json(Reply)));
			 SendAll(Peer, Prefix(Damaged, MiB));
			 return false;
		 }), Messages::DamagedChunk, 0},
		{"cut in the second chunk", Tampered([Base](const FJsonObject& Request, FSocket& Peer) {
			 if (Request.GetNumberField(TEXT("offset")) == 0)
			 {
				 return ReplyChunk(Peer, Base, Request);
			 }
			 FJsonObject Reply;
			 // Promises the full second chunk, but only 1000 bytes follow. The first chunk was
			 // verified and stays, which leaves exactly 1 MiB.
			 Reply.SetNumberField(TEXT("count"), Request.GetNumberField(TEXT("count")));
			 Reply.SetStringField(TEXT("sha256"), FString::ChrN(64, TEXT('a')));
			 SendAll(Peer, Frame(Json(Reply)));
			 SendAll(Peer, Pattern(1000, 3));
			 return false;
		 }), Messages::DamagedChunk, MiB},
		{"second chunk unlike its digest, third good", Tampered([Base](const FJsonObject& Request, FSocket& Peer) {
			 // The third chunk arrives while the second is checked; neither is written.
			 if (Request.GetNumberField(TEXT("offset")) != MiB)
			 {
				 return ReplyChunk(Peer, Base, Request);
			 }
			 std::vector<uint8> Damaged = Base;
			 // The damage lies 7 bytes into the second chunk, so the first and third chunks match
			 // their digests.
			 Damaged[MiB + 7] ^= 1;
			 FJsonObject Reply;
			 Reply.SetNumberField(TEXT("count"), Request.GetNumberField(TEXT("count")));
			 Reply.SetStringField(TEXT("sha256"), Hex(std::vector<uint8>(Base.begin() + MiB, Base.begin() + 2 * MiB)));
			 return SendAll(Peer, Frame(Json(Reply))) && SendAll(Peer, std::vector<uint8>(Damaged.begin() + MiB, Damaged.begin() + 2 * MiB));
		 }), Messages::DamagedChunk, MiB},
		{"reply frame with a bad magic", [](int32, const FJsonObject&, FSocket& Peer) {
			 // The length of 2 fits the body "{}", which leaves the magic as the only fault. It
			 // already hits the catalogue request, so no partial file is created.
			 std::vector<uint8> Bytes = Header(2, "QVS0");
			 Bytes.push_back('{');
			 Bytes.push_back('}');
			 SendAll(Peer, Bytes);
			 return false;
		 }, Messages::ConnectionFailed, -1},
		{"error reply", Tampered([](const FJsonObject&, FSocket& Peer) {
			 FJsonObject Reply;
			 // The text sent here is the error the job must end with.
			 Reply.SetStringField(TEXT("error"), Messages::SetChanged);
			 SendAll(Peer, Frame(Json(Reply)));
			 return false;
		 }), Messages::SetChanged, 0},
		{"set changed before the recheck", [&Download, Good](int32 Connection, const FJsonObject& Request, FSocket& Peer) {
			 // Connections 0 and 1 get the good text and later ones a text with one more member.
			 // That text is valid too, but its digest and so its set id differ. The archives are
			 // complete by then, so no partial file is left.
			 const FString Text = Connection < 2 ? Good : Good.Replace(TEXT("\"revision\""), TEXT("\"other\": 1,\r\n\t\"revision\""));
			 return Download.Honest(Text)(Connection, Request, Peer);
		 }, Messages::SetChangedDuringSync, -1},
	};
	// Chunks are checked, written and digested on the chunk writer's three threads, or all on the
	// receiving thread when a thread cannot start (the threads already started are stopped): the
	// outcome is the same. Each writer starts its checking thread first and its digest thread last.
	struct FThreads
	{
		const char* Name;
		int32 RefusedEvery;
		int32 RefusedAt;
	};
	// With RefusedEvery 0 no thread is refused. With 1 and 0 each start is refused, since n % 1 is
	// 0. With 3 and 2 the starts numbered 2, 5, 8 and so on are refused, which is the third start
	// of each writer.
	const FThreads Modes[] = {{"", 0, 0}, {" (inline)", 1, 0}, {" (digest thread refused)", 3, 2}};
	for (const FThreads& Mode : Modes)
	{
		const TSharedRef<int32> Starts = MakeShared<int32>(0);
		FRunnableThread::SetCreateFailureHook([Mode, Starts](const FString& Name) {
			// The name and the mode are tested before the increment, so other threads do not move
			// the count. It runs on across the cases, so the third mode stays in step only while
			// each writer makes three start attempts.
			return Name == FQuorvelSessionChunkWriter::ThreadName && Mode.RefusedEvery > 0 && (*Starts)++ % Mode.RefusedEvery == Mode.RefusedAt;
		});
		for (const FCase& Case : Cases)
		{
			const std::string Name = std::string(Case.Name) + Mode.Name;
			// Archives left by the previous case would be taken from the cache and the tampered
			// chunks would not be requested.
			std::filesystem::remove_all(ToUtf8(Download.Cache()));
			FScriptedServer Server(Case.Handler);
			const TSharedRef<FQuorvelSessionJob> Job = Download.Run(Server.Port());
			EXPECT_EQ(Job->Error, Case.Expected) << Name;
			const FString Partial = Download.CachePath(0, TEXT(".part"));
			EXPECT_EQ(std::filesystem::exists(ToUtf8(Partial)) ? int64(std::filesystem::file_size(ToUtf8(Partial))) : -1, Case.PartialBytes) << Name;
			if (Case.PartialBytes >= 0)
			{
				EXPECT_EQ(Job->DownloadedBytes.load(), Case.PartialBytes) << Name << ": only written bytes count";
			}
			if (Case.PartialBytes > 0)
			{
				// Only verified bytes were kept, and the next run resumes after them.
				EXPECT_EQ(ReadBytes(Partial), Prefix(Base, Case.PartialBytes)) << Name;
				// The thread hook is still in place, so resuming is tested in the same mode as the
				// failure.
				FScriptedServer Honest(Download.Honest());
				const TSharedRef<FQuorvelSessionJob> Resumed = Download.Run(Honest.Port());
				EXPECT_TRUE(Resumed->Error.IsEmpty()) << Name << ": " << ToDisplay(Resumed->Error);
				EXPECT_EQ(ChunkOffsets(Honest).front(), Case.PartialBytes) << Name;
				EXPECT_EQ(ReadBytes(Download.CachePath(0)), Base) << Name;
			}
			// Anything written outside the expected folders, for example through the digest
			// "../escape", would show up here as another name.
			for (const std::string& Entry : ListFolder(Download.Offer.Temp.Path()))
			{
				EXPECT_TRUE(Entry == "Installed" || Entry == "ServerContent" || Entry == "Saved") << Name << ": " << Entry;
			}
		}
	}
	// The hook is process-wide and would refuse threads in later tests.
	FRunnableThread::SetCreateFailureHook(nullptr);
}

TEST(QuorvelSessionDownload, AnArchiveWhoseSizeLiesIsRemovedAndARecheckKeepsItsOwnText)
{
	FDownload Download;
	{
		// Chunks carry true digests, but the whole is not the archive the catalogue names.
		std::map<FString, std::vector<uint8>> Lying = Download.Files;
		// The substitute has the same 10 bytes in length, so the size and the chunk digest both
		// hold, and only the digest of the whole archive reveals the difference.
		Lying[Download.Catalogue.Entries[1].Sha256] = Pattern(10, 9);
		FScriptedServer Server([&Download, Lying](int32 Connection, const FJsonObject& Request, FSocket& Peer) {
			if (Request.GetStringField(TEXT("command")) == TEXT("catalogue"))
			{
				return Download.Honest()(Connection, Request, Peer);
			}
			return ReplyChunk(Peer, Lying.at(Request.GetStringField(TEXT("sha256"))), Request);
		});
		const TSharedRef<FQuorvelSessionJob> Job = Download.Run(Server.Port());
		EXPECT_EQ(Job->Error, Messages::ArchiveMismatch);
		// Neither the partial nor the finished file may remain, because a finished name in the
		// cache stands for an archive that matches its digest.
		EXPECT_FALSE(std::filesystem::exists(ToUtf8(Download.CachePath(1, TEXT(".part")))));
		EXPECT_FALSE(std::filesystem::exists(ToUtf8(Download.CachePath(1))));
	}
	{
		// The server goes away before the final recheck.
		FScriptedServer Server(Download.Honest(), 2);
		// The archives were served by then, yet the run still ends in an error: a set counts as
		// downloaded only once the recheck has been answered.
		EXPECT_EQ(Download.Run(Server.Port())->Error, Messages::CannotConnect);
	}
}

TEST(QuorvelSessionDownload, AServerModChangeWaitsForANewSetId)
{
	FDownload Download;
	FScopedVirtualSleep Sleep;
	const FString Previous = Download.Catalogue.SetId;
	{
		FScriptedServer Server(Download.Honest());
		FQuorvelSessionJob Job;
		Job.Host = TEXT("127.0.0.1");
		Job.SyncPort = Server.Port();
		// The same id in upper case must still count as the previous set. If it were taken as a
		// new one, the job would start downloading instead of waiting.
		Job.PreviousSetId = Previous.ToUpper();
		const double Start = FPlatformTime::Seconds();
		Transport::RunClientJob(Job, Download.Cache(), 64 * MiB, {}, Unlimited, 0);
		EXPECT_TRUE(Job.bFinished);
		EXPECT_EQ(Job.Error, Messages::NoNewSet);
		// The job gives up after 180 seconds, and the tolerance leaves room for about one second
		// of difference.
		EXPECT_NEAR(FPlatformTime::Seconds() - Start, 180.0, 1.01);
		// Polling alone must not create the cache folder.
		EXPECT_FALSE(std::filesystem::exists(ToUtf8(Download.Cache())));
	}
	{
		// The third poll sees the new set, which then downloads (and fails to verify: the
		// packages are not signed archives).
		const FString Next = Download.Catalogue.Text.Replace(TEXT("\"revision\""), TEXT("\"next\": 1,\r\n\t\"revision\""));
		FScriptedServer Server([&Download, Next](int32 Connection, const FJsonObject& Request, FSocket& Peer) {
			// The empty text selects the old catalogue for connections 0 and 1. From connection 2
			// on the new one is served throughout, so the chunk requests and the final recheck
			// meet the same set.
			return Download.Honest(Connection < 2 ? FString() : Next)(Connection, Request, Peer);
		});
		FQuorvelSessionJob Job;
		Job.Host = TEXT("127.0.0.1");
		Job.SyncPort = Server.Port();
		Job.PreviousSetId = Previous;
		Transport::RunClientJob(Job, Download.Cache(), 64 * MiB, {}, Unlimited, 0);
		EXPECT_EQ(Job.Catalogue.SetId, QuorvelFiles::Sha256Text(Next));
		// The phase, together with the two local packages below, shows that the download itself
		// completed and that the error belongs to the step after it.
		EXPECT_EQ(Job.Phase.load(), EQuorvelSessionPhase::Verifying);
		EXPECT_TRUE(Job.Error.StartsWith(TEXT("QV"))) << ToDisplay(Job.Error);
		EXPECT_EQ(Job.LocalPackages.Num(), 2);
	}
}
