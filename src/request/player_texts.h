// Every text the player can see, written once: the run shows them, the
// self-check quotes them, and the end-to-end tests read them from
// player_texts.cpp. Texts and captions are the launcher's own, byte for
// byte; a text with "%s" takes one string (a version).
#pragma once

// A failed activation, a target that cannot be started, and a version file
// fetched while launcher.ini names no version.
extern const char kReinstallText[];
extern const char kNoPackText[];
extern const char kNoLanguageText[];
// The folder's lock is held: by a launcher, by the game of a launcher that
// has ended, by another program.
extern const char kAlreadyRunningText[];
extern const char kGameStillRunningText[];
extern const char kLockHeldByOtherText[];
extern const char kNoJournalText[];
extern const char kNameOutsideFolderText[];  // "%s": the -extrarename word
// A closing restore that gave up: the text, the files one a line, the end.
extern const char kRestoreIncompleteText[];
extern const char kRestoreIncompleteEnd[];
// -help and /?.
extern const char kUsageCaption[];
extern const char kUsageText[];

// The update.
extern const char kOfferDownloadText[];  // "%s": the offered version
extern const char kOfferPageText[];      // "%s": the offered version
extern const char kNoInternetText[];
extern const char kNoTempFileText[];
extern const char kNoLaunchText[];
extern const char kBadChecksumText[];
extern const char kNoLockText[];            // the lock could not be made: no update
extern const char kNoCommonControlsText[];  // no download dialog without them
// The repair: "%u" the files, "%s" the megabytes to download.
extern const char kRepairQuestionText[];
extern const char kRepairNoSpaceText[];  // "%s": the megabytes needed
extern const char kCheckingFilesText[];  // "%u": the percentage hashed
// The download dialog's byte count; "%s/%s": bytes received, bytes in all, in decimal.
extern const char kByteCountText[];
extern const char kByteCountReconnectingText[];
extern const char kReconnectingText[];  // before the size of the patch is known

// The repair of damaged files: its dialog's caption, and what the player
// is told when it fails.
extern const char kRepairCaption[];
extern const char kRepairNoInternetText[];
extern const char kRepairNoPartFileText[];
extern const char kRepairBadDownloadText[];
extern const char kRepairNoCommonControlsText[];

// Captions.
extern const char kErrorCaption[];
extern const char kExpackCaption[];
extern const char kLanguageCaption[];
extern const char kLauncherCaption[];
extern const char kNewUpdateCaption[];
extern const char kAutomaticUpdateCaption[];
extern const char kCheckCaption[];  // the self-check's window

// The self-check window's buttons.
extern const char kCopyButton[];
extern const char kCloseButton[];
