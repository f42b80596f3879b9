#include "carving/HashTables.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

void* tag(std::intptr_t v) {
    return reinterpret_cast<void*>(v);
}

// Keys with the same home pair at the table's current capacity, found by searching.
std::vector<std::int32_t> collidingKeys(const THashTable& t, std::size_t n) {
    std::map<std::int32_t, std::vector<std::int32_t>> byHome;
    for (std::int32_t k = 0;; ++k) {
        auto& keys = byHome[t.Hash(k)];
        keys.push_back(k);
        if (keys.size() == n)
            return keys;
    }
}

}  // namespace

TEST(THashTable, GrowsAtTheFillRatioAndReinsertsInOldIndexOrder) {
    THashTable t;
    for (std::int32_t k = 0; k < 204; ++k)
        t.Insert(k * 7919, tag(k + 1));
    EXPECT_EQ(t.capacity(), 256);
    EXPECT_EQ(t.count(), 204);

    // What the grown table must look like: the old pairs inserted in old index order into 512.
    THashTable expected;
    expected.SetCapacity(512);
    for (const auto& p : t.pairs())
        if (p.key >= 0)
            expected.Insert(p.key, p.value);
    expected.Insert(204 * 7919, tag(205));

    t.Insert(204 * 7919, tag(205));
    EXPECT_EQ(t.capacity(), 512);
    EXPECT_EQ(t.count(), 205);
    ASSERT_EQ(t.pairs().size(), expected.pairs().size());
    for (std::size_t i = 0; i < t.pairs().size(); ++i) {
        EXPECT_EQ(t.pairs()[i].key, expected.pairs()[i].key) << i;
        EXPECT_EQ(t.pairs()[i].value, expected.pairs()[i].value) << i;
    }
    for (std::int32_t k = 0; k <= 204; ++k)
        EXPECT_EQ(t.Get(k * 7919), tag(k + 1));
}

TEST(THashTable, DuplicatesCollisionsAndRemoval) {
    THashTable t;
    const std::vector<std::int32_t> keys = collidingKeys(t, 3);

    // A second Insert of a key adds a pair; Get and Put reach the first in probe order.
    t.Insert(keys[0], tag(1));
    t.Insert(keys[0], tag(2));
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t.Get(keys[0]), tag(1));
    EXPECT_EQ(t.NextSame(keys[0]), tag(2));
    t.Put(keys[0], tag(3));
    EXPECT_EQ(t.Get(keys[0]), tag(3));
    EXPECT_EQ(t.count(), 2);

    // A key placed behind a removed pair in the same run is still found; the deleted pair is
    // reused by the next insert.
    t.Insert(keys[1], tag(4));
    EXPECT_EQ(t.Remove(keys[0]), tag(3));
    EXPECT_EQ(t.Remove(keys[0]), tag(2));
    EXPECT_EQ(t.Remove(keys[0]), nullptr);
    EXPECT_EQ(t.Get(keys[1]), tag(4));
    EXPECT_EQ(t.count(), 1);
    const std::int32_t home = t.Hash(keys[2]);
    t.Insert(keys[2], tag(5));
    EXPECT_EQ(t.cursor(), home);
    EXPECT_EQ(t.collisions(), 3);  // the duplicate stepped over one pair, keys[1] over two
}

TEST(THashTable, Iteration) {
    THashTable t;
    EXPECT_EQ(t.First(), nullptr);
    EXPECT_EQ(t.Current(), nullptr);
    t.Put(5, tag(50));
    t.Put(6, tag(60));
    std::vector<void*> seen;
    for (void* v = t.First(); v != nullptr; v = t.Next())
        seen.push_back(v);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(t.cursor(), t.capacity());
    EXPECT_EQ(t.Next(), nullptr);
    EXPECT_EQ(t.Current(), nullptr);
    t.Get(6);
    EXPECT_EQ(t.Current(), tag(60));
    t.Clear();
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.First(), nullptr);
    EXPECT_EQ(t.Get(5), nullptr);
}

