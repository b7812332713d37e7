#pragma once
// The caption of a live screen: the name of the camera whose slot the screen shows,
// empty while the screen is free. Any thread.

#include <string>

std::string LiveScreenCaption(int screen);
