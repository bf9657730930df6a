/*
 * Follows asynchronous saves and loads from the request call to the event that ends them, first
 * over record files and then over a host provider. The task runner works in step mode, so pool
 * work waits until a test pumps or runs the pending steps itself, and a test can stop between the
 * pool's part and the game thread's finish. A listener turns events into text lines in the order
 * they arrive, and the tests compare whole lists, so an extra, missing or reordered event fails.
 * The request table and the save folder are then read for leftovers.
 */
#include "QuorvelSaveSubsystem.h"

#include "QuorvelExecutionScope.h"
#include "QuorvelJson.h"
#include "QuorvelSaveFixture.h"
#include "QuorvelSaveTestAccess.h"
#include "QuorvelSaveTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelTestSupport.h"
#include "Saves/QuorvelSaveRecord.h"

#include "Async/Async.h"
#include "Dom/JsonObject.h"
#include "Engine/GameInstance.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "Serialization/JsonSerializer.h"

#include "Engine/GameInstance.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;
using FSaveAccess = FQuorvelSaveTestAccess;
using F = FQuorvelSaveFixture;
namespace Texts = QuorvelSaveTexts;

namespace
{
	class QuorvelSaveRequests : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The runner's mode is static and outlives the test, so the old one is kept for
			// TearDown. Step has to be set before the first request is made, or its task could run
			// on another thread at once.
			PreviousMode = FAsyncTaskRunner::GetMode();
			FAsyncTaskRunner::SetMode(EAsyncTaskMode::Step);
			Listener = NewObject<UQuorvelTestSaveListener>();
			// The raw member pointer does not keep the object alive; the root set protects it from
			// garbage collection until TearDown.
			Listener->AddToRoot();
			Listener->Listen(Fixture.Saves);
		}
		void TearDown() override
		{
			// Pumped while the listener is still rooted and the mode is still Step, so that work
			// left by a test runs under the mode in which it was queued.
			FTestPump::Pump();
			Listener->RemoveFromRoot();
			FAsyncTaskRunner::SetMode(PreviousMode);
		}

		// The seed marks the data, so a later SeedOf tells which of several saves to one slot was
		// written.
		FGuid RequestSave(const FString& Slot, int32 Seed, const FGuid& Guid = F::OwnerGuid)
		{
			return Fixture.Saves->RequestSaveModData(Guid, Slot, 1, Fixture.NewData(Seed), {}, {});
		}
		// Puts a starting record in place without a request. Its own saved event is dropped, so
		// the lists compared later hold only what follows. A failed ASSERT here leaves this helper
		// alone; the calling test goes on.
		void SaveNow(const FString& Slot, int32 Seed)
		{
			FString Error;
			ASSERT_TRUE(Fixture.Saves->SaveModData(F::OwnerGuid, Slot, 1, Fixture.NewData(Seed), {}, {}, Error)) << ToUtf8(Error);
			Listener->Events.Reset();
		}
		// A failed load gives -1, so the seeds used with it must not be negative. The load raises
		// an event of its own, which is why the tests call this only after they have compared
		// their lists.
		int32 LoadedSeed(const FString& Slot)
		{
			FString Error;
			USaveGame* Loaded = Fixture.Saves->LoadModData(F::OwnerGuid, Slot, 1, Error);
			return Loaded ? F::SeedOf(Loaded) : -1;
		}
		// The slot x only serves to get at a path, whose folder is then listed; no record of that
		// name has to exist.
		std::vector<std::string> SaveFolder() const { return ListFolder(FPaths::GetPath(Fixture.RecordPath(TEXT("x")))); }
		std::string RecordFile(const FString& Slot) const { return ToUtf8(FPaths::GetCleanFilename(Fixture.RecordPath(Slot))); }

		// These helpers spell the listener's lines. Completed, failed and cancelled lines start
		// with the request id, which tells two requests for one slot apart; saved and loaded lines
		// carry only the Mod and the slot.
		static FString Completed(const FGuid& Id, const FString& Slot) { return TEXT("completed ") + Id.ToString() + TEXT(" ") + F::OwnerGuid.ToString() + TEXT(" ") + Slot; }
		static FString Saved(const FString& Slot) { return TEXT("saved ") + F::OwnerGuid.ToString() + TEXT(" ") + Slot; }
		static FString Loaded(const FString& Slot) { return TEXT("loaded ") + F::OwnerGuid.ToString() + TEXT(" ") + Slot; }
		static FString Failed(const FGuid& Id, const FString& Error) { return TEXT("failed ") + Id.ToString() + TEXT(" ") + Error; }
		static FString Cancelled(const FGuid& Id) { return TEXT("cancelled ") + Id.ToString(); }

		// As a member it is built before SetUp runs, so Fixture.Saves exists when the listener
		// attaches, and it is destroyed only after TearDown.
		FQuorvelSaveFixture Fixture;
		UQuorvelTestSaveListener* Listener = nullptr;
		EAsyncTaskMode PreviousMode = EAsyncTaskMode::Threads;
	};
}

