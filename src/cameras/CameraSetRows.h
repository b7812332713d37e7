#pragma once
// The rows of the camera settings list: one per network camera, then one per analog
// or USB camera, 18 cells each. Values that a file may hold out of range (record
// mode, model index, resolution, schedule count) give an empty cell.

#include <array>
#include <string>
#include <vector>

class CCamera;
class CCgi;
class CNCamera;
struct ScheduleBlock;

namespace CameraSetRows {

inline constexpr int kColumns = 18;
using Row = std::array<std::string, kColumns>;  // CP932

// The row's image: 0 network camera, 1 analog camera.
enum Image { kNetworkImage = 0, kAnalogImage = 1 };

Row NetworkRow(const CNCamera& camera, const std::vector<CCgi>& models);
Row AnalogRow(const CCamera& camera);

// One schedule entry: the day letters of its weekday bits ("無" for none), ":", and
// "%02d:%02d-%02d:%02d" when it has a time rule, else "無".
std::string FormatSchedule(const ScheduleBlock& schedule, int entry);
// The schedule column: empty when the schedule is off, else the entries joined by " / ".
std::string ScheduleText(const ScheduleBlock& schedule);

}  // namespace CameraSetRows
