/*
 * Brings an SDK project folder in line with the entries of an SDK file, or just reports what would
 * change. Run reads the SDK file once, and both the plan and the revision come from those same
 * bytes. MakePlan compares the entries with the disk and hands back the changed, removed and
 * deferred files together with pointers to the bytes to write. Run then either writes that plan to
 * the report or applies it first: the revision and restart checks come before the first write, so
 * a refused update leaves the workspace as it was.
 */
#include "SdkSync.h"

#include "LauncherCommands.h"
#include "SdkArchive.h"
#include "ToolFiles.h"
#include "ToolJson.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;
using QuorvelToolFiles::FromPath;
using QuorvelToolFiles::ReadCapped;
using QuorvelToolFiles::ToPath;
using QuorvelToolFiles::WriteReplacing;

namespace
{
	constexpr uintmax_t FileCap = 64ull * 1024 * 1024;
	// The folders of an SDK project that only the SDK fills.
	const char* const SdkFolders[] = {"Binaries/", "Config/", "Content/", "Doc/", "Plugins/"};

	// Folds ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8
	// names pass through unchanged.
	std::string Lower(std::string Text)
	{
		std::transform(Text.begin(), Text.end(), Text.begin(), [](char Char) { return Char >= 'A' && Char <= 'Z' ? static_cast<char>(Char - 'A' + 'a') : Char; });
		return Text;
	}

	// The size test comes first because the unsigned subtraction would wrap for a Text shorter
	// than Suffix. The comparison is case-sensitive, so callers pass lowered text.
	bool EndsWith(const std::string& Text, const std::string& Suffix)
	{
		return Text.size() >= Suffix.size() && Text.compare(Text.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
	}

	std::string Sha256Hex(const std::string& Bytes)
	{
		unsigned char Digest[EVP_MAX_MD_SIZE];
		unsigned int Size = 0;
		EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Size, EVP_sha256(), nullptr);
		std::string Hex;
		// Two hex digits and the terminating null. A SHA-256 digest has 32 bytes, so the result
		// has 64 lower-case digits.
		char Pair[3];
		for (unsigned int Index = 0; Index < Size; ++Index)
		{
			std::snprintf(Pair, sizeof(Pair), "%02x", Digest[Index]);
			Hex += Pair;
		}
		return Hex;
	}

	FToolJson Strings(const std::vector<std::string>& Items)
	{
		std::vector<FToolJson> Values;
		for (const std::string& Item : Items)
		{
			Values.push_back(QuorvelToolJson::String(Item));
		}
		return QuorvelToolJson::Array(std::move(Values));
	}

	std::string ReportOf(const QuorvelSdkSync::FPlan& Plan)
	{
		return QuorvelToolJson::Write(QuorvelToolJson::Object({{"status", QuorvelToolJson::String(Plan.Status)}, {"revision", QuorvelToolJson::String(Plan.Revision)},
			{"changedPackages", Strings(Plan.ChangedPackages)}, {"removedPackages", Strings(Plan.RemovedPackages)}, {"changedFiles", Strings(Plan.ChangedFiles)},
			{"removedFiles", Strings(Plan.RemovedFiles)}, {"deferredPackages", Strings(Plan.DeferredPackages)}}));
	}

	// A file that is no package has an empty package name and is never protected. Protected must
	// hold lowered names, as Run fills it.
	bool IsProtected(const std::set<std::string>& Protected, const std::string& Package)
	{
		return !Package.empty() && Protected.count(Lower(Package)) != 0;
	}

