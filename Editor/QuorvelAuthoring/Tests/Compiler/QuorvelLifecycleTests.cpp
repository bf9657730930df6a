/*
 * Checks the gate over a Mod's lifecycle Blueprints against real workspace files and in-memory
 * Blueprints. The tests call QuorvelLifecycle and then read back the JSON files, the coded error
 * text or the entry's event graph, so they cover both the verdict and its side effects. The last
 * test covers the class picker, which must offer only the bases a Mod may derive from. The entry
 * Blueprint lives on between tests, so SetUp resets its status and each Blueprint a test adds
 * under the Mod is recorded for removal.
 */
#include "Compiler/QuorvelClassViewerFilter.h"
#include "Compiler/QuorvelLifecycle.h"
#include "Policy/QuorvelTypeRules.h"
#include "Common/QuorvelEditorTexts.h"
#include "QuorvelCompilerTestTypes.h"
#include "QuorvelProtectionFixture.h"
#include "QuorvelTypeRuleRequests.h"

#include "ClassViewerModule.h"
#include "EdGraph/EdGraph.h"
#include "Engine/Blueprint.h"
#include "K2Node_Event.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/FileHelper.h"
#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelFiles.h"
#include "QuorvelTypes.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// Package path, asset name, then the generated class: the "_C" suffix names the class and not
	// the Blueprint asset.
	const FString DefaultEntry = TEXT("/QV_Hello/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C");

	// The Mod workspace with its default entry Blueprint in memory. Author lifecycle Blueprints a
	// test makes leave the Mod when it ends, so no other test sees them.
	class QuorvelLifecycleTest : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FQuorvelProtectionFixture::SetUp();
			const TCHAR* Package = TEXT("/QV_Hello/__QuorvelInternal/BP_ModEntry");
			// The engine keeps the Blueprint after a test ends, so a later test finds the one made
			// earlier. Creating a second with the same name in the same package would collide.
			Entry = FindObject<UBlueprint>(CreatePackage(Package), TEXT("BP_ModEntry"));
			if (Entry == nullptr)
			{
				Entry = FKismetEditorUtilities::CreateBlueprint(UQuorvelEntry::StaticClass(), CreatePackage(Package), TEXT("BP_ModEntry"), BPTYPE_Normal);
			}
			// A test may have left BS_Error on this shared Blueprint, and the gate refuses an
			// entry in that state.
			Entry->Status = BS_UpToDate;
		}
		void TearDown() override
		{
			for (UBlueprint* Blueprint : Authored)
			{
				// A null name lets the engine pick a free one in the transient package, so
				// Blueprints moved there cannot clash.
				Blueprint->Rename(nullptr, GetTransientPackage());
			}
			FQuorvelProtectionFixture::TearDown();
		}

		// Makes a lifecycle Blueprint as a Mod author would, outside the internal folder of the
		// default entry. The counter is static and runs across tests, so a name is not used twice:
		// the first calls could give BP_Life_1 and BP_Another_2.
		UBlueprint* MakeAuthorEntry(const TCHAR* Name)
		{
			static int32 Count = 0;
			const FString AssetName = FString::Printf(TEXT("%s_%d"), Name, ++Count);
			UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(
				UQuorvelEntry::StaticClass(), CreatePackage(*(TEXT("/QV_Hello/Gameplay/") + AssetName)), FName(*AssetName), BPTYPE_Normal);
			Authored.Add(Blueprint);
			return Blueprint;
		}
		FString Read(const FString& Name) const
		{
			FString Text;
			FFileHelper::LoadFileToString(Text, *(Workspace.ModDir() / Name));
			return Text;
		}
		// Returns the error text in place of the value when the file cannot be read, so a failed
		// comparison shows the reason. Object is used only after ReadJson succeeds.
		FString EntryClassOf(const FString& Name) const
		{
			TSharedPtr<FJsonObject> Object;
			FString Error;
			FString Value;
			return QuorvelFiles::ReadJson(Workspace.ModDir() / Name, 1048576, Object, Error) && Object->TryGetStringField(TEXT("entryClass"), Value) ? Value : Error;
		}
		// Looks at the first event graph only, so the Blueprint must have one. IsA also counts
		// classes derived from UK2Node_Event, such as custom events.
		static int32 EventCount(const UBlueprint* Blueprint)
		{
			int32 Count = 0;
			for (const UEdGraphNode* Node : Blueprint->UbergraphPages[0]->Nodes)
			{
				Count += Node->IsA<UK2Node_Event>() ? 1 : 0;
			}
			return Count;
		}

		UBlueprint* Entry = nullptr;
		TArray<UBlueprint*> Authored;
	};

	FString Text(const FQuorvelTextId& Id)
	{
		return QuorvelEditorTexts::Make(Id).ToString();
	}
}

