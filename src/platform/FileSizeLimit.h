#ifndef TOLVEX_FILE_SIZE_LIMIT_H
#define TOLVEX_FILE_SIZE_LIMIT_H

// From here on a write that the file-size limit (ulimit -f) refuses fails
// with EFBIG, as a write to a full disk fails, instead of ending the process
// with SIGXFSZ: a save then fails and reports it. The signal is caught, not
// ignored, so that the programs the process starts get the default back.
void failWritesPastTheFileSizeLimit();

#endif
