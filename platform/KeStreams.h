// The process's standard streams: whether two of them reach the same place,
// and the "console" choice of the command line.
#pragma once

// True when standard output and standard error are the same open file
// (typically one terminal), so that a second copy of a line is noise.
bool keStdoutSharesStderr();

// Points standard input, output and error at the controlling terminal of the
// process that started us, when there is one. Returns false and leaves the
// streams as they are otherwise.
bool keAttachToConsole();
