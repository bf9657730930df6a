// The first byte chooses the reader (its value modulo 5); the rest is its input. A refusal is
// always one coded text, and a refused host asset is left exactly as it was.
//  - 0: the text as a mesh's published "$Sockets" baseline (bit 3 of the first byte grants
//    additions): the named-addition check of a mesh with a host and an added socket.
//  - 1: the text as a skeleton's published "SlotGroups" baseline: the named-addition check and
//    the slot patch of a skeleton with a host and an added slot.
//  - 2: the text as published field records, one a line "path|signature|value|editable", checked
//    against the snapshot of a sound asset.
//  - 3: the text as the typed-name metadata of a component's attach socket, "kind|target",
//    converted for a Mod.
//  - 4: the bytes as graph edits (FuzzGraphEdits) of a Mod Blueprint whose nodes attach, spawn,
//    compare and look up names; the typed-name step reports only its coded errors.
#include "Compiler/QuorvelNameUsageLookup.h"
#include "Names/QuorvelTypedNameConversion.h"
#include "Names/QuorvelTypedNameNodes.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelNamedAdditions.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelNames.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"

#include "Animation/Skeleton.h"
#include "Components/SceneComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/Blueprint.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "GameFramework/Actor.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Misc.h"
#include "K2Node_SpawnActorFromClass.h"
#include "Kismet/BlueprintMapLibrary.h"
#include "Kismet/GameplayStatics.h"
#include "Kismet/KismetArrayLibrary.h"
#include "Kismet/KismetMathLibrary.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Misc/Paths.h"
#include "Sound/SoundWave.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

#include "FuzzGraphEdits.h"
#include "FuzzScratch.h"

namespace
{
	// The asset is rooted because CheckGraph collects garbage while the process goes on using the
	// same fixture.
	template <typename T>
	T* MakeAsset(const TCHAR* PackageName, const TCHAR* Name)
	{
		T* Asset = NewObject<T>(CreatePackage(PackageName), FName(Name), EObjectFlags(RF_Public | RF_Standalone));
		Asset->AddToRoot();
		return Asset;
	}

	// The reference points into AssetPolicies and would dangle if the array grew. Callers reset
	// the array first and add one record per check.
	FQuorvelAssetInfo& Record(UQuorvelContract& Contract, const UObject* Asset)
	{
		FQuorvelAssetInfo& Info = Contract.AssetPolicies.AddDefaulted_GetRef();
		Info.PackagePath = Asset->GetOutermost()->GetName();
		Info.ObjectPath = Asset->GetPathName();
		Info.ClassPath = Asset->GetClass()->GetPathName();
		Info.bPublic = true;
		Info.bEditable = true;
		return Info;
	}

	// Built once and shared by every input, so a check that left a change behind would make later
	// results depend on earlier inputs. The Contract's asset records are the exception: each check
	// that uses them resets them first.
	struct FPolicyWorld
	{
		FPolicyWorld()
		{
			// Scratch is declared further down but is already built here, because members are
			// initialised before the constructor body runs.
			FPaths::SetEngineDir(Scratch.Dir() + TEXT("/"));
			FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
			Contract = NewObject<UQuorvelContract>();
			Contract->AddToRoot();
			Mesh = MakeAsset<UStaticMesh>(TEXT("/Game/Fuzz/SM_Crate"), TEXT("SM_Crate"));
			// Grip gets a name binding in the map below and Lid gets none, so the mesh carries one
			// socket of each sort.
			for (const TCHAR* Name : {TEXT("Lid"), TEXT("Grip")})
			{
				UStaticMeshSocket* Socket = NewObject<UStaticMeshSocket>(Mesh);
				Socket->SocketName = Name;
				Mesh->AddSocket(Socket);
			}
			Skeleton = MakeAsset<USkeleton>(TEXT("/Game/Fuzz/SK_Hero"), TEXT("SK_Hero"));
			Skeleton->SetSlotGroupName(TEXT("Idle"), TEXT("DefaultGroup"));
			Skeleton->SetSlotGroupName(TEXT("Fire"), TEXT("Weapon"));
			Sound = MakeAsset<USoundWave>(TEXT("/Game/Fuzz/S_Click"), TEXT("S_Click"));
			// CheckRecords compares this with == afterwards; 1.5 has an exact binary form, so the
			// comparison needs no tolerance.
			Sound->Duration = 1.5f;
			Parent = NewObject<UStaticMeshComponent>();
			Parent->AddToRoot();
			// CheckMetadata attaches a child to this component at "Grip", a socket that exists on
			// this mesh.
			Parent->SetStaticMesh(Mesh);

			UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>();
			Map->AddToRoot();
			Map->ModGuid = ModGuid;
			// The binding ties the socket's original name on this mesh to the runtime name made
			// from the same ModGuid that the checks pass on. The map is registered only once the
			// binding is complete.
			FQuorvelNameBinding& Grip = Map->Bindings.AddDefaulted_GetRef();
			Grip.Target = FSoftObjectPath(Mesh);
			Grip.Kind = EQuorvelNameKind::Socket;
			Grip.OriginalName = TEXT("Grip");
			Grip.RuntimeName = UQuorvelNames::GetModRuntimeName(TEXT("Grip"), ModGuid);
			UQuorvelNames::RegisterMap(Map);
		}

