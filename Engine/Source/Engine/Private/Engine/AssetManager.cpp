/*
 * Hands out one shared streamable manager, created on first use and never deleted.
 */
#include "Engine/AssetManager.h"

FStreamableManager& UAssetManager::GetStreamableManager()
{
	static FStreamableManager* Manager = new FStreamableManager();
	return *Manager;
}
