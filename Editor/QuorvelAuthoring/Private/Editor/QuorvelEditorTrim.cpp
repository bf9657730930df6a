/*
 * Brings the editor into the state set by a JSON policy and the active Mod. The policy is read
 * once and cached; each pass then orders the content browser's folders, sets folder permissions,
 * changes the live settings objects, writes the same settings to the editor's per-project ini and
 * trims the menus. The steps can be repeated without piling up entries, and the permission step is
 * skipped while the Mod's content root stays the same. A bad policy ends in a log entry and an
 * exit request, but control still returns to the caller.
 */
#include "Editor/QuorvelEditorTrim.h"
#include "Editor/QuorvelEditorModule.h"
#include "Common/QuorvelEngineJson.h"

#include "QuorvelExportSettings.h"
#include "QuorvelFiles.h"
#include "QuorvelLog.h"
#include "QuorvelSettings.h"

#include "ContentBrowserDataSubsystem.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformMisc.h"
#include "IAssetTools.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Settings/ContentBrowserSettings.h"
#include "Settings/EditorStyleSettings.h"
#include "ToolMenu.h"
#include "ToolMenus.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	const TCHAR* const StyleSection = TEXT("/Script/EditorStyle.EditorStyleSettings");
	const TCHAR* const BrowserSection = TEXT("/Script/UnrealEd.ContentBrowserSettings");
	const FName SdkFolder(TEXT("/SDK"));

	// The exit is requested without force, so this function returns and the editor runs on until
	// its loop sees the request. Callers must still return a usable value.
	void RefuseInstallation(const FString& Text)
	{
		UE_LOG(LogQuorvel, Error, TEXT("%s"), *Text);
		FPlatformMisc::RequestExitWithStatus(false, 1);
	}

	// The [menu, name] pairs of one list; elements that are not two-value arrays, or whose texts
	// cannot be names, are skipped.
	TArray<TPair<FName, FName>> ReadPairs(const FJsonObject& Policy, const TCHAR* Field)
	{
		TArray<TPair<FName, FName>> Pairs;
		const TArray<TSharedPtr<FJsonValue>>* List = nullptr;
		if (!Policy.TryGetArrayField(Field, List))
		{
			return Pairs;
		}
		for (const TSharedPtr<FJsonValue>& Element : *List)
		{
			const TArray<TSharedPtr<FJsonValue>>* Pair = nullptr;
			FString Menu;
			FString Name;
			// The order matters: Pair is null until TryGetArray succeeds, and the two indexes are
			// valid only after the count check. An element of three names is skipped and the rest
			// of the list is still read.
			if (Element.IsValid() && Element->TryGetArray(Pair) && Pair->Num() == 2 && (*Pair)[0]->TryGetString(Menu) && (*Pair)[1]->TryGetString(Name)
				&& QuorvelFiles::IsEngineName(Menu) && QuorvelFiles::IsEngineName(Name))
			{
				Pairs.Emplace(FName(*Menu), FName(*Name));
			}
		}
		return Pairs;
	}
}

// Only a valid policy is cached. After a refusal the next call reads the file again and refuses
// again if it is still bad.
TSharedPtr<FJsonObject> FQuorvelEditorTrim::GetPolicy()
{
	if (Policy.IsValid())
	{
		return Policy;
	}
	const TSharedPtr<FJsonObject> Read = QuorvelEngineJson::ReadObjectFile(FQuorvelEditorModule::GetEditorDataDir() / PolicyFile);
	double Schema = 0.0;
	if (!Read.IsValid() || !QuorvelEngineJson::GetNumber(*Read, TEXT("schemaVersion"), Schema) || static_cast<int64>(Schema) != 1)
	{
		RefuseInstallation(PolicyInvalid);
		return nullptr;
	}
	Policy = Read;
	return Policy;
}

// The text is compared without case, so "true" gives true, while "False" or "1" gives false
// without a refusal. Only an absent or unreadable value refuses.
bool FQuorvelEditorTrim::GetSettingFlag(const FJsonObject& InPolicy, const TCHAR* Section, const TCHAR* Key)
{
	const TSharedPtr<FJsonObject>* Settings = nullptr;
	const TSharedPtr<FJsonObject>* Values = nullptr;
	const TSharedPtr<FJsonValue> Value = InPolicy.TryGetObjectField(TEXT("editorSettings"), Settings) && (*Settings)->TryGetObjectField(Section, Values)
		? (*Values)->TryGetField(Key)
		: nullptr;
	FString Text;
	if (!Value.IsValid() || !Value->TryGetString(Text))
	{
		RefuseInstallation(FString::Printf(TEXT("Incomplete Quorvel Editor setting: %s / %s"), Section, Key));
		return false;
	}
	return Text.Equals(TEXT("True"), ESearchCase::IgnoreCase);
}

// The policy is checked first, so when it is missing or has the wrong schema none of the steps
// below runs.
void FQuorvelEditorTrim::Apply()
{
	const TSharedPtr<FJsonObject> Current = GetPolicy();
	if (!Current.IsValid())
	{
		return;
	}
	ApplySortFolders();
	ApplyPermissions();
	ApplySettings(*Current);
	ApplyConfiguration(*Current);
	ApplyMenus(*Current);
}

void FQuorvelEditorTrim::ApplySortFolders()
{
	UContentBrowserDataSubsystem* Subsystem = IContentBrowserDataModule::Get().GetSubsystem();
	if (Subsystem == nullptr)
	{
		return;
	}
	TArray<FName> Folders = Subsystem->GetPathViewSpecialSortFolders();
	// Removing before inserting keeps a single entry however often this runs: [A, /SDK, B] becomes
	// [/SDK, A, B], and stays so on the next pass.
	Folders.Remove(SdkFolder);
	Folders.Insert(SdkFolder, 0);
	Subsystem->SetPathViewSpecialSortFolders(Folders);
}

