#include "Editor/QuorvelEditorModule.h"
#include "Editor/QuorvelModWorkspace.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelContentValidation.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelProtectionFixture.h"
#include "Workspace/QuorvelModTool.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSettings.h"
#include "QuorvelTypes.h"

#include "Dom/JsonObject.h"
#include "EdGraphSchema_K2.h"
#include "Editor/EditorHookSlots.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "IDetailsView.h"
#include "Kismet2/BlueprintEditorUtils.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Logging/LogCapture.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "PackageTools.h"
#include "PropertyEditorModule.h"
#include "PropertyHandle.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using S = UEdGraphSchema_K2;

	// The granted SDK Blueprint: its own default "Speed" is the granted member, "Health" stays the
	// publisher's.
	constexpr const TCHAR* Granted = TEXT("/Game/Blueprints/BP_Granted");
	constexpr const TCHAR* GrantedObject = TEXT("/Game/Blueprints/BP_Granted.BP_Granted");
	constexpr const TCHAR* SettingsSection = TEXT("/Script/QuorvelRuntime.QuorvelSettings");

	// Every file below a folder with its SHA-256, by path.
	TMap<FString, FString> ListFiles(const FString& Folder)
	{
		TArray<FString> Found;
		IFileManager::Get().FindFilesRecursive(Found, *Folder, TEXT("*"), true, false);
		Found.Sort();
		TMap<FString, FString> Files;
		for (const FString& File : Found)
		{
			FString Sha256;
			FString Error;
			EXPECT_TRUE(QuorvelFiles::Sha256File(File, Sha256, Error)) << Utf8(Error);
			Files.Add(File, Sha256);
		}
		return Files;
	}

	// The files that are new or whose bytes differ.
	TArray<FString> Changed(const TMap<FString, FString>& Before, const TMap<FString, FString>& After)
	{
		TArray<FString> Paths;
		for (const TPair<FString, FString>& File : After)
		{
			const FString* Earlier = Before.Find(File.Key);
			if (Earlier == nullptr || *Earlier != File.Value)
			{
				Paths.Add(File.Key);
			}
		}
		for (const TPair<FString, FString>& File : Before)
		{
			if (!After.Contains(File.Key))
			{
				Paths.Add(File.Key);
			}
		}
		return Paths;
	}

	int32& DefaultOf(UBlueprint* Blueprint, const TCHAR* Name)
	{
		UObject* Default = Blueprint->GeneratedClass->GetDefaultObject();
		return *Blueprint->GeneratedClass->FindPropertyByName(FName(Name))->ContainerPtrToValuePtr<int32>(Default);
	}

	// The Mod editor started in this process on a workspace whose SDK grants its Blueprint
	// "/Game/Blueprints/BP_Granted" as an override in all four places: the Contract's policy
	// (public, editable, only "Speed" open), the API file, the settings and the loaded configuration.
	class QuorvelGrantedOverrideScenario : public FQuorvelProtectionFixture
	{
	protected:
		void SetUp() override
		{
			FString Api;
			ASSERT_TRUE(FFileHelper::LoadFileToString(Api, *ApiFile()));
			Api.TrimEndInline();
			Workspace.WriteText(ApiFile(), Api.LeftChop(1) + TEXT(", \"allowedOverridePackages\": [\"") + Granted + TEXT("\"]}"));
			FQuorvelProtectionFixture::SetUp();
			UseLauncherLine();
			// The configuration the editor loaded from the SDK's game settings; the settings read it.
			GConfig->SetArray(SettingsSection, TEXT("AllowedOverridePackages"), TArray<FString>({Granted}), GGameIni);
			GetMutableDefault<UQuorvelSettings>()->LoadConfig();
			Workspace.WriteModProject(FString::Printf(TEXT("{\"formatVersion\": 2, \"id\": \"%s\", \"pluginName\": \"%s\", \"gameId\": \"%s\", \"overridePackages\": []}"),
				FQuorvelWorkspaceFixture::ModId, FQuorvelWorkspaceFixture::PluginName, FQuorvelWorkspaceFixture::GameId));
			WriteGrantedBlueprint();

			Module.GetModWorkspace().SetSourceSaveRunnerForTests([](const FQuorvelToolCommand&) { return FQuorvelToolRunResult(); });
			Module.StartupModule();
			ASSERT_TRUE(Module.AreStartupHooksBound());
			Blueprint = LoadObject<UBlueprint>(nullptr, GrantedObject);
			ASSERT_NE(Blueprint, nullptr);
		}
		void TearDown() override
		{
			Module.ShutdownModule();
			FQuorvelProtectionFixture::TearDown();
		}

		FString ApiFile() const { return Workspace.SdkDir() / TEXT("Saved/Quorvel/Contract/api.json"); }
		FString OverrideFile() const { return Workspace.SdkDir() / TEXT("Content/Blueprints/BP_Granted.uasset"); }

		// The SDK's own Blueprint, published with its snapshot and saved in its content; the objects
		// made leave their name, so that a load reads the file.
		void WriteGrantedBlueprint()
		{
			UBlueprint* Original = MakeBlueprint(Granted, AActor::StaticClass());
			const FEdGraphPinType Int(S::PC_Int, NAME_None, nullptr, EPinContainerType::None, false, false);
			ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Original, TEXT("Speed"), Int));
			ASSERT_TRUE(FBlueprintEditorUtils::AddMemberVariable(Original, TEXT("Health"), Int));
			Original->FindVariable(TEXT("Speed"))->DefaultValue = TEXT("10");
			Original->FindVariable(TEXT("Health"))->DefaultValue = TEXT("100");
			FKismetEditorUtilities::CompileBlueprint(Original);

			FQuorvelAssetRule Rule;
			Rule.bPublic = true;
			Rule.bEditable = true;
			FQuorvelAssetInfo& Policy = Publish(Granted, UBlueprint::StaticClass()->GetPathName(), true, true);
			QuorvelAssetPolicy::Snapshot(Original, Rule, Policy);
			// The grant opens exactly the one default.
			for (FQuorvelAssetFieldInfo& Field : Policy.Fields)
			{
				Field.bEditable = Field.Path == TEXT("Speed");
			}
			ASSERT_TRUE(Policy.Fields.ContainsByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path == TEXT("Speed"); }));

			UPackage* Package = Original->GetOutermost();
			ASSERT_TRUE(UPackage::SavePackage(Package, Original, RF_Standalone, *OverrideFile()));
			static int32 Moved = 0;
			Package->Rename(*FString::Printf(TEXT("/Temp/QuorvelGrantedOverride%d"), ++Moved));
			Original->ClearFlags(RF_Standalone);
			Original->MarkAsGarbage();
		}

		FQuorvelAssetInfo& Policy() const
		{
			return *Contract->AssetPolicies.FindByPredicate([](const FQuorvelAssetInfo& Info) { return Info.PackagePath == Granted; });
		}

		bool Validate(const UObject* Object)
		{
			Error.Reset();
			return QuorvelAssetPolicy::Validate(Object, *Contract, Error);
		}

		// A normal package save of the Blueprint to its override file, its refusals collected.
		bool Save(FLogCaptureDevice& Errors) const
		{
			Blueprint->MarkPackageDirty();
			return UPackage::SavePackage(Blueprint->GetOutermost(), Blueprint, RF_Standalone, *OverrideFile(), &Errors);
		}

		// The package loaded again from its file.
		UBlueprint* Reload() const
		{
			TArray<UPackage*> Reloaded;
			FText Message;
			EXPECT_TRUE(UPackageTools::ReloadPackages({Blueprint->GetOutermost()}, Reloaded, Message)) << Utf8(Message.ToString());
			return Reloaded.Num() == 1 ? FindObject<UBlueprint>(Reloaded[0], TEXT("BP_Granted")) : nullptr;
		}

		TArray<FString> Recorded() const
		{
			TSharedPtr<FJsonObject> Project;
			FString ReadError;
			TArray<FString> Names;
			EXPECT_TRUE(QuorvelFiles::ReadJson(Workspace.ModProjectFile(), 1 << 20, Project, ReadError)) << Utf8(ReadError);
			if (Project.IsValid())
			{
				Project->TryGetStringArrayField(TEXT("overridePackages"), Names);
			}
			return Names;
		}

		FString ModProjectText() const
		{
			FString Text;
			EXPECT_TRUE(FFileHelper::LoadFileToString(Text, *Workspace.ModProjectFile()));
			return Text;
		}

		TSharedRef<IDetailsView> DetailsOfDefaults() const
		{
			FPropertyEditorModule& Editor = FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor"));
			const TSharedRef<IDetailsView> View = Editor.CreateDetailView(FDetailsViewArgs());
			View->SetObject(Blueprint->GeneratedClass->GetDefaultObject(), true);
			return View;
		}

		FQuorvelEditorModule Module;
		UBlueprint* Blueprint = nullptr;
		FString Error;
	};
}

