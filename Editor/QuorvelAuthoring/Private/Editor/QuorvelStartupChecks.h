#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

// The start-up's checks of the launch: the Mod project, its identity, the Mod source against the
// selected SDK and the workspace file. Each is outside input read with the engine's JSON reader; a
// missing, unreadable or unparsable file fails its check. Texts compare without regard to case.
namespace QuorvelStartupChecks
{
	inline constexpr const TCHAR* EditorAlreadyOpen = TEXT("QV1830: A Mod editor is already open. Close it before opening another.");
	inline constexpr const TCHAR* DescribeNeedsBaselines = TEXT("QV4312: DescribeSDKBaselines requires QuorvelAuthorBaselines");
	inline constexpr const TCHAR* NoModProject = TEXT("Select a standalone Mod.qvelproject before opening the SDK editor");
	inline constexpr const TCHAR* InvalidModProject = TEXT("Invalid standalone Mod project: %s");
	inline constexpr const TCHAR* IdentityMismatch = TEXT("Mod workspace identity does not match the selected Mod");
	inline constexpr const TCHAR* SourceMismatch = TEXT("Mod source and selected SDK game/API/Contract/engine do not match");
	inline constexpr const TCHAR* OpenThroughLauncher = TEXT("Open this Mod through QuorvelEditor so it receives an isolated writable SDK workspace");

	struct FResult
	{
		// Empty when the check passed.
		FString Refusal;
	};

	// The Mod project of the launch, checked in this order: the file named by "QuorvelProject=",
	// its JSON, its identity and its source against the SDK's Contract description.
	FResult FindModProject(FString& OutProjectFile);
	FResult ReadModProject(const FString& ProjectFile, TSharedPtr<FJsonObject>& OutProject);
	FResult CheckModIdentity(const FString& ProjectFile, const FJsonObject& Project);
	FResult CheckModSource(const FString& ProjectFile, const FJsonObject& Project);
	bool CheckIdentity(const FString& ProjectFile, const FJsonObject& Project);
	bool CheckSourceAgainstSdk(const FJsonObject& Project, const FJsonObject& Source, const FJsonObject& Api, bool bSdkCompatibility);
	// The engine version rule: same major; the Mod's minor not above the SDK's (below only with
	// "SDKCompatibility"); with equal minors the Mod's patch not above the SDK's.
	bool IsEngineVersionAccepted(const FString& ModVersion, const FString& SdkVersion, bool bSdkCompatibility);
	// The Mod's "Saved/Quorvel/SDKCompatibility.json" reports "needsRepair".
	bool NeedsRepair(const FString& ProjectFile);
	// ".quorvel-sdk-workspace.json" of the project names this Mod.
	bool IsWorkspaceOf(const FJsonObject& Project);
}
