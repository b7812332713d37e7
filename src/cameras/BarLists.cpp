/*
 * Holds non-owning pointers to the two camera bars' lists; each vector must outlive its
 * installation. Readers get a static empty list while no pointer is installed, so they never
 * receive null.
 */
#include "cameras/BarLists.h"

#include "cameras/Camera.h"
#include "cameras/NCamera.h"

namespace {
const std::vector<CNCamera>* g_network = nullptr;
const std::vector<CCamera>* g_analog = nullptr;
}  // namespace

namespace BarLists {

void InstallNetwork(const std::vector<CNCamera>* cameras) { g_network = cameras; }
void InstallAnalog(const std::vector<CCamera>* cameras) { g_analog = cameras; }

const std::vector<CNCamera>& NetworkCameras() {
    static const std::vector<CNCamera> none;
    return g_network ? *g_network : none;
}

const std::vector<CCamera>& AnalogCameras() {
    static const std::vector<CCamera> none;
    return g_analog ? *g_analog : none;
}

// Numbers are copied in list order, duplicates included; a list that is not installed gives an
// empty vector.
std::vector<int> NetworkNumbers() {
    std::vector<int> numbers;
    for (const CNCamera& c : NetworkCameras()) numbers.push_back(c.number);
    return numbers;
}

std::vector<int> AnalogNumbers() {
    std::vector<int> numbers;
    for (const CCamera& c : AnalogCameras()) numbers.push_back(c.number);
    return numbers;
}

}  // namespace BarLists
