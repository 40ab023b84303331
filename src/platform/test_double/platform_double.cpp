/*
 * Implements every platform.h function against one in-memory World that a test sets up beforehand
 * and inspects afterwards. Files are a name-to-content map, where the content "<folder>" marks a
 * folder; beside it sit sets of open, delete-on-close and readable names, a registry list, and
 * HTTP answers keyed by address. Each call reads or changes g_world and most append a line to its
 * log, where an optional cancel_when predicate can end the download dialog's window checks.
 * Handles are heap records kept in a live set, so reset() frees the ones left open when a call
 * unwinds with ProcessExit or Killed. Threads run their routine on the caller before
 * plat_start_thread returns.
 */
#include "platform/test_double/platform_double.h"

#include <string.h>

#include <algorithm>
#include <memory>

namespace fake {

namespace {

// Every function below works through this pointer; reset() swaps in a fresh World, so whatever a
// test sets lasts until the next reset.
World* g_world = new World();

// Handles are small records so each kind can be told apart.
struct Handle {
  // Decides what a close logs and whether plat_close_handle drops `name` from open_files.
  std::string kind;   // "process", "internet", "request", "file"
  std::string name;   // address or file name
  // Copied from the server's answer when the request opens; plat_internet_read splits its chunks
  // in place as it hands them out.
  HttpAnswer answer;  // a request's answer, as it goes out
  // Also the index of the chunk the next read returns, and what fail_read_at is compared with.
  int reads = 0;      // a request's reads so far
  // Compared with the answer's drop_after to end the body partway through.
  unsigned long long sent = 0;  // a request's body bytes handed out
};

Handle* as_handle(PlatHandle h) { return static_cast<Handle*>(h); }

// Every handle not yet closed. A test that ends the process leaves some
// open, as a real process does; they are freed with the next reset().
std::set<Handle*>& live_handles() {
  // A function-local static pointer: the set is made on first use and is never destroyed at exit.
  static std::set<Handle*>* live = new std::set<Handle*>();
  return *live;
}

// Each handle counts once in open_handles and is removed from it in release, so a test can check
// that everything it opened was closed.
Handle* make_handle(const std::string& kind, const std::string& name) {
  ++g_world->open_handles;
  Handle* handle = new Handle();
  handle->kind = kind;
  handle->name = name;
  live_handles().insert(handle);
  return handle;
}

// A null handle changes neither the count nor the set.
void release(PlatHandle h) {
  if (!h) return;
  --g_world->open_handles;
  live_handles().erase(as_handle(h));
  delete as_handle(h);
}

// Each line passes through cancel_when. The first line it accepts clears the predicate, so it
// fires once; it also sets window_checks_left to 0, so plat_window_exists reports the dialog gone,
// and runs after_dialog.
void log(const std::string& line) {
  g_world->log.push_back(line);
  if (g_world->cancel_when && g_world->cancel_when(line)) {
    g_world->cancel_when = nullptr;
    g_world->window_checks_left = 0;
    if (g_world->after_dialog) g_world->after_dialog();
  }
}

// Whether the folder `name` would go into exists. Names outside the fake
// folder are taken to have one.
bool parent_exists(const std::string& name) {
  // Example: "data\\x.big" needs a files entry "data" holding "<folder>"; a name with no
  // backslash, or a parent starting with ".." or holding ':', always passes.
  size_t slash = name.rfind('\\');
  if (slash == std::string::npos) return true;
  std::string parent = name.substr(0, slash);
  if (parent.empty() || parent.rfind("..", 0) == 0 || parent.find(':') != std::string::npos) {
    return true;
  }
  auto it = g_world->files.find(parent);
  return it != g_world->files.end() && it->second == "<folder>";
}

// Base of the fake FILETIME values: the record with id n is created at kFirstWriteTime + n, and
// writes add 2^32 on top so they sort after every record's first time.
const uint64_t kFirstWriteTime = 0x01DA000000000000ull;

// The identity record of `name`, made when the file has none yet; null
// when there is no such file. Records of names a test erased go first.
World::FileRecord* identity_of(const std::string& name) {
  auto& ids = g_world->identities;
  // Erasing while walking: erase returns the next iterator, so no entry is skipped.
  for (auto it = ids.begin(); it != ids.end();) {
    it = g_world->files.count(it->first) ? std::next(it) : ids.erase(it);
  }
  if (g_world->files.count(name) == 0) return nullptr;
  auto found = ids.find(name);
  if (found == ids.end()) {
    // Index and id both start from one counter; the id stays fixed and becomes the creation time,
    // while a renumbering rename may change the index.
    uint64_t id = g_world->next_file_id++;
    // A file the test put there was last written before any the launcher writes.
    found = ids.emplace(name, World::FileRecord{id, id, kFirstWriteTime + id}).first;
  }
  return &found->second;
}

// A write to `name` makes its last-write time later than any before.
void written(const std::string& name) {
  World::FileRecord* record = identity_of(name);
  // Example: the first write anywhere gives base + 2^32 + 1, later than base + id for any id under
  // 2^32; each later write adds one.
  if (record) record->last_write = kFirstWriteTime + (1ull << 32) + ++g_world->write_clock;
}

// A rename carries the file's identity to its new name.
void move_identity(const std::string& from, const std::string& to) {
  // Takes a copy of the record, erases it, and stores the copy under the new name.
  World::FileRecord* record = identity_of(from);
  if (!record) return;
  World::FileRecord moved = *record;
  g_world->identities.erase(from);
  // On a renumbering volume the rename gets a new index but keeps its id, so plat_file_identity
  // reports the same creation time under a different index.
  if (g_world->volume_renumbers) moved.index = g_world->next_file_id++;
  g_world->identities[to] = moved;
}

// Counts a file operation; true when the process is cut off at this one.
bool killed_now() {
  // Every file operation that calls this increments file_ops; the call whose count before
  // incrementing equals kill_at_file_op logs "killed". Example: with kill_at_file_op 2, the third
  // such call is cut off.
  if (g_world->file_ops++ != g_world->kill_at_file_op) return false;
  log("killed");
  return true;
}

// A name another process holds open cannot be renamed, until it lets go.
bool held(const std::string& name) {
  // A refused rename counts down held_renames_left while it is positive. At zero the whole list is
  // cleared and the rename goes through; a negative count refuses forever. Example: 2 refuses
  // twice, then lets the third rename pass.
  auto& held = g_world->held_open;
  if (std::find(held.begin(), held.end(), name) == held.end()) return false;
  if (g_world->held_renames_left == 0) {
    held.clear();
    return false;
  }
  if (g_world->held_renames_left > 0) --g_world->held_renames_left;
  return true;
}

// The value of header line `name` in `headers` ("Name: value\r\n"), or
// empty.
std::string header_value(const std::string& headers, const std::string& name) {
  // Example: "Range: bytes=100-\r\n" gives "bytes=100-"; with no CR LF after the value, substr
  // takes the rest of the string.
  size_t at = headers.find(name + ": ");
  if (at == std::string::npos) return "";
  size_t from = at + name.size() + 2;
  return headers.substr(from, headers.find("\r\n", from) - from);
}

// The body from byte `first` on, in the same chunks.
std::vector<std::string> body_from(const std::vector<std::string>& chunks, size_t first) {
  // Example: chunks {"abcd", "efgh"} from byte 6 give {"gh"}; from byte 2 they give {"cd",
  // "efgh"}.
  std::vector<std::string> rest;
  for (const std::string& chunk : chunks) {
    if (first >= chunk.size()) {
      first -= chunk.size();
      continue;
    }
    rest.push_back(chunk.substr(first));
    first = 0;
  }
  return rest;
}

// What the server answers this request: the address's next turn, or its
// standing answer, with a range request honoured where it says so.
HttpAnswer answer_to(const std::string& address, const std::string& headers) {
  // Queued turns are used once each, in order; once they run out, the standing answer applies.
  // operator[] makes an empty default answer when the address has none.
  auto& turns = g_world->http_turns[address];
  HttpAnswer answer = g_world->http[address];
  if (!turns.empty()) {
    answer = turns.front();
    turns.pop_front();
  }
  std::string range = header_value(headers, "Range");
  // Without honours_range, or without a "bytes=" range, the whole body goes out as the answer
  // stands.
  if (!answer.honours_range || range.rfind("bytes=", 0) != 0) return answer;
  std::string if_range = header_value(headers, "If-Range");
  // If-Range is checked against the ETag, or against Last-Modified when there is no ETag; a
  // mismatch sends the full body, as for a file that changed.
  std::string current = answer.etag.empty() ? answer.last_modified : answer.etag;
  if (!if_range.empty() && if_range != current) return answer;
  size_t size = 0;
  for (const auto& chunk : answer.chunks) size += chunk.size();
  // stoull reads the digits after "bytes=" and stops at '-'. Example: "bytes=100-" on a 250-byte
  // body gives 206, "bytes 100-249/250" and bytes 100 onward; "bytes=250-" gives 416 with no body.
  size_t first = std::stoull(range.substr(6));
  if (first >= size) {
    answer.status = 416;
    answer.chunks.clear();
    return answer;
  }
  answer.status = 206;
  answer.content_range =
      "bytes " + std::to_string(first) + "-" + std::to_string(size - 1) + "/" + std::to_string(size);
  answer.chunks = body_from(answer.chunks, first);
  return answer;
}

}  // namespace

World& world() { return *g_world; }

const char kLanguageKey[] = "SOFTWARE\\Electronic Arts\\EA Games\\Generals";

namespace {

// Folds ASCII letters only; any other byte compares as it is.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(const std::string& a, const std::string& b) {
  // Two names are equal when neither sorts before the other under NoCase.
  return !NoCase()(a, b) && !NoCase()(b, a);
}

}  // namespace

