// The application's organisation and name, as its host description gave them (host.h).
// What the engine names after the application reads them here: the settings file's first
// word, the user's folders, the browser's store. The engine itself carries no name.
#pragma once

#include <string>

namespace eng {

struct AppIdentity {
    std::string organisation;
    std::string name;  // a lower-case word; "" until a host gives one
};

const AppIdentity& appIdentity();
// eng::Host sets it when it is given the description, and clears it at shutdown.
void setAppIdentity(AppIdentity identity);

// The name, or `fallback` when none was given.
std::string appNameOr(const std::string& fallback);

}  // namespace eng
