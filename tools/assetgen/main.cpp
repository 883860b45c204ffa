// assetgen: makes the embedded asset pack from assets/manifest.json.
//
//   assetgen --manifest assets/manifest.json --assets assets --out build/assets
//            [--jobs N] [--force] [--contact-sheet FILE [--only TEXT,...]]
//            [--compose FILE NAME@X,Y[,SX,SY[,AX,AY]] ...]
//
// Every picture is drawn with Cairo and Pango, every sound made by espeak-ng, sox and
// lame, on a pool of threads (one per core unless --jobs says otherwise). The manifest is
// checked whole first: a fault names the entry and nothing is written. Each file is
// written under a temporary name and renamed when complete. A stamp in the pack keeps a
// hash per entry (its manifest text, the generator binary, the hand-written inputs it
// reads), so a second run with nothing changed makes nothing, and a missing file is made
// again. --contact-sheet draws every picture of the pack with its name into one PNG;
// --compose places pack pictures on a 768 x 1024 playfield (a check that parts line up).
#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "canvas.h"
#include "groups.h"
#include "manifest.h"
#include "png_write.h"
#include "recipes.h"
#include "spawn.h"
#include "util.h"

using namespace assetgen;

namespace {

// Bumped when the meaning of the stamp or of a recipe changes without a binary change.
constexpr const char* kGeneratorVersion = "assetgen 1";
// Starts with a dot on purpose: the clean-up of stale files in main skips names that begin with
// one, and the prefixes in removeLeftovers do not match it.
constexpr const char* kStampName = ".assetgen-stamp.json";

// The parsed command line. `jobs` at 0 or below means one thread per usable core, an empty `only`
// keeps every picture on the contact sheet, and `compose` holds the raw NAME@X,Y items, which
// compose() parses later.
struct Options {
    std::string manifest, assets, out, contactSheet, composeOut, fonts;
    std::vector<std::string> only, compose;
    int jobs = 0;
    bool force = false;
};

// Exits with 2, the code main also uses for a manifest it refuses. Being noreturn, it lets callers
// go on without a check, as `value` in parseArgs does before it reads argv.
[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "assetgen: %s\n", why);
    std::fprintf(stderr,
                 "usage: assetgen --manifest FILE --out DIR [--assets DIR] [--fonts DIR] [--jobs N] [--force]\n"
                 "                [--contact-sheet FILE [--only TEXT,...]] [--compose FILE NAME@X,Y[,SX,SY[,AX,AY]]...]\n");
    std::exit(2);
}

// Walks the arguments once, then checks that the needed ones are there and fills in the assets
// folder. An argument it does not know ends the run through usage().
Options parseArgs(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves `i` past it, so that the loop does not read the value
        // as an option of its own.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        if (a == "--manifest") o.manifest = value();
        else if (a == "--assets") o.assets = value();
        else if (a == "--out") o.out = value();
        else if (a == "--fonts") o.fonts = value();
        else if (a == "--contact-sheet") o.contactSheet = value();
        else if (a == "--jobs") o.jobs = std::atoi(value().c_str());
        else if (a == "--force") o.force = true;
        else if (a == "--only") {
            std::string list = value();
            size_t start = 0;
            // Splits at commas and drops empty parts: "a,,b," gives "a" and "b". The `<=` lets a
            // trailing comma lead to one last empty part, where no further comma is found and the
            // loop breaks.
            while (start <= list.size()) {
                const size_t comma = list.find(',', start);
                const std::string part = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!part.empty()) o.only.push_back(part);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--compose") {
            // The first value is the picture to write; what follows, up to the next argument that
            // begins with "--", is taken as items to place.
            o.composeOut = value();
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) o.compose.push_back(argv[++i]);
        } else
            usage(("unknown option " + a).c_str());
    }
    if (o.out.empty()) usage("--out is required");
    if (o.manifest.empty() && o.composeOut.empty() && o.contactSheet.empty()) usage("--manifest is required");
    // Without --assets the hand-written inputs are looked for beside the manifest:
    // "assets/manifest.json" gives "assets", and a bare "manifest.json" gives ".".
    if (o.assets.empty() && !o.manifest.empty()) {
        const size_t slash = o.manifest.rfind('/');
        o.assets = slash == std::string::npos ? "." : o.manifest.substr(0, slash);
    }
    return o;
}

