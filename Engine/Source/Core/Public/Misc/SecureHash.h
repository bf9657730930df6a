#pragma once

#include "CoreTypes.h"
#include "Containers/UnrealString.h"

// A SHA-1 digest.
struct CORE_API FSHAHash
{
	uint8 Hash[20] = {};

	// 40 upper-case hex digits.
	FString ToString() const;

	friend bool operator==(const FSHAHash& X, const FSHAHash& Y);
	friend bool operator!=(const FSHAHash& X, const FSHAHash& Y) { return !(X == Y); }
};

// SHA-1, in one call or over several updates.
class CORE_API FSHA1
{
public:
	static constexpr int32 DigestSize = 20;

	FSHA1();
	~FSHA1();
	FSHA1(const FSHA1&) = delete;
	FSHA1& operator=(const FSHA1&) = delete;

	void Reset();
	void Update(const uint8* Data, uint64 Length);
	// Finishes the hash; GetHash then gives it. Update after Final starts nothing new: call Reset.
	void Final();
	void GetHash(uint8* OutHash) const;
	FSHAHash Finalize();

	// OutHash receives DigestSize bytes.
	static void HashBuffer(const void* Data, uint64 Length, uint8* OutHash);
	static FSHAHash HashBuffer(const void* Data, uint64 Length);

private:
	void* Context = nullptr;
	uint8 Digest[DigestSize] = {};
	bool bFinal = false;
};
