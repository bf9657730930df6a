/*
 * Wraps a create command so that the new Mod source also receives its entry Blueprint. The wrapper
 * runs the original handler, takes the source path from the JSON on its last output line, prepares
 * a workspace from that source, runs the editor's seed commandlet there and saves the workspace
 * back into the source. Inner handlers write into captured streams, so the caller sees one final
 * answer: create's own line, or a single diagnostic. A failed seed removes the source again, and
 * from the editor step on the workspace too.
 */
#include "ModCreateSeed.h"

#include "LauncherCommands.h"
#include "ModBakeStage.h"
#include "ModStage.h"
#include "ToolFiles.h"
#include "ToolJson.h"

#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Paths.h"

#include <filesystem>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
	using namespace QuorvelModStage;

	struct FCaptured
	{
		EToolExit Exit = EToolExit::Success;
		std::string Out;
		std::string Err;
	};

	// Gives the handler streams of its own, so its progress and error text stay out of the
	// caller's output and can be picked apart afterwards.
	FCaptured Capture(const FToolHandler& Handler, const FToolArguments& Arguments)
	{
		std::ostringstream Out;
		std::ostringstream Err;
		FToolOutput Output(Out, Err);
		FCaptured Result;
		Result.Exit = Handler(Arguments, Output);
		Result.Out = Out.str();
		Result.Err = Err.str();
		return Result;
	}

	// Trailing line ends are stripped first, otherwise the text after the last break would be
	// empty: "a\nb\r\n" gives "b". Text without a break comes back whole.
	std::string LastLine(const std::string& Text)
	{
		std::string Trimmed = Text;
		while (!Trimmed.empty() && (Trimmed.back() == '\n' || Trimmed.back() == '\r'))
		{
			Trimmed.pop_back();
		}
		const size_t Break = Trimmed.rfind('\n');
		return Break == std::string::npos ? Trimmed : Trimmed.substr(Break + 1);
	}

	// The seed commandlet's coded line ("... Error: QV2006: ..."), when it logged one.
	std::string SeedFailure(const FString& Log)
	{
		TArray<FString> Lines;
		Log.ParseIntoArrayLines(Lines);
		for (const FString& Line : Lines)
		{
			const int32 At = Line.Find(TEXT("Error: QV"));
			if (At != INDEX_NONE)
			{
				// Skips the 7 characters of "Error: " so the text starts with its code: in "LogX:
				// Error: QV2006: text" At is 6 and the result is "QV2006: text". The first such
				// line wins.
				return ToUtf8(Line.Mid(At + 7));
			}
		}
		return std::string();
	}

	// Prepares the new Mod's workspace, seeds its entry there and saves the workspace into the source.
	EToolExit Seed(const FToolArguments& Arguments, const std::string& SourceFile, const FToolHandler& Prepare, FToolOutput& Output)
	{
		std::error_code Ignored;
		// The random number keeps runs at the same time from sharing a scratch folder.
		const fs::path Scratch = fs::temp_directory_path(Ignored) / ("QuorvelCreate-" + std::to_string(std::random_device()()));
		FToolArguments PrepareArguments;
		PrepareArguments.Values = {{"sdk", Arguments.Get("sdk")}, {"editor-root", Arguments.Get("editor-root")}, {"mod-file", SourceFile},
			{"selection-file", QuorvelToolFiles::FromPath(Scratch / "selection.txt")}, {"progress-file", QuorvelToolFiles::FromPath(Scratch / "progress.json")},
			{"timing-report", QuorvelToolFiles::FromPath(Scratch / "timing.json")}};
		if (!Arguments.Get("game-root").empty())
		{
			PrepareArguments.Values["game-root"] = Arguments.Get("game-root");
		}
		const FCaptured Prepared = Capture(Prepare, PrepareArguments);
		std::string Selection;
		// Must be read before the scratch folder is removed on the next line; from there on only
		// the text in memory is used.
		const bool bSelected = QuorvelToolFiles::ReadCapped(Scratch / "selection.txt", 1 << 20, Selection);
		fs::remove_all(Scratch, Ignored);
		if (Prepared.Exit != EToolExit::Success || !bSelected)
		{
			return Output.Fail(QuorvelToolOutput::FromCodedText(LastLine(Prepared.Err)));
		}
		// The selection is read by position: Mod project, SDK project, Mod id, one to a line.
		std::istringstream Lines(Selection);
		std::string ModProject;
		std::string SdkProject;
		std::string ModId;
		std::getline(Lines, ModProject);
		std::getline(Lines, SdkProject);
		std::getline(Lines, ModId);

		// The workspace was made for this new Mod only: a seed that fails takes it away again.
		const fs::path Workspace = QuorvelToolFiles::ToPath(ModProject).parent_path().parent_path();
		// Workspace is two levels above the project file: for "W/X/Mod.qvelproject" it is "W", and
		// the plugin name below is "X". Passing the exit code through lets each failure clean up
		// and return in one statement.
		const auto Abandon = [&Workspace](EToolExit Exit) {
			std::error_code Error;
			fs::remove_all(Workspace, Error);
			return Exit;
		};
		const FString Project = FromUtf8(ModProject);
		const FString Plugin = FPaths::GetCleanFilename(FPaths::GetPath(Project));
		const FString Editor = FromUtf8(Arguments.Get("editor-root")) / QuorvelModBake::EditorProgram
#if defined(_WIN32)
			+ TEXT(".exe")
#endif
			;
		if (!IFileManager::Get().FileExists(*Editor))
		{
			return Abandon(Output.Fail(Fault("QV4910", TEXT("the engine's editor is missing: ") + Editor)));
		}
		using QuorvelModBake::Quote;
		// The SDK project comes first, as the project the editor opens. The entry's package path
		// is built from the plugin name, so plugin "X" gives "/X" followed by EntryPath.
		const FString Params = Quote(FromUtf8(SdkProject)) + TEXT(" -run=QuorvelAuthorSeed -CreateModBlueprint=") + Quote(TEXT("/") + Plugin + FromUtf8(QuorvelModCreateSeed::EntryPath))
			+ TEXT(" -ParentClass=") + Quote(FromUtf8(QuorvelModCreateSeed::EntryParent)) + TEXT(" -QuorvelProject=") + Quote(Project) + TEXT(" -QuorvelSelectedMod=")
			+ Quote(FromUtf8(ModId)) + TEXT(" -QuorvelSDKOffline -Unattended");
		int32 ReturnCode = -1;
		FString StdOut;
		FString StdErr;
		if (!FPlatformProcess::ExecProcess(*Editor, *Params, &ReturnCode, &StdOut, &StdErr) || ReturnCode != 0)
		{
			// The added line break keeps the end of one stream and the start of the other from
			// merging into one line.
			const std::string Failure = SeedFailure(StdOut + TEXT("\n") + StdErr);
			return Abandon(Output.Fail(Failure.empty() ? Fault("QV4910", FString::Printf(TEXT("the editor did not seed the Mod's entry (exit code %d)"), ReturnCode))
													   : QuorvelToolOutput::FromCodedText(Failure)));
		}
		const FCaptured Saved = Capture(
			[&ModProject, &SourceFile](const FToolArguments&, FToolOutput& SaveOutput) {
				return QuorvelLauncherCommands::SaveSource(QuorvelToolFiles::FromPath(QuorvelToolFiles::ToPath(ModProject).parent_path()), SourceFile, SaveOutput);
			},
			FToolArguments());
		if (Saved.Exit != EToolExit::Success)
		{
			return Abandon(Output.Fail(QuorvelToolOutput::FromCodedText(LastLine(Saved.Err))));
		}
		return EToolExit::Success;
	}
}

