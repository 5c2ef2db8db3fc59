// json::Object: members in insertion order, the reader's repeated-key rule, lookups in
// small and large objects, and the operations the shell's callers use.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shell/json/json.h"

namespace {

using json::Object;
using json::Value;

std::string keys_of(const Object& o) {
  std::string out;
  for (const auto& [key, value] : o) out += key + ",";
  return out;
}

TEST(Object, KeepsInsertionOrderWhenBuiltReadAndWritten) {
  const Object built{{"uid", 7}, {"subject", "s"}, {"from", "f"}, {"date", "d"}, {"attachments", json::Array{}}};
  EXPECT_EQ(json::write(Value(built)), R"({"uid":7,"subject":"s","from":"f","date":"d","attachments":[]})");

  const std::string text = R"({"z":1,"a":{"y":2,"b":3},"m":[{"k":1,"c":2}]})";
  auto v = json::parse(text);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(json::write(*v), text);
}

TEST(Object, RepeatedKeyKeepsItsFirstPlaceAndItsLastValue) {
  for (int members : {3, 40}) {  // searched member by member, and through the index
    std::string text = "{";
    for (int i = 0; i < members; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += R"("k1":"again","k0":null})";
    auto v = json::parse(text);
    ASSERT_TRUE(v) << v.error();
    const Object& o = v->as_object();
    ASSERT_EQ(o.size(), static_cast<std::size_t>(members)) << members;
    EXPECT_EQ(o.begin()->first, "k0");
    EXPECT_TRUE(o.begin()->second.is_null());
    EXPECT_EQ(std::next(o.begin())->first, "k1");
    EXPECT_EQ(*v->find("k1"), Value("again"));
    EXPECT_EQ(*v->find("k" + std::to_string(members - 1)), Value(members - 1));
    EXPECT_EQ(v->find("k" + std::to_string(members)), nullptr);
  }
  EXPECT_EQ(json::write(Value(Object{{"a", 1}, {"b", 2}, {"a", 3}})), R"({"a":3,"b":2})");
}

TEST(Object, LargeObjectsFindEveryKeyAndStayInOrder) {
  Object o;
  std::string expected;
  for (int i = 999; i >= 0; --i) {
    const std::string key = "key" + std::to_string(i);
    o[key] = i;
    expected += key + ",";
  }
  EXPECT_EQ(keys_of(o), expected);
  for (int i = 0; i < 1000; ++i) {
    auto it = o.find("key" + std::to_string(i));
    ASSERT_NE(it, o.end()) << i;
    EXPECT_EQ(it->second, Value(i));
  }
  EXPECT_FALSE(o.contains("key1000"));
  // Removing keeps the others' order; the index follows, down to a small object again.
  for (int i = 999; i >= 10; --i) EXPECT_EQ(o.erase("key" + std::to_string(i)), 1u) << i;
  EXPECT_EQ(o.erase("key999"), 0u);
  EXPECT_EQ(keys_of(o), "key9,key8,key7,key6,key5,key4,key3,key2,key1,key0,");
  EXPECT_EQ(o.find("key3")->second, Value(3));
  o["key3"] = "three";
  o["new"] = true;
  EXPECT_EQ(json::write(Value(o)),
            R"({"key9":9,"key8":8,"key7":7,"key6":6,"key5":5,"key4":4,"key3":"three","key2":2,"key1":1,"key0":0,"new":true})");
}

// Erasing anywhere, mixed with appending and reassigning, against a plain list of
// members: the order, every lookup and the absence of erased keys hold at each step,
// while the object grows past the index threshold, shrinks below it and back.
TEST(Object, ErasingAnywhereKeepsOrderAndEveryLookup) {
  std::mt19937 random(18);
  std::vector<std::pair<std::string, int>> model;
  Object o;
  int next_key = 0;
  auto check = [&](int step) {
    ASSERT_EQ(o.size(), model.size()) << step;
    auto it = o.begin();
    for (const auto& [key, value] : model) {
      ASSERT_EQ(it->first, key) << step;
      ASSERT_EQ(it->second, Value(value)) << step;
      auto found = o.find(key);
      ASSERT_EQ(found, it) << key << " at step " << step;
      ++it;
    }
    ASSERT_EQ(it, o.end()) << step;
  };
  for (int step = 0; step < 4500; ++step) {
    // Grow to some 450 members, shrink to none, grow again.
    const bool growing = (step / 1500) % 2 == 0;
    const unsigned roll = random() % 10;
    if (model.empty() || roll < (growing ? 6u : 1u)) {
      const std::string key = "k" + std::to_string(next_key++);
      o[key] = step;
      model.emplace_back(key, step);
    } else if (roll < 9) {
      const std::size_t at = random() % model.size();
      ASSERT_EQ(o.erase(model[at].first), 1u) << step;
      const std::string gone = model[at].first;
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      ASSERT_FALSE(o.contains(gone)) << step;
      ASSERT_EQ(o.erase(gone), 0u) << step;
    } else {
      const std::size_t at = random() % model.size();
      o.insert_or_assign(model[at].first, -step);
      model[at].second = -step;
    }
    check(step);
  }
  // A copy keeps the order; an erased key comes back at the end.
  ASSERT_GT(o.size(), Object::kIndexedFrom);
  const Object copy = o;
  EXPECT_EQ(keys_of(copy), keys_of(o));
  const std::string first = o.begin()->first;
  o.erase(first);
  o[first] = 1;
  EXPECT_EQ(keys_of(o), keys_of(copy).substr(first.size() + 1) + first + ",");
}

// The walk that erases as it goes, as the header shows it, in a small object and in large
// ones thinned out by a third and down to a few members (past the index's shrinking and
// dropping): the members left keep their places, their order and every lookup.
TEST(Object, ErasingMovesNoOtherMember) {
  for (const auto& [members, keep_every] : {std::pair{10, 3}, {1000, 3}, {1000, 200}}) {
    Object o;
    for (int i = 0; i < members; ++i) o["k" + std::to_string(i)] = i;
    std::vector<std::pair<std::string, const Value*>> kept;
    for (auto it = o.begin(); it != o.end();) {
      auto next = std::next(it);
      if (it->second.as_int() % keep_every == 0) {
        kept.emplace_back(it->first, &it->second);
      } else {
        EXPECT_EQ(o.erase(it->first), 1u);
      }
      it = next;
    }
    ASSERT_EQ(o.size(), kept.size()) << members;
    auto it = o.begin();
    for (const auto& [key, value] : kept) {
      ASSERT_EQ(it->first, key) << members;
      EXPECT_EQ(&it->second, value) << key;
      EXPECT_EQ(&o.find(key)->second, value) << key;
      ++it;
    }
    EXPECT_EQ(it, o.end());
  }
}

// Erase+insert pairs at one size (either way round, as many pairs as members) sweep the
// holes out and index the object anew once at most, at every size up to 300 and at powers
// of two up to 2^15: no threshold of growth or compaction is crossed back and forth.
TEST(Object, ErasingAndInsertingInTurnRebuildsNoMoreThanAFewTimes) {
  std::vector<int> sizes;
  for (int members = 1; members <= 300; ++members) sizes.push_back(members);
  for (int members = 512; members <= (1 << 15); members *= 2) sizes.push_back(members);
  for (int members : sizes) {
    Object o;
    int next_key = 0, oldest = 0;
    auto key = [](int i) { return "k" + std::to_string(i); };
    while (next_key < members) o[key(next_key++)] = 1;
    const std::size_t before = Object::rebuilds();
    for (int pair = 0; pair < members; ++pair) {
      o.erase(key(oldest++));
      o[key(next_key++)] = 1;
    }
    for (int pair = 0; pair < members; ++pair) {
      o[key(next_key++)] = 1;
      o.erase(key(oldest++));
    }
    ASSERT_EQ(o.size(), static_cast<std::size_t>(members));
    EXPECT_EQ(o.begin()->first, key(oldest)) << members;
    EXPECT_LE(Object::rebuilds() - before, 2u) << members;
  }
}

TEST(Object, AMovedFromObjectIsEmptyAndUsable) {
  for (int members : {5, 100}) {  // holes in a small object and in an indexed one
    Object o;
    for (int i = 0; i < members; ++i) o["k" + std::to_string(i)] = i;
    for (int i = 0; i < members; i += 2) o.erase("k" + std::to_string(i));
    const std::string kept = keys_of(o);

    Object moved(std::move(o));
    EXPECT_EQ(keys_of(moved), kept);
    EXPECT_EQ(o.size(), 0u);
    EXPECT_TRUE(o.empty());
    EXPECT_EQ(o.begin(), o.end());
    EXPECT_FALSE(o.contains("k1"));
    o["again"] = 1;
    EXPECT_EQ(keys_of(o), "again,");

    Object assigned{{"x", 1}};
    assigned = std::move(moved);
    EXPECT_EQ(keys_of(assigned), kept);
    EXPECT_EQ(moved.size(), 0u);
    EXPECT_EQ(moved.erase("k1"), 0u);
    moved["k1"] = 2;
    EXPECT_EQ(json::write(Value(moved)), R"({"k1":2})");
  }
}

TEST(Object, CopiesAreIndependentAndEqualityIgnoresOrder) {
  Object big;
  for (int i = 0; i < 30; ++i) big.insert_or_assign("k" + std::to_string(i), i);
  Object copy = big;
  copy["k5"] = "changed";
  EXPECT_EQ(big.find("k5")->second, Value(5));
  EXPECT_EQ(copy.find("k29")->second, Value(29));
  Object assigned;
  assigned = copy;
  EXPECT_EQ(assigned, copy);
  EXPECT_NE(assigned, big);

  EXPECT_EQ(Value(Object{{"a", 1}, {"b", Object{{"x", 1}, {"y", 2}}}}),
            Value(Object{{"b", Object{{"y", 2}, {"x", 1}}}, {"a", 1}}));
  EXPECT_NE(Value(Object{{"a", 1}}), Value(Object{{"a", 1}, {"b", 1}}));
  EXPECT_NE(Value(Object{{"a", 1}}), Value(Object{{"a", 2}}));

  auto [it, added] = copy.insert_or_assign("k0", nullptr);
  EXPECT_FALSE(added);
  EXPECT_EQ(it, copy.begin());
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.count("k1"), 0u);
}

}  // namespace
