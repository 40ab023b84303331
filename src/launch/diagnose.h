// "-diagnose": a self-check for a player who is stuck. It starts nothing,
// renames nothing and installs nothing; it looks at the game folder,
// launcher.ini, the registry, the archives and the update server, and shows
// in a window of its own (and prints to the standard output or the console
// it was started from) what is OK and, for each problem, what to do.
#pragma once

const int kExitDiagnosedOk = 0;
const int kExitDiagnosedProblems = 1;


// Runs the checks and shows the report; `in_program_folder` says whether the
// program's own folder became the working folder. Returns kExitDiagnosedOk
// when every check is OK.
int run_diagnose(bool in_program_folder);
