/*
 * Holds every text the launcher shows the player: message box bodies, captions, two button labels
 * and the usage text. Several bodies are printf-style formats, so a change to any %s, %u or %%
 * here must match the arguments given where the text is formatted. A body made of paragraphs
 * separates them with "\n\n", which leaves one empty line between them.
 */
#include "request/player_texts.h"

// One definition a line (adjacent literals allowed), so a test can read the
// table as it stands.
const char kReinstallText[] = "Please reinstall, there are some Corrupt/Missing files";
const char kNoPackText[] = "You dont have Expack0X installed";
const char kNoLanguageText[] = "You dont have this language installed";
const char kAlreadyRunningText[] =
    "The launcher is already running in this folder.\n\n"
    "Wait until it has ended, with the game or the map editor it started.";
const char kGameStillRunningText[] =
    "The game or the map editor a launcher started is still running in this folder, "
    "but that launcher has ended.\n\n"
    "Close the game or the map editor first, then start the launcher again: it puts the "
    "folder back as it was.";
const char kLockHeldByOtherText[] =
    "Another program holds launcher.lck in this folder, perhaps an update being installed.\n\n"
    "Wait until it has ended, or close it, then start the launcher again.";
const char kNoJournalText[] =
    "Can't write launcher.journal in the game folder, so nothing was renamed and the game was "
    "not started.\n\n"
    "Please check the folder's permissions and the free disk space.";

// The one %s is the name as given to -extrarename. The rules listed after it are shown to the
// player, so they stay true only while they match the check that rejects the name.
const char kNameOutsideFolderText[] =
    "The name \"%s\" given to -extrarename is not a name in the game folder, so nothing was "
    "renamed and the game was not started.\n\n"
    "A name may not begin or end with a backslash or hold a drive, a \".\" or \"..\" part, "
    "two backslashes in a row, a part that ends in a dot or a blank, or any of "
    "< > : \" / | ? *.";

// Takes one %s, as does kOfferPageText below.
const char kOfferDownloadText[] =
    "There is a new update available (%s), the launcher will now download it.";
const char kOfferPageText[] =
    "There is a new update available (%s), a browser window will be opened where you can "
    "download it.";
const char kNoInternetText[] =
    "Update could not be completed due to lack of Internet connection\n\n"
    "Please make sure you are connected to Internet";
const char kNoTempFileText[] = "Can't create temporary file";
const char kNoLaunchText[] = "Can't launch patch automatically";
// Both counts are %s, so they arrive already turned into text; with "1024" and "2048" the result
// is "1024/2048 bytes". The reconnecting form below takes the same two arguments in the same
// order.
const char kByteCountText[] = "%s/%s bytes";
const char kByteCountReconnectingText[] = "%s/%s bytes, reconnecting...";
const char kReconnectingText[] = "Reconnecting...";
// First a %u file count, then the megabytes as text through %s. "<name>" is printed as it stands;
// it is not a placeholder.
const char kRepairQuestionText[] =
    "%u files of Karvend 2 are missing or damaged (%s MB to download). Repair them now? "
    "A file that is replaced is kept as <name>.damaged.";
const char kRepairNoSpaceText[] =
    "There is not enough free disk space in the game folder to repair Karvend 2: %s MB are "
    "needed.\n\nFree some space, then start the launcher again. The game starts now without "
    "the repair.";
// The %% prints a single percent sign after the number, so 42 gives a line ending in ": 42%".
const char kCheckingFilesText[] = "Checking the files of Karvend 2: %u%%";
const char kBadChecksumText[] =
    "The downloaded patch does not match the update server's checksum and was not installed.";

const char kErrorCaption[] = "Error";
const char kExpackCaption[] = "Expack0X";
const char kLanguageCaption[] = "LanguageError";
const char kLauncherCaption[] = "Launcher";
const char kNewUpdateCaption[] = "New Update Available";
const char kAutomaticUpdateCaption[] = "Authomatic Update";
const char kCheckCaption[] = "Karvend 2 Launcher check";

// In a Win32 button label the ampersand is not shown; it underlines the C and makes it the
// button's access key.
const char kCopyButton[] = "&Copy";
const char kCloseButton[] = "Close";