		// The root spells the same 32 hex digits as ModGuid below; change both together.
		static constexpr const TCHAR* ModRoot = TEXT("/QV_51c0ffee0a0b0c0d01020304abcdef12/");
		const FGuid ModGuid{0x51C0FFEE, 0x0A0B0C0D, 0x01020304, 0xABCDEF12};
		FFuzzScratch Scratch{"policy"};
		UQuorvelContract* Contract = nullptr;
		UStaticMesh* Mesh = nullptr;
		USkeleton* Skeleton = nullptr;
		USoundWave* Sound = nullptr;
		UStaticMeshComponent* Parent = nullptr;
		// Numbers the Blueprints of CheckGraph, so that no two inputs share a package name.
		int32 Graphs = 0;
	};

	// A refusal is one coded text: "QV", four digits, ": " and what was refused.
	bool IsCoded(const FString& Error)
	{
		// "QV1234: x" is the shortest shape that passes: nine characters, with the digits at 2 to
		// 5, the separator at 6 and 7 and text from 8. The length test comes first and also keeps
		// the indexing below within the string.
		if (Error.Len() <= 8 || !Error.StartsWith(TEXT("QV"), ESearchCase::CaseSensitive) || Error.Mid(6, 2) != TEXT(": "))
		{
			return false;
		}
		for (int32 Index = 2; Index < 6; ++Index)
		{
			if (Error[Index] < TEXT('0') || Error[Index] > TEXT('9'))
			{
				return false;
			}
		}
		return true;
	}

	// Exports the whole reflected property as one string, so CheckSlots can compare all groups and
	// slots before and after in one step.
	FString SlotGroupsText(const USkeleton* Skeleton)
	{
		FString Text;
		const FProperty* Property = USkeleton::StaticClass()->FindPropertyByName(TEXT("SlotGroups"));
		Property->ExportTextItem(Text, Property->ContainerPtrToValuePtr<void>(Skeleton), nullptr, nullptr, PPF_None);
		return Text;
	}

	// Only the validation may run between the two baselines, so a difference can only come from
	// it. An accepted text is held to the same rule as a refused one.
	void CheckSockets(FPolicyWorld& World, const FString& Text, bool bGrant)
	{
		World.Contract->AssetPolicies.Reset();
		FQuorvelAssetInfo& Info = Record(*World.Contract, World.Mesh);
		// Additions to sockets are granted on the asset record, whereas CheckSlots grants them on
		// the "SlotGroups" field.
		Info.bAllowSocketAdditions = bGrant;
		FQuorvelAssetFieldInfo& Field = Info.Fields.AddDefaulted_GetRef();
		Field.Path = TEXT("$Sockets");
		Field.BaselineValue = Text;
		const FString Before = QuorvelSockets::Baseline(World.Mesh);
		FString Error;
		const bool bOk = QuorvelAssetPolicy::ValidateNamedAdditions(World.Mesh, *World.Contract, Error);
		FuzzRequire(bOk || IsCoded(Error));
		FuzzRequire(QuorvelSockets::Baseline(World.Mesh) == Before);
	}

	void CheckSlots(FPolicyWorld& World, const FString& Text, bool bGrant)
	{
		World.Contract->AssetPolicies.Reset();
		FQuorvelAssetInfo& Info = Record(*World.Contract, World.Skeleton);
		FQuorvelAssetFieldInfo& Field = Info.Fields.AddDefaulted_GetRef();
		Field.Path = TEXT("SlotGroups");
		Field.BaselineValue = Text;
		Field.bEditable = bGrant;
		const FString Before = SlotGroupsText(World.Skeleton);
		FString Error;
		const bool bOk = QuorvelAssetPolicy::ValidateNamedAdditions(World.Skeleton, *World.Contract, Error);
		FuzzRequire(bOk || IsCoded(Error));
		UQuorvelSkeletonSlotPatch* Patch = nullptr;
		// The patch is built even when validation has refused. Error still holds that refusal, so
		// a successful build must also have cleared it, and a failed one must leave Patch null.
		const bool bBuilt = QuorvelAssetPolicy::BuildSlotPatch(World.Skeleton, *World.Contract, FPolicyWorld::ModRoot, Patch, Error);
		FuzzRequire(bBuilt ? Error.IsEmpty() : (IsCoded(Error) && Patch == nullptr));
		FuzzRequire(SlotGroupsText(World.Skeleton) == Before);
	}

