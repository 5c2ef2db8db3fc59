// The insertion-ordered JSON object and its key index.
#include <algorithm>
#include <functional>

#include "shell/json/value.h"

namespace json {

namespace {

std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

Object::Object(std::initializer_list<value_type> members) {
  members_.reserve(members.size());
  for (const value_type& member : members) insert_or_assign(member.first, member.second);
}

Object::Object(const Object& other) : members_(other.members_) {
  if (other.index_) index_ = std::make_unique<std::vector<std::uint32_t>>(*other.index_);
}

Object& Object::operator=(const Object& other) {
  if (this != &other) {
    Object copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Object::~Object() = default;

void Object::clear() noexcept {
  members_.clear();
  index_.reset();
}

std::size_t Object::position(std::string_view key) const {
  if (!index_) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].first == key) return i;
    }
    return members_.size();
  }
  const std::vector<std::uint32_t>& slots = *index_;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash_of(key) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots[at];
    if (slot == 0) return members_.size();
    if (members_[slot - 1].first == key) return slot - 1;
  }
}

// Enters the member at this position into the index, growing the index to stay at most
// half full.
void Object::index_member(std::size_t position) {
  std::vector<std::uint32_t>& slots = *index_;
  if (2 * members_.size() > slots.size()) {
    rebuild_index();
    return;
  }
  const std::size_t mask = slots.size() - 1;
  std::size_t at = hash_of(members_[position].first) & mask;
  while (slots[at] != 0) at = (at + 1) & mask;
  slots[at] = static_cast<std::uint32_t>(position + 1);
}

void Object::rebuild_index() {
  if (members_.size() <= kIndexedFrom) {
    index_.reset();
    return;
  }
  std::size_t capacity = 64;
  while (capacity < 2 * members_.size()) capacity *= 2;
  if (!index_) index_ = std::make_unique<std::vector<std::uint32_t>>();
  index_->assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    std::size_t at = hash_of(members_[i].first) & mask;
    while ((*index_)[at] != 0) at = (at + 1) & mask;
    (*index_)[at] = static_cast<std::uint32_t>(i + 1);
  }
}

Object::iterator Object::find(std::string_view key) {
  return members_.begin() + static_cast<std::ptrdiff_t>(position(key));
}

Object::const_iterator Object::find(std::string_view key) const {
  return members_.begin() + static_cast<std::ptrdiff_t>(position(key));
}

Value& Object::operator[](std::string_view key) {
  const std::size_t at = position(key);
  if (at == members_.size()) return insert_or_assign(std::string(key), Value()).first->second;
  return members_[at].second;
}

std::pair<Object::iterator, bool> Object::insert_or_assign(std::string key, Value value) {
  const std::size_t at = position(key);
  if (at < members_.size()) {
    members_[at].second = std::move(value);
    return {members_.begin() + static_cast<std::ptrdiff_t>(at), false};
  }
  members_.emplace_back(std::move(key), std::move(value));
  if (index_) {
    index_member(at);
  } else if (members_.size() > kIndexedFrom) {
    rebuild_index();
  }
  return {members_.begin() + static_cast<std::ptrdiff_t>(at), true};
}

std::size_t Object::erase(std::string_view key) {
  const std::size_t at = position(key);
  if (at == members_.size()) return 0;
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(at));
  if (index_) rebuild_index();  // positions after the member moved down
  return 1;
}

bool operator==(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](const Object::value_type& member) {
    auto it = b.find(member.first);
    return it != b.end() && it->second == member.second;
  });
}

}  // namespace json