// Ends on an empty line so a list of file names can follow it. kRestoreIncompleteEnd begins with a
// line feed, which ends the line of the last name before the closing paragraph.
const char kRestoreIncompleteText[] =
    "The game has ended, but these files could not be put back within ten seconds "
    "(another program, such as a virus scanner, may still hold them open). They stay "
    "active for now:\n\n";
const char kRestoreIncompleteEnd[] =
    "\nThe next start of the launcher puts them back. Until then the plain game may not "
    "work as it should.";

const char kUsageCaption[] = "Karvend 2 Launcher";
// A tab separates each option from its description. The rules stated here match command_line.cpp:
// options are compared with strcmp, so they are case-sensitive, and an unknown word ends parsing.
// "-diagnose" and "-help" are matched in any case, with one or two dashes, but only as the first
// word. The exit codes listed are a promise to the player and to front-ends, so they must change
// together with the code that returns them.
const char kUsageText[] =
    "Starts the game (gamelauncher.exe) or the map editor (editorlauncher.exe) with "
    "Karvend 2 active, and puts the game folder back as it was when it ends.\n\n"
    "Options:\n"
    "-ExPack01, -ExPack02\talso activate expansion pack 1 or 2\n"
    "-quickstart\tstart without the menu's background map\n"
    "-mapscriptdebug\twindowed, with map script debugging\n"
    "-particleEditor\twindowed, with the particle editor\n"
    "-Modification\tload QueltModification.big\n"
    "-launch PROGRAM\tstart PROGRAM instead of the game\n"
    "-extrarename OLD NEW\talso rename OLD to NEW for the run\n"
    "-repair\tcheck every file of Karvend 2 against the update server's list\n\n"
    "Options are case-sensitive; the first word the launcher does not know ends them.\n\n"
    "As the first word only, each of these starts nothing:\n"
    "-diagnose\tcheck the installation and say what to fix\n"
    "-help, /?\tthis text\n\n"
    "Exit codes: 0 ran (or an update took over), 1 the self-check found problems, "
    "2 the modification could not be activated, 3 the game could not be started, "
    "4 another launcher runs in this folder, 5 files stayed active after the game, "
    "-666 the language archive is missing.";

// Like kNoCommonControlsText, it ends by saying the game starts anyway. The repair texts below end
// with "Nothing was replaced" instead.
const char kNoLockText[] =
    "The launcher can't update: the game folder's lock file could not be made "
    "(launcher.lck).\n\n"
    "Give your account write access to the game folder and remove anything named "
    "launcher.lck that is not a file (such as a folder), then start the launcher again. "
    "The game starts now without the update.";
const char kNoCommonControlsText[] =
    "The launcher can't show the download: the system's common controls (comctl32.dll) "
    "could not be loaded.\n\n"
    "Under Wine, remove any override of comctl32 in winecfg (Libraries); on Windows, repair "
    "the system files (sfc /scannow). The game starts now without the update.";

const char kRepairCaption[] = "Repairing Karvend 2";
const char kRepairNoInternetText[] =
    "The damaged files of Karvend 2 could not be downloaded: the modification's server could "
    "not be reached, or the download broke off.\n\n"
    "Nothing was replaced. Please make sure you are connected to the Internet; the next start "
    "offers the repair again.";
const char kRepairNoPartFileText[] =
    "The damaged files of Karvend 2 could not be downloaded: a file ending in .part could not "
    "be written in the game folder.\n\n"
    "Nothing was replaced. Please check the folder's permissions and the free disk space.";
const char kRepairBadDownloadText[] =
    "A file downloaded for the repair of Karvend 2 does not match the modification's signed "
    "list of files, from any of its servers.\n\n"
    "Nothing was replaced.";
const char kRepairNoCommonControlsText[] =
    "The launcher can't show the repair's download: the system's common controls "
    "(comctl32.dll) could not be loaded.\n\n"
    "Under Wine, remove any override of comctl32 in winecfg (Libraries); on Windows, repair "
    "the system files (sfc /scannow). Nothing was replaced.";
