// What test sources share: the engine headers their target can include and the test framework.
#pragma once

#include "QuorvelPrecompiled.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
