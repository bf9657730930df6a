#include "ModBakeStage.h"

#include "ModStage.h"
#include "SdkArchive.h"

#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "PakWriter.h"
#include "QuorvelArgumentQuoting.h"
#include "QuorvelFiles.h"
#include "ReadableAssetCooker.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <algorithm>

namespace
{
	using namespace QuorvelModStage;

	// The catalog files are as large as a Mod's package lists; the name baker reads them with this cap.
	constexpr int64 MaxCatalogBytes = 16 * 1024 * 1024;
	constexpr const TCHAR* QuorvelErrorLine = TEXT("LogQuorvel: Error: ");
	constexpr const TCHAR* NamesLine = TEXT("Name baking: ");
	constexpr const TCHAR* NamesComplete = TEXT("complete");
	constexpr const TCHAR* GameRoot = TEXT("/Game/");
	// Below the stage: the game's forms of the packages the editor saved, as they were packed.
	constexpr const TCHAR* GameFormFolder = TEXT("GameForm");

	// Removes a package and everything in it from memory, when it is loaded.
	void Unload(const FString& PackageName)
	{
		UPackage* Package = FindPackage(nullptr, *PackageName);
		if (Package == nullptr)
		{
			return;
		}
		TArray<UObject*> Inner;
		GetObjectsWithOuter(Package, Inner, true);
		for (UObject* Object : Inner)
		{
			Object->ClearFlags(RF_Standalone);
			Object->MarkAsGarbage();
		}
		Package->MarkAsGarbage();
		CollectGarbage();
	}

	FToolDiagnostic Coded(const FString& Text)
	{
		return QuorvelToolOutput::FromCodedText(ToUtf8(Text));
	}

	bool IsCoded(const FString& Line)
	{
		return Line.Len() >= 8 && Line.StartsWith(TEXT("QV")) && FChar::IsDigit(Line[2]) && FChar::IsDigit(Line[3]) && FChar::IsDigit(Line[4])
			&& FChar::IsDigit(Line[5]) && Line[6] == TCHAR(':') && Line[7] == TCHAR(' ');
	}

	// Copies every file below From into To, leaving out the files below the given relative folders.
	// The running editor keeps writing below the workspace: a file that is gone by the time it is
	// copied (the temporary file of a replacing write) is not part of the copy.
	bool CopyTree(const FString& From, const FString& To, const TArray<FString>& Skipped)
	{
		for (const FString& File : ListFiles(From))
		{
			if (Skipped.ContainsByPredicate([&File](const FString& Folder) { return File.StartsWith(Folder + TEXT("/"), ESearchCase::IgnoreCase); }))
			{
				continue;
			}
			IFileManager::Get().MakeDirectory(*FPaths::GetPath(To / File), true);
			if (IFileManager::Get().Copy(*(To / File), *(From / File)) == COPY_OK)
			{
				continue;
			}
			if (IFileManager::Get().FileExists(*(From / File)))
			{
				return false;
			}
			IFileManager::Get().Delete(*(To / File));
		}
		return true;
	}

