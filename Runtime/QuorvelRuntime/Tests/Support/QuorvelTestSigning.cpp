/*
 * Makes an Ed25519 key pair through OpenSSL's EVP interface, exposes its public half as raw bytes
 * and Base64, and signs messages with it. Failures are recorded as non-fatal test failures, so a
 * test may go on with a null Key; Sign then returns an empty vector.
 */
#include "QuorvelTestSigning.h"

#include "Misc/Base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

FQuorvelTestSigningKey::FQuorvelTestSigningKey()
{
	EVP_PKEY_CTX* Context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
	const bool bMade = Context != nullptr && EVP_PKEY_keygen_init(Context) == 1 && EVP_PKEY_keygen(Context, &Key) == 1;
	EVP_PKEY_CTX_free(Context);
	if (!bMade)
	{
		ADD_FAILURE() << "cannot make an Ed25519 test key";
		return;
	}
	// Length goes in as the buffer's capacity and comes back as the number of bytes written, so
	// both it and the return value are checked.
	size_t Length = 32;
	PublicKeyBytes.resize(Length);
	if (EVP_PKEY_get_raw_public_key(Key, PublicKeyBytes.data(), &Length) != 1 || Length != 32)
	{
		ADD_FAILURE() << "cannot read the Ed25519 test public key";
		PublicKeyBytes.clear();
		return;
	}
	PublicKeyText = FBase64::Encode(PublicKeyBytes.data(), uint32(PublicKeyBytes.size()));
}

FQuorvelTestSigningKey::~FQuorvelTestSigningKey()
{
	EVP_PKEY_free(Key);
}

const FQuorvelTestSigningKey& FQuorvelTestSigningKey::Shared()
{
	static const FQuorvelTestSigningKey Instance;
	return Instance;
}

std::string FQuorvelTestSigningKey::PublicKeyBase64Utf8() const
{
	std::string Out;
	for (TCHAR Unit : PublicKeyText)
	{
		Out.push_back(char(Unit));
	}
	return Out;
}

std::vector<uint8> FQuorvelTestSigningKey::Sign(const std::vector<uint8>& Message) const
{
	std::vector<uint8> Signature(64);
	size_t Length = Signature.size();
	EVP_MD_CTX* Context = EVP_MD_CTX_new();
	// Ed25519 does its own hashing, so the digest argument stays null and the message goes through
	// in one call. The chain stops before a null Key or Context is used.
	const bool bSigned = Key != nullptr && Context != nullptr && EVP_DigestSignInit(Context, nullptr, nullptr, nullptr, Key) == 1
		&& EVP_DigestSign(Context, Signature.data(), &Length, Message.data(), Message.size()) == 1 && Length == 64;
	EVP_MD_CTX_free(Context);
	if (!bSigned)
	{
		ADD_FAILURE() << "cannot sign with the Ed25519 test key";
		return {};
	}
	return Signature;
}

std::vector<uint8> FQuorvelTestSigningKey::Sign(const std::string& Message) const
{
	return Sign(std::vector<uint8>(Message.begin(), Message.end()));
}