	void CheckRecords(FPolicyWorld& World, const FString& Text)
	{
		World.Contract->AssetPolicies.Reset();
		FQuorvelAssetInfo& Info = Record(*World.Contract, World.Sound);
		TArray<FString> Lines;
		// Empty lines are kept, so a blank line becomes a record with an empty path.
		Text.ParseIntoArrayLines(Lines, false);
		for (const FString& Line : Lines)
		{
			TArray<FString> Parts;
			Line.ParseIntoArray(Parts, TEXT("|"), false);
			// Forces exactly four parts, so the indexing below is always valid. "Duration|x" is
			// padded with an empty value and an empty flag, and a fifth part is dropped.
			Parts.SetNum(4);
			FQuorvelAssetFieldInfo& Field = Info.Fields.AddDefaulted_GetRef();
			Field.Path = Parts[0];
			Field.Signature = Parts[1];
			Field.BaselineValue = Parts[2];
			// Only the exact text "1" makes a field editable; "true" or a missing part does not.
			Field.bEditable = Parts[3] == TEXT("1");
		}
		FQuorvelAssetRule Rule;
		Rule.bPublic = true;
		Rule.bEditable = true;
		FQuorvelAssetInfo Current;
		// The snapshot comes from the live sound and the records from the input, so the validation
		// compares real fields with arbitrary claims about them.
		QuorvelAssetPolicy::Snapshot(World.Sound, Rule, Current);
		FString Error;
		const bool bOk = QuorvelAssetPolicy::ValidateSnapshot(World.Sound, *World.Contract, Current, Error);
		FuzzRequire(bOk || IsCoded(Error));
		FuzzRequire(World.Sound->Duration == 1.5f);
	}

	void CheckMetadata(FPolicyWorld& World, const FString& Text)
	{
		FProperty* Socket = USceneComponent::StaticClass()->FindPropertyByName(TEXT("AttachSocketName"));
		FString Kind;
		FString Target;
		// The split is at the first bar: "a|b|c" gives kind "a" and target "b|c". Without a bar
		// the whole text is the kind and the target stays empty.
		if (!Text.Split(TEXT("|"), &Kind, &Target))
		{
			Kind = Text;
		}
		// The metadata sits on the class's own property, which all scene components in the process
		// share, not on the child made below.
		Socket->SetMetaData(QuorvelNameMetadata::KindKey, Kind);
		Socket->SetMetaData(QuorvelNameMetadata::TargetKey, Target);
		USceneComponent* Child = NewObject<USceneComponent>();
		Child->SetupAttachment(World.Parent, TEXT("Grip"));
		FString Error;
		const bool bOk = QuorvelNameMetadata::AdaptTypedNames(Child, World.ModGuid, Error);
		// Both keys are removed before the result is judged, so the next input starts with a
		// property free of this one's text.
		Socket->RemoveMetaData(QuorvelNameMetadata::KindKey);
		Socket->RemoveMetaData(QuorvelNameMetadata::TargetKey);
		FuzzRequire(bOk ? Error.IsEmpty() : Error.StartsWith(TEXT("QV2333: "), ESearchCase::CaseSensitive));
	}

	// FuzzGraphEdits::Apply gets this function as its source of nodes. The remainder keeps any
	// byte usable: 23 gives 11, which falls to the default and makes a spawn node.
	UEdGraphNode* AddPolicyNode(UEdGraph* Graph, uint8 Kind, int32 Serial)
	{
		(void)Serial;
		const auto Call = [Graph](UClass* Owner, const TCHAR* Name) {
			return ::AddGraphNode<UK2Node_CallFunction>(Graph, [Owner, Name](UK2Node_CallFunction& Node) { Node.SetFromFunction(Owner->FindFunctionByName(FName(Name))); });
		};
		switch (Kind % 12)
		{
		case 0:
			return ::AddGraphNode<UK2Node_Knot>(Graph, [](UK2Node_Knot&) {});
		case 1:
			return ::AddGraphNode<UK2Node_Self>(Graph, [](UK2Node_Self&) {});
		case 2:
			return Call(USceneComponent::StaticClass(), TEXT("K2_AttachToComponent"));
		case 3:
			return Call(USceneComponent::StaticClass(), TEXT("GetAttachSocketName"));
		case 4:
			return Call(UKismetMathLibrary::StaticClass(), TEXT("EqualEqual_NameName"));
		case 5:
			return Call(UBlueprintMapLibrary::StaticClass(), TEXT("Map_Keys"));
		case 6:
			return Call(UBlueprintMapLibrary::StaticClass(), TEXT("Map_Find"));
		case 7:
			return Call(UKismetArrayLibrary::StaticClass(), TEXT("Array_Contains"));
		case 8:
			return Call(UGameplayStatics::StaticClass(), TEXT("SpawnSoundAttached"));
		case 9:
			return Call(UQuorvelNames::StaticClass(), TEXT("GetSocketRuntimeName"));
		case 10:
			return Call(UQuorvelNames::StaticClass(), TEXT("GetCurrentModGuid"));
		default:
			return ::AddGraphNode<UK2Node_SpawnActorFromClass>(Graph, [](UK2Node_SpawnActorFromClass&) {});
		}
	}

