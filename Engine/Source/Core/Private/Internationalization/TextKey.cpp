#include "Internationalization/TextKey.h"

#include <mutex>
#include <unordered_map>

namespace
{
	uint32 HashUnits(const TCHAR* Chars, int32 Len)
	{
		uint32 Hash = 2166136261u;
		for (int32 Index = 0; Index < Len; ++Index)
		{
			Hash = (Hash ^ static_cast<uint32>(Chars[Index])) * 16777619u;
		}
		return Hash;
	}
}

// Every interned string, split by hash into shards with a lock each, so that threads making keys
// seldom wait on one another. Never freed: keys stay valid until the process ends.
struct FTextKeyTable
{
	struct FShard
	{
		std::mutex Mutex;
		std::unordered_multimap<uint32, const void*> Entries;
	};
	static constexpr uint32 ShardCount = 64;
	FShard Shards[ShardCount];

	static FTextKeyTable& Get()
	{
		// Made once and kept reachable until exit, so no key outlives its string.
		static FTextKeyTable* Table = new FTextKeyTable;
		return *Table;
	}
};

FTextKey::FTextKey(const TCHAR* InStr)
	: Entry(InStr ? Intern(InStr, static_cast<int32>(std::char_traits<TCHAR>::length(InStr)), nullptr) : nullptr)
{
}

FTextKey::FTextKey(const FString& InStr)
	: Entry(Intern(*InStr, InStr.Len(), nullptr))
{
}

FTextKey::FTextKey(FString&& InStr)
	: Entry(Intern(*InStr, InStr.Len(), &InStr))
{
}

const FString& FTextKey::EmptyString()
{
	static const FString Empty;
	return Empty;
}

const FTextKey::FEntry* FTextKey::Intern(const TCHAR* Chars, int32 Len, FString* Movable)
{
	if (Len == 0)
	{
		return nullptr;
	}
	const uint32 Hash = HashUnits(Chars, Len);
	FTextKeyTable::FShard& Shard = FTextKeyTable::Get().Shards[Hash % FTextKeyTable::ShardCount];
	std::lock_guard<std::mutex> Lock(Shard.Mutex);
	const auto Range = Shard.Entries.equal_range(Hash);
	for (auto It = Range.first; It != Range.second; ++It)
	{
		const FEntry* Existing = static_cast<const FEntry*>(It->second);
		if (Existing->Str.Len() == Len && FMemory::Memcmp(*Existing->Str, Chars, Len * sizeof(TCHAR)) == 0)
		{
			return Existing;
		}
	}
	FEntry* Made = new FEntry;
	Made->Str = Movable ? MoveTemp(*Movable) : FString(Len, Chars);
	Made->Hash = Hash;
	Shard.Entries.emplace(Hash, Made);
	return Made;
}

uint32 FTextKey::HashCaseSensitive(const FString& InStr)
{
	return HashUnits(*InStr, InStr.Len());
}
