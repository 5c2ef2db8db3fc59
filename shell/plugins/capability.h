// The capability: which plug-in operations the page of a window may call, and on which
// paths and addresses. Read from a capability file, checked before every plug-in call.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.h"
#include "shell/plugins/scope.h"
#include "shell/result.h"

namespace shell::plugins {

// An allow-scope entry of a grant: a path glob or a URL pattern.
struct ScopeEntry {
  std::string path;
  std::string url;
};

// One grant: "<plugin>:<permission>" with its optional allow-scope entries.
struct Grant {
  std::string plugin;
  std::string permission;
  std::vector<ScopeEntry> allow;
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  bool local = true;  // the grants apply to the application's own pages only
  std::vector<Grant> grants;
};

// Reads a capability file. "${NAME}" in its text is replaced first by the value in
// substitutions (the model service's host, fixed at build time). Every grant must name
// a known permission, so a misspelt grant fails at start instead of refusing at run time.
Result<Capability> parse_capability(std::string_view text,
                                    const std::map<std::string, std::string, std::less<>>& substitutions);

struct AccessSettings {
  std::string window = "main";         // the label of the window whose page calls
  ScopeVariables variables;            // "HOME", and "APPDATA" for the file system's default set
};

// The check the bridge runs before a plug-in sees a call:
// - the operation must be allowed by a grant of a capability for the window and local pages,
//   otherwise "plugin:<name>|<operation> not allowed";
// - a file-system operation with a path acts only on a path matching a path entry of the
//   grants that allow it (a grant without entries adds none), otherwise "forbidden path: " + path;
// - an HTTP request goes only to an address matching an address entry of those grants,
//   otherwise "url not allowed on the configured scope: " + address.
AccessCheck make_access_check(std::vector<Capability> capabilities, AccessSettings settings);

// The access check of an application: every capability text read (with its substitutions),
// "$HOME" the user's home and "$APPDATA" the application data directory of identifier.
Result<AccessCheck> load_access_check(const std::vector<std::string>& texts,
                                      const std::map<std::string, std::string, std::less<>>& substitutions,
                                      const std::string& identifier, std::string window = "main");

}  // namespace shell::plugins
