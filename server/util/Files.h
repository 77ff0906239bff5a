// Files of the data folder. It holds secrets (the database with its password hashes, mails with live reset
// links, the players' messages), so the folder is the server user's alone (0700) and so is every file the
// server puts there (0600).
#pragma once

#include <filesystem>
#include <string_view>

namespace rv::server {

// Creates the folder with mode 0700, or puts an existing one (when it is ours) and the files the server
// keeps in it (the SQLite database with its journal files, outbox/*.eml, feedback/*.txt) back to 0700 and
// 0600, logging each change. Other entries are left alone: the folder may be shared with other things.
void SecureDataDir(const std::filesystem::path& dir);
// Creates `dir` (and its parents) if needed with mode 0700.
void CreatePrivateDir(const std::filesystem::path& dir);
// Creates or fixes `file` so that only its owner can read it (0600); a missing file is created empty.
void MakePrivateFile(const std::filesystem::path& file);
// Writes `data` to a new file created with mode 0600 (never through an existing one). False on failure.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view data);

}  // namespace rv::server
