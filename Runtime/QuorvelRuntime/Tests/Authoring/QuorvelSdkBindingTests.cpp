/*
 * Builds SDK files, descriptors and receipts from valid base texts, breaks them in a chosen place
 * and checks the exact error, where an empty expected error means success. ReadMetadata takes the
 * descriptor out of the first zip entry, RequiresEditorBuildBinding decides from it whether the
 * SDK is tied to an editor build, and ValidateSDKBinding compares descriptor and receipt with the
 * installed editor's module list and libraries. Changes are made by replacing exact text, so the
 * base texts and the cases must be edited together. FInstalledEditor redirects the process-wide
 * engine folder while it lives.
 */
#include "QuorvelSdkBinding.h"
#include "Authoring/QuorvelAuthoringMessages.h"

#include "QuorvelFiles.h"
#include "QuorvelJson.h"
#include "QuorvelPackageBuilder.h"
#include "QuorvelTestSupport.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/Paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>

namespace
{
	const std::string Layout = R"({"schemaVersion":1,"layout":"builtin","resourceRoot":"Engine/Quorvel","modules":["QuorvelRuntime","QuorvelUI","QuorvelBridge","QuorvelAuthoring"]})";

	// A portable descriptor: built-in layout in the descriptor and its receipt, no native parts.
	std::string PortableDescriptor(const std::string& Extra = "")
	{
		// Extra lands between the receipt and the last brace, so it must be empty or begin with a
		// comma. Layout is written twice, and replacing the first match therefore changes the
		// descriptor's own copy and not the receipt's.
		return R"({"formatVersion":2,"gameId":"game","contractId":")" + std::string(64, 'c') + R"(","engineVersion":"5.0.3",)"
			R"("editorBuildId":"build-1","offlineValidation":{"passed":true},"authoringLayout":)" + Layout
			+ R"(,"projectModules":[],"files":{"assets/data.uasset":{}},"receipt":{"approvedModules":[],"approvedPlugins":[],"moduleSha256":{},"authoringLayout":)"
			+ Layout + "}" + Extra + "}";
	}

	TSharedPtr<FJsonObject> Parse(const std::string& Text)
	{
		TSharedPtr<FJsonObject> Object;
		FString Error;
		EXPECT_TRUE(QuorvelJson::ParseObject(FString(UTF8_TO_TCHAR(Text.c_str())), 1 << 20, Object, Error)) << ToUtf8(Error) << " in " << Text;
		return Object;
	}

	// The SDK file bytes: "sdk.json" stored as the first entry, then a second entry so that the
	// reader has bytes after the descriptor it must not need.
	FQuorvelZipImage SdkImage(const std::string& Descriptor)
	{
		// Stored keeps the two size fields equal and the JSON bytes readable in place, which is
		// the form of first entry that the reader accepts.
		return FQuorvelZipBuilder().Add("sdk.json", Descriptor, EQuorvelZipMethod::Stored).Add("files/a.txt", "a").Build();
	}

	struct FReadResult
	{
		bool bOk = false;
		bool bDescriptor = false;
		std::string Error;
	};

	FReadResult ReadBytes(const FScopedTempDir& Temp, const std::vector<uint8>& Bytes, const TCHAR* Name = TEXT("game.qvsdk"))
	{
		const FString Path = Temp / Name;
		WriteBytes(Path, Bytes);
		// Starts out valid on purpose: a false bDescriptor afterwards proves that the failed read
		// cleared the pointer.
		TSharedPtr<FJsonObject> Descriptor = MakeShared<FJsonObject>();
		FString Error;
		FReadResult Result;
		Result.bOk = QuorvelSDKBundle::ReadMetadata(Path, Descriptor, Error);
		Result.bDescriptor = Descriptor.IsValid();
		Result.Error = ToUtf8(Error);
		return Result;
	}
}

