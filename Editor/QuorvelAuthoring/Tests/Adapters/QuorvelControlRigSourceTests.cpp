/*
 * Pins down which parts of a Control Rig Blueprint count as source and how a capture fails. The
 * tests build a small rig, take its records, edit it and compare the records from before and
 * after. Viewing and posing state must leave them alone, while an authored edit must move exactly
 * its own domains. The failure tests compare whole error texts, so prefix, asset path and detail
 * are all fixed here.
 */
#include "Adapters/QuorvelAssetSnapshot.h"
#include "Adapters/QuorvelControlRigSource.h"
#include "QuorvelAdapterSnapshots.h"
#include "QuorvelRigTestAssets.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

TEST(QuorvelControlRigSource, RecordsFollowTheAdapterAndIgnorePoseCurvesSelectionAndExpansion)
{
	FTestRig Test = MakeTestRig(TEXT("CR_Records"));
	TArray<FQuorvelAssetFieldInfo> Fields;
	const TArray<FString> Described = DescribeRecords(Test.Rig, Fields);
	for (const FQuorvelAssetFieldInfo& Field : Fields)
	{
		// The adapter record holds the plain text "control-rig", which is 11 characters; the other
		// values must be 64 long, the length of a SHA-256 digest in hex.
		EXPECT_EQ(Field.BaselineValue.Len(), Field.Path.EndsWith(TEXT("Adapter")) ? 11 : 64) << TCHAR_TO_UTF8(*Field.Path);
	}
	const TArray<FString> Expected = {TEXT("$Semantic.Adapter QuorvelSourceAdapter.v1 0"), TEXT("$Semantic.RigElements ControlRigElementIdentities.v1 0"),
		TEXT("$Semantic.RigHierarchy ControlRigInitialHierarchy.v1 1"), TEXT("$Semantic.RigSettings ControlRigSettings.v1 1"),
		TEXT("$Semantic.RigVM RigVMModelSource.v1 1")};
	EXPECT_EQ(Described, Expected) << "a Control Rig Blueprint has no Graphs record";
	EXPECT_EQ(Fields[0].BaselineValue, TEXT("control-rig"));

	const TMap<FString, FString> Before = Records(Test.Rig);
	// The last argument picks the transform: false writes the current pose, true the initial one
	// that the next test edits. The weights split the same way into CurrentWeights and
	// InitialWeights.
	Test.Hierarchy->SetTransform(Test.Spine, FTransform(FVector(3.0, 2.0, 1.0)), false);
	Test.Hierarchy->SetCurveValue(Test.Curve, 0.75f);
	Test.Hierarchy->Find(Test.Control)->CurrentWeights[0].Location = 0.25f;
	Test.Model->SelectedNodes = {TEXT("SetTransform")};
	Test.Unit->Pins[0]->bIsExpanded = true;
	EXPECT_EQ(Records(Test.Rig), Before) << "posing, curve values, parent weights, selection and expansion are no source";
	// Equal records would prove little if the edits had been lost, so this shows that the pose
	// arrived and that the capture did not reset it.
	EXPECT_TRUE(Test.Hierarchy->Find(Test.Spine)->CurrentTransform.GetTranslation().Equals(FVector(3.0, 2.0, 1.0)))
		<< "the asset's own hierarchy keeps its pose";
	EXPECT_EQ(Test.Hierarchy->Find(Test.Curve)->CurveValue, 0.75f);
}

