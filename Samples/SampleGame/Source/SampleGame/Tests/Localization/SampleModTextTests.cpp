// A player whose language is French sees the game's published texts and a Mod's own texts in
// French while the Mods that translate them run: a translation-only Mod translates a game text,
// and a content Mod ships an actor Blueprint whose label lies in the Mod's own text namespace,
// together with that label's French translation, which the game's Announce logs in French.
#include "QuorvelActor.h"
#include "SampleArenaContent.h"
#include "QuorvelSubsystem.h"

#include "EngineTestFixture.h"
#include "QuorvelLocalizationFixture.h"
#include "QuorvelModFolderFixture.h"
#include "QuorvelTestSupport.h"
#include "TestScope.h"

#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/GameInstance.h"
#include "Logging/LogCapture.h"
#include "Misc/TestPump.h"
#include "UObject/Package.h"
#include "UObject/ScriptAssembler.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QuorvelLocalizationFixture;

namespace
{
	FString ToFString(const std::string& Text)
	{
		return FString(UTF8_TO_TCHAR(Text.c_str()));
	}

	const TCHAR* const LabelSource = TEXT("Spare gear inside");
	const TCHAR* const LabelFrench = TEXT("Du mat\u00e9riel de rechange");

	// The Mod's sign: a Mod actor Blueprint whose Label defaults to a text of the Mod's own
	// namespace, saved as the Mod's cooked package.
	std::string SignPackage(const FQuorvelFixtureMod& Mod)
	{
		UPackage* Package = CreatePackage(*(Mod.ContentRoot() + TEXT("Blueprints/BP_Sign")));
		UBlueprint* Blueprint = NewObject<UBlueprint>(Package, TEXT("BP_Sign"), RF_Public);
		Blueprint->ParentClass = AQuorvelActor::StaticClass();
		UBlueprintGeneratedClass* Class = UBlueprintGeneratedClass::CreateGeneratedClass(Package, TEXT("BP_Sign_C"), AQuorvelActor::StaticClass(), Blueprint);
		Blueprint->GeneratedClass = Class;
		FProperty* Label = FScriptAssembler::AddProperty<FText>(Class, TEXT("Label"), CPF_Edit);
		Class->LinkGeneratedClass();
		const FString Default = FString::Printf(TEXT("NSLOCTEXT(\"%s\", \"Label\", \"%s\")"), *ToFString(Mod.TextNamespace("Signs")), LabelSource);
		UObject* Defaults = Class->GetDefaultObject();
		EXPECT_NE(Label->ImportText_InContainer(*Default, Defaults, Defaults, PPF_None), nullptr) << ToUtf8(Default);
		return QuorvelModPackageBytes(*Blueprint);
	}

	class SampleModTexts : public FEngineTestFixture
	{
		// The Mod's sign and the arena's content go with the test, after the game.
		FTestScope Scope{ETestScope::Packages};
	};
}

TEST_F(SampleModTexts, GameAndModTextsShowInFrenchWhileTheirModsRun)
{
	FScopedTextLocalization Text(TEXT("fr"));
	FQuorvelModFolderFixture Folder;
	FQuorvelFixtureMod Words(0x5101, "French Words");
	Words.bTranslationOnly = true;
	Words.Translate("fr", CatalogText("fr", {{GameNamespace, GreetingKey, GreetingSource, TEXT("Bonjour")}}));
	FQuorvelFixtureMod Signs(0x5102, "Arena Signs");
	Signs.Content.emplace_back("Blueprints/BP_Sign.uasset", SignPackage(Signs));
	Signs.Translate("fr", CatalogText("fr", {{ToFString(Signs.TextNamespace("Signs")), TEXT("Label"), LabelSource, LabelFrench}}));
	Folder.Write(Words);
	Folder.Write(Signs);

	UGameInstance* Game = CreateGameInstance();
	UQuorvelSubsystem* Subsystem = Game->GetSubsystem<UQuorvelSubsystem>();
	{
		FScopedLogCapture Quiet;
		ASSERT_TRUE(FTestPump::PumpUntil([Subsystem] { return Subsystem->IsReady(); }, 40, 0.05f)) << ToUtf8(Subsystem->GetLastError());
	}
	const TArray<FQuorvelInfo> Installed = Subsystem->GetInstalledMods();
	for (const FQuorvelFixtureMod* Mod : {&Words, &Signs})
	{
		const FQuorvelInfo* Info = Installed.FindByPredicate([Mod](const FQuorvelInfo& Each) { return Each.Id == ToFString(Mod->Id()); });
		ASSERT_NE(Info, nullptr) << Mod->Name;
		EXPECT_EQ(Info->State, EQuorvelState::Mounted) << Mod->Name << ": " << ToUtf8(Info->Error);
	}

	// The label as the Mod's package holds it, loaded from its content Pak.
	UClass* Class = LoadObject<UClass>(nullptr, *(Signs.ContentRoot() + TEXT("Blueprints/BP_Sign.BP_Sign_C")));
	ASSERT_NE(Class, nullptr);
	const FTextProperty* LabelProperty = CastField<FTextProperty>(Class->FindPropertyByName(TEXT("Label")));
	ASSERT_NE(LabelProperty, nullptr);
	const FText Label = *LabelProperty->ContainerPtrToValuePtr<FText>(Class->GetDefaultObject());
	EXPECT_EQ(FTextInspector::GetNamespace(Label).Get(FString()), ToFString(Signs.TextNamespace("Signs")));
	EXPECT_EQ(ToUtf8(Label.ToString()), ToUtf8(LabelFrench));
	EXPECT_EQ(ToUtf8(Text.ShowGreeting()), "Bonjour");

	// The game's Announce, through which a Mod's code shows its own texts, logs the label in French.
	const FSampleArenaContent Arena(TEXT("/SampleArenaTexts/"));
	UFunction* Announce = Arena.Library->FindFunctionByName(TEXT("Announce"));
	ASSERT_NE(Announce, nullptr);
	{
		FScopedLogCapture Log;
		FText Message = Label;
		Arena.Library->GetDefaultObject()->ProcessEvent(Announce, &Message);
		std::vector<std::string> Lines;
		for (const FString& Line : Log.GetMessages(TEXT("LogBlueprintUserMessages")))
		{
			Lines.push_back(ToUtf8(Line));
		}
		EXPECT_EQ(Lines, std::vector<std::string>{ToUtf8(FString(TEXT("Arena announcement: ")) + LabelFrench)}) << "no owner, no brackets";
	}

	// The translations leave with the game's Mods.
	Game->Shutdown();
	EXPECT_EQ(ToUtf8(Label.ToString()), ToUtf8(LabelSource));
	EXPECT_EQ(ToUtf8(Text.ShowGreeting()), ToUtf8(GreetingSource));
}
