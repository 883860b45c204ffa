// An asset groups' readiness that a test drives: named groups are late (or failing) until
// the test lets them in; every other group is ready. Requests are recorded in the order
// they were made.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/asset_groups.h"

namespace salon::testing {

class ControlledGroups final : public eng::AssetGroups {
public:
    explicit ControlledGroups(std::set<std::string> late) : late_(std::move(late)) {}

    bool ready(const std::string& name) override { return late_.count(name) == 0; }
    void request(const std::string& name) override { requests.push_back(name); }

    // The group comes in: ready from now, and the listeners hear it.
    void arrive(const std::string& name) {
        late_.erase(name);
        notify(name, true);
    }
    // An attempt at the group failed: it stays missing, and the listeners hear it.
    void fail(const std::string& name) { notify(name, false); }

    std::vector<std::string> requests;

private:
    std::set<std::string> late_;
};

}  // namespace salon::testing
