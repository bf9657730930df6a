/*
 * Declares the log category the module's sources share; SampleGameModule.cpp defines it.
 */
#pragma once

#include "Logging/LogMacros.h"

DECLARE_LOG_CATEGORY_EXTERN(LogSampleGame, Log, All);
