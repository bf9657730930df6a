/*
 * Turns a built stage folder into one signed Mod package. Run loads the stage's sources and
 * runtime payloads into memory and derives the manifest from them, so the digests and both zips
 * cover the same bytes. The manifest passes the runtime's reader, is signed, and goes with the
 * payloads into an inner runtime.zip, which the outer package carries beside the sources. That
 * package is written under a temporary name, inspected and moved over the target. The manifest
 * must be complete before it is turned into text, because the check, the signature and the zip all
 * use that one text.
 */
#include "ModPublisher.h"

#include "ModBakeStage.h"

#include "ModPublisherKey.h"
#include "ModStage.h"
#include "ModZipWriter.h"

#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "QuorvelArchive.h"
#include "QuorvelFiles.h"
#include "QuorvelManifest.h"

#include <map>

namespace
{
	using namespace QuorvelModStage;

	// Keys of the source manifest that the runtime manifest repeats.
	const TCHAR* const CopiedKeys[] = {TEXT("guid"), TEXT("id"), TEXT("name"), TEXT("version"), TEXT("authorName"), TEXT("entryClass"),
		TEXT("gameId"), TEXT("hostContract"), TEXT("engineVersion"), TEXT("cookProfile"), TEXT("apiVersion"), TEXT("supportedGameVersions"),
		TEXT("modType"), TEXT("localizationPatches"), TEXT("localizationDefaultCulture"), TEXT("dependencies"), TEXT("conflicts"),
		// Blueprint function and data-table patches as the Mod's project declares them.
		TEXT("functionPatches"), TEXT("dataPatches")};

	using FJsonArray = TArray<TSharedPtr<FJsonValue>>;

	// The file of a baked stage that says what the Mod uses of the game, and the keys of it the
	// manifest carries: for a baked Mod they replace the project's own patch lists.
	constexpr const TCHAR* HostUsageFile = TEXT("host-usage.json");
	// Applies to the host usage file alone; the other JSON files of the stage are read with
	// MaxJsonBytes.
	constexpr int64 MaxCatalogJsonBytes = 16 * 1024 * 1024;
	// A key found in the host usage file overwrites the manifest's value, and a key missing there
	// is removed from the manifest. "functionPatches" and "dataPatches" are also in CopiedKeys, so
	// this list decides whether the project's own values survive.
	const TCHAR* const HostUsageKeys[] = {TEXT("usedHost"), TEXT("requiredCapabilities"), TEXT("requiredRuntimeModules"), TEXT("networkCompatibility"),
		TEXT("overridePackages"), TEXT("mapOverrideGroups"), TEXT("slotPatches"), TEXT("socketPatches"), TEXT("functionPatches"), TEXT("asyncExecutionPatches"),
		TEXT("dataPatches"), TEXT("nameMapAsset")};

	std::vector<uint8_t> ReadBytes(const FString& Path, bool& bOk)
	{
		TArray<uint8> Bytes;
		// Overwrites bOk instead of combining it, so callers in a loop pass a fresh flag and join
		// it to their own. An empty file is a success with no bytes.
		bOk = FFileHelper::LoadFileToArray(Bytes, *Path);
		return std::vector<uint8_t>(Bytes.GetData(), Bytes.GetData() + Bytes.Num());
	}

	std::vector<uint8_t> Utf8Bytes(const FString& Text)
	{
		const std::string Utf8 = ToUtf8(Text);
		return std::vector<uint8_t>(Utf8.begin(), Utf8.end());
	}

	FString Sha256(const std::vector<uint8_t>& Bytes)
	{
		return QuorvelFiles::Sha256Bytes(Bytes.data(), static_cast<int64>(Bytes.size()));
	}

	FJsonArray Strings(const TArray<FString>& Values)
	{
		FJsonArray Array;
		for (const FString& Value : Values)
		{
			Array.Add(MakeShared<FJsonValueString>(Value));
		}
		return Array;
	}

