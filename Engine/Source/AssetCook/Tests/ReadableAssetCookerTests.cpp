/*
 * Runs whole cooks on small JSON assets and checks what they leave behind, both on disk and in
 * memory. Most tests write sources below Root/Source, cook them into Root/Cooked under a made-up
 * package root, then look the results up by object path and search the saved file as text. The
 * graph tests go further and call the compiled functions through ProcessEvent, so a class that
 * merely exists is not enough. The refusal tests run tables of bad assets and compare the whole
 * error message. The Level Blueprint test has no JSON source: it builds a world in code and passes
 * it to SaveGameForm.
 */
#include "ReadableAssetCooker.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptActor.h"
#include "Engine/LevelScriptBlueprint.h"
#include "Engine/World.h"
#include "K2Node_Event.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/PolyglotTextData.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"
#include "TestScope.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
	// Gives each test its own folder in the system's temporary directory, emptied before and after
	// the test. Cooked packages stay loaded after a cook, which the tests rely on when they find
	// objects by path; Scope ends that with the test, so several tests can use the same package
	// root.
	class ReadableAssetCooker : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The test's name is part of the folder's name, so tests running side by side in
			// separate processes do not touch each other's files.
			const std::string Name = std::string("AssetCook-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
			Root = FString(UTF8_TO_TCHAR((std::filesystem::temp_directory_path() / Name).string().c_str()));
			// A run that was stopped before TearDown leaves its files here, and a stale source
			// would be cooked along with the new ones. The flags mean that a missing folder is no
			// error and that the contents go too.
			IFileManager::Get().DeleteDirectory(*Root, false, true);
		}
		void TearDown() override { IFileManager::Get().DeleteDirectory(*Root, false, true); }

		// Relative is a path below the source folder, so "Maps/Arena.json" becomes the package
		// "<package root>Maps/Arena". A failed ASSERT here leaves only this helper: the test is
		// marked failed but runs on.
		void Write(const TCHAR* Relative, const TCHAR* Text) { ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *(Root / TEXT("Source") / Relative))); }

		// The packages a cook made go with the test.
		FTestScope Scope{ETestScope::Packages};
		FString Root;
	};
}

// Cooks one object and one map together to show how they differ: the extension of the written
// file, and whether the finish callback sees them.
TEST_F(ReadableAssetCooker, CooksObjectsAndMapsIntoPackagesOfTheirPaths)
{
	Write(TEXT("Blueprints/BP_Entry.json"), TEXT("{\"Class\": \"/Script/Engine.Blueprint\", \"Properties\": {\"ParentClass\": \"/Script/Engine.Actor\"}}"));
	Write(TEXT("Maps/Arena.json"), TEXT("{\"Map\": true}"));
	TArray<FString> Cooked;
	TArray<FString> Finished;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookTest/"), Root / TEXT("Cooked"),
		[&Finished](UObject& Object) { Finished.Add(Object.GetPathName()); }, Cooked, Error))
		<< TCHAR_TO_UTF8(*Error);
	// Arrays compare in order, so this fixes the order of the cook as well as the names. The paths
	// are relative to the output folder, without "Cooked/".
	EXPECT_EQ(Cooked, (TArray<FString>{TEXT("Blueprints/BP_Entry.uasset"), TEXT("Maps/Arena.umap")}));
	// The list is compared as a whole, so it also shows that the generated class is not handed
	// over as an object of its own.
	EXPECT_EQ(Finished, (TArray<FString>{TEXT("/CookTest/Blueprints/BP_Entry.BP_Entry")})) << "maps are not handed to the caller";
	EXPECT_TRUE(IFileManager::Get().FileExists(*(Root / TEXT("Cooked/Maps/Arena.umap"))));

	// The package reads back with its values.
	UPackage* Package = FindPackage(nullptr, TEXT("/CookTest/Blueprints/BP_Entry"));
	// FindPackage and FindObject look only at what is loaded, so these checks see the objects the
	// cook left in memory. The written file is checked separately below, by its text.
	ASSERT_NE(Package, nullptr);
	const UBlueprint* Blueprint = FindObject<UBlueprint>(Package, TEXT("BP_Entry"));
	ASSERT_NE(Blueprint, nullptr);
	EXPECT_EQ(Blueprint->ParentClass.Get(), AActor::StaticClass());
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *(Root / TEXT("Cooked/Blueprints/BP_Entry.uasset"))));
	EXPECT_TRUE(Saved.Contains(TEXT("/Script/Engine.Actor")));
}

