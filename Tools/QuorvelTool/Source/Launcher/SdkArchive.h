#pragma once

#include <string>
#include <vector>

// The files of an SDK file (".qvsdk"): a ZIP archive of stored entries whose first entry is the
// descriptor "sdk.json". The SDK project's files lie under their project-relative paths; entries
// under "Engine/" are the game's engine files, which belong beside the SDK project folder (the
// game program the SDK carries finds them there, as in the game's own install).
struct FSdkArchiveEntry
{
	std::string Name;
	std::string Data;
	bool bExecutable = false;
};

namespace QuorvelSdkArchive
{
	// Every entry in archive order, read from the local headers; the central directory, when the
	// archive has one, must list the same entries and gives each one's Unix mode. Refuses (false with
	// a QV4301 text) compressed, encrypted or deferred-size entries, a name that is not a plain
	// relative path, a name given twice, and anything after the archive.
	bool ReadEntries(const std::string& Bytes, std::vector<FSdkArchiveEntry>& OutEntries, std::string& OutError);
	// A relative path of "/"-separated segments, none empty, ".", "..", or holding "\" or ":".
	bool IsPlainRelativePath(const std::string& Name);
}
