/*
 * Builds Mod packages in memory for tests, gives a test its own saved folder, and records which
 * files get opened for writing. A package starts out consistent; a test then edits its fields or
 * calls the setters, and nothing is signed or zipped until a build method runs. The source
 * revision is computed at that point too, so late edits to Project or Sources still reach the
 * runtime manifest. Build nests the archives: the runtime is made first and becomes one entry of
 * the outer archive, beside the sources.
 */
#include "QuorvelCacheFixture.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "HAL/PlatformFileManager.h"
#include "Misc/CoreMisc.h"
#include "Misc/Paths.h"
#include "QuorvelTestSigning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

namespace
{
	const char* const Translations[] = {"Translations/fr.json", "Translations/de-DE.json"};

	std::string ProjectTranslations()
	{
		return R"([{"culture": "fr", "payloadPath": "Translations/fr.json"}, {"culture": "de-DE", "payloadPath": "Translations/de-DE.json"}])";
	}

	std::string RuntimeDependencies()
	{
		return R"([{"id": "mod.shared-lib", "version": "^1.0.0", "optional": false}, {"id": "mod.extra-maps", "version": ">=2.0.0 <3.0.0", "optional": true}])";
	}
}

// Project and Runtime are filled separately, so a payload added here must be put on each side that
// needs it. Only the translations go to both, through SetTranslation; the other payloads exist in
// the runtime alone.
FQuorvelCachePackage::FQuorvelCachePackage()
	: Project(FQuorvelManifestFixture::SourceProject())
{
	Project.Set("localizationPatches", ProjectTranslations()).Set("dependencies", RuntimeDependencies());
	for (const char* Path : {"catalog.json", "content.pak", "cover.png", "override.pak"})
	{
		Runtime.SetPayload(Path, PayloadBytes(Path));
	}
	Runtime.SetPayload(FQuorvelManifestFixture::MapPak(), PayloadBytes(FQuorvelManifestFixture::MapPak()));
	Sources.emplace_back("Content/Weapons/BP_Rifle.uasset", "rifle asset bytes");
	Sources.emplace_back("Overrides/Game/Props/Crate.uasset", "crate override bytes");
	for (const char* Path : Translations)
	{
		SetTranslation(Path, PayloadBytes(Path));
	}
}

std::string FQuorvelCachePackage::PayloadBytes(const std::string& Path)
{
	if (Path == "catalog.json")
	{
		return R"({"formatVersion":1,"types":[]})";
	}
	if (Path.rfind("Translations/", 0) == 0)
	{
		// The path is part of the text so that the two catalogs differ in bytes and digest;
		// swapped catalogs would otherwise go unnoticed.
		return R"({"formatVersion":1,"entries":[],"path":")" + Path + "\"}";
	}
	return "bytes of " + Path;
}

// Replacing in place keeps the entry's position, and so the package order; a new name goes to the
// end.
FQuorvelCachePackage& FQuorvelCachePackage::SetSource(const std::string& Name, const std::string& Bytes)
{
	for (std::pair<std::string, std::string>& Entry : Sources)
	{
		if (Entry.first == Name)
		{
			Entry.second = Bytes;
			return *this;
		}
	}
	Sources.emplace_back(Name, Bytes);
	return *this;
}

FQuorvelCachePackage& FQuorvelCachePackage::SetTranslation(const std::string& Path, const std::string& Bytes)
{
	Runtime.SetPayload(Path, Bytes);
	// BuildRuntime looks here before it falls back to PayloadBytes, so without this line the
	// archive would hold the default bytes while the manifest was given the new ones.
	RuntimePayloads[Path] = Bytes;
	return SetSource(Path, Bytes);
}

FQuorvelCachePackage& FQuorvelCachePackage::AsRuntimeFormat(int32 Version)
{
	Runtime.AsFormat(Version);
	if (Version < 9)
	{
		// Below 9 the project gets a dependency with the plain version 1.0.0 instead of a range,
		// and an empty conflict list. This replaces whatever a test had set for these two fields,
		// so call it before such edits.
		Project.Set("dependencies", R"([{"id":"mod.shared-lib","version":"1.0.0"}])").Set("conflicts", "[]");
	}
	return *this;
}

std::string FQuorvelCachePackage::SourceRevision() const
{
	// std::string orders like memcmp: unsigned bytes, a prefix first.
	std::map<std::string, std::string> Lines;
	// The map sorts by name, whatever the package order. The default entries come out as Content,
	// Overrides, Translations/de-DE.json, Translations/fr.json and then project.json, since
	// lower-case letters follow capitals in byte order. A repeated name keeps only its last
	// digest.
	Lines["project.json"] = FQuorvelManifestFixture::Sha256Hex(Project.Text());
	for (const std::pair<std::string, std::string>& Entry : Sources)
	{
		Lines[Entry.first] = FQuorvelManifestFixture::Sha256Hex(Entry.second);
	}
	std::string Text;
	for (const auto& [Name, Digest] : Lines)
	{
		Text += Name + ":" + Digest + "\n";
	}
	return FQuorvelManifestFixture::Sha256Hex(Text);
}

