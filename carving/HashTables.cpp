/*
 * Implements a linear-probing table from int32 keys to void* values, where each pair is empty
 * (-1), deleted (-2) or in use (non-negative). Lookups probe from the hash pair until they meet
 * the key or an empty pair. Insert adds without a duplicate check, so Get and NextSame share
 * cursor_ to walk several pairs with one key. The table doubles before the count reaches 80% of
 * capacity and re-inserts only live pairs, which also drops deleted ones. TStringTable hashes
 * texts to keys and stores owned records, comparing texts along the probe.
 */
#include "carving/HashTables.h"

#include <cmath>

namespace {
std::int32_t roundedLimit(std::int64_t capacity, double ratio) {
    // Capacity 256 at 0.8 gives 204.8, rounded to a limit of 205.
    return static_cast<std::int32_t>(std::llround(static_cast<double>(capacity) * ratio));
}
}  // namespace

THashTable::THashTable() {
    SetCapacity(kInitialCapacity);
}

THashTable::~THashTable() = default;

void THashTable::Error(const char* message) const {
    throw EHashTableError(message);
}

std::int32_t THashTable::Hash(std::int32_t key) const {
    if (key < 0)
        Error("Keys must be positive");
    // Key 1 gives 0.618..., times capacity 256 is 158.2, so its home pair is 158.
    const double x = static_cast<double>(key) * multiplier_;
    const double frac = x - std::floor(x);
    return static_cast<std::int32_t>(frac * capacity_);
}

std::int32_t THashTable::GetIndex(std::int32_t key) const {
    const std::int32_t start = Hash(key);
    std::int32_t i = start;
    // Deleted pairs are stepped over rather than stopped at, so keys placed beyond a later-removed
    // pair stay reachable.
    for (std::int32_t step = 0; step < capacity_; ++step) {
        const Pair& p = pairs_[static_cast<std::size_t>(i)];
        if (p.key == key || p.key == kEmptyKey)
            return i;
        i = (i + 1) % capacity_;
    }
    return start;
}

void* THashTable::Get(std::int32_t key) {
    cursor_ = GetIndex(key);
    const Pair& p = pairs_[static_cast<std::size_t>(cursor_)];
    return p.key == key ? p.value : nullptr;
}

void THashTable::Put(std::int32_t key, void* value) {
    cursor_ = GetIndex(key);
    Pair& p = pairs_[static_cast<std::size_t>(cursor_)];
    // A missing key goes to Insert, which probes again from the hash and may take an earlier
    // deleted pair instead of the empty one found here.
    if (p.key == key)
        p.value = value;
    else
        Insert(key, value);
}

void** THashTable::Insert(std::int32_t key, void* value) {
    if (key < 0)
        Error("Keys must be positive");  // before growing, so that a refused key changes nothing
    // With capacity 256 the limit is 205, so the table doubles when count is 204, keeping non-used
    // pairs for the probe loop below.
    if (count_ + 1 >= roundedLimit(capacity_, fillRatio_))
        Grow();
    ++count_;
    std::int32_t i = Hash(key);
    while (isUsed(pairs_[static_cast<std::size_t>(i)])) {
        ++collisions_;
        i = (i + 1) % capacity_;
    }
    Pair& p = pairs_[static_cast<std::size_t>(i)];
    p.key = key;
    p.value = value;
    cursor_ = i;
    ++inserts_;
    return &p.value;
}

void* THashTable::Remove(std::int32_t key) {
    cursor_ = GetIndex(key);
    Pair& p = pairs_[static_cast<std::size_t>(cursor_)];
    if (p.key != key)
        return nullptr;
    // Marking the pair deleted rather than empty keeps probe chains through it intact.
    p.key = kDeletedKey;
    --count_;
    return p.value;
}

void THashTable::Clear() {
    count_ = 0;
    cursor_ = -1;
    for (Pair& p : pairs_)
        p = Pair{};
}

