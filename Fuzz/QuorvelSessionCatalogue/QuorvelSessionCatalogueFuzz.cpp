// Feeds arbitrary bytes to the server catalogue reader (as the UTF-8 text a reply carries) and to
// the recovery profile reader (as the profile file, named after the set id of the catalogue it
// holds when it holds one). Besides memory and undefined-behaviour faults it stops on a broken
// contract: a refused catalogue gives one QV2005 text and an empty record, an accepted one has its
// set id as the digest of its text and entries whose digests, sizes and identities are valid; a
// refused profile gives one of the two QV2036 texts, an accepted one a port from 1 to 65535.
#include "Sessions/QuorvelSessionRecoveryProfile.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "FuzzScratch.h"
#include "QuorvelFiles.h"

#include "Dom/JsonObject.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	void CheckCatalogue(const FString& Text)
	{
		FQuorvelSessionCatalogue Catalogue;
		FString Error;
		if (!QuorvelSessionTransport::ParseCatalogue(Text, Catalogue, Error))
		{
			FuzzRequire(Error.StartsWith(TEXT("QV2005: "), ESearchCase::CaseSensitive) && Catalogue.Entries.Num() == 0 && Catalogue.SetId.IsEmpty());
			return;
		}
		FuzzRequire(Catalogue.Text == Text && Catalogue.SetId == QuorvelFiles::Sha256Text(Text) && Catalogue.Entries.Num() <= 512);
		for (const FQuorvelSessionCatalogueEntry& Entry : Catalogue.Entries)
		{
			FuzzRequire(QuorvelSessionTransport::IsDigest(Entry.Sha256) && Entry.Size >= 1 && Entry.Size <= QuorvelSessionTransport::MaxArchiveBytes);
			FuzzRequire(QuorvelFiles::IsId(Entry.ModId) && QuorvelFiles::IsVersion(Entry.Version) && Entry.Guid.IsValid() && Entry.Path.IsEmpty());
		}
	}

	// The name a profile holding this text would have: its catalogue's set id, when it has one.
	std::string ProfileName(const FString& Text)
	{
		TSharedPtr<FJsonObject> Root;
		FString Catalogue;
		if (FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Text), Root) && Root.IsValid() && Root->TryGetStringField(TEXT("catalogue"), Catalogue))
		{
			return std::string(TCHAR_TO_UTF8(*QuorvelFiles::Sha256Text(Catalogue))) + ".json";
		}
		return "profile.json";
	}

	void CheckProfile(const FFuzzScratch& Scratch, const uint8_t* Data, size_t Size, const FString& Text)
	{
		const std::string Name = ProfileName(Text);
		Scratch.Write(Name.c_str(), Data, Size);
		QuorvelSessionRecovery::FProfile Profile;
		FString Error;
		if (QuorvelSessionRecovery::ReadProfile(Scratch.Path(Name.c_str()), Scratch.Dir(), Profile, Error))
		{
			FuzzRequire(Error.IsEmpty() && Profile.SyncPort >= 1 && Profile.SyncPort <= 65535 && IsSha256Hex(Profile.Catalogue.SetId));
		}
		else
		{
			FuzzRequire(Error == TEXT("QV2036: invalid local session recovery request") || Error == TEXT("QV2036: invalid local recovery synchronization port"));
		}
		std::filesystem::remove(Scratch.File(Name.c_str()));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 1024 * 1024)
	{
		return 0;
	}
	static const FFuzzScratch Scratch("session-catalogue");
	const FUTF8ToTCHAR Decoded(reinterpret_cast<const ANSICHAR*>(Data), int32(Size));
	const FString Text(Decoded.Length(), Decoded.Get());
	CheckCatalogue(Text);
	CheckProfile(Scratch, Data, Size, Text);
	return 0;
}
