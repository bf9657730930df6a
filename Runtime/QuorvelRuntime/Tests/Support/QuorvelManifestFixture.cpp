/*
 * Builds mod manifests, source projects and whole packages for reader tests, starting from a valid
 * JSON template that a test then edits. The template's placeholders are expanded and the text is
 * parsed into a JSON tree; Set and Remove change that tree through key paths such as
 * "usedHost.events" or "files[2].size". Payload bytes live in a map beside the tree, and
 * SetPayload and RemovePayload keep the tree's "files" list in step with it. The Write functions
 * put the result on disk, and the Read functions pass it to the real reader and return its
 * outcome. Mistakes in an edit are reported as non-fatal test failures, so a chain of edits
 * carries on after one. The case runners at the end apply one edit to a new fixture per case and
 * compare the exact error text.
 */
#include "QuorvelManifestFixture.h"

#include "QuorvelJson.h"
#include "QuorvelTestSigning.h"
#include "QuorvelTestSupport.h"

#include "Dom/JsonValue.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace
{
	// Replicated items in file order; the reader sorts them by code unit ("Property:Ammo" sorts
	// before "property:ammoMax" because upper-case letters come first).
	const char* const SchemaEntries[] = {"property:ammoMax:int32", "Property:Ammo:int32", "Function:ServerFire:()"};

	// The default manifest. $NS is the namespace, $HOST the Contract digest, $MAPPAK the map Pak
	// entry, $SCHEMA the replication digest, $HEXn a digest of n repeated.
	const char* const DefaultManifest = R"json({
"formatVersion": 11,
"apiVersion": 3,
"id": "mod.0123456789abcdef0123456789abcdef",
"name": "Arena Tweaks",
"version": "1.2.3",
"pluginName": "$NS",
"entryClass": "/$NS/Blueprints/BP_Entry.BP_Entry_C",
"gameId": "sample.game",
"hostContract": "$HOST",
"engineVersion": "5.0.3-sample",
"cookProfile": "WindowsClient",
"platform": "Win64",
"container": "pak",
"guid": "0123456789ABCDEF0123456789ABCDEF",
"fileStem": "ArenaTweaks",
"authorName": "Ada Author",
"sourceRevision": "$HEX5",
"publisherPublicKey": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=",
"packageType": "public",
"supportedGameVersions": ["1.0.0", "1.1-beta"],
"editableSource": false,
"modType": "content",
"localizationPatches": [
	{"culture": "fr", "payloadPath": "Translations/fr.json"},
	{"culture": "de-DE", "payloadPath": "Translations/de-DE.json"}
],
"localizationDefaultCulture": "fr",
"files": [],
"usedHost": {
	"types": ["/Script/SampleGame.SampleCharacter", "/Script/SampleGame.SamplePickup"],
	"members": [
		{"classPath": "/Script/SampleGame.SampleCharacter", "name": "Jump", "kind": "function", "signature": "()"},
		{"classPath": "/Script/SampleGame.SampleCharacter", "name": "Health", "kind": "Property", "signature": "float"}
	],
	"assets": ["/Game/Props/Crate.Crate"],
	"maps": ["/Game/Maps/Arena"],
	"events": [{"eventId": "/Game/Events/OnRoundStart", "signature": "(int32 Round)"}]
},
"overridePackages": ["/Game/Maps/Arena", "/Game/Maps/Arena/_Generated_/Cell_1", "/Game/Props/Crate"],
"requiredCapabilities": ["blueprint-functions", "data-tables"],
"requiredRuntimeModules": ["SampleGame", "QuorvelRuntime"],
"networkCompatibility": {"protocol": 1, "replicationDigest": "$SCHEMA", "replicationSchema": $SCHEMALIST},
"nameMapAsset": "/$NS/__Quorvel/DA_NameMap.DA_NameMap",
"slotPatches": [{"assetPath": "/$NS/__Quorvel/DA_SlotPatch.DA_SlotPatch", "skeletonPath": "/Game/Characters/Hero_Skeleton.Hero_Skeleton"}],
"socketPatches": [{"assetPath": "/$NS/__Quorvel/DA_SocketPatch.DA_SocketPatch", "targetPath": "/Game/Props/Crate.Crate"}],
"functionPatches": [{"assetPath": "/$NS/__Quorvel/DA_FunctionPatch.DA_FunctionPatch", "targetClassPath": "/Game/Blueprints/BP_Door.BP_Door_C"}],
"dataPatches": [{"assetPath": "/$NS/__Quorvel/DA_DataPatch.DA_DataPatch", "targetTablePath": "/Game/Data/DT_Items.DT_Items"}],
"mapOverrideGroups": [{"mapPath": "/Game/Maps/Arena", "payloadPath": "$MAPPAK", "packages": ["/Game/Maps/Arena", "/Game/Maps/Arena/_Generated_/Cell_1"]}],
"runtimeCapabilityProofs": [
	{"target": "Game", "contractId": "$HOST", "pluginSourceSha256": "$HEX1", "executableSha256": "$HEX2",
	 "linkedModules": ["Core", "Engine", "SampleGame", "QuorvelRuntime"], "enabledPlugins": ["QuorvelRuntime", "SamplePlugin"],
	 "pluginEvidence": [{"name": "SamplePlugin", "version": "2.0", "descriptorSha256": "$HEX3"}, {"name": "QuorvelRuntime", "version": "", "descriptorSha256": "$HEX4"}]},
	{"target": "Server", "contractId": "$HOST", "pluginSourceSha256": "$HEX1", "executableSha256": "$HEX6",
	 "linkedModules": ["Core", "SampleGame", "QuorvelRuntime"], "enabledPlugins": ["QuorvelRuntime"],
	 "pluginEvidence": [{"name": "QuorvelRuntime", "version": "1.0.0", "descriptorSha256": "$HEX4"}]}
],
"asyncExecutionPatches": [{"patchAsset": "/$NS/__Quorvel/DA_FunctionPatch.DA_FunctionPatch", "functionName": "OnRoundStart_Async", "eventId": "/Game/Events/OnRoundStart", "executorClass": "/$NS/Blueprints/BP_Executor.BP_Executor_C"}],
"dependencies": [{"id": "mod.shared-lib", "version": "^1.0.0", "optional": false}, {"id": "mod.extra-maps", "version": ">=2.0.0 <3.0.0", "optional": true}],
"conflicts": [{"id": "mod.old-arena", "version": "<1.0.0"}]
})json";

	// The template for a source project. It uses the same placeholders as the manifest but has no
	// "files" list, so SetPayload and RemovePayload report a failure on it.
	const char* const DefaultProject = R"json({
