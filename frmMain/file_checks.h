// What the window finds out about a file by itself, to tell the user why the module could
// not use it; the module answers only with true or false.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>

// The path that names the file whose name Qt shows as text, whatever characters it holds.
std::filesystem::path ModulePath(const QString& path);

// Why the file cannot be opened for reading, or nothing when it can.
std::optional<QString> ReadProblem(const std::filesystem::path& path);

// Why a change to the file failed, as far as the file system tells: gone, not a regular
// file, too large, not writable; else the error the failing call left in errno (0: none).
// Empty when no reason is known.
QString WriteProblem(const std::filesystem::path& path, int savedErrno);

// True for an existing regular file too short to end in a 128-byte ID3v1 block, from which
// there is therefore nothing to remove.
bool TooShortForID3v1(const std::filesystem::path& path);
