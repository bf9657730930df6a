/*
 * Turns a short description of a Mod into a signed .umod archive in the Mods folder of a test
 * project, and sets up the process so that the runtime would accept it. Data flows one way: the
 * description overwrites a default pair of source and runtime manifests, its Pak and catalog are
 * made in memory and listed with their digests, and the write step packs the listed payloads into
 * a signed inner archive placed in an outer one. The Contract and the manifests take game id,
 * engine version and cook profile from the same values, so they have to change together. Set-up
 * alters process-wide settings and paths, and the destructor puts the settings back after
 * unmounting each namespace written.
 */
#include "QuorvelModFolderFixture.h"

#include "HAL/FileManager.h"
#include "Misc/CoreMisc.h"
#include "Misc/EngineVersion.h"
#include "Misc/Paths.h"
#include "PakWriter.h"
#include "QuorvelContract.h"
#include "QuorvelFixtureBlueprints.h"
#include "QuorvelLocalizationFixture.h"
#include "QuorvelNames.h"
#include "QuorvelTestSupport.h"
#include "Lifecycle/QuorvelPakBackend.h"
#include "QuorvelSettings.h"
#include "QuorvelTestSigning.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace
{
	const char* const GameId = "sample.game";
	// The class every fixture Mod's entry derives from; the Contract opens it to Mods.
	const char* const HostEntryClass = "/Script/QuorvelRuntime.QuorvelEntry";
	const char* const HostActorClass = "/Script/QuorvelRuntime.QuorvelActor";

	FString ToFString(const std::string& Text)
	{
		return FString(UTF8_TO_TCHAR(Text.c_str()));
	}

	// Builds a JSON array by hand. The text starts as "[", so a size above 1 means an element is
	// already there and a comma is due. One pair "mod.x", "^1.0.0" with bWithOptional gives
	// [{"id":"mod.x","version":"^1.0.0","optional":false}]; conflicts leave out the "optional"
	// key.
	std::string RangeList(const std::vector<std::pair<std::string, std::string>>& Ranges, bool bWithOptional)
	{
		std::string Text = "[";
		for (const auto& [Id, Range] : Ranges)
		{
			Text += std::string(Text.size() > 1 ? "," : "") + "{\"id\":" + Quoted(Id) + ",\"version\":" + Quoted(Range)
				+ (bWithOptional ? ",\"optional\":false}" : "}");
		}
		return Text + "]";
	}

	// Pseudo-random bytes, so that a padding file neither compresses nor repeats.
	void FillPadding(TArray<uint8>& Bytes, int64 Count, uint64 Seed)
	{
		Bytes.SetNumUninitialized(Count);
		// The added 1 makes seed 0 start from state 1. A xorshift generator that starts at zero
		// stays at zero and would fill the file with zero bytes.
		uint64 State = Seed * 0x9E3779B97F4A7C15ull + 1;
		for (int64 Index = 0; Index < Count; ++Index)
		{
			State ^= State << 13;
			State ^= State >> 7;
			State ^= State << 17;
			// Takes bits 24 to 31 of the state. The same seed gives the same bytes on every run.
			Bytes[Index] = static_cast<uint8>(State >> 24);
		}
	}

	// The parse result is not checked, because GuidDigits() yields exactly the 32 digits that this
	// format expects.
	FGuid ModGuid(const FQuorvelFixtureMod& Mod)
	{
		FGuid Guid;
		FGuid::ParseExact(ToFString(Mod.GuidDigits()), EGuidFormats::Digits, Guid);
		return Guid;
	}

	// The Pak and the catalog both read this list, so the classes the catalog describes are the
	// ones whose files are packed.
	const std::vector<QuorvelFixtureBlueprints::FBlueprintFile>& Blueprints(const FQuorvelFixtureMod& Mod)
	{
		return QuorvelFixtureBlueprints::Files(Mod.Id(), ModGuid(Mod), Mod.Namespace(), Mod.Entry);
	}

	// The package file of the Mod's name map: its own, or an empty map of its GUID saved once per
	// namespace.
	std::string NameMapBytes(const FQuorvelFixtureMod& Mod)
	{
		if (!Mod.NameMap.empty())
		{
			return Mod.NameMap;
		}
		// Kept for the life of the process. The namespace is a sufficient key: it and the map's
		// GUID both derive from the Mod's Number, and nothing else is set on the map.
		static std::map<std::string, std::string> Saved;
		if (const auto Found = Saved.find(Mod.Namespace()); Found != Saved.end())
		{
			return Found->second;
		}
		// The package name has to agree with the manifest's "nameMapAsset" and with the path
		// MakeContentPak gives the file, or the map would not be found under its listed path.
		UPackage* Package = CreatePackage(*(Mod.ContentRoot() + TEXT("__Quorvel/DA_NameMap")));
		// Public but not standalone: the save in QuorvelModPackageBytes picks objects by
		// RF_Public, and without RF_Standalone the map can be collected afterwards.
		UQuorvelNameMap* Map = NewObject<UQuorvelNameMap>(Package, TEXT("DA_NameMap"), RF_Public);
		Map->ModGuid = ModGuid(Mod);
		return Saved[Mod.Namespace()] = QuorvelModPackageBytes(*Map);
	}

	// Works like RangeList, with the second key chosen by the caller: "targetPath" for socket
	// patches, "skeletonPath" for slot patches.
	std::string PatchList(const std::vector<std::pair<std::string, std::string>>& Patches, const char* TargetKey)
	{
		std::string Text = "[";
		for (const auto& [Asset, Target] : Patches)
		{
			Text += std::string(Text.size() > 1 ? "," : "") + "{\"assetPath\":" + Quoted(Asset) + ",\"" + TargetKey + "\":" + Quoted(Target) + "}";
		}
		return Text + "]";
	}

	std::string MakeContentPak(const FQuorvelFixtureMod& Mod)
	{
		// Paths added below are relative to this mount point, so "Data/Marker.uasset" ends up as
		// "../../../<Namespace>/Content/Data/Marker.uasset".
		FPakWriter Writer(TEXT("../../../") + ToFString(Mod.Namespace()) + TEXT("/Content/"));
		FString Error;
		// A refused file is reported as a test failure that names its path, and packing goes on.
		// Each size must fit in an int32, the length type of the view.
		auto Add = [&](const std::string& Path, const uint8* Data, int64 Size) {
			EXPECT_TRUE(Writer.AddFile(ToFString(Path), TArrayView<const uint8>(Data, static_cast<int32>(Size)), Error)) << Path << ": " << ToUtf8(Error);
		};
		if (Mod.Content.empty())
		{
			const std::string Marker = Mod.MarkerBytes();
			Add(FQuorvelFixtureMod::MarkerPath(), reinterpret_cast<const uint8*>(Marker.data()), static_cast<int64>(Marker.size()));
		}
		for (const auto& [Path, Bytes] : Mod.Content)
		{
			Add(Path, reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int64>(Bytes.size()));
		}
		// The Blueprints and the name map are packed whether or not the Mod gives its own Content,
		// which replaces only the marker file.
		for (const QuorvelFixtureBlueprints::FBlueprintFile& File : Blueprints(Mod))
		{
			Add(File.Path, reinterpret_cast<const uint8*>(File.Bytes.data()), static_cast<int64>(File.Bytes.size()));
		}
		const std::string NameMap = NameMapBytes(Mod);
		Add("__Quorvel/DA_NameMap.uasset", reinterpret_cast<const uint8*>(NameMap.data()), static_cast<int64>(NameMap.size()));
		// Seeding with Number gives two Mods of different numbers different padding, even at equal
		// size.
		if (Mod.PaddingBytes > 0)
		{
			TArray<uint8> Padding;
			FillPadding(Padding, Mod.PaddingBytes, Mod.Number);
			Add("Data/Padding.ubulk", Padding.GetData(), Padding.Num());
		}
		TArray<uint8> Bytes;
		EXPECT_TRUE(Writer.WriteToMemory(Bytes, Error)) << ToUtf8(Error);
		return std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
	}

	// Sets the "files" entry of a payload without keeping its bytes in the manifest fixture.
	void SetPayloadEntry(FQuorvelManifestFixture& Manifest, const std::string& Path, const std::string& Bytes)
	{
		// Removing the path first avoids two entries for one payload. The index is then read from
		// the shortened array, so it equals the length and Set appends: with two entries left, the
		// new one becomes "files[2]".
		Manifest.RemovePayload(Path);
		const int32 Index = Manifest.Root()->GetArrayField(TEXT("files")).Num();
		Manifest.Set("files[" + std::to_string(Index) + "]",
			"{\"path\":" + Quoted(Path) + ",\"sha256\":" + Quoted(FQuorvelManifestFixture::Sha256Hex(Bytes)) + ",\"size\":" + std::to_string(Bytes.size())
				+ "}");
	}

	// Numbers the Contract packages, so that fixtures made one after another or side by side in a
	// process do not share a package name.
	int32 FixtureCount = 0;

	// The Mod's catalogs in both manifests, the runtime's signed list and the source.
	void AddTranslations(const FQuorvelFixtureMod& Mod, FQuorvelCachePackage& Package)
	{
		// Leaves the empty "localizationPatches" that Package() has already written, which is why
		// this has to run after that reset.
		if (Mod.Translations.empty())
		{
			return;
		}
		std::string Patches = "[";
		for (const auto& [Culture, Text] : Mod.Translations)
		{
			const std::string Path = "Translations/" + Culture + ".json";
			Patches += std::string(Patches.size() > 1 ? "," : "") + "{\"culture\":" + Quoted(Culture) + ",\"payloadPath\":" + Quoted(Path) + "}";
			Package.SetTranslation(Path, Text);
		}
		Patches += "]";
		for (FQuorvelManifestFixture* Manifest : {&Package.Project, &Package.Runtime})
		{
			Manifest->Set("localizationPatches", Patches);
			// Without a declared default the key stays absent, as Package() removed it; it is not
			// written as an empty string.
			if (!Mod.DefaultCulture.empty())
			{
				Manifest->Set("localizationDefaultCulture", Quoted(Mod.DefaultCulture));
			}
		}
	}
}

