#include "Compiler/Patches/QuorvelFunctionPatchBuilder.h"
#include "Compiler/Patches/QuorvelGeneratedAssets.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelCatalogTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTypeRuleRequests.h"

#include "Blueprint/WidgetTree.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelFunctionPatches.h"
#include "QuorvelSubsystem.h"
#include "QuorvelTypes.h"
#include "UObject/Package.h"
#include "WidgetBlueprint.h"

namespace
{
	const FString PatchModRoot = TEXT("/QV_0123456789abcdef0123456789abcdef/");

	// A host Blueprint whose OnCheer event calls Shout, published as it stands: the game lets
	// Mods override the event and change the defaults.
	class QuorvelFunctionPatchBuilderTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			Host = MakeBlueprint(TEXT("/Game/Host/BP_Host"), UQuorvelCatalogHostBase::StaticClass());
			UEdGraph* Graph = Host->UbergraphPages[0];
			Cheer = AddGraphNode<UK2Node_Event>(Graph, [](UK2Node_Event& Node) {
				Node.EventReference.SetExternalMember(TEXT("OnCheer"), UQuorvelCatalogHostBase::StaticClass());
				Node.bOverrideFunction = true;
			});
			Shout = AddShout();
			Cheer->FindPin(UEdGraphSchema_K2::PN_Then)->MakeLinkTo(Shout->FindPin(UEdGraphSchema_K2::PN_Execute));
			FKismetEditorUtilities::CompileBlueprint(Host);

			const FQuorvelAssetInfo& Policy = PublishHostBlueprint(Host);
			ASSERT_EQ(Policy.Events.Num(), 1);
		}

		// A call of Shout with the volume 3.
		UK2Node_CallFunction* AddShout() const
		{
			UK2Node_CallFunction* Call = AddGraphNode<UK2Node_CallFunction>(Host->UbergraphPages[0], [](UK2Node_CallFunction& Node) {
				Node.FunctionReference.SetSelfMember(TEXT("Shout"));
			});
			Call->FindPin(TEXT("Volume"))->DefaultValue = TEXT("3");
			return Call;
		}

		// The shouts one cheer of a new host object makes.
		int32 CheerOnce() const
		{
			UQuorvelCatalogHostBase* Object = NewObject<UQuorvelCatalogHostBase>(GetTransientPackage(), Host->GeneratedClass);
			int32 Volume = 1;
			Object->ProcessEvent(Object->FindFunction(TEXT("OnCheer")), &Volume);
			return Object->Shouts;
		}

		UQuorvelCatalogHostBase& Defaults() const { return *CastChecked<UQuorvelCatalogHostBase>(Host->GeneratedClass->GetDefaultObject()); }

		bool Build(UQuorvelFunctionPatch*& OutPatch, EQuorvelPatchOutput Output = EQuorvelPatchOutput::InMemory)
		{
			return QuorvelCompiler::BuildValidatedFunctionPatches(Host, *Contract, PatchModRoot, OutPatch, Error, Output);
		}

		UBlueprint* Host = nullptr;
		UK2Node_Event* Cheer = nullptr;
		UK2Node_CallFunction* Shout = nullptr;
		FString Error;
	};
}

TEST_F(QuorvelFunctionPatchBuilderTest, UnchangedBlueprintMakesNoPatch)
{
	UQuorvelFunctionPatch* Patch = nullptr;
	EXPECT_TRUE(Build(Patch)) << ToDisplay(Error);
	EXPECT_EQ(Patch, nullptr);
	EXPECT_EQ(FindPackage(nullptr, *QuorvelCompiler::GeneratedPackageName(PatchModRoot, QuorvelCompiler::FunctionsFolder, TEXT("Patch_"), *Host)), nullptr);
}

