/*
 * Applies one JSON request to the information files of a Mod folder. Run first reads the three
 * workspace files and compares their ids, then ReadRequest turns the request into a
 * FModInfoRequest, cover bytes included, so a bad request is refused while the folder is still as
 * it was. The writes then run in a fixed order: project.json, the template, the project file, the
 * cover and last the state file. One flag links them, so a failure skips the later writes and ends
 * in a single refusal. The state file comes last because it records the digest of the project.json
 * written at the start.
 */
#include "ModInfoUpdate.h"

#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "QuorvelFiles.h"
#include "QuorvelManifest.h"
#include "Serialization/JsonSerializer.h"

#include <string>

namespace
{
	constexpr int64 MaxJsonBytes = 1024 * 1024;
	constexpr int64 MaxCoverBytes = 2 * 1024 * 1024;
	// Limits each side, not the area: 2048 x 1 and 2048 x 2048 both pass, 2049 x 1 does not.
	constexpr uint32 MaxCoverPixels = 2048;
	constexpr int32 MaxGameVersions = 64;
	const TCHAR* const CoverFile = TEXT("cover.png");

	std::string Utf8(const FString& Text)
	{
		// The converter's buffer lives only until the end of this expression, so the text is
		// copied into the returned string.
		return std::string(TCHAR_TO_UTF8(*Text));
	}

	EToolExit Refuse(FToolOutput& Output, const FString& Text, const FString& Path)
	{
		// The code is taken from the text itself, so a message composed here has to begin with
		// one, as in "QV3641: ".
		FToolDiagnostic Diagnostic = QuorvelToolOutput::FromCodedText(Utf8(Text));
		Diagnostic.Stage = "set-mod-info";
		Diagnostic.AssetPath = Utf8(Path);
		return Output.Fail(Diagnostic);
	}

	// A string member that is not blank after trimming, trimmed.
	bool ReadText(const FJsonObject& Info, const TCHAR* Key, FString& OutText)
	{
		// The type is compared explicitly because TryGetString also converts numbers and booleans:
		// without it a version given as 1.5, not "1.5", would be accepted.
		const TSharedPtr<FJsonValue> Value = Info.TryGetField(Key);
		if (!Value.IsValid() || Value->Type != EJson::String)
		{
			return false;
		}
		Value->TryGetString(OutText);
		OutText.TrimStartAndEndInline();
		return !OutText.IsEmpty();
	}