// Saves the asset's whole package to a temporary file and reads it back. The asset is used up: it
// is marked as garbage, so a caller must not touch it after this returns.
std::string QuorvelModPackageBytes(UObject& Asset)
{
	UPackage* Package = Asset.GetOutermost();
	FScopedTempDir Temp;
	const FString File = Temp / TEXT("Draft.uasset");
	EXPECT_TRUE(UPackage::SavePackage(Package, &Asset, RF_Public, *File)) << ToUtf8(Package->GetName());
	const std::vector<uint8> Bytes = ReadBytes(File);
	static int32 Drafts = 0;
	// Frees the original package name, which a load from the Mod's Pak needs. The counter keeps
	// the new names distinct: Draft1, Draft2 and so on.
	Package->Rename(*FString::Printf(TEXT("/Temp/QuorvelModPackageDraft%d"), ++Drafts));
	Asset.MarkAsGarbage();
	return std::string(Bytes.begin(), Bytes.end());
}

FQuorvelFixtureMod::FQuorvelFixtureMod(uint32 InNumber, std::string InName)
	: Number(InNumber)
	, Name(std::move(InName))
{
}

std::string FQuorvelFixtureMod::GuidDigits() const
{
	// Room for 32 digits and the terminating null. Number 1 gives twenty zeros, "C0DE", then
	// "00000001". The letters are upper case, as the namespace needs them; Id() lowers them.
	char Digits[33];
	std::snprintf(Digits, sizeof(Digits), "%024X%08X", 0xC0DEu, Number);
	return Digits;
}

