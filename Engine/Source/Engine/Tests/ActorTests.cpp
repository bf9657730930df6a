/*
 * Takes actors through a play world and checks spawning, naming, ownership, attachment, ticking
 * and destruction by their visible results. The fixture empties the event log and makes a world
 * whose play has not begun, so a test calls BeginPlay itself at the point where it wants actors to
 * start. Results are read back from the actors, from the level's actor list, from the log, or
 * through ActorNames, which turns an actor iteration into a list so that order and membership are
 * compared at once. The type text test needs no world and works on reflection data alone.
 */
#include "Components/AudioComponent.h"
#include "Components/SceneComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Kismet/GameplayStatics.h"
#include "Sound/SoundWave.h"
#include "EngineTestFixture.h"
#include "Logging/LogCapture.h"
#include "EngineUtils.h"
#include "Reflected/EngineTestTypes.h"
#include "TimerManager.h"
#include "UObject/UObjectGlobals.h"
#include "CoreTestStrings.h"

class ActorTest : public FEngineTestFixture
{
protected:
	void SetUp() override
	{
		FEngineTestFixture::SetUp();
		// Emptying the log first lets a test compare the whole of it, as the begin and end play
		// test does, without lines left from earlier work.
		EngineTestLog().Empty();
		World = CreatePlayWorld();
	}

	// Names come in the order the iterator yields them. The filter also accepts derived classes,
	// so passing AActor counts the world settings and the game mode, while the default sees only
	// the test actors.
	TArray<FString> ActorNames(UClass* Class = ATestActor::StaticClass()) const
	{
		TArray<FString> Names;
		for (FActorIterator It(World, Class); It; ++It)
		{
			Names.Add(It->GetName());
		}
		return Names;
	}

	UWorld* World = nullptr;
};

// The log lines carry the end play reason as a number after the name: Early is destroyed by a call
// and logs 0, Late is ended by the teardown of the world and logs 1.
TEST_F(ActorTest, SpawnBeforeAndAfterBeginPlayAndEndWithTheirReasons)
{
	FActorSpawnParameters Parameters;
	Parameters.Name = FName(TEXT("Early"));
	Parameters.ObjectFlags = RF_Transient;
	ATestActor* Early = World->SpawnActor<ATestActor>(Parameters);
	ASSERT_NE(Early, nullptr);
	EXPECT_TRUE(Early->HasAnyFlags(RF_Transient));
	EXPECT_EQ(Early->GetLevel(), World->PersistentLevel);
	EXPECT_FALSE(Early->HasActorBegunPlay());
	World->BeginPlay();
	EXPECT_TRUE(Early->HasActorBegunPlay());

	// The same parameters are used again, so only the changed fields differ. The name has to
	// change, because a second spawn under a name in use returns null.
	Parameters.Name = FName(TEXT("Late"));
	Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButAlwaysSpawn;
	ATestActor* Late = World->SpawnActor<ATestActor>(Parameters);
	ASSERT_NE(Late, nullptr);
	EXPECT_TRUE(Late->HasActorBegunPlay()) << "an actor spawned into a world at play begins at once";
	EXPECT_EQ(Late->SpawnCollisionHandlingMethod, ESpawnActorCollisionHandlingMethod::AdjustIfPossibleButAlwaysSpawn);

	EXPECT_TRUE(Early->Destroy());
	EXPECT_TRUE(Early->IsActorBeingDestroyed());
	EXPECT_TRUE(Early->Destroy()) << "destroying twice answers true and ends play once";
	// The teardown must come before the comparison, since it is what writes Late's end play line.
	// Early has ended already and adds nothing here, although Destroy was called on it twice.
	World->DestroyWorld(false);
	const TArray<FString> Expected = {TEXT("Actor.BeginPlay Early"), TEXT("Actor.BeginPlay Late"), TEXT("Actor.EndPlay Early 0"), TEXT("Actor.EndPlay Late 1")};
	EXPECT_EQ(EngineTestLog(), Expected) << EngineTestLogText();
}

