/*
 * Checks the parts that turn a Mod into a package file: the ZIP writer, the publisher key, and the
 * refusals of the build and publish commands. Written archives are read back by the runtime's
 * reader and signatures are verified through OpenSSL directly, so neither is judged by the code
 * that made it. The two commands are run with argument values filled in by hand, past the
 * command-line parser, and their coded errors are compared with the error stream.
 */
#include "ModPublisher.h"
#include "ModPublisherKey.h"
#include "ModStager.h"
#include "ModZipWriter.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "QuorvelArchive.h"
#include "QuorvelTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <sstream>

namespace
{
	std::vector<uint8_t> Bytes(const std::string& Text)
	{
		return std::vector<uint8_t>(Text.begin(), Text.end());
	}

	// The streams stay apart because progress events are expected on Out and the coded error on
	// Err.
	struct FRun
	{
		EToolExit Exit = EToolExit::Success;
		std::string Out;
		std::string Err;
	};

	// Takes the command as a function pointer, so the stager and the publisher share it. No parser
	// runs here, so the caller has to fill in each value the command reads.
	FRun RunCommand(EToolExit (*Command)(const FToolArguments&, FToolOutput&), const FToolArguments& Arguments)
	{
		std::ostringstream Out;
		std::ostringstream Err;
		FToolOutput Output(Out, Err);
		FRun Result;
		Result.Exit = Command(Arguments, Output);
		Result.Out = Out.str();
		Result.Err = Err.str();
		return Result;
	}
}

TEST(ModZipWriter, WritesWhatTheRuntimeArchiveReaderReadsBack)
{
	FScopedTempDir Temp;
	// The second name holds the two UTF-8 bytes C3 A9 of one accented letter, so names must
	// survive as UTF-8. Its 5000 equal bytes give Deflate something to shrink.
	const std::vector<std::pair<std::string, std::vector<uint8_t>>> Entries = {
		{"project.json", Bytes("{\"formatVersion\":4}")},
		{"Content/Caf\xC3\xA9.uasset", Bytes(std::string(5000, 'x'))},
		{"runtime.zip", Bytes("stored as it is")},
	};
	FModZipWriter Writer;
	for (size_t Index = 0; Index < Entries.size(); ++Index)
	{
		Writer.Add(Entries[Index].first, Entries[Index].second, Index == 2 ? FModZipWriter::EMethod::Stored : FModZipWriter::EMethod::Deflate);
	}
	std::vector<uint8_t> First;
	std::vector<uint8_t> Second;
	std::string Error;
	ASSERT_TRUE(Writer.Finish(First, Error)) << Error;
	// Finishing the same writer twice shows that Finish leaves the entries in place and writes
	// nothing that varies between calls.
	ASSERT_TRUE(Writer.Finish(Second, Error)) << Error;
	EXPECT_EQ(First, Second) << "the same entries give the same bytes";

	const FString Path = Temp / TEXT("Mod.umod");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArrayView<const uint8>(First.data(), static_cast<int32>(First.size())), *Path));
	TArray<FQuorvelArchiveEntry> Read;
	FString ReadError;
	ASSERT_TRUE(InspectModArchive(Path, 1 << 20, Read, ReadError, EQuorvelArchiveLayout::Source)) << Utf8(ReadError);
	// Fatal on purpose: the loop uses Read's indexes on Entries, and a longer list would run past
	// its end.
	ASSERT_EQ(Read.Num(), 3);
	for (int32 Index = 0; Index < Read.Num(); ++Index)
	{
		EXPECT_EQ(Utf8(Read[Index].Name), Entries[Index].first);
		// In the ZIP format method 0 is stored and 8 is deflated; the third entry is the stored
		// one.
		EXPECT_EQ(Read[Index].Method, Index == 2 ? 0 : 8);
		// One scratch file serves every entry, so each extraction must fully replace the last. The
		// 15 bytes of the third entry follow 5000 bytes, and a leftover tail would show in the
		// comparison.
		const FString Extracted = Temp / TEXT("entry");
		ASSERT_TRUE(ExtractModArchiveEntry(Path, Read[Index], &Extracted, ReadError)) << Utf8(ReadError);
		TArray<uint8> Back;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(Back, *Extracted));
		EXPECT_EQ(std::vector<uint8_t>(Back.GetData(), Back.GetData() + Back.Num()), Entries[Index].second) << Entries[Index].first;
	}
}

