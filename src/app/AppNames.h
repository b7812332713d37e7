#pragma once
// Fixed names shared by the whole main program.

// Window title of the main frame, caption of every message box, name of the
// single-instance lock and of the activation socket.
inline constexpr const char* kAppTitle = "Vesk Kavorn v2.08";
// The class library's application title.
inline constexpr const char* kAppName = "Dravelin";
// The profile key of the original registry settings (kept as the organisation name).
inline constexpr const char* kProfileKey = "Vesk Soft";