// The granted default is edited in the Details panel, compiled, validated, saved to its override
// file alone, recorded in the Mod project, and found again by a reload from disk; a second reload
// of the unchanged file writes nothing.
TEST_F(QuorvelGrantedOverrideScenario, AGrantedDefaultIsEditedSavedRecordedAndReloaded)
{
	// The grant stands in all four places.
	EXPECT_TRUE(Policy().bPublic && Policy().bEditable);
	EXPECT_EQ(Utf8(Policy().ClassPath), "/Script/Engine.Blueprint");
	TSharedPtr<FJsonObject> Api;
	ASSERT_TRUE(QuorvelFiles::ReadJson(ApiFile(), 1 << 20, Api, Error)) << Utf8(Error);
	TArray<FString> ApiGrants;
	Api->TryGetStringArrayField(TEXT("allowedOverridePackages"), ApiGrants);
	TArray<FString> ConfigGrants;
	GConfig->GetArray(SettingsSection, TEXT("AllowedOverridePackages"), ConfigGrants, GGameIni);
	for (const TArray<FString>& Grants : {ApiGrants, ConfigGrants, GetDefault<UQuorvelSettings>()->AllowedOverridePackages})
	{
		EXPECT_EQ(Grants, TArray<FString>({Granted}));
	}

	// 1. Load: the member is the generated class's own, and the Blueprint keeps its published baseline.
	const FProperty* Speed = Blueprint->GeneratedClass->FindPropertyByName(TEXT("Speed"));
	ASSERT_NE(Speed, nullptr);
	EXPECT_EQ(Speed->GetOwnerClass(), Blueprint->GeneratedClass.Get());
	ASSERT_TRUE(Validate(Blueprint)) << Utf8(Error);
	FString DependencyError;
	EXPECT_TRUE(QuorvelAssetPolicy::ValidateLoadedAutomaticDependencies(*Contract, DependencyError)) << Utf8(DependencyError);

	// 2. Edit: exactly the granted default is open, in the hook and in the Details panel.
	UObject* Defaults = Blueprint->GeneratedClass->GetDefaultObject();
	EXPECT_TRUE(FEditorHookSlots::PropertyEdit.Execute(Defaults, Speed, TEXT("Speed")));
	EXPECT_FALSE(FEditorHookSlots::PropertyEdit.Execute(Defaults, Blueprint->GeneratedClass->FindPropertyByName(TEXT("Health")), TEXT("Health")));
	const TSharedRef<IDetailsView> View = DetailsOfDefaults();
	const TSharedPtr<IPropertyHandle> Handle = View->GetPropertyHandle(TEXT("Speed"));
	ASSERT_TRUE(Handle.IsValid());
	EXPECT_TRUE(Handle->IsEditable());
	EXPECT_FALSE(View->GetPropertyHandle(TEXT("Health"))->IsEditable());
	EXPECT_EQ(Handle->SetValue(25), FPropertyAccess::Success);
	int32 Shown = 0;
	EXPECT_EQ(Handle->GetValue(Shown), FPropertyAccess::Success);
	EXPECT_EQ(Shown, 25);

	// 3. Recompile: still the generated class's own member, with the written value.
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	ASSERT_NE(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Speed")), nullptr);
	EXPECT_EQ(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Speed"))->GetOwnerClass(), Blueprint->GeneratedClass.Get());
	EXPECT_EQ(DefaultOf(Blueprint, TEXT("Speed")), 25);

	// 4. Validate: the granted change passes; an ungranted one does not.
	EXPECT_TRUE(Validate(Blueprint)) << Utf8(Error);
	DefaultOf(Blueprint, TEXT("Health")) = 1;
	EXPECT_FALSE(Validate(Blueprint));
	EXPECT_EQ(Utf8(Error), Utf8(FString(QuorvelAssetPolicy::FieldValidationFailed) + Granted + TEXT(" :: Health (value is read-only)")));
	DefaultOf(Blueprint, TEXT("Health")) = 100;
	EXPECT_TRUE(Validate(Blueprint)) << Utf8(Error);

	// 5. Save: the check accepts the package, and a normal save (which also asks the engine's save
	// permission with the file) writes its exact file and nothing else of the SDK workspace.
	const FString File = FPackageName::LongPackageNameToFilename(Granted, FPackageName::GetAssetPackageExtension());
	EXPECT_TRUE(FPaths::ConvertRelativePathToFull(File).Equals(FPaths::ConvertRelativePathToFull(OverrideFile()), ESearchCase::IgnoreCase)) << Utf8(File);
	EXPECT_TRUE(IFileManager::Get().FileExists(*OverrideFile())) << "the override replaces an existing asset of the workspace";
	FString GateError;
	EXPECT_TRUE(FObjectHookSlots::IsPackageSaveAllowed(Blueprint->GetOutermost(), false, GateError)) << Utf8(GateError);
	ASSERT_TRUE(FCoreUObjectDelegates::IsPackageOKToSaveDelegate.IsBound());
	FLogCaptureDevice Errors;
	EXPECT_TRUE(FCoreUObjectDelegates::IsPackageOKToSaveDelegate.Execute(Blueprint->GetOutermost(), OverrideFile(), &Errors));
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>());
	const TMap<FString, FString> Before = ListFiles(Workspace.SdkDir());
	ASSERT_TRUE(Save(Errors)) << Utf8(Errors.GetMessages().IsEmpty() ? FString() : Errors.GetMessages()[0]);
	EXPECT_FALSE(Blueprint->GetOutermost()->IsDirty());
	EXPECT_EQ(Changed(Before, ListFiles(Workspace.SdkDir())), TArray<FString>({OverrideFile()}));

	// 6. Record.
	EXPECT_EQ(Recorded(), TArray<FString>({Granted}));

	// 7. Reload: a new object with the saved value, valid, beside valid dependencies.
	UBlueprint* Edited = Blueprint;
	Blueprint = Reload();
	ASSERT_NE(Blueprint, nullptr);
	EXPECT_NE(Blueprint, Edited);
	ASSERT_NE(Blueprint->GeneratedClass.Get(), nullptr);
	ASSERT_NE(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Speed")), nullptr);
	EXPECT_EQ(Blueprint->GeneratedClass->FindPropertyByName(TEXT("Speed"))->GetOwnerClass(), Blueprint->GeneratedClass.Get());
	EXPECT_EQ(DefaultOf(Blueprint, TEXT("Speed")), 25);
	EXPECT_TRUE(Validate(Blueprint)) << Utf8(Error);
	EXPECT_TRUE(QuorvelAssetPolicy::ValidateLoadedAutomaticDependencies(*Contract, DependencyError)) << Utf8(DependencyError);

	// 8. Reopen without change: nothing is written, no backup appears.
	const TMap<FString, FString> Saved = ListFiles(Workspace.SdkDir());
	Blueprint = Reload();
	ASSERT_NE(Blueprint, nullptr);
	EXPECT_EQ(Changed(Saved, ListFiles(Workspace.SdkDir())), TArray<FString>());
	EXPECT_EQ(DefaultOf(Blueprint, TEXT("Speed")), 25);
}

// A save the check refuses writes no file and leaves the Mod project as it was; a package the
// settings do not list is saved but not recorded; a policy without the edit grant keeps the
// default read-only.
TEST_F(QuorvelGrantedOverrideScenario, WithoutTheGrantNothingIsOpenedWrittenOrRecorded)
{
	const FString ProjectBefore = ModProjectText();
	const TMap<FString, FString> Before = ListFiles(Workspace.SdkDir());
	DefaultOf(Blueprint, TEXT("Health")) = 1;
	FLogCaptureDevice Errors;
	EXPECT_FALSE(Save(Errors));
	EXPECT_EQ(Errors.GetMessages(), TArray<FString>({FString(QuorvelAssetPolicy::FieldValidationFailed) + Granted + TEXT(" :: Health (value is read-only)")}));
	EXPECT_EQ(Changed(Before, ListFiles(Workspace.SdkDir())), TArray<FString>());
	EXPECT_EQ(Utf8(ModProjectText()), Utf8(ProjectBefore));
	DefaultOf(Blueprint, TEXT("Health")) = 100;

	GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages.Reset();
	DefaultOf(Blueprint, TEXT("Speed")) = 30;
	Errors.Clear();
	ASSERT_TRUE(Save(Errors)) << Utf8(Errors.GetMessages().IsEmpty() ? FString() : Errors.GetMessages()[0]);
	EXPECT_EQ(Recorded(), TArray<FString>()) << "a package the settings do not list is not recorded";

	Policy().bEditable = false;
	UObject* Defaults = Blueprint->GeneratedClass->GetDefaultObject();
	EXPECT_FALSE(FEditorHookSlots::PropertyEdit.Execute(Defaults, Blueprint->GeneratedClass->FindPropertyByName(TEXT("Speed")), TEXT("Speed")));
	const TSharedPtr<IPropertyHandle> Handle = DetailsOfDefaults()->GetPropertyHandle(TEXT("Speed"));
	ASSERT_TRUE(Handle.IsValid());
	EXPECT_FALSE(Handle->IsEditable());
	EXPECT_NE(Handle->SetValue(40), FPropertyAccess::Success);
	EXPECT_EQ(DefaultOf(Blueprint, TEXT("Speed")), 30);
}

// The engine's save permission keeps the override to its own file: a save of the granted package
// to another file of the workspace is refused with both files named, writes nothing, leaves the
// package dirty and the Mod project as it was.
TEST_F(QuorvelGrantedOverrideScenario, AnOverrideSavedToAnotherFileIsRefused)
{
	const FString ProjectBefore = ModProjectText();
	const TMap<FString, FString> Before = ListFiles(Workspace.SdkDir());
	const FString Copy = Workspace.SdkDir() / TEXT("Content/Blueprints/BP_Copy.uasset");
	DefaultOf(Blueprint, TEXT("Speed")) = 30;
	Blueprint->MarkPackageDirty();
	FLogCaptureDevice Errors;
	FScopedLogCapture Quiet;
	EXPECT_FALSE(UPackage::SavePackage(Blueprint->GetOutermost(), Blueprint, RF_Standalone, *Copy, &Errors));
	ASSERT_FALSE(Errors.GetMessages().IsEmpty());
	EXPECT_EQ(Utf8(Errors.GetMessages()[0]), Utf8(FString(Granted) + TEXT(" may be saved only to its own file ")
		+ FPackageName::LongPackageNameToFilename(Granted) + TEXT(".uasset or .umap, not to ") + Copy));
	EXPECT_EQ(Changed(Before, ListFiles(Workspace.SdkDir())), TArray<FString>());
	EXPECT_TRUE(Blueprint->GetOutermost()->IsDirty());
	EXPECT_EQ(Utf8(ModProjectText()), Utf8(ProjectBefore));
}