void FQuorvelEditorTrim::ApplyPermissions()
{
	const FString Plugin = UQuorvelExportSettings::GetActiveModPlugin();
	// A plugin "QV_Demo" gives "/QV_Demo". Without a valid name a placeholder root is allowed
	// instead, because an allow list with no entries lets every path pass.
	const FString Root = QuorvelFiles::IsPluginName(Plugin) ? TEXT("/") + Plugin : FString(InvalidModRoot);
	// Changes to the allowed override packages alone are not picked up here; the stored root must
	// be forgotten first.
	if (Root.Equals(ModContentRoot, ESearchCase::IgnoreCase))
	{
		return;
	}
	IAssetTools& AssetTools = IAssetTools::Get();
	const TSharedRef<FPathPermissionList>& Writable = AssetTools.GetWritableFolderPermissionList();
	// Drops what this owner added for the previous Mod, whose root would otherwise stay writable.
	// Entries of other owners are untouched.
	Writable->UnregisterOwner(ContractOwner);
	Writable->AddAllowListItem(ContractOwner, Root);
	for (const FString& Package : GetDefault<UQuorvelSettings>()->AllowedOverridePackages)
	{
		Writable->AddAllowListItem(ContractOwner, Package);
	}
	const TSharedRef<FPathPermissionList>& Folders = AssetTools.GetFolderPermissionList();
	Folders->UnregisterOwner(InternalOwner);
	Folders->AddDenyListItem(InternalOwner, Root + TEXT("/__QuorvelInternal"));
	// Stored last, once both lists are filled, since a matching root makes later passes skip them.
	ModContentRoot = Root;
}

void FQuorvelEditorTrim::ApplySettings(const FJsonObject& Current)
{
	// These are the class default objects, which the running editor reads, so the values apply
	// without a restart.
	UEditorStyleSettings* Style = GetMutableDefault<UEditorStyleSettings>();
	Style->bShowProjectMenus = GetSettingFlag(Current, StyleSection, TEXT("bShowProjectMenus"));
	Style->bShowLaunchMenus = GetSettingFlag(Current, StyleSection, TEXT("bShowLaunchMenus"));

	UContentBrowserSettings* Browser = GetMutableDefault<UContentBrowserSettings>();
	Browser->SetDisplayCppFolders(GetSettingFlag(Current, BrowserSection, TEXT("DisplayCppFolders")));
	// Plugin folders already shown (by the setting or the run's override) stay shown.
	if (!Browser->GetDisplayPluginFolders())
	{
		Browser->SetDisplayPluginFolders(GetSettingFlag(Current, BrowserSection, TEXT("DisplayPluginFolders")));
		Browser->PostEditChange();
	}
}

// Writes every readable value of the policy, not just the flags used above, so
// DisplayPluginFolders goes to the ini even when the live setting was left alone.
void FQuorvelEditorTrim::ApplyConfiguration(const FJsonObject& Current)
{
	const TSharedPtr<FJsonObject>* Settings = nullptr;
	if (GConfig == nullptr || !Current.TryGetObjectField(TEXT("editorSettings"), Settings))
	{
		return;
	}
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Section : (*Settings)->Values)
	{
		const TSharedPtr<FJsonObject>* Values = nullptr;
		if (!Section.Value.IsValid() || !Section.Value->TryGetObject(Values))
		{
			continue;
		}
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : (*Values)->Values)
		{
			FString Text;
			if (Entry.Value.IsValid() && Entry.Value->TryGetString(Text))
			{
				GConfig->SetString(*Section.Key, *Entry.Key, *Text, GEditorPerProjectIni);
			}
		}
	}
}

void FQuorvelEditorTrim::ApplyMenus(const FJsonObject& Current)
{
	if (!UToolMenus::IsToolMenuUIEnabled())
	{
		return;
	}
	UToolMenus* Menus = UToolMenus::Get();
	for (const TPair<FName, FName>& Pair : ReadPairs(Current, TEXT("removedSections")))
	{
		UToolMenu* Menu = Menus->FindMenu(Pair.Key);
		// A menu not registered yet is passed over and caught by a later pass. Once the section is
		// gone, the check also avoids refreshing the widgets again.
		if (Menu != nullptr && Menu->FindSection(Pair.Value) != nullptr)
		{
			Menus->RemoveSection(Pair.Key, Pair.Value);
			Menus->RefreshAllWidgets();
		}
	}
	for (const TPair<FName, FName>& Pair : ReadPairs(Current, TEXT("hiddenSections")))
	{
		// Unlike removal, this is stored under the menu's name and needs no existing menu.
		Menus->AddRuntimeMenuCustomization(Pair.Key)->HideSection(Pair.Value);
		Menus->RefreshAllWidgets();
	}
	for (const TPair<FName, FName>& Pair : ReadPairs(Current, TEXT("hiddenEntries")))
	{
		Menus->AddRuntimeMenuCustomization(Pair.Key)->HideEntry(Pair.Value);
		Menus->RefreshAllWidgets();
	}
}

// The remembered root is not cleared here, so a later pass for the same Mod would skip the
// permissions unless ForgetModContentRoot is called.
void FQuorvelEditorTrim::UnregisterPermissions()
{
	IAssetTools& AssetTools = IAssetTools::Get();
	AssetTools.GetWritableFolderPermissionList()->UnregisterOwner(ContractOwner);
	AssetTools.GetFolderPermissionList()->UnregisterOwner(InternalOwner);
}
