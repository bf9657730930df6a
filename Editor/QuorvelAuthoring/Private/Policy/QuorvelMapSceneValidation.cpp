#include "Policy/QuorvelMapSceneValidation.h"

#include "Components/ActorComponent.h"
#include "Components/MeshComponent.h"
#include "Components/PrimitiveComponent.h"
#include "Components/SceneComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptBlueprint.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "GameFramework/WorldSettings.h"
#include "PhysicsEngine/BodyInstance.h"
#include "PhysicsEngine/PhysicsSettings.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelBaselineValues.h"
#include "Policy/QuorvelHostEvents.h"
#include "Policy/QuorvelMapScene.h"
#include "Policy/QuorvelMapSceneSnapshot.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Policy/QuorvelStreamingLevelLoadScope.h"
#include "Policy/QuorvelWorldPartitionLoadScope.h"
#include "QuorvelContract.h"
#include "QuorvelTypes.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	constexpr float DegreesPerRadian = 57.295776f;

	bool IsModClass(const UClass* Class)
	{
		return Class->GetOutermost()->GetName().StartsWith(TEXT("/QV_"), ESearchCase::IgnoreCase);
	}

	bool IsEditableValueProperty(const FProperty* Property)
	{
		return Property->HasAnyPropertyFlags(CPF_Edit) && !Property->HasAnyPropertyFlags(CPF_Transient | CPF_Deprecated);
	}

	bool IdenticalIn(const FProperty* Property, const void* A, const void* B)
	{
		return Property->Identical_InContainer(A, B, 0, PPF_DeepComparison);
	}

	UActorComponent* ComponentValue(const FProperty* Property, const void* Container)
	{
		const FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Property);
		return Object ? Cast<UActorComponent>(Object->GetObjectPropertyValue(Object->ContainerPtrToValuePtr<void>(Container))) : nullptr;
	}

	// The start of each baseline line up to its class path's closing bar, in lower case, so that an
	// actor is known only when a line begins with its identity.
	TSet<FString> IndexLinePrefixes(const FString& Baseline)
	{
		TSet<FString> Prefixes;
		int32 LineStart = 0;
		while (LineStart <= Baseline.Len())
		{
			int32 LineEnd = LineStart;
			while (LineEnd < Baseline.Len() && Baseline[LineEnd] != TCHAR('\n'))
			{
				++LineEnd;
			}
			int32 Bars = 0;
			for (int32 At = LineStart; At < LineEnd; ++At)
			{
				if (Baseline[At] == TCHAR('|') && ++Bars == 2)
				{
					Prefixes.Add(Baseline.Mid(LineStart, At + 1 - LineStart).ToLower());
					break;
				}
			}
			LineStart = LineEnd + 1;
		}
		return Prefixes;
	}

	bool IsEngineIdentity(const FProperty* Property)
	{
		if (Property->GetOwnerClass() != AActor::StaticClass())
		{
			return false;
		}
		if (Property->GetFName() == FName(TEXT("ActorGuid")))
		{
			const FStructProperty* Struct = CastField<FStructProperty>(Property);
			constexpr EPropertyFlags Needed = EPropertyFlags(CPF_NonTransactional | CPF_TextExportTransient | CPF_NonPIEDuplicateTransient);
			return Struct && Struct->Struct == TBaseStructure<FGuid>::Get() && (Property->PropertyFlags & Needed) == Needed;
		}
		return Property->GetFName() == FName(TEXT("ActorLabel")) && Property->IsA<FStrProperty>();
	}

	bool ValidateNewActorMembers(AActor* Actor, const UQuorvelContract& Contract, FString& OutError)
	{
		const UObject* Defaults = Actor->GetClass()->GetDefaultObject();
		for (const UClass* Class = Actor->GetClass(); Class != nullptr; Class = Class->GetSuperClass())
		{
			const FQuorvelTypeInfo* Type = Contract.FindType(Class->GetPathName());
			if (Type == nullptr)
			{
				continue;
			}
			for (const FQuorvelMemberInfo& Member : Type->Members)
			{
				if (Member.Kind != EQuorvelMemberKind::Property || Member.bWritable || Member.Name.IsNone())
				{
					continue;
				}
				const FProperty* Property = FindFProperty<FProperty>(Actor->GetClass(), Member.Name);
				if (Property == nullptr)
				{
					continue;
				}
				const bool bComponentValued = ComponentValue(Property, Actor) != nullptr || ComponentValue(Property, Defaults) != nullptr;
				const bool bInstanced = Property->HasAnyPropertyFlags(EPropertyFlags(CPF_InstancedReference | CPF_ContainsInstancedReference));
				if (Property->HasAnyPropertyFlags(CPF_Transient) || (!bComponentValued && bInstanced) || IsEngineIdentity(Property)
					|| IsOwnTemplateComponentReference(Property, Actor) || IdenticalIn(Property, Actor, Defaults))
				{
					continue;
				}
				OutError = NewActorProtectedMember + Actor->GetPathName() + TEXT(" :: ") + Member.Name.ToString();
				return false;
			}
		}
		return true;
	}

	const FQuorvelMemberInfo* FindPropertyMember(const UQuorvelContract& Contract, const UClass* ComponentClass, FName Name)
	{
		for (const UClass* Class = ComponentClass; Class != nullptr; Class = Class->GetSuperClass())
		{
			if (const FQuorvelTypeInfo* Type = Contract.FindType(Class->GetPathName()))
			{
				for (const FQuorvelMemberInfo& Member : Type->Members)
				{
					if (Member.Kind == EQuorvelMemberKind::Property && Member.Name == Name)
					{
						return &Member;
					}
				}
			}
		}
		return nullptr;
	}

	bool IsDeclaredBy(const FProperty* Property, const UClass* Class, const TCHAR* Name)
	{
		return Property->GetOwnerClass() == Class && Property->GetFName() == FName(Name);
	}

	FString DetailValue(const FString& Value)
	{
		FString Cut = Value.Left(256);
		Cut.ReplaceInline(TEXT("\r"), TEXT("\\r"));
		Cut.ReplaceInline(TEXT("\n"), TEXT("\\n"));
		return Cut;
	}

	FString FieldDetail(const FQuorvelAssetFieldInfo& Field)
	{
		return FString::Printf(TEXT("value=%s ownerClass=%s memberName=%s signature=%s"), *DetailValue(Field.BaselineValue), *DetailValue(Field.OwnerClass),
			*DetailValue(Field.MemberName.ToString()), *DetailValue(Field.Signature));
	}

	bool IsWorldSettingsClass(const FString& ClassPath)
	{
		const UClass* Class = FindObject<UClass>(nullptr, *ClassPath);
		return Class != nullptr && Class->IsChildOf(AWorldSettings::StaticClass());
	}

	// The current record of each published actor path. The published and the current records come
	// from the same capture in the same order, so the record sought is usually the next actor record
	// after the last found; any other is found through an index by path, made the first time one is
	// needed.
	class FCurrentRecords
	{
	public:
		explicit FCurrentRecords(const TArray<FQuorvelAssetFieldInfo>& InFields)
			: Fields(InFields)
		{
		}

		// Path is a "$MapActor." path or its companion's; records of other kinds between the cursor
		// and the next actor record are passed over.
		const FQuorvelAssetFieldInfo* Find(const FString& Path)
		{
			while (Fields.IsValidIndex(Cursor) && !IsMapActorRecordPath(Fields[Cursor].Path))
			{
				++Cursor;
			}
			if (Fields.IsValidIndex(Cursor) && Fields[Cursor].Path.Len() == Path.Len() && Fields[Cursor].Path.Equals(Path, ESearchCase::IgnoreCase))
			{
				return &Fields[Cursor++];
			}
			if (!bIndexed)
			{
				bIndexed = true;
				for (int32 Index = 0; Index < Fields.Num(); ++Index)
				{
					ByPath.FindOrAdd(Fields[Index].Path.ToLower(), Index);
				}
			}
			const int32* Found = ByPath.Find(Path.ToLower());
			if (Found == nullptr)
			{
				return nullptr;
			}
			Cursor = *Found + 1;
			return &Fields[*Found];
		}

	private:
		const TArray<FQuorvelAssetFieldInfo>& Fields;
		int32 Cursor = 0;
		bool bIndexed = false;
		TMap<FString, int32> ByPath;
	};

	// The record prefix ("$MapActor." + actor + ".Objects." + component + ".") of a captured
	// component, in lower case.
	FString ComponentRecordPrefix(const AActor* Actor, const UActorComponent* Component, const UWorld* World)
	{
		return (FString(MapActorPrefix) + MapActorKey(Actor, World) + TEXT(".Objects.") + Component->GetPathName(Actor) + TEXT(".")).ToLower();
	}

	// A captured component without an editable value has no record, so only the others can be
	// told apart from the published scene.
	bool HasSceneRecords(const UActorComponent* Component)
	{
		for (TFieldIterator<FProperty> It(Component->GetClass()); It; ++It)
		{
			if (IsEditableValueProperty(*It))
			{
				return true;
			}
		}
		return false;
	}

	// What the field comparison needs of the actors the scene still holds, in lower case: their
	// "Objects." prefixes, and the record prefixes of their components that are not captured
	// (editor-only ones, whose older records decide nothing).
	struct FHostComponents
	{
		TSet<FString> ObjectPrefixes;
		TSet<FString> Uncaptured;
	};

	// The actors the published scene knows keep exactly their components: one the published
	// records do not hold was added to a host actor. The field comparison then refuses a
	// component that went away.
	bool ValidateHostActorComponents(const UWorld* World, const FQuorvelAssetInfo& Policy, const TArray<AActor*>& HostActors, FHostComponents& OutHost,
		FString& OutError)
	{
		if (HostActors.IsEmpty())
		{
			return true;
		}
		// Each record's path up to its member name: the actor's or the component's prefix.
		TSet<FString> Published;
		for (const FQuorvelAssetFieldInfo& Field : Policy.Fields)
		{
			int32 Dot = INDEX_NONE;
			if (Field.Path.StartsWith(MapActorPrefix, ESearchCase::IgnoreCase) && Field.Path.FindLastChar(TCHAR('.'), Dot))
			{
				Published.Add(Field.Path.Left(Dot + 1).ToLower());
			}
		}
		for (const AActor* Actor : HostActors)
		{
			OutHost.ObjectPrefixes.Add((FString(MapActorPrefix) + MapActorKey(Actor, World) + TEXT(".Objects.")).ToLower());
			for (UActorComponent* Component : Actor->GetOwnedComponents())
			{
				if (Component == nullptr)
				{
					continue;
				}
				if (!IsCapturedSceneComponent(Component, Actor))
				{
					OutHost.Uncaptured.Add(ComponentRecordPrefix(Actor, Component, World));
					continue;
				}
				if (HasSceneRecords(Component) && !Published.Contains(ComponentRecordPrefix(Actor, Component, World)))
				{
					OutError = ComponentOutsideTemplate + Component->GetPathName();
					return false;
				}
			}
		}
		return true;
	}

	// Whether the record is one of a captured component of an actor the scene still holds, or of
	// one that is gone.
	bool IsHostActorComponentRecord(const FString& Path, const FHostComponents& Host)
	{
		int32 Dot = INDEX_NONE;
		if (Host.ObjectPrefixes.IsEmpty() || !Path.FindLastChar(TCHAR('.'), Dot))
		{
			return false;
		}
		const FString Lower = Path.ToLower();
		if (Host.Uncaptured.Contains(Lower.Left(Dot + 1)))
		{
			return false;
		}
		const TSet<FString>& ObjectPrefixes = Host.ObjectPrefixes;
		static const FString Objects(TEXT(".objects."));
		for (int32 At = Lower.Find(Objects, ESearchCase::CaseSensitive); At != INDEX_NONE; At = Lower.Find(Objects, ESearchCase::CaseSensitive, ESearchDir::FromStart, At + 1))
		{
			if (ObjectPrefixes.Contains(Lower.Left(At + Objects.Len())))
			{
				return true;
			}
		}
		return false;
	}

	FString ChangeDetail(const FQuorvelAssetFieldInfo& Published, const FQuorvelAssetFieldInfo* Now)
	{
		return TEXT(" [expected{") + FieldDetail(Published) + TEXT("} current{") + FieldDetail(Now != nullptr ? *Now : FQuorvelAssetFieldInfo()) + TEXT("}]");
	}

	// Taken records' paths, owners and values do not depend on the rule they were taken under, so a
	// snapshot the caller already holds serves as the current scene. Only actor records are
	// compared, so a snapshot taken here leaves out the scene identity text. A record of a
	// component that went away from an actor the scene still holds is refused unless it is
	// granted; records of deleted actors are passed over. An exact companion that is not granted
	// refuses a change of its record's numbers that the record's six-decimal text hides; it is
	// judged only while its record's object is there, and a present record whose value can no
	// longer be captured exactly counts as changed.
	bool ValidateActorFields(UWorld* World, const FQuorvelAssetInfo& Policy, const FQuorvelAssetInfo* Taken, const FHostComponents& Host, FString& OutError)
	{
		FQuorvelAssetInfo Own;
		if (Taken == nullptr)
		{
			// Room for the published records and a quarter more, so that a large scene's records are
			// not copied over and over while they grow.
			Own.Fields.Reserve(Policy.Fields.Num() + Policy.Fields.Num() / 4);
			SnapshotMapScene(World, FQuorvelAssetRule(), Own, ESceneText::Omit);
		}
		const FQuorvelAssetInfo& Current = Taken != nullptr ? *Taken : Own;
		FCurrentRecords Records(Current.Fields);
		// The last record judged and whether it is present with its owner, for its companion.
		const FString* LastPath = nullptr;
		bool bLastPresent = false;
		for (const FQuorvelAssetFieldInfo& Field : Policy.Fields)
		{
			const bool bCompanion = Field.Path.StartsWith(MapActorExactPrefix, ESearchCase::IgnoreCase);
			if (!bCompanion && !Field.Path.StartsWith(MapActorPrefix, ESearchCase::IgnoreCase))
			{
				continue;
			}
			const FQuorvelAssetFieldInfo* Now = Records.Find(Field.Path);
			const bool bGranted = Policy.bPublic && Policy.bEditable && Field.bPublic && Field.bEditable;
			if (bCompanion)
			{
				const FStringView Recorded = FStringView(Field.Path).RightChop(FCString::Strlen(ExactValuePrefix));
				const bool bRecordPresent = LastPath != nullptr && Recorded.Equals(*LastPath, ESearchCase::IgnoreCase)
					? bLastPresent
					: Records.Find(FString(Recorded)) != nullptr;
				if (!bGranted && bRecordPresent && (Now == nullptr || !Now->BaselineValue.Equals(Field.BaselineValue, ESearchCase::CaseSensitive)))
				{
					OutError = ProtectedSceneFieldChanged + FString(Recorded) + ChangeDetail(Field, Now);
					return false;
				}
				continue;
			}
			const bool bSameOwner = Now != nullptr && Now->OwnerClass.Equals(Field.OwnerClass, ESearchCase::IgnoreCase);
			LastPath = &Field.Path;
			bLastPresent = bSameOwner;
			if (!bSameOwner)
			{
				if (IsWorldSettingsClass(Field.OwnerClass))
				{
					OutError = WorldSettingsReplaced + Field.Path;
					return false;
				}
				if (!bGranted && IsHostActorComponentRecord(Field.Path, Host))
				{
					OutError = ProtectedSceneFieldChanged + Field.Path + ChangeDetail(Field, Now);
					return false;
				}
				continue;
			}
			if (!bGranted && !BaselineValuesEqual(Field, Field.BaselineValue, Now->BaselineValue))
			{
				OutError = ProtectedSceneFieldChanged + Field.Path + ChangeDetail(Field, Now);
				return false;
			}
		}
		return true;
	}
}

