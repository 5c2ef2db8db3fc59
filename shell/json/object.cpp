// The insertion-ordered JSON object and its key index.
#include <algorithm>
#include <functional>

#include "shell/json/value.h"

namespace json {

namespace {

std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

Object::Object(std::initializer_list<value_type> members) {
  slots_.reserve(members.size());
  for (const value_type& member : members) insert_or_assign(member.first, member.second);
}

Object::Object(const Object& other) : slots_(other.slots_), holes_(other.holes_) {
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
  slots_.clear();
  holes_ = 0;
  index_.reset();
}

std::size_t Object::position(std::string_view key) const {
  if (!index_) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].member.first == key) return i;
    }
    return slots_.size();
  }
  const std::vector<std::uint32_t>& entries = *index_;
  const std::size_t mask = entries.size() - 1;
  for (std::size_t at = hash_of(key) & mask;; at = (at + 1) & mask) {
    const std::uint32_t entry = entries[at];
    if (entry == 0) return slots_.size();
    if (slots_[entry - 1].member.first == key) return entry - 1;
  }
}

// Enters the member at this position into the index, growing the index to stay at most
// half full.
void Object::index_member(std::size_t position) {
  std::vector<std::uint32_t>& entries = *index_;
  if (2 * slots_.size() > entries.size()) {
    rebuild_index();
    return;
  }
  const std::size_t mask = entries.size() - 1;
  std::size_t at = hash_of(slots_[position].member.first) & mask;
  while (entries[at] != 0) at = (at + 1) & mask;
  entries[at] = static_cast<std::uint32_t>(position + 1);
}

// Takes the member at this position out of the index: the entries after its own in the
// same run move back where their keys would rather sit.
void Object::unindex_member(std::size_t position) {
  std::vector<std::uint32_t>& entries = *index_;
  const std::size_t mask = entries.size() - 1;
  std::size_t hole = hash_of(slots_[position].member.first) & mask;
  while (entries[hole] != position + 1) hole = (hole + 1) & mask;
  for (std::size_t at = (hole + 1) & mask; entries[at] != 0; at = (at + 1) & mask) {
    const std::size_t home = hash_of(slots_[entries[at] - 1].member.first) & mask;
    // The entry stays when its home lies cyclically in (hole, at].
    if (((at - home) & mask) < ((at - hole) & mask)) continue;
    entries[hole] = entries[at];
    hole = at;
  }
  entries[hole] = 0;
}

// Sweeps out the holes and indexes the members anew; a small object drops its index.
void Object::rebuild_index() {
  if (holes_ != 0) {
    std::erase_if(slots_, [](const Slot& slot) { return slot.hole; });
    holes_ = 0;
  }
  if (slots_.size() <= kIndexedFrom) {
    index_.reset();
    return;
  }
  std::size_t capacity = 64;
  while (capacity < 2 * slots_.size()) capacity *= 2;
  if (!index_) index_ = std::make_unique<std::vector<std::uint32_t>>();
  index_->assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    std::size_t at = hash_of(slots_[i].member.first) & mask;
    while ((*index_)[at] != 0) at = (at + 1) & mask;
    (*index_)[at] = static_cast<std::uint32_t>(i + 1);
  }
}

Object::iterator Object::find(std::string_view key) { return at(position(key)); }

Object::const_iterator Object::find(std::string_view key) const { return at(position(key)); }

// Appends a member whose key is not there yet; answers it.
Object::iterator Object::append(std::string key, Value value) {
  slots_.emplace_back(std::move(key), std::move(value));
  if (index_) {
    index_member(slots_.size() - 1);
  } else if (slots_.size() > kIndexedFrom) {
    rebuild_index();
  }
  return at(slots_.size() - 1);  // still the last after a sweep of holes
}

Value& Object::operator[](std::string_view key) {
  const std::size_t where = position(key);
  if (where == slots_.size()) return append(std::string(key), Value())->second;
  return slots_[where].member.second;
}

std::pair<Object::iterator, bool> Object::insert_or_assign(std::string key, Value value) {
  const std::size_t where = position(key);
  if (where == slots_.size()) return {append(std::move(key), std::move(value)), true};
  slots_[where].member.second = std::move(value);
  return {at(where), false};
}

std::size_t Object::erase(std::string_view key) {
  const std::size_t where = position(key);
  if (where == slots_.size()) return 0;
  if (!index_) {
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(where));
    return 1;
  }
  unindex_member(where);
  slots_[where].member = {};
  slots_[where].hole = true;
  ++holes_;
  // Each sweep follows at least as many erases as there are members left: linear in all.
  if (size() <= kIndexedFrom || holes_ > size()) rebuild_index();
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
