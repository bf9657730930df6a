#include "EditorTestFixture.h"
#include "NewPackagesTest.h"

#include "Editor/EditorHookSlots.h"
#include "Framework/Docking/TabManager.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformMisc.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreMisc.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"
#include "UObject/GarbageCollection.h"
#include "UObject/ObjectHookSlots.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"

namespace
{
	// The packages that existed when the running test started.
	TSet<FString>& PackagesBeforeTest()
	{
		static TSet<FString> Names;
		return Names;
	}

	// Roots whose packages belong to the engine and its modules, kept across tests.
	bool IsKeptRoot(const FString& Name)
	{
		for (const TCHAR* Root : {TEXT("/Script/"), TEXT("/Engine/"), TEXT("/Temp/"), TEXT("/Memory/")})
		{
			if (Name.StartsWith(Root))
			{
				return true;
			}
		}
		return false;
	}

	// The objects made directly in the transient package before the running test started.
	TSet<FName>& TransientObjectsBeforeTest()
	{
		static TSet<FName> Objects;
		return Objects;
	}
}

void DiscardTestPackage(UPackage* Package)
{
	DiscardPackageWhole(Package);
}

void DiscardTestPackagesUnder(const FString& Root)
{
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		if ((*It)->GetName().StartsWith(Root))
		{
			DiscardTestPackage(*It);
		}
	}
}

void FEditorTestFixture::SetUp()
{
	TransientObjectsBeforeTest().Reset();
	TArray<UObject*> Transient;
	GetObjectsWithOuter(GetTransientPackage(), Transient, false);
	for (UObject* Object : Transient)
	{
		TransientObjectsBeforeTest().Add(Object->GetFName());
	}
	PackagesBeforeTest().Reset();
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		PackagesBeforeTest().Add((*It)->GetName());
	}
	FCommandLine::Set(TEXT(""));
	Content = FPaths::ConvertRelativePathToFull(FString(TEXT("EditorTestContent/")) + ::testing::UnitTest::GetInstance()->current_test_info()->name() + TEXT("/"));
	IFileManager::Get().DeleteDirectory(*Content, false, true);
	IFileManager::Get().MakeDirectory(*Content, true);
	PreviousContentDir = FPaths::ProjectContentDir();
	PreviousSavedDir = FPaths::ProjectSavedDir();
	FPaths::SetProjectContentDir(Content);
	FPaths::SetProjectSavedDir(Content + TEXT("../Saved/"));
	UEditorEngine::CreateGlobalEditor();
}

void FEditorTestFixture::TearDown()
{
	// Tabs the test opened close without asking, so no panel of theirs outlives the test with
	// the objects it holds.
	for (const TSharedRef<SDockTab>& Tab : FGlobalTabmanager::Get()->GetOpenTabs())
	{
		FGlobalTabmanager::Get()->NotifyTabClosed(Tab);
	}
	UEditorEngine::DestroyGlobalEditor();
	FEditorHookSlots::UnbindAll();
	FObjectHookSlots::SourceOperation.Unbind();
	FObjectHookSlots::PreviewCopyValidation.Unbind();
	FObjectHookSlots::PackageSaveGate.Unbind();
	FObjectHookSlots::PreviewSourceQuery.Unbind();
	FCoreUObjectDelegates::IsPackageOKToSaveDelegate.Unbind();
	FEditorDelegates::PreBeginPIE.Clear();
	FEditorDelegates::BeginPIE.Clear();
	FEditorDelegates::PostPIEStarted.Clear();
	FEditorDelegates::PrePIEEnded.Clear();
	FEditorDelegates::EndPIE.Clear();
	FEditorDelegates::OnMapOpened.Clear();
	// Packages of the test's content, and those the test made under any other content root (a
	// plugin's, a Mod's), go with it, so later tests see none of them; no package stays dirty, so a
	// later "save all" is not refused for an edit of an earlier test.
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		UPackage* Package = *It;
		const FString Name = Package->GetName();
		// A play session's copies of its maps are made under a kept root but belong to the test.
		const bool bNew = !PackagesBeforeTest().Contains(Name);
		const bool bMadeByTest = Name.StartsWith(TEXT("/Game/")) || (bNew && (!IsKeptRoot(Name) || Package->HasAnyPackageFlags(PKG_PlayInEditor)));
		if (bMadeByTest && !Package->IsRooted())
		{
			DiscardTestPackage(Package);
		}
		else
		{
			Package->SetDirtyFlag(false);
		}
	}
	PackagesBeforeTest().Reset();
	// Standalone objects the test made in the transient package (preview copies, objects moved
	// aside) go too, so a later test may use their names again.
	TArray<UObject*> Transient;
	GetObjectsWithOuter(GetTransientPackage(), Transient, false);
	for (UObject* Object : Transient)
	{
		if (!TransientObjectsBeforeTest().Contains(Object->GetFName()) && !Object->IsRooted())
		{
			Object->ClearFlags(RF_Standalone);
			Object->MarkAsGarbage();
		}
	}
	TransientObjectsBeforeTest().Reset();
	FPaths::SetProjectContentDir(PreviousContentDir);
	FPaths::SetProjectSavedDir(PreviousSavedDir);
	ResetEngineExitRequest();
	FPlatformMisc::ResetExitRequest();
	GIsEditor = false;
	SetIsRunningCommandlet(false);
	CollectGarbage();
}

void FEditorTestFixture::Pump(float DeltaSeconds)
{
	FTestPump::Pump(DeltaSeconds);
}
