/*
 * Makes up Mod packages and turns them into a catalogue that session tests can inspect or serve.
 * Add writes a package file and records its source, Build runs the sources through the real
 * catalogue builder, and StartOnFreePort serves the result. FQuorvelSessionServedOffer does all
 * three in its constructor.
 */
#include "QuorvelSessionTestOffer.h"

#include "QuorvelManifestFixture.h"
#include "Sessions/QuorvelSessionMessages.h"
#include "Sessions/QuorvelSessionTransport.h"

#include "Dom/JsonObject.h"

#include <gtest/gtest.h>

#include <filesystem>

// Repeatable bytes: the same size and seed give the same result. The top byte of the state is used
// because the low bits of such a generator repeat after a few steps.
std::vector<uint8> Pattern(size_t Size, uint8 Seed)
{
	std::vector<uint8> Bytes(Size);
	uint32 State = 2166136261u ^ Seed;
	for (uint8& Byte : Bytes)
	{
		State = State * 16777619u + 0x9E3779B9u;
		Byte = uint8(State >> 24);
	}
	return Bytes;
}

FString Hex(const std::vector<uint8>& Bytes)
{
	// This is the SHA-256 of the bytes in hex, not the bytes themselves.
	return UTF8_TO_TCHAR(FQuorvelManifestFixture::Sha256Hex(std::string(Bytes.begin(), Bytes.end())).c_str());
}

void FQuorvelSessionTestOffer::Add(const TCHAR* Id, std::vector<uint8> Bytes, TMap<FString, FString> Dependencies, TSet<FString> Optional)
{
	FQuorvelSessionSource& Source = Sources.AddDefaulted_GetRef();
	Source.PackagePath = Temp / *FString::Printf(TEXT("Installed/%s.umod"), Id);
	std::filesystem::create_directories(ToUtf8(Temp / TEXT("Installed")));
	WriteBytes(Source.PackagePath, Bytes);
	Source.PackageSha256 = Hex(Bytes);
	Source.Manifest.Id = Id;
	// The new source is already counted, so the first Mod gets 0x11 and the second 0x12, and no
	// two share a GUID.
	Source.Manifest.Guid = FGuid(0x10u + uint32(Sources.Num()), 2, 3, 4);
	Source.Manifest.Version = TEXT("1.0.0");
	Source.Manifest.FormatVersion = 11;
	Source.Manifest.ReplicationDigest = FString::ChrN(64, TEXT('d'));
	Source.Manifest.Dependencies = MoveTemp(Dependencies);
	Source.Manifest.OptionalDependencies = MoveTemp(Optional);
	// Moved last, after the file and the hash were made from the bytes. Packages keeps the order
	// of Sources.
	Packages.push_back(MoveTemp(Bytes));
}

TSharedRef<FJsonObject> FQuorvelSessionTestOffer::Root()
{
	TSharedRef<FJsonObject> Root = MakeShared<FJsonObject>();
	Root->SetNumberField(TEXT("protocol"), 1);
	Root->SetStringField(TEXT("gameId"), TEXT("sample-game"));
	// A fixed revision, so that it does not make two builds of the same sources differ.
	Root->SetStringField(TEXT("revision"), FGuid(9, 9, 9, 9).ToString());
	Root->SetStringField(TEXT("gameVersion"), TEXT("1.0.0"));
	Root->SetStringField(TEXT("engineVersion"), TEXT("5.0.3"));
	Root->SetStringField(TEXT("cookProfile"), TEXT("Win64-Pak-InlineShaders-v1"));
	return Root;
}

TSharedRef<FQuorvelSessionJob> FQuorvelSessionTestOffer::Build() const
{
	TSharedRef<FQuorvelSessionJob> Job = MakeShared<FQuorvelSessionJob>();
	Job->bServer = true;
	QuorvelSessionTransport::BuildCatalogue(*Job, Sources, Root(), Content());
	// The job is finished on return even if building failed; callers look at Error.
	EXPECT_TRUE(Job->bFinished);
	return Job;
}

FQuorvelSessionServerPtr StartOnFreePort(const FQuorvelSessionCatalogue& Catalogue, int32& OutPort, int32 UploadRateKiB)
{
	// OutPort is the loop counter itself, so on success it holds the bound port. With all 100
	// ports taken it ends at 19000 and the result is null.
	for (OutPort = 18900; OutPort < 19000; ++OutPort)
	{
		FString Error;
		FQuorvelSessionServerPtr Server = QuorvelSessionTransport::StartServer(Catalogue, OutPort, UploadRateKiB, Error);
		if (Server.IsValid())
		{
			return Server;
		}
		EXPECT_EQ(Error, QuorvelSessionMessages::CannotBind);
	}
	return nullptr;
}

FQuorvelSessionServedOffer::FQuorvelSessionServedOffer(std::initializer_list<std::pair<const TCHAR*, std::vector<uint8>>> Packages)
{
	for (const std::pair<const TCHAR*, std::vector<uint8>>& Package : Packages)
	{
		Offer.Add(Package.first, Package.second);
	}
	const TSharedRef<FQuorvelSessionJob> Job = Offer.Build();
	EXPECT_TRUE(Job->Error.IsEmpty()) << ToDisplay(Job->Error);
	Catalogue = Job->Catalogue;
	Server = StartOnFreePort(Catalogue, Port);
}
