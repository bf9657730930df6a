#include "Editor/QuorvelEditorModule.h"
#include "GraphNodeTestUtils.h"
#include "QuorvelNamesFixture.h"
#include "QuorvelTestSupport.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "K2Node_Event.h"
#include "K2Node_Variable.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "KismetCompiler.h"
#include "Misc/CommandLine.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"

namespace
{
	using S = UEdGraphSchema_K2;

	// The Mod editor started in this process for the Mod of the names fixture, as the launcher
	// starts it for a selected Mod "mod.<guid>": the Blueprint compile hook expands typed names
	// of the Mod's own Blueprints.
	class QuorvelTypedNamesScenario : public FQuorvelNamesFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelNamesFixture::SetUp();
			UseLauncherLine();
			FModuleManager::Get().LoadModule(TEXT("LevelEditor"));
			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
			const FString Line = FCommandLine::Get();
			const FString Selected = TEXT("QuorvelSelectedMod=mod.") + ModGuid.ToString(EGuidFormats::Digits).ToLower();
			FCommandLine::Set(*Line.Replace(TEXT("QuorvelSelectedMod=hello-arena"), *Selected));
			ASSERT_TRUE(FString(FCommandLine::Get()).Contains(Selected));
		}
		void TearDown() override
		{
			Module.ShutdownModule();
			FQuorvelNamesFixture::TearDown();
		}

		static UBlueprint* ActorBlueprint(const FString& Root, const TCHAR* Name)
		{
			return FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), CreatePackage(*(Root + Name)), FName(Name), BPTYPE_Normal);
		}
		template <typename T>
		static T* Add(UEdGraph* Graph, TFunction<void(T&)> Setup = nullptr)
		{
			return AddGraphNode<T>(Graph, [&Setup](T& Node) { if (Setup) { Setup(Node); } });
		}
		static UK2Node_CustomEvent* Event(UEdGraph* Graph, const TCHAR* Name)
		{
			return Add<UK2Node_CustomEvent>(Graph, [Name](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(Name); });
		}
		static void Link(UEdGraphPin* From, UEdGraphPin* To) { ASSERT_TRUE(GetDefault<S>()->TryCreateConnection(From, To)); }
		static TArray<FString> Errors(const FCompilerResultsLog& Log)
		{
			TArray<FString> Texts;
			for (const FCompilerResultsLog::FMessage& Message : Log.Messages)
			{
				if (Message.Severity == FCompilerResultsLog::ESeverity::Error)
				{
					Texts.Add(Message.Text);
				}
			}
			return Texts;
		}

		FQuorvelEditorModule Module;
	};
}

// A typed name variable with nothing to live on cannot be converted: the compile of the Mod's own
// Blueprint fails naming it, while the same graph outside the Mod's content compiles untouched.
TEST_F(QuorvelTypedNamesScenario, AnUntargetedTypedVariableFailsOnlyTheModsCompile)
{
	struct FCase
	{
		const char* Name;
		FString Root;
		bool bRefused;
	};
	const FCase Cases[] = {{"the Mod's own Blueprint", OwnRoot(), true}, {"a host Blueprint outside a bake", TEXT("/Game/Scenario/"), false}};
	for (const FCase& Case : Cases)
	{
		UBlueprint* Blueprint = ActorBlueprint(Case.Root, TEXT("BP_Aim"));
		ASSERT_NE(Blueprint, nullptr) << Case.Name;
		ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Blueprint, TEXT("Aim"), FEdGraphPinType(S::PC_Name, NAME_None, nullptr, EPinContainerType::None, false, false)));
		FBlueprintEditorUtils::SetBlueprintVariableMetaData(Blueprint, TEXT("Aim"), TEXT("QuorvelNameKind"), TEXT("Socket"));
		FCompilerResultsLog Skeleton;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Skeleton);
		UEdGraph* Graph = Blueprint->UbergraphPages[0];
		UK2Node_CustomEvent* Go = Event(Graph, TEXT("Go"));
		UK2Node_VariableSet* Set = Add<UK2Node_VariableSet>(Graph, [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(TEXT("Aim")); });
		Set->FindPin(TEXT("Aim"), EGPD_Input)->DefaultValue = TEXT("Grip");
		Link(Go->GetThenPin(), Set->GetExecPin());

		FCompilerResultsLog Log;
		FKismetEditorUtilities::CompileBlueprint(Blueprint, EBlueprintCompileOptions::SkipGarbageCollection, &Log);
		const TArray<FString> Found = Errors(Log);
		if (!Case.bRefused)
		{
			EXPECT_TRUE(Found.IsEmpty()) << Case.Name << ": " << ToDisplay(Found.IsEmpty() ? FString() : Found[0]);
			continue;
		}
		ASSERT_EQ(Found.Num(), 1) << Case.Name;
		EXPECT_TRUE(Found[0].StartsWith(TEXT("QV2331: typed name variable has no associated target in "))) << ToDisplay(Found[0]);
	}
}
