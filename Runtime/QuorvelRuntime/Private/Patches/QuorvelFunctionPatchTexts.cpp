/*
 * Builds the texts by which function patches name their namespace, signatures and default values,
 * and finds object names that are still free in an outer.
 */
#include "Patches/QuorvelFunctionPatchTexts.h"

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

// Lists parameters only, in declaration order, each as name:type:flags; with the flags cut down to
// SignatureFlagMask. Locals are skipped, and a function Hit without parameters or return value
// gives "Hit()".
FString QuorvelFunctionPatchText::FunctionSignature(const UFunction* Function)
{
	FString Text = Function->GetName() + TEXT("(");
	for (TFieldIterator<FProperty> It(Function, EFieldIteratorFlags::ExcludeSuper); It; ++It)
	{
		if (!It->HasAnyPropertyFlags(CPF_Parm))
		{
			continue;
		}
		const unsigned long long Flags = static_cast<uint64>(It->PropertyFlags) & SignatureFlagMask;
		Text += FString::Printf(TEXT("%s:%s:%llu;"), *It->GetName(), *PropertyTypeText(*It), Flags);
	}
	return Text + TEXT(")");
}

FString QuorvelFunctionPatchText::DefaultValueSignature(const FProperty* Property)
{
	return Property->GetCPPType(nullptr, 0);
}

FString QuorvelFunctionPatchText::DefaultKey(const UClass* Class, const FString& PropertyPath)
{
	return Class->GetPathName() + TEXT("::") + PropertyPath;
}

// The counter is shared by all outers and bases and has no lock, hence the game thread check. It
// moves on even when a candidate is taken, so the loop tries a new name each time.
FName QuorvelFunctionPatchText::UniqueName(UObject* Outer, const TCHAR* Base)
{
	check(IsInGameThread());
	static int32 Next = 0;
	for (;;)
	{
		const FName Candidate(Base, ++Next);
		if (StaticFindObjectFast(nullptr, Outer, Candidate) == nullptr)
		{
			return Candidate;
		}
	}
}
