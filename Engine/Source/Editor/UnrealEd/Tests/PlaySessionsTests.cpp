/*
 * Runs play-in-editor sessions on a headless editor and checks the worlds, game instances, game
 * modes and events that come out of them. The fixture opens the Arena map and binds the editor and
 * world delegates to one ordered log, Events, which the tests compare with exact lists. A request
 * only queues a session and the next Pump starts or refuses it; a running one ends by a request
 * and another Pump, or at once through EndPlayMap. Tests steer sessions through the class defaults
 * of UGameMapsSettings and the FEditorHookSlots bindings, both global state that teardown has to
 * reset.
 */
#include "EditorTestFixture.h"
#include "Reflected/EditorTestTypes.h"

#include "Components/StaticMeshComponent.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "GameMapsSettings.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	class PlaySessions : public FEditorTestFixture
	{
	protected:
		void SetUp() override
		{
			// The base creates GEditor and the content folder, so it runs before OpenMap.
			FEditorTestFixture::SetUp();
			FString Error;
			// A failure here returns before any delegate is bound; gtest then skips the test body
			// but still runs TearDown.
			ASSERT_TRUE(GEditor->OpenMap(TEXT("/Game/Maps/Arena"), Error)) << Utf8(Error);
			// Captures the Name pointer, not a copy of the text, so callers must pass string
			// literals or others that outlive the binding. The bool the delegates pass is ignored.
			auto Record = [this](const TCHAR* Name) { return [this, Name](const bool) { Events.Add(Name); }; };
			// The handles of these five are not kept because the base TearDown clears the
			// delegates whole. Recording a further editor delegate means clearing it there too.
			FEditorDelegates::PreBeginPIE.AddLambda(Record(TEXT("PreBeginPIE")));
			FEditorDelegates::BeginPIE.AddLambda(Record(TEXT("BeginPIE")));
			FEditorDelegates::PostPIEStarted.AddLambda(Record(TEXT("PostPIEStarted")));
			FEditorDelegates::PrePIEEnded.AddLambda(Record(TEXT("PrePIEEnded")));
			FEditorDelegates::EndPIE.AddLambda(Record(TEXT("EndPIE")));
			// The base does not clear the world delegates, so their handles are kept. A lambda
			// left bound would write to a destroyed fixture through its captured this.
			WorldInitHandle = FWorldDelegates::OnPostWorldInitialization.AddLambda([this](UWorld* World)
				{ Events.Add(TEXT("PostWorldInit ") + World->GetOutermost()->GetName()); });
			WorldBeginHandle = FWorldDelegates::OnWorldBeginPlay.AddLambda([this](UWorld* World)
				{ Events.Add(TEXT("WorldBeginPlay ") + World->GetOutermost()->GetName()); });
		}

		void TearDown() override
		{
			// Unbound before the base destroys the editor, so nothing that happens during teardown
			// reaches the log.
			FWorldDelegates::OnPostWorldInitialization.Remove(WorldInitHandle);
			FWorldDelegates::OnWorldBeginPlay.Remove(WorldBeginHandle);
			// Class defaults outlive the test, so a class set by one test would otherwise shape
			// the sessions of later ones.
			GetMutableDefault<UGameMapsSettings>()->GameInstanceClass = FSoftClassPath();
			GetMutableDefault<UGameMapsSettings>()->GlobalDefaultGameMode = FSoftClassPath();
			FEditorTestFixture::TearDown();
		}

		TArray<FString> Events;
		FDelegateHandle WorldInitHandle;
		FDelegateHandle WorldBeginHandle;
	};
}

