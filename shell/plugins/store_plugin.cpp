/*
 * Serves the "store" plug-in: load opens or reuses one StoreFile per normalized path under the
 * application data directory and answers a resource id, and every other operation looks up that id
 * and acts on the shared StoreFile. Operations that change a store schedule it on the AutoSaver,
 * whose thread waits for the earliest due store, releases its lock and calls save_if_changed.
 * on_exit stops that thread first and then saves every store that still has changes. StorePlugin's
 * mutex_ guards handles_ and next_rid_, and AutoSaver's own mutex guards due_ and stopping_.
 */
#include "shell/plugins/store_plugin.h"

#include <algorithm>
#include <cstdio>

#include "shell/app_context.h"
#include "shell/file_io.h"

namespace shell::plugins {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each call overwrites the store's earlier due time, so a burst of changes gives one save: a set
// at 0 ms and another at 80 ms with a 100 ms delay save once, near 180 ms. The thread is started
// on the first schedule, and nothing is queued once stop has run.
void AutoSaver::schedule(std::shared_ptr<StoreFile> store, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  due_[std::move(store)] = std::chrono::steady_clock::now() + delay;
  if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
  wake_.notify_one();
}

// Clearing due_ under the lock leaves the woken loop nothing to save, and join waits for a save
// already running to finish.
void AutoSaver::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    due_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void AutoSaver::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (due_.empty()) {
      wake_.wait(lock);
      continue;
    }
    // due_ is ordered by pointer, not by time, so the earliest due store is found by a full scan.
    auto next = due_.begin();
    for (auto it = due_.begin(); it != due_.end(); ++it) {
      if (it->second < next->second) next = it;
    }
    // A wait can end early, because of a new schedule or a spurious wake-up, so the loop scans
    // again instead of saving at once.
    if (std::chrono::steady_clock::now() < next->second) {
      wake_.wait_until(lock, next->second);
      continue;
    }
    // The shared_ptr copy keeps the store alive after its entry is erased. Unlocking during the
    // save lets schedule run meanwhile, and a store rescheduled then gets a new entry and is saved
    // again later.
    auto store = next->first;
    due_.erase(next);
    lock.unlock();
    if (auto saved = store->save_if_changed(); !saved) {
      std::fprintf(stderr, "store %s: auto-save failed: %s\n", store->path().c_str(), saved.error().c_str());
    }
    lock.lock();
  }
}

// Joins the saver thread before the plug-in's members are destroyed.
StorePlugin::~StorePlugin() { saver_.stop(); }

namespace {

// "settings.json" becomes <app data>/settings.json. An absolute path is rejected, and so is any
// path with a ".." part, such as "a/../b.json", even if it would stay inside.
Result<fs::path> store_path(const Call& call, const json::Value* path) {
  if (!path || !path->is_string() || path->as_string().empty()) return fail("store: a path is needed");
  if (auto ok = check_path(path->as_string()); !ok) return std::move(ok).take_error();
  fs::path relative = path->as_string();
  // A store lives in the application data directory, never elsewhere.
  bool inside = relative.is_relative();
  for (const auto& part : relative) inside = inside && part != "..";
  if (!inside) return fail("store path must stay inside the application data directory: " + relative.string());
  if (!call.app) return fail("store: no application context");
  auto dir = call.app->app_data_dir();
  if (!dir) return std::move(dir).take_error();
  return (*dir / relative).lexically_normal();
}

// A missing or null autoSave, or true, gives 100 ms. false gives no auto-save. A non-negative
// integer is the delay, so 0 saves on the saver's next pass. Anything else, such as -5 or a
// string, is an error.
Result<std::optional<std::chrono::milliseconds>> auto_save_option(const json::Value& args) {
  const json::Value* options = args.find("options");
  const json::Value* auto_save = options ? options->find("autoSave") : nullptr;
  if (!auto_save || auto_save->is_null()) return std::optional(100ms);
  if (auto_save->is_bool()) return auto_save->as_bool() ? std::optional(100ms) : std::nullopt;
  if (auto_save->kind() == json::Value::Kind::Int && auto_save->as_int() >= 0) {
    return std::optional(std::chrono::milliseconds(auto_save->as_int()));
  }
  return fail("store: autoSave must be true, false or a number of milliseconds");
}

// The pointer points into args and is valid only while args lives.
const std::string* string_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && v->is_string() ? &v->as_string() : nullptr;
}

}  // namespace