// Defaults set to zero and to a string differing only in case are values of their own.
TEST_F(QuorvelFunctionPatchBuilderTest, ChangedDefaultsBecomeDefaultRecords)
{
	Defaults().Score = 0;
	Defaults().Motto = TEXT("ABC");
	UQuorvelFunctionPatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	EXPECT_TRUE(Patch->Functions.IsEmpty());
	ASSERT_EQ(Patch->Defaults.Num(), 2);
	EXPECT_EQ(Patch->Defaults[0].PropertyPath, TEXT("Score"));
	EXPECT_EQ(Patch->Defaults[0].Value, TEXT("0"));
	EXPECT_EQ(Patch->Defaults[1].PropertyPath, TEXT("Motto"));
	EXPECT_EQ(Patch->Defaults[1].Value, TEXT("\"ABC\""));
	EXPECT_EQ(Patch->TargetClass.ToString(), Host->GeneratedClass->GetPathName());
	const FString Hash = QuorvelCompiler::HostHash(*Host);
	EXPECT_EQ(Patch->GetPathName(), PatchModRoot + TEXT("__QuorvelFunctions/Patch_") + Hash + TEXT(".Patch_") + Hash);
	EXPECT_EQ(Patch->ImplementationClass.ToString(), PatchModRoot + TEXT("__QuorvelFunctions/BP_") + Hash + TEXT(".BP_") + Hash + TEXT("_C"));
}

// Each default set to an empty or false value, or to a list of texts differing only in case, is a
// change exported whole, and a changed member of a struct default is a default of its own: the
// patch validates, the game sets the value and gives the host's back.
TEST_F(QuorvelFunctionPatchBuilderTest, ChangedDefaultsArePatchedWholeAndInnermost)
{
	struct FCase
	{
		const TCHAR* Path;
		TFunction<void(UQuorvelCatalogHostBase&)> Change;
		const TCHAR* Value;
	};
	const FCase Cases[] = {
		{TEXT("bLoud"), [](UQuorvelCatalogHostBase& Host) { Host.bLoud = false; }, TEXT("False")},
		{TEXT("Motto"), [](UQuorvelCatalogHostBase& Host) { Host.Motto.Reset(); }, TEXT("\"\"")},
		{TEXT("Chants"), [](UQuorvelCatalogHostBase& Host) { Host.Chants = {TEXT("HEY")}; }, TEXT("(\"HEY\")")},
		{TEXT("Chants"), [](UQuorvelCatalogHostBase& Host) { Host.Chants.Reset(); }, TEXT("()")},
		{TEXT("Stats.Power"), [](UQuorvelCatalogHostBase& Host) { Host.Stats.Power = 7; }, TEXT("7")},
	};
	for (const FCase& Case : Cases)
	{
		FString Original;
		ASSERT_TRUE(QuorvelCompiler::ExportClassDefault(Host->GeneratedClass, Case.Path, Original));
		Case.Change(Defaults());
		UQuorvelFunctionPatch* Patch = nullptr;
		ASSERT_TRUE(Build(Patch)) << ToDisplay(Case.Value) << ": " << ToDisplay(Error);
		ASSERT_NE(Patch, nullptr) << ToDisplay(Case.Value);
		ASSERT_EQ(Patch->Defaults.Num(), 1) << ToDisplay(Case.Value);
		EXPECT_EQ(Patch->Defaults[0].PropertyPath, Case.Path);
		EXPECT_EQ(Patch->Defaults[0].Value, Case.Value);
		Defaults().bLoud = true;
		Defaults().Motto = TEXT("abc");
		Defaults().Chants = {TEXT("hey")};
		Defaults().Stats = FQuorvelCatalogTestStats();

		UQuorvelSubsystem* Game = NewObject<UQuorvelSubsystem>();
		ASSERT_TRUE(QuorvelFunctionPatches::Apply(Game, TEXT("hello-arena"), 0, Patch, Contract, Error)) << ToDisplay(Case.Value) << ": " << ToDisplay(Error);
		FString Applied;
		ASSERT_TRUE(QuorvelCompiler::ExportClassDefault(Host->GeneratedClass, Case.Path, Applied));
		EXPECT_EQ(Applied, Case.Value);
		QuorvelFunctionPatches::RemoveOwner(Game);
		FString Restored;
		ASSERT_TRUE(QuorvelCompiler::ExportClassDefault(Host->GeneratedClass, Case.Path, Restored));
		EXPECT_EQ(Restored, Original) << ToDisplay(Case.Value);
	}
}

