#include "Compiler/QuorvelModBlueprints.h"
#include "Editor/QuorvelEditorTexts.h"

#include "Engine/Blueprint.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

bool QuorvelCompiler::CanOverrideModFunction(const UBlueprint* Blueprint, const FString& PluginName, const UQuorvelContract&, const UFunction* Function, bool)
{
	const UClass* Owner = Function != nullptr ? Function->GetOwnerClass() : nullptr;
	return Blueprint != nullptr && Owner != nullptr && !PluginName.IsEmpty()
		&& Owner->GetOutermost()->GetName().StartsWith(TEXT("/") + PluginName + TEXT("/"), ESearchCase::IgnoreCase);
}

bool QuorvelCompiler::ValidateModBlueprint(UBlueprint*, const FString&, const UQuorvelContract&, TArray<FString>& OutErrors, bool)
{
	OutErrors.Add(BlueprintValidationNotAvailable);
	return false;
}

void QuorvelCompiler::GetAssetBlueprints(UObject* Object, TArray<UBlueprint*>& OutBlueprints)
{
	if (Object == nullptr)
	{
		return;
	}
	if (UBlueprint* Blueprint = Cast<UBlueprint>(Object))
	{
		OutBlueprints.AddUnique(Blueprint);
	}
	ForEachObjectWithOuter(Object, [&OutBlueprints](UObject* Inner) {
		if (UBlueprint* Blueprint = Cast<UBlueprint>(Inner))
		{
			OutBlueprints.AddUnique(Blueprint);
		}
	}, false);
}

bool QuorvelLifecycle::ValidateLifecycleBlueprints(const FString&, FString& OutError)
{
	OutError = ValidationNotAvailable;
	return false;
}

bool QuorvelLifecycle::RefuseSecondLifecycleBlueprint(const FString&, FString& OutError)
{
	OutError = TEXT("QV3671: ") + QuorvelEditorTexts::Make(QuorvelEditorTexts::Lifecycle::AlreadyExists).ToString();
	return false;
}
