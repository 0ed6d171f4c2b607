// TempFile: an unlinked temporary file, for bytes a film needs to come back to (a decompressed
// recording, keyframes past their memory budget). It has no name from the start where the file
// system allows it (O_TMPFILE), else it is made with mkstemp and unlinked at once: either way
// nothing is left behind, whatever way the program ends.
#pragma once

#include <string>

namespace film {

// $TMPDIR when it is an absolute path, else /tmp.
std::string TemporaryFolder();

// A descriptor open for reading and writing on a new unlinked file in folder, or -1 with error
// set. tryTmpfile false goes straight to mkstemp and unlink (the fallback, for tests).
int OpenUnlinkedTempFile(const std::string& folder, std::string& error, bool tryTmpfile = true);

}  // namespace film