TEST(QuorvelSdkBinding, ReadMetadataRefusesEveryMalformedHeader)
{
	FScopedTempDir Temp;
	const std::string Header = ToUtf8(QuorvelAuthoringMessages::SdkBadHeader);
	struct FCase
	{
		const char* Name;
		std::function<void(FQuorvelZipImage&)> Corrupt;
		std::string Expected;
	};
	// The plain numbers are offsets in the zip local header: 18 compressed size, 22 uncompressed
	// size, 28 extra field length. The header takes 30 bytes and the name sdk.json 8, so 37 bytes
	// cannot hold both. The two sizes change together in the empty case and in the case over 16
	// MiB (16777216 + 1), otherwise their mismatch alone would explain the refusal. Cutting the
	// file one byte before the end of the entry fails, while cutting it exactly there passes, so
	// the central directory is not needed.
	const FCase Cases[] = {
		{"valid", [](FQuorvelZipImage&) {}, ""},
		{"37 bytes", [](FQuorvelZipImage& I) { I.Bytes.resize(37); }, ToUtf8(QuorvelAuthoringMessages::SdkWrongFile)},
		{"signature", [](FQuorvelZipImage& I) { I.Bytes[3] = 0x05; }, Header},
		{"encrypted", [](FQuorvelZipImage& I) { I.PutU16(FQuorvelZipImage::LocalFlags, 0x0001); }, Header},
		{"data descriptor", [](FQuorvelZipImage& I) { I.PutU16(FQuorvelZipImage::LocalFlags, 0x0008); }, Header},
		{"deflated", [](FQuorvelZipImage& I) { I.PutU16(FQuorvelZipImage::LocalMethod, 8); }, Header},
		{"compressed size differs", [](FQuorvelZipImage& I) { I.PutU32(18, 5); }, Header},
		{"empty entry", [](FQuorvelZipImage& I) { I.PutU32(18, 0); I.PutU32(22, 0); }, Header},
		{"entry over 16 MiB", [](FQuorvelZipImage& I) { I.PutU32(18, 16777217); I.PutU32(22, 16777217); }, Header},
		{"name length 9", [](FQuorvelZipImage& I) { I.PutU16(FQuorvelZipImage::LocalNameLength, 9); }, Header},
		{"entry past the end", [](FQuorvelZipImage& I) { I.Bytes.resize(I.Entries[0].DataOffset + I.Entries[0].CompressedSize - 1); }, Header},
		{"extra field past the end", [](FQuorvelZipImage& I) { I.PutU16(28, 0xFFFF); }, Header},
		{"name in other case", [](FQuorvelZipImage& I) { I.Bytes[FQuorvelZipImage::LocalName] = 'S'; }, ToUtf8(QuorvelAuthoringMessages::SdkBadFirstEntry)},
		{"entry ends the file", [](FQuorvelZipImage& I) { I.Bytes.resize(I.Entries[0].DataOffset + I.Entries[0].CompressedSize); }, ""},
	};
	for (const FCase& Case : Cases)
	{
		FQuorvelZipImage Image = SdkImage(PortableDescriptor());
		Case.Corrupt(Image);
		const FReadResult Result = ReadBytes(Temp, Image.Bytes);
		EXPECT_EQ(Result.bOk, Case.Expected.empty()) << Case.Name;
		EXPECT_EQ(Result.bDescriptor, Case.Expected.empty()) << Case.Name;
		EXPECT_EQ(Result.Error, Case.Expected) << Case.Name;
	}
}

TEST(QuorvelSdkBinding, ReadMetadataRefusesWrongFiles)
{
	FScopedTempDir Temp;
	const std::vector<uint8> Bytes = SdkImage(PortableDescriptor()).Bytes;
	EXPECT_EQ(ReadBytes(Temp, Bytes, TEXT("game.zip")).Error, ToUtf8(QuorvelAuthoringMessages::SdkWrongFile));
	EXPECT_TRUE(ReadBytes(Temp, Bytes, TEXT("GAME.QVSDK")).bOk);

	TSharedPtr<FJsonObject> Descriptor = MakeShared<FJsonObject>();
	FString Error;
	// A missing file gives the same message as a wrong extension, and the descriptor that was
	// valid beforehand must be cleared.
	EXPECT_FALSE(QuorvelSDKBundle::ReadMetadata(Temp / TEXT("missing.qvsdk"), Descriptor, Error));
	EXPECT_FALSE(Descriptor.IsValid());
	EXPECT_EQ(ToUtf8(Error), ToUtf8(QuorvelAuthoringMessages::SdkWrongFile));
}

