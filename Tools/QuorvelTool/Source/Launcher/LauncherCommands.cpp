/*
 * Implements the launcher's sub-commands around three things kept on disk: an SDK file, an
 * editable Mod source and the workspace folder made from both. Handlers read the SDK descriptor or
 * the source early, since the ids in them lead to the library, cache and workspace folders. Two
 * baseline files beside the Mod folder record the last sync; preparing and saving compare against
 * them to notice a source changed elsewhere. Errors travel as coded texts and become diagnostics
 * in FailWith. Commands ties the handlers to their option specs.
 */
#include "LauncherCommands.h"

#include "SdkArchive.h"
#include "ToolFiles.h"
#include "ToolJson.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;
using QuorvelToolFiles::FromPath;
using QuorvelToolFiles::ReadCapped;
using QuorvelToolFiles::ToPath;
using QuorvelToolFiles::WriteReplacing;

namespace
{
	constexpr uintmax_t SdkCap = 16 * 1024 * 1024;
	constexpr uintmax_t SourceCap = 1024 * 1024;
	constexpr size_t MaxNameLength = 64;

	// Changes ASCII letters only, so the result does not depend on the locale, and the UTF-8 bytes
	// of other letters stay as they are.
	std::string Lower(std::string Text)
	{
		std::transform(Text.begin(), Text.end(), Text.begin(), [](char Char) { return Char >= 'A' && Char <= 'Z' ? static_cast<char>(Char - 'A' + 'a') : Char; });
		return Text;
	}

	// Reads a little-endian number of up to 4 bytes: 34 12 in hex gives 0x1234. There is no range
	// check, so the caller must know that Offset + Size lies inside Bytes; ReadSdk makes sure of
	// 38 bytes first.
	uint32_t Little(const std::string& Bytes, size_t Offset, size_t Size)
	{
		uint32_t Value = 0;
		for (size_t Index = 0; Index < Size; ++Index)
		{
			Value |= static_cast<uint32_t>(static_cast<unsigned char>(Bytes[Offset + Index])) << (8 * Index);
		}
		return Value;
	}

