/*
 * Ties one side of an FRWLock to a scope, taking it in the constructor and giving it back in the
 * destructor; FRWScopeLock picks the read or the write side at run time.
 */
#pragma once

#include "HAL/CriticalSection.h"

class FReadScopeLock
{
public:
	explicit FReadScopeLock(FRWLock& InLock) : Lock(InLock) { Lock.ReadLock(); }
	~FReadScopeLock() { Lock.ReadUnlock(); }
	FReadScopeLock(const FReadScopeLock&) = delete;
	FReadScopeLock& operator=(const FReadScopeLock&) = delete;

private:
	FRWLock& Lock;
};

class FWriteScopeLock
{
public:
	explicit FWriteScopeLock(FRWLock& InLock) : Lock(InLock) { Lock.WriteLock(); }
	~FWriteScopeLock() { Lock.WriteUnlock(); }
	FWriteScopeLock(const FWriteScopeLock&) = delete;
	FWriteScopeLock& operator=(const FWriteScopeLock&) = delete;

private:
	FRWLock& Lock;
};

enum FRWScopeLockType
{
	SLT_ReadOnly = 0,
	SLT_Write
};

class FRWScopeLock
{
public:
	FRWScopeLock(FRWLock& InLock, FRWScopeLockType InType)
		: Lock(InLock)
		, Type(InType)
	{
		if (Type == SLT_ReadOnly)
		{
			Lock.ReadLock();
		}
		else
		{
			Lock.WriteLock();
		}
	}
	~FRWScopeLock()
	{
		if (Type == SLT_ReadOnly)
		{
			Lock.ReadUnlock();
		}
		else
		{
			Lock.WriteUnlock();
		}
	}
	FRWScopeLock(const FRWScopeLock&) = delete;
	FRWScopeLock& operator=(const FRWScopeLock&) = delete;

private:
	FRWLock& Lock;
	/* Kept so that the destructor gives back the same side that the constructor took; nothing here
	   changes it in between. */
	FRWScopeLockType Type;
};