TEST_F(ActorTest, RefusedSpawnsReturnNull)
{
	FActorSpawnParameters Named;
	Named.Name = FName(TEXT("Taken"));
	ASSERT_NE(World->SpawnActor<ATestActor>(Named), nullptr);
	FScopedLogCapture Capture;
	EXPECT_EQ(World->SpawnActor<ATestActor>(Named), nullptr) << "a taken name spawns nothing";
	// With this mode the name is only a wish: the spawn succeeds, but under another name, because
	// the first actor still holds "Taken".
	Named.NameMode = ESpawnActorNameMode::Requested;
	ATestActor* Renamed = World->SpawnActor<ATestActor>(Named);
	ASSERT_NE(Renamed, nullptr);
	EXPECT_NE(Renamed->GetFName(), FName(TEXT("Taken")));
	// The superclass of AActor is the nearest class that is not an actor, so this probes the edge
	// of the class check. The typed null picks the overload that takes a transform pointer.
	EXPECT_EQ(World->SpawnActor(AActor::StaticClass()->GetSuperClass(), static_cast<const FTransform*>(nullptr)), nullptr) << "not an actor class";
	EXPECT_EQ(World->SpawnActor(UActorComponent::StaticClass(), static_cast<const FTransform*>(nullptr)), nullptr) << "a component class";
	EXPECT_EQ(World->SpawnActor(nullptr, static_cast<const FTransform*>(nullptr)), nullptr);
}

TEST_F(ActorTest, DeferredSpawnFinishesAtTheGivenTransform)
{
	World->BeginPlay();
	// This differs from the identity transform given to the deferred spawn, so the later checks
	// can tell that the transform passed to FinishSpawning is the one that counts.
	const FTransform Where(FRotator(0.0, 90.0, 0.0), FVector(1.0, 2.0, 3.0));
	ATestActor* Actor = World->SpawnActorDeferred<ATestActor>(ATestActor::StaticClass(), FTransform::Identity, nullptr, nullptr,
		ESpawnActorCollisionHandlingMethod::AlwaysSpawn);
	ASSERT_NE(Actor, nullptr);
	// The root has to be in place before FinishSpawning, because an actor's location and rotation
	// are those of its root component.
	USceneComponent* Root = NewObject<USceneComponent>(Actor, FName(TEXT("Root")));
	Actor->SetRootComponent(Root);
	EXPECT_TRUE(Actor->IsActorBeingConstructed());
	EXPECT_FALSE(Actor->HasActorBegunPlay());
	// Finishing does three things the test observes: it ends construction, begins play at once
	// because the world is already at play, and registers the root, which the test never registers
	// itself.
	Actor->FinishSpawning(Where);
	EXPECT_FALSE(Actor->IsActorBeingConstructed());
	EXPECT_TRUE(Actor->HasActorBegunPlay());
	EXPECT_TRUE(Actor->GetActorLocation().Equals(FVector(1.0, 2.0, 3.0)));
	EXPECT_TRUE(Actor->GetActorTransform().Equals(Where));
	EXPECT_TRUE(Root->IsRegistered());
}

TEST_F(ActorTest, IteratorSkipsActorsBeingDestroyed)
{
	World->BeginPlay();
	ATestActor* A = World->SpawnActor<ATestActor>();
	ATestActor* B = World->SpawnActor<ATestActor>();
	ATestActor* C = World->SpawnActor<ATestActor>();
	const TArray<FString> All = {A->GetName(), B->GetName(), C->GetName()};
	EXPECT_EQ(ActorNames(), All);

	// The iterator is made while B is still alive, so skipping B has to happen during the advance
	// and cannot rest on a check made at construction alone.
	FActorIterator Before(World, ATestActor::StaticClass());
	B->Destroy();
	TArray<FString> Remaining;
	for (; Before; ++Before)
	{
		Remaining.Add(Before->GetName());
	}
	const TArray<FString> WithoutB = {A->GetName(), C->GetName()};
	EXPECT_EQ(Remaining, WithoutB) << "an iterator made before the destruction skips the dying actor";
	EXPECT_EQ(ActorNames(), WithoutB);
	// Two surviving test actors plus the world settings and the game mode make four.
	EXPECT_EQ(ActorNames(AActor::StaticClass()).Num(), 2 + 2) << "world settings and game mode are actors too";
}

