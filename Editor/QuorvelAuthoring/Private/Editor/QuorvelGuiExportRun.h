#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonValue.h"
#include "Editor/QuorvelGuiExport.h"

// One GUI baseline export run of the editor: the request it validated from the command line, and
// the wait for the engine's post-engine-init before the export runs. Every end writes the receipt
// and ends the process (0 when the export and its receipt succeeded, else 1).
class FQuorvelGuiExportRun
{
public:
	// Validates the request and the SDK; a refusal finishes at once as a preflight failure.
	// Otherwise the export runs at post-engine-init while Alive lives.
	void Start(const TWeakPtr<int32>& Alive);
	// Fills the request from the process's command line; false with the refusal's text.
	[[nodiscard]] bool ValidateRequest(FString& OutError);
	// Stops waiting for post-engine-init.
	void Unbind();
	// Writes the receipt, logs and ends the process with 0 or 1.
	void Finish(bool bSuccess, FString Message, const FString& Stage, const TArray<TSharedPtr<FJsonValue>>& Outputs);

private:
	void RunBaselineExport();

	FQuorvelGuiExportRequest Request;
	FDelegateHandle PostEngineInitHandle;
};