	// The plan of bringing Workspace to Entries; the bytes of each changed file in OutWrites.
	QuorvelSdkSync::FPlan MakePlan(const std::vector<FSdkArchiveEntry>& Entries, const fs::path& Workspace, const std::set<std::string>& Protected,
		std::map<std::string, const std::string*>& OutWrites)
	{
		QuorvelSdkSync::FPlan Plan;
		// Lowered names of the SDK's project entries, so a file on disk that differs from its
		// entry only in case is not taken for a removed one.
		std::set<std::string> Carried;
		std::set<std::string> Deferred;
		bool bRestart = false;
		// Lists a package once, in the spelling met first, even when both loops below come across
		// it.
		const auto Defer = [&Plan, &Deferred](const std::string& Package) {
			if (Deferred.insert(Lower(Package)).second)
			{
				Plan.DeferredPackages.push_back(Package);
			}
		};
		for (const FSdkArchiveEntry& Entry : Entries)
		{
			if (Entry.Name.rfind("Engine/", 0) == 0)
			{
				continue;
			}
			// Recorded before the comparison, so that unchanged and deferred files also count as
			// carried and the removal pass leaves them alone.
			Carried.insert(Lower(Entry.Name));
			std::string Current;
			// A file that ReadCapped cannot deliver, for example a missing one, counts as changed.
			if (ReadCapped(Workspace / ToPath(Entry.Name), FileCap, Current) && Current == Entry.Data)
			{
				continue;
			}
			const std::string Package = QuorvelSdkSync::PackageOfFile(Entry.Name);
			if (IsProtected(Protected, Package))
			{
				Defer(Package);
				continue;
			}
			// Reached only by files that will be written; a deferred package never asks for a
			// restart.
			bRestart = bRestart || QuorvelSdkSync::IsRestartFile(Entry.Name);
			Plan.ChangedFiles.push_back(Entry.Name);
			// Points into Entries, which must stay alive and unmodified until the writes are done.
			OutWrites[Entry.Name] = &Entry.Data;
			if (!Package.empty() && std::find(Plan.ChangedPackages.begin(), Plan.ChangedPackages.end(), Package) == Plan.ChangedPackages.end())
			{
				Plan.ChangedPackages.push_back(Package);
			}
		}
		std::vector<std::string> Present;
		std::error_code FsError;
		for (const char* Folder : SdkFolders)
		{
			// A folder that does not exist sets FsError, and the loop then treats it as a folder
			// without files.
			for (fs::recursive_directory_iterator It(Workspace / Folder, FsError), End; !FsError && It != End; It.increment(FsError))
			{
				if (It->is_regular_file(FsError))
				{
					Present.push_back(FromPath(It->path().lexically_relative(Workspace).generic_string()));
				}
			}
			FsError.clear();
		}
		// Directory iteration has no fixed order; sorting gives the same lists for the same
		// workspace.
		std::sort(Present.begin(), Present.end());
		for (const std::string& File : Present)
		{
			if (Carried.count(Lower(File)) != 0)
			{
				continue;
			}
			const std::string Package = QuorvelSdkSync::PackageOfFile(File);
			if (IsProtected(Protected, Package))
			{
				Defer(Package);
				continue;
			}
			bRestart = bRestart || QuorvelSdkSync::IsRestartFile(File);
			Plan.RemovedFiles.push_back(File);
			if (!Package.empty())
			{
				Plan.RemovedPackages.push_back(Package);
			}
		}
		const bool bChanged = !Plan.ChangedFiles.empty() || !Plan.RemovedFiles.empty();
		// A restart outranks "ready". If protected packages are the only difference, both file
		// lists are empty and the status is "upToDate" with DeferredPackages filled.
		Plan.Status = bRestart ? "restartRequired" : bChanged ? "ready" : "upToDate";
		return Plan;
	}

	EToolExit Refuse(FToolOutput& Output, const std::string& CodedText)
	{
		FToolDiagnostic Diagnostic = QuorvelToolOutput::FromCodedText(CodedText);
		Diagnostic.Stage = "sdk-sync";
		return Output.Fail(Diagnostic);
	}
}

std::string QuorvelSdkSync::PackageOfFile(const std::string& RelativePath)
{
	const std::string Name = Lower(RelativePath);
	if (!QuorvelSdkArchive::IsPlainRelativePath(RelativePath) || (!EndsWith(Name, ".uasset") && !EndsWith(Name, ".umap")))
	{
		return {};
	}
	// Cut from the original spelling: the lowered name serves for matching, while the package
	// keeps its case.
	const std::string Stem = RelativePath.substr(0, RelativePath.rfind('.'));
	if (Name.rfind("content/", 0) == 0)
	{
		return "/Game/" + Stem.substr(8);
	}
	// "Plugins/<Plugin>/Content/<path>".
	const size_t PluginEnd = RelativePath.find('/', 8);
	// For "Plugins/Foo/Content/A/B.uasset" PluginEnd is 11, the nine characters from there are
	// "/Content/", and the stem from 20 on is "A/B", which gives "/Foo/A/B". The Content folder
	// must lie directly below the first folder under "Plugins/".
	if (Name.rfind("plugins/", 0) == 0 && PluginEnd != std::string::npos && Name.compare(PluginEnd, 9, "/content/") == 0)
	{
		return "/" + RelativePath.substr(8, PluginEnd - 8) + "/" + Stem.substr(PluginEnd + 9);
	}
	return {};
}

