/*
 * Feeds tool output to a run record line by line and checks what the record keeps. Begin opens a
 * run and makes it the one that Latest returns; Consume takes a line and says whether it was
 * understood; the getters and CompletionSummary read the result. Progress lines set the stage and
 * log path, which a diagnostic without its own values inherits, and a structured diagnostic
 * outranks a plain error line. Because the latest run is shared by the whole process, a test
 * begins its own run before feeding lines.
 */
#include "QuorvelDiagnostics.h"
#include "QuorvelText.h"
#include "QuorvelLocalizationFixture.h"
#include "CoreTestStrings.h"

#include "Internationalization/Internationalization.h"
#include "Internationalization/PolyglotTextData.h"
#include "Internationalization/TextLocalizationManager.h"

#include "Internationalization/Regex.h"
#include "UObject/Class.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
	const TCHAR* NodeGuidText = TEXT("9a993d73-9cdb-4b3a-83d0-c7617324c8a9");

	// Fields must be JSON members joined by commas, with no comma at either end, because the
	// version member and its comma are put in front. For example, "code":"QV1" gives
	// QUORVEL_DIAGNOSTIC {"schemaVersion":1,"code":"QV1"}. Nothing is escaped here.
	FString DiagnosticLine(const FString& Fields)
	{
		return FString(TEXT("QUORVEL_DIAGNOSTIC {\"schemaVersion\":1,")) + Fields + TEXT("}");
	}
}

TEST(QuorvelToolFeedback, RunKeepsStructuredCauseAgainstLaterErrorLines)
{
	TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Run = FQuorvelToolFeedback::Begin();
	EXPECT_TRUE(Run->Consume(TEXT("QUORVEL_PROGRESS {\"schemaVersion\":1,\"stage\":\"01-validate\",\"logPath\":\"C:/logs/validate.log\"}")));
	EXPECT_TRUE(Run->Consume(DiagnosticLine(FString(TEXT("\"code\":\"QV2316\",\"message\":\"value is read-only\",\"assetPath\":\"/Game/BP.BP\","
		"\"field\":\"Ammo\",\"logLine\":12,\"modId\":\"mod.a\",\"reportPath\":\"C:/r.json\",\"nodeGuid\":\"")) + NodeGuidText + TEXT("\""))));
	// Consume returns true because the line is a readable coded error, yet the structured cause
	// stays: QV3703 must not replace QV2316.
	EXPECT_TRUE(Run->Consume(TEXT("ERROR: QV3703: command returned 1")));

	FQuorvelDiagnostic Diagnostic;
	ASSERT_TRUE(Run->GetDiagnostic(Diagnostic));
	FGuid Expected;
	ASSERT_TRUE(FGuid::Parse(NodeGuidText, Expected));
	EXPECT_EQ(Utf8(Diagnostic.Code), "QV2316");
	EXPECT_EQ(Utf8(Diagnostic.Message), "value is read-only");
	EXPECT_EQ(Utf8(Diagnostic.Stage), "01-validate");
	EXPECT_EQ(Utf8(Diagnostic.LogPath), "C:/logs/validate.log");
	EXPECT_EQ(Utf8(Diagnostic.ModId), "mod.a");
	EXPECT_EQ(Utf8(Diagnostic.ReportPath), "C:/r.json");
	EXPECT_EQ(Diagnostic.LogLine, 12);
	EXPECT_EQ(Diagnostic.NodeGuid, Expected);
	EXPECT_EQ(Utf8(Run->CompletionSummary(1)), "[01-validate] QV2316: value is read-only\n/Game/BP.BP :: Ammo");
	// Exit code 0 decides the text by itself, even though this run still holds a cause.
	EXPECT_EQ(Utf8(Run->CompletionSummary(0)), "Operation completed.");
	EXPECT_EQ(FQuorvelToolFeedback::Latest().Get(), &Run.Get());
}