	// The copy's manifest template as the catalog run reads it: the overrides the editor recorded in
	// "Mod.qvelproject", the entry class the Mod declares when the template names none, and the two
	// asset lists empty when the template has none.
	bool WriteBakeTemplate(const FString& ModFolder, FString& OutError)
	{
		TSharedPtr<FJsonObject> Project;
		if (!QuorvelFiles::ReadJson(ModFolder / TEXT("Mod.qvelproject"), MaxJsonBytes, Project, OutError))
		{
			return false;
		}
		const FString TemplateFile = ModFolder / TEXT("manifest.template.json");
		TSharedPtr<FJsonObject> Template;
		FString Ignored;
		if (!IFileManager::Get().FileExists(*TemplateFile))
		{
			Template = MakeShared<FJsonObject>();
		}
		else if (!QuorvelFiles::ReadJson(TemplateFile, MaxJsonBytes, Template, OutError))
		{
			return false;
		}
		TSharedPtr<FJsonObject> Descriptor;
		if (!QuorvelFiles::ReadJson(ModFolder / ProjectFile, MaxJsonBytes, Descriptor, Ignored))
		{
			Descriptor.Reset();
		}
		FString Value;
		if (!Template->TryGetStringField(TEXT("id"), Value) || Value.IsEmpty())
		{
			if (Descriptor.IsValid() && Descriptor->TryGetStringField(TEXT("id"), Value))
			{
				Template->SetStringField(TEXT("id"), Value);
			}
		}
		if (!Template->TryGetStringField(TEXT("entryClass"), Value) || Value.IsEmpty())
		{
			if (Project->TryGetStringField(TEXT("entryClass"), Value) || (Descriptor.IsValid() && Descriptor->TryGetStringField(TEXT("entryClass"), Value)))
			{
				Template->SetStringField(TEXT("entryClass"), Value);
			}
		}
		for (const TCHAR* List : {TEXT("additionalAssets"), TEXT("publishedMaps")})
		{
			if (!Template->HasField(List))
			{
				Template->SetArrayField(List, {});
			}
		}
		const TArray<TSharedPtr<FJsonValue>>* Overrides = nullptr;
		Template->SetArrayField(TEXT("overridePackages"), Project->TryGetArrayField(TEXT("overridePackages"), Overrides) ? *Overrides : TArray<TSharedPtr<FJsonValue>>());
		return QuorvelFiles::WriteUtf8Atomic(TemplateFile, ToJson(Template.ToSharedRef(), true), OutError);
	}

	// Whether a line of an editor log begins an entry of its own ("LogInit: Display: ...").
	bool IsLogLine(const FString& Line)
	{
		int32 End = 3;
		while (End < Line.Len() && (FChar::IsAlnum(Line[End]) || Line[End] == TCHAR('_')))
		{
			++End;
		}
		return Line.StartsWith(TEXT("Log")) && End > 3 && Line.Mid(End).StartsWith(TEXT(": "));
	}

	// The text a failed catalog run ends the build with: the writer's coded error line and the lines
	// that continue its entry (a run that collects several findings reports them together, a finding
	// of a Blueprint led by the path of the object it names).
	FString CatalogFailure(const FString& Log)
	{
		TArray<FString> Lines;
		Log.ParseIntoArrayLines(Lines);
		TArray<FString> Found;
		for (const FString& Line : Lines)
		{
			const int32 At = Line.Find(QuorvelErrorLine);
			if (Found.IsEmpty() && At != INDEX_NONE && IsCoded(Line.Mid(At + FCString::Strlen(QuorvelErrorLine))))
			{
				Found.Add(Line.Mid(At + FCString::Strlen(QuorvelErrorLine)));
			}
			else if (!Found.IsEmpty() && !IsLogLine(Line))
			{
				Found.Add(Line);
			}
			else if (!Found.IsEmpty())
			{
				break;
			}
		}
		return FString::Join(Found, TEXT("\n"));
	}

	// The name baker's own line: "complete", or its error.
	FString NamesResult(const FString& Log)
	{
		TArray<FString> Lines;
		Log.ParseIntoArrayLines(Lines);
		FString Result;
		for (const FString& Line : Lines)
		{
			const int32 At = Line.Find(NamesLine);
			if (At != INDEX_NONE)
			{
				Result = Line.Mid(At + FCString::Strlen(NamesLine));
			}
		}
		return Result;
	}

	struct FEditorRun
	{
		int32 ReturnCode = -1;
		FString Log;
	};

