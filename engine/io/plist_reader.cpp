// The property-list reader: expat scans the XML (encodings, entity and character
// references, CDATA, comments, processing instructions, the document type, line ends),
// and the plist grammar runs over its callbacks, without recursion. One scan checks
// everything, counts what the document would build and records it on a compact tape
// (leaf texts as spans of the document where expat passed them through unchanged), so an
// oversized document is refused before any value is built; the values are then built
// from the tape into arrays and dicts sized exactly.
//
// Entity declarations are refused, so nothing is ever expanded, and nothing external is
// ever loaded. A reference to an undeclared entity in a document whose external DTD is
// not read is kept as written ("&name;"); without a DTD it is an XML error, as expat has it.
// Control characters (raw or as references) and U+FFFE/U+FFFF, which XML forbids but
// property lists carry, are read as written: a document that holds them is scanned again
// with each one replaced by a harmless character of the same length, and the text of the
// original is kept.
#include <expat.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <functional>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/numbers.h"
#include "engine/plist.h"
#include "plist_internal.h"

namespace eng {
namespace plist {

using detail::allSpace;
using detail::trim;

namespace {

// An element name or key for a log line: as it is when short and plain, else quoted.
std::string shown(std::string_view s) {
    bool plain = s.size() <= 40;
    for (char c : s) plain = plain && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    return plain ? std::string(s) : logQuote(s, 40);
}

// ---------------------------------------------------------------------------------------
// Leaf texts

std::optional<PlistValue> parseInteger(std::string_view s) {
    std::string_view t = trim(s);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    uint64_t magnitude = 0;
    if (!num::parse(t, magnitude, base)) return std::nullopt;
    if (!negative) return PlistValue::unsignedInteger(magnitude);
    const uint64_t limit = static_cast<uint64_t>(INT64_MAX) + 1;
    if (magnitude > limit) return std::nullopt;  // below the 64-bit range
    return PlistValue::integer(magnitude == limit ? INT64_MIN : -static_cast<int64_t>(magnitude));
}

std::optional<PlistValue> parseReal(std::string_view s) {
    const std::string_view t = trim(s);
    std::string lower;
    if (t.size() <= 9)
        for (char c : t) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "nan") return PlistValue::real(NAN);
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity")
        return PlistValue::real(INFINITY);
    if (lower == "-inf" || lower == "-infinity") return PlistValue::real(-INFINITY);
    const std::optional<double> d = detail::parseDecimal(t);
    if (!d) return std::nullopt;
    return PlistValue::real(*d);
}

// ---------------------------------------------------------------------------------------
// The tape: one byte per event (its kind in the low four bits), in blocks that the build
// frees as it goes. Events without payload carry a repeat count in the high four bits (a
// run of up to 15 <true/> or closing tags takes one byte, a longer one five: the byte and
// a 32-bit count); text events carry whether the text is a span of the document (offset
// from the previous span's end, length) or follows inline (length, bytes). Numbers in
// text events are LEB128.

enum class Ev : uint8_t {
    OpenArray, OpenDict, Close, EmptyArray, EmptyDict, True, False,  // no payload
    String, Integer, Real, Data, Date, Key                           // text
};
constexpr uint8_t kRunnable = 7;  // events below this value have no payload
constexpr uint8_t kSpanFlag = 0x10;
constexpr size_t kBlock = 64 * 1024;  // the largest block

class Tape {
public:
    void event(Ev e) {
        const auto k = static_cast<uint8_t>(e);
        if (k <= static_cast<uint8_t>(Ev::OpenDict)) {
            // Opening events never merge: a container can turn empty at its close.
            put(k);
            last_ = nullptr;
            return;
        }
        if (last_ && (*last_ & 0x0F) == k) {
            const int n = *last_ >> 4;
            if (n < 14) {
                *last_ = static_cast<uint8_t>(*last_ + 0x10);
                return;
            }
            uint32_t count = 0;
            if (n == 15) {
                std::memcpy(&count, last_ + 1, 4);
                if (count < UINT32_MAX) {
                    ++count;
                    std::memcpy(last_ + 1, &count, 4);
                    return;
                }
            } else if (Block& b = blocks_.back(); last_ + 1 == b.bytes.get() + b.used && b.size - b.used >= 4) {
                *last_ = static_cast<uint8_t>(*last_ | 0xF0);  // a long run: its count follows
                count = 16;
                std::memcpy(last_ + 1, &count, 4);
                b.used += 4;
                return;
            }
        }
        last_ = put(k);
    }

