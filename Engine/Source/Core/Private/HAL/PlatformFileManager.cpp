/*
 * Keeps a chain of file layers joined by their lower-level links, falling back to the physical
 * file when no top layer is set. Reading the top is a lock-free atomic load. Finding, replacing
 * and removing layers share one mutex.
 */
#include "HAL/PlatformFileManager.h"

#include "HAL/PlatformFile.h"
#include "Misc/AssertionMacros.h"

#include <atomic>
#include <mutex>

namespace
{
	std::atomic<IPlatformFile*> GTopmost{nullptr};

	std::mutex& ChainMutex()
	{
		static std::mutex Mutex;
		return Mutex;
	}
}

FPlatformFileManager::FPlatformFileManager() = default;

FPlatformFileManager& FPlatformFileManager::Get()
{
	static FPlatformFileManager Manager;
	return Manager;
}

IPlatformFile& FPlatformFileManager::GetPhysicalPlatformFile()
{
	static FPhysicalPlatformFile Physical;
	return Physical;
}

IPlatformFile& FPlatformFileManager::GetPlatformFile()
{
	IPlatformFile* Topmost = GTopmost.load(std::memory_order_acquire);
	return Topmost != nullptr ? *Topmost : GetPhysicalPlatformFile();
}

void FPlatformFileManager::SetPlatformFile(IPlatformFile& NewTopmostPlatformFile)
{
	// The previous top is not linked in here: it stays reachable only if the new layer's
	// lower-level links lead to it.
	std::lock_guard<std::mutex> Lock(ChainMutex());
	GTopmost.store(&NewTopmostPlatformFile, std::memory_order_release);
}

IPlatformFile* FPlatformFileManager::FindPlatformFile(const TCHAR* Name)
{
	std::lock_guard<std::mutex> Lock(ChainMutex());
	// GetPlatformFile must stay lock-free, because this walk already holds the non-recursive
	// ChainMutex.
	for (IPlatformFile* Layer = &GetPlatformFile(); Layer != nullptr; Layer = Layer->GetLowerLevel())
	{
		if (FCString::Stricmp(Layer->GetName(), Name) == 0)
		{
			return Layer;
		}
	}
	return nullptr;
}

void FPlatformFileManager::RemovePlatformFile(IPlatformFile* PlatformFileToRemove)
{
	std::lock_guard<std::mutex> Lock(ChainMutex());
	checkf(PlatformFileToRemove != &GetPhysicalPlatformFile(), TEXT("RemovePlatformFile may only be called with a layer above the physical platform file."));
	IPlatformFile* Upper = nullptr;
	for (IPlatformFile* Layer = &GetPlatformFile(); Layer != nullptr; Upper = Layer, Layer = Layer->GetLowerLevel())
	{
		if (Layer != PlatformFileToRemove)
		{
			continue;
		}
		// No Upper means the top layer is going, so its lower level is published instead; a null
		// there brings back the physical fallback.
		if (Upper == nullptr)
		{
			GTopmost.store(Layer->GetLowerLevel(), std::memory_order_release);
		}
		else
		{
			Upper->SetLowerLevel(Layer->GetLowerLevel());
		}
		return;
	}
}
