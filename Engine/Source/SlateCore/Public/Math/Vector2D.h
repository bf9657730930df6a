#pragma once

// A 2D size or position in slate units: the engine's 2D vector.
#include "Math/VectorVariants.h"
