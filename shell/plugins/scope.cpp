/*
 * Decides whether a path or a URL falls inside an allow scope. resolve_path walks a path part by
 * part and follows the symbolic links that exist, so a path is compared where it really leads.
 * path_matches compiles a glob, resolving its $VARIABLES the same way, and runs it against the
 * resolved text. url_matches parses both pattern and URL with libcurl, compares scheme, host and
 * port exactly, and matches the URL's path with the same glob engine.
 */
#include "shell/plugins/scope.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <memory>
#include <vector>

namespace shell::plugins {
namespace fs = std::filesystem;

Result<fs::path> resolve_path(const fs::path& path) {
  if (!path.is_absolute()) return fail("path must be absolute: " + path.string());
  const fs::path relative = path.relative_path();
  // These are the parts still to walk. A link's target parts are pushed to the front, so they are
  // walked before the rest of the original path.
  std::deque<fs::path> pending(relative.begin(), relative.end());
  fs::path result = "/";
  bool existing = true;
  int links = 0;
  while (!pending.empty()) {
    fs::path part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." climbs from what has been resolved so far. If /x is a link to /p/q, then "/x/../r"
      // gives "/p/r". The parent of "/" stays "/".
      result = result.parent_path();
      continue;
    }
    fs::path candidate = result / part;
    struct stat st {};
    // Once one part is missing, nothing below it is looked up again; the remaining parts are
    // joined as plain text.
    if (!existing || lstat(candidate.c_str(), &st) != 0) {
      // Nothing below a missing folder can be a link.
      existing = false;
      result = std::move(candidate);
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      result = std::move(candidate);
      continue;
    }
    // After 40 links the walk stops, which also ends any link loop.
    if (++links > 40) return fail("too many levels of symbolic links: " + path.string());
    std::error_code ec;
    fs::path target = fs::read_symlink(candidate, ec);
    if (ec) return fail("cannot read link " + candidate.string() + ": " + ec.message());
    // An absolute target restarts from the root. A relative target is walked from the link's own
    // folder, because result has not taken the link's name.
    if (target.is_absolute()) result = "/";
    // The target's parts are pushed in reverse so they come off the front in their original order.
    for (auto it = target.end(); it != target.begin();) {
      --it;
      if (!it->empty() && *it != "/") pending.push_front(*it);
    }
  }
  return result;
}