	// One commandlet run of the engine's editor on the copy; its output is kept beside the copy.
	bool RunEditor(const QuorvelModBake::FRequest& Request, const QuorvelModBake::FBaked& Baked, const FString& Commandlet, const FString& LogFile,
		FEditorRun& OutRun, FToolDiagnostic& OutFault)
	{
		using QuorvelModBake::Quote;
		FString Editor = Request.EngineRoot / QuorvelModBake::EditorProgram;
#if defined(_WIN32)
		Editor += TEXT(".exe");
#endif
		if (!IFileManager::Get().FileExists(*Editor))
		{
			OutFault = Fault("QV4910", TEXT("the engine's editor is missing: ") + Editor);
			return false;
		}
		const FString Params = Quote(Baked.SdkProject) + TEXT(" -run=") + Commandlet + TEXT(" -Mod=") + Quote(Request.Plugin) + TEXT(" -Out=") + Quote(Baked.Out)
			+ TEXT(" -QuorvelBakeStage -QuorvelProject=") + Quote(Baked.ModFolder / TEXT("Mod.qvelproject")) + TEXT(" -QuorvelSelectedMod=") + Quote(Request.ModId)
			+ TEXT(" -QuorvelSDKOffline -Unattended");
		FString StdOut;
		FString StdErr;
		if (!FPlatformProcess::ExecProcess(*Editor, *Params, &OutRun.ReturnCode, &StdOut, &StdErr))
		{
			OutFault = Fault("QV4910", TEXT("the engine's editor cannot be started: ") + Editor);
			return false;
		}
		OutRun.Log = StdOut + (StdErr.IsEmpty() ? TEXT("") : TEXT("\n") + StdErr);
		FFileHelper::SaveStringToFile(OutRun.Log, *LogFile, FFileHelper::EEncodingOptions::ForceUTF8WithoutBOM);
		return true;
	}

	bool ReadOut(const FString& File, TSharedPtr<FJsonObject>& OutObject, FToolDiagnostic& OutFault)
	{
		FString Error;
		if (!QuorvelFiles::ReadJson(File, MaxCatalogBytes, OutObject, Error))
		{
			OutFault = Fault("QV4914", TEXT("the catalog run left no readable ") + FPaths::GetCleanFilename(File) + TEXT(": ") + Error);
			return false;
		}
		return true;
	}

	TArray<FString> StringsOf(const FJsonObject& Object, const TCHAR* Key)
	{
		TArray<FString> Values;
		Object.TryGetStringArrayField(Key, Values);
		return Values;
	}

	bool ContainsIgnoringCase(const TArray<FString>& Values, const FString& Value)
	{
		return Values.ContainsByPredicate([&Value](const FString& Candidate) { return Candidate.Equals(Value, ESearchCase::IgnoreCase); });
	}

	// The host packages whose change a patch asset of the Mod carries: Blueprints and tables, and
	// the meshes and skeletons that differ from the game's only in the sockets and slots the Mod
	// adds (their patches add them under runtime names, so the author's own names stay out).
	TArray<FString> PatchTargets(const FJsonObject& HostUsage)
	{
		TArray<FString> Targets = StringsOf(HostUsage, TEXT("blueprintPatchTargets"));
		Targets.Append(StringsOf(HostUsage, TEXT("dataPatchTargets")));
		const TPair<const TCHAR*, const TCHAR*> Named[] = {{TEXT("socketPatches"), TEXT("targetPath")}, {TEXT("slotPatches"), TEXT("skeletonPath")}};
		for (const TPair<const TCHAR*, const TCHAR*>& List : Named)
		{
			const TArray<TSharedPtr<FJsonValue>>* Patches = nullptr;
			if (!HostUsage.TryGetArrayField(List.Key, Patches))
			{
				continue;
			}
			for (const TSharedPtr<FJsonValue>& Patch : *Patches)
			{
				const TSharedPtr<FJsonObject>* Entry = nullptr;
				FString Target;
				if (Patch->TryGetObject(Entry) && (*Entry)->TryGetStringField(List.Value, Target))
				{
					int32 Dot = INDEX_NONE;
					Targets.Add(Target.FindChar(TEXT('.'), Dot) ? Target.Left(Dot) : Target);
				}
			}
		}
		return Targets;
	}

	// The package file of a long package name below a content folder: ".uasset", else ".umap".
	FString PackageFile(const FString& ContentFolder, const FString& Relative)
	{
		for (const TCHAR* Extension : {TEXT(".uasset"), TEXT(".umap")})
		{
			if (IFileManager::Get().FileExists(*(ContentFolder / Relative + Extension)))
			{
				return Relative + Extension;
			}
		}
		return FString();
	}

	// The SDK's own files, read from the SDK file that the workspace was made from. A package the
	// SDK holds in the editor's form (a host Blueprint with its graphs, whose node classes the game
	// does not have) comes with the game's own form below GamePackagesFolder; that is the one the
	// game loads.
	class FSdkPackages
	{
	public:
		explicit FSdkPackages(const FString& InSdkProject) : SdkProject(InSdkProject) {}

