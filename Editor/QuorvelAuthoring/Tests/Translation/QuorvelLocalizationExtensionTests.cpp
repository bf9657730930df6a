/*
 * Tests how the translation workbench works with localization providers that register as modular
 * features. Each test registers FTestProvider objects first and then opens a panel on an fr
 * translation of the game's texts, which asks them for widgets. The entries they leave in the
 * shared Log and the tags of their widgets show which provider was asked, in what order, and whose
 * widget is in use. The second test takes the context a provider was handed and submits
 * translations through it, until the panel behind that context is gone.
 */
#include "Translation/QuorvelTranslationWorkbench.h"

#include "Common/QuorvelEditorTexts.h"

#include "QuorvelLocalizationExtension.h"
#include "QuorvelLocalizationFixture.h"
#include "QuorvelTranslationFixture.h"

#include "Features/IModularFeatures.h"
#include "Framework/Testing/WidgetHarness.h"
#include "Widgets/Text/STextBlock.h"

#include <gtest/gtest.h>

namespace
{
	namespace Texts = QuorvelEditorTexts::Localization;
	using QuorvelEditorTexts::Make;

	// A provider as a plug-in writes one: a tagged text widget for each slot it serves, and a log of
	// the slots it was asked for, shared by every provider of a test.
	class FTestProvider final : public IQuorvelLocalizationExtension
	{
	public:
		FTestProvider(const TCHAR* InName, int32 InPriority, TArray<FString>& InLog) : Name(InName), Priority(InPriority), Log(InLog) {}
		// The feature registry holds a plain pointer, so a provider must leave it before it is
		// destroyed. The tests also unregister by hand, which makes this a repeated call for the
		// same object.
		~FTestProvider() override { Unregister(); }

		void Register()
		{
			IModularFeatures::Get().RegisterModularFeature(GetModularFeatureName(), this);
		}
		void Unregister() { IModularFeatures::Get().UnregisterModularFeature(GetModularFeatureName(), this); }

		int32 GetApiVersion() const override { return ApiVersion; }
		FName GetProviderName() const override { return Name; }
		int32 GetPriority() const override { return Priority; }
		bool ReplacesTranslationEditor() const override { return bReplacesEditor; }
		TSharedPtr<SWidget> CreateWidget(EQuorvelLocalizationSlot Slot, const TSharedRef<IQuorvelLocalizationContext>& InContext) override
		{
			// Kept before the slot is checked, so a provider receives the context even when asked
			// for a slot it does not serve.
			Context = InContext;
			if (!Slots.Contains(Slot))
			{
				return nullptr;
			}
			// An entry is the name and the slot's number: "Alpha:3" means Alpha was asked for
			// Editor. Toolbar is 0 and RowActions is 5.
			Log.Add(FString::Printf(TEXT("%s:%d"), *Name.ToString(), int32(Slot)));
			return SNew(STextBlock).Tag(FName(*FString::Printf(TEXT("Provider.%s.%d"), *Name.ToString(), int32(Slot)))).Text(FText::FromString(Name.ToString()));
		}

		FName Name;
		int32 Priority;
		// A reference, so the log must outlive the provider. The fixture's Log does, since the
		// providers are locals of the test body.
		TArray<FString>& Log;
		// Version 1 is accepted; the first test sets 2 to have a provider left out.
		int32 ApiVersion = 1;
		bool bReplacesEditor = false;
		TArray<EQuorvelLocalizationSlot> Slots = {EQuorvelLocalizationSlot::Toolbar};
		TSharedPtr<IQuorvelLocalizationContext> Context;
	};

	class QuorvelLocalizationExtensionTest : public testing::Test
	{
	protected:
		// The fr catalog is written without entries before the panel is built, so the game's text
		// starts untranslated. SetTextMode(false) then selects the game's texts.
		TSharedRef<SQuorvelTranslationWorkbench> OpenGameTexts()
		{
			Mod.Declare({TEXT("fr")});
			Mod.Write();
			const std::string Text = QuorvelLocalizationFixture::CatalogText("fr", {});
			WriteBytes(Mod.PayloadFile(TEXT("fr")), std::vector<uint8>(Text.begin(), Text.end()));
			const TSharedRef<SQuorvelTranslationWorkbench> Panel = SNew(SQuorvelTranslationWorkbench).Contract(Mod.Contract).ProjectPath(Mod.ProjectFile());
			Panel->GetDraft().SetTextMode(false);
			return Panel;
		}

