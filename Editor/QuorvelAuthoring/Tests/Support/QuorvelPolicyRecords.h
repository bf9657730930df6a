#pragma once

#include "CoreMinimal.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelTypes.h"

// Small pieces of published records for the policy tests.
namespace QuorvelPolicyRecords
{
	inline FQuorvelAssetFieldInfo& AddField(FQuorvelAssetInfo& Policy, const TCHAR* Path, bool bPublic, bool bEditable)
	{
		FQuorvelAssetFieldInfo& Field = Policy.Fields.AddDefaulted_GetRef();
		Field.Path = Path;
		Field.bPublic = bPublic;
		Field.bEditable = bEditable;
		return Field;
	}

	// A socket on no bone whose added name is its own.
	inline FQuorvelSocketDefinition NamedSocket(const TCHAR* Name)
	{
		FQuorvelSocketDefinition Definition;
		Definition.OriginalName = Name;
		Definition.SocketName = Name;
		return Definition;
	}

	// A socket on the root bone whose added name is its own.
	inline FQuorvelSocketDefinition Socket(const TCHAR* Name)
	{
		FQuorvelSocketDefinition Definition;
		Definition.OriginalName = Name;
		Definition.SocketName = Name;
		Definition.BoneName = TEXT("root");
		return Definition;
	}
}
