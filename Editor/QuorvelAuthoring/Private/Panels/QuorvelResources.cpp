/*
 * Turns settings, command-line switches and workspace files into the input of one resource tool
 * run, and reads the tool's JSON back into values the panel can show. MakeRunFiles names the files
 * of a run, MakeContextDocument builds the content for the context file, and MakeCommandLine
 * points the tool at those paths. The field readers at the centre check the JSON type first and
 * give an empty or false value on a mismatch, so the other functions chain them without null
 * checks. No state is kept between calls; the settings are read afresh each time.
 */
#include "Panels/QuorvelResources.h"

#include "Common/QuorvelEditorPaths.h"
#include "Common/QuorvelEditorTexts.h"
#include "Common/QuorvelEngineJson.h"
#include "Workspace/QuorvelModTool.h"

#include "QuorvelSettings.h"
#include "QuorvelText.h"

#include "Misc/CommandLine.h"
#include "Misc/EngineVersion.h"
#include "Misc/Guid.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	namespace Texts = QuorvelEditorTexts::Resources;

	// The key is passed with its "=" included. The value stays empty when the switch is absent,
	// which callers use as the sign to fall back.
	FString SwitchValue(const TCHAR* Switch)
	{
		FString Value;
		FParse::Value(FCommandLine::Get(), Switch, Value, true);
		return Value;
	}

	// Writes all three ids even when they are empty, so an unset recommendation still gives an
	// object with the same three fields.
	TSharedRef<FJsonObject> ReferenceObject(const FQuorvelResourceReference& Reference)
	{
		const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("sourceId"), Reference.SourceId);
		Object->SetStringField(TEXT("resourceId"), Reference.ResourceId);
		Object->SetStringField(TEXT("versionId"), Reference.VersionId);
		return Object;
	}

	// Absolute, with forward slashes and no trailing one.
	FString Full(const FString& Path)
	{
		FString Result = FPaths::ConvertRelativePathToFull(Path);
		Result.ReplaceInline(TEXT("\\"), TEXT("/"));
		// The length test stops a bare "/" from being reduced to nothing. As an example,
		// "C:\Work\Game\" ends up as "C:/Work/Game".
		while (Result.Len() > 1 && Result.EndsWith(TEXT("/")))
		{
			Result.LeftChopInline(1);
		}
		return Result;
	}
}

// Just makes up names; neither the folder nor the files are created here. The new GUID gives each
// run its own stem, so a run cannot pick up another run's result.
QuorvelResources::FRunFiles QuorvelResources::MakeRunFiles()
{
	const FString Folder = Full(FPaths::ProjectSavedDir() / TEXT("Quorvel/ResourceCenter"));
	const FString Stem = Folder / FGuid::NewGuid().ToString(EGuidFormats::Digits);
	// The order follows the fields of FRunFiles: context, result, progress. The progress file is
	// the one ending in ".cached.json".
	return {Stem + TEXT(".context.json"), Stem + TEXT(".result.json"), Stem + TEXT(".cached.json")};
}

bool QuorvelResources::IsCatalogAction(const FString& Action)
{
	return Action.Equals(TEXT("list"), ESearchCase::IgnoreCase) || Action.Equals(TEXT("local"), ESearchCase::IgnoreCase);
}

FString QuorvelResources::QuoteArgument(const FString& Text)
{
	return QuorvelModTool::QuoteArgument(Text);
}

// The action is the one value added without quoting, so it has to be a single plain word such as
// "install". The paths and ids all go through QuoteArgument.
FString QuorvelResources::MakeCommandLine(const FRunFiles& Files, const FString& Action, const TSharedPtr<FJsonObject>& Request)
{
	FString Line = TEXT("resources --context ") + QuoteArgument(Files.Context) + TEXT(" --output ") + QuoteArgument(Files.Result) + TEXT(" --action ") + Action;
	if (Action.Equals(TEXT("list"), ESearchCase::IgnoreCase))
	{
		Line += TEXT(" --progress-output ") + QuoteArgument(Files.Progress);
	}
	// A request has the shape of a catalogue row: the source id sits at the top, the other two ids
	// inside "resource" and "release". A missing id is passed on as empty text and its switch is
	// still written.
	if (Request.IsValid())
	{
		Line += TEXT(" --source-id ") + QuoteArgument(GetStringField(Request, TEXT("sourceId")));
		Line += TEXT(" --resource-id ") + QuoteArgument(GetStringField(GetObjectField(Request, TEXT("resource")), TEXT("id")));
		Line += TEXT(" --version-id ") + QuoteArgument(GetStringField(GetObjectField(Request, TEXT("release")), TEXT("id")));
	}
	return Line;
}