namespace {

// One element of a compiled glob: a literal character or a wildcard.
struct GlobItem {
  enum Kind { Literal, AnyChar, AnyInSegment, AnyText } kind;
  char c = 0;
};

std::vector<GlobItem> compile_glob(std::string_view glob, const ScopeVariables& variables, bool& ok) {
  std::vector<GlobItem> items;
  ok = true;
  for (size_t i = 0; i < glob.size();) {
    char c = glob[i];
    // A variable's name is the run of upper-case letters and underscores after "$". Its value is
    // resolved and added as literal characters.
    if (c == '$') {
      size_t end = i + 1;
      while (end < glob.size() && (std::isupper(static_cast<unsigned char>(glob[end])) || glob[end] == '_')) ++end;
      auto it = variables.find(glob.substr(i + 1, end - i - 1));
      if (it == variables.end()) {
        ok = false;  // an unknown variable matches nothing
        return items;
      }
      auto value = resolve_path(it->second);
      // A variable whose value cannot be resolved also makes the whole glob match nothing.
      if (!value) {
        ok = false;
        return items;
      }
      for (char v : value->string()) items.push_back({GlobItem::Literal, v});
      i = end;
    } else if (c == '*' && i + 1 < glob.size() && glob[i + 1] == '*') {
      items.push_back({GlobItem::AnyText});
      i += 2;
    } else if (c == '*') {
      items.push_back({GlobItem::AnyInSegment});
      ++i;
    } else if (c == '?') {
      items.push_back({GlobItem::AnyChar});
      ++i;
    } else {
      items.push_back({GlobItem::Literal, c});
      ++i;
    }
  }
  return items;
}

bool glob_match(const std::vector<GlobItem>& glob, std::string_view text) {
  // can[j]: the first i glob items match the first j characters of the text.
  std::vector<char> can(text.size() + 1, 0), next(text.size() + 1);
  can[0] = 1;
  for (const GlobItem& item : glob) {
    std::fill(next.begin(), next.end(), 0);
    for (size_t j = 0; j <= text.size(); ++j) {
      if (item.kind == GlobItem::AnyText || item.kind == GlobItem::AnyInSegment) {
        // Either the wildcard matches nothing here, or it extends the match from j-1.
        bool extend = j > 0 && next[j - 1] && (item.kind == GlobItem::AnyText || text[j - 1] != '/');
        // Example: "*" against "ab" gives 1,1,1, starting from can[0] and extending from there.
        // Against "a/b" the extension stops at "/", so the entries at 2 and 3 stay 0.
        next[j] = can[j] || extend;
      } else if (j > 0 && can[j - 1]) {
        // A Literal item needs the same character; an AnyChar item takes any character except "/".
        next[j] = item.kind == GlobItem::Literal ? text[j - 1] == item.c : text[j - 1] != '/';
      }
    }
    can.swap(next);
  }
  // The whole glob must consume the whole text, so an empty glob matches only an empty text.
  return can[text.size()];
}

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

struct UrlParts {
  std::string scheme, host, port, user, path;
};

// Parts of a URL as libcurl reads it (the HTTP client parses the same way).
bool parse_url(std::string_view text, UrlParts& out) {
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url) return false;
  std::string copy(text);
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return false;
  auto get = [&](CURLUPart part, std::string& into, unsigned flags) {
    char* value = nullptr;
    CURLUcode rc = curl_url_get(url.get(), part, &value, flags);
    if (rc == CURLUE_OK && value) into = value;
    curl_free(value);
    return rc;
  };
  if (get(CURLUPART_SCHEME, out.scheme, 0) != CURLUE_OK) return false;
  if (get(CURLUPART_HOST, out.host, 0) != CURLUE_OK) return false;
  if (get(CURLUPART_PORT, out.port, CURLU_DEFAULT_PORT) != CURLUE_OK) return false;
  get(CURLUPART_USER, out.user, 0);
  std::string password;
  get(CURLUPART_PASSWORD, password, 0);
  // User and password are joined only to tell whether either one is present; url_matches refuses
  // the URL if so.
  out.user += password;
  get(CURLUPART_PATH, out.path, 0);
  // The host is lower-cased so host names compare without regard to case.
  for (char& c : out.host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return true;
}

}  // namespace

bool path_matches(std::string_view glob, const fs::path& resolved, const ScopeVariables& variables) {
  bool ok = false;
  auto items = compile_glob(glob, variables, ok);
  return ok && glob_match(items, resolved.string());
}

bool url_matches(std::string_view pattern, std::string_view url) {
  // The URL must be plain printable ASCII: no blanks or control characters for the
  // client to drop or re-encode differently from what was checked.
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f || c == '\\') return false;
  }
  // The pattern's path may hold wildcards, which the URL parser would not keep: split it off.
  size_t scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos) return false;
  size_t path_start = pattern.find('/', scheme_end + 3);
  std::string_view path_glob = path_start == std::string_view::npos ? "/" : pattern.substr(path_start);
  UrlParts want, got;
  if (!parse_url(pattern.substr(0, path_start), want) || !parse_url(url, got)) return false;
  if (!got.user.empty() || got.scheme != want.scheme || got.host != want.host || got.port != want.port) {
    return false;
  }
  bool ok = false;
  // No variables are passed here, so any "$" name in a URL pattern makes it match nothing.
  auto items = compile_glob(path_glob, {}, ok);
  // An empty URL path is compared as "/".
  return ok && glob_match(items, got.path.empty() ? "/" : got.path);
}

}  // namespace shell::plugins
