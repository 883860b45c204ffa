// XML property lists: the compact value type (16 bytes, payloads in shared boxes with
// copy on write), base64 and date helpers, and a writer that reads back equal. The
// reader is in plist_reader.cpp. Containers are destroyed, compared and written without
// recursion, so the depth of a document never reaches the native stack.
#include "engine/plist.h"

#include <atomic>
#include <cassert>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/numbers.h"
#include "plist_internal.h"

namespace eng {

// ---------------------------------------------------------------------------------------
// PlistDict

const PlistValue* PlistDict::find(std::string_view key) const {
    // A linear scan in stored order; the first match wins.
    for (const auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

PlistValue* PlistDict::find(std::string_view key) {
    for (auto& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

void PlistDict::set(std::string key, PlistValue value) {
    // Replacing in place keeps the key's position, so write emits entries in the order in which
    // their keys were first set.
    if (PlistValue* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

std::string PlistDict::stringOr(std::string_view key, std::string fallback) const {
    const PlistValue* v = find(key);
    // A value of another type counts as missing: an integer 5 gives the fallback, not "5".
    return v && v->isString() ? v->asString() : std::move(fallback);
}

const PlistArray* PlistDict::array(std::string_view key) const {
    const PlistValue* v = find(key);
    // Null means missing or not an array. An empty array still gives a valid pointer, to the
    // shared empty instance.
    return v && v->isArray() ? &v->asArray() : nullptr;
}

const PlistDict* PlistDict::dict(std::string_view key) const {
    const PlistValue* v = find(key);
    return v && v->isDict() ? &v->asDict() : nullptr;
}

// Entries are compared in order, so two dicts with the same pairs in a different order are
// unequal.
bool operator==(const PlistDict& a, const PlistDict& b) { return a.entries_ == b.entries_; }

// ---------------------------------------------------------------------------------------
// PlistValue

struct PlistValue::Box {
    // The count starts at 1 for the value that creates the box. There is no virtual destructor, so
    // a box must be deleted through its concrete type, as release and destroyTree do.
    std::atomic<uint32_t> refs{1};
};
struct PlistValue::StringBox : Box {
    explicit StringBox(std::string v) : s(std::move(v)) {}
    std::string s;
};
// Holds a number together with its source spelling. The number has to move in here because the box
// pointer takes over the storage that held it.
struct PlistValue::NumberBox : Box {
    int64_t i = 0;
    double r = 0;
    std::string text;
};
struct PlistValue::DataBox : Box {
    explicit DataBox(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    std::vector<uint8_t> bytes;
};
struct PlistValue::ArrayBox : Box {
    explicit ArrayBox(PlistArray v) : a(std::move(v)) {}
    PlistArray a;
};
struct PlistValue::DictBox : Box {
    explicit DictBox(PlistDict v) : d(std::move(v)) {}
    PlistDict d;
};

namespace {

// Returned by the exact accessors when asked for the wrong type in a release build.
const std::string kEmptyString;
const std::vector<uint8_t> kEmptyData;
const PlistArray kEmptyArray;
const PlistDict kEmptyDict;

}  // namespace

// Tells whether the payload is a box pointer that must be counted. Strings, data and containers
// use null for empty. Numbers need the flag, since an integer's bits could look like a pointer.
bool PlistValue::boxed() const {
    switch (type_) {
        case Type::String:
        case Type::Data:
        case Type::Array:
        case Type::Dict: return box_ != nullptr;
        case Type::Integer:
        case Type::Real: return (flags_ & kNumberText) != 0;
        case Type::Boolean:
        case Type::Date: break;
    }
    return false;
}

// Copying int_ copies the whole payload, pointer or number, because the members share storage. A
// relaxed increment is enough: the source already holds a reference, so the box cannot vanish
// meanwhile.
PlistValue::PlistValue(const PlistValue& o) noexcept : type_(o.type_), written_(o.written_), flags_(o.flags_), int_(o.int_) {
    if (boxed()) box_->refs.fetch_add(1, std::memory_order_relaxed);
}

PlistValue::PlistValue(PlistValue&& o) noexcept : type_(o.type_), written_(o.written_), flags_(o.flags_), int_(o.int_) {
    // The source becomes an empty string without a box, so its destructor leaves the reference
    // that was just taken over alone.
    o.type_ = o.written_ = Type::String;
    o.flags_ = 0;
    o.box_ = nullptr;
}

PlistValue& PlistValue::operator=(const PlistValue& o) noexcept {
    // The temporary takes its reference before the old payload is released. That makes v =
    // v.asArray()[0] work, although the array holding the source may be destroyed by the
    // assignment.
    if (this != &o) *this = PlistValue(o);
    return *this;
}

PlistValue& PlistValue::operator=(PlistValue&& o) noexcept {
    // Without this test a self-move would release the very payload it is about to keep.
    if (this == &o) return *this;
    release();
    type_ = o.type_;
    written_ = o.written_;
    flags_ = o.flags_;
    int_ = o.int_;
    o.type_ = o.written_ = Type::String;
    o.flags_ = 0;
    o.box_ = nullptr;
    return *this;
}

PlistValue::~PlistValue() { release(); }

// Gives up one reference and deletes the box if it was the last. The type is left as it was, so a
// caller that goes on using the object must set its fields afresh.
void PlistValue::release() noexcept {
    if (!boxed()) return;
    Box* b = box_;
    box_ = nullptr;
    // The release half publishes this owner's writes, and the acquire half lets the last owner see
    // those of the others before it deletes.
    if (b->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    switch (type_) {
        case Type::String: delete static_cast<StringBox*>(b); break;
        case Type::Integer:
        case Type::Real: delete static_cast<NumberBox*>(b); break;
        case Type::Data: delete static_cast<DataBox*>(b); break;
        case Type::Array:
        case Type::Dict: destroyTree(b, type_); break;
        case Type::Boolean:
        case Type::Date: break;
    }
    flags_ = 0;
}

// Deletes a container whose last reference went, and every container only it held,
// from a work list instead of recursing.
void PlistValue::destroyTree(Box* root, Type type) noexcept {
    std::vector<std::pair<Box*, Type>> pending;
    // Gives up a child's reference by hand. A container still shared elsewhere merely loses one
    // count; one that reached zero is queued. Strings, data and numbers are skipped, as their own
    // destructors cannot nest.
    auto detach = [&](PlistValue& v) {
        if ((v.type_ != Type::Array && v.type_ != Type::Dict) || !v.box_) return;
        if (v.box_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) pending.emplace_back(v.box_, v.type_);
        v.box_ = nullptr;  // an empty container now: its destructor does nothing
    };
    Box* b = root;
    for (;;) {
        if (type == Type::Array) {
            auto* ab = static_cast<ArrayBox*>(b);
            // Children are detached before the box is deleted, otherwise the vector's destructor
            // would run release on them and recurse. For [[1],[2]] both inner boxes are queued,
            // the outer one goes, then each inner one in turn.
            for (PlistValue& v : ab->a) detach(v);
            delete ab;
        } else {
            auto* db = static_cast<DictBox*>(b);
            for (auto& e : db->d.entries_) detach(e.second);
            delete db;
        }
        if (pending.empty()) break;
        b = pending.back().first;
        type = pending.back().second;
        pending.pop_back();
    }
}

PlistValue PlistValue::string(std::string s) {
    PlistValue v;
    // A default-constructed value is already an empty string, so empty text needs no allocation.
    if (!s.empty()) v.box_ = new StringBox(std::move(s));
    return v;
}

// Makes a value that behaves as a string but remembers the element it is written under.
// keptText(Type::Integer, "abc") is written as an integer element holding abc, and differs from
// string("abc") in comparisons.
PlistValue PlistValue::keptText(Type element, std::string text) {
    PlistValue v = string(std::move(text));
    v.written_ = element;
    return v;
}

PlistValue PlistValue::integer(int64_t i) {
    PlistValue v;
    v.type_ = v.written_ = Type::Integer;
    v.int_ = i;
    return v;
}

PlistValue PlistValue::unsignedInteger(uint64_t u) {
    PlistValue v = integer(static_cast<int64_t>(u));
    // The flag is set only when the sign bit is in use, so 5 is the same value from either
    // factory. UINT64_MAX is stored as the bits of -1 plus the flag, which tells it from a real
    // -1.
    if (u > static_cast<uint64_t>(INT64_MAX)) v.flags_ = kUnsigned;
    return v;
}

PlistValue PlistValue::real(double d) {
    PlistValue v;
    v.type_ = v.written_ = Type::Real;
    v.real_ = d;
    return v;
}

PlistValue PlistValue::boolean(bool b) {
    PlistValue v;
    v.type_ = v.written_ = Type::Boolean;
    v.int_ = b ? 1 : 0;
    return v;
}

PlistValue PlistValue::data(std::vector<uint8_t> bytes) {
    PlistValue v;
    v.type_ = v.written_ = Type::Data;
    // Empty data, arrays and dicts have a null box; the accessors map null to the shared empty
    // objects.
    v.box_ = bytes.empty() ? nullptr : new DataBox(std::move(bytes));
    return v;
}

PlistValue PlistValue::date(int64_t secondsSinceUnixEpoch) {
    PlistValue v;
    v.type_ = v.written_ = Type::Date;
    v.int_ = secondsSinceUnixEpoch;
    return v;
}

PlistValue PlistValue::array(PlistArray a) {
    PlistValue v;
    v.type_ = v.written_ = Type::Array;
    v.box_ = a.empty() ? nullptr : new ArrayBox(std::move(a));
    return v;
}

PlistValue PlistValue::dict(PlistDict d) {
    PlistValue v;
    v.type_ = v.written_ = Type::Dict;
    v.box_ = d.empty() ? nullptr : new DictBox(std::move(d));
    return v;
}

namespace {

std::string plainInteger(bool isUnsigned, int64_t i) {
    return isUnsigned ? std::to_string(static_cast<uint64_t>(i)) : std::to_string(i);
}

}  // namespace

// Attaches the original spelling to a number, but only if it differs from what the writer would
// produce: "007" for 7 gets a box, "7" does not.
PlistValue PlistValue::numberWithText(PlistValue number, std::string text) {
    assert(number.type_ == Type::Integer || number.type_ == Type::Real);
    // Any earlier spelling is dropped first, so that int_ or real_ holds the number itself again
    // for the reads below.
    if (number.boxed()) number = number.type_ == Type::Integer ? integer(number.asInteger()) : real(number.asReal());
    const bool isInt = number.type_ == Type::Integer;
    const std::string plain =
        isInt ? plainInteger(number.integerIsUnsigned(), number.int_) : plist::detail::plainReal(number.real_);
    if (text == plain) return number;
    auto* box = new NumberBox;
    if (isInt) {
        box->i = number.int_;
    } else {
        box->r = number.real_;
    }
    box->text = std::move(text);
    // This overwrites the storage of int_ and real_, so the number must already be in the box. The
    // flag is or-ed in to keep the unsigned mark.
    number.box_ = box;
    number.flags_ |= kNumberText;
    return number;
}

const std::string& PlistValue::asString() const {
    assert(type_ == Type::String);
    // The reference points into the box, or to a static for empty text. It must not be used after
    // this value and its sharers have let go of the box.
    return type_ == Type::String && box_ ? static_cast<const StringBox*>(box_)->s : kEmptyString;
}

int64_t PlistValue::asInteger() const {
    assert(type_ == Type::Integer);
    if (type_ != Type::Integer) return 0;
    // An unsigned value above INT64_MAX comes out negative here; asUnsigned converts the same bits
    // back, so -1 becomes 18446744073709551615.
    return flags_ & kNumberText ? static_cast<const NumberBox*>(box_)->i : int_;
}

uint64_t PlistValue::asUnsigned() const { return static_cast<uint64_t>(asInteger()); }

double PlistValue::asReal() const {
    assert(type_ == Type::Real);
    if (type_ != Type::Real) return 0.0;
    return flags_ & kNumberText ? static_cast<const NumberBox*>(box_)->r : real_;
}

bool PlistValue::asBoolean() const {
    assert(type_ == Type::Boolean);
    return type_ == Type::Boolean && int_ != 0;
}

const std::vector<uint8_t>& PlistValue::asData() const {
    assert(type_ == Type::Data);
    return type_ == Type::Data && box_ ? static_cast<const DataBox*>(box_)->bytes : kEmptyData;
}

int64_t PlistValue::asDate() const {
    assert(type_ == Type::Date);
    return type_ == Type::Date ? int_ : 0;
}

const PlistArray& PlistValue::asArray() const {
    assert(type_ == Type::Array);
    return type_ == Type::Array && box_ ? static_cast<const ArrayBox*>(box_)->a : kEmptyArray;
}

// Gives write access after making sure that no other value shares the box. Do not keep the
// reference across a copy of this value: the copy shares the box again, and a write through the
// old reference would show in both.
PlistArray& PlistValue::asArray() {
    assert(type_ == Type::Array);
    if (type_ != Type::Array) {
        static PlistArray scratch;  // wrong type in a release build: a throwaway
        scratch.clear();
        return scratch;
    }
    if (!box_) {
        // The caller needs a real object to fill, so an empty array gets a box here, and keeps it
        // even if nothing is added.
        box_ = new ArrayBox({});
    } else if (box_->refs.load(std::memory_order_acquire) > 1) {
        // The copy is one level deep: nested containers stay shared and are split when they are
        // written to in turn. It is made before release, while the source is certain to exist.
        Box* copy = new ArrayBox(static_cast<ArrayBox*>(box_)->a);
        release();
        type_ = Type::Array;
        box_ = copy;
    }
    return static_cast<ArrayBox*>(box_)->a;
}

const PlistDict& PlistValue::asDict() const {
    assert(type_ == Type::Dict);
    return type_ == Type::Dict && box_ ? static_cast<const DictBox*>(box_)->d : kEmptyDict;
}

// The same copy on write as the mutable asArray, with the same limit on keeping the reference.
PlistDict& PlistValue::asDict() {
    assert(type_ == Type::Dict);
    if (type_ != Type::Dict) {
        static PlistDict scratch;
        scratch = PlistDict();
        return scratch;
    }
    if (!box_) {
        box_ = new DictBox({});
    } else if (box_->refs.load(std::memory_order_acquire) > 1) {
        Box* copy = new DictBox(static_cast<DictBox*>(box_)->d);
        release();
        type_ = Type::Dict;
        box_ = copy;
    }
    return static_cast<DictBox*>(box_)->d;
}

// Strings, integers and reals always yield text here, which writeValue relies on when it
// dereferences the result. A kept spelling wins over the plain form.
std::optional<std::string> PlistValue::text() const {
    switch (type_) {
        case Type::String: return asString();
        case Type::Integer:
            if (flags_ & kNumberText) return static_cast<const NumberBox*>(box_)->text;
            return plainInteger(integerIsUnsigned(), int_);
        case Type::Real:
            if (flags_ & kNumberText) return static_cast<const NumberBox*>(box_)->text;
            return plist::detail::plainReal(real_);
        default: return std::nullopt;
    }
}

namespace plist::detail {

std::optional<double> parseDecimal(std::string_view s) {
    s = trim(s);
    std::string_view digits = s;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    // The first character after one optional sign must be a digit or a point. " +1.5 " passes and
    // becomes 1.5, while "+-5" stops here because a '-' follows the sign.
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return std::nullopt;  // refuses "inf", "nan", hex forms and doubled signs
    if (s.front() == '+') s.remove_prefix(1);  // the number module takes no '+'
    double d = 0;
    // An exponent beyond double gives the saturated value (+-infinity, 0), as strtod does.
    if (!num::parseSaturating(s, d)) return std::nullopt;
    return d;
}

// The standard spelling of a real, used both for output and by numberWithText to decide whether a
// source text is worth keeping. Non-finite values get fixed words.
std::string plainReal(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
    return num::format(d);
}

}  // namespace plist::detail

std::optional<double> PlistValue::toNumber() const {
    switch (type_) {
        case Type::Integer:
            // The unsigned case is converted separately, or UINT64_MAX would become -1.0.
            return integerIsUnsigned() ? static_cast<double>(asUnsigned()) : static_cast<double>(asInteger());
        case Type::Real: return asReal();
        case Type::Boolean: return int_ ? 1.0 : 0.0;
        case Type::String: return plist::detail::parseDecimal(asString());
        default: return std::nullopt;
    }
}

namespace {

// Leaves compared; for containers only their sizes (the caller compares the children).
bool shallowEqual(const PlistValue& a, const PlistValue& b) {
    if (a.type() != b.type() || a.writtenAs() != b.writtenAs()) return false;
    switch (a.type()) {
        case PlistValue::Type::String: return a.asString() == b.asString();
        case PlistValue::Type::Integer:
            // The bits of -1 and UINT64_MAX are the same, so the flag has to agree too. A kept
            // spelling is not compared: "007" equals 7.
            return a.asInteger() == b.asInteger() && a.integerIsUnsigned() == b.integerIsUnsigned();
        case PlistValue::Type::Real:
            // NaN counts as equal to NaN, so a document containing one can compare equal to its
            // reread copy.
            return a.asReal() == b.asReal() || (std::isnan(a.asReal()) && std::isnan(b.asReal()));
        case PlistValue::Type::Boolean: return a.asBoolean() == b.asBoolean();
        case PlistValue::Type::Date: return a.asDate() == b.asDate();
        case PlistValue::Type::Data: return a.asData() == b.asData();
        case PlistValue::Type::Array: return a.asArray().size() == b.asArray().size();
        case PlistValue::Type::Dict: return a.asDict().size() == b.asDict().size();
    }
    return false;
}

}  // namespace

bool operator==(const PlistValue& a, const PlistValue& b) {
    if (!shallowEqual(a, b)) return false;
    if (!a.isArray() && !a.isDict()) return true;
    // Pairs on this list have passed shallowEqual, so both sides have the same type and size. That
    // is what lets the loops below index both with one bound.
    std::vector<std::pair<const PlistValue*, const PlistValue*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const PlistValue& x = *pending.back().first;
        const PlistValue& y = *pending.back().second;
        pending.pop_back();
        // Sharing a box settles the whole subtree at once. An empty container with a box and one
        // without do not match here, but then the loops run zero times.
        if (x.box_ == y.box_) continue;  // shared, or both empty
        if (x.isArray()) {
            const PlistArray& xa = x.asArray();
            const PlistArray& ya = y.asArray();
            for (size_t i = 0; i < xa.size(); ++i) {
                if (!shallowEqual(xa[i], ya[i])) return false;
                if (xa[i].isArray() || xa[i].isDict()) pending.emplace_back(&xa[i], &ya[i]);
            }
        } else {
            const auto& xe = x.asDict().entries();
            const auto& ye = y.asDict().entries();
            for (size_t i = 0; i < xe.size(); ++i) {
                // Keys are compared position by position, in line with the order-sensitive
                // comparison of dicts.
                if (xe[i].first != ye[i].first || !shallowEqual(xe[i].second, ye[i].second)) return false;
                if (xe[i].second.isArray() || xe[i].second.isDict()) pending.emplace_back(&xe[i].second, &ye[i].second);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Base64 and dates

namespace plist {

namespace {

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Days since 1970-01-01 of a proleptic Gregorian date (exact for any int64 year range
// used here).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so the leap day falls at the end and January and February
    // belong to the year before. For 1970-01-01 y becomes 1969, giving era 4, yoe 369, doy 306 and
    // doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1, which keeps yoe in 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 0 for
    // March, 31 for April, 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil. Day 0 becomes 719468, which splits into era 4 and doe 135080, then
// yoe 369 and doy 306, mp 10 and d 1. That is January, so the year 1969 is raised to 1970.
void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365, otherwise the last days of a year would
    // spill into the next one.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t acc = 0;
    int bits = 0;
    size_t digits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (detail::isXmlSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = base64Digit(c);
        if (v < 0 || padding > 0) return std::nullopt;  // bad character, or data after '='
        ++digits;
        // At most 6 bits are left over from before, so acc stays within 12 bits. For "TWFu", T and
        // W make 1238: the upper 8 bits give 77, 'M', and the remainder 6 is carried. F then
        // yields 'a' and u yields 'n'.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // A lone digit in the last group carries no whole byte; padding completes a group.
    if (digits % 4 == 1) return std::nullopt;
    // Padding may be left out, but if present it must fill the group of four: "TQ" and "TQ==" both
    // decode to one byte, "TQ=" is refused.
    if (padding > 0 && (padding > 2 || (digits + padding) % 4 != 0)) return std::nullopt;
    return out;
}

std::string encodeBase64(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t b0 = bytes[i];
        // Missing bytes of the last group count as zero, and '=' replaces the digits that would
        // hold nothing else. The single byte 77 gives "TQ==".
        const uint32_t b1 = i + 1 < size ? bytes[i + 1] : 0;
        const uint32_t b2 = i + 2 < size ? bytes[i + 2] : 0;
        const uint32_t n = (b0 << 16) | (b1 << 8) | b2;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < size ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < size ? kDigits[n & 63] : '=';
    }
    return out;
}

std::optional<int64_t> parseDate(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ
    text = detail::trim(text);
    if (text.size() != 20) return std::nullopt;
    // In this pattern d stands for a digit and the rest must match exactly. After the loop the
    // digit positions can be converted without further checks.
    static const char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    for (size_t i = 0; i < 20; ++i) {
        const bool wantDigit = kShape[i] == 'd';
        const bool isDigit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (wantDigit ? !isDigit : text[i] != kShape[i]) return std::nullopt;
    }
    auto num = [&](size_t at, size_t n) {
        int64_t v = 0;
        for (size_t i = 0; i < n; ++i) v = v * 10 + (text[at + i] - '0');
        return v;
    };
    const int64_t y = num(0, 4), mo = num(5, 2), d = num(8, 2);
    const int64_t h = num(11, 2), mi = num(14, 2), s = num(17, 2);
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes the table below.
    if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
    // The leap rule includes centuries: 2000-02-29 is accepted, 1900-02-29 is not.
    if (d > kMonthDays[mo - 1] + (mo == 2 && isLeap(y) ? 1 : 0)) return std::nullopt;
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

std::string formatDate(int64_t t) {
    int64_t days = t / 86400;
    int64_t rem = t % 86400;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. For t =
    // -1, days 0 and rem -1 become -1 and 86399, printed as 1969-12-31T23:59:59Z.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    int64_t y = 0, m = 0, d = 0;
    civilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04" PRId64 "-%02" PRId64 "-%02" PRId64 "T%02" PRId64 ":%02" PRId64 ":%02" PRId64 "Z", y,
                  m, d, rem / 3600, rem / 60 % 60, rem % 60);
    return buf;
}


// ---------------------------------------------------------------------------------------
// Writer

namespace {

void escape(std::string& out, const std::string& s) {
    for (char ch : s) {
        // Where char is signed, UTF-8 bytes are negative and would pass the control character test
        // below; as unsigned they are copied unchanged.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default:
                if (c < 0x20 && ch != '\t' && ch != '\n') {
                    // Control characters (CR included, which XML would fold) as references.
                    out += "&#" + std::to_string(c) + ";";
                } else {
                    out += ch;
                }
        }
    }
}

// The text goes in as it is, so callers escape it first. Base64 and dates contain nothing that
// needs it.
void element(std::string& out, const char* name, const std::string& text) {
    out += '<';
    out += name;
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += ">\n";
}

const char* elementName(PlistValue::Type t) {
    switch (t) {
        case PlistValue::Type::String: return "string";
        case PlistValue::Type::Integer: return "integer";
        case PlistValue::Type::Real: return "real";
        case PlistValue::Type::Boolean: return "true";
        case PlistValue::Type::Data: return "data";
        case PlistValue::Type::Date: return "date";
        case PlistValue::Type::Array: return "array";
        case PlistValue::Type::Dict: return "dict";
    }
    return "string";
}

// A container whose closing tag is still due: next is the index of the child to write, and indent
// is the depth its closing tag returns to.
struct Open {
    const PlistValue* container;
    size_t next;
    int indent;
};

// Writes a leaf, or the opening of a non-empty container (pushed on `open`).
void writeValue(std::string& out, const PlistValue& v, int indent, std::vector<Open>& open) {
    out.append(static_cast<size_t>(indent), '\t');
    switch (v.type()) {
        case PlistValue::Type::String:
        case PlistValue::Type::Integer:
        case PlistValue::Type::Real: {
            std::string t;
            escape(t, *v.text());
            // The element comes from writtenAs, not from the type, so text made by keptText
            // returns under its original tag.
            element(out, elementName(v.writtenAs()), t);
            break;
        }
        case PlistValue::Type::Boolean: out += v.asBoolean() ? "<true/>\n" : "<false/>\n"; break;
        case PlistValue::Type::Data: {
            const auto& b = v.asData();
            element(out, "data", encodeBase64(b.data(), b.size()));
            break;
        }
        case PlistValue::Type::Date: element(out, "date", formatDate(v.asDate())); break;
        case PlistValue::Type::Array:
        case PlistValue::Type::Dict: {
            const bool isArray = v.isArray();
            if (isArray ? v.asArray().empty() : v.asDict().empty()) {
                out += isArray ? "<array/>\n" : "<dict/>\n";
                break;
            }
            out += isArray ? "<array>\n" : "<dict>\n";
            // Children are left to the loop in write. The stored pointer stays valid because the
            // document is not changed during writing.
            open.push_back({&v, 0, indent});
            break;
        }
    }
}

}  // namespace

std::string write(const PlistValue& root) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    std::vector<Open> open;
    writeValue(out, root, 0, open);
    // Each pass writes one child of the innermost open container or closes it. For an array
    // holding "a", the first pass writes the string and the second finds next at 1 and writes the
    // closing tag.
    while (!open.empty()) {
        const size_t top = open.size() - 1;
        const PlistValue& c = *open[top].container;
        const int indent = open[top].indent;
        // The index advances before writeValue runs, since that may push a child and reallocate
        // the stack. For the same reason no reference to the stack entry is held.
        const size_t i = open[top].next++;
        if (c.isArray()) {
            if (i < c.asArray().size()) {
                writeValue(out, c.asArray()[i], indent + 1, open);
                continue;
            }
        } else if (i < c.asDict().size()) {
            const auto& e = c.asDict().entries()[i];
            std::string k;
            escape(k, e.first);
            out.append(static_cast<size_t>(indent + 1), '\t');
            element(out, "key", k);
            writeValue(out, e.second, indent + 1, open);
            continue;
        }
        out.append(static_cast<size_t>(indent), '\t');
        out += c.isArray() ? "</array>\n" : "</dict>\n";
        open.pop_back();
    }
    out += "</plist>\n";
    return out;
}

}  // namespace plist
}  // namespace eng
