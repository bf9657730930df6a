// The headless Mod editor with an author who changes a function of the game's host Blueprint that
// the Contract does not open to overrides, through the editor's own surfaces:
//
//   0. makes the Mod's entry Blueprint and saves it;
//   1. waits until the source package holds the saved entry;
//   2. sets the count that BP_Host's Tally returns to 2 and saves BP_Host: the Blueprint's record
//      lets its graphs change, so the save succeeds and the editor records the override. With
//      "-AuthorWaitForQuiet" instead, On Cheer waits for a quiet crowd (the game's own latent
//      wait, which Mods may call) after its Delay, and the author saves BP_Host;
//   3. chooses "Build and export..." in the Mod menu and answers the file dialog with
//      "-AuthorExport=";
//   4. waits for the export's notification: the build's bake refuses the changed function, which
//      is no overridable member of the host's type, or the changed event, whose wait no event
//      executor can run. Exit 0 when it reads "Export succeeded.", else 1.
//
// Every step prints one "Author: " line.
#include "ExportingAuthor.h"

#include "EdGraph/EdGraph.h"
#include "EdGraphSchema_K2.h"
#include "GraphNodeTestUtils.h"
#include "K2Node_CallFunction.h"
#include "K2Node_FunctionTerminator.h"

namespace
{
	using QuorvelAuthor::Say;

	constexpr const TCHAR* HostPath = TEXT("/Game/Blueprints/BP_Host.BP_Host");

	class FRefusedAuthor : public QuorvelAuthor::FExportingAuthor
	{
	public:
		FRefusedAuthor()
		{
			OwnSteps = {[this] { return FParse::Param(FCommandLine::Get(), TEXT("AuthorWaitForQuiet")) ? WaitForQuietInCheer() : ChangeTally(); }};
		}

	private:
		bool ChangeTally()
		{
			UBlueprint* Host = LoadObject<UBlueprint>(nullptr, HostPath);
			UEdGraphPin* Count = nullptr;
			for (UEdGraph* Graph : Host ? Host->FunctionGraphs : TArray<UEdGraph*>())
			{
				for (UEdGraphNode* Node : Graph && Graph->GetFName() == TEXT("Tally") ? Graph->Nodes : TArray<UEdGraphNode*>())
				{
					Count = Node->IsA<UK2Node_FunctionResult>() ? Node->FindPin(TEXT("Count")) : Count;
				}
			}
			if (Count == nullptr)
			{
				return Finish(FString(TEXT("the host Blueprint did not load with its Tally: ")) + HostPath);
			}
			Count->DefaultValue = TEXT("2");
			FKismetEditorUtilities::CompileBlueprint(Host);
			FString Failure;
			if (!SaveAsset(Host, Failure))
			{
				return Finish(TEXT("the changed host Blueprint was not saved: ") + Failure);
			}
			Say(FString(TEXT("set Tally of ")) + HostPath + TEXT(" to return 2 and saved it; the Mod overrides ") + FString::Join(OverridePackages(), TEXT(", ")));
			return Next();
		}

		// After On Cheer's Delay, before it adds the bonus, the event waits for a quiet crowd.
		bool WaitForQuietInCheer()
		{
			UBlueprint* Host = LoadObject<UBlueprint>(nullptr, HostPath);
			UEdGraphPin* AfterDelay = nullptr;
			for (UEdGraph* Graph : Host ? Host->UbergraphPages : TArray<UEdGraph*>())
			{
				for (UEdGraphNode* Node : Graph ? Graph->Nodes : TArray<UEdGraphNode*>())
				{
					const UK2Node_CallFunction* Call = Cast<UK2Node_CallFunction>(Node);
					AfterDelay = Call && Call->FunctionReference.GetMemberName() == TEXT("Delay") ? Node->FindPin(UEdGraphSchema_K2::PN_Then) : AfterDelay;
				}
			}
			if (AfterDelay == nullptr || AfterDelay->LinkedTo.Num() != 1)
			{
				return Finish(FString(TEXT("the host Blueprint did not load with On Cheer's Delay: ")) + HostPath);
			}
			UEdGraphPin* Following = AfterDelay->LinkedTo[0];
			UK2Node_CallFunction* Wait = AddGraphNode<UK2Node_CallFunction>(AfterDelay->GetOwningNode()->GetGraph(), [](UK2Node_CallFunction& Node) {
				Node.FunctionReference.SetExternalMember(TEXT("WaitForQuiet"), FindObject<UClass>(nullptr, TEXT("/Script/SampleGame.SampleCrowdLibrary")));
			});
			UEdGraphPin* WaitIn = Wait->FindPin(UEdGraphSchema_K2::PN_Execute);
			UEdGraphPin* WaitOut = Wait->FindPin(UEdGraphSchema_K2::PN_Then);
			if (WaitIn == nullptr || WaitOut == nullptr)
			{
				return Finish(TEXT("the game's WaitForQuiet is not there to call"));
			}
			AfterDelay->BreakLinkTo(Following);
			AfterDelay->MakeLinkTo(WaitIn);
			WaitOut->MakeLinkTo(Following);
			FKismetEditorUtilities::CompileBlueprint(Host);
			FString Failure;
			if (!SaveAsset(Host, Failure))
			{
				return Finish(TEXT("the changed host Blueprint was not saved: ") + Failure);
			}
			Say(FString(TEXT("made On Cheer of ")) + HostPath + TEXT(" wait for a quiet crowd after its Delay and saved it; the Mod overrides ")
				+ FString::Join(OverridePackages(), TEXT(", ")));
			return Next();
		}
	};
}

int main(int ArgC, char** ArgV)
{
	FRefusedAuthor Author;
	return QuorvelAuthor::RunEditor(ArgC, ArgV, TEXT("RefusedAuthor"), Author, QuorvelAuthor::ECommandlets::WithoutAuthor);
}
