#pragma once
// GStreamer is set up once per process, by whichever part needs it first.

#include <string>

// true when GStreamer can be used; otherwise false with the library's reason in error.
bool InitGstreamer(std::string& error);
