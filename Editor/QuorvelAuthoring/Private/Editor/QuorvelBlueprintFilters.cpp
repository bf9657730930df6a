/*
 * Installs two editor-wide filters, one on the class viewer and one on the Blueprint action menu,
 * and takes them out again. Both install methods do nothing when repeated, and Remove may be
 * called at any time, since it checks what is installed.
 */
#include "Editor/QuorvelBlueprintFilters.h"
#include "Compiler/QuorvelClassViewerFilter.h"
#include "Compiler/QuorvelMemberAccess.h"

#include "BlueprintGraphModule.h"
#include "ClassViewerModule.h"
#include "Modules/ModuleManager.h"

// The action menu test is bound to a raw pointer to this object, so it must be gone before the
// object is.
FQuorvelBlueprintFilters::~FQuorvelBlueprintFilters()
{
	Remove();
}

void FQuorvelBlueprintFilters::InstallClassViewerFilter()
{
	if (InstalledClassFilter.IsValid())
	{
		return;
	}
	FClassViewerModule& ClassViewer = FModuleManager::LoadModuleChecked<FClassViewerModule>(TEXT("ClassViewer"));
	PreviousClassFilter = ClassViewer.GetGlobalClassViewerFilter();
	// Wraps the filter found in place, which Remove later puts back.
	InstalledClassFilter = MakeShared<FQuorvelClassViewerFilter>(PreviousClassFilter);
	ClassViewer.RegisterGlobalClassViewerFilter(InstalledClassFilter.ToSharedRef());
}

void FQuorvelBlueprintFilters::InstallActionMenuTest()
{
	if (bActionTestInstalled)
	{
		return;
	}
	FBlueprintGraphModule& Graph = FModuleManager::LoadModuleChecked<FBlueprintGraphModule>(TEXT("BlueprintGraph"));
	Graph.GetExtendedActionMenuFilters().Add(FActionMenuRejectionTest::CreateRaw(this, &FQuorvelBlueprintFilters::RejectAction));
	bActionTestInstalled = true;
}

void FQuorvelBlueprintFilters::Remove()
{
	if (bActionTestInstalled)
	{
		// GetModulePtr does not load the module, so removal during shutdown cannot bring an
		// unloaded one back.
		if (FBlueprintGraphModule* Graph = FModuleManager::GetModulePtr<FBlueprintGraphModule>(TEXT("BlueprintGraph")))
		{
			Graph->GetExtendedActionMenuFilters().RemoveAll([this](const FActionMenuRejectionTest& Test) { return Test.IsBoundToObject(this); });
		}
		bActionTestInstalled = false;
	}
	if (!InstalledClassFilter.IsValid())
	{
		return;
	}
	// Another module may have installed its own filter on top of ours since; that one stays.
	FClassViewerModule* ClassViewer = FModuleManager::GetModulePtr<FClassViewerModule>(TEXT("ClassViewer"));
	if (ClassViewer != nullptr && ClassViewer->GetGlobalClassViewerFilter() == InstalledClassFilter)
	{
		if (PreviousClassFilter.IsValid())
		{
			ClassViewer->RegisterGlobalClassViewerFilter(PreviousClassFilter.ToSharedRef());
		}
		else
		{
			ClassViewer->UnregisterGlobalClassViewerFilter();
		}
	}
	PreviousClassFilter.Reset();
	InstalledClassFilter.Reset();
}

bool FQuorvelBlueprintFilters::RejectAction(const FBlueprintActionFilter& Filter, FBlueprintActionInfo& Action)
{
	return QuorvelCompiler::IsBlueprintActionRejected(Filter, Action);
}