std::string FQuorvelCachePackage::RuntimeManifestText() const
{
	// Works on a copy, so that the revision and the key never stick to Runtime and a second build
	// computes them afresh.
	FQuorvelManifestFixture Manifest = Runtime;
	Manifest.Set("sourceRevision", Quoted(SourceRevisionOverride.empty() ? SourceRevision() : SourceRevisionOverride));
	if (bSigned)
	{
		Manifest.Set("publisherPublicKey", Quoted(FQuorvelTestSigningKey::Shared().PublicKeyBase64Utf8()));
	}
	else
	{
		Manifest.Remove("publisherPublicKey");
	}
	return Manifest.Text();
}

FQuorvelZipImage FQuorvelCachePackage::BuildRuntime() const
{
	FQuorvelPackageBuilder Builder;
	Builder.AddRuntime("manifest.json", RuntimeManifestText());
	// The manifest's own file list decides what is packed: a path that is only in RuntimePayloads
	// is not stored, and one taken off the list leaves the archive as well.
	const TArray<TSharedPtr<FJsonValue>> Files = Runtime.Root()->GetArrayField(TEXT("files"));
	for (const TSharedPtr<FJsonValue>& File : Files)
	{
		const std::string Path = ToUtf8(File->AsObject()->GetStringField(TEXT("path")));
		const auto Stored = RuntimePayloads.find(Path);
		Builder.AddRuntime(Path, Stored != RuntimePayloads.end() ? Stored->second : PayloadBytes(Path));
	}
	for (const std::pair<std::string, std::string>& Extra : RuntimeExtras)
	{
		Builder.AddRuntime(Extra.first, Extra.second);
	}
	if (bSigned)
	{
		// Signing comes after the manifest, payloads and extras have been added. A test's own
		// SigningKey changes only this step; the manifest goes on naming the shared public key,
		// which gives a key mismatch.
		Builder.SignRuntime(SigningKey);
	}
	return Builder.BuildRuntime();
}

FQuorvelZipImage FQuorvelCachePackage::Build(const std::function<void(FQuorvelZipImage&)>& CorruptRuntime) const
{
	FQuorvelZipBuilder Outer;
	Outer.Add("project.json", Project.Text());
	for (const std::pair<std::string, std::string>& Entry : Sources)
	{
		Outer.Add(Entry.first, Entry.second);
	}
	if (bWithRuntime)
	{
		FQuorvelZipImage Inner = BuildRuntime();
		if (CorruptRuntime)
		{
			// Runs on the finished and signed archive, so the damage is not covered by a new
			// signature, while the outer archive is built normally around the changed bytes. It is
			// not called when bWithRuntime is false.
			CorruptRuntime(Inner);
		}
		Outer.Add("runtime.zip", Inner.Bytes, EQuorvelZipMethod::Stored);
	}
	return Outer.Build();
}

void FQuorvelCachePackage::Write(const FString& Path, const std::function<void(FQuorvelZipImage&)>& CorruptRuntime) const
{
	WriteBytes(Path, Build(CorruptRuntime).Bytes);
}

FQuorvelManifest FQuorvelCachePackage::DiscoveryManifest() const
{
	const FQuorvelManifestReadResult Read = ReadSourceFixture(Project);
	// A failed read marks the test as failed but does not stop it; the caller still gets the
	// manifest from the failed result.
	EXPECT_TRUE(Read.bOk) << "the package's project.json does not read: " << Read.Error;
	return Read.Manifest;
}

// The members are constructed before this body runs, so AppState and PreviousFolders exist before
// the globals and the saved folder change.
FQuorvelCacheScope::FQuorvelCacheScope()
{
	IFileManager::Get().MakeDirectory(*(Temp / TEXT("Saved")), true);
	FPaths::SetProjectSavedDir(Temp / TEXT("Saved/"));
	GIsEditor = false;
	GIsPlayInEditorWorld = false;
}

// Members go in reverse order of declaration: the folder overrides first, then the application
// state, and the temporary folder last.
FQuorvelCacheScope::~FQuorvelCacheScope() = default;

FString FQuorvelCacheScope::PackagePath(const TCHAR* Name) const
{
	return Temp / Name;
}

