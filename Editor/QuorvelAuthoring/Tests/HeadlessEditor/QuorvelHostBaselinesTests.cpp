/*
 * Runs the snapshot commandlet over the same packages in two child editor processes and compares
 * what they write. The fixture first builds a throwaway workspace with the host assets and a
 * private editor; each run then starts that editor on a project, waits for it and reads back the
 * JSON file it wrote. The two texts must be equal, so the golden checks on the maker's text hold
 * for the author's as well. Those checks parse the text once into records and look up fields, the
 * map's record and the event records in them, and the event checks also rely on the records'
 * order.
 */
#include "QuorvelHostAssets.h"
#include "QuorvelWorkspaceFixture.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include "CoreTestStrings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

// The baselines of the game's own assets, taken by the test build's snapshot commandlet in two
// editor processes: the SDK's maker's (the game's modules only, English) and the author's (the Mod
// workspace, Simplified Chinese), which load the packages in opposite orders.
namespace
{
	class QuorvelHostBaselines : public ::testing::Test
	{
	protected:
		// Everything here must be in place before the first Snapshot() call, because the child
		// editors inherit this process's environment and read the assets from disk. A failed
		// ASSERT skips the test body, but gtest still calls TearDown().
		void SetUp() override
		{
			// Read before anything can fail, so that TearDown() has the value to put back
			// whichever step below stops the setup.
			PreviousRuntimeDir = FPlatformMisc::GetEnvironmentVariable(TEXT("XDG_RUNTIME_DIR"));
			const FString Events = Workspace.Root() / TEXT("Events");
			IFileManager::Get().MakeDirectory(*Events, true);
			// The XDG specification wants the runtime directory accessible to its owner alone. The
			// mode is set explicitly because the one a new directory gets depends on the umask.
			ASSERT_EQ(chmod(TCHAR_TO_UTF8(*Events), 0700), 0);
			FPlatformMisc::SetEnvironmentVar(TEXT("XDG_RUNTIME_DIR"), *Events);

			Workspace.WriteHostAssets();
			// The Mod editor's distribution with the test build's editor, which carries the commandlet.
			Workspace.UsePrivateDistribution();
			std::error_code Error;
			// The private distribution may already hold an editor at this path; without
			// overwrite_existing the copy would report an error for an existing file. The
			// error_code overload makes a failure a test failure with a message instead of an
			// exception.
			std::filesystem::copy_file(QUORVEL_SNAPSHOT_EDITOR, TCHAR_TO_UTF8(*Workspace.EditorExecutable()), std::filesystem::copy_options::overwrite_existing, Error);
			ASSERT_FALSE(Error) << Error.message();
		}
		// The variable belongs to the whole test process, so leaving it set would point later
		// tests at this workspace's directory.
		void TearDown() override { FPlatformMisc::SetEnvironmentVar(TEXT("XDG_RUNTIME_DIR"), *PreviousRuntimeDir); }

		// The SDK's content as its maker opens it: no Mod and no authoring module.
		FString MakerProject() const
		{
			const FString Dir = Workspace.Root() / TEXT("Maker");
			std::error_code Error;
			std::filesystem::create_directories(TCHAR_TO_UTF8(*Dir), Error);
			// Only these two folders are taken from the SDK; the project file is written anew
			// below, so nothing that the SDK's own project file enables carries over.
			for (const TCHAR* Folder : {TEXT("Config"), TEXT("Content")})
			{
				// Without the recursive option, only the files directly inside each folder would
				// be copied and the assets in subfolders would be left out.
				std::filesystem::copy(TCHAR_TO_UTF8(*(Workspace.SdkDir() / Folder)), TCHAR_TO_UTF8(*(Dir / Folder)), std::filesystem::copy_options::recursive, Error);
				// EXPECT rather than ASSERT: gtest's fatal assertions return without a value and
				// so do not compile in a function that returns one. Snapshot() is bound by the
				// same rule.
				EXPECT_FALSE(Error) << Error.message();
			}
			Workspace.WriteText(Dir / TEXT("QuorvelSDK.uproject"), TEXT("{\"FileVersion\": 3, \"Modules\": [{\"Name\": \"QuorvelRuntime\"}]}"));
			return Dir / TEXT("QuorvelSDK.uproject");
		}

