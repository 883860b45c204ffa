#include "webp_pack.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <webp/encode.h>

#include <ctime>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets.h"
#include "engine/file_store.h"
#include "engine/image.h"
#include "engine/skeleton.h"
#include "sha256.h"

namespace webppack {

using nlohmann::json;

namespace {

constexpr uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool startsWith(const std::string& b, const void* magic, size_t n) {
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}
bool isWebp(const std::string& b) { return b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0; }

bool endsWithPng(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".png";
}

// A whole file of the stage or the cache, through the engine's store (which refuses what is
// not a regular file); pictures and manifests are far below the bound.
std::optional<std::string> readFile(const std::string& path) { return eng::fileStore().read(path, size_t(1) << 30); }

// Lossless WebP of straight RGBA at the encoder's strongest preset (level 9: method 6,
// quality 100). `exact` keeps the RGB of fully transparent pixels; without it the encoder
// may change them to whatever compresses best (they draw nothing once premultiplied).
std::optional<std::string> encodeLossless(const eng::Image& img, bool exact) {
    WebPConfig config;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 9)) return std::nullopt;
    config.exact = exact ? 1 : 0;
    if (!WebPValidateConfig(&config)) return std::nullopt;
    WebPPicture pic;
    if (!WebPPictureInit(&pic)) return std::nullopt;
    pic.use_argb = 1;
    pic.width = img.width;
    pic.height = img.height;
    if (!WebPPictureImportRGBA(&pic, img.rgba.data(), img.width * 4)) {
        WebPPictureFree(&pic);
        return std::nullopt;
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    const int ok = WebPEncode(&config, &pic);
    WebPPictureFree(&pic);
    std::optional<std::string> out;
    if (ok) out = std::string(reinterpret_cast<const char*>(writer.mem), writer.size);
    WebPMemoryWriterClear(&writer);
    return out;
}

struct Job {
    std::string name;
    std::string path;
    std::string png;          // the file as staged
    std::string webp;         // the chosen replacement (empty: keep the PNG)
    size_t exactBytes = 0, looseBytes = 0;
    bool exactChosen = false;
    bool notIdentical = false;
    bool already = false;
    bool fromCache = false;
    bool stored = false;  // uploaded as stored (a premultiplied atlas page): straight pixels must match
    std::string error;
};

// The engine's log is not made for several threads: decoding and writing (which log only
// on a fault) are done one picture at a time, the encoding (nearly all of the time) in
// parallel.
std::mutex g_logMutex;

std::optional<eng::Image> decodeLocked(const std::string& bytes, const std::string& name) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return eng::image::decode(bytes.data(), bytes.size(), name.c_str());
}

// A WebP that decodes to `want`'s pixels: premultiplied when `want` is (what the texture
// cache uploads; the colour under alpha 0 then draws nothing), else exactly as stored.
bool drawsTheSame(const std::string& webp, const eng::Image& want, const std::string& name) {
    std::optional<eng::Image> back = decodeLocked(webp, name + " (as WebP)");
    if (!back) return false;
    if (want.premultiplied) back->premultiply();
    return back->width == want.width && back->height == want.height && back->rgba == want.rgba;
}

// ---- the cache of outcomes ----------------------------------------------------------------

constexpr const char* kCacheSuffix = "-l9.webp";
constexpr time_t kCacheKeepSeconds = 30 * 24 * 3600;

std::string cachePath(const std::string& dir, const std::string& png) {
    char ver[16];
    std::snprintf(ver, sizeof ver, "%06x", unsigned(WebPGetEncoderVersion()));
    return dir + "/" + packhash::sha256(png) + "-" + ver + kCacheSuffix;
}

void cacheWrite(const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    (void)eng::writeFileAtomic(path, bytes.data(), bytes.size());  // a cache: a failure only costs time
}

// Entries of this tool (named "<64 hex>-<version>-l9.webp") not used for 30 days.
void cachePrune(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const time_t now = std::time(nullptr);
    std::vector<std::string> old;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() < 64 + 2 + std::strlen(kCacheSuffix) || n.compare(n.size() - std::strlen(kCacheSuffix),
                                                                        std::string::npos, kCacheSuffix) != 0)
            continue;
        if (n.find_first_not_of("0123456789abcdef") < 64 || n[64] != '-') continue;
        struct stat st {};
        if (::lstat((dir + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > kCacheKeepSeconds)
            old.push_back(dir + "/" + n);
    }
    ::closedir(d);
    for (const auto& p : old) ::unlink(p.c_str());
}

