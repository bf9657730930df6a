/*
 * Builds a fixed set of assets in memory, saves them as packages and then gets the originals out
 * of the way. Write drives it in three passes: make everything, save everything, move everything
 * aside, so no package is saved while another already has a temporary name. Identities that the
 * engine would otherwise pick at random are overwritten with fixed ones, which must happen after
 * the objects are complete and before they are saved. Maps take the same path as the other assets,
 * with their external actor packages handled alongside.
 */
#include "QuorvelHostAssets.h"

#include "Animation/ReferenceSkeleton.h"
#include "Animation/Skeleton.h"
#include "Curves/CurveFloat.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "GraphNodeTestUtils.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/DataTable.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/LevelScriptBlueprint.h"
#include "Engine/LevelStreaming.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/Texture.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Materials/MaterialInterface.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "WorldPartition/WorldPartition.h"

#include <gtest/gtest.h>

namespace
{
	using S = UEdGraphSchema_K2;

	UPackage* NewPackage(const TCHAR* Name)
	{
		// CreatePackage returns a package already in memory under this name, so leftovers would
		// mix with the new asset unnoticed without the check below.
		UPackage* Package = CreatePackage(Name);
		// An earlier fixture of this process moved its objects aside; nothing of that name is left.
		EXPECT_EQ(FindObject<UObject>(Package, *FPackageName::GetShortName(Name)), nullptr) << TCHAR_TO_UTF8(Name);
		return Package;
	}

	// Fixed identities of the nodes: the graph's place among the Blueprint's graphs and the node's
	// place in its graph.
	void FixNodeGuids(UBlueprint* Blueprint, uint32 Asset)
	{
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		for (int32 GraphIndex = 0; GraphIndex < Graphs.Num(); ++GraphIndex)
		{
			for (int32 NodeIndex = 0; NodeIndex < Graphs[GraphIndex]->Nodes.Num(); ++NodeIndex)
			{
				// The third node of the first graph in asset 1 gets (0x51A7E000, 1, 0, 2).
				// Identities follow position, so a node inserted early shifts all later ones in
				// its graph. The nonzero first part keeps the identity valid even when the other
				// parts are zero.
				Graphs[GraphIndex]->Nodes[NodeIndex]->NodeGuid = FGuid(0x51A7E000u, Asset, static_cast<uint32>(GraphIndex), static_cast<uint32>(NodeIndex));
			}
		}
	}

