// One group at a time, requests first (cutting in on a group nobody waits for), failed
// groups again after a back-off.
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

const GroupFetcher::State* GroupFetcher::find(const std::string& name) const {
    for (const State& s : groups_)
        if (s.info.name == name) return &s;
    return nullptr;
}

bool GroupFetcher::ready(const std::string& name) {
    const State* s = find(name);
    return !s || s->ready;
}

int GroupFetcher::failures(const std::string& name) const {
    const State* s = find(name);
    return s ? s->failures : 0;
}

bool GroupFetcher::paused(const std::string& name) const {
    const State* s = find(name);
    return s && s->paused;
}

double GroupFetcher::backoff(int failures) {
    return std::min(30.0, std::ldexp(1.0, std::max(0, failures - 1)));
}

void GroupFetcher::toHead(const std::string& name) {
    queue_.erase(std::remove(queue_.begin(), queue_.end(), name), queue_.end());
    if (fetching_ != name) queue_.insert(queue_.begin(), name);  // a failed one still after its back-off
}

void GroupFetcher::request(const std::string& name) {
    State* s = find(name);
    if (!s || s->ready) return;
    wanted_ = {name};
    toHead(name);
    pump();
}

void GroupFetcher::requestScreen(const std::string& screen) {
    std::vector<std::string> missing;
    for (const std::string& g : screenGroups(screen))
        if (!ready(g)) missing.push_back(g);
    if (missing.empty()) return;
    // All of them are waited for before any is queued, so that a group under way that the
    // screen needs is not paused for another of its groups.
    wanted_ = std::set<std::string>(missing.begin(), missing.end());
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) toHead(*it);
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

std::vector<std::string>::iterator GroupFetcher::afterWaitedFor() {
    return std::find_if(queue_.begin(), queue_.end(), [this](const std::string& n) { return !waitedFor(n); });
}

void GroupFetcher::cutIn() {
    if (fetching_.empty() || waitedFor(fetching_) || pauseRefused_) return;
    const bool someoneWaits = std::any_of(queue_.begin(), queue_.end(), [this](const std::string& n) {
        const State* s = find(n);
        return waitedFor(n) && s && s->retryAt <= now_;
    });
    if (!someoneWaits) return;
    if (!transport_->pause(fetching_)) {
        pauseRefused_ = true;  // it runs to its end; the waited-for group goes after it
        return;
    }
    ++pauses_;
    State* s = find(fetching_);
    s->paused = true;
    queue_.insert(afterWaitedFor(), fetching_);
    fetching_.clear();
}

void GroupFetcher::pump() {
    if (!started_ || pumping_) return;
    pumping_ = true;
    cutIn();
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
        State* s = find(fetching_);
        s->awaiting = ++attempts_;
        s->paused = false;
        pauseRefused_ = false;
        const std::string name = fetching_;
        const uint64_t attempt = s->awaiting;
        std::weak_ptr<bool> alive = alive_;
        transport_->fetch(s->info, [this, alive, name, attempt](GroupFetch result) {
            if (alive.expired()) return;  // the service went first
            finished(name, attempt, result);
        });
    }
    pumping_ = false;
}

void GroupFetcher::failed(State& s) {
    ++s.failures;
    s.retryAt = now_ + backoff(s.failures);
    ENG_LOGW("asset groups: the group %s failed (%d in a row); again in %.0f s", s.info.name.c_str(), s.failures,
             backoff(s.failures));
}

void GroupFetcher::finished(const std::string& name, uint64_t attempt, GroupFetch result) {
    State* s = find(name);
    // One answer per fetch; a paused fetch's answer no longer counts once the group is
    // fetched again (that fetch took over its files).
    if (!s || s->ready || attempt != s->awaiting) return;
    s->awaiting = 0;
    const bool live = fetching_ == name;
    if (live) fetching_.clear();
    // Back into the queue: last (a failure, behind the others), or right after the groups
    // waited for (a pause).
    auto requeue = [&](bool last) {
        queue_.erase(std::remove(queue_.begin(), queue_.end(), name), queue_.end());
        queue_.insert(last ? queue_.end() : afterWaitedFor(), name);
    };
    switch (result) {
        case GroupFetch::Ready:
            s->ready = true;
            s->paused = false;
            s->failures = 0;
            wanted_.erase(name);
            queue_.erase(std::remove(queue_.begin(), queue_.end(), name), queue_.end());
            notify(name, true);
            break;
        case GroupFetch::Failed:
            s->paused = false;
            failed(*s);
            requeue(true);
            notify(name, false);
            break;
        case GroupFetch::Paused:
            // Neither in nor failed: no listener is told, no back-off.
            s->paused = true;
            if (live) requeue(false);  // a paused fetch's group is in the queue already
            break;
    }
    pump();
}

}  // namespace eng
