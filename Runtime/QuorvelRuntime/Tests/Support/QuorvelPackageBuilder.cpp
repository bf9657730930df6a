/*
 * Collects archive entries and serialises them into ZIP bytes in memory, noting the offset of each
 * structure along the way. The ZIP builder makes two passes over its entries in insertion order,
 * first local headers with data, then the central directory, and finishes with the end records.
 * The package builder sits on top: it turns its runtime entries into an archive of their own,
 * optionally signed, and embeds that in the outer archive after the source entries. Building
 * leaves the builders unchanged, so it can be repeated.
 */
#include "QuorvelPackageBuilder.h"

#include "QuorvelArchiveDeflate.h"
#include "QuorvelTestSigning.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{
	void Append16(std::vector<uint8>& Out, uint32 Value)
	{
		Out.push_back(uint8(Value));
		Out.push_back(uint8(Value >> 8));
	}

	// Low half first gives the little-endian order ZIP requires: 0x04034b50 becomes the bytes 50
	// 4B 03 04.
	void Append32(std::vector<uint8>& Out, uint32 Value)
	{
		Append16(Out, Value & 0xFFFF);
		Append16(Out, Value >> 16);
	}

	void Append64(std::vector<uint8>& Out, uint64 Value)
	{
		Append32(Out, uint32(Value));
		Append32(Out, uint32(Value >> 32));
	}

	bool IsAsciiName(const std::string& Name)
	{
		for (char C : Name)
		{
			if (uint8(C) >= 0x80)
			{
				return false;
			}
		}
		return true;
	}

	uint32 Crc32Of(const std::vector<uint8>& Data)
	{
		// For a null buffer zlib returns its initial value 0, which is also the CRC of no data.
		return uint32(crc32(0, Data.empty() ? nullptr : Data.data(), uInt(Data.size())));
	}
}

std::vector<uint8> ToBytes(const std::string& Text)
{
	return std::vector<uint8>(Text.begin(), Text.end());
}

// Overwrites existing bytes in little-endian order and never grows the image; at() throws
// std::out_of_range for an offset past the end.
void FQuorvelZipImage::PutU16(uint64 Offset, uint16 Value)
{
	Bytes.at(Offset) = uint8(Value);
	Bytes.at(Offset + 1) = uint8(Value >> 8);
}

void FQuorvelZipImage::PutU32(uint64 Offset, uint32 Value)
{
	PutU16(Offset, uint16(Value));
	PutU16(Offset + 2, uint16(Value >> 16));
}

void FQuorvelZipImage::PutU64(uint64 Offset, uint64 Value)
{
	PutU32(Offset, uint32(Value));
	PutU32(Offset + 4, uint32(Value >> 32));
}

FQuorvelZipBuilder& FQuorvelZipBuilder::Add(FQuorvelZipEntry Entry)
{
	Entries.push_back(std::move(Entry));
	return *this;
}

FQuorvelZipBuilder& FQuorvelZipBuilder::Add(const std::string& Name, const std::string& Text, EQuorvelZipMethod Method)
{
	return Add(Name, ToBytes(Text), Method);
}

FQuorvelZipBuilder& FQuorvelZipBuilder::Add(const std::string& Name, std::vector<uint8> Data, EQuorvelZipMethod Method)
{
	return Add(FQuorvelZipEntry{Name, std::move(Data), Method, 0, 0});
}

FQuorvelZipBuilder& FQuorvelZipBuilder::UseZip64(bool bInZip64)
{
	bZip64 = bInZip64;
	return *this;
}

