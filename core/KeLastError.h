// The last error's flag without the log's lock: the script commands ask it
// after every call (core/KeLog.h has the rest of the last error).
#pragma once

// Whether a last error is kept.
bool keHasLastError();
