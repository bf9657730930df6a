#pragma once

#include "CoreTypes.h"
#include "Templates/TypeHash.h"

// Identifies one binding of a delegate. Handles made with GenerateNewHandle are unique for the
// life of the process; a default handle is invalid.
class CORE_API FDelegateHandle
{
public:
	enum EGenerateNewHandleType
	{
		GenerateNewHandle
	};

	FDelegateHandle() = default;
	explicit FDelegateHandle(EGenerateNewHandleType) : ID(GenerateNewID()) {}

	bool IsValid() const { return ID != 0; }
	void Reset() { ID = 0; }

	friend bool operator==(const FDelegateHandle& A, const FDelegateHandle& B) { return A.ID == B.ID; }
	friend bool operator!=(const FDelegateHandle& A, const FDelegateHandle& B) { return A.ID != B.ID; }
	friend uint32 GetTypeHash(const FDelegateHandle& Handle) { return ::GetTypeHash(Handle.ID); }

private:
	static uint64 GenerateNewID();

	uint64 ID = 0;
};
