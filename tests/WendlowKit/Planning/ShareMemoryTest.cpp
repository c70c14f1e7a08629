/*
 * Checks ShareMemory, which remembers for each item and number whether a share included a
 * confirmation and when, kept as one JSON data value in a DefaultsStore. Keys have the form
 * item#number and instants are stored as seconds since kReference. A damaged stored value reads as
 * empty and is overwritten by the next record, and only the 200 newest entries are kept.
 */
#include "WendlowKit/Planning/ShareMemory.h"

#include <gtest/gtest.h>

#include <functional>

#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;

// 2001-01-01T00:00:00Z, the zero of the stored instants.
const Instant kReference = instantFromEpochSeconds(978307200);

class ShareMemoryTest : public ::testing::Test {
 protected:
  // Each test gets a new store from the fixture, so records do not carry over between tests.
  DefaultsStore store{std::nullopt};
};

TEST_F(ShareMemoryTest, RemembersPerItemAndNumber) {
  // The number is written in decimal after #, with its sign.
  EXPECT_EQ(ShareMemory::key("abc", 2), "abc#2");
  EXPECT_EQ(ShareMemory::key("abc", -1), "abc#-1");

  const ShareRecord first = ShareMemory::record("abc", 2, true, kReference + 10s, store);
  EXPECT_EQ(first, (ShareRecord{true, kReference + 10s}));
  EXPECT_EQ(ShareMemory::last("abc", 2, store), first);
  EXPECT_EQ(ShareMemory::last("abc", 3, store), std::nullopt);

  // Recording the same item and number again replaces the entry.
  ShareMemory::record("abc", 2, false, kReference + 20s, store);
  const ShareMemory::Map map = ShareMemory::load(store);
  ASSERT_EQ(map.size(), 1u) << "the same key keeps one entry";
  EXPECT_EQ(map.at("abc#2"), (ShareRecord{false, kReference + 20s}));

  // forgetAll removes the store key itself, not just its entries.
  ShareMemory::forgetAll(store);
  EXPECT_TRUE(ShareMemory::load(store).empty());
  EXPECT_FALSE(store.contains(ShareMemory::storeKey));
}

TEST_F(ShareMemoryTest, StoresSecondsSinceTwoThousandOneAsData) {
  // 739000000.5 seconds after kReference is stored as the fractional at value under item7#2.
  ShareMemory::record("item7", 2, true, kReference + 739000000s + 500ms, store);
  const std::optional<std::string> data = store.data(ShareMemory::storeKey);
  ASSERT_TRUE(data);
  EXPECT_EQ(parseJson(*data), parseJson(R"({"item7#2":{"includedConfirmation":true,"at":739000000.5}})"));

  // What another client of the same store wrote reads back to the instant.
  store.setData(ShareMemory::storeKey, R"({"x#1":{"includedConfirmation":false,"at":-1.25}})");
  // at -1.25 is read as 1.25 seconds before kReference.
  EXPECT_EQ(ShareMemory::last("x", 1, store), (ShareRecord{false, kReference - 1250ms}));
}

TEST_F(ShareMemoryTest, DamagedStoreReadsEmptyAndIsReplaced) {
  // After each damage load returns empty, and the next record starts a new map that holds only its
  // own entry.
  const std::pair<const char*, std::function<void()>> damaged[] = {
      {"not JSON", [&] { store.setData(ShareMemory::storeKey, "{oops"); }},
      {"a text, not data",
       [&] { store.setString(ShareMemory::storeKey, R"({"a#1":{"includedConfirmation":true,"at":1}})"); }},
      {"a record without at",
       [&] { store.setData(ShareMemory::storeKey, R"({"a#1":{"includedConfirmation":true}})"); }},
      {"an instant out of range",
       [&] { store.setData(ShareMemory::storeKey, R"({"a#1":{"includedConfirmation":true,"at":1e300}})"); }},
      {"a list", [&] { store.setData(ShareMemory::storeKey, "[]"); }},
  };
  for (const auto& [name, damage] : damaged) {
    damage();
    EXPECT_TRUE(ShareMemory::load(store).empty()) << name;
    ShareMemory::record("new", 1, true, kReference, store);
    const ShareMemory::Map map = ShareMemory::load(store);
    EXPECT_EQ(map.size(), 1u) << name;
    EXPECT_TRUE(map.contains("new#1")) << name;
  }
}

TEST_F(ShareMemoryTest, KeepsTheTwoHundredNewest) {
  // Entries 0 to 199 get instants 100 to 299 seconds after kReference, so item#0 is the oldest.
  for (int i = 0; i < 200; ++i)
    ShareMemory::record("item", i, false, kReference + std::chrono::seconds(100 + i), store);
  ASSERT_EQ(ShareMemory::load(store).size(), 200u);

  // A 201st entry pushes out the oldest, item#0.
  ShareMemory::record("newest", 0, true, kReference + 1000s, store);
  ShareMemory::Map map = ShareMemory::load(store);
  EXPECT_EQ(map.size(), 200u);
  EXPECT_TRUE(map.contains("newest#0"));
  EXPECT_FALSE(map.contains("item#0")) << "the oldest entry goes";
  EXPECT_TRUE(map.contains("item#1"));

  // An entry older than all 200 is pruned at once, but record still returns it.
  const ShareRecord returned = ShareMemory::record("ancient", 0, true, kReference, store);
  EXPECT_EQ(returned, (ShareRecord{true, kReference})) << "the record is returned even when it is pruned at once";
  map = ShareMemory::load(store);
  EXPECT_EQ(map.size(), 200u);
  EXPECT_FALSE(map.contains("ancient#0")) << "an entry older than all the others drops itself";

  // newestFirst sorts by instant, newest first: newest#0 at 1000 s leads and item#1 at 101 s ends
  // the list.
  const auto ordered = ShareMemory::newestFirst(map);
  ASSERT_EQ(ordered.size(), 200u);
  EXPECT_EQ(ordered.front().first, "newest#0");
  EXPECT_EQ(ordered.back().first, "item#1");
}

TEST(ShareMemory, NewestFirstKeepsMapOrderForEqualInstants) {
  // For equal instants the map's key order is kept, so a#1 comes before b#1.
  const ShareMemory::Map map = {
      {"b#1", {false, kReference}}, {"a#1", {true, kReference}}, {"c#1", {true, kReference + 1s}}};
  const auto ordered = ShareMemory::newestFirst(map);
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].first, "c#1");
  EXPECT_EQ(ordered[1].first, "a#1");
  EXPECT_EQ(ordered[2].first, "b#1");
}

}  // namespace
}  // namespace wendlow