TEST(QuorvelSdkBinding, ReadMetadataChecksIdentityCapabilityAndOfflineTests)
{
	FScopedTempDir Temp;
	const std::string Identity = ToUtf8(QuorvelAuthoringMessages::SdkBadIdentity);
	const std::string Offline = ToUtf8(QuorvelAuthoringMessages::SdkOfflineNotPassed);
	struct FCase
	{
		const char* Name;
		std::string From;
		std::string To;
		std::string Expected;
	};
	// Values must have the right JSON type as well: a format version of "2" or a passed of "true"
	// is refused. The offline result counts unless the descriptor declares offlineRuntimeSupported
	// false, which is why the last case passes with failed tests. Turning the first brace into a
	// bracket is enough to make the text unreadable as an object.
	const FCase Cases[] = {
		{"contract id of 63 characters", std::string(64, 'c'), std::string(63, 'c'), Identity},
		{"format version 3", "\"formatVersion\":2", "\"formatVersion\":3", Identity},
		{"format version as text", "\"formatVersion\":2", "\"formatVersion\":\"2\"", Identity},
		{"empty game id", "\"gameId\":\"game\"", "\"gameId\":\"\"", Identity},
		{"editor build missing", "\"editorBuildId\":\"build-1\",", "", Identity},
		{"not JSON", "{\"formatVersion\"", "[\"formatVersion\"", Identity},
		{"runtime flag as text", "\"offlineValidation\"", "\"offlineRuntimeSupported\":\"true\",\"offlineValidation\"", ToUtf8(QuorvelAuthoringMessages::SdkBadRuntimeFlag)},
		{"offline validation missing", "\"offlineValidation\":{\"passed\":true},", "", Offline},
		{"offline tests failed", "\"passed\":true", "\"passed\":false", Offline},
		{"passed as text", "\"passed\":true", "\"passed\":\"true\"", Offline},
		{"offline runtime declared unsupported", "\"offlineValidation\":{\"passed\":true}", "\"offlineRuntimeSupported\":false,\"offlineValidation\":{\"passed\":false}", ""},
	};
	for (const FCase& Case : Cases)
	{
		std::string Text = PortableDescriptor();
		const size_t At = Text.find(Case.From);
		// Guards the case itself: if the base text changed and From were no longer found, an
		// unaltered descriptor would be tested.
		ASSERT_NE(At, std::string::npos) << Case.Name;
		Text.replace(At, Case.From.size(), Case.To);
		const FReadResult Result = ReadBytes(Temp, SdkImage(Text).Bytes);
		EXPECT_EQ(Result.bOk, Case.Expected.empty()) << Case.Name;
		EXPECT_EQ(Result.bDescriptor, Case.Expected.empty()) << Case.Name;
		EXPECT_EQ(Result.Error, Case.Expected) << Case.Name;
	}

	// One trailing zero byte after the JSON text is dropped; any other zero byte refuses the
	// descriptor instead of hiding the bytes after it.
	struct FZeroCase
	{
		const char* Name;
		std::string Tail;
		bool bOk;
	};
	// The zeros are made with a count because a zero inside a literal would end the string on
	// conversion. The tail lies inside the stored entry and counts in its size, so the reader does
	// get these bytes.
	const FZeroCase ZeroCases[] = {
		{"one trailing zero", std::string(1, '\0'), true},
		{"two trailing zeros", std::string(2, '\0'), false},
		{"bytes hidden after a zero", std::string(1, '\0') + "{\"x\":1}", false},
		{"hidden bytes and a trailing zero", std::string(1, '\0') + "junk" + std::string(1, '\0'), false},
	};
	for (const FZeroCase& Case : ZeroCases)
	{
		const FReadResult Result = ReadBytes(Temp, SdkImage(PortableDescriptor() + Case.Tail).Bytes);
		EXPECT_EQ(Result.bOk, Case.bOk) << Case.Name;
		EXPECT_EQ(Result.Error, Case.bOk ? std::string() : Identity) << Case.Name;
	}
}

