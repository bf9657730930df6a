/*
 * Tests translation layers through the engine's text system: Apply adds or replaces the layer of
 * one owner and Mod id, RemoveMod and RemoveOwner take layers away, and the tests then look at the
 * text shown and at the number of refreshes. FScopedTextLocalization takes the player's culture
 * and supplies the owners, the shown text and the refresh count. The layers are state shared by
 * all owners, so a request is judged against the layers still live, and the order of the calls
 * inside a test matters. A refused Apply must leave that state as it was.
 */
#include "QuorvelLocalization.h"

#include "QuorvelContract.h"

#include "QuorvelLocalizationFixture.h"
#include "QuorvelTestSupport.h"

#include "Engine/World.h"
#include "Internationalization/Internationalization.h"
#include "Internationalization/TextLocalizationManager.h"
#include "Misc/CoreMisc.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

using namespace QuorvelLocalizationFixture;
namespace Messages = QuorvelLocalization::Messages;

namespace
{
	// Digits of two different Mods, used to build namespaces and ids that must not mix.
	const FString DigitsA = TEXT("0123456789abcdef0123456789abcdef");
	const FString DigitsB = TEXT("fedcba9876543210fedcba9876543210");

	// Forwards to the library call and adds a default for bPreview, so a test passes it only when
	// it wants a preview layer.
	bool Apply(UObject* Owner, const FString& ModId, int32 Order, const FString& DefaultCulture, const TArray<FQuorvelTranslationCatalog>& Catalogs,
		const UQuorvelContract* Contract, FString& OutError, bool bPreview = false)
	{
		return QuorvelLocalization::Apply(Owner, ModId, Order, DefaultCulture, Catalogs, Contract, OutError, bPreview);
	}

	// GIsEditor for one scope.
	struct FScopedEditor
	{
		// The member initializer runs before the constructor's body, so it saves the old value
		// before GIsEditor is overwritten.
		bool bPrevious = GIsEditor;
		explicit FScopedEditor(bool bEditor) { GIsEditor = bEditor; }
		~FScopedEditor() { GIsEditor = bPrevious; }
	};
}

TEST(QuorvelTextLayers, LowerOrderWinsAndRemovalRestoresAtOnce)
{
	// The player's culture is fr-FR while the catalogs are for fr, so showing them also depends on
	// the fallback from a region to its language.
	FScopedTextLocalization Scope(TEXT("fr-FR"));
	UQuorvelContract* Contract = NewContract();
	UObject* OwnerA = Scope.NewOwner();
	UObject* OwnerB = Scope.NewOwner();
	FString Error;

	ASSERT_TRUE(Apply(OwnerA, TEXT("mod.translation.a"), 5, TEXT("fr"), {Greeting(TEXT("fr"), TEXT("Bonjour"))}, Contract, Error)) << ToDisplay(Error);
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Bonjour"));
	// Order 0 goes before order 5, so Salut covers Bonjour without removing it.
	ASSERT_TRUE(Apply(OwnerB, TEXT("mod.translation.b"), 0, TEXT(""), {Greeting(TEXT("fr"), TEXT("Salut"))}, Contract, Error)) << ToDisplay(Error);
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Salut"));
	// One refresh for each of the two accepted calls; the refusals below are measured against this
	// 2.
	EXPECT_EQ(Scope.Refreshes(), 2);

	// Refusals change nothing: not the layers, not the text, no refresh.
	UQuorvelContract* German = NewContract(TEXT("de"));
	// The request reuses the owner, id and order of a live layer, but OwnerA's layer was accepted
	// under the other contract, and a second native culture cannot join it.
	EXPECT_FALSE(Apply(OwnerB, TEXT("mod.translation.b"), 0, TEXT(""), {Greeting(TEXT("fr"), TEXT("Coucou"))}, German, Error));
	EXPECT_EQ(Error, Messages::NativeCultureConflict);
	FQuorvelTranslationCatalog WithPrivate = Greeting(TEXT("fr"), TEXT("Coucou"));
	// One private row refuses the whole catalog, its valid greeting included.
	WithPrivate.Entries.Emplace(TEXT("Game"), TEXT("Private"), TEXT("x"), TEXT("y"));
	EXPECT_FALSE(Apply(OwnerA, TEXT("mod.translation.a"), 5, TEXT("fr"), {WithPrivate}, Contract, Error));
	EXPECT_EQ(Error, Messages::BadIdentity + FString(TEXT("Game::Private")));
	EXPECT_EQ(Scope.Refreshes(), 2);
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Salut"));

	// Removal matches the Mod id ignoring case, although Apply refuses ids with capitals. Bonjour
	// reappears because OwnerA's layer was still there underneath.
	QuorvelLocalization::RemoveMod(OwnerB, TEXT("MOD.translation.B"));
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Bonjour"));
	QuorvelLocalization::RemoveMod(OwnerB, TEXT("mod.translation.b"));
	EXPECT_EQ(Scope.Refreshes(), 3) << "removing nothing does not refresh";
	QuorvelLocalization::RemoveOwner(OwnerA);
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Hello"));
}

