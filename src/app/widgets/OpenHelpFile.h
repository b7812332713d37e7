#pragma once
// Opening the help file (FindHelpFile, app/HelpFile.h) in the desktop's browser.

// At a topic (an anchor of the page) when given; false when there is no help file or
// nothing opened it.
bool OpenHelpFile(const char* topic = nullptr);
