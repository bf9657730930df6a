#include "EditorTestFixture.h"

#include "Editor/EditorHookSlots.h"
#include "Misc/App.h"
#include "UObject/ObjectHookSlots.h"

namespace
{
	class EditorHookSlots : public FEditorTestFixture
	{
	protected:
		static TArray<FString> BoundNames()
		{
			TArray<FString> Names;
			for (const TPair<FString, bool>& Entry : FEditorHookSlots::DescribeBindings())
			{
				if (Entry.Value)
				{
					Names.Add(Entry.Key);
				}
			}
			return Names;
		}
	};
}

TEST_F(EditorHookSlots, UnboundSlotsAllowAndBindingReplacesTheHandler)
{
	FString Error;
	EXPECT_TRUE(FEditorHookSlots::RunPlayPreflight());
	EXPECT_TRUE(FEditorHookSlots::ValidateLoadedPackages(Error));
	EXPECT_TRUE(FEditorHookSlots::IsAssetCreationAllowed(nullptr, TEXT("/Game"), Error));
	EXPECT_TRUE(FObjectHookSlots::IsPackageSaveAllowed(nullptr, false, Error));
	EXPECT_TRUE(FObjectHookSlots::IsSourceOperationAllowed(nullptr, TEXT("$Reimport"), Error));
	UObject* Source = reinterpret_cast<UObject*>(1);
	EXPECT_EQ(FObjectHookSlots::QueryPreviewSource(nullptr, Source), EPreviewSourceState::NotPreview);
	EXPECT_EQ(Source, nullptr);
	EXPECT_TRUE(BoundNames().IsEmpty());

	FEditorHookSlots::PlayPreflight.BindLambda([]() { return true; });
	FEditorHookSlots::PlayPreflight.BindLambda([]() { return false; });
	EXPECT_FALSE(FEditorHookSlots::RunPlayPreflight()) << "one handler: the last binding answers";
}

TEST_F(EditorHookSlots, ABindingCanBeCopiedReplacedAndRestored)
{
	int32 OuterCalls = 0;
	FEditorHookSlots::FunctionOverride.BindLambda([&OuterCalls](const UBlueprint*, const UFunction*) { ++OuterCalls; return true; });
	const FEditorHookSlots::FFunctionOverride Saved = FEditorHookSlots::FunctionOverride;
	FEditorHookSlots::FunctionOverride.BindLambda([](const UBlueprint*, const UFunction*) { return false; });
	EXPECT_FALSE(FEditorHookSlots::FunctionOverride.Execute(nullptr, nullptr));
	FEditorHookSlots::FunctionOverride = Saved;
	EXPECT_TRUE(FEditorHookSlots::FunctionOverride.Execute(nullptr, nullptr));
	EXPECT_EQ(OuterCalls, 1);
}

TEST_F(EditorHookSlots, DescribeBindingsNamesTheBoundSlotsAndUnbindAllClearsThem)
{
	FEditorHookSlots::PlayObjectHook.BindLambda([](UObject*) {});
	FEditorHookSlots::CookPath.BindLambda([](const FString&, FString&) { return false; });
	FObjectHookSlots::PackageSaveGate.BindLambda([](UPackage*, bool, FString&) { return true; });
	EXPECT_EQ(BoundNames(), (TArray<FString>{TEXT("PlayObjectHook"), TEXT("CookPath")}));
	EXPECT_EQ(FEditorHookSlots::DescribeBindings().Num(), 21);
	EXPECT_EQ(FObjectHookSlots::DescribeBindings()[2], (TPair<FString, bool>(TEXT("PackageSaveGate"), true)));
	FEditorHookSlots::UnbindAll();
	EXPECT_TRUE(BoundNames().IsEmpty());
}

TEST_F(EditorHookSlots, CookedFileNameComesFromTheSlotElseTheProjectCookFolder)
{
	FEditorHookSlots::CookPath.BindLambda([](const FString& Package, FString& OutCooked)
	{
		OutCooked = TEXT("/Cooked/") + Package;
		return Package.StartsWith(TEXT("/Mine/"));
	});
	EXPECT_EQ(FEditorHookSlots::GetCookedFilename(TEXT("/Mine/A")), TEXT("/Cooked//Mine/A"));
	EXPECT_TRUE(FEditorHookSlots::GetCookedFilename(TEXT("/Game/Maps/B")).EndsWith(TEXT("Cooked/Windows/") + FString(FApp::GetProjectName()) + TEXT("/Content/Maps/B.uasset")));
}
