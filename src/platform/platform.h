// The launcher's view of the operating system. Every service the logic needs
// goes through these functions, so the logic builds on any host: the Win32
// implementation lives in win32/, the recording test double in test_double/.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef void* PlatHandle;    // process, file or Internet handle; null when none
typedef void* PlatWindow;    // a window (HWND); null for "no owner"
typedef void* PlatInstance;  // the module the resources come from (HINSTANCE)

// Message-box types and answers, with the values Windows gives them.
const unsigned kMbIconWarning = 0x30;      // MB_ICONEXCLAMATION, OK button
const unsigned kMbIconError = 0x10;        // MB_ICONHAND, OK button
const unsigned kMbOkCancelInfo = 0x41;     // MB_OKCANCEL | MB_ICONINFORMATION
const unsigned kMbIconInformation = 0x40;  // MB_ICONASTERISK, OK button
const unsigned kMbTopmost = 0x40000;       // MB_TOPMOST: in front of every other window
const int kIdOk = 1;
const int kIdCancel = 2;

// Window messages the download worker sends to the dialog's controls.
const unsigned kMsgSetText = 0x000C;       // WM_SETTEXT
const unsigned kPbmSetPos = 0x0402;        // PBM_SETPOS
const unsigned kPbmSetRange32 = 0x0406;    // PBM_SETRANGE32

// --- launch -----------------------------------------------------------------
// The whole command line, program name first; owned by the system.
const char* plat_command_line();
// Starts `application` (no search path) with `command_line` as its complete
// command line, not inherited, in the current folder. `hidden` starts it with
// its window hidden. On success `*process` receives a handle to close.
bool plat_start_process(const char* application, char* command_line, bool hidden,
                        PlatHandle* process);
// Returns once the process has ended; no time limit.
void plat_wait_process(PlatHandle process);
void plat_close_handle(PlatHandle handle);
void plat_sleep(unsigned milliseconds);
// Milliseconds since some fixed moment; wraps after 49.7 days.
unsigned plat_tick_count();
// Ends the whole process at once; nothing runs after it.
[[noreturn]] void plat_exit_process(unsigned code);
// Makes the folder that holds this program the working folder, so every
// relative name means a file of the game folder whatever folder the
// shortcut or the shell gave. Works for folders of any letters, whatever
// the ANSI code page. False, with the working folder unchanged, when the
// program's path cannot be had.
bool plat_enter_program_folder();
// The working folder in UTF-8 into `buffer`. False, with `buffer` empty,
// when it cannot be had or does not fit.
bool plat_current_folder(char* buffer, unsigned size);
// The bytes free for this user on the working folder's disk.
bool plat_free_disk_space(uint64_t* bytes);

// The game folder's lock: one launcher, or the game a launcher started, or
// the install script running a patch, at a time per folder.
const char kLockFile[] = "launcher.lck";

enum LockResult {
  kLockTaken,        // held by this process from now until it ends
  kLockHeld,         // another process holds it
  kLockUnavailable,  // it cannot be had for another reason (a folder, no write access)
};
// Opens `name` for reading and writing, shared for reading only, with
// delete-on-close, and keeps it open until the process ends, killed or not,
// when the system closes it; it is removed once the last copy of the handle
// (the target's, see plat_run_target) is closed. Others may read it, none
// may write or delete it meanwhile. A file left by a process that could not
// close it (a power cut) is taken, its read-only, hidden or system attribute
// cleared first.
LockResult plat_take_lock(const char* name);
// Replaces what the lock this process holds says with `text`. False when it
// holds none or the write fails.
bool plat_write_lock(const char* text);
// Reads the start of a lock another process holds into `buffer`, cut at
// size - 1 bytes and always NUL-terminated; empty when it cannot be read.
void plat_read_lock(const char* name, char* buffer, unsigned size);
// This process's id.
unsigned plat_process_id();
// Whether a process of that id runs now.
bool plat_process_alive(unsigned process_id);
// Starts the game or the editor as plat_start_process does, not hidden, but
// suspended: it runs no code and holds nothing of the launcher's until
// plat_run_target lets it run. `*process_id` receives its id. A launcher
// cut off before plat_run_target leaves at most a process that never ran
// and keeps no file of the folder open.
bool plat_start_target(const char* application, char* command_line, PlatHandle* process,
                       unsigned* process_id);