TEST_F(QuorvelSaveRequests, AnAsynchronousSaveCommitsAValidatedRecordThatAnAsynchronousLoadReads)
{
	const FGuid Save = RequestSave(TEXT("async"), 31);
	EXPECT_TRUE(Save.IsValid());
	EXPECT_TRUE(Listener->Events.IsEmpty()) << "nothing ends before the call returns";
	FTestPump::Pump();
	// A successful save raises two events, the general one first and then the completion with the
	// request id. Objects gets an entry for each, so index 1 below belongs to the completion.
	EXPECT_EQ(Listener->Events, (TArray<FString>{Saved(TEXT("async")), Completed(Save, TEXT("async"))}));
	ASSERT_EQ(Listener->Objects.Num(), 2);
	EXPECT_EQ(F::SeedOf(Listener->Objects[1]), 31) << "the completion carries the object decoded from the committed record";
	EXPECT_EQ(SaveFolder(), std::vector<std::string>{RecordFile(TEXT("async"))}) << "no staging file stays";
	EXPECT_TRUE(FSaveAccess::RequestTable(*Fixture.Saves).IsIdle()) << "no request, lock or object stays";

	// Both lists are emptied together, so that index 1 is again the completion, this time of the
	// load.
	Listener->Events.Reset();
	Listener->Objects.Reset();
	const FGuid Load = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("async"), 1);
	FTestPump::Pump();
	EXPECT_EQ(Listener->Events, (TArray<FString>{Loaded(TEXT("async")), Completed(Load, TEXT("async"))}));
	ASSERT_EQ(Listener->Objects.Num(), 2);
	EXPECT_EQ(F::SeedOf(Listener->Objects[1]), 31);
}

// The pool task decodes the payload and compares its digest ahead of the validation; the game
// thread still refuses a record by its first failing check, and a payload the pool task cannot take
// (not a string) is decoded by the validation itself.
TEST_F(QuorvelSaveRequests, AnAsynchronousLoadRefusesADamagedPayloadOnlyAfterTheChecksBeforeIt)
{
	SaveNow(TEXT("checked"), 41);
	FString Valid;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Valid, *Fixture.RecordPath(TEXT("checked"))));
	// An A at index 10 becomes B and any other character becomes A, so the text always changes but
	// stays Base64 of the same length. It still decodes, and only the digest can tell the damage.
	const auto Flip = [](FJsonObject& R) {
		FString Text = R.GetStringField(TEXT("payload"));
		Text[10] = Text[10] == TEXT('A') ? TEXT('B') : TEXT('A');
		R.SetStringField(TEXT("payload"), Text);
	};
	const FString Missing = TEXT("0D000000000000010000000100000001");
	struct FCase
	{
		const char* Name;
		TFunction<void(FJsonObject&)> Change;
		FString Expected;
	};
	// The second and third cases hold two faults each and expect the text of the one that is not
	// the digest: the envelope and the required Mods are both judged ahead of the payload.
	const FCase Cases[] = {
		{"one flipped payload character", Flip, Texts::PayloadDamaged},
		{"a flipped payload in another slot's record",
			[&Flip](FJsonObject& R) {
				Flip(R);
				R.SetStringField(TEXT("slot"), TEXT("elsewhere"));
			},
			Texts::InvalidEnvelope},
		{"a flipped payload of a record that requires a missing Mod",
			[&Flip, &Missing](FJsonObject& R) {
				Flip(R);
				const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
				Entry->SetStringField(TEXT("guid"), Missing);
				Entry->SetStringField(TEXT("version"), TEXT("*"));
				Entry->SetBoolField(TEXT("optional"), false);
				// The array is copied out, extended and set back; adding to the copy alone would
				// leave the record unchanged. The entries already there stay, so the missing Mod
				// is the only requirement added to fail.
				TArray<TSharedPtr<FJsonValue>> Required = R.GetArrayField(TEXT("requiredMods"));
				Required.Add(MakeShared<FJsonValueObject>(Entry));
				R.SetArrayField(TEXT("requiredMods"), Required);
			},
			FString(Texts::MissingModPrefix) + Missing},
		{"a payload that is a number", [](FJsonObject& R) { R.SetNumberField(TEXT("payload"), 123); }, Texts::PayloadDamaged},
		{"no digest", [](FJsonObject& R) { R.RemoveField(TEXT("payloadSha256")); }, Texts::InvalidEnvelope},
	};
	for (const FCase& Case : Cases)
	{
		TSharedPtr<FJsonObject> Record;
		FString ParseError;
		// Parsed anew from the valid text each time, so the damage of one case does not reach the
		// next.
		ASSERT_TRUE(QuorvelJson::ParseObject(Valid, QuorvelSaveRecord::MaxRecordSize, Record, ParseError)) << ToUtf8(ParseError);
		Case.Change(*Record);
		FString Text;
		FJsonSerializer::Serialize(Record.ToSharedRef(), TJsonWriterFactory<>::Create(&Text));
		// Put at the record's path directly, since a save through the subsystem would build a
		// valid record again.
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Fixture.RecordPath(TEXT("checked")), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		Listener->Events.Reset();
		const FGuid Load = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("checked"), 1);
		FTestPump::Pump();
		EXPECT_EQ(Listener->Events, TArray<FString>{Failed(Load, Case.Expected)}) << Case.Name;
	}
}

