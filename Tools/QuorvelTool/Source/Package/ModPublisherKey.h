#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The publisher's Ed25519 signing key. It lives in a PEM file outside every repository: the path
// of QUORVEL_PUBLISHER_KEY, else "Quorvel/PublisherKey.pem" in the user's settings folder. The
// first publish creates it (readable by the user only); later publishes sign with the same key, so
// players see one publisher.
class FModPublisherKey
{
public:
	FModPublisherKey() = default;
	~FModPublisherKey();
	FModPublisherKey(const FModPublisherKey&) = delete;
	FModPublisherKey& operator=(const FModPublisherKey&) = delete;

	static std::string DefaultPath();
	// Reads the key at Path, or creates it when no file is there. False with a QV4907 text.
	bool LoadOrCreate(const std::string& Path, std::string& OutError);

	// The raw public key in canonical Base64 (44 characters).
	std::string PublicKeyBase64() const;
	// The 64-byte signature of Message; false with a QV4907 text.
	bool Sign(const std::vector<uint8_t>& Message, std::vector<uint8_t>& OutSignature, std::string& OutError) const;

private:
	struct evp_pkey_st* Key = nullptr;
};