TEST_F(ReadableAssetCooker, SubobjectsAreMadeBeforeThePropertiesThatReferToThem)
{
	// "Sockets" refers to the lid by its full path: package "/CookTest/Props/SM_Crate", object
	// "SM_Crate", then ":Lid". That path can resolve only if the socket already exists when the
	// mesh's own properties are read.
	Write(TEXT("Props/SM_Crate.json"), TEXT("{\"Class\": \"/Script/Engine.StaticMesh\", \"Subobjects\": [")
		TEXT("{\"Name\": \"Lid\", \"Class\": \"/Script/Engine.StaticMeshSocket\", \"Properties\": {\"SocketName\": \"Lid\", \"Tag\": \"Top\"}}],")
		TEXT("\"Properties\": {\"Sockets\": [\"/CookTest/Props/SM_Crate.SM_Crate:Lid\"]}}"));
	TArray<FString> Cooked;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookTest/"), Root / TEXT("Cooked"), {}, Cooked, Error)) << TCHAR_TO_UTF8(*Error);
	const UStaticMesh* Crate = FindObject<UStaticMesh>(nullptr, TEXT("/CookTest/Props/SM_Crate.SM_Crate"));
	ASSERT_NE(Crate, nullptr);
	ASSERT_EQ(Crate->Sockets.Num(), 1);
	// The count alone does not show that the path resolved, since an array entry can be null.
	ASSERT_NE(Crate->Sockets[0], nullptr);
	// The mesh must be the socket's outer; a socket made elsewhere would not belong to the mesh's
	// package.
	EXPECT_EQ(Crate->Sockets[0]->GetOuter(), Crate);
	EXPECT_EQ(Crate->Sockets[0]->SocketName, FName(TEXT("Lid")));
	EXPECT_EQ(Crate->Sockets[0]->Tag, TEXT("Top"));
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *(Root / TEXT("Cooked/Props/SM_Crate.uasset"))));
	EXPECT_TRUE(Saved.Contains(TEXT("SM_Crate:Lid"))) << "the socket is saved inside the mesh's package";
}

TEST_F(ReadableAssetCooker, BlueprintsGetTheirGeneratedClassWithTheirClassDefaults)
{
	// Actors are not hidden by default, so a true value found later can only have come from
	// "ClassDefaults".
	Write(TEXT("Blueprints/BP_Hidden.json"), TEXT("{\"Class\": \"/Script/Engine.Blueprint\", \"Properties\": {\"ParentClass\": \"/Script/Engine.Actor\"},")
		TEXT(" \"ClassDefaults\": {\"bHidden\": true}}"));
	TArray<FString> Cooked;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookTest/"), Root / TEXT("Cooked"), {}, Cooked, Error)) << TCHAR_TO_UTF8(*Error);
	const UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, TEXT("/CookTest/Blueprints/BP_Hidden.BP_Hidden"));
	ASSERT_NE(Blueprint, nullptr);
	// The generated class is a second object in the same package, named after the Blueprint with
	// "_C" added. Other assets use this path to name it as a parent.
	UClass* Class = FindObject<UClass>(nullptr, TEXT("/CookTest/Blueprints/BP_Hidden.BP_Hidden_C"));
	ASSERT_NE(Class, nullptr);
	EXPECT_EQ(Blueprint->GeneratedClass.Get(), Class);
	EXPECT_NE(Blueprint->SkeletonGeneratedClass.Get(), nullptr);
	EXPECT_EQ(Class->GetSuperClass(), AActor::StaticClass());
	EXPECT_TRUE(CastChecked<AActor>(Class->GetDefaultObject())->IsHidden()) << "the class default was given";
	// The two classes have separate default objects. A value written to the parent's would reach
	// every other class derived from AActor that does not override it.
	EXPECT_FALSE(GetDefault<AActor>()->IsHidden()) << "and the parent's stays";
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *(Root / TEXT("Cooked/Blueprints/BP_Hidden.uasset"))));
	EXPECT_TRUE(Saved.Contains(TEXT("BP_Hidden_C"))) << "the package carries the class";
}

