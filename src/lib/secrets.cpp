#include "src/lib/secrets.h"

#include <libsecret/secret.h>

namespace lib {
namespace {

// A generic password keyed by service and account alone: the schema name is not matched,
// so an item is found by those two attributes whatever stored it.
const SecretSchema* schema() {
  static const SecretSchema generic = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &generic;
}

bool is_known_name(const std::string& name) { return name == "apiKey" || name == "emailPassword"; }

shell::Error unknown_name(const std::string& name) {
  return shell::Error{"unknown secret name: " + name};
}

shell::Error store_failure(GError* error) {
  std::string text = "credential store unavailable: ";
  text += error && error->message ? error->message : "unknown failure";
  g_clear_error(&error);
  return shell::Error{std::move(text)};
}

}  // namespace

// The binary forms keep a value exactly, NUL characters included.
shell::Result<std::string> read_secret(const std::string& service, const std::string& name) {
  if (!is_known_name(name)) return unknown_name(name);
  GError* error = nullptr;
  SecretValue* stored = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", service.c_str(),
                                                           "account", name.c_str(), nullptr);
  if (error) {
    if (stored) secret_value_unref(stored);
    return store_failure(error);
  }
  if (!stored) return std::string();
  gsize length = 0;
  const gchar* bytes = secret_value_get(stored, &length);
  std::string value(bytes, length);
  secret_value_unref(stored);  // the library's copy lives in memory it wipes
  return value;
}

shell::Result<void> write_secret(const std::string& service, const std::string& name, const std::string& value) {
  if (!is_known_name(name)) return unknown_name(name);
  const std::string label = service + " " + name;
  SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret, nullptr, &error,
                                        "service", service.c_str(), "account", name.c_str(), nullptr);
  secret_value_unref(secret);
  if (!stored || error) return store_failure(error);
  return {};
}

}  // namespace lib