// Always returns a document. Files that cannot be read just leave fields empty or absent: "gameId"
// and "gameDirectory" are written even when empty, while "modId", "sdk" and "editorBuildId" appear
// only when their file was read.
TSharedRef<FJsonObject> QuorvelResources::MakeContextDocument()
{
	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	const TSharedRef<FJsonObject> Context = MakeShared<FJsonObject>();

	TArray<TSharedPtr<FJsonValue>> Sources;
	// Disabled sources are included along with their flag, so the reader of the document has to
	// look at "enabled".
	for (const FQuorvelResourceSource& Source : Settings->ResourceSources)
	{
		const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetStringField(TEXT("sourceId"), Source.SourceId);
		Object->SetStringField(TEXT("displayName"), Source.DisplayName);
		Object->SetStringField(TEXT("apiUrl"), Source.ApiUrl);
		Object->SetStringField(TEXT("publicKey"), Source.PublicKey);
		Object->SetBoolField(TEXT("enabled"), Source.bEnabled);
		Sources.Add(MakeShared<FJsonValueObject>(Object));
	}
	Context->SetArrayField(TEXT("resourceSources"), Sources);
	Context->SetObjectField(TEXT("recommendedEditor"), ReferenceObject(Settings->RecommendedEditor));
	TArray<TSharedPtr<FJsonValue>> Plugins;
	for (const FQuorvelResourceReference& Plugin : Settings->RecommendedPlugins)
	{
		Plugins.Add(MakeShared<FJsonValueObject>(ReferenceObject(Plugin)));
	}
	Context->SetArrayField(TEXT("recommendedPlugins"), Plugins);
	const FEngineVersion& Version = FEngineVersion::Current();
	// Only major and minor are written, so engine 5.3.2 gives "5.3".
	Context->SetStringField(TEXT("ueVersion"), FString::Printf(TEXT("%d.%d"), Version.GetMajor(), Version.GetMinor()));

	const FString ModProjectFile = SwitchValue(TEXT("QuorvelProject="));
	// Without the switch this stays null, and the field readers below accept null as an object
	// with no fields.
	const TSharedPtr<FJsonObject> ModProject = ModProjectFile.IsEmpty() ? nullptr : ReadJsonFile(ModProjectFile);
	Context->SetStringField(TEXT("gameId"), GetStringField(ModProject, TEXT("gameId")));
	if (ModProject.IsValid())
	{
		Context->SetStringField(TEXT("modId"), GetStringField(ModProject, TEXT("id")));
	}
	Context->SetStringField(TEXT("project"), Full(FPaths::GetProjectFilePath()));
	Context->SetBoolField(TEXT("developerProject"), false);
	Context->SetStringField(TEXT("resourceType"), TEXT("plugin"));

	const TSharedPtr<FJsonObject> Workspace = ReadJsonFile(FPaths::ProjectDir() / TEXT(".quorvel-sdk-workspace.json"));
	if (Workspace.IsValid())
	{
		Context->SetStringField(TEXT("sdk"), GetStringField(Workspace, TEXT("sdkFile")));
	}
	// The command-line switch wins, and the workspace file's "gameRoot" is used just when the
	// switch gives nothing.
	FString GameDirectory = SwitchValue(TEXT("QuorvelGameDir="));
	if (GameDirectory.IsEmpty() && Workspace.IsValid())
	{
		GameDirectory = GetStringField(Workspace, TEXT("gameRoot"));
	}
	Context->SetStringField(TEXT("gameDirectory"), GameDirectory);

	const FString EditorRoot = Full(FPaths::RootDir());
	Context->SetStringField(TEXT("editorRoot"), EditorRoot);
	// The build id is taken from the module manifest of the running editor's own folder, found
	// through the engine root.
	const TSharedPtr<FJsonObject> Modules = ReadJsonFile(EditorRoot / TEXT("Engine/Binaries/Win64/UnrealEditor.modules"));
	if (Modules.IsValid())
	{
		Context->SetStringField(TEXT("editorBuildId"), GetStringField(Modules, TEXT("BuildId")));
	}
	// The path is put together without checking that the program exists.
	Context->SetStringField(TEXT("updater"), Full(QuorvelEditorPaths::GetEditorDataDir() / TEXT("Tools/QuorvelUpdater.exe")));
	return Context;
}

