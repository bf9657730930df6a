// The first byte chooses the reader (its value modulo 4); the rest is its input.
//  - 0: the bytes as the authoring capability catalogue. Every capability check either passes or
//    refuses with one of its coded texts (or the JSON reader's); a malformed catalogue never
//    reaches a check.
//  - 1: the bytes as the rules of a name-usage asset, each rule a line "owner|function|member|
//    kind|target" (owner "class" or "struct", anything else sets both or neither). Validation
//    either accepts every rule or refuses one with a QV2340 text.
//  - 2, 3: the bytes as graph edits (FuzzGraphEdits) of a Mod actor Blueprint whose nodes read and
//    write actor variables, call engine library functions and pass values through reroutes. Its
//    validation reports exactly when it finds something, each finding a coded line of the
//    Blueprint; the action menu's test never offers a console command.
#include "Compiler/QuorvelCapabilities.h"
#include "Compiler/QuorvelMemberAccess.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "Compiler/QuorvelNameUsageRules.h"
#include "Policy/QuorvelTypeRules.h"
#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelNameUsage.h"
#include "QuorvelSettings.h"

#include "BlueprintActionFilter.h"
#include "BlueprintNodeSpawner.h"
#include "Engine/Blueprint.h"
#include "Engine/DataTable.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_Misc.h"
#include "K2Node_Variable.h"
#include "Kismet/KismetMathLibrary.h"
#include "Kismet/KismetSystemLibrary.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/DateTime.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/Class.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include "FuzzGraphEdits.h"
#include "FuzzScratch.h"

namespace
{
	// Holds the state that every input shares, because it is built once and lives as long as the
	// process. Contract serves the capability checks, Usage the name rules and GraphContract the
	// graph inputs. Only the rules, the counters and the catalogue file change between inputs.
	struct FEngineFolder
	{
		FEngineFolder()
		{
			// Set before the objects are made, so engine paths asked for later resolve under the
			// scratch folder. The trailing slash matches the form FPaths itself uses for
			// directories.
			FPaths::SetEngineDir(Scratch.Dir() + TEXT("/"));
			Contract = NewObject<UQuorvelContract>();
			// A plain struct's pointers are not seen by the garbage collector, and CheckGraph
			// collects after each graph. Without the root the object would be destroyed and this
			// pointer left dangling.
			Contract->AddToRoot();
			for (const TCHAR* Id : {TEXT("blueprint"), TEXT("data"), TEXT("map")})
			{
				FQuorvelCapabilityInfo& Capability = Contract->AuthoringCapabilities.AddDefaulted_GetRef();
				Capability.Id = Id;
				Capability.RuntimeModules.Add(TEXT("Engine"));
			}
			Usage = NewObject<UQuorvelNameUsage>();
			Usage->AddToRoot();

			// The graph inputs' Contract: the actor published, following Blueprint access.
			UPackage* Package = CreatePackage(TEXT("/Game/Quorvel/DA_FuzzContract"));
			// The package and object names must spell the path stored in ContractAsset below, so
			// that the soft path finds this object in memory and needs no file.
			GraphContract = NewObject<UQuorvelContract>(Package, TEXT("DA_FuzzContract"), RF_Public | RF_Standalone);
			GraphContract->AddToRoot();
			FQuorvelClassRule Rule;
			Rule.ClassPath = FSoftClassPath(AActor::StaticClass()->GetPathName());
			Rule.StableId = TEXT("actor");
			Rule.bAllowInheritance = true;
			Rule.bAllowModDescendants = true;
			Rule.bFollowBlueprintAccess = true;
			FString Error;
			FuzzRequire(QuorvelCompiler::CompileTypeRule(AActor::StaticClass(), Rule, GraphContract->Types.AddDefaulted_GetRef(), Error));
			GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(TEXT("/Game/Quorvel/DA_FuzzContract.DA_FuzzContract"));
			UQuorvelExportSettings::SetActiveModPlugin(ModPlugin);
			FQuorvelReadOnlyPolicyRegistry::Get().Reset(false);
		}

