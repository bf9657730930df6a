#pragma once

#include "CoreMinimal.h"
#include "Internationalization/Text.h"

class UObject;

// Opens a transaction of the editor for the scope; scopes nest into the outermost one. Outside
// the editor (no GEditor) it does nothing.
class UNREALED_API FScopedTransaction
{
public:
	explicit FScopedTransaction(const FText& SessionName, bool bShouldActuallyTransact = true);
	FScopedTransaction(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, bool bShouldActuallyTransact = true);
	~FScopedTransaction();
	FScopedTransaction(const FScopedTransaction&) = delete;
	FScopedTransaction& operator=(const FScopedTransaction&) = delete;

	// Drops what the transaction recorded; nothing is restored.
	void Cancel();
	bool IsOutstanding() const { return Index != INDEX_NONE; }

private:
	void Construct(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, bool bShouldActuallyTransact);
	int32 Index = INDEX_NONE;
};
