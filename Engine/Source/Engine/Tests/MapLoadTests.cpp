/*
 * Sends a game instance to the same map twice, with a different file behind the map's name each
 * time. SaveMap builds a map, writes it and returns the file's bytes; PutMapFile puts chosen bytes
 * at the map's path; Browse travels there and returns the world now in play. PlacedActors and
 * OpenGate then look into that world. The global engine has to exist before the game instance is
 * made, and the wanted bytes have to be in place before each Browse.
 */
#include "BlueprintClassBuilder.h"
#include "Engine/Engine.h"
#include "Engine/GameInstance.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/World.h"
#include "Misc/CommandLine.h"
#include "Misc/FileHelper.h"
#include "MountedContentTest.h"
#include "Reflected/EngineTestTypes.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A game loads a map's saved World: the actors placed in its level and its Level Blueprint play,
// and each load reads the map's file anew.
namespace
{
	const TCHAR* const MapName = TEXT("/MapTest/Maps/Gate");
	const TCHAR* const ScriptName = TEXT("/MapTest/Maps/BP_GateScript");

	class MapLoad : public FMountedContentTest
	{
	public:
		MapLoad()
			: FMountedContentTest(TEXT("/MapTest/"), TEXT("MapLoadContent"))
		{
		}

	protected:
		void SetUp() override
		{
			FMountedContentTest::SetUp();
			// Emptied before the engine is created, so that options meant for the test program do
			// not reach it.
			FCommandLine::Set(TEXT(""));
			UEngine::CreateGlobalEngine();
			// The log outlives a single test, so it is emptied at both ends; a BeginPlay line
			// found in it then comes from this test.
			EngineTestLog().Empty();
		}

		void TearDown() override
		{
			// Browse makes the instance on demand, so a test that stopped earlier has none.
			// Shutdown comes first and needs the engine, which is destroyed afterwards; the
			// instance leaves the root set before it is marked, as a rooted object may not be
			// garbage.
			if (GameInstance != nullptr)
			{
				GameInstance->Shutdown();
				GameInstance->RemoveFromRoot();
				GameInstance->MarkAsGarbage();
			}
			UEngine::DestroyGlobalEngine();
			EngineTestLog().Empty();
			FMountedContentTest::TearDown();
		}

		// The Level Blueprint's class: OpenGate sets GateOpen (0 by default) to 1.
		UClass* ScriptClass()
		{
			// SaveMap asks for the class each time it runs. A later call gets the class still in
			// memory, since unloading the map leaves this package alone, and no second class is
			// built under the same name.
			if (UClass* Existing = FindObject<UClass>(nullptr, *(FString(ScriptName) + TEXT(".BP_GateScript_C"))))
			{
				return Existing;
			}
			FBlueprintClassBuilder Builder(ScriptName, ALevelScriptActor::StaticClass());
			FProperty* GateOpen = Builder.AddVariable<int32>(TEXT("GateOpen"));
			UFunction* OpenGate = Builder.AddFunction(TEXT("OpenGate"));
			FBlueprintClassBuilder::LinkFunction(OpenGate);
			FScriptAssembler A(OpenGate);
			// Let takes the property being assigned, then the target and the value: here GateOpen
			// on the running actor, and the constant 1.
			A.Let(GateOpen).Instance(GateOpen).IntConst(1);
			A.Return().Nothing().EndOfScript();
			A.Finish();
			UClass* Class = Builder.Finish();
			EXPECT_TRUE(UPackage::SavePackage(Builder.Package, Builder.Blueprint, RF_Standalone, *FPackageName::LongPackageNameToFilename(ScriptName, TEXT(".uasset"))));
			return Class;
		}

