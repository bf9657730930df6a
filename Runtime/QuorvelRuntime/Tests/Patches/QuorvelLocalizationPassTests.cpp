/*
 * Runs the localization pass over translation catalogs written to a temporary folder, then checks
 * the text the game would show and the state left in the Mod records. FPassFixture owns the
 * registry, the Mod order and the rooted subsystem that the content patches are built on. AddMod
 * writes a catalog and lists it in the manifest, Run calls the pass in one mode, and Load runs
 * Validate and then Apply. A test alters the records between those steps, and the next run sees
 * the change because the content patches work on the fixture's own registry.
 */
#include "QuorvelSubsystem.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelLocalization.h"

#include "QuorvelLocalizationFixture.h"
#include "Patches/QuorvelContentPatchOwner.h"
#include "QuorvelTestSupport.h"

#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace QuorvelLocalizationFixture;
namespace Messages = QuorvelLocalization::Messages;

namespace
{
	// The digits go both into a plugin name and, through OwnNamespace, into the namespace a Mod
	// may call its own; two different values let a test offer one Mod the namespace of the other.
	const FString DigitsA = TEXT("0123456789abcdef0123456789abcdef");
	const FString DigitsB = TEXT("fedcba9876543210fedcba9876543210");

	// Mods whose payloads lie in a folder of their own, with signed lists of what they carry, in a
	// registry of the test's, and content patches over it keyed by a bare subsystem.
	struct FPassFixture
	{
		// The culture is fr-FR while the catalogs are written for fr, so the tests also depend on
		// the regional culture falling back to its language.
		FScopedTextLocalization Text{TEXT("fr-FR")};
		FScopedTempDir Temp;
		UQuorvelSubsystem* Subsystem = NewObject<UQuorvelSubsystem>();
		UQuorvelContract* Contract = NewContract();
		// Registry and Mounted stand before Patches, which is built over them, so they are
		// destroyed after it.
		FQuorvelModRegistry Registry;
		FQuorvelMountedMods Mounted;
		TUniquePtr<FQuorvelContentPatches> Patches;
		TArray<FString> Order;
		// The text of the last Mod the pass refused.
		FString LastError;

		FPassFixture()
		{
			// The fixture is no UObject and its raw pointer is invisible to the garbage collector,
			// so the root set keeps the subsystem alive.
			Subsystem->AddToRoot();
			Patches = MakeUnique<FQuorvelContentPatches>(*Subsystem, Registry, Mounted);
		}
		~FPassFixture()
		{
			// Takes out what was registered under this subsystem while the pointer still serves as
			// key, so no translation carries over into the next fixture.
			QuorvelLocalization::RemoveOwner(Subsystem);
			Subsystem->RemoveFromRoot();
			Contract->RemoveFromRoot();
		}

		// A Mounted Mod with one signed French catalog of the given rows.
		FQuorvelModRecord& AddMod(const FString& Id, const FString& Digits, const std::vector<FQuorvelTranslationEntry>& Rows)
		{
			// The returned reference points into the map's storage and can dangle once another Mod
			// is added; finish with it first, or fetch it again through Record.
			FQuorvelModRecord& Record = Registry.Records.Add(Id);
			Record.Info.Id = Id;
			Record.Info.State = EQuorvelState::Mounted;
			Record.Manifest.Id = Id;
			Record.Manifest.PluginName = TEXT("QV_") + Digits;
			Record.ContentDir = Temp / *Id;
			SetCatalog(Record, TEXT("fr"), CatalogText("fr", Rows));
			Order.Add(Id);
			return Record;
		}

		// Appends to both manifest lists and replaces nothing. A caller that wants another catalog
		// in place of the first empties LocalizationPatches and Files beforehand.
		void SetCatalog(FQuorvelModRecord& Record, const FString& Culture, const std::string& Text)
		{
			const FString Payload = TEXT("Translations/") + Culture + TEXT(".json");
			const FString Path = Record.ContentDir / Payload;
			std::filesystem::create_directories(ToUtf8(FPaths::GetPath(Path)));
			WriteBytes(Path, std::vector<uint8>(Text.begin(), Text.end()));
			FString Digest;
			FString Error;
			// The digest is taken from the file on disk, so it covers the very bytes the pass will
			// read.
			EXPECT_TRUE(QuorvelFiles::Sha256File(Path, Digest, Error));
			Record.Manifest.LocalizationPatches.Add({Culture, Payload});
			Record.Manifest.Files.Add({Payload, Digest, static_cast<int64>(Text.size())});
		}