TEST_F(QuorvelSaveRequests, RefusalsArriveOnALaterTick)
{
	// The game is not ready only while the first request is made. Its failure still says so after
	// the pump, when the state is Ready again: the reason is settled at the call, and only the
	// event waits.
	FAccess::Startup(*Fixture.Mods).Progress.State = EQuorvelReadiness::Applying;
	const FGuid NotReady = RequestSave(TEXT("refused"), 1);
	FAccess::Startup(*Fixture.Mods).Progress.State = EQuorvelReadiness::Ready;
	const FGuid NoVersion = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("refused"), 0);
	const FGuid NoData = Fixture.Saves->RequestSaveModData(F::OwnerGuid, TEXT("refused"), 1, nullptr, {}, {});
	// Nothing is wrong with this request itself; the lack of a record is found by the load's later
	// work. That is why its failure comes last in the list, behind NoScope, which was requested
	// after it.
	const FGuid Missing = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("never saved"), 1);
	// The Mod is active, so the missing scope is the reason left for refusing its save.
	Fixture.AddActiveMod(TEXT("mod.unscoped"), FGuid(0xD0u, 1, 1, 1), TEXT("1.0.0"));
	const FGuid NoScope = RequestSave(TEXT("refused"), 1, FGuid(0xD0u, 1, 1, 1));
	EXPECT_TRUE(Listener->Events.IsEmpty());

	FTestPump::Pump();
	EXPECT_EQ(Listener->Events, (TArray<FString>{Failed(NotReady, Texts::NotReady), Failed(NoVersion, Texts::InvalidDataVersion), Failed(NoData, Texts::InvalidMetadata),
									Failed(NoScope, Texts::ScopeRequired),
									Failed(Missing, TEXT("QV1002: JSON missing or exceeds size limit: ") + Fixture.RecordPath(TEXT("never saved")))}));
	EXPECT_EQ(FSaveAccess::RequestTable(*Fixture.Saves).Num(), 0);
	EXPECT_TRUE(FSaveAccess::RequestTable(*Fixture.Saves).WriteLocks.IsEmpty());
}