// A case-insensitive ordering, usable as a comparator wherever names must match regardless of
// case.
bool NoCase::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return fold(x) < fold(y); });
}

// Removes any Language value already under this key in the same view, whatever the case of its
// names, so each view holds at most one; the other view is left untouched.
void set_language(const std::string& data, RegistryView view) {
  auto& registry = g_world->registry;
  registry.erase(std::remove_if(registry.begin(), registry.end(),
                                [view](const RegistryValue& v) {
                                  return v.view == view && same_name(v.key, kLanguageKey) &&
                                         same_name(v.name, "Language");
                                }),
                 registry.end());
  registry.push_back({view, kLanguageKey, "Language", data});
}

// Models the end of the launcher process. If the game runs on with its copy of the lock, the
// lock's name becomes orphan_lock and is spared. Every other delete-on-close file goes, with its
// identity, and the launcher's open and readable names are dropped.
void process_ended(bool game_runs_on) {
  if (game_runs_on && g_world->game_holds_lock) g_world->orphan_lock = g_world->lock;
  const std::string& kept = g_world->orphan_lock;
  g_world->open_files.clear();
  for (const std::string& name : g_world->delete_on_close) {
    if (same_name(name, kept)) continue;
    g_world->files.erase(name);
    g_world->identities.erase(name);
  }
  g_world->delete_on_close.clear();
  g_world->readable_locks.clear();
  g_world->lock.clear();
  g_world->game_holds_lock = false;
  // The game's copy keeps the lock open, readable, and removed when it ends.
  if (!kept.empty()) {
    // The kept lock is open and readable again, as the game's handle keeps it, until game_ended
    // removes it.
    g_world->open_files.insert(kept);
    g_world->readable_locks.insert(kept);
  }
}