	// An array whose every element is a string that passes Accept.
	template <typename AcceptType>
	bool ReadStrings(const FJsonObject& Info, const TCHAR* Key, TArray<FString>& OutStrings, AcceptType&& Accept)
	{
		// A missing member and one that is no array both give false. An empty array gives true, so
		// a caller that needs at least one element has to check that itself. On a refused element
		// the ones before it stay in OutStrings, so the result counts only when true is returned.
		const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
		if (!Info.TryGetArrayField(Key, Values))
		{
			return false;
		}
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			FString Text;
			if (!Value.IsValid() || Value->Type != EJson::String || !Value->TryGetString(Text) || !Accept(Text))
			{
				return false;
			}
			OutStrings.Add(Text);
		}
		return true;
	}

	uint32 BigEndian(const TArray<uint8>& Bytes, int32 Offset)
	{
		// Needs Offset + 3 to be inside the array. Each byte is widened before its shift, as a
		// byte of 0x80 or more moved 24 bits would not fit a signed int. The bytes 00 00 08 00
		// give 2048.
		return (uint32(Bytes[Offset]) << 24) | (uint32(Bytes[Offset + 1]) << 16) | (uint32(Bytes[Offset + 2]) << 8) | uint32(Bytes[Offset + 3]);
	}

	// A PNG by its signature and image header, within the size and pixel limits.
	bool IsAcceptedCover(const TArray<uint8>& Bytes)
	{
		static const uint8 Signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
		static const uint8 Header[] = {'I', 'H', 'D', 'R'};
		// 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type,
		// 4 of width and 4 of height. The length test comes first so that the compares and the
		// reads below stay inside the array.
		if (Bytes.Num() < 24 || Bytes.Num() > MaxCoverBytes || FMemory::Memcmp(Bytes.GetData(), Signature, 8) != 0
			|| FMemory::Memcmp(Bytes.GetData() + 12, Header, 4) != 0)
		{
			return false;
		}
		const uint32 Width = BigEndian(Bytes, 16);
		const uint32 Height = BigEndian(Bytes, 20);
		return Width >= 1 && Width <= MaxCoverPixels && Height >= 1 && Height <= MaxCoverPixels;
	}

	FString ToText(const TSharedRef<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Text;
	}

	TArray<TSharedPtr<FJsonValue>> ToValues(const TArray<FString>& Strings)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const FString& Text : Strings)
		{
			Values.Add(MakeShared<FJsonValueString>(Text));
		}
		return Values;
	}

	// The validated request, read whole before the Mod folder is touched.
	struct FModInfoRequest
	{
		FString Name;
		FString AuthorName;
		FString Version;
		TArray<FString> GameVersions;
		// Has three states: unset leaves the present cover alone, an empty path removes it, and
		// another path replaces it with the bytes in Cover.
		TOptional<FString> CoverPath;
		TArray<uint8> Cover;
		// Unset leaves the project's list as it is, while a set but empty array clears it.
		TOptional<TArray<FString>> AdditionalAssets;
	};

	bool ReadRequest(const FJsonObject& Info, FModInfoRequest& Out, FString& OutError)
	{
		// Only tests the text. ReadStrings stores the element untrimmed, which is why the accepted
		// versions are trimmed in a loop of their own before the version check.
		const auto NotBlank = [](const FString& Text) { return !Text.TrimStartAndEnd().IsEmpty(); };
		if (!ReadText(Info, TEXT("name"), Out.Name) || !ReadText(Info, TEXT("authorName"), Out.AuthorName) || !ReadText(Info, TEXT("version"), Out.Version))
		{
			OutError = TEXT("QV3641: the Mod name, author and version must be non-empty texts");
			return false;
		}
		if (!ReadStrings(Info, TEXT("supportedGameVersions"), Out.GameVersions, NotBlank) || Out.GameVersions.IsEmpty()
			|| Out.GameVersions.Num() > MaxGameVersions)
		{
			OutError = FString::Printf(TEXT("QV3641: supportedGameVersions must list 1 to %d game versions, none empty"), MaxGameVersions);
			return false;
		}
		for (FString& Version : Out.GameVersions)
		{
			Version.TrimStartAndEndInline();
		}
		// What an export of the Mod would refuse is refused now, with the export's text.
		if (!FQuorvelManifest::CheckSourceVersions(Out.Version, Out.GameVersions, OutError))
		{
			return false;
		}
		if (Info.HasField(TEXT("additionalAssets")))
		{
			TArray<FString> Assets;
			// Refuses object paths and file paths: "/Lamp/Maps/Hall" passes,
			// "/Lamp/Maps/Hall.Hall" fails on the dot, and "/" alone fails on the length.
			const auto IsPackageName = [](const FString& Text) { return Text.Len() > 1 && Text.StartsWith(TEXT("/")) && !Text.Contains(TEXT(".")) && !Text.Contains(TEXT("\\")); };
			if (!ReadStrings(Info, TEXT("additionalAssets"), Assets, IsPackageName))
			{
				OutError = TEXT("QV3641: additionalAssets must list long package names");
				return false;
			}
			Out.AdditionalAssets = MoveTemp(Assets);
		}
		if (Info.HasField(TEXT("coverPath")))
		{
			FString Cover;
			// The string read must succeed first, since it proves that the field exists before its
			// value is dereferenced. The type test then refuses a number that was merely converted
			// to text.
			if (!Info.TryGetStringField(TEXT("coverPath"), Cover) || Info.TryGetField(TEXT("coverPath"))->Type != EJson::String)
			{
				OutError = TEXT("QV3641: coverPath must be a text");
				return false;
			}
			// The bytes checked here are the ones written later. The file is not read again, so a
			// change to it in between cannot bring in an unchecked cover.
			if (!Cover.IsEmpty() && (!FFileHelper::LoadFileToArray(Out.Cover, *Cover) || !IsAcceptedCover(Out.Cover)))
			{
				OutError = TEXT("QV3641: the cover must be a PNG file of at most 2 MiB and 2048 x 2048 pixels: ") + Cover;
				return false;
			}
			Out.CoverPath = Cover;
		}
		return true;
	}

	// Bytes written beside the target and moved over it.
	bool WriteBytesReplacing(const FString& Path, const TArray<uint8>& Bytes)
	{
		// The temporary file lies in the target's folder, so the move stays on one volume, and the
		// GUID keeps two runs from sharing a name.
		const FString Temporary = Path + TEXT(".") + FGuid::NewGuid().ToString() + TEXT(".tmp");
		if (!FFileHelper::SaveArrayToFile(Bytes, *Temporary) || !IFileManager::Get().Move(*Path, *Temporary, true))
		{
			IFileManager::Get().Delete(*Temporary);
			return false;
		}
		return true;
	}
}

FToolCommandSpec QuorvelModInfoUpdate::Spec()
{
	using EKind = FToolOptionSpec::EKind;
	return {"set-mod-info", {{"mod-project", EKind::Path}, {"info-file", EKind::Path}}, {}};
}

