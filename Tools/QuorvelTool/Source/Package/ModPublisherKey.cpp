/*
 * Keeps one Ed25519 key in memory, taken from a PEM file or generated and stored there, and signs
 * messages with it. LoadOrCreate has to succeed first, because PublicKeyBase64 and Sign work on
 * the key it leaves in the object. While no key is held, the former returns an empty string and
 * the latter fails.
 */
#include "ModPublisherKey.h"

#include "Containers/StringConv.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>

namespace
{
	std::string KeyFault(const std::string& Text)
	{
		return "QV4907: " + Text;
	}

	// A file opened with permissions for its owner only when it is created.
	std::FILE* OpenPrivate(const std::string& Path)
	{
		// The "x" makes the open fail if the file already exists, so a key that is present but
		// could not be opened for reading is not overwritten.
		std::FILE* File = std::fopen(Path.c_str(), "wx");
		if (File)
		{
			std::filesystem::permissions(Path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
				std::filesystem::perm_options::replace);
		}
		return File;
	}
}

FModPublisherKey::~FModPublisherKey()
{
	EVP_PKEY_free(Key);
}

std::string FModPublisherKey::DefaultPath()
{
	const FString Override = FPlatformMisc::GetEnvironmentVariable(TEXT("QUORVEL_PUBLISHER_KEY"));
	if (!Override.IsEmpty())
	{
		return TCHAR_TO_UTF8(*Override);
	}
	return std::string(TCHAR_TO_UTF8(FPlatformProcess::UserSettingsDir())) + "/Quorvel/PublisherKey.pem";
}

bool FModPublisherKey::LoadOrCreate(const std::string& Path, std::string& OutError)
{
	EVP_PKEY_free(Key);
	// Key generation allocates a new key only when this pointer is null.
	Key = nullptr;
	if (std::FILE* File = std::fopen(Path.c_str(), "rb"))
	{
		Key = PEM_read_PrivateKey(File, nullptr, nullptr, nullptr);
		std::fclose(File);
		// The PEM reader accepts other key types too, so the type is checked separately.
		if (!Key || EVP_PKEY_id(Key) != EVP_PKEY_ED25519)
		{
			OutError = KeyFault("the publisher key file is not an Ed25519 private key: " + Path);
			return false;
		}
		return true;
	}

	std::error_code Ignored;
	// A folder that cannot be made shows up as a failed open below, which reports the error.
	std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Ignored);
	EVP_PKEY_CTX* Context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
	const bool bMade = Context && EVP_PKEY_keygen_init(Context) == 1 && EVP_PKEY_keygen(Context, &Key) == 1;
	EVP_PKEY_CTX_free(Context);
	std::FILE* File = bMade ? OpenPrivate(Path) : nullptr;
	const bool bWritten = File && PEM_write_PrivateKey(File, Key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
	if (File)
	{
		std::fclose(File);
	}
	if (!bWritten)
	{
		OutError = KeyFault("cannot create the publisher key file " + Path);
		return false;
	}
	return true;
}

std::string FModPublisherKey::PublicKeyBase64() const
{
	uint8_t Raw[32];
	size_t Length = sizeof(Raw);
	if (!Key || EVP_PKEY_get_raw_public_key(Key, Raw, &Length) != 1 || Length != sizeof(Raw))
	{
		return std::string();
	}
	// 32 raw bytes encode to 44 characters plus a terminating zero, so 64 is enough.
	unsigned char Text[64] = {};
	const int Written = EVP_EncodeBlock(Text, Raw, static_cast<int>(Length));
	return std::string(reinterpret_cast<const char*>(Text), static_cast<size_t>(Written));
}

bool FModPublisherKey::Sign(const std::vector<uint8_t>& Message, std::vector<uint8_t>& OutSignature, std::string& OutError) const
{
	OutSignature.assign(64, 0);
	size_t Length = OutSignature.size();
	EVP_MD_CTX* Context = EVP_MD_CTX_new();
	// Ed25519 takes no separate digest, hence the null digest argument, and signs the whole
	// message in one call.
	const bool bSigned = Key && Context && EVP_DigestSignInit(Context, nullptr, nullptr, nullptr, Key) == 1
		&& EVP_DigestSign(Context, OutSignature.data(), &Length, Message.data(), Message.size()) == 1 && Length == 64;
	EVP_MD_CTX_free(Context);
	if (!bSigned)
	{
		OutError = KeyFault("signing the manifest failed");
		return false;
	}
	return true;
}