    // Removes the opening event just written (a container closed without values) and
    // writes `replacement` in its place; `before` is what last_ was before the opening.
    void reopen(Ev replacement, uint8_t* before) {
        --blocks_.back().used;
        last_ = before;
        event(replacement);
    }
    uint8_t* lastRun() const { return last_; }

    void spanText(Ev e, size_t start, size_t size) {
        uint8_t* p = room(1 + 20);
        uint8_t* q = p;
        *q++ = static_cast<uint8_t>(static_cast<uint8_t>(e) | kSpanFlag);
        q = number(q, start - spanEnd_);
        q = number(q, size);
        spanEnd_ = start + size;
        blocks_.back().used += size_t(q - p);
        last_ = nullptr;
    }

    void inlineText(Ev e, std::string_view text) {
        uint8_t* p = room(1 + 10 + text.size());
        uint8_t* q = p;
        *q++ = static_cast<uint8_t>(e);
        q = number(q, text.size());
        if (!text.empty()) std::memcpy(q, text.data(), text.size());
        q += text.size();
        blocks_.back().used += size_t(q - p);
        last_ = nullptr;
    }

    // Reading, front to back; every block is freed once read.
    struct Item {
        Ev event;
        uint32_t repeat;
        bool span;
        size_t start, size;  // span: in the document
        const char* bytes;   // inline
    };
    bool read(Item& it) {
        while (readBlock_ < blocks_.size() && readAt_ == blocks_[readBlock_].used) {
            blocks_[readBlock_].bytes.reset();
            ++readBlock_;
            readAt_ = 0;
        }
        if (readBlock_ == blocks_.size()) return false;
        const uint8_t* base = blocks_[readBlock_].bytes.get();
        const uint8_t* p = base + readAt_;
        const uint8_t head = *p++;
        it.event = static_cast<Ev>(head & 0x0F);
        it.repeat = 1;
        it.span = false;
        if ((head & 0x0F) < kRunnable) {
            it.repeat = (head >> 4) + 1;
            if (it.repeat == 16) {
                uint32_t count = 0;
                std::memcpy(&count, p, 4);
                p += 4;
                it.repeat = count;
            }
        } else if (head & kSpanFlag) {
            it.span = true;
            size_t delta = 0;
            p = readNumber(p, delta);
            p = readNumber(p, it.size);
            it.start = readSpanEnd_ + delta;
            readSpanEnd_ = it.start + it.size;
        } else {
            p = readNumber(p, it.size);
            it.bytes = reinterpret_cast<const char*>(p);
            p += it.size;
        }
        readAt_ = size_t(p - base);
        return true;
    }

private:
    struct Block {
        std::unique_ptr<uint8_t[]> bytes;
        size_t used = 0, size = 0;
    };

    uint8_t* put(uint8_t byte) {
        uint8_t* p = room(1);
        *p = byte;
        ++blocks_.back().used;
        return p;
    }

    // `n` contiguous bytes at the end of the last block (a new block when they do not fit).
    uint8_t* room(size_t n) {
        if (blocks_.empty() || blocks_.back().size - blocks_.back().used < n) {
            Block b;
            b.size = std::max(nextBlock_, n);
            nextBlock_ = std::min(nextBlock_ * 2, kBlock);  // small documents, small blocks
            b.bytes.reset(new (std::nothrow) uint8_t[b.size]);
            if (!b.bytes) std::abort();  // as any other allocation of the engine
            blocks_.push_back(std::move(b));
        }
        return blocks_.back().bytes.get() + blocks_.back().used;
    }

    static uint8_t* number(uint8_t* q, size_t v) {
        while (v >= 0x80) {
            *q++ = static_cast<uint8_t>(v | 0x80);
            v >>= 7;
        }
        *q++ = static_cast<uint8_t>(v);
        return q;
    }
    static const uint8_t* readNumber(const uint8_t* p, size_t& v) {
        v = 0;
        for (int shift = 0;; shift += 7) {
            const uint8_t b = *p++;
            v |= size_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return p;
        }
    }

