// How type and value errors name the value met.
#include <cmath>
#include <string>

#include "shell/json/json.h"
#include "shell/json/number_digits.h"

namespace json {

std::string describe(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Int: return "integer `" + std::to_string(value.as_int()) + "`";
    case Value::Kind::UInt: return "integer `" + std::to_string(value.as_uint()) + "`";
    case Value::Kind::Float: {
      double d = value.as_float();
      std::string out = "floating point `";
      // The sign is written apart because the digits come from fabs; -1.5 gives "floating point
      // `-1.5`", and NaN never gets a sign.
      if (std::signbit(d) && !std::isnan(d)) out += '-';
      if (std::isnan(d)) out += "NaN";
      else if (std::isinf(d)) out += "inf";
      else append_plain(out, shortest_digits(std::fabs(d)));
      return out + "`";
    }
    case Value::Kind::String: return "string \"" + value.as_string() + "\"";
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return "";
}

std::string invalid_type(const Value& value, std::string_view expected) {
  std::string text = "invalid type: " + describe(value) + ", expected ";
  text += expected;
  return text;
}

std::string invalid_value(const Value& value, std::string_view expected) {
  std::string text = "invalid value: " + describe(value) + ", expected ";
  text += expected;
  return text;
}

}  // namespace json
