/*
 * Spawns the game's host Blueprints in a live world, calls their functions through reflection and
 * logs what comes back, so a change to that content shows in the log. The content is found by path
 * at run time, so functions are checked for existence and parameter size before ProcessEvent gets
 * a raw buffer. The host actor outlives the call for a second, delayed reading of its cheer count,
 * while the pawn is destroyed before its step returns.
 */
#include "SampleHostReport.h"

#include "SampleGameLog.h"
#include "SampleItemRow.h"

#include "Blueprint/WidgetBlueprintLibrary.h"
#include "Blueprint/WidgetTree.h"
#include "Components/ActorComponent.h"
#include "Engine/DataTable.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "TimerManager.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	// Past the second On Cheer waits before it adds the bonus.
	constexpr float CountDelaySeconds = 1.5f;

	void ReportHostActor(UWorld& World)
	{
		UClass* HostClass = LoadObject<UClass>(nullptr, TEXT("/Game/Blueprints/BP_Host.BP_Host_C"));
		const FTransform Origin;
		AActor* Host = HostClass ? World.SpawnActor(HostClass, &Origin) : nullptr;
		UFunction* Greet = Host ? HostClass->FindFunctionByName(TEXT("Greet")) : nullptr;
		UFunction* Cheer = Host ? HostClass->FindFunctionByName(TEXT("OnCheer")) : nullptr;
		// Each function must have exactly one int32 of parameters: Greet its return value, OnCheer
		// its Times. ProcessEvent works on the caller's memory, so a larger block would run past
		// the local variable. A failed load or spawn ends up here too, as both lookups are null
		// then.
		if (!Greet || !Cheer || Greet->ParmsSize != sizeof(int32) || Cheer->ParmsSize != sizeof(int32))
		{
			UE_LOG(LogSampleGame, Error, TEXT("The host Blueprint /Game/Blueprints/BP_Host cannot be spawned with its Greet and OnCheer"));
			return;
		}
		int32 Greeting = 0;
		Host->ProcessEvent(Greet, &Greeting);
		UE_LOG(LogSampleGame, Display, TEXT("Host greets with %d"), Greeting);
		// Compute(Amount, out Out, out Sum), three integers in that order.
		UFunction* Compute = HostClass->FindFunctionByName(TEXT("Compute"));
		if (Compute && Compute->ParmsSize == 3 * sizeof(int32))
		{
			// The block follows the parameter order: 6 goes in at index 0, Out comes back at 1 and
			// Sum at 2. A Compute that is missing or has another size is skipped without a
			// message.
			int32 Parms[3] = {6, 0, 0};
			Host->ProcessEvent(Compute, Parms);
			UE_LOG(LogSampleGame, Display, TEXT("Host computes %d from 6, with %d out"), Parms[2], Parms[1]);
		}
		int32 Times = 3;
		UE_LOG(LogSampleGame, Display, TEXT("Host fires On Cheer (%d times)"), Times);
		Host->ProcessEvent(Cheer, &Times);
		const FProperty* Cheers = HostClass->FindPropertyByName(TEXT("Cheers"));
		// A count of -1 means that the class has no Cheers variable.
		UE_LOG(LogSampleGame, Display, TEXT("Host counted %d cheers"), Cheers ? *Cheers->ContainerPtrToValuePtr<int32>(Host) : -1);
		// On Cheer counts the cheers at once and adds the host's bonus after a delay of a second,
		// which the world's ticks run down: the host stays until then.
		const TWeakObjectPtr<AActor> Counting(Host);
		// The handle is dropped on return, which does not stop the timer; it only means nothing
		// can cancel it through the handle.
		FTimerHandle Later;
		World.GetTimerManager().SetTimer(Later, [Counting, Cheers]() {
			// The actor may be gone by now, and the weak pointer is null then. Cheers belongs to
			// the actor's class, so it is read only while the actor is known to exist.
			if (AActor* Counted = Counting.Get())
			{
				UE_LOG(LogSampleGame, Display, TEXT("Host counted %d cheers after On Cheer's delay"), Cheers ? *Cheers->ContainerPtrToValuePtr<int32>(Counted) : -1);
				Counted->Destroy();
			}
		}, CountDelaySeconds, false);
	}

	// The component and widget types the Contract publishes, made in play: the score component on
	// the pawn, the scoreboard as a widget of the world.
	void ReportPublishedTypes(UWorld& World, AActor& Pawn)
	{
		UClass* ScoreClass = LoadObject<UClass>(nullptr, TEXT("/Game/Blueprints/BP_ScoreComponent.BP_ScoreComponent_C"));
		UClass* BoardClass = LoadObject<UClass>(nullptr, TEXT("/Game/Blueprints/WBP_Scoreboard.WBP_Scoreboard_C"));
		// The class is checked first because NewObject needs one that derives from the type it
		// returns; a wrong or missing class gives null and is logged as "no".
		UActorComponent* Score = ScoreClass && ScoreClass->IsChildOf(UActorComponent::StaticClass()) ? NewObject<UActorComponent>(&Pawn, ScoreClass) : nullptr;
		if (Score)
		{
			// A component made with NewObject stays outside the world until it is registered.
			Score->RegisterComponent();
		}
		const UUserWidget* Board = BoardClass && BoardClass->IsChildOf(UUserWidget::StaticClass()) ? UWidgetBlueprintLibrary::Create(&World, BoardClass, nullptr) : nullptr;
		UE_LOG(LogSampleGame, Display, TEXT("Published types in play: the score component registers on the pawn: %s; the scoreboard widget is made: %s"),
			Score && Score->IsRegistered() ? TEXT("yes") : TEXT("no"), Board ? TEXT("yes") : TEXT("no"));
	}

	// The host pawn's MoveForward handler, called with an axis value of 0.75 as the input system
	// calls it, and the Forward its branch writes; a Mod may override that one event.
	void ReportHostPawn(UWorld& World)
	{
		UClass* PawnClass = LoadObject<UClass>(nullptr, TEXT("/Game/Blueprints/BP_HostPawn.BP_HostPawn_C"));
		const FTransform Origin;
		AActor* Pawn = PawnClass ? World.SpawnActor(PawnClass, &Origin) : nullptr;
		// The name is generated from the axis event's node in the pawn's graph, so replacing that
		// node can change it and lead to the error below.
		UFunction* MoveForward = Pawn ? PawnClass->FindFunctionByName(TEXT("InpAxisEvt_MoveForward_K2Node_InputAxisEvent_0")) : nullptr;
		const FFloatProperty* Forward = PawnClass ? CastField<FFloatProperty>(PawnClass->FindPropertyByName(TEXT("Forward"))) : nullptr;
		const FBoolProperty* Started = PawnClass ? CastField<FBoolProperty>(PawnClass->FindPropertyByName(TEXT("bStarted"))) : nullptr;
		if (!MoveForward || !Forward || !Started || MoveForward->ParmsSize != sizeof(float))
		{
			UE_LOG(LogSampleGame, Error, TEXT("The host pawn /Game/Blueprints/BP_HostPawn cannot be spawned with its MoveForward handler, Forward and bStarted"));
			// The spawn may have worked although a lookup failed, so the pawn is removed on this
			// path as well.
			if (Pawn)
			{
				Pawn->Destroy();
			}
			return;
		}
		float AxisValue = 0.75f;
		Pawn->ProcessEvent(MoveForward, &AxisValue);
		UE_LOG(LogSampleGame, Display, TEXT("Pawn began play: %s; MoveForward(0.75) leaves Forward at %.4f"), Started->GetPropertyValue(Started->ContainerPtrToValuePtr<void>(Pawn)) ? TEXT("yes") : TEXT("no"),
			*Forward->ContainerPtrToValuePtr<float>(Pawn));
		// The score component is created on this pawn, so this has to come before Destroy.
		ReportPublishedTypes(World, *Pawn);
		Pawn->Destroy();
	}

	void ReportItems()
	{
		const UDataTable* Items = LoadObject<UDataTable>(nullptr, TEXT("/Game/Data/DT_Items.DT_Items"));
		if (!Items || Items->GetRowStruct() != FSampleItemRow::StaticStruct())
		{
			UE_LOG(LogSampleGame, Error, TEXT("The item table /Game/Data/DT_Items cannot be read"));
			return;
		}
		TArray<FName> Names = Items->GetRowNames();
		// Sorting by text makes the log independent of the order in which rows were added: Shield
		// comes before Sword.
		Names.Sort(FNameLexicalLess());
		for (const FName& Name : Names)
		{
			// The names come from this same table and its row struct was checked above, so the
			// lookup finds a row for each name and Row is used without a null check.
			const FSampleItemRow* Row = Items->FindRow<FSampleItemRow>(Name, TEXT("sample host report"));
			UE_LOG(LogSampleGame, Display, TEXT("Item %s: count %d, weight %.1f, tag %s, rarity %s"), *Name.ToString(), Row->Count, Row->Weight,
				*Row->Tag.ToString(), *StaticEnum<ESampleRarity>()->GetNameStringByValue(static_cast<int64>(Row->Rarity)));
		}
	}
}

void SampleHostReport::Report(UWorld& World)
{
	// The steps do not depend on each other: when one logs an error and returns, the next still
	// runs.
	ReportHostActor(World);
	ReportHostPawn(World);
	ReportItems();
}