		// The map's file as saved with the Level Blueprint's actor and one test actor placed under
		// ActorName; the map leaves memory.
		TArray<uint8> SaveMap(const TCHAR* ActorName)
		{
			UWorld* World = UWorld::CreateWorld(EWorldType::Inactive, false, FName(TEXT("Gate")), CreatePackage(MapName), false);
			FActorSpawnParameters Script;
			Script.Name = TEXT("GateScript");
			// The level keeps its script actor in a pointer of its own as well, and OpenGate
			// reaches the actor through that pointer.
			World->PersistentLevel->LevelScriptActor = Cast<ALevelScriptActor>(World->SpawnActor(ScriptClass(), nullptr, Script));
			FActorSpawnParameters Placed;
			Placed.Name = ActorName;
			World->SpawnActor<ATestActor>(ATestActor::StaticClass(), Placed);
			const FString File = FPackageName::LongPackageNameToFilename(MapName, FPackageName::GetMapPackageExtension());
			TArray<uint8> Bytes;
			// EXPECT and not ASSERT, because gtest's fatal assertions return without a value and
			// so do not compile in a function that returns one.
			EXPECT_TRUE(UPackage::SavePackage(World->GetOutermost(), World, RF_Standalone, *File));
			EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *File));
			// Frees the package name for the next SaveMap or Browse; the bytes already read are
			// all that is kept of this map.
			World->DestroyWorld(false);
			UnloadPackage(MapName);
			return Bytes;
		}

		static void PutMapFile(const TArray<uint8>& Bytes)
		{
			ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *FPackageName::LongPackageNameToFilename(MapName, FPackageName::GetMapPackageExtension())));
		}

		UWorld* Browse()
		{
			// Made once and then reused, so a second Browse travels in the same world context and
			// replaces the world there. It is rooted because the garbage collector does not see
			// the plain pointer in this test class.
			if (GameInstance == nullptr)
			{
				GameInstance = NewObject<UGameInstance>(GetTransientPackage());
				GameInstance->AddToRoot();
				GameInstance->InitializeStandalone();
			}
			FString Error;
			EXPECT_EQ(GEngine->Browse(*GameInstance->GetWorldContext(), FURL(nullptr, MapName, TRAVEL_Absolute), Error), EBrowseReturnVal::Success)
				<< TCHAR_TO_UTF8(*Error);
			return GameInstance->GetWorld();
		}

		static std::vector<std::string> PlacedActors(const UWorld& World)
		{
			std::vector<std::string> Names;
			for (const AActor* Actor : World.PersistentLevel->Actors)
			{
				// Actors can hold null entries, and the class filter leaves out what the map holds
				// besides the test actors, such as its script actor.
				if (Actor != nullptr && Actor->IsA<ATestActor>())
				{
					Names.push_back(TCHAR_TO_UTF8(*Actor->GetName()));
				}
			}
			return Names;
		}

		// Runs the Level Blueprint's OpenGate; GateOpen before and after, as "0 -> 1".
		static std::string OpenGate(const UWorld& World)
		{
			ALevelScriptActor* Script = World.PersistentLevel->LevelScriptActor;
			UFunction* Function = Script != nullptr ? Script->FindFunction(TEXT("OpenGate")) : nullptr;
			// The variable exists only in the class put together by ScriptClass, so it has no C++
			// member and is read through its property.
			const FIntProperty* GateOpen = Script != nullptr ? CastField<FIntProperty>(Script->GetClass()->FindPropertyByName(TEXT("GateOpen"))) : nullptr;
			if (Function == nullptr || GateOpen == nullptr)
			{
				return "no Level Blueprint";
			}
			const int32 Before = *GateOpen->ContainerPtrToValuePtr<int32>(Script);
			Script->ProcessEvent(Function, nullptr);
			return std::to_string(Before) + " -> " + std::to_string(*GateOpen->ContainerPtrToValuePtr<int32>(Script));
		}

		UGameInstance* GameInstance = nullptr;
	};
}

TEST_F(MapLoad, TheGamePlaysTheSavedWorldAndEachLoadReadsTheMapsFileAnew)
{
	// Both maps are saved to the same path, so the file on disk now holds WideGate; Door's bytes
	// have to be put back before the first Browse.
	const TArray<uint8> WithDoor = SaveMap(TEXT("Door"));
	const TArray<uint8> WithGate = SaveMap(TEXT("WideGate"));
	PutMapFile(WithDoor);

	UWorld* First = Browse();
	ASSERT_NE(First, nullptr);
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*First->GetPathName())), "/MapTest/Maps/Gate.Gate");
	EXPECT_EQ(First->WorldType, EWorldType::Game);
	EXPECT_TRUE(First->HasBegunPlay());
	EXPECT_EQ(PlacedActors(*First), std::vector<std::string>{"Door"}) << "the level's placed actor is in the game world";
	EXPECT_TRUE(EngineTestLog().Contains(TEXT("Actor.BeginPlay Door")));
	EXPECT_TRUE(UWorld::GetLiveWorlds().Contains(First));
	EXPECT_EQ(OpenGate(*First), "0 -> 1");

	// The map's file changes (as a Mod's map Pak replaces it): the next load plays what it holds
	// now, from its saved values.
	PutMapFile(WithGate);
	UWorld* Second = Browse();
	ASSERT_NE(Second, nullptr);
	EXPECT_NE(Second, First);
	EXPECT_FALSE(IsValid(First)) << "the first world ended";
	EXPECT_EQ(Second->GetOutermost()->GetName(), FString(MapName));
	EXPECT_EQ(PlacedActors(*Second), std::vector<std::string>{"WideGate"});
	// Starts from 0 again although the first world had set it to 1, so the value comes from the
	// file and not from the earlier world.
	EXPECT_EQ(OpenGate(*Second), "0 -> 1");
}
