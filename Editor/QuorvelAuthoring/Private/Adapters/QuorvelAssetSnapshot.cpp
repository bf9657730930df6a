/*
 * Turns an asset into field records, many of them digests of its source data, and narrows their
 * access by the asset's rule. Snapshot opens a capture scope, checks that the properties can be
 * captured, lets the asset's adapter fill a separate list and applies the rule to each record
 * before handing it out. CaptureBuiltInDomains runs fixed steps that share one record list and one
 * error string and stops at the first failure. The scope has to be open before the check, because
 * node texts captured there are kept in it for later use.
 */
#include "Adapters/QuorvelAssetSnapshot.h"

#include "Adapters/QuorvelAssetAdapterRegistry.h"
#include "Adapters/QuorvelCaptureScope.h"
#include "Adapters/QuorvelClassPaths.h"
#include "Adapters/QuorvelControlRigSource.h"
#include "Adapters/QuorvelGraphSource.h"
#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelPropertyCapture.h"
#include "Adapters/QuorvelSkeletalImportData.h"
#include "Adapters/QuorvelSourceText.h"
#include "Adapters/QuorvelTextureSource.h"
#include "Adapters/QuorvelWidgetSource.h"
#include "Animation/AnimSequenceBase.h"
#include "BehaviorTree/BlackboardData.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "LevelSequence.h"
#include "Misc/CoreMisc.h"
#include "Adapters/QuorvelSemanticFields.h"
#include "Serialization/ArchiveUObject.h"
#include "Sound/SoundWave.h"
#include "UObject/MathStructs.h"
#include "WidgetBlueprint.h"

namespace
{
	using namespace QuorvelAssetAdapters;
	using QuorvelAssetPolicy::AddSemanticField;
	using QuorvelAssetPolicy::ERecordAccess;

	// The domain steps of the built-in capture, in capture order. Each returns false with the
	// adapter error set when the source cannot be captured.
	class FBuiltInCapture
	{
	public:
		// Fields and Error are references to the caller's variables, so this object must not
		// outlive them. The adapter name is kept twice: as text for the record, and as an FName
		// for comparisons that ignore case.
		FBuiltInCapture(const FString& InAdapterName, UObject* InObject, TArray<FQuorvelAssetFieldInfo>& InFields, FString& InError)
			: AdapterText(InAdapterName), AdapterName(*InAdapterName), Object(InObject), Fields(InFields), Error(InError)
		{
		}

		// The && chain fixes the record order and skips the remaining steps after a failure. A
		// step such as Blackboard that meets another class of asset returns true and adds nothing,
		// so the chain goes on.
		bool Run()
		{
			AddSemanticField(Fields, TEXT("Adapter"), TEXT("QuorvelSourceAdapter.v1"), AdapterText, ERecordAccess::ReadOnly);
			return Blackboard() && ControlRig() && Sequence() && Graphs() && Widgets() && StaticMesh() && SkeletalMesh() && Texture() && Audio() && AnimationData();
		}

	private:
		bool Is(const TCHAR* ClassPath) const { return IsInstanceOfPath(Object, ClassPath); }

		// One line "i:<digest of LOD i's bytes>" per LOD, joined with line feeds and digested.
		template <typename WriteLodType>
		bool GeometryDigest(int32 NumLods, const TCHAR* LodError, WriteLodType&& WriteLod, FString& OutDigest)
		{
			// Two LODs give the text "0:<digest>", line feed, "1:<digest>", which is digested
			// again. The index ties each digest to its LOD, so swapping two different LODs changes
			// the result. With no LODs the empty text is digested and the call still succeeds.
			TArray<FString> Lods;
			for (int32 Lod = 0; Lod < NumLods; ++Lod)
			{
				TArray<uint8> Bytes;
				// A new buffer and writer per LOD keep one LOD's bytes and error state out of the
				// next.
				FMemoryWriter Writer(Bytes, true);
				WriteLod(Lod, Writer);
				if (Writer.IsError())
				{
					return Fail(LodError);
				}
				Lods.Add(FString::FromInt(Lod) + TEXT(":") + Sha256BytesText(Bytes.GetData(), Bytes.Num()));
			}
			OutDigest = Sha256Text(FString::Join(Lods, TEXT("\n")));
			return true;
		}

