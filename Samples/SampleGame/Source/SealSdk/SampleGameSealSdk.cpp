// Seals the staged SDK of the sample game as the game publishes it: the file inventory
// "Doc/SDK_Files.json" lists every file that can influence the Mod editor's compiler with its
// SHA-256 ("files": descriptor, game configuration, content, resources, the Contract description and
// the dependency copy; "restartFiles": the project, engine configuration, plugin descriptors and
// native modules), and the receipt "Doc/SDK_Receipt.json" holds the inventory's SHA-256. Other files
// (the game program, the game's cooked packages) stay unlisted.
//
// With --merge it first takes the SDK baseline description that the Mod editor's baselines
// commandlet wrote of this SDK into "sdk.json": its "editorBaselines" and
// "automaticReadOnlyPolicies", and a payload entry (SHA-256 and size) for the policy index and every
// policy file the commandlet wrote under "Resources/Quorvel/SDKPolicyBaselines/".
//
//   SampleGameSealSdk <SDK folder> [--merge <baseline description>]

#include "ToolJson.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	constexpr const char* PolicyFolder = "Resources/Quorvel/SDKPolicyBaselines";
	constexpr const char* PolicyPayloadPrefix = "resources/SDKPolicyBaselines/";

	bool ReadFile(const fs::path& Path, std::string& Out)
	{
		std::ifstream Stream(Path, std::ios::binary);
		Out.assign(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
		return !Stream.bad() && Stream.is_open();
	}

	bool WriteFile(const fs::path& Path, const std::string& Text)
	{
		fs::create_directories(Path.parent_path());
		std::ofstream Stream(Path, std::ios::binary | std::ios::trunc);
		return static_cast<bool>(Stream.write(Text.data(), static_cast<std::streamsize>(Text.size())));
	}

	std::string Sha256(const std::string& Bytes)
	{
		unsigned char Digest[EVP_MAX_MD_SIZE];
		unsigned int Size = 0;
		EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Size, EVP_sha256(), nullptr);
		static const char Hex[] = "0123456789abcdef";
		std::string Text;
		for (unsigned int Index = 0; Index < Size; ++Index)
		{
			Text += Hex[Digest[Index] >> 4];
			Text += Hex[Digest[Index] & 15];
		}
		return Text;
	}

	bool StartsWith(const std::string& Text, const char* Prefix) { return Text.rfind(Prefix, 0) == 0; }
	bool EndsWith(const std::string& Text, const std::string& Suffix)
	{
		return Text.size() >= Suffix.size() && Text.compare(Text.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
	}

	enum class EListing
	{
		None,
		Files,
		RestartFiles,
	};

	// Where the inventory lists an SDK-relative path, by the editor's rules for each object.
	EListing ListingOf(const std::string& Path)
	{
		for (const char* Exact : {"QuorvelSDK.uproject", "Config/DefaultEngine.ini", "Config/DefaultEditorPerProjectUserSettings.ini"})
		{
			if (Path == Exact)
			{
				return EListing::RestartFiles;
			}
		}
		if (EndsWith(Path, ".dll") || EndsWith(Path, ".uplugin") || EndsWith(Path, "/UnrealEditor.modules"))
		{
			return EListing::RestartFiles;
		}
		for (const char* Exact : {"sdk.json", "Doc/GameInfo.json", "Config/DefaultGame.ini", "Config/DefaultEditor.ini", "Config/DefaultInput.ini"})
		{
			if (Path == Exact)
			{
				return EListing::Files;
			}
		}
		for (const char* Prefix : {"Content/", "Resources/", "Saved/Quorvel/Contract/", "Saved/Quorvel/Dependencies/"})
		{
			if (StartsWith(Path, Prefix))
			{
				return EListing::Files;
			}
		}
		return EListing::None;
	}

	// Every regular file below Folder by its "/"-separated relative path, in path order.
	std::vector<std::string> FilesBelow(const fs::path& Folder)
	{
		std::vector<std::string> Files;
		if (!fs::is_directory(Folder))
		{
			return Files;
		}
		for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder))
		{
			if (Entry.is_regular_file())
			{
				Files.push_back(Entry.path().lexically_relative(Folder).generic_string());
			}
		}
		std::sort(Files.begin(), Files.end());
		return Files;
	}

	bool Seal(const fs::path& Sdk, std::string& OutError)
	{
		std::vector<std::pair<std::string, FToolJson>> Files;
		std::vector<std::pair<std::string, FToolJson>> RestartFiles;
		for (const std::string& Path : FilesBelow(Sdk))
		{
			const EListing Listing = ListingOf(Path);
			if (Listing == EListing::None)
			{
				continue;
			}
			std::string Bytes;
			if (!ReadFile(Sdk / Path, Bytes))
			{
				OutError = "cannot read " + Path;
				return false;
			}
			(Listing == EListing::Files ? Files : RestartFiles).emplace_back(Path, QuorvelToolJson::String(Sha256(Bytes)));
		}
		const std::string Inventory = QuorvelToolJson::Write(QuorvelToolJson::Object({{"formatVersion", FToolJson(FToolJson::EKind::Number, "1")},
			{"files", QuorvelToolJson::Object(std::move(Files))}, {"restartFiles", QuorvelToolJson::Object(std::move(RestartFiles))}})) + "\n";
		const std::string Receipt = QuorvelToolJson::Write(QuorvelToolJson::Object({{"filesSha256", QuorvelToolJson::String(Sha256(Inventory))}})) + "\n";
		if (!WriteFile(Sdk / "Doc/SDK_Files.json", Inventory) || !WriteFile(Sdk / "Doc/SDK_Receipt.json", Receipt))
		{
			OutError = "cannot write the inventory or the receipt";
			return false;
		}
		return true;
	}

	void SetMember(FToolJson& Object, const std::string& Key, FToolJson Value)
	{
		for (auto& [Name, Member] : Object.Members)
		{
			if (Name == Key)
			{
				Member = std::move(Value);
				return;
			}
		}
		Object.Members.emplace_back(Key, std::move(Value));
	}

	bool Merge(const fs::path& Sdk, const fs::path& DescriptionFile, std::string& OutError)
	{
		std::string Text;
		FToolJson Descriptor;
		FToolJson Description;
		if (!ReadFile(Sdk / "sdk.json", Text) || !QuorvelToolJson::Parse(Text, Descriptor) || Descriptor.Kind != FToolJson::EKind::Object)
		{
			OutError = "cannot read sdk.json";
			return false;
		}
		if (!ReadFile(DescriptionFile, Text) || !QuorvelToolJson::Parse(Text, Description) || Description.Get("editorBaselines").Kind != FToolJson::EKind::Array
			|| Description.Get("automaticReadOnlyPolicies").Kind != FToolJson::EKind::Object)
		{
			OutError = "cannot read the baseline description " + DescriptionFile.string();
			return false;
		}
		SetMember(Descriptor, "editorBaselines", Description.Get("editorBaselines"));
		SetMember(Descriptor, "automaticReadOnlyPolicies", Description.Get("automaticReadOnlyPolicies"));
		FToolJson Payloads = Descriptor.Get("files").Kind == FToolJson::EKind::Object ? Descriptor.Get("files") : QuorvelToolJson::Object({});
		for (const std::string& Name : FilesBelow(Sdk / PolicyFolder))
		{
			std::string Bytes;
			if (Name.find('/') != std::string::npos || !ReadFile(Sdk / PolicyFolder / Name, Bytes))
			{
				OutError = "unexpected policy file " + Name;
				return false;
			}
			SetMember(Payloads, PolicyPayloadPrefix + Name,
				QuorvelToolJson::Object({{"sha256", QuorvelToolJson::String(Sha256(Bytes))}, {"bytes", FToolJson(FToolJson::EKind::Number, std::to_string(Bytes.size()))}}));
		}
		SetMember(Descriptor, "files", std::move(Payloads));
		if (!WriteFile(Sdk / "sdk.json", QuorvelToolJson::Write(Descriptor) + "\n"))
		{
			OutError = "cannot write sdk.json";
			return false;
		}
		return true;
	}
}

int main(int ArgC, char** ArgV)
{
	if (ArgC != 2 && !(ArgC == 4 && std::string(ArgV[2]) == "--merge"))
	{
		std::fprintf(stderr, "usage: SampleGameSealSdk <SDK folder> [--merge <baseline description>]\n");
		return 2;
	}
	const fs::path Sdk = ArgV[1];
	std::string Error;
	if ((ArgC == 4 && !Merge(Sdk, ArgV[3], Error)) || !Seal(Sdk, Error))
	{
		std::fprintf(stderr, "SampleGameSealSdk: %s\n", Error.c_str());
		return 1;
	}
	return 0;
}