std::string FQuorvelFixtureMod::Id() const
{
	std::string Digits = GuidDigits();
	for (char& Digit : Digits)
	{
		// The cast to unsigned char matters because std::tolower is undefined for negative values
		// other than EOF.
		Digit = static_cast<char>(std::tolower(static_cast<unsigned char>(Digit)));
	}
	return "mod." + Digits;
}

std::string FQuorvelFixtureMod::Namespace() const
{
	return "QV_" + GuidDigits();
}

std::string FQuorvelFixtureMod::FileName() const
{
	std::string Stem;
	for (char Letter : Name)
	{
		// Drops everything but letters and digits, not only spaces: "Fixture Mod" becomes
		// "FixtureMod.umod". Names that differ only in dropped characters get the same file name,
		// so Mods in one folder need names that differ in letters or digits.
		if (std::isalnum(static_cast<unsigned char>(Letter)))
		{
			Stem += Letter;
		}
	}
	return Stem + ".umod";
}

FString FQuorvelFixtureMod::ContentRoot() const
{
	return TEXT("/") + ToFString(Namespace()) + TEXT("/");
}

std::string FQuorvelFixtureMod::MarkerBytes() const
{
	return "marker of " + Name;
}

FQuorvelFixtureMod& FQuorvelFixtureMod::Translate(const std::string& Culture, const std::string& Text)
{
	Translations.emplace_back(Culture, Text);
	return *this;
}

