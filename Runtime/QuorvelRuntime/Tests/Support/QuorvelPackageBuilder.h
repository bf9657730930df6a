#pragma once

#include "CoreMinimal.h"

#include <string>
#include <vector>

// Builds ZIP archives and Mod packages (".umod") in memory for tests and tool stand-ins, with zlib
// for deflate. The result records where every structure lies, so a test can corrupt one field.

enum class EQuorvelZipMethod : uint16
{
	Stored = 0,
	Deflate = 8,
};

struct FQuorvelZipEntry
{
	// Raw name bytes (UTF-8 for non-ASCII names; the UTF-8 flag is then set automatically).
	std::string Name;
	std::vector<uint8> Data;
	EQuorvelZipMethod Method = EQuorvelZipMethod::Deflate;
	// Added to the general purpose flags of both headers.
	uint16 ExtraFlags = 0;
	uint32 ExternalAttributes = 0;
};

// Where one entry's structures lie in the built archive.
struct FQuorvelZipEntryLayout
{
	uint64 LocalHeaderOffset = 0;
	uint64 DataOffset = 0;
	uint64 CompressedSize = 0;
	uint64 CentralHeaderOffset = 0;
};

struct FQuorvelZipImage
{
	std::vector<uint8> Bytes;
	std::vector<FQuorvelZipEntryLayout> Entries;
	uint64 CentralDirectoryOffset = 0;
	uint64 CentralDirectorySize = 0;
	// The 32-bit end record; for ZIP64 the ZIP64 record and its locator lie just before it.
	uint64 EndRecordOffset = 0;
	uint64 Zip64EndRecordOffset = 0;

	void PutU16(uint64 Offset, uint16 Value);
	void PutU32(uint64 Offset, uint32 Value);
	void PutU64(uint64 Offset, uint64 Value);

	// Field offsets within the structures, for corrupting them.
	static constexpr uint64 CentralFlags = 8;
	static constexpr uint64 CentralMethod = 10;
	static constexpr uint64 CentralCrc = 16;
	static constexpr uint64 CentralCompressedSize = 20;
	static constexpr uint64 CentralUncompressedSize = 24;
	static constexpr uint64 CentralDiskStart = 34;
	static constexpr uint64 CentralExternalAttributes = 38;
	static constexpr uint64 CentralLocalOffset = 42;
	static constexpr uint64 CentralName = 46;
	static constexpr uint64 LocalFlags = 6;
	static constexpr uint64 LocalMethod = 8;
	static constexpr uint64 LocalNameLength = 26;
	static constexpr uint64 LocalName = 30;
	static constexpr uint64 EndThisDisk = 4;
	static constexpr uint64 EndDirectoryDisk = 6;
	static constexpr uint64 EndEntriesOnDisk = 8;
	static constexpr uint64 EndTotalEntries = 10;
	static constexpr uint64 EndDirectorySize = 12;
	static constexpr uint64 EndDirectoryOffset = 16;
	static constexpr uint64 EndCommentLength = 20;
};

class FQuorvelZipBuilder
{
public:
	FQuorvelZipBuilder& Add(FQuorvelZipEntry Entry);
	FQuorvelZipBuilder& Add(const std::string& Name, const std::string& Text, EQuorvelZipMethod Method = EQuorvelZipMethod::Deflate);
	FQuorvelZipBuilder& Add(const std::string& Name, std::vector<uint8> Data, EQuorvelZipMethod Method = EQuorvelZipMethod::Deflate);
	// Writes every size and offset through the ZIP64 extra field and the ZIP64 end records.
	FQuorvelZipBuilder& UseZip64(bool bInZip64 = true);

	FQuorvelZipImage Build() const;

private:
	std::vector<FQuorvelZipEntry> Entries;
	bool bZip64 = false;
};

class FQuorvelTestSigningKey;

// A Mod package in the source layout. Runtime entries go into the inner "runtime.zip" (runtime
// layout), stored as the package's last entry when there is at least one.
//
// Signing: SignRuntime adds "signature.ed25519", the signature of the runtime's "manifest.json"
// exactly as added, after the other runtime entries. The manifest text itself must name the key
// (FQuorvelTestSigningKey::PublicKeyBase64) for the package to verify.
class FQuorvelPackageBuilder
{
public:
	FQuorvelPackageBuilder& AddSource(const std::string& Name, const std::string& Text, EQuorvelZipMethod Method = EQuorvelZipMethod::Deflate);
	FQuorvelPackageBuilder& AddRuntime(const std::string& Name, const std::string& Text, EQuorvelZipMethod Method = EQuorvelZipMethod::Deflate);
	FQuorvelPackageBuilder& UseZip64(bool bInZip64 = true);
	// Signs with Key, or with the process's shared test key when Key is null. The test fails at
	// build time when the runtime has no "manifest.json".
	FQuorvelPackageBuilder& SignRuntime(const FQuorvelTestSigningKey* Key = nullptr);

	bool HasRuntime() const { return !Runtime.empty(); }
	FQuorvelZipImage BuildRuntime() const;
	FQuorvelZipImage Build() const;
	// Builds and writes the package; the fixture fails the test when the file cannot be written.
	void Write(const FString& Path) const;

private:
	std::vector<FQuorvelZipEntry> Source;
	std::vector<FQuorvelZipEntry> Runtime;
	bool bZip64 = false;
	const FQuorvelTestSigningKey* SigningKey = nullptr;
	bool bSignRuntime = false;
};

std::vector<uint8> ToBytes(const std::string& Text);
