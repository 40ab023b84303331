// A recording stand-in for the operating system, for host tests. It keeps a
// small in-memory folder, settings file and registry, plays scripted
// answers, and logs every call in order. Test-only: it may use the STL.
//
// It behaves like Win32 where the launcher relies on it: names compare
// ignoring ASCII case; a rename never replaces a name, fails for a missing
// source, and fails into a folder that does not exist; a file opened without
// sharing (every plat_create_file and plat_open_file_at_end) cannot be
// renamed or deleted until it is closed or the process ends; a lock is a file
// held open with delete-on-close, which others may read but not take,
// removed when the process ends, or when the game it started ends if that
// outlives it; the registry
// keeps values by view, key path and
// value name (paths and names ignoring case), and plat_read_machine_registry
// reads the 32-bit view; settings sections and keys ignore case and values
// lose the blanks around them; every write gives a file a later last-write
// time and a rename keeps it; a file is hashed only when Win32's
// shared-read opening would succeed.
//
// Where it still differs from Windows: folders are entries of their own and
// renaming one does not move what lies under it; names outside the folder
// ("..\x", "C:\x") are taken to have existing parents; settings values keep
// quotes around them and a fallback keeps trailing blanks; only the
// "settings" section of ".\launcher.ini" holds keys; no name is checked for
// characters Windows refuses, nor for the length of a path; crypto stand-ins
// are not real cryptography (see sign()).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

// Orders names as Windows compares them: A-Z folded onto a-z.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const;
};
typedef std::map<std::string, std::string, NoCase> Folder;    // name -> content
typedef std::map<std::string, std::string, NoCase> Settings;  // key -> value

enum RegistryView { kView32, kView64 };

// One value under HKEY_LOCAL_MACHINE.
struct RegistryValue {
  RegistryView view;
  std::string key;   // "SOFTWARE\\..."
  std::string name;
  std::string data;  // the raw bytes stored
};

extern const char kLanguageKey[];  // the host's key, as its installer writes it

// Thrown by plat_exit_process so a test can observe the end of the process.
struct ProcessExit {
  unsigned code;
};

// Thrown at the file operation `World::kill_at_file_op`: the process is cut
// off there, as by a power cut, with nothing after it done.
struct Killed {};

struct MessageBoxCall {
  PlatWindow owner;
  std::string text;
  std::string caption;
  unsigned type;
};

// A report window the launcher showed (the stand-in of ui/report_window).
struct ReportWindowCall {
  std::string text;
  std::string caption;
};

struct ProcessStart {
  std::string application;
  std::string command_line;  // "<none>" when no command line was given
  bool hidden;
  bool holds_lock;  // given a copy of the lock's handle (the target, once let run)
};

// One scripted answer of the HTTP server. Each request gets a copy of it,
// so reads and drops count per request.
struct HttpAnswer {
  bool reachable = true;           // false: opening the address fails
  bool has_length = true;          // whether Content-Length is sent
  uint64_t length = 0;             // the announced length (body size when not set)
  bool length_set = false;
  unsigned status = 200;
  std::vector<std::string> chunks;  // each read returns one chunk
  int fail_read_at = -1;           // this read (0-based) fails
  std::string etag;                // sent as ETag when not empty
  std::string last_modified;       // sent as Last-Modified when not empty
  std::string content_range;       // sent as Content-Range when not empty
  // Answers "Range: bytes=N-" as a web server does: 206 with the rest of the
  // body and its Content-Range, unless "If-Range:" names another validator
  // than the answer's (its ETag, else its Last-Modified), which gets 200
  // and the whole body; 416 for N past the body.
  bool honours_range = false;
  // After this many bytes of the body the connection drops: the next read
  // fails, or with drop_closes returns 0 as if the server had closed it.
  long long drop_after = -1;
  bool drop_closes = false;
};

// A request as the server saw it.
struct HttpRequest {
  std::string address;
  std::string headers;  // the extra header lines, as sent
};