		// Returns false in every case, so a step can set the error and leave in one statement.
		bool Fail(const FString& Message)
		{
			Error = Message;
			return false;
		}

		bool Blackboard()
		{
			const UBlackboardData* Data = Cast<UBlackboardData>(Object);
			if (Data == nullptr)
			{
				return true;
			}
			AddSemanticField(Fields, TEXT("BlackboardParent"), TEXT("BlackboardParent.v1"), ObjectIdentity(Data->Parent, Object), ERecordAccess::ReadOnly);
			TSet<FName> Seen;
			// Only the asset's own keys are walked; the parent is covered by its identity in the
			// record above.
			for (int32 Index = 0; Index < Data->Keys.Num(); ++Index)
			{
				const FBlackboardEntry& Key = Data->Keys[Index];
				// The name becomes part of the record's path, so an unnamed or repeated key would
				// give an unclear or duplicate path. The type is tested here because its class is
				// read below.
				if (Key.EntryName.IsNone() || Seen.Contains(Key.EntryName) || Key.KeyType == nullptr)
				{
					return Fail(BlackboardKeyError + Key.EntryName.ToString());
				}
				Seen.Add(Key.EntryName);
				// The third key, if instance synced, gives "2|<class path>|true". The index makes
				// a change of key order visible in the records.
				const FString Declaration = FString::Printf(TEXT("%d|%s|%s"), Index, *Key.KeyType->GetClass()->GetPathName(), Key.bInstanceSynced ? TEXT("true") : TEXT("false"));
				AddSemanticField(Fields, TEXT("BlackboardKey.") + Key.EntryName.ToString(), TEXT("BlackboardDeclaration.v1"), Declaration, ERecordAccess::ReadOnly);
			}
			return true;
		}

		// Chosen by the adapter's name, not by the object's class as in Blackboard; under another
		// name the capture is not called.
		bool ControlRig()
		{
			return AdapterName != FName(TEXT("control-rig")) || CaptureControlRigSource(Object, Fields, Error);
		}

		bool Sequence()
		{
			const ULevelSequence* LevelSequence = Cast<ULevelSequence>(Object);
			if (LevelSequence == nullptr)
			{
				return true;
			}
			// The digest is taken from the movie scene inside the sequence, with the asset passed
			// along as the second object.
			FString Digest;
			if (!CaptureOwnedSource(LevelSequence->GetMovieScene(), Object, Digest, Error))
			{
				return false;
			}
			AddSemanticField(Fields, TEXT("Sequence"), TEXT("MovieSceneSource.v1"), Digest, ERecordAccess::Editable);
			return true;
		}

		bool Graphs()
		{
			if (Cast<UBlueprint>(Object) != nullptr && AdapterName != FName(TEXT("animation")))
			{
				return true;
			}
			FString Digest;
			if (!CaptureGraphSource(Object, Digest, Error))
			{
				return false;
			}
			AddSemanticField(Fields, TEXT("Graphs"), TEXT("QuorvelGraphSource.v1"), Digest, ERecordAccess::Editable);
			return true;
		}

		bool Widgets()
		{
			UWidgetBlueprint* Blueprint = Cast<UWidgetBlueprint>(Object);
			return Blueprint == nullptr || CaptureWidgetSource(Blueprint, Fields, Error);
		}

		bool StaticMesh()
		{
			const UStaticMesh* Mesh = Cast<UStaticMesh>(Object);
			if (Mesh == nullptr)
			{
				return true;
			}
			FString Digest;
			const bool bCaptured = GeometryDigest(Mesh->GetNumSourceModels(), StaticMeshLodError, [Mesh](int32 Lod, FArchive& Writer)
				{
					// A LOD without a mesh description writes no bytes. It still gets a line with
					// the digest of empty data, so the later LODs keep their numbers.
					if (FMeshDescription* Description = Mesh->GetMeshDescription(Lod))
					{
						Description->Serialize(Writer);
					}
				}, Digest);
			if (!bCaptured)
			{
				return false;
			}
			AddSemanticField(Fields, TEXT("Geometry"), TEXT("StaticMeshSource.v1"), Digest, ERecordAccess::Editable);
			return true;
		}

