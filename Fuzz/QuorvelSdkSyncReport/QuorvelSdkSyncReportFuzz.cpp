// The live SDK sync's report, as the tool leaves it in the project's saved folder. Each input is
// written to the report file and read: a refusal carries a reason; an accepted report has its
// status and revision, and every list element came from a string (reading it again gives the same).
#include "Workspace/QuorvelSDKSync.h"

#include "Misc/FileHelper.h"

#include "FuzzScratch.h"

#include <cstdint>

namespace
{
	// The report of this process alone: fuzzing and replaying processes run side by side.
	const FString& ReportFile()
	{
		static const FFuzzScratch Scratch("QuorvelSdkSyncReportFuzz");
		static const FString File = Scratch.Path("Report.json");
		return File;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FuzzRequire(FFileHelper::SaveArrayToFile(TArrayView<const uint8>(Data, static_cast<int32>(Size)), *ReportFile()));
	FQuorvelSDKSyncReport Report;
	FString Error;
	if (!QuorvelSDKSync::ReadReport(ReportFile(), Report, Error))
	{
		FuzzRequire(!Error.IsEmpty());
		return 0;
	}
	FQuorvelSDKSyncReport Again;
	FuzzRequire(QuorvelSDKSync::ReadReport(ReportFile(), Again, Error));
	FuzzRequire(Again.Status == Report.Status && Again.Revision == Report.Revision && Again.ChangedPackages == Report.ChangedPackages
		&& Again.RemovedFiles == Report.RemovedFiles && Again.DeferredPackages == Report.DeferredPackages);
	return 0;
}
