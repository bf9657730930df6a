/*
 * Builds the namespace, signature, key and object-name texts by which function patches refer to a
 * Mod, its host classes and copied objects.
 */
#include "Packages/QuorvelFunctionPatchTexts.h"

#include "Packages/QuorvelManifestChecks.h"

#include "Misc/Guid.h"
#include "Misc/CoreMisc.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

FString QuorvelFunctionPatchText::NamespaceRoot(const FGuid& ModGuid)
{
	return TEXT("/QV_") + ModGuid.ToString(EGuidFormats::Digits).ToLower() + TEXT("/");
}

FString QuorvelFunctionPatchText::FunctionSignature(const UFunction* Function)
{
	return FunctionSignatureText(Function);
}

FString QuorvelFunctionPatchText::DefaultValueSignature(const FProperty* Property)
{
	return Property->GetCPPType(nullptr, 0);
}

FString QuorvelFunctionPatchText::DefaultKey(const UClass* Class, const FString& PropertyPath)
{
	return Class->GetPathName() + TEXT("::") + PropertyPath;
}

FName QuorvelFunctionPatchText::UniqueName(UObject* Outer, const TCHAR* Base)
{
	check(IsInGameThread());
	static int32 Next = 0;
	for (;;)
	{
		// The static counter is shared by all outers and bases and keeps running, so later calls
		// do not probe used suffixes again; it has no lock, hence the game-thread check.
		const FName Candidate(Base, ++Next);
		if (StaticFindObjectFast(nullptr, Outer, Candidate) == nullptr)
		{
			return Candidate;
		}
	}
}