// Makes the folder and its missing parents by calling mkdir at each slash and once more at the
// end: "build/assets" makes "build", then "build/assets". The empty prefix before a leading slash
// is skipped, and EEXIST counts as success. On failure errno is left for the message in main.
bool makeDirs(const std::string& path) {
    std::string cur;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty() && ::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        if (i < path.size()) cur += path[i];
    }
    return true;
}

// An empty file counts as missing. So main makes a zero-length pack file again, and makeSound
// treats an empty encoder result as a failure.
bool fileExists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Deletes a folder with its contents, depth first, since rmdir takes only empty folders. Errors
// are ignored, so a path that does not exist is fine; makeSound relies on that. lstat does not
// follow links, so a symbolic link is itself removed and the folder it points to is left alone.
void removeTree(const std::string& path) {
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            const std::string full = path + "/" + n;
            struct stat st;
            if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                removeTree(full);
            else
                ::unlink(full.c_str());
        }
        ::closedir(d);
    }
    ::rmdir(path.c_str());
}

// Leftovers of an interrupted run: temporaries and job scratch folders.
void removeLeftovers(const std::string& out) {
    DIR* d = ::opendir(out.c_str());
    if (!d) return;
    // The names are collected first and the folder closed before anything is deleted, because
    // POSIX leaves open whether readdir still returns entries removed during the walk.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) names.push_back(e->d_name);
    ::closedir(d);
    for (const auto& n : names) {
        if (n.rfind(".tmp-", 0) == 0) ::unlink((out + "/" + n).c_str());
        if (n.rfind(".work-", 0) == 0) removeTree(out + "/" + n);
    }
}

// Hashes the running program itself, so a rebuild that changes the binary changes this value;
// readStamp then rejects the old stamp and everything is made again. If /proc/self/exe cannot be
// read, the version string alone decides.
std::string selfBinaryHash() {
    const auto bytes = readFile("/proc/self/exe");
    Hasher h;
    h.add(kGeneratorVersion);
    if (bytes) h.add(*bytes);
    return h.hex();
}

// --- making one entry ------------------------------------------------------------------

void makePicture(const Entry& e, const std::string& assetsDir, const std::string& path) {
    // Looks the recipe up by name, so registerAllPictureRecipes must have run; main calls it
    // before the workers start.
    const PictureRecipe* r = findPictureRecipe(e.recipe);
    if (!r) throw EntryError("unknown recipe \"" + e.recipe + "\"");
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, e.width, e.height);
    cairo_t* cr = cairo_create(s);
    // Seeded from the entry's name, not from a clock or a shared generator, so the random numbers
    // do not depend on which thread draws the picture or in which order.
    Rng rng(hashOf(e.name));
    PaintCtx ctx;
    ctx.w = e.width;
    ctx.h = e.height;
    ctx.look = &e.params;
    ctx.rng = &rng;
    ctx.assetsDir = assetsDir;
    ctx.name = e.name;
    // The cairo objects are plain C handles with no destructor, so each way out, thrown or not,
    // has to release them by hand.
    try {
        r->paint(cr, ctx);
    } catch (...) {
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        throw;
    }
    // A cairo context keeps its first error and ignores later drawing, so one check after the
    // recipe covers all its calls. It also catches a surface that could not be created, since the
    // context made from it starts out in error.
    const cairo_status_t st = cairo_status(cr);
    cairo_destroy(cr);
    if (st != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        throw EntryError(std::string("drawing failed: ") + cairo_status_to_string(st));
    }
    std::string png;
    try {
        png = encodePng(s);
    } catch (...) {
        cairo_surface_destroy(s);
        throw;
    }
    cairo_surface_destroy(s);
    std::string err;
    if (!writeFileAtomic(path, png, &err)) throw EntryError(err);
}

void makeSound(const Entry& e, const std::string& out, size_t index, const std::string& path) {
    const SoundRecipe* r = findSoundRecipe(e.recipe);
    if (!r) throw EntryError("unknown recipe \"" + e.recipe + "\"");
    // The index in the manifest is unique to the entry, so sounds made at the same time on several
    // threads do not share a scratch folder.
    const std::string work = out + "/.work-" + std::to_string(index);
    removeTree(work);
    if (::mkdir(work.c_str(), 0755) != 0) throw EntryError("cannot create " + work + ": " + std::strerror(errno));
    // The recipe writes to this temporary path and the file gets its real name only after it was
    // found non-empty. A failed or interrupted run therefore leaves no half-written sound under
    // the pack name.
    const std::string tmp = tempPathFor(path);
    SoundCtx ctx;
    ctx.params = &e.params;
    ctx.kind = e.kind;
    ctx.name = e.name;
    ctx.workDir = work;
    ctx.outPath = tmp;
    ctx.seed = hashOf(e.name);
    try {
        r->make(ctx);
        if (!fileExists(tmp)) throw EntryError("the encoder wrote nothing");
        if (::rename(tmp.c_str(), path.c_str()) != 0) throw EntryError("cannot rename into " + path);
    } catch (...) {
        ::unlink(tmp.c_str());
        removeTree(work);
        throw;
    }
    removeTree(work);
}

