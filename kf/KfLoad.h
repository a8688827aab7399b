// The one entry point for both KF forms.
#pragma once

#include "kf/KfDocument.h"

#include <cstdint>
#include <vector>

// Reads the whole file through the file layer (see kf/KfStream.h) and parses
// it. Null, with nothing logged, when the file cannot be opened, is empty or
// cannot be read whole; null with a logged reason when it is not valid KF.
KfDocumentPtr kfLoadFile(const char* path);

// Tells the form from the first twelve bytes and parses. Takes the buffer:
// a binary document keeps it, a text parse releases it. Null on failure,
// with the reason logged.
KfDocumentPtr kfParse(std::vector<uint8_t> buffer);