bool QuorvelSdkSync::IsRestartFile(const std::string& RelativePath)
{
	const std::string Name = Lower(RelativePath);
	// Matches a Binaries folder at the project root as well as one further down, such as a
	// plugin's.
	return Name.rfind("binaries/", 0) == 0 || Name.find("/binaries/") != std::string::npos || EndsWith(Name, ".uproject") || EndsWith(Name, ".uplugin");
}

EToolExit QuorvelSdkSync::Run(const FToolArguments& Arguments, FToolOutput& Output)
{
	Output.Progress("sdk-sync");
	FToolJson Descriptor;
	std::string Bytes;
	std::string Error;
	if (!QuorvelLauncherCommands::ReadSdkFile(Arguments.Get("sdk"), Descriptor, Bytes, Error))
	{
		return Refuse(Output, Error);
	}
	// Checked before the entries are read, so an SDK of another editor build is refused without
	// looking at the workspace.
	if (Descriptor.Get("editorBuildId").Text != Arguments.Get("editor-build-id"))
	{
		return Refuse(Output, "QV4302: SDK and builtin Editor BuildId differ; export the matching SDK");
	}
	std::vector<FSdkArchiveEntry> Entries;
	if (!QuorvelSdkArchive::ReadEntries(Bytes, Entries, Error))
	{
		return Refuse(Output, Error);
	}
	std::set<std::string> Protected;
	for (const std::string& Package : Arguments.GetAll("protected-package"))
	{
		Protected.insert(Lower(Package));
	}
	const fs::path Workspace = ToPath(Arguments.Get("workspace"));
	std::map<std::string, const std::string*> Writes;
	FPlan Plan = MakePlan(Entries, Workspace, Protected, Writes);
	Plan.Revision = Sha256Hex(Bytes);

	if (!Arguments.Has("plan-only"))
	{
		const std::string Expected = Arguments.Get("expected-revision");
		// The computed revision is lower-case hex, so the given one is lowered too. Without an
		// expected revision the plan is applied to whatever the SDK file now holds.
		if (!Expected.empty() && Lower(Expected) != Plan.Revision)
		{
			return Refuse(Output, "QV4304: the SDK file changed since its update was planned (revision " + Plan.Revision + ", planned " + Expected + ")");
		}
		// With "plan-only" this status is a normal result in the report; here it stops the update
		// before the first write.
		if (Plan.Status == "restartRequired")
		{
			return Refuse(Output, "QV4308: the SDK's native modules changed; close and reopen the Mod Editor to update");
		}
		std::error_code FsError;
		for (const auto& [Name, Data] : Writes)
		{
			// A failure ends the run with the earlier files already written. The next run finds
			// those equal to their entries and plans just the rest.
			if (!WriteReplacing(Workspace / ToPath(Name), *Data))
			{
				return Refuse(Output, "QV3642: could not write the Mod workspace: " + FromPath(Workspace / ToPath(Name)));
			}
		}
		for (const std::string& Name : Plan.RemovedFiles)
		{
			// remove returns false without an error when the file is already gone, which is the
			// wanted state; only a real error refuses.
			if (!fs::remove(Workspace / ToPath(Name), FsError) && FsError)
			{
				return Refuse(Output, "QV3642: could not write the Mod workspace: " + FromPath(Workspace / ToPath(Name)));
			}
		}
		Plan.Status = "applied";
	}
	// Written last, so "applied" reaches the report only after the writes and deletions went
	// through. A refusal above leaves the report untouched.
	if (!WriteReplacing(ToPath(Arguments.Get("report")), ReportOf(Plan)))
	{
		return Refuse(Output, "QV3642: could not write the SDK sync report: " + Arguments.Get("report"));
	}
	Output.Info("sdk-sync " + Plan.Status + " " + Plan.Revision);
	return EToolExit::Success;
}
