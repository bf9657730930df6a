#include "ModStager.h"
#include "ModBakeStage.h"
#include "ModBuildStages.h"

#include "ModStage.h"
#include "ModTranslations.h"

#include "Dom/JsonValue.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/FileHelper.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "PakWriter.h"
#include "QuorvelContract.h"
#include "QuorvelDataTablePatch.h"
#include "QuorvelFiles.h"
#include "QuorvelFunctionPatch.h"
#include "QuorvelManifest.h"
#include "QuorvelNames.h"
#include "QuorvelSkeletonSlotPatch.h"
#include "QuorvelSocketPatch.h"
#include "Templates/Casts.h"
#include "UObject/Package.h"
#include "ReadableAssetCooker.h"

namespace
{
	using namespace QuorvelModStage;

	// Runs the game once in its probe mode and reads the proof it writes.
	bool TakeCapabilityProof(const FString& GameProject, const FString& ProofPath, TSharedPtr<FJsonObject>& OutProof, FString& OutError)
	{
		// The paths are passed quoted; a quote inside one would split it into other arguments.
		if (GameProject.Contains(TEXT("\"")) || ProofPath.Contains(TEXT("\"")))
		{
			OutError = TEXT("a path handed to the game cannot contain a double quote: ") + GameProject;
			return false;
		}
		const FString Executable = GameExecutable(GameProject);
		if (!IFileManager::Get().FileExists(*Executable))
		{
			OutError = TEXT("the game executable is missing: ") + Executable;
			return false;
		}
		IFileManager::Get().Delete(*ProofPath, false, true, true);
		const FString Params = FString::Printf(TEXT("\"%s\" -QuorvelCapabilityProof=\"%s\" -QuorvelCapabilityProbeOnly -Unattended"), *GameProject, *ProofPath);
		int32 ReturnCode = 1;
		FString StdOut;
		FString StdErr;
		if (!FPlatformProcess::ExecProcess(*Executable, *Params, &ReturnCode, &StdOut, &StdErr) || ReturnCode != 0)
		{
			// The game's own coded line says why.
			FString Reason;
			TArray<FString> Lines;
			(StdOut + TEXT("\n") + StdErr).ParseIntoArrayLines(Lines);
			for (const FString& Line : Lines)
			{
				if (Line.Contains(TEXT("error")) && Line.Contains(TEXT("QV")))
				{
					Reason = Line;
				}
			}
			OutError = FString::Printf(TEXT("the game could not prove its build (exit code %d)%s"), ReturnCode, Reason.IsEmpty() ? TEXT("") : *(TEXT(": ") + Reason));
			return false;
		}
		return QuorvelFiles::ReadJson(ProofPath, MaxJsonBytes, OutProof, OutError);
	}

	bool CopyFile(const FString& From, const FString& To)
	{
		IFileManager::Get().MakeDirectory(*FPaths::GetPath(To), true);
		return IFileManager::Get().Copy(*To, *From) == COPY_OK;
	}

	// One catalog record per Blueprint the Mod declares: its generated class, a stable id, its
	// parent, which the game's Contract must open to Mods, and every ancestor (parent first), which
	// the game compares with the class it loads.
	TSharedPtr<FJsonValue> CatalogType(const UBlueprint& Blueprint, const FString& ModId)
	{
		const FString Package = Blueprint.GetOutermost()->GetName();
		const UClass* ParentClass = Blueprint.ParentClass.Get();
		const FString Parent = ParentClass ? ParentClass->GetPathName() : FString();
		TArray<TSharedPtr<FJsonValue>> Ancestors;
		for (const UClass* Ancestor = ParentClass; Ancestor; Ancestor = Ancestor->GetSuperClass())
		{
			Ancestors.Add(MakeShared<FJsonValueString>(Ancestor->GetPathName()));
		}
		const TSharedRef<FJsonObject> Type = MakeShared<FJsonObject>();
		Type->SetStringField(TEXT("classPath"), Package + TEXT(".") + Blueprint.GetName() + TEXT("_C"));
		Type->SetStringField(TEXT("stableId"), ModId + TEXT("::") + Package);
		Type->SetStringField(TEXT("parentClassPath"), Parent);
		Type->SetArrayField(TEXT("ancestors"), Ancestors);
		Type->SetBoolField(TEXT("abstract"), false);
		return MakeShared<FJsonValueObject>(Type);
	}