TEST_F(QuorvelSaveRequests, APendingWriteLocksItsSlot)
{
	const FGuid First = RequestSave(TEXT("locked"), 1);
	// The first writer wins. Second is refused while First is pending, and its failure heads the
	// list because it has no pool work to wait for.
	const FGuid Second = RequestSave(TEXT("locked"), 2);
	const FGuid Other = RequestSave(TEXT("other"), 3);
	FString Error;
	// The lock also stops a synchronous save, which reports at once through Error and raises no
	// event.
	EXPECT_FALSE(Fixture.Saves->SaveModData(F::OwnerGuid, TEXT("locked"), 1, Fixture.NewData(4), {}, {}, Error));
	EXPECT_EQ(Error, Texts::WriteInProgress);
	// Null would normally restore files, but the provider cannot be changed while a request is
	// pending.
	EXPECT_FALSE(Fixture.Saves->SetHostStorageProvider(nullptr, Error));
	EXPECT_EQ(Error, Texts::RequestsPending);

	FTestPump::Pump();
	EXPECT_EQ(Listener->Events, (TArray<FString>{Failed(Second, Texts::WriteInProgress), Saved(TEXT("locked")), Completed(First, TEXT("locked")), Saved(TEXT("other")),
									Completed(Other, TEXT("other"))}));
	// Seed 1 shows that neither the second request's 2 nor the synchronous save's 4 reached the
	// file.
	EXPECT_EQ(LoadedSeed(TEXT("locked")), 1);
	EXPECT_TRUE(Fixture.Saves->SaveModData(F::OwnerGuid, TEXT("locked"), 1, Fixture.NewData(4), {}, {}, Error)) << "the lock ends with its request";
}

TEST_F(QuorvelSaveRequests, ACancelledWriteNeverCommitsAndLeavesNoStagingFile)
{
	// Seed 5 has to survive the three cancelled writes below, with seeds 6, 7 and 8.
	SaveNow(TEXT("kept"), 5);

	// Cancelled before the pool ran: nothing is staged.
	const FGuid Early = RequestSave(TEXT("kept"), 6);
	EXPECT_TRUE(Fixture.Saves->CancelSaveRequest(Early));
	EXPECT_FALSE(Fixture.Saves->CancelSaveRequest(Early)) << "only once";
	// Gives the cancelled request's queued work its chance to run, so that a late commit would
	// show in the final checks.
	FTestPump::Pump();

	// Cancelled after the pool staged its file, before the game thread finished it.
	const FGuid Late = RequestSave(TEXT("kept"), 7);
	// Runs the pool's part only and leaves the finish on the game thread undone. The count of 1 is
	// the write of Late; nothing of Early is still queued.
	EXPECT_EQ(FAsyncTaskRunner::RunPendingStepTasks(), 1);
	const FString Staging = QuorvelSaveRecord::StagingPath(Fixture.RecordPath(TEXT("kept")), Late);
	EXPECT_TRUE(IFileManager::Get().FileExists(*Staging)) << ToUtf8(Staging);
	EXPECT_TRUE(Fixture.Saves->CancelSaveRequest(Late));
	// The staging file is gone as soon as the cancel returns, before another pump.
	EXPECT_FALSE(IFileManager::Get().FileExists(*Staging));
	FTestPump::Pump();

	// The owner's scope ends: every pending request of the Mod is cancelled.
	const FGuid ScopedSave = RequestSave(TEXT("kept"), 8);
	const FGuid ScopedLoad = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("kept"), 1);
	// No request is cancelled by id here. The scope reaches the write and the load alike, and
	// their events come in the order of the requests.
	Fixture.Mods->GetModExecutionScope(F::OwnerId)->Cancel();
	FTestPump::Pump();

	EXPECT_EQ(Listener->Events, (TArray<FString>{Cancelled(Early), Cancelled(Late), Cancelled(ScopedSave), Cancelled(ScopedLoad)}));
	EXPECT_EQ(SaveFolder(), std::vector<std::string>{RecordFile(TEXT("kept"))});
	EXPECT_EQ(LoadedSeed(TEXT("kept")), 5);
	EXPECT_EQ(FSaveAccess::RequestTable(*Fixture.Saves).Num(), 0);
}