TEST(QuorvelSdkBinding, RequiresEditorBuildBindingUnlessPortable)
{
	struct FCase
	{
		const char* Name;
		std::string From;
		std::string To;
		bool bExpectBound;
	};
	// The first case is portable and the others change one point. A native file, an approved or
	// listed module or plugin, or a module digest binds the SDK to its editor build. So does a
	// missing projectModules or files member, as absent does not count as empty. The layout may
	// differ in letter case but not in member count or module order. In the case without a layout,
	// the comma after Layout picks the descriptor's copy, as the receipt's copy is followed by a
	// brace.
	const FCase Cases[] = {
		{"portable", "", "", false},
		{"native module file", "\"assets/data.uasset\":{}", "\"assets/data.uasset\":{},\"modules/game.dll\":{}", true},
		{"plugin file in any folder", "\"assets/data.uasset\":{}", "\"x/Game.UPLUGIN\":{}", true},
		{"module folder in other case", "\"assets/data.uasset\":{}", "\"Modules/readme.txt\":{}", true},
		{"approved module", "\"approvedModules\":[]", "\"approvedModules\":[\"GameNative\"]", true},
		{"approved plugin", "\"approvedPlugins\":[]", "\"approvedPlugins\":[\"P\"]", true},
		{"module digest", "\"moduleSha256\":{}", "\"moduleSha256\":{\"A\":\"b\"}", true},
		{"project module", "\"projectModules\":[]", "\"projectModules\":[\"Game\"]", true},
		{"no descriptor layout", "\"authoringLayout\":" + Layout + ",", "", true},
		{"layout with a fifth field", "\"resourceRoot\"", "\"extra\":1,\"resourceRoot\"", true},
		{"modules in another order", "[\"QuorvelRuntime\",\"QuorvelUI\"", "[\"QuorvelUI\",\"QuorvelRuntime\"", true},
		{"layout names in other case", "\"builtin\",\"resourceRoot\":\"Engine/Quorvel\"", "\"BUILTIN\",\"resourceRoot\":\"engine/quorvel\"", false},
		{"no project modules", "\"projectModules\":[],", "", true},
		{"no files", "\"files\":{\"assets/data.uasset\":{}},", "", true},
	};
	for (const FCase& Case : Cases)
	{
		std::string Text = PortableDescriptor();
		if (!Case.From.empty())
		{
			const size_t At = Text.find(Case.From);
			ASSERT_NE(At, std::string::npos) << Case.Name;
			Text.replace(At, Case.From.size(), Case.To);
		}
		const TSharedPtr<FJsonObject> Descriptor = Parse(Text);
		ASSERT_TRUE(Descriptor.IsValid()) << Case.Name;
		EXPECT_EQ(QuorvelSDKBundle::RequiresEditorBuildBinding(*Descriptor), Case.bExpectBound) << Case.Name;
	}
	// Without any receipt.
	const TSharedPtr<FJsonObject> NoReceipt = Parse(PortableDescriptor());
	NoReceipt->RemoveField(TEXT("receipt"));
	EXPECT_TRUE(QuorvelSDKBundle::RequiresEditorBuildBinding(*NoReceipt));
}

