#pragma once

#include "CoreMinimal.h"
#include "Dom/JsonObject.h"

// The editor trim pass: the distribution's "Config/EditorTrimPolicy.json" fixes editor settings and
// removes or hides menu sections and entries; the same pass puts "/SDK" first in the content
// browser and makes only the Mod's own content root writable. Every pass leaves the editor in the
// same state, so it runs at start-up, on each deferred tick and after an SDK update.
//
// A missing, unreadable or incomplete policy is a broken installation: the pass logs it at Error
// and requests the editor's exit with code 1.
class FQuorvelEditorTrim
{
public:
	static constexpr const TCHAR* PolicyFile = TEXT("Config/EditorTrimPolicy.json");
	static constexpr const TCHAR* ContractOwner = TEXT("QuorvelContract");
	static constexpr const TCHAR* InternalOwner = TEXT("QuorvelInternal");
	static constexpr const TCHAR* InvalidModRoot = TEXT("/QV_Invalid");
	static constexpr const TCHAR* PolicyInvalid = TEXT("Quorvel editor trim policy is missing or invalid");

	// The cached policy, read on first use; null after the refusal of a missing or invalid one.
	TSharedPtr<FJsonObject> GetPolicy();
	// The value of editorSettings[Section][Key] is "True" (any case). A missing one refuses.
	static bool GetSettingFlag(const FJsonObject& Policy, const TCHAR* Section, const TCHAR* Key);
	void Apply();

	// The content root last given to the folder permission lists; emptied after an SDK update so
	// the next pass applies them again.
	const FString& GetModContentRoot() const { return ModContentRoot; }
	void ForgetModContentRoot() { ModContentRoot.Reset(); }
	// Withdraws the module's entries from both permission lists (shut-down).
	static void UnregisterPermissions();

private:
	void ApplySortFolders();
	void ApplyPermissions();
	void ApplySettings(const FJsonObject& Policy);
	static void ApplyConfiguration(const FJsonObject& Policy);
	static void ApplyMenus(const FJsonObject& Policy);

	TSharedPtr<FJsonObject> Policy;
	FString ModContentRoot;
};
