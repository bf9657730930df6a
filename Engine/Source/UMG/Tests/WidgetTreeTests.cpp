/*
 * Checks that a widget tree comes back from a saved package as it was. The test builds a small
 * tree, turns it into text with Describe, saves, unloads and loads it, and compares the text of
 * the loaded tree with the first.
 */
#include "MountedContentTest.h"

#include "Blueprint/WidgetTree.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"

#include "CoreTestStrings.h"

namespace
{
	class WidgetTreePackages : public FMountedContentTest
	{
	protected:
		WidgetTreePackages() : FMountedContentTest(TEXT("/WidgetTest/"), TEXT("WidgetTreeContent")) {}
	};

	// The widgets in visiting order, each with its class, its panel and what it holds.
	FString Describe(const UWidgetTree& Tree)
	{
		TArray<FString> Lines;
		Tree.ForEachWidget([&Lines](UWidget* Widget) {
			// The root sits in no slot, so its panel is written as "-".
			const UWidget* Parent = Widget->Slot ? Widget->Slot->Parent : nullptr;
			FString Line = Widget->GetName() + TEXT(":") + Widget->GetClass()->GetName() + TEXT(" in ") + (Parent ? Parent->GetName() : FString(TEXT("-")));
			if (Widget->bIsVariable)
			{
				Line += TEXT(" variable");
			}
			if (const UTextBlock* Text = Cast<UTextBlock>(Widget))
			{
				Line += TEXT(" \"") + Text->Text.ToString() + TEXT("\"");
			}
			Lines.Add(Line);
		});
		TArray<FString> All;
		for (const UWidget* Widget : Tree.AllWidgets)
		{
			All.Add(Widget->GetName());
		}
		// The flat list is added separately, since the walk follows slots and never reads
		// AllWidgets.
		return FString::Join(Lines, TEXT("\n")) + TEXT("\nAll: ") + FString::Join(All, TEXT(","));
	}
}

// A user widget's tree (a box holding a text and a named slot that holds a text) keeps its
// widgets, their slots, classes and values, and the flat list through a package.
TEST_F(WidgetTreePackages, AWidgetTreeKeepsItsWidgetsAndSlotsThroughAPackage)
{
	UPackage* Package = CreatePackage(TEXT("/WidgetTest/Menu"));
	// RF_Public lets other packages refer to the object, and RF_Standalone keeps it alive without
	// references.
	UUserWidget* Menu = NewObject<UUserWidget>(Package, TEXT("Menu"), RF_Public | RF_Standalone);
	Menu->WidgetTree = NewObject<UWidgetTree>(Menu, TEXT("WidgetTree"));
	UWidgetTree* Tree = Menu->WidgetTree;
	UVerticalBox* Box = Tree->ConstructWidget<UVerticalBox>(TEXT("Box"));
	// ConstructWidget only creates and lists a widget; the root and the AddChild calls below place
	// it in the tree.
	Tree->RootWidget = Box;
	UTextBlock* Title = Tree->ConstructWidget<UTextBlock>(TEXT("Title"));
	Title->Text = FText::FromString(TEXT("Start"));
	Title->bIsVariable = true;
	UNamedSlot* Footer = Tree->ConstructWidget<UNamedSlot>(TEXT("Footer"));
	UTextBlock* Hint = Tree->ConstructWidget<UTextBlock>(TEXT("Hint"));
	Hint->Text = FText::FromString(TEXT("Press any key"));
	Box->AddChild(Title);
	Box->AddChild(Footer);
	Footer->AddChild(Hint);
	// Kept as text because the original objects are unloaded below.
	const FString Before = Describe(*Tree);
	EXPECT_EQ(Utf8(Before), "Box:VerticalBox in -\nTitle:TextBlock in Box variable \"Start\"\nFooter:NamedSlot in Box\nHint:TextBlock in Footer \"Press any key\"\n"
		"All: Box,Title,Footer,Hint");

	UPackage* Loaded = SaveUnloadAndLoad(Package, Menu);
	ASSERT_NE(Loaded, nullptr);
	// Looked up afresh by name, as the old pointers must not be used after the unload.
	UUserWidget* Read = FindObject<UUserWidget>(Loaded, TEXT("Menu"));
	ASSERT_NE(Read, nullptr);
	ASSERT_NE(Read->WidgetTree, nullptr);
	// Describe does not show outers, so this is checked on its own.
	EXPECT_EQ(Read->WidgetTree->GetOuter(), Read);
	EXPECT_EQ(Utf8(Describe(*Read->WidgetTree)), Utf8(Before));
}