// A destroyed actor first leaves an empty slot, and the list shrinks only when it is compacted.
// The test crosses that point with 300 actors and checks that iteration order and later removals
// still hold.
TEST_F(ActorTest, DestroyedActorsLeaveTheLevelInSpawnOrderAndCompactionKeepsItWorking)
{
	World->BeginPlay();
	ULevel* Level = World->PersistentLevel;
	TArray<ATestActor*> Spawned;
	for (int32 Index = 0; Index < 300; ++Index)
	{
		Spawned.Add(World->SpawnActor<ATestActor>());
	}
	// Counts the 300 spawned actors and whatever the level held before them, so the checks below
	// compare against this figure and not against 300.
	const int32 Before = Level->Actors.Num();
	Spawned[5]->Destroy();
	EXPECT_EQ(Level->Actors.Num(), Before) << "the destroyed actor's slot stays, empty";
	EXPECT_FALSE(Level->Actors.Contains(Spawned[5]));
	// Destroy has already taken the actor out of the level, so a second removal finds nothing and
	// answers false.
	EXPECT_FALSE(Level->RemoveActor(Spawned[5])) << "an actor leaves its level once";

	// Destroying every odd actor, then most of the rest, compacts the list along the way; the
	// survivors keep their spawn order and can still leave the level after compaction moved them.
	TArray<FString> Expected;
	for (int32 Index = 0; Index < Spawned.Num(); ++Index)
	{
		// Index 5 is gone already and is left out of both branches. The loop destroys the 149
		// other odd indexes and the 100 even ones below 200; the even indexes from 200 to 298
		// survive, which is 50 actors.
		if (Index != 5 && (Index % 2 == 1 || Index < 200))
		{
			Spawned[Index]->Destroy();
		}
		else if (Index != 5)
		{
			Expected.Add(Spawned[Index]->GetName());
		}
	}
	// Without compaction the count would still equal Before, because destroying an actor only
	// empties its slot. Before is at least 300, so the 50 survivors fit well under half of it.
	EXPECT_LT(Level->Actors.Num(), Before / 2) << "the list was compacted";
	EXPECT_EQ(ActorNames(), Expected);
	// This is the last survivor, whose slot has moved since it was spawned. Removal has to find it
	// at its present place.
	Spawned[298]->Destroy();
	Expected.Remove(Spawned[298]->GetName());
	EXPECT_EQ(ActorNames(), Expected);
	EXPECT_FALSE(Level->Actors.Contains(Spawned[298]));
	ATestActor* Late = World->SpawnActor<ATestActor>();
	Expected.Add(Late->GetName());
	EXPECT_EQ(ActorNames(), Expected) << "a new actor comes after the survivors";
}