"formatVersion": 4,
"guid": "0123456789ABCDEF0123456789ABCDEF",
"namespace": "$NS",
"id": "mod.0123456789abcdef0123456789abcdef",
"name": "Arena Tweaks",
"authorName": "Ada Author",
"version": "1.2.3",
"entryClass": "/$NS/Blueprints/BP_Entry.BP_Entry_C",
"gameId": "sample.game",
"hostContract": "$HOST",
"engineVersion": "5.0.3-sample",
"cookProfile": "WindowsClient",
"apiVersion": 3,
"supportedGameVersions": ["1.0.0", "1.1-beta"],
"modType": "content",
"localizationPatches": [{"culture": "fr", "payloadPath": "Translations/fr.json"}],
"localizationDefaultCulture": "fr",
"dependencies": [{"id": "mod.shared-lib", "version": "^1.0.0", "optional": true}],
"conflicts": [{"id": "mod.old-arena", "version": "<1.0.0"}]
})json";

	void ReplaceAll(std::string& Text, const std::string& From, const std::string& To)
	{
		// The search resumes after the inserted text, so a replacement that contains From is not
		// expanded again and the loop ends.
		for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
		{
			Text.replace(At, From.size(), To);
		}
	}

	// Computes the digest separately from the reader: the entries are sorted by code unit and each
	// is followed by a newline before hashing. Here the order becomes "Function:ServerFire:()",
	// "Property:Ammo:int32", "property:ammoMax:int32", because F (0x46) < P (0x50) < p (0x70).
	std::string SchemaDigest()
	{
		std::vector<std::u16string> Sorted;
		for (const char* Entry : SchemaEntries)
		{
			// Widens the ASCII entry one char at a time, which is valid only while the entries
			// stay ASCII.
			Sorted.emplace_back(Entry, Entry + std::char_traits<char>::length(Entry));
		}
		std::sort(Sorted.begin(), Sorted.end());
		std::string Text;
		for (const std::u16string& Entry : Sorted)
		{
			Text += std::string(Entry.begin(), Entry.end()) + "\n";
		}
		return FQuorvelManifestFixture::Sha256Hex(Text);
	}

	std::string Expand(std::string Text)
	{
		std::string SchemaList = "[";
		for (const char* Entry : SchemaEntries)
		{
			// The list already holds "[", so a size above 1 means that an entry came before and a
			// separator is needed.
			SchemaList += std::string(SchemaList.size() > 1 ? ", " : "") + "\"" + Entry + "\"";
		}
		SchemaList += "]";
		ReplaceAll(Text, "$NS", FQuorvelManifestFixture::Namespace);
		ReplaceAll(Text, "$HOST", FQuorvelManifestFixture::HostContract());
		ReplaceAll(Text, "$MAPPAK", FQuorvelManifestFixture::MapPak());
		// Must run before the $SCHEMA replacement. $SCHEMA is a prefix of $SCHEMALIST, so the
		// other order would leave the digest followed by a stray "LIST" in the JSON.
		ReplaceAll(Text, "$SCHEMALIST", SchemaList);
		ReplaceAll(Text, "$SCHEMA", SchemaDigest());
		for (char Digit = '1'; Digit <= '6'; ++Digit)
		{
			// Turns $HEX1 to $HEX6 into 64 copies of the digit, the length of a SHA-256 in hex, so
			// the digests are well formed and easy to tell apart.
			ReplaceAll(Text, std::string("$HEX") + Digit, std::string(64, Digit));
		}
		return Text;
	}

	FString ToFString(const std::string& Text)
	{
		return FString(UTF8_TO_TCHAR(Text.c_str()));
	}

	// A parse error is reported and replaced by an empty object, so the caller can use the result
	// without a null check.
	TSharedRef<FJsonObject> ParseObject(const std::string& Text)
	{
		TSharedPtr<FJsonObject> Object;
		FString Error;
		if (!QuorvelJson::ParseObject(ToFString(Text), 1 << 22, Object, Error))
		{
			ADD_FAILURE() << "fixture JSON does not parse: " << ToUtf8(Error);
			return MakeShared<FJsonObject>();
		}
		return Object.ToSharedRef();
	}

	// Wraps the value in an object because the parser accepts only objects at the top level; this
	// lets Set take strings, numbers, arrays and literals alike. Text that does not parse gives
	// null here, after ParseObject has already reported it.
	TSharedPtr<FJsonValue> ParseValue(const std::string& JsonValue)
	{
		return ParseObject("{\"v\":" + JsonValue + "}")->TryGetField(TEXT("v"));
	}

	// One step of a key path: an object key, optionally followed by an array index.
	struct FStep
	{
		FString Key;
		// INDEX_NONE means that the step had no bracket and names the field itself.
		int32 Index = INDEX_NONE;
	};

	// Splits "runtimeCapabilityProofs[1].target" into {runtimeCapabilityProofs, 1} and {target,
	// INDEX_NONE}. A step holds one index at most, so arrays nested directly in arrays cannot be
	// addressed. The result has at least one step even for an empty path, which is why callers may
	// use back() unchecked.
	std::vector<FStep> SplitPath(const std::string& Path)
	{
		std::vector<FStep> Steps;
		size_t Start = 0;
		// Start ends up one past the size after the last part, because a missing dot is taken as
		// the end of the string; the <= lets an empty last part through as a step.
		while (Start <= Path.size())
		{
			const size_t Dot = std::min(Path.find('.', Start), Path.size());
			std::string Part = Path.substr(Start, Dot - Start);
			FStep Step;
			const size_t Bracket = Part.find('[');
			if (Bracket != std::string::npos)
			{
				Step.Index = std::stoi(Part.substr(Bracket + 1));
				Part.resize(Bracket);
			}
			Step.Key = ToFString(Part);
			Steps.push_back(Step);
			Start = Dot + 1;
		}
		return Steps;
	}

	// Walks to the value at Steps[0..Count) and returns the object that holds the last step, or
	// fails the test.
	TSharedPtr<FJsonObject> Parent(const TSharedRef<FJsonObject>& Root, const std::vector<FStep>& Steps, const std::string& Path)
	{
		TSharedPtr<FJsonObject> Object = Root;
		// Stops before the last step, which the caller resolves itself because it may name
		// something that does not exist yet.
		for (size_t Index = 0; Index + 1 < Steps.size(); ++Index)
		{
			TSharedPtr<FJsonValue> Value = Object->TryGetField(Steps[Index].Key);
			if (Value.IsValid() && Steps[Index].Index != INDEX_NONE)
			{
				const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
				// An index past the end gives null and is reported below like a missing key.
				Value = Value->TryGetArray(Array) && Steps[Index].Index < Array->Num() ? (*Array)[Steps[Index].Index] : nullptr;
			}
			const TSharedPtr<FJsonObject>* Next = nullptr;
			if (!Value.IsValid() || !Value->TryGetObject(Next))
			{
				ADD_FAILURE() << "fixture has no object at " << Path;
				return nullptr;
			}
			Object = *Next;
		}
		return Object;
	}

	// Returns a pointer into the live tree, so changes through it edit the manifest directly. It
	// is null when the key is absent or holds another type. Adding to the object or replacing the
	// field can invalidate the pointer.
	TArray<TSharedPtr<FJsonValue>>* MutableArray(const TSharedPtr<FJsonObject>& Object, const FString& Key)
	{
		TSharedPtr<FJsonValue>* Value = Object->Values.Find(Key);
		if (!Value || !Value->IsValid() || (*Value)->Type != EJson::Array)
		{
			return nullptr;
		}
		return &static_cast<FJsonValueArray&>(**Value).Value;
	}

	// Paths are compared case-sensitively, so "Cover.png" and "cover.png" are two files. A missing
	// "files" list gives INDEX_NONE, the same as a path that is not listed.
	int32 FindFile(const TSharedRef<FJsonObject>& Root, const FString& Path)
	{
		TArray<TSharedPtr<FJsonValue>>* Files = MutableArray(Root, TEXT("files"));
		for (int32 Index = 0; Files && Index < Files->Num(); ++Index)
		{
			FString EntryPath;
			if ((*Files)[Index]->AsObject()->TryGetStringField(TEXT("path"), EntryPath) && EntryPath.Equals(Path, ESearchCase::CaseSensitive))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}
}

