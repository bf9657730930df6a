/*
 * Builds a small level in memory, adds its access policy to a contract and writes it to disk in
 * two forms. Make stores the new world in World, and Publish and Save both work from that pointer,
 * so Make has to succeed before either is called. The Level Blueprint is assembled node by node as
 * the last step of Make, once the actors and world settings are in place. Steps that can fail
 * return false and leave the reason in OutError.
 */
#include "SamplePlazaMap.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/LevelScriptBlueprint.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/TextRenderActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "K2Node_Event.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/Paths.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelContract.h"
#include "ReadableAssetCooker.h"
#include "SampleGameMode.h"
#include "UObject/Package.h"

namespace
{
	// Setup runs between CreateNode and Finalize because Finalize allocates the node's pins, and
	// those depend on what Setup fills in, such as the event name or the variable reference.
	template <typename T>
	T* AddNode(UEdGraph& Graph, TFunctionRef<void(T&)> Setup)
	{
		FGraphNodeCreator<T> Creator(Graph);
		T* Node = Creator.CreateNode();
		Setup(*Node);
		Creator.Finalize();
		return Node;
	}

	AActor* Place(UWorld& World, UClass* Class, const TCHAR* Name, const FTransform& Transform)
	{
		FActorSpawnParameters Parameters;
		Parameters.Name = FName(Name);
		return World.SpawnActor(Class, &Transform, Parameters);
	}

	// OpenGate sets bGateOpen, a Level variable that starts false.
	bool AddLevelScript(UWorld& World, FString& OutError)
	{
		ULevelScriptBlueprint* Script = World.PersistentLevel->GetLevelScriptBlueprint();
		Script->ParentClass = ALevelScriptActor::StaticClass();
		const FEdGraphPinType Bool(UEdGraphSchema_K2::PC_Boolean, NAME_None, nullptr, EPinContainerType::None, false, false);
		// The variable has to exist before the set node is made: that node derives its bGateOpen
		// pin from it, and the FindPin below would otherwise return null.
		if (!FBlueprintEditorUtils::AddMemberVariable(Script, TEXT("bGateOpen"), Bool, TEXT("false")))
		{
			OutError = TEXT("the Level Blueprint of the plaza cannot declare bGateOpen");
			return false;
		}
		UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Script, TEXT("EventGraph"), UEdGraphSchema_K2::StaticClass());
		FBlueprintEditorUtils::AddUbergraphPage(Script, Graph);
		UK2Node_CustomEvent* Open = AddNode<UK2Node_CustomEvent>(*Graph, [](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = TEXT("OpenGate"); });
		UK2Node_VariableSet* Set = AddNode<UK2Node_VariableSet>(*Graph, [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(TEXT("bGateOpen")); });
		UEdGraphPin* Value = Set->FindPin(TEXT("bGateOpen"), EGPD_Input);
		if (Value == nullptr)
		{
			OutError = TEXT("the Level Blueprint of the plaza cannot set bGateOpen");
			return false;
		}
		// An unlinked input pin takes its value from this text, so the node writes true without
		// another node feeding it.
		Value->DefaultValue = TEXT("true");
		Open->GetThenPin()->MakeLinkTo(Set->GetExecPin());
		// Fixed identities, so the published event ids stay the same from cook to cook.
		Open->NodeGuid = FGuid(0x5A3E0B06u, 0, 0, 1);
		Set->NodeGuid = FGuid(0x5A3E0B06u, 0, 0, 2);
		// Compiling comes last so that the generated class includes the variable, the linked nodes
		// and their fixed ids.
		FKismetEditorUtilities::CompileBlueprint(Script);
		return true;
	}
}

bool FSamplePlazaMap::Make(FString& OutError)
{
	// FindObject only finds what is already in memory and does not load the asset, so the crate
	// has to be created or loaded earlier in the same process.
	UStaticMesh* Crate = FindObject<UStaticMesh>(nullptr, TEXT("/Game/Props/SM_Crate.SM_Crate"));
	if (Crate == nullptr)
	{
		OutError = TEXT("the plaza is made before the crate it holds");
		return false;
	}
	UPackage* MapPackage = CreatePackage(Package);
	// The world is named after the last part of the package path: "/Game/Maps/Plaza" gives
	// "Plaza".
	World = UWorld::CreateWorld(EWorldType::Inactive, false, FName(*FPaths::GetBaseFilename(Package)), MapPackage);
	ATextRenderActor* Sign = Cast<ATextRenderActor>(Place(*World, ATextRenderActor::StaticClass(), TEXT("Sign"), FTransform(FVector(0.0, 0.0, 200.0))));
	AStaticMeshActor* Box = Cast<AStaticMeshActor>(Place(*World, AStaticMeshActor::StaticClass(), TEXT("Crate"), FTransform(FRotator(0.0, 45.0, 0.0), FVector(300.0, -100.0, 0.0))));
	if (Sign == nullptr || Box == nullptr)
	{
		OutError = TEXT("the plaza's sign and crate cannot be placed");
		return false;
	}
	Sign->GetTextRender()->SetText(FText::FromString(TEXT("Welcome to the plaza")));
	Box->GetStaticMeshComponent()->SetStaticMesh(Crate);
	World->GetWorldSettings()->DefaultGameMode = ASampleGameMode::StaticClass();
	return AddLevelScript(*World, OutError);
}

// Each call appends another policy entry, so call it once per Contract.
void FSamplePlazaMap::Publish(UQuorvelContract& Contract) const
{
	FQuorvelAssetRule Rule;
	Rule.AssetPath = FSoftObjectPath(World->GetPathName());
	Rule.bPublic = true;
	Rule.bEditable = true;
	QuorvelAssetPolicy::Snapshot(World, Rule, Contract.AssetPolicies.AddDefaulted_GetRef());
}

bool FSamplePlazaMap::Save(const FString& CookedContent, const FString& EditorContent, FString& OutError) const
{
	UPackage* MapPackage = World->GetOutermost();
	// The editor form is written first; if that fails, the game form is not attempted.
	if (!UPackage::SavePackage(MapPackage, World, RF_NoFlags, *(EditorContent / File)))
	{
		OutError = TEXT("cannot save the editor's form of ") + FString(Package);
		return false;
	}
	return FReadableAssetCooker::SaveGameForm(*MapPackage, *World, CookedContent / File, OutError);
}