TEST_F(ActorTest, OwnersKnowTheirChildrenAndADestroyedActorLeavesBoth)
{
	World->BeginPlay();
	ATestActor* Parent = World->SpawnActor<ATestActor>();
	FActorSpawnParameters Parameters;
	Parameters.Owner = Parent;
	ATestActor* First = World->SpawnActor<ATestActor>(Parameters);
	ATestActor* Second = World->SpawnActor<ATestActor>(Parameters);
	ATestActor* Grandchild = World->SpawnActor<ATestActor>();
	// Ownership is set here after the spawn, while First and Second got theirs through the spawn
	// parameters; both ways must fill the owner's list of children.
	Grandchild->SetOwner(Second);
	EXPECT_EQ(Parent->GetChildren().Num(), 2);
	EXPECT_TRUE(Parent->GetChildren().Contains(First) && Parent->GetChildren().Contains(Second));

	// First moves from Parent to Second, so Parent keeps one child and Second has two: Grandchild
	// and First.
	First->SetOwner(Second);
	EXPECT_EQ(Parent->GetChildren(), TArray<AActor*>({Second})) << "a new owner takes the child over";
	EXPECT_EQ(Second->GetChildren().Num(), 2);

	// Second stands in the middle of the chain, so destroying it must cut the link to its owner
	// above and the links to both children below.
	Second->Destroy();
	EXPECT_TRUE(Parent->GetChildren().IsEmpty()) << "the destroyed actor left its owner";
	EXPECT_EQ(First->GetOwner(), nullptr) << "and its children lost their owner";
	EXPECT_EQ(Grandchild->GetOwner(), nullptr);
}

TEST_F(ActorTest, ComponentsKeepTheirOrderAndAttachments)
{
	ATestActor* Actor = World->SpawnActor<ATestActor>();
	USceneComponent* Root = NewObject<USceneComponent>(Actor, FName(TEXT("Root")));
	USceneComponent* Arm = NewObject<USceneComponent>(Actor, FName(TEXT("Arm")));
	USceneComponent* Hand = NewObject<USceneComponent>(Actor, FName(TEXT("Hand")));
	Actor->SetRootComponent(Root);
	// Hand enters the instance list before anything is attached, yet the component list checked
	// below follows the order of creation: Root, Arm, Hand. The call also marks how Hand was
	// created.
	Actor->AddInstanceComponent(Hand);
	EXPECT_TRUE(Arm->AttachToComponent(Root, FAttachmentTransformRules::KeepRelativeTransform, FName(TEXT("Shoulder"))));
	EXPECT_TRUE(Hand->AttachToComponent(Arm, FAttachmentTransformRules::KeepRelativeTransform));
	// Hand already hangs from Root by way of Arm, so this attachment would close a loop. Attaching
	// a component to itself is the shortest loop and is refused too.
	EXPECT_FALSE(Root->AttachToComponent(Hand, FAttachmentTransformRules::KeepRelativeTransform)) << "a cycle is refused";
	EXPECT_FALSE(Root->AttachToComponent(Root, FAttachmentTransformRules::KeepRelativeTransform));
	EXPECT_EQ(Arm->GetAttachSocketName(), FName(TEXT("Shoulder")));

	TArray<USceneComponent*> Components;
	Actor->GetComponents(Components);
	const TArray<USceneComponent*> Expected = {Root, Arm, Hand};
	EXPECT_EQ(Components, Expected);
	EXPECT_EQ(Actor->FindComponentByClass<USceneComponent>(), Root);
	ASSERT_EQ(Actor->GetInstanceComponents().Num(), 1);
	EXPECT_EQ(Hand->CreationMethod, EComponentCreationMethod::Instance);

	Arm->SetRelativeLocation(FVector(10.0, 0.0, 0.0));
	Hand->SetRelativeLocation(FVector(0.0, 5.0, 0.0));
	Actor->SetActorLocation(FVector(100.0, 0.0, 0.0));
	// With no rotation or scale the offsets simply add up: 100 from the actor, 10 from Arm and 5
	// on the Y axis from Hand give (110, 5, 0).
	EXPECT_TRUE(Hand->GetComponentLocation().Equals(FVector(110.0, 5.0, 0.0)));

	ATestActor* Other = World->SpawnActor<ATestActor>();
	USceneComponent* OtherRoot = NewObject<USceneComponent>(Other, FName(TEXT("Root")));
	Other->SetRootComponent(OtherRoot);
	// An actor attaches through its root component, which is why Other gets a root first. The
	// parent actor reported below is the owner of Hand.
	EXPECT_TRUE(Other->AttachToComponent(Hand, FAttachmentTransformRules::KeepWorldTransform, FName(TEXT("Grip"))));
	EXPECT_EQ(Other->GetAttachParentActor(), Actor);
	EXPECT_EQ(Other->GetAttachParentSocketName(), FName(TEXT("Grip")));

	Arm->DestroyComponent();
	EXPECT_EQ(Hand->GetAttachParent(), nullptr) << "children are detached, not promoted";
	// The array still holds three entries from the earlier call. The comparison with two shows
	// that GetComponents replaces the contents and does not append.
	Actor->GetComponents(Components);
	const TArray<USceneComponent*> AfterDestroy = {Root, Hand};
	EXPECT_EQ(Components, AfterDestroy);
}