TSharedPtr<FJsonObject> QuorvelResources::ReadJsonFile(const FString& Path)
{
	return QuorvelEngineJson::ReadObjectFile(Path);
}

// The type test comes first because the JSON library's TryGetStringField also converts other
// types. With it, a number 5 reads as empty text and not as "5".
FString QuorvelResources::GetStringField(const TSharedPtr<FJsonObject>& Object, const FString& Key)
{
	FString Value;
	if (Object.IsValid() && Object->HasTypedField<EJson::String>(Key))
	{
		Object->TryGetStringField(Key, Value);
	}
	return Value;
}

// True needs a real JSON true. A string "true", a number, a missing key and a null object all read
// as false.
bool QuorvelResources::GetBoolField(const TSharedPtr<FJsonObject>& Object, const FString& Key)
{
	bool bValue = false;
	return Object.IsValid() && Object->HasTypedField<EJson::Boolean>(Key) && Object->TryGetBoolField(Key, bValue) && bValue;
}

// Never returns null, which is what lets calls be nested, as in reading "audience" from "metadata"
// inside a resource. The empty object is new each time and is not attached to the parent, so
// writing to it would not change the document.
TSharedPtr<FJsonObject> QuorvelResources::GetObjectField(const TSharedPtr<FJsonObject>& Object, const FString& Key)
{
	const TSharedPtr<FJsonObject>* Found = nullptr;
	if (Object.IsValid() && Object->HasTypedField<EJson::Object>(Key) && Object->TryGetObjectField(Key, Found) && Found && Found->IsValid())
	{
		return *Found;
	}
	return MakeShared<FJsonObject>();
}

// Elements keep their order, but skipped ones leave no gap, so positions may differ from the JSON
// array. The returned pointers share their objects with the document.
TArray<TSharedPtr<FJsonObject>> QuorvelResources::GetObjectArray(const TSharedPtr<FJsonObject>& Object, const FString& Key)
{
	TArray<TSharedPtr<FJsonObject>> Result;
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	if (!Object.IsValid() || !Object->HasTypedField<EJson::Array>(Key) || !Object->TryGetArrayField(Key, Values))
	{
		return Result;
	}
	for (const TSharedPtr<FJsonValue>& Value : *Values)
	{
		const TSharedPtr<FJsonObject>* Element = nullptr;
		if (Value.IsValid() && Value->Type == EJson::Object && Value->TryGetObject(Element) && Element && Element->IsValid())
		{
			Result.Add(*Element);
		}
	}
	return Result;
}

TArray<FString> QuorvelResources::GetStringArray(const TSharedPtr<FJsonObject>& Object, const FString& Key)
{
	TArray<FString> Result;
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	if (!Object.IsValid() || !Object->HasTypedField<EJson::Array>(Key) || !Object->TryGetArrayField(Key, Values))
	{
		return Result;
	}
	for (const TSharedPtr<FJsonValue>& Value : *Values)
	{
		FString Text;
		// The explicit type test keeps out numbers and booleans, which TryGetString could
		// otherwise turn into text.
		if (Value.IsValid() && Value->Type == EJson::String && Value->TryGetString(Text))
		{
			Result.Add(Text);
		}
	}
	return Result;
}