void put_new_file(const std::string& name, const std::string& content) {
  g_world->files[name] = content;
  // Dropping the identity makes the next lookup create a new record, so the file counts as a new
  // one rather than the old one rewritten.
  g_world->identities.erase(name);
}

void touch(const std::string& name) { written(name); }

void game_ended() {
  // Only the file needs the guard: the set erases do nothing for an empty name.
  if (!g_world->orphan_lock.empty()) g_world->files.erase(g_world->orphan_lock);
  g_world->open_files.erase(g_world->orphan_lock);
  g_world->readable_locks.erase(g_world->orphan_lock);
  g_world->orphan_lock.clear();
  // The game's id stops counting as alive for plat_process_alive.
  g_world->live_processes.erase(g_world->game_id);
}

// Stands for a lock another process holds. It is not put in delete_on_close, so process_ended does
// not erase the file; `readable` decides whether plat_read_lock and hashing may read it.
void hold_lock(const std::string& name, const std::string& content, bool readable) {
  g_world->files[name] = content;
  g_world->open_files.insert(name);
  if (readable) g_world->readable_locks.insert(name);
}

// plat_verify_signature accepts only this exact blob of exactly this size as the key.
const unsigned char kTestKeyBlob[20] = {6, 2, 0, 0, 0, 0x24, 0, 0, 'R', 'S', 'A', '1',
                                        0x00, 0x0C, 0, 0, 1, 0, 1, 0};

namespace {

// 32 bytes, each the low byte of std::hash over the index and the content. They are the same for
// the same content within a run but are no real SHA-256.
std::string digest_bytes(const std::string& content) {
  std::string digest;
  for (int i = 0; i < 32; ++i) {
    size_t h = std::hash<std::string>()(std::to_string(i) + content);
    digest += static_cast<char>(h & 0xFF);
  }
  return digest;
}

}  // namespace

// plat_verify_signature rebuilds this string from the data and compares the whole of it, so a test
// signs its version file or list by calling this.
std::string sign(const std::string& data) {
  std::string signature = "signed:" + digest_bytes(data);
  // Padded with 'S' to 384 bytes.
  signature.resize(384, 'S');
  return signature;
}

// 64 lowercase hex characters; the fake SHA-256 functions turn them back into their 32 bytes, so a
// test can compare an expected checksum with digest_hex(content).
std::string digest_hex(const std::string& content) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : digest_bytes(content)) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

void reset() {
  // Frees the handles a thrown exit left open before the world goes, and open_handles restarts
  // with the new World.
  for (Handle* handle : live_handles()) delete handle;
  live_handles().clear();
  delete g_world;
  g_world = new World();
}

std::vector<std::string> names() {
  std::vector<std::string> result;
  // Folders are listed too, as entries whose content is "<folder>".
  for (const auto& entry : g_world->files) result.push_back(entry.first);
  return result;
}

}  // namespace fake

using fake::g_world;

// Points into the world's string: valid until the test changes command_line or calls reset().
const char* plat_command_line() { return g_world->command_line.c_str(); }

bool plat_start_process(const char* application, char* command_line, bool hidden,
                        PlatHandle* process) {
  fake::ProcessStart start{application, command_line ? command_line : "<none>", hidden, false};
  g_world->processes.push_back(start);
  bool ok = !g_world->process_start_fails && g_world->files.count(application) != 0;
  fake::log(std::string("start ") + application + (ok ? " ok" : " failed"));
  if (!ok) return false;
  *process = fake::make_handle("process", application);
  return true;
}

bool plat_start_target(const char* application, char* command_line, PlatHandle* process,
                       unsigned* process_id) {
  // Suspended, as under Win32: alive, but holding nothing until it runs.
  g_world->processes.push_back({application, command_line, false, false});
  bool ok = !g_world->process_start_fails && g_world->files.count(application) != 0;
  fake::log(std::string("start ") + application + (ok ? " ok" : " failed"));
  if (!ok) return false;
  *process = fake::make_handle("process", application);
  *process_id = g_world->next_process_id++;
  g_world->game_id = *process_id;
  g_world->live_processes.insert(*process_id);
  return true;
}