		bool Run(EQuorvelPatchMode Mode)
		{
			return Patches->ApplyLocalizationPatches(FQuorvelPatchPassRun{Contract, Order, Mode}, LastError);
		}
		// Both passes run, as the start-up runs them, even when validation refuses.
		bool Load()
		{
			// Both results are stored first because a direct && would skip Apply after a refusal.
			const bool bValid = Run(EQuorvelPatchMode::Validate);
			const bool bApplied = Run(EQuorvelPatchMode::Apply);
			return bValid && bApplied;
		}
		FQuorvelModRecord& Record(const FString& Id) { return Registry.Records[Id]; }
	};
}

TEST(QuorvelLocalizationPass, SignedTranslationsShowAndLeaveWithTheirMod)
{
	FPassFixture Fixture;
	Fixture.AddMod(TEXT("mod.words"), DigitsA, {{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")}});
	// The catalog file stays in the signed list but is no longer declared as a patch, so this Mod
	// takes part without translations.
	Fixture.AddMod(TEXT("mod.plain"), DigitsB, {}).Manifest.LocalizationPatches.Empty();

	EXPECT_TRUE(Fixture.Load());
	EXPECT_EQ(Fixture.Record(TEXT("mod.words")).Translations.Num(), 1);
	EXPECT_EQ(Fixture.Text.ShowGreeting(), TEXT("Bonjour"));
	// One refresh covers the whole load, although two passes ran over two Mods.
	EXPECT_EQ(Fixture.Text.Refreshes(), 1);

	// Stopping the Mod (its roll-back) removes its layer at once; loading it again shows it again.
	Fixture.Patches->RollBack(TEXT("mod.words"));
	EXPECT_EQ(Fixture.Text.ShowGreeting(), TEXT("Hello"));
	// Apply alone restores the text; no new Validate run is needed after a roll-back.
	EXPECT_TRUE(Fixture.Run(EQuorvelPatchMode::Apply));
	EXPECT_EQ(Fixture.Text.ShowGreeting(), TEXT("Bonjour"));

	// A Mod that no longer declares translations keeps no layer.
	Fixture.Record(TEXT("mod.words")).Manifest.LocalizationPatches.Empty();
	EXPECT_TRUE(Fixture.Run(EQuorvelPatchMode::Apply));
	EXPECT_EQ(Fixture.Text.ShowGreeting(), TEXT("Hello"));
}

// Breaks one of two Mods in a different way per case and expects that Mod alone to fail, while the
// intact one stays mounted and shows its text.
TEST(QuorvelLocalizationPass, EachFailureStaysWithItsMod)
{
	const FString OwnA = OwnNamespace(DigitsA);
	const FString OwnB = OwnNamespace(DigitsB);
	struct FCase
	{
		const char* Name;
		std::function<void(FPassFixture&, FQuorvelModRecord&)> Break;
		FString Expected;
	};
	const FCase Cases[] = {
		{"bytes unlike the signed digest", [](FPassFixture&, FQuorvelModRecord& R) { R.Manifest.Files[0].Sha256 = FString::ChrN(64, TEXT('0')); },
			Messages::DigestMismatch},
		{"culture unlike the patch", [](FPassFixture& F, FQuorvelModRecord& R)
			{
				R.Manifest.LocalizationPatches.Empty();
				R.Manifest.Files.Empty();
				// The file is declared for de but its content says fr; its digest is right, so the
				// culture is what gets refused.
				F.SetCatalog(R, TEXT("de"), CatalogText("fr", {}));
			},
			Messages::BadFormat},
		{"changed published source", [](FPassFixture& F, FQuorvelModRecord& R)
			{
				R.Manifest.LocalizationPatches.Empty();
				R.Manifest.Files.Empty();
				// The row names Game::Greeting but gives the source as Changed where the fixture's
				// text has Hello, and the message ends with that identity.
				F.SetCatalog(R, TEXT("fr"), CatalogText("fr", {{TEXT("Game"), TEXT("Greeting"), TEXT("Changed"), TEXT("x")}}));
			},
			Messages::BadIdentity + FString(TEXT("Game::Greeting"))},
		{"payload not signed", [](FPassFixture&, FQuorvelModRecord& R) { R.Manifest.Files.Empty(); }, Messages::NotSigned},
		{"another Mod's namespace", [OwnB](FPassFixture& F, FQuorvelModRecord& R)
			{
				R.Manifest.LocalizationPatches.Empty();
				R.Manifest.Files.Empty();
				F.SetCatalog(R, TEXT("fr"), CatalogText("fr", {{OwnB, TEXT("T"), TEXT(""), TEXT("x")}}));
			},
			Messages::ForeignNamespace},
		{"own namespace under a short plugin name", [OwnA](FPassFixture& F, FQuorvelModRecord& R)
			{
				R.Manifest.PluginName = TEXT("QV_short");
				R.Manifest.LocalizationPatches.Empty();
				R.Manifest.Files.Empty();
				F.SetCatalog(R, TEXT("fr"), CatalogText("fr", {{OwnA, TEXT("T"), TEXT(""), TEXT("x")}}));
			},
			Messages::ForeignNamespace},
		{"own namespace under an id of other digits", [OwnA](FPassFixture& F, FQuorvelModRecord& R)
			{
				R.Manifest.LocalizationPatches.Empty();
				R.Manifest.Files.Empty();
				// The plugin name still carries the digits of OwnA, but the id is mod.broken, so
				// the namespace does not count as its own. The next test gives the id the same
				// digits, and the namespace is accepted.
				F.SetCatalog(R, TEXT("fr"), CatalogText("fr", {{OwnA, TEXT("T"), TEXT(""), TEXT("x")}}));
			},
			Messages::ForeignNamespace},
		{"missing file", [](FPassFixture&, FQuorvelModRecord& R) { R.ContentDir += TEXT("-gone"); }, TEXT("")},
	};
	for (const FCase& Case : Cases)
	{
		FPassFixture Fixture;
		Fixture.AddMod(TEXT("mod.first"), DigitsB, {{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Salut")}});
		FQuorvelModRecord& Broken = Fixture.AddMod(TEXT("mod.broken"), DigitsA, {});
		Case.Break(Fixture, Broken);

		EXPECT_FALSE(Fixture.Load()) << Case.Name;
		EXPECT_EQ(Broken.Info.State, EQuorvelState::Failed) << Case.Name;
		EXPECT_EQ(Broken.Translations.Num(), 0) << Case.Name;
		EXPECT_EQ(Fixture.LastError, Broken.Info.Error) << Case.Name;
		// A case without an exact message is checked by its error code alone.
		if (!Case.Expected.IsEmpty())
		{
			EXPECT_EQ(Broken.Info.Error, Case.Expected) << Case.Name;
		}
		else
		{
			EXPECT_TRUE(Broken.Info.Error.StartsWith(TEXT("QV1002"))) << Case.Name << ": " << ToDisplay(Broken.Info.Error);
		}
		EXPECT_EQ(Fixture.Record(TEXT("mod.first")).Info.State, EQuorvelState::Mounted) << Case.Name;
		EXPECT_EQ(Fixture.Text.ShowGreeting(), TEXT("Salut")) << Case.Name;
	}
}

// The first Mod in the effective order wins a contested text: Bonjour in load order, Salut once
// the saved order puts mod.work ahead.
TEST(QuorvelLocalizationPass, SavedOrderDecidesAndWorkspaceModsNeedNoSignedList)
{
	FPassFixture Fixture;
	const FString OwnA = OwnNamespace(DigitsA);
	Fixture.AddMod(TEXT("mod.") + DigitsA, DigitsA, {{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Bonjour")}, {OwnA, TEXT("Title"), TEXT("Welcome"), TEXT("Bienvenue")}});
	FQuorvelModRecord& Workspace = Fixture.AddMod(TEXT("mod.work"), DigitsB, {{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Salut")}});
	Workspace.bWorkspaceMod = true;
	// An empty signed list fails an ordinary Mod with NotSigned; the workspace flag lifts that
	// demand.
	Workspace.Manifest.Files.Empty();
	FQuorvelModRecord& Unlisted = Fixture.AddMod(TEXT("mod.unsaved"), DigitsB, {{TEXT("Game"), TEXT("Greeting"), TEXT("Hello"), TEXT("Coucou")}});
	(void)Unlisted;

	EXPECT_TRUE(Fixture.Load());
	EXPECT_EQ(Fixture.Text.ShowGreeting(), TEXT("Bonjour"));
	EXPECT_EQ(Fixture.Text.Show(OwnA, TEXT("Title"), TEXT("Welcome")), TEXT("Bienvenue"));

	// The player's saved order puts the workspace Mod first; a Mod missing from it keeps its place.
	Fixture.Registry.UserOrder = {TEXT("mod.work"), TEXT("mod.") + DigitsA};
	EXPECT_TRUE(Fixture.Run(EQuorvelPatchMode::Apply));
	EXPECT_EQ(Fixture.Text.ShowGreeting(), TEXT("Salut"));
	EXPECT_EQ(Fixture.Text.Refreshes(), 2);

	// Disabled and not running Mods are passed over without any effect.
	Fixture.Record(TEXT("mod.work")).Info.bEnabled = false;
	Fixture.Record(TEXT("mod.") + DigitsA).Info.State = EQuorvelState::Validated;
	// Validate leaves both Mods' earlier results alone: the disabled one keeps its single
	// translation and the refresh count stays at 2.
	EXPECT_TRUE(Fixture.Run(EQuorvelPatchMode::Validate));
	EXPECT_EQ(Fixture.Record(TEXT("mod.work")).Translations.Num(), 1);
	EXPECT_EQ(Fixture.Text.Refreshes(), 2);
}