	bool IsIdentifier(const std::string& Text)
	{
		// The game id becomes part of folder names under the data folder, so separators are
		// refused by the character list, and "." and ".." by name. An empty text fails too, though
		// all_of alone would accept it.
		return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char Char) {
			return (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9') || Char == '.' || Char == '_' || Char == '-';
		}) && Text != "." && Text != "..";
	}

	fs::path DataRoot()
	{
#if defined(_WIN32)
		// An override that is set but empty counts as not set. The wide-character call keeps a
		// path that the narrow code page cannot hold.
		if (const wchar_t* Override = _wgetenv(L"QUORVEL_TOOL_DATA"); Override != nullptr && *Override != 0)
		{
			return fs::path(Override);
		}
		if (const wchar_t* Local = _wgetenv(L"LOCALAPPDATA"); Local != nullptr && *Local != 0)
		{
			return fs::path(Local) / "Quorvel" / "Tool";
		}
#else
		if (const char* Override = std::getenv("QUORVEL_TOOL_DATA"); Override != nullptr && *Override != 0)
		{
			return ToPath(Override);
		}
		if (const char* Home = std::getenv("HOME"); Home != nullptr && *Home != 0)
		{
			return ToPath(Home) / ".local" / "share" / "Quorvel" / "Tool";
		}
#endif
		return fs::temp_directory_path() / "Quorvel" / "Tool";
	}

	// The descriptor "sdk.json" of an SDK file: the archive's first entry, stored.
	bool ReadSdk(const std::string& SdkFile, FToolJson& Descriptor, std::string& Error)
	{
		std::string Bytes;
		// The length is tested before the substr, whose size - 6 would wrap for a shorter name.
		// The 38 bytes are the 30-byte ZIP local header and the 8 letters of "sdk.json", so the
		// fixed offsets read below are in range.
		if (Lower(SdkFile).size() < 6 || Lower(SdkFile).substr(Lower(SdkFile).size() - 6) != ".qvsdk" || !ReadCapped(ToPath(SdkFile), SdkCap + 4096, Bytes) || Bytes.size() < 38)
		{
			Error = "QV4300: select a single .qvsdk file";
			return false;
		}
		// Offsets in the ZIP local header: 6 flags, 8 method, 18 packed size, 22 unpacked size, 26
		// name length, 28 extra-field length, 30 the name. The data begins after the name and the
		// extra field: with an extra field of 4 bytes and a size of 500, Start is 42 and the file
		// needs at least 542 bytes.
		const uint32_t Flags = Little(Bytes, 6, 2);
		const uint32_t Size = Little(Bytes, 22, 4);
		const size_t Start = 38 + Little(Bytes, 28, 2);
		// Flag bit 0 means encrypted data and bit 3 means that the sizes follow the data, so this
		// header would not be enough to read the entry; method 0 is stored. Size is held to SdkCap
		// before it is added to Start, which keeps the sum from wrapping.
		if (Bytes.compare(0, 4, "PK\x03\x04") != 0 || (Flags & 0x9) != 0 || Little(Bytes, 8, 2) != 0 || Little(Bytes, 18, 4) != Size || Size == 0
			|| Size > SdkCap || Little(Bytes, 26, 2) != 8 || Bytes.size() < Start + Size)
		{
			Error = "QV4301: invalid SDK descriptor header";
			return false;
		}
		if (Bytes.compare(30, 8, "sdk.json") != 0)
		{
			Error = "QV4301: SDK must begin with sdk.json";
			return false;
		}
		// The game id must pass IsIdentifier because LibraryFolder and the cache path are built
		// from it without another test.
		if (!QuorvelToolJson::Parse(Bytes.substr(Start, Size), Descriptor) || Descriptor.Kind != FToolJson::EKind::Object
			|| !IsIdentifier(Descriptor.Get("gameId").Text) || Descriptor.Get("engineVersion").Text.empty() || Descriptor.Get("editorBuildId").Text.empty())
		{
			Error = "QV4301: invalid SDK identity or format";
			return false;
		}
		return true;
	}

	// Portable only when the SDK carries no project code modules.
	bool RequiresEditorBuildBinding(const FToolJson& Descriptor)
	{
		const FToolJson& Modules = Descriptor.Get("projectModules");
		// A missing or malformed list counts as bound; only an array that is present and empty
		// makes the SDK portable.
		return Modules.Kind != FToolJson::EKind::Array || !Modules.Items.empty();
	}

	fs::path LibraryFolder(const FToolJson& Descriptor)
	{
		return DataRoot() / "ModLibrary" / Descriptor.Get("gameId").Text;
	}

	// "mod." and 32 hexadecimal digits: the id names the Mod's workspace folder, so nothing else passes.
	bool IsModId(const std::string& Id)
	{
		return Id.size() == 36 && Id.rfind("mod.", 0) == 0
			&& std::all_of(Id.begin() + 4, Id.end(), [](char Char) { return (Char >= '0' && Char <= '9') || (Char >= 'a' && Char <= 'f') || (Char >= 'A' && Char <= 'F'); });
	}

	// The Mod's plugin name: the source's "pluginName" when it is one ("QV_", then letters, digits
	// and "_", at most 64), else "QV_" and the id's digits in upper case.
	std::string PluginNameOf(const FToolJson& Source)
	{
		const std::string& Named = Source.Get("pluginName").Text;
		// The prefix is matched in either case and the name is returned as written, so "qv_Test"
		// stays "qv_Test".
		if (Named.size() > 3 && Named.size() <= 64 && Lower(Named.substr(0, 3)) == "qv_"
			&& std::all_of(Named.begin(), Named.end(), [](char Char) { return std::isalnum(static_cast<unsigned char>(Char)) != 0 || Char == '_'; }))
		{
			return Named;
		}
		std::string Name = "QV_";
		// substr(4) skips "mod." and throws on an id shorter than that, so the id must come from
		// NewModId or have passed IsModId. "mod.00ab..." becomes "QV_00AB...".
		for (const char Char : Source.Get("id").Text.substr(4))
		{
			Name += static_cast<char>(std::toupper(static_cast<unsigned char>(Char)));
		}
		return Name;
	}

	bool ReadSource(const fs::path& Path, FToolJson& Source, std::string& Error)
	{
		std::string Bytes;
		// The id is checked here because the workspace folder is named after it. The game id only
		// has to be present; callers that have read an SDK compare it with the descriptor's.
		if (!ReadCapped(Path, SourceCap, Bytes) || !QuorvelToolJson::Parse(Bytes, Source) || Source.Kind != FToolJson::EKind::Object
			|| !Source.Get("editableSource").IsTrue() || !IsModId(Source.Get("id").Text) || Source.Get("gameId").Text.empty())
		{
			Error = "QV3640: not an editable Mod source: " + FromPath(Path);
			return false;
		}
		return true;
	}

	struct FLibraryMod
	{
		fs::path Path;
		FToolJson Source;
	};

	// The game's editable Mods in file-name order; files that do not read are left out.
	std::vector<FLibraryMod> ListLibrary(const FToolJson& Descriptor)
	{
		std::vector<FLibraryMod> Mods;
		std::error_code Error;
		// With the error code, a library folder that does not exist yet gives an empty range, and
		// so an empty list.
		for (const fs::directory_entry& Entry : fs::directory_iterator(LibraryFolder(Descriptor), Error))
		{
			std::string Ignored;
			FLibraryMod Mod{Entry.path(), {}};
			if (Lower(FromPath(Entry.path().extension())) == ".umod" && ReadSource(Entry.path(), Mod.Source, Ignored)
				&& Mod.Source.Get("gameId").Text == Descriptor.Get("gameId").Text)
			{
				Mods.push_back(std::move(Mod));
			}
		}
		// Directory order is unspecified; sorting gives callers the same order on each run, and
		// fixes which Mod RunPrepare takes when two sources share an id.
		std::sort(Mods.begin(), Mods.end(), [](const FLibraryMod& A, const FLibraryMod& B) { return A.Path.filename() < B.Path.filename(); });
		return Mods;
	}

	std::string CoverPathOf(const fs::path& Source)
	{
		// The suffix goes after the whole file name: "A.umod" has its cover in "A.umod.cover.png".
		// Code that renames or copies a source must take the cover along under the same rule.
		const fs::path Cover = Source.string() + ".cover.png";
		std::error_code Error;
		return fs::is_regular_file(Cover, Error) ? FromPath(Cover) : std::string();
	}

	FToolJson PreviewOf(const FToolJson& Descriptor, const std::string& SdkFile)
	{
		std::vector<FToolJson> Mods;
		for (const FLibraryMod& Mod : ListLibrary(Descriptor))
		{
			Mods.push_back(QuorvelToolJson::Object({{"id", QuorvelToolJson::String(Mod.Source.Get("id").Text)},
				{"name", QuorvelToolJson::String(Mod.Source.Get("name").Text)}, {"authorName", QuorvelToolJson::String(Mod.Source.Get("authorName").Text)},
				{"modProject", QuorvelToolJson::String(FromPath(Mod.Path))}, {"coverPath", QuorvelToolJson::String(CoverPathOf(Mod.Path))},
				{"supportedGameVersions", Mod.Source.Get("supportedGameVersions").Kind == FToolJson::EKind::Array ? Mod.Source.Get("supportedGameVersions") : QuorvelToolJson::Array({})}}));
		}
		const std::string& DisplayName = Descriptor.Get("gameDisplayName").Text;
		return QuorvelToolJson::Object({{"sdk", QuorvelToolJson::String(SdkFile)}, {"gameId", QuorvelToolJson::String(Descriptor.Get("gameId").Text)},
			{"gameInfo", QuorvelToolJson::Object({{"displayName", QuorvelToolJson::String(DisplayName)}})},
			{"gameVersion", QuorvelToolJson::String(Descriptor.Get("gameVersion").Text)}, {"engineVersion", QuorvelToolJson::String(Descriptor.Get("engineVersion").Text)},
			{"requiresEditorBuildBinding", QuorvelToolJson::Bool(RequiresEditorBuildBinding(Descriptor))},
			{"editorBuildId", QuorvelToolJson::String(Descriptor.Get("editorBuildId").Text)}, {"iconPath", QuorvelToolJson::String("")},
			{"mods", QuorvelToolJson::Array(std::move(Mods))}});
	}

	std::string NewModId()
	{
		std::random_device Device;
		std::string Id = "mod.";
		for (int Index = 0; Index < 32; ++Index)
		{
			// Each draw gives one digit of 4 bits, 128 bits in all. The digits must stay within
			// what IsModId accepts, or ReadSource would refuse the Mod just created.
			Id += "0123456789abcdef"[Device() % 16];
		}
		return Id;
	}

	std::string Trim(const std::string& Text)
	{
		const size_t First = Text.find_first_not_of(" \t\r\n");
		return First == std::string::npos ? std::string() : Text.substr(First, Text.find_last_not_of(" \t\r\n") - First + 1);
	}

	// A file name in the library that no other source uses: the Mod's name made safe, numbered
	// when taken.
	fs::path FreeLibraryPath(const fs::path& Folder, const std::string& Name)
	{
		std::string Safe;
		for (const char Char : Name)
		{
			// Bytes from 0x80 up are kept, so UTF-8 names survive. Dots and separators become "_",
			// which keeps the result inside Folder: "../x" turns into "___x".
			Safe += (static_cast<unsigned char>(Char) >= 0x80 || (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9')
						|| Char == ' ' || Char == '-' || Char == '_')
				? Char
				: '_';
		}
		std::error_code Error;
		fs::path Candidate = Folder / ToPath(Safe + ".umod");
		for (int Number = 2; fs::exists(Candidate, Error); ++Number)
		{
			Candidate = Folder / ToPath(Safe + " (" + std::to_string(Number) + ").umod");
		}
		return Candidate;
	}

	bool IsPng(const std::string& Path)
	{
		std::string Bytes;
		return ReadCapped(ToPath(Path), 2 * 1024 * 1024, Bytes) && Bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
	}

	EToolExit Answer(FToolOutput& Output, const FToolJson& Document)
	{
		Output.Info(QuorvelToolJson::Write(Document));
		return EToolExit::Success;
	}

	EToolExit FailWith(FToolOutput& Output, const std::string& CodedText)
	{
		return Output.Fail(QuorvelToolOutput::FromCodedText(CodedText));
	}

	EToolExit RunCreate(const FToolArguments& Arguments, FToolOutput& Output, bool bTranslation)
	{
		FToolJson Descriptor;
		std::string Error;
		if (!ReadSdk(Arguments.Get("sdk"), Descriptor, Error))
		{
			return FailWith(Output, Error);
		}
		// Trimmed before the tests, so a name of blanks counts as empty. The limit is in bytes: of
		// letters that take 3 bytes in UTF-8, 21 fit (63) and 22 do not (66).
		const std::string Name = Trim(Arguments.Get("name"));
		const std::string Author = Trim(Arguments.Get("author-name"));
		if (Name.empty() || Author.empty() || Name.size() > MaxNameLength || Author.size() > MaxNameLength)
		{
			return FailWith(Output, "QV3641: a Mod needs a name and an author of 1 to 64 bytes");
		}
		const std::string Cover = Arguments.Get("cover");
		if (!Cover.empty() && !IsPng(Cover))
		{
			return FailWith(Output, "QV3641: the cover must be a PNG file of at most 2 MiB: " + Cover);
		}
		// A given output file is used as it is; only a generated path steps aside for names
		// already taken in the library.
		const fs::path Target = Arguments.Get("output-file").empty() ? FreeLibraryPath(LibraryFolder(Descriptor), Name) : ToPath(Arguments.Get("output-file"));
		std::vector<FToolJson> Versions;
		if (!Descriptor.Get("gameVersion").Text.empty())
		{
			Versions.push_back(QuorvelToolJson::String(Descriptor.Get("gameVersion").Text));
		}
		const std::string ModId = NewModId();
		// The plugin name is worked out from an object that holds nothing but the id, so
		// PluginNameOf takes its fallback. Storing it keeps the workspace folder name fixed in the
		// source.
		const FToolJson Source = QuorvelToolJson::Object({{"formatVersion", FToolJson(FToolJson::EKind::Number, "2")},
			{"editableSource", QuorvelToolJson::Bool(true)}, {"id", QuorvelToolJson::String(ModId)},
			{"pluginName", QuorvelToolJson::String(PluginNameOf(QuorvelToolJson::Object({{"id", QuorvelToolJson::String(ModId)}})))},
			{"modType", QuorvelToolJson::String(bTranslation ? "translation" : "content")}, {"name", QuorvelToolJson::String(Name)},
			{"authorName", QuorvelToolJson::String(Author)}, {"gameId", QuorvelToolJson::String(Descriptor.Get("gameId").Text)},
			{"translationOnly", QuorvelToolJson::Bool(bTranslation)}, {"supportedGameVersions", QuorvelToolJson::Array(std::move(Versions))},
			{"content", QuorvelToolJson::Object({})}});
		std::error_code CopyError;
		if (!WriteReplacing(Target, QuorvelToolJson::Write(Source))
			|| (!Cover.empty() && !fs::copy_file(ToPath(Cover), Target.string() + ".cover.png", fs::copy_options::overwrite_existing, CopyError)))
		{
			return FailWith(Output, "QV3640: could not write the Mod source: " + FromPath(Target));
		}
		return Answer(Output, QuorvelToolJson::Object({{"modProject", QuorvelToolJson::String(FromPath(Target))}}));
	}

	// Hands the progress file one complete JSON object per stage instead of adding lines to a log.
	// A CacheHit of -1 leaves the key out; 0 and 1 write false and true. The result of the write
	// is ignored: a progress file that cannot be written does not stop the preparation.
	void Progress(const FToolArguments& Arguments, const std::string& Stage, int CacheHit = -1)
	{
		std::string Text = "{\"stage\":" + QuorvelToolOutput::JsonQuote(Stage);
		if (CacheHit >= 0)
		{
			Text += std::string(",\"cacheHit\":") + (CacheHit == 1 ? "true" : "false");
		}
		WriteReplacing(ToPath(Arguments.Get("progress-file")), Text + "}");
	}

	// 64-bit FNV-1a: xor with the byte first, then multiply, wrapping modulo 2^64. Equal SDK bytes
	// give equal text, which is how RunPrepare finds its cache folder again; changing the result
	// would orphan existing caches. The 17 characters are 16 hex digits and the terminator.
	std::string Fnv1a64(const std::string& Bytes)
	{
		uint64_t Hash = 14695981039346656037ull;
		for (const char Char : Bytes)
		{
			Hash = (Hash ^ static_cast<unsigned char>(Char)) * 1099511628211ull;
		}
		char Text[17];
		std::snprintf(Text, sizeof(Text), "%016llx", static_cast<unsigned long long>(Hash));
		return Text;
	}

	// The Mod workspace of a Mod id, under the tool's data folder:
	//   SDK/                     the SDK project, materialised from the SDK file, with the workspace
	//                            file ".quorvel-sdk-workspace.json"
	//   Engine/                  the game's engine files the SDK carries
	//   <plugin>/                the Mod: "Mod.qvelproject", "project.json", "manifest.template.json",
	//                            "Content/" and ".source-state.json"
	//   source-baseline.umod     the source as it was at the last sync
	//   workspace-baseline.umod  what the Mod folder would save then (see SavedForm)
	fs::path WorkspaceOf(const std::string& ModId)
	{
		return DataRoot() / "Workspaces" / ModId;
	}

	bool ReadAll(const fs::path& Path, std::string& Out)
	{
		return ReadCapped(Path, SourceCap, Out);
	}

	FToolJson Number(const std::string& Text)
	{
		return FToolJson(FToolJson::EKind::Number, Text);
	}

	// Sets Key unless the object already has it.
	void SetMissing(FToolJson& Object, const std::string& Key, const FToolJson& Value)
	{
		// The first value set for a key wins, so the order of calls sets the precedence. A Null
		// value adds nothing, so a key that neither side has stays out of the file instead of
		// appearing as null.
		if (Object.Get(Key).Kind == FToolJson::EKind::Null && Value.Kind != FToolJson::EKind::Null)
		{
			Object.Members.emplace_back(Key, Value);
		}
	}

	FToolJson Without(const FToolJson& Object, const std::string& Key)
	{
		FToolJson Copy = Object;
		Copy.Members.erase(std::remove_if(Copy.Members.begin(), Copy.Members.end(), [&Key](const auto& Member) { return Member.first == Key; }), Copy.Members.end());
		return Copy;
	}

	// A translation catalog of the Mod: "Translations/<culture>.json", directly in that folder.
	bool IsTranslationFileName(const std::string& Name)
	{
		constexpr std::string_view Folder = "Translations/";
		constexpr std::string_view Extension = ".json";
		// The two fixed parts take 13 and 5 characters, so "Translations/.json" (18) fails for
		// want of a culture and "Translations/de.json" (20) passes. The search for another "/"
		// refuses deeper folders.
		return Name.size() > Folder.size() + Extension.size() && Name.compare(0, Folder.size(), Folder) == 0
			&& Name.find('/', Folder.size()) == std::string::npos && Lower(Name.substr(Name.size() - Extension.size())) == Extension;
	}

	bool IsWorkspaceFileName(const std::string& Name)
	{
		// The names a source may write into the Mod folder; MaterialiseMod refuses the source on
		// any other. The prefix alone does not settle it, as "Content/../x" has it too, so the
		// path itself is tested as well.
		return Name == "project.json" || Name == "manifest.template.json"
			|| ((Name.rfind("Content/", 0) == 0 || IsTranslationFileName(Name)) && QuorvelSdkArchive::IsPlainRelativePath(Name));
	}

	// The files of a Mod folder that its source package carries: the descriptor, the manifest
	// template and the Mod's content (saved packages and readable assets), by path below the folder
	// (packages on disk are text).
	FToolJson WorkspacePackages(const fs::path& ModFolder)
	{
		std::vector<std::pair<std::string, FToolJson>> Files;
		std::error_code FsError;
		// A file that cannot be read is left out, not stored as empty, so MaterialiseMod later
		// sees it as missing and builds a new one.
		for (const char* Name : {"manifest.template.json", "project.json"})
		{
			std::string Bytes;
			if (ReadAll(ModFolder / Name, Bytes))
			{
				Files.emplace_back(Name, QuorvelToolJson::String(Bytes));
			}
		}
		const fs::path Content = ModFolder / "Content";
		for (fs::recursive_directory_iterator It(Content, FsError), End; !FsError && It != End; It.increment(FsError))
		{
			const std::string Extension = Lower(FromPath(It->path().extension()));
			std::string Bytes;
			if (It->is_regular_file(FsError) && (Extension == ".uasset" || Extension == ".umap" || Extension == ".json") && ReadAll(It->path(), Bytes))
			{
				// generic_string gives "/" on Windows as well, so the keys match the "Content/"
				// prefix IsWorkspaceFileName asks for, and a source can move between platforms.
				Files.emplace_back(FromPath(It->path().lexically_relative(ModFolder).generic_string()), QuorvelToolJson::String(Bytes));
			}
		}
		// The Mod's translation catalogs travel with its source, so a saved translation survives a
		// new workspace made from the source.
		for (fs::directory_iterator It(ModFolder / "Translations", FsError), End; !FsError && It != End; It.increment(FsError))
		{
			const std::string Name = "Translations/" + FromPath(It->path().filename());
			std::string Bytes;
			if (It->is_regular_file(FsError) && IsTranslationFileName(Name) && ReadAll(It->path(), Bytes))
			{
				Files.emplace_back(Name, QuorvelToolJson::String(Bytes));
			}
		}
		// Directory order is unspecified. SourceConflict compares saved forms byte for byte, so
		// without this sort an untouched folder could look changed.
		std::sort(Files.begin(), Files.end(), [](const auto& Left, const auto& Right) { return Left.first < Right.first; });
		return QuorvelToolJson::Object(std::move(Files));
	}

	// What "save-source" writes for a Mod folder: its Mod project with the folder's files as
	// "workspaceFiles". Empty when the folder has no readable Mod project.
	std::string SavedForm(const fs::path& ModFolder)
	{
		std::string Edited;
		FToolJson Project;
		if (!ReadAll(ModFolder / "Mod.qvelproject", Edited) || !QuorvelToolJson::Parse(Edited, Project) || Project.Kind != FToolJson::EKind::Object)
		{
			return {};
		}
		Project = Without(Project, "workspaceFiles");
		Project.Members.emplace_back("workspaceFiles", WorkspacePackages(ModFolder));
		return QuorvelToolJson::Write(Project);
	}

	// Whether the source changed since the workspace's last sync; the text of the conflict when so:
	// QV3651 when the Mod folder changed too, QV3648 when only the source did.
	std::string SourceConflict(const fs::path& ModFolder, const std::string& SourceBytes)
	{
		std::string Baseline;
		std::string Synced;
		// Without a source baseline there is nothing to compare with, and with an equal one the
		// source is unchanged; in both cases edits in the Mod folder are no conflict.
		if (!ReadAll(ModFolder.parent_path() / "source-baseline.umod", Baseline) || Baseline == SourceBytes)
		{
			return {};
		}
		// A workspace baseline that cannot be read counts as a changed Mod folder, the answer that
		// assumes work could be lost. SavedForm must give the same text for the same files as when
		// WriteBaselines stored it.
		return !ReadAll(ModFolder.parent_path() / "workspace-baseline.umod", Synced) || Synced != SavedForm(ModFolder)
			? "QV3651: source changed while a workspace exists"
			: "QV3648: source changed outside the Editor";
	}

	// The editor's plan of the prepared SDK: the automatic read-only dependencies of the
	// descriptor's plan, none when it names none.
	std::string SdkPlan(const FToolJson& Descriptor)
	{
		FToolJson Packages = Descriptor.Get("plan").Get("automaticReadOnlyPackages");
		if (Packages.Kind != FToolJson::EKind::Array)
		{
			Packages = QuorvelToolJson::Array({});
		}
		return QuorvelToolJson::Write(QuorvelToolJson::Object({{"automaticReadOnlyPackages", Packages}}));
	}

	bool WriteBaselines(const fs::path& ModFolder, const std::string& SourceBytes)
	{
		// SavedForm reads the Mod folder as it is now, so call this only after the folder has its
		// final content. SourceBytes must be what the source file holds, or the next
		// SourceConflict reports a change nobody made.
		return WriteReplacing(ModFolder.parent_path() / "source-baseline.umod", SourceBytes)
			&& WriteReplacing(ModFolder.parent_path() / "workspace-baseline.umod", SavedForm(ModFolder));
	}

	// Writes the Mod folder from its source: the Mod project (the source without its files), the
	// files the source carries, and what a new Mod lacks: a descriptor made from the source and the
	// SDK's Contract description (identity keys it does not set), a manifest template and "Content/".
	// bReplace (the author chose the source's version) also removes content the source does not carry.
	bool MaterialiseMod(const fs::path& ModFolder, const FToolJson& Source, const fs::path& SdkFolder, bool bReplace, std::string& Error)
	{
		const FToolJson& Files = Source.Get("workspaceFiles");
		for (const auto& [Name, Text] : Files.Members)
		{
			// The names are all checked before the first write, so a refused source leaves the Mod
			// folder untouched.
			if (!IsWorkspaceFileName(Name) || Text.Kind != FToolJson::EKind::String)
			{
				Error = "QV3640: the Mod source carries a file outside its Mod folder: " + Name;
				return false;
			}
		}
		FToolJson Project = Without(Source, "workspaceFiles");
		SetMissing(Project, "formatVersion", Number("2"));
		SetMissing(Project, "pluginName", QuorvelToolJson::String(PluginNameOf(Source)));
		const std::string Plugin = PluginNameOf(Source);
		const std::string Id = Source.Get("id").Text;
		const bool bTranslation = Source.Get("modType").Text == "translation" || Source.Get("translationOnly").IsTrue();

		FToolJson Descriptor;
		if (!QuorvelToolJson::Parse(Files.Get("project.json").Text, Descriptor) || Descriptor.Kind != FToolJson::EKind::Object)
		{
			std::string Digits = Plugin.substr(3);
			Descriptor = QuorvelToolJson::Object({{"formatVersion", Number("4")}, {"guid", QuorvelToolJson::String(Digits)},
				{"namespace", QuorvelToolJson::String(Plugin)}, {"id", QuorvelToolJson::String(Id)}, {"name", QuorvelToolJson::String(Source.Get("name").Text)},
				{"authorName", QuorvelToolJson::String(Source.Get("authorName").Text)}, {"version", QuorvelToolJson::String("1.0.0")},
				{"entryClass", QuorvelToolJson::String(bTranslation ? "" : "/" + Plugin + "/__QuorvelInternal/BP_ModEntry.BP_ModEntry_C")},
				{"supportedGameVersions", Source.Get("supportedGameVersions").Kind == FToolJson::EKind::Array ? Source.Get("supportedGameVersions") : QuorvelToolJson::Array({})},
				{"modType", QuorvelToolJson::String(bTranslation ? "translation" : "content")}, {"localizationPatches", QuorvelToolJson::Array({})},
				{"dependencies", QuorvelToolJson::Array({})}, {"conflicts", QuorvelToolJson::Array({})}});
		}
		// Values are filled in falling precedence: the descriptor's own, then the SDK's Contract
		// description, then the source for the game id. Without a readable api.json the other
		// Contract keys are simply not added.
		std::string ApiText;
		FToolJson Api;
		if (ReadAll(SdkFolder / "Saved" / "Quorvel" / "Contract" / "api.json", ApiText) && QuorvelToolJson::Parse(ApiText, Api) && Api.Kind == FToolJson::EKind::Object)
		{
			SetMissing(Descriptor, "gameId", Api.Get("gameId"));
			SetMissing(Descriptor, "hostContract", Api.Get("contractId"));
			SetMissing(Descriptor, "cookProfile", Api.Get("cookProfile"));
			SetMissing(Descriptor, "engineVersion", Api.Get("engineVersion"));
			SetMissing(Descriptor, "apiVersion", Api.Get("apiVersion"));
		}
		SetMissing(Descriptor, "gameId", Source.Get("gameId"));
		// The Mod project names the SDK's Contract as the descriptor does: the editor opens a
		// translation-only Mod only when its project is bound to the Contract it loads.
		for (const char* Key : {"gameId", "hostContract", "apiVersion"})
		{
			SetMissing(Project, Key, Descriptor.Get(Key));
		}

		std::error_code FsError;
		if (bReplace)
		{
			// Paths are collected first and removed afterwards, because deleting during a
			// recursive walk can upset the iterator. Files outside "Content", translation catalogs
			// among them, are not removed.
			std::vector<fs::path> Stale;
			for (fs::recursive_directory_iterator It(ModFolder / "Content", FsError), End; !FsError && It != End; It.increment(FsError))
			{
				if (It->is_regular_file(FsError) && Files.Get(FromPath(It->path().lexically_relative(ModFolder).generic_string())).Kind == FToolJson::EKind::Null)
				{
					Stale.push_back(It->path());
				}
			}
			for (const fs::path& File : Stale)
			{
				fs::remove(File, FsError);
			}
		}
		bool bWritten = WriteReplacing(ModFolder / "Mod.qvelproject", QuorvelToolJson::Write(Project));
		for (const auto& [Name, Text] : Files.Members)
		{
			// After the first failure no more carried files are written. project.json is skipped
			// because the completed descriptor is written further down; the carried text would
			// lack the keys added above.
			bWritten = bWritten && (Name == "project.json" || WriteReplacing(ModFolder / ToPath(Name), Text.Text));
		}
		if (Files.Get("manifest.template.json").Kind == FToolJson::EKind::Null)
		{
			// A new template names the Mod and the SDK's Contract as the descriptor does, so the
			// editor's translation workflow finds the workspace bound to the SDK it opens.
			FToolJson Template = QuorvelToolJson::Object({{"id", QuorvelToolJson::String(Id)}, {"pluginName", QuorvelToolJson::String(Plugin)},
				{"entryClass", QuorvelToolJson::String("")}});
			for (const char* Key : {"gameId", "hostContract", "apiVersion", "modType", "localizationPatches", "localizationDefaultCulture"})
			{
				SetMissing(Template, Key, Descriptor.Get(Key));
			}
			bWritten = bWritten && WriteReplacing(ModFolder / "manifest.template.json", QuorvelToolJson::Write(Template));
		}
		fs::create_directories(ModFolder / "Content", FsError);
		if (!bWritten || !WriteReplacing(ModFolder / "project.json", QuorvelToolJson::Write(Descriptor)) || !fs::is_directory(ModFolder / "Content", FsError))
		{
			Error = "QV3642: could not write the Mod workspace: " + FromPath(ModFolder);
			return false;
		}
		return true;
	}

	// Writes the SDK file's entries into the cache folder: the project's files under "SDK/", the
	// engine files under "Engine/". The project file is written last, so only a complete cache has it;
	// an SDK file without one gets a bare project for its engine version.
	bool MaterialiseSdk(const std::string& SdkBytes, const FToolJson& Descriptor, const fs::path& Cache, std::string& Error)
	{
		std::vector<FSdkArchiveEntry> Entries;
		if (!QuorvelSdkArchive::ReadEntries(SdkBytes, Entries, Error))
		{
			return false;
		}
		std::string Project = "{\"FileVersion\":3,\"EngineAssociation\":" + QuorvelToolOutput::JsonQuote(Descriptor.Get("engineVersion").Text) + "}";
		std::error_code FsError;
		// Clears what an interrupted run left, so the cache cannot mix old and new files. A
		// complete cache does not get here, as RunPrepare skips the call.
		fs::remove_all(Cache, FsError);
		for (const FSdkArchiveEntry& Entry : Entries)
		{
			if (Entry.Name == "QuorvelSDK.uproject")
			{
				Project = Entry.Data;
				continue;
			}
			const fs::path Target = Entry.Name.rfind("Engine/", 0) == 0 ? Cache / ToPath(Entry.Name) : Cache / "SDK" / ToPath(Entry.Name);
			if (!WriteReplacing(Target, Entry.Data))
			{
				Error = "QV3642: could not write the SDK cache: " + FromPath(Cache);
				return false;
			}
			if (Entry.bExecutable)
			{
				fs::permissions(Target, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add, FsError);
			}
		}
		// RunPrepare tests for this file alone, so writing it earlier would let a half-filled
		// cache count as a hit.
		if (!WriteReplacing(Cache / "SDK" / "QuorvelSDK.uproject", Project))
		{
			Error = "QV3642: could not write the SDK cache: " + FromPath(Cache);
			return false;
		}
		return true;
	}

	// The workspace's copy of the cached SDK, made anew when it is missing or from another SDK file;
	// an SDK workspace the author already works in is kept.
	bool CopySdkIntoWorkspace(const fs::path& Cache, const fs::path& Workspace)
	{
		std::string Cached;
		std::string Current;
		std::error_code FsError;
		if (fs::is_regular_file(Workspace / "SDK" / "QuorvelSDK.uproject", FsError) && ReadAll(Cache / "SDK" / "sdk.json", Cached)
			&& ReadAll(Workspace / "SDK" / "sdk.json", Current) && Cached == Current)
		{
			return true;
		}
		fs::create_directories(Workspace, FsError);
		for (const char* Folder : {"SDK", "Engine"})
		{
			if (fs::is_directory(Cache / Folder, FsError))
			{
				// Overwrites files of the same name and deletes none, so what the author added to
				// the workspace's SDK folder stays.
				fs::copy(Cache / Folder, Workspace / Folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, FsError);
				if (FsError)
				{
					return false;
				}
			}
		}
		return true;
	}

	// Works from the SDK through the cache to the workspace and reports a stage before each part.
	// The Mod folder comes after the SDK copy because MaterialiseMod reads the SDK's Contract from
	// it. The selection file is written once the workspace is in place, so it names projects that
	// exist.
	EToolExit RunPrepare(const FToolArguments& Arguments, FToolOutput& Output)
	{
		FToolJson Descriptor;
		std::string Error;
		Progress(Arguments, "sdkMetadata");
		if (!ReadSdk(Arguments.Get("sdk"), Descriptor, Error))
		{
			return FailWith(Output, Error);
		}
		Progress(Arguments, "sdkVerify");
		std::string SdkBytes;
		ReadCapped(ToPath(Arguments.Get("sdk")), SdkCap + 4096, SdkBytes);
		Progress(Arguments, "sdkHash");
		// The key joins the game id and the hash of the SDK bytes, so a changed SDK file gets a
		// folder of its own instead of reusing the old one.
		const fs::path Cache = DataRoot() / "SdkCache" / (Descriptor.Get("gameId").Text + "-" + Fnv1a64(SdkBytes));
		std::error_code FsError;
		const bool bCacheHit = fs::is_regular_file(Cache / "SDK" / "QuorvelSDK.uproject", FsError);
		Progress(Arguments, bCacheHit ? "cacheVerify" : "materialize", bCacheHit ? 1 : 0);
		if (!bCacheHit && !MaterialiseSdk(SdkBytes, Descriptor, Cache, Error))
		{
			return FailWith(Output, Error);
		}

		Progress(Arguments, "sourceInspect");
		fs::path SourcePath = ToPath(Arguments.Get("mod-file"));
		// The spec lets exactly one of the two options through. When no Mod in the library has the
		// id, SourcePath stays empty, ReadSource fails, and the message names the id instead of a
		// path.
		if (Arguments.Get("mod-file").empty())
		{
			for (const FLibraryMod& Mod : ListLibrary(Descriptor))
			{
				if (Mod.Source.Get("id").Text == Arguments.Get("mod-id"))
				{
					SourcePath = Mod.Path;
					break;
				}
			}
		}
		FToolJson Source;
		std::string SourceBytes;
		if (!ReadSource(SourcePath, Source, Error) || !ReadAll(SourcePath, SourceBytes))
		{
			return FailWith(Output, Arguments.Get("mod-file").empty() ? "QV3640: no editable source of " + Arguments.Get("mod-id") : Error);
		}
		if (Source.Get("gameId").Text != Descriptor.Get("gameId").Text)
		{
			return FailWith(Output, "QV3640: the Mod source belongs to game \"" + Source.Get("gameId").Text + "\", not \"" + Descriptor.Get("gameId").Text + "\"");
		}
		const std::string ModId = Source.Get("id").Text;
		const fs::path Workspace = WorkspaceOf(ModId);
		const fs::path ModFolder = Workspace / ToPath(PluginNameOf(Source));
		// Tested before the first write into the workspace, so on a conflict both versions are
		// still there for the author to choose from.
		if (const std::string Conflict = SourceConflict(ModFolder, SourceBytes); !Conflict.empty())
		{
			return FailWith(Output, Conflict);
		}

		Progress(Arguments, "workspacePrepare");
		if (!CopySdkIntoWorkspace(Cache, Workspace))
		{
			return FailWith(Output, "QV3642: could not write the Mod workspace: " + FromPath(Workspace));
		}
		// An existing Mod project is left as it is: it may hold edits not yet saved to the source.
		const bool bNewMod = !fs::is_regular_file(ModFolder / "Mod.qvelproject", FsError);
		if (bNewMod && !MaterialiseMod(ModFolder, Source, Workspace / "SDK", false, Error))
		{
			return FailWith(Output, Error);
		}
		Progress(Arguments, "pluginsApply");
		const fs::path SdkProject = Workspace / "SDK" / "QuorvelSDK.uproject";
		const FToolJson WorkspaceFile = QuorvelToolJson::Object({{"mod", QuorvelToolJson::String(ModId)},
			{"sdkFile", QuorvelToolJson::String(FromPath(fs::absolute(ToPath(Arguments.Get("sdk")), FsError)))},
			{"gameRoot", QuorvelToolJson::String(Arguments.Get("game-root"))}});
		const FToolJson SourceState = QuorvelToolJson::Object({{"source", QuorvelToolJson::String(FromPath(fs::absolute(SourcePath, FsError)))}});
		// The source baseline can be written each time, as the conflict test above found it equal
		// or absent. The workspace baseline is written only for a new Mod or when it is missing:
		// renewing it would count unsaved edits as synced, and a later source change would be
		// reported as QV3648 instead of QV3651.
		if (!WriteReplacing(Workspace / "SDK" / ".quorvel-sdk-workspace.json", QuorvelToolJson::Write(WorkspaceFile))
			|| !WriteReplacing(ModFolder / ".source-state.json", QuorvelToolJson::Write(SourceState))
			|| !WriteReplacing(Workspace / "source-baseline.umod", SourceBytes)
			|| !WriteReplacing(Workspace / "SDK" / "Saved/Quorvel/Contract/sdk-plan.json", SdkPlan(Descriptor))
			|| ((bNewMod || !fs::is_regular_file(Workspace / "workspace-baseline.umod", FsError)) && !WriteBaselines(ModFolder, SourceBytes)))
		{
			return FailWith(Output, "QV3642: could not write the Mod workspace: " + FromPath(Workspace));
		}
		if (!WriteReplacing(ToPath(Arguments.Get("selection-file")), FromPath(fs::absolute(ModFolder / "Mod.qvelproject")) + "\n" + FromPath(fs::absolute(SdkProject)) + "\n" + ModId + "\n"))
		{
			return FailWith(Output, "QV3642: could not write the selection file: " + Arguments.Get("selection-file"));
		}
		WriteReplacing(ToPath(Arguments.Get("timing-report")),
			std::string("{\"stages\":[{\"id\":\"") + (bCacheHit ? "cacheVerify" : "materialize") + "\",\"cacheHit\":" + (bCacheHit ? "true" : "false") + "}]}");
		Progress(Arguments, "complete", bCacheHit ? 1 : 0);
		Output.Info("prepared " + ModId);
		return EToolExit::Success;
	}

	// "workspace" writes what the Mod folder would save into the source; "source" writes the Mod
	// folder anew from the source. Either way both are in sync afterwards.
	EToolExit RunResolveSource(const FToolArguments& Arguments, FToolOutput& Output)
	{
		const fs::path SourcePath = ToPath(Arguments.Get("mod-file"));
		FToolJson Source;
		std::string Error;
		std::string SourceBytes;
		if (!ReadSource(SourcePath, Source, Error) || !ReadAll(SourcePath, SourceBytes))
		{
			return FailWith(Output, Error);
		}
		// The editor names the Mod folder of its workspace; the launcher names the SDK.
		const fs::path ModFolder = Arguments.Get("workspace").empty() ? WorkspaceOf(Source.Get("id").Text) / ToPath(PluginNameOf(Source)) : ToPath(Arguments.Get("workspace"));
		// For "source" the text itself is not used; it proves that there is a readable Mod project
		// to replace.
		const std::string Saved = SavedForm(ModFolder);
		if (Saved.empty())
		{
			return FailWith(Output, "QV3643: no Mod workspace to resolve: " + FromPath(ModFolder));
		}
		if (Arguments.Get("resolution") == "workspace")
		{
			// The same text goes into the source and the source baseline, and the Mod folder was
			// not changed, so both comparisons in SourceConflict come out equal next time.
			if (!WriteReplacing(SourcePath, Saved) || !WriteBaselines(ModFolder, Saved))
			{
				return FailWith(Output, "QV3642: could not write the Mod workspace: " + FromPath(ModFolder));
			}
			return EToolExit::Success;
		}
		if (!MaterialiseMod(ModFolder, Source, ModFolder.parent_path() / "SDK", true, Error))
		{
			return FailWith(Output, Error);
		}
		// Written after MaterialiseMod, so the workspace baseline describes the new folder and not
		// the edits it replaced.
		if (!WriteBaselines(ModFolder, SourceBytes))
		{
			return FailWith(Output, "QV3642: could not write the Mod workspace: " + FromPath(ModFolder));
		}
		return EToolExit::Success;
	}

	// "save-source --workspace W --mod-file M": the workspace (its project and saved packages)
	// replaces the source package whole. A source changed since the workspace was made is never
	// overwritten: nothing is written and the author decides (QV3668).
	EToolExit RunSaveSource(const FToolArguments& Arguments, FToolOutput& Output)
	{
		return QuorvelLauncherCommands::SaveSource(Arguments.Get("workspace"), Arguments.Get("mod-file"), Output);
	}
}

