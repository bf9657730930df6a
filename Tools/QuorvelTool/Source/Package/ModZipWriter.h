#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes a ZIP archive in memory: stored or deflated entries, one central directory, no
// encryption, no multi-disk. Entry times are fixed (1980-01-01), so the same entries always give
// the same bytes. Archives of 4 GiB or more are refused rather than written as ZIP64.
class FModZipWriter
{
public:
	enum class EMethod : uint16_t
	{
		Stored = 0,
		Deflate = 8,
	};

	// Name is UTF-8 with "/" separators. A UnixMode other than 0 (for example 0755) is recorded in
	// the central directory as the entry's file mode, made on a Unix host.
	void Add(const std::string& Name, const std::vector<uint8_t>& Data, EMethod Method = EMethod::Deflate, uint32_t UnixMode = 0);
	// False with a QV-coded text when the archive cannot be written.
	bool Finish(std::vector<uint8_t>& OutBytes, std::string& OutError) const;

private:
	struct FEntry
	{
		std::string Name;
		std::vector<uint8_t> Data;
		EMethod Method;
		uint32_t UnixMode;
	};
	std::vector<FEntry> Entries;
};