// A default number changed by less than the six decimals the engine may print it with is a change:
// the patch carries the exact value, with the validation and without it, the game sets it, and
// taking the Mod out gives the host's exact value back.
TEST_F(QuorvelFunctionPatchBuilderTest, DefaultsChangedBelowSixDecimalsArePatchedExactly)
{
	const FVector Published = Defaults().Aim;
	struct FCase
	{
		const TCHAR* Path;
		FVector Authored;
	};
	const FCase Cases[] = {
		{TEXT("Aim.X"), FVector(1.0000002, 0.25, 0.0)},
		{TEXT("Aim.Z"), FVector(1.0000001, 0.25, 1e-30)},
	};
	for (const FCase& Case : Cases)
	{
		for (const bool bValidate : {false, true})
		{
			Defaults().Aim = Case.Authored;
			UQuorvelFunctionPatch* Patch = nullptr;
			const bool bBuilt = bValidate ? QuorvelCompiler::BuildFunctionPatches(Host, *Contract, PatchModRoot, Patch, Error, EQuorvelPatchOutput::InMemory) : Build(Patch);
			ASSERT_TRUE(bBuilt) << ToDisplay(Case.Path) << ": " << ToDisplay(Error);
			ASSERT_NE(Patch, nullptr) << ToDisplay(Case.Path) << (bValidate ? " validated" : "");
			ASSERT_EQ(Patch->Defaults.Num(), 1) << ToDisplay(Case.Path);
			EXPECT_EQ(Patch->Defaults[0].PropertyPath, Case.Path);

			Defaults().Aim = Published;
			UQuorvelSubsystem* Game = NewObject<UQuorvelSubsystem>();
			ASSERT_TRUE(QuorvelFunctionPatches::Apply(Game, TEXT("hello-arena"), 0, Patch, Contract, Error)) << ToDisplay(Case.Path) << ": " << ToDisplay(Error);
			EXPECT_EQ(Defaults().Aim, Case.Authored) << ToDisplay(Case.Path) << " " << ToDisplay(Patch->Defaults[0].Value);
			QuorvelFunctionPatches::RemoveOwner(Game);
			EXPECT_EQ(Defaults().Aim, Published) << ToDisplay(Case.Path);
			Defaults().Aim = Published;
		}
	}
}

// A saving build writes the function Blueprint, then the patch, into the Mod's content; a patch
// that cannot be saved ends the build naming its file, the function Blueprint saved before it.
TEST_F(QuorvelFunctionPatchBuilderTest, ASavingBuildWritesTheFunctionsThenThePatch)
{
	FScopedTempDir Content;
	FPackageName::RegisterMountPoint(PatchModRoot, Content.Path() + TEXT("/"));
	Defaults().Score = 5;
	const auto File = [this](const TCHAR* Prefix) {
		return FPackageName::LongPackageNameToFilename(QuorvelCompiler::GeneratedPackageName(PatchModRoot, QuorvelCompiler::FunctionsFolder, Prefix, *Host),
			FPackageName::GetAssetPackageExtension());
	};
	const FName PatchPackage(*QuorvelCompiler::GeneratedPackageName(PatchModRoot, QuorvelCompiler::FunctionsFolder, TEXT("Patch_"), *Host));

	UPackage::SetSaveFailureForTesting(PatchPackage, true);
	UQuorvelFunctionPatch* Patch = nullptr;
	EXPECT_FALSE(Build(Patch, EQuorvelPatchOutput::Saved));
	UPackage::SetSaveFailureForTesting(PatchPackage, false);
	EXPECT_EQ(Error, QuorvelCompiler::CannotSaveFunctionPayload + File(TEXT("Patch_")));
	EXPECT_EQ(Patch, nullptr);
	EXPECT_TRUE(FPaths::FileExists(File(TEXT("BP_"))));

	ASSERT_TRUE(Build(Patch, EQuorvelPatchOutput::Saved)) << ToDisplay(Error);
	EXPECT_TRUE(FPaths::FileExists(File(TEXT("Patch_"))));
	FPackageName::UnRegisterMountPoint(PatchModRoot, Content.Path() + TEXT("/"));
}