TEST_F(QuorvelSaveRequests, AFailedMoveReportsTheWindowsErrorAndKeepsTheOldRecord)
{
	SaveNow(TEXT("read-only"), 11);
	// A read-only target lets the staging file be written beside it and fails only the move that
	// replaces the record, so the error comes from the last step. Win32 error 5 is access denied.
	ASSERT_TRUE(FPlatformFileManager::Get().GetPlatformFile().SetReadOnly(*Fixture.RecordPath(TEXT("read-only")), true));
	const FGuid Request = RequestSave(TEXT("read-only"), 12);
	FTestPump::Pump();
	EXPECT_EQ(Listener->Events, (TArray<FString>{Failed(Request, TEXT("QV1814: atomic save replacement failed (Win32 5); original save preserved"))}));
	EXPECT_EQ(SaveFolder(), std::vector<std::string>{RecordFile(TEXT("read-only"))}) << "no staging file stays";
	// Windows does not delete a read-only file, so the attribute is taken off again once the
	// failure has been checked.
	ASSERT_TRUE(FPlatformFileManager::Get().GetPlatformFile().SetReadOnly(*Fixture.RecordPath(TEXT("read-only")), false));
	EXPECT_EQ(LoadedSeed(TEXT("read-only")), 11);

	// A folder where the record belongs.
	Listener->Events.Reset();
	// The directory has the very name of the record, so the move cannot put a file in its place.
	// Windows reports this with the same error 5.
	ASSERT_TRUE(IFileManager::Get().MakeDirectory(*Fixture.RecordPath(TEXT("folder")), true));
	const FGuid Folder = RequestSave(TEXT("folder"), 13);
	FTestPump::Pump();
	EXPECT_EQ(Listener->Events, (TArray<FString>{Failed(Folder, TEXT("QV1814: atomic save replacement failed (Win32 5); original save preserved"))}));
}

TEST_F(QuorvelSaveRequests, TheEndOfTheSubsystemCancelsEveryPendingRequest)
{
	SaveNow(TEXT("kept"), 5);
	// Shutdown meets requests at two stages: a write and a load whose pool tasks have run, the
	// write leaving a staging file, and a write whose task is still queued.
	const FGuid Staged = RequestSave(TEXT("kept"), 6);
	const FGuid Load = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("kept"), 1);
	// Both pool tasks run, but neither request is finished, since that part waits for the game
	// thread.
	EXPECT_EQ(FAsyncTaskRunner::RunPendingStepTasks(), 2);
	const FGuid Queued = RequestSave(TEXT("queued"), 7);
	Fixture.GameInstance->Shutdown();
	// The cancelled events arrive within Shutdown itself, in request order and without a pump.
	EXPECT_EQ(Listener->Events, (TArray<FString>{Cancelled(Staged), Cancelled(Load), Cancelled(Queued)}));
	FTestPump::Pump();
	EXPECT_EQ(Listener->Events.Num(), 3) << "nothing follows a cancel";
	// Neither the staging file of Staged nor a record for the queued slot may be there.
	EXPECT_EQ(SaveFolder(), std::vector<std::string>{RecordFile(TEXT("kept"))});
}