		// Runs the commandlet over the packages in that order; the file's text, or empty text. Log
		// keeps what the editor printed.
		FString Snapshot(const FString& Project, const TArray<FString>& Packages, const FString& Out, const FString& Arguments, FString& Log) const
		{
			// Join keeps the array's order, which is how the caller sets the load order: A and B
			// become "-Packages=A,B". The project and output paths are quoted because they may
			// contain spaces; the package list is not, so package names must contain neither
			// spaces nor commas.
			const FString Line = FString::Printf(TEXT("\"%s\" -run=QuorvelPolicySnapshot -Packages=%s \"-Out=%s\" %s"), *Project, *FString::Join(Packages, TEXT(",")), *Out, *Arguments);
			// Starts at a failing value, so a process that never delivers an exit code also fails
			// the check below.
			int32 Code = -1;
			FString Output;
			FString Errors;
			EXPECT_TRUE(FPlatformProcess::ExecProcess(*Workspace.EditorExecutable(), *Line, &Code, &Output, &Errors)) << ToDisplay(Line);
			// Filled before the remaining checks so that they, and the caller's later comparisons,
			// can print it. Standard output comes first and standard error after it, not
			// interleaved as they were printed.
			Log = Output + Errors;
			EXPECT_EQ(Code, 0) << ToDisplay(Log);
			FString Text;
			// An unreadable file leaves Text empty, which the caller has to test before it parses.
			EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *Out)) << ToDisplay(Log);
			return Text;
		}

		FQuorvelWorkspaceFixture Workspace;
		FString PreviousRuntimeDir;
	};

	// The records of the commandlet's file.
	TArray<TSharedPtr<FJsonObject>> ParseRecords(const FString& Text)
	{
		TSharedPtr<FJsonObject> Root;
		TArray<TSharedPtr<FJsonObject>> Records;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Root) || !Root.IsValid())
		{
			// Records is still empty here, so each later Field() lookup yields "<missing>" and
			// fails on its own line rather than crashing.
			ADD_FAILURE() << "the snapshot file is not JSON";
			return Records;
		}
		// The file's order is kept: the event checks pair records with golden rows by position.
		for (const TSharedPtr<FJsonValue>& Value : Root->GetArrayField(TEXT("records")))
		{
			Records.Add(Value->AsObject());
		}
		return Records;
	}

	// Finds the first record with this package and path and returns one of its string members, by
	// default its value. No match gives "<missing>" rather than empty text, because an empty value
	// is a legitimate result: the sub-level door's InitialLifeSpan is expected to be "".
	FString Field(const TArray<TSharedPtr<FJsonObject>>& Records, const FString& Package, const FString& Path, const TCHAR* Member = TEXT("value"))
	{
		for (const TSharedPtr<FJsonObject>& Record : Records)
		{
			FString RecordPath;
			// The path is read with the Try form because not every record has to carry one; a
			// record without it is passed over.
			if (Record->GetStringField(TEXT("package")) == Package && Record->TryGetStringField(TEXT("path"), RecordPath) && RecordPath == Path)
			{
				return Record->GetStringField(Member);
			}
		}
		return TEXT("<missing>");
	}
}