TEST(QuorvelToolFeedback, BeginGivesCleanRecordAndKeepsOldOneValid)
{
	TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> First = FQuorvelToolFeedback::Begin();
	ASSERT_TRUE(First->Consume(TEXT("error QV1000: first")));
	TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Second = FQuorvelToolFeedback::Begin();

	// A run without a cause must return false and leave the code empty. The same variable is then
	// filled from the first run, whose cause has to survive the second Begin.
	FQuorvelDiagnostic Diagnostic;
	EXPECT_FALSE(Second->GetDiagnostic(Diagnostic));
	EXPECT_TRUE(Diagnostic.Code.IsEmpty());
	EXPECT_EQ(FQuorvelToolFeedback::Latest().Get(), &Second.Get());
	EXPECT_TRUE(First->GetDiagnostic(Diagnostic));
	EXPECT_EQ(Utf8(Second->CompletionSummary(7)), "Operation failed (exit code 7). See the output log.");
}

TEST(QuorvelToolFeedback, ConsumeRefusesInvalidLinesWithoutChange)
{
	const FString Long = FString::ChrN(FQuorvelToolFeedback::MaxJsonLength, TEXT('x'));
	struct FCase
	{
		const char* Name;
		FString Line;
	};
	// Several cases carry a valid stage as well, so a parser that stored values before checking
	// the whole line would overwrite the seeded stage. A plain line needs the word error and a
	// code at a word boundary with text after it: XQV1234 fails because the X joins the code to a
	// word.
	const FCase Cases[] = {
		{"schema version 2", DiagnosticLine(TEXT("\"code\":\"QV1\",\"message\":\"m\"")).Replace(TEXT("\"schemaVersion\":1"), TEXT("\"schemaVersion\":2"))},
		{"schema version as text", TEXT("QUORVEL_PROGRESS {\"schemaVersion\":\"1\",\"stage\":\"s\"}")},
		{"schema version missing", TEXT("QUORVEL_PROGRESS {\"stage\":\"s\"}")},
		{"code repeated", DiagnosticLine(TEXT("\"code\":\"QV1\",\"code\":\"QV2\",\"message\":\"m\""))},
		{"no code or message", DiagnosticLine(TEXT("\"stage\":\"s\",\"logPath\":\"l\""))},
		{"empty message", DiagnosticLine(TEXT("\"code\":\"QV1\",\"message\":\"\",\"stage\":\"s\""))},
		{"code not a string", DiagnosticLine(TEXT("\"code\":5,\"message\":\"m\",\"stage\":\"s\""))},
		{"root is an array", TEXT("QUORVEL_PROGRESS [1]")},
		{"not JSON", TEXT("QUORVEL_PROGRESS stage=s")},
		{"prefix without blank", TEXT("QUORVEL_PROGRESS{\"schemaVersion\":1,\"stage\":\"s\"}")},
		{"JSON over the length limit", TEXT("QUORVEL_PROGRESS {\"schemaVersion\":1,\"stage\":\"") + Long + TEXT("\"}")},
		{"code without the word error", TEXT("warning QV1234: something")},
		{"error without a code", TEXT("error: something failed")},
		{"code inside a word", TEXT("error XQV1234: something")},
		{"code without a message", TEXT("error QV1234:")},
	};
	for (const FCase& Case : Cases)
	{
		TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Run = FQuorvelToolFeedback::Begin();
		// The run is seeded with known values, because an empty run could not show that a refused
		// line had cleared them.
		ASSERT_TRUE(Run->Consume(TEXT("QUORVEL_PROGRESS {\"schemaVersion\":1,\"stage\":\"keep\",\"logPath\":\"keep.log\"}")));
		EXPECT_FALSE(Run->Consume(Case.Line)) << Case.Name;
		FQuorvelDiagnostic Diagnostic;
		EXPECT_FALSE(Run->GetDiagnostic(Diagnostic)) << Case.Name;
		EXPECT_EQ(Utf8(Run->GetStage()), "keep") << Case.Name;
		EXPECT_EQ(Utf8(Run->GetLogPath()), "keep.log") << Case.Name;
	}
}

