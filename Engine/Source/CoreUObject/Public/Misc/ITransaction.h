#pragma once

#include "CoreMinimal.h"

class UObject;

// The transaction being recorded, as the object layer sees it. UObject::Modify hands it every
// RF_Transactional object about to change; the editor's transaction buffer implements it.
class ITransaction
{
public:
	virtual ~ITransaction() = default;
	// Records the object's current state, once per transaction. True when it was recorded.
	virtual bool SaveObject(UObject* Object) = 0;
};

// The open transaction, or null outside one.
extern COREUOBJECT_API ITransaction* GUndo;
