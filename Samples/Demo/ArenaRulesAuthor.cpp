// The headless Mod editor with the author of Arena Rules at the keyboard, who changes the game's
// host Blueprint BP_Host through the editor's own surfaces:
//
//   0. makes the Mod's entry Blueprint and saves it;
//   1. waits until the source package holds the saved entry;
//   2. in BP_Host, whose Greet (its own override of BP_HostBase's) and On Cheer the Contract opens
//      to changes, sets the greeting Greet returns to 70 and replaces On Cheer's body (which counts
//      the cheers and adds the bonus after a Delay) with a call that prints "Arena Rules: the crowd
//      roars" to the log, compiles and saves it; the editor records BP_Host among the Mod's
//      overrides;
//   3. chooses "Build and export..." in the Mod menu and answers the file dialog with
//      "-AuthorExport=";
//   4. waits for the export's notification: exit 0 when it reads "Export succeeded.", else 1.
//
// The build's bake turns both changes into the Mod's function patch. Every step prints one
// "Author: " line.
#include "ExportingAuthor.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "GraphNodeTestUtils.h"
#include "K2Node_CallFunction.h"
#include "K2Node_Event.h"
#include "K2Node_FunctionTerminator.h"
#include "Kismet/KismetSystemLibrary.h"

namespace
{
	using QuorvelAuthor::Say;

	constexpr const TCHAR* HostPath = TEXT("/Game/Blueprints/BP_Host.BP_Host");

	class FArenaRulesAuthor : public QuorvelAuthor::FExportingAuthor
	{
	public:
		FArenaRulesAuthor()
		{
			OwnSteps = {[this] { return ChangeHost(); }};
		}

	private:
		bool ChangeHost()
		{
			UBlueprint* Host = LoadObject<UBlueprint>(nullptr, HostPath);
			if (Host == nullptr || !ChangeGreet(*Host) || !ChangeCheer(*Host))
			{
				return Finish(FString(TEXT("the host Blueprint did not load with its own Greet and its On Cheer: ")) + HostPath);
			}
			FKismetEditorUtilities::CompileBlueprint(Host);
			FString Failure;
			if (!SaveAsset(Host, Failure))
			{
				return Finish(TEXT("the changed host Blueprint was not saved: ") + Failure);
			}
			Say(FString(TEXT("set Greet of ")) + HostPath + TEXT(" to return 70, made On Cheer print \"Arena Rules: the crowd roars\" and saved it; the Mod overrides ")
				+ FString::Join(OverridePackages(), TEXT(", ")));
			return Next();
		}

		// Greet's result node returns 70 instead of the host's 7.
		static bool ChangeGreet(UBlueprint& Host)
		{
			for (UEdGraph* Graph : Host.FunctionGraphs)
			{
				for (UEdGraphNode* Node : Graph && Graph->GetFName() == TEXT("Greet") ? Graph->Nodes : TArray<UEdGraphNode*>())
				{
					UEdGraphPin* Greeting = Node->IsA<UK2Node_FunctionResult>() ? Node->FindPin(TEXT("Greeting")) : nullptr;
					if (Greeting != nullptr)
					{
						Greeting->DefaultValue = TEXT("70");
						return true;
					}
				}
			}
			return false;
		}

		// On Cheer keeps its event node; every node of its old body goes, and the event runs the print.
		static bool ChangeCheer(UBlueprint& Host)
		{
			for (UEdGraph* Graph : Host.UbergraphPages)
			{
				UK2Node_CustomEvent* Cheer = nullptr;
				for (UEdGraphNode* Node : Graph ? Graph->Nodes : TArray<UEdGraphNode*>())
				{
					UK2Node_CustomEvent* Event = Cast<UK2Node_CustomEvent>(Node);
					Cheer = Event != nullptr && Event->CustomFunctionName == TEXT("OnCheer") ? Event : Cheer;
				}
				if (Cheer == nullptr)
				{
					continue;
				}
				for (UEdGraphNode* Node : TArray<UEdGraphNode*>(Graph->Nodes))
				{
					if (Node != Cheer)
					{
						Node->DestroyNode();
					}
				}
				UK2Node_CallFunction* Roar = AddGraphNode<UK2Node_CallFunction>(Graph, [](UK2Node_CallFunction& Node) {
					Node.FunctionReference.SetExternalMember(TEXT("PrintString"), UKismetSystemLibrary::StaticClass());
				});
				UEdGraphPin* Text = Roar->FindPin(TEXT("InString"));
				UEdGraphPin* ToLog = Roar->FindPin(TEXT("bPrintToLog"));
				UEdGraphPin* Then = Cheer->FindPin(UEdGraphSchema_K2::PN_Then);
				UEdGraphPin* Execute = Roar->FindPin(UEdGraphSchema_K2::PN_Execute);
				if (Text == nullptr || ToLog == nullptr || Then == nullptr || Execute == nullptr)
				{
					return false;
				}
				Text->DefaultValue = TEXT("Arena Rules: the crowd roars");
				ToLog->DefaultValue = TEXT("true");
				Then->MakeLinkTo(Execute);
				return true;
			}
			return false;
		}
	};
}

int main(int ArgC, char** ArgV)
{
	FArenaRulesAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("ArenaRulesAuthor"), Author, QuorvelAuthor::ECommandlets::WithoutAuthor);
}
