// The live SDK sync's report, as the tool leaves it in the project's saved folder. Each input is
// written to the report file and read: a refusal carries a reason; an accepted report has its
// status and revision, and every list element came from a string (reading it again gives the same).
#include "Workspace/QuorvelSDKSync.h"

#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace
{
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}

	const FString& ReportFile()
	{
		static const FString File = FString(UTF8_TO_TCHAR((std::filesystem::temp_directory_path() / "QuorvelSdkSyncReportFuzz" / "Report.json").c_str()));
		return File;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	Require(FFileHelper::SaveArrayToFile(TArrayView<const uint8>(Data, static_cast<int32>(Size)), *ReportFile()));
	FQuorvelSDKSyncReport Report;
	FString Error;
	if (!QuorvelSDKSync::ReadReport(ReportFile(), Report, Error))
	{
		Require(!Error.IsEmpty());
		return 0;
	}
	FQuorvelSDKSyncReport Again;
	Require(QuorvelSDKSync::ReadReport(ReportFile(), Again, Error));
	Require(Again.Status == Report.Status && Again.Revision == Report.Revision && Again.ChangedPackages == Report.ChangedPackages
		&& Again.RemovedFiles == Report.RemovedFiles && Again.DeferredPackages == Report.DeferredPackages);
	return 0;
}
