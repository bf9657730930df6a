#pragma once

#include "Translation/QuorvelTranslationDraft.h"

#include "QuorvelLocalizationFixture.h"
#include "QuorvelTranslationFixture.h"

#include "Framework/Application/DialogScript.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopedPathOverrides.h"
#include "Misc/TestPump.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What the translation draft's tests and the workbench panel's tests share: a content Mod with the
// fixture Contract, which publishes "Game", "Greeting", "Hello" and has the native culture "en";
// dialog answers are scripted per test.
namespace QuorvelTranslationDraftTesting
{
	using FRowPtr = TSharedPtr<FQuorvelTranslationRow>;

	inline constexpr int32 MaxToolPumps = 50000000;

	inline FString Own(const TCHAR* Name) { return FQuorvelTranslationFixture::OwnNamespace(Name); }

	inline FQuorvelTranslationEntry Entry(const FString& Namespace, const TCHAR* Key, const TCHAR* Source, const TCHAR* Translation)
	{
		return FQuorvelTranslationEntry{Namespace, Key, Source, Translation};
	}

	// "namespace|key|reference|translation|flags" per row, flags "T" translated and "S" stale.
	inline std::vector<std::string> Describe(const TArray<FRowPtr>& Rows)
	{
		std::vector<std::string> Result;
		for (const FRowPtr& Row : Rows)
		{
			const FString Flags = FString(Row->bHasTranslation ? TEXT("T") : TEXT("")) + (Row->bStale ? TEXT("S") : TEXT(""));
			Result.push_back(ToUtf8(Row->Namespace + TEXT("|") + Row->Key + TEXT("|") + Row->Reference + TEXT("|") + Row->Translation + TEXT("|") + Flags));
		}
		return Result;
	}

	inline std::vector<std::string> Describe(const TArray<FQuorvelTranslationEntry>& Entries)
	{
		std::vector<std::string> Result;
		for (const FQuorvelTranslationEntry& Item : Entries)
		{
			Result.push_back(ToUtf8(Item.Namespace + TEXT("|") + Item.Key + TEXT("|") + Item.Source + TEXT("|") + Item.Translation));
		}
		return Result;
	}

	inline void WriteText(const FString& Path, const FString& Text)
	{
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
		ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *Path, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM)) << ToUtf8(Path);
	}

	inline bool WaitForSourceSave(const FQuorvelTranslationDraft& Draft)
	{
		return FTestPump::PumpUntil([&Draft]() { return !Draft.IsSourceSaveRunning(); }, MaxToolPumps, 0.0f);
	}

	class FTranslationDraftTest : public testing::Test
	{
	protected:
		void SetUp() override { FDialogScript::Get().Reset(); }
		void TearDown() override
		{
			EXPECT_EQ(FDialogScript::Get().GetFailures(), TArray<FString>());
			FDialogScript::Get().Reset();
		}

		// Declares the cultures with catalogs of the given entries (the first culture's).
		void DeclareWithCatalog(std::initializer_list<const TCHAR*> Cultures, const std::vector<FQuorvelTranslationEntry>& Entries = {})
		{
			Mod.Declare(Cultures);
			Mod.Write();
			for (const TCHAR* Culture : Cultures)
			{
				const std::string Text = QuorvelLocalizationFixture::CatalogText(ToUtf8(Culture), Culture == *Cultures.begin() ? Entries : std::vector<FQuorvelTranslationEntry>{});
				WriteBytes(Mod.PayloadFile(Culture), std::vector<uint8>(Text.begin(), Text.end()));
			}
		}

		// An opened draft of the fixture's Mod.
		TSharedRef<FQuorvelTranslationDraft> OpenDraft(UQuorvelContract* Contract, FQuorvelTranslationDraft::FAwaitSourceSaves AwaitSourceSaves = nullptr) const
		{
			const TSharedRef<FQuorvelTranslationDraft> Draft =
				MakeShared<FQuorvelTranslationDraft>(Contract, Mod.ProjectFile(), TAttribute<bool>(), MoveTemp(AwaitSourceSaves));
			Draft->Open();
			return Draft;
		}
		TSharedRef<FQuorvelTranslationDraft> OpenDraft() const { return OpenDraft(Mod.Contract); }

		// The game texts of a declared "ja" draft with two stale rows: "Changed", whose published
		// source is now "New source", and "Gone", which is no longer published. Rows: "Greeting",
		// "Changed", "Gone".
		void DeclareStaleDraft() const
		{
			QuorvelLocalizationFixture::Publish(*Mod.Contract, TEXT("Game"), TEXT("Changed"), TEXT("New source"));
		}
		static void LoadStaleDraft(FQuorvelTranslationDraft& Draft)
		{
			Draft.SetTextMode(false);
			Draft.LoadDraftCatalog(QuorvelLocalizationFixture::Catalog(
				TEXT("ja"), {Entry(TEXT("Game"), TEXT("Changed"), TEXT("Old source"), TEXT("Kyu")), Entry(TEXT("Game"), TEXT("Gone"), TEXT("Removed"), TEXT("Old"))}));
		}
		TSharedRef<FQuorvelTranslationDraft> OpenStaleDraft()
		{
			DeclareStaleDraft();
			DeclareWithCatalog({TEXT("ja")});
			const TSharedRef<FQuorvelTranslationDraft> Draft = OpenDraft();
			LoadStaleDraft(*Draft);
			return Draft;
		}

		FQuorvelContentModFixture Mod;
	};

	// With the Mod editor distribution's engine folder, so that Save runs the tool stand-in's
	// "save-source" on an editable source package named by ".source-state.json".
	class FTranslationSourceSaveTest : public FTranslationDraftTest
	{
	protected:
		void SetUp() override
		{
			FTranslationDraftTest::SetUp();
			FPaths::SetEngineDir(FString(TEXT(QUORVEL_AUTHORING_DISTRIBUTION)) / TEXT("Engine/"));
			WriteSource(true);
			WriteText(Mod.ModDir() / TEXT(".source-state.json"), FString::Printf(TEXT("{\"source\": \"%s\"}"), *SourceFile()));
		}

		FString SourceFile() const { return Mod.Root() / TEXT("Library/Mod Ü.umod"); }
		// An editable source of the fixture's Mod, or one the tool refuses.
		void WriteSource(bool bEditable) const
		{
			WriteText(SourceFile(), FString::Printf(TEXT("{\"editableSource\": %s, \"id\": \"%s\", \"gameId\": \"arena\"}"), bEditable ? TEXT("true") : TEXT("false"),
										*FQuorvelTranslationFixture::ModId()));
		}
		// The source package's copy of a workspace file, empty when it carries none.
		FString SavedInSource(const TCHAR* Name) const
		{
			FString Text;
			TSharedPtr<FJsonObject> Source;
			const TSharedPtr<FJsonObject>* Files = nullptr;
			FString File;
			if (FFileHelper::LoadFileToString(Text, *SourceFile()) && FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Source) && Source.IsValid() &&
				Source->TryGetObjectField(TEXT("workspaceFiles"), Files))
			{
				(*Files)->TryGetStringField(Name, File);
			}
			return File;
		}

		FScopedPathOverrides PathsBefore;
	};
}
