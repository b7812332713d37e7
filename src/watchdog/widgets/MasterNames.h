#pragma once
// Fixed names of the watchdog program.

// Name of its single-instance lock, tip of its tray icon, caption of its boxes.
inline constexpr const char* kMasterTitle = "Kavorn Master - 1.00";
// The profile key of the original registry settings.
inline constexpr const char* kMasterOrganisation = "Vesk Soft";
inline constexpr const char* kMasterApplication = "KavornMaster";
