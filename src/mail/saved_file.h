// Writing a downloaded attachment to its file. Safe when downloads of the same or other
// attachments run side by side in this or another process.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace mail {

// Replaces the file at path with the bytes in one step: they go to a new temporary file
// ".<temp_stem>.part-XXXXXX" in the same folder, which is flushed to disk and then
// renamed over the name. A reader sees the old file or the new one, whole, never a part;
// a failed write (a full disk, a file-size limit) leaves the old file as it was and removes
// its temporary file. A link planted at the name is replaced, never followed. The new
// file's mode follows the umask, as any newly created file's does.
//
// The temporary file is locked while it is written. Temporary files of the same stem
// whose lock can be taken are left over from a download that died (killed, or the app
// ended mid-write) and are removed first; one that a running download holds stays. On a
// file system without locks (flock answers ENOLCK, EOPNOTSUPP or ENOSYS) the file is
// written unlocked and no leftover is removed. Every failure removes the temporary file.
//
// A write past the process's file-size limit fails with the system's text instead of
// ending the process.
shell::Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                 const std::string& temp_stem);

}  // namespace mail
