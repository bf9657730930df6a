/*
 * Checks "set-mod-info", which applies a JSON information file to the files of a Mod workspace.
 * FModInfoFixture writes a small workspace into its own temporary folder, and its Run saves the
 * information text, parses real command-line arguments and calls the command. The first test
 * follows accepted values into each file they belong to; the second feeds a table of bad inputs
 * and checks the exact message and that the workspace keeps its state. PngHeader supplies covers
 * that hold just enough bytes for a size check.
 */
#include "ModInfoUpdate.h"
#include "ToolCommandLine.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "QuorvelFiles.h"
#include "QuorvelTestSupport.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
	// The start of a PNG: signature, then the image header's length, type and size.
	TArray<uint8> PngHeader(uint32 Width, uint32 Height, const char* Type = "IHDR")
	{
		// The final 13 is the header's data length, which the eight size bytes and the five bytes
		// at the end add up to.
		TArray<uint8> Bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
		Bytes.Append(reinterpret_cast<const uint8*>(Type), 4);
		for (const uint32 Value : {Width, Height})
		{
			// PNG stores numbers with the highest byte first: 2048 becomes 0, 0, 8, 0 and 2049
			// becomes 0, 0, 8, 1.
			Bytes.Append({uint8(Value >> 24), uint8(Value >> 16), uint8(Value >> 8), uint8(Value)});
		}
		// Nothing follows these bytes, neither checksum nor pixels, so a cover made here passes
		// only as long as the command looks no further than the header.
		Bytes.Append({8, 6, 0, 0, 0});
		return Bytes;
	}

	// A Mod folder as the workspace holds it, and an information file beside it.
	class FModInfoFixture
	{
	public:
		// The id is "hello-arena" in the project file but "Hello-Arena" in project.json, so the
		// accepted run also shows that the two are matched without regard to case. The state file
		// starts without a sha256, which lets a test tell whether the command has written it.
		FModInfoFixture()
		{
			Write(TEXT("Mod.qvelproject"), TEXT("{\"id\": \"hello-arena\", \"pluginName\": \"QV_Hello\", \"additionalAssets\": [\"/QV_Hello/Old\"]}"));
			Write(TEXT("project.json"), TEXT("{\"id\": \"Hello-Arena\", \"namespace\": \"QV_Hello\", \"name\": \"Hello\", \"authorName\": \"Ann\", \"version\": \"1.0.0\", ")
										 TEXT("\"supportedGameVersions\": [\"1.0.0\"]}"));
			Write(TEXT("manifest.template.json"), TEXT("{\"id\": \"hello-arena\", \"version\": \"1.0.0\", \"entryClass\": \"\"}"));
			Write(TEXT(".source-state.json"), TEXT("{\"source\": \"/tmp/hello.umod\"}"));
		}

		FString ModDir() const { return Temp / TEXT("Mod"); }
		FString InfoFile() const { return Temp / TEXT("info.json"); }
		// Returns void because ASSERT_TRUE needs that; the constructor could not use the macro
		// directly.
		void Write(const TCHAR* Name, const FString& Text) const
		{
			ASSERT_TRUE(FFileHelper::SaveStringToFile(Text, *(ModDir() / Name), FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM));
		}
		// A file that cannot be loaded gives an empty text and no failure, so a check on the
		// content has to catch it.
		FString Read(const TCHAR* Name) const
		{
			FString Text;
			FFileHelper::LoadFileToString(Text, *(ModDir() / Name));
			return Text;
		}
		// Callers use the pointer without a check, so the named file has to hold a valid JSON
		// object.
		TSharedPtr<FJsonObject> ReadJson(const TCHAR* Name) const
		{
			TSharedPtr<FJsonObject> Object;
			FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(Read(Name)), Object);
			return Object;
		}

		// Runs "set-mod-info" with this information text; the output's two streams together.
		EToolExit Run(const FString& Info, std::string& OutText) const
		{
			FFileHelper::SaveStringToFile(Info, *InfoFile());
			FToolArguments Arguments;
			std::string Error;
			// Goes through the command's own Spec, so a renamed or newly required option shows up
			// here and not only on a real command line.
			EXPECT_TRUE(QuorvelToolCommandLine::Parse(QuorvelModInfoUpdate::Spec(),
				{"--mod-project", ToUtf8(ModDir() / TEXT("Mod.qvelproject")), "--info-file", ToUtf8(InfoFile())}, Arguments, Error))
				<< Error;
			std::ostringstream Out, Err;
			FToolOutput Output(Out, Err);
			const EToolExit Exit = QuorvelModInfoUpdate::Run(Arguments, Output);
			// Takes the error stream alone; what the command writes to Out is not handed back. The
			// refusal checks compare this text as a whole.
			OutText = Err.str();
			return Exit;
		}

		FScopedTempDir Temp;
	};

	// A missing key and an empty list both give an empty array, so the two cannot be told apart
	// here.
	TArray<FString> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		TArray<FString> Values;
		Object->TryGetStringArrayField(Key, Values);
		return Values;
	}
}

