/*
 * Declares log categories that any includer can use; each starts at Log and is compiled up to All,
 * so Verbose lines are dropped until SetVerbosity raises the category.
 */
#pragma once

#include "Logging/LogMacros.h"

// Categories shared by every layer of the engine.
DECLARE_LOG_CATEGORY_EXTERN(LogCore, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogTemp, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogInit, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogExit, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogConfig, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogModuleManager, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogPluginManager, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogEngine, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogInternationalization, Log, All);
