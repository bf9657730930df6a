#pragma once

#include "CoreMinimal.h"

struct FQuorvelManifest;
class UQuorvelSettings;

namespace QuorvelSignatureMessages
{
	inline constexpr const TCHAR* MissingSignatureOrManifest = TEXT("QV4103: signed Mod is missing its signature or manifest");
	inline constexpr const TCHAR* InvalidSignature = TEXT("QV4104: invalid Mod author signature");
	inline constexpr const TCHAR* SignatureWithoutKey = TEXT("QV4103: signature without publisher key");
	inline constexpr const TCHAR* UnsignedDisabled = TEXT("QV4105: unsigned Mod disabled by the game developer");
}

// Ed25519 signatures of Mod packages: "signature.ed25519" (64 raw bytes) in a package's root signs
// the exact bytes of its "manifest.json" (1 byte to 1 MiB) with the manifest's publisher key.
namespace QuorvelSignature
{
	inline constexpr int64 MaxManifestBytes = 1048576;

	// True when the package in Directory is signed correctly, or when it carries neither key nor
	// signature and bAllowUnsigned is set. A key whose Base64 is not canonical (re-encoding its 32
	// bytes must give the same text) is reported like a missing signature file. A signature whose
	// scalar is not below the group order is invalid (OpenSSL refuses it; a test holds it to that).
	[[nodiscard]] QUORVELRUNTIME_API bool VerifySignature(const FString& Directory, const FQuorvelManifest& Manifest, bool bAllowUnsigned, FString& OutError);

	// VerifySignature with the game developer's bAllowUnsignedMods.
	[[nodiscard]] QUORVELRUNTIME_API bool Verify(const FString& Directory, const FQuorvelManifest& Manifest, const UQuorvelSettings& Settings, FString& OutError);
}