TEST_F(QuorvelSaveRequests, AHostProviderCompletesEachRequestOnce)
{
	FString Error;
	// The outer matters: a provider is accepted only if it belongs to this game instance.
	UQuorvelTestSaveStorage* Storage = NewObject<UQuorvelTestSaveStorage>(Fixture.GameInstance);
	ASSERT_TRUE(Fixture.Saves->SetHostStorageProvider(Storage, Error));

	const FGuid Save = RequestSave(TEXT("host"), 41);
	FTestPump::Pump();
	EXPECT_EQ(Storage->Begun, TArray<FGuid>{Save});
	EXPECT_TRUE(Listener->Events.IsEmpty()) << "pending while the host holds it";
	// Same class and same outer as Storage, so only the identity of the object can tell them
	// apart.
	UQuorvelTestSaveStorage* Stranger = NewObject<UQuorvelTestSaveStorage>(Fixture.GameInstance);
	EXPECT_FALSE(Fixture.Saves->CompleteStorageRequest(Save, Stranger, true, FString(), FString())) << "not the current provider";
	EXPECT_TRUE(Fixture.Saves->CompleteStorageRequest(Save, Storage, true, TEXT("ignored for a write"), FString()));
	EXPECT_FALSE(Fixture.Saves->CompleteStorageRequest(Save, Storage, true, FString(), FString())) << "twice";
	// No pump lies between the answer and this check: completing a request raises its events
	// within the call.
	EXPECT_EQ(Listener->Events, (TArray<FString>{Saved(TEXT("host")), Completed(Save, TEXT("host"))}));
	EXPECT_FALSE(IFileManager::Get().FileExists(*Fixture.RecordPath(TEXT("host"))));

	// A load: the host's text passes the full validation.
	FString Record;
	// Builds the text of a valid record without storing it, which gives the host something sound
	// to hand back.
	ASSERT_TRUE(FSaveAccess::PrepareRecord(*Fixture.Saves, F::OwnerGuid, TEXT("host"), 1, Fixture.NewData(42), Error, Record, Error)) << ToUtf8(Error);
	Listener->Events.Reset();
	const FGuid Load = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("host"), 1);
	FTestPump::Pump();
	EXPECT_TRUE(Fixture.Saves->CompleteStorageRequest(Load, Storage, true, Record, FString()));
	ASSERT_EQ(Listener->Events.Num(), 2);
	EXPECT_EQ(Listener->Events[1], Completed(Load, TEXT("host")));
	// Only Events was reset, so Objects still starts with those of the save; the last entry is the
	// one of this load.
	EXPECT_EQ(F::SeedOf(Listener->Objects.Last()), 42);

	// Text that is no JSON object fails with the parser's text; a host failure with its own or the
	// default text.
	Listener->Events.Reset();
	// Three loads of one slot can be pending together, since loads take no lock, and each is
	// answered by its own id.
	const FGuid NotJson = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("host"), 1);
	const FGuid HostFailed = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("host"), 1);
	const FGuid Silent = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("host"), 1);
	FTestPump::Pump();
	EXPECT_TRUE(Fixture.Saves->CompleteStorageRequest(NotJson, Storage, true, TEXT("[1]"), FString()));
	EXPECT_TRUE(Fixture.Saves->CompleteStorageRequest(HostFailed, Storage, false, FString(), TEXT("disk full")));
	EXPECT_TRUE(Fixture.Saves->CompleteStorageRequest(Silent, Storage, false, FString(), FString()));
	TSharedPtr<FJsonObject> Ignored;
	FString ParserText;
	// The expected text is taken from the parser itself, so the test does not depend on its
	// wording.
	ASSERT_FALSE(QuorvelJson::ParseObject(FString(TEXT("[1]")), QuorvelSaveRecord::MaxRecordSize, Ignored, ParserText));
	EXPECT_EQ(Listener->Events, (TArray<FString>{Failed(NotJson, ParserText), Failed(HostFailed, TEXT("disk full")), Failed(Silent, Texts::HostFailed)}));

	// Cancelled while the host holds it: the host is told, and a late answer is refused.
	Listener->Events.Reset();
	const FGuid Dropped = RequestSave(TEXT("host"), 43);
	FTestPump::Pump();
	EXPECT_TRUE(Fixture.Saves->CancelSaveRequest(Dropped));
	// The host hears of the cancel within the call, without a pump.
	EXPECT_EQ(Storage->Cancelled, TArray<FGuid>{Dropped});
	EXPECT_FALSE(Fixture.Saves->CompleteStorageRequest(Dropped, Storage, true, FString(), FString()));
	EXPECT_EQ(Listener->Events, TArray<FString>{Cancelled(Dropped)});

	// A host that refuses the start, and one without asynchronous adapters.
	Listener->Events.Reset();
	Storage->bAccept = false;
	const FGuid Refused = RequestSave(TEXT("host"), 44);
	FTestPump::Pump();
	// The pump above has ended Refused; with a request still pending this change of provider would
	// be refused. The new provider is the plain base class, so the write and the load each fail
	// for want of an adapter.
	ASSERT_TRUE(Fixture.Saves->SetHostStorageProvider(NewObject<UQuorvelSaveStorageProvider>(Fixture.GameInstance), Error));
	const FGuid NoWriter = RequestSave(TEXT("host"), 45);
	const FGuid NoReader = Fixture.Saves->RequestLoadModData(F::OwnerGuid, TEXT("host"), 1);
	FTestPump::Pump();
	EXPECT_EQ(Listener->Events, (TArray<FString>{Failed(Refused, Texts::HostRejected), Failed(NoWriter, Texts::HostAsyncWriterMissing),
									Failed(NoReader, Texts::HostAsyncReaderMissing)}));
	EXPECT_EQ(FSaveAccess::RequestTable(*Fixture.Saves).Num(), 0);
}
