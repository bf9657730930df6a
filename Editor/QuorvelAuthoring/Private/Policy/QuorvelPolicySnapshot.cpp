#include "Policy/QuorvelPolicySnapshot.h"

#include "Adapters/QuorvelAssetAdapterRegistry.h"
#include "Adapters/QuorvelAssetSnapshot.h"
#include "Adapters/QuorvelCaptureScope.h"
#include "Adapters/QuorvelBoneTrackExport.h"
#include "Adapters/QuorvelDerivedProperties.h"
#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelSourceText.h"
#include "Animation/Skeleton.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/DataTable.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "Engine/Texture.h"
#include "Engine/World.h"
#include "Policy/QuorvelBlueprintSignatures.h"
#include "Policy/QuorvelHostEvents.h"
#include "Policy/QuorvelMapSceneSnapshot.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelSocketPatch.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	bool IsDotParent(const FString& RulePath, const FString& Path)
	{
		return Path.Len() > RulePath.Len() && Path[RulePath.Len()] == TCHAR('.') && Path.StartsWith(RulePath, ESearchCase::IgnoreCase);
	}

	bool IsTexturePixelState(const FProperty* Property, const UObject* Owner)
	{
		if (!Owner->IsA<UTexture>())
		{
			return false;
		}
		const UStruct* Declaring = Property->GetOwnerStruct();
		const FString DeclaringPath = Declaring ? Declaring->GetPathName() : FString();
		return DeclaringPath == TEXT("/Script/Engine.TextureSource") || (Property->GetFName() == FName(TEXT("Source")) && DeclaringPath == TEXT("/Script/Engine.Texture"));
	}

	const UBlueprint* GeneratingBlueprint(const UObject* Object)
	{
		return Object ? Cast<UBlueprint>(Object->GetClass()->ClassGeneratedBy) : nullptr;
	}

	bool IsSkippedSnapshotProperty(const FProperty* Property, bool bEmptyPrefix, const UObject* Owner)
	{
		static const FName UberGraphFrame(TEXT("UberGraphFrame"));
		if (Property->HasAnyPropertyFlags(CPF_Transient | CPF_Deprecated | CPF_SkipSerialization) || Property->GetFName() == UberGraphFrame
			|| QuorvelAssetAdapters::IsDerivedProperty(Property) || IsTexturePixelState(Property, Owner))
		{
			return true;
		}
		if (bEmptyPrefix)
		{
			if (const UBlueprint* Blueprint = GeneratingBlueprint(Owner))
			{
				return IsTimelineGeneratedName(Blueprint, Property->GetFName());
			}
		}
		return false;
	}

	// The property records of one struct type held by one owner, worked out once and written for
	// each value: the rows of a table share them. Members follow their struct, as they are written.
	class FPropertyRecordPlan
	{
	public:
		FPropertyRecordPlan(const UStruct* Struct, bool bEmptyPrefix, UObject* InOwner, const FQuorvelAssetRule& InRule)
			: Owner(InOwner)
			, Rule(InRule)
			, bDefault(InOwner != nullptr && InOwner->HasAnyFlags(RF_ClassDefaultObject))
		{
			Add(Struct, INDEX_NONE, FString(), bEmptyPrefix);
			Values.SetNumUninitialized(Records.Num());
			Exported.SetNumUninitialized(Records.Num());
		}

		int32 Num() const { return Records.Num(); }

		// Appends the records of the value at Container, their paths behind Prefix.
		void Write(const void* Container, const FString& Prefix, TArray<FQuorvelAssetFieldInfo>& Fields)
		{
			if (Container == nullptr)
			{
				return;
			}
			const int32 First = Fields.Num();
			for (int32 Index = 0; Index < Records.Num(); ++Index)
			{
				const FRecord& Record = Records[Index];
				const void* Holder = Record.Parent == INDEX_NONE ? Container : Values[Record.Parent];
				Values[Index] = Record.Property->ContainerPtrToValuePtr<void>(Holder);
				Exported[Index] = false;
				FQuorvelAssetFieldInfo& Field = Fields.AddDefaulted_GetRef();
				Field.Path.Reserve(Prefix.Len() + Record.Path.Len());
				Field.Path += Prefix;
				Field.Path += Record.Path;
				Field.Signature = Record.Signature;
				Field.bPublic = Record.bPublic;
				Field.bEditable = Record.bEditable;
				for (const FQuorvelAssetFieldRule& FieldRule : Rule.Fields)
				{
					if (FieldPathsEqual(FieldRule.Path, Field.Path) || IsDotParent(FieldRule.Path, Field.Path))
					{
						Field.bPublic = Field.bPublic && FieldRule.bPublic;
						Field.bEditable = Field.bEditable && FieldRule.bEditable && Field.bPublic;
					}
				}
				if (Record.bStorageField && Values[Index] == Holder && Exported[Record.Parent])
				{
					// The engine's row storage has one text form, which it prints for the storage
					// and for its one field alike: the text of a large table is made once.
					Field.BaselineValue = Fields[First + Record.Parent].BaselineValue;
					Exported[Index] = true;
				}
				else if (!QuorvelAssetAdapters::CaptureBoneAnimationTracks(Record.Property, Holder, Owner, Field.BaselineValue))
				{
					Field.BaselineValue.Reset();
					Record.Property->ExportText_Direct(Field.BaselineValue, Values[Index], nullptr, Owner, PPF_None, nullptr);
					Exported[Index] = true;
				}
			}
		}

	private:
		struct FRecord
		{
			const FProperty* Property;
			// The record whose value holds this one's, or INDEX_NONE for the container.
			int32 Parent;
			// The path below the prefix.
			FString Path;
			FString Signature;
			// Before field rules.
			bool bPublic;
			bool bEditable;
			// A field of the engine's data-table row storage.
			bool bStorageField;
		};

		void Add(const UStruct* Struct, int32 Parent, const FString& PathPrefix, bool bEmptyPrefix)
		{
			if (Struct == nullptr)
			{
				return;
			}
			for (TFieldIterator<FProperty> It(Struct); It; ++It)
			{
				const FProperty* Property = *It;
				if (IsSkippedSnapshotProperty(Property, bEmptyPrefix, Owner))
				{
					continue;
				}
				const bool bPublic = Rule.bPublic && (!bDefault || Property->HasAnyPropertyFlags(CPF_Edit | CPF_BlueprintVisible));
				const bool bEditable = Rule.bEditable && bPublic && !Property->HasAnyPropertyFlags(CPF_EditConst) && (!bDefault || !Property->HasAnyPropertyFlags(CPF_BlueprintReadOnly));
				const bool bStorageField = Parent != INDEX_NONE && Struct == FDataTableRowStorage::StaticStruct();
				const int32 Index = Records.Add(FRecord{Property, Parent, PathPrefix + Property->GetName(), Property->GetCPPType(), bPublic, bEditable, bStorageField});
				if (const FStructProperty* StructProperty = CastField<FStructProperty>(Property))
				{
					Add(StructProperty->Struct, Index, Records[Index].Path + TEXT("."), false);
				}
			}
		}

		UObject* Owner;
		const FQuorvelAssetRule& Rule;
		bool bDefault;
		TArray<FRecord> Records;
		// The value of each record in the container being written, and whether its text is the
		// engine's export of it.
		TArray<const void*> Values;
		TArray<bool> Exported;
	};

	FQuorvelAssetFieldInfo& AddRecord(TArray<FQuorvelAssetFieldInfo>& Fields, const FString& Path, const FString& Signature, const FString& Value, bool bPublic, bool bEditable)
	{
		FQuorvelAssetFieldInfo& Field = Fields.AddDefaulted_GetRef();
		Field.Path = Path;
		Field.Signature = Signature;
		Field.BaselineValue = Value;
		Field.bPublic = bPublic;
		Field.bEditable = bEditable;
		return Field;
	}

	// Owned subobjects (not the asset itself), ordered by full path name.
	void CaptureOwnedSource(UObject* Object, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo, bool& bOutFailed)
	{
		TArray<UObject*> Owned;
		FString Error;
		if (!QuorvelAssetAdapters::CollectOwnedSource(Object, Object, Owned, Error))
		{
			AddRecord(OutInfo.Fields, SemanticErrorPath, FString(), Error, false, false);
			bOutFailed = true;
			return;
		}
		Owned.Remove(Object);
		TArray<TPair<FString, UObject*>> Sorted;
		for (UObject* Sub : Owned)
		{
			Sorted.Emplace(Sub ? Sub->GetPathName() : FString(), Sub);
		}
		Sorted.StableSort([](const TPair<FString, UObject*>& A, const TPair<FString, UObject*>& B) { return QuorvelAssetAdapters::CanonicalLess(A.Key, B.Key); });
		for (const TPair<FString, UObject*>& Entry : Sorted)
		{
			UObject* Sub = Entry.Value;
			if (Sub == nullptr || Sub->IsA<UEdGraph>() || Sub->IsA<UEdGraphNode>())
			{
				continue;
			}
			TArray<FString> Domains;
			if (QuorvelAssetAdapters::EditDomains(Object, Sub, nullptr, Domains) && !Domains.IsEmpty())
			{
				continue;
			}
			CapturePropertyFields(Sub->GetClass(), Sub, TEXT("Objects.") + Sub->GetPathName(Object) + TEXT("."), Sub, Rule, OutInfo.Fields);
		}
		for (const TPair<FString, UObject*>& Entry : Sorted)
		{
			if (const UEdGraph* Graph = Cast<UEdGraph>(Entry.Value))
			{
				FQuorvelAssetFieldInfo& Field = AddRecord(OutInfo.Fields, TEXT("$Graph.") + Graph->GetPathName(Object), Graph->GetClass()->GetPathName(), GraphSignature(Graph), false, false);
				ApplyWholeObjectFlags(Field, Rule);
			}
		}
	}

	// More than a table's snapshot appends after its rows.
	constexpr int32 RecordsAfterRows = 16;

	void CaptureDataTable(UDataTable* Table, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo)
	{
		ApplyWholeObjectFlags(AddRecord(OutInfo.Fields, TEXT("Rows"), TableRowsSignature, FString(), false, false), Rule);
		AddRecord(OutInfo.Fields, TEXT("$TableRowStruct"), TableSchemaSignature, QuorvelDataTablePatches::Schema(Table->GetRowStruct()), false, false);
		if (const UScriptStruct* RowStruct = Table->GetRowStruct())
		{
			FPropertyRecordPlan Plan(RowStruct, false, Table, Rule);
			const TMap<FName, uint8*>& Rows = Table->GetRowMap();
			// Room for the few records that follow the rows (the source domains) as well: growing
			// the array of a large table afterwards would move every record once more.
			OutInfo.Fields.Reserve(OutInfo.Fields.Num() + Rows.Num() * Plan.Num() + RecordsAfterRows);
			FString Prefix;
			for (const TPair<FName, uint8*>& Row : Rows)
			{
				Prefix.Reset();
				Prefix += TEXT("Rows.");
				Row.Key.AppendString(Prefix);
				Prefix.AppendChar(TEXT('.'));
				Plan.Write(Row.Value, Prefix, OutInfo.Fields);
			}
		}
	}
}

