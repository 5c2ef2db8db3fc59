// Reading and writing JSON text. Reading errors carry the exact texts the callers
// answer with, each ending in " at line L column C".
#pragma once

#include <string>
#include <string_view>

#include "shell/json/value.h"
#include "shell/result.h"

namespace json {

// Reads one whole JSON document (only whitespace may follow it).
shell::Result<Value> parse(std::string_view text);

// Compact JSON text: no blanks, object members in their order.
std::string write(const Value& value);

// The same with the members of every object sorted by key (byte order): the text that a
// record's string_or_number field keeps of an object.
std::string write_sorted(const Value& value);

// Appends s as a JSON string (quotes included) with the writer's escaping.
void write_string(std::string& out, std::string_view s);

// The length of the longest start of s that write_string copies unchanged (up to the
// first byte it escapes): a long text can be written out from where it is held.
std::size_t plain_prefix(std::string_view s);

// How a type error names the value it met: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe(const Value& value);

// "invalid type: " + describe(value) + ", expected " + expected
std::string invalid_type(const Value& value, std::string_view expected);

// "invalid value: " + describe(value) + ", expected " + expected: a number of the right
// type out of the kind's range ("invalid value: integer `70000`, expected u16").
std::string invalid_value(const Value& value, std::string_view expected);

// The number text of string_or_number: integers as decimal digits, other numbers as
// the shortest round-trip digits ("1234.5", "100.0", "1e-6", "1e+16").
std::string number_text(double d);

}  // namespace json
