#pragma once
// The content digest of a file for the duplicate check of a tree held in
// memory and for the PDF summary: SHA-256 as 64 lower-case hexadecimal
// characters. Read 1 MiB at a time, so a file of any size hashes in
// constant memory.
//
// Only a regular file that stays the same file, unchanged, while it is read
// gets a digest: a symbolic link, a FIFO or device put in its place, a file
// that cannot be opened or read, or one that changed meanwhile gets none
// (it then takes part in no duplicate group).

#include <optional>
#include <string>

std::optional<std::string> QVSHA256HexForFileURL(const std::string &path);