FText QuorvelResources::LocalizeMessage(const FString& Message)
{
	// The whole message is compared before any splitting, so a table text is recognised even if it
	// contains a line break itself.
	for (const FQuorvelTextId& Id : {Texts::PluginManagementRestart, Texts::DeveloperPluginDownloaded})
	{
		if (Message.Equals(Id.English, ESearchCase::IgnoreCase))
		{
			return QuorvelEditorTexts::Make(Id);
		}
	}
	FString First, Second;
	// Splits at the first line break and handles both parts by recursion: "A\nB\nC" becomes "A"
	// and "B\nC", and the latter is split again. Each part is shorter than the whole, so this
	// ends.
	if (Message.Split(TEXT("\n"), &First, &Second))
	{
		return FText::Format(FText::FromString(TEXT("{0}\n{1}")), LocalizeMessage(First), LocalizeMessage(Second));
	}
	return QuorvelText::FromSource(Message);
}

// Any audience on the resource settles the matter. With "player" on the resource and "developer"
// on the release, the result is false, because the release is read only when the resource's value
// is empty.
bool QuorvelResources::IsDeveloperAudience(const TSharedPtr<FJsonObject>& Resource, const TSharedPtr<FJsonObject>& Release)
{
	FString Audience = GetStringField(GetObjectField(Resource, TEXT("metadata")), TEXT("audience"));
	if (Audience.IsEmpty())
	{
		Audience = GetStringField(GetObjectField(Release, TEXT("metadata")), TEXT("audience"));
	}
	return Audience.Equals(TEXT("developer"), ESearchCase::IgnoreCase);
}

// A strict "less than", as sorting requires: two rows with the same publisher and name give false
// both ways round.
bool QuorvelResources::CompareRows(const TSharedPtr<FJsonObject>& A, const TSharedPtr<FJsonObject>& B)
{
	const TSharedPtr<FJsonObject> ResourceA = GetObjectField(A, TEXT("resource"));
	const TSharedPtr<FJsonObject> ResourceB = GetObjectField(B, TEXT("resource"));
	const int32 Publisher = GetStringField(ResourceA, TEXT("publisherId")).Compare(GetStringField(ResourceB, TEXT("publisherId")), ESearchCase::IgnoreCase);
	if (Publisher != 0)
	{
		return Publisher < 0;
	}
	return GetStringField(ResourceA, TEXT("name")).Compare(GetStringField(ResourceB, TEXT("name")), ESearchCase::IgnoreCase) < 0;
}

FString QuorvelResources::MakeDocumentationUrl(const FString& ServiceAddress)
{
	FString Url = ServiceAddress.TrimStartAndEnd();
	if (!Url.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase) && !Url.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase))
	{
		return FString();
	}
	int32 Cut = INDEX_NONE;
	// The query and fragment go before the slashes, because a trailing slash may be hidden in
	// front of them. A path "/api/?v=2#top" is cut to "/api/", then "/api", and ends as
	// "/api/docs".
	if (Url.FindChar(TEXT('?'), Cut))
	{
		Url.LeftInline(Cut);
	}
	if (Url.FindChar(TEXT('#'), Cut))
	{
		Url.LeftInline(Cut);
	}
	while (Url.EndsWith(TEXT("/")))
	{
		Url.LeftChopInline(1);
	}
	return Url + TEXT("/docs");
}

FString QuorvelResources::GetDocumentationUrl()
{
	const UQuorvelSettings* Settings = GetDefault<UQuorvelSettings>();
	const FString FromService = MakeDocumentationUrl(Settings->EditorUpdateApiUrl);
	if (!FromService.IsEmpty())
	{
		return FromService;
	}
	// The first enabled source with the official id decides. If its address is unusable the result
	// is empty, and later sources are not tried.
	for (const FQuorvelResourceSource& Source : Settings->ResourceSources)
	{
		if (Source.bEnabled && Source.SourceId.Equals(TEXT("quorvel.official"), ESearchCase::IgnoreCase))
		{
			return MakeDocumentationUrl(Source.ApiUrl);
		}
	}
	return FString();
}