bool plat_run_target(PlatHandle process) {
  // The test's hook runs before the target is marked as holding the lock. The mark goes on the
  // most recent start record, and the call always succeeds.
  if (g_world->before_target_runs) g_world->before_target_runs();
  bool holds_lock = !g_world->lock.empty();
  g_world->processes.back().holds_lock = holds_lock;
  g_world->game_holds_lock = holds_lock;
  fake::log("run " + fake::as_handle(process)->name);
  return true;
}

void plat_wait_process(PlatHandle process) {
  fake::log("wait " + fake::as_handle(process)->name);
  // during_target is where a test acts while the game runs; afterwards the game counts as ended,
  // whatever handle was passed.
  if (g_world->during_target) g_world->during_target();
  // The game has ended, and its copy of the lock with it.
  g_world->game_holds_lock = false;
  g_world->live_processes.erase(g_world->game_id);
}

unsigned plat_process_id() { return g_world->process_id; }

bool plat_process_alive(unsigned process_id) {
  return g_world->live_processes.count(process_id) != 0;
}

bool plat_file_in_use(const char* name) {
  // Any open name counts, the launcher's own lock included.
  bool in_use = g_world->open_files.count(name) != 0;
  fake::log(std::string("in use ") + name + (in_use ? " yes" : " no"));
  return in_use;
}

void plat_close_handle(PlatHandle handle) {
  fake::log("close " + fake::as_handle(handle)->kind);
  // Only file handles carry a name in open_files, and only one entry for it is erased; a lock is
  // not a handle and stays open.
  if (fake::as_handle(handle)->kind == "file") {
    auto it = g_world->open_files.find(fake::as_handle(handle)->name);
    if (it != g_world->open_files.end()) g_world->open_files.erase(it);
  }
  fake::release(handle);
}

// Nothing waits; the log line lets a test see each delay asked for.
void plat_sleep(unsigned milliseconds) { fake::log("sleep " + std::to_string(milliseconds)); }

// Returns the time and then advances it by clock_step. Example: clock 0, step 500: calls return 0,
// then 500, so run_update_check records took_ms 500.
unsigned plat_tick_count() {
  unsigned now = g_world->clock;
  g_world->clock += g_world->clock_step;
  return now;
}

void plat_exit_process(unsigned code) {
  fake::log("exit " + std::to_string(code));
  // The thrown ProcessExit carries the code to a test that catches it where the real process would
  // end, and the stack unwinds.
  throw fake::ProcessExit{code};
}

bool plat_rename(const char* from, const char* to) {
  // The kill comes before any change, so both names stay as they were.
  if (fake::killed_now()) throw fake::Killed{};
  auto& files = g_world->files;
  // It fails on an empty target, a missing source, an existing target (a rename never replaces), a
  // missing parent folder, an open source, or a held one.
  bool ok = to[0] != '\0' && files.count(from) != 0 && files.count(to) == 0 &&
            fake::parent_exists(to) && g_world->open_files.count(from) == 0 && !fake::held(from);
  if (ok) {
    fake::move_identity(from, to);
    files[to] = files[from];
    files.erase(from);
  }
  fake::log(std::string("rename ") + from + " > " + to + (ok ? "" : " failed"));
  return ok;
}

LockResult plat_take_lock(const char* name) {
  if (fake::killed_now()) throw fake::Killed{};
  auto& files = g_world->files;
  LockResult result = kLockTaken;
  // A name already open is held, even this process's own lock asked for again.
  if (g_world->open_files.count(name) != 0) {
    result = kLockHeld;
  } else if (g_world->lock_unavailable || (files.count(name) != 0 && files[name] == "<folder>")) {
    result = kLockUnavailable;
  } else {
    // An existing file, such as a stale lock, keeps its content until plat_write_lock replaces it.
    if (files.count(name) == 0) files[name] = "";
    g_world->open_files.insert(name);
    g_world->delete_on_close.insert(name);
    g_world->readable_locks.insert(name);
    g_world->lock = name;
  }
  // Indexed by the LockResult value, so the words follow the enum's order.
  const char* kWords[] = {"taken", "held", "unavailable"};
  fake::log(std::string("lock ") + name + " " + kWords[result]);
  return result;
}

bool plat_write_lock(const char* text) {
  if (g_world->lock.empty()) return false;
  // Replaces the content whole.
  g_world->files[g_world->lock] = text;
  fake::log(std::string("lock says ") + text);
  return true;
}

void plat_read_lock(const char* name, char* buffer, unsigned size) {
  // Size 0 leaves the buffer untouched; otherwise it is emptied first, so every failure below
  // returns "".
  if (size == 0) return;
  buffer[0] = '\0';
  auto it = g_world->files.find(name);
  fake::log(std::string("read lock ") + name);
  // A file held without sharing cannot be read, nor can a folder.
  if (it == g_world->files.end() || it->second == "<folder>" ||
      (g_world->open_files.count(name) != 0 && g_world->readable_locks.count(name) == 0)) {
    return;
  }
  // Example: content "1234 game" read with size 5 gives "1234".
  size_t n = std::min<size_t>(it->second.size(), size - 1);
  memcpy(buffer, it->second.data(), n);
  buffer[n] = '\0';
}

