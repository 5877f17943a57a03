#pragma once

// Under a file-size limit (ulimit -f, RLIMIT_FSIZE) a write past it raises SIGXFSZ, which
// ends a program at once and leaves its temporary files behind. With the signal ignored the
// write fails with EFBIG instead, and the program reports it as any failed write. Call once,
// early in main.
void reportWritesPastTheFileSizeLimit();