TEST_F(PlaySessions, TwoInstancesEachGetAWorldCopyGameInstanceAndModeInEventOrder)
{
	UWorld* EditorWorld = GEditor->GetEditorWorld();
	// Spawned before the request so that it is part of the world the session copies.
	AStaticMeshActor* EditorActor = EditorWorld->SpawnActor<AStaticMeshActor>();
	ASSERT_NE(EditorActor, nullptr);
	GetMutableDefault<UGameMapsSettings>()->GameInstanceClass = FSoftClassPath(UEditorTestGameInstance::StaticClass());
	GetMutableDefault<UGameMapsSettings>()->GlobalDefaultGameMode = FSoftClassPath(AEditorTestGameMode::StaticClass());
	TArray<UObject*> Hooked;
	FEditorHookSlots::PlayObjectHook.BindLambda([&Hooked](UObject* Object) { Hooked.Add(Object); });

	FRequestPlaySessionParams Params;
	Params.NumInstances = 2;
	ASSERT_TRUE(GEditor->RequestPlaySession(Params));
	EXPECT_TRUE(GEditor->IsPlaySessionRequestQueued());
	EXPECT_FALSE(GEditor->RequestPlaySession(Params)) << "a second request while one is queued";
	EXPECT_TRUE(Events.IsEmpty()) << "a request acts on the next tick";
	Pump();
	EXPECT_FALSE(GEditor->IsPlaySessionRequestQueued());
	ASSERT_TRUE(GEditor->IsPlaySessionInProgress());

	// The order goes by phase, not by instance: both worlds are initialized before BeginPIE, and
	// both begin play before PostPIEStarted. The number in UEDPIE_0_ and UEDPIE_1_ is the instance
	// index.
	const TArray<FString> Expected = {TEXT("PreBeginPIE"), TEXT("PostWorldInit /Game/Maps/UEDPIE_0_Arena"), TEXT("PostWorldInit /Game/Maps/UEDPIE_1_Arena"),
		TEXT("BeginPIE"), TEXT("WorldBeginPlay /Game/Maps/UEDPIE_0_Arena"), TEXT("WorldBeginPlay /Game/Maps/UEDPIE_1_Arena"), TEXT("PostPIEStarted")};
	EXPECT_EQ(Events, Expected);

	const TArray<UWorld*> Worlds = GEditor->GetPlayWorlds();
	// Fatal, because the loop below indexes both worlds.
	ASSERT_EQ(Worlds.Num(), 2);
	EXPECT_EQ(GEditor->PlayWorld, Worlds[0]);
	for (int32 Index = 0; Index < 2; ++Index)
	{
		UWorld* World = Worlds[Index];
		EXPECT_TRUE(World->IsPlayInEditor());
		EXPECT_FALSE(World->IsPreviewWorld());
		EXPECT_TRUE(World->HasBegunPlay());
		EXPECT_NE(World, EditorWorld);
		UGameInstance* GameInstance = GEditor->GetPlayGameInstance(Index);
		ASSERT_NE(GameInstance, nullptr);
		EXPECT_TRUE(GameInstance->IsA<UEditorTestGameInstance>());
		EXPECT_EQ(World->GetGameInstance(), GameInstance);
		// Ties the position in GetPlayWorlds, the argument of GetPlayGameInstance and the
		// context's own number to the same index.
		EXPECT_EQ(GameInstance->GetWorldContext()->PIEInstance, Index);
		ASSERT_NE(World->GetAuthGameMode(), nullptr);
		EXPECT_TRUE(World->GetAuthGameMode()->IsA<AEditorTestGameMode>());
		// The copy of the editor's actor and its component reached the hook before begin play.
		TArray<AStaticMeshActor*> Copies;
		for (AActor* Actor : World->GetCurrentLevel()->Actors)
		{
			if (AStaticMeshActor* Copy = Cast<AStaticMeshActor>(Actor))
			{
				Copies.Add(Copy);
			}
		}
		// One editor actor gives one copy in each play world. Fatal because Copies[0] is read
		// next.
		ASSERT_EQ(Copies.Num(), 1);
		EXPECT_TRUE(Hooked.Contains(Copies[0]));
		EXPECT_TRUE(Hooked.Contains(Copies[0]->GetStaticMeshComponent()));
		for (AActor* Actor : World->GetCurrentLevel()->Actors)
		{
			EXPECT_TRUE(Hooked.Contains(Actor)) << Utf8(Actor->GetName());
		}
	}
	EXPECT_NE(GEditor->GetPlayGameInstance(0), GEditor->GetPlayGameInstance(1));
	// The loop checks only the class of each mode, so one mode shared by both worlds would pass
	// there and fails here.
	EXPECT_NE(Worlds[0]->GetAuthGameMode(), Worlds[1]->GetAuthGameMode());
	EXPECT_FALSE(Hooked.Contains(EditorActor)) << "the editor's own actors are not play objects";

	// Later spawns reach the hook too.
	AStaticMeshActor* Spawned = Worlds[1]->SpawnActor<AStaticMeshActor>();
	EXPECT_TRUE(Hooked.Contains(Spawned));
	EXPECT_TRUE(Hooked.Contains(Spawned->GetStaticMeshComponent()));

	// Drops the start events so that the comparison below covers the ending alone.
	Events.Empty();
	GEditor->RequestEndPlayMap();
	EXPECT_TRUE(GEditor->IsPlaySessionInProgress()) << "the end acts on the next tick";
	Pump();
	// Both events come once for the session, not once for each of its two instances.
	EXPECT_EQ(Events, (TArray<FString>{TEXT("PrePIEEnded"), TEXT("EndPIE")}));
	EXPECT_FALSE(GEditor->IsPlaySessionInProgress());
	EXPECT_EQ(GEditor->PlayWorld, nullptr);
	// The copy's package can no longer be found by name, which leaves the name free for the next
	// session.
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Maps/UEDPIE_0_Arena")), nullptr);
	EXPECT_TRUE(IsValid(EditorActor));
}

