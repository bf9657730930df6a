#pragma once

#include "CoreMinimal.h"

#include <string>
#include <vector>

// An Ed25519 key pair made at run time for tests, so no private key ever lives in the repository.
// Each instance holds its own fresh key; Shared() hands out one key per test process.
class FQuorvelTestSigningKey
{
public:
	FQuorvelTestSigningKey();
	~FQuorvelTestSigningKey();
	FQuorvelTestSigningKey(const FQuorvelTestSigningKey&) = delete;
	FQuorvelTestSigningKey& operator=(const FQuorvelTestSigningKey&) = delete;

	static const FQuorvelTestSigningKey& Shared();

	// The raw 32-byte public key and its canonical Base64 text (44 characters), as a manifest's
	// "publisherPublicKey" holds it.
	const std::vector<uint8>& PublicKey() const { return PublicKeyBytes; }
	const FString& PublicKeyBase64() const { return PublicKeyText; }
	std::string PublicKeyBase64Utf8() const;

	// The 64-byte Ed25519 signature of Message; the test fails when signing fails.
	std::vector<uint8> Sign(const std::vector<uint8>& Message) const;
	std::vector<uint8> Sign(const std::string& Message) const;

private:
	struct evp_pkey_st* Key = nullptr;
	std::vector<uint8> PublicKeyBytes;
	FString PublicKeyText;
};