	// While a Mod is cooked, "/Game/" is the game's content: Mod Blueprints derive from and refer
	// to the game's own classes and assets, as they do in the game's editor.
	class FScopedGameContent
	{
	public:
		explicit FScopedGameContent(const FString& GameProject) : Previous(FPaths::ProjectContentDir())
		{
			FPaths::SetProjectContentDir(FPaths::GetPath(GameProject) / TEXT("Content/"));
		}
		~FScopedGameContent() { FPaths::SetProjectContentDir(Previous); }

	private:
		FString Previous;
	};

	// A table patch that names no row schema is stamped with the one the game's Contract publishes
	// for its table, as the game's SDK stamps it in the editor; the game compares the two.
	void StampRowSchema(UQuorvelDataTablePatch& Patch, const FString& GameProject)
	{
		if (!Patch.RowSchema.IsEmpty())
		{
			return;
		}
		const FString ContractPath = GameContractPath(GameProject);
		const UQuorvelContract* Contract = ContractPath.IsEmpty() ? nullptr : LoadObject<UQuorvelContract>(nullptr, *ContractPath);
		if (!Contract)
		{
			return;
		}
		for (const FQuorvelAssetInfo& Policy : Contract->AssetPolicies)
		{
			if (Policy.ObjectPath.Equals(Patch.TargetTable.ToString(), ESearchCase::IgnoreCase))
			{
				for (const FQuorvelAssetFieldInfo& Field : Policy.Fields)
				{
					if (Field.Path == TEXT("$TableRowStruct"))
					{
						Patch.RowSchema = Field.BaselineValue;
					}
				}
			}
		}
	}

	// Packages the Mod editor saved in the Mod's content (".uasset", ".umap") are already in the
	// engine's format: each is loaded once from the Mod's own folder, so it is declared like a
	// cooked one, and staged as it is. A readable asset of the same name was cooked already and wins.
	bool StageSavedPackages(const FString& Content, const FString& Plugin, const FString& StageContent, const FReadableAssetCooker::FFinish& Declare,
		TArray<FString>& InOutCooked, FString& OutError)
	{
		const FString Root = TEXT("/") + Plugin + TEXT("/");
		const FString ContentPath = Content + TEXT("/");
		FPackageName::RegisterMountPoint(Root, ContentPath);
		bool bOk = true;
		for (const FString& File : ListFiles(Content))
		{
			const FString Extension = FPaths::GetExtension(File, true);
			if ((!Extension.Equals(TEXT(".uasset"), ESearchCase::IgnoreCase) && !Extension.Equals(TEXT(".umap"), ESearchCase::IgnoreCase))
				|| InOutCooked.Contains(File))
			{
				continue;
			}
			const FString Package = Root + FPaths::GetBaseFilename(File, false);
			UObject* Object = StaticLoadObject(UObject::StaticClass(), nullptr, *(Package + TEXT(".") + FPaths::GetBaseFilename(File)), nullptr, LOAD_Quiet);
			if (Object == nullptr || !CopyFile(Content / File, StageContent / File))
			{
				OutError = TEXT("cannot load the saved package ") + Package;
				bOk = false;
				break;
			}
			Declare(*Object);
			InOutCooked.Add(File);
		}
		FPackageName::UnRegisterMountPoint(Root, ContentPath);
		return bOk;
	}

	// Blueprints that only carry function bodies for a function patch are not types of the Mod:
	// the game copies their functions into its own classes and never makes objects of them.
	void DropImplementationTypes(TArray<TSharedPtr<FJsonValue>>& Types, const TSet<FString>& Implementations)
	{
		Types.RemoveAll([&Implementations](const TSharedPtr<FJsonValue>& Type) {
			return Implementations.Contains(Type->AsObject()->GetStringField(TEXT("classPath")));
		});
	}
}

