// The property-list reader: an XML scanner of its own (elements, attributes, character
// data, entity and character references, CDATA, comments, processing instructions, the
// document type; line ends folded as XML does) and a plist grammar over it, both without
// recursion. Two passes over the text: the first checks everything and counts what the
// document would build, so an oversized document is refused before anything is built and
// the second pass sizes every array and dict exactly.
//
// Input: UTF-8 (a byte-order mark is skipped) or UTF-16 with its byte-order mark.
// Unknown entity references and stray '&' are kept as written, as lenient XML readers do.
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "engine/assets.h"
#include "engine/log.h"
#include "engine/log_quote.h"
#include "engine/numbers.h"
#include "engine/plist.h"
#include "plist_internal.h"

namespace eng {
namespace plist {

using detail::allSpace;
using detail::isXmlSpace;
using detail::trim;

namespace {

// ---------------------------------------------------------------------------------------
// XML scanning

enum class Tok { End, Open, Close, Text, CData, Error };

struct Token {
    Tok kind = Tok::End;
    std::string_view name;     // Open, Close
    bool selfClosing = false;  // Open
    std::string_view raw;      // Text, CData: the characters as they stand
};

bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

class Scanner {
public:
    explicit Scanner(std::string_view doc) : begin_(doc.data()), p_(doc.data()), end_(doc.data() + doc.size()) {
        if (doc.size() >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    }

    Token next() {
        for (;;) {
            if (p_ == end_) return {};
            if (*p_ != '<') {
                const char* start = p_;
                p_ = static_cast<const char*>(std::memchr(p_, '<', size_t(end_ - p_)));
                if (!p_) p_ = end_;
                Token t;
                t.kind = Tok::Text;
                t.raw = {start, size_t(p_ - start)};
                return t;
            }
            const char* at = p_;
            if (startsWith("<!--")) {
                if (!skipPast(p_ + 4, "-->")) return error(at, "unterminated comment");
                continue;
            }
            if (startsWith("<![CDATA[")) {
                const char* start = p_ + 9;
                if (!skipPast(start, "]]>")) return error(at, "unterminated CDATA section");
                Token t;
                t.kind = Tok::CData;
                t.raw = {start, size_t(p_ - 3 - start)};
                return t;
            }
            if (startsWith("<?")) {
                if (!skipPast(p_ + 2, "?>")) return error(at, "unterminated processing instruction");
                continue;
            }
            if (startsWith("<!")) {
                if (!skipDeclaration()) return error(at, "unterminated document type declaration");
                continue;
            }
            if (startsWith("</")) {
                p_ += 2;
                Token t;
                t.kind = Tok::Close;
                t.name = name();
                if (t.name.empty()) return error(at, "bad end tag");
                skipSpace();
                if (p_ == end_ || *p_ != '>') return error(at, "bad end tag");
                ++p_;
                return t;
            }
            ++p_;
            Token t;
            t.kind = Tok::Open;
            t.name = name();
            if (t.name.empty()) return error(at, "unrecognised tag");
            for (;;) {
                const bool spaced = skipSpace();
                if (p_ == end_) return error(at, "unterminated start tag");
                if (*p_ == '>') {
                    ++p_;
                    return t;
                }
                if (*p_ == '/') {
                    if (p_ + 1 == end_ || p_[1] != '>') return error(at, "bad start tag");
                    p_ += 2;
                    t.selfClosing = true;
                    return t;
                }
                if (!spaced || name().empty()) return error(at, "bad attribute");
                skipSpace();
                if (p_ == end_ || *p_ != '=') return error(at, "bad attribute");
                ++p_;
                skipSpace();
                if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return error(at, "bad attribute");
                const char* close = static_cast<const char*>(std::memchr(p_ + 1, *p_, size_t(end_ - p_ - 1)));
                if (!close) return error(at, "unterminated attribute value");
                p_ = close + 1;
            }
        }
    }

    size_t offset() const { return size_t(p_ - begin_); }
    const std::string& message() const { return message_; }
    size_t errorOffset() const { return errorOffset_; }

private:
    bool startsWith(const char* s) const {
        const size_t n = std::strlen(s);
        return size_t(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }

    // Moves past the next `close` at or after `from`; false when there is none.
    bool skipPast(const char* from, const char* close) {
        const size_t n = std::strlen(close);
        for (const char* q = from; size_t(end_ - q) >= n; ++q) {
            q = static_cast<const char*>(std::memchr(q, close[0], size_t(end_ - q)));
            if (!q || size_t(end_ - q) < n) break;
            if (std::memcmp(q, close, n) == 0) {
                p_ = q + n;
                return true;
            }
        }
        return false;
    }

    // "<!DOCTYPE ...>" and other declarations: quoted parts and an internal subset in
    // brackets may hold '>'.
    bool skipDeclaration() {
        int brackets = 0;
        for (const char* q = p_ + 2; q < end_; ++q) {
            const char c = *q;
            if (c == '"' || c == '\'') {
                q = static_cast<const char*>(std::memchr(q + 1, c, size_t(end_ - q - 1)));
                if (!q) return false;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                p_ = q + 1;
                return true;
            }
        }
        return false;
    }

    bool skipSpace() {
        const char* start = p_;
        while (p_ != end_ && isXmlSpace(*p_)) ++p_;
        return p_ != start;
    }

    std::string_view name() {
        const char* start = p_;
        if (p_ == end_ || !isNameStart(static_cast<unsigned char>(*p_))) return {};
        while (p_ != end_ && isNameChar(static_cast<unsigned char>(*p_))) ++p_;
        return {start, size_t(p_ - start)};
    }

    Token error(const char* at, const char* message) {
        message_ = message;
        errorOffset_ = size_t(at - begin_);
        p_ = end_;
        Token t;
        t.kind = Tok::Error;
        return t;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::string message_;
    size_t errorOffset_ = 0;
};

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The reference at the start of `s` ("&amp;", "&#169;", "&#x1D562;"): its length, with
// its text appended to `out`; 0 (nothing appended) when it is none this reader knows.
size_t decodeReference(std::string_view s, std::string& out) {
    const size_t semi = s.find(';', 1);
    if (semi == std::string_view::npos || semi > 12) return 0;
    const std::string_view body = s.substr(1, semi - 1);
    static const struct {
        const char* name;
        char c;
    } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& n : kNamed) {
        if (body == n.name) {
            out += n.c;
            return semi + 1;
        }
    }
    if (body.size() < 2 || body[0] != '#') return 0;
    uint32_t cp = 0;
    const bool hex = body[1] == 'x';
    if (!num::parse(body.substr(hex ? 2 : 1), cp, hex ? 16 : 10)) return 0;
    // NUL, surrogates and values past Unicode stay as written.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    appendUtf8(out, cp);
    return semi + 1;
}

// Character data as text: references decoded (not in CDATA), CR LF and lone CR as LF.
void appendText(std::string& out, std::string_view raw, bool cdata) {
    for (size_t i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '\r') {
            out += '\n';
            i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
        } else if (c == '&' && !cdata) {
            const size_t n = decodeReference(raw.substr(i), out);
            if (n == 0) out += c;
            i += n ? n : 1;
        } else {
            out += c;
            ++i;
        }
    }
}

bool blankText(std::string_view raw, bool cdata) {
    if (allSpace(raw)) return true;
    if (cdata || raw.find('&') == std::string_view::npos) return false;
    std::string decoded;
    appendText(decoded, raw, false);
    return allSpace(decoded);
}

// UTF-16 with a byte-order mark, as UTF-8; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::string_view in, bool bigEndian) {
    std::string out;
    out.reserve(in.size() * 3 / 2);
    auto unit = [&](size_t i) {
        const auto b0 = static_cast<unsigned char>(in[i]), b1 = static_cast<unsigned char>(in[i + 1]);
        return bigEndian ? uint32_t(b0 << 8 | b1) : uint32_t(b1 << 8 | b0);
    };
    for (size_t i = 2; i + 1 < in.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < in.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        appendUtf8(out, cp);
    }
    return out;
}

// An element name or key for a log line: as it is when short and plain, else quoted.
std::string shown(std::string_view s) {
    bool plain = s.size() <= 40;
    for (char c : s) plain = plain && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    return plain ? std::string(s) : logQuote(s, 40);
}

// ---------------------------------------------------------------------------------------
// Leaf texts

std::optional<PlistValue> parseInteger(const std::string& s) {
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

std::optional<PlistValue> parseReal(const std::string& s) {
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

enum class Leaf { String, Integer, Real, True, False, Data, Date, Key, None };

Leaf leafOf(std::string_view name) {
    if (name == "string") return Leaf::String;
    if (name == "integer") return Leaf::Integer;
    if (name == "real") return Leaf::Real;
    if (name == "true") return Leaf::True;
    if (name == "false") return Leaf::False;
    if (name == "data") return Leaf::Data;
    if (name == "date") return Leaf::Date;
    if (name == "key") return Leaf::Key;
    return Leaf::None;
}

// ---------------------------------------------------------------------------------------
// The grammar, shared by both passes: the document, <plist>, dicts of <key>/value pairs,
// arrays and leaves, checked strictly; one error stops the walk. A Sink receives
// open(isDict, empty), close() (none for an empty element), key(text) and
// leaf(kind, text, rawBytes), and stops the walk by returning false.

struct Failure {
    std::string message;
    bool xml = false;       // the XML itself is malformed (message + offset)
    size_t offset = 0;
    bool notDict = false;   // the root value is no dictionary (when one was required)
    bool tooLarge = false;  // the sink refused the size
};

template <class Sink>
bool walk(std::string_view text, Sink& sink, bool rootMustBeDict, Failure& failure) {
    enum class Kind : uint8_t { Document, Plist, Array, Dict };
    struct Frame {
        Kind kind;
        std::string_view name;
        int depth;
        bool flag = false;  // Document: <plist> seen; Plist: its value seen; Dict: a key waits
    };
    std::vector<Frame> stack{{Kind::Document, {}, 0}};
    std::string key, leafText;
    Scanner sc(text);
    auto fail = [&](std::string m) {
        failure.message = std::move(m);
        return false;
    };
    auto xmlFail = [&](std::string m, size_t at) {
        failure.xml = true;
        failure.offset = at;
        return fail(std::move(m));
    };
    auto where = [](Kind k) {
        switch (k) {
            case Kind::Document: return "the document";
            case Kind::Plist: return "<plist>";
            case Kind::Array: return "<array>";
            case Kind::Dict: return "<dict>";
        }
        return "";
    };
    // The content of a leaf element up to its end tag: decoded into `out` when asked,
    // else only measured. False on an element inside it or malformed XML.
    auto readLeaf = [&](std::string_view name, bool decode, std::string& out, size_t& rawBytes) {
        out.clear();
        rawBytes = 0;
        for (;;) {
            const size_t at = sc.offset();
            const Token t = sc.next();
            switch (t.kind) {
                case Tok::Text:
                case Tok::CData:
                    rawBytes += t.raw.size();
                    if (decode) appendText(out, t.raw, t.kind == Tok::CData);
                    break;
                case Tok::Open: return fail("element <" + shown(t.name) + "> inside <" + std::string(name) + ">");
                case Tok::Close:
                    if (t.name != name)
                        return xmlFail("end tag </" + shown(t.name) + "> where </" + std::string(name) + "> was expected", at);
                    return true;
                case Tok::Error: return xmlFail(sc.message(), sc.errorOffset());
                case Tok::End: return xmlFail("element <" + std::string(name) + "> is not closed", sc.offset());
            }
        }
    };
    // One value whose start tag was just read, at `depth`.
    auto value = [&](std::string_view name, bool selfClosing, int depth) {
        if (depth > kMaxDepth) return fail("nesting deeper than " + std::to_string(kMaxDepth));
        if (depth == 1 && rootMustBeDict && name != "dict") {
            failure.notDict = true;
            return false;
        }
        if (name == "dict" || name == "array") {
            const bool isDict = name == "dict";
            if (!sink.open(isDict, selfClosing)) return false;
            if (!selfClosing) {
                stack.push_back({isDict ? Kind::Dict : Kind::Array, name, depth});
            }
            return true;
        }
        const Leaf leaf = leafOf(name);
        if (leaf == Leaf::None) return fail("unknown element <" + shown(name) + ">");
        if (leaf == Leaf::Key) return fail("<key> outside a <dict>");
        const bool isBool = leaf == Leaf::True || leaf == Leaf::False;
        size_t rawBytes = 0;
        leafText.clear();
        if (!selfClosing && !readLeaf(name, isBool || Sink::kDecodesLeaves, leafText, rawBytes)) return false;
        if (isBool && !allSpace(leafText)) return fail("text inside <" + std::string(name) + "/>");
        return sink.leaf(leaf, leafText, rawBytes);
    };

    for (;;) {
        const size_t at = sc.offset();
        const Token t = sc.next();
        Frame& top = stack.back();
        switch (t.kind) {
            case Tok::Error: return xmlFail(sc.message(), sc.errorOffset());
            case Tok::End:
                if (stack.size() > 1) return xmlFail("element <" + std::string(top.name) + "> is not closed", at);
                if (!top.flag) return fail("no <plist> element");
                return true;
            case Tok::Text:
            case Tok::CData:
                if (!blankText(t.raw, t.kind == Tok::CData)) return fail(std::string("text outside elements in ") + where(top.kind));
                break;
            case Tok::Open:
                switch (top.kind) {
                    case Kind::Document:
                        if (t.name != "plist") return fail("root element <" + shown(t.name) + "> is not <plist>");
                        if (top.flag) return fail("more than one root element");
                        top.flag = true;
                        if (t.selfClosing) return fail("empty <plist>");
                        stack.push_back({Kind::Plist, t.name, 0});
                        break;
                    case Kind::Plist:
                        if (top.flag) return fail("more than one value in <plist>");
                        top.flag = true;
                        if (!value(t.name, t.selfClosing, 1)) return false;
                        break;
                    case Kind::Array:
                        if (!value(t.name, t.selfClosing, top.depth + 1)) return false;
                        break;
                    case Kind::Dict:
                        if (!top.flag) {
                            if (t.name != "key")
                                return fail("<" + shown(t.name) + "> in <dict> where a <key> was expected");
                            size_t rawBytes = 0;
                            key.clear();
                            if (!t.selfClosing && !readLeaf(t.name, true, key, rawBytes)) return false;
                            top.flag = true;
                            if (!sink.key(key)) return false;
                        } else {
                            if (t.name == "key") return fail("<key> " + logQuote(key, 40) + " without a value");
                            // `top` may move when the value opens a container.
                            stack.back().flag = false;
                            if (!value(t.name, t.selfClosing, top.depth + 1)) return false;
                        }
                        break;
                }
                break;
            case Tok::Close:
                if (top.kind == Kind::Document) return xmlFail("end tag </" + shown(t.name) + "> without a start tag", at);
                if (t.name != top.name)
                    return xmlFail("end tag </" + shown(t.name) + "> where </" + std::string(top.name) + "> was expected", at);
                if (top.kind == Kind::Plist && !top.flag) return fail("empty <plist>");
                if (top.kind == Kind::Dict && top.flag) return fail("<key> " + logQuote(key, 40) + " without a value");
                if (top.kind == Kind::Array || top.kind == Kind::Dict) sink.close();
                stack.pop_back();
                break;
        }
    }
}

// Pass 1: counts the values of every container (in the order they open) and estimates
// what building them takes.
struct Counter {
    static constexpr bool kDecodesLeaves = false;
    std::vector<uint32_t> counts;
    std::vector<size_t> stack;  // indices into counts of the open containers
    size_t values = 0, bytes = 0;
    Failure* failure = nullptr;

    bool add(size_t cost) {
        ++values;
        bytes += sizeof(PlistValue) + cost;
        if (!stack.empty()) ++counts[stack.back()];
        if (values > kMaxValues) return refuse("more than " + std::to_string(kMaxValues) + " values");
        if (bytes > kMaxBytes) return refuse("its values would take more than " + std::to_string(kMaxBytes >> 20) + " MiB");
        return true;
    }
    bool refuse(std::string why) {
        failure->tooLarge = true;
        failure->message = std::move(why);
        return false;
    }
    bool open(bool, bool empty) {
        if (!add(empty ? 0 : 48)) return false;  // a container box, when it has values
        if (empty) return true;
        counts.push_back(0);
        stack.push_back(counts.size() - 1);
        return true;
    }
    void close() { stack.pop_back(); }
    bool key(const std::string& k) {
        bytes += sizeof(std::string) + (k.size() > 15 ? k.size() + 17 : 0);
        return true;
    }
    bool leaf(Leaf kind, const std::string&, size_t rawBytes) {
        size_t cost = 0;
        if (kind == Leaf::String || kind == Leaf::Data) cost = rawBytes ? 48 + rawBytes : 0;
        return add(cost);
    }
};

}  // namespace

// Pass 2: builds the values into containers sized by pass 1. A friend of the value
// types, so it can fill dicts and give numbers their text.
class Parser {
public:
    static constexpr bool kDecodesLeaves = true;

    explicit Parser(const std::vector<uint32_t>& counts) : counts_(counts) {}

    PlistValue root;

    bool open(bool isDict, bool empty) {
        PlistValue& v = slot();
        v = isDict ? PlistValue::dict({}) : PlistValue::array({});
        if (empty) return true;
        const uint32_t n = nextContainer_ < counts_.size() ? counts_[nextContainer_] : 0;
        ++nextContainer_;
        if (n && isDict) v.asDict().entries_.reserve(n);
        if (n && !isDict) v.asArray().reserve(n);
        open_.push_back({&v, isDict, {}, nullptr});
        return true;
    }

    void close() { open_.pop_back(); }

    bool key(const std::string& k) {
        open_.back().key = k;
        return true;
    }

    bool leaf(Leaf kind, std::string& text, size_t) {
        PlistValue& v = slot();
        switch (kind) {
            case Leaf::String: v = PlistValue::string(std::move(text)); break;
            case Leaf::True:
            case Leaf::False: v = PlistValue::boolean(kind == Leaf::True); break;
            case Leaf::Integer:
            case Leaf::Real: {
                std::optional<PlistValue> n = kind == Leaf::Integer ? parseInteger(text) : parseReal(text);
                v = n ? PlistValue::numberWithText(std::move(*n), std::move(text)) : kept(kind, std::move(text));
                break;
            }
            case Leaf::Data: {
                std::optional<std::vector<uint8_t>> bytes = decodeBase64(text);
                v = bytes ? PlistValue::data(std::move(*bytes)) : kept(kind, std::move(text));
                break;
            }
            case Leaf::Date: {
                const std::optional<int64_t> t = parseDate(text);
                v = t ? PlistValue::date(*t) : kept(kind, std::move(text));
                break;
            }
            case Leaf::Key:
            case Leaf::None: break;
        }
        return true;
    }

private:
    struct Open {
        PlistValue* container;
        bool isDict;
        std::string key;  // the key waiting for its value
        std::unique_ptr<std::unordered_map<std::string_view, size_t>> index;  // large dicts
    };

    // No log line: whether such a text is a fault is for the reader of the value to say
    // (the configuration readers take any text; the particle reader reports the key).
    static PlistValue kept(Leaf kind, std::string text) {
        const PlistValue::Type t = kind == Leaf::Integer ? PlistValue::Type::Integer
                                 : kind == Leaf::Real    ? PlistValue::Type::Real
                                 : kind == Leaf::Data    ? PlistValue::Type::Data
                                                         : PlistValue::Type::Date;
        return PlistValue::keptText(t, std::move(text));
    }

    // Where the next value goes: the root, the end of the open array, or the open dict's
    // entry of the waiting key (a repeated key keeps its first place, takes the last value).
    PlistValue& slot() {
        if (open_.empty()) return root;
        Open& o = open_.back();
        if (!o.isDict) return o.container->asArray().emplace_back();
        auto& entries = o.container->asDict().entries_;
        if (entries.size() < 16) {
            for (auto& e : entries)
                if (e.first == o.key) return e.second;
        } else {
            if (!o.index) {
                o.index = std::make_unique<std::unordered_map<std::string_view, size_t>>();
                for (size_t i = 0; i < entries.size(); ++i) o.index->emplace(entries[i].first, i);
            }
            const auto found = o.index->find(o.key);
            if (found != o.index->end()) return entries[found->second].second;
        }
        const bool moves = entries.size() == entries.capacity();  // never, with exact counts
        entries.emplace_back(std::move(o.key), PlistValue());
        if (moves) o.index.reset();
        if (o.index) o.index->emplace(entries.back().first, entries.size() - 1);
        return entries.back().second;
    }

    const std::vector<uint32_t>& counts_;
    size_t nextContainer_ = 0;
    std::vector<Open> open_;
};

namespace {

std::optional<PlistValue> parseDocument(std::string_view xml, const char* what, bool wantDict) {
    std::string converted;
    if (xml.size() >= 2 && (std::memcmp(xml.data(), "\xFF\xFE", 2) == 0 || std::memcmp(xml.data(), "\xFE\xFF", 2) == 0)) {
        converted = utf16ToUtf8(xml, xml[0] == '\xFE');
        xml = converted;
    }
    Failure failure;
    Counter counter;
    counter.failure = &failure;
    // XML has no NUL character (and values could not keep one).
    if (const void* nul = std::memchr(xml.data(), 0, xml.size())) {
        failure.xml = true;
        failure.offset = size_t(static_cast<const char*>(nul) - xml.data());
        failure.message = "NUL byte in the document";
    }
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
    if (failure.xml || !walk(xml, counter, wantDict, failure)) return refused();
    Parser parser(counter.counts);
    if (!walk(xml, parser, wantDict, failure)) return refused();  // the same walk: cannot fail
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