// Each case breaks one rule of the readable form, and the cook must return false with the exact
// reason.
TEST_F(ReadableAssetCooker, RefusesAssetsItCannotCook)
{
	struct FCase
	{
		const char* Name;
		const TCHAR* Text;
		// The full message, including the file name, which is the same in every case.
		FString Expected;
	};
	// An abstract class gives the same message as an unknown one, because neither can be
	// instantiated. In the case of the repeated name, the second subobject is "s" after "S":
	// object names ignore case, so it is not new. Subobjects are counted from 0, hence "subobject
	// 1" for the second. The last case has "Properties" and so passes the general check, failing
	// only on the rule for Blueprints.
	const FCase Cases[] = {
		{"not JSON", TEXT("Class"), TEXT("Bad.json: not a readable asset (a JSON object)")},
		{"unknown class", TEXT("{\"Class\": \"/Script/Engine.NoSuchThing\", \"Properties\": {}}"),
			TEXT("Bad.json: needs \"Class\", a class that exists and is not abstract, and \"Properties\"")},
		{"abstract class", TEXT("{\"Class\": \"/Script/Engine.DataAsset\", \"Properties\": {}}"),
			TEXT("Bad.json: needs \"Class\", a class that exists and is not abstract, and \"Properties\"")},
		{"no properties", TEXT("{\"Class\": \"/Script/Engine.Blueprint\"}"),
			TEXT("Bad.json: needs \"Class\", a class that exists and is not abstract, and \"Properties\"")},
		{"subobjects not an array", TEXT("{\"Class\": \"/Script/Engine.StaticMesh\", \"Subobjects\": {}, \"Properties\": {}}"),
			TEXT("Bad.json: \"Subobjects\" is not an array")},
		{"subobject of an unknown class",
			TEXT("{\"Class\": \"/Script/Engine.StaticMesh\", \"Subobjects\": [{\"Name\": \"S\", \"Class\": \"/Script/Engine.Nothing\", \"Properties\": {}}], \"Properties\": {}}"),
			TEXT("Bad.json: subobject 0 needs a new \"Name\", \"Class\", a class that exists and is not abstract, and \"Properties\"")},
		{"subobject name used twice",
			TEXT("{\"Class\": \"/Script/Engine.StaticMesh\", \"Subobjects\": [{\"Name\": \"S\", \"Class\": \"/Script/Engine.StaticMeshSocket\", \"Properties\": {}},")
			TEXT("{\"Name\": \"s\", \"Class\": \"/Script/Engine.StaticMeshSocket\", \"Properties\": {}}], \"Properties\": {}}"),
			TEXT("Bad.json: subobject 1 needs a new \"Name\", \"Class\", a class that exists and is not abstract, and \"Properties\"")},
		{"subobject properties that do not fit",
			TEXT("{\"Class\": \"/Script/Engine.StaticMesh\", \"Subobjects\": [{\"Name\": \"S\", \"Class\": \"/Script/Engine.StaticMeshSocket\", \"Properties\": {\"SocketName\": {}}}], \"Properties\": {}}"),
			TEXT("Bad.json: the properties of subobject S do not fit /Script/Engine.StaticMeshSocket")},
		{"Blueprint without a parent", TEXT("{\"Class\": \"/Script/Engine.Blueprint\", \"Properties\": {}}"),
			TEXT("Bad.json: a Blueprint needs a \"ParentClass\" that exists and is a class")},
	};
	for (const FCase& Case : Cases)
	{
		// Each case overwrites the same file, so the folder holds one asset at a time and the
		// error can only be about that one.
		Write(TEXT("Bad.json"), Case.Text);
		TArray<FString> Cooked;
		FString Error;
		// EXPECT rather than ASSERT lets the remaining cases run after a failure; the case's name
		// tells which one failed.
		EXPECT_FALSE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookTest/"), Root / TEXT("Cooked"), {}, Cooked, Error)) << Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
	}
}