		// CheckGraph writes the same name literally in its package path, "/QV_Fuzz/Graphs/", so
		// the two must change together.
		static constexpr const TCHAR* ModPlugin = TEXT("QV_Fuzz");
		UQuorvelContract* GraphContract = nullptr;
		// Numbers the graph Blueprints: BP_Fuzz0, BP_Fuzz1 and so on, so no input reuses an
		// earlier name.
		int32 Graphs = 0;

		FFuzzScratch Scratch{"compiler"};
		UQuorvelContract* Contract = nullptr;
		UQuorvelNameUsage* Usage = nullptr;
		// Raised before each use as seconds after the start of 2030: the first catalogue is
		// stamped 00:00:01 and the second 00:00:02, however quickly they are written.
		int32 Writes = 0;
	};

	// The codes are passed with their colon and space, so "QV2400: " does not accept a longer
	// number such as "QV24001: ". An empty error matches no code and returns false.
	bool IsCoded(const FString& Error, std::initializer_list<const TCHAR*> Codes)
	{
		for (const TCHAR* Code : Codes)
		{
			if (Error.StartsWith(Code, ESearchCase::CaseSensitive))
			{
				return true;
			}
		}
		return false;
	}

	void CheckCatalogue(FEngineFolder& Folder, const FString& Text)
	{
		const FString Path = QuorvelCompiler::GetCapabilityCataloguePath();
		FuzzRequire(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		// A time stamp of its own, so the catalogue cache reads this input.
		IFileManager::Get().SetTimeStamp(*Path, FDateTime(2030, 1, 1) + FTimespan::FromSeconds(++Folder.Writes));
		for (UClass* Class : {UDataTable::StaticClass(), UBlueprint::StaticClass(), AActor::StaticClass()})
		{
			// Declared inside the loop, so each class starts with both empty. The emptiness tests
			// below would otherwise see what an earlier class left.
			TSet<FString> Required;
			FString Error;
			if (QuorvelCompiler::ValidateAssetCapability(Class, *Folder.Contract, Required, Error))
			{
				FuzzRequire(Error.IsEmpty() && Required.Num() <= 1);
			}
			else
			{
				// A refusal must also leave Required empty: no half-collected requirement may come
				// out of a failed check.
				FuzzRequire(IsCoded(Error, {TEXT("QV2400: "), TEXT("QV2401: "), TEXT("QV2403: "), TEXT("QV1002: "), TEXT("QV1003: ")}) && Required.IsEmpty());
			}
		}
		TSet<FString> Required;
		FString Error;
		// Only a refusal is examined; a pass is accepted as it is. QV2403 is absent from this
		// list, so the package check may not answer with it.
		if (!QuorvelCompiler::ValidateScriptPackageCapability(TEXT("/Script/Engine"), *Folder.Contract, Required, Error))
		{
			FuzzRequire(IsCoded(Error, {TEXT("QV2400: "), TEXT("QV2401: "), TEXT("QV1002: "), TEXT("QV1003: ")}));
		}
	}

	void CheckNameUsage(FEngineFolder& Folder, const FString& Text)
	{
		TArray<FString> Lines;
		Text.ParseIntoArrayLines(Lines, false);
		// The one Usage object is reused, so rules of the previous input must go first.
		Folder.Usage->Rules.Reset();
		for (const FString& Line : Lines)
		{
			TArray<FString> Fields;
			Line.ParseIntoArray(Fields, TEXT("|"), false);
			// Pads a short line and cuts a long one: "class|F" becomes "class", "F" and three
			// empty fields. Without it the fixed indexes below could run past the array.
			Fields.SetNum(5);
			FQuorvelNameUsageRule& Rule = Folder.Usage->Rules.AddDefaulted_GetRef();
			// The tests are crossed: "class" fails only the second and "struct" only the first, so
			// each sets one owner. Other text, an empty field included, passes both and sets both
			// owners.
			const bool bClass = Fields[0] != TEXT("struct");
			const bool bStruct = Fields[0] != TEXT("class");
			if (bClass)
			{
				Rule.OwnerClass = FSoftClassPath(AActor::StaticClass()->GetPathName());
			}
			if (bStruct)
			{
				Rule.OwnerStruct = TSoftObjectPtr<UScriptStruct>(FSoftObjectPath(TEXT("/Script/CoreUObject.Vector")));
			}
			// An FName must be shorter than NAME_SIZE, which counts the terminator, so longer
			// input is cut here instead of stopping the engine.
			Rule.Function = FName(*Fields[1].Left(NAME_SIZE - 1));
			Rule.Member = FName(*Fields[2].Left(NAME_SIZE - 1));
			// Takes the first character's code modulo 4: "0" (48) gives 0 and "a" (97) gives 1. An
			// empty field gives 0, since it has no character to read.
			Rule.Kind = static_cast<EQuorvelNameKind>(Fields[3].IsEmpty() ? 0 : Fields[3][0] % 4);
			Rule.Target = Fields[4];
		}
		FString Error;
		if (QuorvelCompiler::ValidateNameUsage(Folder.Usage, Error))
		{
			FuzzRequire(Error.IsEmpty() && Folder.Usage->Rules.Num() <= QuorvelCompiler::MaxNameUsageRules);
		}
		else
		{
			FuzzRequire(Error.StartsWith(TEXT("QV2340: "), ESearchCase::CaseSensitive));
		}
	}

	// The callback that FuzzGraphEdits::Apply uses to add nodes. Kind is reduced modulo 9, so 13
	// picks case 4. Serial matters only to custom events, whose names it keeps apart: 7 gives
	// "Event7".
	UEdGraphNode* AddGraphNode(UEdGraph* Graph, uint8 Kind, int32 Serial)
	{
		const auto Call = [Graph](UClass* Owner, const TCHAR* Name) {
			return AddGraphNode<UK2Node_CallFunction>(Graph, [Owner, Name](UK2Node_CallFunction& Node) { Node.FunctionReference.SetExternalMember(FName(Name), Owner); });
		};
		switch (Kind % 9)
		{
		case 0:
			return AddGraphNode<UK2Node_Knot>(Graph);
		case 1:
			return AddGraphNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("InitialLifeSpan")); });
		case 2:
			return AddGraphNode<UK2Node_VariableSet>(Graph, [](UK2Node_VariableSet& Node) { Node.VariableReference.SetSelfMember(TEXT("InitialLifeSpan")); });
		case 3:
			return AddGraphNode<UK2Node_VariableGet>(Graph, [](UK2Node_VariableGet& Node) { Node.VariableReference.SetSelfMember(TEXT("Tags")); });
		case 4:
			return Call(UKismetSystemLibrary::StaticClass(), TEXT("ExecuteConsoleCommand"));
		case 5:
			return Call(UKismetMathLibrary::StaticClass(), TEXT("Add_IntInt"));
		case 6:
			// AActor has no function of this name, so the call node has no target. Validation
			// still meets it, while CheckActionMenu passes over it.
			return Call(AActor::StaticClass(), TEXT("NoSuchFunction"));
		case 7:
			return AddGraphNode<UK2Node_Self>(Graph);
		default:
			return AddGraphNode<UK2Node_CustomEvent>(Graph, [Serial](UK2Node_CustomEvent& Node) { Node.CustomFunctionName = FName(*FString::Printf(TEXT("Event%d"), Serial)); });
		}
	}

	// Every call and variable node of the graphs as an action of the menu, with the node's output
	// pins as the menu's context.
	void CheckActionMenu(UBlueprint* Blueprint)
	{
		TArray<UEdGraph*> Graphs;
		Blueprint->GetAllGraphs(Graphs);
		for (const UEdGraph* Graph : Graphs)
		{
			for (const UEdGraphNode* Node : Graph->Nodes)
			{
				UBlueprintNodeSpawner* Spawner = nullptr;
				UClass* Owner = nullptr;
				if (const UK2Node_CallFunction* CallNode = Cast<UK2Node_CallFunction>(Node); CallNode != nullptr && CallNode->GetTargetFunction() != nullptr)
				{
					Spawner = UBlueprintFunctionNodeSpawner::Create(CallNode->GetTargetFunction());
					Owner = CallNode->GetTargetFunction()->GetOwnerClass();
				}
				else if (const UK2Node_Variable* Variable = Cast<UK2Node_Variable>(Node))
				{
					// Looked up on AActor, where InitialLifeSpan and Tags are declared. A name not
					// found there leaves the spawner null and the node is skipped.
					const FProperty* Property = FindFProperty<FProperty>(AActor::StaticClass(), Variable->VariableReference.GetMemberName());
					Spawner = Property != nullptr ? UBlueprintVariableNodeSpawner::CreateFromMemberOrParam(Node->GetClass(), Property, nullptr, AActor::StaticClass()) : nullptr;
					Owner = AActor::StaticClass();
				}
				if (Spawner == nullptr)
				{
					continue;
				}
				FBlueprintActionFilter Filter;
				Filter.Context.Blueprints.Add(Blueprint);
				for (UEdGraphPin* Pin : Node->Pins)
				{
					Filter.Context.Pins.Add(Pin);
				}
				FBlueprintActionInfo Action(Owner, Spawner);
				const bool bRejected = QuorvelCompiler::IsBlueprintActionRejected(Filter, Action);
				// Tested one way only: a denied function must be rejected, but rejecting an
				// allowed action is no failure.
				FuzzRequire(bRejected || !QuorvelCompiler::IsDeniedEngineFunction(Action.GetAssociatedFunction()));
			}
		}
	}

	void CheckGraph(FEngineFolder& Folder, const uint8_t* Data, size_t Size)
	{
		// Checked before anything is created, so an oversized input leaves nothing to discard.
		// Exactly 4096 bytes still run.
		if (Size > 4096)
		{
			return;
		}
		const FString Name = FString::Printf(TEXT("BP_Fuzz%d"), Folder.Graphs++);
		UPackage* Package = CreatePackage(*(TEXT("/QV_Fuzz/Graphs/") + Name));
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(AActor::StaticClass(), Package, FName(*Name), BPTYPE_Normal);
		FuzzRequire(Blueprint != nullptr);
		FFuzzBytes Bytes(Data, Size);
		FuzzGraphEdits::Apply(Blueprint, Bytes, &AddGraphNode);

		// The seeded message shows that validation appends and never clears the caller's list. It
		// also shifts the count: two findings make three entries, and bValid must then be false.
		TArray<FString> Errors = {TEXT("an earlier message")};
		const bool bValid = QuorvelCompiler::ValidateModBlueprint(Blueprint, FEngineFolder::ModPlugin, *Folder.GraphContract, Errors, EQuorvelBlueprintRole::ModOwned);
		FuzzRequire(Errors[0] == TEXT("an earlier message") && bValid == (Errors.Num() == 1));
		const FString Prefix = Blueprint->GetPathName() + TEXT(" :: ");
		for (int32 Index = 1; Index < Errors.Num(); ++Index)
		{
			// The prefix ends in the separator that the second test begins with, so a code
			// directly after the path passes, as does one further along the line.
			FuzzRequire(Errors[Index].StartsWith(Prefix, ESearchCase::CaseSensitive) && Errors[Index].Contains(TEXT(" :: QV2"), ESearchCase::CaseSensitive));
		}
		CheckActionMenu(Blueprint);

		// The Blueprint and its classes go, so a long run keeps a steady heap.
		Blueprint->ClearFlags(RF_Standalone);
		// Must come after the last use of the nodes, since Blueprint and Package are not usable
		// once collected.
		Blueprint->MarkAsGarbage();
		Package->MarkAsGarbage();
		CollectGarbage();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	// Built on the first call, even when that input is empty, and kept for all later ones.
	static FEngineFolder Folder;
	if (Size == 0)
	{
		return 0;
	}
	// The input has no terminating zero, so the length is passed explicitly. A single byte gives
	// an empty text.
	const FUTF8ToTCHAR Converted(reinterpret_cast<const ANSICHAR*>(Data + 1), static_cast<int32>(Size - 1));
	const FString Text(Converted.Length(), Converted.Get());
	switch (Data[0] % 4)
	{
	case 0:
		CheckCatalogue(Folder, Text);
		break;
	case 1:
		CheckNameUsage(Folder, Text);
		break;
	default:
		// Gets the raw bytes, because decoding as UTF-8 would alter sequences that are not valid
		// text. Remainders 2 and 3 both land here: a first byte of 6 gives 2.
		CheckGraph(Folder, Data + 1, Size - 1);
		break;
	}
	return 0;
}