std::string FQuorvelManifestFixture::Sha256Hex(const std::string& Bytes)
{
	unsigned char Digest[32];
	unsigned int Length = 0;
	EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Length, EVP_sha256(), nullptr);
	std::string Hex;
	// Two hex digits and the terminator that snprintf writes.
	char Buffer[3];
	for (unsigned int Index = 0; Index < Length; ++Index)
	{
		std::snprintf(Buffer, sizeof(Buffer), "%02x", Digest[Index]);
		Hex += Buffer;
	}
	return Hex;
}

// The file name is the digest of the map path, so this payload, its "files" entry and the
// manifest's "payloadPath" agree as long as they all use this function.
std::string FQuorvelManifestFixture::MapPak()
{
	return "maps/" + Sha256Hex(MapPath) + ".pak";
}

// Covers the packages that the default manifest's patches target, the crate and the Arena map.
// Dunes is allowed here but not used by that manifest, which leaves room for a test to add a
// second map.
TArray<FString> FQuorvelManifestFixture::OverridePolicy()
{
	return {TEXT("/Game/Characters/Hero_Skeleton"), TEXT("/Game/Props/Crate"), TEXT("/Game/Blueprints/BP_Door"), TEXT("/Game/Data/DT_Items"),
		TEXT("/Game/Maps/Arena"), TEXT("/Game/Maps/Dunes")};
}

