#pragma once
// The help file, an HTML file in the program folder.

// Opens it in the desktop's browser, at a topic (an anchor of the page) when given;
// false when the file is missing or nothing opened it.
bool OpenHelpFile(const char* topic = nullptr);
