// The headless Mod editor with the author of Arena Gear at the keyboard, who gives the game's hero
// a grip and a weapon slot through the editor's own surfaces:
//
//   0. makes the Mod's entry Blueprint and saves it;
//   1. waits until the source package holds the saved entry;
//   2. adds the socket "Grip" on hand_r at (4, 0, -2) to the game's published hero mesh and saves
//      the mesh; the editor records the mesh among the Mod's overrides;
//   3. adds the slot group "Weapon" with its slot "Fire" to the game's hero skeleton, whose slot
//      groups the Contract publishes editable, each addition asked of the editor first, and saves
//      the skeleton;
//   4. makes the Mod's Blueprint BP_GearRack (parent Actor): its root component Body draws the hero
//      mesh, and its component Held attaches to Body at "Grip"; compiles and saves it (the entry
//      starts it when "-AuthorStartupActor=" names it);
//   5. chooses "Build and export..." in the Mod menu and answers the file dialog with
//      "-AuthorExport=";
//   6. waits for the export's notification: exit 0 when it reads "Export succeeded.", else 1.
//
// The build's bake turns the socket and the slot group into the Mod's socket and slot patches under
// the Mod's runtime names, bound in its name map, and gives Held's attachment the socket's runtime
// name before the Blueprint compiles. Every step prints one "Author: " line.
#include "ExportingAuthor.h"

#include "Animation/Skeleton.h"
#include "Components/SkeletalMeshComponent.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/SkeletalMesh.h"
#include "GameFramework/Actor.h"
#include "Editor/EditorHookSlots.h"
#include "QuorvelSocketPatch.h"

namespace
{
	using QuorvelAuthor::Say;

	// What the editor answers before an addition, as its asset editors ask it: an unbound slot allows.
	template <typename SlotType, typename... ArgTypes>
	bool EditorAllows(const SlotType& Slot, ArgTypes... Args)
	{
		return !Slot.IsBound() || Slot.Execute(Args...);
	}

	class FGearAuthor : public QuorvelAuthor::FExportingAuthor
	{
	public:
		FGearAuthor()
		{
			OwnSteps = {[this] { return AddGrip(); }, [this] { return AddWeaponSlot(); }, [this] { return MakeGearRack(); }};
		}

	private:
		bool AddGrip()
		{
			const FString MeshPath = TEXT("/Game/Characters/SKM_Hero.SKM_Hero");
			UObject* Mesh = LoadObject<UObject>(nullptr, *MeshPath);
			if (Mesh == nullptr || !QuorvelSockets::Supports(Mesh))
			{
				return Finish(TEXT("the hero mesh did not load: ") + MeshPath);
			}
			if (!EditorAllows(FEditorHookSlots::SocketAddition, Mesh))
			{
				return Finish(TEXT("the editor refused a socket on ") + MeshPath);
			}
			FQuorvelSocketDefinition Grip;
			Grip.OriginalName = Grip.SocketName = TEXT("Grip");
			Grip.BoneName = TEXT("hand_r");
			Grip.RelativeLocation = FVector(4.0, 0.0, -2.0);
			QuorvelSockets::Add(Mesh, Grip);
			FString Failure;
			if (!SaveAsset(Mesh, Failure))
			{
				return Finish(TEXT("the hero mesh with its new socket was not saved: ") + Failure);
			}
			Say(TEXT("added the socket Grip on hand_r to ") + MeshPath + TEXT(" and saved it; the Mod overrides ") + FString::Join(OverridePackages(), TEXT(", ")));
			return Next();
		}

		bool AddWeaponSlot()
		{
			const FString SkeletonPath = TEXT("/Game/Characters/Rig/SK_Hero.SK_Hero");
			USkeleton* Skeleton = LoadObject<USkeleton>(nullptr, *SkeletonPath);
			if (Skeleton == nullptr)
			{
				return Finish(TEXT("the hero skeleton did not load: ") + SkeletonPath);
			}
			const FName Weapon(TEXT("Weapon"));
			const FName Fire(TEXT("Fire"));
			if (!EditorAllows(FEditorHookSlots::SlotChange, static_cast<UObject*>(Skeleton), Weapon, true, false)
				|| !EditorAllows(FEditorHookSlots::SlotChange, static_cast<UObject*>(Skeleton), Fire, false, false))
			{
				return Finish(TEXT("the editor refused the slot group Weapon or its slot Fire on ") + SkeletonPath);
			}
			Skeleton->AddSlotGroupName(Weapon);
			Skeleton->SetSlotGroupName(Fire, Weapon);
			FString Failure;
			if (!SaveAsset(Skeleton, Failure))
			{
				return Finish(TEXT("the hero skeleton with its new slot group was not saved: ") + Failure);
			}
			Say(TEXT("added the slot group Weapon with the slot Fire to ") + SkeletonPath + TEXT(" and saved it; the Mod overrides ")
				+ FString::Join(OverridePackages(), TEXT(", ")));
			return Next();
		}

		bool MakeGearRack()
		{
			const FString PackageName = TEXT("/") + Plugin() + TEXT("/Blueprints/BP_GearRack");
			USkeletalMesh* Hero = LoadObject<USkeletalMesh>(nullptr, TEXT("/Game/Characters/SKM_Hero.SKM_Hero"));
			UPackage* Package = CreatePackage(*PackageName);
			UBlueprint* Rack = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), Package, TEXT("BP_GearRack"), BPTYPE_Normal);
			if (Hero == nullptr || Rack == nullptr)
			{
				return Finish(TEXT("the Blueprint ") + PackageName + TEXT(" could not be made"));
			}
			// The components as the components panel adds them: a node per component, its template
			// owned by the Blueprint.
			Rack->SimpleConstructionScript = NewObject<USimpleConstructionScript>(Rack);
			const auto AddNode = [Rack](UClass* Class, const TCHAR* Variable) {
				USCS_Node* Node = Rack->SimpleConstructionScript->CreateNode(Class, FName(Variable));
				Node->ComponentTemplate = NewObject<UObject>(Rack, Class, FName(FString(Variable) + TEXT("_GEN_VARIABLE")), RF_Transactional);
				return Node;
			};
			USCS_Node* Body = AddNode(USkeletalMeshComponent::StaticClass(), TEXT("Body"));
			Cast<USkeletalMeshComponent>(Body->ComponentTemplate)->SkeletalMesh = Hero;
			USCS_Node* Held = AddNode(USceneComponent::StaticClass(), TEXT("Held"));
			Held->AttachToName = FName(TEXT("Grip"));
			Body->AddChildNode(Held);
			Rack->SimpleConstructionScript->AddNode(Body);
			FKismetEditorUtilities::CompileBlueprint(Rack);
			if (Rack->Status == BS_Error)
			{
				return Finish(TEXT("the Blueprint ") + PackageName + TEXT(" did not compile"));
			}
			FString Failure;
			if (!SaveAsset(Rack, Failure))
			{
				return Finish(TEXT("the Blueprint ") + PackageName + TEXT(" was not saved: ") + Failure);
			}
			Say(TEXT("made the Blueprint ") + PackageName + TEXT(" whose component Held attaches at Grip of its hero mesh Body, and saved it"));
			return Next();
		}
	};
}

int main(int ArgC, char** ArgV)
{
	FGearAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("GearAuthor"), Author, QuorvelAuthor::ECommandlets::WithoutAuthor);
}
