/*
 * Limits the parent classes offered in the class picker to those the Contract permits and to Mod
 * classes built on them. Both checks ask the previous filter first, add no limit when the picker
 * is not choosing a Blueprint base, refuse UQuorvelEntry and its children, and then judge class
 * paths through IsPermittedBase.
 */
#include "Compiler/QuorvelClassViewerFilter.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "ClassViewerModule.h"
#include "QuorvelAuthoringBases.h"
#include "QuorvelContract.h"
#include "QuorvelEntry.h"
#include "QuorvelExportSettings.h"
#include "UObject/Class.h"

// ModRoot is fixed here, so a filter made before the active Mod changes keeps judging by the old
// root.
FQuorvelClassViewerFilter::FQuorvelClassViewerFilter(TSharedPtr<IClassViewerFilter> InPreviousFilter)
	: PreviousFilter(MoveTemp(InPreviousFilter))
	, ModRoot(TEXT("/") + UQuorvelExportSettings::GetActiveModPlugin() + TEXT("/"))
{
}

bool FQuorvelClassViewerFilter::IsPermittedBase(const FString& ClassPath)
{
	// Without a Contract no base is permitted.
	const UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	return Contract != nullptr && QuorvelAuthoringBases::IsPermitted(*Contract, ClassPath);
}

bool FQuorvelClassViewerFilter::IsClassAllowed(const FClassViewerInitializationOptions& InInitOptions, const UClass* InClass,
	TSharedRef<FClassViewerFilterFuncs> InFilterFuncs)
{
	if (PreviousFilter.IsValid() && !PreviousFilter->IsClassAllowed(InInitOptions, InClass, InFilterFuncs))
	{
		return false;
	}
	if (!InInitOptions.bIsBlueprintBaseOnly)
	{
		return true;
	}
	if (InClass == nullptr || InClass->IsChildOf(UQuorvelEntry::StaticClass()))
	{
		return false;
	}
	const auto IsMod = [this](const UClass* Class) { return Class->GetPathName().StartsWith(ModRoot, ESearchCase::IgnoreCase); };
	if (!IsMod(InClass))
	{
		return IsPermittedBase(InClass->GetPathName());
	}
	// Climbs to the first class outside the Mod, which decides for the chain: if a Mod class
	// derives from another Mod class and that one from a host class, only the host class is
	// checked.
	const UClass* Host = InClass;
	while (Host != nullptr && IsMod(Host))
	{
		Host = Host->GetSuperClass();
	}
	return Host != nullptr && IsPermittedBase(Host->GetPathName());
}

bool FQuorvelClassViewerFilter::IsUnloadedClassAllowed(const FClassViewerInitializationOptions& InInitOptions,
	const TSharedRef<const IUnloadedBlueprintData> InUnloadedClassData, TSharedRef<FClassViewerFilterFuncs> InFilterFuncs)
{
	if (PreviousFilter.IsValid() && !PreviousFilter->IsUnloadedClassAllowed(InInitOptions, InUnloadedClassData, InFilterFuncs))
	{
		return false;
	}
	if (!InInitOptions.bIsBlueprintBaseOnly)
	{
		return true;
	}
	const UClass* NativeParent = InUnloadedClassData->GetNativeParent();
	if (NativeParent != nullptr && NativeParent->IsChildOf(UQuorvelEntry::StaticClass()))
	{
		return false;
	}
	const FString ClassPath = InUnloadedClassData->GetClassPathName();
	// The native parent is judged here in place of the first host class, as there is no loaded
	// class whose parents could be climbed. If that fails, the path itself can still be permitted.
	if (ClassPath.StartsWith(ModRoot, ESearchCase::IgnoreCase) && NativeParent != nullptr && IsPermittedBase(NativeParent->GetPathName()))
	{
		return true;
	}
	return IsPermittedBase(ClassPath);
}
