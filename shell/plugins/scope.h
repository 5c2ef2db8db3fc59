// Allow-scope matching for plug-in calls: path globs and URL patterns.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell::plugins {

// Variables of a path glob ("$HOME" → the home directory). Their values are taken
// literally: a "*" inside the home directory's name is no wildcard.
using ScopeVariables = std::map<std::string, std::filesystem::path, std::less<>>;

// The path the operating system would reach: relative paths are refused; symbolic links
// in the existing part are followed (a dangling link too, to where it points), and ".."
// is applied after the link before it has been resolved, as the kernel does. The part that
// does not exist yet is normalised lexically.
Result<std::filesystem::path> resolve_path(const std::filesystem::path& path);

// Whether a resolved absolute path matches a glob such as "$HOME/**": "**" matches any
// text, "*" any text without "/", "?" one character other than "/". Variables are
// resolved the same way as the path, so a home directory behind a link still matches.
bool path_matches(std::string_view glob, const std::filesystem::path& resolved,
                  const ScopeVariables& variables);

// Whether a URL falls under a pattern "https://host[:port]/path-glob". Scheme, host and
// port are compared exactly after parsing the URL the way the HTTP client will (so no
// user part, no look-alike host, no other scheme or port); the path is matched as a glob.
bool url_matches(std::string_view pattern, std::string_view url);

}  // namespace shell::plugins