namespace
{
	// An installed editor in a temporary engine folder: the four built-in module libraries, the
	// engine's module list and a matching receipt. The engine folder is restored afterwards.
	class FInstalledEditor
	{
	public:
		// The old directory is read before the body replaces it. On the way out the destructor
		// body restores it first, and Temp is destroyed after that.
		FInstalledEditor()
			: OldEngineDir(FPaths::EngineDir())
		{
			FPaths::SetEngineDir(Temp.Path() + TEXT("/"));
			std::filesystem::create_directories(ToUtf8(Temp / TEXT("Binaries/Win64")));
			std::string Modules;
			std::string Digests;
			for (const TCHAR* Name : QuorvelAuthoringPaths::BuiltinModules)
			{
				const std::string Module = ToUtf8(Name);
				// Contents differ by module name, so the digests differ too and a library listed
				// under another module can be detected.
				const std::vector<uint8> Library = ToBytes("library of " + Module);
				WriteBytes(Temp / *(FString(TEXT("Binaries/Win64/")) + Name + TEXT(".dll")), Library);
				const std::string Digest = ToUtf8(QuorvelFiles::Sha256Bytes(Library.data(), Library.size()));
				Modules += (Modules.empty() ? "" : ",") + ("\"" + Module + "\":\"" + Module + ".dll\"");
				Digests += (Digests.empty() ? "" : ",") + ("\"" + Module + "\":\"" + Digest + "\"");
			}
			// Kept as text and not written to disk here, so a test can alter the list first or
			// leave the file out. The receipt spells the build id in capitals and the valid cases
			// still pass, so build ids are compared without regard to case.
			ModuleList = R"({"BuildId":"build-1","Modules":{)" + Modules + "}}";
			Receipt = R"({"editorBuildId":"BUILD-1","authoringModuleSha256":{)" + Digests + "}}";
			DigestTable = "{" + Digests + "}";
		}
		~FInstalledEditor() { FPaths::SetEngineDir(OldEngineDir); }

		void WriteModuleList(const std::string& Text) const { WriteBytes(Temp / TEXT("Binaries/Win64/UnrealEditor.modules"), ToBytes(Text)); }

		FScopedTempDir Temp;
		FString OldEngineDir;
		std::string ModuleList;
		std::string Receipt;
		std::string DigestTable;
	};

	// Changes the first match only. ASSERT_NE returns from this helper and not from the calling
	// test, which goes on with the text unchanged and the failure recorded.
	void ReplaceOnce(std::string& Text, const std::string& From, const std::string& To)
	{
		const size_t At = Text.find(From);
		ASSERT_NE(At, std::string::npos) << From;
		Text.replace(At, From.size(), To);
	}
}

