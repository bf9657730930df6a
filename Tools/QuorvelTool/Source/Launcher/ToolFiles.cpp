/*
 * Converts paths to and from UTF-8 and moves whole files between disk and memory, reporting
 * failure as false.
 */
#include "ToolFiles.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

fs::path QuorvelToolFiles::ToPath(const std::string& Utf8)
{
	// Going through char8_t makes the path read the bytes as UTF-8 whatever the system's narrow
	// encoding.
	return fs::path(std::u8string(Utf8.begin(), Utf8.end())).make_preferred();
}

std::string QuorvelToolFiles::FromPath(const fs::path& Path)
{
	const std::u8string Text = Path.u8string();
	return std::string(Text.begin(), Text.end());
}

bool QuorvelToolFiles::ReadCapped(const fs::path& Path, uintmax_t Cap, std::string& Out)
{
	std::error_code Error;
	const uintmax_t Size = fs::file_size(Path, Error);
	if (Error || Size > Cap || !fs::is_regular_file(Path, Error))
	{
		return false;
	}
	std::ifstream Stream(Path, std::ios::binary);
	// The buffer gets its full size before the read, so a file that has shrunk since gives a short
	// count and false. An empty file succeeds.
	Out.assign(static_cast<size_t>(Size), '\0');
	return Stream.read(Out.data(), static_cast<std::streamsize>(Size)) && Stream.gcount() == static_cast<std::streamsize>(Size);
}

bool QuorvelToolFiles::WriteReplacing(const fs::path& Path, const std::string& Bytes)
{
	std::error_code Error;
	fs::create_directories(Path.parent_path(), Error);
	const fs::path Temporary = Path.string() + ".writing";
	{
		std::ofstream Stream(Temporary, std::ios::binary | std::ios::trunc);
		if (!Stream.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size())))
		{
			return false;
		}
	}
	// The block above closes the stream before the rename.
	fs::rename(Temporary, Path, Error);
	return !Error;
}