		bool Read(const FString& Relative, TArray<uint8>& OutBytes, FString& OutError)
		{
			if (!bLoaded && !Load(OutError))
			{
				return false;
			}
			for (const TCHAR* Folder : {QuorvelModBake::GamePackagesFolder, TEXT("Content/")})
			{
				for (const TCHAR* Extension : {TEXT(".uasset"), TEXT(".umap")})
				{
					const std::string Name = ToUtf8(Folder + Relative + Extension);
					for (const FSdkArchiveEntry& Entry : Entries)
					{
						if (Entry.Name == Name)
						{
							OutBytes.Append(reinterpret_cast<const uint8*>(Entry.Data.data()), static_cast<int32>(Entry.Data.size()));
							FileName = Relative + Extension;
							return true;
						}
					}
				}
			}
			OutError = TEXT("the SDK file holds no package ") + Relative;
			return false;
		}

		FString FileName;

	private:
		bool Load(FString& OutError)
		{
			TSharedPtr<FJsonObject> Workspace;
			FString SdkFile;
			if (!QuorvelFiles::ReadJson(FPaths::GetPath(SdkProject) / QuorvelModBake::WorkspaceFile, MaxJsonBytes, Workspace, OutError)
				|| !Workspace->TryGetStringField(TEXT("sdkFile"), SdkFile))
			{
				OutError = TEXT("the SDK workspace names no SDK file: ") + OutError;
				return false;
			}
			TArray<uint8> Bytes;
			std::string Error;
			if (!FFileHelper::LoadFileToArray(Bytes, *SdkFile)
				|| !QuorvelSdkArchive::ReadEntries(std::string(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num()), Entries, Error))
			{
				OutError = TEXT("the SDK file cannot be read: ") + SdkFile + (Error.empty() ? FString() : TEXT(" :: ") + FromUtf8(Error));
				return false;
			}
			bLoaded = true;
			return true;
		}

		FString SdkProject;
		bool bLoaded = false;
		std::vector<FSdkArchiveEntry> Entries;
	};
}

namespace QuorvelModBake
{
	bool IsEditorWorkspace(const FString& ModProject)
	{
		return FPaths::GetCleanFilename(ModProject).Equals(TEXT("Mod.qvelproject"), ESearchCase::IgnoreCase);
	}

	FString Quote(const FString& Value)
	{
		FString Quoted;
		QuorvelArgumentQuoting::AppendQuoted(*Value, static_cast<unsigned long long>(Value.Len()), [&Quoted](TCHAR Character, unsigned long long Count) {
			for (unsigned long long Index = 0; Index < Count; ++Index)
			{
				Quoted.AppendChar(Character);
			}
		});
		return Quoted;
	}