// A changed event body becomes one function of the function Blueprint, which keeps no event graph.
TEST_F(QuorvelFunctionPatchBuilderTest, ChangedEventBecomesAFunction)
{
	UK2Node_CallFunction* Second = AddShout();
	Shout->FindPin(UEdGraphSchema_K2::PN_Then)->MakeLinkTo(Second->FindPin(UEdGraphSchema_K2::PN_Execute));
	const FQuorvelEventInfo Published = Contract->AssetPolicies.Last().Events[0];

	UQuorvelFunctionPatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	ASSERT_EQ(Patch->Functions.Num(), 1);
	const FQuorvelFunctionReplacement& Replacement = Patch->Functions[0];
	EXPECT_EQ(Replacement.FunctionName, Published.FunctionName);
	EXPECT_EQ(Replacement.EventId, Published.EventId);
	EXPECT_EQ(Replacement.ImplementationName, FName(*(TEXT("__QuorvelEvent_") + QuorvelFiles::Sha256Text(Published.EventId).Left(16))));
	const UBlueprint* Functions = Cast<UBlueprint>(Cast<UClass>(Patch->ImplementationClass.ResolveObject())->ClassGeneratedBy);
	ASSERT_NE(Functions, nullptr);
	EXPECT_TRUE(Functions->UbergraphPages.IsEmpty());
	EXPECT_NE(Functions->GeneratedClass->FindFunctionByName(Replacement.ImplementationName), nullptr);
}

// The function made of a changed event holds the nodes the event reaches, under their own GUIDs,
// and nothing else of the event's page: not the event node, not a node it does not reach.
TEST_F(QuorvelFunctionPatchBuilderTest, TheEventsFunctionHoldsOnlyWhatTheEventReaches)
{
	UK2Node_CallFunction* Second = AddShout();
	Shout->FindPin(UEdGraphSchema_K2::PN_Then)->MakeLinkTo(Second->FindPin(UEdGraphSchema_K2::PN_Execute));
	const UK2Node_CallFunction* Stray = AddShout();

	UQuorvelFunctionPatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	ASSERT_EQ(Patch->Functions.Num(), 1);
	const UBlueprint* Functions = Cast<UBlueprint>(Cast<UClass>(Patch->ImplementationClass.ResolveObject())->ClassGeneratedBy);
	ASSERT_NE(Functions, nullptr);
	const UEdGraph* const* Function = Functions->FunctionGraphs.FindByPredicate(
		[&Patch](const UEdGraph* Graph) { return Graph->GetFName() == Patch->Functions[0].ImplementationName; });
	ASSERT_NE(Function, nullptr);
	TSet<FGuid> Guids;
	for (const UEdGraphNode* Node : (*Function)->Nodes)
	{
		Guids.Add(Node->NodeGuid);
	}
	EXPECT_TRUE(Guids.Contains(Shout->NodeGuid));
	EXPECT_TRUE(Guids.Contains(Second->NodeGuid));
	EXPECT_FALSE(Guids.Contains(Cheer->NodeGuid)) << "the event node becomes the function's entry";
	EXPECT_FALSE(Guids.Contains(Stray->NodeGuid)) << "a node the event does not reach";
}

