/*
 * Shows how an asset rule turns into the public and editable flags of the records, and what a
 * snapshot does with unsupported assets, maps and failing adapters. Most checks go through two
 * helpers: Snapshot, which expects success, and Describe, which turns each record into one line
 * that a table can hold. The tests that need a filled output array or a failure call the registry
 * directly. The registry is shared state, so the test that registers an adapter must take it out
 * again before it ends.
 */
#include "Adapters/QuorvelAssetAdapterRegistry.h"
#include "Adapters/QuorvelAssetSnapshot.h"
#include "Adapters/QuorvelGraphSource.h"
#include "QuorvelAdapterTestAssets.h"
#include "QuorvelAdapterTestTypes.h"

#include "Engine/SkeletalMesh.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

namespace
{
	FQuorvelAssetRule MakeRule(bool bPublic, bool bEditable, TArray<FQuorvelAssetFieldRule> Fields = {})
	{
		FQuorvelAssetRule Rule;
		Rule.bPublic = bPublic;
		Rule.bEditable = bEditable;
		Rule.Fields = MoveTemp(Fields);
		return Rule;
	}

	FQuorvelAssetFieldRule FieldRule(const TCHAR* Path, bool bPublic, bool bEditable)
	{
		FQuorvelAssetFieldRule Rule;
		Rule.Path = Path;
		Rule.bPublic = bPublic;
		Rule.bEditable = bEditable;
		return Rule;
	}

	// "path=value public editable" per record, in order.
	TArray<FString> Describe(const TArray<FQuorvelAssetFieldInfo>& Fields)
	{
		TArray<FString> Out;
		for (const FQuorvelAssetFieldInfo& Field : Fields)
		{
			// Domain records stand for the asset as a whole, so they must name no owning class and
			// no member.
			EXPECT_TRUE(Field.OwnerClass.IsEmpty() && Field.MemberName.IsNone()) << TCHAR_TO_UTF8(*Field.Path);
			// Prints the signature and leaves the baseline value out, so digests don't clutter the
			// tables. A public, editable graph record reads "$Semantic.Graphs
			// QuorvelGraphSource.v1 11", the public digit first.
			Out.Add(FString::Printf(TEXT("%s %s %d%d"), *Field.Path, *Field.Signature, Field.bPublic ? 1 : 0, Field.bEditable ? 1 : 0));
		}
		return Out;
	}

	// Returns the records even if the capture fails; the failed expectation then carries the error
	// text.
	TArray<FQuorvelAssetFieldInfo> Snapshot(UObject* Asset, const FQuorvelAssetRule& Rule)
	{
		TArray<FQuorvelAssetFieldInfo> Fields;
		FString Error;
		EXPECT_TRUE(QuorvelAssetAdapters::Snapshot(Asset, Rule, Fields, Error)) << TCHAR_TO_UTF8(*Error);
		return Fields;
	}

	// Accepts static meshes, which are normally captured by the "mesh" adapter, so the failure
	// test works only while a newly registered adapter is preferred to that one.
	class FFailingAdapter : public IQuorvelAssetAdapter
	{
	public:
		FName GetName() const override { return TEXT("failing"); }
		bool Supports(const UObject* Object) const override { return Object != nullptr && Object->IsA<UStaticMesh>(); }
		bool Capture(UObject*, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError) override
		{
			// Leaves a record behind before failing, so the test can prove that the snapshot drops
			// what a failed adapter has already written.
			OutFields.AddDefaulted();
			OutError = TEXT("source is unreadable");
			return false;
		}
	};
}

TEST(QuorvelAssetSnapshot, UnsupportedAssetsAreLockedUnlessEditableAndMapsGetNothing)
{
	UQuorvelCaptureTestEmpty* Plain = MakeAsset<UQuorvelCaptureTestEmpty>(TEXT("PlainAsset"));
	// The lock is a lone adapter record, public but not editable. It holds the marker checked on
	// the next line where a supported asset has the name of its adapter.
	EXPECT_EQ(Describe(Snapshot(Plain, MakeRule(true, false))), TArray<FString>{TEXT("$Semantic.Adapter QuorvelSourceAdapter.v1 10")});
	EXPECT_EQ(Snapshot(Plain, MakeRule(true, false))[0].BaselineValue, TEXT("ReadOnlyUnsupported"));
	// An editable rule lifts the lock, and with no adapter there is nothing else to record.
	EXPECT_TRUE(Snapshot(Plain, MakeRule(true, true)).IsEmpty());
	// Uses the rule that locked the plain asset, so the empty result comes from the asset being a
	// map and not from the flags.
	UWorld* Map = MakeAsset<UWorld>(TEXT("Map"));
	EXPECT_TRUE(Snapshot(Map, MakeRule(true, false)).IsEmpty());
}

