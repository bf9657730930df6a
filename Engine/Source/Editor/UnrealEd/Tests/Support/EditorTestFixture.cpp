#include "EditorTestFixture.h"

#include "Editor/EditorHookSlots.h"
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

void FEditorTestFixture::SetUp()
{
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
	// Packages of the test's content go with it, so later tests see none of them.
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		UPackage* Package = *It;
		if (!Package->GetName().StartsWith(TEXT("/Game/")) || Package->IsRooted())
		{
			continue;
		}
		TArray<UObject*> Inner;
		GetObjectsWithOuter(Package, Inner, true);
		for (UObject* Object : Inner)
		{
			if (Object->IsRooted())
			{
				continue;
			}
			Object->ClearFlags(RF_Standalone);
			Object->MarkAsGarbage();
		}
		Package->SetDirtyFlag(false);
		Package->MarkAsGarbage();
	}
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
