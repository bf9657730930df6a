/*
 * Command-line entry points for authoring work in the editor: creating a first Mod Blueprint,
 * baking names, writing a Mod catalog or checking its source against the SDK, and exporting SDK
 * baselines. Each Main parses its switches, hands the work to a helper or does it in place, logs
 * the outcome and turns it into an exit code. The seed command is the one that does its work here,
 * and it approves the request before it loads the parent class or creates a package.
 */
#include "QuorvelCommandlets.h"

#include "Compiler/Catalog/QuorvelCatalogWriter.h"
#include "Editor/Commandlets/QuorvelBaselineExport.h"
#include "Editor/Commandlets/QuorvelNameBaking.h"
#include "Compiler/QuorvelLifecycle.h"
#include "Workspace/QuorvelSourceCompatibility.h"
#include "QuorvelContract.h"
#include "QuorvelLog.h"
#include "QuorvelSettings.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Logging/CoreLogCategories.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "HAL/FileManager.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"

namespace
{
	constexpr int32 ExitSuccess = 0;
	constexpr int32 ExitFailure = 1;
	// A separate code lets the calling process tell an incomplete command line from work that was
	// tried and failed.
	constexpr int32 ExitMissingSwitch = 2;

	// The engine reads these flags from the class default object before Main runs, so they have to
	// be set in the constructors.
	void SetEditorOnlyFlags(UCommandlet& Commandlet)
	{
		Commandlet.IsServer = false;
		Commandlet.IsClient = false;
		Commandlet.IsEditor = true;
		Commandlet.LogToConsole = true;
	}

	// The seed request passes the editor's own checks: a Mod project file, a package inside the
	// Mod's root that does not exist yet, and a parent the Contract opens to Mod descendants.
	bool IsApprovedSeed(const FString& ProjectFile, const FString& Package, const FString& ParentClass, const FString& PackageFile)
	{
		// The Mod's name is the folder that holds the project file: for "D:/Mods/Lantern/<project
		// file>" it is "Lantern", and the package must then begin with "/Lantern/".
		const FString Plugin = FPaths::GetCleanFilename(FPaths::GetPath(ProjectFile));
		const UQuorvelContract* Contract = Cast<UQuorvelContract>(GetDefault<UQuorvelSettings>()->ContractAsset.TryLoad());
		// A Contract that cannot load leaves Type null, so the request is refused rather than let
		// through unchecked.
		const FQuorvelTypeInfo* Type = Contract != nullptr ? Contract->FindType(ParentClass) : nullptr;
		// Inheritance and Mod descendants are separate permissions, and the parent needs both. The
		// file test keeps the seed from overwriting an existing asset.
		return FPaths::GetCleanFilename(ProjectFile).Equals(QuorvelLifecycle::ProjectFileName, ESearchCase::IgnoreCase) && !Plugin.IsEmpty()
			&& Package.StartsWith(TEXT("/") + Plugin + TEXT("/"), ESearchCase::IgnoreCase) && FPackageName::IsValidLongPackageName(Package)
			&& Type != nullptr && Type->bAllowInheritance && Type->bAllowModDescendants && !IFileManager::Get().FileExists(*PackageFile);
	}
}

UQuorvelAuthorSeedCommandlet::UQuorvelAuthorSeedCommandlet()
{
	SetEditorOnlyFlags(*this);
}

int32 UQuorvelAuthorSeedCommandlet::Main(const FString& Params)
{
	FString Package;
	if (!FParse::Value(*Params, TEXT("CreateModBlueprint="), Package))
	{
		return ExitMissingSwitch;
	}
	FString ProjectFile;
	FString ParentClass;
	// The project file is read from the process command line, the other values from Params. If it
	// is absent, ProjectFile stays empty, no Mod name can be derived and the approval fails with
	// code 1, not 2.
	FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ProjectFile);
	FParse::Value(*Params, TEXT("ParentClass="), ParentClass);
	// This one path serves both the approval's existence test and the final save, so the file
	// tested is the file written.
	const FString PackageFile = FPackageName::LongPackageNameToFilename(Package, FPackageName::GetAssetPackageExtension());
	if (!IsApprovedSeed(ProjectFile, Package, ParentClass, PackageFile))
	{
		UE_LOG(LogTemp, Error, TEXT("%s"), QuorvelCommandletTexts::SeedRefused);
		return ExitFailure;
	}
	UClass* Parent = LoadObject<UClass>(nullptr, *ParentClass);
	// The Contract's approval does not replace the engine's own rule on which classes can be a
	// Blueprint parent; both must agree.
	if (Parent == nullptr || !FKismetEditorUtilities::CanCreateBlueprintOfClass(Parent))
	{
		UE_LOG(LogQuorvel, Error, QuorvelCommandletTexts::SeedParentRefused, *ParentClass);
		return ExitFailure;
	}
	UPackage* Outer = CreatePackage(*Package);
	// The Blueprint takes the package's short name, so "/Lantern/Items/Lamp" holds "Lamp" and can
	// be found by its package path.
	UBlueprint* Blueprint = Outer != nullptr ? FKismetEditorUtilities::CreateBlueprint(Parent, Outer, FName(*FPackageName::GetShortName(Package)), BPTYPE_Normal,
													UBlueprint::StaticClass(), UBlueprintGeneratedClass::StaticClass())
											 : nullptr;
	if (Blueprint == nullptr)
	{
		UE_LOG(LogQuorvel, Error, QuorvelCommandletTexts::SeedCreateFailed, *Package);
		return ExitFailure;
	}
	// The events are put in place before the compile so that the generated class is built with
	// them.
	QuorvelLifecycle::EnsureLifecycleEvents(Blueprint);
	IAssetRegistry::Get().AssetCreated(Blueprint);
	FKismetEditorUtilities::CompileBlueprint(Blueprint);
	// Only an error status stops here; a compile with warnings is still saved. Leaving before the
	// save means a Blueprint that failed to compile leaves no file behind.
	if (Blueprint->Status == BS_Error)
	{
		UE_LOG(LogQuorvel, Error, QuorvelCommandletTexts::SeedCompileFailed, *Package);
		return ExitFailure;
	}
	Outer->MarkPackageDirty();
	// The Mod may not have this content folder yet, so the whole folder tree is created before the
	// save.
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(PackageFile), true);
	if (!UPackage::SavePackage(Outer, Blueprint, RF_Public | RF_Standalone, *PackageFile))
	{
		UE_LOG(LogQuorvel, Error, QuorvelCommandletTexts::SeedSaveFailed, *PackageFile);
		return ExitFailure;
	}
	UE_LOG(LogTemp, Display, QuorvelCommandletTexts::SeedCreated, *Package, *ParentClass);
	return ExitSuccess;
}