namespace fake {
namespace {

bool has_settings(const char* section, const char* file) {
  // Only the exact file name ".\\launcher.ini" (compared with case) and section "settings" (any
  // case) hold values, and only while the ini is present and lists that section.
  if (!g_world->ini_present || strcmp(file, ".\\launcher.ini") != 0 ||
      !same_name(section, "settings")) {
    return false;
  }
  for (const std::string& name : g_world->sections) {
    if (same_name(name, section)) return true;
  }
  return false;
}

}  // namespace
}  // namespace fake

void plat_read_profile_string(const char* section, const char* key, const char* fallback,
                              char* buffer, unsigned size, const char* file) {
  fake::log(std::string("setting ") + key);
  // Records the buffer size per key, so a test can check how much room each setting is read into.
  g_world->setting_sizes[key] = size;
  std::string value = fallback;
  if (fake::has_settings(section, file)) {
    auto it = g_world->settings.find(key);
    if (it != g_world->settings.end()) {
      // The blanks around a value are not part of it.
      value = it->second;
      // Example: "  1.04 \t" becomes "1.04"; an all-blank value becomes empty. The fallback is
      // used as given, without trimming.
      size_t first = value.find_first_not_of(" \t");
      size_t last = value.find_last_not_of(" \t");
      value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    }
  }
  // Size 0 writes nothing, while the key is still logged and recorded.
  if (size == 0) return;
  size_t n = std::min<size_t>(value.size(), size - 1);
  memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
}

void plat_read_profile_names(const char* section, char* buffer, unsigned size,
                             const char* file) {
  std::vector<std::string> names;
  if (!section) {
    if (g_world->ini_present && strcmp(file, ".\\launcher.ini") == 0) names = g_world->sections;
  } else if (fake::has_settings(section, file)) {
    for (const auto& entry : g_world->settings) names.push_back(entry.first);
  }
  if (size == 0) return;
  // Whole names only, and room for the closing NUL.
  unsigned used = 0;
  for (const std::string& name : names) {
    // The +2 leaves room for this name's NUL and the final NUL. Example: size 10 with "ab",
    // "cdef", "gh" keeps the first two (9 bytes) and stops before "gh".
    if (used + name.size() + 2 > size) break;
    memcpy(buffer + used, name.c_str(), name.size() + 1);
    used += static_cast<unsigned>(name.size()) + 1;
  }
  buffer[used] = '\0';
}

namespace fake {
namespace {

bool read_registry(RegistryView view, const char* key_path, const char* value_name, void* data,
                   unsigned* size) {
  log(std::string("registry ") + value_name);
  // The first value matching view, key and name, all compared without case, wins.
  for (const RegistryValue& value : g_world->registry) {
    if (value.view != view || !same_name(value.key, key_path) ||
        !fake::same_name(value.name, value_name)) {
      continue;
    }
    // Too little room fails with *size unchanged; the bytes copied are not NUL-terminated.
    if (value.data.size() > *size) return false;  // ERROR_MORE_DATA
    memcpy(data, value.data.data(), value.data.size());
    *size = static_cast<unsigned>(value.data.size());
    return true;
  }
  return false;
}

}  // namespace
}  // namespace fake

bool plat_read_machine_registry(const char* key_path, const char* value_name, void* data,
                                unsigned* size) {
  return fake::read_registry(fake::kView32, key_path, value_name, data, size);
}

bool plat_read_machine_registry_64(const char* key_path, const char* value_name, void* data,
                                   unsigned* size) {
  return fake::read_registry(fake::kView64, key_path, value_name, data, size);
}

bool plat_enter_program_folder() {
  if (g_world->enter_folder_fails) return false;
  // Records how many log lines came before, so a test can check the folder was entered before any
  // logged operation.
  g_world->folder_entered_at = static_cast<int>(g_world->log.size());
  return true;
}