	// The runtime form of the game's capability proof: the modules it links, the plugins it enables
	// and the evidence of each enabled plugin.
	TSharedRef<FJsonObject> BuildProof(const FJsonObject& Proof)
	{
		const TSharedRef<FJsonObject> Out = MakeShared<FJsonObject>();
		for (const TCHAR* Key : {TEXT("target"), TEXT("contractId"), TEXT("pluginSourceSha256"), TEXT("executableSha256")})
		{
			Out->SetStringField(Key, Proof.GetStringField(Key));
		}
		TArray<FString> Linked;
		// Modules that the proof lists but that are not linked are left out, so the runtime form
		// holds names only, without a flag.
		for (const TSharedPtr<FJsonValue>& Module : Proof.GetArrayField(TEXT("modules")))
		{
			if (Module->AsObject()->GetBoolField(TEXT("linked")))
			{
				Linked.Add(Module->AsObject()->GetStringField(TEXT("name")));
			}
		}
		TArray<FString> Enabled;
		FJsonArray Evidence;
		for (const TSharedPtr<FJsonValue>& Plugin : Proof.GetArrayField(TEXT("plugins")))
		{
			const TSharedPtr<FJsonObject> Entry = Plugin->AsObject();
			if (!Entry->GetBoolField(TEXT("enabled")))
			{
				// Skipping here, before both lists are filled, keeps them in step: each name in
				// "enabledPlugins" has its evidence at the same index.
				continue;
			}
			Enabled.Add(Entry->GetStringField(TEXT("name")));
			const TSharedRef<FJsonObject> Item = MakeShared<FJsonObject>();
			Item->SetStringField(TEXT("name"), Entry->GetStringField(TEXT("name")));
			Item->SetStringField(TEXT("version"), Entry->GetStringField(TEXT("version")));
			Item->SetStringField(TEXT("descriptorSha256"), Entry->GetStringField(TEXT("descriptorSha256")));
			Evidence.Add(MakeShared<FJsonValueObject>(Item));
		}
		Out->SetArrayField(TEXT("linkedModules"), Strings(Linked));
		Out->SetArrayField(TEXT("enabledPlugins"), Strings(Enabled));
		Out->SetArrayField(TEXT("pluginEvidence"), Evidence);
		return Out;
	}

	// "name:sha256\n" per source entry, in UTF-8 byte order of the names, then its digest.
	FString SourceRevision(const std::map<std::string, std::vector<uint8_t>>& Sources)
	{
		std::string Lines;
		// The map is already sorted by name, so the order in which the disk lists files cannot
		// change the revision. "Content/A.uasset" comes before "project.json", as "C" is a smaller
		// byte than "p". Changing, adding, removing or renaming a source changes the lines and so
		// the digest.
		for (const auto& [Name, Bytes] : Sources)
		{
			Lines += Name + ":" + ToUtf8(Sha256(Bytes)) + "\n";
		}
		return QuorvelFiles::Sha256Bytes(reinterpret_cast<const uint8*>(Lines.data()), static_cast<int64>(Lines.size()));
	}

	FToolDiagnostic WithMod(FToolDiagnostic Diagnostic, const FString& ModId)
	{
		// Errors of the key and the zip writer arrive as coded text that is not tied to a Mod, so
		// the id is added here.
		Diagnostic.ModId = ToUtf8(ModId);
		return Diagnostic;
	}

	struct FPayload
	{
		// Relative to the stage's Runtime folder. The same text becomes the manifest's "path" and
		// the entry name in runtime.zip, so the two agree.
		FString Path;
		std::vector<uint8_t> Bytes;
	};
}

