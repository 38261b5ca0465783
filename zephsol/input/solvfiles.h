// The files a solver list names, checked before any of them is opened.
//
// check_list_files ends the run when it would destroy a file it reads or
// write one file for two purposes:
//   - an output (the listing "LIST", the error log "ERRO", the convergence
//     log "CONV", the result file "POST", the progress file "STAT", the new
//     problem tape "NPTP") is an input: the input deck "INPT", "SOLV.LST"
//     itself, or the old problem tape "OPTP", whether or not the deck
//     restarts from it (the restart is only known from the deck);
//   - two outputs are one file;
//   - an input or an output is a file the run makes and removes for itself:
//     the progress file's replacement written beside it ("<name>.new"), the
//     new tape's copy "NPTP.NEW", the directory's lock file, the work files
//     "WORK01" to "WORK99";
//   - the new problem tape exists and is not a regular file (a tape is
//     positioned, copied and replaced).
// One file: the same device and inode where the file exists, else the same
// path once links, "." and ".." are resolved. A file that exists and is not
// a regular file (a device, a pipe) may serve several purposes: it is
// written as a stream and never cut or replaced.
//
// A refusal is one console line naming both keys and the file, for example
// " POST and INPT name one file: demo.dat"; the run ends with exit status 1
// and writes nothing.
#pragma once

namespace zephsol {

void check_list_files();

}  // namespace zephsol