bool QuorvelAssetPolicy::FieldPathsEqual(const FString& A, const FString& B)
{
	return A.Len() == B.Len() && A.Equals(B, ESearchCase::IgnoreCase);
}

void QuorvelAssetPolicy::ApplyWholeObjectFlags(FQuorvelAssetFieldInfo& Field, const FQuorvelAssetRule& Rule)
{
	Field.bPublic = Rule.bPublic;
	Field.bEditable = Rule.bPublic && Rule.bEditable;
	for (const FQuorvelAssetFieldRule& FieldRule : Rule.Fields)
	{
		if (FieldPathsEqual(FieldRule.Path, Field.Path))
		{
			Field.bPublic = Field.bPublic && FieldRule.bPublic;
			Field.bEditable = Field.bEditable && FieldRule.bEditable && FieldRule.bPublic;
		}
	}
}

void QuorvelAssetPolicy::CapturePropertyFields(const UStruct* Struct, const void* Container, const FString& Prefix, UObject* OwnerObject, const FQuorvelAssetRule& Rule,
	TArray<FQuorvelAssetFieldInfo>& Fields)
{
	if (Struct == nullptr || Container == nullptr)
	{
		return;
	}
	FPropertyRecordPlan(Struct, Prefix.IsEmpty(), OwnerObject, Rule).Write(Container, Prefix, Fields);
}

