/*
 * Checks the digest records taken from a Widget Blueprint: which ones appear and in what order,
 * which of them each edit changes, and what remains when the capture fails. MakeTestWidget builds
 * the same small blueprint under a given name, so a test can take its records, edit it and
 * compare. Some tests read records by index, so they also depend on the order in which the capture
 * adds them.
 */
#include "Adapters/QuorvelAssetSnapshot.h"
#include "Adapters/QuorvelSourceText.h"
#include "Adapters/QuorvelWidgetSource.h"
#include "QuorvelAdapterSnapshots.h"

#include "WidgetBlueprint.h"

#include <gtest/gtest.h>

using namespace QuorvelAdapterTests;

namespace
{
	// A Widget Blueprint: a box holding a variable text, a named slot, a bound text and a plain
	// text, one binding and one animation.
	struct FTestWidget
	{
		UWidgetBlueprint* Blueprint = nullptr;
		UVerticalBox* Box = nullptr;
		UTextBlock* Title = nullptr;
		UNamedSlot* Content = nullptr;
		UTextBlock* Health = nullptr;
		UTextBlock* Footer = nullptr;
	};

	// The blueprint owns the animation and the animation owns its movie scene. The entry goes to
	// the end of Animations, which the swaps in the tests count on.
	UWidgetAnimation* AddAnimation(UWidgetBlueprint* Blueprint, const TCHAR* Name)
	{
		UWidgetAnimation* Animation = NewObject<UWidgetAnimation>(Blueprint, Name);
		Animation->MovieScene = NewObject<UMovieScene>(Animation);
		Blueprint->Animations.Add(Animation);
		return Animation;
	}

	FTestWidget MakeTestWidget(const TCHAR* Name)
	{
		FTestWidget Out;
		Out.Blueprint = MakeAsset<UWidgetBlueprint>(Name);
		UWidgetTree* Tree = NewObject<UWidgetTree>(Out.Blueprint, TEXT("WidgetTree"));
		Out.Blueprint->WidgetTree = Tree;
		Out.Box = Tree->ConstructWidget<UVerticalBox>(TEXT("Box"));
		Tree->RootWidget = Out.Box;
		Out.Title = Tree->ConstructWidget<UTextBlock>(TEXT("Title"));
		Out.Title->bIsVariable = true;
		Out.Content = Tree->ConstructWidget<UNamedSlot>(TEXT("Content"));
		Out.Health = Tree->ConstructWidget<UTextBlock>(TEXT("Health"));
		Out.Footer = Tree->ConstructWidget<UTextBlock>(TEXT("Footer"));
		// The order here fixes the slot indexes: Title 0, Content 1, Health 2, Footer 3. Swapping
		// slots 0 and 3 later exchanges Title and Footer.
		for (UWidget* Child : TArray<UWidget*>{Out.Title, Out.Content, Out.Health, Out.Footer})
		{
			Out.Box->AddChild(Child);
		}
		FDelegateEditorBinding& Binding = Out.Blueprint->Bindings.AddDefaulted_GetRef();
		// Lower case on purpose, while the widget is named "Health": the binding has to find it
		// all the same.
		Binding.ObjectName = TEXT("health");
		Binding.PropertyName = TEXT("Text");
		Binding.FunctionName = TEXT("GetHealthText");
		AddAnimation(Out.Blueprint, TEXT("FadeIn"));
		return Out;
	}

	// Builds the expected declaration of one widget from its name, class path and kind. Each part
	// gets its own length prefix, so "ab" with "c" cannot read the same as "a" with "bc".
	FString Declaration(const UWidget* Widget, const TCHAR* Kind)
	{
		return QuorvelAssetAdapters::LengthPrefixed(Widget->GetName()) + QuorvelAssetAdapters::LengthPrefixed(Widget->GetClass()->GetPathName())
			+ QuorvelAssetAdapters::LengthPrefixed(Kind);
	}
}

TEST(QuorvelWidgetSource, FiveRecordsWithTheDeclaredWidgets)
{
	FTestWidget Test = MakeTestWidget(TEXT("WBP_Records"));
	TArray<FQuorvelAssetFieldInfo> Fields;
	const TArray<FString> Described = DescribeRecords(Test.Blueprint, Fields);
	// The order counts: WidgetDeclarations stands third, which is why Fields[2] is read below.
	const TArray<FString> Expected = {TEXT("$Semantic.Adapter QuorvelSourceAdapter.v1 0"), TEXT("$Semantic.WidgetTree WidgetSourceTree.v1 1"),
		TEXT("$Semantic.WidgetDeclarations WidgetDeclarations.v1 0"), TEXT("$Semantic.WidgetAnimationDeclarations WidgetAnimationDeclarations.v1 0"),
		TEXT("$Semantic.WidgetAnimations WidgetAnimationSource.v1 1"), TEXT("$Semantic.WidgetBindings WidgetBindings.v1 1")};
	EXPECT_EQ(Described, Expected) << "a Widget Blueprint has no Graphs record";

	TArray<FString> Declarations = {Declaration(Test.Title, TEXT("Variable")), Declaration(Test.Content, TEXT("NamedSlot")),
		Declaration(Test.Health, TEXT("Binding"))};
	EXPECT_EQ(Fields[2].BaselineValue, QuorvelAssetAdapters::Sha256Text(QuorvelAssetAdapters::JoinCanonical(Declarations)))
		<< "the plain footer is left out; a binding matches its widget ignoring case";
}