TEST(QuorvelSdkBinding, ValidateSDKBindingChecksBuildAndModuleDigests)
{
	FInstalledEditor Editor;
	// The quoted name, the colon and the opening quote take 18 characters, and a SHA-256 digest in
	// hexadecimal takes 64.
	const std::string RuntimeDigest = Editor.DigestTable.substr(Editor.DigestTable.find("\"QuorvelRuntime\":\"") + 18, 64);
	std::string UpperDigest = RuntimeDigest;
	for (char& C : UpperDigest)
	{
		C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
	}
	const std::string Bound = ",\"projectModules\":[\"Game\"]";
	struct FCase
	{
		const char* Name;
		std::function<void(std::string& Descriptor, std::string& Receipt, std::string& ModuleList)> Change;
		std::string Expected;
	};
	// The descriptor's build id counts when the SDK is bound, so a portable one passes with
	// build-9; the build ids of receipt and module list must agree in either case. A listed
	// library must be a plain .dll name: x/QuorvelUI.dll and QuorvelBridge.so are refused by name.
	// In the last case the list sends QuorvelAuthoring to QuorvelUI.dll, which exists but has a
	// digest other than the one in the receipt.
	const FCase Cases[] = {
		{"portable with another editor build", [](std::string& D, std::string&, std::string&) { ReplaceOnce(D, "\"build-1\"", "\"build-9\""); }, ""},
		{"bound with the same editor build", [](std::string& D, std::string&, std::string&) { ReplaceOnce(D, "\"projectModules\":[]", "\"projectModules\":[\"Game\"]"); }, ""},
		{"bound with another editor build", [](std::string& D, std::string&, std::string&) {
			 ReplaceOnce(D, "\"projectModules\":[]", "\"projectModules\":[\"Game\"]");
			 ReplaceOnce(D, "\"build-1\"", "\"build-9\"");
		 }, ToUtf8(QuorvelAuthoringMessages::SdkBuildIdDiffers)},
		{"receipt of another build", [](std::string&, std::string& R, std::string&) { ReplaceOnce(R, "BUILD-1", "build-2"); }, ToUtf8(QuorvelAuthoringMessages::SdkBuildIdDiffers)},
		{"module list without build", [](std::string&, std::string&, std::string& M) { ReplaceOnce(M, "\"build-1\"", "\"\""); }, ToUtf8(QuorvelAuthoringMessages::SdkBuildIdDiffers)},
		{"format 3", [](std::string& D, std::string&, std::string&) { ReplaceOnce(D, "\"formatVersion\":2", "\"formatVersion\":3"); }, ToUtf8(QuorvelAuthoringMessages::SdkUnsupportedFormat)},
		{"receipt digest table of three", [](std::string&, std::string& R, std::string&) {
			 const std::string Last = ",\"QuorvelAuthoring\":\"";
			 // Last begins with the comma and ends with the opening quote of the digest, so 65
			 // more characters take away its 64 digits and the closing quote, and the receipt
			 // stays valid JSON.
			 R.erase(R.find(Last), Last.size() + 65);
		 }, ToUtf8(QuorvelAuthoringMessages::BindingMissing)},
		{"bound format 1 without own digests", [](std::string& D, std::string&, std::string&) {
			 // Format 2 passes when bound without its own digest table, as the second case shows;
			 // format 1 must bring one.
			 ReplaceOnce(D, "\"projectModules\":[]", "\"projectModules\":[\"Game\"]");
			 ReplaceOnce(D, "\"formatVersion\":2", "\"formatVersion\":1");
		 }, ToUtf8(QuorvelAuthoringMessages::BindingMissing)},
		{"upper-case receipt digest", [&](std::string&, std::string& R, std::string&) { ReplaceOnce(R, RuntimeDigest, UpperDigest); }, (ToUtf8(QuorvelAuthoringMessages::InvalidModuleSha256) + "QuorvelRuntime")},
		{"library in a folder", [](std::string&, std::string&, std::string& M) { ReplaceOnce(M, "\"QuorvelUI.dll\"", "\"x/QuorvelUI.dll\""); }, (ToUtf8(QuorvelAuthoringMessages::BindingDiffers) + "QuorvelUI")},
		{"library not a dll", [](std::string&, std::string&, std::string& M) { ReplaceOnce(M, "\"QuorvelBridge.dll\"", "\"QuorvelBridge.so\""); }, (ToUtf8(QuorvelAuthoringMessages::BindingDiffers) + "QuorvelBridge")},
		{"library changed", [](std::string&, std::string&, std::string& M) { ReplaceOnce(M, "\"QuorvelAuthoring.dll\"", "\"QuorvelUI.dll\""); }, (ToUtf8(QuorvelAuthoringMessages::ModuleMismatch) + "QuorvelAuthoring")},
	};
	for (const FCase& Case : Cases)
	{
		std::string Descriptor = PortableDescriptor();
		std::string Receipt = Editor.Receipt;
		std::string ModuleList = Editor.ModuleList;
		Case.Change(Descriptor, Receipt, ModuleList);
		Editor.WriteModuleList(ModuleList);
		const TSharedPtr<FJsonObject> DescriptorObject = Parse(Descriptor);
		const TSharedPtr<FJsonObject> ReceiptObject = Parse(Receipt);
		ASSERT_TRUE(DescriptorObject.IsValid() && ReceiptObject.IsValid()) << Case.Name;
		FString Error;
		EXPECT_EQ(QuorvelAuthoringPaths::ValidateSDKBinding(*ReceiptObject, *DescriptorObject, Error), Case.Expected.empty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), Case.Expected) << Case.Name;
	}
}