TEST(QuorvelToolFeedback, StageAndLogPathFollowTheLines)
{
	TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Run = FQuorvelToolFeedback::Begin();
	// The prefix is matched without regard to case, and the version is compared as a number, so
	// 1.0 counts as 1.
	ASSERT_TRUE(Run->Consume(TEXT("quorvel_progress {\"schemaVersion\":1.0,\"stage\":\"publish\",\"logPath\":\"C:/logs/write.log\"}")));
	// An empty stage or log path in a diagnostic means not given, so the run's values fill the
	// gaps.
	ASSERT_TRUE(Run->Consume(DiagnosticLine(TEXT("\"code\":\"QV5000\",\"message\":\"write failed\",\"stage\":\"\",\"logPath\":\"\""))));
	FQuorvelDiagnostic Diagnostic;
	ASSERT_TRUE(Run->GetDiagnostic(Diagnostic));
	EXPECT_EQ(Utf8(Diagnostic.Stage), "publish");
	EXPECT_EQ(Utf8(Diagnostic.LogPath), "C:/logs/write.log");
	EXPECT_EQ(Utf8(Run->CompletionSummary(2)), "[publish] QV5000: write failed");

	// A diagnostic with its own stage replaces the run's stage, and a later one replaces the cause.
	ASSERT_TRUE(Run->Consume(DiagnosticLine(TEXT("\"code\":\"QV5001\",\"message\":\"bad\",\"stage\":\"01-validate\",\"logPath\":\"v.log\""))));
	EXPECT_EQ(Utf8(Run->GetStage()), "01-validate");
	EXPECT_EQ(Utf8(Run->GetLogPath()), "v.log");
	ASSERT_TRUE(Run->GetDiagnostic(Diagnostic));
	EXPECT_EQ(Utf8(Diagnostic.Code), "QV5001");
	EXPECT_EQ(Utf8(Diagnostic.Stage), "01-validate");

	// A progress line takes empty values too.
	ASSERT_TRUE(Run->Consume(TEXT("QUORVEL_PROGRESS {\"schemaVersion\":1}")));
	// Members missing from a progress line count as empty, so a line holding just the version
	// clears both values.
	EXPECT_TRUE(Run->GetStage().IsEmpty());
	EXPECT_TRUE(Run->GetLogPath().IsEmpty());
}

TEST(QuorvelToolFeedback, PlainErrorLineFillsOnlyAnEmptyCause)
{
	TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Run = FQuorvelToolFeedback::Begin();
	ASSERT_TRUE(Run->Consume(TEXT("QUORVEL_PROGRESS {\"schemaVersion\":1,\"stage\":\"cook\",\"logPath\":\"c.log\"}")));
	// The word error may stand behind a log category, and the blanks after the code's colon are
	// not part of the message.
	ASSERT_TRUE(Run->Consume(TEXT("LogInit: Error: QV3703:   command returned 1")));
	// The second error is accepted as well, but the first one stays the cause.
	ASSERT_TRUE(Run->Consume(TEXT("Error: QV3704: second")));
	FQuorvelDiagnostic Diagnostic;
	ASSERT_TRUE(Run->GetDiagnostic(Diagnostic));
	EXPECT_EQ(Utf8(Diagnostic.Code), "QV3703");
	EXPECT_EQ(Utf8(Diagnostic.Message), "command returned 1");
	EXPECT_EQ(Utf8(Diagnostic.Stage), "cook");
	EXPECT_EQ(Utf8(Diagnostic.LogPath), "c.log");
}