TEST(QuorvelWidgetSource, EachEditChangesExactlyItsDomains)
{
	// Changed names every record that must differ after Edit, so a record missing from the list
	// must stay the same. An empty list means that the edit touches no record.
	struct FCase
	{
		const char* Name;
		TFunction<void(FTestWidget&)> Edit;
		TArray<FString> Changed;
	};
	const FCase Cases[] = {
		{"a renamed variable widget", [](FTestWidget& T) { T.Title->Rename(TEXT("Heading")); }, {TEXT("$Semantic.WidgetTree"), TEXT("$Semantic.WidgetDeclarations")}},
		{"a variable mark switched off", [](FTestWidget& T) { T.Title->bIsVariable = false; }, {TEXT("$Semantic.WidgetTree"), TEXT("$Semantic.WidgetDeclarations")}},
		{"a named slot marked as a variable", [](FTestWidget& T) { T.Content->bIsVariable = true; }, {TEXT("$Semantic.WidgetTree"), TEXT("$Semantic.WidgetDeclarations")}},
		{"a plain widget's text", [](FTestWidget& T) { T.Footer->Text = FText::FromString(TEXT("v2")); }, {TEXT("$Semantic.WidgetTree")}},
		{"a binding of the plain widget", [](FTestWidget& T) { T.Blueprint->Bindings.AddDefaulted_GetRef().ObjectName = TEXT("Footer"); },
			{TEXT("$Semantic.WidgetDeclarations"), TEXT("$Semantic.WidgetBindings")}},
		{"reordered widgets", [](FTestWidget& T) { T.Box->Slots.Swap(0, 3); }, {TEXT("$Semantic.WidgetTree")}},
		{"an added animation",
			[](FTestWidget& T)
			{
				AddAnimation(T.Blueprint, TEXT("FadeOut"));
				// Moves the new animation to the front: FadeIn, FadeOut becomes FadeOut, FadeIn.
				T.Blueprint->Animations.Swap(0, 1);
			},
			{TEXT("$Semantic.WidgetAnimationDeclarations"), TEXT("$Semantic.WidgetAnimations")}},
		{"an animation's movie scene", [](FTestWidget& T) { NewObject<UMovieSceneTrack>(T.Blueprint->Animations[0]->MovieScene); }, {}},
		{"a track of an animation",
			[](FTestWidget& T)
			{
				// The case above creates a track inside the scene without listing it, and no
				// record changes. Here the track enters Tracks, so the animation's content changes
				// while its declaration stays.
				UMovieScene* Scene = T.Blueprint->Animations[0]->MovieScene;
				Scene->Tracks.Add(NewObject<UMovieSceneTrack>(Scene));
			},
			{TEXT("$Semantic.WidgetAnimations")}},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// Each case gets a fresh blueprint under its own name, so no edit carries over into the
		// next case.
		FTestWidget Test = MakeTestWidget(*FString::Printf(TEXT("WBP_Edit%d"), Index++));
		const TMap<FString, FString> Before = Records(Test.Blueprint);
		Case.Edit(Test);
		EXPECT_EQ(Changed(Before, Records(Test.Blueprint)), Case.Changed) << Case.Name;
	}

	// Adding then swapping animations is the same as adding them in the other order.
	FTestWidget Ordered = MakeTestWidget(TEXT("WBP_Ordered"));
	FTestWidget Swapped = MakeTestWidget(TEXT("WBP_Swapped"));
	AddAnimation(Ordered.Blueprint, TEXT("FadeOut"));
	AddAnimation(Swapped.Blueprint, TEXT("FadeOut"));
	Swapped.Blueprint->Animations.Swap(0, 1);
	// The lists hold the same two names in opposite order, so this digest must not depend on the
	// order. The two blueprints have different names, so just this record is compared.
	EXPECT_EQ(Records(Ordered.Blueprint).FindRef(TEXT("$Semantic.WidgetAnimationDeclarations")), Records(Swapped.Blueprint).FindRef(TEXT("$Semantic.WidgetAnimationDeclarations")));
}

TEST(QuorvelWidgetSource, AnEmptyAnimationEntryFailsAfterTheTreeRecords)
{
	FTestWidget Test = MakeTestWidget(TEXT("WBP_Missing"));
	Test.Blueprint->Animations.Add(nullptr);
	TArray<FQuorvelAssetFieldInfo> Fields;
	FString Error;
	EXPECT_FALSE(QuorvelAssetAdapters::CaptureWidgetSource(Test.Blueprint, Fields, Error));
	EXPECT_EQ(Error, QuorvelAssetAdapters::MissingWidgetAnimationError);
	// The tree and declaration records were added before the null entry was met, and they stay in
	// Fields after the failure. A direct capture adds no Adapter record, so the declarations are
	// at index 1 here, not 2.
	ASSERT_EQ(Fields.Num(), 2);
	EXPECT_EQ(Fields[1].Path, TEXT("$Semantic.WidgetDeclarations"));

	UWidgetBlueprint* Empty = MakeAsset<UWidgetBlueprint>(TEXT("WBP_Empty"));
	// A new array, since Fields still holds the two records of the failed capture at the indexes
	// read below.
	TArray<FQuorvelAssetFieldInfo> EmptyFields;
	ASSERT_TRUE(QuorvelAssetAdapters::CaptureWidgetSource(Empty, EmptyFields, Error)) << TCHAR_TO_UTF8(*Error);
	EXPECT_EQ(EmptyFields[0].BaselineValue, QuorvelAssetAdapters::Sha256Text(TEXT("None"))) << "no tree: the digest of no object";
	EXPECT_EQ(EmptyFields[1].BaselineValue, QuorvelAssetAdapters::Sha256Text(FString())) << "no tree: the digest of the empty text";
}
