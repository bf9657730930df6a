#pragma once

#include "CoreMinimal.h"

namespace QuorvelLocalization
{
	// Whether OwnerOfNamespace gives an owner for Namespace, without making the owner's text: the
	// catalog checks and every refresh ask this of each row.
	bool HasNamespaceOwner(const FString& Namespace);
	// Whether OwnerOfNamespace(Namespace) is not empty and equals ModId ignoring case.
	bool IsNamespaceOwner(const FString& Namespace, const FString& ModId);

	// The answers for the namespace of the previous row asked about: a catalog's rows mostly share
	// their namespace, so a run of them is read once instead of row by row. The namespace asked
	// last must stay alive while it is remembered.
	class FNamespaceOwnerMemo
	{
	public:
		bool HasOwner(const FString& Namespace)
		{
			Remember(Namespace);
			return bHasOwner;
		}
		// Whether the namespace's owner is ModId; ModId must be the same on every call.
		bool IsOwner(const FString& Namespace, const FString& ModId)
		{
			Remember(Namespace);
			if (!bKnowsOwner)
			{
				bIsOwner = bHasOwner && IsNamespaceOwner(Namespace, ModId);
				bKnowsOwner = true;
			}
			return bIsOwner;
		}

	private:
		void Remember(const FString& Namespace)
		{
			if (Last != nullptr && (Last == &Namespace || Last->Equals(Namespace, ESearchCase::CaseSensitive)))
			{
				return;
			}
			Last = &Namespace;
			bHasOwner = HasNamespaceOwner(Namespace);
			bKnowsOwner = false;
		}

		const FString* Last = nullptr;
		bool bHasOwner = false;
		bool bKnowsOwner = false;
		bool bIsOwner = false;
	};
}