// Both arguments are checked before locking, and a path error is reported ahead of an autoSave
// error. A store already open at the same normalized path answers its existing id, so this call's
// defaults and autoSave are ignored. Opening under mutex_ keeps two concurrent loads of one path
// from creating two StoreFiles.
void StorePlugin::load(Call& call) {
  auto path = store_path(call, call.args.find("path"));
  auto auto_save = auto_save_option(call.args);
  if (!path) return call.reply->reject(path.error());
  if (!auto_save) return call.reply->reject(auto_save.error());
  json::Object defaults;
  if (const json::Value* options = call.args.find("options")) {
    if (const json::Value* d = options->find("defaults"); d && d->is_object()) defaults = d->as_object();
  }
  std::lock_guard lock(mutex_);
  for (auto& [rid, handle] : handles_) {
    if (handle.store->path() == *path) return call.reply->resolve(rid);
  }
  auto store = StoreFile::open(*path, std::move(defaults));
  if (!store) return call.reply->reject(store.error());
  // Ids start at 1 and are never reused.
  std::int64_t rid = next_rid_++;
  handles_[rid] = Handle{std::shared_ptr<StoreFile>(std::move(*store)), *auto_save};
  call.reply->resolve(rid);
}

// Answers false only for an operation outside this list, meaning it is not this plug-in's.
// get_store never opens a file: it answers null when no handle has that path.
bool StorePlugin::handle(std::string_view operation, Call& call) {
  if (operation == "load") {
    load(call);
    return true;
  }
  if (operation == "get_store") {
    auto path = store_path(call, call.args.find("path"));
    if (!path) {
      call.reply->reject(path.error());
      return true;
    }
    std::lock_guard lock(mutex_);
    for (auto& [rid, handle] : handles_) {
      if (handle.store->path() == *path) {
        call.reply->resolve(rid);
        return true;
      }
    }
    call.reply->resolve(nullptr);
    return true;
  }
  static constexpr std::string_view kOperations[] = {"set",  "get",    "has",     "delete", "clear",
                                                     "reset", "keys",  "values",  "entries", "length",
                                                     "reload", "save"};
  if (std::find(std::begin(kOperations), std::end(kOperations), operation) == std::end(kOperations)) return false;
  auto result = operate(operation, call.args);
  answer(*call.reply, std::move(result));
  return true;
}

// The handle is copied under the lock and used after the lock is released. The shared_ptr copy
// keeps the StoreFile alive, and StoreFile takes its own lock. A missing or non-integer rid gets
// the same error as an unknown one.
Result<json::Value> StorePlugin::operate(std::string_view operation, const json::Value& args) {
  const json::Value* rid = args.find("rid");
  Handle handle;
  {
    std::lock_guard lock(mutex_);
    auto it = rid && rid->kind() == json::Value::Kind::Int ? handles_.find(rid->as_int()) : handles_.end();
    if (it == handles_.end()) return fail("store: no store with this resource id");
    handle = it->second;
  }
  StoreFile& store = *handle.store;
  // Answers null, and schedules a save only when the handle has auto-save; otherwise changes wait
  // for an explicit save or for exit.
  auto changed = [&] {
    if (handle.auto_save) saver_.schedule(handle.store, *handle.auto_save);
    return json::Value();
  };
  const std::string* key = string_arg(args, "key");
  // A set without "value" stores null.
  bool needs_key = operation == "set" || operation == "get" || operation == "has" || operation == "delete";
  if (needs_key && !key) return fail("store: a key is needed");

  if (operation == "set") {
    const json::Value* value = args.find("value");
    store.set(*key, value ? *value : json::Value());
    return changed();
  }
  // "exists" tells a stored null, {exists: true, value: null}, from a missing key, {exists: false,
  // value: null}.
  if (operation == "get") {
    auto value = store.get(*key);
    return json::Value(json::Object{{"exists", value.has_value()}, {"value", value.value_or(json::Value())}});
  }
  if (operation == "has") return json::Value(store.has(*key));
  // Only a delete that removed a key schedules a save.
  if (operation == "delete") {
    bool removed = store.remove(*key);
    if (removed) (void)changed();
    return json::Value(removed);
  }
  if (operation == "clear") {
    store.clear();
    return changed();
  }
  if (operation == "reset") {
    store.reset();
    return changed();
  }
  if (operation == "keys") {
    json::Array out;
    for (auto& k : store.keys()) out.emplace_back(std::move(k));
    return json::Value(std::move(out));
  }
  if (operation == "values") return json::Value(json::Array(store.values()));
  if (operation == "entries") {
    json::Array out;
    for (auto& [k, v] : store.entries()) out.emplace_back(json::Array{json::Value(k), std::move(v)});
    return json::Value(std::move(out));
  }
  if (operation == "length") return json::Value(store.length());
  // After the checks above, only reload or save reach this line; neither schedules an auto-save.
  auto done = operation == "reload" ? store.reload() : store.save();
  if (!done) return std::move(done).take_error();
  return json::Value();
}

// Stopping first keeps the saver thread from overlapping this write-back. Saves that stop dropped
// are covered here, since every store with changes is written. A failure is logged and the
// remaining stores are still saved.
void StorePlugin::on_exit() {
  saver_.stop();
  std::lock_guard lock(mutex_);
  for (auto& [rid, handle] : handles_) {
    if (auto saved = handle.store->save_if_changed(); !saved) {
      std::fprintf(stderr, "store %s: write-back failed: %s\n", handle.store->path().c_str(), saved.error().c_str());
    }
  }
}

}  // namespace shell::plugins