// The value that decides whether an entry is up to date. `inputHash` must already hold each input
// of the entry: main fills it before the first call, so the lookups by [] find their keys and add
// none.
std::string entryHash(const Entry& e, const std::string& generator, std::map<std::string, std::string>& inputHash) {
    Hasher h;
    h.add(generator);
    h.add(e.name);
    h.add(e.picture ? "picture" : "sound");
    h.add(std::to_string(e.width) + "x" + std::to_string(e.height) + e.kind + e.label);
    h.add(e.params.dump());
    for (const auto& in : e.inputs) h.add(inputHash[in]);
    return h.hex();
}

// --- stamp ----------------------------------------------------------------------------

std::map<std::string, std::string> readStamp(const std::string& out, const std::string& generator) {
    // Returns entry name to hash, or an empty map when the stamp is missing, unreadable or from
    // another generator. An empty map makes main treat each entry as changed, so a damaged stamp
    // costs time but does not stop the run.
    std::map<std::string, std::string> m;
    const auto text = readFile(out + "/" + kStampName);
    if (!text) return m;
    try {
        const json j = json::parse(*text);
        if (j.value("generator", "") != generator) return m;
        for (const auto& [k, v] : j.at("entries").items())
            if (v.is_string()) m[k] = v.get<std::string>();
    } catch (const json::exception&) {
        // Reading can fail halfway through, and a partly filled map is dropped so that the stamp
        // counts either as a whole or not at all.
        m.clear();
    }
    return m;
}

bool writeStamp(const std::string& out, const std::string& generator, const std::map<std::string, std::string>& m) {
    json j;
    j["generator"] = generator;
    // Set even when there is nothing to store, because readStamp and the clean-up in main read
    // "entries" with at(), which throws when the key is absent.
    j["entries"] = json::object();
    for (const auto& [k, v] : m) j["entries"][k] = v;
    std::string err;
    if (!writeFileAtomic(out + "/" + kStampName, j.dump(1) + "\n", &err)) {
        std::fprintf(stderr, "assetgen: %s\n", err.c_str());
        return false;
    }
    return true;
}

// --- progress -------------------------------------------------------------------------

class Progress final {
public:
    // Asks about descriptor 2, stderr, because that is where the progress goes; a redirected
    // stdout makes no difference.
    explicit Progress(size_t total) : total_(total), tty_(::isatty(2) != 0) {}
    // Called by the workers as they finish. The lock keeps the count and the printed line
    // together, so numbers do not repeat and lines do not mix.
    void done(const std::string& name) {
        std::lock_guard<std::mutex> lock(m_);
        ++count_;
        if (tty_) {
            // The carriage return redraws the same line. The name is padded and cut to 60
            // characters, so a short name covers what a longer one left behind.
            std::fprintf(stderr, "\rassetgen: [%4zu/%zu] %-60.60s", count_, total_, name.c_str());
            if (count_ == total_) std::fprintf(stderr, "\n");
        } else {
            // In a log, about ten lines instead of one per file: with 47 files the step is 4,
            // giving lines at 4, 8 and so on to 44, then 47. Below ten files the division gives 0,
            // and the max keeps the modulo from dividing by zero.
            const size_t step = std::max<size_t>(1, total_ / 10);
            if (count_ % step == 0 || count_ == total_)
                std::fprintf(stderr, "assetgen: [%zu/%zu] %s\n", count_, total_, name.c_str());
        }
        std::fflush(stderr);
    }
    // After a failure the count stays below the total and the cursor is still on the progress
    // line; the line break keeps the error messages off it.
    void finishLine() {
        std::lock_guard<std::mutex> lock(m_);
        if (tty_ && count_ != total_) std::fprintf(stderr, "\n");
    }

private:
    std::mutex m_;
    size_t total_, count_ = 0;
    bool tty_;
};