	bool Run(const FRequest& Request, FToolOutput& Output, FBaked& OutBaked, FToolDiagnostic& OutFault)
	{
		Output.Progress("01b-bake-workspace");
		const FString Root = Request.Stage / BakeFolder;
		const FString SdkFolder = FPaths::GetPath(Request.SdkProject);
		const FString ModFolder = FPaths::GetPath(Request.ModProject);
		IFileManager::Get().DeleteDirectory(*Root, false, true);
		OutBaked.SdkProject = Root / FPaths::GetCleanFilename(SdkFolder) / FPaths::GetCleanFilename(Request.SdkProject);
		OutBaked.ModFolder = Root / Request.Plugin;
		OutBaked.Out = Root / OutFolder;
		// The stage lies inside the SDK project; the copy leaves out every build stage.
		const FString StageRelative = FString(TEXT("Saved/Quorvel/Build"));
		FString Error;
		if (!CopyTree(SdkFolder, FPaths::GetPath(OutBaked.SdkProject), {StageRelative})
			|| !CopyTree(ModFolder, OutBaked.ModFolder, {TEXT("Content"), TEXT("Saved")})
			|| !CopyTree(Request.Stage / TEXT("Source/Content"), OutBaked.ModFolder / TEXT("Content"), {})
			|| !IFileManager::Get().MakeDirectory(*OutBaked.Out, true) || !WriteBakeTemplate(OutBaked.ModFolder, Error))
		{
			OutFault = Fault("QV4915", TEXT("the build copy of the workspace cannot be made in ") + Root + (Error.IsEmpty() ? FString() : TEXT(": ") + Error));
			return false;
		}

		Output.Progress("01b-bake-catalog");
		FEditorRun Catalog;
		if (!RunEditor(Request, OutBaked, TEXT("QuorvelCatalog"), Root / TEXT("catalog.log"), Catalog, OutFault))
		{
			return false;
		}
		if (Catalog.ReturnCode != 0)
		{
			const FString Failure = CatalogFailure(Catalog.Log);
			OutFault = Failure.IsEmpty() ? Fault("QV4914", FString::Printf(TEXT("the catalog run of the editor failed (exit code %d); see %s"), Catalog.ReturnCode, *(Root / TEXT("catalog.log"))))
										 : Coded(Failure);
			return false;
		}
		TSharedPtr<FJsonObject> Ignored;
		if (!ReadOut(OutBaked.Out / HostUsageFile, Ignored, OutFault) || !ReadOut(OutBaked.Out / SelectedPackagesFile, Ignored, OutFault)
			|| !ReadOut(OutBaked.Out / CatalogFile, Ignored, OutFault))
		{
			return false;
		}

		Output.Progress("01b-bake-names");
		FEditorRun Names;
		if (!RunEditor(Request, OutBaked, TEXT("QuorvelNamesBake"), Root / TEXT("names.log"), Names, OutFault))
		{
			return false;
		}
		const FString NamesText = NamesResult(Names.Log);
		if (Names.ReturnCode != 0 || NamesText != NamesComplete)
		{
			OutFault = IsCoded(NamesText) ? Coded(NamesText)
										  : Fault("QV4914", FString::Printf(TEXT("the name baking run of the editor failed (exit code %d); see %s"), Names.ReturnCode, *(Root / TEXT("names.log"))));
			return false;
		}
		if (!ReadOut(OutBaked.Out / HostUsageFile, OutBaked.HostUsage, OutFault) || !ReadOut(OutBaked.Out / SelectedPackagesFile, OutBaked.SelectedPackages, OutFault))
		{
			return false;
		}
		LoadGameModules(OutBaked.SdkProject);
		return true;
	}

	void LoadGameModules(const FString& GameProject)
	{
		TSharedPtr<FJsonObject> Descriptor;
		FString Error;
		const TArray<TSharedPtr<FJsonValue>>* Modules = nullptr;
		if (!QuorvelFiles::ReadJson(GameProject, MaxJsonBytes, Descriptor, Error) || !Descriptor->TryGetArrayField(TEXT("Modules"), Modules))
		{
			return;
		}
		// The module manager looks for a project's module library below the project folder.
		const FString PreviousProjectDir = FPaths::ProjectDir();
		FPaths::SetProjectDir(FPaths::GetPath(GameProject) + TEXT("/"));
		for (const TSharedPtr<FJsonValue>& Value : *Modules)
		{
			const TSharedPtr<FJsonObject>* Module = nullptr;
			FString Name;
			FString Type;
			if (Value->TryGetObject(Module) && (*Module)->TryGetStringField(TEXT("Name"), Name) && (*Module)->TryGetStringField(TEXT("Type"), Type)
				&& Type == TEXT("Runtime"))
			{
				FModuleManager::Get().LoadModule(FName(*Name));
			}
		}
		FPaths::SetProjectDir(PreviousProjectDir);
	}