TEST(QuorvelAssetSnapshot, RecordsAreAppendedAndNarrowedByTheRule)
{
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(TEXT("SM_Rule"));
	TArray<FQuorvelAssetFieldInfo> Fields;
	// A record that is already there: the three of the mesh must follow it, which makes four in
	// all and puts the adapter record at index 1.
	Fields.AddDefaulted();
	FString Error;
	ASSERT_TRUE(QuorvelAssetAdapters::Snapshot(Mesh, MakeRule(true, true), Fields, Error)) << TCHAR_TO_UTF8(*Error);
	ASSERT_EQ(Fields.Num(), 4) << "appended after what was there";
	EXPECT_EQ(Fields[1].BaselineValue, TEXT("mesh"));
	EXPECT_EQ(Fields[2].BaselineValue, QuorvelAssetAdapters::EmptySourceDigest);
	EXPECT_EQ(Fields[3].BaselineValue, QuorvelAssetAdapters::EmptySourceDigest) << "no source model: the digest of the empty text";

	struct FCase
	{
		const TCHAR* Name;
		FQuorvelAssetRule Rule;
		TArray<FString> Expected;
	};
	// The two digits are public and editable. The adapter record stays read-only in every row, and
	// a hidden record is never editable, so a rule of hidden but editable gives 00. A field rule
	// covers its own path and those below it after a dot, whatever the case: "$SEMANTIC" reaches
	// all three records, "$Semantic.Graphs" just one.
	const FCase Cases[] = {
		{TEXT("public editable"), MakeRule(true, true),
			{TEXT("$Semantic.Adapter QuorvelSourceAdapter.v1 10"), TEXT("$Semantic.Graphs QuorvelGraphSource.v1 11"), TEXT("$Semantic.Geometry StaticMeshSource.v1 11")}},
		{TEXT("read-only"), MakeRule(true, false),
			{TEXT("$Semantic.Adapter QuorvelSourceAdapter.v1 10"), TEXT("$Semantic.Graphs QuorvelGraphSource.v1 10"), TEXT("$Semantic.Geometry StaticMeshSource.v1 10")}},
		{TEXT("editable but hidden"), MakeRule(false, true),
			{TEXT("$Semantic.Adapter QuorvelSourceAdapter.v1 00"), TEXT("$Semantic.Graphs QuorvelGraphSource.v1 00"), TEXT("$Semantic.Geometry StaticMeshSource.v1 00")}},
		{TEXT("all domains hidden"), MakeRule(true, true, {FieldRule(TEXT("$SEMANTIC"), false, true)}),
			{TEXT("$Semantic.Adapter QuorvelSourceAdapter.v1 00"), TEXT("$Semantic.Graphs QuorvelGraphSource.v1 00"), TEXT("$Semantic.Geometry StaticMeshSource.v1 00")}},
		{TEXT("one domain read-only"), MakeRule(true, true, {FieldRule(TEXT("$Semantic.Graphs"), true, false)}),
			{TEXT("$Semantic.Adapter QuorvelSourceAdapter.v1 10"), TEXT("$Semantic.Graphs QuorvelGraphSource.v1 10"), TEXT("$Semantic.Geometry StaticMeshSource.v1 11")}},
		{TEXT("a prefix without the dot governs nothing"), MakeRule(true, true, {FieldRule(TEXT("$Semantic.Gra"), false, false)}),
			{TEXT("$Semantic.Adapter QuorvelSourceAdapter.v1 10"), TEXT("$Semantic.Graphs QuorvelGraphSource.v1 11"), TEXT("$Semantic.Geometry StaticMeshSource.v1 11")}},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Describe(Snapshot(Mesh, Case.Rule)), Case.Expected) << TCHAR_TO_UTF8(Case.Name);
	}
}

TEST(QuorvelAssetSnapshot, AdapterFailureAppendsNothing)
{
	UStaticMesh* Mesh = MakeAsset<UStaticMesh>(TEXT("SM_Fail"));
	FString Error;
	ASSERT_TRUE(QuorvelAssetAdapters::Register(MakeShared<FFailingAdapter, ESPMode::ThreadSafe>(), Error));
	TArray<FQuorvelAssetFieldInfo> Fields;
	const bool bCaptured = QuorvelAssetAdapters::Snapshot(Mesh, MakeRule(true, true), Fields, Error);
	// Comes before the checks, so the failing adapter is gone from the shared registry whatever
	// they find, and later tests capture static meshes as usual.
	QuorvelAssetAdapters::Unregister(TEXT("failing"));
	EXPECT_FALSE(bCaptured);
	EXPECT_TRUE(Fields.IsEmpty());
	// The snapshot puts the error code and the asset path in front of the adapter's own text, so
	// an adapter needn't name the asset itself.
	EXPECT_EQ(Error, TEXT("QV2411: ") + Mesh->GetPathName() + TEXT(" :: source is unreadable"));
}

TEST(QuorvelAssetSnapshot, ReferencePoseKeepsEveryDigit)
{
	USkeletalMesh* Mesh = MakeAsset<USkeletalMesh>(TEXT("SK_Pose"));
	// Gives the mesh a new skeleton with one root bone at X and returns the value of its skeleton
	// record, or an empty string if there is none.
	auto Pose = [Mesh](double X)
	{
		FReferenceSkeleton Skeleton;
		{
			// The modifier finishes the skeleton in its destructor, so this block has to close
			// before the skeleton is handed to the mesh.
			FReferenceSkeletonModifier Modifier(Skeleton, nullptr);
			Modifier.Add(FMeshBoneInfo(TEXT("root"), INDEX_NONE), FTransform(FVector(X, 0.0, 0.0)));
		}
		Mesh->SetRefSkeleton(Skeleton);
		const TArray<FQuorvelAssetFieldInfo> Fields = Snapshot(Mesh, MakeRule(true, true));
		const FQuorvelAssetFieldInfo* Record = Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == TEXT("$Semantic.ReferenceSkeleton"); });
		EXPECT_TRUE(Record && Record->Signature == TEXT("SkeletalMeshReference.v1") && !Record->bEditable);
		return Record ? Record->BaselineValue : FString();
	};
	const FString Original = Pose(1.0);
	// The same pose must give the same value again. Without this, the difference below could come
	// from rebuilding the skeleton and not from the moved bone.
	EXPECT_EQ(Pose(1.0), Original);
	EXPECT_NE(Pose(1.0 + 1e-7), Original) << "a bone moved by 1e-7 changes the record";
}
