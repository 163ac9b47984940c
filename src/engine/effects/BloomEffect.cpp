#include "engine/effects/BloomEffect.h"

// The effect has no behaviour of its own; its state is its enabled flag and settings.