// Order of loading, project and culture all differ between the two runs, so a baseline that
// depends on any of them shows up as a difference between the texts. The golden values then catch
// a change that would alter both runs alike.
TEST_F(QuorvelHostBaselines, TwoEditorsLoadingInOtherOrdersPublishTheSameBaselines)
{
	const TArray<FString> Packages = FQuorvelHostAssets::Packages();
	TArray<FString> Reversed;
	// Index has to be signed: the loop ends when it drops to -1.
	for (int32 Index = Packages.Num() - 1; Index >= 0; --Index)
	{
		Reversed.Add(Packages[Index]);
	}
	FString MakerLog;
	FString AuthorLog;
	const FString Maker = Snapshot(MakerProject(), Packages, Workspace.Root() / TEXT("maker.json"), TEXT("-culture=en"), MakerLog);
	const FString Author = Snapshot(Workspace.SdkProjectFile(), Reversed, Workspace.Root() / TEXT("author.json"),
		FString::Printf(TEXT("-culture=zh-Hans \"-QuorvelProject=%s\" -QuorvelSelectedMod=%s -QuorvelSDKOffline -Unattended"), *Workspace.ModProjectFile(),
			FQuorvelWorkspaceFixture::ModId),
		AuthorLog);
	// Stops here because two empty texts would compare equal below, and parsing them would only
	// add follow-on failures.
	ASSERT_FALSE(Maker.IsEmpty());
	// Searches for the quoted word, as a JSON key is written, so an asset the commandlet could not
	// capture is not accepted just because both runs failed on it in the same way.
	EXPECT_FALSE(Maker.Contains(TEXT("\"error\""))) << ToDisplay(MakerLog);
	// FString's own == ignores case, so comparing the FStrings directly would accept texts that
	// differ only in case.
	EXPECT_EQ(Utf8(Author), Utf8(Maker)) << ToDisplay(AuthorLog);

	// Golden values: the digests, identities and texts a published Contract holds for these assets.
	const TArray<TSharedPtr<FJsonObject>> Records = ParseRecords(Maker);
	// The map's placed actors live in packages of their own and are loaded for the capture; its
	// sub-level's actors are streamed in and keyed by their full paths.
	const FString Scene = FString::Join(TArray<FString>{
		TEXT("/Game/Host/Maps/L_Host_Sub.L_Host_Sub:PersistentLevel.Door_2|/Script/Engine.StaticMeshActor|root=present")
		TEXT("|rootIdentity=90:external:/Game/Host/Maps/L_Host_Sub.L_Host_Sub:PersistentLevel.Door_2.StaticMeshComponent0|rootClass=34:/Script/Engine.StaticMeshComponent")
		TEXT("|relative=137:41:4:X[0]7:5:400.04:Y[0]5:3:0.04:Z[0]5:3:0.048:6:Yaw[0]5:3:0.07:Roll[0]5:3:0.08:Pitch[0]5:3:0.039:4:X[0]5:3:1.04:Y[0]5:3:1.04:Z[0]5:3:1.0|parentIdentity=4:none|parentClass=0:|socket=4:None")
		TEXT("|absolute=0,0,0||StaticMeshComponent=/Game/Host/Maps/L_Host_Sub.L_Host_Sub:PersistentLevel.Door_2.StaticMeshComponent0|InitialLifeSpan=|Tags=")
		TEXT("|SpawnCollisionHandlingMethod=AlwaysSpawn"),
		TEXT("/Game/Host/Maps/L_Host_Sub.L_Host_Sub:PersistentLevel.WorldSettings|/Script/Engine.WorldSettings|root=none||DefaultGameMode=|bGlobalGravitySet=")
		TEXT("|InitialLifeSpan=|Tags=|SpawnCollisionHandlingMethod=AlwaysSpawn"),
		TEXT("PersistentLevel.Door_2|/Script/Engine.StaticMeshActor|root=present|rootIdentity=49:world:PersistentLevel.Door_2.StaticMeshComponent0")
		TEXT("|rootClass=34:/Script/Engine.StaticMeshComponent|relative=157:43:4:X[0]7:5:100.04:Y[0]7:5:-50.04:Z[0]5:3:0.066:6:Yaw[0]21:18:-89.999997149958877")
		TEXT(":Roll[0]6:4:-0.08:Pitch[0]5:3:0.039:4:X[0]5:3:1.04:Y[0]5:3:2.04:Z[0]5:3:1.0")
		TEXT("|parentIdentity=4:none|parentClass=0:|socket=4:None|absolute=0,0,0||StaticMeshComponent=/Game/Host/Maps/L_Host.L_Host:PersistentLevel.Door_2.StaticMeshComponent0")
		TEXT("|InitialLifeSpan=|Tags=|SpawnCollisionHandlingMethod=AlwaysSpawn"),
		TEXT("PersistentLevel.Marker|/Script/Engine.Actor|root=none||InitialLifeSpan=|Tags=(Spawn)|SpawnCollisionHandlingMethod=AlwaysSpawn"),
		TEXT("PersistentLevel.WorldSettings|/Script/Engine.WorldSettings|root=none||DefaultGameMode=|bGlobalGravitySet=|InitialLifeSpan=|Tags=|SpawnCollisionHandlingMethod=AlwaysSpawn"),
	}, TEXT("\n"));
	// The same five actors in the same order as in Scene, with plain six-decimal location,
	// rotation and scale. Scene prefixes each part with its length instead: "7:5:400.04:Y[0]" is
	// the five characters 400.0 followed by the four-character label Y[0], not 400.04. Likewise
	// the door's yaw there is the 18 characters -89.99999714995887, against -89.999992 here.
	// Actors with root=none in Scene appear here with a zero transform and unit scale.
	const FString LegacyScene = FString::Join(TArray<FString>{
		TEXT("/Game/Host/Maps/L_Host_Sub.L_Host_Sub:PersistentLevel.Door_2|/Script/Engine.StaticMeshActor|400.000000,0.000000,0.000000|0.000000,0.000000,-0.000000")
		TEXT("|1.000000,1.000000,1.000000||StaticMeshComponent=/Game/Host/Maps/L_Host_Sub.L_Host_Sub:PersistentLevel.Door_2.StaticMeshComponent0|InitialLifeSpan=|Tags=")
		TEXT("|SpawnCollisionHandlingMethod=AlwaysSpawn"),
		TEXT("/Game/Host/Maps/L_Host_Sub.L_Host_Sub:PersistentLevel.WorldSettings|/Script/Engine.WorldSettings|0.000000,0.000000,0.000000|0.000000,0.000000,-0.000000")
		TEXT("|1.000000,1.000000,1.000000||DefaultGameMode=|bGlobalGravitySet=|InitialLifeSpan=|Tags=|SpawnCollisionHandlingMethod=AlwaysSpawn"),
		TEXT("PersistentLevel.Door_2|/Script/Engine.StaticMeshActor|100.000000,-50.000000,0.000000|0.000000,-89.999992,-0.000000|1.000000,2.000000,1.000000")
		TEXT("||StaticMeshComponent=/Game/Host/Maps/L_Host.L_Host:PersistentLevel.Door_2.StaticMeshComponent0|InitialLifeSpan=|Tags=|SpawnCollisionHandlingMethod=AlwaysSpawn"),
		TEXT("PersistentLevel.Marker|/Script/Engine.Actor|0.000000,0.000000,0.000000|0.000000,0.000000,-0.000000|1.000000,1.000000,1.000000")
		TEXT("||InitialLifeSpan=|Tags=(Spawn)|SpawnCollisionHandlingMethod=AlwaysSpawn"),
		TEXT("PersistentLevel.WorldSettings|/Script/Engine.WorldSettings|0.000000,0.000000,0.000000|0.000000,0.000000,-0.000000|1.000000,1.000000,1.000000")
		TEXT("||DefaultGameMode=|bGlobalGravitySet=|InitialLifeSpan=|Tags=|SpawnCollisionHandlingMethod=AlwaysSpawn"),
	}, TEXT("\n"));
	struct FGoldenField
	{
		const TCHAR* Package;
		const TCHAR* Path;
		FString Value;
	};
	// Each line of the skeleton's value is a bone's name, its parent's index and its transform.
	// The root has parent -1, spine has 0 (root) and hand_r has 1 (spine), so reordering the bones
	// changes the text.
	const FGoldenField Fields[] = {
		{FQuorvelHostAssets::Blueprint, TEXT("$Declarations"), TEXT("79809929b334db20d7bda82fc64a09337251e75f646a20ad00c3bcdc7ee910d3")},
		{FQuorvelHostAssets::Blueprint, TEXT("$Graph.ComputeBonus"), TEXT("3fb7f8fc7f5e1c3897746180538bc5b0d8e5626456daa2b0713a580ba2e314ff")},
		{FQuorvelHostAssets::Skeleton, TEXT("$ReferenceSkeleton"),
			TEXT("root:-1:0.000000,0.000000,0.000000|0.000000,0.000000,-0.000000|1.000000,1.000000,1.000000\n")
			TEXT("spine:0:0.000000,0.000000,40.000000|0.000000,0.000000,-0.000000|1.000000,1.000000,1.000000\n")
			TEXT("hand_r:1:12.500000,-3.000000,20.000000|0.000000,89.999994,-0.000000|1.000000,1.000000,1.000000\n")},
		{FQuorvelHostAssets::Map, TEXT("$MapScene"), Scene},
		{FQuorvelHostAssets::Map, TEXT("$MapActor.PersistentLevel.Marker.Tags"), TEXT("(Spawn)")},
		{FQuorvelHostAssets::Map, TEXT("$MapActor./Game/Host/Maps/L_Host_Sub.L_Host_Sub:PersistentLevel.Door_2.InitialLifeSpan"), TEXT("")},
		{FQuorvelHostAssets::Map, TEXT("$LevelScript.L_Host.$Declarations"), TEXT("f8c00d04a6c5a60944c1aaa170f60300df7476a08afd15dade7db5ae829cd178")},
	};
	for (const FGoldenField& Golden : Fields)
	{
		EXPECT_EQ(Utf8(Field(Records, Golden.Package, Golden.Path)), Utf8(Golden.Value)) << Utf8(Golden.Path);
	}
	EXPECT_EQ(Utf8(Field(Records, FQuorvelHostAssets::Blueprint, TEXT("$Graph.ComputeBonus"), TEXT("signature"))), "BlueprintGraph");
	EXPECT_EQ(Utf8(Field(Records, FQuorvelHostAssets::Map, TEXT("$MapScene"), TEXT("signature"))), "QuorvelMapScene.v3");

	// Several records belong to the map's package; the legacyScene field picks out the one that
	// also carries the package lists checked below.
	const TSharedPtr<FJsonObject>* Map = Records.FindByPredicate([](const TSharedPtr<FJsonObject>& Record) {
		return Record->GetStringField(TEXT("package")) == FQuorvelHostAssets::Map && Record->HasField(TEXT("legacyScene"));
	});
	// Has to be fatal, because FindByPredicate returns null when nothing matches and the pointer
	// is dereferenced next.
	ASSERT_NE(Map, nullptr);
	EXPECT_EQ(Utf8((*Map)->GetStringField(TEXT("legacyScene"))), Utf8(LegacyScene));
	TArray<FString> MapPackages;
	(*Map)->TryGetStringArrayField(TEXT("mapPackages"), MapPackages);
	// An absent field leaves the array empty and fails here. Array equality also covers the order,
	// so the map must come before its sub-level.
	EXPECT_EQ(MapPackages, (TArray<FString>{FQuorvelHostAssets::Map, FQuorvelHostAssets::SubLevel})) << "the sub-level is of the map's family";
	// The packages of the two placed actors (named after their paths' digests) and the external
	// folders of both maps.
	TArray<FString> SourcePackages;
	(*Map)->TryGetStringArrayField(TEXT("mapSourcePackages"), SourcePackages);
	// The 32 hex digits of a digest are split 1, 2 and 29 into two folders and a file name, as in
	// 4/FE/BF5E…. Renaming or moving an actor changes its path, and with it the digest and this
	// entry.
	EXPECT_EQ(SourcePackages, (TArray<FString>{TEXT("/Game/__ExternalActors__/Host/Maps/L_Host/4/FE/BF5E860986B148231066C580ADE65"),
								  TEXT("/Game/__ExternalActors__/Host/Maps/L_Host/6/05/C7E319B7EE94FD16987E4CE0776F6")}));
	TArray<FString> SourceRoots;
	(*Map)->TryGetStringArrayField(TEXT("mapSourceRoots"), SourceRoots);
	// An actors root and an objects root for each of the two maps. The sub-level's roots are
	// listed although no source package above lies under them.
	EXPECT_EQ(SourceRoots, (TArray<FString>{TEXT("/Game/__ExternalActors__/Host/Maps/L_Host"), TEXT("/Game/__ExternalActors__/Host/Maps/L_Host_Sub"),
							   TEXT("/Game/__ExternalObjects__/Host/Maps/L_Host"), TEXT("/Game/__ExternalObjects__/Host/Maps/L_Host_Sub")}));

	// Every host event: its identity, the function the game runs, its entry node's digest and the
	// digest of what it reaches. The getter two handlers read is shared by every event of the graph.
	struct FGoldenEvent
	{
		// The asset's object path, the entry node's GUID in lower case and the trigger, joined by
		// "::". One input node can give two events: the node ending in 0001 has a Pressed and a
		// Released row that differ only in the trigger, which is "None" for events without one.
		const TCHAR* EventId;
		// "None" in both Released rows: the event has an identity and digests, but no function of
		// its own to run.
		const TCHAR* Function;
		const TCHAR* Node;
		const TCHAR* Baseline;
		bool bShared;
	};
	// The rows must stay in the order in which the commandlet writes the event records, since they
	// are compared by index.
	const FGoldenEvent Events[] = {
		{TEXT("/Game/Host/BP_Host.BP_Host::51a7e000000000010000000100000000::None"), TEXT("InpAxisEvt_MoveForward_K2Node_InputAxisEvent_0"),
			TEXT("c6ec5d653c1ac0c31821918b91499699d6c1277cc328b24f6ba018615db85377"), TEXT("e3ec194cc159a895f44c5920d8bd2381fb60a5adc44afdbf9b535dcceff732d7"), true},
		{TEXT("/Game/Host/BP_Host.BP_Host::51a7e000000000010000000100000001::Pressed"), TEXT("InpActEvt_SpaceBar_K2Node_InputKey_0_0"),
			TEXT("2fa7016d3d3d944993b769f8f2fc3c9130a5ce7bccee3d54197ebfb168ca439f"), TEXT("28dc128fb360ae88c02e1f576270912c9c8e16ab66b788c832393f6ea18c4ac2"), true},
		{TEXT("/Game/Host/BP_Host.BP_Host::51a7e000000000010000000100000001::Released"), TEXT("None"),
			TEXT("1ab1167fab1877034249cd5e1577f86b59b879c5a22931ae158df7f6ab264278"), TEXT("d9fe1e17c217e2cb6758a4461895dc74376ddbe961fe5510d7562d7bc4307473"), true},
		{TEXT("/Game/Host/BP_Host.BP_Host::51a7e000000000010000000100000002::Pressed"), TEXT("InpActEvt_Fire_K2Node_InputAction_0_0"),
			TEXT("35ae4a4de745672a0a15dd6f6942e119b081f1467f81a59c4338874d3ca48150"), TEXT("d86db0339e6c6b789ce236c42edde72a6da00dafab197eeecba89f513686fc71"), true},
		{TEXT("/Game/Host/BP_Host.BP_Host::51a7e000000000010000000100000002::Released"), TEXT("None"),
			TEXT("0513919b6681c9c5b9cda77d5c3c517a0b1c97611c45858c8bc935fdc829ecf5"), TEXT("2d9efbb06bc6d871c5f7c8aa2016d801df97046e062598c9fc6554731f99e205"), true},
		{TEXT("/Game/Host/BP_Host.BP_Host::51a7e000000000010000000100000003::None"), TEXT("Celebrate"),
			TEXT("baae52ccfacaec775498e0396cad1239716625ce44e24970902a131d938035a1"), TEXT("4b8370f65851f2bb160df8d36bc4da311eb51e20135e4d4dc55243be75bb9cea"), true},
		{TEXT("/Game/Host/Maps/L_Host.L_Host:PersistentLevel.L_Host::51a7e000000000060000000000000000::None"), TEXT("OpenGate"),
			TEXT("0f7ed7d2973704c9fac04c9e8d72df7e2fa482a9dc07023bcf8dd43ad7819db8"), TEXT("2a196a210e2044f96714bd2912b625d4e009b54051f5477c581c2bf6c3ac7016"), false},
	};
	TArray<FString> EventIds;
	for (const TSharedPtr<FJsonObject>& Record : Records)
	{
		FString EventId;
		if (Record->TryGetStringField(TEXT("eventId"), EventId))
		{
			EventIds.Add(EventId);
		}
	}
	// Fatal because the loop indexes Events with the position in EventIds; an extra record would
	// read past the end of the table.
	ASSERT_EQ(EventIds.Num(), UE_ARRAY_COUNT(Events));
	for (int32 Index = 0; Index < EventIds.Num(); ++Index)
	{
		const FGoldenEvent& Golden = Events[Index];
		// Cannot come back null: each id was collected from these same records. HasField is tested
		// first so that records of other kinds are skipped without asking them for the field.
		const TSharedPtr<FJsonObject>& Event = *Records.FindByPredicate([&](const TSharedPtr<FJsonObject>& Record) { return Record->HasField(TEXT("eventId")) && Record->GetStringField(TEXT("eventId")) == EventIds[Index]; });
		EXPECT_EQ(Utf8(EventIds[Index]), Utf8(Golden.EventId));
		EXPECT_EQ(Utf8(Event->GetStringField(TEXT("function"))), Utf8(Golden.Function)) << Utf8(Golden.EventId);
		EXPECT_EQ(Utf8(Event->GetStringField(TEXT("entrySignature"))), Utf8(Golden.Node)) << Utf8(Golden.EventId);
		EXPECT_EQ(Utf8(Event->GetStringField(TEXT("baseline"))), Utf8(Golden.Baseline)) << Utf8(Golden.EventId);
		const TArray<TSharedPtr<FJsonValue>>& Shared = Event->GetArrayField(TEXT("shared"));
		// Guards the access to Shared[0] below. Being fatal, it also ends the test, so the events
		// after a mismatch are not checked.
		ASSERT_EQ(Shared.Num(), Golden.bShared ? 1 : 0) << Utf8(Golden.EventId);
		if (Golden.bShared)
		{
			// Node GUIDs are written in upper case here, unlike those inside the event ids. Every
			// shared row must name this same node with this same digest.
			EXPECT_EQ(Utf8(Shared[0]->AsObject()->GetStringField(TEXT("node"))), "51A7E000000000010000000100000007") << "the getter";
			EXPECT_EQ(Utf8(Shared[0]->AsObject()->GetStringField(TEXT("baseline"))), "d352a2514b9fc136091b0a3eb8a5d177ccd494f7633c7f7b2da80eb69bdb8641");
		}
	}
}
