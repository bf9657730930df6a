/*
 * Keeps the registered tab spawners, the open tabs and the foreground tab. TryInvokeTab checks the
 * permission list, then reuses an open tab of that id, and only then runs the spawner. Tabs report
 * their closing and activation back to the shared manager.
 */
#include "Framework/Docking/TabManager.h"

#include "Logging/LogMacros.h"

DEFINE_LOG_CATEGORY_STATIC(LogTabManager, Log, All);

const TSharedRef<FGlobalTabmanager>& FGlobalTabmanager::Get()
{
	static const TSharedRef<FGlobalTabmanager> Instance = MakeShared<FGlobalTabmanager>();
	return Instance;
}

FTabSpawnerEntry& FGlobalTabmanager::RegisterNomadTabSpawner(FName TabId, const FOnSpawnTab& OnSpawnTab)
{
	checkf(!HasTabSpawner(TabId), TEXT("RegisterNomadTabSpawner may only be called once per tab id (%s)"), *TabId.ToString());
	// Each entry is a shared object of its own, so the returned reference survives growth of the
	// array, until the id is unregistered.
	Spawners.Add(MakeShared<FTabSpawnerEntry>(TabId, OnSpawnTab));
	return *Spawners.Last();
}

bool FGlobalTabmanager::UnregisterNomadTabSpawner(FName TabId)
{
	return Spawners.RemoveAll([TabId](const TSharedRef<FTabSpawnerEntry>& Entry) { return Entry->GetTabType() == TabId; }) > 0;
}

bool FGlobalTabmanager::HasTabSpawner(FName TabId) const
{
	return FindTabSpawner(TabId) != nullptr;
}

const FTabSpawnerEntry* FGlobalTabmanager::FindTabSpawner(FName TabId) const
{
	for (const TSharedRef<FTabSpawnerEntry>& Entry : Spawners)
	{
		if (Entry->GetTabType() == TabId)
		{
			return &Entry.Get();
		}
	}
	return nullptr;
}

TArray<FName> FGlobalTabmanager::GetSpawnerIds() const
{
	TArray<FName> Ids;
	for (const TSharedRef<FTabSpawnerEntry>& Entry : Spawners)
	{
		Ids.Add(Entry->GetTabType());
	}
	return Ids;
}

TSharedPtr<SDockTab> FGlobalTabmanager::FindExistingLiveTab(const FTabId& TabId) const
{
	for (const TSharedRef<SDockTab>& Tab : OpenTabs)
	{
		if (Tab->GetLayoutIdentifier() == TabId.TabType)
		{
			return Tab;
		}
	}
	return nullptr;
}

TSharedPtr<SDockTab> FGlobalTabmanager::TryInvokeTab(const FTabId& TabId, bool bInvokeAsInactive)
{
	// Comes first, so a denied id gives null even while its tab is open.
	if (!TabPermissionList->PassesFilter(TabId.TabType))
	{
		return nullptr;
	}
	if (TSharedPtr<SDockTab> Existing = FindExistingLiveTab(TabId))
	{
		if (!bInvokeAsInactive)
		{
			Existing->ActivateInParent();
		}
		return Existing;
	}
	const FTabSpawnerEntry* Spawner = FindTabSpawner(TabId.TabType);
	if (!Spawner || !Spawner->GetSpawner().IsBound())
	{
		return nullptr;
	}
	TSharedRef<SDockTab> Tab = Spawner->GetSpawner().Execute(FSpawnTabArgs(TabId.TabType));
	// FindExistingLiveTab matches on this identifier; without it, a second invoke would spawn
	// another tab.
	Tab->SetLayoutIdentifier(TabId.TabType);
	Tab->MarkOpen();
	OpenTabs.Add(Tab);
	if (!bInvokeAsInactive)
	{
		Foreground = Tab;
	}
	return Tab;
}

bool FGlobalTabmanager::CanCloseManager() const
{
	// A tab's question may close other tabs: the tabs open when asked are the ones asked.
	const TArray<TSharedRef<SDockTab>> Tabs = OpenTabs;
	// Only asks, closes nothing, and stops at the first refusal. IsOpen skips tabs that an earlier
	// question has closed.
	for (const TSharedRef<SDockTab>& Tab : Tabs)
	{
		if (Tab->IsOpen() && !Tab->CanCloseTab())
		{
			UE_LOG(LogTabManager, Display, TEXT("The tab %s may not close"), *Tab->GetLayoutIdentifier().ToString());
			return false;
		}
	}
	return true;
}

void FGlobalTabmanager::NotifyTabClosed(const TSharedRef<SDockTab>& Tab)
{
	OpenTabs.Remove(Tab);
}

void FGlobalTabmanager::ResetForTests()
{
	// Drops the tabs without asking them or running their close handlers.
	OpenTabs.Reset();
	Spawners.Reset();
	Foreground.Reset();
	TabPermissionList = MakeShared<FNamePermissionList>();
}

bool SDockTab::RequestCloseTab()
{
	if (!bOpen || !CanCloseTab())
	{
		return false;
	}
	// Cleared before the handler runs, so a nested close request from it returns false instead of
	// recursing.
	bOpen = false;
	const TSharedRef<SDockTab> Self = StaticCastSharedRef<SDockTab>(AsShared());
	// The tab is still in OpenTabs while the handler runs. Self keeps it alive once the manager
	// removes it.
	OnTabClosed.ExecuteIfBound(Self);
	FGlobalTabmanager::Get()->NotifyTabClosed(Self);
	return true;
}

bool SDockTab::IsForeground() const
{
	return FGlobalTabmanager::Get()->GetForegroundTab().Get() == this;
}

void SDockTab::ActivateInParent()
{
	FGlobalTabmanager::Get()->NotifyTabActivated(StaticCastSharedRef<SDockTab>(AsShared()));
}
