// One group at a time, requests first, failed groups again after a back-off.
#include "engine/group_fetcher.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace eng {

std::optional<std::vector<GroupInfo>> parseGroupManifest(const std::string& text) {
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    const auto groups = doc.find("groups");
    if (groups == doc.end() || !groups->is_array()) return std::nullopt;
    std::vector<GroupInfo> out;
    for (const nlohmann::json& g : *groups) {
        if (!g.is_object() || !g.contains("name") || !g["name"].is_string()) return std::nullopt;
        GroupInfo info;
        info.name = g["name"].get<std::string>();
        if (g.contains("files") && g["files"].is_array()) {
            for (const nlohmann::json& f : g["files"]) {
                if (!f.is_object() || !f.contains("name") || !f["name"].is_string()) return std::nullopt;
                GroupFile file;
                file.name = f["name"].get<std::string>();
                if (f.contains("bytes") && f["bytes"].is_number_unsigned()) file.bytes = f["bytes"].get<uint64_t>();
                if (f.contains("sha256") && f["sha256"].is_string()) file.sha256 = f["sha256"].get<std::string>();
                info.files.push_back(std::move(file));
            }
        }
        out.push_back(std::move(info));
    }
    return out;
}

GroupFetcher::GroupFetcher(std::vector<GroupInfo> groups, std::unique_ptr<GroupTransport> transport,
                           std::vector<std::string> ready)
    : transport_(std::move(transport)) {
    for (GroupInfo& g : groups) {
        State s;
        s.ready = std::find(ready.begin(), ready.end(), g.name) != ready.end();
        if (!s.ready) queue_.push_back(g.name);
        s.info = std::move(g);
        groups_.push_back(std::move(s));
    }
}

GroupFetcher::~GroupFetcher() = default;

GroupFetcher::State* GroupFetcher::find(const std::string& name) {
    for (State& s : groups_)
        if (s.info.name == name) return &s;
    return nullptr;
}

bool GroupFetcher::ready(const std::string& name) {
    const State* s = find(name);
    return !s || s->ready;
}

int GroupFetcher::failures(const std::string& name) const {
    for (const State& s : groups_)
        if (s.info.name == name) return s.failures;
    return 0;
}

double GroupFetcher::backoff(int failures) {
    return std::min(30.0, std::ldexp(1.0, std::max(0, failures - 1)));
}

void GroupFetcher::request(const std::string& name) {
    State* s = find(name);
    if (!s || s->ready) return;
    queue_.erase(std::remove(queue_.begin(), queue_.end(), name), queue_.end());
    if (fetching_ != name) queue_.insert(queue_.begin(), name);  // a failed one still after its back-off
    pump();
}

void GroupFetcher::start() {
    started_ = true;
    pump();
}

void GroupFetcher::advance(double seconds) {
    now_ += seconds;
    pump();
}

void GroupFetcher::pump() {
    if (!started_ || pumping_) return;
    pumping_ = true;
    // A transport that answers at once comes back here through finished(): the loop, not
    // the stack, takes the next group.
    while (fetching_.empty()) {
        auto next = std::find_if(queue_.begin(), queue_.end(), [this](const std::string& n) {
            const State* s = find(n);
            return s && s->retryAt <= now_;
        });
        if (next == queue_.end()) break;
        fetching_ = *next;
        queue_.erase(next);
        const std::string name = fetching_;
        std::weak_ptr<bool> alive = alive_;
        transport_->fetch(find(name)->info, [this, alive, name](bool ok) {
            if (alive.expired()) return;  // the service went first
            finished(name, ok);
        });
    }
    pumping_ = false;
}

void GroupFetcher::finished(const std::string& name, bool ok) {
    if (fetching_ != name) return;  // one answer per fetch
    fetching_.clear();
    State* s = find(name);
    if (ok) {
        s->ready = true;
        s->failures = 0;
    } else {
        ++s->failures;
        s->retryAt = now_ + backoff(s->failures);
        queue_.push_back(name);  // behind the others, not before its back-off
        ENG_LOGW("asset groups: the group %s failed (%d in a row); again in %.0f s", name.c_str(), s->failures,
                 backoff(s->failures));
    }
    notify(name, ok);
    pump();
}

}  // namespace eng
