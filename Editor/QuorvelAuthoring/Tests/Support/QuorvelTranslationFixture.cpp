/*
 * Writes a Mod workspace from three JSON objects held in memory, and for content work also mounts
 * the Mod's content folder. The objects start with equal values but are separate, so a test can
 * make one file disagree with the others. The constructor writes the files once; later changes,
 * including those of Declare, reach the disk only with another Write.
 */
#include "QuorvelTranslationFixture.h"

#include "QuorvelContract.h"
#include "QuorvelLocalizationFixture.h"
#include "EditorTestFixture.h"
#include "UObject/GarbageCollection.h"

#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
	TSharedRef<FJsonObject> Metadata(FQuorvelTranslationFixture::EModType Type)
	{
		TSharedRef<FJsonObject> Json = MakeShared<FJsonObject>();
		Json->SetStringField(TEXT("gameId"), FQuorvelTranslationFixture::GameId);
		Json->SetStringField(TEXT("hostContract"), FQuorvelTranslationFixture::ContractId);
		Json->SetNumberField(TEXT("apiVersion"), FQuorvelTranslationFixture::ApiVersion);
		Json->SetStringField(TEXT("id"), FQuorvelTranslationFixture::ModId());
		Json->SetStringField(TEXT("pluginName"), FQuorvelTranslationFixture::PluginName());
		Json->SetStringField(TEXT("modType"), Type == FQuorvelTranslationFixture::EModType::Translation ? TEXT("translation") : TEXT("content"));
		return Json;
	}
}

FQuorvelTranslationFixture::FQuorvelTranslationFixture(EModType Type)
	: Contract(QuorvelLocalizationFixture::NewContract())
	, Project(Metadata(Type))
	, Template(Metadata(Type))
	, Sibling(Metadata(Type))
{
	// The metadata carries the same three constants, so the Mod and the Contract match until a
	// test changes one side.
	Contract->GameId = GameId;
	Contract->ContractId = ContractId;
	Contract->ApiVersion = ApiVersion;
	// Making the deepest folder also makes the Mod folder that Write saves into.
	std::filesystem::create_directories(ToUtf8(ModDir() / TEXT("Translations")));
	if (Type == EModType::Translation)
	{
		// A translation-only Mod declares at least one language.
		Declare({TEXT("fr")});
	}
	Write();
}

void FQuorvelTranslationFixture::Declare(std::initializer_list<const TCHAR*> Cultures)
{
	Declare(*Project, Cultures);
	Declare(*Template, Cultures);
	Declare(*Sibling, Cultures);
}

void FQuorvelTranslationFixture::Declare(FJsonObject& Json, std::initializer_list<const TCHAR*> Cultures)
{
	TArray<TSharedPtr<FJsonValue>> Patches;
	for (const TCHAR* Culture : Cultures)
	{
		TSharedRef<FJsonObject> Patch = MakeShared<FJsonObject>();
		Patch->SetStringField(TEXT("culture"), Culture);
		// "fr" gives "Translations/fr.json", relative to the Mod folder and the same file that
		// PayloadFile names.
		Patch->SetStringField(TEXT("payloadPath"), FString(TEXT("Translations/")) + Culture + TEXT(".json"));
		Patches.Add(MakeShared<FJsonValueObject>(Patch));
	}
	// Replaces the whole earlier list: declaring "fr" and then "de" leaves only "de". With no
	// cultures the field stays, as an empty array.
	Json.SetArrayField(TEXT("localizationPatches"), Patches);
	if (Cultures.size() > 0)
	{
		Json.SetStringField(TEXT("localizationDefaultCulture"), *Cultures.begin());
	}
	else
	{
		// An empty list has no first element to read, and a default left by an earlier Declare
		// would name a culture that is no longer listed.
		Json.RemoveField(TEXT("localizationDefaultCulture"));
	}
}

FString FQuorvelTranslationFixture::Text(const TSharedRef<FJsonObject>& Json)
{
	FString Result;
	FJsonSerializer::Serialize(Json, TJsonWriterFactory<>::Create(&Result));
	return Result;
}

void FQuorvelTranslationFixture::Write() const
{
	FFileHelper::SaveStringToFile(Text(Project), *ProjectFile(), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
	FFileHelper::SaveStringToFile(Text(Template), *TemplateFile(), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
	// The constructor has already written this file with the flag at its initial true. Clearing
	// the flag stops further writes but does not delete that file.
	if (bWriteSibling)
	{
		FFileHelper::SaveStringToFile(Text(Sibling), *SiblingFile(), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
	}
}

FQuorvelContentModFixture::FQuorvelContentModFixture()
{
	std::filesystem::create_directories(ToUtf8(ContentDir()));
	// Both sides end in a slash, so "/<plugin name>/Menu/Title" maps to "Content/Menu/Title".
	FPackageName::RegisterMountPoint(TEXT("/") + PluginName() + TEXT("/"), ContentDir() + TEXT("/"));
}

FQuorvelContentModFixture::~FQuorvelContentModFixture()
{
	// The Mod's packages go with it, so a later test may make its objects again.
	DiscardTestPackagesUnder(TEXT("/") + PluginName() + TEXT("/"));
	CollectGarbage();
	// Takes the same two strings as the registration, and comes last so that the packages are
	// discarded while their path is still mounted.
	FPackageName::UnRegisterMountPoint(TEXT("/") + PluginName() + TEXT("/"), ContentDir() + TEXT("/"));
}

UPackage* FQuorvelContentModFixture::NewPackage(const FString& RelativeName)
{
	return CreatePackage(*PackageName(RelativeName));
}

void FQuorvelContentModFixture::Save(UPackage* Package, const FString& RelativeName, const TCHAR* Extension) const
{
	// The slash operator binds before the plus, so the extension joins the name directly, as in
	// "Menu/Title.uasset". RelativeName should be the one given to NewPackage, or the file lies
	// where the mount does not look for that package.
	const FString File = ContentDir() / RelativeName + Extension;
	// No single asset is named, so the objects in the package that carry either flag are what gets
	// saved, along with what they need.
	EXPECT_TRUE(UPackage::SavePackage(Package, nullptr, EObjectFlags(RF_Public | RF_Standalone), *File)) << ToUtf8(File);
}