FQuorvelFixtureMod& FQuorvelFixtureMod::DependsOn(const FQuorvelFixtureMod& Other, const std::string& Range)
{
	// Stores the other Mod's id as it is now. Set the other's Number before this call, since a
	// later change would not reach the stored id.
	Dependencies.emplace_back(Other.Id(), Range);
	return *this;
}

FQuorvelFixtureMod& FQuorvelFixtureMod::ConflictsWith(const FQuorvelFixtureMod& Other, const std::string& Range)
{
	Conflicts.emplace_back(Other.Id(), Range);
	return *this;
}

// Holds the settings that the fixture or a test may change. The settings object is the class
// default, shared by the whole process, so a changed value would leak into later tests. A field
// added here has to be added to both copy methods.
struct FQuorvelModFolderFixture::FSettingsCopy
{
	FSoftObjectPath ContractAsset;
	bool bDiscoverOnStartup = false;
	bool bEnableNewModsByDefault = false;
	bool bAllowUnsignedMods = false;
	int32 MaxPayloadMiB = 0;
	int32 MaxMods = 0;
	TArray<FString> AllowedOverridePackages;

	void CopyFrom(const UQuorvelSettings& Settings)
	{
		ContractAsset = Settings.ContractAsset;
		bDiscoverOnStartup = Settings.bDiscoverOnStartup;
		bEnableNewModsByDefault = Settings.bEnableNewModsByDefault;
		bAllowUnsignedMods = Settings.bAllowUnsignedMods;
		MaxPayloadMiB = Settings.MaxPayloadMiB;
		MaxMods = Settings.MaxMods;
		AllowedOverridePackages = Settings.AllowedOverridePackages;
	}

	void CopyTo(UQuorvelSettings& Settings) const
	{
		Settings.ContractAsset = ContractAsset;
		Settings.bDiscoverOnStartup = bDiscoverOnStartup;
		Settings.bEnableNewModsByDefault = bEnableNewModsByDefault;
		Settings.bAllowUnsignedMods = bAllowUnsignedMods;
		Settings.MaxPayloadMiB = MaxPayloadMiB;
		Settings.MaxMods = MaxMods;
		Settings.AllowedOverridePackages = AllowedOverridePackages;
	}
};

// Temp is declared before Project in the class, so it is already constructed when Project takes
// its path from it. Reordering the members would break this.
FQuorvelModFolderFixture::FQuorvelModFolderFixture()
	: Project(Temp / TEXT("Project"))
{
	SetUp();
}

FQuorvelModFolderFixture::FQuorvelModFolderFixture(const FString& Root)
	: Project(Root)
{
	SetUp();
}

