/*
 * Tests the lookup that turns exposed objects into handles and finds them again by handle, or by
 * class path and channel. The contract built in SetUp decides which classes may be exposed, and a
 * registration that breaks a rule yields an invalid handle. Objects are registered directly or
 * through a component that exposes its owner. A handle stops resolving once its object is
 * destroyed, it is unregistered or the world is deactivated.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelActor.h"
#include "QuorvelContract.h"
#include "QuorvelExposureComponent.h"
#include "QuorvelRuntimeTestTypes.h"
#include "QuorvelSubsystemTestAccess.h"
#include "QuorvelWorldFixture.h"

#include "Engine/GameInstance.h"
#include "Engine/World.h"
#include "Logging/LogCapture.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using FAccess = FQuorvelSubsystemTestAccess;

namespace
{
	class QuorvelExposure : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			GameInstance = Fixture.NewGameInstance();
			Subsystem = &FQuorvelWorldFixture::Subsystem(GameInstance);
			UQuorvelContract* Contract = &FQuorvelWorldFixture::GiveContract(*Subsystem);
			// Both classes are published, but AQuorvelActor alone allows exposure. This lets the
			// refusal test tell a class that is not allowed from one that the contract does not
			// list.
			for (UClass* Class : {AQuorvelActor::StaticClass(), AQuorvelTestOtherModActor::StaticClass()})
			{
				FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
				Type.ClassPath = FSoftClassPath(Class);
				Type.bAllowInstanceExposure = Class == AQuorvelActor::StaticClass();
			}
			World = Fixture.NewWorld(GameInstance);
			World->BeginPlay();
		}

		FQuorvelWorldFixture Fixture;
		UGameInstance* GameInstance = nullptr;
		UQuorvelSubsystem* Subsystem = nullptr;
		UWorld* World = nullptr;
		const FString ActorPath = AQuorvelActor::StaticClass()->GetPathName();
	};
}

TEST_F(QuorvelExposure, ExposedObjectsResolveByHandleAndChannelUntilTheyAreGone)
{
	AQuorvelActor* Door = World->SpawnActor<AQuorvelActor>();
	// An object without a world never fails the world check.
	AQuorvelActor* Detached = NewObject<AQuorvelActor>(GetTransientPackage());
	// The upper-case path is accepted, and the searches below find this registration under the
	// normal spelling, so class paths match without regard to case.
	const FQuorvelObjectHandle DoorHandle = Subsystem->RegisterExposedObject(Door, ActorPath.ToUpper(), TEXT("Doors"));
	const FQuorvelObjectHandle DetachedHandle = Subsystem->RegisterExposedObject(Detached, ActorPath, TEXT("Props"));
	ASSERT_TRUE(DoorHandle.IsValid());
	ASSERT_TRUE(DetachedHandle.IsValid());
	EXPECT_NE(Subsystem->RegisterExposedObject(Door, ActorPath, TEXT("Doors")), DoorHandle) << "each registration gets a new handle";
	EXPECT_EQ(Subsystem->ResolveExposedObject(DoorHandle), Door);
	EXPECT_EQ(Subsystem->ResolveExposedObject(DetachedHandle), Detached);
	// Two objects give three registrations: Door twice under Doors and Detached once under Props.
	EXPECT_EQ(Subsystem->FindExposedObjects(ActorPath, NAME_None).Num(), 3) << "no channel matches every channel";
	EXPECT_EQ(Subsystem->FindExposedObjects(ActorPath, TEXT("Props")), TArray<FQuorvelObjectHandle>({DetachedHandle}));

	// Neither of Door's two registrations is withdrawn by hand, so its destruction alone has to
	// empty both lookups.
	Door->Destroy();
	CollectGarbage();
	EXPECT_EQ(Subsystem->ResolveExposedObject(DoorHandle), nullptr);
	EXPECT_TRUE(Subsystem->FindExposedObjects(ActorPath, TEXT("Doors")).IsEmpty());
	Subsystem->UnregisterExposedObject(DetachedHandle);
	EXPECT_EQ(Subsystem->ResolveExposedObject(DetachedHandle), nullptr);
}

TEST_F(QuorvelExposure, RefusalsGiveTheInvalidHandle)
{
	AQuorvelActor* Actor = World->SpawnActor<AQuorvelActor>();
	AQuorvelTestOtherModActor* Closed = World->SpawnActor<AQuorvelTestOtherModActor>();
	UWorld* Other = Fixture.NewWorld(GameInstance, EWorldType::Game, false);
	AQuorvelActor* Elsewhere = Other->SpawnActor<AQuorvelActor>();
	UObject* NotAnActor = NewObject<UQuorvelTestListener>(GetTransientPackage());
	struct FCase
	{
		const char* Name;
		UObject* Object;
		FString ClassPath;
	};
	// Each case breaks one condition and keeps the others valid, so a refusal points to the
	// condition in its name.
	const FCase Cases[] = {
		{"unpublished class", Actor, TEXT("/Script/Game.Unknown")},
		{"no object", nullptr, ActorPath},
		{"exposure not allowed", Closed, AQuorvelTestOtherModActor::StaticClass()->GetPathName()},
		{"not of the public class", NotAnActor, ActorPath},
		{"another world", Elsewhere, ActorPath},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_FALSE(Subsystem->RegisterExposedObject(Case.Object, Case.ClassPath, NAME_None).IsValid()) << Case.Name;
	}
	// The same arguments are refused while the flag is set and accepted once it is cleared, which
	// ties the refusal to the flag.
	FAccess::Status(*Subsystem).bDeinitializing = true;
	EXPECT_FALSE(Subsystem->RegisterExposedObject(Actor, ActorPath, NAME_None).IsValid()) << "while shutting down";
	FAccess::Status(*Subsystem).bDeinitializing = false;
	EXPECT_TRUE(Subsystem->RegisterExposedObject(Actor, ActorPath, NAME_None).IsValid());
}

TEST_F(QuorvelExposure, TheComponentExposesItsOwnerWhilePlaying)
{
	AQuorvelActor* Owner = World->SpawnActor<AQuorvelActor>();
	UQuorvelExposureComponent* Component = NewObject<UQuorvelExposureComponent>(Owner);
	Component->Channel = TEXT("Doors");
	Owner->AddInstanceComponent(Component);
	// The world is already playing, so registering the component exposes its owner at once. The
	// channel must be set before this, because the registration uses it.
	Component->RegisterComponent();
	ASSERT_TRUE(Component->Handle.IsValid());
	EXPECT_EQ(Subsystem->ResolveExposedObject(Component->Handle), Owner);
	// The component clears its own handle when the owner is destroyed. The copy lets the test
	// check that the subsystem has forgotten the registration too, here without a garbage
	// collection.
	const FQuorvelObjectHandle Handle = Component->Handle;
	Owner->Destroy();
	EXPECT_FALSE(Component->Handle.IsValid());
	EXPECT_TRUE(Subsystem->FindExposedObjects(ActorPath, TEXT("Doors")).IsEmpty());
	EXPECT_EQ(Subsystem->ResolveExposedObject(Handle), nullptr);

	// An owner whose class may not be exposed is refused with a warning.
	FScopedLogCapture Capture;
	AQuorvelTestOtherModActor* Closed = World->SpawnActor<AQuorvelTestOtherModActor>();
	UQuorvelExposureComponent* Refused = NewObject<UQuorvelExposureComponent>(Closed);
	Closed->AddInstanceComponent(Refused);
	Refused->RegisterComponent();
	EXPECT_FALSE(Refused->Handle.IsValid());
	EXPECT_TRUE(Capture.ContainsMessage(FString::Printf(TEXT("Instance exposure denied for %s; compile and enable the public class policy"), *Closed->GetName())));
}

TEST_F(QuorvelExposure, DeactivatingTheWorldForgetsEveryExposure)
{
	AQuorvelActor* Actor = World->SpawnActor<AQuorvelActor>();
	const FQuorvelObjectHandle Handle = Subsystem->RegisterExposedObject(Actor, ActorPath, NAME_None);
	// Deactivation would prove nothing for a world that was never activated, so this is checked
	// first. The actor stays alive, which leaves deactivation as the reason the handle stops
	// resolving.
	ASSERT_EQ(FAccess::WorldScopes(*Subsystem).ActivatedWorld.Get(), World);
	Subsystem->DeactivateForWorld(World);
	EXPECT_EQ(Subsystem->ResolveExposedObject(Handle), nullptr);
}