namespace QuorvelModStager
{
	EToolExit Run(const FToolArguments& Arguments, FToolOutput& Output)
	{
		const FString GameProject = FromUtf8(Arguments.Get("project"));
		const FString ModProject = FromUtf8(Arguments.Get("mod-project"));
		const FString Plugin = FromUtf8(Arguments.Get("plugin"));
		const FString ModDir = FPaths::GetPath(ModProject);
		const FString Stage = StageFolder(GameProject, Plugin);
		if (const EToolExit Prepared = QuorvelModBuildStages::Run(Arguments, Output); Prepared != EToolExit::Success)
		{
			return Prepared;
		}

		Output.Progress("01-validate");
		TSharedPtr<FJsonObject> Project;
		FString Error;
		FString Namespace;
		FString ModId;
		if (!QuorvelFiles::ReadJson(SourceManifestOf(ModProject), MaxJsonBytes, Project, Error))
		{
			return Output.Fail(Fault("QV4903", TEXT("the Mod source cannot be read: ") + Error));
		}
		Project->TryGetStringField(TEXT("id"), ModId);
		if (!Project->TryGetStringField(TEXT("namespace"), Namespace) || !Namespace.Equals(Plugin, ESearchCase::CaseSensitive))
		{
			return Output.Fail(Fault("QV4903", TEXT("the Mod source belongs to plugin \"") + Namespace + TEXT("\", not ") + Plugin, ModId));
		}
		IFileManager::Get().DeleteDirectory(*Stage, false, true);
		IFileManager::Get().MakeDirectory(*Stage, true);
		TSharedPtr<FJsonObject> Proof;
		if (!TakeCapabilityProof(GameProject, Stage / ProofFile, Proof, Error))
		{
			return Output.Fail(Fault("QV4904", Error, ModId));
		}

		// The source gets the identity of the game it is built for, as the game's SDK gives it; the
		// runtime's reader then checks the whole source manifest.
		const TPair<const TCHAR*, const TCHAR*> Identity[] = {{TEXT("gameId"), TEXT("gameId")}, {TEXT("hostContract"), TEXT("contractId")},
			{TEXT("engineVersion"), TEXT("engineVersion")}, {TEXT("cookProfile"), TEXT("cookProfile")}};
		for (const TPair<const TCHAR*, const TCHAR*>& Key : Identity)
		{
			Project->SetStringField(Key.Key, Proof->GetStringField(Key.Value));
		}
		FQuorvelManifest Source;
		if (!QuorvelFiles::WriteUtf8Atomic(Stage / ProjectFile, ToJson(Project.ToSharedRef(), true), Error)
			|| !FQuorvelManifest::ReadSource(Stage / ProjectFile, Source, Error))
		{
			return Output.Fail(Fault("QV4903", TEXT("the Mod source is not valid: ") + Error, ModId));
		}

		Output.Progress("02-cook");
		// Readable assets become packages of the engine's format, which the source package carries
		// as authored assets and "content.pak" carries cooked.
		TArray<FString> Cooked;
		TArray<TSharedPtr<FJsonValue>> Types;
		// The socket and slot patches the manifest lists, with the host asset each one extends.
		TArray<TSharedPtr<FJsonValue>> SocketPatches;
		TArray<TSharedPtr<FJsonValue>> SlotPatches;
		const auto PatchEntry = [](const UObject& Patch, const TCHAR* TargetKey, const FSoftObjectPath& Target) {
			const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("assetPath"), Patch.GetPathName());
			Entry->SetStringField(TargetKey, Target.ToString());
			return MakeShared<FJsonValueObject>(Entry);
		};
		TSet<FString> Implementations;
		const auto Declare = [&](UObject& Object) {
			if (const UBlueprint* Blueprint = Cast<UBlueprint>(&Object))
			{
				Types.Add(CatalogType(*Blueprint, Source.Id));
			}
			else if (const UQuorvelFunctionPatch* Functions = Cast<UQuorvelFunctionPatch>(&Object))
			{
				Implementations.Add(Functions->ImplementationClass.ToString());
			}
			else if (UQuorvelDataTablePatch* Table = Cast<UQuorvelDataTablePatch>(&Object))
			{
				StampRowSchema(*Table, GameProject);
			}
			else if (const UQuorvelSocketPatch* Sockets = Cast<UQuorvelSocketPatch>(&Object))
			{
				SocketPatches.Add(PatchEntry(*Sockets, TEXT("targetPath"), Sockets->Target));
			}
			else if (const UQuorvelSkeletonSlotPatch* Slots = Cast<UQuorvelSkeletonSlotPatch>(&Object))
			{
				SlotPatches.Add(PatchEntry(*Slots, TEXT("skeletonPath"), Slots->Skeleton));
			}
		};
		bool bCooked = false;
		{
			const FScopedGameContent GameContent(GameProject);
			bCooked = FReadableAssetCooker::CookFolder(ModDir / TEXT("Content"), TEXT("/") + Plugin + TEXT("/"), Stage / TEXT("Source/Content"), Declare, Cooked, Error)
				&& StageSavedPackages(ModDir / TEXT("Content"), Plugin, Stage / TEXT("Source/Content"), Declare, Cooked, Error);
		}
		if (!bCooked)
		{
			return Output.Fail(Fault("QV4903", TEXT("cannot cook the Mod's content: ") + Error, Source.Id));
		}
		DropImplementationTypes(Types, Implementations);
		// A Mod of the Mod editor is baked: the editor's catalog run decides what the Pak carries.
		TArray<FString> Packed = Cooked;
		FString PackedFolder = Stage / TEXT("Source/Content");
		FString BakedOut;
		// The game's content the packages of a bake refer to: the bake's copy of the SDK.
		FString BakedGameProject;
		if (QuorvelModBake::IsEditorWorkspace(ModProject) && !Source.bTranslationOnly)
		{
			const QuorvelModBake::FRequest Request{GameProject, ModProject, FromUtf8(Arguments.Get("engine")), Plugin, Stage, Source.Id};
			QuorvelModBake::FBaked Baked;
			FToolDiagnostic Failure;
			TArray<FString> Overrides;
			Packed.Reset();
			if (!QuorvelModBake::Run(Request, Output, Baked, Failure) || !QuorvelModBake::ContentFiles(Baked, Plugin, Packed, Failure)
				|| !QuorvelModBake::WriteOverridePak(Request, Baked, Stage / TEXT("Runtime/override.pak"), Overrides, Failure))
			{
				Failure.ModId = ToUtf8(Source.Id);
				return Output.Fail(Failure);
			}
			Output.Progress("02-pack");
			PackedFolder = Baked.ModFolder / TEXT("Content");
			BakedOut = Baked.Out;
			BakedGameProject = Baked.SdkProject;
		}
		FPakWriter Pak(TEXT("../../../") + Plugin + TEXT("/Content/"));
		for (const FString& File : Packed)
		{
			TArray<uint8> Bytes;
			bool bRead = FFileHelper::LoadFileToArray(Bytes, *(PackedFolder / File));
			if (bRead && !BakedOut.IsEmpty())
			{
				// What the Mod editor saved, the bake's generated Blueprints too, goes into the Pak in
				// the game's form.
				const FScopedGameContent GameContent(BakedGameProject);
				bRead = QuorvelModBake::GameForm(TEXT("/") + Plugin + TEXT("/"), PackedFolder, File, Stage / TEXT("GameForm"), Bytes, Error);
			}
			if (!bRead || !Pak.AddFile(File, Bytes, Error))
			{
				return Output.Fail(Fault("QV4905", TEXT("cannot pack ") + File + (Error.IsEmpty() ? TEXT("") : TEXT(": ") + Error), Source.Id));
			}
		}
		// A content Mod ships its name map; without authored names it is the empty map of its GUID.
		const FString NameMapFile = TEXT("__Quorvel/DA_NameMap.uasset");
		if (!Source.bTranslationOnly && !Packed.Contains(NameMapFile))
		{
			UPackage* NameMapPackage = CreatePackage(*(TEXT("/") + Plugin + TEXT("/__Quorvel/DA_NameMap")));
			UQuorvelNameMap* NameMap = NewObject<UQuorvelNameMap>(NameMapPackage, TEXT("DA_NameMap"), RF_Public);
			NameMap->ModGuid = Source.Guid;
			const FString Saved = Stage / TEXT("NameMap") / NameMapFile;
			TArray<uint8> Bytes;
			const bool bSaved = UPackage::SavePackage(NameMapPackage, NameMap, RF_Public, *Saved) && FFileHelper::LoadFileToArray(Bytes, *Saved);
			// The staged package leaves memory, so the Mod's own map is the one that loads.
			NameMapPackage->Rename(*(TEXT("/Temp/QuorvelToolNameMap_") + FGuid::NewGuid().ToString()));
			NameMap->MarkAsGarbage();
			IFileManager::Get().DeleteDirectory(*(Stage / TEXT("NameMap")), false, true);
			if (!bSaved || !Pak.AddFile(NameMapFile, Bytes, Error))
			{
				return Output.Fail(Fault("QV4905", TEXT("cannot pack ") + NameMapFile + (Error.IsEmpty() ? TEXT("") : TEXT(": ") + Error), Source.Id));
			}
		}
		if (!QuorvelModTranslations::StageDeclared(ModDir, Source.LocalizationPatches, Stage, Error))
		{
			return Output.Fail(Fault(QuorvelModTranslations::FailureCode, Error, Source.Id));
		}
		if (IFileManager::Get().FileExists(*(ModDir / TEXT("cover.png"))))
		{
			CopyFile(ModDir / TEXT("cover.png"), Stage / TEXT("Source/cover.png"));
		}
		if (!Source.bTranslationOnly && !Pak.WriteToFile(Stage / TEXT("Runtime/content.pak"), Error))
		{
			return Output.Fail(Fault("QV4905", TEXT("cannot write content.pak: ") + Error, Source.Id));
		}
		if (!BakedOut.IsEmpty())
		{
			// The baked catalog travels as the editor wrote it; its use of the game goes to "publish".
			const bool bCopied = IFileManager::Get().Copy(*(Stage / TEXT("Runtime") / QuorvelModBake::CatalogFile), *(BakedOut / QuorvelModBake::CatalogFile)) == COPY_OK
				&& IFileManager::Get().Copy(*(Stage / QuorvelModBake::HostUsageFile), *(BakedOut / QuorvelModBake::HostUsageFile)) == COPY_OK;
			if (!bCopied)
			{
				return Output.Fail(Fault("QV4905", TEXT("cannot stage the baked catalog files of ") + BakedOut, Source.Id));
			}
		}
		else
		{
			const TSharedRef<FJsonObject> Catalog = MakeShared<FJsonObject>();
			Catalog->SetNumberField(TEXT("formatVersion"), 1);
			Catalog->SetStringField(TEXT("pluginName"), Plugin);
			Catalog->SetArrayField(TEXT("types"), Types);
			if (!QuorvelFiles::WriteUtf8Atomic(Stage / TEXT("Runtime/catalog.json"), ToJson(Catalog, false), Error))
			{
				return Output.Fail(Fault("QV4905", Error, Source.Id));
			}
		}

		Output.Progress("03-package");
		const TSharedRef<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetStringField(TEXT("plugin"), Plugin);
		Record->SetStringField(TEXT("gameProject"), GameProject);
		Record->SetStringField(TEXT("modProject"), ModProject);
		Record->SetArrayField(TEXT("socketPatches"), SocketPatches);
		Record->SetArrayField(TEXT("slotPatches"), SlotPatches);
		if (!QuorvelFiles::WriteUtf8Atomic(Stage / StageFile, ToJson(Record, true), Error))
		{
			return Output.Fail(Fault("QV4905", Error, Source.Id));
		}
		Output.Info("Staged " + ToUtf8(Source.Id) + " (" + ToUtf8(Source.Name) + ") in " + ToUtf8(Stage));
		return EToolExit::Success;
	}
}