bool QuorvelLauncherCommands::ReadSdkFile(const std::string& SdkFile, FToolJson& OutDescriptor, std::string& OutBytes, std::string& OutError)
{
	if (!ReadSdk(SdkFile, OutDescriptor, OutError))
	{
		return false;
	}
	if (!ReadCapped(ToPath(SdkFile), SdkCap + 4096, OutBytes))
	{
		OutError = "QV4300: select a single .qvsdk file";
		return false;
	}
	return true;
}

EToolExit QuorvelLauncherCommands::SaveSource(const std::string& Workspace, const std::string& ModFile, FToolOutput& Output)
{
	const fs::path SourcePath = ToPath(ModFile);
	const fs::path ModFolder = ToPath(Workspace);
	FToolJson Source;
	std::string Error;
	std::string SourceBytes;
	if (!ReadSource(SourcePath, Source, Error) || !ReadAll(SourcePath, SourceBytes))
	{
		return FailWith(Output, Error);
	}
	const std::string Saved = SavedForm(ModFolder);
	if (Saved.empty())
	{
		return FailWith(Output, "QV3643: no Mod workspace to save: " + FromPath(ModFolder));
	}
	if (const std::string Conflict = SourceConflict(ModFolder, SourceBytes); !Conflict.empty())
	{
		// The cause goes out first as a plain line on both streams; the diagnostic then carries
		// QV3668, and the reader needs the line before it to learn which side changed.
		Output.Cause(Conflict);
		return FailWith(Output, "QV3668: the source package changed; nothing was written and the author must decide which version to keep");
	}
	std::error_code FsError;
	const fs::path Baseline = ModFolder.parent_path() / "source-baseline.umod";
	// Where there is no source baseline, none is made. An existing one must follow the save: the
	// source now holds Saved, and the old baseline would make the next save see its own write as a
	// change.
	if (!WriteReplacing(SourcePath, Saved) || (fs::is_regular_file(Baseline, FsError) && !WriteBaselines(ModFolder, Saved)))
	{
		return FailWith(Output, "QV3640: could not write the Mod source: " + FromPath(SourcePath));
	}
	Output.Info("saved " + FromPath(SourcePath));
	return EToolExit::Success;
}