TEST_F(ActorTest, SwitchesLifeSpanAndTick)
{
	ATestActor* Actor = World->SpawnActor<ATestActor>();
	Actor->SetActorEnableCollision(false);
	Actor->SetActorHiddenInGame(true);
	Actor->SetReplicates(true);
	Actor->Tags.Add(FName(TEXT("Marked")));
	EXPECT_FALSE(Actor->GetActorEnableCollision());
	EXPECT_TRUE(Actor->IsHidden());
	EXPECT_TRUE(Actor->GetIsReplicated());
	// Tags are FName values, which compare without regard to case, so "marked" finds "Marked".
	EXPECT_TRUE(Actor->ActorHasTag(FName(TEXT("marked"))));
	Actor->SetActorLabel(TEXT("Visible Name"));
	// The label is compared case sensitively on purpose, because plain FString equality ignores
	// case and would miss a change of letters.
	EXPECT_TRUE(Actor->GetActorLabel().Equals(TEXT("Visible Name"), ESearchCase::CaseSensitive));

	FActorSpawnParameters Parameters;
	ATestActor* Mortal = World->SpawnActor<ATestActor>(Parameters);
	// The life span and the tick switch are both set after the spawn but before the world begins
	// play, and the checks below rely on them taking effect from there.
	Mortal->InitialLifeSpan = 2.0f;
	Mortal->PrimaryActorTick.bCanEverTick = false;
	World->BeginPlay();
	Pump(1.5f);
	EXPECT_FLOAT_EQ(Actor->TickedSeconds, 1.5f);
	EXPECT_FLOAT_EQ(Mortal->TickedSeconds, 0.0f) << "an actor that cannot tick does not tick";
	EXPECT_FALSE(Mortal->IsActorBeingDestroyed());
	// The total is now 2.5 seconds, past the life span of 2; after the first 1.5 seconds the actor
	// still had to be alive.
	Pump(1.0f);
	EXPECT_TRUE(Mortal->IsActorBeingDestroyed()) << "the life span ended";
	Actor->SetActorTickEnabled(false);
	Pump(1.0f);
	// The sum is 1.5 + 1.0; the last pumped second adds nothing because the tick was switched off
	// before it.
	EXPECT_FLOAT_EQ(Actor->TickedSeconds, 2.5f);
}

TEST_F(ActorTest, EndPlayEventReachesBoundFunctionsWithTheReason)
{
	World->BeginPlay();
	ATestActor* Watcher = World->SpawnActor<ATestActor>();
	ATestActor* Host = World->SpawnActor<ATestActor>();
	Host->OnEndPlay.AddDynamic(Watcher, &ATestActor::OnOtherEnded);
	// The same function is bound already, so the unique form adds nothing. A second binding would
	// show up as a second entry in EndedOthers.
	Host->OnEndPlay.AddUniqueDynamic(Watcher, &ATestActor::OnOtherEnded);
	EXPECT_TRUE(Host->OnEndPlay.IsAlreadyBound(Watcher, &ATestActor::OnOtherEnded));
	Host->Destroy();
	const TArray<FString> Expected = {Host->GetName() + TEXT(" 0")};
	EXPECT_EQ(Watcher->EndedOthers, Expected);

	UEnum* Reasons = StaticEnum<EEndPlayReason::Type>();
	ASSERT_NE(Reasons, nullptr);
	// The reasons written as numbers in these tests are the values of this enum, so its numbering
	// matters to the expected texts.
	EXPECT_EQ(Reasons->GetValueByNameString(TEXT("Quit")), 4);
	UFunction* Bound = Watcher->FindFunction(FName(TEXT("OnOtherEnded")));
	ASSERT_NE(Bound, nullptr);
	// Binding goes by reflected function, so the parameters must match those the delegate
	// declares.
	EXPECT_TRUE(Bound->IsSignatureCompatibleWith(FActorEndPlaySignature::StaticSignature()));
}