		bool SkeletalMesh()
		{
			USkeletalMesh* Mesh = Cast<USkeletalMesh>(Object);
			if (Mesh == nullptr)
			{
				return true;
			}
			FString Digest;
			const bool bCaptured = GeometryDigest(Mesh->GetLODNum(), SkeletalMeshLodError, [Mesh](int32 Lod, FArchive& Writer)
				{
					// Fresh import data for each LOD, so nothing from the previous one can end up
					// in this digest.
					FSkeletalMeshImportData Data;
					Mesh->LoadLODImportedData(Lod, Data);
					SerializeSkeletalImportData(Writer, Data);
				}, Digest);
			if (!bCaptured)
			{
				return false;
			}
			AddSemanticField(Fields, TEXT("Geometry"), TEXT("SkeletalMeshSource.v1"), Digest, ERecordAccess::Editable);

			// Lets unfinished initialisation and streaming complete before the skeleton is read.
			Mesh->WaitForPendingInitOrStreaming();
			const FReferenceSkeleton& Skeleton = Mesh->GetRefSkeleton();
			FString Text;
			for (int32 Bone = 0; Bone < Skeleton.GetRawBoneNum(); ++Bone)
			{
				// Each raw bone adds three parts: name, parent index and pose. A root bone has the
				// parent index "-1".
				AppendLengthPrefixed(Text, Skeleton.GetBoneName(Bone).ToString());
				AppendLengthPrefixed(Text, FString::FromInt(Skeleton.GetParentIndex(Bone)));
				// The pose's value text: every component in its shortest exact form, so that moving
				// a bone by any amount changes the record.
				AppendLengthPrefixed(Text, CaptureStructValue(TBaseStructure<FTransform>::Get(), &Skeleton.GetRawRefBonePose()[Bone], Object, Object, Error));
			}
			// CaptureStructValue returns text and reports failure through Error, so one test after
			// the loop covers all the bones. This works only if Error was empty when the capture
			// began.
			if (!Error.IsEmpty())
			{
				return false;
			}
			AddSemanticField(Fields, TEXT("ReferenceSkeleton"), TEXT("SkeletalMeshReference.v1"), Sha256Text(Text), ERecordAccess::ReadOnly);
			return true;
		}

		bool Texture()
		{
			UTexture* Texture = Cast<UTexture>(Object);
			if (Texture == nullptr)
			{
				return true;
			}
			FString Digest;
			TArray<FString> MipEntries;
			if (!CaptureTextureSource(Texture, Digest, MipEntries, Error))
			{
				return false;
			}
			// The mip entries go to the trace only; the record holds just the digest.
			TraceTextureSource(Texture, Digest, MipEntries);
			AddSemanticField(Fields, TEXT("Pixels"), TEXT("TextureSource.v1"), Digest, ERecordAccess::Editable);
			return true;
		}

		bool Audio()
		{
			const USoundWave* Wave = Cast<USoundWave>(Object);
			if (Wave == nullptr)
			{
				return true;
			}
			// Starts as the digest of zero bytes, so a wave without raw data still gets a record,
			// and one that changes when samples are added.
			FString Digest = Sha256BytesText(nullptr, 0);
			const FSoundWaveRawData& RawData = Wave->RawData;
			const int64 Size = RawData.GetBulkDataSize();
			if (Size > 0)
			{
				const void* Samples = RawData.LockReadOnly();
				if (Samples == nullptr)
				{
					return Fail(AudioSourceError);
				}
				// The digest is taken while the lock is held; the sample pointer must not be used
				// after Unlock.
				Digest = Sha256BytesText(Samples, Size);
				RawData.Unlock();
			}
			AddSemanticField(Fields, TEXT("Audio"), TEXT("SoundWaveSource.v1"), Digest, ERecordAccess::Editable);
			return true;
		}