void* THashTable::First() {
    cursor_ = -1;
    return Next();
}

void* THashTable::Next() {
    while (cursor_ < capacity_) {
        ++cursor_;
        if (cursor_ < capacity_ && isUsed(pairs_[static_cast<std::size_t>(cursor_)]))
            return pairs_[static_cast<std::size_t>(cursor_)].value;
    }
    return nullptr;
}

void* THashTable::Current() const {
    if (cursor_ < 0 || cursor_ >= capacity_)
        return nullptr;
    const Pair& p = pairs_[static_cast<std::size_t>(cursor_)];
    return isUsed(p) ? p.value : nullptr;
}

void* THashTable::NextSame(std::int32_t key) {
    if (capacity_ <= 0)
        return nullptr;
    const std::int32_t start = cursor_;
    // Bounded by the capacity: a table whose free pairs have all become deleted pairs has no
    // empty pair left to stop at, and a cursor outside the table never comes back to start.
    for (std::int32_t step = 0; step < capacity_; ++step) {
        // The double modulo keeps a negative cursor in range: a cursor of -1 steps to 0.
        cursor_ = ((cursor_ + 1) % capacity_ + capacity_) % capacity_;
        if (cursor_ == start)
            break;
        const Pair& p = pairs_[static_cast<std::size_t>(cursor_)];
        if (p.key == kEmptyKey)
            return nullptr;
        if (p.key == key)
            return p.value;
    }
    return nullptr;
}

void THashTable::Grow() {
    SetCapacity(capacity_ * 2);
}

void THashTable::SetCapacity(std::int32_t n) {
    // Doubling from 256 reaches 67108864, one above kMaxCapacity, so growth past 33554432 pairs
    // throws.
    if (n <= 0 || n > kMaxCapacity || count_ >= roundedLimit(n, fillRatio_))
        Error("Invalid capacity");
    if (n == capacity_)
        return;
    std::vector<Pair> old(static_cast<std::size_t>(n));
    old.swap(pairs_);
    capacity_ = n;
    count_ = 0;
    cursor_ = -1;
    Rehash(old);
}

void THashTable::Rehash(const std::vector<Pair>& old) {
    for (const Pair& p : old)
        if (isUsed(p))
            Insert(p.key, p.value);
}

// --- TStringTable ---

TStringTable::~TStringTable() {
    TStringTable::Clear();
}

std::int32_t TStringTable::ConvertKey(std::string_view text) {
    // For "ab" this gives 97 * 131 + 98 = 12805.
    std::uint32_t h = 0;
    for (unsigned char b : text)
        h = h * 131u + b;
    const auto s = static_cast<std::int32_t>(h);
    if (s == INT32_MIN)
        return INT32_MAX;
    return s < 0 ? -s : s;
}

TStringTable::Record* TStringTable::FindKey(std::string_view text) {
    const std::int32_t key = ConvertKey(text);
    auto* rec = static_cast<Record*>(THashTable::Get(key));
    // Different texts can share a key, so the walk continues with NextSame until the stored text
    // matches.
    while (rec != nullptr && rec->key != text)
        rec = static_cast<Record*>(NextSame(key));
    return rec;
}

void* TStringTable::Get(std::string_view text) {
    Record* rec = FindKey(text);
    return rec != nullptr ? rec->value : nullptr;
}

void** TStringTable::Insert(std::string_view text, void* value) {
    auto* rec = new Record{std::string(text), value};
    // If the insert throws, for example on a growth past the maximum capacity, the record is freed
    // before the exception leaves.
    try {
        THashTable::Insert(ConvertKey(text), rec);
    } catch (...) {
        delete rec;
        throw;
    }
    return &rec->value;
}

void TStringTable::Clear() {
    for (void* p = First(); p != nullptr; p = Next())
        delete static_cast<Record*>(p);
    THashTable::Clear();
}
