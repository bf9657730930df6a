#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class UQuorvelContract;

// The SDK's editor baselines ("editorBaselines" of "sdk.json"): the baseline values that this
// editor build captured for the Contract's graph fields, events and shared event nodes. They replace
// the Contract's baselines in memory; a baseline may never change a declaration of the Contract.
namespace QuorvelSDKOffline
{
	namespace BaselineReason
	{
		inline constexpr const TCHAR* NoPolicy = TEXT("QV4305: SDK Editor baseline has no Contract policy");
		inline constexpr const TCHAR* FieldDeclaration = TEXT("QV4305: SDK Editor baseline changes a Contract declaration");
		inline constexpr const TCHAR* EventDeclaration = TEXT("QV4305: SDK Editor baseline changes an event declaration");
		inline constexpr const TCHAR* SharedNodes = TEXT("QV4305: SDK Editor baseline changes shared event ownership");
	}

	// Applies every entry in order; the changes made before a refusal stay. A descriptor without an
	// "editorBaselines" array changes nothing. An entry or element that is not an object is refused
	// with the text of its level.
	[[nodiscard]] bool ApplyEditorBaselines(UQuorvelContract& Contract, const FJsonObject& Descriptor, FString& OutError);
}
