#pragma once
// Replacing a file whole: the text goes to a temporary file in the same folder, which is then
// renamed over the target, so a crash leaves the old file or the new one, never half of either.

#include <string>

// `secret`: the new file is readable by its owner only (0600 from its creation on); otherwise 0644
// less the umask. False with `error` set when it could not be written; the target is then as it was.
bool ReplaceFileContents(const std::string& path, const std::string& text, bool secret, std::string& error);
