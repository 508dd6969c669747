#pragma once

// libjxl as Debian builds it (0.7) prints every failed check of a damaged file on standard error
// ("./lib/jxl/dec_ans.cc:345: JXL_RETURN_IF_ERROR ..."), 5 to 12 lines a file, and offers no
// option to stop it. This points the library's own use of `stderr` at a stream that discards
// what is written, so its diagnostics never reach the terminal, while the rest of the program
// (and every other library) keeps standard error. Done once; where it cannot be done (not an
// ELF system, the library's relocations not found), the diagnostics stay as they were.
void QuietLibjxl();
