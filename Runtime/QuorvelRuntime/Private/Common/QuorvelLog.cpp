/*
 * Defines the LogQuorvel category object; a second definition in this module would fail to link.
 */
#include "QuorvelLog.h"

DEFINE_LOG_CATEGORY(LogQuorvel);
