/*
 * Decides whether a source operation on an object, or the creation of an asset, is allowed.
 * CheckSourceOperation sorts the operation string into reimport, Blackboard declaration,
 * whole-asset edit or semantic domain and passes it to the matching policy question.
 * CheckAssetCreation tests the location first, then lifecycle classes, then the class's
 * capability. Operation strings are compared without regard to case.
 */
#include "Editor/QuorvelSourceOperations.h"
#include "Editor/QuorvelProtectionHooks.h"
#include "Compiler/QuorvelCapabilities.h"
#include "Compiler/QuorvelLifecycle.h"
#include "Policy/QuorvelAssetPolicy.h"

#include "QuorvelContract.h"
#include "QuorvelEntry.h"

#include "UObject/Class.h"

namespace
{
	constexpr const TCHAR* WidgetAnimationClass = TEXT("/Script/UMG.WidgetAnimation");

	bool IsInsideWidgetAnimation(const UObject* Object)
	{
		// Starts at the object itself, so an animation counts as being inside one. The class path
		// is compared exactly, which means a subclass does not match.
		for (const UObject* Outer = Object; Outer != nullptr; Outer = Outer->GetOuter())
		{
			if (Outer->GetClass()->GetPathName().Equals(WidgetAnimationClass, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return false;
	}

	FString PathOrNone(const UObject* Object)
	{
		return Object != nullptr ? Object->GetPathName() : FString(TEXT("None"));
	}
}

bool QuorvelSourceOperations::CheckSourceOperation(UObject* Object, const FString& Operation, FString& OutError)
{
	const UQuorvelContract* Contract = QuorvelProtectionHooks::LoadContract();
	if (Contract == nullptr)
	{
		OutError = QuorvelProtectionHooks::NoContract;
		return false;
	}
	FString Domain = Operation;
	// The sequence operation also arrives for sequences inside widget animations. Those are
	// judged, and named in the refusal text, under the widget animation domain.
	if (Object != nullptr && Operation.Equals(SequenceDomain, ESearchCase::IgnoreCase) && IsInsideWidgetAnimation(Object))
	{
		Domain = WidgetAnimationsDomain;
	}
	if (Operation.Equals(Reimport, ESearchCase::IgnoreCase))
	{
		return Object != Contract && QuorvelAssetPolicy::CanReimportAsset(*Contract, Object, OutError);
	}
	const bool bBlackboardKey = Operation.StartsWith(BlackboardKeyPrefix, ESearchCase::IgnoreCase);
	if (!Operation.Equals(BlackboardAdd, ESearchCase::IgnoreCase) && !bBlackboardKey)
	{
		// Operations that are neither a reimport nor a Blackboard change end here. Any string
		// other than AssetEdit is taken as a domain name, so an unknown one is left to
		// CanEditDomain.
		const bool bAllowed = Object != Contract
			&& (Operation.Equals(AssetEdit, ESearchCase::IgnoreCase) ? QuorvelAssetPolicy::CanModifyAsset(*Contract, Object)
																	 : QuorvelAssetPolicy::CanEditDomain(*Contract, Object, Domain));
		if (!bAllowed)
		{
			OutError = FString::Printf(TEXT("QV2317: SDK source operation is read-only: %s :: %s"), *PathOrNone(Object), *Domain);
		}
		return bAllowed;
	}
	// "$BlackboardKey.Target" gives the key Target; "$BlackboardAdd" names no key and passes
	// NAME_None.
	const FName Key = bBlackboardKey ? FName(*Operation.Mid(FCString::Strlen(BlackboardKeyPrefix))) : NAME_None;
	if (QuorvelAssetPolicy::CanEditBlackboardDeclaration(*Contract, Object, Key))
	{
		return true;
	}
	OutError = FString::Printf(TEXT("QV2415: SDK Blackboard declaration is protected: %s :: %s"), *PathOrNone(Object), *Operation);
	return false;
}

bool QuorvelSourceOperations::CheckAssetCreation(UClass* AssetClass, const FString& PackageName, FString& OutError, FString PluginName)
{
	const FString Root = TEXT("/") + PluginName + TEXT("/");
	if (!QuorvelAssetPolicy::IsUnderRoot(PackageName, Root))
	{
		OutError = CreateOutsideMod;
		return false;
	}
	const UQuorvelContract* Contract = QuorvelProtectionHooks::LoadContract();
	// With the plugin Foo, an entry class at "/Foo/BP_X" gets its answer from the lifecycle code,
	// even without a Contract. The one at "/Foo/__QuorvelInternal/BP_ModEntry" goes on to the
	// capability check like other assets.
	if (AssetClass != nullptr && AssetClass->IsChildOf(UQuorvelEntry::StaticClass())
		&& !PackageName.Equals(Root + TEXT("__QuorvelInternal/BP_ModEntry"), ESearchCase::IgnoreCase))
	{
		return QuorvelLifecycle::RefuseSecondLifecycleBlueprint(PluginName, OutError);
	}
	if (Contract == nullptr)
	{
		OutError = QuorvelProtectionHooks::NoCapabilityContract;
		return false;
	}
	TSet<FString> WorkingSet;
	return QuorvelCompiler::ValidateAssetCapability(AssetClass, *Contract, WorkingSet, OutError);
}