		bool AnimationData()
		{
			const UAnimSequenceBase* Sequence = Cast<UAnimSequenceBase>(Object);
			if (Sequence == nullptr)
			{
				return true;
			}
			// A sequence without a data model is recorded as the digest of "None", so a model that
			// appears or disappears changes the record.
			FString Text = TEXT("None");
			if (UAnimDataModel* Model = Sequence->GetDataModel())
			{
				if (!TryCanonicalProperties(Model, Object, Text, Error))
				{
					return false;
				}
			}
			AddSemanticField(Fields, TEXT("AnimationData"), TEXT("AnimDataModel.v1"), Sha256Text(Text), ERecordAccess::Editable);
			return true;
		}

		FString AdapterText;
		FName AdapterName;
		UObject* Object;
		TArray<FQuorvelAssetFieldInfo>& Fields;
		FString& Error;
	};

	// Every authored property of the asset, of a Blueprint's default object and of its graph nodes
	// must be capturable before any record is taken.
	bool CheckCapturable(UObject* Asset, FString& OutError)
	{
		// Receives the default object's text, of which only the success matters here. For a
		// Blueprint, a capture scope must already be open, because the current one is dereferenced
		// below.
		FString Discarded;
		if (!CheckCanonicalProperties(Asset, Asset, OutError))
		{
			return false;
		}
		const UBlueprint* Blueprint = Cast<UBlueprint>(Asset);
		if (Blueprint == nullptr)
		{
			return true;
		}
		// A Blueprint without a generated class has no default object to check; its graphs are
		// still checked.
		if (UClass* Generated = Blueprint->GeneratedClass.Get())
		{
			if (!TryCanonicalProperties(Generated->GetDefaultObject(), Asset, Discarded, OutError))
			{
				return false;
			}
		}
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		// Snapshot's scope: room in its index for every node's text at once, instead of growing it
		// step by step.
		FCaptureScope& Scope = *FCaptureScope::Current();
		int32 NumNodes = 0;
		for (const UEdGraph* Graph : Graphs)
		{
			// Null graphs count as zero, while empty node slots are counted: graphs of 3 and 5
			// nodes and a null one reserve 8 entries.
			NumNodes += Graph ? Graph->Nodes.Num() : 0;
		}
		Scope.ReserveCanonical(NumNodes);
		for (const UEdGraph* Graph : Graphs)
		{
			if (Graph == nullptr)
			{
				continue;
			}
			const TArray<TObjectPtr<UEdGraphNode>>& Nodes = Graph->Nodes;
			for (int32 Index = 0; Index < Nodes.Num(); ++Index)
			{
				// Takes the whole array and a position, so it runs before the null test and for
				// empty slots too.
				PrefetchGraphNodes(Scope, Nodes, Index, Asset);
				UEdGraphNode* Node = Nodes[Index];
				if (Node == nullptr)
				{
					continue;
				}
				// The text itself stays in the scope, where the graph source takes it from.
				const FCaptureScope::FCanonicalText& Text = CanonicalTextOf(Node, Asset);
				// The outcome is stored with the text in the scope instead of being returned, so a
				// failure has to be copied to OutError.
				if (!Text.bCaptured)
				{
					OutError = Text.Error;
					return false;
				}
			}
		}
		return true;
	}

