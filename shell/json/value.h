// The generic JSON value of the backend's one JSON library.
// Objects keep their members in the order they were first inserted; a repeated key keeps
// the place of its first appearance and takes the last value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace json {

class Value;
using Array = std::vector<Value>;

// A JSON object: members in insertion order. Assigning to a key that is already there
// replaces its value in place. Small objects are searched member by member; an object
// with more than kIndexedFrom members also keeps a hash index of its keys. At every size,
// a lookup, an insertion and an erase take amortised constant time (expected, as hashing
// goes), and a walk, a copy or a comparison time linear in the number of members.
//
// Iterators, pointers and references to members (end() included):
// - erase invalidates only those to the member it removes. Every other member stays
//   where it is, so a walk may erase the member it stands on once it holds the next one:
//     auto next = std::next(it); o.erase(it->first); it = next;
// - inserting a key that is not there yet (insert_or_assign, operator[]) may move every
//   member and invalidates them all, as clear, assignment and moving the object do;
// - lookups, assigning to a key that is there and changing a value through an iterator
//   invalidate none.
// Keys must not be changed through an iterator. A moved-from object is empty and usable.
class Object {
  struct Slot;  // a member, or the room an erased member left

 public:
  using value_type = std::pair<std::string, Value>;
  template <class Member, class Place>
  class Cursor;
  using iterator = Cursor<value_type, Slot>;
  using const_iterator = Cursor<const value_type, const Slot>;
  static constexpr std::size_t kIndexedFrom = 16;

  Object() noexcept = default;
  // A repeated key keeps its first place and its last value.
  Object(std::initializer_list<value_type> members);
  Object(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();

  iterator begin() noexcept;
  iterator end() noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  std::size_t size() const noexcept;
  bool empty() const noexcept;
  void clear() noexcept;

  iterator find(std::string_view key);
  const_iterator find(std::string_view key) const;
  bool contains(std::string_view key) const;
  std::size_t count(std::string_view key) const;

  // The member's value; a missing key is appended with null first.
  Value& operator[](std::string_view key);
  // Appends the member, or replaces the value of the key already there (second: whether
  // it was appended).
  std::pair<iterator, bool> insert_or_assign(std::string key, Value value);
  // Removes the member; the others keep their order. Returns how many were removed.
  std::size_t erase(std::string_view key);

  // Equal when both hold the same keys with equal values, in whatever order.
  friend bool operator==(const Object& a, const Object& b);

  // How many times objects on this thread have laid out their members afresh or built a
  // key index: the steps whose cost grows with an object's size. Tests and benchmarks
  // read it to see that no pattern of use repeats them over and over.
  static std::size_t rebuilds() noexcept;

 private:
  // No slot: the end of the walk, and a key that is not there.
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // The slot holding the key, or kNone.
  std::uint32_t position(std::string_view key) const;
  iterator at(std::uint32_t position);
  const_iterator at(std::uint32_t position) const;
  iterator append(std::string key, Value value);
  void link_last(std::uint32_t position);
  void unlink(std::uint32_t position);
  void link_in_order();
  void sweep();
  void reindex();
  void build_index();
  void index_member(std::uint32_t position);
  void unindex_member(std::uint32_t position);

  // The members, linked in their order, and holes: the slots of erased members, out of
  // the order, until an insertion sweeps them out.
  std::vector<Slot> slots_;
  std::uint32_t holes_ = 0;
  std::uint32_t first_ = kNone;
  // Open addressing over slot positions + 1 (0 marks an empty entry); null while small.
  std::unique_ptr<std::vector<std::uint32_t>> index_;
};

// Walks an object's members in order.
template <class Member, class Place>
class Object::Cursor {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::remove_const_t<Member>;
  using difference_type = std::ptrdiff_t;
  using pointer = Member*;
  using reference = Member&;

  Cursor() = default;
  // An iterator is also a const_iterator.
  template <class M, class P, std::enable_if_t<std::is_convertible_v<P*, Place*>, int> = 0>
  Cursor(const Cursor<M, P>& other) : slots_(other.slots_), at_(other.at_) {}

  Member& operator*() const { return slots_[at_].member; }
  Member* operator->() const { return &slots_[at_].member; }
  Cursor& operator++() {
    at_ = slots_[at_].next;
    return *this;
  }
  Cursor operator++(int) {
    Cursor before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const Cursor& a, const Cursor& b) { return a.at_ == b.at_; }

 private:
  friend class Object;
  template <class, class>
  friend class Cursor;
  Cursor(Place* slots, std::uint32_t at) : slots_(slots), at_(at) {}

  Place* slots_ = nullptr;
  std::uint32_t at_ = kNone;
};

class Value {
 public:
  // Int holds every integer that fits a signed 64-bit integer; UInt only those above it.
  enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  Value(I i) {
    if constexpr (std::is_signed_v<I>) {
      v_ = static_cast<std::int64_t>(i);
    } else if (static_cast<std::uint64_t>(i) <= static_cast<std::uint64_t>(INT64_MAX)) {
      v_ = static_cast<std::int64_t>(i);
    } else {
      v_ = static_cast<std::uint64_t>(i);
    }
  }
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_integer() const { return kind() == Kind::Int || kind() == Kind::UInt; }
  bool is_number() const { return is_integer() || kind() == Kind::Float; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Unchecked accessors: call only after testing the kind.
  bool as_bool() const { return std::get<bool>(v_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
  std::uint64_t as_uint() const { return std::get<std::uint64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // The member under key, or nullptr when this is no object or has no such member.
  const Value* find(std::string_view key) const {
    if (!is_object()) return nullptr;
    auto it = as_object().find(key);
    return it == as_object().end() ? nullptr : &it->second;
  }

  // Objects compare as Object does: member order aside.
  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> v_;
};

struct Object::Slot {
  template <class Key, class Member>
  Slot(Key&& key, Member&& value) : member(std::forward<Key>(key), std::forward<Member>(value)) {}

  value_type member;
  // The members before and after in the order: the first member's previous one is the
  // last, and the last's next is kNone.
  std::uint32_t previous = kNone;
  std::uint32_t next = kNone;
};

inline Value::Value(Object o) : v_(std::move(o)) {}

// Vectors of values move their elements when they grow, never copy them.
static_assert(std::is_nothrow_move_constructible_v<Value>);

// Object's small members, defined here where Value is complete.
inline Object::iterator Object::at(std::uint32_t position) { return {slots_.data(), position}; }
inline Object::const_iterator Object::at(std::uint32_t position) const { return {slots_.data(), position}; }
inline Object::iterator Object::begin() noexcept { return at(first_); }
inline Object::iterator Object::end() noexcept { return at(kNone); }
inline Object::const_iterator Object::begin() const noexcept { return at(first_); }
inline Object::const_iterator Object::end() const noexcept { return at(kNone); }
inline std::size_t Object::size() const noexcept { return slots_.size() - holes_; }
inline bool Object::empty() const noexcept { return size() == 0; }
inline bool Object::contains(std::string_view key) const { return position(key) != kNone; }
inline std::size_t Object::count(std::string_view key) const { return contains(key) ? 1 : 0; }

}  // namespace json