void FQuorvelModFolderFixture::SetUp()
{
	for (const FString& Folder : {ModsDir(), SavedDir(), Project / TEXT("Content")})
	{
		// The second argument creates missing parents too, so the project folder itself needs no
		// step of its own.
		IFileManager::Get().MakeDirectory(*Folder, true);
	}
	// AppState and PreviousFolders are constructed before this body runs and destroyed after the
	// destructor's body, so the unmounting there still sees these folders and flags.
	FPaths::SetProjectDir(Project + TEXT("/"));
	FPaths::SetProjectSavedDir(SavedDir() + TEXT("/"));
	GIsEditor = false;
	GIsPlayInEditorWorld = false;

	UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Temp/QuorvelModFolder%d/Contract"), ++FixtureCount));
	ContractObject = NewObject<UQuorvelContract>(Package, TEXT("Contract"));
	// The fixture is not a UObject and its plain pointer does not keep the Contract alive; the
	// root set does, until the destructor removes it.
	ContractObject->AddToRoot();
	ContractObject->GameId = ToFString(GameId);
	ContractObject->EngineVersion = ToFString(EngineVersion());
	ContractObject->CookProfile = ToFString(CookProfile);
	ContractObject->ContractId = ToFString(FQuorvelManifestFixture::HostContract());
	ContractObject->ApiVersion = 3;
	// The reference points into the array and may dangle once the array grows, so this entry is
	// filled completely before the next one is added.
	FQuorvelTypeInfo& EntryBase = ContractObject->Types.AddDefaulted_GetRef();
	EntryBase.ClassPath = FSoftClassPath(ToFString(HostEntryClass));
	EntryBase.SourceModId = TEXT("host");
	EntryBase.bAllowInheritance = true;
	EntryBase.bAllowModDescendants = true;
	EntryBase.bAllowInstantiation = true;
	// The public base of the Mods' actors.
	FQuorvelTypeInfo& ActorBase = ContractObject->Types.AddDefaulted_GetRef();
	ActorBase.ClassPath = FSoftClassPath(ToFString(HostActorClass));
	ActorBase.SourceModId = TEXT("host");
	ActorBase.bAllowInheritance = true;
	ActorBase.bAllowModDescendants = true;
	ActorBase.bAllowInstantiation = true;
	// Plain Blueprint classes of the engine's object and actor bases.
	ContractObject->AuthoringCapabilities.AddDefaulted_GetRef().Id = TEXT("blueprint");
	FQuorvelCapabilityProofInfo& Proof = ContractObject->RuntimeCapabilityProofs.AddDefaulted_GetRef();
	Proof.Target = TEXT("Game");
	// Copied from the Contract, so ContractId has to be assigned before this point.
	Proof.ContractId = ContractObject->ContractId;
	Proof.PluginSourceSha256 = FString::ChrN(64, TEXT('a'));
	Proof.ExecutableSha256 = FString::ChrN(64, TEXT('b'));
	QuorvelLocalizationFixture::GrantLocalization(*ContractObject);

	UQuorvelSettings* Settings = GetMutableDefault<UQuorvelSettings>();
	// The copy has to be taken before the first assignment below, or the destructor would restore
	// the fixture's own values.
	PreviousSettings = new FSettingsCopy();
	PreviousSettings->CopyFrom(*Settings);
	Settings->ContractAsset = FSoftObjectPath(ContractObject->GetPathName());
	Settings->bDiscoverOnStartup = true;
	Settings->bEnableNewModsByDefault = true;
	Settings->bAllowUnsignedMods = false;
}

FQuorvelModFolderFixture::~FQuorvelModFolderFixture()
{
	// Write records a namespace whether or not a test mounts it, and once more for a second write,
	// so results and messages are ignored here. Override Paks go before the content of the same
	// namespace.
	for (const std::string& Namespace : Namespaces)
	{
		FString Ignored;
		UnmountOverridePaks(ToFString(Namespace), {}, Ignored);
		UnmountModContent(ToFString(Namespace), Ignored);
	}
	// Restored before the Contract leaves the root set, so the settings no longer name it when it
	// becomes garbage.
	PreviousSettings->CopyTo(*GetMutableDefault<UQuorvelSettings>());
	delete PreviousSettings;
	ContractObject->RemoveFromRoot();
	ContractObject->MarkAsGarbage();
}

void FQuorvelModFolderFixture::SetCookProfile(const std::string& Profile)
{
	// The string feeds the manifests made by Package() and the Contract holds its own copy, so
	// both change together. A package built earlier keeps the old profile and would no longer
	// match.
	CookProfile = Profile;
	ContractObject->CookProfile = ToFString(Profile);
}

std::string FQuorvelModFolderFixture::EngineVersion()
{
	// Branch is the last component, so the text runs from the major version through the changelist
	// to the branch.
	return ToUtf8(FEngineVersion::Current().ToString(EVersionComponent::Branch));
}

