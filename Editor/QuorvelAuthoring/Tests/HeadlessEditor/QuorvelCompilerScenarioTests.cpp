#include "Editor/QuorvelBlueprintFilters.h"
#include "Editor/QuorvelEditorModule.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTypeRuleRequests.h"

#include "BlueprintActionFilter.h"
#include "BlueprintNodeSpawner.h"
#include "ClassViewerModule.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Modules/ModuleManager.h"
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
			FQuorvelProtectionFixture::TearDown();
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
