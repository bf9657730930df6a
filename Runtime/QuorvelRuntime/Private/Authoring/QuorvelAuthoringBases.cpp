#include "QuorvelAuthoringBases.h"

#include "QuorvelContract.h"

#include "Kismet/BlueprintFunctionLibrary.h"
#include "UObject/Class.h"
#include "UObject/Package.h"

namespace
{
	struct FPermittedEngineBase
	{
		const TCHAR* ParentClass;
		const TCHAR* Capability;
	};

	// Engine classes Mods may derive from without the Contract publishing them, each with the
	// authoring capability that must be declared for it. The first row of a class decides.
	const FPermittedEngineBase PermittedEngineBases[] = {
		{TEXT("/Script/CoreUObject.Object"), TEXT("blueprint")},
		{TEXT("/Script/CoreUObject.Interface"), TEXT("blueprint")},
		{TEXT("/Script/Engine.Actor"), TEXT("blueprint")},
		{TEXT("/Script/Engine.Pawn"), TEXT("blueprint")},
		{TEXT("/Script/Engine.Character"), TEXT("blueprint")},
		{TEXT("/Script/Engine.ActorComponent"), TEXT("blueprint")},
		{TEXT("/Script/Engine.SceneComponent"), TEXT("blueprint")},
		{TEXT("/Script/Engine.BlueprintFunctionLibrary"), TEXT("blueprint")},
		{TEXT("/Script/Engine.DataAsset"), TEXT("data")},
		{TEXT("/Script/Engine.PrimaryDataAsset"), TEXT("data")},
		{TEXT("/Script/Engine.SaveGame"), TEXT("blueprint")},
		{TEXT("/Script/UMG.UserWidget"), TEXT("widget")},
		{TEXT("/Script/Engine.AnimInstance"), TEXT("animation")},
		{TEXT("/Script/Engine.LevelScriptActor"), TEXT("map")},
		{TEXT("/Script/AIModule.BTTask_BlueprintBase"), TEXT("ai")},
		{TEXT("/Script/AIModule.BTService_BlueprintBase"), TEXT("ai")},
		{TEXT("/Script/AIModule.BTDecorator_BlueprintBase"), TEXT("ai")},
		{TEXT("/Script/AIModule.EnvQueryContext_BlueprintBase"), TEXT("ai")},
		{TEXT("/Script/AIModule.EnvQueryGenerator_BlueprintBase"), TEXT("ai")},
		{TEXT("/Script/GameplayAbilities.GameplayAbility"), TEXT("gameplay-abilities")},
		{TEXT("/Script/GameplayAbilities.GameplayEffect"), TEXT("gameplay-abilities")},
		{TEXT("/Script/ControlRig.ControlRig"), TEXT("control-rig")},
	};

	bool DeclaresCapability(const UQuorvelContract& Contract, const TCHAR* Id)
	{
		for (const FQuorvelCapabilityInfo& Capability : Contract.AuthoringCapabilities)
		{
			if (Capability.Id.Equals(Id, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	bool ContainsIgnoringCase(const TArray<FString>& Values, const FString& Value)
	{
		for (const FString& Each : Values)
		{
			if (Each.Equals(Value, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}
}

bool QuorvelAuthoringBases::IsPermitted(const UQuorvelContract& Contract, const FString& ParentClassPath)
{
	// No class is no parent, even when a Contract record lacks its class path.
	if (ParentClassPath.IsEmpty())
	{
		return false;
	}
	if (const FQuorvelTypeInfo* Type = Contract.FindType(ParentClassPath))
	{
		return Type->bAllowInheritance && Type->bAllowModDescendants;
	}
	for (const FPermittedEngineBase& Base : PermittedEngineBases)
	{
		if (ParentClassPath.Equals(Base.ParentClass, ESearchCase::IgnoreCase))
		{
			return DeclaresCapability(Contract, Base.Capability);
		}
	}
	return false;
}

bool QuorvelAuthoringBases::IsEngineClassPermitted(const UQuorvelContract& Contract, const UClass* Class)
{
	if (!Class || !Class->HasAnyClassFlags(CLASS_Native))
	{
		return false;
	}
	static constexpr int32 ScriptPrefixLength = 8; // "/Script/"
	const FString PackageName = Class->GetOutermost()->GetName();
	if (!PackageName.StartsWith(TEXT("/Script/"), ESearchCase::IgnoreCase))
	{
		return false;
	}
	const FString ModuleName = PackageName.Mid(ScriptPrefixLength);
	for (const FQuorvelCapabilityInfo& Capability : Contract.AuthoringCapabilities)
	{
		if (ContainsIgnoringCase(Capability.RuntimeModules, ModuleName) || ContainsIgnoringCase(Capability.ScriptPackages, PackageName))
		{
			return true;
		}
	}
	return false;
}

bool QuorvelAuthoringBases::IsEngineLibraryFunctionPermitted(const UQuorvelContract& Contract, const UFunction* Function)
{
	if (!Function)
	{
		return false;
	}
	const UClass* Owner = Function->GetOwnerClass();
	if (!Owner || !Owner->HasAnyClassFlags(CLASS_Native) || !Owner->IsChildOf(UBlueprintFunctionLibrary::StaticClass()))
	{
		return false;
	}
	if (!Function->HasAnyFunctionFlags(EFunctionFlags(FUNC_BlueprintCallable | FUNC_BlueprintPure))
		|| Function->HasAnyFunctionFlags(EFunctionFlags(FUNC_Private | FUNC_Protected)))
	{
		return false;
	}
	const FString OwnerPath = Owner->GetPathName();
	const FQuorvelTypeInfo* Type = Contract.FindType(OwnerPath);
	if (!Type)
	{
		return IsEngineClassPermitted(Contract, Owner);
	}
	for (const FQuorvelMemberInfo& Member : Type->Members)
	{
		if (Member.Kind != EQuorvelMemberKind::Function || Member.Name != Function->GetFName())
		{
			continue;
		}
		if (!Member.bCallable)
		{
			return false;
		}
		return Member.DeclaringClass.IsEmpty() || Member.DeclaringClass.Equals(OwnerPath, ESearchCase::IgnoreCase);
	}
	// A published library type permits the functions it does not list.
	return true;
}