// The template's "files" list is empty, so each SetPayload call appends one entry and the seven
// payloads take indexes 0 to 6 in this order. Tests that address "files[n]" depend on it.
FQuorvelManifestFixture::FQuorvelManifestFixture()
	: Json(ParseObject(Expand(DefaultManifest)))
{
	SetPayload("Translations/fr.json", R"({"formatVersion":1,"culture":"fr","entries":[]})");
	SetPayload("Translations/de-DE.json", R"({"formatVersion":1,"culture":"de-DE","entries":[]})");
	SetPayload("catalog.json", R"({"formatVersion":1,"types":[]})");
	SetPayload("content.pak", "content pak bytes");
	// Just the eight-byte PNG signature, with no image data after it.
	SetPayload("cover.png", std::string("\x89PNG\r\n\x1a\n", 8));
	SetPayload("override.pak", "override pak bytes");
	SetPayload(MapPak(), "map pak bytes");
}

// Reduces the default manifest to a translation-only mod: the entry class, patches, host usage and
// Paks go, while the translations, catalog and cover stay. Some keys are removed and others set to
// empty values, so a later Remove of a key already gone here reports a failure.
FQuorvelManifestFixture FQuorvelManifestFixture::Translation()
{
	FQuorvelManifestFixture Fixture;
	Fixture.Set("modType", "\"translation\"")
		.Remove("entryClass")
		.Remove("nameMapAsset")
		.Remove("slotPatches")
		.Remove("socketPatches")
		.Remove("functionPatches")
		.Remove("dataPatches")
		.Set("usedHost", R"({"types":[],"members":[],"assets":[],"maps":[],"events":[]})")
		.Set("overridePackages", "[]")
		.Set("requiredCapabilities", "[]")
		.Set("requiredRuntimeModules", "[]")
		.Set("networkCompatibility", "{\"protocol\":1,\"replicationDigest\":\"" + Sha256Hex("") + "\",\"replicationSchema\":[]}")
		.Set("mapOverrideGroups", "[]")
		.Remove("runtimeCapabilityProofs[1]")
		.Set("asyncExecutionPatches", "[]")
		.RemovePayload("content.pak")
		.RemovePayload("override.pak")
		.RemovePayload(MapPak());
	return Fixture;
}

