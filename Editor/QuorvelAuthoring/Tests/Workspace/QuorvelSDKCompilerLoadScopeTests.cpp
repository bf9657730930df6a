/*
 * Checks that a load scope, once it has authenticated the SDK's files, lets Blueprints from those
 * files pass the editor's function override hook while they regenerate on load, and leaves other
 * questions to the handler bound before. Each test authenticates a scope against the SDK fixture,
 * builds a Blueprint with a chosen package name, loaded path and flags, then asks both the scope
 * and the hook. The hook slot is static and so shared by the tests, and a scope takes it over on
 * authentication and gives it back when it ends. A previous handler must therefore be bound before
 * the scope authenticates.
 */
#include "Workspace/QuorvelSDKCompilerLoadScope.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "EditorTestFixture.h"
#include "QuorvelCompilerSdkFixture.h"

#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "UObject/Package.h"
#include "Misc/PackageName.h"
#include "UObject/UObjectGlobals.h"

#include <functional>

namespace
{
	class QuorvelSDKCompilerLoadScopeTest : public FEditorTestFixture
	{
	public:
		void SetUp() override
		{
			FEditorTestFixture::SetUp();
			// The function the tests ask about. A fatal failure here keeps the test body from
			// running with a null function, which the scope refuses anyway.
			Function = AActor::StaticClass()->FindFunctionByName(TEXT("GetAttachParentSocketName"));
			ASSERT_NE(Function, nullptr);
		}

		// A Blueprint of Package as the editor has it while it regenerates the package loaded from File.
		UBlueprint* LoadedBlueprint(const TCHAR* Package, const FString& File)
		{
			UPackage* Outer = CreatePackage(Package);
			// The loaded path is what ties the package to a file on disk. An empty File gives a
			// package that exists under its name but was never loaded.
			Outer->SetLoadedPath(File);
			// A fresh object each time; only its package matters to the scope.
			UBlueprint* Blueprint = NewObject<UBlueprint>(Outer);
			Blueprint->ParentClass = AActor::StaticClass();
			// Set by default, so a Blueprint is refused for its package, file or flags and not for
			// lack of regeneration; the case compiled by hand clears it again.
			Blueprint->bIsRegeneratingOnLoad = true;
			return Blueprint;
		}

		bool Authenticate(FQuorvelSDKCompilerLoadScope& Scope, EQuorvelLoadScopeHook Hook = EQuorvelLoadScopeHook::Bound)
		{
			FString Error;
			// Mounting comes first and a failure there skips the authentication, so Error still
			// holds the reason of the step that failed.
			const bool bOk = QuorvelSDKOffline::MountCompilerDependencies(Sdk.Root(), Error) && QuorvelSDKOffline::AuthenticateCompilerFiles(Scope, Sdk.Root(), Error, Hook);
			EXPECT_TRUE(bOk) << ToDisplay(Error);
			// An EXPECT inside a helper doesn't stop the test, so the result is returned for
			// callers to assert on.
			return bOk;
		}

		FQuorvelCompilerSdkFixture Sdk;
		const UFunction* Function = nullptr;
	};
}

TEST_F(QuorvelSDKCompilerLoadScopeTest, AuthenticatedSdkBlueprintsRegeneratingOnLoadMayOverride)
{
	FQuorvelSDKCompilerLoadScope Scope;
	ASSERT_TRUE(Authenticate(Scope));
	ASSERT_TRUE(Scope.bHookBound);
	// Three places a dependency can live in: the project's own Content, the dependency folder
	// under Saved, and the Content of a project plugin. Each has its own mount root, so name and
	// file must be matched for each.
	for (const auto& [Package, File] : {std::pair{TEXT("/Game/Blueprints/BP_Host"), TEXT("Content/Blueprints/BP_Host.uasset")},
			 std::pair{TEXT("/Quorvel/Props/BP_Crate"), TEXT("Saved/Quorvel/Dependencies/Quorvel/Props/BP_Crate.uasset")},
			 std::pair{TEXT("/HostKit/BP_Kit"), TEXT("Plugins/HostKit/Content/BP_Kit.uasset")}})
	{
		const UBlueprint* Blueprint = LoadedBlueprint(Package, Sdk.Path(File));
		EXPECT_TRUE(Scope.AllowsRegeneration(Blueprint, Function)) << ToDisplay(Package);
		// The scope's own answer isn't enough: the engine asks through the slot, so this also
		// proves that the scope's handler is bound there.
		EXPECT_TRUE(FEditorHookSlots::FunctionOverride.Execute(Blueprint, Function)) << ToDisplay(Package);
	}
}

