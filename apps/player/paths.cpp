// Finding the asset pack at run time (see paths.h).
#include "paths.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/file_store.h"

namespace salon::player {

namespace {

// asset-roots.txt holds two paths.
constexpr size_t kMaxRootsBytes = 64 * 1024;

// A folder holds a pack when it has the pack's language table.
bool holdsPack(const std::vector<std::string>& roots) {
    // One root with the table is enough, so a list may also hold folders without it. An empty list
    // holds no pack.
    for (const std::string& r : roots)
        if (eng::fileStore().stat(r + "/MultiLanguage.plist").kind == eng::FileStore::Info::Kind::File) return true;
    return false;
}

std::vector<std::string> splitColons(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    // Empty entries are dropped: "/a::/b" gives "/a" and "/b". At the last entry end is s.size(),
    // so `at` becomes size + 1 and the loop ends.
    while (at <= s.size()) {
        const size_t end = std::min(s.find(':', at), s.size());
        if (end > at) out.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}  // namespace

std::string executableDir() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::vector<std::string> findAssetRoots(std::vector<std::string>* tried) {
    auto note = [&](const std::string& where) {
        if (tried) tried->push_back(where);
    };
    // A variable set to "" counts as unset. SALON_ASSET_SRC is only looked at when
    // SALON_ASSET_PACK is set.
    if (const char* pack = std::getenv("SALON_ASSET_PACK"); pack && *pack) {
        std::vector<std::string> roots{pack};
        if (const char* src = std::getenv("SALON_ASSET_SRC"); src && *src) roots.emplace_back(src);
        return roots;  // what the user set is used as it stands, pack or not
    }
    const std::string exe = executableDir();
    if (!exe.empty()) {
        const std::string list = exe + "/asset-roots.txt";
        note(list);
        std::vector<std::string> roots;
        // A missing or unreadable list reads as empty text, which gives no roots, so the search
        // moves on to the installed copy.
        const std::string text = eng::fileStore().read(list, kMaxRootsBytes).value_or("");
        for (size_t at = 0; at < text.size();) {
            // Blank lines are skipped and the last line needs no newline.
            const size_t end = std::min(text.find('\n', at), text.size());
            if (end > at) roots.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        // The list is returned whole and in file order, including roots that lack the table.
        if (holdsPack(roots)) return roots;
        const std::string installed = exe + "/../share/salon";
        note(installed);
        if (holdsPack({installed})) return {installed};
    }
    const char* xdg = std::getenv("XDG_DATA_DIRS");
    for (const std::string& dir : splitColons(xdg && *xdg ? xdg : "/usr/local/share:/usr/share")) {
        // front() is valid because splitColons never returns an empty entry.
        if (dir.front() != '/') continue;  // relative entries are invalid
        const std::string root = dir + "/salon";
        note(root);
        if (holdsPack({root})) return {root};
    }
    return {};
}

}  // namespace salon::player