FQuorvelManifestFixture FQuorvelManifestFixture::SourceProject()
{
	FQuorvelManifestFixture Fixture;
	Fixture.Json = ParseObject(Expand(DefaultProject));
	// The constructor filled the payloads for the default manifest; a source project has none, and
	// WritePackage would otherwise still write them.
	Fixture.Payloads.clear();
	return Fixture;
}

// Replaces a value or adds one. A plain key is created if absent, but the objects leading to it
// must exist. An array index may replace an element or equal the count, which appends: with seven
// files, "files[7]" adds an eighth and "files[8]" is reported as a failure.
FQuorvelManifestFixture& FQuorvelManifestFixture::Set(const std::string& Key, const std::string& JsonValue)
{
	const std::vector<FStep> Steps = SplitPath(Key);
	const TSharedPtr<FJsonObject> Object = Parent(Json, Steps, Key);
	const TSharedPtr<FJsonValue> Value = ParseValue(JsonValue);
	if (!Object.IsValid() || !Value.IsValid())
	{
		ADD_FAILURE() << "fixture cannot set " << Key << " to " << JsonValue;
		return *this;
	}
	const FStep& Last = Steps.back();
	if (Last.Index == INDEX_NONE)
	{
		Object->SetField(Last.Key, Value);
		return *this;
	}
	TArray<TSharedPtr<FJsonValue>>* Array = MutableArray(Object, Last.Key);
	if (!Array || Last.Index > Array->Num())
	{
		ADD_FAILURE() << "fixture has no array element " << Key;
	}
	else if (Last.Index == Array->Num())
	{
		Array->Add(Value);
	}
	else
	{
		(*Array)[Last.Index] = Value;
	}
	return *this;
}

// Removing something absent is a test failure, so a misspelled key cannot turn a case into one
// that edits nothing. Removing an array element shifts the later ones down, so indexes used
// afterwards must allow for that.
FQuorvelManifestFixture& FQuorvelManifestFixture::Remove(const std::string& Key)
{
	const std::vector<FStep> Steps = SplitPath(Key);
	const TSharedPtr<FJsonObject> Object = Parent(Json, Steps, Key);
	if (!Object.IsValid())
	{
		return *this;
	}
	const FStep& Last = Steps.back();
	if (Last.Index == INDEX_NONE)
	{
		if (!Object->HasField(Last.Key))
		{
			ADD_FAILURE() << "fixture has no key " << Key;
		}
		Object->RemoveField(Last.Key);
		return *this;
	}
	TArray<TSharedPtr<FJsonValue>>* Array = MutableArray(Object, Last.Key);
	if (!Array || Last.Index >= Array->Num())
	{
		ADD_FAILURE() << "fixture has no array element " << Key;
		return *this;
	}
	Array->RemoveAt(Last.Index);
	return *this;
}

