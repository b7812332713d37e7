/*
 * Defines the single shared FrameTargets; every entry starts empty until its owner sets it.
 */
#include "app/widgets/FrameTargets.h"

FrameTargets g_FrameTargets;