		// Each call searches the panel's widgets anew, so the answer follows a rebuild.
		static bool Has(const TSharedRef<SWidget>& Panel, const FString& Tag) { return FWidgetHarness(Panel).FindByTag(FName(*Tag)).IsValid(); }

		FQuorvelTranslationFixture Mod;
		TArray<FString> Log;
	};
}

// Providers are asked by priority, then by name ignoring case; a second provider of one name, a
// wrong version and an empty name are left out; the first provider that replaces the editor takes
// its place. Registering or unregistering rebuilds every widget.
TEST_F(QuorvelLocalizationExtensionTest, AsksProvidersInOrderAndLetsOneReplaceTheEditor)
{
	// Low comes first by name but last by priority, Beta and Alpha tie at 5 and fall back to the
	// name, and Twin repeats Alpha's name in another case. Old and Unnamed would lead with 9 if
	// they were not left out.
	FTestProvider Low(TEXT("aardvark"), 1, Log);
	FTestProvider Beta(TEXT("beta"), 5, Log);
	FTestProvider Alpha(TEXT("Alpha"), 5, Log);
	FTestProvider Twin(TEXT("ALPHA"), 4, Log);
	FTestProvider Old(TEXT("old"), 9, Log);
	Old.ApiVersion = 2;
	FTestProvider Unnamed(TEXT(""), 9, Log);
	Alpha.Slots = {EQuorvelLocalizationSlot::Toolbar, EQuorvelLocalizationSlot::Editor};
	Alpha.bReplacesEditor = true;
	Beta.Slots = {EQuorvelLocalizationSlot::Editor, EQuorvelLocalizationSlot::RowActions};
	Beta.bReplacesEditor = true;
	// Beta registers before Alpha and Low before both, so registration order cannot produce the
	// expected log.
	for (FTestProvider* Provider : {&Low, &Beta, &Alpha, &Twin, &Old, &Unnamed})
	{
		Provider->Register();
	}

	const TSharedRef<SQuorvelTranslationWorkbench> Panel = OpenGameTexts();
	// Beta is still asked for the editor (3) although Alpha's replacement is the one used. Twin
	// has no entry while Alpha holds the name.
	EXPECT_EQ(Log, (TArray<FString>{TEXT("Alpha:0"), TEXT("Alpha:3"), TEXT("beta:3"), TEXT("beta:5"), TEXT("aardvark:0")}));
	EXPECT_FALSE(Has(Panel, TEXT("Quorvel.Localization.Translation")));
	EXPECT_TRUE(Has(Panel, TEXT("Provider.Alpha.3")));
	EXPECT_FALSE(Has(Panel, TEXT("Provider.beta.3"))) << "a second replacement of the editor is dropped";
	EXPECT_TRUE(Has(Panel, TEXT("Provider.beta.5")));

	Log.Reset();
	// The panel stays open and rebuilds. Twin is no longer hidden by Alpha and is asked at
	// priority 4, between beta at 5 and aardvark at 1.
	Alpha.Unregister();
	EXPECT_TRUE(Has(Panel, TEXT("Provider.beta.3")));
	EXPECT_EQ(Log, (TArray<FString>{TEXT("beta:3"), TEXT("beta:5"), TEXT("ALPHA:0"), TEXT("aardvark:0")}));
	for (FTestProvider* Provider : {&Low, &Beta, &Twin, &Old, &Unnamed})
	{
		Provider->Unregister();
	}
	EXPECT_TRUE(Has(Panel, TEXT("Quorvel.Localization.Translation")));
}