EToolExit QuorvelModInfoUpdate::Run(const FToolArguments& Arguments, FToolOutput& Output)
{
	Output.Progress("set-mod-info");
	const FString ProjectFile = UTF8_TO_TCHAR(Arguments.Get("mod-project").c_str());
	const FString InfoFile = UTF8_TO_TCHAR(Arguments.Get("info-file").c_str());
	const FString ModFolder = FPaths::GetPath(ProjectFile);
	const FString SourceInfoFile = ModFolder / TEXT("project.json");
	const FString TemplateFile = ModFolder / TEXT("manifest.template.json");
	const FString StateFile = ModFolder / TEXT(".source-state.json");

	TSharedPtr<FJsonObject> Project, SourceInfo, Template, Info;
	FString Error;
	if (!QuorvelFiles::ReadJson(ProjectFile, MaxJsonBytes, Project, Error) || !QuorvelFiles::ReadJson(SourceInfoFile, MaxJsonBytes, SourceInfo, Error)
		|| !QuorvelFiles::ReadJson(TemplateFile, MaxJsonBytes, Template, Error))
	{
		return Refuse(Output, TEXT("QV3643: no Mod workspace to update: ") + ModFolder + TEXT(" :: ") + Error, ProjectFile);
	}
	FString ProjectId, SourceId;
	// The ids tie the two files together, compared without case. This stops the request from being
	// applied to a project.json that was put beside another project.
	if (!Project->TryGetStringField(TEXT("id"), ProjectId) || !SourceInfo->TryGetStringField(TEXT("id"), SourceId) || !ProjectId.Equals(SourceId, ESearchCase::IgnoreCase))
	{
		return Refuse(Output, TEXT("QV3643: project.json does not belong to the Mod project: ") + ModFolder, SourceInfoFile);
	}
	FModInfoRequest Request;
	if (!QuorvelFiles::ReadJson(InfoFile, MaxJsonBytes, Info, Error) || !ReadRequest(*Info, Request, Error))
	{
		return Refuse(Output, Error, InfoFile);
	}

	// Members are set on the objects read from disk, not on new ones, so whatever the request does
	// not name is written back with its value.
	SourceInfo->SetStringField(TEXT("name"), Request.Name);
	SourceInfo->SetStringField(TEXT("authorName"), Request.AuthorName);
	SourceInfo->SetStringField(TEXT("version"), Request.Version);
	SourceInfo->SetArrayField(TEXT("supportedGameVersions"), ToValues(Request.GameVersions));
	Template->SetStringField(TEXT("version"), Request.Version);
	const FString CoverTarget = ModFolder / CoverFile;
	bool bWritten = QuorvelFiles::WriteUtf8Atomic(SourceInfoFile, ToText(SourceInfo.ToSharedRef()), Error)
		&& QuorvelFiles::WriteUtf8Atomic(TemplateFile, ToText(Template.ToSharedRef()), Error);
	if (bWritten && Request.AdditionalAssets.IsSet())
	{
		Project->SetArrayField(TEXT("additionalAssets"), ToValues(Request.AdditionalAssets.GetValue()));
		bWritten = QuorvelFiles::WriteUtf8Atomic(ProjectFile, ToText(Project.ToSharedRef()), Error);
	}
	if (bWritten && Request.CoverPath.IsSet())
	{
		const bool bRemove = Request.CoverPath->IsEmpty();
		// A cover that is already absent counts as removed, so repeating a removal succeeds.
		bWritten = bRemove ? (!IFileManager::Get().FileExists(*CoverTarget) || IFileManager::Get().Delete(*CoverTarget)) : WriteBytesReplacing(CoverTarget, Request.Cover);
		// Set on success too, but reported only when bWritten is false.
		Error = TEXT("cannot write ") + CoverTarget;
	}
	// The state keeps what the tool wrote there before; an unreadable one starts afresh.
	TSharedPtr<FJsonObject> State;
	FString StateError, Digest;
	if (!QuorvelFiles::ReadJson(StateFile, MaxJsonBytes, State, StateError))
	{
		State = MakeShared<FJsonObject>();
	}
	if (bWritten)
	{
		// Hashes the file on disk, so it must follow the write of project.json. Taken earlier, the
		// digest would describe the old content.
		bWritten = QuorvelFiles::Sha256File(SourceInfoFile, Digest, Error);
	}
	if (bWritten)
	{
		State->SetStringField(TEXT("sha256"), Digest);
		bWritten = QuorvelFiles::WriteUtf8Atomic(StateFile, ToText(State.ToSharedRef()), Error);
	}
	if (!bWritten)
	{
		return Refuse(Output, TEXT("QV3642: could not write the Mod information: ") + ModFolder + TEXT(" :: ") + Error, ModFolder);
	}
	Output.Info("updated " + Utf8(SourceInfoFile));
	return EToolExit::Success;
}