namespace QuorvelModCreateSeed
{
	FToolCommand Wrap(FToolCommand Create, FToolHandler Prepare)
	{
		// The original handler is taken out before Create.Handler is replaced, and the lambda
		// holds copies because Wrap has returned by the time it runs.
		FToolHandler Created = std::move(Create.Handler);
		Create.Handler = [Created, Prepare](const FToolArguments& Arguments, FToolOutput& Output) {
			const FCaptured Answer = Capture(Created, Arguments);
			FToolJson Document;
			if (Answer.Exit != EToolExit::Success || !QuorvelToolJson::Parse(LastLine(Answer.Out), Document) || Document.Get("modProject").Text.empty())
			{
				return Answer.Exit == EToolExit::Success ? Output.Fail({"QV4910", "create gave no Mod source to seed", "", "", "", "", ""})
														 : Output.Fail(QuorvelToolOutput::FromCodedText(LastLine(Answer.Err)));
			}
			const std::string SourceFile = Document.Get("modProject").Text;
			if (Seed(Arguments, SourceFile, Prepare, Output) != EToolExit::Success)
			{
				// No half-made Mod: the source without its entry goes again.
				std::error_code Ignored;
				// With the error code overload a file that is not there, such as a missing cover,
				// does not disturb the cleanup. Seed has already reported the failure, so only the
				// exit code is returned.
				fs::remove(QuorvelToolFiles::ToPath(SourceFile), Ignored);
				fs::remove(QuorvelToolFiles::ToPath(SourceFile + ".cover.png"), Ignored);
				return EToolExit::Failed;
			}
			// Create's answer is held back until the seed succeeded, so a caller never gets the
			// path of a source that was removed.
			Output.Info(LastLine(Answer.Out));
			return EToolExit::Success;
		};
		return Create;
	}
}