// Steps the default manifest back to an older format. The conditions add up: version 8 runs the
// blocks for 11, 10 and 9, and version 11 only sets the number. Call it before edits that remove
// any of these keys, because removing them a second time reports a failure.
FQuorvelManifestFixture& FQuorvelManifestFixture::AsFormat(int32 Version)
{
	Set("formatVersion", std::to_string(Version));
	if (Version < 11)
	{
		Remove("runtimeCapabilityProofs").Remove("asyncExecutionPatches");
	}
	if (Version < 10)
	{
		Remove("mapOverrideGroups").Remove("usedHost.events").RemovePayload(MapPak());
		// The Arena packages leave the list together with the map group that carried them; the
		// crate stays.
		Set("overridePackages", "[\"/Game/Props/Crate\"]");
	}
	if (Version < 9)
	{
		Remove("dataPatches").Remove("networkCompatibility");
		// Dependencies are rewritten with a plain version and no "optional" key, in place of the
		// version ranges of the default manifest.
		Set("dependencies", R"([{"id":"mod.shared-lib","version":"1.0.0"}])").Set("conflicts", "[]");
	}
	if (Version < 8)
	{
		Remove("functionPatches");
	}
	if (Version < 7)
	{
		Remove("nameMapAsset").Remove("socketPatches");
	}
	if (Version < 6)
	{
		Remove("slotPatches");
	}
	return *this;
}

// Stores the bytes and writes the matching "files" entry with their digest and size, replacing the
// entry if the path is already listed. To test a wrong digest or size, edit the entry with Set
// after this call, because a later SetPayload for that path overwrites it. The path goes into the
// JSON unescaped, so it must not contain quotes or backslashes.
FQuorvelManifestFixture& FQuorvelManifestFixture::SetPayload(const std::string& Path, const std::string& Bytes)
{
	Payloads[Path] = Bytes;
	const std::string Entry = "{\"path\":\"" + Path + "\",\"sha256\":\"" + Sha256Hex(Bytes) + "\",\"size\":" + std::to_string(Bytes.size()) + "}";
	const int32 Index = FindFile(Json, ToFString(Path));
	TArray<TSharedPtr<FJsonValue>>* Files = MutableArray(Json, TEXT("files"));
	if (!Files)
	{
		ADD_FAILURE() << "fixture has no files list for " << Path;
		return *this;
	}
	Set("files[" + std::to_string(Index == INDEX_NONE ? Files->Num() : Index) + "]", Entry);
	return *this;
}

// Removes both the bytes and the entry. To test a listed file that is missing from disk, the two
// must differ, which this method does not allow for.
FQuorvelManifestFixture& FQuorvelManifestFixture::RemovePayload(const std::string& Path)
{
	Payloads.erase(Path);
	const int32 Index = FindFile(Json, ToFString(Path));
	if (Index == INDEX_NONE)
	{
		ADD_FAILURE() << "fixture has no payload " << Path;
		return *this;
	}
	return Remove("files[" + std::to_string(Index) + "]");
}

// Gives the same text for an unchanged tree, which signing relies on.
std::string FQuorvelManifestFixture::Text() const
{
	FString Out;
	FJsonSerializer::Serialize(Json, TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Out));
	return ToUtf8(Out);
}

FString FQuorvelManifestFixture::WriteManifest(const FString& Folder, const TCHAR* FileName) const
{
	const std::string Bytes = Text();
	const FString Path = Folder / FileName;
	WriteBytes(Path, std::vector<uint8>(Bytes.begin(), Bytes.end()));
	return Path;
}

// Writes the payload map, not the "files" list, so an entry edited through Set does not change
// what lands on disk. Payload paths must be relative, because joining an absolute path would drop
// Folder.
FString FQuorvelManifestFixture::WritePackage(const FString& Folder) const
{
	for (const auto& [Path, Bytes] : Payloads)
	{
		const std::filesystem::path File = std::filesystem::path(ToUtf8(Folder)) / Path;
		std::filesystem::create_directories(File.parent_path());
		WriteBytes(ToFString(File.generic_string()), std::vector<uint8>(Bytes.begin(), Bytes.end()));
	}
	return WriteManifest(Folder);
}

