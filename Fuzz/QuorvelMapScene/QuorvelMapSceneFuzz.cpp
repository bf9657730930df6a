// A host map's published scene from bytes, validated against a fixed small world: a placed mesh
// actor, an actor without a root and the World Settings, the mesh actor's class open for
// instantiation. The first byte chooses the reader (its value modulo 3); the rest is its input.
// A validation passes or refuses with one "QV2325: " text, and never changes the world.
//  - 0: the text as the "$MapScene" record: its first line the signature, the rest the baseline
//    (bit 3 of the first byte grants the scene).
//  - 1: the text as "$MapActor." records (and their "$Exact." companions) beside the world's own
//    scene record, one a line "path|ownerClass|memberName|signature|value|public|editable" (bit 3
//    grants the map).
//  - 2: the text cut in two at its middle, as the expected and the present scene text of
//    DescribeDifference: the position named is where the two first differ.
#include "Policy/QuorvelMapScene.h"
#include "Policy/QuorvelMapSceneSnapshot.h"
#include "Policy/QuorvelMapSceneValidation.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"

#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "FuzzScratch.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	struct FSceneWorld
	{
		FSceneWorld()
		{
			FPaths::SetEngineDir(Scratch.Dir() + TEXT("/"));
			FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
			Contract = NewObject<UQuorvelContract>();
			Contract->AddToRoot();
			FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
			Type.ClassPath = FSoftClassPath(AStaticMeshActor::StaticClass());
			Type.bAllowInstantiation = true;
			FQuorvelMemberInfo& Tags = Type.Members.AddDefaulted_GetRef();
			Tags.Name = TEXT("Tags");
			Tags.Kind = EQuorvelMemberKind::Property;
			Tags.bReadable = true;

			World = UWorld::CreateWorld(EWorldType::Editor, false, TEXT("L_Fuzz"), CreatePackage(TEXT("/Game/Fuzz/L_Fuzz")));
			FActorSpawnParameters Door;
			Door.Name = TEXT("Door_2");
			World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform(FVector(100.0, 0.0, 0.0)), Door);
			FActorSpawnParameters Marker;
			Marker.Name = TEXT("Marker");
			World->SpawnActor<AActor>(AActor::StaticClass(), FTransform(), Marker)->Tags = {TEXT("Spawn")};
			Scene = QuorvelMapScene::BuildSceneText(World);
		}

		FQuorvelAssetInfo Policy(bool bGrant) const
		{
			FQuorvelAssetInfo Info;
			Info.PackagePath = World->GetOutermost()->GetName();
			Info.ObjectPath = World->GetPathName();
			Info.ClassPath = World->GetClass()->GetPathName();
			Info.bPublic = true;
			Info.bEditable = bGrant;
			return Info;
		}

		void Validate(const FQuorvelAssetInfo& Info) const
		{
			FString Error;
			const bool bOk = ValidateMapScene(World, Info, *Contract, Error);
			FuzzRequire(bOk ? Error.IsEmpty() : Error.StartsWith(TEXT("QV2325: "), ESearchCase::CaseSensitive));
			FuzzRequire(QuorvelMapScene::BuildSceneText(World) == Scene);
		}

		FFuzzScratch Scratch{"mapscene"};
		UQuorvelContract* Contract = nullptr;
		UWorld* World = nullptr;
		FString Scene;
	};

	FQuorvelAssetFieldInfo SceneRecord(const FString& Signature, const FString& Baseline)
	{
		FQuorvelAssetFieldInfo Field;
		Field.Path = MapScenePath;
		Field.Signature = Signature;
		Field.BaselineValue = Baseline;
		return Field;
	}

	void CheckScene(const FSceneWorld& World, const FString& Text, bool bGrant)
	{
		FString Signature = Text;
		FString Baseline;
		Text.Split(TEXT("\n"), &Signature, &Baseline);
		FQuorvelAssetInfo Info = World.Policy(bGrant);
		Info.Fields.Add(SceneRecord(Signature, Baseline));
		Info.Fields.Last().bEditable = bGrant;
		World.Validate(Info);
	}

	void CheckActorRecords(const FSceneWorld& World, const FString& Text, bool bGrant)
	{
		FQuorvelAssetInfo Info = World.Policy(bGrant);
		Info.Fields.Add(SceneRecord(QuorvelMapScene::CurrentSignature, World.Scene));
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, false);
		for (const FString& Line : Lines)
		{
			TArray<FString> Parts;
			Line.ParseIntoArray(Parts, TEXT("|"), false);
			Parts.SetNum(7);
			FQuorvelAssetFieldInfo& Field = Info.Fields.AddDefaulted_GetRef();
			Field.Path = Parts[0];
			Field.OwnerClass = Parts[1];
			Field.MemberName = Parts[2].Len() < NAME_SIZE ? FName(*Parts[2]) : NAME_None;
			Field.Signature = Parts[3];
			Field.BaselineValue = Parts[4];
			Field.bPublic = Parts[5] == TEXT("1");
			Field.bEditable = Parts[6] == TEXT("1");
		}
		World.Validate(Info);
	}

	void CheckDifference(const FString& Text)
	{
		const FString Expected = Text.Left(Text.Len() / 2);
		const FString Current = Text.Mid(Text.Len() / 2);
		const FString Detail = QuorvelMapScene::DescribeDifference(Expected, Current);
		const int32 Shorter = FMath::Min(Expected.Len(), Current.Len());
		int32 First = 0;
		while (First < Shorter && Expected[First] == Current[First])
		{
			++First;
		}
		FuzzRequire(Detail.StartsWith(FString::Printf(TEXT("firstTcharDifference=%d expected{sha256Utf8="), First), ESearchCase::CaseSensitive));
		FuzzRequire(Detail.EndsWith(TEXT("}")));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FSceneWorld World;
	if (Size == 0)
	{
		return 0;
	}
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data + 1), static_cast<int32>(Size - 1));
	const FString Text(Converted.Length(), Converted.Get());
	const bool bGrant = (Data[0] & 8) != 0;
	switch (Data[0] % 3)
	{
	case 0:
		CheckScene(World, Text, bGrant);
		break;
	case 1:
		CheckActorRecords(World, Text, bGrant);
		break;
	default:
		CheckDifference(Text);
		break;
	}
	return 0;
}