TEST_F(PlaySessions, ResolverSwapsReferencesInTheCopyOnlyAndNullKeepsThem)
{
	// Each mesh has its own package, so the actors refer to it from outside the map. RF_Standalone
	// keeps it through garbage collection, which matters for Replacement: nothing but raw pointers
	// holds it until the resolver returns it.
	UStaticMesh* Original = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Meshes/Original")), TEXT("Original"), EObjectFlags(RF_Public | RF_Standalone));
	UStaticMesh* Replacement = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Meshes/Replacement")), TEXT("Replacement"), EObjectFlags(RF_Public | RF_Standalone));
	UStaticMesh* Kept = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Meshes/Kept")), TEXT("Kept"), EObjectFlags(RF_Public | RF_Standalone));
	AStaticMeshActor* Swapped = GEditor->GetEditorWorld()->SpawnActor<AStaticMeshActor>();
	AStaticMeshActor* Unchanged = GEditor->GetEditorWorld()->SpawnActor<AStaticMeshActor>();
	Swapped->GetStaticMeshComponent()->SetStaticMesh(Original);
	Unchanged->GetStaticMeshComponent()->SetStaticMesh(Kept);
	// Null means "keep the reference", so Original becomes Replacement while Kept, like anything
	// else asked about, stays as it is.
	FEditorHookSlots::PlayObjectResolver.BindLambda([Original, Replacement](UObject* Object) -> UObject* { return Object == Original ? Replacement : nullptr; });

	GEditor->RequestPlaySession(FRequestPlaySessionParams());
	Pump();
	ASSERT_EQ(GEditor->GetPlayWorlds().Num(), 1);
	TArray<UStaticMesh*> PlayMeshes;
	for (AActor* Actor : GEditor->PlayWorld->GetCurrentLevel()->Actors)
	{
		if (AStaticMeshActor* Copy = Cast<AStaticMeshActor>(Actor))
		{
			PlayMeshes.Add(Copy->GetStaticMeshComponent()->GetStaticMesh());
		}
	}
	// The comparison depends on order: Swapped was spawned before Unchanged, and the copied level
	// lists them the same way.
	EXPECT_EQ(PlayMeshes, (TArray<UStaticMesh*>{Replacement, Kept}));
	EXPECT_EQ(Swapped->GetStaticMeshComponent()->GetStaticMesh(), Original) << "the editor world keeps its reference";
	GEditor->EndPlayMap();
}

TEST_F(PlaySessions, RefusedPreflightOrValidationCreatesNoWorldAndRaisesOnlyPreBegin)
{
	// Each bool is what its slot answers, with true letting the session go on.
	struct FCase
	{
		const TCHAR* Name;
		bool bPreflight;
		bool bValidation;
	};
	// Each case has exactly one slot refuse, so either refusal is shown to be enough by itself.
	const FCase Cases[] = {{TEXT("preflight refuses"), false, true}, {TEXT("loaded packages refused"), true, false}};
	for (const FCase& Case : Cases)
	{
		Events.Empty();
		// Binding again replaces the lambda of the previous case. The captured Case is an element
		// of Cases, which outlives the loop.
		FEditorHookSlots::PlayPreflight.BindLambda([&Case]() { return Case.bPreflight; });
		FEditorHookSlots::LoadedPackageValidation.BindLambda([&Case](FString& OutError)
		{
			OutError = TEXT("a loaded package changed");
			return Case.bValidation;
		});
		GEditor->RequestPlaySession(FRequestPlaySessionParams());
		Pump();
		// PreBeginPIE comes even for a refused session, so a listener cannot count on BeginPIE or
		// EndPIE following it.
		EXPECT_EQ(Events, (TArray<FString>{TEXT("PreBeginPIE")})) << Utf8(Case.Name);
		EXPECT_FALSE(GEditor->IsPlaySessionInProgress()) << Utf8(Case.Name);
		// The refused request is used up rather than tried again on the next tick, which lets the
		// next case queue its own.
		EXPECT_FALSE(GEditor->IsPlaySessionRequestQueued()) << Utf8(Case.Name);
		EXPECT_EQ(GEditor->PlayWorld, nullptr) << Utf8(Case.Name);
		EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Maps/UEDPIE_0_Arena")), nullptr) << Utf8(Case.Name);
		// Looks beyond PlayWorld at the live worlds, to catch a play world that was created but
		// not made current.
		for (UWorld* World : UWorld::GetLiveWorlds())
		{
			EXPECT_FALSE(World->IsPlayInEditor()) << Utf8(Case.Name);
		}
	}
}

