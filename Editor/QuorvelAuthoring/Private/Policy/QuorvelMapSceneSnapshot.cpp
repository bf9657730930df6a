/*
 * Appends a map's published records to an asset info. SnapshotMapScene brings in the actors that
 * are loaded on demand, writes the scene record, lets AddSceneObjectFields write the properties of
 * each captured actor and component, and ends with the package family and the Level Blueprints.
 * Record order matters: validation walks published and current records side by side, and takes a
 * companion's presence from the record before it.
 */
#include "Policy/QuorvelMapSceneSnapshot.h"

#include "Adapters/QuorvelSourceText.h"
#include "Components/ActorComponent.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptBlueprint.h"
#include "Engine/LevelStreaming.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/PackageName.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelBaselineValues.h"
#include "Policy/QuorvelExternalActorPackages.h"
#include "Policy/QuorvelMapScene.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Policy/QuorvelStreamingLevelLoadScope.h"
#include "Policy/QuorvelWorldPartitionLoadScope.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	bool IsTransformName(const FName& Name)
	{
		// Made once: every property of every captured object is asked.
		static const FName Location(TEXT("RelativeLocation"));
		static const FName Rotation(TEXT("RelativeRotation"));
		static const FName Scale(TEXT("RelativeScale3D"));
		return Name == Location || Name == Rotation || Name == Scale;
	}

	bool IsInArchetypeChain(const UObject* Component, const UObject* Template)
	{
		// A chain ends in null or in an object that is its own archetype; without the break the
		// second kind would loop forever.
		for (const UObject* Archetype = Component->GetArchetype(); Archetype != nullptr; )
		{
			if (Archetype == Template)
			{
				return true;
			}
			const UObject* Next = Archetype->GetArchetype();
			if (Next == Archetype)
			{
				break;
			}
			Archetype = Next;
		}
		return false;
	}

	void AddPackageOnce(TArray<FString>& Packages, const FString& Name)
	{
		if (!Name.IsEmpty() && !ContainsIgnoringCase(Packages, Name))
		{
			Packages.Add(Name);
		}
	}

	void SortIgnoringCase(TArray<FString>& Names)
	{
		QuorvelAssetAdapters::SortCanonical(Names);
	}

	void CaptureLevelBlueprints(UWorld* World, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& Info)
	{
		for (ULevel* Level : QuorvelMapScene::CollectLevels(World))
		{
			// True asks for an existing blueprint only, so capturing does not create one in the
			// map.
			ULevelScriptBlueprint* Blueprint = Level ? Level->GetLevelScriptBlueprint(true) : nullptr;
			if (Blueprint == nullptr)
			{
				continue;
			}
			const FString Prefix = LevelScriptPrefix + Blueprint->GetName() + TEXT(".");
			// The blueprint is captured under a rule with paths of its own: for a blueprint Arena,
			// $LevelScript.Arena.Speed becomes Speed. The prefix is put back on the results below.
			FQuorvelAssetRule SubRule = Rule;
			SubRule.Fields.Reset();
			for (const FQuorvelAssetFieldRule& Field : Rule.Fields)
			{
				if (Field.Path.StartsWith(Prefix, ESearchCase::IgnoreCase))
				{
					FQuorvelAssetFieldRule& Sub = SubRule.Fields.Add_GetRef(Field);
					Sub.Path = Field.Path.Mid(Prefix.Len());
				}
			}
			FQuorvelAssetInfo SubInfo;
			Snapshot(Blueprint, SubRule, SubInfo);
			for (FQuorvelAssetFieldInfo& Field : SubInfo.Fields)
			{
				// The exact mark must stay in front of the whole path: $Exact.Speed becomes
				// $Exact.$LevelScript.Arena.Speed.
				Field.Path = IsExactValuePath(Field.Path) ? ExactValuePrefix + Prefix + ExactValueFieldPath(Field.Path) : Prefix + Field.Path;
				Info.Fields.Add(MoveTemp(Field));
			}
			// Events keep their ids; validation matches them by the blueprint path they begin
			// with.
			Info.Events.Append(MoveTemp(SubInfo.Events));
		}
	}
}