	bool ContentFiles(const FBaked& Baked, const FString& Plugin, TArray<FString>& OutFiles, FToolDiagnostic& OutFault)
	{
		const FString ModRoot = TEXT("/") + Plugin + TEXT("/");
		TArray<FString> Left = StringsOf(*Baked.SelectedPackages, TEXT("sourceOnlyPackages"));
		const TArray<TSharedPtr<FJsonValue>>* MapInputs = nullptr;
		if (Baked.SelectedPackages->TryGetArrayField(TEXT("generatedMapInputs"), MapInputs))
		{
			for (const TSharedPtr<FJsonValue>& Input : *MapInputs)
			{
				const TSharedPtr<FJsonObject>* Entry = nullptr;
				FString Package;
				if (Input->TryGetObject(Entry) && (*Entry)->TryGetStringField(TEXT("package"), Package))
				{
					Left.Add(Package);
				}
			}
		}
		TArray<FString> Seen;
		for (const FString& Package : StringsOf(*Baked.SelectedPackages, TEXT("packages")))
		{
			if (ContainsIgnoringCase(Left, Package) || ContainsIgnoringCase(Seen, Package))
			{
				continue;
			}
			Seen.Add(Package);
			const FString File = Package.StartsWith(ModRoot, ESearchCase::IgnoreCase) ? PackageFile(Baked.ModFolder / TEXT("Content"), Package.Mid(ModRoot.Len())) : FString();
			if (File.IsEmpty())
			{
				OutFault = Fault("QV4915", TEXT("the bake left no package file for ") + Package);
				return false;
			}
			OutFiles.Add(File);
		}
		return true;
	}

	FString MapPakPath(const FString& MapPath)
	{
		return TEXT("maps/") + QuorvelFiles::Sha256Text(MapPath) + TEXT(".pak");
	}