namespace fake {
namespace {

bool copy_out(const std::string& text, char* buffer, unsigned size) {
  // Size 0 returns false with the buffer untouched; every other failure leaves it empty.
  if (size == 0) return false;
  buffer[0] = '\0';
  // Example: "8.0" needs size 4 or more; an empty text counts as missing.
  if (text.empty() || text.size() >= size) return false;
  memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace
}  // namespace fake

bool plat_current_folder(char* buffer, unsigned size) {
  return fake::copy_out(g_world->folder, buffer, size);
}

bool plat_free_disk_space(uint64_t* bytes) {
  // When free space is unknown, *bytes is left as it was.
  if (!g_world->free_space_known) return false;
  *bytes = g_world->free_bytes;
  return true;
}

bool plat_wine_version(char* buffer, unsigned size) {
  return fake::copy_out(g_world->wine_version, buffer, size);
}

bool plat_wine_paths(char* prefix, char* folder, unsigned size) {
  if (g_world->wine_version.empty()) return false;
  // Both buffers are filled whenever they can be; the result is true only when both fit.
  bool ok = fake::copy_out(g_world->wine_prefix, prefix, size);
  return fake::copy_out(g_world->unix_folder, folder, size) && ok;
}

PlatHandle plat_create_file(const char* name) {
  if (fake::killed_now()) throw fake::Killed{};
  // Fails in a read-only world, on a folder, or on a name already open; otherwise it empties any
  // old content and keeps the file open until its handle is closed.
  bool ok = !g_world->read_only &&
            (g_world->files.count(name) == 0 || g_world->files[name] != "<folder>") &&
            g_world->open_files.count(name) == 0;
  fake::log(std::string("create ") + name + (ok ? "" : " failed"));
  if (!ok) return nullptr;
  g_world->files[name] = "";
  fake::written(name);
  g_world->open_files.insert(name);
  return fake::make_handle("file", name);
}

// Opening an existing file only; later plat_write_file calls append to it.
PlatHandle plat_open_file_at_end(const char* name, uint64_t* size) {
  auto it = g_world->files.find(name);
  bool ok = it != g_world->files.end() && it->second != "<folder>" &&
            g_world->open_files.count(name) == 0;
  fake::log(std::string("open file ") + name + (ok ? "" : " failed"));
  if (!ok) return nullptr;
  *size = it->second.size();
  g_world->open_files.insert(name);
  return fake::make_handle("file", name);
}

bool plat_write_file(PlatHandle file, const void* data, unsigned size, unsigned* written) {
  // Writes are counted across all handles, and that count is what write_fails_at is compared with.
  int index = g_world->writes++;
  const std::string& name = fake::as_handle(file)->name;
  if (fake::killed_now()) {
    // A kill leaves a torn write: half the bytes, rounded down (5 of 10), are appended before
    // Killed is thrown.
    g_world->files[name].append(static_cast<const char*>(data), size / 2);
    throw fake::Killed{};
  }
  if (index == g_world->write_fails_at) {
    // A short write appends half and returns true with the smaller *written; a failed one appends
    // nothing and returns false.
    unsigned done = g_world->short_write ? size / 2 : 0;
    g_world->files[name].append(static_cast<const char*>(data), done);
    *written = done;
    fake::log("write " + name + (g_world->short_write ? " short" : " failed"));
    return g_world->short_write;
  }
  g_world->files[name].append(static_cast<const char*>(data), size);
  fake::written(name);
  *written = size;
  fake::log("write " + name + " " + std::to_string(size));
  return true;
}

bool plat_delete_file(const char* name) {
  if (fake::killed_now()) throw fake::Killed{};
  // Like DeleteFile, never removes a folder.
  auto it = g_world->files.find(name);
  // Like DeleteFile, it also refuses a file that is still open.
  bool ok = it != g_world->files.end() && it->second != "<folder>" &&
            g_world->open_files.count(name) == 0;
  if (ok) {
    g_world->files.erase(it);
    g_world->identities.erase(name);
  }
  fake::log(std::string("delete ") + name + (ok ? "" : " failed"));
  return ok;
}

bool plat_file_identity(const char* name, FileIdentity* identity) {
  // Looked at without a log line: it changes nothing on disk.
  fake::World::FileRecord* record = fake::identity_of(name);
  if (!record) return false;
  // The volume is the same constant for every file; the index comes from the record, and the
  // creation time from its fixed id.
  identity->volume = 0x5EED1D5u;
  identity->index_high = 0;
  identity->index_low = record->index;
  identity->created = 0x01DA000000000000ull + record->id;
  identity->index_kept = !g_world->volume_renumbers;
  return true;
}

bool plat_file_exists(const char* name) {
  // launcher.ini lives apart from the folder's other files.
  if (fake::same_name(name, "launcher.ini")) return g_world->ini_present;
  return g_world->files.count(name) != 0;
}

bool plat_file_facts(const char* name, uint64_t* size, uint64_t* last_write) {
  // Looked at without a log line: it changes nothing on disk.
  auto it = g_world->files.find(name);
  if (it == g_world->files.end() || it->second == "<folder>") return false;
  *size = it->second.size();
  *last_write = fake::identity_of(name)->last_write;
  return true;
}

bool plat_replace_file(const char* from, const char* to) {
  if (fake::killed_now()) throw fake::Killed{};
  auto& files = g_world->files;
  // Unlike plat_rename, it replaces an existing target and checks neither open nor held names.
  bool ok = files.count(from) != 0 && (files.count(to) == 0 || files[to] != "<folder>");
  if (ok) {
    // The target's old identity is dropped first, so the moved file's identity takes its place.
    g_world->identities.erase(to);
    fake::move_identity(from, to);
    files[to] = files[from];
    files.erase(from);
  }
  fake::log(std::string("replace ") + from + " > " + to + (ok ? "" : " failed"));
  return ok;
}

bool plat_flush_file(PlatHandle file) {
  // Nothing to flush: only a point where a test can cut the process off.
  if (fake::killed_now()) throw fake::Killed{};
  fake::log("flush " + fake::as_handle(file)->name);
  return true;
}

bool plat_read_file_start(const char* name, char* buffer, unsigned size, unsigned* read) {
  *read = 0;
  auto it = g_world->files.find(name);
  fake::log(std::string("read file ") + name);
  // A file another process holds open without sharing cannot be read.
  if (it == g_world->files.end() || it->second == "<folder>" ||
      g_world->open_files.count(name) != 0) {
    return false;
  }
  *read = static_cast<unsigned>(std::min<size_t>(it->second.size(), size));
  memcpy(buffer, it->second.data(), *read);
  return true;
}

bool plat_write_text_file(const char* name, const char* text) {
  // A kill is checked before the log line; text_write_fails returns false after it, with the file
  // unchanged.
  if (fake::killed_now()) throw fake::Killed{};
  fake::log(std::string("text ") + name);
  if (g_world->text_write_fails) return false;
  // A text-mode stream writes every line feed as CR LF.
  std::string bytes;
  // Example: "a\nb" is stored as "a\r\nb".
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') bytes += '\r';
    bytes += *p;
  }
  g_world->files[name] = bytes;
  fake::written(name);
  return true;
}

int plat_message_box(PlatWindow owner, const char* text, const char* caption, unsigned type) {
  g_world->message_boxes.push_back({owner, text, caption, type});
  fake::log(std::string("message ") + caption);
  // Queued answers are used in order; once the queue is empty every box answers OK.
  int answer = kIdOk;
  if (!g_world->message_box_answers.empty()) {
    answer = g_world->message_box_answers.front();
    g_world->message_box_answers.pop_front();
  }
  return answer;
}

int plat_message_box_utf8(PlatWindow owner, const char* text, const char* caption, unsigned type) {
  return plat_message_box(owner, text, caption, type);
}

bool plat_work_area(PlatRect* area) {
  *area = g_world->work_area;
  return true;
}

bool plat_copy_to_clipboard(PlatWindow, const char* text) {
  fake::log("clipboard");
  // Replaces the whole clipboard; the owner is ignored.
  g_world->clipboard.clear();
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') g_world->clipboard += '\r';
    g_world->clipboard += *p;
  }
  return true;
}