FQuorvelZipImage FQuorvelZipBuilder::Build() const
{
	FQuorvelZipImage Image;
	std::vector<uint8>& Out = Image.Bytes;
	std::vector<uint32> Crcs;
	for (const FQuorvelZipEntry& Entry : Entries)
	{
		std::vector<uint8> Deflated;
		FString DeflateError;
		if (Entry.Method == EQuorvelZipMethod::Deflate)
		{
			// A failed expectation marks the test as failed but does not stop the build.
			EXPECT_TRUE(DeflateModArchiveBytes(Entry.Data, Deflated, DeflateError)) << ToUtf8(DeflateError);
		}
		// Only Deflate transforms the data; another method number is written to the headers as
		// given, with the raw bytes behind it.
		const std::vector<uint8>& Stored = Entry.Method == EQuorvelZipMethod::Deflate ? Deflated : Entry.Data;
		const uint16 Flags = uint16(Entry.ExtraFlags | (IsAsciiName(Entry.Name) ? 0 : 0x0800));
		// ZIP defines the CRC over the uncompressed data, so it is the same for both methods.
		const uint32 Crc = Crc32Of(Entry.Data);
		Crcs.push_back(Crc);

		FQuorvelZipEntryLayout Layout;
		Layout.LocalHeaderOffset = Out.size();
		Layout.CompressedSize = Stored.size();
		Append32(Out, 0x04034b50);
		Append16(Out, bZip64 ? 45 : 20);
		Append16(Out, Flags);
		Append16(Out, uint16(Entry.Method));
		Append32(Out, 0); // time and date
		Append32(Out, Crc);
		// All ones tells a reader to take the real size from the ZIP64 extra field; without ZIP64
		// the size is cut to 32 bits.
		Append32(Out, bZip64 ? 0xFFFFFFFF : uint32(Stored.size()));
		Append32(Out, bZip64 ? 0xFFFFFFFF : uint32(Entry.Data.size()));
		Append16(Out, uint32(Entry.Name.size()));
		// The extra field takes 20 bytes: 2 for the id, 2 for the length and 16 for two 64-bit
		// sizes.
		Append16(Out, bZip64 ? 20 : 0);
		Out.insert(Out.end(), Entry.Name.begin(), Entry.Name.end());
		if (bZip64)
		{
			Append16(Out, 0x0001);
			Append16(Out, 16);
			// The extra field holds the uncompressed size first, the reverse of the order in the
			// header above.
			Append64(Out, Entry.Data.size());
			Append64(Out, Stored.size());
		}
		Layout.DataOffset = Out.size();
		Out.insert(Out.end(), Stored.begin(), Stored.end());
		Image.Entries.push_back(Layout);
	}

	Image.CentralDirectoryOffset = Out.size();
	for (size_t Index = 0; Index < Entries.size(); ++Index)
	{
		const FQuorvelZipEntry& Entry = Entries[Index];
		// The first pass pushed one layout and one CRC per entry, so the same index fits all three
		// lists.
		FQuorvelZipEntryLayout& Layout = Image.Entries[Index];
		Layout.CentralHeaderOffset = Out.size();
		Append32(Out, 0x02014b50);
		Append16(Out, 0x0300 | (bZip64 ? 45 : 20)); // made by: Unix
		Append16(Out, bZip64 ? 45 : 20);
		Append16(Out, uint16(Entry.ExtraFlags | (IsAsciiName(Entry.Name) ? 0 : 0x0800)));
		Append16(Out, uint16(Entry.Method));
		Append32(Out, 0);
		Append32(Out, Crcs[Index]);
		Append32(Out, bZip64 ? 0xFFFFFFFF : uint32(Layout.CompressedSize));
		Append32(Out, bZip64 ? 0xFFFFFFFF : uint32(Entry.Data.size()));
		Append16(Out, uint32(Entry.Name.size()));
		// Here the extra field also carries the local header offset: 4 bytes of id and length plus
		// 3 * 8 make 28.
		Append16(Out, bZip64 ? 28 : 0);
		Append16(Out, 0); // comment
		Append16(Out, 0); // disk start
		Append16(Out, 0); // internal attributes
		Append32(Out, Entry.ExternalAttributes);
		Append32(Out, bZip64 ? 0xFFFFFFFF : uint32(Layout.LocalHeaderOffset));
		Out.insert(Out.end(), Entry.Name.begin(), Entry.Name.end());
		if (bZip64)
		{
			Append16(Out, 0x0001);
			Append16(Out, 24);
			Append64(Out, Entry.Data.size());
			Append64(Out, Layout.CompressedSize);
			Append64(Out, Layout.LocalHeaderOffset);
		}
	}
	// Must be measured before the end records are appended, as they are not part of the directory.
	Image.CentralDirectorySize = Out.size() - Image.CentralDirectoryOffset;

	if (bZip64)
	{
		Image.Zip64EndRecordOffset = Out.size();
		Append32(Out, 0x06064b50);
		// The record's size leaves out its own signature and this size field: 2 + 2 + 4 + 4 + 4 *
		// 8 = 44.
		Append64(Out, 44);
		Append16(Out, 45);
		Append16(Out, 45);
		Append32(Out, 0);
		Append32(Out, 0);
		Append64(Out, Entries.size());
		Append64(Out, Entries.size());
		Append64(Out, Image.CentralDirectorySize);
		Append64(Out, Image.CentralDirectoryOffset);
		Append32(Out, 0x07064b50);
		Append32(Out, 0);
		Append64(Out, Image.Zip64EndRecordOffset);
		Append32(Out, 1);
	}
	Image.EndRecordOffset = Out.size();
	Append32(Out, 0x06054b50);
	Append16(Out, 0);
	Append16(Out, 0);
	// Without ZIP64 only the low 16 bits of the count are kept, so 65536 entries would be written
	// as 0.
	Append16(Out, bZip64 ? 0xFFFF : uint32(Entries.size()));
	Append16(Out, bZip64 ? 0xFFFF : uint32(Entries.size()));
	Append32(Out, bZip64 ? 0xFFFFFFFF : uint32(Image.CentralDirectorySize));
	Append32(Out, bZip64 ? 0xFFFFFFFF : uint32(Image.CentralDirectoryOffset));
	Append16(Out, 0);
	return Image;
}