    std::vector<Block> blocks_;
    uint8_t* last_ = nullptr;  // the header of the last event when it is a run
    size_t nextBlock_ = 1024;
    size_t spanEnd_ = 0;
    size_t readBlock_ = 0, readAt_ = 0, readSpanEnd_ = 0;
};

// ---------------------------------------------------------------------------------------
// expat's memory, through operator new like every other allocation of a parse.

void* xmlMalloc(size_t n) {
    auto* p = static_cast<size_t*>(::operator new(n + 16, std::nothrow));
    if (!p) return nullptr;
    *p = n;
    return reinterpret_cast<char*>(p) + 16;
}
void xmlFree(void* p) {
    if (p) ::operator delete(static_cast<char*>(p) - 16);
}
void* xmlRealloc(void* p, size_t n) {
    if (!p) return xmlMalloc(n);
    const size_t old = *reinterpret_cast<size_t*>(static_cast<char*>(p) - 16);
    void* q = xmlMalloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, std::min(old, n));
    xmlFree(p);
    return q;
}
const XML_Memory_Handling_Suite kMemory = {xmlMalloc, xmlRealloc, xmlFree};

// ---------------------------------------------------------------------------------------
// The scan: the grammar (the document, <plist>, dicts of <key>/value pairs, arrays and
// leaves, checked strictly; the first fault stops expat), the count and the tape.

struct Failure {
    std::string message;
    bool xml = false;       // the XML itself is malformed (message + offset)
    size_t offset = 0;
    bool notDict = false;   // the root value is no dictionary (when one was required)
    bool tooLarge = false;  // beyond the limits
};

// Where a scan takes the text of the document from. `scanned` is what expat reads:
// the document itself, or a copy with forbidden characters replaced (same length).
struct Source {
    std::string_view original, scanned;
    // Replacements in the copy: offset of a character reference and the UTF-8 it stands for.
    std::vector<std::pair<size_t, std::string>> references;
};

// The elements of the grammar, told apart by their first letter and then compared whole.
enum class El : uint8_t { Plist, Dict, Array, String, Integer, Real, True, False, Data, Date, Key, Other };

El elementOf(const char* n) {
    auto is = [n](const char* name) { return std::strcmp(n, name) == 0; };
    switch (n[0]) {
        case 'a': return is("array") ? El::Array : El::Other;
        case 'd': return is("dict") ? El::Dict : is("data") ? El::Data : is("date") ? El::Date : El::Other;
        case 'f': return is("false") ? El::False : El::Other;
        case 'i': return is("integer") ? El::Integer : El::Other;
        case 'k': return is("key") ? El::Key : El::Other;
        case 'p': return is("plist") ? El::Plist : El::Other;
        case 'r': return is("real") ? El::Real : El::Other;
        case 's': return is("string") ? El::String : El::Other;
        case 't': return is("true") ? El::True : El::Other;
        default: return El::Other;
    }
}

Ev leafEvent(El e) {
    switch (e) {
        case El::Integer: return Ev::Integer;
        case El::Real: return Ev::Real;
        case El::True: return Ev::True;
        case El::False: return Ev::False;
        case El::Data: return Ev::Data;
        case El::Date: return Ev::Date;
        case El::Key: return Ev::Key;
        default: return Ev::String;
    }
}

class Scan {
public:
    Scan(const Source& src, bool rootMustBeDict, Failure& failure)
        : src_(src), wantDict_(rootMustBeDict), failure_(failure) {}

    Tape tape;
    std::vector<uint32_t> counts;  // values of every non-empty container, in opening order

