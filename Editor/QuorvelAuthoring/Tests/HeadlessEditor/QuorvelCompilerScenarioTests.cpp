#include "Editor/QuorvelBlueprintFilters.h"
#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelEditorTexts.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTypeRuleRequests.h"

#include "Compiler/QuorvelModBlueprints.h"
#include "Editor/QuorvelPackageChecks.h"

#include "BlueprintActionFilter.h"
#include "BlueprintNodeSpawner.h"
#include "ClassViewerModule.h"
#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Editor.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Logging/LogCapture.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelTypes.h"

namespace
{
	using QuorvelTypeRuleRequests::Request;

	// The Mod editor started in this process on the fixture workspace. The game's Contract grants
	// only "blueprint" and publishes an inheritable base with a read-only variable ("Fixed") and a
	// function library with one callable function ("Bump") and one closed to Mods ("Show").
	class QuorvelCompilerScenario : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			Contract->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
			QuorvelTypeRuleRequests::Publish(*Contract, UQuorvelRuleTestBase::StaticClass(), {});
			FQuorvelTypeInfo& Library = QuorvelTypeRuleRequests::Publish(*Contract, UQuorvelRuleTestLibrary::StaticClass(),
				{Request(TEXT("Bump"), EQuorvelMemberKind::Function, EQuorvelDecision::Allow, EQuorvelDecision::Follow, EQuorvelDecision::Follow,
					 EQuorvelDecision::Deny),
					Request(TEXT("Show"), EQuorvelMemberKind::Function, EQuorvelDecision::Deny, EQuorvelDecision::Follow, EQuorvelDecision::Follow,
						EQuorvelDecision::Deny)});
			ASSERT_TRUE(Library.Members.ContainsByPredicate([](const FQuorvelMemberInfo& Member) { return Member.Name == TEXT("Show") && !Member.bCallable; }));
			UseLauncherLine();
			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
		}
		void TearDown() override
		{
			if (!bShutDown)
			{
				Module.ShutdownModule();
			}
			for (UBlueprint* Blueprint : Made)
			{
				Blueprint->Rename(nullptr, GetTransientPackage());
			}
			FQuorvelProtectionFixture::TearDown();
		}

		// A Blueprint of the Mod, moved out of the Mod when the test ends.
		UBlueprint* MakeBlueprint(UClass* Parent, const FString& PackageName)
		{
			UPackage* Package = CreatePackage(*PackageName);
			const FString Name = FPaths::GetBaseFilename(PackageName);
			if (UBlueprint* Earlier = FindObject<UBlueprint>(Package, *Name))
			{
				Earlier->Rename(nullptr, GetTransientPackage());
			}
			UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*Name), BPTYPE_Normal);
			Made.Add(Blueprint);
			return Blueprint;
		}
		template <typename T>
		static T* Add(UEdGraph* Graph, TFunction<void(T&)> Setup)
		{
			FGraphNodeCreator<T> Creator(*Graph);
			T* Node = Creator.CreateNode();
			Setup(*Node);
			Creator.Finalize();
			return Node;
		}
		static UK2Node_CallFunction* AddCall(UBlueprint* Blueprint, UClass* Owner, const TCHAR* Name)
		{
			return Add<UK2Node_CallFunction>(Blueprint->UbergraphPages[0], [Owner, Name](UK2Node_CallFunction& Node) {
				Node.FunctionReference.SetExternalMember(FName(Name), Owner);
			});
		}

		static FClassViewerModule& ClassViewer() { return FModuleManager::LoadModuleChecked<FClassViewerModule>(TEXT("ClassViewer")); }
		// The parent picker of a new Blueprint: Blueprint bases only.
		static TArray<UClass*> ParentPicker()
		{
			FClassViewerInitializationOptions Options;
			Options.bIsBlueprintBaseOnly = true;
			Options.bShowUnloadedBlueprints = false;
			return ClassViewer().BuildPickerModel(Options).Classes;
		}
		// Whether the action menu, as the editor makes it for the Mod Blueprints, offers a call.
		static bool MenuOffersCall(UClass* Owner, const TCHAR* Function)
		{
			FBlueprintActionFilter Filter;
			FBlueprintActionInfo Action(Owner, UBlueprintFunctionNodeSpawner::Create(Owner->FindFunctionByName(FName(Function))));
			return !Filter.IsFiltered(Action);
		}
		void ShutDown()
		{
			Module.ShutdownModule();
			bShutDown = true;
		}

		FQuorvelEditorModule Module;
		bool bShutDown = false;
		TArray<UBlueprint*> Made;
	};
}