TEST(QuorvelTextLayers, SourcesOfOtherLayersMustAgree)
{
	FScopedTextLocalization Scope(TEXT("fr"));
	UQuorvelContract* Contract = NewContract();
	const FString Own = OwnNamespace(DigitsA);
	const FString ModA = TEXT("mod.") + DigitsA;
	FString Error;
	UObject* const First = Scope.NewOwner();
	ASSERT_TRUE(Apply(First, ModA, 0, TEXT(""), {Catalog(TEXT("fr"), {{Own, TEXT("Title"), TEXT("Welcome"), TEXT("Bienvenue")}})}, Contract, Error))
		<< ToDisplay(Error);
	UObject* const Second = Scope.NewOwner();
	// Builds one row for the same text, with source and translation left to the caller, so the
	// steps below can disagree about the source alone.
	const auto Title = [&Own](const TCHAR* Source, const TCHAR* Translation) { return Catalog(TEXT("fr"), {{Own, TEXT("Title"), Source, Translation}}); };
	// The German greeting is acceptable by itself; the French catalog says Hi where the first
	// layer says Welcome, and that refuses the request as a whole.
	EXPECT_FALSE(Apply(Second, ModA, 1, TEXT(""), {Greeting(TEXT("de"), TEXT("Hallo")), Title(TEXT("Hi"), TEXT("Salut"))}, Contract, Error));
	EXPECT_EQ(Error, Messages::SourceConflict);
	EXPECT_EQ(Scope.Show(Own, TEXT("Title"), TEXT("Welcome")), TEXT("Bienvenue"));
	ASSERT_TRUE(Apply(Second, ModA, 1, TEXT(""), {Title(TEXT("WELCOME"), TEXT("Salut"))}, Contract, Error)) << "letter case alone is no conflict";

	// Once the first layer is gone its source no longer binds; a layer replacing itself is
	// checked against the others only, and every live layer that names the text must agree.
	QuorvelLocalization::RemoveOwner(First);
	// The second layer's own earlier source, WELCOME, does not stand in the way, since this call
	// replaces it.
	ASSERT_TRUE(Apply(Second, ModA, 1, TEXT(""), {Title(TEXT("Hi"), TEXT("Salut"))}, Contract, Error)) << ToDisplay(Error);
	EXPECT_EQ(Scope.Show(Own, TEXT("Title"), TEXT("Hi")), TEXT("Salut"));
	// First can still serve as an owner after its layers were removed. Now it meets Hi from the
	// second layer and is refused in turn.
	EXPECT_FALSE(Apply(First, ModA, 0, TEXT(""), {Title(TEXT("Welcome"), TEXT("Bienvenue"))}, Contract, Error));
	EXPECT_EQ(Error, Messages::SourceConflict);
	UObject* const Third = Scope.NewOwner();
	// The source hi agrees with Hi, so the text now has two live layers behind one source.
	ASSERT_TRUE(Apply(Third, ModA, 2, TEXT(""), {Title(TEXT("hi"), TEXT("Coucou"))}, Contract, Error)) << ToDisplay(Error);
	EXPECT_FALSE(Apply(Second, ModA, 1, TEXT(""), {Title(TEXT("Welcome"), TEXT("Bienvenue"))}, Contract, Error)) << "the third layer still says Hi";
	EXPECT_EQ(Error, Messages::SourceConflict);
	QuorvelLocalization::RemoveOwner(Third);
	// With the third layer gone, the second is the only one left and may change the source again.
	EXPECT_TRUE(Apply(Second, ModA, 1, TEXT(""), {Title(TEXT("Welcome"), TEXT("Bienvenue"))}, Contract, Error)) << ToDisplay(Error);
	EXPECT_EQ(Scope.Show(Own, TEXT("Title"), TEXT("Welcome")), TEXT("Bienvenue"));
}

