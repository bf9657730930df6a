/*
 * Runs sample command lines through a command table and checks the exit code, the parsed arguments
 * and the text on both output streams. Many cases start from a complete build or publish line,
 * alter one part of it and hand it to RunTool, whose recording handler stands in for the real
 * commands. The later tests call the output and command-line helpers directly, for exact JSON
 * lines, absolute paths and coded texts. Runs share no state, since the table, the streams and the
 * output object are made anew each time.
 */
#include "ToolCommands.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
	// Absolute on every platform the tool is built for.
	const std::string Root = "C:/Work";

	// --stage-only is the one option here that takes no value, which is why Without has
	// bWithValue.
	std::vector<std::string> BuildLine()
	{
		return {"build", "--project", Root + "/Game/Game.uproject", "--mod-project", Root + "/Mod/Mod.uproject", "--engine", Root + "/Engine",
			"--plugin", "QV_0123", "--output", Root + "/Out", "--stage-only", "--package-type", "public"};
	}

	std::vector<std::string> PublishLine()
	{
		return {"publish", "--stage", Root + "/Stage", "--output", Root + "/Out", "--package-file", Root + "/Out/Mod.umod", "--source-file",
			Root + "/Mod.umod", "--mod-project", Root + "/Mod/Mod.uproject"};
	}

	struct FRun
	{
		// No test expects -1, so a result that was left unset cannot match.
		int Exit = -1;
		std::string Out;
		std::string Err;
		bool bHandled = false;
		FToolArguments Arguments;
	};

	FRun RunTool(const std::vector<std::string>& Line)
	{
		FRun Result;
		std::ostringstream Out;
		std::ostringstream Err;
		FToolOutput Output(Out, Err);
		FToolCommandTable Table;
		// Capturing Result by reference holds because the table that stores the handler is local
		// to this call. The handler copies the arguments out for the caller and reports the stage
		// "publish" for either command.
		const FToolHandler Record = [&Result](const FToolArguments& Arguments, FToolOutput& Output) {
			Result.bHandled = true;
			Result.Arguments = Arguments;
			Output.Progress("publish");
			return EToolExit::Success;
		};
		Table.Add({QuorvelToolCommands::BuildSpec(), Record});
		Table.Add({QuorvelToolCommands::PublishSpec(), Record});
		Result.Exit = Table.Run(Line, Output);
		Result.Out = Out.str();
		Result.Err = Err.str();
		return Result;
	}

	// Removes the first match together with its value: dropping "--project" also drops the path
	// behind it, so the parser meets a missing option and not a stray word. With bWithValue set,
	// the option must have an element after it, as the erased range is two long.
	std::vector<std::string> Without(std::vector<std::string> Line, const std::string& Option, bool bWithValue = true)
	{
		for (size_t Index = 0; Index < Line.size(); ++Index)
		{
			if (Line[Index] == Option)
			{
				Line.erase(Line.begin() + Index, Line.begin() + Index + (bWithValue ? 2 : 1));
				break;
			}
		}
		return Line;
	}

	// The bound Index + 1 keeps the write inside the vector, so an option in last place is left
	// alone. If the option is absent, the line comes back unchanged.
	std::vector<std::string> Replaced(std::vector<std::string> Line, const std::string& Option, const std::string& Value)
	{
		for (size_t Index = 0; Index + 1 < Line.size(); ++Index)
		{
			if (Line[Index] == Option)
			{
				Line[Index + 1] = Value;
			}
		}
		return Line;
	}

	std::vector<std::string> With(std::vector<std::string> Line, std::initializer_list<std::string> More)
	{
		Line.insert(Line.end(), More);
		return Line;
	}
}

TEST(ToolCommands, PassesAWellFormedCommandLineToItsCommand)
{
	const FRun Build = RunTool(BuildLine());
	EXPECT_EQ(Build.Exit, 0);
	ASSERT_TRUE(Build.bHandled);
	EXPECT_EQ(Build.Arguments.Get("plugin"), "QV_0123");
	EXPECT_EQ(Build.Arguments.Get("output"), Root + "/Out");
	EXPECT_TRUE(Build.Arguments.Has("stage-only"));
	EXPECT_EQ(Build.Err, "");

	const FRun Publish = RunTool(PublishLine());
	EXPECT_EQ(Publish.Exit, 0);
	ASSERT_TRUE(Publish.bHandled);
	EXPECT_EQ(Publish.Arguments.Get("package-file"), Root + "/Out/Mod.umod");
	EXPECT_EQ(Publish.Out, "QUORVEL_PROGRESS {\"schemaVersion\":1,\"stage\":\"publish\",\"logPath\":\"\"}\n");
}