namespace
{
	// A Blueprint of an actor with a variable, a function and an event graph:
	//   Twice(X) -> X + X;  Bump(): Count = Count + 5
	const TCHAR* const CounterBlueprint = TEXT(R"({
	"Class": "/Script/Engine.Blueprint",
	"Properties": {"ParentClass": "/Script/Engine.Actor"},
	"Variables": [{"Name": "Count", "Type": "int", "Default": "2"}],
	"Functions": [{
		"Name": "Twice",
		"Inputs": [{"Name": "X", "Type": "int"}],
		"Outputs": [{"Name": "ReturnValue", "Type": "int"}],
		"Nodes": [{"Name": "Add", "Class": "K2Node_CallFunction",
			"Properties": {"FunctionReference": {"MemberParent": "/Script/Engine.KismetMathLibrary", "MemberName": "Add_IntInt"}}}],
		"Links": [["Entry.X", "Add.A"], ["Entry.X", "Add.B"], ["Add.ReturnValue", "Result.ReturnValue"]]
	}],
	"EventGraph": {
		"Nodes": [
			{"Name": "Bump", "Class": "K2Node_CustomEvent", "Properties": {"CustomFunctionName": "Bump"}},
			{"Name": "Get", "Class": "K2Node_VariableGet", "Properties": {"VariableReference": {"MemberName": "Count", "bSelfContext": true}}},
			{"Name": "Plus", "Class": "/Script/BlueprintGraph.K2Node_CallFunction",
				"Properties": {"FunctionReference": {"MemberParent": "/Script/Engine.KismetMathLibrary", "MemberName": "Add_IntInt"}},
				"Defaults": {"B": "5"}},
			{"Name": "Set", "Class": "K2Node_VariableSet", "Properties": {"VariableReference": {"MemberName": "Count", "bSelfContext": true}}}
		],
		"Links": [["Bump.then", "Set.execute"], ["Get.Count", "Plus.A"], ["Plus.ReturnValue", "Set.Count"]]
	}
})");
}

// Graphs compile into the generated class's script; the package keeps the class, not the graphs.
TEST_F(ReadableAssetCooker, BlueprintGraphsCompileIntoScriptThatRuns)
{
	// Twice links only data pins. Entry leads on to Result by the default link, and the pure
	// addition needs no execution pin: it is evaluated when Result asks for its value. In the
	// event graph the execution link from Bump to Set is needed, or the event would do nothing.
	Write(TEXT("Blueprints/BP_Counter.json"), CounterBlueprint);
	TArray<FString> Cooked;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookGraphs/"), Root / TEXT("Cooked"), {}, Cooked, Error)) << TCHAR_TO_UTF8(*Error);
	UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, TEXT("/CookGraphs/Blueprints/BP_Counter.BP_Counter"));
	ASSERT_NE(Blueprint, nullptr);
	UClass* Class = Blueprint->GeneratedClass.Get();
	ASSERT_NE(Class, nullptr);
	EXPECT_EQ(Class->GetPathName(), TEXT("/CookGraphs/Blueprints/BP_Counter.BP_Counter_C"));
	// The graphs leave the Blueprint in memory too, not just the saved file, so nothing after the
	// cook can read nodes from it.
	EXPECT_TRUE(Blueprint->UbergraphPages.IsEmpty() && Blueprint->FunctionGraphs.IsEmpty());

	// The instance is made straight from the class, with no world around it. It starts with a copy
	// of the class's defaults, which is where Count gets its first value.
	UObject* Counter = NewObject<UObject>(GetTransientPackage(), Class);
	// ProcessEvent takes the parameters as one raw block and writes the results back into it. The
	// fields must therefore match Twice in order and type: the input first, then the output, both
	// 32-bit integers. A change to the function's pins in the JSON needs the same change here.
	struct
	{
		int32 X = 21;
		int32 ReturnValue = 0;
	} Parms;
	UFunction* Twice = Class->FindFunctionByName(TEXT("Twice"));
	ASSERT_NE(Twice, nullptr);
	Counter->ProcessEvent(Twice, &Parms);
	// Both inputs of the addition are linked to X, so 21 + 21 gives 42. The field started at 0, so
	// the value was written by the script.
	EXPECT_EQ(Parms.ReturnValue, 42);
	FProperty* Count = Class->FindPropertyByName(TEXT("Count"));
	ASSERT_NE(Count, nullptr);
	// Read before any event runs, so this is the declared "Default" of 2. The int32 must match the
	// variable's type "int", as the pointer is not checked against it.
	EXPECT_EQ(*Count->ContainerPtrToValuePtr<int32>(Counter), 2) << "the variable's default";
	// Bump has no parameters, so no block is passed. The first call makes Count 2 + 5 = 7 and the
	// second 7 + 5 = 12; a script that added to the default each time would stop at 7.
	Counter->ProcessEvent(Class->FindFunctionByName(TEXT("Bump")), nullptr);
	Counter->ProcessEvent(Class->FindFunctionByName(TEXT("Bump")), nullptr);
	EXPECT_EQ(*Count->ContainerPtrToValuePtr<int32>(Counter), 12) << "the event ran twice";

	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *(Root / TEXT("Cooked/Blueprints/BP_Counter.uasset"))));
	EXPECT_TRUE(Saved.Contains(TEXT("BP_Counter_C")));
	EXPECT_FALSE(Saved.Contains(TEXT("/Script/BlueprintGraph"))) << "a game loads the package without the editor's node classes";
}

