#pragma once
// The number for a camera that is being added, shared by the network and the analog
// camera bars.

#include <vector>

// One above the highest number in use while that stays below 64; otherwise the lowest
// of 1..63 that no camera uses; 64 when all of them are used.
int GetNewCameraNo(const std::vector<int>& networkNumbers, const std::vector<int>& analogNumbers);