	// A rule covers its own path and everything below it. "Stats" governs "Stats.Health", where
	// the character at index 5 is a dot, but not "StatsExtra". The length test keeps that index
	// inside the path.
	bool Governs(const FQuorvelAssetFieldRule& Rule, const FString& RecordPath, bool bTexture)
	{
		if (RecordPath.Equals(Rule.Path, ESearchCase::IgnoreCase)
			|| (RecordPath.StartsWith(Rule.Path, ESearchCase::IgnoreCase) && RecordPath.Len() > Rule.Path.Len() && RecordPath[Rule.Path.Len()] == TEXT('.')))
		{
			return true;
		}
		// A texture's pixel record has no property path of its own, so rules on "Source" or on
		// anything below it, such as "Source.X", govern it as well. "SourceFile" does not.
		return bTexture && RecordPath.Equals(TEXT("$Semantic.Pixels"), ESearchCase::IgnoreCase)
			&& (Rule.Path.Equals(TEXT("Source"), ESearchCase::IgnoreCase) || Rule.Path.StartsWith(TEXT("Source."), ESearchCase::IgnoreCase));
	}

	// Access is only ever taken away: each flag is combined with its old value by &&, so the order
	// of the field rules does not matter and no rule can restore what another removed. A rule that
	// is not public also removes editing. For example, a public, editable record under a field
	// rule that is public but not editable stays public and loses editing.
	void ApplyRule(const FQuorvelAssetRule& Rule, bool bTexture, FQuorvelAssetFieldInfo& Record)
	{
		Record.bPublic = Record.bPublic && Rule.bPublic;
		Record.bEditable = Record.bEditable && Rule.bPublic && Rule.bEditable;
		for (const FQuorvelAssetFieldRule& Field : Rule.Fields)
		{
			if (Governs(Field, Record.Path, bTexture))
			{
				Record.bPublic = Record.bPublic && Field.bPublic;
				Record.bEditable = Record.bEditable && Field.bPublic && Field.bEditable;
			}
		}
	}
}

// After a failure OutFields may still hold records of the steps that succeeded, so the caller has
// to discard them. OutError must be empty on entry, because the skeletal mesh step takes any text
// in it for a failure.
bool QuorvelAssetAdapters::CaptureBuiltInDomains(const FString& AdapterName, UObject* Object, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError)
{
	return FBuiltInCapture(AdapterName, Object, OutFields, OutError).Run();
}

// Appends to OutFields without emptying it, and adds nothing when it returns false.
bool QuorvelAssetAdapters::Snapshot(UObject* Asset, const FQuorvelAssetRule& Rule, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError)
{
	checkf(IsInGameThread(), TEXT("QuorvelAssetAdapters::Snapshot may only be called on the game thread"));
	// The capturability check and the domain captures read the same objects.
	const FCaptureScope Scope;
	// Comes before the adapter lookup, so an asset that no adapter supports must pass it too.
	if (!CheckCapturable(Asset, OutError))
	{
		return false;
	}
	const TSharedPtr<IQuorvelAssetAdapter, ESPMode::ThreadSafe> Adapter = FindAdapter(Asset);
	if (!Adapter.IsValid())
	{
		// Having no adapter is not a failure. A read-only marker record is added unless the asset
		// is a world or the rule makes it editable; in those two cases the result is true with no
		// record. The marker does not go through ApplyRule.
		if (!IsInstanceOfPath(Asset, TEXT("/Script/Engine.World")) && !Rule.bEditable)
		{
			AddSemanticField(OutFields, TEXT("Adapter"), TEXT("QuorvelSourceAdapter.v1"), ReadOnlyUnsupported, ERecordAccess::ReadOnly);
		}
		return true;
	}
	// Collected apart from OutFields, so an adapter that fails halfway leaves no partial records
	// with the caller.
	TArray<FQuorvelAssetFieldInfo> Captured;
	FString AdapterError;
	if (!Adapter->Capture(Asset, Captured, AdapterError))
	{
		OutError = AdapterFailurePrefix + Asset->GetPathName() + TEXT(" :: ") + AdapterError;
		return false;
	}
	const bool bTexture = IsInstanceOfPath(Asset, TEXT("/Script/Engine.Texture"));
	for (FQuorvelAssetFieldInfo& Record : Captured)
	{
		// The rule is applied before the move, since Record must not be relied on afterwards.
		ApplyRule(Rule, bTexture, Record);
		OutFields.Add(MoveTemp(Record));
	}
	return true;
}