// A Blueprint whose parent is a Blueprint of the same cook is made after it, whatever their paths.
TEST_F(ReadableAssetCooker, BlueprintsComeAfterTheBlueprintsTheyDeriveFrom)
{
	// The parent is named by its generated class, which does not exist until the other Blueprint
	// has been cooked. The child is also written first here, so the order of the files gives no
	// help.
	Write(TEXT("BP_Child.json"), TEXT(R"({"Class": "/Script/Engine.Blueprint", "Properties": {"ParentClass": "/CookOrder/Base/BP_ChildBase.BP_ChildBase_C"}})"));
	Write(TEXT("Base/BP_ChildBase.json"), TEXT(R"({"Class": "/Script/Engine.Blueprint", "Properties": {"ParentClass": "/Script/Engine.Actor"}})"));
	TArray<FString> Cooked;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookOrder/"), Root / TEXT("Cooked"), {}, Cooked, Error)) << TCHAR_TO_UTF8(*Error);
	// The order is the point of this check: the base must come first in the list.
	EXPECT_EQ(Cooked, TArray<FString>({TEXT("Base/BP_ChildBase.uasset"), TEXT("BP_Child.uasset")}));
	const UClass* Child = FindObject<UClass>(nullptr, TEXT("/CookOrder/BP_Child.BP_Child_C"));
	ASSERT_NE(Child, nullptr);
	EXPECT_EQ(Child->GetSuperClass()->GetPathName(), TEXT("/CookOrder/Base/BP_ChildBase.BP_ChildBase_C"));
}

// With editor forms, a Blueprint with graphs is also written as the game's editor saves it: the
// graphs kept, seen compiled by the inspection; the cooked form still drops them.
TEST_F(ReadableAssetCooker, EditorFormsKeepTheGraphsTheCookedFormDrops)
{
	// Two Blueprints go through one cook, one with graphs and one without, so that the second can
	// show what is left out of the editor's folder.
	Write(TEXT("Blueprints/BP_Counter.json"), CounterBlueprint);
	Write(TEXT("Blueprints/BP_Plain.json"), TEXT(R"({"Class": "/Script/Engine.Blueprint", "Properties": {"ParentClass": "/Script/Engine.Actor"}})"));
	FReadableAssetCooker::FEditorForms Forms;
	// A folder that is not empty is what turns the editor's forms on.
	Forms.Folder = Root / TEXT("Editor");
	TArray<FString> Inspected;
	int32 GraphsSeen = 0;
	// The callback runs during CookFolder, while the graphs are still there; the same count taken
	// after the cook would be 0. GraphsSeen keeps only the last Blueprint's count, which is enough
	// because Inspected is checked to hold just one.
	Forms.Inspect = [&Inspected, &GraphsSeen](UBlueprint& Blueprint) {
		Inspected.Add(Blueprint.GetName());
		GraphsSeen = Blueprint.UbergraphPages.Num() + Blueprint.FunctionGraphs.Num();
		EXPECT_NE(Blueprint.GeneratedClass->FindFunctionByName(TEXT("Twice")), nullptr) << "inspected once compiled";
	};
	TArray<FString> Cooked;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookForms/"), Root / TEXT("Cooked"), {}, Forms, Cooked, Error)) << TCHAR_TO_UTF8(*Error);
	EXPECT_EQ(Inspected, TArray<FString>({TEXT("BP_Counter")})) << "only a Blueprint with graphs has an editor form";
	// One event graph and one function graph, Twice.
	EXPECT_EQ(GraphsSeen, 2);
	EXPECT_FALSE(FPaths::FileExists(Root / TEXT("Editor/Blueprints/BP_Plain.uasset")));

	FString EditorForm;
	FString CookedForm;
	// Both forms have the same relative path and differ only in the folder above it. They are
	// saved from one Blueprint, so the editor's form has to be written before the graphs are
	// dropped.
	ASSERT_TRUE(FFileHelper::LoadFileToString(EditorForm, *(Root / TEXT("Editor/Blueprints/BP_Counter.uasset"))));
	ASSERT_TRUE(FFileHelper::LoadFileToString(CookedForm, *(Root / TEXT("Cooked/Blueprints/BP_Counter.uasset"))));
	// The node class's path marks the graphs: it must be in this form and absent from the cooked
	// one, while the compiled class is expected in both.
	EXPECT_TRUE(EditorForm.Contains(TEXT("/Script/BlueprintGraph.K2Node_CustomEvent"))) << TCHAR_TO_UTF8(*EditorForm);
	EXPECT_TRUE(EditorForm.Contains(TEXT("BP_Counter_C")));
	EXPECT_FALSE(CookedForm.Contains(TEXT("/Script/BlueprintGraph")));
	const UBlueprint* Blueprint = FindObject<UBlueprint>(nullptr, TEXT("/CookForms/Blueprints/BP_Counter.BP_Counter"));
	ASSERT_NE(Blueprint, nullptr);
	EXPECT_TRUE(Blueprint->UbergraphPages.IsEmpty() && Blueprint->FunctionGraphs.IsEmpty());
}

