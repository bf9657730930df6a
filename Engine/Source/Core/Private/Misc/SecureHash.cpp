/*
 * Computes SHA-1 digests through OpenSSL's EVP interface. The order is Update as often as needed,
 * Final, then GetHash; checks enforce it, and Reset starts over. HashBuffer runs the sequence for
 * a single buffer.
 */
#include "Misc/SecureHash.h"

#include "Misc/AssertionMacros.h"

#include <cstring>
#include <openssl/evp.h>

FString FSHAHash::ToString() const
{
	return BytesToHex(Hash, static_cast<int32>(sizeof(Hash)));
}

bool operator==(const FSHAHash& X, const FSHAHash& Y)
{
	return std::memcmp(X.Hash, Y.Hash, sizeof(X.Hash)) == 0;
}

FSHA1::FSHA1()
{
	Reset();
}

FSHA1::~FSHA1()
{
	EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(Context));
}

void FSHA1::Reset()
{
	// The context is created once and reused; EVP_DigestInit_ex below restarts it for the next
	// hash.
	if (!Context)
	{
		Context = EVP_MD_CTX_new();
		checkf(Context != nullptr, TEXT("Internal error: cannot create a SHA-1 context"));
	}
	const int Ok = EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(Context), EVP_sha1(), nullptr);
	checkf(Ok == 1, TEXT("Internal error: cannot start SHA-1"));
	std::memset(Digest, 0, sizeof(Digest));
	bFinal = false;
}

void FSHA1::Update(const uint8* Data, uint64 Length)
{
	checkf(!bFinal, TEXT("FSHA1::Update may only be called before Final (call Reset to start again)"));
	const int Ok = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(Context), Data, static_cast<size_t>(Length));
	checkf(Ok == 1, TEXT("Internal error: SHA-1 update failed"));
}

void FSHA1::Final()
{
	// An OpenSSL context must not be finalised twice. Returning early keeps the stored digest, so
	// Finalize() also works after Final().
	if (bFinal)
	{
		return;
	}
	unsigned int Size = 0;
	const int Ok = EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(Context), Digest, &Size);
	checkf(Ok == 1 && Size == DigestSize, TEXT("Internal error: SHA-1 final failed"));
	bFinal = true;
}

// OutHash needs room for DigestSize bytes, which is 20 for SHA-1.
void FSHA1::GetHash(uint8* OutHash) const
{
	checkf(bFinal, TEXT("FSHA1::GetHash may only be called after Final"));
	std::memcpy(OutHash, Digest, DigestSize);
}

FSHAHash FSHA1::Finalize()
{
	Final();
	FSHAHash Result;
	GetHash(Result.Hash);
	return Result;
}

void FSHA1::HashBuffer(const void* Data, uint64 Length, uint8* OutHash)
{
	FSHA1 Sha;
	Sha.Update(static_cast<const uint8*>(Data), Length);
	Sha.Final();
	Sha.GetHash(OutHash);
}

FSHAHash FSHA1::HashBuffer(const void* Data, uint64 Length)
{
	FSHAHash Result;
	HashBuffer(Data, Length, Result.Hash);
	return Result;
}