std::vector<std::string> FQuorvelCacheScope::CacheFiles() const
{
	std::vector<std::string> Files;
	const std::filesystem::path Saved = ToUtf8(Temp / TEXT("Saved"));
	std::error_code Error;
	// The error code form makes a missing folder an empty list instead of an exception, and an
	// error while advancing ends the walk with the files found so far.
	for (auto It = std::filesystem::recursive_directory_iterator(Saved, Error); !Error && It != std::filesystem::recursive_directory_iterator(); It.increment(Error))
	{
		if (!It->is_directory())
		{
			Files.push_back(std::filesystem::relative(It->path(), Saved).generic_string());
		}
	}
	// Directory iteration has no defined order, so sorting lets tests compare whole lists.
	std::sort(Files.begin(), Files.end());
	return Files;
}

// Passes the overridden calls to the layer below and notes the path of each open for writing.
// Operations not overridden here, such as deleting or moving, run the physical file's own version
// and leave no record. Handles come straight from the lower layer, so they do not refer to this
// object.
class FScopedWriteRecorder::FLayer : public FPhysicalPlatformFile
{
public:
	explicit FLayer(IPlatformFile& InLower)
		: Lower(&InLower)
	{
	}
	IPlatformFile* GetLowerLevel() override { return Lower; }
	void SetLowerLevel(IPlatformFile* NewLowerLevel) override { Lower = NewLowerLevel; }
	const TCHAR* GetName() const override { return TEXT("WriteRecorder"); }
	// Reads go to the layers below, so mounted Paks stay visible while writes are recorded.
	bool FileExists(const TCHAR* Filename) override { return Lower->FileExists(Filename); }
	int64 FileSize(const TCHAR* Filename) override { return Lower->FileSize(Filename); }
	FFileStatData GetStatData(const TCHAR* FilenameOrDirectory) override { return Lower->GetStatData(FilenameOrDirectory); }
	IFileHandle* OpenRead(const TCHAR* Filename, bool bAllowWrite) override { return Lower->OpenRead(Filename, bAllowWrite); }
	bool DirectoryExists(const TCHAR* Directory) override { return Lower->DirectoryExists(Directory); }
	bool IterateDirectory(const TCHAR* Directory, FDirectoryVisitor& Visitor) override { return Lower->IterateDirectory(Directory, Visitor); }
	bool IterateDirectoryStat(const TCHAR* Directory, FDirectoryStatVisitor& Visitor) override { return Lower->IterateDirectoryStat(Directory, Visitor); }
	IFileHandle* OpenWrite(const TCHAR* Filename, bool bAppend, bool bAllowRead) override
	{
		// Recorded before the open, so an attempt that fails counts as well.
		Record(Filename);
		return Lower->OpenWrite(Filename, bAppend, bAllowRead);
	}
	IFileHandle* OpenWriteNoReplace(const TCHAR* Filename, bool bAllowRead) override
	{
		Record(Filename);
		return Lower->OpenWriteNoReplace(Filename, bAllowRead);
	}

	std::vector<FString> Paths() const
	{
		// Returns a copy made under the lock, so the caller can walk it while other threads go on
		// writing.
		std::lock_guard<std::mutex> Guard(Mutex);
		return Recorded;
	}

private:
	void Record(const TCHAR* Filename)
	{
		std::lock_guard<std::mutex> Guard(Mutex);
		// Stored as a full path with forward slashes, the form Written gives its prefix; otherwise
		// the two would not compare.
		Recorded.push_back(FPaths::ConvertRelativePathToFull(Filename).Replace(TEXT("\\"), TEXT("/")));
	}

	IPlatformFile* Lower;
	mutable std::mutex Mutex;
	std::vector<FString> Recorded;
};

// The current top of the chain becomes the lower layer before this one takes its place.
FScopedWriteRecorder::FScopedWriteRecorder()
	: Layer(new FLayer(FPlatformFileManager::Get().GetPlatformFile()))
{
	FPlatformFileManager::Get().SetPlatformFile(*Layer);
}

FScopedWriteRecorder::~FScopedWriteRecorder()
{
	// Must come before the delete, or the chain would keep a pointer to freed memory.
	FPlatformFileManager::Get().RemovePlatformFile(Layer);
	delete Layer;
}

std::vector<std::string> FScopedWriteRecorder::Written(const FString& Root) const
{
	FString Prefix = FPaths::ConvertRelativePathToFull(Root).Replace(TEXT("\\"), TEXT("/"));
	if (!Prefix.EndsWith(TEXT("/")))
	{
		// The closing slash stops matches on part of a folder name: with Root "/tmp/a",
		// "/tmp/a/x.json" becomes "x.json", while "/tmp/ab/x.json" stays a full path.
		Prefix += TEXT("/");
	}
	std::set<std::string> Unique;
	for (const FString& Path : Layer->Paths())
	{
		Unique.insert(ToUtf8(Path.StartsWith(Prefix, ESearchCase::CaseSensitive) ? Path.RightChop(Prefix.Len()) : Path));
	}
	return std::vector<std::string>(Unique.begin(), Unique.end());
}