// Cores this process may run on (taskset and cgroups narrow it), at least 1.
unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    // Used when the affinity call fails or reports nothing. hardware_concurrency may return 0 for
    // "unknown", hence the fallback to 1.
    const unsigned hw = std::thread::hardware_concurrency();
    return hw ? hw : 1;
}

// A rough weight, used just to sort the work. Pictures count their pixels and sounds get fixed
// values on the same scale: a 1000 x 1000 picture weighs 1e6, above a phrase at 4e5 and below
// music at 1e7.
double costOf(const Entry& e) {
    if (!e.picture) return e.kind == "music" ? 1e7 : (e.kind == "phrase" ? 4e5 : 2e5);
    return static_cast<double>(e.width) * e.height;
}

// --- contact sheet and compose -----------------------------------------------------------

cairo_surface_t* loadPng(const std::string& path) {
    // Cairo returns an error surface rather than null when a file cannot be read. This turns that
    // into nullptr, so callers need a single test; a surface that is returned belongs to the
    // caller, who must destroy it.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// Draws a light checkerboard, on which transparent parts of a picture show. The clip cuts cells
// that overhang: a width of 25 starts three cells of 10, and the last loses its right half. The
// save and restore keep the clip from affecting later drawing.
void drawChecker(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    const double cell = 10;
    for (int j = 0; j * cell < h; ++j)
        for (int i = 0; i * cell < w; ++i) {
            const double g = ((i + j) % 2) ? 0.80 : 0.92;
            cairo_set_source_rgb(cr, g, g, g);
            cairo_rectangle(cr, x + i * cell, y + j * cell, cell, cell);
            cairo_fill(cr);
        }
    cairo_restore(cr);
}

// Shows the files as they lie in the output folder instead of drawing them again, so it has to run
// after the pack is made. Returns an exit code: 0 when the sheet was written, 1 when no picture
// matches or it cannot be encoded or written.
int contactSheet(const Manifest& m, const Options& o) {
    std::vector<const Entry*> pics;
    for (const auto& e : m.entries) {
        if (!e.picture) continue;
        bool keep = o.only.empty();
        // A picture is kept when its name contains at least one of the --only texts, at whatever
        // position.
        for (const auto& s : o.only) keep = keep || e.name.find(s) != std::string::npos;
        if (keep) pics.push_back(&e);
    }
    if (pics.empty()) {
        std::fprintf(stderr, "assetgen: no picture for the contact sheet\n");
        return 1;
    }
    const int cellImg = 150, labelH = 36, pad = 8;
    const int cellW = cellImg + pad, cellH = cellImg + labelH + pad;
    // At most 14 columns, with the rows rounded up: 30 pictures give 14 columns and (30 + 13) / 14
    // = 3 rows. With cells of 158 x 194 the sheet is then 14 * 158 + 8 = 2220 wide and 3 * 194 + 8
    // = 590 high.
    const int cols = std::min<int>(14, static_cast<int>(pics.size()));
    const int rows = (static_cast<int>(pics.size()) + cols - 1) / cols;
    const int W = cols * cellW + pad, H = rows * cellH + pad;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.25, 0.27, 0.32);
    cairo_paint(cr);
    TextStyle label;
    label.bold = false;
    label.size = 12;
    label.fill = {1, 1, 1, 1};
    TextStyle small = label;
    small.size = 10;
    small.fill = {0.75, 0.8, 0.9, 1};
    for (size_t i = 0; i < pics.size(); ++i) {
        const Entry& e = *pics[i];
        const double x = pad + static_cast<double>(i % cols) * cellW, y = pad + static_cast<double>(i / cols) * cellH;
        drawChecker(cr, x, y, cellImg, cellImg);
        if (cairo_surface_t* img = loadPng(o.out + "/" + e.name)) {
            const int iw = cairo_image_surface_get_width(img), ih = cairo_image_surface_get_height(img);
            // The smaller ratio fits the whole picture into the square, and the rest is split
            // evenly on both sides. A 300 x 200 picture gets 0.5, becomes 150 x 100 and sits 25
            // down. Pictures smaller than the square are enlarged.
            const double sc = std::min(static_cast<double>(cellImg) / iw, static_cast<double>(cellImg) / ih);
            cairo_save(cr);
            cairo_translate(cr, x + (cellImg - iw * sc) / 2, y + (cellImg - ih * sc) / 2);
            cairo_scale(cr, sc, sc);
            cairo_set_source_surface(cr, img, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(img);
        } else {
            // A file that cannot be read shows as a red square over its name, and the sheet goes
            // on.
            cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
            cairo_rectangle(cr, x, y, cellImg, cellImg);
            cairo_fill(cr);
        }
        drawText(cr, e.name, label, x + cellImg / 2.0, y + cellImg + 11, cellImg, 16);
        drawText(cr, std::to_string(e.width) + " x " + std::to_string(e.height), small, x + cellImg / 2.0,
                 y + cellImg + 27, cellImg, 14);
    }
    cairo_destroy(cr);
    std::string png;
    try {
        png = encodePng(sheet);
    } catch (const EntryError& err) {
        cairo_surface_destroy(sheet);
        std::fprintf(stderr, "assetgen: contact sheet: %s\n", err.what());
        return 1;
    }
    cairo_surface_destroy(sheet);
    std::string err;
    if (!writeFileAtomic(o.contactSheet, png, &err)) {
        std::fprintf(stderr, "assetgen: %s\n", err.c_str());
        return 1;
    }
    std::fprintf(stderr, "assetgen: contact sheet of %zu pictures: %s\n", pics.size(), o.contactSheet.c_str());
    return 0;
}

// Places pictures in the order given, later ones over earlier ones. An item that is malformed or
// names an unreadable picture is reported and skipped; the rest is still drawn and written, and
// the exit code tells of the trouble.
int compose(const Options& o) {
    cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 768, 1024);
    cairo_t* cr = cairo_create(canvas);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    int rc = 0;
    for (const auto& item : o.compose) {
        // Searches from the right, so a name may itself contain an "@".
        const size_t at = item.rfind('@');
        if (at == std::string::npos) {
            std::fprintf(stderr, "assetgen: compose: \"%s\" is not NAME@X,Y\n", item.c_str());
            rc = 2;
            continue;
        }
        // Position 0,0, scale 1,1 and anchor 0.5,0.5 (the picture's centre). sscanf overwrites
        // just the numbers it finds, so those left out keep these values.
        double v[6] = {0, 0, 1, 1, 0.5, 0.5};
        int n = std::sscanf(item.c_str() + at + 1, "%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        // A single scale applies to both directions: "NAME@100,200,2" draws at double width and
        // double height.
        if (n == 3) v[3] = v[2];
        cairo_surface_t* img = loadPng(o.out + "/" + item.substr(0, at));
        if (!img) {
            std::fprintf(stderr, "assetgen: compose: cannot read %s\n", item.substr(0, at).c_str());
            rc = 1;
            continue;
        }
        const int iw = cairo_image_surface_get_width(img), ih = cairo_image_surface_get_height(img);
        cairo_save(cr);
        // Y counts upward from the bottom edge, while cairo counts downward from the top, so it is
        // flipped here: Y = 200 lands at 824.
        cairo_translate(cr, v[0], 1024 - v[1]);
        cairo_scale(cr, v[2], v[3]);
        // Moves the anchor onto the point. It comes after the scaling in the code, so it is
        // measured in unscaled picture pixels and the anchor stays put at whatever scale. AY also
        // counts from the bottom: for a picture 40 high, 0.5 shifts by -20 and centres it, while 0
        // shifts by -40 and stands its bottom edge on Y.
        cairo_translate(cr, -v[4] * iw, -(1 - v[5]) * ih);
        cairo_set_source_surface(cr, img, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(img);
    }
    cairo_destroy(cr);
    std::string err;
    if (!writeFileAtomic(o.composeOut, encodePng(canvas), &err)) {
        std::fprintf(stderr, "assetgen: %s\n", err.c_str());
        rc = 1;
    }
    cairo_surface_destroy(canvas);
    return rc;
}

}  // namespace

// Checks first, then makes what changed, then writes the groups and the optional check pictures.
// It returns 2 for input refused before anything is made and 1 for a failure while making or
// writing; a malformed compose item also gives 2.
int main(int argc, char** argv) {
    const Options opt = parseArgs(argc, argv);
    // Without a manifest, compose works on a pack that already lies in the output folder, so
    // nothing is checked or made.
    if (!opt.composeOut.empty() && opt.manifest.empty()) return compose(opt);

    const auto text = readFile(opt.manifest);
    if (!text) {
        std::fprintf(stderr, "assetgen: cannot read manifest %s\n", opt.manifest.c_str());
        return 2;
    }
    Manifest manifest;
    std::vector<std::string> faults = loadManifest(*text, manifest);
    GroupTable groups;
    if (faults.empty()) {
        // This parse throws on text that is not JSON and nothing here catches it, so it must stay
        // behind the test that loadManifest found no fault.
        const std::vector<std::string> more = loadGroups(nlohmann::json::parse(*text), groups);
        faults.insert(faults.end(), more.begin(), more.end());
    }

    // Hand-written inputs: hashed into the entries that read them; a missing one is a fault.
    std::map<std::string, std::string> inputHash;
    // Tells whether the sound programs are needed: a manifest of pictures alone can be made on a
    // machine without them.
    bool anySound = false;
    for (const auto& e : manifest.entries) {
        anySound = anySound || !e.picture;
        for (const auto& in : e.inputs) {
            if (inputHash.count(in)) continue;
            const auto bytes = readFile(opt.assets + "/" + in);
            if (!bytes) {
                faults.push_back("entry \"" + e.name + "\": input file \"" + in + "\" not found in " + opt.assets);
                // Remembers the missing file too, so that a second entry reading it does not
                // report it again. The empty hash is not used, because the fault ends the run
                // below.
                inputHash[in] = "";
                continue;
            }
            Hasher h;
            h.add(*bytes);
            inputHash[in] = h.hex();
        }
    }
    if (anySound)
        for (const auto& p : soundPrograms())
            if (!programExists(p)) faults.push_back("program \"" + p + "\" is not installed (needed for the sounds)");
    // Faults from the manifest, the inputs and the programs are gathered up to here, so one run
    // shows them together.
    if (!faults.empty()) {
        for (const auto& f : faults) std::fprintf(stderr, "assetgen: %s\n", f.c_str());
        std::fprintf(stderr, "assetgen: manifest refused (%zu fault%s); nothing was made\n", faults.size(),
                     faults.size() == 1 ? "" : "s");
        return 2;
    }

    if (!makeDirs(opt.out)) {
        std::fprintf(stderr, "assetgen: cannot create %s: %s\n", opt.out.c_str(), std::strerror(errno));
        return 1;
    }
    removeLeftovers(opt.out);

    const std::string generator = selfBinaryHash();
    const auto oldStamp = readStamp(opt.out, generator);
    std::map<std::string, std::string> newStamp;
    std::vector<size_t> todo;
    for (size_t i = 0; i < manifest.entries.size(); ++i) {
        const Entry& e = manifest.entries[i];
        const std::string hex = entryHash(e, generator, inputHash);
        auto it = oldStamp.find(e.name);
        // An entry is skipped when nothing forces it, its hash matches the stamp and its file is
        // there and not empty. Otherwise it goes on the list, and the empty string in `newStamp`
        // marks it as open until the workers have finished.
        if (!opt.force && it != oldStamp.end() && it->second == hex && fileExists(opt.out + "/" + e.name))
            newStamp[e.name] = hex;
        else {
            todo.push_back(i);
            newStamp[e.name] = "";  // filled once made
        }
    }

    size_t pictures = 0, sounds = 0;
    for (const auto& e : manifest.entries) (e.picture ? pictures : sounds)++;
    int rc = 0;
    if (todo.empty()) {
        std::fprintf(stderr, "assetgen: %zu pictures and %zu sounds up to date in %s\n", pictures, sounds,
                     opt.out.c_str());
    } else {
        // Files of entries that left the manifest.
        std::set<std::string> names;
        for (const auto& e : manifest.entries) names.insert(e.name);
        // Reads the stamp file again instead of using `oldStamp`, which is empty after the
        // generator changed; the files of removed entries are then still found and deleted.
        if (const auto old = readFile(opt.out + "/" + kStampName)) {
            try {
                const json stamp = json::parse(*old);  // kept alive while its items are walked
                // Names that contain a slash, are empty or begin with a dot are passed over, so
                // the deleting stays directly inside the output folder and spares the stamp.
                for (const auto& [k, v] : stamp.at("entries").items())
                    if (!names.count(k) && k.find('/') == std::string::npos && !k.empty() && k[0] != '.')
                        ::unlink((opt.out + "/" + k).c_str());
            } catch (const json::exception&) {
            }
        }

        // Dearest first, so that a long piece of music does not start last and keep one thread
        // busy while the others have nothing to do. Equal costs fall back to the manifest order,
        // which makes the sorting repeatable.
        std::sort(todo.begin(), todo.end(), [&](size_t a, size_t b) {
            const double ca = costOf(manifest.entries[a]), cb = costOf(manifest.entries[b]);
            return ca != cb ? ca > cb : a < b;
        });
        unsigned workers = opt.jobs > 0 ? static_cast<unsigned>(opt.jobs) : usableCores();
        if (workers == 0) workers = 2;
        // More threads than files would find no work.
        workers = std::min<unsigned>(workers, static_cast<unsigned>(todo.size()));
        std::fprintf(stderr, "assetgen: making %zu of %zu files with %u threads\n", todo.size(),
                     manifest.entries.size(), workers);
        const auto t0 = std::chrono::steady_clock::now();
        registerAllPictureRecipes();
        Progress progress(todo.size());
        std::atomic<size_t> next{0};
        // Set at the first error. Workers look at it before taking a new entry, so those already
        // at work finish their file, and more than one error can still be collected.
        std::atomic<bool> failed{false};
        std::mutex m;
        std::vector<std::string> errors;
        // Sized before the threads start and indexed by entry. Each worker writes just the element
        // of its own entry, so this needs no lock, unlike `errors`, which grows.
        std::vector<std::string> made(manifest.entries.size());
        auto worker = [&]() {
            for (;;) {
                if (failed.load()) return;
                const size_t k = next.fetch_add(1);
                if (k >= todo.size()) return;
                const size_t idx = todo[k];
                const Entry& e = manifest.entries[idx];
                const std::string path = opt.out + "/" + e.name;
                try {
                    if (e.picture)
                        makePicture(e, opt.assets, path);
                    else
                        makeSound(e, opt.out, idx, path);
                    made[idx] = "yes";
                    progress.done(e.name);
                } catch (const std::exception& ex) {
                    ::unlink(tempPathFor(path).c_str());
                    std::lock_guard<std::mutex> lock(m);
                    errors.push_back("entry \"" + e.name + "\": " + ex.what());
                    failed = true;
                }
            }
        };
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < workers; ++t) threads.emplace_back(worker);
        // After the joins `made`, `errors` and `newStamp` are touched by this thread alone, so the
        // code below reads them without a lock.
        for (auto& t : threads) t.join();
        progress.finishLine();
        // Stamp: unchanged entries keep their hash, made ones get theirs, failed ones none.
        for (size_t i = 0; i < manifest.entries.size(); ++i) {
            const Entry& e = manifest.entries[i];
            if (!newStamp[e.name].empty()) continue;
            // Failed or not started. Without a hash in the stamp the next run takes it up again.
            if (made[i].empty()) {
                newStamp.erase(e.name);
                continue;
            }
            newStamp[e.name] = entryHash(e, generator, inputHash);
        }
        removeLeftovers(opt.out);
        // Written even when some entries failed, so that the files that did get made are not made
        // again next time.
        if (!writeStamp(opt.out, generator, newStamp)) rc = 1;
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!errors.empty()) {
            for (const auto& e : errors) std::fprintf(stderr, "assetgen: %s\n", e.c_str());
            std::fprintf(stderr, "assetgen: failed; the files not made are left out of the pack\n");
            return 1;
        }
        std::fprintf(stderr, "assetgen: made %zu files in %.1f s (%zu pictures and %zu sounds in %s)\n", todo.size(),
                     secs, pictures, sounds, opt.out.c_str());
    }
    // Also reached when no entry had to be made, since the group rules, fonts or hand-written
    // files may have changed without changing an entry's hash.
    if (rc == 0 && groups.present) {
        std::vector<std::string> groupFaults;
        if (!writeGroups(groups, manifest, opt.out, opt.assets, opt.fonts, groupFaults)) {
            for (const auto& f : groupFaults) std::fprintf(stderr, "assetgen: groups: %s\n", f.c_str());
            std::fprintf(stderr, "assetgen: groups.json not written\n");
            rc = 1;
        }
    }
    // The check pictures are still drawn when the groups had faults, and max keeps the highest
    // code, so a later success does not hide an earlier failure.
    if (!opt.contactSheet.empty()) rc = std::max(rc, contactSheet(manifest, opt));
    if (!opt.composeOut.empty()) rc = std::max(rc, compose(opt));
    return rc;
}
