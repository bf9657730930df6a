#include "LauncherCommands.h"

#include "ToolFiles.h"
#include "ToolJson.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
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

	std::string Lower(std::string Text)
	{
		std::transform(Text.begin(), Text.end(), Text.begin(), [](char Char) { return Char >= 'A' && Char <= 'Z' ? static_cast<char>(Char - 'A' + 'a') : Char; });
		return Text;
	}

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
		return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char Char) {
			return (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9') || Char == '.' || Char == '_' || Char == '-';
		}) && Text != "." && Text != "..";
	}

	fs::path DataRoot()
	{
#if defined(_WIN32)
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
		if (Lower(SdkFile).size() < 6 || Lower(SdkFile).substr(Lower(SdkFile).size() - 6) != ".qvsdk" || !ReadCapped(ToPath(SdkFile), SdkCap + 4096, Bytes) || Bytes.size() < 38)
		{
			Error = "QV4300: select a single .qvsdk file";
			return false;
		}
		const uint32_t Flags = Little(Bytes, 6, 2);
		const uint32_t Size = Little(Bytes, 22, 4);
		const size_t Start = 38 + Little(Bytes, 28, 2);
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
		return Modules.Kind != FToolJson::EKind::Array || !Modules.Items.empty();
	}

	fs::path LibraryFolder(const FToolJson& Descriptor)
	{
		return DataRoot() / "ModLibrary" / Descriptor.Get("gameId").Text;
	}

	bool ReadSource(const fs::path& Path, FToolJson& Source, std::string& Error)
	{
		std::string Bytes;
		if (!ReadCapped(Path, SourceCap, Bytes) || !QuorvelToolJson::Parse(Bytes, Source) || Source.Kind != FToolJson::EKind::Object
			|| !Source.Get("editableSource").IsTrue() || Source.Get("id").Text.size() != 36 || Source.Get("id").Text.rfind("mod.", 0) != 0
			|| Source.Get("gameId").Text.empty())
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
		std::sort(Mods.begin(), Mods.end(), [](const FLibraryMod& A, const FLibraryMod& B) { return A.Path.filename() < B.Path.filename(); });
		return Mods;
	}

	std::string CoverPathOf(const fs::path& Source)
	{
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
		const fs::path Target = Arguments.Get("output-file").empty() ? FreeLibraryPath(LibraryFolder(Descriptor), Name) : ToPath(Arguments.Get("output-file"));
		std::vector<FToolJson> Versions;
		if (!Descriptor.Get("gameVersion").Text.empty())
		{
			Versions.push_back(QuorvelToolJson::String(Descriptor.Get("gameVersion").Text));
		}
		const FToolJson Source = QuorvelToolJson::Object({{"schemaVersion", FToolJson{FToolJson::EKind::Number, "1", {}, {}}},
			{"editableSource", QuorvelToolJson::Bool(true)}, {"id", QuorvelToolJson::String(NewModId())}, {"name", QuorvelToolJson::String(Name)},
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

	void Progress(const FToolArguments& Arguments, const std::string& Stage, int CacheHit = -1)
	{
		std::string Text = "{\"stage\":" + QuorvelToolOutput::JsonQuote(Stage);
		if (CacheHit >= 0)
		{
			Text += std::string(",\"cacheHit\":") + (CacheHit == 1 ? "true" : "false");
		}
		WriteReplacing(ToPath(Arguments.Get("progress-file")), Text + "}");
	}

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

	// The Mod workspace of a Mod id: "Mod/Mod.qvelproject" (the editable copy), "SDK/" (the SDK
	// workspace) and "source-baseline.umod" (the source as it was at the last sync).
	fs::path WorkspaceOf(const std::string& ModId)
	{
		return DataRoot() / "Workspaces" / ModId;
	}

	bool ReadAll(const fs::path& Path, std::string& Out)
	{
		return ReadCapped(Path, SourceCap, Out);
	}

	// Whether the source changed since the workspace's last sync; the text of the conflict when so.
	std::string SourceConflict(const fs::path& Workspace, const std::string& SourceBytes)
	{
		std::string Baseline;
		std::string Edited;
		if (!ReadAll(Workspace / "source-baseline.umod", Baseline) || Baseline == SourceBytes)
		{
			return {};
		}
		return ReadAll(Workspace / "Mod" / "Mod.qvelproject", Edited) && Edited != Baseline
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
		const fs::path Cache = DataRoot() / "SdkCache" / (Descriptor.Get("gameId").Text + "-" + Fnv1a64(SdkBytes));
		std::error_code FsError;
		const bool bCacheHit = fs::is_regular_file(Cache / "QuorvelSDK.uproject", FsError);
		Progress(Arguments, bCacheHit ? "cacheVerify" : "materialize", bCacheHit ? 1 : 0);
		const std::string Project = "{\"FileVersion\":3,\"EngineAssociation\":" + QuorvelToolOutput::JsonQuote(Descriptor.Get("engineVersion").Text) + "}";
		if (!bCacheHit && (!WriteReplacing(Cache / "sdk.json", QuorvelToolJson::Write(Descriptor)) || !WriteReplacing(Cache / "QuorvelSDK.uproject", Project)))
		{
			return FailWith(Output, "QV3642: could not write the SDK cache: " + FromPath(Cache));
		}

		Progress(Arguments, "sourceInspect");
		fs::path SourcePath = ToPath(Arguments.Get("mod-file"));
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
		if (const std::string Conflict = SourceConflict(Workspace, SourceBytes); !Conflict.empty())
		{
			return FailWith(Output, Conflict);
		}

		Progress(Arguments, "workspacePrepare");
		const fs::path ModProject = Workspace / "Mod" / "Mod.qvelproject";
		if (!fs::is_regular_file(ModProject, FsError) && !WriteReplacing(ModProject, SourceBytes))
		{
			return FailWith(Output, "QV3642: could not write the Mod workspace: " + FromPath(Workspace));
		}
		Progress(Arguments, "pluginsApply");
		const fs::path SdkProject = Workspace / "SDK" / "QuorvelSDK.uproject";
		if (!WriteReplacing(Workspace / "source-baseline.umod", SourceBytes) || !WriteReplacing(Workspace / "SDK" / "sdk.json", QuorvelToolJson::Write(Descriptor))
			|| !WriteReplacing(SdkProject, Project) || !WriteReplacing(Workspace / "SDK" / "Saved/Quorvel/Contract/sdk-plan.json", SdkPlan(Descriptor)))
		{
			return FailWith(Output, "QV3642: could not write the Mod workspace: " + FromPath(Workspace));
		}
		if (!WriteReplacing(ToPath(Arguments.Get("selection-file")), FromPath(fs::absolute(ModProject)) + "\n" + FromPath(fs::absolute(SdkProject)) + "\n" + ModId + "\n"))
		{
			return FailWith(Output, "QV3642: could not write the selection file: " + Arguments.Get("selection-file"));
		}
		WriteReplacing(ToPath(Arguments.Get("timing-report")),
			std::string("{\"stages\":[{\"id\":\"") + (bCacheHit ? "cacheVerify" : "materialize") + "\",\"cacheHit\":" + (bCacheHit ? "true" : "false") + "}]}");
		Progress(Arguments, "complete", bCacheHit ? 1 : 0);
		Output.Info("prepared " + ModId);
		return EToolExit::Success;
	}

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
		const fs::path ModFolder = Arguments.Get("workspace").empty() ? WorkspaceOf(Source.Get("id").Text) / "Mod" : ToPath(Arguments.Get("workspace"));
		std::string Edited;
		if (!ReadAll(ModFolder / "Mod.qvelproject", Edited))
		{
			return FailWith(Output, "QV3643: no Mod workspace to resolve: " + FromPath(ModFolder));
		}
		const std::string& Kept = Arguments.Get("resolution") == "workspace" ? Edited : SourceBytes;
		if (!WriteReplacing(SourcePath, Kept) || !WriteReplacing(ModFolder / "Mod.qvelproject", Kept)
			|| !WriteReplacing(ModFolder.parent_path() / "source-baseline.umod", Kept))
		{
			return FailWith(Output, "QV3642: could not write the Mod workspace: " + FromPath(ModFolder));
		}
		return EToolExit::Success;
	}

	// The Mod's saved packages, as the source package carries them: path below the Mod folder to the
	// package text (packages on disk are text).
	FToolJson WorkspacePackages(const fs::path& ModFolder)
	{
		std::vector<std::pair<std::string, FToolJson>> Files;
		std::error_code FsError;
		const fs::path Content = ModFolder / "Content";
		if (!fs::is_directory(Content, FsError))
		{
			return QuorvelToolJson::Object({});
		}
		for (fs::recursive_directory_iterator It(Content, FsError), End; !FsError && It != End; It.increment(FsError))
		{
			const std::string Extension = Lower(FromPath(It->path().extension()));
			std::string Bytes;
			if (It->is_regular_file(FsError) && (Extension == ".uasset" || Extension == ".umap") && ReadAll(It->path(), Bytes))
			{
				Files.emplace_back(FromPath(It->path().lexically_relative(ModFolder).generic_string()), QuorvelToolJson::String(Bytes));
			}
		}
		std::sort(Files.begin(), Files.end(), [](const auto& Left, const auto& Right) { return Left.first < Right.first; });
		return QuorvelToolJson::Object(std::move(Files));
	}

	// "save-source --workspace W --mod-file M": the workspace (its project and saved packages)
	// replaces the source package whole. A source changed since the workspace was made is never
	// overwritten: nothing is written and the author decides (QV3668).
	EToolExit RunSaveSource(const FToolArguments& Arguments, FToolOutput& Output)
	{
		return QuorvelLauncherCommands::SaveSource(Arguments.Get("workspace"), Arguments.Get("mod-file"), Output);
	}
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
	std::string Edited;
	FToolJson Project;
	if (!ReadAll(ModFolder / "Mod.qvelproject", Edited) || !QuorvelToolJson::Parse(Edited, Project) || Project.Kind != FToolJson::EKind::Object)
	{
		return FailWith(Output, "QV3643: no Mod workspace to save: " + FromPath(ModFolder));
	}
	if (const std::string Conflict = SourceConflict(ModFolder.parent_path(), SourceBytes); !Conflict.empty())
	{
		Output.Cause(Conflict);
		return FailWith(Output, "QV3668: the source package changed; nothing was written and the author must decide which version to keep");
	}
	Project.Members.erase(std::remove_if(Project.Members.begin(), Project.Members.end(), [](const auto& Member) { return Member.first == "workspaceFiles"; }),
		Project.Members.end());
	Project.Members.emplace_back("workspaceFiles", WorkspacePackages(ModFolder));
	const std::string Saved = QuorvelToolJson::Write(Project);
	std::error_code FsError;
	const fs::path Baseline = ModFolder.parent_path() / "source-baseline.umod";
	if (!WriteReplacing(SourcePath, Saved) || (fs::is_regular_file(Baseline, FsError) && !WriteReplacing(Baseline, Saved)))
	{
		return FailWith(Output, "QV3640: could not write the Mod source: " + FromPath(SourcePath));
	}
	Output.Info("saved " + FromPath(SourcePath));
	return EToolExit::Success;
}

namespace
{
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
					if (Source.Get("gameId").Text != Descriptor.Get("gameId").Text)
					{
						return FailWith(Output, "QV3640: the Mod source belongs to game \"" + Source.Get("gameId").Text + "\", not \"" + Descriptor.Get("gameId").Text + "\"");
					}
					const fs::path Folder = LibraryFolder(Descriptor);
					std::error_code FsError;
					if (fs::equivalent(File.parent_path(), Folder, FsError))
					{
						return Answer(Output, QuorvelToolJson::Object({{"modProject", QuorvelToolJson::String(FromPath(File))}}));
					}
					const fs::path Target = FreeLibraryPath(Folder, FromPath(File.stem()));
					fs::create_directories(Folder, FsError);
					const std::string Cover = CoverPathOf(File);
					if (!fs::copy_file(File, Target, FsError) || (!Cover.empty() && !fs::copy_file(ToPath(Cover), Target.string() + ".cover.png", FsError)))
					{
						return FailWith(Output, "QV3640: could not write the Mod source: " + FromPath(Target));
					}
					return Answer(Output, QuorvelToolJson::Object({{"modProject", QuorvelToolJson::String(FromPath(Target))}}));
				}},
		};
	}
}