TEST(QuorvelControlRigSource, EachEditChangesExactlyItsDomains)
{
	struct FCase
	{
		const char* Name;
		TFunction<void(FTestRig&)> Edit;
		// Paths whose records must differ after the edit; an empty list means that no record may
		// change.
		TArray<FString> Changed;
	};
	// The 1e-7 rows guard precision: 10.0 and 10.0000001 both print as 10.000000 with six
	// decimals, and a 32-bit float cannot tell them apart, so the record must keep more. The model
	// referenced twice moves only the settings, which hold the new reference, and leaves the RigVM
	// record as it was.
	const FCase Cases[] = {
		{"an initial transform", [](FTestRig& T) { T.Hierarchy->SetTransform(T.Spine, FTransform(FVector(0.0, 0.0, 11.0)), true); }, {TEXT("$Semantic.RigHierarchy")}},
		{"an initial transform by 1e-7",
			[](FTestRig& T) { T.Hierarchy->SetTransform(T.Spine, FTransform(FVector(0.0, 0.0, 10.0000001)), true); }, {TEXT("$Semantic.RigHierarchy")}},
		{"an initial parent weight", [](FTestRig& T) { T.Hierarchy->Find(T.Control)->InitialWeights[0].Rotation = 0.5f; }, {TEXT("$Semantic.RigHierarchy")}},
		{"a renamed bone", [](FTestRig& T) { T.Hierarchy->Rename(T.Spine, TEXT("spine_01")); }, {TEXT("$Semantic.RigElements"), TEXT("$Semantic.RigHierarchy")}},
		{"an added curve", [](FTestRig& T) { T.Hierarchy->AddElement(ERigElementType::Curve, TEXT("smile"), {}, FTransform()); },
			{TEXT("$Semantic.RigElements"), TEXT("$Semantic.RigHierarchy")}},
		{"a rig setting", [](FTestRig& T) { T.Rig->bAllowMultipleInstances = true; }, {TEXT("$Semantic.RigSettings")}},
		{"a setting's float by 1e-7", [](FTestRig& T) { T.Rig->PreviewRootTransform.SetTranslation(FVector(1e-7, 0.0, 0.0)); }, {TEXT("$Semantic.RigSettings")}},
		{"the excluded debug bone radius", [](FTestRig& T) { T.Rig->DebugBoneRadius = 4.f; }, {}},
		{"the excluded public functions", [](FTestRig& T) { T.Rig->PublicFunctions.Add(TEXT("Solve")); }, {}},
		{"a transient setting", [](FTestRig& T) { T.Rig->bVMRecompilationRequired = true; }, {}},
		{"a pin default", [](FTestRig& T) { T.Unit->Pins[1]->DefaultValue = TEXT("0.5"); }, {TEXT("$Semantic.RigVM")}},
		{"a node position", [](FTestRig& T) { T.Variable->Position = FVector2D(40.0, 8.0); }, {TEXT("$Semantic.RigVM")}},
		{"a new node", [](FTestRig& T) { T.Model->AddNode<URigVMRerouteNode>(TEXT("Reroute")); }, {TEXT("$Semantic.RigVM")}},
		{"a model referenced twice", [](FTestRig& T) { T.Rig->FunctionLibrary = T.Model; }, {TEXT("$Semantic.RigSettings")}},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// A fresh rig per case, named CR_Edit0, CR_Edit1 and so on, keeps one edit from showing in
		// the next comparison.
		FTestRig Test = MakeTestRig(*FString::Printf(TEXT("CR_Edit%d"), Index++));
		const TMap<FString, FString> Before = Records(Test.Rig);
		Case.Edit(Test);
		EXPECT_EQ(Changed(Before, Records(Test.Rig)), Case.Changed) << Case.Name;
	}
}

TEST(QuorvelControlRigSource, SchemaFailuresNameTheirDetail)
{
	FTestRig Test = MakeTestRig(TEXT("CR_Schema"));
	const FString Prefix = FString(QuorvelAssetAdapters::ControlRigSchemaError) + Test.Rig->GetPathName() + TEXT(" :: ");
	TArray<FQuorvelAssetFieldInfo> Fields;
	FString Error;

	UBlueprint* Plain = MakeAsset<UBlueprint>(TEXT("BP_NoHierarchy"));
	EXPECT_FALSE(QuorvelAssetAdapters::CaptureControlRigSource(Plain, Fields, Error));
	EXPECT_EQ(Error, FString(QuorvelAssetAdapters::ControlRigSchemaError) + Plain->GetPathName() + TEXT(" :: Hierarchy"))
		<< "a rig without a hierarchy property says so";

	EXPECT_FALSE(QuorvelAssetAdapters::CaptureRigHierarchy(Test.Rig, Test.Model, Fields, Error));
	EXPECT_EQ(Error, Prefix + TEXT("Hierarchy")) << "another class is no hierarchy";

	// Here the property exists but is null, unlike the plain Blueprint above, yet the detail is
	// the same. Snapshot puts its own code and path before the inner error, so the asset path
	// appears twice in the text.
	Test.Rig->Hierarchy = nullptr;
	FQuorvelAssetRule Rule;
	EXPECT_FALSE(QuorvelAssetAdapters::Snapshot(Test.Rig, Rule, Fields, Error));
	EXPECT_EQ(Error, TEXT("QV2411: ") + Test.Rig->GetPathName() + TEXT(" :: ") + Prefix + TEXT("Hierarchy"));
	EXPECT_TRUE(Fields.IsEmpty());
}

TEST(QuorvelControlRigSource, ElementKeysAreLimited)
{
	// One key past the limit fails before any key is normalised.
	FTestRig Test = MakeTestRig(TEXT("CR_Limit"));
	// The <= lets the loop run until the count is exactly one past the limit: with a limit of 3 it
	// would stop at 4. The growing count also serves as the name's number, which keeps the added
	// names distinct.
	while (Test.Hierarchy->Elements.Num() <= QuorvelAssetAdapters::MaxRigHierarchyKeys)
	{
		Test.Hierarchy->AddElement(ERigElementType::Null, FName(TEXT("null"), Test.Hierarchy->Elements.Num()), {}, FTransform());
	}
	TArray<FQuorvelAssetFieldInfo> Fields;
	FString Error;
	EXPECT_FALSE(QuorvelAssetAdapters::CaptureRigHierarchy(Test.Rig, Test.Hierarchy, Fields, Error));
	EXPECT_EQ(Error, FString(QuorvelAssetAdapters::ControlRigSchemaError) + Test.Rig->GetPathName() + TEXT(" :: Hierarchy element limit"));
	EXPECT_TRUE(Fields.IsEmpty());
}