bool QuorvelAssetPolicy::IsTimelineGeneratedName(const UBlueprint* Blueprint, const FName& Name)
{
	if (Blueprint == nullptr)
	{
		return false;
	}
	for (const UTimelineTemplate* Timeline : Blueprint->Timelines)
	{
		if (Timeline == nullptr)
		{
			continue;
		}
		if (Timeline->VariableName == Name || Timeline->DirectionPropertyName == Name)
		{
			return true;
		}
		for (const FTTFloatTrack& Track : Timeline->FloatTracks)
		{
			if (Track.GetPropertyName() == Name)
			{
				return true;
			}
		}
		for (const FTTVectorTrack& Track : Timeline->VectorTracks)
		{
			if (Track.GetPropertyName() == Name)
			{
				return true;
			}
		}
		for (const FTTLinearColorTrack& Track : Timeline->LinearColorTracks)
		{
			if (Track.GetPropertyName() == Name)
			{
				return true;
			}
		}
	}
	return false;
}

bool QuorvelAssetPolicy::IsNamedStateField(const FString& Path, UObject* Object)
{
	const FStringView View(Path);
	if (View.Equals(TEXT("SlotGroups"), ESearchCase::IgnoreCase) && Object != nullptr && Object->IsA<USkeleton>())
	{
		return true;
	}
	const bool bSockets = View.Equals(TEXT("Sockets"), ESearchCase::IgnoreCase) || View.Equals(TEXT("$Sockets"), ESearchCase::IgnoreCase);
	static const FString ObjectsPrefix = TEXT("Objects.");
	if ((!bSockets && !Path.StartsWith(ObjectsPrefix, ESearchCase::IgnoreCase)) || !QuorvelSockets::Supports(Object))
	{
		return false;
	}
	if (bSockets)
	{
		return true;
	}
	// "Objects." + the name of a socket directly inside the asset + "." + the rest. The socket is
	// looked up by each name the path could hold, so the time does not grow with the asset's
	// other inner objects.
	const FStringView Rest = View.RightChop(ObjectsPrefix.Len());
	for (int32 Dot = 1; Dot < Rest.Len(); ++Dot)
	{
		if (Rest.GetData()[Dot] != TEXT('.') || Dot >= NAME_SIZE)
		{
			continue;
		}
		const FName Name(Dot, Rest.GetData(), FNAME_Find);
		const UObject* Inner = Name.IsNone() ? nullptr : StaticFindObjectFast(nullptr, Object, Name);
		if (Inner != nullptr && (Inner->IsA<USkeletalMeshSocket>() || Inner->IsA<UStaticMeshSocket>()))
		{
			return true;
		}
	}
	return false;
}

