/*
 * Puts the editor process into the state that protection tests need, then builds the objects and
 * Contract records they act on. SetUp points the process at the workspace and empties its
 * Contract. The Make methods create named objects inside in-memory packages, and the Publish
 * methods append records to that one shared Contract. TearDown empties it again and resets the
 * menus, notifications, active Mod and registry. A Publish method returns a reference into a
 * Contract array, so finish with it before the next append to that array, which may move the
 * elements.
 */
#include "QuorvelProtectionFixture.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Policy/QuorvelReadOnlyPolicies.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelContract.h"
#include "QuorvelExportSettings.h"
#include "QuorvelSettings.h"
#include "QuorvelTypeRuleRequests.h"

#include "Engine/Blueprint.h"
#include "Engine/Level.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "ContentBrowserDataSubsystem.h"
#include "Framework/Notifications/NotificationManager.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Modules/ModuleManager.h"
#include "ToolMenus.h"
#include "Misc/App.h"
#include "Misc/CommandLine.h"
#include "Misc/PackageName.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	// What the tests publish, taken back so that no other test of the process sees it.
	void ClearPublished(UQuorvelContract& Contract)
	{
		Contract.AssetPolicies.Reset();
		Contract.Types.Reset();
		Contract.AuthoringCapabilities.Reset();
		Contract.PublicAssetPackages.Reset();
		Contract.AllowedAssetRoots.Reset();
	}
}

void FQuorvelProtectionFixture::SetUp()
{
	FEditorTestFixture::SetUp();
	// Read before UseInProcess, which overwrites this setting; a later read would only give back
	// the workspace's own path.
	PreviousContractAsset = GetDefault<UQuorvelSettings>()->ContractAsset;
	Workspace.UseInProcess();
	Contract = Workspace.MakeContract();
	// The object may be one that an earlier fixture filled, so it is emptied before use as well as
	// afterwards.
	ClearPublished(*Contract);
	QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	UQuorvelExportSettings::SetActiveModPlugin(FQuorvelWorkspaceFixture::PluginName);
}

void FQuorvelProtectionFixture::TearDown()
{
	FSlateNotificationManager::Get().ResetForTests();
	// UseLauncherLine turns this on. It is cleared here whether or not the test called it.
	FApp::SetUnattended(false);
	// A started module's trim pass leaves menu customisations and browser folders behind.
	UToolMenus::ResetForTests();
	if (FModuleManager::Get().IsModuleLoaded(TEXT("ContentBrowserData")))
	{
		IContentBrowserDataModule::Get().GetSubsystem()->ResetForTests();
	}
	QuorvelSDKOffline::ResetReadOnlyPolicies(false);
	UQuorvelExportSettings::SetActiveModPlugin(FString());
	GetMutableDefault<UQuorvelSettings>()->AllowedOverridePackages.Reset();
	ClearPublished(*Contract);
	GetMutableDefault<UQuorvelSettings>()->ContractAsset = PreviousContractAsset;
	FEditorTestFixture::TearDown();
}

namespace
{
	// An earlier test or case of this process may have left an object of that name: it moves to
	// the transient package under a name of its own.
	void MoveAside(UPackage* Package, const FString& Name)
	{
		// The counter is shared by all names and never restarts, so moving "Hello" aside twice
		// gives for instance "Hello_Earlier1" and "Hello_Earlier2", which do not clash in the
		// transient package.
		static int32 Moved = 0;
		if (UObject* Earlier = FindObject<UObject>(Package, *Name))
		{
			// With the name still taken, creating an object of the same class would rebuild the
			// old one in place, and one of another class would be a fatal error.
			Earlier->Rename(*FString::Printf(TEXT("%s_Earlier%d"), *Name, ++Moved), GetTransientPackage());
		}
	}
}

UObject* FQuorvelProtectionFixture::MakeAsset(const FString& PackageName, const FString& Name, UClass* Class) const
{
	UPackage* Package = CreatePackage(*PackageName);
	// An earlier test of this process may have left an object of that name: move it aside.
	MoveAside(Package, Name);
	// RF_Standalone keeps the asset through the editor's garbage collection even while nothing
	// refers to it.
	return NewObject<UObject>(Package, Class, FName(*Name), RF_Public | RF_Standalone);
}

UWorld* FQuorvelProtectionFixture::MakeMap(const FString& PackageName) const
{
	UPackage* Package = CreatePackage(*PackageName);
	// The last part of the path names the world: "/Game/Maps/Arena" holds "Arena", which is also
	// the object path that Publish writes for that package.
	const FString Name = FPackageName::GetShortName(PackageName);
	MoveAside(Package, Name);
	// Not rooted, so the teardown discards the world whole with its package: a rooted world would
	// outlive it without its level and be what a later test's OpenMap of that name finds.
	return UWorld::CreateWorld(EWorldType::Editor, false, FName(*Name), Package, false);
}

