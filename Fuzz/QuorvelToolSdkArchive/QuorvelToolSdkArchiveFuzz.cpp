// An SDK file comes from whoever publishes or hands over a game's SDK, and the Mod tool writes its
// entries to disk. Any bytes must read as a refusal with a QV4301 text, or as entries whose names
// are plain relative paths, each once, whose contents fit in the input; never a crash.

#include "SdkArchive.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{
	void Require(bool bCondition)
	{
		if (!bCondition)
		{
			std::abort();
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
	std::vector<FSdkArchiveEntry> Entries;
	std::string Error;
	if (!QuorvelSdkArchive::ReadEntries(Bytes, Entries, Error))
	{
		Require(Error.rfind("QV4301: ", 0) == 0);
		return 0;
	}
	std::set<std::string> Names;
	size_t Total = 0;
	for (const FSdkArchiveEntry& Entry : Entries)
	{
		Require(QuorvelSdkArchive::IsPlainRelativePath(Entry.Name) && Names.insert(Entry.Name).second);
		Total += Entry.Data.size() + Entry.Name.size();
	}
	Require(Total <= Size);
	return 0;
}
