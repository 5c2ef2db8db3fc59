// The insertion-ordered JSON object and its key index.
//
// Costs: an erase leaves a hole and never moves another member; an insertion sweeps the
// holes out first once they outnumber the members, so each sweep follows at least as many
// erases as it moves members. The index is made when an object grows past kIndexedFrom
// members and dropped when it falls to half that; it is built with about four entries per
// member, grown when half full and shrunk when a sixteenth full. Between two builds the
// size changes by a share of itself, so no pattern of erases and insertions at one size
// builds it again and again.
#include <algorithm>
#include <bit>
#include <functional>

#include "shell/json/value.h"

namespace json {

namespace {

std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

thread_local std::size_t rebuild_count = 0;

}  // namespace

std::size_t Object::rebuilds() noexcept { return rebuild_count; }

Object::Object(std::initializer_list<value_type> members) {
  slots_.reserve(members.size());
  for (const value_type& member : members) insert_or_assign(member.first, member.second);
}

// A copy holds the members in order, without the holes.
Object::Object(const Object& other) {
  slots_.reserve(other.size());
  for (const value_type& member : other) slots_.emplace_back(member.first, member.second);
  link_in_order();
  reindex();
}

Object::Object(Object&& other) noexcept
    : slots_(std::move(other.slots_)),
      holes_(std::exchange(other.holes_, 0)),
      first_(std::exchange(other.first_, kNone)),
      index_(std::move(other.index_)) {
  other.slots_.clear();
}

Object& Object::operator=(const Object& other) {
  if (this != &other) *this = Object(other);
  return *this;
}

Object& Object::operator=(Object&& other) noexcept {
  if (this != &other) {
    slots_ = std::move(other.slots_);
    other.slots_.clear();
    holes_ = std::exchange(other.holes_, 0);
    first_ = std::exchange(other.first_, kNone);
    index_ = std::move(other.index_);
  }
  return *this;
}

Object::~Object() = default;

void Object::clear() noexcept {
  slots_.clear();
  holes_ = 0;
  first_ = kNone;
  index_.reset();
}

std::uint32_t Object::position(std::string_view key) const {
  if (!index_) {
    for (std::uint32_t at = first_; at != kNone; at = slots_[at].next) {
      if (slots_[at].member.first == key) return at;
    }
    return kNone;
  }
  const std::vector<std::uint32_t>& entries = *index_;
  const std::size_t mask = entries.size() - 1;
  for (std::size_t at = hash_of(key) & mask;; at = (at + 1) & mask) {
    const std::uint32_t entry = entries[at];
    if (entry == 0) return kNone;
    if (slots_[entry - 1].member.first == key) return entry - 1;
  }
}

// Puts the slot at this position at the end of the order.
void Object::link_last(std::uint32_t position) {
  Slot& slot = slots_[position];
  slot.next = kNone;
  if (first_ == kNone) {
    first_ = slot.previous = position;
    return;
  }
  const std::uint32_t last = slots_[first_].previous;
  slot.previous = last;
  slots_[last].next = position;
  slots_[first_].previous = position;
}

// Takes the slot at this position out of the order.
void Object::unlink(std::uint32_t position) {
  const std::uint32_t previous = slots_[position].previous, next = slots_[position].next;
  if (position == first_) {
    first_ = next;  // kNone when it was the only member
  } else {
    slots_[previous].next = next;
  }
  if (next != kNone) {
    slots_[next].previous = previous;
  } else if (first_ != kNone) {
    slots_[first_].previous = previous;  // it was the last
  }
}

// Links every slot in slot order: for slots that hold the members in order, without holes.
void Object::link_in_order() {
  const auto count = static_cast<std::uint32_t>(slots_.size());
  for (std::uint32_t at = 0; at < count; ++at) {
    slots_[at].previous = at == 0 ? count - 1 : at - 1;
    slots_[at].next = at + 1 == count ? kNone : at + 1;
  }
  first_ = count == 0 ? kNone : 0;
}

// Moves the members into fresh slots in their order, leaving the holes behind. The index
// is stale afterwards.
void Object::sweep() {
  ++rebuild_count;
  std::vector<Slot> kept;
  kept.reserve(size() + 1);
  for (std::uint32_t at = first_; at != kNone; at = slots_[at].next) {
    kept.emplace_back(std::move(slots_[at].member.first), std::move(slots_[at].member.second));
  }
  slots_ = std::move(kept);
  holes_ = 0;
  link_in_order();
}

// Indexes a large object anew; a small one goes without.
void Object::reindex() {
  if (size() > kIndexedFrom) {
    build_index();
  } else {
    index_.reset();
  }
}

void Object::build_index() {
  ++rebuild_count;
  if (!index_) index_ = std::make_unique<std::vector<std::uint32_t>>();
  index_->assign(std::bit_ceil(4 * size()), 0);
  for (std::uint32_t at = first_; at != kNone; at = slots_[at].next) index_member(at);
}

// Enters the member at this position into the index.
void Object::index_member(std::uint32_t position) {
  std::vector<std::uint32_t>& entries = *index_;
  const std::size_t mask = entries.size() - 1;
  std::size_t at = hash_of(slots_[position].member.first) & mask;
  while (entries[at] != 0) at = (at + 1) & mask;
  entries[at] = position + 1;
}

// Takes the member at this position out of the index: the entries after its own in the
// same run move back where their keys would rather sit.
void Object::unindex_member(std::uint32_t position) {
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

Object::iterator Object::find(std::string_view key) { return at(position(key)); }

Object::const_iterator Object::find(std::string_view key) const { return at(position(key)); }

// Appends a member whose key is not there yet; answers it. Slot positions fit 32 bits:
// an object would need hundreds of gigabytes to run out of them.
Object::iterator Object::append(std::string key, Value value) {
  const bool swept = holes_ > size();
  if (swept) sweep();
  const auto position = static_cast<std::uint32_t>(slots_.size());
  slots_.emplace_back(std::move(key), std::move(value));
  link_last(position);
  if (swept || (index_ ? 2 * size() > index_->size() : size() > kIndexedFrom)) {
    reindex();
  } else if (index_) {
    index_member(position);
  }
  return at(position);
}

Value& Object::operator[](std::string_view key) {
  const std::uint32_t where = position(key);
  if (where == kNone) return append(std::string(key), Value())->second;
  return slots_[where].member.second;
}

std::pair<Object::iterator, bool> Object::insert_or_assign(std::string key, Value value) {
  const std::uint32_t where = position(key);
  if (where == kNone) return {append(std::move(key), std::move(value)), true};
  slots_[where].member.second = std::move(value);
  return {at(where), false};
}

std::size_t Object::erase(std::string_view key) {
  const std::uint32_t where = position(key);
  if (where == kNone) return 0;
  if (index_) unindex_member(where);
  unlink(where);
  slots_[where].member = {};
  ++holes_;
  if (index_) {
    if (size() <= kIndexedFrom / 2) {
      index_.reset();
    } else if (16 * size() < index_->size()) {
      reindex();
    }
  }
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
