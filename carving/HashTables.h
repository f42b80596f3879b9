#pragma once
// Open-addressing hash tables: THashTable maps non-negative 32-bit keys to untyped pointers,
// TStringTable maps 8-bit texts to pointers on top of it. Linear probing, golden-ratio hashing,
// doubling at a fill ratio of 0.8. Single-threaded, values are not owned (except the text
// records of TStringTable).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class EHashTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class THashTable {
public:
    static constexpr std::int32_t kEmptyKey = -1;
    static constexpr std::int32_t kDeletedKey = -2;
    static constexpr std::int32_t kMaxCapacity = 67108863;
    static constexpr std::int32_t kInitialCapacity = 256;

    struct Pair {
        std::int32_t key = kEmptyKey;
        void* value = nullptr;
    };

    THashTable();
    virtual ~THashTable();
    THashTable(const THashTable&) = delete;
    THashTable& operator=(const THashTable&) = delete;

    // The value stored under key, or nullptr; the cursor is left on the probed pair.
    virtual void* Get(std::int32_t key);
    virtual void Grow();
    // Home pair of a key: trunc(frac(key * golden ratio) * capacity).
    virtual std::int32_t Hash(std::int32_t key) const;
    // Replaces the value of the first pair holding key, or inserts a new pair.
    virtual void Put(std::int32_t key, void* value);
    virtual void Clear();
    virtual void* Current() const;
    virtual void* First();
    // Adds a pair without looking for an existing one; returns the address of the stored value.
    virtual void** Insert(std::int32_t key, void* value);
    virtual void* Next();
    virtual void* Remove(std::int32_t key);

    // The pair holding key, or the empty pair where the probe stopped.
    std::int32_t GetIndex(std::int32_t key) const;
    // Continues a search for the same key from the cursor.
    void* NextSame(std::int32_t key);
    void SetCapacity(std::int32_t n);

    std::int32_t count() const { return count_; }
    std::int32_t capacity() const { return capacity_; }
    std::int32_t cursor() const { return cursor_; }
    std::int32_t collisions() const { return collisions_; }
    std::int32_t inserts() const { return inserts_; }
    const std::vector<Pair>& pairs() const { return pairs_; }

protected:
    [[noreturn]] void Error(const char* message) const;
    void Rehash(const std::vector<Pair>& old);

private:
    static bool isUsed(const Pair& p) { return p.key >= 0; }

    double multiplier_ = 0.6180339887498949;
    std::vector<Pair> pairs_;
    std::int32_t count_ = 0;
    std::int32_t capacity_ = 0;
    double fillRatio_ = 0.8;
    std::int32_t cursor_ = -1;
    std::int32_t collisions_ = 0;
    std::int32_t inserts_ = 0;
};

class TStringTable : public THashTable {
public:
    struct Record {
        std::string key;
        void* value = nullptr;
    };

    TStringTable() = default;
    ~TStringTable() override;

    using THashTable::Get;
    using THashTable::Insert;

    // h := h * 131 + byte with 32-bit wrap-around; the key is |h| (the one value -2^31, which
    // has no 32-bit absolute value, maps to 2^31 - 1).
    static std::int32_t ConvertKey(std::string_view text);
    Record* FindKey(std::string_view text);
    void* Get(std::string_view text);
    // Adds a record without a duplicate check; returns the address of its value field.
    void** Insert(std::string_view text, void* value);
    void Clear() override;
};
