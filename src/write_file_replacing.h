// Saving a file whole under its name: the body is written first, the name taken only after.
#pragma once

#include <optional>
#include <string>

#include "command_result.h"

namespace pictorium {

// How a save stages the body before it takes its name. kUnnamedFirst (the download command's)
// writes into an unnamed file in the folder, which a crash or kill leaves nowhere, and falls back
// to a named temporary file (".pictorium-download-<hex>.part", left behind by a crash) where the
// file system refuses unnamed files; kNamedOnly takes the fallback straight away.
enum class SaveStaging { kUnnamedFirst, kNamedOnly };

// Writes `body` whole to `path`, an entry directly inside the existing folder `dir`, and only then
// gives it that name, replacing a file or symlink there (not following it) and keeping a replaced
// file's permissions; a new file gets 0666 before the mask. A failure answers the system's text
// and leaves `path` as it was and no temporary file; two saves of one name never mix their
// bodies. Nothing is synced: a download lost to a power cut is fetched again with one click.
std::optional<CommandError> write_file_replacing(const std::string& dir, const std::string& path,
                                                 const std::string& body,
                                                 SaveStaging staging = SaveStaging::kUnnamedFirst);

}  // namespace pictorium