// Exit 2 marks a command line that is wrong in itself, exit 1 a command the tool knows by name but
// this table does not hold. In both cases the handler must not run.
TEST(ToolCommands, RefusesAWrongCommandLineWithItsCodedText)
{
	struct FCase
	{
		const char* Name;
		std::vector<std::string> Line;
		int Exit;
		std::string Text;
	};
	// Two publish cases combine the helpers: Without followed by With leaves --mod-project as the
	// final word with nothing behind it, and Replaced puts --output right after --stage, which
	// must be reported as a missing value and not taken as the folder.
	const FCase Cases[] = {
		{"nothing", {}, 2, "QV4900: no command given; this QuorvelTool runs: build, publish"},
		{"unknown command", {"bake"}, 2, "QV4900: unknown command \"bake\"; this QuorvelTool runs: build, publish"},
		{"command of the tool this build lacks", {"save-source", "--workspace", Root}, 1,
			"QV4901: \"save-source\" is not available in this build of QuorvelTool (it runs: build, publish)"},
		{"build without --project", Without(BuildLine(), "--project"), 2, "QV4902: missing --project for \"build\""},
		{"build without --stage-only", Without(BuildLine(), "--stage-only", false), 2, "QV4902: missing --stage-only for \"build\""},
		{"build of another package type", Replaced(BuildLine(), "--package-type", "private"), 2,
			"QV4902: --package-type must be \"public\", not \"private\""},
		{"build with a relative output", Replaced(BuildLine(), "--output", "Out"), 2, "QV4902: --output needs an absolute path: \"Out\""},
		{"build with an unknown option", With(BuildLine(), {"--fast"}), 2, "QV4902: unknown option --fast for \"build\""},
		{"build with a repeated option", With(BuildLine(), {"--plugin", "QV_1"}), 2, "QV4902: --plugin is given twice"},
		{"build with a stray word", With(BuildLine(), {"extra"}), 2, "QV4902: unexpected argument \"extra\" for \"build\""},
		{"publish with a value missing at the end", With(Without(PublishLine(), "--mod-project"), {"--mod-project"}), 2,
			"QV4902: missing value for --mod-project"},
		{"publish with an option where a value belongs", Replaced(PublishLine(), "--stage", "--output"), 2, "QV4902: missing value for --stage"},
		{"publish without --package-file", Without(PublishLine(), "--package-file"), 2, "QV4902: missing --package-file for \"publish\""},
	};
	for (const FCase& Case : Cases)
	{
		const FRun Result = RunTool(Case.Line);
		EXPECT_EQ(Result.Exit, Case.Exit) << Case.Name;
		EXPECT_FALSE(Result.bHandled) << Case.Name;
		EXPECT_EQ(Result.Err, Case.Text + "\n") << Case.Name;
		// The same cause as one diagnostic line on the standard output.
		const std::string Code = Case.Text.substr(0, 6);
		// Six characters of code, a colon and a space put the message at 8: "QV4902: --plugin is
		// given twice" splits into "QV4902" and "--plugin is given twice".
		const std::string Message = Case.Text.substr(8);
		// Line[0] is read only when the expected exit is not 2, so the empty line of the first
		// case is not indexed.
		const std::string Stage = Case.Exit == 2 ? "arguments" : Case.Line[0];
		EXPECT_EQ(Result.Out, "QUORVEL_DIAGNOSTIC " + std::string("{\"schemaVersion\":1,\"code\":\"") + Code + "\",\"message\":"
			+ QuorvelToolOutput::JsonQuote(Message) + ",\"stage\":\"" + Stage + "\"}\n") << Case.Name;
	}
}

TEST(ToolCommands, AcceptsTheSourceFileOfPublishAsOptional)
{
	const FRun Result = RunTool(Without(PublishLine(), "--source-file"));
	EXPECT_EQ(Result.Exit, 0);
	EXPECT_TRUE(Result.bHandled);
	EXPECT_EQ(Result.Arguments.Get("source-file"), "");
}