TEST_F(QuorvelFunctionPatchBuilderTest, RefusesWhatThePolicyDoesNotOpen)
{
	UQuorvelFunctionPatch* Patch = nullptr;
	FQuorvelAssetInfo& Policy = Contract->AssetPolicies.Last();
	const FString EventId = Policy.Events[0].EventId;

	Policy.Events[0].EventId = TEXT("elsewhere");
	EXPECT_FALSE(Build(Patch));
	EXPECT_EQ(Error, QuorvelCompiler::EventNotOpen + EventId) << "an unlisted event refuses even unchanged";
	Policy.Events[0].EventId = EventId;

	Policy.Events[0].bOverridable = false;
	UK2Node_CallFunction* Second = AddShout();
	Shout->FindPin(UEdGraphSchema_K2::PN_Then)->MakeLinkTo(Second->FindPin(UEdGraphSchema_K2::PN_Execute));
	EXPECT_FALSE(Build(Patch));
	EXPECT_EQ(Error, QuorvelCompiler::EventNotOpen + EventId);
	Second->BreakAllNodeLinks();
	Host->UbergraphPages[0]->RemoveNode(Second);

	Contract->Types.Reset();
	EXPECT_FALSE(Build(Patch));
	EXPECT_EQ(Error, QuorvelCompiler::NoHostPolicy + Host->GetPathName());
	EXPECT_EQ(Patch, nullptr);
}

// The function Blueprint copies the host, whose function graphs may override its parent's: the
// editor's override check lets the copy keep exactly the overrides the host's published policy
// records as its own function graphs, and only for the copy in the Mod's functions folder that
// carries the host's hash.
TEST_F(QuorvelFunctionPatchBuilderTest, TheCopyKeepsOnlyTheHostsOwnOverrides)
{
	UBlueprint* Base = MakeBlueprint(TEXT("/Game/Host/BP_GreeterBase"), UQuorvelCatalogHostBase::StaticClass());
	FBlueprintEditorUtils::AddFunctionGraph(Base, FBlueprintEditorUtils::CreateNewGraph(Base, TEXT("Greet"), UEdGraphSchema_K2::StaticClass()), true, nullptr);
	FBlueprintEditorUtils::AddFunctionGraph(Base, FBlueprintEditorUtils::CreateNewGraph(Base, TEXT("Wave"), UEdGraphSchema_K2::StaticClass()), true, nullptr);
	FKismetEditorUtilities::CompileBlueprint(Base);
	UBlueprint* Greeter = MakeBlueprint(TEXT("/Game/Host/BP_Greeter"), Base->GeneratedClass);
	FBlueprintEditorUtils::AddFunctionGraph(Greeter, FBlueprintEditorUtils::CreateNewGraph(Greeter, TEXT("Greet"), UEdGraphSchema_K2::StaticClass()), true, Base->GeneratedClass);
	FKismetEditorUtilities::CompileBlueprint(Greeter);
	PublishHostBlueprint(Greeter);
	UFunction* Greet = Base->GeneratedClass->FindFunctionByName(TEXT("Greet"));
	UFunction* Wave = Base->GeneratedClass->FindFunctionByName(TEXT("Wave"));
	ASSERT_NE(Greet, nullptr);
	ASSERT_NE(Wave, nullptr);

	const FString Hash = QuorvelCompiler::HostHash(*Greeter);
	const FString Copy = QuorvelCompiler::GeneratedPackageName(PatchModRoot, QuorvelCompiler::FunctionsFolder, TEXT("BP_"), *Greeter);
	struct FCase
	{
		const char* Name;
		FString Package;
		UFunction* Function;
		bool bAllowed;
	};
	const FCase Cases[] = {
		{"the host's own override", Copy, Greet, true},
		{"a parent function the host does not override", Copy, Wave, false},
		{"the copy of another host", PatchModRoot + TEXT("__QuorvelFunctions/BP_") + QuorvelCompiler::HostHash(*Host), Greet, false},
		{"outside the functions folder", PatchModRoot + TEXT("Blueprints/BP_") + Hash, Greet, false},
		{"in another Mod", TEXT("/QV_fedcba9876543210fedcba9876543210/__QuorvelFunctions/BP_") + Hash, Greet, false},
	};
	TMap<FString, UBlueprint*> Copies;
	for (const FCase& Case : Cases)
	{
		UBlueprint*& Blueprint = Copies.FindOrAdd(Case.Package);
		Blueprint = Blueprint != nullptr ? Blueprint : MakeBlueprint(Case.Package, Base->GeneratedClass);
		EXPECT_EQ(QuorvelCompiler::IsHostOverrideInFunctionCopy(Blueprint, PatchModRoot, *Contract, Case.Function), Case.bAllowed) << Case.Name;
	}
	EXPECT_FALSE(QuorvelCompiler::IsHostOverrideInFunctionCopy(nullptr, PatchModRoot, *Contract, Greet));
}