void convertOne(Job& job, const std::string& cacheDir) {
    if (isWebp(job.png)) {
        job.already = true;
        return;
    }
    if (!startsWith(job.png, kPngMagic, 8)) {
        job.error = job.name + " is not a PNG file";
        return;
    }
    const std::optional<eng::Image> straight = decodeLocked(job.png, job.name);
    if (!straight) {
        job.error = job.name + " does not decode as a PNG";
        return;
    }
    eng::Image want = *straight;
    if (!job.stored) want.premultiply();
    std::string cached;
    if (!cacheDir.empty()) {
        cached = cachePath(cacheDir, job.png);
        std::optional<std::string> hit = readFile(cached);
        if (hit && hit->empty()) {  // no smaller identical form
            job.fromCache = true;
            ::utime(cached.c_str(), nullptr);
            return;
        }
        if (hit && hit->size() < job.png.size() && isWebp(*hit) && drawsTheSame(*hit, want, job.name)) {
            job.fromCache = true;
            job.webp = std::move(*hit);
            ::utime(cached.c_str(), nullptr);
            return;
        }
    }
    std::string best;
    bool mismatch = false;
    // Keeping the RGB under alpha 0 exactly only matters when there is such a pixel: an
    // opaque picture (most of the pack's bytes) is encoded once.
    bool hidden = false;
    for (size_t i = 3; i < straight->rgba.size() && !hidden; i += 4) hidden = straight->rgba[i] == 0;
    for (const bool exact : {false, true}) {
        if (exact && !hidden) {
            job.exactBytes = job.looseBytes;
            break;
        }
        const std::optional<std::string> webp = encodeLossless(*straight, exact);
        if (!webp) {
            job.error = "the WebP encoder failed on " + job.name;
            return;
        }
        (exact ? job.exactBytes : job.looseBytes) = webp->size();
        if (!drawsTheSame(*webp, want, job.name)) {
            mismatch = true;
            continue;
        }
        if (best.empty() || webp->size() < best.size()) {
            best = *webp;
            job.exactChosen = exact;
        }
    }
    job.notIdentical = best.empty() && mismatch;
    if (!best.empty() && best.size() < job.png.size()) job.webp = std::move(best);
    // A mismatch is not kept: a later encoder may do better.
    if (!cached.empty() && !job.notIdentical) cacheWrite(cached, job.webp);
}

void runJobs(std::vector<Job>& jobs, int threads, const std::string& cacheDir) {
    if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min<int>(threads, int(std::max<size_t>(jobs.size(), 1)));
    // The largest first, so that one big picture does not finish alone at the end.
    std::vector<size_t> order(jobs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return jobs[a].png.size() > jobs[b].png.size(); });
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next.fetch_add(1)) < order.size();) convertOne(jobs[order[i]], cacheDir);
        });
    for (auto& th : pool) th.join();
}

// The pictures that skeleton atlases in `dir` name as premultiplied pages (`pma: true`, or
// "-pma." in the name): the engine uploads them as stored, so the colour under alpha 0 is
// drawn (additive light) and must stay exact.
std::set<std::string> storedPages(const std::string& dir, std::string& error) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".atlas") continue;
        const std::optional<std::string> text = readFile(it->path().string());
        if (!text) {
            error = "cannot read " + it->path().string();
            return out;
        }
        const std::optional<eng::Atlas> atlas = eng::Atlas::parse(*text);
        if (!atlas) continue;  // the game would not read it either
        std::string folder = std::filesystem::relative(it->path().parent_path(), dir, ec).generic_string();
        folder = folder.empty() || folder == "." ? "" : folder + "/";
        for (const eng::AtlasPage& page : atlas->pages())
            if (page.pma) out.insert(folder + page.name);
    }
    if (ec) error = "cannot list " + dir + ": " + ec.message();
    return out;
}

// The entries of a file list ("files" of a group or a language), checked.
bool fileEntries(json& files, const std::string& where, std::vector<json*>& out, std::string& error) {
    if (!files.is_array()) {
        error = where + " has no list of files";
        return false;
    }
    for (json& f : files) {
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("bytes") ||
            !f["bytes"].is_number_unsigned() || !f.contains("sha256") || !f["sha256"].is_string()) {
            error = where + " has a file entry without name, bytes and sha256";
            return false;
        }
        const std::string name = f["name"].get<std::string>();
        if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) {
            error = where + " names a file outside the pack: " + name;
            return false;
        }
        out.push_back(&f);
    }
    return true;
}

}  // namespace