TEST(QuorvelToolFeedback, DiagnosticFieldsAreCutAndCheckedAsTheLineGivesThem)
{
	const int32 Limit = FQuorvelToolFeedback::MaxValueLength;
	struct FCase
	{
		const char* Name;
		FString Extra;
		int32 ExpectedLogLine;
		bool bExpectGuid;
		// Number of characters sent in the message; the check below cuts it to Limit before
		// comparing.
		int32 ExpectedMessageLength;
	};
	// A bad optional field is dropped alone, and the diagnostic itself stays valid. The log line
	// must be a whole JSON number that fits int32: 2147483647 is kept, while 2147483648, -1, 3.5
	// and the text "4" give 0. An unreadable GUID leaves the default one.
	const FCase Cases[] = {
		{"log line at the upper limit", TEXT(",\"logLine\":2147483647"), 2147483647, false, 1},
		{"log line past the limit", TEXT(",\"logLine\":2147483648"), 0, false, 1},
		{"negative log line", TEXT(",\"logLine\":-1"), 0, false, 1},
		{"fractional log line", TEXT(",\"logLine\":3.5"), 0, false, 1},
		{"log line as text", TEXT(",\"logLine\":\"4\""), 0, false, 1},
		{"node GUID in digit form", TEXT(",\"nodeGuid\":\"9A993D739CDB4B3A83D0C7617324C8A9\""), 0, true, 1},
		{"unreadable node GUID", TEXT(",\"nodeGuid\":\"not-a-guid\""), 0, false, 1},
		{"message at the value limit", TEXT(""), 0, false, Limit},
		{"message past the value limit", TEXT(""), 0, false, Limit + 1},
	};
	FGuid Expected;
	ASSERT_TRUE(FGuid::Parse(NodeGuidText, Expected));
	for (const FCase& Case : Cases)
	{
		TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Run = FQuorvelToolFeedback::Begin();
		const FString Message = FString::ChrN(Case.ExpectedMessageLength, TEXT('m'));
		ASSERT_TRUE(Run->Consume(DiagnosticLine(TEXT("\"code\":\"QV1\",\"message\":\"") + Message + TEXT("\"") + Case.Extra))) << Case.Name;
		FQuorvelDiagnostic Diagnostic;
		ASSERT_TRUE(Run->GetDiagnostic(Diagnostic)) << Case.Name;
		EXPECT_EQ(Diagnostic.LogLine, Case.ExpectedLogLine) << Case.Name;
		EXPECT_EQ(Diagnostic.NodeGuid, Case.bExpectGuid ? Expected : FGuid()) << Case.Name;
		EXPECT_EQ(Diagnostic.Message.Len(), FMath::Min(Case.ExpectedMessageLength, Limit)) << Case.Name;
	}
}

TEST(QuorvelDiagnostic, SummaryNamesAssetAndFieldOnlyWhenTheMessageDoesNot)
{
	struct FCase
	{
		const char* Name;
		FQuorvelDiagnostic Diagnostic;
		const char* Expected;
	};
	auto Make = [](const TCHAR* Code, const TCHAR* Message, const TCHAR* Stage, const TCHAR* Asset, const TCHAR* Field)
	{
		FQuorvelDiagnostic Diagnostic;
		Diagnostic.Code = Code;
		Diagnostic.Message = Message;
		Diagnostic.Stage = Stage;
		Diagnostic.AssetPath = Asset;
		Diagnostic.Field = Field;
		return Diagnostic;
	};
	// Asset and field are looked for in the message without regard to case, so AMMO already names
	// Ammo. The code is not searched: with code Ammo and message bad, the field is still appended.
	// An asset starts a new line, while a field without an asset stays on the first.
	const FCase Cases[] = {
		{"message only", Make(TEXT(""), TEXT("failed"), TEXT(""), TEXT(""), TEXT("")), "failed"},
		{"code and stage", Make(TEXT("QV1"), TEXT("failed"), TEXT("cook"), TEXT(""), TEXT("")), "[cook] QV1: failed"},
		{"asset and field appended", Make(TEXT("QV1"), TEXT("failed"), TEXT(""), TEXT("/Game/A.A"), TEXT("Ammo")), "QV1: failed\n/Game/A.A :: Ammo"},
		{"asset and field already named", Make(TEXT("QV1"), TEXT("/game/a.a: AMMO is bad"), TEXT(""), TEXT("/Game/A.A"), TEXT("Ammo")), "QV1: /game/a.a: AMMO is bad"},
		{"field in the code is not in the message", Make(TEXT("Ammo"), TEXT("bad"), TEXT(""), TEXT(""), TEXT("Ammo")), "Ammo: bad :: Ammo"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(Case.Diagnostic.Summary()), Case.Expected) << Case.Name;
	}
}

