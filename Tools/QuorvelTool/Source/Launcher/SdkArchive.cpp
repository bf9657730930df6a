/*
 * Walks an archive held in memory and turns its bytes into named entries, without decompressing
 * anything. ReadEntries passes once over the local headers and, when bytes remain, carries on
 * through the directory and end records from the offset it reached, so these parts must lie back
 * to back. A refusal sets the error text and may leave the entry list partly filled, so the list
 * counts only after a true result.
 */
#include "SdkArchive.h"

#include <cstdint>
#include <set>

namespace
{
	constexpr size_t LocalHeaderSize = 30;
	constexpr size_t CentralHeaderSize = 46;
	constexpr size_t EndRecordSize = 22;
	constexpr uint32_t UnixHost = 3;
	constexpr uint32_t AnyExecuteBit = 0111;

	// Joins up to four bytes, lowest first: 34 12 gives 0x1234. The cast through unsigned char
	// keeps bytes from 0x80 up from being sign-extended. There is no range check here, so callers
	// check the size first.
	uint32_t Little(const std::string& Bytes, size_t Offset, size_t Size)
	{
		uint32_t Value = 0;
		for (size_t Index = 0; Index < Size; ++Index)
		{
			Value |= static_cast<uint32_t>(static_cast<unsigned char>(Bytes[Offset + Index])) << (8 * Index);
		}
		return Value;
	}

	bool HasSignature(const std::string& Bytes, size_t Offset, const char* Signature)
	{
		return Bytes.size() >= Offset + 4 && Bytes.compare(Offset, 4, Signature, 4) == 0;
	}

	bool Refuse(std::string& OutError, const std::string& Text)
	{
		OutError = "QV4301: " + Text;
		return false;
	}
}

bool QuorvelSdkArchive::IsPlainRelativePath(const std::string& Name)
{
	// The explicit length 3 puts the NUL character into the refused set, which a plain C string
	// would cut off.
	if (Name.empty() || Name.size() > 1024 || Name.front() == '/' || Name.back() == '/' || Name.find_first_of(std::string("\\:\0", 3)) != std::string::npos)
	{
		return false;
	}
	size_t Start = 0;
	while (Start <= Name.size())
	{
		const size_t End = Name.find('/', Start);
		const std::string Segment = Name.substr(Start, End == std::string::npos ? std::string::npos : End - Start);
		if (Segment.empty() || Segment == "." || Segment == "..")
		{
			return false;
		}
		if (End == std::string::npos)
		{
			break;
		}
		Start = End + 1;
	}
	return true;
}

bool QuorvelSdkArchive::ReadEntries(const std::string& Bytes, std::vector<FSdkArchiveEntry>& OutEntries, std::string& OutError)
{
	OutEntries.clear();
	std::set<std::string> Names;
	size_t Offset = 0;
	while (HasSignature(Bytes, Offset, "PK\x03\x04"))
	{
		if (Bytes.size() < Offset + LocalHeaderSize)
		{
			return Refuse(OutError, "truncated SDK entry");
		}
		const uint32_t Flags = Little(Bytes, Offset + 6, 2);
		const uint32_t Size = Little(Bytes, Offset + 22, 4);
		const size_t NameSize = Little(Bytes, Offset + 26, 2);
		const size_t Start = Offset + LocalHeaderSize + NameSize + Little(Bytes, Offset + 28, 2);
		// Start is compared with the size before the subtraction, which could otherwise wrap
		// around. Flag bit 0 marks encryption and bit 3 sizes deferred until after the data.
		if ((Flags & 0x9) != 0 || Little(Bytes, Offset + 8, 2) != 0 || Little(Bytes, Offset + 18, 4) != Size || Bytes.size() < Start
			|| Bytes.size() - Start < Size)
		{
			return Refuse(OutError, "SDK entries must be stored whole");
		}
		FSdkArchiveEntry Entry{Bytes.substr(Offset + LocalHeaderSize, NameSize), Bytes.substr(Start, Size), false};
		if (!IsPlainRelativePath(Entry.Name) || !Names.insert(Entry.Name).second)
		{
			return Refuse(OutError, "invalid SDK entry name");
		}
		OutEntries.push_back(std::move(Entry));
		Offset = Start + Size;
	}
	// An archive that ends with its last entry is complete without a directory, and its entries
	// stay non-executable. Empty input also ends here, as true with no entries.
	if (Offset == Bytes.size())
	{
		return true;
	}

	// The central directory names the same entries, in the same order, and carries their modes.
	for (FSdkArchiveEntry& Entry : OutEntries)
	{
		if (!HasSignature(Bytes, Offset, "PK\x01\x02") || Bytes.size() < Offset + CentralHeaderSize)
		{
			return Refuse(OutError, "SDK directory does not match its entries");
		}
		const size_t NameSize = Little(Bytes, Offset + 28, 2);
		const size_t Next = Offset + CentralHeaderSize + NameSize + Little(Bytes, Offset + 30, 2) + Little(Bytes, Offset + 32, 2);
		if (Bytes.size() < Next || Bytes.compare(Offset + CentralHeaderSize, NameSize, Entry.Name) != 0 || NameSize != Entry.Name.size())
		{
			return Refuse(OutError, "SDK directory does not match its entries");
		}
		// The high byte of the first field names the host system, and the upper half of the
		// attributes holds the Unix mode. Mode 0755 & 0111 is non-zero, so the entry is
		// executable; 0644 & 0111 is zero.
		Entry.bExecutable = (Little(Bytes, Offset + 4, 2) >> 8) == UnixHost && ((Little(Bytes, Offset + 38, 4) >> 16) & AnyExecuteBit) != 0;
		Offset = Next;
	}
	// The end record's comment length must lead exactly to the last byte.
	if (!HasSignature(Bytes, Offset, "PK\x05\x06") || Bytes.size() < Offset + EndRecordSize || Little(Bytes, Offset + 10, 2) != OutEntries.size()
		|| Bytes.size() != Offset + EndRecordSize + Little(Bytes, Offset + 20, 2))
	{
		return Refuse(OutError, "SDK directory does not match its entries");
	}
	return true;
}