bool plat_print(const char* text) {
  fake::log("print");
  // Logged even when there is no output to print to.
  if (!g_world->has_output) return false;
  g_world->printed += text;
  return true;
}

bool plat_open_in_browser(const char* address) {
  fake::log(std::string("browser ") + address + (g_world->browser_fails ? " failed" : ""));
  // A failure is logged with " failed" and the address is not recorded.
  if (g_world->browser_fails) return false;
  g_world->browser.push_back(address);
  return true;
}

bool plat_window_exists(PlatWindow) {
  // Negative: the window always exists. Positive: each call counts down and answers true. Zero:
  // gone. Example: 2 gives true, true, then false; the log's cancel_when forces 0.
  if (g_world->window_checks_left < 0) return true;
  if (g_world->window_checks_left == 0) return false;
  --g_world->window_checks_left;
  return true;
}

void plat_send_item_message(PlatWindow, int control_id, unsigned message, uintptr_t wparam,
                            intptr_t lparam) {
  std::string line = "control " + std::to_string(control_id) + " ";
  if (message == kMsgSetText) {
    // For WM_SETTEXT, lparam points to the NUL-terminated text.
    line += std::string("text ") + reinterpret_cast<const char*>(lparam);
  } else if (message == kPbmSetRange32) {
    line += "range " + std::to_string(wparam) + ".." + std::to_string(lparam);
  } else if (message == kPbmSetPos) {
    line += "pos " + std::to_string(wparam);
  } else {
    line += "message " + std::to_string(message);
  }
  fake::log(line);
}

void plat_end_dialog_from_worker(PlatWindow, int result) {
  fake::log("end dialog " + std::to_string(result));
  // Kept in the world for the test to read.
  g_world->dialog_result = result;
}

bool plat_start_thread(void (*routine)(void*), void* parameter) {
  fake::log("thread");
  // The routine runs on the calling thread, so its results are complete when this returns.
  routine(parameter);
  return true;
}

bool plat_verify_signature(const unsigned char* key_blob, unsigned key_size, const void* data,
                           unsigned size, const unsigned char* signature, unsigned signature_size) {
  fake::log("verify signature");
  std::string expected = fake::sign(std::string(static_cast<const char*>(data), size));
  // The key must be kTestKeyBlob byte for byte, and the signature must equal sign(data) whole, its
  // length included.
  return key_size == sizeof fake::kTestKeyBlob &&
         memcmp(key_blob, fake::kTestKeyBlob, key_size) == 0 &&
         std::string(reinterpret_cast<const char*>(signature), signature_size) == expected;
}

bool plat_sha256_file(const char* name, unsigned char digest[32]) {
  auto it = g_world->files.find(name);
  if (it == g_world->files.end()) {
    fake::log(std::string("sha256 ") + name + " failed");
    return false;
  }
  // Held open, shared for reading only, while it is hashed.
  auto held = g_world->open_files.insert(name);
  fake::log(std::string("sha256 ") + name);
  g_world->open_files.erase(held);
  std::string hex = fake::digest_hex(it->second);
  // Turns each hex pair back into a byte, so the digest is the bytes of digest_hex(content).
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return true;
}