	// Builds the event graph first, then the timeline's data, then the function graph, and
	// compiles once at the end when all of them are in place.
	UBlueprint* MakeBlueprint()
	{
		UPackage* Package = NewPackage(FQuorvelHostAssets::Blueprint);
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), Package, TEXT("BP_Host"), BPTYPE_Normal);
		const FEdGraphPinType Bool(S::PC_Boolean, NAME_None, nullptr, EPinContainerType::None, false, false);
		// The variable has to exist before the getter node below, whose value pin takes its type
		// from it.
		EXPECT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("bReady"), Bool));
		EXPECT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Score"), FEdGraphPinType(S::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false)));

		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		UK2Node_InputAxisEvent* Forward = AddGraphNode<UK2Node_InputAxisEvent>(Graph, [](UK2Node_InputAxisEvent& Node) { Node.InputAxisName = TEXT("MoveForward"); });
		UK2Node_InputKey* Jump = AddGraphNode<UK2Node_InputKey>(Graph, [](UK2Node_InputKey& Node) { Node.InputKey = FKey(TEXT("SpaceBar")); });
		UK2Node_InputAction* Fire = AddGraphNode<UK2Node_InputAction>(Graph, [](UK2Node_InputAction& Node) { Node.InputActionName = TEXT("Fire"); });
		UK2Node_CustomEvent* Celebrate = AddGraphNode<UK2Node_CustomEvent>(Graph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = TEXT("Celebrate"); });
		// Each input event gets a branch of its own, so the getter is the only node that two of
		// them have in common.
		UK2Node_IfThenElse* ForwardBranch = AddGraphNode<UK2Node_IfThenElse>(Graph);
		UK2Node_IfThenElse* JumpBranch = AddGraphNode<UK2Node_IfThenElse>(Graph);
		UK2Node_IfThenElse* FireBranch = AddGraphNode<UK2Node_IfThenElse>(Graph);
		UK2Node_VariableGet* Ready = AddGraphNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("bReady")); });
		UK2Node_Timeline* Fade = AddGraphNode<UK2Node_Timeline>(Graph, [](UK2Node_Timeline& Node) { Node.TimelineName = TEXT("Fade"); });
		Forward->GetThenPin()->MakeLinkTo(ForwardBranch->GetExecPin());
		Jump->FindPin(TEXT("Pressed"))->MakeLinkTo(JumpBranch->GetExecPin());
		Fire->FindPin(TEXT("Pressed"))->MakeLinkTo(FireBranch->GetExecPin());
		Celebrate->GetThenPin()->MakeLinkTo(Fade->FindPin(TEXT("PlayFromStart")));
		// The getter both the axis and the key handler read.
		Ready->GetValuePin()->MakeLinkTo(ForwardBranch->GetConditionPin());
		Ready->GetValuePin()->MakeLinkTo(JumpBranch->GetConditionPin());
		// This condition has no link and uses a literal instead, which keeps the action event
		// independent of the shared getter.
		FireBranch->GetConditionPin()->DefaultValue = TEXT("true");

		// The timeline node holds only the name "Fade"; length and curves live in this template,
		// which belongs to the Blueprint and is matched by that name.
		UTimelineTemplate* Template = NewObject<UTimelineTemplate>(Blueprint, TEXT("Fade_Template"), RF_Transactional);
		Template->VariableName = TEXT("Fade");
		// The property names are built from the timeline's name: "Fade" plus "__Direction" here,
		// and "Fade" plus "_" plus the track "Alpha" below.
		Template->DirectionPropertyName = TEXT("Fade__Direction");
		FTTFloatTrack& Track = Template->FloatTracks.AddDefaulted_GetRef();
		Track.TrackName = TEXT("Alpha");
		Track.PropertyName = TEXT("Fade_Alpha");
		Track.CurveFloat = NewObject<UCurveFloat>(Template, TEXT("Alpha"));
		Track.CurveFloat->FloatCurve.AddKey(0.0f, 0.0f);
		// Together with the first key this makes Alpha rise from 0 to 1 over 1.5 seconds.
		Track.CurveFloat->FloatCurve.AddKey(1.5f, 1.0f);
		// The Blueprint must list the template before compiling, or the compiler would not find
		// the timeline's data.
		Blueprint->Timelines.Add(Template);

		UEdGraph* Bonus = FBlueprintEditorUtils::CreateNewGraph(Blueprint, TEXT("ComputeBonus"), S::StaticClass());
		FBlueprintEditorUtils::AddFunctionGraph(Blueprint, Bonus, true, nullptr);
		TArray<UK2Node_FunctionEntry*> Entries;
		TArray<UK2Node_FunctionResult*> Results;
		Bonus->GetNodesOfClass(Entries);
		Bonus->GetNodesOfClass(Results);
		EXPECT_EQ(Entries.Num(), 1);
		EXPECT_EQ(Results.Num(), 1);
		// The expectations above do not stop the function, so this guards the indexing when a node
		// is missing.
		if (Entries.Num() == 1 && Results.Num() == 1)
		{
			const FEdGraphPinType Int(S::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false);
			// Directions are seen from the node: a function's parameter leaves the entry node as
			// an output, and its return value enters the result node as an input.
			Entries[0]->CreateUserDefinedPin(TEXT("Base"), Int, EGPD_Output);
			Results[0]->CreateUserDefinedPin(TEXT("Bonus"), Int, EGPD_Input);
			Entries[0]->GetThenPin()->MakeLinkTo(Results[0]->GetExecPin());
		}
		// Runs after the last node of both graphs is added and before compiling, so the compiled
		// class is made from the fixed identities.
		FixNodeGuids(Blueprint, 1);
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		return Blueprint;
	}

	UDataTable* MakeTable()
	{
		UDataTable* Table = NewObject<UDataTable>(NewPackage(FQuorvelHostAssets::Table), TEXT("DT_Host"), RF_Public | RF_Standalone);
		// Must be set before any row is added, since the row struct decides how much memory a row
		// gets and how it is initialized.
		Table->RowStruct = FInputChord::StaticStruct();
		for (const TCHAR* Row : {TEXT("Jump"), TEXT("Crouch")})
		{
			Table->AddRow(FName(Row));
		}
		// The table returns untyped row memory. The cast holds because RowStruct is FInputChord,
		// and it must change together with that line.
		FInputChord* Crouch = reinterpret_cast<FInputChord*>(Table->FindRowUnchecked(TEXT("Crouch")));
		Crouch->Key = FKey(TEXT("C"));
		Crouch->bCtrl = true;
		reinterpret_cast<FInputChord*>(Table->FindRowUnchecked(TEXT("Jump")))->Key = FKey(TEXT("SpaceBar"));
		return Table;
	}

	USkeleton* MakeSkeleton()
	{
		USkeleton* Skeleton = NewObject<USkeleton>(NewPackage(FQuorvelHostAssets::Skeleton), TEXT("SK_Host"), RF_Public | RF_Standalone);
		// The modifier rebuilds the skeleton's derived bone data when it goes out of scope, so the
		// bones are complete only once this function has returned.
		FReferenceSkeletonModifier Modifier(Skeleton->GetReferenceSkeleton(), Skeleton);
		Modifier.Add(FMeshBoneInfo(TEXT("root"), INDEX_NONE), FTransform::Identity);
		Modifier.Add(FMeshBoneInfo(TEXT("spine"), 0), FTransform(FVector(0.0, 0.0, 40.0)));
		// The number is the parent's index, so parents are added first: root is 0, spine is 1.
		// Transforms are relative to the parent; with spine 40 up and unrotated, the hand lies at
		// (12.5, -3, 60) from the root.
		Modifier.Add(FMeshBoneInfo(TEXT("hand_r"), 1), FTransform(FRotator(0.0, 90.0, 0.0), FVector(12.5, -3.0, 20.0)));
		return Skeleton;
	}

	// 4x4, three mips of 8-bit BGRA.
	UTexture2D* MakeTexture()
	{
		UTexture2D* Texture = NewObject<UTexture2D>(NewPackage(FQuorvelHostAssets::Texture), TEXT("T_Host"), RF_Public | RF_Standalone);
		TArray<uint8> Pixels;
		// At four bytes a pixel the mips take 4x4x4 = 64, 2x2x4 = 16 and 1x1x4 = 4 bytes, 84 in
		// all, largest first.
		for (int32 Index = 0; Index < 64 + 16 + 4; ++Index)
		{
			// The cast wraps at 256: index 0 gives 1, index 50 gives 251 and index 51 gives 0. All
			// 84 values differ, so a shifted or swapped byte shows.
			Pixels.Add(static_cast<uint8>(Index * 5 + 1));
		}
		Texture->Source.Init(4, 4, 1, 3, TSF_BGRA8, Pixels.GetData());
		// Set after Init, which may give the source an identity of its own.
		Texture->Source.Id = FGuid(0x51A7E000u, 4, 0, 0);
		return Texture;
	}

	UMaterial* MakeMaterial()
	{
		UMaterial* Material = NewObject<UMaterial>(NewPackage(FQuorvelHostAssets::Material), TEXT("M_Host"), RF_Public | RF_Standalone);
		UMaterialExpressionConstant* Constant = NewObject<UMaterialExpressionConstant>(Material, TEXT("Constant"));
		Constant->Material = Material;
		Constant->R = 0.5f;
		UMaterialExpressionAdd* Add = NewObject<UMaterialExpressionAdd>(Material, TEXT("Add"));
		Add->Material = Material;
		Add->A = Constant;
		// Input B is not connected, so this constant is used for it and the base color comes to
		// 0.5 + 0.25 = 0.75.
		Add->ConstB = 0.25f;
		// The list holds every expression of the material, while BaseColor names only the last
		// one; Constant is reached through the input of Add.
		Material->Expressions = {Constant, Add};
		Material->BaseColor = Add;
		// A material's state identity is normally random, which would make the saved bytes differ
		// from run to run.
		Material->StateId = FGuid(0x51A7E000u, 5, 0, 0);
		return Material;
	}

	UWorld* MakeWorld(const TCHAR* PackageName)
	{
		UPackage* Package = NewPackage(PackageName);
		// The world takes the package's short name, "L_Host" for "/Game/Host/Maps/L_Host". The
		// last argument keeps it out of the root set, so it can be collected after MoveAside.
		return UWorld::CreateWorld(EWorldType::Editor, false, FName(*FPackageName::GetShortName(PackageName)), Package, false);
	}

	AActor* Place(UWorld* World, UClass* Class, const TCHAR* Name, const FTransform& Transform)
	{
		FActorSpawnParameters Parameters;
		// The name must still be free in this world. Both maps can have a "Door_2" because each
		// has its own level.
		Parameters.Name = FName(Name);
		return World->SpawnActor(Class, &Transform, Parameters);
	}

	// The map's Level Blueprint opens a gate on a custom event.
	void AddLevelScript(UWorld* World)
	{
		// The level creates its script Blueprint on this first request, and the graph is added by
		// hand below.
		ULevelScriptBlueprint* Script = World->PersistentLevel->GetLevelScriptBlueprint();
		Script->ParentClass = ALevelScriptActor::StaticClass();
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Script, TEXT("EventGraph"), S::StaticClass());
		FBlueprintEditorUtils::AddUbergraphPage(Script, Graph);
		UK2Node_CustomEvent* Open = AddGraphNode<UK2Node_CustomEvent>(Graph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = TEXT("OpenGate"); });
		UK2Node_IfThenElse* Branch = AddGraphNode<UK2Node_IfThenElse>(Graph);
		Open->GetThenPin()->MakeLinkTo(Branch->GetExecPin());
		FixNodeGuids(Script, 6);
		FKismetEditorUtilities::CompileBlueprint(Script);
	}

	TArray<UWorld*> MakeMaps()
	{
		UWorld* Sub = MakeWorld(FQuorvelHostAssets::SubLevel);
		Place(Sub, AStaticMeshActor::StaticClass(), TEXT("Door_2"), FTransform(FVector(400.0, 0.0, 0.0)));

		// A World Partition map: the actors placed after the partition is made are saved in packages
		// of their own, each with a fixed identity; the World Settings stay in the map's package.
		UWorld* World = MakeWorld(FQuorvelHostAssets::Map);
		UWorldPartition::CreateOrRepairWorldPartition(World->GetWorldSettings());
		AActor* Door = Place(World, AStaticMeshActor::StaticClass(), TEXT("Door_2"), FTransform(FRotator(0.0, 270.0, 0.0), FVector(100.0, -50.0, 0.0), FVector(1.0, 2.0, 1.0)));
		// A plain actor has no root component to hold a transform, so only the identity makes
		// sense here.
		AActor* Marker = Place(World, AActor::StaticClass(), TEXT("Marker"), FTransform::Identity);
		Marker->Tags = {TEXT("Spawn")};
		Door->SetActorGuid(FGuid(0x51A7E000u, 7, 0, 0));
		// The last number tells the two actors apart: 0 for the door, 1 for the marker.
		Marker->SetActorGuid(FGuid(0x51A7E000u, 7, 0, 1));
		ULevelStreaming* Streaming = NewObject<ULevelStreaming>(World, TEXT("L_Host_Sub_Streaming"));
		// The sub-level is referenced by package name, so the map stores a path and not the world
		// object made above.
		Streaming->SetWorldAssetByPackageName(FName(FQuorvelHostAssets::SubLevel));
		World->AddStreamingLevel(Streaming);
		AddLevelScript(World);
		// The main map comes first although the sub-level was made first, which matches the order
		// of Packages.
		return {World, Sub};
	}

	// The packages of a map's actors that are saved apart from it.
	TArray<UPackage*> ExternalActorPackages(const UObject* Asset)
	{
		TArray<UPackage*> Packages;
		const UWorld* World = Cast<UWorld>(Asset);
		// An asset that is not a world gives an empty list, so Save and MoveAside can call this
		// for all assets alike.
		for (const AActor* Actor : World ? World->PersistentLevel->Actors : TArray<AActor*>())
		{
			// A level's actor list can contain null entries.
			if (Actor != nullptr && Actor->IsPackageExternal())
			{
				Packages.Add(Actor->GetExternalPackage());
			}
		}
		return Packages;
	}

	void SavePackage(UPackage* Package, UObject* Asset, const FString& ContentDir)
	{
		const FString PackageName = Package->GetName();
		// Cuts the six characters of "/Game/", so "/Game/Host/Maps/L_Host" is saved as
		// "Host/Maps/L_Host" under ContentDir. Maps get the same extension as other assets.
		const FString File = ContentDir / PackageName.Mid(FCString::Strlen(TEXT("/Game/"))) + FPackageName::GetAssetPackageExtension();
		EXPECT_TRUE(UPackage::SavePackage(Package, Asset, RF_Standalone, *File)) << TCHAR_TO_UTF8(*PackageName);
	}

	// A map is saved with each of its external actors' packages.
	void Save(UObject* Asset, const FString& ContentDir)
	{
		SavePackage(Asset->GetOutermost(), Asset, ContentDir);
		for (UPackage* Package : ExternalActorPackages(Asset))
		{
			SavePackage(Package, nullptr, ContentDir);
		}
	}

	// The saved packages leave their names, so that a load of those names reads the files.
	void MoveAside(UObject* Asset)
	{
		// Counts across all calls in the process, so a second Write never reuses a temporary name.
		// The first asset moved becomes "/Temp/QuorvelHostAssets1_BP_Host".
		static int32 Moved = 0;
		for (UPackage* Package : ExternalActorPackages(Asset))
		{
			Package->Rename(*FString::Printf(TEXT("/Temp/QuorvelHostAssets%d_ExternalActor"), ++Moved));
		}
		UPackage* Package = Asset->GetOutermost();
		Package->Rename(*FString::Printf(TEXT("/Temp/QuorvelHostAssets%d_%s"), ++Moved, *Asset->GetName()));
		// The standalone flag keeps an asset alive in the editor without references; with it gone
		// and the object marked, the next garbage collection can free it.
		Asset->ClearFlags(RF_Standalone);
		Asset->MarkAsGarbage();
	}
}

TArray<FString> FQuorvelHostAssets::Packages()
{
	return {Blueprint, Table, Skeleton, Texture, Material, Map, SubLevel};
}

void FQuorvelHostAssets::Write(const FString& ContentDir)
{
	// The order here and in MakeMaps has to agree with Packages, which promises the order of
	// writing.
	TArray<UObject*> Assets = {MakeBlueprint(), MakeTable(), MakeSkeleton(), MakeTexture(), MakeMaterial()};
	for (UWorld* World : MakeMaps())
	{
		Assets.Add(World);
	}
	for (UObject* Asset : Assets)
	{
		Save(Asset, ContentDir);
	}
	for (UObject* Asset : Assets)
	{
		MoveAside(Asset);
	}
}
