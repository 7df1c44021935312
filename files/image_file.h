#pragma once

#include <string>

// True when the first byte is 'S' (S-record) or ':' (Intel HEX); an empty file is false.
// A file that can't be opened throws std::runtime_error: "File not found" for a missing file,
// else a text naming the file and the system's reason.
bool IsImageFile(const std::string &fileName);