struct World {
  std::string command_line = "gamelauncher.exe";
  // The working folder's path (UTF-8) once the program's folder is entered.
  std::string folder = "C:\\Games\\Generals";
  bool enter_folder_fails = false;
  int folder_entered_at = -1;                  // log lines before the entry; -1: never
  uint64_t free_bytes = 8ull << 30;
  bool free_space_known = true;
  bool read_only = false;                      // no file can be created
  // The install folder: name -> content. A folder is an entry of its own.
  Folder files;
  bool ini_present = true;
  // The sections launcher.ini has; only "settings" holds keys.
  std::vector<std::string> sections = {"settings"};
  Settings settings;                           // section "settings" only
  std::string wine_version;                    // empty: Windows
  std::string wine_prefix;                     // Unix paths, under Wine
  std::string unix_folder;
  // Language=English in the 32-bit view, where the host's installer writes it.
  std::vector<RegistryValue> registry = {{kView32, kLanguageKey, "Language", "English"}};
  std::multiset<std::string, NoCase> open_files;  // opened without sharing
  std::set<std::string, NoCase> delete_on_close;  // removed when the process ends
  bool lock_unavailable = false;               // the folder refuses new files: no lock
  std::string lock;                            // the lock this process holds; empty: none
  std::set<std::string, NoCase> readable_locks;  // held files others may read
  bool game_holds_lock = false;                // the started game has a copy of the lock
  unsigned game_id = 0;                        // the id of the game last started
  std::string orphan_lock;                     // held by a game whose launcher was killed
  unsigned process_id = 1000;                  // plat_process_id's answer
  unsigned next_process_id = 2000;             // the id the next started process gets
  std::set<unsigned> live_processes;           // ids plat_process_alive finds running
  std::map<std::string, unsigned> setting_sizes;  // the buffer each setting was read into
  std::function<void()> during_target;         // runs while the target is waited for
  // Runs in plat_run_target before the started target gets its copy of the
  // lock and runs: a test may read the lock or throw Killed there.
  std::function<void()> before_target_runs;
  std::deque<int> message_box_answers;         // kIdOk when empty
  std::vector<MessageBoxCall> message_boxes;
  std::vector<ReportWindowCall> report_windows;
  PlatRect work_area = {0, 0, 1024, 738};     // a 1024 x 768 screen with a taskbar
  std::string clipboard;                       // as it was put there (CR LF lines)
  bool has_output = true;                      // a standard output or a parent's console
  std::string printed;                         // everything written to it
  bool process_start_fails = false;
  std::vector<ProcessStart> processes;
  bool internet_open_fails = false;
  std::map<std::string, HttpAnswer> http;       // an address's answer to every request
  // An address's answers to its next requests, one each, before `http`'s.
  std::map<std::string, std::deque<HttpAnswer>> http_turns;
  std::vector<HttpRequest> requests;           // every request, in order
  std::vector<std::string> browser;            // addresses opened
  bool browser_fails = false;                  // the shell cannot open a page
  int window_checks_left = -1;                 // -1: the dialog lives for ever
  int dialog_result = 0;                       // what the worker ended the dialog with
  bool cancel_before_completion = false;       // the player's cancel is queued first
  // The player closes the dialog at the first call whose log line this
  // takes; the dialog's thread then runs `after_dialog` there and then, as
  // it does while the worker goes on.
  std::function<bool(const std::string& line)> cancel_when;
  std::function<void()> after_dialog;
  int write_fails_at = -1;                     // this write (0-based) fails
  bool short_write = false;                    // the failing write writes half
  bool text_write_fails = false;
  std::vector<std::string> log;                // every call, in order
  unsigned clock = 0;                          // plat_tick_count's answer
  unsigned clock_step = 1000;                  // added after each reading
  int open_handles = 0;
  int writes = 0;
  unsigned internet_timeout = 0;               // the last handle's time-outs, in ms
  // Every create, write, flush, rename, replace and delete counts as one
  // file operation; the one numbered kill_at_file_op (0-based) is cut off:
  // a write there stores half its bytes, anything else nothing.
  int kill_at_file_op = -1;
  int file_ops = 0;
  // The splash as the host stand-in keeps it.
  bool splash_open = false;
  bool splash_visible = false;
  bool splash_job_ended = false;               // ended, not yet reported
  bool splash_job_late = false;                // the job overruns its bound
  std::vector<std::string> held_open;          // names another process holds: no rename
  int held_renames_left = -1;                  // releases them after this many refusals
  // Every file and folder has an identity that a rename carries along; one
  // a test put into `files` gets its own the first time it is looked at or
  // renamed. A volume that renumbers (FAT) gives a renamed file a new index
  // and keeps its creation time.
  struct FileRecord {
    uint64_t id;
    uint64_t index;
    uint64_t last_write;  // FILETIME; each write gives a later one, a rename keeps it
  };
  std::map<std::string, FileRecord, NoCase> identities;
  uint64_t next_file_id = 1;
  uint64_t write_clock = 0;                    // the last write's time, past the first files'
  // Files plat_sha256_file_progress has hashed, in order.
  std::vector<std::string> hashed;
  bool volume_renumbers = false;
};

World& world();
void reset();

// The double's stand-ins for CryptoAPI. A key blob whose header says 3072
// bits; sign() gives the only 384-byte signature the double takes for `data`
// under it; digest_hex() the 64 hex digits the double's SHA-256 gives for a
// file of `content`. Neither is real cryptography: the real calls are
// checked under Wine.
extern const unsigned char kTestKeyBlob[20];
std::string sign(const std::string& data);
std::string digest_hex(const std::string& content);

// The names present in the fake folder.
std::vector<std::string> names();

// Stores the host's language value in `view` (bytes as they are stored),
// replacing what that view had.
void set_language(const std::string& data, RegistryView view = kView32);

// The process has ended: the system closes every file it had open and
// removes those opened with delete-on-close. With `game_runs_on`, the game
// it started still runs and keeps the lock (and only the lock) held, until
// game_ended().
void process_ended(bool game_runs_on = false);
void game_ended();

// Puts a new file at `name`, another file than the one there before, as
// a copy or a program of the player's would.
void put_new_file(const std::string& name, const std::string& content);

// Gives the file `name` a later last-write time, as a program that opened
// it for writing would, its bytes left as they are.
void touch(const std::string& name);

// Another process holds `name` (a lock) and says `content` in it; a
// launcher's lock may be read, another program's, opened without sharing,
// may not.
void hold_lock(const std::string& name, const std::string& content = "",
               bool readable = true);

}  // namespace fake