TEST_F(QuorvelSDKCompilerLoadScopeTest, EverythingElseGetsThePreviousHandlersAnswer)
{
	struct FCase
	{
		const char* Name;
		// Takes the fixture as an argument because the lambdas capture nothing, and builds the
		// Blueprint anew for each pass of the outer loop.
		std::function<UBlueprint*(QuorvelSDKCompilerLoadScopeTest&)> Make;
	};
	const FCase Cases[] = {
		{"a Mod Blueprint", [](QuorvelSDKCompilerLoadScopeTest& T) { return T.LoadedBlueprint(TEXT("/Game/Mod/BP_Mod"), T.Sdk.Path(TEXT("Content/Mod/BP_Mod.uasset"))); }},
		{"an unlisted package from an authenticated file",
			[](QuorvelSDKCompilerLoadScopeTest& T) { return T.LoadedBlueprint(TEXT("/Game/Blueprints/BP_Other"), T.Sdk.Path(TEXT("Content/Blueprints/BP_Host.uasset"))); }},
		{"a transient Blueprint",
			[](QuorvelSDKCompilerLoadScopeTest& T) {
				UBlueprint* Blueprint = T.LoadedBlueprint(TEXT("/Game/Blueprints/BP_Host"), T.Sdk.Path(TEXT("Content/Blueprints/BP_Host.uasset")));
				Blueprint->SetFlags(RF_Transient);
				return Blueprint;
			}},
		{"a Blueprint compiled by hand",
			[](QuorvelSDKCompilerLoadScopeTest& T) {
				UBlueprint* Blueprint = T.LoadedBlueprint(TEXT("/Game/Blueprints/BP_Host"), T.Sdk.Path(TEXT("Content/Blueprints/BP_Host.uasset")));
				Blueprint->bIsRegeneratingOnLoad = false;
				return Blueprint;
			}},
		{"an authenticated package from another file",
			[](QuorvelSDKCompilerLoadScopeTest& T) { return T.LoadedBlueprint(TEXT("/Game/Blueprints/BP_Host"), T.Sdk.Path(TEXT("Content/Quorvel/DA_Contract.uasset"))); }},
		{"an authenticated package never loaded", [](QuorvelSDKCompilerLoadScopeTest& T) { return T.LoadedBlueprint(TEXT("/Game/Blueprints/BP_Host"), FString()); }},
	};
	// Both answers are needed. With a denying handler alone, a scope that refused by itself would
	// look the same as one that passes the question on.
	for (const bool bPreviousAllows : {false, true})
	{
		// Bound before the scope authenticates, so that the scope finds it as the previous
		// handler. The first pass's scope has ended by the time the second pass binds its own.
		FEditorHookSlots::FunctionOverride.BindLambda([bPreviousAllows](const UBlueprint*, const UFunction*) { return bPreviousAllows; });
		FQuorvelSDKCompilerLoadScope Scope;
		ASSERT_TRUE(Authenticate(Scope));
		for (const FCase& Case : Cases)
		{
			UBlueprint* Blueprint = Case.Make(*this);
			EXPECT_FALSE(Scope.AllowsRegeneration(Blueprint, Function)) << Case.Name;
			EXPECT_EQ(FEditorHookSlots::FunctionOverride.Execute(Blueprint, Function), bPreviousAllows) << Case.Name;
		}
		EXPECT_FALSE(Scope.AllowsRegeneration(nullptr, Function));
		EXPECT_FALSE(Scope.AllowsRegeneration(LoadedBlueprint(TEXT("/Game/Blueprints/BP_Host"), Sdk.Path(TEXT("Content/Blueprints/BP_Host.uasset"))), nullptr));
	}
}

TEST_F(QuorvelSDKCompilerLoadScopeTest, TheScopesEndRestoresTheHookAsItWas)
{
	const UBlueprint* Mod = LoadedBlueprint(TEXT("/Game/Mod/BP_Mod"), Sdk.Path(TEXT("Content/Mod/BP_Mod.uasset")));
	// Host is a Blueprint the scope allows and Mod one it refuses. Asking about both tells the
	// scope's handler apart from the previous one, which gives a single answer for everything.
	const UBlueprint* Host = LoadedBlueprint(TEXT("/Game/Blueprints/BP_Host"), Sdk.Path(TEXT("Content/Blueprints/BP_Host.uasset")));

	FEditorHookSlots::FunctionOverride.BindLambda([](const UBlueprint*, const UFunction*) { return false; });
	{
		FQuorvelSDKCompilerLoadScope Scope;
		ASSERT_TRUE(Authenticate(Scope));
		EXPECT_TRUE(FEditorHookSlots::FunctionOverride.Execute(Host, Function));
	}
	ASSERT_TRUE(FEditorHookSlots::FunctionOverride.IsBound());
	EXPECT_FALSE(FEditorHookSlots::FunctionOverride.Execute(Host, Function)) << "the denying handler denies again";
	EXPECT_FALSE(FEditorHookSlots::FunctionOverride.Execute(Mod, Function));

	// The second round starts from an empty slot: the scope must then answer no by itself for Mod,
	// and leave the slot unbound rather than bound to a leftover handler.
	FEditorHookSlots::FunctionOverride.Unbind();
	{
		FQuorvelSDKCompilerLoadScope Scope;
		ASSERT_TRUE(Authenticate(Scope));
		EXPECT_TRUE(FEditorHookSlots::FunctionOverride.Execute(Host, Function));
		EXPECT_FALSE(FEditorHookSlots::FunctionOverride.Execute(Mod, Function)) << "with no previous handler, no";
	}
	EXPECT_FALSE(FEditorHookSlots::FunctionOverride.IsBound());

	{
		// A scope that authenticated without binding leaves the hook alone when it ends.
		FQuorvelSDKCompilerLoadScope Scope;
		ASSERT_TRUE(Authenticate(Scope, EQuorvelLoadScopeHook::Unbound));
		// Bound after authentication and while the scope lives, so a scope that restored the hook
		// regardless would wipe this handler out. The checks below need it still bound and still
		// answering yes.
		FEditorHookSlots::FunctionOverride.BindLambda([](const UBlueprint*, const UFunction*) { return true; });
	}
	ASSERT_TRUE(FEditorHookSlots::FunctionOverride.IsBound());
	EXPECT_TRUE(FEditorHookSlots::FunctionOverride.Execute(Mod, Function));
}