    bool run() {
        XML_Parser p = XML_ParserCreate_MM(nullptr, &kMemory, nullptr);
        if (!p) return fail("out of memory");
        parser_ = p;
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, onStart, onEnd);
        XML_SetCharacterDataHandler(p, onText);
        XML_SetSkippedEntityHandler(p, onSkippedEntity);
        XML_SetEntityDeclHandler(p, onEntityDecl);
        XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
        // In pieces: expat copies what it is given into a buffer of its own.
        const std::string_view text = src_.scanned;
        constexpr size_t kPiece = 256 * 1024;
        bool ok = true;
        for (size_t at = 0;;) {
            const size_t n = std::min(kPiece, text.size() - at);
            const bool last = at + n == text.size();
            if (XML_Parse(p, text.data() + at, static_cast<int>(n), last) != XML_STATUS_OK) {
                ok = false;
                break;
            }
            if (last) break;
            at += n;
        }
        if (!ok && !failed_) xmlError(XML_GetErrorCode(p), static_cast<size_t>(XML_GetErrorByteIndex(p)));
        XML_ParserFree(p);
        parser_ = nullptr;
        return !failed_;
    }

private:
    enum class Kind : uint8_t { Document, Plist, Array, Dict, Leaf };
    struct Frame {
        Kind kind;
        bool flag = false;  // Document: <plist> seen; Plist: its value seen; Dict: a key waits
        Ev leaf = Ev::String;      // Leaf
        uint16_t depth = 0;        // value depth (containers)
        uint32_t count = 0;        // containers: values so far
        uint32_t countIndex = 0;   // containers: index in counts
        uint8_t* runBefore = nullptr;
    };

    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char**) {
        static_cast<Scan*>(self)->start(name, elementOf(name));
    }
    static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<Scan*>(self)->end(); }
    static void XMLCALL onText(void* self, const XML_Char* s, int len) {
        static_cast<Scan*>(self)->text(std::string_view(s, size_t(len)));
    }
    static void XMLCALL onSkippedEntity(void* self, const XML_Char* name, int isParameter) {
        if (isParameter) return;
        auto* scan = static_cast<Scan*>(self);
        scan->skipped_ = "&" + std::string(name) + ";";
        scan->text(scan->skipped_, true);
    }
    static void XMLCALL onEntityDecl(void* self, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                                     const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<Scan*>(self)->fail("entity " + logQuote(name, 40) + " is declared (entities are not read)");
    }

    bool fail(std::string m) {
        if (failed_) return false;
        failed_ = true;
        failure_.message = std::move(m);
        if (parser_) XML_StopParser(parser_, XML_FALSE);
        return false;
    }

    bool refuse(std::string why) {
        failure_.tooLarge = true;
        return fail(std::move(why));
    }

    // What expat refused, said as the grammar says it where the fault is outside the root.
    void xmlError(XML_Error code, size_t at) {
        const bool outside = stack_.size() == 1;
        const std::string_view doc = src_.original;
        if (outside && code == XML_ERROR_NO_ELEMENTS && !stack_[0].flag) {
            fail("no <plist> element");
            return;
        }
        // Before the root, a fault where a token starts (the text's start, or after the
        // '>' of a declaration or comment) is text; after it, expat says "junk".
        bool tokenStart = false;
        if (outside && !stack_[0].flag && (code == XML_ERROR_SYNTAX || code == XML_ERROR_INVALID_TOKEN)) {
            size_t i = std::min(at, doc.size());
            while (i > 0 && detail::isXmlSpace(doc[i - 1])) --i;
            tokenStart = i == 0 || doc[i - 1] == '>' || (i == 3 && doc.substr(0, 3) == "\xEF\xBB\xBF");
        }
        if (outside && at < doc.size() && (code == XML_ERROR_JUNK_AFTER_DOC_ELEMENT || tokenStart)) {
            const auto c = static_cast<unsigned char>(doc[at]);
            const bool tag = c == '<' && at + 1 < doc.size() &&
                             (std::isalpha(static_cast<unsigned char>(doc[at + 1])) || doc[at + 1] == '_' ||
                              doc[at + 1] == ':' || static_cast<unsigned char>(doc[at + 1]) >= 0x80);
            if (tag && stack_[0].flag) {
                fail("more than one root element");
                return;
            }
            if (c != '<' && !detail::isXmlSpace(static_cast<char>(c))) {
                fail("text outside elements in the document");
                return;
            }
        }
        failure_.xml = true;
        failure_.offset = at;
        fail(XML_ErrorString(code));
    }

    static const char* where(Kind k) {
        switch (k) {
            case Kind::Document: return "the document";
            case Kind::Plist: return "<plist>";
            case Kind::Array: return "<array>";
            case Kind::Dict: return "<dict>";
            case Kind::Leaf: break;
        }
        return "";
    }

    static const char* nameOf(Ev leaf) {
        switch (leaf) {
            case Ev::String: return "string";
            case Ev::Integer: return "integer";
            case Ev::Real: return "real";
            case Ev::True: return "true";
            case Ev::False: return "false";
            case Ev::Data: return "data";
            case Ev::Date: return "date";
            case Ev::Key: return "key";
            default: return "";
        }
    }

    // One more value in the open container (or the root): counted and estimated.
    bool add(size_t cost) {
        ++values_;
        bytes_ += sizeof(PlistValue) + cost;
        if (values_ > kMaxValues) return refuse("more than " + std::to_string(kMaxValues) + " values");
        Frame& top = stack_.back();
        if ((top.kind == Kind::Array || top.kind == Kind::Dict) && top.count++ == 0) bytes_ += 48;  // its box
        if (bytes_ > kMaxBytes)
            return refuse("its values would take more than " + std::to_string(kMaxBytes >> 20) + " MiB");
        return true;
    }

    void start(const char* name, El el) {
        if (failed_) return;
        Frame& top = stack_.back();
        switch (top.kind) {
            case Kind::Leaf:
                fail("element <" + shown(name) + "> inside <" + nameOf(top.leaf) + ">");
                return;
            case Kind::Document:
                if (el != El::Plist) {
                    fail("root element <" + shown(name) + "> is not <plist>");
                    return;
                }
                top.flag = true;
                stack_.push_back({Kind::Plist});
                return;
            case Kind::Plist:
                if (top.flag) {
                    fail("more than one value in <plist>");
                    return;
                }
                top.flag = true;
                value(name, el, 1);
                return;
            case Kind::Array: value(name, el, top.depth + 1); return;
            case Kind::Dict:
                if (!top.flag) {
                    if (el != El::Key) {
                        fail("<" + shown(name) + "> in <dict> where a <key> was expected");
                        return;
                    }
                    top.flag = true;
                    openLeaf(Ev::Key);
                    return;
                }
                if (el == El::Key) {
                    fail("<key> " + logQuote(key_, 40) + " without a value");
                    return;
                }
                top.flag = false;
                value(name, el, top.depth + 1);
                return;
        }
    }

    // A value whose start tag was just read, at `depth`.
    void value(const char* name, El el, int depth) {
        if (depth > kMaxDepth) {
            fail("nesting deeper than " + std::to_string(kMaxDepth));
            return;
        }
        if (depth == 1 && wantDict_ && el != El::Dict) {
            failure_.notDict = true;
            fail("");
            return;
        }
        if (el == El::Dict || el == El::Array) {
            const bool isDict = el == El::Dict;
            if (!add(0)) return;
            Frame f{isDict ? Kind::Dict : Kind::Array};
            f.depth = static_cast<uint16_t>(depth);
            f.countIndex = static_cast<uint32_t>(counts.size());
            f.runBefore = tape.lastRun();
            counts.push_back(0);
            tape.event(isDict ? Ev::OpenDict : Ev::OpenArray);
            stack_.push_back(f);
            return;
        }
        if (el == El::Other || el == El::Plist) {
            fail("unknown element <" + shown(name) + ">");
            return;
        }
        if (el == El::Key) {
            fail("<key> outside a <dict>");
            return;
        }
        openLeaf(leafEvent(el));
    }

    void openLeaf(Ev leaf) {
        Frame f{Kind::Leaf};
        f.leaf = leaf;
        stack_.push_back(f);
        textEmpty_ = true;
        spanMode_ = false;
        buffer_.clear();
    }

    void end() {
        if (failed_) return;
        const Frame top = stack_.back();
        stack_.pop_back();
        switch (top.kind) {
            case Kind::Leaf: endLeaf(top.leaf); return;
            case Kind::Array:
            case Kind::Dict:
                if (top.kind == Kind::Dict && top.flag) {
                    fail("<key> " + logQuote(key_, 40) + " without a value");
                    return;
                }
                if (top.count == 0) {
                    counts.pop_back();  // the last one: nothing opened inside it
                    tape.reopen(top.kind == Kind::Dict ? Ev::EmptyDict : Ev::EmptyArray, top.runBefore);
                } else {
                    counts[top.countIndex] = top.count;
                    tape.event(Ev::Close);
                }
                return;
            case Kind::Plist:
                if (!top.flag) fail("empty <plist>");
                return;
            case Kind::Document: return;
        }
    }

    void endLeaf(Ev leaf) {
        const size_t size = spanMode_ ? spanEnd_ - spanStart_ : buffer_.size();
        if (leaf == Ev::True || leaf == Ev::False) {
            if (!add(0)) return;
            tape.event(leaf);
            return;
        }
        if (leaf == Ev::Key) {
            key_ = spanMode_ ? std::string(src_.original.substr(spanStart_, size)) : buffer_;
            bytes_ += sizeof(std::string) + (size > 15 ? size + 17 : 0);
        } else {
            const size_t cost = (leaf == Ev::String || leaf == Ev::Data) && size ? 48 + size : 0;
            if (!add(cost)) return;
        }
        if (spanMode_) {
            tape.spanText(leaf, spanStart_, size);
        } else {
            tape.inlineText(leaf, buffer_);
        }
    }

    // Character data from expat. Text that stands in the document as expat passed it on
    // is kept as a span of the document; anything else (references, folded line ends,
    // pieces around a comment) makes the leaf's text a copy.
    void text(std::string_view s, bool skippedEntity = false) {
        if (failed_) return;
        const Frame& top = stack_.back();
        if (top.kind != Kind::Leaf) {
            if (skippedEntity || !allSpace(s)) fail(std::string("text outside elements in ") + where(top.kind));
            return;
        }
        if (top.leaf == Ev::True || top.leaf == Ev::False) {
            if (skippedEntity || !allSpace(s)) fail(std::string("text inside <") + nameOf(top.leaf) + "/>");
            return;
        }
        size_t at = 0;
        bool same = false;
        if (!skippedEntity) {
            at = static_cast<size_t>(XML_GetCurrentByteIndex(parser_));
            same = static_cast<size_t>(XML_GetCurrentByteCount(parser_)) == s.size() &&
                   at + s.size() <= src_.scanned.size() && std::memcmp(src_.scanned.data() + at, s.data(), s.size()) == 0;
        }
        if (same) {
            if (textEmpty_) {
                textEmpty_ = false;
                spanMode_ = true;
                spanStart_ = at;
                spanEnd_ = at + s.size();
                return;
            }
            if (spanMode_ && at == spanEnd_) {
                spanEnd_ += s.size();
                return;
            }
        }
        textEmpty_ = false;
        if (spanMode_) {
            buffer_.assign(src_.original.substr(spanStart_, spanEnd_ - spanStart_));
            spanMode_ = false;
        }
        if (same) {
            buffer_.append(src_.original.substr(at, s.size()));  // the original's characters
            return;
        }
        if (!skippedEntity && !src_.references.empty()) {
            // A reference the copy replaced: the character the original names.
            const auto& refs = src_.references;
            while (nextReference_ < refs.size() && refs[nextReference_].first < at) ++nextReference_;
            if (nextReference_ < refs.size() && refs[nextReference_].first == at) {
                buffer_ += refs[nextReference_].second;
                return;
            }
        }
        buffer_.append(s);
    }

    const Source& src_;
    const bool wantDict_;
    Failure& failure_;
    XML_Parser parser_ = nullptr;
    bool failed_ = false;
    std::vector<Frame> stack_{Frame{Kind::Document}};
    size_t values_ = 0, bytes_ = 0;
    std::string key_;  // the last key, for messages
    // The open leaf's text: a span of the document, or the copy in buffer_.
    bool textEmpty_ = true, spanMode_ = false;
    size_t spanStart_ = 0, spanEnd_ = 0;
    std::string buffer_, skipped_;
    size_t nextReference_ = 0;
};