bool convertPack(const std::string& dir, const Options& options, Summary& summary, std::string& error) {
    summary = Summary{};
    error.clear();
    const std::string manifestPath = dir + "/groups.json";
    const std::optional<std::string> text = readFile(manifestPath);
    if (!text) {
        error = "cannot read " + manifestPath;
        return false;
    }
    json root = json::parse(*text, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("groups") || !root["groups"].is_array()) {
        error = manifestPath + " is not a pack's groups file";
        return false;
    }
    // Every file entry of the manifest, by name (a language's entries repeat its group's).
    std::vector<json*> entries;
    for (json& g : root["groups"]) {
        if (!g.is_object() || !g.contains("files")) {
            error = manifestPath + ": a group without files";
            return false;
        }
        if (!fileEntries(g["files"], "group " + g.value("name", std::string("?")), entries, error)) return false;
    }
    if (root.contains("languages")) {
        if (!root["languages"].is_object()) {
            error = manifestPath + ": \"languages\" is not a table";
            return false;
        }
        for (auto& [code, lang] : root["languages"].items()) {
            if (!lang.is_object() || !lang.contains("files")) {
                error = manifestPath + ": language " + code + " without files";
                return false;
            }
            if (!fileEntries(lang["files"], "language " + code, entries, error)) return false;
        }
    }

    const std::set<std::string> stored = storedPages(dir, error);
    if (!error.empty()) return false;

    // Each named file once; every entry of a name must agree with the file on disk.
    std::map<std::string, size_t> jobOf;
    std::vector<Job> jobs;
    std::set<std::string> checked;
    for (json* f : entries) {
        const std::string name = (*f)["name"].get<std::string>();
        if (!checked.insert(name).second) continue;
        if (!endsWithPng(name)) continue;
        Job job;
        job.name = name;
        job.path = dir + "/" + name;
        const std::optional<std::string> bytes = readFile(job.path);
        if (!bytes) {
            error = "cannot read " + job.path + " (named in groups.json)";
            return false;
        }
        job.png = *bytes;
        job.stored = stored.count(name) > 0;
        if ((*f)["bytes"].get<uint64_t>() != job.png.size()) {
            error = name + " has " + std::to_string(job.png.size()) + " bytes, groups.json says " +
                    std::to_string((*f)["bytes"].get<uint64_t>());
            return false;
        }
        jobOf[name] = jobs.size();
        jobs.push_back(std::move(job));
    }

    if (!options.cacheDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.cacheDir, ec);  // none: every picture is encoded
    }
    runJobs(jobs, options.jobs, options.cacheDir);
    if (!options.cacheDir.empty()) cachePrune(options.cacheDir);
    for (const Job& j : jobs)
        if (!j.error.empty()) {
            error = j.error;
            return false;
        }

    for (const Job& j : jobs) {
        summary.pictures++;
        summary.bytesBefore += j.png.size();
        if (j.already) {
            summary.alreadyWebp++;
            summary.bytesAfter += j.png.size();
            continue;
        }
        if (j.fromCache) summary.fromCache++;
        if (!j.webp.empty()) {
            summary.converted++;
            summary.bytesAfter += j.webp.size();
            summary.bytesExact += j.exactBytes;
            summary.bytesLoose += j.looseBytes;
            if (j.exactChosen) summary.exactChosen++;
        } else {
            (j.notIdentical ? summary.notIdentical : summary.notSmaller)++;
            summary.bytesAfter += j.png.size();
        }
    }

    // The pictures first (each replaced whole), then the manifest that describes them.
    for (const Job& j : jobs) {
        if (j.webp.empty()) continue;
        if (!eng::writeFileAtomic(j.path, j.webp.data(), j.webp.size())) {
            error = "cannot write " + j.path;
            return false;
        }
    }
    std::map<std::string, std::pair<uint64_t, std::string>> facts;  // name -> bytes, sha256
    for (const Job& j : jobs)
        if (!j.webp.empty()) facts[j.name] = {j.webp.size(), packhash::sha256(j.webp)};
    auto update = [&](json& files) {
        uint64_t total = 0;
        std::string list;
        for (json& f : files) {
            const std::string name = f["name"].get<std::string>();
            if (const auto it = facts.find(name); it != facts.end()) {
                f["bytes"] = it->second.first;
                f["sha256"] = it->second.second;
            }
            total += f["bytes"].get<uint64_t>();
            list += name + '\0' + f["sha256"].get<std::string>() + '\n';
        }
        return std::make_pair(total, list);
    };
    for (json& g : root["groups"]) {
        const auto [total, list] = update(g["files"]);
        if (g.contains("bytes")) g["bytes"] = total;
        if (g.contains("sha256")) g["sha256"] = packhash::sha256(list);
    }
    if (root.contains("languages"))
        for (auto& [code, lang] : root["languages"].items()) {
            (void)code;
            const auto [total, list] = update(lang["files"]);
            (void)list;
            if (lang.contains("bytes")) lang["bytes"] = total;
        }
    const std::string out = root.dump() + "\n";
    if (!eng::writeFileAtomic(manifestPath, out.data(), out.size())) {
        error = "cannot write " + manifestPath;
        return false;
    }
    return true;
}

std::string summaryLine(const Summary& s) {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "webp_pack: %zu of %zu pictures to WebP, %llu -> %llu bytes (left as PNG: %zu not smaller, %zu not "
                  "identical; %zu already WebP; %zu from the cache; encoded now with exact RGB under alpha 0: %llu "
                  "bytes, without: %llu, exact chosen for %zu)",
                  s.converted, s.pictures, static_cast<unsigned long long>(s.bytesBefore),
                  static_cast<unsigned long long>(s.bytesAfter), s.notSmaller, s.notIdentical, s.alreadyWebp,
                  s.fromCache,
                  static_cast<unsigned long long>(s.bytesExact), static_cast<unsigned long long>(s.bytesLoose),
                  s.exactChosen);
    return buf;
}

}  // namespace webppack