FQuorvelPackageBuilder& FQuorvelPackageBuilder::AddSource(const std::string& Name, const std::string& Text, EQuorvelZipMethod Method)
{
	Source.push_back({Name, ToBytes(Text), Method, 0, 0});
	return *this;
}

FQuorvelPackageBuilder& FQuorvelPackageBuilder::AddRuntime(const std::string& Name, const std::string& Text, EQuorvelZipMethod Method)
{
	Runtime.push_back({Name, ToBytes(Text), Method, 0, 0});
	return *this;
}

FQuorvelPackageBuilder& FQuorvelPackageBuilder::UseZip64(bool bInZip64)
{
	bZip64 = bInZip64;
	return *this;
}

FQuorvelPackageBuilder& FQuorvelPackageBuilder::SignRuntime(const FQuorvelTestSigningKey* Key)
{
	// Only the pointer is kept, so the key must outlive the last build.
	SigningKey = Key;
	bSignRuntime = true;
	return *this;
}

FQuorvelZipImage FQuorvelPackageBuilder::BuildRuntime() const
{
	FQuorvelZipBuilder Inner;
	const FQuorvelZipEntry* Manifest = nullptr;
	for (const FQuorvelZipEntry& Entry : Runtime)
	{
		Inner.Add(Entry);
		if (Entry.Name == "manifest.json")
		{
			// Points into Runtime, which stays unchanged during this const method. With several
			// manifests the last one is signed.
			Manifest = &Entry;
		}
	}
	if (bSignRuntime)
	{
		if (Manifest == nullptr)
		{
			ADD_FAILURE() << "a signed runtime needs a manifest.json";
		}
		else
		{
			const FQuorvelTestSigningKey& Key = SigningKey ? *SigningKey : FQuorvelTestSigningKey::Shared();
			// The signature covers the uncompressed manifest bytes, so the manifest's compression
			// method does not affect it.
			Inner.Add("signature.ed25519", Key.Sign(Manifest->Data), EQuorvelZipMethod::Stored);
		}
	}
	return Inner.UseZip64(bZip64).Build();
}

FQuorvelZipImage FQuorvelPackageBuilder::Build() const
{
	FQuorvelZipBuilder Outer;
	for (const FQuorvelZipEntry& Entry : Source)
	{
		Outer.Add(Entry);
	}
	if (HasRuntime())
	{
		// Stored keeps the inner archive's bytes intact: an offset from BuildRuntime plus this
		// entry's DataOffset gives the position in the package.
		Outer.Add("runtime.zip", BuildRuntime().Bytes, EQuorvelZipMethod::Stored);
	}
	return Outer.UseZip64(bZip64).Build();
}

void FQuorvelPackageBuilder::Write(const FString& Path) const
{
	const std::vector<uint8> Bytes = Build().Bytes;
	WriteBytes(Path, Bytes);
	// Reading the file back also catches a partial write, not just a missing file.
	EXPECT_EQ(ReadBytes(Path), Bytes) << "cannot write package " << ToDisplay(Path);
}