TEST(THashTable, ErrorsLeaveTheTableUnchanged) {
    THashTable t;
    for (std::int32_t k = 0; k < 203; ++k)
        t.Insert(k, tag(k + 1));
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    };
    const Case cases[] = {
        {"negative hash", [&] { t.Hash(-5); }, "Keys must be positive"},
        {"negative insert at the growth point", [&] { t.Insert(-1, tag(1)); },
         "Keys must be positive"},
        {"negative put", [&] { t.Put(-7, tag(1)); }, "Keys must be positive"},
        {"too small for the count", [&] { t.SetCapacity(128); }, "Invalid capacity"},
        {"above the limit", [&] { t.SetCapacity(67108864); }, "Invalid capacity"},
        {"zero", [&] { t.SetCapacity(0); }, "Invalid capacity"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EHashTableError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
        EXPECT_EQ(t.capacity(), 256) << c.what;
        EXPECT_EQ(t.count(), 203) << c.what;
    }
    EXPECT_EQ(t.Get(100), tag(101));
}

TEST(THashTable, SearchesEndWhenNoEmptyPairIsLeft) {
    // Inserting and removing many different keys turns every empty pair into a deleted one;
    // no lookup may then run round the table forever.
    THashTable t;
    for (std::int32_t k = 0; k < 20000; ++k) {
        t.Insert(k, tag(1));
        t.Remove(k);
    }
    std::size_t empty = 0;
    for (const auto& p : t.pairs())
        empty += p.key == THashTable::kEmptyKey ? 1 : 0;
    ASSERT_EQ(empty, 0u);
    EXPECT_EQ(t.Get(123456), nullptr);
    t.Insert(99999, tag(7));
    EXPECT_EQ(t.NextSame(99999), nullptr);
    EXPECT_EQ(t.Get(99999), tag(7));
    EXPECT_EQ(t.First(), tag(7));
    EXPECT_EQ(t.NextSame(424242), nullptr);
}

TEST(TStringTable, TextKeys) {
    EXPECT_EQ(TStringTable::ConvertKey(""), 0);
    EXPECT_EQ(TStringTable::ConvertKey("A"), 65);
    EXPECT_EQ(TStringTable::ConvertKey("AB"), 65 * 131 + 66);

    // Two different texts with one integer key, found by search.
    std::map<std::int32_t, std::string> seen;
    std::string a, b;
    for (int x = 0; x < 256 && a.empty(); ++x) {
        for (int y = 0; y < 256; ++y) {
            const std::string s{static_cast<char>(x), static_cast<char>(y), 'q'};
            auto [it, fresh] = seen.emplace(TStringTable::ConvertKey(s), s);
            if (!fresh) {
                a = it->second;
                b = s;
                break;
            }
        }
    }
    ASSERT_FALSE(a.empty());

    TStringTable t;
    int va = 1, vb = 2, vlow = 3, vup = 4;
    t.Insert(a, &va);
    t.Insert(b, &vb);
    t.Insert("abc", &vlow);
    t.Insert("ABC", &vup);
    EXPECT_EQ(t.Get(a), &va);
    EXPECT_EQ(t.Get(b), &vb);
    EXPECT_EQ(t.Get(std::string_view("abc")), &vlow);
    EXPECT_EQ(t.Get(std::string_view("ABC")), &vup);
    EXPECT_EQ(t.Get(std::string_view("Abc")), nullptr);

    // The first of two equal texts in probe order answers.
    int vdup = 5;
    t.Insert("abc", &vdup);
    EXPECT_EQ(t.Get(std::string_view("abc")), &vlow);
    *t.Insert("zz", nullptr) = &vdup;
    EXPECT_EQ(t.Get(std::string_view("zz")), &vdup);
    t.Clear();  // the records are freed here (the leak checker watches)
    EXPECT_EQ(t.Get(std::string_view("abc")), nullptr);
    t.Insert("after clear", &va);
}