// A copy of `doc` in which every character XML forbids but a property list may hold is
// replaced by an allowed one of the same length: raw control characters by '=' (text
// only: it ends any name or reference), U+FFFE and U+FFFF by U+FFFD, and references
// to any of them by a reference to a tab or a space (recorded). False when there is none.
bool replaceForbidden(Source& src, std::string& copy) {
    const std::string_view doc = src.original;
    bool any = false;
    auto ensure = [&] {
        if (!any) copy.assign(doc);
        any = true;
    };
    for (size_t i = 0; i < doc.size(); ++i) {
        const auto c = static_cast<unsigned char>(doc[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            ensure();
            copy[i] = '=';
        } else if (c == 0xEF && i + 2 < doc.size() && static_cast<unsigned char>(doc[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(doc[i + 2]) == 0xBE || static_cast<unsigned char>(doc[i + 2]) == 0xBF)) {
            ensure();
            copy[i + 2] = '\xBD';
            i += 2;
        } else if (c == '&' && i + 3 < doc.size() && doc[i + 1] == '#') {
            const bool hex = doc[i + 2] == 'x';
            const size_t digits = i + (hex ? 3 : 2);
            size_t semi = digits;
            while (semi < doc.size() && semi - digits < 12 && doc[semi] != ';') ++semi;
            if (semi >= doc.size() || doc[semi] != ';' || semi == digits) continue;
            uint32_t cp = 0;
            if (!num::parse(doc.substr(digits, semi - digits), cp, hex ? 16 : 10)) continue;
            const bool control = cp >= 1 && cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r';
            if (!control && cp != 0xFFFE && cp != 0xFFFF) continue;
            ensure();
            // Same length: the digits become "9" (a tab) or end in "20"/"32" (a space).
            const size_t n = semi - digits;
            for (size_t k = digits; k < semi; ++k) copy[k] = '0';
            if (n == 1) {
                copy[digits] = '9';
            } else {
                copy[semi - 2] = hex ? '2' : '3';
                copy[semi - 1] = hex ? '0' : '2';
            }
            src.references.emplace_back(i, cp < 0x20 ? std::string(1, static_cast<char>(cp))
                                                     : std::string(cp == 0xFFFE ? "\xEF\xBF\xBE" : "\xEF\xBF\xBF"));
            i = semi;
        }
    }
    return any;
}

}  // namespace

// The build: values from the tape into containers sized by the scan. A friend of the
// value types, so it can fill dicts and give numbers their text.
class Parser {
public:
    Parser(const std::vector<uint32_t>& counts, std::string_view doc) : counts_(counts), doc_(doc) {}

    PlistValue root;

    void build(Tape& tape) {
        Tape::Item it;
        while (tape.read(it)) {
            switch (it.event) {
                case Ev::OpenArray:
                case Ev::OpenDict: open(it.event == Ev::OpenDict); break;
                case Ev::Close:
                    for (uint32_t i = 0; i < it.repeat; ++i) open_.pop_back();
                    break;
                case Ev::EmptyArray:
                case Ev::EmptyDict:
                    for (uint32_t i = 0; i < it.repeat; ++i)
                        put(it.event == Ev::EmptyDict ? PlistValue::dict({}) : PlistValue::array({}));
                    break;
                case Ev::True:
                case Ev::False:
                    for (uint32_t i = 0; i < it.repeat; ++i) put(PlistValue::boolean(it.event == Ev::True));
                    break;
                default: {
                    const std::string_view text = it.span ? doc_.substr(it.start, it.size) : std::string_view(it.bytes, it.size);
                    leaf(it.event, text);
                }
            }
        }
    }

private:
    struct Open {
        PlistArray* array;  // the container's storage: its box is made at its opening
        std::vector<std::pair<std::string, PlistValue>>* entries;
        bool isDict;
        std::string key;  // the key waiting for its value
        std::vector<uint32_t> index;  // large dicts: see slot()
        uint32_t count;   // values the scan counted
    };

    void open(bool isDict) {
        PlistValue& v = slot();
        v = isDict ? PlistValue::dict({}) : PlistValue::array({});
        const uint32_t n = nextContainer_ < counts_.size() ? counts_[nextContainer_] : 0;
        ++nextContainer_;
        if (isDict) {
            auto& entries = v.asDict().entries_;
            entries.reserve(n);
            open_.push_back({nullptr, &entries, true, {}, {}, n});
        } else {
            PlistArray& array = v.asArray();
            array.reserve(n);
            open_.push_back({&array, nullptr, false, {}, {}, n});
        }
    }

    void leaf(Ev kind, std::string_view text) {
        if (kind == Ev::Key) {
            open_.back().key.assign(text);
            return;
        }
        switch (kind) {
            case Ev::String: put(PlistValue::string(std::string(text))); break;
            case Ev::Integer:
            case Ev::Real: {
                std::optional<PlistValue> n = kind == Ev::Integer ? parseInteger(text) : parseReal(text);
                put(n ? PlistValue::numberWithText(std::move(*n), std::string(text)) : kept(kind, text));
                break;
            }
            case Ev::Data: {
                std::optional<std::vector<uint8_t>> bytes = decodeBase64(text);
                put(bytes ? PlistValue::data(std::move(*bytes)) : kept(kind, text));
                break;
            }
            case Ev::Date: {
                const std::optional<int64_t> t = parseDate(text);
                put(t ? PlistValue::date(*t) : kept(kind, text));
                break;
            }
            default: break;
        }
    }

    // A leaf or an empty container into its place: appended to an open array as it is.
    void put(PlistValue v) {
        if (!open_.empty() && !open_.back().isDict) {
            open_.back().array->push_back(std::move(v));
            return;
        }
        slot() = std::move(v);
    }

    // No log line: whether such a text is a fault is for the reader of the value to say
    // (the configuration readers take any text; the particle reader reports the key).
    static PlistValue kept(Ev kind, std::string_view text) {
        const PlistValue::Type t = kind == Ev::Integer ? PlistValue::Type::Integer
                                 : kind == Ev::Real    ? PlistValue::Type::Real
                                 : kind == Ev::Data    ? PlistValue::Type::Data
                                                       : PlistValue::Type::Date;
        return PlistValue::keptText(t, std::string(text));
    }

    // Where the next value goes: the root, the end of the open array, or the open dict's
    // entry of the waiting key (a repeated key keeps its first place, takes the last value).
    PlistValue& slot() {
        if (open_.empty()) return root;
        Open& o = open_.back();
        if (!o.isDict) return o.array->emplace_back();
        auto& entries = *o.entries;
        if (entries.size() < 16) {
            for (auto& e : entries)
                if (e.first == o.key) return e.second;
        } else {
            // Large dicts: an open-addressing table of entry numbers (+1; 0 is free), at
            // most half full, sized for the values the scan counted.
            if (o.index.empty() || 2 * (entries.size() + 1) > o.index.size()) {
                size_t n = 32;
                while (n < 2 * (std::max<size_t>(o.count, entries.size()) + 1)) n *= 2;
                o.index.assign(n, 0);
                for (size_t i = 0; i < entries.size(); ++i) o.index[freeSlot(o, entries[i].first)] = uint32_t(i + 1);
            }
            const size_t at = freeSlot(o, o.key);
            if (o.index[at]) return entries[o.index[at] - 1].second;
            o.index[at] = uint32_t(entries.size() + 1);
        }
        entries.emplace_back(std::move(o.key), PlistValue());
        return entries.back().second;
    }

    // The slot of `key` in the open dict's table: the one holding it, or the free one
    // where it goes.
    static size_t freeSlot(const Open& o, std::string_view key) {
        const size_t mask = o.index.size() - 1;
        size_t at = std::hash<std::string_view>{}(key) & mask;
        while (o.index[at] && (*o.entries)[o.index[at] - 1].first != key) at = (at + 1) & mask;
        return at;
    }

    const std::vector<uint32_t>& counts_;
    std::string_view doc_;
    size_t nextContainer_ = 0;
    std::vector<Open> open_;
};

namespace {

bool startsWithUtf16Mark(std::string_view xml) {
    return xml.size() >= 2 && (std::memcmp(xml.data(), "\xFF\xFE", 2) == 0 || std::memcmp(xml.data(), "\xFE\xFF", 2) == 0);
}

std::optional<PlistValue> parseDocument(std::string_view xml, const char* what, bool wantDict) {
    Failure failure;
    // One line per kind of refusal per document name per run: a broken file asked for
    // again (a particle burst, a scene visit) does not repeat it.
    auto refused = [&]() -> std::optional<PlistValue> {
        FaultLog log(what);
        if (failure.notDict) {
            log.add("property list root is not a dictionary");
        } else if (failure.tooLarge) {
            log.add("property list refused", failure.message);
        } else if (failure.xml) {
            log.add("malformed property list",
                    "XML error at offset " + std::to_string(failure.offset) + ": " + failure.message);
        } else {
            log.add("malformed property list", failure.message);
        }
        return std::nullopt;
    };
    const bool utf16 = startsWithUtf16Mark(xml);
    // XML has no NUL character (and values could not keep one); in UTF-16 expat checks.
    if (const void* nul = utf16 ? nullptr : std::memchr(xml.data(), 0, xml.size())) {
        failure.xml = true;
        failure.offset = size_t(static_cast<const char*>(nul) - xml.data());
        failure.message = "NUL byte in the document";
        return refused();
    }
    Source src{xml, xml, {}};
    auto scan = std::make_unique<Scan>(src, wantDict, failure);
    if (!scan->run()) {
        // Refused by expat: once more with the characters XML forbids replaced, if any.
        std::string copy;
        if (!failure.xml || utf16 || !replaceForbidden(src, copy)) return refused();
        failure = Failure();
        src.scanned = copy;
        scan = std::make_unique<Scan>(src, wantDict, failure);
        if (!scan->run()) return refused();
    }
    Parser parser(scan->counts, xml);
    parser.build(scan->tape);
    return std::move(parser.root);
}

}  // namespace

std::optional<PlistValue> parse(std::string_view xml, const char* what) { return parseDocument(xml, what, false); }

std::optional<PlistDict> parseDict(std::string_view xml, const char* what) {
    std::optional<PlistValue> v = parseDocument(xml, what, true);
    if (!v) return std::nullopt;
    return std::move(v->asDict());
}

std::optional<PlistValue> load(const std::string& assetName) {
    const std::optional<std::string> bytes = assets::read(assetName);  // logs when missing
    if (!bytes) return std::nullopt;
    return parse(*bytes, assetName.c_str());
}

std::optional<PlistDict> loadDict(const std::string& assetName) {
    const std::optional<std::string> bytes = assets::read(assetName);
    if (!bytes) return std::nullopt;
    return parseDict(*bytes, assetName.c_str());
}

}  // namespace plist
}  // namespace eng