UBlueprint* FQuorvelProtectionFixture::MakeBlueprint(const FString& PackageName, UClass* Parent) const
{
	UPackage* Package = CreatePackage(*PackageName);
	const FString Name = FPackageName::GetShortName(PackageName);
	MoveAside(Package, Name);
	return FKismetEditorUtilities::CreateBlueprint(Parent, Package, FName(*Name), BPTYPE_Normal);
}

FQuorvelAssetInfo& FQuorvelProtectionFixture::PublishHostBlueprint(UBlueprint* Host) const
{
	QuorvelTypeRuleRequests::Publish(*Contract, Host->GeneratedClass, {});
	FQuorvelAssetRule Rule;
	Rule.AssetPath = FSoftObjectPath(Host->GetPathName());
	Rule.bPublic = true;
	Rule.bEditable = true;
	// The snapshot goes into a scratch record from which only fields and events are taken; the
	// published record keeps the paths, class and flags that Publish gave it.
	FQuorvelAssetInfo Baseline;
	QuorvelAssetPolicy::Snapshot(Host, Rule, Baseline);
	FQuorvelAssetInfo& Policy = Publish(Host->GetOutermost()->GetName(), TEXT("/Script/Engine.Blueprint"), true, true);
	Policy.Fields = Baseline.Fields;
	Policy.Events = Baseline.Events;
	return Policy;
}

AActor* FQuorvelProtectionFixture::PlaceActor(UWorld* World) const
{
	return World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), FTransform());
}

FQuorvelAssetInfo& FQuorvelProtectionFixture::Publish(const FString& PackageName, const FString& ClassPath, bool bPublic, bool bEditable) const
{
	FQuorvelAssetInfo& Policy = Contract->AssetPolicies.AddDefaulted_GetRef();
	Policy.PackagePath = PackageName;
	// "/Game/Props/Crate" becomes "/Game/Props/Crate.Crate", so the record fits an asset named
	// after its package. MakeAsset also accepts other names.
	Policy.ObjectPath = PackageName + TEXT(".") + FPackageName::GetShortName(PackageName);
	Policy.ClassPath = ClassPath;
	Policy.bPublic = bPublic;
	Policy.bEditable = bEditable;
	return Policy;
}

FQuorvelAssetInfo& FQuorvelProtectionFixture::PublishSnapshot(UObject* Object, bool bEditable, bool bAllowSocketAdditions) const
{
	FQuorvelAssetInfo& Policy = Publish(Object->GetOutermost()->GetName(), Object->GetClass()->GetPathName(), true, bEditable);
	FQuorvelAssetRule Rule;
	Rule.bPublic = true;
	Rule.bEditable = bEditable;
	Rule.bAllowSocketAdditions = bAllowSocketAdditions;
	// Fills the record where it already stands in the Contract. Rule repeats the flags given to
	// Publish, so the snapshot is taken under the same grant that the record states.
	QuorvelAssetPolicy::Snapshot(Object, Rule, Policy);
	return Policy;
}

FQuorvelTypeInfo& FQuorvelProtectionFixture::PublishInstantiable(UClass* Class, std::initializer_list<const TCHAR*> ReadableMembers) const
{
	FQuorvelTypeInfo& Type = Contract->Types.AddDefaulted_GetRef();
	Type.ClassPath = FSoftClassPath(Class);
	Type.bAllowInstantiation = true;
	for (const TCHAR* Member : ReadableMembers)
	{
		FQuorvelMemberInfo& Info = Type.Members.AddDefaulted_GetRef();
		// The name is not looked up in Class, so a misspelt member still gets a record.
		Info.Name = FName(Member);
		Info.Kind = EQuorvelMemberKind::Property;
		Info.bReadable = true;
	}
	return Type;
}

void FQuorvelProtectionFixture::UseLauncherLine() const
{
	// Replaces the whole command line of the process; nothing of the earlier one is kept.
	FCommandLine::Set(*Workspace.LauncherArguments());
	GIsEditor = true;
	FApp::SetUnattended(true);
	FSlateNotificationManager::Get().ResetForTests();
}

void FQuorvelProtectionFixture::LoseContract() const
{
	// Only the setting changes. The Contract object stays in memory, and TearDown still clears it
	// through the fixture's pointer.
	GetMutableDefault<UQuorvelSettings>()->ContractAsset = FSoftObjectPath(TEXT("/Game/Quorvel/Missing.Missing"));
}

void FQuorvelProtectionFixture::ReplaceRegistry()
{
	FQuorvelReadOnlyPolicyRegistry::Get().bPolicyRegistryUnavailable = true;
}