FString QuorvelAssetPolicy::ReferenceSkeletonText(const USkeleton* Skeleton)
{
	FString Text;
	const FReferenceSkeleton& Reference = Skeleton->GetReferenceSkeleton();
	const TArray<FMeshBoneInfo>& Bones = Reference.GetRawRefBoneInfo();
	const TArray<FTransform>& Pose = Reference.GetRawRefBonePose();
	for (int32 Index = 0; Index < Bones.Num(); ++Index)
	{
		const FTransform Transform = Pose.IsValidIndex(Index) ? Pose[Index] : FTransform::Identity;
		Text += FString::Printf(TEXT("%s:%d:%s\n"), *Bones[Index].Name.ToString(), Bones[Index].ParentIndex, *Transform.ToString());
	}
	return Text;
}

void QuorvelAssetPolicy::Snapshot(UObject* Object, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo, ESceneText SceneText)
{
	OutInfo = FQuorvelAssetInfo();
	if (Object == nullptr)
	{
		return;
	}
	// The owned-source records and the adapter's passes read the same objects.
	const QuorvelAssetAdapters::FCaptureScope Scope;
	if (UStaticMesh* Mesh = Cast<UStaticMesh>(Object); Mesh && Mesh->IsCompiling())
	{
		UStaticMesh* const Meshes[] = {Mesh};
		FStaticMeshCompilingManager::Get().FinishCompilation(Meshes);
	}
	OutInfo.ObjectPath = Object->GetPathName();
	OutInfo.PackagePath = Object->GetOutermost()->GetName();
	OutInfo.ClassPath = Object->GetClass()->GetPathName();
	OutInfo.bPublic = Rule.bPublic;
	OutInfo.bEditable = Rule.bPublic && Rule.bEditable;
	OutInfo.bAllowSocketAdditions = Rule.bPublic && Rule.bAllowSocketAdditions;

	UBlueprint* Blueprint = Cast<UBlueprint>(Object);
	UClass* GeneratedClass = Blueprint ? Blueprint->GeneratedClass.Get() : nullptr;
	UObject* Target = GeneratedClass ? GeneratedClass->GetDefaultObject() : Object;
	CapturePropertyFields(Target->GetClass(), Target, FString(), Target, Rule, OutInfo.Fields);

	UWorld* World = Cast<UWorld>(Object);
	if (World != nullptr)
	{
		SnapshotMapScene(World, Rule, OutInfo, SceneText);
	}
	if (Blueprint == nullptr && World == nullptr)
	{
		bool bFailed = false;
		CaptureOwnedSource(Object, Rule, OutInfo, bFailed);
		if (bFailed)
		{
			return;
		}
	}
	if (UDataTable* Table = Cast<UDataTable>(Object))
	{
		CaptureDataTable(Table, Rule, OutInfo);
	}
	if (GeneratedClass != nullptr)
	{
		CaptureHostEvents(Blueprint, Rule, OutInfo.Events);
		AppendBlueprintRecords(Blueprint, Rule, OutInfo.Fields);
	}
	if (const USkeleton* Skeleton = Cast<USkeleton>(Object))
	{
		AddRecord(OutInfo.Fields, TEXT("$ReferenceSkeleton"), ReferenceSkeletonSignature, ReferenceSkeletonText(Skeleton), false, false);
	}
	if (QuorvelSockets::Supports(Object))
	{
		AddRecord(OutInfo.Fields, TEXT("$Sockets"), SocketsSignature, QuorvelSockets::Baseline(Object), Rule.bPublic, false);
		for (FQuorvelAssetFieldInfo& Field : OutInfo.Fields)
		{
			if (IsNamedStateField(Field.Path, Object) && !Field.Path.Equals(TEXT("SlotGroups"), ESearchCase::IgnoreCase))
			{
				Field.bEditable = false;
			}
		}
	}
	FString Error;
	if (!QuorvelAssetAdapters::Snapshot(Object, Rule, OutInfo.Fields, Error))
	{
		AddRecord(OutInfo.Fields, SemanticErrorPath, AdapterFailureSignature, Error, false, false);
	}
}