// Gives the target plat_start_target started a copy of the lock's handle,
// inheritable as the lock's own is not, so the folder stays locked until the
// game ends even when the launcher is killed, and lets it run. No other
// process the launcher starts gets one; without a lock held it only lets it
// run. False, with the target ended, when it cannot run.
bool plat_run_target(PlatHandle process);
// Whether another process holds `name` open (any access): false for a file
// nobody has open, and for a missing one.
bool plat_file_in_use(const char* name);

// --- files and settings -----------------------------------------------------
// Renames a file or folder. Fails when `from` is missing or `to` exists: a
// rename never replaces anything.
bool plat_rename(const char* from, const char* to);
// One value of an INI file; `fallback` when key or file is missing. Cuts at
// size - 1 characters; always NUL-terminated.
void plat_read_profile_string(const char* section, const char* key, const char* fallback,
                              char* buffer, unsigned size, const char* file);
// Reads a value of a key under HKEY_LOCAL_MACHINE, in the registry view of a
// 32-bit program. `*size` is the room in `data` on entry and the bytes
// stored on return. The data is not NUL-terminated by this call.
bool plat_read_machine_registry(const char* key_path, const char* value_name, void* data,
                                unsigned* size);
// The same in the registry view of a 64-bit program; on a 32-bit system,
// which has only one view, the same view again.
bool plat_read_machine_registry_64(const char* key_path, const char* value_name, void* data,
                                   unsigned* size);
// The names in an INI file, laid end to end, each NUL-terminated, with one
// more NUL after the last: the keys of `section`, or with a null `section`
// the section names. Cut at a whole name so the list fits `size`; an empty
// list when the file or section is missing.
void plat_read_profile_names(const char* section, char* buffer, unsigned size,
                             const char* file);
// Creates `name` anew for reading and writing, not shared.
PlatHandle plat_create_file(const char* name);
// Opens the existing file `name` for reading and writing, not shared, with
// the next write going to its end; `*size` receives its length. Fails for a
// missing file.
PlatHandle plat_open_file_at_end(const char* name, uint64_t* size);
bool plat_write_file(PlatHandle file, const void* data, unsigned size, unsigned* written);
bool plat_delete_file(const char* name);
// Whether a file or folder of that name exists.
bool plat_file_exists(const char* name);
// The size in bytes and the last-write time (FILETIME, 100 ns since 1601)
// of the file `name`; false for a missing file and for a folder.
bool plat_file_facts(const char* name, uint64_t* size, uint64_t* last_write);
// What tells one file or folder from every other, whatever its name: the
// volume's serial, the file's index on it (128 bits where the volume has
// them, else the 64-bit index in the low half) and its creation time.
struct FileIdentity {
  uint32_t volume;
  uint64_t index_high;
  uint64_t index_low;
  uint64_t created;  // FILETIME, 100 ns since 1601
  // Whether the volume keeps the index across renames and restarts (NTFS,
  // Wine on a Linux file system); FAT and exFAT give a file a new index
  // when it is renamed, so there only the creation time can tell.
  bool index_kept;
};
// The identity of the file or folder `name`, also while another program
// holds it open. False when there is none (or it cannot be opened at all).
bool plat_file_identity(const char* name, FileIdentity* identity);
// Moves `from` onto `to` in one step, replacing `to`, and waits until the
// move is on disk. Only for the launcher's own records (the journal,
// launcher.verified): the game's files are never replaced.
bool plat_replace_file(const char* from, const char* to);
// Waits until what was written to `file` is on disk.
bool plat_flush_file(PlatHandle file);
// Reads at most `size` bytes from the start of `name` into `buffer`; `*read`
// receives how many. Others may read the file meanwhile.
bool plat_read_file_start(const char* name, char* buffer, unsigned size, unsigned* read);
// Writes `text` to `name` through a text-mode stream ("w"): each line feed
// reaches the disk as CR LF.
bool plat_write_text_file(const char* name, const char* text);

