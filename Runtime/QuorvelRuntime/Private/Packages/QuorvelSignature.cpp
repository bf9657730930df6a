/*
 * Decides whether a package folder's manifest.json carries a valid Ed25519 signature. Verify only
 * adds the unsigned-Mod setting to VerifySignature, which branches on the manifest's publisher
 * key: without one the package counts as unsigned, with one the key, signature.ed25519 and the raw
 * manifest bytes are loaded and passed to OpenSSL. Payload files are not looked at here.
 */
#include "QuorvelSignature.h"

#include "HAL/FileManager.h"
#include "Misc/Base64.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "QuorvelManifest.h"
#include "QuorvelSettings.h"

#include <openssl/evp.h>

namespace
{
	constexpr int32 PublicKeyBytes = 32;
	constexpr int32 SignatureBytes = 64;

	// The raw key only when the text is the canonical Base64 of exactly 32 bytes.
	bool DecodePublicKey(const FString& Text, TArray<uint8>& OutKey)
	{
		// Encoding the bytes again rejects other spellings of the same key: 32 bytes give exactly
		// 44 characters, the last one an equals sign.
		return FBase64::Decode(Text, OutKey) && OutKey.Num() == PublicKeyBytes && FBase64::Encode(OutKey).Equals(Text, ESearchCase::CaseSensitive);
	}

	// Loads a whole file whose size lies within [MinBytes, MaxBytes]; the size is asked first so an
	// oversized file is never read, and checked again on the bytes in case the file changed.
	bool LoadBounded(const FString& Path, int64 MinBytes, int64 MaxBytes, TArray<uint8>& OutBytes)
	{
		const int64 Size = IFileManager::Get().FileSize(*Path);
		// FileSize returns -1 for a missing file, which falls below the minimum.
		if (Size < MinBytes || Size > MaxBytes || !FFileHelper::LoadFileToArray(OutBytes, *Path))
		{
			return false;
		}
		return OutBytes.Num() >= MinBytes && OutBytes.Num() <= MaxBytes;
	}

	bool VerifyEd25519(const TArray<uint8>& Key, const TArray<uint8>& Signature, const TArray<uint8>& Message)
	{
		EVP_PKEY* PublicKey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Key.GetData(), size_t(Key.Num()));
		if (PublicKey == nullptr)
		{
			return false;
		}
		EVP_MD_CTX* Context = EVP_MD_CTX_new();
		// Ed25519 hashes internally, so no digest is named. Only a result of 1 means a match; zero
		// and negative values are failures. EVP_MD_CTX_free accepts null, so a failed context
		// needs no branch of its own.
		const bool bVerified = Context != nullptr
			&& EVP_DigestVerifyInit(Context, nullptr, nullptr, nullptr, PublicKey) == 1
			&& EVP_DigestVerify(Context, Signature.GetData(), size_t(Signature.Num()), Message.GetData(), size_t(Message.Num())) == 1;
		EVP_MD_CTX_free(Context);
		EVP_PKEY_free(PublicKey);
		return bVerified;
	}
}

bool QuorvelSignature::VerifySignature(const FString& Directory, const FQuorvelManifest& Manifest, bool bAllowUnsigned, FString& OutError)
{
	const FString SignaturePath = FPaths::Combine(Directory, TEXT("signature.ed25519"));
	if (Manifest.PublisherPublicKey.IsEmpty())
	{
		// A signature without a key is refused even when unsigned Mods are allowed, so a package
		// that lost its key does not pass as unsigned.
		if (IFileManager::Get().FileExists(*SignaturePath))
		{
			OutError = QuorvelSignatureMessages::SignatureWithoutKey;
			return false;
		}
		if (!bAllowUnsigned)
		{
			OutError = QuorvelSignatureMessages::UnsignedDisabled;
			return false;
		}
		return true;
	}

	TArray<uint8> Key;
	TArray<uint8> Signature;
	TArray<uint8> ManifestBytes;
	if (!DecodePublicKey(Manifest.PublisherPublicKey, Key)
		|| !LoadBounded(SignaturePath, SignatureBytes, SignatureBytes, Signature)
		|| !LoadBounded(FPaths::Combine(Directory, TEXT("manifest.json")), 1, MaxManifestBytes, ManifestBytes))
	{
		OutError = QuorvelSignatureMessages::MissingSignatureOrManifest;
		return false;
	}
	if (!VerifyEd25519(Key, Signature, ManifestBytes))
	{
		OutError = QuorvelSignatureMessages::InvalidSignature;
		return false;
	}
	return true;
}

bool QuorvelSignature::Verify(const FString& Directory, const FQuorvelManifest& Manifest, const UQuorvelSettings& Settings, FString& OutError)
{
	return VerifySignature(Directory, Manifest, Settings.bAllowUnsignedMods, OutError);
}