TEST(ModPublisherKey, IsMadeOnFirstUseForItsOwnerAndSignsWithTheSameKeyLater)
{
	FScopedTempDir Temp;
	// The Keys folder does not exist yet, so making the key includes making its folder.
	const std::string Path = Utf8(Temp / TEXT("Keys/PublisherKey.pem"));
	FModPublisherKey First;
	std::string Error;
	ASSERT_TRUE(First.LoadOrCreate(Path, Error)) << Error;
	const auto Permissions = std::filesystem::status(Path).permissions();
	// Masks out the owner's bits; what is left must be empty, so neither the group nor others have
	// any access to the private key.
	EXPECT_EQ(Permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none);

	// A second object reading the same path must end up with the same public key, which shows that
	// the first call stored the key and the second did not make another.
	FModPublisherKey Again;
	ASSERT_TRUE(Again.LoadOrCreate(Path, Error)) << Error;
	EXPECT_EQ(Again.PublicKeyBase64(), First.PublicKeyBase64());
	// An Ed25519 public key has 32 bytes; Base64 writes 4 characters per started group of 3, so 11
	// groups give 44.
	EXPECT_EQ(First.PublicKeyBase64().size(), 44u);

	// The signature verifies with the public key alone, as a player's game checks it.
	const std::vector<uint8_t> Message = Bytes("{\"formatVersion\":11}");
	std::vector<uint8_t> Signature;
	ASSERT_TRUE(Again.Sign(Message, Signature, Error)) << Error;
	ASSERT_EQ(Signature.size(), 64u);
	// EVP_DecodeBlock counts padding as data: 44 characters give 44 / 4 * 3 = 33 bytes, the last
	// one a zero from the "=". The key below therefore takes just the first 32.
	unsigned char Raw[33] = {};
	ASSERT_EQ(EVP_DecodeBlock(Raw, reinterpret_cast<const unsigned char*>(First.PublicKeyBase64().data()), 44), 33);
	EVP_PKEY* Public = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Raw, 32);
	EVP_MD_CTX* Context = EVP_MD_CTX_new();
	// Ed25519 hashes the message itself, so OpenSSL wants no digest type here and verifies the
	// whole message in one call.
	ASSERT_EQ(EVP_DigestVerifyInit(Context, nullptr, nullptr, nullptr, Public), 1);
	EXPECT_EQ(EVP_DigestVerify(Context, Signature.data(), Signature.size(), Message.data(), Message.size()), 1);
	EVP_MD_CTX_free(Context);
	EVP_PKEY_free(Public);

	const std::string NotAKey = Utf8(Temp / TEXT("NotAKey.pem"));
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("not a key"), *(Temp / TEXT("NotAKey.pem"))));
	FModPublisherKey Broken;
	// A file that exists but holds no key is an error; it is not taken as a first use.
	EXPECT_FALSE(Broken.LoadOrCreate(NotAKey, Error));
	EXPECT_EQ(Error, "QV4907: the publisher key file is not an Ed25519 private key: " + NotAKey);
}

TEST(ModPackaging, RefusesWhatItCannotBuildOrPublishWithItsCodedText)
{
	FScopedTempDir Temp;
	const FString ModDir = Temp / TEXT("Mod");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{\"namespace\": \"QV_00000000000000000000000000000001\", \"id\": \"mod.00000000000000000000000000000001\"}"),
		*(ModDir / TEXT("project.json"))));
	const FString Game = Temp / TEXT("Game/Game.uproject");
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("{}"), *Game));

	FToolArguments Build;
	// The plugin differs from the project's namespace in its last digit, 2 against 1, and
	// everything else about the Mod project can be read.
	Build.Values = {{"project", Utf8(Game)}, {"mod-project", Utf8(ModDir / TEXT("project.json"))}, {"plugin", "QV_00000000000000000000000000000002"}};
	FRun Result = RunCommand(&QuorvelModStager::Run, Build);
	EXPECT_EQ(Result.Exit, EToolExit::Failed);
	EXPECT_EQ(Result.Err, "QV4903: the Mod source belongs to plugin \"QV_00000000000000000000000000000001\", not QV_00000000000000000000000000000002\n");
	// The event already carries the Mod id, so project.json is read and announced before the
	// mismatch ends the run.
	EXPECT_NE(Result.Out.find("\"stage\":\"01-validate\",\"modId\":\"mod.00000000000000000000000000000001\""), std::string::npos) << Result.Out;

	// The right plugin, but no game to take the capability proof from.
	Build.Values["plugin"] = "QV_00000000000000000000000000000001";
	Result = RunCommand(&QuorvelModStager::Run, Build);
	EXPECT_EQ(Result.Exit, EToolExit::Failed);
	// The path follows from the project file: Game/Game.uproject leads to Binaries/Linux/Game
	// beside it.
	EXPECT_EQ(Result.Err, "QV4904: the game executable is missing: " + Utf8(Temp / TEXT("Game/Binaries/Linux/Game")) + "\n");

	FToolArguments Publish;
	const FString Empty = Temp / TEXT("EmptyStage");
	// The stage folder exists but holds nothing, so the refusal is about its contents.
	IFileManager::Get().MakeDirectory(*Empty, true);
	Publish.Values = {{"stage", Utf8(Empty)}, {"package-file", Utf8(Temp / TEXT("Out/Mod.umod"))}, {"mod-project", Utf8(ModDir / TEXT("project.json"))}};
	Result = RunCommand(&QuorvelModPublisher::Run, Publish);
	EXPECT_EQ(Result.Exit, EToolExit::Failed);
	// rfind with position 0 can match at the start alone, which makes this a prefix check; the
	// detail after the bracket is left open.
	EXPECT_EQ(Result.Err.rfind("QV4906: nothing is staged in " + Utf8(Empty) + "; run build first (", 0), 0u) << Result.Err;
	EXPECT_FALSE(IFileManager::Get().FileExists(*(Temp / TEXT("Out/Mod.umod"))));
}