TEST(ActorType, TypeTextsNameActorClassesWithTheActorPrefix)
{
	struct FCase
	{
		UClass* Class;
		const char* Prefix;
	};
	const FCase Cases[] = {
		{AActor::StaticClass(), "A"},
		{AGameModeBase::StaticClass(), "A"},
		{ATestActor::StaticClass(), "A"},
		{UActorComponent::StaticClass(), "U"},
		{UGameInstance::StaticClass(), "U"},
		{UObject::StaticClass(), "U"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(Case.Class->GetPrefixCPP()), Case.Prefix) << Utf8(Case.Class->GetName());
	}

	const UFunction* Function = ATestActor::StaticClass()->FindFunctionByName(TEXT("OnOtherEnded"));
	ASSERT_NE(Function, nullptr);
	const FProperty* Parameter = Function->FindPropertyByName(TEXT("Actor"));
	ASSERT_NE(Parameter, nullptr);
	// The class name inside the pointer type must carry its prefix too, so this checks the prefix
	// through a parameter's type text.
	EXPECT_EQ(Utf8(Parameter->GetCPPType()), "TObjectPtr<AActor>");
	// Built by hand without an owner, since only its type text is wanted.
	const FClassProperty Subclass(FFieldVariant(), TEXT("Spawned"), RF_NoFlags, 0, CPF_None, ATestActor::StaticClass());
	EXPECT_EQ(Utf8(Subclass.GetCPPType()), "TSubclassOf<ATestActor>");
}

// An attached sound is a component of the parent's actor, attached at the named socket; without
// a sound or a parent in an actor nothing is made.
TEST_F(ActorTest, SoundsSpawnAttachedAtTheNamedSocket)
{
	AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform::Identity);
	ASSERT_NE(Actor, nullptr);
	USceneComponent* Parent = Actor->GetStaticMeshComponent();
	ASSERT_NE(Parent, nullptr);
	USoundWave* Sound = NewObject<USoundWave>();
	UAudioComponent* Audio = UGameplayStatics::SpawnSoundAttached(Sound, Parent, FName(TEXT("Muzzle")));
	ASSERT_NE(Audio, nullptr);
	EXPECT_EQ(Audio->Sound, Sound);
	EXPECT_EQ(Audio->GetOwner(), Actor);
	EXPECT_EQ(Audio->GetAttachParent(), Parent);
	EXPECT_EQ(Audio->GetAttachSocketName(), FName(TEXT("Muzzle")));
	EXPECT_TRUE(Audio->IsRegistered());

	// This component is created without an actor as its outer, so it has no owner that could hold
	// the new audio component.
	USceneComponent* Orphan = NewObject<USceneComponent>();
	EXPECT_EQ(UGameplayStatics::SpawnSoundAttached(nullptr, Parent, FName(TEXT("Muzzle"))), nullptr);
	EXPECT_EQ(UGameplayStatics::SpawnSoundAttached(Sound, nullptr, FName(TEXT("Muzzle"))), nullptr);
	EXPECT_EQ(UGameplayStatics::SpawnSoundAttached(Sound, Orphan, FName(TEXT("Muzzle"))), nullptr);
}
