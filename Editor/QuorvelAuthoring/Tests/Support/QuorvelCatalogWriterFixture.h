#pragma once

#include "Compiler/Catalog/QuorvelCatalogWriter.h"
#include "QuorvelProtectionFixture.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelTypes.h"

#include "Engine/Blueprint.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"

#include <gtest/gtest.h>

// A Mod of its own beside the fixture's, so that no Blueprint another test left in memory is
// in it: its content mounted, one saved entry Blueprint, its project file on the command line.
// Each test writes its own manifest template.
class FQuorvelCatalogWriterFixture : public FQuorvelProtectionFixture
{
protected:
	static inline const FString Plugin = TEXT("QV_Writer");
	static inline const FString EntryClass = TEXT("/QV_Writer/BP_Entry.BP_Entry_C");

	void SetUp() override
	{
		FQuorvelProtectionFixture::SetUp();
		PreviousCommandLine = FCommandLine::Get();
		Contract->EngineVersion = TEXT("5.0.1");
		Contract->ContractId = TEXT("c0ffee");
		FQuorvelTypeInfo& Actor = Contract->Types.AddDefaulted_GetRef();
		Actor.ClassPath = FSoftClassPath(AActor::StaticClass()->GetPathName());
		Actor.bAllowInheritance = true;
		Actor.bAllowModDescendants = true;
		OpenMod(Plugin);
	}

	void TearDown() override
	{
		FPackageName::UnRegisterMountPoint(ModRoot(), ContentDir);
		FCommandLine::Set(*PreviousCommandLine);
		FQuorvelProtectionFixture::TearDown();
	}

	// Makes PluginName the Mod the writer runs for: its folder, content mounted, project file on
	// the command line and a saved entry Blueprint. The lifecycle gate has its own tests; the Mod
	// has no "project.json".
	void OpenMod(const FString& PluginName)
	{
		if (!ModPlugin.IsEmpty())
		{
			FPackageName::UnRegisterMountPoint(ModRoot(), ContentDir);
		}
		ModPlugin = PluginName;
		ModDir = Workspace.Root() / TEXT("My Mods") / PluginName;
		Workspace.WriteText(ModDir / TEXT("Mod.qvelproject"),
			FString::Printf(TEXT(R"({"formatVersion": 2, "id": "hello-arena", "pluginName": "%s", "modType": "content"})"), *PluginName));
		FCommandLine::Set(*FString::Printf(TEXT("-QuorvelProject=\"%s\" -QuorvelSDKOffline"), *(ModDir / TEXT("Mod.qvelproject"))));
		ContentDir = ModDir / TEXT("Content/");
		IFileManager::Get().MakeDirectory(*ContentDir, true);
		FPackageName::RegisterMountPoint(ModRoot(), ContentDir);
		UQuorvelExportSettings::SetActiveModPlugin(PluginName);
		SaveBlueprint(ModRoot() + TEXT("BP_Entry"), AActor::StaticClass());
		WriteTemplate(TEXT(R"("additionalAssets": [], "publishedMaps": [])"), ModRoot() + TEXT("BP_Entry.BP_Entry_C"));
	}

	FString ModRoot() const { return TEXT("/") + ModPlugin + TEXT("/"); }

	UBlueprint* SaveBlueprint(const FString& PackageName, UClass* Parent) const
	{
		UPackage* Package = CreatePackage(*PackageName);
		const FString Name = FPackageName::GetShortName(PackageName);
		MoveAside(Package, Name);
		UBlueprint* Blueprint = FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*Name), BPTYPE_Normal);
		FKismetEditorUtilities::CompileBlueprint(Blueprint);
		Save(Blueprint);
		return Blueprint;
	}

	// A test before this one may have left an object of that name.
	static void MoveAside(UPackage* Package, const FString& Name)
	{
		static int32 Moved = 0;
		if (UObject* Earlier = FindObject<UObject>(Package, *Name))
		{
			Earlier->Rename(*FString::Printf(TEXT("%s_Earlier%d"), *Name, ++Moved), GetTransientPackage());
		}
	}

	static void Save(UObject* Asset)
	{
		const FString File = FPackageName::LongPackageNameToFilename(Asset->GetOutermost()->GetName(), FPackageName::GetAssetPackageExtension());
		ASSERT_TRUE(UPackage::SavePackage(Asset->GetOutermost(), Asset, RF_Public | RF_Standalone, *File));
	}

	void WriteTemplate(const FString& Lists, const FString& Entry = EntryClass) const
	{
		Workspace.WriteText(ModDir / TEXT("manifest.template.json"),
			FString::Printf(TEXT(R"({"id": "hello-arena", "entryClass": "%s", %s})"), *Entry, *Lists));
	}

	bool Run() { return Run(ModPlugin); }
	// As the catalog commandlet, with an empty text: a step may keep what an earlier one left there.
	bool Run(const FString& PluginName)
	{
		Error.Reset();
		return QuorvelCompiler::WriteModCatalog(PluginName, Out.Path(), Error);
	}

	bool WroteNothing() const { return !FPaths::FileExists(Out / TEXT("host-usage.json")) && !FPaths::FileExists(Out / TEXT("catalog.json")); }

	FScopedTempDir Out;
	FString Error;
	FString ModPlugin;
	FString ModDir;
	FString ContentDir;
	FString PreviousCommandLine;
};