FString FQuorvelManifestFixture::WriteSignedPackage(const FString& Folder, const FQuorvelTestSigningKey& Key)
{
	// The key has to be in place before anything is written, since the signature covers the
	// manifest text that contains it. The change stays in the fixture after the call.
	Set("publisherPublicKey", "\"" + Key.PublicKeyBase64Utf8() + "\"");
	const FString ManifestPath = WritePackage(Folder);
	// Text is built again from the unchanged tree, so the signed bytes equal those just written to
	// the manifest. The signature file is not added to "files".
	WriteBytes(Folder / TEXT("signature.ed25519"), Key.Sign(Text()));
	return ManifestPath;
}

FQuorvelManifestReadResult ReadManifestFixture(const FQuorvelManifestFixture& Fixture)
{
	return ReadManifestFixture(Fixture, FQuorvelManifestFixture::OverridePolicy());
}

FQuorvelManifestReadResult ReadManifestFixture(const FQuorvelManifestFixture& Fixture, const TArray<FString>& Policy)
{
	FScopedTempDir Temp;
	FQuorvelManifestReadResult Result;
	FString Error;
	Result.bOk = FQuorvelManifest::Read(Fixture.WritePackage(Temp.Path()), Result.Manifest, Error, &Policy);
	// Converted to UTF-8 so that cases can compare it with a std::string.
	Result.Error = ToUtf8(Error);
	return Result;
}

FQuorvelManifestReadResult ReadSourceFixture(const FQuorvelManifestFixture& Fixture)
{
	FScopedTempDir Temp;
	FQuorvelManifestReadResult Result;
	FString Error;
	Result.bOk = FQuorvelManifest::ReadSource(Fixture.WriteManifest(Temp.Path(), TEXT("project.json")), Result.Manifest, Error);
	Result.Error = ToUtf8(Error);
	return Result;
}

namespace
{
	// An empty Expected means that the read must succeed with no error; otherwise it must fail
	// with exactly that message. Both checks are non-fatal, so one bad case does not stop the
	// rest, and the case name tells which one failed.
	void RunCases(const FQuorvelManifestCase* Cases, size_t Count, const std::function<FQuorvelManifestFixture()>& Make, bool bSource)
	{
		for (size_t Index = 0; Index < Count; ++Index)
		{
			const FQuorvelManifestCase& Case = Cases[Index];
			// A new fixture per case keeps one case's edits out of the next. An empty Make selects
			// the default for the kind of file being read.
			FQuorvelManifestFixture Fixture = Make ? Make() : (bSource ? FQuorvelManifestFixture::SourceProject() : FQuorvelManifestFixture());
			Case.Edit(Fixture);
			const FQuorvelManifestReadResult Result = bSource ? ReadSourceFixture(Fixture) : ReadManifestFixture(Fixture);
			EXPECT_EQ(Result.bOk, Case.Expected.empty()) << Case.Name << ": " << Result.Error;
			EXPECT_EQ(Result.Error, Case.Expected) << Case.Name;
		}
	}
}

void ExpectManifestCases(const FQuorvelManifestCase* Cases, size_t Count, const std::function<FQuorvelManifestFixture()>& Make)
{
	RunCases(Cases, Count, Make, false);
}

void ExpectSourceCases(const FQuorvelManifestCase* Cases, size_t Count)
{
	RunCases(Cases, Count, {}, true);
}

FQuorvelManifestEdit SetKey(const std::string& Key, const std::string& JsonValue)
{
	// Captures copies because the edit runs later, when the arguments passed here may be gone.
	return [Key, JsonValue](FQuorvelManifestFixture& Fixture) { Fixture.Set(Key, JsonValue); };
}

FQuorvelManifestEdit RemoveKey(const std::string& Key)
{
	return [Key](FQuorvelManifestFixture& Fixture) { Fixture.Remove(Key); };
}

// Adds quotes without escaping, so text holding a quote or backslash must already be escaped for
// JSON.
std::string Quoted(const std::string& Text)
{
	return "\"" + Text + "\"";
}

// Builds arrays of a chosen length, for instance to test count limits. Count 2 with a Make that
// returns "a0" and "a1" gives ["a0","a1"], and 0 gives [].
std::string StringArray(int Count, const std::function<std::string(int)>& Make)
{
	std::string Text = "[";
	for (int Index = 0; Index < Count; ++Index)
	{
		Text += (Index ? "," : "") + Quoted(Make(Index));
	}
	return Text + "]";
}