// --- Wine -------------------------------------------------------------------
// Under Wine, its version ("8.0") into `buffer`; false on Windows.
bool plat_wine_version(char* buffer, unsigned size);
// Under Wine, the Unix paths (UTF-8) of the running prefix and of the
// working folder; false on Windows or when either cannot be had.
bool plat_wine_paths(char* prefix, char* folder, unsigned size);

// --- user interface ---------------------------------------------------------
// Blocks until dismissed; returns the button chosen (kIdOk, kIdCancel).
int plat_message_box(PlatWindow owner, const char* text, const char* caption, unsigned type);
// The same for a UTF-8 text, so names of any letters show as they are.
int plat_message_box_utf8(PlatWindow owner, const char* text, const char* caption, unsigned type);
// The screen's work area (the desktop less the taskbar), in pixels.
struct PlatRect {
  int left;
  int top;
  int right;
  int bottom;
};
bool plat_work_area(PlatRect* area);
// Puts `text` (UTF-8, lines ending in "\n") on the clipboard as Unicode
// text, lines ending CR LF, in place of what it held; `owner` is the window
// that copies.
bool plat_copy_to_clipboard(PlatWindow owner, const char* text);
// Writes `text` (UTF-8) to the standard output when it is a valid handle (a
// terminal, a file or a pipe: as UTF-8; a console: as Unicode), else to the
// console of the process that started this one, when it has one. False when
// neither is there.
bool plat_print(const char* text);
// Opens `address` with the user's browser ("open", shown normally); false
// when the system could not.
bool plat_open_in_browser(const char* address);
bool plat_window_exists(PlatWindow window);
// A synchronous message to control `control_id` of `dialog`.
void plat_send_item_message(PlatWindow dialog, int control_id, unsigned message,
                            uintptr_t wparam, intptr_t lparam);
// Asks the dialog, from any thread, to end with `result`.
void plat_end_dialog_from_worker(PlatWindow dialog, int result);
// Runs `routine(parameter)` on a new thread that nobody waits for.
bool plat_start_thread(void (*routine)(void*), void* parameter);

// --- cryptography (the system's CryptoAPI) ----------------------------------
// Whether `signature` (RSA PKCS#1 v1.5 over SHA-256, bytes in OpenSSL's
// order) signs `data` under the public key `key_blob` (a PUBLICKEYBLOB).
bool plat_verify_signature(const unsigned char* key_blob, unsigned key_size, const void* data,
                           unsigned size, const unsigned char* signature, unsigned signature_size);
// The SHA-256 of the whole file `name` into `digest`.
bool plat_sha256_file(const char* name, unsigned char digest[32]);
// Called after each block plat_sha256_file_progress hashes, with the bytes
// of the file hashed so far.
typedef void (*PlatHashProgress)(void* context, uint64_t done);
// The same, reading in large blocks, for files of any size (4 GiB and more
// too), calling `progress` (when not null) as it goes. The file is opened
// shared for reading: one another program holds open for writing, or
// without sharing, cannot be hashed.
bool plat_sha256_file_progress(const char* name, unsigned char digest[32],
                               PlatHashProgress progress, void* context);

// --- Internet ---------------------------------------------------------------
// `timeout_ms`: the connect, send and receive time-outs of every request made
// through the handle; 0 keeps WinINet's own.
PlatHandle plat_internet_open(const char* agent, unsigned timeout_ms);
// Opens `address` bypassing the cache and without any dialog of its own.
// `headers`: extra request header lines, each ending CR LF; null for none.
PlatHandle plat_internet_open_url(PlatHandle internet, const char* address, const char* headers);
// The Content-Length of the answer, of any size; false when the server sent
// none or it is no number.
bool plat_http_content_length(PlatHandle request, uint64_t* length);
// The HTTP status code of the answer.
bool plat_http_status(PlatHandle request, unsigned* status);
// Answer headers the download reads.
enum HttpHeader { kHeaderETag, kHeaderLastModified, kHeaderContentRange };
// The value of `header` into `buffer`, NUL-terminated; false when the answer
// has none or it does not fit whole in `size` bytes (never cut).
bool plat_http_header(PlatHandle request, HttpHeader header, char* buffer, unsigned size);
// True with *read == 0 at the end of the body; false on failure.
bool plat_internet_read(PlatHandle request, void* buffer, unsigned size, unsigned* read);
void plat_internet_close(PlatHandle handle);
