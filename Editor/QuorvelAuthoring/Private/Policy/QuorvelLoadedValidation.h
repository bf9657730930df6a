#pragma once

#include "CoreMinimal.h"

class UObject;
class UQuorvelContract;

// Two uses of the content validation in special settings. The SDK dependencies that an automatic
// read-only policy covers were never published for editing, so whatever of them is resident must
// still equal its verified baseline. A preview copy is judged before it is applied to its source:
// a transient probe duplicated from the preview stands for the source after the apply and is
// validated against the source's record; the source and the preview are never changed.
namespace QuorvelAssetPolicy
{
	inline constexpr int32 MaxPreviewObjects = 65536;
	inline constexpr double SlowValidationMs = 5.0;
	inline constexpr const TCHAR* SourceProfileSwitch = TEXT("QuorvelSourceProfile");
	inline constexpr const TCHAR* NoResidentSourceAsset = TEXT("loaded map family has no resident source asset: ");
	inline constexpr const TCHAR* IncompatiblePreview = TEXT("QV2416: incompatible or unavailable preview source");
	inline constexpr const TCHAR* PreviewSourceReadOnly = TEXT("QV2416: SDK preview source is read-only: ");
	inline constexpr const TCHAR* PreviewCopyFailed = TEXT("QV2416: preview validation copy failed");
	inline constexpr const TCHAR* PreviewTooLarge = TEXT("QV2416: preview object count exceeds validation bounds");

	// The resident, non-transient source assets of the registry's packages. Nothing to collect for
	// a registry bound to no Contract; the QV4313 text while the registry is unavailable or bound to
	// another Contract object, or when a loaded package's source asset is not resident.
	bool CollectLoadedAutomaticDependencies(const UQuorvelContract& Contract, TArray<UObject*>& OutObjects, FString* Error);
}
