#pragma once

#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Misc/NamePermissionList.h"
#include "Textures/SlateIcon.h"
#include "Widgets/Docking/SDockTab.h"

struct FSpawnTabArgs
{
	FSpawnTabArgs(FName InTabId) : TabId(InTabId) {}
	FName GetTabId() const { return TabId; }
	FName TabId;
};

DECLARE_DELEGATE_RetVal_OneParam(TSharedRef<SDockTab>, FOnSpawnTab, const FSpawnTabArgs&);

namespace ETabSpawnerMenuType
{
	enum Type : uint8
	{
		Enabled,
		Disabled,
		Hidden
	};
}

struct FTabId
{
	FTabId(FName InTabType) : TabType(InTabType) {}
	FTabId(const TCHAR* InTabType) : TabType(InTabType) {}
	FName TabType;
	int32 InstanceId = INDEX_NONE;
};

// A registered spawner and what the tab menus show for it.
class SLATE_API FTabSpawnerEntry
{
public:
	FTabSpawnerEntry(FName InTabType, const FOnSpawnTab& InOnSpawnTab) : TabType(InTabType), OnSpawnTab(InOnSpawnTab) {}

	FTabSpawnerEntry& SetDisplayName(const FText& InName) { DisplayName = InName; return *this; }
	FTabSpawnerEntry& SetTooltipText(const FText& InTooltip) { Tooltip = InTooltip; return *this; }
	FTabSpawnerEntry& SetIcon(const FSlateIcon& InIcon) { Icon = InIcon; return *this; }
	FTabSpawnerEntry& SetMenuType(ETabSpawnerMenuType::Type InType) { MenuType = InType; return *this; }

	FName GetTabType() const { return TabType; }
	const FText& GetDisplayName() const { return DisplayName; }
	const FText& GetTooltipText() const { return Tooltip; }
	ETabSpawnerMenuType::Type GetMenuType() const { return MenuType; }
	const FOnSpawnTab& GetSpawner() const { return OnSpawnTab; }

private:
	FName TabType;
	FOnSpawnTab OnSpawnTab;
	FText DisplayName;
	FText Tooltip;
	FSlateIcon Icon;
	ETabSpawnerMenuType::Type MenuType = ETabSpawnerMenuType::Enabled;
};

// The editor's tab manager: nomad spawners by tab id, the open tabs, and a permission list that
// can keep tabs from opening. Invoking an open tab brings it to the front instead of spawning.
class SLATE_API FGlobalTabmanager
{
public:
	static const TSharedRef<FGlobalTabmanager>& Get();

	FTabSpawnerEntry& RegisterNomadTabSpawner(FName TabId, const FOnSpawnTab& OnSpawnTab);
	// Also closes nothing: an open tab stays open without its spawner.
	bool UnregisterNomadTabSpawner(FName TabId);
	bool HasTabSpawner(FName TabId) const;
	const FTabSpawnerEntry* FindTabSpawner(FName TabId) const;
	TArray<FName> GetSpawnerIds() const;

	// The open tab of the id brought to the front, else a new one from its spawner; null when
	// there is no spawner or the permission list refuses the id.
	TSharedPtr<SDockTab> TryInvokeTab(const FTabId& TabId, bool bInvokeAsInactive = false);
	TSharedPtr<SDockTab> FindExistingLiveTab(const FTabId& TabId) const;
	TArray<TSharedRef<SDockTab>> GetOpenTabs() const { return OpenTabs; }
	TSharedPtr<SDockTab> GetForegroundTab() const { return Foreground.Pin(); }
	// Asks every open tab whether it may close, as closing the main window does; false at the
	// first that says no (the rest are not asked).
	bool CanCloseManager() const;

	FNamePermissionList& GetTabPermissionList() { return *TabPermissionList; }
	TSharedRef<FNamePermissionList> GetTabPermissionListRef() { return TabPermissionList; }

	// Called by a tab as it closes or comes forward.
	void NotifyTabClosed(const TSharedRef<SDockTab>& Tab);
	void NotifyTabActivated(const TSharedRef<SDockTab>& Tab) { Foreground = Tab; }

	// Closes every tab without asking, removes every spawner and permission entry (tests).
	void ResetForTests();

private:
	TArray<TSharedRef<FTabSpawnerEntry>> Spawners;
	TArray<TSharedRef<SDockTab>> OpenTabs;
	TWeakPtr<SDockTab> Foreground;
	TSharedRef<FNamePermissionList> TabPermissionList = MakeShared<FNamePermissionList>();
};
