#pragma once
// Replacing a file whole: the text goes to a temporary file in the same folder, which is then
// renamed over the target, so a crash leaves the old file or the new one, never half of either.

#include <string>

// `secret`: the new file is readable by its owner only from its creation on (0600; on Windows an
// access list that admits the user alone); otherwise 0644 less the umask, or the folder's entries.
// False with `error` set when it could not be written; the target is then as it was.
bool ReplaceFileContents(const std::string& path, const std::string& text, bool secret, std::string& error);