TEST_F(QuorvelLifecycleTest, GateRepairsEntryClassDrift)
{
	const FString ProjectFile = Workspace.ModProjectFile();
	// Taken before the gate runs, so the later comparison shows whether the gate wrote to the
	// file.
	const FString ProjectBefore = Read(TEXT("Mod.qvelproject"));
	FString Error;
	ASSERT_TRUE(QuorvelLifecycle::ValidateLifecycleBlueprints(ProjectFile, Error)) << Utf8(Error);
	EXPECT_EQ(EntryClassOf(TEXT("project.json")), DefaultEntry) << "added when missing";
	EXPECT_EQ(EntryClassOf(TEXT("manifest.template.json")), DefaultEntry);
	EXPECT_EQ(Read(TEXT("Mod.qvelproject")), ProjectBefore) << "the project file gains no key";
	// Checks the raw text because parsing would hide the layout: the added key sits on its own
	// line, after CRLF and one tab.
	EXPECT_TRUE(Read(TEXT("project.json")).Contains(TEXT("\r\n\t\"entryClass\": ")));

	// This time the project file does carry the key. A missing key is left out of this file, but
	// one that is present with an old value is rewritten.
	Workspace.WriteModProject(TEXT("{\"id\": \"hello-arena\", \"pluginName\": \"QV_Hello\", \"entryClass\": \"/QV_Hello/Old.Old_C\"}"));
	Workspace.WriteText(Workspace.ModDir() / TEXT("project.json"), TEXT("{\"id\": \"hello-arena\", \"namespace\": \"qv_hello\", \"entryClass\": \"/QV_Hello/Old.Old_C\"}"));
	ASSERT_TRUE(QuorvelLifecycle::ValidateLifecycleBlueprints(ProjectFile, Error)) << Utf8(Error);
	EXPECT_EQ(EntryClassOf(TEXT("Mod.qvelproject")), DefaultEntry) << "a drifted key is repaired";
	EXPECT_EQ(EntryClassOf(TEXT("project.json")), DefaultEntry);

	// The files are correct by now, so the compile status alone causes this refusal.
	Entry->Status = BS_Error;
	EXPECT_FALSE(QuorvelLifecycle::ValidateLifecycleBlueprints(ProjectFile, Error));
	EXPECT_EQ(Error, TEXT("QV3672: ") + Text(QuorvelEditorTexts::Lifecycle::CompileFirst));
}

TEST_F(QuorvelLifecycleTest, RefusesWorkspacesItCannotTrust)
{
	const FString Invalid = TEXT("QV3670: ") + Text(QuorvelEditorTexts::Lifecycle::InvalidWorkspace);
	struct FCase
	{
		const char* Name;
		FString ProjectFile;
		FString Project;
	};
	// Each row breaks one condition. The first has valid content under the wrong file name; the
	// others use the right name with content that does not fit the workspace.
	const FCase Cases[] = {
		{"another file name", Workspace.ModDir() / TEXT("Other.qvelproject"), TEXT("{\"id\": \"hello-arena\", \"pluginName\": \"QV_Hello\"}")},
		{"plugin name of another folder", Workspace.ModProjectFile(), TEXT("{\"id\": \"hello-arena\", \"pluginName\": \"QV_Other\"}")},
		{"no plugin name", Workspace.ModProjectFile(), TEXT("{\"id\": \"hello-arena\"}")},
		{"ids differ", Workspace.ModProjectFile(), TEXT("{\"id\": \"another\", \"pluginName\": \"QV_Hello\"}")},
		{"not JSON", Workspace.ModProjectFile(), TEXT("{")},
	};
	for (const FCase& Case : Cases)
	{
		Workspace.WriteText(Case.ProjectFile, Case.Project);
		FString Error;
		UBlueprint* Opened = nullptr;
		EXPECT_FALSE(QuorvelLifecycle::ValidateLifecycleBlueprints(Case.ProjectFile, Error)) << Case.Name;
		EXPECT_EQ(Error, Invalid) << Case.Name;
		EXPECT_FALSE(QuorvelLifecycle::OpenLifecycleBlueprint(Case.ProjectFile, Opened, Error)) << Case.Name;
		EXPECT_EQ(Error, Invalid) << Case.Name;
	}

	// The id "x" would fail as "another" did above, so passing shows that translation Mods skip
	// the id comparison. Opening still fails, with its own code.
	Workspace.WriteModProject(TEXT("{\"id\": \"x\", \"pluginName\": \"QV_Hello\", \"modType\": \"Translation\"}"));
	FString Error;
	EXPECT_TRUE(QuorvelLifecycle::ValidateLifecycleBlueprints(Workspace.ModProjectFile(), Error)) << "translation Mods are not checked";
	UBlueprint* Opened = nullptr;
	EXPECT_FALSE(QuorvelLifecycle::OpenLifecycleBlueprint(Workspace.ModProjectFile(), Opened, Error));
	EXPECT_EQ(Error, TEXT("QV3674: ") + Text(QuorvelEditorTexts::Lifecycle::TranslationOnly));
}