	bool WriteOverridePak(const FRequest& Request, const FBaked& Baked, const FString& PakFile, TArray<FString>& OutPackages, FToolDiagnostic& OutFault)
	{
		const FString MountPoint = TEXT("../../../") + FPaths::GetBaseFilename(Request.SdkProject) + TEXT("/Content/");
		const FString WorkspaceContent = FPaths::GetPath(Baked.SdkProject) / TEXT("Content");
		// The author's own package file of a host package, as the bake's workspace copy holds it.
		const auto AddWorkspacePackage = [&](FPakWriter& Pak, const FString& Package) {
			if (!Package.StartsWith(GameRoot, ESearchCase::IgnoreCase))
			{
				OutFault = Fault("QV4916", TEXT("an override package lies outside the game's content: ") + Package);
				return false;
			}
			const FString Relative = Package.Mid(FCString::Strlen(GameRoot));
			const FString File = PackageFile(WorkspaceContent, Relative);
			TArray<uint8> Bytes;
			FString Error;
			if (File.IsEmpty() || !FFileHelper::LoadFileToArray(Bytes, *(WorkspaceContent / File)))
			{
				OutFault = Fault("QV4916", TEXT("the workspace holds no override of ") + Package);
				return false;
			}
			if (!GameForm(GameRoot, WorkspaceContent, File, Request.Stage / GameFormFolder, Bytes, Error) || !Pak.AddFile(File, Bytes, Error))
			{
				OutFault = Fault("QV4916", TEXT("cannot pack ") + File + TEXT(": ") + Error);
				return false;
			}
			return true;
		};

		// Each overridden host map travels with its family in a Pak of its own, which the game
		// mounts per group; those packages stay out of "override.pak".
		TArray<FString> GroupPackages;
		const TArray<TSharedPtr<FJsonValue>>* Groups = nullptr;
		if (Baked.HostUsage->TryGetArrayField(TEXT("mapOverrideGroups"), Groups))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Groups)
			{
				const TSharedPtr<FJsonObject>* Group = nullptr;
				FString Map;
				TArray<FString> Packages;
				if (!Value->TryGetObject(Group) || !(*Group)->TryGetStringField(TEXT("mapPath"), Map) || !(*Group)->TryGetStringArrayField(TEXT("packages"), Packages)
					|| Packages.IsEmpty())
				{
					OutFault = Fault("QV4916", TEXT("a map override group of the catalog run has no map or packages: ") + Map);
					return false;
				}
				FPakWriter MapPak(MountPoint);
				for (const FString& Package : Packages)
				{
					if (ContainsIgnoringCase(GroupPackages, Package))
					{
						OutFault = Fault("QV4916", TEXT("a package belongs to two map override groups: ") + Package);
						return false;
					}
					if (!AddWorkspacePackage(MapPak, Package))
					{
						return false;
					}
					GroupPackages.Add(Package);
				}
				FString Error;
				const FString MapPakFile = FPaths::GetPath(PakFile) / MapPakPath(Map);
				if (!MapPak.WriteToFile(MapPakFile, Error))
				{
					OutFault = Fault("QV4905", TEXT("cannot write the map Pak of ") + Map + TEXT(": ") + Error);
					return false;
				}
			}
		}
		const TArray<FString> Patched = PatchTargets(*Baked.HostUsage);
		OutPackages.Reset();
		for (const FString& Package : StringsOf(*Baked.HostUsage, TEXT("overridePackages")))
		{
			if (!ContainsIgnoringCase(GroupPackages, Package))
			{
				OutPackages.Add(Package);
			}
		}
		if (OutPackages.IsEmpty())
		{
			return true;
		}
		FSdkPackages Sdk(Request.SdkProject);
		FPakWriter Pak(MountPoint);
		for (const FString& Package : OutPackages)
		{
			// A patch asset carries the change; the game keeps its own package.
			if (!ContainsIgnoringCase(Patched, Package))
			{
				if (!AddWorkspacePackage(Pak, Package))
				{
					return false;
				}
				continue;
			}
			const FString Relative = Package.StartsWith(GameRoot, ESearchCase::IgnoreCase) ? Package.Mid(FCString::Strlen(GameRoot)) : FString();
			TArray<uint8> Bytes;
			FString Error;
			if (Relative.IsEmpty())
			{
				OutFault = Fault("QV4916", TEXT("an override package lies outside the game's content: ") + Package);
				return false;
			}
			if (!Sdk.Read(Relative, Bytes, Error))
			{
				OutFault = Fault("QV4916", TEXT("the SDK's own package of ") + Package + TEXT(" cannot be read: ") + Error);
				return false;
			}
			if (!Pak.AddFile(Sdk.FileName, Bytes, Error))
			{
				OutFault = Fault("QV4916", TEXT("cannot pack ") + Sdk.FileName + TEXT(": ") + Error);
				return false;
			}
		}
		FString Error;
		if (!Pak.WriteToFile(PakFile, Error))
		{
			OutFault = Fault("QV4905", TEXT("cannot write override.pak: ") + Error);
			return false;
		}
		return true;
	}

	bool GameForm(const FString& Root, const FString& Content, const FString& File, const FString& Scratch, TArray<uint8>& InOutBytes, FString& OutError)
	{
		static constexpr char GraphObject[] = "\"/Script/Engine.EdGraph\"";
		const uint8* const Begin = InOutBytes.GetData();
		const uint8* const End = Begin + InOutBytes.Num();
		if (std::search(Begin, End, GraphObject, GraphObject + sizeof(GraphObject) - 1) == End)
		{
			return true;
		}
		const FString PackageName = Root + FPaths::GetBaseFilename(File, false);
		const FString AssetName = FPaths::GetBaseFilename(File);
		Unload(PackageName);
		// The game's content follows the project's content folder; any other root is mounted for the
		// load.
		const bool bGameRoot = Root.Equals(GameRoot, ESearchCase::IgnoreCase);
		const FString GameContent = FPaths::ProjectContentDir();
		if (bGameRoot)
		{
			FPaths::SetProjectContentDir(Content + TEXT("/"));
		}
		else
		{
			FPackageName::RegisterMountPoint(Root, Content + TEXT("/"));
		}
		UObject* Asset = StaticLoadObject(UObject::StaticClass(), nullptr, *(PackageName + TEXT(".") + AssetName), nullptr, LOAD_Quiet);
		FString Error;
		const bool bSaved = Asset != nullptr && FReadableAssetCooker::SaveGameForm(*Asset->GetOutermost(), *Asset, Scratch / File, Error)
			&& FFileHelper::LoadFileToArray(InOutBytes, *(Scratch / File));
		if (bGameRoot)
		{
			FPaths::SetProjectContentDir(GameContent);
		}
		else
		{
			FPackageName::UnRegisterMountPoint(Root, Content + TEXT("/"));
		}
		Unload(PackageName);
		if (!bSaved)
		{
			OutError = Error.IsEmpty() ? TEXT("cannot write the game's form of ") + PackageName : Error;
		}
		return bSaved;
	}
}