TEST(ModInfoUpdate, AppliesTheInformationToEveryFileOfTheMod)
{
	FModInfoFixture Mod;
	const FString Cover = Mod.Temp / TEXT("my cover.png");
	// 2048 is the widest cover accepted; the refusal test tries 2049. The blank in the file name
	// checks that the path is taken whole.
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(PngHeader(2048, 16), *Cover));
	std::string Text;
	// The name and the second game version carry outer blanks on purpose: " Arena Plus " has to be
	// stored as "Arena Plus" and " season-2" as "season-2".
	ASSERT_EQ(Mod.Run(FString::Printf(TEXT("{\"name\": \" Arena Plus \", \"authorName\": \"Bo\", \"version\": \"1.3.0\", \"supportedGameVersions\": [\"1.3.0\", \" season-2\"], ")
										  TEXT("\"coverPath\": \"%s\", \"additionalAssets\": [\"/QV_Hello/Meshes/Rock\"]}"),
					  *Cover),
				  Text),
		EToolExit::Success)
		<< Text;

	const TSharedPtr<FJsonObject> Info = Mod.ReadJson(TEXT("project.json"));
	// The information holds no id or namespace, so both must survive the rewrite, including the
	// capitals of the id.
	EXPECT_EQ(Info->GetStringField(TEXT("id")), TEXT("Hello-Arena"));
	EXPECT_EQ(Info->GetStringField(TEXT("namespace")), TEXT("QV_Hello"));
	EXPECT_EQ(Info->GetStringField(TEXT("name")), TEXT("Arena Plus"));
	EXPECT_EQ(Info->GetStringField(TEXT("authorName")), TEXT("Bo"));
	EXPECT_EQ(Strings(Info, TEXT("supportedGameVersions")), (TArray<FString>{TEXT("1.3.0"), TEXT("season-2")}));
	EXPECT_EQ(Mod.ReadJson(TEXT("manifest.template.json"))->GetStringField(TEXT("version")), TEXT("1.3.0"));
	EXPECT_EQ(Strings(Mod.ReadJson(TEXT("Mod.qvelproject")), TEXT("additionalAssets")), TArray<FString>{TEXT("/QV_Hello/Meshes/Rock")});
	TArray<uint8> Copied;
	// The copy is named cover.png whatever the chosen file was called, here "my cover.png".
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Copied, *(Mod.ModDir() / TEXT("cover.png"))));
	EXPECT_EQ(Copied, PngHeader(2048, 16));
	const TSharedPtr<FJsonObject> State = Mod.ReadJson(TEXT(".source-state.json"));
	EXPECT_EQ(State->GetStringField(TEXT("source")), TEXT("/tmp/hello.umod"));
	// The hash is that of project.json as it now stands on disk, so it has to be taken from the
	// new text; the entry for the source is kept beside it.
	EXPECT_EQ(State->GetStringField(TEXT("sha256")), QuorvelFiles::Sha256Text(Mod.Read(TEXT("project.json"))));

	// An empty cover path removes the cover; without additionalAssets the project file's list stays.
	ASSERT_EQ(Mod.Run(TEXT("{\"name\": \"A\", \"authorName\": \"B\", \"version\": \"2.0.0\", \"supportedGameVersions\": [\"1\"], \"coverPath\": \"\"}"), Text), EToolExit::Success)
		<< Text;
	// This second run works on the result of the first, which is why there is a cover to remove
	// and a replaced asset list to keep.
	EXPECT_FALSE(IFileManager::Get().FileExists(*(Mod.ModDir() / TEXT("cover.png"))));
	EXPECT_EQ(Strings(Mod.ReadJson(TEXT("Mod.qvelproject")), TEXT("additionalAssets")), TArray<FString>{TEXT("/QV_Hello/Meshes/Rock")});
}