TEST_F(QuorvelFunctionPatchBuilderTest, PlainBlueprintClasses)
{
	EXPECT_FALSE(QuorvelCompiler::IsPlainBlueprintClass(nullptr));
	EXPECT_TRUE(QuorvelCompiler::IsPlainBlueprintClass(Host));
	EXPECT_FALSE(QuorvelCompiler::IsPlainBlueprintClass(NewObject<UWidgetBlueprint>()));
	// A compiled widget Blueprint is refused as a source of function patches, before its policy.
	UBlueprint* Widget = FKismetEditorUtilities::CreateBlueprint(UUserWidget::StaticClass(), CreatePackage(TEXT("/Game/Host/WBP_Board")), TEXT("WBP_Board"),
		BPTYPE_Normal, UWidgetBlueprint::StaticClass());
	FKismetEditorUtilities::CompileBlueprint(Widget);
	ASSERT_NE(Widget->GeneratedClass, nullptr);
	UQuorvelFunctionPatch* Patch = nullptr;
	EXPECT_FALSE(QuorvelCompiler::BuildFunctionPatches(Widget, *Contract, PatchModRoot, Patch, Error, EQuorvelPatchOutput::InMemory));
	EXPECT_EQ(Error, QuorvelCompiler::SpecializedBlueprint + Widget->GetPathName());
	EXPECT_EQ(Patch, nullptr);
	FString Value;
	EXPECT_TRUE(QuorvelCompiler::ExportClassDefault(Host->GeneratedClass, TEXT("Score"), Value));
	EXPECT_EQ(Value, TEXT("1"));
	EXPECT_FALSE(QuorvelCompiler::ExportClassDefault(Host->GeneratedClass, TEXT("Score.Inner"), Value));
	EXPECT_FALSE(QuorvelCompiler::ExportClassDefault(Host->GeneratedClass, TEXT("Missing"), Value));
}

// The game applies the built patch: the host's own class then runs the author's event body and
// defaults, also through ProcessEvent, and taking the Mod out restores the host's.
TEST_F(QuorvelFunctionPatchBuilderTest, TheGameAppliesThePatch)
{
	ASSERT_EQ(CheerOnce(), 3);
	UK2Node_CallFunction* Second = AddShout();
	Shout->FindPin(UEdGraphSchema_K2::PN_Then)->MakeLinkTo(Second->FindPin(UEdGraphSchema_K2::PN_Execute));
	Defaults().Score = 0;
	UQuorvelFunctionPatch* Patch = nullptr;
	ASSERT_TRUE(Build(Patch)) << ToDisplay(Error);
	ASSERT_NE(Patch, nullptr);
	Defaults().Score = 1;

	UQuorvelSubsystem* Game = NewObject<UQuorvelSubsystem>();
	ASSERT_TRUE(QuorvelFunctionPatches::Apply(Game, TEXT("hello-arena"), 0, Patch, Contract, Error)) << ToDisplay(Error);
	EXPECT_EQ(CheerOnce(), 6);
	EXPECT_EQ(Defaults().Score, 0);

	QuorvelFunctionPatches::RemoveOwner(Game);
	EXPECT_EQ(CheerOnce(), 3);
	EXPECT_EQ(Defaults().Score, 1);
}
