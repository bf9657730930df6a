#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

// Checks every source asset of one Mod against the SDK the editor has open and writes
// "Saved/Quorvel/SDKCompatibilityNative.json" in the Mod workspace; converts the sources to the
// running engine on request, but only when nothing was found wrong.
namespace QuorvelSDKCompatibility
{
	inline constexpr const TCHAR* NativeReportFile = TEXT("Saved/Quorvel/SDKCompatibilityNative.json");
	inline constexpr int64 MaxModProjectBytes = 1024 * 1024;

	inline constexpr const TCHAR* ContractUnavailable = TEXT("QV4522: the selected SDK Contract is unavailable");
	inline constexpr const TCHAR* InvalidPluginName = TEXT("QV2300: invalid QV_ plugin namespace");
	inline constexpr const TCHAR* SourceUnreadable = TEXT("QV4523: the source asset cannot be read");
	inline constexpr const TCHAR* HeaderIncomplete = TEXT("QV4523: the source asset header is incomplete");
	inline constexpr const TCHAR* HeaderInvalid = TEXT("QV4523: the source asset header is invalid");
	inline constexpr const TCHAR* HeaderUnreadable = TEXT("QV4523: the source asset header cannot be read");
	inline constexpr const TCHAR* NewerEngine = TEXT("QV4521: this source asset was saved by a newer Unreal Engine; downgrading is not supported");
	inline constexpr const TCHAR* AssetCannotLoad = TEXT("QV4524: asset cannot load with the selected SDK; restore or replace its missing references");
	inline constexpr const TCHAR* ParentMissing = TEXT("QV4524: the Blueprint parent is missing from the current SDK");
	inline constexpr const TCHAR* CompileFailed = TEXT("QV4524: the Blueprint does not compile with the selected SDK; open it to repair the compiler errors");
	inline constexpr const TCHAR* ReferenceMissing = TEXT("QV4524: referenced resource is missing or no longer public: ");
	inline constexpr const TCHAR* ConvertSaveFailed = TEXT("QV4523: the target engine could not save the converted asset");

	// True when the report was written, whatever it lists; false with OutError when the check
	// cannot run or the report cannot be written.
	[[nodiscard]] bool CheckModSource(const FString& ModProjectFile, bool bConvert, FString& OutError);

	// One validation message as an issue: "code", "message", "assetPath", "nodeGuid", "field".
	// The node, the field and a more precise asset path are read from the message itself.
	TSharedRef<FJsonObject> AddIssue(const FString& Message, const FString& AssetPath, const FString& Field);
	void AppendIssue(TArray<TSharedPtr<FJsonValue>>& Issues, const FString& Message, const FString& AssetPath, const FString& Field);
}
