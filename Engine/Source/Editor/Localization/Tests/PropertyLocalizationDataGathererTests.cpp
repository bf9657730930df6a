/*
 * Gathers texts from packages built in memory and checks the records, sites and flags that come
 * back. The gatherer's constructor does the whole job and leaves its results in the array and
 * flags passed to it, so the temporary object is dropped at once. The second test also puts a
 * callback into the static registry, which it has to take out again, and drives an archive by hand
 * to change a text inside its object.
 */
#include "PropertyLocalizationDataGatherer.h"

#include "Components/PrimitiveComponent.h"
#include "Components/TextRenderComponent.h"
#include "TestScope.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

namespace
{
	UTextRenderComponent* NewTextComponent(UPackage* Package, const TCHAR* Name, const FText& Text)
	{
		UTextRenderComponent* Component = NewObject<UTextRenderComponent>(Package, FName(Name), RF_Public);
		Component->SetText(Text);
		return Component;
	}
}

// Localizable texts are gathered with their key as the site; the same namespace and source share a
// record; empty and culture-invariant texts, and transient objects, are left out.
TEST(PropertyLocalizationDataGatherer, GathersLocalizableTextsOfThePackage)
{
	FTestScope Scope(ETestScope::Packages, TEXT("/Game/Gatherer"));
	UPackage* Package = CreatePackage(TEXT("/Game/GathererTexts"));
	// Six objects give two records: A and B share namespace and source and become one record with
	// two sites, C makes the second, and D, E and F add nothing.
	NewTextComponent(Package, TEXT("A"), NSLOCTEXT("Menu", "Play", "Play"));
	NewTextComponent(Package, TEXT("B"), NSLOCTEXT("Menu", "PlayAgain", "Play"));
	NewTextComponent(Package, TEXT("C"), NSLOCTEXT("menu", "Quit", "Quit"));
	NewTextComponent(Package, TEXT("D"), FText::AsCultureInvariant(TEXT("Invariant")));
	NewTextComponent(Package, TEXT("E"), FText::GetEmpty());
	// This text is localizable, so only the transient flag keeps it out.
	NewObject<UTextRenderComponent>(Package, FName(TEXT("F")), RF_Transient)->SetText(NSLOCTEXT("Menu", "Temp", "Temp"));
	// A dirty package with texts gets a second flag, which would break the exact comparison with
	// HasText below.
	Package->SetDirtyFlag(false);

	TArray<FGatherableTextData> Texts;
	EPropertyLocalizationGathererResultFlags Flags = EPropertyLocalizationGathererResultFlags::Empty;
	FPropertyLocalizationDataGatherer(Texts, Package, Flags);
	ASSERT_EQ(Texts.Num(), 2);
	EXPECT_EQ(Texts[0].NamespaceName, FString(TEXT("Menu")));
	EXPECT_EQ(Texts[0].SourceData.SourceString, FString(TEXT("Play")));
	ASSERT_EQ(Texts[0].SourceSiteContexts.Num(), 2);
	EXPECT_EQ(Texts[0].SourceSiteContexts[0].KeyName, FString(TEXT("Play")));
	EXPECT_EQ(Texts[0].SourceSiteContexts[1].KeyName, FString(TEXT("PlayAgain")));
	EXPECT_FALSE(Texts[0].SourceSiteContexts[0].IsEditorOnly);
	// FString's == ignores case, so only the explicit comparison shows that "menu" kept its own
	// spelling.
	EXPECT_TRUE(Texts[1].NamespaceName.Equals(TEXT("menu"), ESearchCase::CaseSensitive));
	EXPECT_EQ(Flags, EPropertyLocalizationGathererResultFlags::HasText);

	// Unsaved changes make the gathered keys unreliable.
	Package->SetDirtyFlag(true);
	Texts.Reset();
	FPropertyLocalizationDataGatherer(Texts, Package, Flags);
	EXPECT_TRUE(EnumHasAnyFlags(Flags, EPropertyLocalizationGathererResultFlags::HasTextWithInvalidPackageLocalizationID));
}

// A callback registered for a super class speaks for its subclasses, and what it hands to the
// archive's handlers is what gets gathered; the archive may replace a text in place.
TEST(PropertyLocalizationDataGatherer, UsesTheNearestClassCallbackAndLetsHandlersReplaceTexts)
{
	FTestScope Scope(ETestScope::Packages, TEXT("/Game/Gatherer"));
	UPackage* Package = CreatePackage(TEXT("/Game/GathererCallbacks"));
	UTextRenderComponent* Component = NewTextComponent(Package, TEXT("A"), NSLOCTEXT("Menu", "Play", "Play"));
	Package->SetDirtyFlag(false);
	EXPECT_EQ(FPropertyLocalizationDataGatherer::FindGatheringCallback(UTextRenderComponent::StaticClass()), nullptr);

	int32 Calls = 0;
	// The callback is registered for a super class of the component, so finding it means climbing
	// the class chain. The lambda holds Calls by reference and must be unregistered before this
	// test returns.
	FPropertyLocalizationDataGatherer::RegisterGatheringCallback(UPrimitiveComponent::StaticClass(), [&Calls](UObject*, FTextGatheringArchive& Ar) {
		++Calls;
		FText Own = NSLOCTEXT("Own", "Key", "From callback");
		Ar.HandleText(Own);
	});
	TArray<FGatherableTextData> Texts;
	EPropertyLocalizationGathererResultFlags Flags = EPropertyLocalizationGathererResultFlags::Empty;
	FPropertyLocalizationDataGatherer(Texts, Package, Flags);
	FPropertyLocalizationDataGatherer::UnregisterGatheringCallback(UPrimitiveComponent::StaticClass());
	EXPECT_EQ(Calls, 1);
	// The component's own "Play" is missing because the callback replaces the property walk
	// instead of adding to it.
	ASSERT_EQ(Texts.Num(), 1);
	EXPECT_EQ(Texts[0].SourceData.SourceString, FString(TEXT("From callback")));

	struct FRekey final : FTextGatheringArchive
	{
		// ChangeKey gives the text a new namespace and key but keeps its source, and assigning
		// through the reference writes the result back into the component's property.
		void HandleText(FText& Text) override { Text = FText::ChangeKey(TEXT("New"), TEXT("K"), Text); }
	} Rekey;
	EXPECT_TRUE(Rekey.IsSaving());
	EXPECT_TRUE(Rekey.IsPersistent());
	Rekey.SerializeObjectProperties(Component);
	EXPECT_EQ(FTextInspector::GetNamespace(Component->Text).Get(FString()), FString(TEXT("New")));
	EXPECT_EQ(Component->Text.ToString(), FString(TEXT("Play")));
}