TEST(ToolOutput, WritesOneJsonObjectPerLine)
{
	EXPECT_EQ(QuorvelToolOutput::ProgressLine("01-validate", "C:/logs/validate.log"),
		"QUORVEL_PROGRESS {\"schemaVersion\":1,\"stage\":\"01-validate\",\"logPath\":\"C:/logs/validate.log\"}");
	// The message holds quotes, a newline, a tab and a backslash to cover their escapes. The empty
	// last member leaves no key in the line, whereas a progress line writes even an empty logPath.
	FToolDiagnostic Diagnostic{"QV2316", "value \"Ammo\" is read-only\n\tsee C:\\logs", "01-validate", "mod.a", "/Game/BP.BP", "Ammo", ""};
	EXPECT_EQ(QuorvelToolOutput::DiagnosticLine(Diagnostic),
		"QUORVEL_DIAGNOSTIC {\"schemaVersion\":1,\"code\":\"QV2316\",\"message\":\"value \\\"Ammo\\\" is read-only\\n\\tsee C:\\\\logs\","
		"\"stage\":\"01-validate\",\"modId\":\"mod.a\",\"assetPath\":\"/Game/BP.BP\",\"field\":\"Ammo\"}");
	// The literal is split because a hex escape takes in all hex digits that follow, and b is one:
	// joined, it would be the single character 0x1b.
	EXPECT_EQ(QuorvelToolOutput::JsonQuote(std::string("a\x01" "b")), "\"a\\u0001b\"");
	EXPECT_EQ(QuorvelToolOutput::JsonQuote("Café"), "\"Café\"") << "UTF-8 passes through unescaped";
}

TEST(ToolOutput, AFailureCarriesTheCurrentStageAndLog)
{
	std::ostringstream Out;
	std::ostringstream Err;
	FToolOutput Output(Out, Err);
	// Set ahead of Progress, because the progress line already carries the log path. Fail then
	// fills in the stage and log that the diagnostic leaves empty, from what these two calls
	// stored in Output.
	Output.SetLogPath("C:/logs/write.log");
	Output.Progress("publish");
	EXPECT_EQ(Output.Fail({"QV4910", "stage folder is empty", "", "", "", "", ""}), EToolExit::Failed);
	EXPECT_EQ(Out.str(),
		"QUORVEL_PROGRESS {\"schemaVersion\":1,\"stage\":\"publish\",\"logPath\":\"C:/logs/write.log\"}\n"
		"QUORVEL_DIAGNOSTIC {\"schemaVersion\":1,\"code\":\"QV4910\",\"message\":\"stage folder is empty\",\"stage\":\"publish\",\"logPath\":\"C:/logs/write.log\"}\n");
	EXPECT_EQ(Err.str(), "QV4910: stage folder is empty\n");
}

TEST(ToolCommandLine, KnowsAbsolutePaths)
{
	struct FCase
	{
		const char* Path;
		bool bAbsolute;
	};
	// A drive letter counts only with a slash of either kind after the colon; "C:Games" is
	// relative to the current folder of that drive.
	const FCase Cases[] = {{"C:/Games", true}, {"c:\\Games", true}, {"\\\\server\\share", true}, {"Games", false}, {"C:Games", false},
		{"", false}, {"./Games", false}};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(QuorvelToolCommandLine::IsAbsolutePath(Case.Path), Case.bAbsolute) << Case.Path;
	}
#if !defined(_WIN32)
	EXPECT_TRUE(QuorvelToolCommandLine::IsAbsolutePath("/home/author/Mod"));
#endif
}

TEST(ToolOutput, ReadsTheCodeOfACodedText)
{
	struct FCase
	{
		const char* Text;
		const char* Code;
		const char* Message;
	};
	// A code is QV with four digits. "QV49" is too short and "QVabcd" has letters, so Code stays
	// empty and the whole text, prefix included, becomes the message.
	const FCase Cases[] = {{"QV4907: signing the manifest failed", "QV4907", "signing the manifest failed"},
		{"QV49: short", "", "QV49: short"}, {"QVabcd: letters", "", "QVabcd: letters"}, {"no code here", "", "no code here"}};
	for (const FCase& Case : Cases)
	{
		const FToolDiagnostic Diagnostic = QuorvelToolOutput::FromCodedText(Case.Text);
		EXPECT_EQ(Diagnostic.Code, Case.Code) << Case.Text;
		EXPECT_EQ(Diagnostic.Message, Case.Message) << Case.Text;
	}
}
