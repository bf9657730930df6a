#pragma once

#include "CoreTypes.h"

class FSingleThreadRunnable
{
public:
	virtual ~FSingleThreadRunnable() = default;
	virtual void Tick() = 0;
};

// Work run on its own thread: Init (false skips Run), Run, then Exit. Stop asks Run to finish early.
class FRunnable
{
public:
	virtual ~FRunnable() = default;
	virtual bool Init() { return true; }
	virtual uint32 Run() = 0;
	virtual void Stop() {}
	virtual void Exit() {}
	virtual FSingleThreadRunnable* GetSingleThreadInterface() { return nullptr; }
};