TEST_F(QuorvelLifecycleTest, AllowsOneAuthorLifecycleBlueprint)
{
	const FString ProjectFile = Workspace.ModProjectFile();
	FString Error;
	// The Mod holds only its default entry here, and that already counts as the one lifecycle
	// Blueprint.
	EXPECT_FALSE(QuorvelLifecycle::RefuseSecondLifecycleBlueprint(TEXT("QV_Hello"), Error));
	EXPECT_EQ(Error, TEXT("QV3671: ") + Text(QuorvelEditorTexts::Lifecycle::AlreadyExists));
	EXPECT_FALSE(QuorvelLifecycle::IsAuthorLifecycleBlueprint(Entry, TEXT("/QV_Hello/"))) << "the default entry is internal";
	ASSERT_TRUE(QuorvelLifecycle::ValidateLifecycleBlueprints(ProjectFile, Error)) << Utf8(Error);

	UBlueprint* Second = MakeAuthorEntry(TEXT("BP_Life"));
	// The root is passed in lower case while the package is under /QV_Hello/, so the match must
	// ignore case.
	EXPECT_TRUE(QuorvelLifecycle::IsAuthorLifecycleBlueprint(Second, TEXT("/qv_hello/")));
	EXPECT_FALSE(QuorvelLifecycle::ValidateLifecycleBlueprints(ProjectFile, Error)) << "the manifest still names the default entry";
	EXPECT_EQ(Error, TEXT("QV3671: ") + Text(QuorvelEditorTexts::Lifecycle::OnlyOne));
	EXPECT_EQ(EntryClassOf(TEXT("manifest.template.json")), DefaultEntry) << "nothing is repaired while the gate fails";

	// Made after Second but listed before it, since "BP_Another" sorts ahead of "BP_Life". The
	// paths are appended only now that there are two; with one, the message stood alone.
	UBlueprint* Third = MakeAuthorEntry(TEXT("BP_Another"));
	EXPECT_FALSE(QuorvelLifecycle::ValidateLifecycleBlueprints(ProjectFile, Error));
	EXPECT_EQ(Error, TEXT("QV3671: ") + Text(QuorvelEditorTexts::Lifecycle::OnlyOne) + TEXT("\n") + Third->GetPathName() + TEXT("\n") + Second->GetPathName())
		<< "all of them, sorted ignoring case";

	// Done here and not left to TearDown, because the gate must run once more with the author
	// Blueprints gone.
	for (UBlueprint* Blueprint : Authored)
	{
		Blueprint->Rename(nullptr, GetTransientPackage());
	}
	// Emptied so that TearDown does not rename the same Blueprints again.
	Authored.Reset();
	EXPECT_TRUE(QuorvelLifecycle::ValidateLifecycleBlueprints(ProjectFile, Error)) << Utf8(Error);
	EXPECT_EQ(EntryClassOf(TEXT("manifest.template.json")), DefaultEntry);
}