TEST(QuorvelTextLayers, ApplyRefusesBadRequests)
{
	FScopedTextLocalization Scope(TEXT("fr"));
	UQuorvelContract* Contract = NewContract();
	UObject* Owner = Scope.NewOwner();
	UObject* Destroyed = Scope.NewOwner();
	// The engine does not allow a rooted object to be marked as garbage, so the object has to
	// leave the root set first.
	Destroyed->RemoveFromRoot();
	Destroyed->MarkAsGarbage();
	const FString Own = OwnNamespace(DigitsA);
	const FQuorvelTranslationCatalog Fr = Greeting(TEXT("fr"), TEXT("Bonjour"));
	TArray<FQuorvelTranslationCatalog> SixtyFive;
	// Cultures fr-x0 to fr-x64 are distinct and their catalogs empty, so the number of catalogs is
	// the one thing to refuse.
	for (int32 Index = 0; Index < 65; ++Index)
	{
		SixtyFive.Add(Catalog(FString::Printf(TEXT("fr-x%d"), Index), {}));
	}
	struct FCase
	{
		const char* Name;
		UObject* Owner;
		FString ModId;
		int32 Order;
		FString DefaultCulture;
		TArray<FQuorvelTranslationCatalog> Catalogs;
		bool bPreview;
		FString Expected;
	};
	// Orders run from 0 to 100000, both ends included, and ids must be in lower case. The id with
	// capital digits would match the owner of its rows if case were ignored, so BadLayer rather
	// than ForeignNamespace shows that the id itself is refused. A default culture has to be a
	// valid name, which f is not, and must also have a catalog among those passed, which de has
	// not.
	const FCase Cases[] = {
		{"order -1", Owner, TEXT("mod.a"), -1, TEXT(""), {Fr}, false, Messages::BadLayer},
		{"order 100001", Owner, TEXT("mod.a"), 100001, TEXT(""), {Fr}, false, Messages::BadLayer},
		{"no catalog", Owner, TEXT("mod.a"), 0, TEXT(""), {}, false, Messages::BadLayer},
		{"65 catalogs", Owner, TEXT("mod.a"), 0, TEXT(""), SixtyFive, false, Messages::BadLayer},
		{"upper-case Mod id", Owner, TEXT("mod.A"), 0, TEXT(""), {Fr}, false, Messages::BadLayer},
		{"no owner", nullptr, TEXT("mod.a"), 0, TEXT(""), {Fr}, false, Messages::BadLayer},
		{"destroyed owner", Destroyed, TEXT("mod.a"), 0, TEXT(""), {Fr}, false, Messages::BadLayer},
		{"default culture not a culture", Owner, TEXT("mod.a"), 0, TEXT("f"), {Fr}, false, Messages::BadLayer},
		{"fr and FR", Owner, TEXT("mod.a"), 0, TEXT(""), {Fr, Greeting(TEXT("FR"), TEXT("x"))}, false, Messages::DuplicateCulture},
		{"default without payload", Owner, TEXT("mod.a"), 0, TEXT("de"), {Fr}, false, Messages::NoDefaultPayload},
		{"another Mod's namespace", Owner, TEXT("mod.") + DigitsB, 0, TEXT(""), {Catalog(TEXT("fr"), {{Own, TEXT("T"), TEXT(""), TEXT("x")}})}, false,
			Messages::ForeignNamespace},
		{"another Mod's namespace in a preview", Owner, TEXT("mod.") + DigitsB, 0, TEXT(""), {Catalog(TEXT("fr"), {{Own, TEXT("T"), TEXT(""), TEXT("x")}})},
			true, Messages::ForeignNamespace},
		// Rows of one namespace are checked once per run: a run that changes namespace is checked again.
		{"own rows, then another Mod's", Owner, TEXT("mod.") + DigitsA, 0, TEXT(""),
			{Catalog(TEXT("fr"), {{Own, TEXT("T"), TEXT(""), TEXT("x")}, {Own, TEXT("U"), TEXT(""), TEXT("x")}, {OwnNamespace(DigitsB), TEXT("T"), TEXT(""), TEXT("x")}})},
			false, Messages::ForeignNamespace},
		{"upper-case digits in the id", Owner, TEXT("mod.") + DigitsA.ToUpper(), 0, TEXT(""), {Catalog(TEXT("fr"), {{Own, TEXT("T"), TEXT(""), TEXT("x")}})},
			false, Messages::BadLayer},
		{"order 100000", Owner, TEXT("mod.a"), 100000, TEXT(""), {Fr}, false, TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		// An accepted request has to clear this text, a refused one to replace it.
		FString Error = TEXT("stale");
		EXPECT_EQ(Apply(Case.Owner, Case.ModId, Case.Order, Case.DefaultCulture, Case.Catalogs, Contract, Error, Case.bPreview), Case.Expected.IsEmpty())
			<< Case.Name;
		EXPECT_EQ(Error, Case.Expected) << Case.Name;
	}
	// The last case is the only one accepted, so the whole table causes a single refresh.
	EXPECT_EQ(Scope.Refreshes(), 1);
}

TEST(QuorvelTextLayers, ModTextsShowOnlyInThePlayersCultures)
{
	// No catalog below is for ja, which separates the two kinds of text: the game's falls back to
	// the Mod's default culture, while the Mod's own stays at its source.
	FScopedTextLocalization Scope(TEXT("ja"));
	UQuorvelContract* Contract = NewContract();
	const FString Own = OwnNamespace(DigitsA);
	const FString ModId = TEXT("mod.") + DigitsA;
	FString Error;
	const TArray<FQuorvelTranslationCatalog> Catalogs = {
		Catalog(TEXT("fr"), {{Own, TEXT("Title"), TEXT("Welcome"), TEXT("Bienvenue")}, {TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")}}),
		Catalog(TEXT("de"), {{Own, TEXT("Title"), TEXT("Welcome"), TEXT("Willkommen")}})};
	UObject* Owner = Scope.NewOwner();
	ASSERT_TRUE(Apply(Owner, ModId, 0, TEXT("fr"), Catalogs, Contract, Error)) << ToDisplay(Error);
	EXPECT_EQ(Scope.Show(Own, TEXT("Title"), TEXT("Welcome")), TEXT("Welcome"));
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Bonjour"));

	ASSERT_TRUE(FInternationalization::Get().SetCurrentCulture(TEXT("de-DE")));
	// de-DE reaches the de catalog for the title. That catalog has no greeting, so the game's text
	// still comes from the default fr one.
	EXPECT_EQ(Scope.Show(Own, TEXT("Title"), TEXT("Welcome")), TEXT("Willkommen"));
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Bonjour"));

	// The Mod's own text, under its own id only; removing the owner brings the source back.
	QuorvelLocalization::RemoveOwner(Owner);
	EXPECT_EQ(Scope.Show(Own, TEXT("Title"), TEXT("Welcome")), TEXT("Welcome"));
}

TEST(QuorvelTextLayers, EachCatalogRowKeepsItsOwnKey)
{
	// The second catalog mostly repeats the first one's keys at the same places: one differs only in
	// letter case (another text for the engine), one sits at another place, and it has a row more.
	FScopedTextLocalization Scope(TEXT("de-DE"));
	UQuorvelContract* Contract = NewContract();
	const FString Own = OwnNamespace(DigitsA);
	const TArray<FQuorvelTranslationCatalog> Catalogs = {
		Catalog(TEXT("fr"), {{Own, TEXT("Title"), TEXT("Welcome"), TEXT("Bienvenue")}, {Own, TEXT("Menu"), TEXT("Menu"), TEXT("Carte")},
			{Own, TEXT("Quit"), TEXT("Quit"), TEXT("Quitter")}}),
		Catalog(TEXT("de"), {{Own, TEXT("Title"), TEXT("Welcome"), TEXT("Willkommen")}, {Own, TEXT("menu"), TEXT("Menu"), TEXT("Speisekarte")},
			{Own, TEXT("Help"), TEXT("Help"), TEXT("Hilfe")}, {Own, TEXT("Quit"), TEXT("Quit"), TEXT("Beenden")}})};
	FString Error;
	ASSERT_TRUE(Apply(Scope.NewOwner(), TEXT("mod.") + DigitsA, 0, TEXT("fr"), Catalogs, Contract, Error)) << ToDisplay(Error);
	// For a de-DE player, menu has a German row and shows Speisekarte. Menu, with a capital, is a
	// separate key found only in the fr catalog, so it shows its source and neither Carte nor
	// Speisekarte.
	const struct
	{
		const TCHAR* Key;
		const TCHAR* Source;
		const TCHAR* Shown;
	} Cases[] = {
		{TEXT("Title"), TEXT("Welcome"), TEXT("Willkommen")},
		{TEXT("menu"), TEXT("Menu"), TEXT("Speisekarte")},
		{TEXT("Menu"), TEXT("Menu"), TEXT("Menu")},
		{TEXT("Help"), TEXT("Help"), TEXT("Hilfe")},
		{TEXT("Quit"), TEXT("Quit"), TEXT("Beenden")},
	};
	for (const auto& Case : Cases)
	{
		EXPECT_EQ(Scope.Show(Own, Case.Key, Case.Source), Case.Shown) << ToDisplay(Case.Key);
	}
	// Now the roles swap: fr has Menu but no menu, so the lower-case key falls back to its source.
	ASSERT_TRUE(FInternationalization::Get().SetCurrentCulture(TEXT("fr-FR")));
	EXPECT_EQ(Scope.Show(Own, TEXT("Menu"), TEXT("Menu")), TEXT("Carte"));
	EXPECT_EQ(Scope.Show(Own, TEXT("menu"), TEXT("Menu")), TEXT("Menu"));
}

TEST(QuorvelTextLayers, AnUntranslatedTextShowsTheSourceOfTheLastCatalogThatNamesIt)
{
	// In "ja" no catalog below applies to the Mod's own text, so what shows is the source the
	// layers left for it.
	FScopedTextLocalization Scope(TEXT("ja"));
	UQuorvelContract* Contract = NewContract();
	const FString Own = OwnNamespace(DigitsA);
	const FString ModId = TEXT("mod.") + DigitsA;
	// Asks the manager for the stored string and passes no source, so what comes back is what the
	// layers left there and not a source supplied by the test. The marker text tells a missing
	// entry from an empty one.
	const auto Shown = [&Own]() {
		const TSharedPtr<const FString> Display = FTextLocalizationManager::Get().FindDisplayString(FTextKey(Own), FTextKey(TEXT("Title")), nullptr);
		return Display.IsValid() ? *Display : FString(TEXT("<none>"));
	};
	const auto Title = [&Own](const TCHAR* Culture, const TCHAR* Source) { return Catalog(Culture, {{Own, TEXT("Title"), Source, TEXT("x")}}); };
	struct FCase
	{
		TArray<FQuorvelTranslationCatalog> Catalogs;
		const TCHAR* Expected;
	};
	// The first two cases hold the same catalogs in opposite order, and the expected source
	// follows the last one, whatever its culture. An fr catalog is in each case because fr is the
	// default culture of the request and needs a payload.
	const FCase Cases[] = {
		{{Title(TEXT("fr"), TEXT("Welcome")), Title(TEXT("de"), TEXT("Welcome, player"))}, TEXT("Welcome, player")},
		{{Title(TEXT("de"), TEXT("Welcome, player")), Title(TEXT("fr"), TEXT("Welcome"))}, TEXT("Welcome")},
		{{Title(TEXT("fr"), TEXT("Hello"))}, TEXT("Hello")},
		{{Title(TEXT("fr"), TEXT("Greetings to you")), Title(TEXT("de"), TEXT("Greetings to you"))}, TEXT("Greetings to you")},
	};
	UObject* Owner = Scope.NewOwner();
	// Owner and Mod id stay the same, so each Apply replaces the layer before it, and its source
	// may differ without a conflict.
	for (const FCase& Case : Cases)
	{
		FString Error;
		ASSERT_TRUE(Apply(Owner, ModId, 0, TEXT("fr"), Case.Catalogs, Contract, Error)) << ToDisplay(Error);
		EXPECT_EQ(Shown(), Case.Expected);
	}
	// The game's source stays once the layer is gone.
	QuorvelLocalization::RemoveOwner(Owner);
	EXPECT_EQ(Shown(), TEXT("Greetings to you"));
}

TEST(QuorvelTextLayers, ScopedUpdateRefreshesOnceAtTheOutermostEnd)
{
	FScopedTextLocalization Scope(TEXT("fr"));
	UQuorvelContract* Contract = NewContract();
	UObject* Owner = Scope.NewOwner();
	FString Error;
	{
		QuorvelLocalization::FScopedUpdate Outer;
		{
			QuorvelLocalization::FScopedUpdate Inner;
			// Ten accepted layers and one removal would cause eleven refreshes if each counted by
			// itself.
			for (int32 Index = 0; Index < 10; ++Index)
			{
				ASSERT_TRUE(Apply(Owner, FString::Printf(TEXT("mod.m%d"), Index), Index, TEXT(""), {Greeting(TEXT("fr"), TEXT("Bonjour"))}, Contract, Error));
			}
			QuorvelLocalization::RemoveMod(Owner, TEXT("mod.m3"));
		}
		// The inner scope has ended here, but the outer one still holds back the refresh, so the
		// old text is still shown.
		EXPECT_EQ(Scope.Refreshes(), 0);
		EXPECT_EQ(Scope.ShowGreeting(), TEXT("Hello"));
	}
	EXPECT_EQ(Scope.Refreshes(), 1);
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Bonjour"));
	{
		// RemoveMod finds no such layer, so this scope ends with nothing to refresh.
		QuorvelLocalization::FScopedUpdate Nothing;
		QuorvelLocalization::RemoveMod(Owner, TEXT("mod.none"));
	}
	EXPECT_EQ(Scope.Refreshes(), 1);

	// A layer whose owner is gone stops showing and is dropped by the next change.
	UObject* Gone = Scope.NewOwner();
	// mod.first ties with mod.m0 at order 0, and its Salut is the text shown. This Apply is
	// refresh number 2.
	ASSERT_TRUE(Apply(Gone, TEXT("mod.first"), 0, TEXT(""), {Greeting(TEXT("fr"), TEXT("Salut"))}, Contract, Error));
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Salut"));
	Gone->RemoveFromRoot();
	Gone->MarkAsGarbage();
	// Nothing is registered under mod.none, so the third refresh comes from dropping the layer of
	// the destroyed owner.
	QuorvelLocalization::RemoveMod(Owner, TEXT("mod.none"));
	EXPECT_EQ(Scope.Refreshes(), 3);
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Bonjour"));
}

TEST(QuorvelTextLayers, EditorShowsLayersByWorldAndPreview)
{
	// Declared before Scope and so destroyed after it: the text fixture is set up and torn down
	// while GIsEditor is still true.
	FScopedEditor Editor(true);
	FScopedTextLocalization Scope(TEXT("en"));
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	UQuorvelContract* Contract = NewContract();
	FString Error;

	// Outside a game world a layer shows only in the game-localization preview.
	UObject* EditorOwner = Scope.NewOwner();
	ASSERT_TRUE(Apply(EditorOwner, TEXT("mod.editor"), 0, TEXT("fr"), {Greeting(TEXT("fr"), TEXT("Bonjour"))}, Contract, Error)) << ToDisplay(Error);
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Hello"));
	// The layer was kept all along though it was not shown, so turning the preview on is enough
	// and no new Apply is needed.
	Manager.EnableGameLocalizationPreview(TEXT("fr"));
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Bonjour"));
	Manager.DisableGameLocalizationPreview();
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Hello"));
	QuorvelLocalization::RemoveOwner(EditorOwner);

	// A play-in-editor owner shows without the preview; its default culture serves the editor's.
	UWorld* Pie = UWorld::CreateWorld(EWorldType::PIE, false);
	UObject* PieOwner = Scope.NewOwner(Pie);
	// The editor runs in en and the catalog is for fr, so without the default culture nothing
	// would match and Hello would stay.
	ASSERT_TRUE(Apply(PieOwner, TEXT("mod.pie"), 0, TEXT("fr"), {Greeting(TEXT("fr"), TEXT("Bonjour"))}, Contract, Error)) << ToDisplay(Error);
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Bonjour"));
	EXPECT_FALSE(Manager.IsGameLocalizationPreviewEnabled());
	// The layer is removed while its owner's world still exists; the world is destroyed only
	// afterwards.
	QuorvelLocalization::RemoveOwner(PieOwner);
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Hello"));
	Pie->DestroyWorld(false);

	// A preview layer turns the preview on with its culture; removing it restores the earlier state.
	const FString EditorLanguage = FInternationalization::Get().GetCurrentLanguage()->GetName();
	UObject* Workbench = Scope.NewOwner();
	ASSERT_TRUE(Apply(Workbench, TEXT("author.translation.preview"), 0, TEXT("fr"), {Greeting(TEXT("fr"), TEXT("Bonjour"))}, Contract, Error, true));
	EXPECT_TRUE(Manager.IsGameLocalizationPreviewEnabled());
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Bonjour"));
	EXPECT_EQ(FInternationalization::Get().GetCurrentLanguage()->GetName(), EditorLanguage);
	// The preview was off before this layer turned it on, so removing the layer has to turn it off
	// again.
	QuorvelLocalization::RemoveOwner(Workbench);
	EXPECT_FALSE(Manager.IsGameLocalizationPreviewEnabled());
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Hello"));

	// A preview in the native culture shows although the engine counts that preview as off.
	ASSERT_TRUE(Apply(Workbench, TEXT("author.translation.preview"), 0, TEXT("en"), {Greeting(TEXT("en"), TEXT("Hi there"))}, Contract, Error, true));
	// With en as the native culture, IsGameLocalizationPreviewEnabled cannot tell whether a
	// preview layer is live; the shown text has to prove it.
	EXPECT_FALSE(Manager.IsGameLocalizationPreviewEnabled());
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Hi there"));
	QuorvelLocalization::RemoveOwner(Workbench);
	EXPECT_EQ(Scope.ShowGreeting(), TEXT("Hello"));
	EXPECT_EQ(FInternationalization::Get().GetCurrentLanguage()->GetName(), EditorLanguage);
}