TEST_F(QuorvelCompilerScenario, TheStartUpInstallsTheActionMenuAndParentPickerFiltersAndTheShutDownRemovesThem)
{
	EXPECT_TRUE(Module.GetBlueprintFilters().IsInstalled());
	const TArray<UClass*> Offered = ParentPicker();
	EXPECT_TRUE(Offered.Contains(UQuorvelRuleTestBase::StaticClass())) << "the published base";
	EXPECT_FALSE(Offered.Contains(UQuorvelEntry::StaticClass())) << "no second lifecycle Blueprint through the picker";
	EXPECT_FALSE(Offered.Contains(UQuorvelRuleTestChild::StaticClass())) << "an unpublished class";

	struct FCase
	{
		const char* Name;
		UClass* Owner;
		const TCHAR* Function;
		bool bOffered;
	};
	const FCase Cases[] = {
		{"the callable library function", UQuorvelRuleTestLibrary::StaticClass(), TEXT("Bump"), true},
		{"the closed library function", UQuorvelRuleTestLibrary::StaticClass(), TEXT("Show"), false},
		{"console commands", UKismetSystemLibrary::StaticClass(), TEXT("ExecuteConsoleCommand"), false},
		{"URLs", UKismetSystemLibrary::StaticClass(), TEXT("LaunchURL"), false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(MenuOffersCall(Case.Owner, Case.Function), Case.bOffered) << Case.Name;
	}
	LoseContract();
	EXPECT_FALSE(MenuOffersCall(UQuorvelRuleTestLibrary::StaticClass(), TEXT("Bump"))) << "without a loadable Contract no member action";

	ShutDown();
	EXPECT_FALSE(Module.GetBlueprintFilters().IsInstalled());
	EXPECT_FALSE(ClassViewer().GetGlobalClassViewerFilter().IsValid()) << "the picker's previous filter (none) is back";
	EXPECT_TRUE(ParentPicker().Contains(UQuorvelEntry::StaticClass()));
	EXPECT_TRUE(MenuOffersCall(UKismetSystemLibrary::StaticClass(), TEXT("ExecuteConsoleCommand"))) << "the module's test went with it";
}

TEST_F(QuorvelCompilerScenario, ParentPickerAndCreationCheckKeepOneLifecycleBlueprintAndTheGateListsCopies)
{
	MakeBlueprint(UQuorvelEntry::StaticClass(), TEXT("/QV_Hello/__QuorvelInternal/BP_ModEntry"));
	FString Error;
	EXPECT_FALSE(FEditorHookSlots::AssetCreation.Execute(UQuorvelEntry::StaticClass(), TEXT("/QV_Hello/Gameplay/BP_Second"), Error));
	EXPECT_EQ(Error, TEXT("QV3671: ") + QuorvelEditorTexts::Make(QuorvelEditorTexts::Lifecycle::AlreadyExists).ToString());

	// Copies placed straight into the Mod's content, not made through the picker.
	UBlueprint* Copy = MakeBlueprint(UQuorvelEntry::StaticClass(), TEXT("/QV_Hello/Gameplay/BP_LifeCopy"));
	UBlueprint* Another = MakeBlueprint(UQuorvelEntry::StaticClass(), TEXT("/QV_Hello/Gameplay/bp_AnotherLife"));
	EXPECT_FALSE(Module.ValidateLifecycle(Workspace.ModProjectFile(), Error));
	TArray<FString> Lines;
	Error.ParseIntoArray(Lines, TEXT("\n"));
	ASSERT_EQ(Lines.Num(), 3) << Utf8(Error);
	EXPECT_EQ(Lines[0], TEXT("QV3671: ") + QuorvelEditorTexts::Make(QuorvelEditorTexts::Lifecycle::OnlyOne).ToString());
	EXPECT_EQ(Lines[1], Another->GetPathName()) << "sorted ignoring case";
	EXPECT_EQ(Lines[2], Copy->GetPathName());
}