TEST_F(QuorvelLifecycleTest, OpensTheEntryWithBothEvents)
{
	UBlueprint* Opened = nullptr;
	FString Error;
	ASSERT_TRUE(QuorvelLifecycle::OpenLifecycleBlueprint(Workspace.ModProjectFile(), Opened, Error)) << Utf8(Error);
	EXPECT_EQ(Opened, Entry);
	EXPECT_EQ(EventCount(Entry), 2);
	// The return value tells whether something was added, so a complete graph gives false, as null
	// does below.
	EXPECT_FALSE(QuorvelLifecycle::EnsureLifecycleEvents(Entry)) << "nothing is missing";

	UEdGraph* Graph = Entry->UbergraphPages[0];
	UEdGraphNode* Stop = nullptr;
	for (UEdGraphNode* Node : Graph->Nodes)
	{
		const UK2Node_Event* Event = Cast<UK2Node_Event>(Node);
		// Matches on the referenced function's name, not on the node title. The node is removed
		// after the loop because removal changes the array being walked.
		Stop = Event != nullptr && Event->EventReference.GetMemberName() == TEXT("OnModStop") ? Node : Stop;
	}
	ASSERT_NE(Stop, nullptr);
	Graph->RemoveNode(Stop);
	ASSERT_TRUE(QuorvelLifecycle::OpenLifecycleBlueprint(Workspace.ModProjectFile(), Opened, Error)) << Utf8(Error);
	EXPECT_EQ(EventCount(Entry), 2) << "a deleted event comes back";
	EXPECT_FALSE(QuorvelLifecycle::EnsureLifecycleEvents(nullptr));
}

TEST_F(QuorvelLifecycleTest, ClassPickerOffersPermittedBasesOnly)
{
	QuorvelTypeRuleRequests::Publish(*Contract, UQuorvelRuleTestBase::StaticClass(), {});
	UBlueprint* ModBase = FKismetEditorUtilities::CreateBlueprint(
		UQuorvelRuleTestBase::StaticClass(), CreatePackage(TEXT("/QV_Hello/Picker/BP_ModBase")), TEXT("BP_ModBase"), BPTYPE_Normal);
	Authored.Add(ModBase);

	FQuorvelClassViewerFilter Filter(nullptr);
	FClassViewerInitializationOptions Parents;
	// This flag marks a picker that chooses a parent class. The filter decides only for those, as
	// the default options further down show.
	Parents.bIsBlueprintBaseOnly = true;
	const TSharedRef<FClassViewerFilterFuncs> Funcs = MakeShared<FClassViewerFilterFuncs>();
	struct FCase
	{
		const char* Name;
		const UClass* Class;
		bool bExpected;
	};
	const FCase Cases[] = {
		{"a published inheritable base", UQuorvelRuleTestBase::StaticClass(), true},
		{"an unpublished class", UQuorvelRuleTestChild::StaticClass(), false},
		{"the entry class", UQuorvelEntry::StaticClass(), false},
		{"a lifecycle Blueprint", Entry->GeneratedClass, false},
		{"a Mod class over a permitted base", ModBase->GeneratedClass, true},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Filter.IsClassAllowed(Parents, Case.Class, Funcs), Case.bExpected) << Case.Name;
	}
	FClassViewerInitializationOptions Properties;
	EXPECT_TRUE(Filter.IsClassAllowed(Properties, UQuorvelEntry::StaticClass(), Funcs)) << "other pickers are not filtered here";

	// Takes the place of a filter that was already installed. With the default options the outer
	// filter would allow the class, so a refusal can only come from this one.
	struct FRefuseAll : IClassViewerFilter
	{
		bool IsClassAllowed(const FClassViewerInitializationOptions&, const UClass*, TSharedRef<FClassViewerFilterFuncs>) override { return false; }
		bool IsUnloadedClassAllowed(const FClassViewerInitializationOptions&, const TSharedRef<const IUnloadedBlueprintData>, TSharedRef<FClassViewerFilterFuncs>) override
		{
			return false;
		}
	};
	FQuorvelClassViewerFilter Chained(MakeShared<FRefuseAll>());
	EXPECT_FALSE(Chained.IsClassAllowed(Properties, UQuorvelRuleTestBase::StaticClass(), Funcs)) << "the previous filter is asked first";
	EXPECT_EQ(Chained.ModRoot, TEXT("/QV_Hello/"));
}