// The game's form of a map drops the graphs of its Level Blueprint, which lies inside the level,
// and keeps the compiled class with its event.
TEST_F(ReadableAssetCooker, GameFormOfAMapDropsItsLevelBlueprintGraphs)
{
	// The Level Blueprint is not a top-level object of its package, so SaveGameForm has to look
	// inside the level to find it.
	UPackage* Package = CreatePackage(TEXT("/CookForms/Maps/Square"));
	// The world lies directly in the package under the package's short name, as a map's main
	// object does. The false keeps the engine from being told about it.
	UWorld* World = UWorld::CreateWorld(EWorldType::Inactive, false, TEXT("Square"), Package);
	// The world is new, so this call has to make the Level Blueprint, not just find one.
	ULevelScriptBlueprint* Script = World->PersistentLevel->GetLevelScriptBlueprint();
	// Set before the compile, which derives the generated class from it.
	Script->ParentClass = ALevelScriptActor::StaticClass();
	UEdGraph* Graph = FBlueprintEditorUtils::CreateNewGraph(Script, TEXT("EventGraph"), UEdGraphSchema_K2::StaticClass());
	// The compiler reads event graphs from the Blueprint's list of pages, so a graph that was only
	// created would add no event. It is this list that must be empty after the save.
	FBlueprintEditorUtils::AddUbergraphPage(Script, Graph);
	// The creator needs its steps in this order: make the node, set its properties, then finalize.
	// Finalizing sets up the node's pins, so the event's name has to be in place by then.
	FGraphNodeCreator<UK2Node_CustomEvent> Creator(*Graph);
	Creator.CreateNode()->CustomFunctionName = TEXT("Ring");
	Creator.Finalize();
	// Compiled before the save, because Ring has to exist as a function of the class once its
	// graph is gone.
	FKismetEditorUtilities::CompileBlueprint(Script);

	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::SaveGameForm(*Package, *World, Root / TEXT("Cooked/Maps/Square.umap"), Error)) << TCHAR_TO_UTF8(*Error);
	FString GameForm;
	ASSERT_TRUE(FFileHelper::LoadFileToString(GameForm, *(Root / TEXT("Cooked/Maps/Square.umap"))));
	// The text is searched for a prefix, so this also rules out classes whose names begin with
	// EdGraph, such as EdGraphNode.
	EXPECT_FALSE(GameForm.Contains(TEXT("/Script/Engine.EdGraph"))) << TCHAR_TO_UTF8(*GameForm);
	EXPECT_FALSE(GameForm.Contains(TEXT("/Script/BlueprintGraph"))) << TCHAR_TO_UTF8(*GameForm);
	// The Level Blueprint takes the map's name, so its class is Square_C, and Ring is a function
	// inside that class.
	EXPECT_TRUE(GameForm.Contains(TEXT("Object \"Square_C:Ring\""))) << "the compiled event stays: " << TCHAR_TO_UTF8(*GameForm);
	EXPECT_TRUE(Script->UbergraphPages.IsEmpty());
	// The false matches the one given at creation: the engine was not told of this world and need
	// not hear of its end.
	World->DestroyWorld(false);
}

