/*
 * Answers function-override queries while SDK packages load, accepting a Blueprint only if its
 * package came from the file recorded in Packages. That map must therefore be filled before the
 * loads begin. Queries it does not accept pass to the handler bound earlier, so nested scopes must
 * end in reverse order of binding.
 */
#include "Workspace/QuorvelSDKCompilerLoadScope.h"
#include "Common/QuorvelEditorPaths.h"
#include "Workspace/QuorvelSDKOffline.h"

#include "QuorvelFiles.h"

#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "UObject/Package.h"

FQuorvelSDKCompilerLoadScope::~FQuorvelSDKCompilerLoadScope()
{
	// An unbound scope holds an empty PreviousHook; restoring that would drop another owner's
	// handler.
	if (bHookBound)
	{
		// The editor compiles Blueprints as they load, so no compilation is left pending that
		// would still ask this scope's handler; the previous binding comes back as it was.
		FEditorHookSlots::FunctionOverride = PreviousHook;
		bHookBound = false;
	}
}

void FQuorvelSDKCompilerLoadScope::BindOverrideHook()
{
	// A second call would save this scope's own handler as PreviousHook, and an unaccepted query
	// would then recurse without end.
	checkf(!bHookBound, TEXT("FQuorvelSDKCompilerLoadScope::BindOverrideHook may only be called once per scope"));
	PreviousHook = FEditorHookSlots::FunctionOverride;
	FEditorHookSlots::FunctionOverride.BindRaw(this, &FQuorvelSDKCompilerLoadScope::HandleOverrideQuery);
	bHookBound = true;
}

bool FQuorvelSDKCompilerLoadScope::HandleOverrideQuery(const UBlueprint* Blueprint, const UFunction* Function) const
{
	if (AllowsRegeneration(Blueprint, Function))
	{
		return true;
	}
	if (PreviousHook.IsBound())
	{
		return PreviousHook.Execute(Blueprint, Function);
	}
	return false;
}

bool FQuorvelSDKCompilerLoadScope::AllowsRegeneration(const UBlueprint* Blueprint, const UFunction* Function) const
{
	if (Blueprint == nullptr || Function == nullptr)
	{
		return false;
	}
	if (Blueprint->HasAnyFlags(RF_Transient) || !Blueprint->bIsRegeneratingOnLoad)
	{
		return false;
	}
	const UPackage* Package = Blueprint->GetPackage();
	if (Package == nullptr || Package->HasAnyFlags(RF_Transient))
	{
		return false;
	}
	const FString* Header = Packages.Find(Package->GetFName());
	if (Header == nullptr || Package->GetLoadedPath().IsEmpty())
	{
		return false;
	}
	const FString LoadedFile = QuorvelEditorPaths::NormalizeDirectory(Package->GetLoadedPath());
	// A matching package name is not enough: a copy loaded from another path is refused.
	return LoadedFile.Equals(*Header, ESearchCase::IgnoreCase) && QuorvelFiles::IsRegularPath(LoadedFile)
		&& IFileManager::Get().FileExists(*LoadedFile);
}