TEST(QuorvelDiagnostic, IsReflectedWithItsFieldsInOrder)
{
	UScriptStruct* Struct = FQuorvelDiagnostic::StaticStruct();
	ASSERT_NE(Struct, nullptr);
	EXPECT_EQ(Utf8(Struct->GetMetaData(TEXT("BlueprintType"))), "true");
	// Names and categories go into one string, so a missing, extra, renamed or moved property
	// fails the single comparison below.
	std::string Names;
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		Names += Utf8(It->GetName()) + "/" + Utf8(It->GetMetaData(TEXT("Category"))) + " ";
	}
	EXPECT_EQ(Names, "Code/Quorvel Message/Quorvel Stage/Quorvel ModId/Quorvel AssetPath/Quorvel NodeGuid/Quorvel Field/Quorvel "
		"LogPath/Quorvel ReportPath/Quorvel LogLine/Quorvel ");
}

TEST(QuorvelToolFeedback, CodedMessageMatchesTheRegularExpression)
{
	// The hand-written matcher must find what "\b(QV[0-9]{4}):\s*(.+)" finds.
	const FString Lines[] = {
		TEXT("ERROR: QV3703: command returned 1"),
		TEXT("error QV1234:  \t"),
		TEXT("error QV1234:\t\r"),
		TEXT("error QV1234:\r\n"),
		TEXT("error QV1234: a\rb"),
		TEXT("errorQV1234: glued to a word"),
		TEXT("error _QV1234: underscore is a word unit"),
		TEXT("-QV12345: five digits"),
		TEXT("QV123: short QV4567: later"),
		TEXT("qv1234: lower case"),
		TEXT("QV1234 :space before colon"),
		TEXT("QV1234:\x00A0\x2003wide spaces then text"),
		TEXT("QV1234:\x2028"),
		TEXT("x QV1234:"),
	};
	// The expected results come from the regular expression at run time. Where just white space
	// follows the colon, \s* gives back its last character so that .+ can match: two blanks and a
	// tab yield a tab as the message. A dot does not match a line break, so \r\n after the colon
	// yields no match, and "a\rb" yields a.
	const FRegexPattern Pattern(TEXT("\\b(QV[0-9]{4}):\\s*(.+)"));
	for (const FString& Line : Lines)
	{
		FRegexMatcher Matcher(Pattern, Line);
		const bool bRegex = Matcher.FindNext();
		FString Code;
		FString Message;
		EXPECT_EQ(FQuorvelToolFeedback::FindCodedMessage(Line, Code, Message), bRegex) << Utf8(Line);
		if (bRegex)
		{
			EXPECT_EQ(Utf8(Code), Utf8(Matcher.GetCaptureGroup(1))) << Utf8(Line);
			EXPECT_EQ(Utf8(Message), Utf8(Matcher.GetCaptureGroup(2))) << Utf8(Line);
		}
	}
}

TEST(QuorvelToolFeedback, VeryLongPlainLineIsMatchedWithoutExhaustingTheStack)
{
	TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Run = FQuorvelToolFeedback::Begin();
	// 1 << 20 gives 1048576 characters of message text. A matcher that recursed once per character
	// would need that many stack frames; the run must take the line and cut the message.
	const FString Line = TEXT("error QV1234: ") + FString::ChrN(1 << 20, TEXT('x'));
	ASSERT_TRUE(Run->Consume(Line));
	FQuorvelDiagnostic Diagnostic;
	ASSERT_TRUE(Run->GetDiagnostic(Diagnostic));
	EXPECT_EQ(Diagnostic.Message.Len(), FQuorvelToolFeedback::MaxValueLength);
}