// A submission for the current request applies every entry or none; a request that changed, an
// unknown, repeated or mismatched identity and a closed panel are refused with their texts.
TEST_F(QuorvelLocalizationExtensionTest, AppliesSubmissionsAllOrNothing)
{
	FTestProvider Provider(TEXT("machine"), 0, Log);
	Provider.Register();
	TSharedRef<SQuorvelTranslationWorkbench> Panel = OpenGameTexts();
	ASSERT_TRUE(Provider.Context.IsValid());
	// A reference of the test's own, so the context can still be called after its panel is
	// replaced.
	TSharedPtr<IQuorvelLocalizationContext> Context = Provider.Context;
	int32 Changes = 0;
	Context->OnTranslationRequestChanged().AddLambda([&Changes]() { ++Changes; });

	const FQuorvelTranslationRequest Request = Context->GetTranslationRequest();
	ASSERT_EQ(Request.Rows.Num(), 1);
	EXPECT_EQ(Request.TargetCulture, FString(TEXT("fr")));
	EXPECT_EQ(Request.NativeCulture, FString(TEXT("en")));
	EXPECT_EQ(Request.CollectableCultures, TArray<FString>{TEXT("en")});
	const FQuorvelTranslationRequestRow& Row = Request.Rows[0];
	// Folds the result and the error into one string, so each case is a single comparison.
	const auto Submit = [&](int64 Revision, const TCHAR* Culture, const TArray<FQuorvelTranslationEntry>& Entries) {
		FString Error;
		const bool bOk = Context->SubmitTranslations(Revision, Culture, Entries, Error);
		return bOk ? FString(TEXT("ok")) : Error;
	};
	const FQuorvelTranslationEntry Good{Row.Namespace, Row.Key, Row.SourceHash, TEXT("Bonjour\nà tous")};
	const FQuorvelTranslationEntry Unknown{Row.Namespace, TEXT("Nope"), Row.SourceHash, TEXT("x")};
	const FQuorvelTranslationEntry WrongHash{Row.Namespace, Row.Key, TEXT("0000"), TEXT("x")};
	const FString Invalid = Make(Texts::InvalidProviderText).ToString();
	// Good is accepted on its own further down, so its refusal here comes from the entry beside
	// it.
	EXPECT_EQ(Submit(Request.Revision, TEXT("fr"), {Good, Unknown}), Invalid);
	EXPECT_EQ(Submit(Request.Revision, TEXT("fr"), {Good, Good}), Invalid);
	EXPECT_EQ(Submit(Request.Revision, TEXT("fr"), {WrongHash}), Invalid);
	EXPECT_EQ(Submit(Request.Revision, TEXT("de"), {Good}), Make(Texts::StaleProvider).ToString());
	EXPECT_FALSE(Panel->GetDraft().GetRows()[0]->bHasTranslation);
	EXPECT_FALSE(Panel->GetDraft().IsDirty());
	// Refused submissions must not announce a change either.
	EXPECT_EQ(Changes, 0);

	// The culture is matched ignoring case: "FR" fits the request's "fr".
	EXPECT_EQ(Submit(Request.Revision, TEXT("FR"), {Good}), FString(TEXT("ok")));
	EXPECT_EQ(Panel->GetDraft().GetRows()[0]->Translation, FString(TEXT("Bonjour\nà tous")));
	EXPECT_TRUE(Panel->GetDraft().IsDirty());
	EXPECT_EQ(Changes, 1);
	EXPECT_EQ(Submit(Request.Revision, TEXT("fr"), {Good}), Make(Texts::StaleProvider).ToString()) << "the request changed with the submission";

	Provider.Unregister();
	// Replacing the panel closes the context of the first one. The provider is already
	// unregistered, so the new panel hands it no other context.
	Panel = OpenGameTexts();
	// An empty list names no wrong identity, so the refusal can only come from the request or the
	// closed panel, and the text says which.
	EXPECT_EQ(Submit(1, TEXT("fr"), {}), Make(Texts::ClosedContext).ToString());
	FString Error;
	EXPECT_FALSE(Context->SaveDraft(Error));
	EXPECT_EQ(Error, Make(Texts::CannotSaveExtension).ToString());
	// A closed context still answers, with a request whose revision is 0.
	EXPECT_EQ(Context->GetTranslationRequest().Revision, 0);
}