TEST(ModInfoUpdate, RefusesBadInformationAndWritesNothing)
{
	// Both are fragments without braces, so that a case can add its own fields. Named leaves the
	// version out for the cases that supply a bad one.
	const FString Valid = TEXT("\"name\": \"N\", \"authorName\": \"A\", \"version\": \"1.0.0\"");
	const FString Named = TEXT("\"name\": \"N\", \"authorName\": \"A\"");
	const struct
	{
		const TCHAR* Name;
		FString Info;
		// Empty for the cases without a coverPath; the file is still written then, but the
		// information does not mention it.
		TArray<uint8> Cover;
		// The temporary paths are known only once a fixture exists, so @C@ stands for the cover's
		// path and @I@ for the information file's. Some cases pin down finer rules: "1.3.0" and "
		// 1.3.0" count as the same game version because blanks are trimmed before the comparison,
		// and "2" is refused as a Mod version although "1" is accepted as a game version in the
		// first test.
		FString Expected;
	} Cases[] = {
		{TEXT("blank name"), TEXT("{\"name\": \"  \", \"authorName\": \"A\", \"version\": \"1\", \"supportedGameVersions\": [\"1\"]}"), {},
			TEXT("QV3641: the Mod name, author and version must be non-empty texts")},
		{TEXT("numeric version"), TEXT("{\"name\": \"N\", \"authorName\": \"A\", \"version\": 1, \"supportedGameVersions\": [\"1\"]}"), {},
			TEXT("QV3641: the Mod name, author and version must be non-empty texts")},
		{TEXT("no game version"), TEXT("{") + Valid + TEXT(", \"supportedGameVersions\": []}"), {},
			TEXT("QV3641: supportedGameVersions must list 1 to 64 game versions, none empty")},
		{TEXT("empty game version"), TEXT("{") + Valid + TEXT(", \"supportedGameVersions\": [\"1.3.0\", \" \"]}"), {},
			TEXT("QV3641: supportedGameVersions must list 1 to 64 game versions, none empty")},
		{TEXT("asset path"), TEXT("{") + Valid + TEXT(", \"supportedGameVersions\": [\"1\"], \"additionalAssets\": [\"/QV_Hello/Rock.Rock\"]}"), {},
			TEXT("QV3641: additionalAssets must list long package names")},
		{TEXT("not a PNG"), TEXT("{") + Valid + TEXT(", \"supportedGameVersions\": [\"1\"], \"coverPath\": \"@C@\"}"), {'G', 'I', 'F', '8'},
			TEXT("QV3641: the cover must be a PNG file of at most 2 MiB and 2048 x 2048 pixels: @C@")},
		{TEXT("cover too wide"), TEXT("{") + Valid + TEXT(", \"supportedGameVersions\": [\"1\"], \"coverPath\": \"@C@\"}"), PngHeader(2049, 4),
			TEXT("QV3641: the cover must be a PNG file of at most 2 MiB and 2048 x 2048 pixels: @C@")},
		{TEXT("cover chunk"), TEXT("{") + Valid + TEXT(", \"supportedGameVersions\": [\"1\"], \"coverPath\": \"@C@\"}"), PngHeader(4, 4, "IDAT"),
			TEXT("QV3641: the cover must be a PNG file of at most 2 MiB and 2048 x 2048 pixels: @C@")},
		{TEXT("not JSON"), TEXT("{\"name\": "), {}, TEXT("QV1003: invalid JSON: @I@")},
		// The export's rule for versions, with its text.
		{TEXT("Mod version 2"), TEXT("{") + Named + TEXT(", \"version\": \"2\", \"supportedGameVersions\": [\"1\"]}"), {},
			TEXT("QV1008: invalid author project compatibility or entry class")},
		{TEXT("Mod version 1.3"), TEXT("{") + Named + TEXT(", \"version\": \"1.3\", \"supportedGameVersions\": [\"1\"]}"), {},
			TEXT("QV1008: invalid author project compatibility or entry class")},
		{TEXT("Mod version 1.3.0 beta"), TEXT("{") + Named + TEXT(", \"version\": \"1.3.0 beta\", \"supportedGameVersions\": [\"1\"]}"), {},
			TEXT("QV1008: invalid author project compatibility or entry class")},
		{TEXT("game version with a blank"), TEXT("{") + Valid + TEXT(", \"supportedGameVersions\": [\"1.3.0 beta\"]}"), {},
			TEXT("QV1015: invalid supported game version")},
		{TEXT("game version twice"), TEXT("{") + Valid + TEXT(", \"supportedGameVersions\": [\"1.3.0\", \" 1.3.0\"]}"), {},
			TEXT("QV1015: invalid supported game version")},
		{TEXT("game version with a slash"), TEXT("{") + Valid + TEXT(", \"supportedGameVersions\": [\"1.3/1.4\"]}"), {},
			TEXT("QV1015: invalid supported game version")},
	};
	for (const auto& Case : Cases)
	{
		// A new workspace for each case, so a file wrongly written by one cannot hide or cause a
		// failure in the next.
		FModInfoFixture Mod;
		const FString Cover = Mod.Temp / TEXT("cover.gif");
		FFileHelper::SaveArrayToFile(Case.Cover, *Cover);
		const FString Before = Mod.Read(TEXT("project.json"));
		std::string Text;
		EXPECT_EQ(Mod.Run(Case.Info.Replace(TEXT("@C@"), *Cover), Text), EToolExit::Failed) << ToUtf8(Case.Name);
		// Compares the complete error text with its line break, so a second message would fail the
		// case too.
		EXPECT_EQ(Text, ToUtf8(Case.Expected.Replace(TEXT("@C@"), *Cover).Replace(TEXT("@I@"), *Mod.InfoFile())) + "\n") << ToUtf8(Case.Name);
		EXPECT_EQ(Mod.Read(TEXT("project.json")), Before) << ToUtf8(Case.Name);
		// The fixture's state file has no sha256, so finding one would mean that the command
		// recorded a save despite the refusal.
		EXPECT_FALSE(Mod.ReadJson(TEXT(".source-state.json"))->HasField(TEXT("sha256"))) << ToUtf8(Case.Name);
	}

	// A project.json of another Mod is no workspace of this project.
	FModInfoFixture Other;
	// The id "other" does not match the project file's "hello-arena". The information passed below
	// is valid, so the mismatch alone has to cause the refusal.
	Other.Write(TEXT("project.json"), TEXT("{\"id\": \"other\", \"name\": \"N\"}"));
	std::string Text;
	EXPECT_EQ(Other.Run(TEXT("{") + Valid + TEXT(", \"supportedGameVersions\": [\"1\"]}"), Text), EToolExit::Failed);
	EXPECT_EQ(Text, ToUtf8(TEXT("QV3643: project.json does not belong to the Mod project: ") + Other.ModDir()) + "\n");
}