namespace QuorvelModPublisher
{
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output)
	{
		const FString Stage = FromUtf8(Arguments.Get("stage"));
		const FString PackageFile = FromUtf8(Arguments.Get("package-file"));
		Output.Progress("publish");

		TSharedPtr<FJsonObject> Record;
		TSharedPtr<FJsonObject> Project;
		TSharedPtr<FJsonObject> Proof;
		FString Error;
		if (!QuorvelFiles::ReadJson(Stage / StageFile, MaxJsonBytes, Record, Error) || !QuorvelFiles::ReadJson(Stage / ProjectFile, MaxJsonBytes, Project, Error)
			|| !QuorvelFiles::ReadJson(Stage / ProofFile, MaxJsonBytes, Proof, Error))
		{
			return Output.Fail(Fault("QV4906", TEXT("nothing is staged in ") + Stage + TEXT("; run build first (") + Error + TEXT(")")));
		}
		// The stage records which project it was built from. Without this comparison, a stage left
		// by another Mod would be published under the present request.
		if (!Record->GetStringField(TEXT("modProject")).Equals(FromUtf8(Arguments.Get("mod-project")), ESearchCase::IgnoreCase))
		{
			return Output.Fail(Fault("QV4906", TEXT("the stage holds another Mod project: ") + Record->GetStringField(TEXT("modProject"))));
		}
		FQuorvelManifest Source;
		if (!FQuorvelManifest::ReadSource(Stage / ProjectFile, Source, Error))
		{
			return Output.Fail(Fault("QV4906", TEXT("the staged source is not valid: ") + Error));
		}

		FModPublisherKey Key;
		std::string KeyError;
		// The key is needed before the manifest is built, since its public half is a manifest
		// member, and the same object signs the finished text later.
		if (!Key.LoadOrCreate(FModPublisherKey::DefaultPath(), KeyError))
		{
			return Output.Fail(WithMod(QuorvelToolOutput::FromCodedText(KeyError), Source.Id));
		}

		// Source entries: "project.json" and the authored files.
		bool bRead = true;
		std::map<std::string, std::vector<uint8_t>> Sources;
		Sources["project.json"] = ReadBytes(Stage / ProjectFile, bRead);
		for (const FString& File : ListFiles(Stage / TEXT("Source")))
		{
			bool bOk = true;
			// Each file gets its own flag, because ReadBytes would otherwise let a later success
			// hide an earlier failure.
			Sources[ToUtf8(File)] = ReadBytes(Stage / TEXT("Source") / File, bOk);
			bRead = bRead && bOk;
		}
		// Payloads of the runtime, each listed with its digest and size.
		TArray<FPayload> Payloads;
		// The list is taken before the manifest is written into this same folder for its check, so
		// that file is not counted as a payload.
		for (const FString& File : ListFiles(Stage / TEXT("Runtime")))
		{
			bool bOk = true;
			Payloads.Add({File, ReadBytes(Stage / TEXT("Runtime") / File, bOk)});
			bRead = bRead && bOk;
		}
		if (!bRead)
		{
			return Output.Fail(Fault("QV4906", TEXT("the stage cannot be read: ") + Stage, Source.Id));
		}

		const TSharedRef<FJsonObject> Manifest = MakeShared<FJsonObject>();
		Manifest->SetNumberField(TEXT("formatVersion"), 11);
		for (const TCHAR* CopiedKey : CopiedKeys)
		{
			// A key the project does not have is left out of the manifest, not written as null.
			if (const TSharedPtr<FJsonValue> Value = Project->TryGetField(CopiedKey))
			{
				Manifest->SetField(CopiedKey, Value);
			}
		}
		Manifest->SetStringField(TEXT("pluginName"), Source.PluginName);
		Manifest->SetStringField(TEXT("platform"), TEXT("Win64"));
		Manifest->SetStringField(TEXT("container"), TEXT("pak"));
		// Comes from the output path, so the file name is part of what is signed: "Out/Lamp.umod"
		// gives "Lamp", and "Out/Lamp.1.2.umod" gives "Lamp.1.2", as only the last extension is
		// dropped.
		Manifest->SetStringField(TEXT("fileStem"), FPaths::GetBaseFilename(PackageFile));
		Manifest->SetStringField(TEXT("sourceRevision"), SourceRevision(Sources));
		Manifest->SetStringField(TEXT("publisherPublicKey"), FromUtf8(Key.PublicKeyBase64()));
		Manifest->SetStringField(TEXT("packageType"), TEXT("public"));
		Manifest->SetBoolField(TEXT("editableSource"), false);
		FJsonArray Files;
		for (const FPayload& Payload : Payloads)
		{
			const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("path"), Payload.Path);
			Entry->SetStringField(TEXT("sha256"), Sha256(Payload.Bytes));
			// JSON numbers are doubles here, which hold whole byte counts exactly up to 2^53.
			Entry->SetNumberField(TEXT("size"), static_cast<double>(Payload.Bytes.size()));
			Files.Add(MakeShared<FJsonValueObject>(Entry));
		}
		Manifest->SetArrayField(TEXT("files"), Files);
		TSharedPtr<FJsonObject> HostUsage;
		// A missing file is normal and means that the Mod was not baked. One that exists but
		// cannot be read ends the run, since going on would describe a baked Mod as using nothing
		// of the game.
		if (IFileManager::Get().FileExists(*(Stage / HostUsageFile)) && !QuorvelFiles::ReadJson(Stage / HostUsageFile, MaxCatalogJsonBytes, HostUsage, Error))
		{
			return Output.Fail(Fault("QV4906", TEXT("the stage's use of the game cannot be read: ") + Error, Source.Id));
		}
		if (HostUsage.IsValid())
		{
			// A baked Mod: what the game checks of its use comes from the editor's catalog run.
			for (const TCHAR* Key : HostUsageKeys)
			{
				if (const TSharedPtr<FJsonValue> Value = HostUsage->TryGetField(Key))
				{
					Manifest->SetField(Key, Value);
				}
				else
				{
					// Drops what the project declared. If the host usage file has no
					// "dataPatches", the list copied from project.json goes away too and does not
					// stay beside the editor's findings.
					Manifest->RemoveField(Key);
				}
			}
		}
		else
		{
			// Without a host usage file the lists are written out empty, so their keys are present
			// in the manifest.
			const TSharedRef<FJsonObject> UsedHost = MakeShared<FJsonObject>();
			for (const TCHAR* List : {TEXT("types"), TEXT("members"), TEXT("assets"), TEXT("maps"), TEXT("events")})
			{
				UsedHost->SetArrayField(List, FJsonArray());
			}
			Manifest->SetObjectField(TEXT("usedHost"), UsedHost);
			for (const TCHAR* List : {TEXT("overridePackages"), TEXT("requiredCapabilities"), TEXT("requiredRuntimeModules"), TEXT("mapOverrideGroups"),
					 TEXT("asyncExecutionPatches")})
			{
				Manifest->SetArrayField(List, FJsonArray());
			}
			// No replicated members: the schema is empty and its digest that of no lines.
			const TSharedRef<FJsonObject> Network = MakeShared<FJsonObject>();
			Network->SetNumberField(TEXT("protocol"), 1);
			Network->SetStringField(TEXT("replicationDigest"), QuorvelFiles::Sha256Bytes(nullptr, 0));
			Network->SetArrayField(TEXT("replicationSchema"), FJsonArray());
			Manifest->SetObjectField(TEXT("networkCompatibility"), Network);
			// Socket and slot patches as the build found them in the content.
			for (const TCHAR* List : {TEXT("socketPatches"), TEXT("slotPatches")})
			{
				const TArray<TSharedPtr<FJsonValue>>* Patches = nullptr;
				// The key is written only for a list with entries; a missing and an empty list
				// both leave it out.
				if (Record->TryGetArrayField(List, Patches) && Patches->Num() > 0)
				{
					Manifest->SetArrayField(List, *Patches);
				}
			}
		}
		if (HostUsage.IsValid())
		{
			// Each map override group names the map Pak the build wrote for it.
			const TArray<TSharedPtr<FJsonValue>>* Groups = nullptr;
			// Groups points at the array held by the manifest, so the new list is built apart and
			// set only after the loop has finished reading.
			if (Manifest->TryGetArrayField(TEXT("mapOverrideGroups"), Groups))
			{
				FJsonArray WithPayloads;
				for (const TSharedPtr<FJsonValue>& Value : *Groups)
				{
					const TSharedPtr<FJsonObject>* Group = nullptr;
					FString Map;
					// Both tests guard the lines below: the element must be an object, and without
					// a map path there is no Pak path to derive.
					if (!Value->TryGetObject(Group) || !(*Group)->TryGetStringField(TEXT("mapPath"), Map))
					{
						return Output.Fail(Fault("QV4906", TEXT("the stage's use of the game holds a map override group without its map"), Source.Id));
					}
					// The runtime's order: the map, its Pak, then the rest of the group.
					const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
					Entry->SetStringField(TEXT("mapPath"), Map);
					Entry->SetStringField(TEXT("payloadPath"), QuorvelModBake::MapPakPath(Map));
					for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : (*Group)->Values)
					{
						// "mapPath" and "payloadPath" are already set, so a group that brings its
						// own "payloadPath" does not replace the one derived from the map.
						if (!Entry->HasField(Field.Key))
						{
							Entry->SetField(Field.Key, Field.Value);
						}
					}
					WithPayloads.Add(MakeShared<FJsonValueObject>(Entry));
				}
				Manifest->SetArrayField(TEXT("mapOverrideGroups"), WithPayloads);
			}
		}
		// Fills in the default only when no value came from the host usage file. For the plugin
		// name "Lamp" it is "/Lamp/__Quorvel/DA_NameMap.DA_NameMap". A Mod that only translates
		// gets no default.
		if (!Source.bTranslationOnly && !Manifest->HasField(TEXT("nameMapAsset")))
		{
			Manifest->SetStringField(TEXT("nameMapAsset"), TEXT("/") + Source.PluginName + TEXT("/__Quorvel/DA_NameMap.DA_NameMap"));
		}
		Manifest->SetArrayField(TEXT("runtimeCapabilityProofs"), {MakeShared<FJsonValueObject>(BuildProof(*Proof))});

		// The runtime's reader checks the manifest with its payloads before anything is signed.
		const FString ManifestText = ToJson(Manifest, false);
		// Written among the payloads so that the reader finds them beside the manifest. It is
		// deleted on success and on failure alike, as a file left here would be listed as a
		// payload by the next publish.
		const FString Check = Stage / TEXT("Runtime/manifest.json");
		// Patched host packages must be ones the game lets Mods change, as its discovery checks.
		const TArray<FString> Allowed = GameOverridePackages(Record->GetStringField(TEXT("gameProject")));
		FQuorvelManifest Read;
		if (!QuorvelFiles::WriteUtf8Atomic(Check, ManifestText, Error) || !FQuorvelManifest::Read(Check, Read, Error, &Allowed))
		{
			IFileManager::Get().Delete(*Check, false, true, true);
			return Output.Fail(Fault("QV4908", TEXT("the manifest does not pass the runtime's reader: ") + Error, Source.Id));
		}
		IFileManager::Get().Delete(*Check, false, true, true);

		const std::vector<uint8_t> ManifestBytes = Utf8Bytes(ManifestText);
		std::vector<uint8_t> Signature;
		std::string SignError;
		if (!Key.Sign(ManifestBytes, Signature, SignError))
		{
			return Output.Fail(WithMod(QuorvelToolOutput::FromCodedText(SignError), Source.Id));
		}

		FModZipWriter Runtime;
		Runtime.Add("manifest.json", ManifestBytes);
		for (const FPayload& Payload : Payloads)
		{
			// Paks go in uncompressed and everything else is deflated. The digests in the manifest
			// were taken from the plain bytes, so the method does not affect them.
			const bool bPak = Payload.Path.EndsWith(TEXT(".pak"));
			Runtime.Add(ToUtf8(Payload.Path), Payload.Bytes, bPak ? FModZipWriter::EMethod::Stored : FModZipWriter::EMethod::Deflate);
		}
		// The signature covers the manifest alone. The payloads are bound to it through the
		// digests and sizes listed there, and the signature itself cannot be in that list, as it
		// is made from the finished text.
		Runtime.Add("signature.ed25519", Signature, FModZipWriter::EMethod::Stored);
		std::vector<uint8_t> RuntimeBytes;
		std::string ZipError;
		if (!Runtime.Finish(RuntimeBytes, ZipError))
		{
			return Output.Fail(WithMod(QuorvelToolOutput::FromCodedText(ZipError), Source.Id));
		}
		FModZipWriter Package;
		// Added by hand to make it the first entry; in the map's order a name such as
		// "Content/A.uasset" would come before it. The loop then skips it, so it is not packed
		// twice.
		Package.Add("project.json", Sources["project.json"]);
		for (const auto& [Name, Bytes] : Sources)
		{
			if (Name != "project.json")
			{
				Package.Add(Name, Bytes);
			}
		}
		// Stored, since its entries other than Paks are already deflated and a second pass would
		// gain little.
		Package.Add("runtime.zip", RuntimeBytes, FModZipWriter::EMethod::Stored);
		std::vector<uint8_t> PackageBytes;
		if (!Package.Finish(PackageBytes, ZipError))
		{
			return Output.Fail(WithMod(QuorvelToolOutput::FromCodedText(ZipError), Source.Id));
		}

		// Written beside the target first, checked by the runtime's archive reader, then moved.
		const FString Temporary = PackageFile + TEXT(".part");
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(PackageFile), true);
		if (!FFileHelper::SaveArrayToFile(TArrayView<const uint8>(PackageBytes.data(), static_cast<int32>(PackageBytes.size())), *Temporary))
		{
			return Output.Fail(Fault("QV4905", TEXT("cannot write ") + Temporary, Source.Id));
		}
		TArray<FQuorvelArchiveEntry> Entries;
		if (!InspectModArchive(Temporary, static_cast<int64>(PackageBytes.size()) * 2, Entries, Error, EQuorvelArchiveLayout::Source))
		{
			// Only the temporary file has been written so far, so a package from an earlier
			// publish is still in place after this refusal.
			IFileManager::Get().Delete(*Temporary, false, true, true);
			return Output.Fail(Fault("QV4908", TEXT("the package does not pass the runtime's archive reader: ") + Error, Source.Id));
		}
		// Replaces an existing package, even a read-only one.
		if (!IFileManager::Get().Move(*PackageFile, *Temporary, true, true))
		{
			IFileManager::Get().Delete(*Temporary, false, true, true);
			return Output.Fail(Fault("QV4905", TEXT("cannot write ") + PackageFile, Source.Id));
		}
		Output.Info("Published " + ToUtf8(Source.Id) + " (" + ToUtf8(Source.Name) + " " + ToUtf8(Source.Version) + ") to " + ToUtf8(PackageFile) + ", "
			+ std::to_string(PackageBytes.size()) + " bytes");
		return EToolExit::Success;
	}
}