	// Narrower than IsCoded: the graph step may report these three codes and no other, even a
	// well-formed one.
	bool IsNodeError(const FString& Text)
	{
		return Text.StartsWith(TEXT("QV2331: "), ESearchCase::CaseSensitive) || Text.StartsWith(TEXT("QV2330: "), ESearchCase::CaseSensitive)
			|| Text.StartsWith(TEXT("QV1712: "), ESearchCase::CaseSensitive);
	}

	void CheckGraph(FPolicyWorld& World, const uint8_t* Data, size_t Size)
	{
		// Larger inputs are passed over without a check, which bounds the work spent on one graph.
		if (Size > 4096)
		{
			return;
		}
		const FString Name = FString::Printf(TEXT("BP_Fuzz%d"), World.Graphs++);
		UPackage* Package = CreatePackage(*(FString(FPolicyWorld::ModRoot) + Name));
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), Package, FName(*Name), BPTYPE_Normal);
		FuzzRequire(Blueprint != nullptr);
		FFuzzBytes Bytes(Data, Size);
		FuzzGraphEdits::Apply(Blueprint, Bytes, &AddPolicyNode);

		// Declared outside the block below because the compiler context writes to it and its
		// messages are read after that context is gone.
		FCompilerResultsLog Log;
		{
			// The block ends the context's life before the Blueprint it works on is marked as
			// garbage.
			FKismetCompilerContext Context(Blueprint, Log);
			TArray<UEdGraph*> Graphs;
			Blueprint->GetAllGraphs(Graphs);
			for (UEdGraph* Graph : Graphs)
			{
				const int32 Before = Graph->Nodes.Num();
				// With an empty GUID the step must neither add nor remove nodes. This pass runs
				// before the one with the Mod's GUID, whose node count is left unchecked.
				QuorvelNameMetadata::ExpandTypedNameNodes(Context, Graph, FGuid());
				FuzzRequire(Graph->Nodes.Num() == Before);
				QuorvelNameMetadata::ExpandTypedNameNodes(Context, Graph, World.ModGuid);
			}
		}
		for (const FCompilerResultsLog::FMessage& Message : Log.Messages)
		{
			// Warnings and notes may say anything; only errors are held to the known codes.
			FuzzRequire(Message.Severity != FCompilerResultsLog::ESeverity::Error || IsNodeError(Message.Text));
		}

		// The Blueprint and its classes go, so a long run keeps a steady heap.
		Blueprint->ClearFlags(RF_Standalone);
		// Marking only flags the objects, and the collection that follows does the freeing. The
		// fixture survives it because its objects are rooted or held by rooted ones.
		Blueprint->MarkAsGarbage();
		Package->MarkAsGarbage();
		CollectGarbage();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	// Constructed on the first call, then kept for the life of the process.
	static FPolicyWorld World;
	if (Size == 0)
	{
		return 0;
	}
	// The first byte is the selector, so the text starts at the second. The length is passed
	// explicitly because the input has no terminating zero.
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data + 1), static_cast<int32>(Size - 1));
	const FString Text(Converted.Length(), Converted.Get());
	// The selector and the grant share one byte. Byte 0 or 5 checks sockets without a grant and
	// byte 10 with one; byte 1 checks slots without and byte 11 with. The other readers ignore the
	// bit.
	const bool bGrant = (Data[0] & 8) != 0;
	switch (Data[0] % 5)
	{
	case 0:
		CheckSockets(World, Text, bGrant);
		break;
	case 1:
		CheckSlots(World, Text, bGrant);
		break;
	case 2:
		CheckRecords(World, Text);
		break;
	case 3:
		CheckMetadata(World, Text);
		break;
	default:
		// Graph edits take the raw bytes, since decoding them as UTF-8 could alter them.
		CheckGraph(World, Data + 1, Size - 1);
		break;
	}
	return 0;
}