TEST(QuorvelToolFeedback, ConcurrentFeedAndReadSeeWholeDiagnostics)
{
	TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Run = FQuorvelToolFeedback::Begin();
	std::atomic<bool> bTorn{false};
	std::vector<std::thread> Threads;
	for (int32 Writer = 0; Writer < 3; ++Writer)
	{
		// Writer is captured by value because the loop changes it while the thread runs; Run is
		// captured by reference and outlives the threads, which are joined below.
		Threads.emplace_back([&Run, Writer] {
			for (int32 Index = 0; Index < 300; ++Index)
			{
				// Codes are unique across writers: writer 0 at index 7 sends QV1007, writer 2 at
				// index 299 sends QV3299.
				const FString Code = FString::Printf(TEXT("QV%d%03d"), Writer + 1, Index);
				// Message and stage repeat the code, so a diagnostic mixed from two lines can be
				// told by its own contents.
				Run->Consume(DiagnosticLine(FString::Printf(TEXT("\"code\":\"%s\",\"message\":\"m%s\",\"stage\":\"s%s\""), *Code, *Code, *Code)));
			}
		});
	}
	Threads.emplace_back([&Run, &bTorn] {
		for (int32 Index = 0; Index < 900; ++Index)
		{
			FQuorvelDiagnostic Diagnostic;
			if (Run->GetDiagnostic(Diagnostic) && (Diagnostic.Message != TEXT("m") + Diagnostic.Code || Diagnostic.Stage != TEXT("s") + Diagnostic.Code))
			{
				bTorn = true;
			}
			FQuorvelToolFeedback::Latest();
		}
	});
	for (std::thread& Thread : Threads)
	{
		Thread.join();
	}
	EXPECT_FALSE(bTorn.load());
	FQuorvelDiagnostic Last;
	ASSERT_TRUE(Run->GetDiagnostic(Last));
	// Whichever writer came last, its stage must have been stored in the run together with its
	// diagnostic.
	EXPECT_EQ(Utf8(Run->GetStage()), Utf8(Last.Stage));
}

TEST(QuorvelToolFeedback, JsonAtTheLengthLimitIsReadAndItsValuesCut)
{
	const FString Head = TEXT("{\"schemaVersion\":1,\"stage\":\"");
	const FString Tail = TEXT("\"}");
	// Head has 28 characters and Tail 2, so the stage gets MaxJsonLength - 30 and the JSON meets
	// the limit exactly.
	const int32 StageLength = static_cast<int32>(FQuorvelToolFeedback::MaxJsonLength) - Head.Len() - Tail.Len();
	const FString Json = Head + FString::ChrN(StageLength, TEXT('s')) + Tail;
	ASSERT_EQ(Json.Len(), FQuorvelToolFeedback::MaxJsonLength);

	TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Run = FQuorvelToolFeedback::Begin();
	ASSERT_TRUE(Run->Consume(TEXT("QUORVEL_PROGRESS ") + Json));
	EXPECT_EQ(Run->GetStage(), FString::ChrN(FQuorvelToolFeedback::MaxValueLength, TEXT('s')));
	// The closing quote and brace occur together once, so the replacement adds a single s and
	// takes the JSON one character past the limit.
	EXPECT_FALSE(Run->Consume(TEXT("QUORVEL_PROGRESS ") + Json.Replace(TEXT("\"}"), TEXT("s\"}"))));
}

TEST(QuorvelToolFeedback, CompletionOfASuccessfulRunFollowsTheCurrentCulture)
{
	// The manager starts from its own sources (and the layer source); the registration below leaves with it.
	FScopedTextLocalization Scope;
	FTextLocalizationManager& Manager = FTextLocalizationManager::Get();
	// Namespace, key and source text together identify the message, and KeyOf derives the key from
	// the source text, so a reworded message must be changed in both places here.
	FPolyglotTextData Translation(ELocalizedTextSourceCategory::Game, TEXT("QuorvelMessages"), QuorvelText::KeyOf(TEXT("Operation completed.")),
		TEXT("Operation completed."), TEXT("en"));
	Translation.AddLocalizedString(TEXT("fr"), TEXT("Opération terminée."));
	Manager.RegisterPolyglotTextData(Translation);

	TSharedRef<FQuorvelToolFeedback, ESPMode::ThreadSafe> Run = FQuorvelToolFeedback::Begin();
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("fr")));
	EXPECT_EQ(Utf8(Run->CompletionSummary(0)), "Opération terminée.");
	ASSERT_TRUE(FInternationalization::Get().SetCurrentLanguage(TEXT("en")));
	EXPECT_EQ(Utf8(Run->CompletionSummary(0)), "Operation completed.");
}