TEST(QuorvelSdkBinding, ValidateSDKBindingComparesTheSdksOwnDigestsWhenGiven)
{
	FInstalledEditor Editor;
	Editor.WriteModuleList(Editor.ModuleList);
	const TSharedPtr<FJsonObject> Receipt = Parse(Editor.Receipt);
	struct FCase
	{
		const char* Name;
		std::string Extra;
		std::string Expected;
	};
	std::string Differing = Editor.DigestTable;
	// The quoted name, colon and opening quote take 17 characters, which leads to the first digit
	// of the digest. It is swapped for another hexadecimal digit, so the table stays well formed
	// and the case fails on the difference, not on the format.
	char& BridgeFirst = Differing[Differing.find("\"QuorvelBridge\":\"") + 17];
	BridgeFirst = BridgeFirst == '0' ? '1' : '0';
	// A table that is present but has the wrong number of entries is reported like a missing one.
	const FCase Cases[] = {
		{"bound format 1 with equal digests", ",\"authoringModuleSha256\":" + Editor.DigestTable, ""},
		{"bound with a differing digest", ",\"authoringModuleSha256\":" + Differing, (ToUtf8(QuorvelAuthoringMessages::BindingDiffers) + "QuorvelBridge")},
		{"bound with a digest table of the wrong size", ",\"authoringModuleSha256\":{}", ToUtf8(QuorvelAuthoringMessages::BindingMissing)},
	};
	for (const FCase& Case : Cases)
	{
		std::string Descriptor = PortableDescriptor(Case.Extra);
		ReplaceOnce(Descriptor, "\"projectModules\":[]", "\"projectModules\":[\"Game\"]");
		ReplaceOnce(Descriptor, "\"formatVersion\":2", "\"formatVersion\":1");
		const TSharedPtr<FJsonObject> DescriptorObject = Parse(Descriptor);
		ASSERT_TRUE(DescriptorObject.IsValid()) << Case.Name;
		FString Error;
		EXPECT_EQ(QuorvelAuthoringPaths::ValidateSDKBinding(*Receipt, *DescriptorObject, Error), Case.Expected.empty()) << Case.Name;
		EXPECT_EQ(ToUtf8(Error), Case.Expected) << Case.Name;
	}
}

TEST(QuorvelSdkBinding, ValidateSDKBindingReportsReaderMessagesAndRefusesLinks)
{
	FInstalledEditor Editor;
	const TSharedPtr<FJsonObject> Descriptor = Parse(PortableDescriptor());
	const TSharedPtr<FJsonObject> Receipt = Parse(Editor.Receipt);
	FString Error;
	// No module list at all: the JSON reader's own message.
	EXPECT_FALSE(QuorvelAuthoringPaths::ValidateSDKBinding(*Receipt, *Descriptor, Error));
	// Calling rfind with position 0 tests whether the text starts with the code, leaving the rest
	// of the reader's message open.
	EXPECT_TRUE(ToUtf8(Error).rfind("QV1002", 0) == 0) << ToUtf8(Error);

	// A listed library that is missing: the digest reader's own message.
	std::string ModuleList = Editor.ModuleList;
	// Gone.dll has an acceptable name, so it gets past the name check and fails when the file is
	// to be read.
	ReplaceOnce(ModuleList, "\"QuorvelUI.dll\"", "\"Gone.dll\"");
	Editor.WriteModuleList(ModuleList);
	EXPECT_FALSE(QuorvelAuthoringPaths::ValidateSDKBinding(*Receipt, *Descriptor, Error));
	EXPECT_TRUE(ToUtf8(Error).rfind("QV1005", 0) == 0) << ToUtf8(Error);

	// A library reached through a link is refused before it is read.
	const std::string UiLibrary = ToUtf8(Editor.Temp / TEXT("Binaries/Win64/QuorvelUI.dll"));
	const std::string Linked = ToUtf8(Editor.Temp / TEXT("Binaries/Win64/Linked.dll"));
	// The link leads to the genuine QuorvelUI library, whose digest would match, so the link
	// itself is the one reason left for refusal.
	std::filesystem::create_symlink(UiLibrary, Linked);
	ReplaceOnce(ModuleList, "\"Gone.dll\"", "\"Linked.dll\"");
	Editor.WriteModuleList(ModuleList);
	EXPECT_FALSE(QuorvelAuthoringPaths::ValidateSDKBinding(*Receipt, *Descriptor, Error));
	EXPECT_EQ(ToUtf8(Error), ToUtf8(QuorvelAuthoringMessages::ModuleMissing) + "QuorvelUI");
}