namespace
{
	// Builds the options shared by the commands that work on an SDK. Their order counts when
	// several are missing, since Parse reports the first one in the list.
	FToolCommandSpec TargetSpec(const char* Name, std::vector<FToolOptionSpec> Extra, bool bEditorRoot = true)
	{
		using EKind = FToolOptionSpec::EKind;
		std::vector<FToolOptionSpec> Options = {{"sdk", EKind::Path}, {"game-root", EKind::Path, false}};
		if (bEditorRoot)
		{
			Options.push_back({"editor-root", EKind::Path});
		}
		Options.insert(Options.end(), Extra.begin(), Extra.end());
		return {Name, Options, {}};
	}
}

namespace QuorvelLauncherCommands
{
	// Each entry pairs a spec with its handler. In the short option form the third field is
	// bRequired, so false marks an optional one. Parse has checked the options before a handler
	// runs, so handlers only need to test whether an optional one is empty.
	std::vector<FToolCommand> Commands()
	{
		using EKind = FToolOptionSpec::EKind;
		const std::vector<FToolOptionSpec> CreateOptions = {{"cover", EKind::Path, false}, {"name", EKind::Value}, {"author-name", EKind::Value},
			{"output-file", EKind::Path, false}};
		return {
			{{"prepare",
				 {{"sdk", EKind::Path}, {"editor-root", EKind::Path}, {"selection-file", EKind::Path}, {"game-root", EKind::Path, false},
					 {"mod-file", EKind::Path, false}, {"mod-id", EKind::Value, false}, {"progress-file", EKind::Path}, {"timing-report", EKind::Path}},
				 [](const FToolArguments& Arguments, std::string& OutError) {
					 // Parse refuses empty values, so empty means not given. The two tests are
					 // equal when both options are given or both are missing, and exactly those
					 // cases are refused.
					 if (Arguments.Get("mod-file").empty() == Arguments.Get("mod-id").empty())
					 {
						 OutError = "QV4902: give exactly one of --mod-file and --mod-id";
						 return false;
					 }
					 return true;
				 }},
				&RunPrepare},
			{{"save-source", {{"workspace", EKind::Path}, {"mod-file", EKind::Path}}, {}}, &RunSaveSource},
			{{"resolve-source",
				 {{"sdk", EKind::Path, false}, {"workspace", EKind::Path, false}, {"mod-file", EKind::Path}, {"resolution", EKind::Value}},
				 [](const FToolArguments& Arguments, std::string& OutError) {
					 // Here --sdk only says that the call has no workspace path; RunResolveSource
					 // does not open the file and finds the folder from the source's id and plugin
					 // name.
					 if (Arguments.Get("sdk").empty() == Arguments.Get("workspace").empty())
					 {
						 OutError = "QV4902: give exactly one of --sdk and --workspace";
						 return false;
					 }
					 if (Arguments.Get("resolution") != "workspace" && Arguments.Get("resolution") != "source")
					 {
						 OutError = "QV4902: --resolution must be \"workspace\" or \"source\", not \"" + Arguments.Get("resolution") + "\"";
						 return false;
					 }
					 return true;
				 }},
				&RunResolveSource},
			{{"sdk-info", {{"sdk", EKind::Path}, {"editor-root", EKind::Path}}, {}},
				[](const FToolArguments& Arguments, FToolOutput& Output) {
					FToolJson Descriptor;
					std::string Error;
					return ReadSdk(Arguments.Get("sdk"), Descriptor, Error) ? EToolExit::Success : FailWith(Output, Error);
				}},
			{TargetSpec("sdk-preview", {}, false),
				[](const FToolArguments& Arguments, FToolOutput& Output) {
					FToolJson Descriptor;
					std::string Error;
					return ReadSdk(Arguments.Get("sdk"), Descriptor, Error) ? Answer(Output, PreviewOf(Descriptor, Arguments.Get("sdk"))) : FailWith(Output, Error);
				}},
			{TargetSpec("list-sources", {}),
				[](const FToolArguments& Arguments, FToolOutput& Output) {
					FToolJson Descriptor;
					std::string Error;
					if (!ReadSdk(Arguments.Get("sdk"), Descriptor, Error))
					{
						return FailWith(Output, Error);
					}
					std::vector<FToolJson> Mods;
					for (const FLibraryMod& Mod : ListLibrary(Descriptor))
					{
						Mods.push_back(QuorvelToolJson::Object({{"id", QuorvelToolJson::String(Mod.Source.Get("id").Text)},
							{"modProject", QuorvelToolJson::String(FromPath(Mod.Path))}}));
					}
					return Answer(Output, QuorvelToolJson::Object({{"mods", QuorvelToolJson::Array(std::move(Mods))}}));
				}},
			{TargetSpec("create", CreateOptions), [](const FToolArguments& Arguments, FToolOutput& Output) { return RunCreate(Arguments, Output, false); }},
			{TargetSpec("translations create", CreateOptions),
				[](const FToolArguments& Arguments, FToolOutput& Output) { return RunCreate(Arguments, Output, true); }},
			{TargetSpec("import-source", {{"mod-file", EKind::Path}}),
				[](const FToolArguments& Arguments, FToolOutput& Output) {
					FToolJson Descriptor;
					FToolJson Source;
					std::string Error;
					const fs::path File = ToPath(Arguments.Get("mod-file"));
					if (!ReadSdk(Arguments.Get("sdk"), Descriptor, Error) || !ReadSource(File, Source, Error))
					{
						return FailWith(Output, Error);
					}
					// ListLibrary skips sources of another game, so a copy let through here would
					// not show up in the list.
					if (Source.Get("gameId").Text != Descriptor.Get("gameId").Text)
					{
						return FailWith(Output, "QV3640: the Mod source belongs to game \"" + Source.Get("gameId").Text + "\", not \"" + Descriptor.Get("gameId").Text + "\"");
					}
					const fs::path Folder = LibraryFolder(Descriptor);
					std::error_code FsError;
					// A source already in the library is answered with its own path, not copied a
					// second time. If the library does not exist yet, equivalent reports an error
					// and returns false, and the import goes on.
					if (fs::equivalent(File.parent_path(), Folder, FsError))
					{
						return Answer(Output, QuorvelToolJson::Object({{"modProject", QuorvelToolJson::String(FromPath(File))}}));
					}
					const fs::path Target = FreeLibraryPath(Folder, FromPath(File.stem()));
					fs::create_directories(Folder, FsError);
					const std::string Cover = CoverPathOf(File);
					// copy_file without options refuses an existing target, so a file that
					// appeared since the name was chosen is not overwritten. It also creates no
					// folders, hence the call above.
					if (!fs::copy_file(File, Target, FsError) || (!Cover.empty() && !fs::copy_file(ToPath(Cover), Target.string() + ".cover.png", FsError)))
					{
						return FailWith(Output, "QV3640: could not write the Mod source: " + FromPath(Target));
					}
					return Answer(Output, QuorvelToolJson::Object({{"modProject", QuorvelToolJson::String(FromPath(Target))}}));
				}},
		};
	}
}
