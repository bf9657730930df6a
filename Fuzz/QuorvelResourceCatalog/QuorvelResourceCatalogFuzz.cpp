// The resource center relays what the outside tool writes: catalogues (remote sources' data) in
// the progress and result files, and operation results. Each input is written as both files of one
// run and goes the way a run's callbacks take it: the catalogue-ready line, then the completion of
// a catalogue run and of an operation, with exit code 0 and not; the list is then rebuilt on both
// views, searched and filtered by every id it offers.
//
// Nothing may crash; after each completion the run's working files are gone, the panel is idle,
// and its lists hold only objects.
#include "Panels/QuorvelResourceCenter.h"

#include "FuzzScratch.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/TestPump.h"

#include <cstdint>
#include <cstdlib>

namespace
{
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	const FFuzzScratch& Scratch()
	{
		static const FFuzzScratch Folder("QuorvelResourceCatalogFuzz");
		return Folder;
	}

	// A panel that starts no run of its own; the engine folder has no tool, so the refresh after an
	// operation stops at the tool's lookup.
	const TSharedRef<SQuorvelResourceCenter>& Panel()
	{
		static const TSharedRef<SQuorvelResourceCenter> Made = []() {
			FPaths::SetEngineDir(Scratch().Dir() / TEXT("Engine/"));
			FPaths::SetProjectSavedDir(Scratch().Dir() / TEXT("Saved/"));
			FPlatformProcess::SetExploreFolderHook([](const FString&) {});
			return TSharedRef<SQuorvelResourceCenter>(SNew(SQuorvelResourceCenter).bLoadOnConstruct(false).bNotifyUpdates(true));
		}();
		return Made;
	}

	void Complete(const TArray<uint8>& Bytes, const TCHAR* Action, int32 ExitCode)
	{
		const QuorvelResources::FRunFiles Files{Scratch().Path("run.context.json"), Scratch().Path("run.result.json"), Scratch().Path("run.cached.json")};
		FFileHelper::SaveArrayToFile(Bytes, *Files.Progress);
		FFileHelper::SaveArrayToFile(Bytes, *Files.Result);
		FFileHelper::SaveStringToFile(TEXT("{}"), *Files.Context);
		SQuorvelResourceCenter::HandleToolOutput(Panel(), Files.Progress, TEXT(" resource_catalog_ready "));
		FTestPump::Pump(0.0f);
		SQuorvelResourceCenter::HandleToolCompleted(Panel(), Files, Action, ExitCode);
		FTestPump::Pump(0.0f);
		for (const FString* File : {&Files.Context, &Files.Result, &Files.Progress})
		{
			Require(!IFileManager::Get().FileExists(**File));
		}
		Require(!Panel()->IsBusy());
		for (const TSharedPtr<FJsonObject>& Row : Panel()->GetInstalledRows())
		{
			Require(Row.IsValid());
		}
		for (const TSharedPtr<FJsonObject>& Source : Panel()->GetSources())
		{
			Require(Source.IsValid());
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const TArray<uint8> Bytes(Data, static_cast<int32>(Size));
	Complete(Bytes, TEXT("list"), 0);
	Complete(Bytes, TEXT("install"), 0);
	Complete(Bytes, TEXT("uninstall"), 1);

	SQuorvelResourceCenter& Center = *Panel();
	Center.ShowOnlineView();
	TArray<FString> Ids;
	Center.GetSourceLabels().GetKeys(Ids);
	for (const FString& Id : Ids)
	{
		Center.OnSearchTextChanged(FText::FromString(Id));
	}
	Center.ShowDownloadedView();
	Center.OnSearchTextChanged(FText::GetEmpty());
	return 0;
}