// Starts from the default manifests of a new cache package, overwrites what identifies the Mod,
// strips the optional parts, then adds back what the Mod asks for. It writes no file, so a test
// can edit the result before handing it to Write.
FQuorvelCachePackage FQuorvelModFolderFixture::Package(const FQuorvelFixtureMod& Mod) const
{
	FQuorvelCachePackage Package;
	const std::string Digits = Mod.GuidDigits();
	// The "_C" suffix names the class generated from the Blueprint, not the Blueprint asset
	// itself.
	const std::string EntryClass = "/" + Mod.Namespace() + "/Blueprints/BP_ModEntry.BP_ModEntry_C";
	for (FQuorvelManifestFixture* Manifest : {&Package.Project, &Package.Runtime})
	{
		Manifest->Set("guid", Quoted(Digits))
			.Set("id", Quoted(Mod.Id()))
			.Set("name", Quoted(Mod.Name))
			.Set("version", Quoted(Mod.Version))
			.Set("entryClass", Quoted(EntryClass))
			.Set("gameId", Quoted(GameId))
			.Set("engineVersion", Quoted(EngineVersion()))
			.Set("cookProfile", Quoted(CookProfile))
			.Set("localizationPatches", "[]")
			.Remove("localizationDefaultCulture")
			.Set("dependencies", RangeList(Mod.Dependencies, true))
			.Set("conflicts", RangeList(Mod.Conflicts, false));
	}
	// The same value goes by two keys: "namespace" in the source manifest and "pluginName" in the
	// runtime one.
	Package.Project.Set("namespace", Quoted(Mod.Namespace()));
	FQuorvelManifestFixture& Runtime = Package.Runtime;
	// The stem is the file name without the five characters of ".umod": "FixtureMod.umod" has 15
	// characters, of which the first 10 are kept.
	Runtime.Set("pluginName", Quoted(Mod.Namespace()))
		.Set("fileStem", Quoted(Mod.FileName().substr(0, Mod.FileName().size() - 5)))
		.Set("usedHost", R"({"types":[],"members":[],"assets":[],"maps":[],"events":[]})")
		.Set("requiredCapabilities", "[]")
		.Set("requiredRuntimeModules", "[]")
		.Set("overridePackages", "[]")
		.Set("mapOverrideGroups", "[]")
		.Set("asyncExecutionPatches", "[]")
		.Set("nameMapAsset", Quoted("/" + Mod.Namespace() + "/__Quorvel/DA_NameMap.DA_NameMap"));
	// These keys are removed, not set to empty arrays; the two that a Mod can fill are set again
	// below only when it has entries.
	for (const char* Key : {"slotPatches", "socketPatches", "functionPatches", "dataPatches"})
	{
		Runtime.Remove(Key);
	}
	if (!Mod.SocketPatches.empty())
	{
		Runtime.Set("socketPatches", PatchList(Mod.SocketPatches, "targetPath"));
	}
	if (!Mod.SlotPatches.empty())
	{
		Runtime.Set("slotPatches", PatchList(Mod.SlotPatches, "skeletonPath"));
	}
	// The default manifest lists these files, and Write packs whatever is listed, so they have to
	// go from the list as well.
	for (const std::string& Path : {std::string("cover.png"), std::string("override.pak"), FQuorvelManifestFixture::MapPak(),
			 std::string("Translations/fr.json"), std::string("Translations/de-DE.json")})
	{
		Runtime.RemovePayload(Path);
	}
	// Cleared before AddTranslations, so that nothing the catalogs add to the package is lost.
	Package.RuntimePayloads.clear();
	Package.Sources.clear();
	Package.Sources.emplace_back("Content/Notes/Readme.uasset", "notes of " + Mod.Name);

	AddTranslations(Mod, Package);
	// Both manifests change type and lose the entry class. The catalog stays, with an empty type
	// list, and the early return skips the Blueprints and the content Pak.
	if (Mod.bTranslationOnly)
	{
		for (FQuorvelManifestFixture* Manifest : {&Package.Project, &Package.Runtime})
		{
			Manifest->Set("modType", Quoted("translation")).Remove("entryClass");
		}
		Runtime.Remove("nameMapAsset").RemovePayload("content.pak");
		Runtime.Set("networkCompatibility",
			R"({"protocol":1,"replicationDigest":")" + FQuorvelManifestFixture::Sha256Hex("") + R"(","replicationSchema":[]})");
		const std::string Catalog = R"({"formatVersion":1,"pluginName":")" + Mod.Namespace() + R"(","types":[]})";
		SetPayloadEntry(Runtime, "catalog.json", Catalog);
		Package.RuntimePayloads["catalog.json"] = Catalog;
		return Package;
	}

	std::string Types;
	for (const QuorvelFixtureBlueprints::FBlueprintFile& File : Blueprints(Mod))
	{
		// Each CatalogType is already JSON text, so joining the pieces with commas forms the body
		// of the "types" array.
		Types += (Types.empty() ? "" : ",") + File.CatalogType;
	}
	const std::string Catalog = R"({"formatVersion":1,"pluginName":")" + Mod.Namespace() + R"(","types":[)" + Types + "]}";
	SetPayloadEntry(Runtime, "catalog.json", Catalog);
	Package.RuntimePayloads["catalog.json"] = Catalog;
	std::string ContentPak = MakeContentPak(Mod);
	if (Mod.Break == FQuorvelFixtureMod::EBreak::NoContentPak)
	{
		// Removing the entry is enough to keep the Pak out of the archive too, since Write walks
		// the "files" list.
		Runtime.RemovePayload("content.pak");
	}
	else
	{
		SetPayloadEntry(Runtime, "content.pak", ContentPak);
		if (Mod.Break == FQuorvelFixtureMod::EBreak::ContentPakDigest)
		{
			// The digest was recorded from the intact bytes just above. XOR with a non-zero value
			// is certain to change the byte, for example 0x00 to 0x5A, while the size stays right,
			// so only the digest disagrees.
			ContentPak.back() ^= 0x5A;
		}
		Package.RuntimePayloads["content.pak"] = std::move(ContentPak);
	}
	return Package;
}