bool QuorvelAssetPolicy::IsBasicShapeMesh(const FString& ObjectPath)
{
	static const TCHAR* const Shapes[] = {TEXT("/Engine/BasicShapes/Cube.Cube"), TEXT("/Engine/BasicShapes/Sphere.Sphere"), TEXT("/Engine/BasicShapes/Cone.Cone"),
		TEXT("/Engine/BasicShapes/Cylinder.Cylinder"), TEXT("/Engine/BasicShapes/Plane.Plane")};
	for (const TCHAR* Shape : Shapes)
	{
		if (ObjectPath.Equals(Shape, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

bool QuorvelAssetPolicy::IsAssetUsableInScene(const UQuorvelContract& Contract, const UObject* Asset)
{
	if (Asset == nullptr)
	{
		return false;
	}
	const FString PackageName = Asset->GetOutermost()->GetName();
	if (IsUnderRoot(PackageName, ActiveModRoot()))
	{
		return true;
	}
	if (IsDependencyPolicyAvailable())
	{
		for (const FQuorvelAssetInfo& Record : Contract.AssetPolicies)
		{
			if (Record.PackagePath.Equals(PackageName, ESearchCase::IgnoreCase))
			{
				return Record.bPublic;
			}
		}
		if (const FQuorvelAssetInfo* Record = LoadAutomaticReadOnlyPolicy(Contract, PackageName))
		{
			return Record->bPublic;
		}
	}
	if (ContainsIgnoringCase(Contract.PublicAssetPackages, PackageName))
	{
		return true;
	}
	for (const FString& Root : Contract.AllowedAssetRoots)
	{
		if (PackageName.StartsWith(Root, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

bool QuorvelAssetPolicy::IsOwnTemplateComponentReference(const FProperty* Property, const AActor* Actor)
{
	if (Actor == nullptr || CastField<FObjectPropertyBase>(Property) == nullptr)
	{
		return false;
	}
	const UObject* Defaults = Actor->GetClass()->GetDefaultObject();
	const UActorComponent* Value = ComponentValue(Property, Actor);
	const UActorComponent* Default = ComponentValue(Property, Defaults);
	if (Value == nullptr || Value->GetOuter() != Actor || !IsClassDefinedComponent(Value, Actor))
	{
		return false;
	}
	if (Default == nullptr)
	{
		return true;
	}
	return Default->GetOuter() == Defaults && Value->GetArchetype() == Default;
}

bool QuorvelAssetPolicy::CompareBodyInstance(const FBodyInstance& Actual, const FBodyInstance& Template, UStaticMesh* Mesh, FString& OutPropertyName)
{
	FBodyInstance Expected;
	Expected.CopyBodyInstancePropertiesFrom(&Template);
	if (Mesh != nullptr)
	{
		Mesh->CreateBodySetup();
		Expected.UseExternalCollisionProfile(Mesh->GetBodySetup());
	}
	Expected.LoadProfileData(false);
	const UScriptStruct* Struct = FBodyInstance::StaticStruct();
	const bool bHasDepenetrationOverride = FindFProperty<FProperty>(Struct, FName(TEXT("bOverrideMaxDepenetrationVelocity"))) != nullptr;
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		const FProperty* Property = *It;
		if (!IsEditableValueProperty(Property) || Property->Identical_InContainer(&Actual, &Expected, 0, PPF_DeepComparison))
		{
			continue;
		}
		const FName Name = Property->GetFName();
		if (Name == FName(TEXT("MaxAngularVelocity")) && !Template.bOverrideMaxAngularVelocity && !Actual.bOverrideMaxAngularVelocity
			&& Actual.MaxAngularVelocity == Expected.GetMaxAngularVelocityInRadians() * DegreesPerRadian)
		{
			continue;
		}
		if (Name == FName(TEXT("MaxDepenetrationVelocity")) && bHasDepenetrationOverride && !Template.bOverrideMaxDepenetrationVelocity
			&& !Actual.bOverrideMaxDepenetrationVelocity && Actual.MaxDepenetrationVelocity == UPhysicsSettings::Get()->MaxDepenetrationVelocity)
		{
			continue;
		}
		OutPropertyName = Name.ToString();
		return false;
	}
	return true;
}

bool QuorvelAssetPolicy::ValidateNewActorComponents(AActor* Actor, const UQuorvelContract& Contract, FString& OutError)
{
	const bool bModActor = IsModClass(Actor->GetClass());
	for (UActorComponent* Component : Actor->GetOwnedComponents())
	{
		if (!IsCapturedSceneComponent(Component, Actor))
		{
			continue;
		}
		const UActorComponent* Archetype = Cast<UActorComponent>(Component->GetArchetype());
		if (Archetype == nullptr || Archetype->GetClass() != Component->GetClass())
		{
			OutError = ComponentWithoutTemplate + Component->GetPathName();
			return false;
		}
		if (!bModActor && Actor->GetClass()->ClassGeneratedBy == nullptr && !IsClassDefinedComponent(Component, Actor))
		{
			OutError = ComponentOutsideTemplate + Component->GetPathName();
			return false;
		}
		UStaticMeshComponent* MeshComponent = Cast<UStaticMeshComponent>(Component);
		const UStaticMeshComponent* MeshArchetype = Cast<UStaticMeshComponent>(Archetype);
		const AStaticMeshActor* MeshActor = Actor->GetClass() == AStaticMeshActor::StaticClass() ? static_cast<const AStaticMeshActor*>(Actor) : nullptr;
		const bool bMeshAllowed = MeshActor != nullptr && MeshComponent != nullptr && MeshActor->GetStaticMeshComponent() == MeshComponent
			&& IsAssetUsableInScene(Contract, MeshComponent->GetStaticMesh());
		for (TFieldIterator<FProperty> It(Component->GetClass()); It; ++It)
		{
			const FProperty* Property = *It;
			if (!IsEditableValueProperty(Property))
			{
				continue;
			}
			if (IsDeclaredBy(Property, USceneComponent::StaticClass(), TEXT("RelativeLocation")) || IsDeclaredBy(Property, USceneComponent::StaticClass(), TEXT("RelativeRotation"))
				|| IsDeclaredBy(Property, USceneComponent::StaticClass(), TEXT("RelativeScale3D")))
			{
				continue;
			}
			const FQuorvelMemberInfo* Member = FindPropertyMember(Contract, Component->GetClass(), Property->GetFName());
			const bool bWritableMember = Member != nullptr && Member->bReadable && Member->bWritable;
			if (bModActor ? (Member == nullptr || bWritableMember) : bWritableMember)
			{
				continue;
			}
			const UPrimitiveComponent* Primitive = Cast<UPrimitiveComponent>(Component);
			const UPrimitiveComponent* PrimitiveArchetype = Cast<UPrimitiveComponent>(Archetype);
			if (Primitive && PrimitiveArchetype && IsDeclaredBy(Property, UPrimitiveComponent::StaticClass(), TEXT("BodyInstance")))
			{
				UStaticMesh* Mesh = nullptr;
				if (MeshComponent && MeshArchetype && MeshArchetype->bUseDefaultCollision
					&& (bMeshAllowed || MeshComponent->GetStaticMesh() == MeshArchetype->GetStaticMesh()))
				{
					Mesh = MeshComponent->GetStaticMesh();
				}
				FString BodyProperty;
				if (!CompareBodyInstance(Primitive->BodyInstance, PrimitiveArchetype->BodyInstance, Mesh, BodyProperty))
				{
					OutError = NewActorProtectedComponentMember + Component->GetPathName() + TEXT(" :: BodyInstance.") + BodyProperty;
					return false;
				}
				continue;
			}
			if (IdenticalIn(Property, Component, Archetype))
			{
				continue;
			}
			if (MeshComponent && MeshArchetype && MeshComponent->GetStaticMesh() && bMeshAllowed)
			{
				if (IsDeclaredBy(Property, UStaticMeshComponent::StaticClass(), TEXT("StaticMesh")))
				{
					continue;
				}
				const TArray<UObject*>& Materials = MeshComponent->OverrideMaterials;
				if (IsDeclaredBy(Property, UMeshComponent::StaticClass(), TEXT("OverrideMaterials")) && Materials.Num() == 1 && Materials[0] != nullptr
					&& Materials[0]->GetPathName().Equals(BasicShapeMaterial, ESearchCase::IgnoreCase) && IsAssetUsableInScene(Contract, Materials[0])
					&& IsBasicShapeMesh(MeshComponent->GetStaticMesh()->GetPathName()))
				{
					continue;
				}
			}
			OutError = NewActorProtectedComponentMember + Component->GetPathName() + TEXT(" :: ") + Property->GetName();
			return false;
		}
	}
	return true;
}

const FQuorvelAssetFieldInfo* QuorvelAssetPolicy::FindMapSceneRecord(const FQuorvelAssetInfo& Policy)
{
	return Policy.Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path.Equals(MapScenePath, ESearchCase::IgnoreCase); });
}

bool QuorvelAssetPolicy::IsMapSceneGranted(const FQuorvelAssetInfo& Policy, const FQuorvelAssetFieldInfo& Scene)
{
	return Policy.bPublic && Policy.bEditable && Scene.bPublic && Scene.bEditable;
}

bool QuorvelAssetPolicy::ValidateMapScene(UWorld* World, const FQuorvelAssetInfo& Policy, const UQuorvelContract& Contract, FString& OutError, const FQuorvelAssetInfo* Current)
{
	// Every actor of a World Partition map and of its sub-levels is resident for the whole check.
	const FQuorvelWorldPartitionLoadScope LoadScope(World);
	const FQuorvelStreamingLevelLoadScope SubLevels(World);
	for (ULevel* Level : QuorvelMapScene::CollectLevels(World))
	{
		UBlueprint* Blueprint = Level ? Level->GetLevelScriptBlueprint(true) : nullptr;
		if (Blueprint == nullptr)
		{
			continue;
		}
		const FString Key = Blueprint->GetPathName() + TEXT("::");
		FQuorvelAssetInfo Copy = Policy;
		Copy.Events.RemoveAll([&](const FQuorvelEventInfo& Event) { return !Event.EventId.StartsWith(Key, ESearchCase::IgnoreCase); });
		if (!Copy.Events.IsEmpty() && !ValidateHostEvents(Blueprint, Copy, OutError))
		{
			return false;
		}
	}
	const FQuorvelAssetFieldInfo* Scene = FindMapSceneRecord(Policy);
	if (Scene == nullptr)
	{
		return true;
	}
	if (!QuorvelMapScene::IsKnownSignature(Scene->Signature))
	{
		OutError = UnsupportedSceneSignature + Scene->Signature + TEXT(" :: ") + Policy.ObjectPath;
		return false;
	}
	if (!IsMapSceneGranted(Policy, *Scene))
	{
		// A baseline is compared with a text of its own version, so an older one keeps its
		// precision: the snapshot's text serves only when it is of that version.
		const FQuorvelAssetFieldInfo* TakenScene = Current != nullptr ? FindMapSceneRecord(*Current) : nullptr;
		FString Text;
		if (TakenScene != nullptr && !TakenScene->BaselineValue.IsEmpty() && TakenScene->Signature.Equals(Scene->Signature, ESearchCase::IgnoreCase))
		{
			Text = TakenScene->BaselineValue;
		}
		else
		{
			QuorvelMapScene::BuildSceneTextOfVersion(World, Scene->Signature, Text);
		}
		if (!Text.Equals(Scene->BaselineValue, ESearchCase::IgnoreCase))
		{
			OutError = SceneReadOnly + Policy.ObjectPath + FString::Printf(TEXT(" [sourceWorld=%s worldType=%d %s]"), *World->GetPathName(), static_cast<int32>(World->WorldType),
				*QuorvelMapScene::DescribeDifference(Scene->BaselineValue, Text));
			return false;
		}
	}
	const TSet<FString> Known = IndexLinePrefixes(Scene->BaselineValue);
	TArray<AActor*> HostActors;
	for (AActor* Actor : QuorvelMapScene::CollectCapturedActors(World))
	{
		if (Known.Contains(QuorvelMapScene::ActorLinePrefix(Actor, World).ToLower()))
		{
			HostActors.Add(Actor);
			continue;
		}
		const FString ClassPath = Actor->GetClass()->GetPathName();
		const FQuorvelTypeInfo* Type = Contract.FindType(ClassPath);
		if (!IsModClass(Actor->GetClass()) && (Type == nullptr || !Type->bAllowInstantiation))
		{
			OutError = ClassNotInstantiable + Actor->GetPathName() + TEXT(" :: ") + ClassPath;
			return false;
		}
		if (!ValidateNewActorMembers(Actor, Contract, OutError) || !ValidateNewActorComponents(Actor, Contract, OutError))
		{
			return false;
		}
	}
	FHostComponents Host;
	return ValidateHostActorComponents(World, Policy, HostActors, Host, OutError) && ValidateActorFields(World, Policy, Current, Host, OutError);
}