// A text variable keeps its localizable default (namespace, key, source) through compiling and
// saving, and script reading it sees the text as the current language shows it.
TEST_F(ReadableAssetCooker, TextVariablesKeepTheirIdentityAndShowTheCurrentLanguage)
{
	// The raw string has the delimiter "json" because the default value contains a closing
	// parenthesis followed by a quote, which would end a plain raw string early. In the link
	// "Label.Label" the first part is the node and the second its pin, named after the variable.
	Write(TEXT("Blueprints/BP_Sign.json"), TEXT(R"json({
	"Class": "/Script/Engine.Blueprint",
	"Properties": {"ParentClass": "/Script/Engine.Actor"},
	"Variables": [{"Name": "Label", "Type": "text", "Default": "NSLOCTEXT(\"CookTexts\", \"Label\", \"Spare gear inside\")"}],
	"Functions": [{
		"Name": "Shown",
		"Outputs": [{"Name": "ReturnValue", "Type": "string"}],
		"Nodes": [
			{"Name": "Label", "Class": "K2Node_VariableGet", "Properties": {"VariableReference": {"MemberName": "Label", "bSelfContext": true}}},
			{"Name": "ToString", "Class": "K2Node_CallFunction",
				"Properties": {"FunctionReference": {"MemberParent": "/Script/Engine.KismetTextLibrary", "MemberName": "Conv_TextToString"}}}],
		"Links": [["Label.Label", "ToString.InText"], ["ToString.ReturnValue", "Result.ReturnValue"]]
	}]
})json"));
	TArray<FString> Cooked;
	FString Error;
	ASSERT_TRUE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookTexts/"), Root / TEXT("Cooked"), {}, Cooked, Error)) << TCHAR_TO_UTF8(*Error);
	FString Saved;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Saved, *(Root / TEXT("Cooked/Blueprints/BP_Sign.uasset"))));
	// All three parts must be saved. With the source text alone, no translation could be matched
	// to it later.
	EXPECT_TRUE(Saved.Contains(TEXT("NSLOCTEXT(\"CookTexts\", \"Label\", \"Spare gear inside\")"))) << TCHAR_TO_UTF8(*Saved);

	UClass* Class = FindObject<UClass>(nullptr, TEXT("/CookTexts/Blueprints/BP_Sign.BP_Sign_C"));
	ASSERT_NE(Class, nullptr);
	UObject* Sign = NewObject<UObject>(GetTransientPackage(), Class);
	// Shown has a single parameter, its return value, so the address of one FString serves as the
	// whole parameter block. The string is constructed before the call because the script assigns
	// to it.
	const auto Shown = [Sign, Class] {
		FString ReturnValue;
		Sign->ProcessEvent(Class->FindFunctionByName(TEXT("Shown")), &ReturnValue);
		return ReturnValue;
	};
	EXPECT_EQ(Shown(), TEXT("Spare gear inside"));

	// A translation is found by namespace and key, so both must equal those in the variable's
	// default, and the source text is the same as well.
	FPolyglotTextData Translation(ELocalizedTextSourceCategory::Game, TEXT("CookTexts"), TEXT("Label"), TEXT("Spare gear inside"), TEXT("en"));
	Translation.AddLocalizedString(TEXT("fr"), TEXT("Du mat\u00e9riel de rechange"));
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("fr")));
	FTextLocalizationManager::Get().RegisterPolyglotTextData(Translation);
	// The language and the registered texts belong to the whole process. The result is kept aside
	// while both are put back, so later tests and the last check here run in English again.
	const FString French = Shown();
	FTextLocalizationManager::Get().ResetForTesting();
	FInternationalization::Get().SetCurrentLanguage(TEXT("en"));
	EXPECT_EQ(French, TEXT("Du mat\u00e9riel de rechange"));
	// The same object shows English again, so reading the text in French did not replace the
	// stored default with the French string.
	EXPECT_EQ(Shown(), TEXT("Spare gear inside"));
}

