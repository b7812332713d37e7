#pragma once
// Whom a login names, as its failures are counted: the user name of an account, or, for
// the camera login, the analog camera it names (every analog camera gives the same user
// name, so that name tells them nothing apart).

#include <string>

struct FtpLoginName {
    std::string name;
    bool camera = false;  // name is an analog camera's, given by the camera login
};
