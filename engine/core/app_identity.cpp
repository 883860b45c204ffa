// The application's organisation and name (app_identity.h).
#include "engine/app_identity.h"

namespace eng {
namespace {
AppIdentity& identity() {
    static AppIdentity* id = new AppIdentity();  // read until the process ends
    return *id;
}
}  // namespace

const AppIdentity& appIdentity() { return identity(); }
void setAppIdentity(AppIdentity id) { identity() = std::move(id); }
std::string appNameOr(const std::string& fallback) {
    return identity().name.empty() ? fallback : identity().name;
}

}  // namespace eng