FString QuorvelAssetPolicy::MapActorKey(const AActor* Actor, const UWorld* World)
{
	return Actor->GetPathName(World);
}

void QuorvelAssetPolicy::SnapshotMapScene(UWorld* World, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& Info, ESceneText SceneText)
{
	if (World == nullptr)
	{
		return;
	}
	// A World Partition map's actors and its sub-levels' actors take part while the scene is captured.
	const FQuorvelWorldPartitionLoadScope LoadScope(World);
	// Both scopes must last until the function returns, since the closing blueprint step goes
	// through the levels again.
	const FQuorvelStreamingLevelLoadScope SubLevels(World);
	// This reference points into Info.Fields, so it must be filled before the loop below adds
	// records and may move the array.
	FQuorvelAssetFieldInfo& Scene = Info.Fields.AddDefaulted_GetRef();
	Scene.Path = MapScenePath;
	Scene.Signature = QuorvelMapScene::CurrentSignature;
	// When omitted, the record stays with an empty value, which validation takes as no text and
	// builds its own.
	if (SceneText == ESceneText::Build)
	{
		Scene.BaselineValue = QuorvelMapScene::BuildSceneText(World);
	}
	Scene.bPublic = Rule.bPublic;
	Scene.bEditable = Rule.bPublic && Rule.bEditable;

	for (AActor* Actor : QuorvelMapScene::CollectCapturedActors(World))
	{
		// For an actor Door_2 a record reads $MapActor.PersistentLevel.Door_2.bHidden, and for its
		// component Mesh $MapActor.PersistentLevel.Door_2.Objects.Mesh.RelativeLocation.
		// Validation recognizes component records by the Objects part and the last dot.
		const FString Key = MapActorPrefix + MapActorKey(Actor, World) + TEXT(".");
		AddSceneObjectFields(Actor, Key, Rule, Info.Fields);
		for (UActorComponent* Component : Actor->GetOwnedComponents())
		{
			if (IsCapturedSceneComponent(Component, Actor))
			{
				AddSceneObjectFields(Component, Key + TEXT("Objects.") + Component->GetPathName(Actor) + TEXT("."), Rule, Info.Fields);
			}
		}
	}

	const FString MapPackage = World->GetOutermost()->GetName();
	AddPackageOnce(Info.MapPackages, MapPackage);
	for (const ULevelStreaming* Streaming : World->GetStreamingLevels())
	{
		if (Streaming != nullptr)
		{
			AddPackageOnce(Info.MapPackages, Streaming->GetWorldAssetPackageName());
		}
	}
	const FString BuiltData = MapPackage + TEXT("_BuiltData");
	if (FPackageName::DoesPackageExist(BuiltData))
	{
		AddPackageOnce(Info.MapPackages, BuiltData);
	}
	SortIgnoringCase(Info.MapPackages);
	for (const FString& Package : Info.MapPackages)
	{
		if (!Package.EndsWith(TEXT("_BuiltData"), ESearchCase::IgnoreCase))
		{
			CollectExternalActorPackages(Package, Info.MapSourcePackages, Info.MapSourceRoots);
		}
	}
	SortIgnoringCase(Info.MapSourcePackages);
	SortIgnoringCase(Info.MapSourceRoots);

	CaptureLevelBlueprints(World, Rule, Info);
}