// A map load of a play context swaps the instance's world for a play copy of that map's saved
// World: same game instance, a game mode, hooked actors, begun play; the old copy is torn down and
// the editor world and the map's own World stay as they were. A map without a World is refused.
TEST_F(PlaySessions, AMapLoadInAPlayContextPlaysThatMapsSavedWorld)
{
	UWorld* EditorWorld = GEditor->GetEditorWorld();
	// Stands for the saved map without writing a file: an inactive world in the package whose name
	// LoadMap is given below.
	UWorld* Entry = UWorld::CreateWorld(EWorldType::Inactive, false, TEXT("Entry"), CreatePackage(TEXT("/Game/Maps/Entry")), false);
	AStaticMeshActor* EntryActor = Entry->SpawnActor<AStaticMeshActor>();
	ASSERT_NE(EntryActor, nullptr);
	GetMutableDefault<UGameMapsSettings>()->GlobalDefaultGameMode = FSoftClassPath(AEditorTestGameMode::StaticClass());
	TArray<UObject*> Hooked;
	FEditorHookSlots::PlayObjectHook.BindLambda([&Hooked](UObject* Object) { Hooked.Add(Object); });
	GEditor->RequestPlaySession(FRequestPlaySessionParams());
	Pump();
	// After the second LoadMap this pointer is only compared, never followed, because the old copy
	// has been torn down by then.
	UWorld* Copy = GEditor->PlayWorld;
	ASSERT_NE(Copy, nullptr);
	UGameInstance* GameInstance = Copy->GetGameInstance();
	// The context belongs to the game instance, which survives the map change, so the reference
	// stays usable across both loads.
	FWorldContext& Context = *GameInstance->GetWorldContext();

	FString Error;
	EXPECT_FALSE(GEngine->LoadMap(Context, FURL(nullptr, TEXT("/Game/Maps/Nowhere"), TRAVEL_Absolute), Error));
	EXPECT_EQ(Utf8(Error), "Failed to load map '/Game/Maps/Nowhere'");
	EXPECT_EQ(GEditor->PlayWorld, Copy) << "a refused load keeps the world";

	// Emptied so that the list below shows a map change raising world events only; the session
	// itself neither ends nor starts again.
	Events.Empty();
	ASSERT_TRUE(GEngine->LoadMap(Context, FURL(nullptr, TEXT("/Game/Maps/Entry"), TRAVEL_Absolute), Error)) << Utf8(Error);
	UWorld* Played = GEditor->PlayWorld;
	ASSERT_NE(Played, Copy);
	EXPECT_EQ(GEditor->GetPlayWorlds(), TArray<UWorld*>({Played}));
	EXPECT_EQ(Context.World(), Played);
	// The new copy keeps the instance number, so /Game/Maps/Entry becomes
	// /Game/Maps/UEDPIE_0_Entry.
	EXPECT_EQ(Utf8(Played->GetOutermost()->GetName()), "/Game/Maps/UEDPIE_0_Entry");
	EXPECT_TRUE(Played->IsPlayInEditor());
	EXPECT_EQ(Played->GetGameInstance(), GameInstance);
	ASSERT_NE(Played->GetAuthGameMode(), nullptr);
	EXPECT_TRUE(Played->GetAuthGameMode()->IsA<AEditorTestGameMode>());
	EXPECT_TRUE(Played->HasBegunPlay());
	EXPECT_EQ(Events, (TArray<FString>{TEXT("PostWorldInit /Game/Maps/UEDPIE_0_Entry"), TEXT("WorldBeginPlay /Game/Maps/UEDPIE_0_Entry")}));
	int32 EntryCopies = 0;
	for (AActor* Actor : Played->GetCurrentLevel()->Actors)
	{
		// Counts static mesh actors only, since the level may also hold actors that were not
		// copied from the map.
		EntryCopies += Actor->IsA<AStaticMeshActor>() ? 1 : 0;
		EXPECT_TRUE(Hooked.Contains(Actor)) << Utf8(Actor->GetName());
	}
	EXPECT_EQ(EntryCopies, 1) << "the map's actor is copied";
	EXPECT_FALSE(Hooked.Contains(EntryActor));
	EXPECT_EQ(GEditor->GetEditorWorld(), EditorWorld);
	// Still being in Entry shows that the actor was duplicated, not moved into the play world.
	EXPECT_EQ(EntryActor->GetWorld(), Entry) << "the map's own World is not played";

	// Takes effect at once, without a Pump, unlike RequestEndPlayMap.
	GEditor->EndPlayMap();
	EXPECT_EQ(GEditor->PlayWorld, nullptr);
	EXPECT_EQ(FindPackage(nullptr, TEXT("/Game/Maps/UEDPIE_0_Entry")), nullptr);
}