bool plat_sha256_file_progress(const char* name, unsigned char digest[32],
                               PlatHashProgress progress, void* context) {
  auto it = g_world->files.find(name);
  // Opened shared for reading, as the Win32 code opens it: a file another
  // holds open without sharing cannot be hashed, a lock others may read can.
  bool ok = it != g_world->files.end() && it->second != "<folder>" &&
            (g_world->open_files.count(name) == 0 || g_world->readable_locks.count(name) != 0);
  fake::log(std::string("hash ") + name + (ok ? "" : " failed"));
  if (!ok) return false;
  g_world->hashed.push_back(name);
  const std::string& content = it->second;
  const size_t kBlock = 4;  // small blocks, so a test sees the progress move
  for (size_t done = 0; done < content.size();) {
    // Progress is cumulative. Example: 10 bytes report 4, 8, then 10; an empty file reports
    // nothing.
    done = std::min(content.size(), done + kBlock);
    if (progress) progress(context, done);
  }
  std::string hex = fake::digest_hex(content);
  for (int i = 0; i < 32; ++i) {
    digest[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return true;
}

PlatHandle plat_internet_open(const char* agent, unsigned timeout_ms) {
  fake::log(std::string("internet ") + agent);
  // The timeout is recorded even when the open fails.
  g_world->internet_timeout = timeout_ms;
  if (g_world->internet_open_fails) return nullptr;
  return fake::make_handle("internet", agent);
}

PlatHandle plat_internet_open_url(PlatHandle, const char* address, const char* headers) {
  fake::log(std::string("open ") + address);
  g_world->requests.push_back({address, headers ? headers : ""});
  // An address with neither a standing answer nor a queued turn gives no request; operator[]
  // leaves an empty queue behind for it.
  if (g_world->http.count(address) == 0 && g_world->http_turns[address].empty()) return nullptr;
  fake::HttpAnswer answer = fake::answer_to(address, headers ? headers : "");
  // An unreachable answer still uses up its turn.
  if (!answer.reachable) return nullptr;
  fake::Handle* request = fake::make_handle("request", address);
  request->answer = answer;
  return request;
}

bool plat_http_content_length(PlatHandle request, uint64_t* length) {
  const fake::HttpAnswer& answer = fake::as_handle(request)->answer;
  if (!answer.has_length) return false;
  // length_set reports a declared length that may differ from the body; otherwise the chunks are
  // summed.
  if (answer.length_set) {
    *length = answer.length;
  } else {
    size_t total = 0;
    for (const auto& chunk : answer.chunks) total += chunk.size();
    *length = total;
  }
  return true;
}

bool plat_http_status(PlatHandle request, unsigned* status) {
  *status = fake::as_handle(request)->answer.status;
  return true;
}

bool plat_http_header(PlatHandle request, HttpHeader header, char* buffer, unsigned size) {
  const fake::HttpAnswer& answer = fake::as_handle(request)->answer;
  const std::string& value = header == kHeaderETag           ? answer.etag
                             : header == kHeaderLastModified ? answer.last_modified
                                                             : answer.content_range;
  // Like HttpQueryInfo: no header, or no room for it whole, is a failure.
  if (value.empty() || value.size() >= size) return false;
  memcpy(buffer, value.c_str(), value.size() + 1);
  return true;
}

bool plat_internet_read(PlatHandle request, void* buffer, unsigned size, unsigned* read) {
  fake::Handle* handle = fake::as_handle(request);
  fake::HttpAnswer& answer = handle->answer;
  int index = handle->reads++;
  fake::log("read " + std::to_string(size));
  if (index == answer.fail_read_at) return false;
  // Once drop_after bytes have gone out, reads return 0 bytes, and drop_closes decides whether
  // that looks like a clean end (true) or a failure (false).
  if (answer.drop_after >= 0 && handle->sent >= static_cast<unsigned long long>(answer.drop_after)) {
    *read = 0;
    return answer.drop_closes;
  }
  // Past the last chunk: 0 bytes and true, the end of the body.
  if (index >= static_cast<int>(answer.chunks.size())) {
    *read = 0;
    return true;
  }
  // The connection drops inside this chunk: the rest never arrives.
  if (answer.drop_after >= 0) {
    // Caps this read at the bytes left before the drop. Example: drop_after 6 on {"abcd", "efgh"}:
    // reads give 4, then 2, then the drop.
    size = static_cast<unsigned>(
        std::min<unsigned long long>(size, answer.drop_after - handle->sent));
  }
  // A chunk larger than the room asked for is handed out over several reads.
  if (answer.chunks[index].size() > size) {
    // The rest goes in as the next chunk; reads advance one chunk each, so the next read, which
    // has the next index, receives it.
    std::string rest = answer.chunks[index].substr(size);
    answer.chunks[index].resize(size);
    answer.chunks.insert(answer.chunks.begin() + index + 1, rest);
  }
  memcpy(buffer, answer.chunks[index].data(), answer.chunks[index].size());
  *read = static_cast<unsigned>(answer.chunks[index].size());
  handle->sent += *read;
  return true;
}

void plat_internet_close(PlatHandle handle) {
  // Logs the handle's kind, then frees it and removes it from the open count.
  fake::log("close " + fake::as_handle(handle)->kind);
  fake::release(handle);
}