void QuorvelAssetPolicy::AddSceneObjectFields(UObject* Object, const FString& Prefix, const FQuorvelAssetRule& Rule, TArray<FQuorvelAssetFieldInfo>& Fields)
{
	if (Object == nullptr)
	{
		return;
	}
	const bool bWorldSettings = Object->IsA<AWorldSettings>();
	const FString OwnerClass = Object->GetClass()->GetPathName();
	for (TFieldIterator<FProperty> It(Object->GetClass()); It; ++It)
	{
		const FProperty* Property = *It;
		// Validation repeats this test to tell whether a component can have records. If the two
		// differed, an unchanged component could be refused as newly added.
		if (!Property->HasAnyPropertyFlags(CPF_Edit) || Property->HasAnyPropertyFlags(CPF_Transient | CPF_Deprecated))
		{
			continue;
		}
		FQuorvelAssetFieldInfo Field;
		Field.Path = Prefix + Property->GetName();
		Field.Signature = Property->GetCPPType();
		// The object's own class, not the one that declares the property: validation compares it
		// to notice that an object was replaced by one of another class.
		Field.OwnerClass = OwnerClass;
		Field.MemberName = Property->GetFName();
		const void* Value = Property->ContainerPtrToValuePtr<void>(Object);
		Property->ExportText_Direct(Field.BaselineValue, Value, nullptr, Object, PPF_None);
		Field.bPublic = Rule.bPublic;
		Field.bEditable = Rule.bPublic && Rule.bEditable && IsTransformName(Property->GetFName());
		if (bWorldSettings)
		{
			// World Settings start read-only, even for transform names. The first field rule with
			// this path decides, and it cannot exceed the map's rule: a public, non-editable one
			// leaves the value public but read-only.
			Field.bEditable = false;
			if (!Property->HasAnyPropertyFlags(CPF_EditConst))
			{
				for (const FQuorvelAssetFieldRule& FieldRule : Rule.Fields)
				{
					if (FieldRule.Path.Equals(Field.Path, ESearchCase::IgnoreCase))
					{
						Field.bPublic = Field.bPublic && FieldRule.bPublic;
						Field.bEditable = Rule.bPublic && Rule.bEditable && Field.bPublic && FieldRule.bEditable;
						break;
					}
				}
			}
		}
		// Its exact companion: the exported text rounds the numbers to six decimals. An editable
		// record's companion would never be judged.
		FString Digest = !Field.bEditable && HoldsInexactNumbers(Property) ? ExactValueDigest(Property, Value, Object) : FString();
		const bool bCompanion = !Digest.IsEmpty();
		Fields.Add(MoveTemp(Field));
		if (bCompanion)
		{
			// Added points into Fields and may dangle after the next Add, so the companion is
			// completed before it is added.
			const FQuorvelAssetFieldInfo& Added = Fields.Last();
			FQuorvelAssetFieldInfo Companion;
			Companion.Path = ExactValuePrefix + Added.Path;
			Companion.Signature = ExactValueSignature;
			Companion.BaselineValue = MoveTemp(Digest);
			Companion.bPublic = Added.bPublic;
			Companion.bEditable = Added.bEditable;
			Fields.Add(MoveTemp(Companion));
		}
	}
}

bool QuorvelAssetPolicy::IsCapturedSceneComponent(const UActorComponent* Component, const AActor* Actor)
{
	if (Component == nullptr || Component->HasAnyFlags(RF_Transient))
	{
		return false;
	}
	if (!Component->HasAnyFlags(RF_DefaultSubObject) || Actor == nullptr)
	{
		return true;
	}
	for (const UClass* Class = Actor->GetClass(); Class != nullptr; Class = Class->GetSuperClass())
	{
		// A Blueprint class is passed over; its native parents come later in the walk.
		if (Class->ClassGeneratedBy != nullptr)
		{
			continue;
		}
		const UActorComponent* Template = Cast<UActorComponent>(Class->GetDefaultObject()->GetDefaultSubobjectByName(Component->GetFName()));
		// The name alone is not enough, since an unrelated component could carry it. The
		// template's editor-only state is asked, so setting it on the instance does not take a
		// component out of the scene.
		if (Template != nullptr && Template->IsEditorOnly() && Template->GetClass() == Component->GetClass() && IsInArchetypeChain(Component, Template))
		{
			return false;
		}
	}
	return true;
}
