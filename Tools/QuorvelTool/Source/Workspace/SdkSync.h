#pragma once

#include "ToolCommands.h"

#include <string>
#include <vector>

// "sdk-sync --sdk S --mod-project M --workspace W --editor-build-id B --report R
//  (--plan-only | --expected-revision V) [--protected-package P ...]": brings the SDK project W of a
// Mod workspace up to the republished SDK file S.
//
// The plan compares the SDK file's project entries (not its "Engine/" files) with W's files: an
// entry whose file is missing or differs is changed; a file in W's "Config/", "Content/", "Doc/",
// "Plugins/" or "Binaries/" that the SDK no longer carries is removed. Packages are the ".uasset"
// and ".umap" files of "Content/" ("/Game/...") and of a plugin's "Content/" ("/<Plugin>/...").
// A protected package (unsaved edits in the editor) is kept as it is and listed as deferred. The
// report R:
//
//   {"status": "upToDate" | "ready" | "restartRequired" | "applied", "revision": "<SHA-256 of S>",
//    "changedPackages", "removedPackages", "changedFiles", "removedFiles", "deferredPackages"}
//
// "restartRequired" when a file the running editor cannot take over changed: the project file, a
// plugin descriptor or anything under a "Binaries/" folder. "--plan-only" writes the plan and
// changes nothing. Otherwise the same plan is made again and applied: refused when the SDK file's
// revision is not V (QV4304) or the plan needs a restart (QV4308); changed files are written and
// removed files deleted, then R says "applied" with the lists. Exit 0 with the report written;
// 1 with QV4300/QV4301 (not an SDK file), QV4302 (another editor build), QV4304, QV4308 or QV3642
// (the workspace or report cannot be written).
namespace QuorvelSdkSync
{
	struct FPlan
	{
		std::string Status;
		std::string Revision;
		std::vector<std::string> ChangedPackages;
		std::vector<std::string> RemovedPackages;
		std::vector<std::string> ChangedFiles;
		std::vector<std::string> RemovedFiles;
		std::vector<std::string> DeferredPackages;
	};

	inline FToolCommandSpec Spec()
	{
		using EKind = FToolOptionSpec::EKind;
		return {"sdk-sync",
			{{"sdk", EKind::Path}, {"mod-project", EKind::Path}, {"workspace", EKind::Path}, {"editor-build-id", EKind::Value}, {"report", EKind::Path},
				{"plan-only", EKind::Flag, false}, {"expected-revision", EKind::Value, false}, {"protected-package", EKind::Value, false, false, true}},
			[](const FToolArguments& Arguments, std::string& OutError) {
				if (Arguments.Has("plan-only") && !Arguments.Get("expected-revision").empty())
				{
					OutError = "QV4902: --plan-only and --expected-revision exclude each other";
					return false;
				}
				return true;
			}};
	}

	// The package a project-relative file holds ("/Game/Maps/Arena" for "Content/Maps/Arena.umap");
	// empty for a file that is no package.
	std::string PackageOfFile(const std::string& RelativePath);
	// True for a file whose change needs the editor to be reopened.
	bool IsRestartFile(const std::string& RelativePath);

	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output);
}