FString FQuorvelModFolderFixture::Write(const FQuorvelFixtureMod& Mod)
{
	return Write(Mod, Package(Mod));
}

// Packs exactly what the runtime manifest lists, in its order. Bytes in RuntimePayloads without a
// "files" entry are left out.
FString FQuorvelModFolderFixture::Write(const FQuorvelFixtureMod& Mod, const FQuorvelCachePackage& Package)
{
	// Payloads are stored, not deflated, so that large fixtures are quick to make.
	FQuorvelPackageBuilder Runtime;
	Runtime.AddRuntime("manifest.json", Package.RuntimeManifestText());
	for (const TSharedPtr<FJsonValue>& File : Package.Runtime.Root()->GetArrayField(TEXT("files")))
	{
		const std::string Path = ToUtf8(File->AsObject()->GetStringField(TEXT("path")));
		const auto Stored = Package.RuntimePayloads.find(Path);
		// A listed path without bytes of its own falls back to PayloadBytes, so a test can add an
		// entry to "files" without supplying its content.
		Runtime.AddRuntime(Path, Stored != Package.RuntimePayloads.end() ? Stored->second : FQuorvelCachePackage::PayloadBytes(Path), EQuorvelZipMethod::Stored);
	}
	// Made once, on the first write, and shared by later ones. Passing null below leaves the
	// choice of key to the builder.
	static FQuorvelTestSigningKey Foreign;
	Runtime.SignRuntime(Mod.Break == FQuorvelFixtureMod::EBreak::ForeignSignature ? &Foreign : nullptr);

	FQuorvelZipBuilder Outer;
	Outer.Add("project.json", Package.Project.Text());
	for (const auto& [Name, Bytes] : Package.Sources)
	{
		Outer.Add(Name, Bytes);
	}
	Outer.Add("runtime.zip", Runtime.BuildRuntime().Bytes, EQuorvelZipMethod::Stored);
	const FString Path = ModsDir() / ToFString(Mod.FileName());
	WriteBytes(Path, Outer.Build().Bytes);
	// Taken from the Mod, not from the package: if a test edits the plugin name in the package,
	// the destructor still unmounts the Mod's own namespace.
	Namespaces.push_back(Mod.Namespace());
	return Path;
}
