/*
 * Ties an editor transaction to a C++ scope: construction begins it and destruction ends it,
 * unless Cancel came first. Without an editor or a transaction buffer it does nothing.
 */
#include "ScopedTransaction.h"

#include "Editor.h"
#include "Editor/TransBuffer.h"

FScopedTransaction::FScopedTransaction(const FText& SessionName, bool bShouldActuallyTransact)
{
	Construct(nullptr, SessionName, nullptr, bShouldActuallyTransact);
}

FScopedTransaction::FScopedTransaction(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, bool bShouldActuallyTransact)
{
	Construct(TransactionContext, SessionName, PrimaryObject, bShouldActuallyTransact);
}

void FScopedTransaction::Construct(const TCHAR* TransactionContext, const FText& SessionName, UObject* PrimaryObject, bool bShouldActuallyTransact)
{
	// Index is assigned only when a transaction really begins.
	if (bShouldActuallyTransact && GEditor && GEditor->Trans)
	{
		Index = GEditor->BeginTransaction(TransactionContext, SessionName, PrimaryObject);
	}
}

FScopedTransaction::~FScopedTransaction()
{
	if (IsOutstanding() && GEditor && GEditor->Trans)
	{
		GEditor->EndTransaction();
	}
}

void FScopedTransaction::Cancel()
{
	if (IsOutstanding() && GEditor && GEditor->Trans)
	{
		GEditor->CancelTransaction(Index);
		// Clearing Index keeps the destructor from ending a transaction that was already
		// cancelled.
		Index = INDEX_NONE;
	}
}