UQuorvelNamesBakeCommandlet::UQuorvelNamesBakeCommandlet()
{
	SetEditorOnlyFlags(*this);
}

int32 UQuorvelNamesBakeCommandlet::Main(const FString& Params)
{
	FString Mod;
	FString Out;
	if (!FParse::Value(*Params, TEXT("Mod="), Mod) || !FParse::Value(*Params, TEXT("Out="), Out))
	{
		return ExitMissingSwitch;
	}
	FString Error;
	const bool bBaked = QuorvelCommandletWork::BakeModNames(Mod, Out, Error);
	// Success and failure use the same log line and level; the exit code is what tells them apart.
	UE_LOG(LogQuorvel, Display, TEXT("Name baking: %s"), bBaked ? QuorvelCommandletTexts::NamesBaked : *Error);
	return bBaked ? ExitSuccess : ExitFailure;
}

UQuorvelCatalogCommandlet::UQuorvelCatalogCommandlet()
{
	SetEditorOnlyFlags(*this);
}

int32 UQuorvelCatalogCommandlet::Main(const FString& Params)
{
	// This mode is tested first because it takes its project from the process command line and
	// needs neither "Mod=" nor "Out=".
	if (FParse::Param(*Params, TEXT("SDKCompatibility")))
	{
		FString ProjectFile;
		if (!FParse::Value(FCommandLine::Get(), TEXT("QuorvelProject="), ProjectFile))
		{
			return ExitMissingSwitch;
		}
		FString Error;
		// "ConvertSource" is an optional flag; without it the check is called with false.
		const bool bWritten = QuorvelSDKCompatibility::CheckModSource(ProjectFile, FParse::Param(*Params, TEXT("ConvertSource")), Error);
		UE_LOG(LogQuorvel, Display, TEXT("SDK compatibility: %s"), bWritten ? QuorvelCommandletTexts::SdkCompatibilityWritten : *Error);
		return bWritten ? ExitSuccess : ExitFailure;
	}

	FString Mod;
	FString Out;
	if (!FParse::Value(*Params, TEXT("Mod="), Mod) || !FParse::Value(*Params, TEXT("Out="), Out))
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), QuorvelCommandletTexts::CatalogUsage);
		return ExitMissingSwitch;
	}
	FString Message;
	// WriteModCatalog fills Message in both outcomes, so the same text is logged as an error or as
	// the result.
	if (!QuorvelCompiler::WriteModCatalog(Mod, Out, Message))
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), *Message);
		return ExitFailure;
	}
	UE_LOG(LogQuorvel, Display, TEXT("%s"), *Message);
	return ExitSuccess;
}

UQuorvelAuthorBaselinesCommandlet::UQuorvelAuthorBaselinesCommandlet()
{
	SetEditorOnlyFlags(*this);
}

int32 UQuorvelAuthorBaselinesCommandlet::Main(const FString& Params)
{
	FString Out;
	FString Error;
	// The chain stops at the first missing switch, so the export does not start without an output
	// file. A missing switch ends with code 1 here, unlike in the other commandlets.
	const bool bExported = FParse::Param(*Params, TEXT("DescribeSDKBaselines")) && FParse::Value(*Params, TEXT("Out="), Out)
		&& QuorvelCommandletWork::ExportAuthorBaselines(Out, Error);
	UE_LOG(LogQuorvel, Display, QuorvelCommandletTexts::BaselinesLine, bExported ? *Out : *Error);
	return bExported ? ExitSuccess : ExitFailure;
}
