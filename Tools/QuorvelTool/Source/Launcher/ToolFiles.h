#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Files as the tool's commands read and write them: UTF-8 paths, size-capped reads and writes that
// replace a file whole.
namespace QuorvelToolFiles
{
	std::filesystem::path ToPath(const std::string& Utf8);
	std::string FromPath(const std::filesystem::path& Path);
	// False for a missing file, one that is not regular, or one larger than Cap bytes.
	bool ReadCapped(const std::filesystem::path& Path, uintmax_t Cap, std::string& Out);
	// Written beside the target and moved over it, so a reader never sees half a file.
	bool WriteReplacing(const std::filesystem::path& Path, const std::string& Bytes);
}