// A graph that cannot be built or compiled is refused with its graph, node, pin or link named.
TEST_F(ReadableAssetCooker, RefusesGraphsItCannotCompile)
{
	// One broken graph per case. Graphs holds only the extra members of the asset's JSON object,
	// and Expected leaves out the file name, which differs from case to case.
	struct FCase
	{
		const char* Name;
		const TCHAR* Graphs;
		const TCHAR* Expected;
	};
	// The cases follow the stages of the work: declarations, nodes, pins and links, and last a
	// Blueprint that builds but does not compile. A node class given without a path is reported
	// with the path that was tried, "/Script/BlueprintGraph.K2Node_Nothing". The functions named F
	// have no node entries for Entry and Result, or only one giving defaults, since those two
	// nodes are there by themselves.
	const FCase Cases[] = {
		{"unknown type", TEXT("\"Variables\": [{\"Name\": \"V\", \"Type\": \"quux\"}]"), TEXT("variable V has the unknown type quux")},
		{"type without its class", TEXT("\"Variables\": [{\"Name\": \"V\", \"Type\": \"object\"}]"),
			TEXT("variable V has the type object, which needs an existing class, struct or enum after ':'")},
		{"variable twice", TEXT("\"Variables\": [{\"Name\": \"V\", \"Type\": \"int\"}, {\"Name\": \"V\", \"Type\": \"bool\"}]"), TEXT("variable V is declared twice")},
		{"unknown node class", TEXT("\"EventGraph\": {\"Nodes\": [{\"Name\": \"N\", \"Class\": \"K2Node_Nothing\"}]}"),
			TEXT("the event graph: node N has the class /Script/BlueprintGraph.K2Node_Nothing, which is not a node class that exists")},
		{"call of a missing function",
			TEXT("\"EventGraph\": {\"Nodes\": [{\"Name\": \"C\", \"Class\": \"K2Node_CallFunction\", \"Properties\": {\"FunctionReference\": ")
			TEXT("{\"MemberParent\": \"/Script/Engine.KismetMathLibrary\", \"MemberName\": \"Nope\"}}}]}"),
			TEXT("the event graph: node C calls Nope, which is not a function that exists")},
		{"missing pin", TEXT("\"Functions\": [{\"Name\": \"F\", \"Links\": [[\"Entry.then\", \"Result.nothing\"]]}]"), TEXT("function F: node Result has no pin nothing")},
		{"missing node", TEXT("\"Functions\": [{\"Name\": \"F\", \"Links\": [[\"Entry.then\", \"Other.execute\"]]}]"),
			TEXT("function F: the link end Other.execute names no node of the graph")},
		{"default of a missing pin", TEXT("\"Functions\": [{\"Name\": \"F\", \"Nodes\": [{\"Name\": \"Result\", \"Defaults\": {\"Nope\": \"1\"}}]}]"),
			TEXT("function F: node Result has no input pin Nope that takes a default")},
		{"link of unlike types",
			TEXT("\"Functions\": [{\"Name\": \"F\", \"Inputs\": [{\"Name\": \"S\", \"Type\": \"string\"}], \"Outputs\": [{\"Name\": \"N\", \"Type\": \"int\"}],")
			TEXT(" \"Links\": [[\"Entry.S\", \"Result.N\"]]}]"),
			TEXT("function F: cannot link Entry.S to Result.N: The pin types are not compatible")},
		{"compile error",
			TEXT("\"EventGraph\": {\"Nodes\": [{\"Name\": \"Go\", \"Class\": \"K2Node_CustomEvent\", \"Properties\": {\"CustomFunctionName\": \"Go\"}},")
			TEXT("{\"Name\": \"SetMissing\", \"Class\": \"K2Node_VariableSet\", \"Properties\": {\"VariableReference\": {\"MemberName\": \"Missing\", \"bSelfContext\": true}}}],")
			TEXT(" \"Links\": [[\"Go.then\", \"SetMissing.execute\"]]}"),
			TEXT("the Blueprint does not compile: SetMissing sets a variable that does not exist")},
	};
	// Gives each case a file name of its own, from BP_Bad1.json on, so no case meets objects that
	// an earlier one may have left in memory under the same name.
	int32 Number = 0;
	for (const FCase& Case : Cases)
	{
		// As the names differ, the earlier file would not be overwritten. It has to go, because
		// the cook stops at the first asset it cannot cook and might report that one instead.
		IFileManager::Get().DeleteDirectory(*(Root / TEXT("Source")), false, true);
		const FString File = FString::Printf(TEXT("BP_Bad%d.json"), ++Number);
		// The fixed part ends with a comma and the closing brace is added here, so Graphs must be
		// one or more complete members without a comma at either end.
		Write(*File, *(TEXT("{\"Class\": \"/Script/Engine.Blueprint\", \"Properties\": {\"ParentClass\": \"/Script/Engine.Actor\"}, ") + FString(Case.Graphs) + TEXT("}")));
		TArray<FString> Cooked;
		FString Error;
		EXPECT_FALSE(FReadableAssetCooker::CookFolder(Root / TEXT("Source"), TEXT("/CookBadGraphs/"), Root / TEXT("Cooked"), {}, Cooked, Error)) << Case.Name;
		// The first case, for example, expects "BP_Bad1.json: variable V has the unknown type
		// quux".
		EXPECT_EQ(Error, File + TEXT(": ") + Case.Expected) << Case.Name;
	}
}
