#include "request/player_texts.h"

// One definition a line (adjacent literals allowed), so a test can read the
// table as it stands.
const char kReinstallText[] = "Please reinstall, there are some Corrupt/Missing files";
const char kNoPackText[] = "You dont have Expack0X installed";
const char kNoLanguageText[] = "You dont have this language installed";
const char kAlreadyRunningText[] =
    "The launcher is already running in this folder.\n\n"
    "Wait until it has ended, with the game or the map editor it started.";
const char kNoJournalText[] =
    "Can't write launcher.journal in the game folder, so nothing was renamed and the game was "
    "not started.\n\n"
    "Please check the folder's permissions and the free disk space.";

const char kNameOutsideFolderText[] =
    "The name \"%s\" given to -extrarename is not a name in the game folder, so nothing was "
    "renamed and the game was not started.\n\n"
    "A name may not begin with a backslash or hold a drive, a \".\" or \"..\" part, or any "
    "of < > : \" / | ? *.";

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
const char kBadChecksumText[] =
    "The downloaded patch does not match the update server's checksum and was not installed.";

const char kErrorCaption[] = "Error";
const char kExpackCaption[] = "Expack0X";
const char kLanguageCaption[] = "LanguageError";
const char kLauncherCaption[] = "Launcher";
const char kNewUpdateCaption[] = "New Update Available";
const char kAutomaticUpdateCaption[] = "Authomatic Update";
const char kCheckCaption[] = "Karvend 2 Launcher check";

const char kCopyButton[] = "&Copy";
const char kCloseButton[] = "Close";
