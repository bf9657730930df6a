/*
 * Checks the sources of one Mod against the loaded SDK contract and writes the findings as a JSON
 * report. CheckModSource fills an FSourceCheck, whose methods share its issue list. The headers
 * are read from disk first, because a source from a newer engine must stop every asset load.
 * Otherwise each asset is loaded, its Blueprints are compiled and validated, and its dependencies
 * are looked up. Sources are saved again only on request and only while the issue list is empty.
 * AddIssue turns each message into a report entry, taking the location from the message text where
 * it can.
 */
#include "Workspace/QuorvelSourceCompatibility.h"
#include "Compiler/QuorvelAssetReferences.h"
#include "Compiler/QuorvelModBlueprints.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Common/QuorvelSDKWorkspace.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "Engine/Blueprint.h"
#include "HAL/FileManager.h"
#include "Kismet2/KismetEditorUtilities.h"
#include "Misc/CommandLine.h"
#include "Misc/CoreMisc.h"
#include "Misc/EngineVersion.h"
#include "Misc/PackageName.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Policies/PrettyJsonPrintPolicy.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/Package.h"
#include "UObject/PackageFileSummary.h"

namespace
{
	constexpr int64 MinimumHeaderBytes = 24;
	constexpr uint32 PackageTag = UE::CoreUObject::PackageFormat::PackageFileTag;
	// The package tag as it appears when a file of the other byte order is read without swapping:
	// the bytes 9E 2A 83 C1 give this value.
	constexpr uint32 SwappedPackageTag = 0xC1832A9Eu;
	// Legacy versions below this describe a layout newer than this engine writes.
	constexpr int32 NewestKnownLegacyVersion = -9;

	// Assembles the value byte by byte, so the result does not depend on the byte order or
	// alignment rules of the machine. The bytes 01 02 03 04 give 0x04030201, or 0x01020304 when
	// swapped.
	uint32 ReadUInt32(const uint8* Bytes, bool bSwapped)
	{
		return bSwapped ? (uint32(Bytes[0]) << 24) | (uint32(Bytes[1]) << 16) | (uint32(Bytes[2]) << 8) | uint32(Bytes[3])
						: uint32(Bytes[0]) | (uint32(Bytes[1]) << 8) | (uint32(Bytes[2]) << 16) | (uint32(Bytes[3]) << 24);
	}

	// The saved-by engine is newer when its major version is higher, or the same major with a higher minor.
	bool IsNewerEngine(const FEngineVersion& Saved)
	{
		// The patch number is ignored: for a running 5.0.1, a file saved by 5.0.3 is not newer,
		// one saved by 5.1.0 is.
		const FEngineVersion& Current = FEngineVersion::Current();
		return Saved.GetMajor() > Current.GetMajor() || (Saved.GetMajor() == Current.GetMajor() && Saved.GetMinor() > Current.GetMinor());
	}

	// The state of one check run. Contract, PluginName and ModRoot must be set before the asset
	// checks, which use them without testing them.
	struct FSourceCheck
	{
		FString ModRoot;
		FString PluginName;
		const UQuorvelContract* Contract = nullptr;
		TArray<TSharedPtr<FJsonValue>> Issues;
		// Set by the header pass when a source comes from a newer engine; CheckModSource then
		// loads no asset at all.
		bool bDowngrade = false;
		// One object and its file name per package to save again; filled only when conversion was
		// requested.
		TArray<TPair<UObject*, FString>> ToConvert;
		// The registry lists a Blueprint's generated class beside it: each Blueprint and each
		// package's dependencies are checked once.
		TSet<const UBlueprint*> CheckedBlueprints;
		TSet<FName> CheckedPackages;

		// AssetPath is a disk path for header findings, where nothing has been loaded yet, and an
		// object path for the others.
		void Add(const FString& Message, const FString& AssetPath)
		{
			QuorvelSDKCompatibility::AppendIssue(Issues, Message, AssetPath, FString());
		}

		// The package header of one source file, read as far as this engine knows its layout.
		void CheckHeader(const FString& File)
		{
			const TUniquePtr<FArchive> Reader(IFileManager::Get().CreateFileReader(*File));
			if (!Reader)
			{
				Add(QuorvelSDKCompatibility::SourceUnreadable, File);
				return;
			}
			const int64 Size = Reader->TotalSize();
			if (Size < MinimumHeaderBytes)
			{
				Add(QuorvelSDKCompatibility::HeaderIncomplete, File);
				return;
			}
			uint8 Bytes[MinimumHeaderBytes] = {};
			Reader->Serialize(Bytes, MinimumHeaderBytes);
			if (Reader->IsError())
			{
				Add(QuorvelSDKCompatibility::SourceUnreadable, File);
				return;
			}
			// The tag is read unswapped on purpose: which of the two constants it matches tells
			// the byte order of everything after it.
			const uint32 Tag = ReadUInt32(Bytes, false);
			if (Tag != PackageTag && Tag != SwappedPackageTag)
			{
				Add(QuorvelSDKCompatibility::HeaderInvalid, File);
				return;
			}
			const bool bSwapped = Tag == SwappedPackageTag;
			// Tag, legacy version and at most three file versions fit in the 24 bytes read.
			int32 Offset = 4;
			const auto Next = [&Bytes, &Offset, bSwapped]() {
				const int32 Value = static_cast<int32>(ReadUInt32(Bytes + Offset, bSwapped));
				Offset += 4;
				return Value;
			};
			const int32 Legacy = Next();
			FPackageFileVersion Versions;
			if (Legacy < 0)
			{
				// Legacy version -4 has no older engine version field, so there is nothing to step
				// over; other negative versions have one here, which is read and dropped.
				if (Legacy != -4)
				{
					Next();
				}
				Versions.FileVersionUE4 = Next();
				// The UE5 version exists from -8 downwards. With -8 the values lie at offset 8
				// (dropped), 12 (UE4) and 16 (UE5); with -7 the UE5 version keeps its default.
				if (Legacy <= -8)
				{
					Versions.FileVersionUE5 = Next();
				}
			}
			const FPackageFileVersion Current = GetCurrentPackageFileVersion();
			// Legacy versions count downwards, so -10 is newer than -9. This test must precede the
			// full summary read, which would interpret a layout this engine does not know.
			if (Legacy < NewestKnownLegacyVersion || Versions.FileVersionUE4 > Current.FileVersionUE4 || Versions.FileVersionUE5 > Current.FileVersionUE5)
			{
				Add(QuorvelSDKCompatibility::NewerEngine, File);
				bDowngrade = true;
				return;
			}
			// The summary starts with the tag, so the reader has to go back over the bytes already
			// consumed.
			Reader->Seek(0);
			FPackageFileSummary Summary;
			*Reader << Summary;
			if (Reader->IsError())
			{
				Add(QuorvelSDKCompatibility::HeaderUnreadable, File);
				return;
			}
			// The engine version is known only from the full summary. It catches a file from a
			// newer engine whose file versions are no higher than the current ones.
			if (Summary.IsFileVersionTooNew() || IsNewerEngine(Summary.SavedByEngineVersion))
			{
				Add(QuorvelSDKCompatibility::NewerEngine, File);
				bDowngrade = true;
			}
		}

		void CheckHeaders(const FString& Workspace)
		{
			// Walks the folders on disk rather than the asset registry, so a file is examined
			// without anything being loaded.
			for (const TCHAR* Folder : {TEXT("Content"), TEXT("Overrides")})
			{
				TArray<FString> Files;
				IFileManager::Get().FindFilesRecursive(Files, *(Workspace / Folder), TEXT("*"), true, false);
				for (const FString& File : Files)
				{
					const FString Extension = FPaths::GetExtension(File);
					if (Extension.Equals(TEXT("uasset"), ESearchCase::IgnoreCase) || Extension.Equals(TEXT("umap"), ESearchCase::IgnoreCase))
					{
						CheckHeader(File);
					}
				}
			}
		}

		TArray<FAssetData> ListAssets(const TSharedPtr<FJsonObject>& Project) const
		{
			IAssetRegistry& Registry = IAssetRegistry::Get();
			// The forced rescan makes the registry look at the files again instead of relying on
			// what it gathered earlier.
			Registry.ScanPathsSynchronous({ModRoot}, true);
			TArray<FAssetData> Assets;
			Registry.GetAssetsByPath(FName(*(TEXT("/") + PluginName)), Assets, true, false);
			const TArray<TSharedPtr<FJsonValue>>* Overrides = nullptr;
			// Override packages lie outside the Mod's own path, so the path query above does not
			// find them and each is looked up by the name in the project file.
			if (Project->TryGetArrayField(TEXT("overridePackages"), Overrides))
			{
				for (const TSharedPtr<FJsonValue>& Value : *Overrides)
				{
					FString Package;
					// The name comes from a JSON file, so it is tested before an FName is made
					// from it, which has a length limit.
					if (Value.IsValid() && Value->TryGetString(Package) && QuorvelFiles::IsEngineName(Package))
					{
						TArray<FAssetData> OverrideAssets;
						Registry.GetAssetsByPackageName(FName(*Package), OverrideAssets, false);
						Assets.Append(OverrideAssets);
					}
				}
			}
			return Assets;
		}

		void CheckBlueprints(UObject* Object, const FString& ObjectPath, EQuorvelBlueprintRole Role)
		{
			TArray<UBlueprint*> Blueprints;
			QuorvelCompiler::GetAssetBlueprints(Object, Blueprints);
			for (UBlueprint* Blueprint : Blueprints)
			{
				bool bSeen = false;
				CheckedBlueprints.Add(Blueprint, &bSeen);
				if (bSeen)
				{
					continue;
				}
				// Without a parent class the Blueprint is neither compiled nor validated; this
				// single issue stands for it.
				if (Blueprint->ParentClass == nullptr)
				{
					Add(QuorvelSDKCompatibility::ParentMissing, ObjectPath);
					continue;
				}
				const FString BlueprintPath = Blueprint->GetPathName();
				// Compiling first makes Status reflect the SDK now loaded rather than the state in
				// which the asset was saved.
				FKismetEditorUtilities::CompileBlueprint(Blueprint);
				if (Blueprint->Status == BS_Error)
				{
					Add(QuorvelSDKCompatibility::CompileFailed, BlueprintPath);
				}
				TArray<FString> Messages;
				// Runs even after a failed compile, so the report lists the rule violations
				// together with the compile failure.
				QuorvelCompiler::ValidateModBlueprint(Blueprint, PluginName, *Contract, Messages, Role);
				for (const FString& Message : Messages)
				{
					Add(Message, BlueprintPath);
				}
			}
		}

		void CheckDependencies(const FName Package, const FString& ObjectPath)
		{
			bool bSeen = false;
			CheckedPackages.Add(Package, &bSeen);
			if (bSeen)
			{
				return;
			}
			TArray<FAssetDependency> Dependencies;
			IAssetRegistry::Get().GetDependencies(FAssetIdentifier(Package), Dependencies);
			for (const FAssetDependency& Dependency : Dependencies)
			{
				// A None name would turn into the text "None" and look like a package, so it
				// becomes an empty string, which is skipped below.
				const FString Name = Dependency.AssetId.PackageName.IsNone() ? FString() : Dependency.AssetId.PackageName.ToString();
				if (!QuorvelCompiler::IsModPackagePath(Name, ModRoot, static_cast<uint8>(Dependency.Properties)) || QuorvelSDKOffline::IsOfflineEditorResource(Name)
					|| Name.IsEmpty() || Name.StartsWith(ModRoot, ESearchCase::IgnoreCase) || Name.StartsWith(TEXT("/Script/"), ESearchCase::IgnoreCase))
				{
					continue;
				}
				// A package that does not exist and one the contract does not permit give the same
				// issue, with the package name appended to the message.
				if (!FPackageName::DoesPackageExist(Name) || !QuorvelCompiler::CanReferenceAsset(*Contract, Name, ModRoot))
				{
					Add(QuorvelSDKCompatibility::ReferenceMissing + Name, ObjectPath);
				}
			}
		}

		void CheckAsset(const FAssetData& Asset, bool bConvert)
		{
			const FString ObjectPath = Asset.ObjectPath.IsNone() ? FString() : Asset.ObjectPath.ToString();
			// GetAsset loads the package if needed, which is why this method must not run after a
			// downgrade was detected.
			UObject* Object = Asset.IsValid() ? Asset.GetAsset() : nullptr;
			if (Object == nullptr)
			{
				Add(QuorvelSDKCompatibility::AssetCannotLoad, ObjectPath);
				return;
			}
			const FString Package = Asset.PackageName.ToString();
			// Anything outside ModRoot came from the project's override list. It must also pass
			// the asset policy, and its Blueprints are validated in the override role.
			const bool bOverride = !Package.StartsWith(ModRoot, ESearchCase::IgnoreCase);
			if (bOverride)
			{
				FString Refusal;
				if (!QuorvelAssetPolicy::Validate(Object, *Contract, Refusal))
				{
					Add(Refusal, ObjectPath);
				}
			}
			CheckBlueprints(Object, ObjectPath, bOverride ? EQuorvelBlueprintRole::HostOverride : EQuorvelBlueprintRole::ModOwned);
			CheckDependencies(Asset.PackageName, ObjectPath);
			FString PackageFile;
			// Several assets can share one package, such as a Blueprint and its generated class.
			// Comparing file names keeps the first one and saves each file once.
			if (bConvert && FPackageName::DoesPackageExist(Package, &PackageFile)
				&& !ToConvert.ContainsByPredicate([&PackageFile](const TPair<UObject*, FString>& Entry) { return Entry.Value == PackageFile; }))
			{
				ToConvert.Emplace(Object, PackageFile);
			}
		}

		// Runs after every asset has been checked. A failed save adds an issue and the loop goes
		// on, so the report can end as "needsRepair" although the check itself found nothing.
		void Convert()
		{
			for (const TPair<UObject*, FString>& Entry : ToConvert)
			{
				if (!UPackage::SavePackage(Entry.Key->GetOutermost(), Entry.Key, RF_Public | RF_Standalone, *Entry.Value, nullptr, nullptr, false, true, SAVE_NoError))
				{
					Add(QuorvelSDKCompatibility::ConvertSaveFailed, Entry.Key->GetPathName());
				}
			}
		}
	};

	// "$MapActor.PersistentLevel.<actor>[.Objects.<component>].<field>" names a placed actor's
	// member: the actor (and component) moves into the asset path, the rest stays the field.
	void SplitMapActorField(FString& AssetPath, FString& Field)
	{
		// For the asset "/QV_Demo/Arena.Arena", the field
		// "$MapActor.PersistentLevel.Door.Objects.Mesh.Materials.0" becomes the path
		// "/QV_Demo/Arena.Arena:PersistentLevel.Door.Mesh" and the field "Materials.0".
		static const FString Prefix = TEXT("$MapActor.");
		if (!Field.StartsWith(Prefix, ESearchCase::IgnoreCase))
		{
			return;
		}
		TArray<FString> Parts;
		Field.Mid(Prefix.Len()).ParseIntoArray(Parts, TEXT("."), true);
		// Three parts are the minimum: the level, the actor and at least one part left over as the
		// field. Anything shorter leaves both texts unchanged.
		if (Parts.Num() < 3 || !Parts[0].Equals(TEXT("PersistentLevel"), ESearchCase::IgnoreCase))
		{
			return;
		}
		const FString Package = FPackageName::ObjectPathToPackageName(AssetPath);
		AssetPath = Package + TEXT(".") + FPackageName::GetShortName(Package) + TEXT(":PersistentLevel.") + Parts[1];
		int32 FieldStart = 2;
		// Five parts are needed so that a field remains after the component;
		// "PersistentLevel.Door.Objects.Mesh" has four and keeps "Objects.Mesh" as its field.
		if (Parts.Num() >= 5 && Parts[2].Equals(TEXT("Objects"), ESearchCase::IgnoreCase))
		{
			AssetPath += TEXT(".") + Parts[3];
			FieldStart = 4;
		}
		TArray<FString> Rest(Parts.GetData() + FieldStart, Parts.Num() - FieldStart);
		Field = FString::Join(Rest, TEXT("."));
	}
}

TSharedRef<FJsonObject> QuorvelSDKCompatibility::AddIssue(const FString& Message, const FString& InAssetPath, const FString& InField)
{
	FString NodeGuid;
	if (!FParse::Value(*Message, TEXT("NodeGuid="), NodeGuid))
	{
		NodeGuid.Reset();
	}
	FString Field = InField;
	FString AssetPath = InAssetPath;
	static const FString Separator = TEXT(" :: ");
	const int32 SeparatorAt = Message.Find(Separator);
	// A field given by the caller wins. Otherwise the text after the separator is used up to the
	// first parenthesis, so "... :: Speed (float)" gives "Speed".
	if (Field.IsEmpty() && SeparatorAt != INDEX_NONE)
	{
		Field = Message.Mid(SeparatorAt + Separator.Len());
		int32 Paren = INDEX_NONE;
		if (Field.FindChar(TEXT('('), Paren))
		{
			Field.LeftInline(Paren);
		}
		Field.TrimStartAndEndInline();
	}
	TArray<FString> Words;
	Message.ParseIntoArrayWS(Words);
	// Iterates over copies, because trailing punctuation is cut from the word before it is used.
	for (FString Word : Words)
	{
		// The first word that looks like the path of an object in a level replaces the caller's
		// asset path, since it points at the exact actor.
		if (Word.StartsWith(TEXT("/")) && Word.Contains(TEXT(":PersistentLevel."), ESearchCase::IgnoreCase))
		{
			for (const TCHAR* Trailing : {TEXT(","), TEXT(";")})
			{
				if (Word.EndsWith(Trailing))
				{
					Word.LeftInline(Word.Len() - 1);
				}
			}
			AssetPath = Word;
			break;
		}
	}
	// Has to come after both searches above, since it rewrites whichever path and field they
	// settled on.
	SplitMapActorField(AssetPath, Field);
	const TSharedRef<FJsonObject> Issue = MakeShared<FJsonObject>();
	// Six characters cover "QV" and four digits, as in "QV4521"; a message without that prefix
	// gets the general code.
	Issue->SetStringField(TEXT("code"), Message.StartsWith(TEXT("QV"), ESearchCase::IgnoreCase) ? Message.Left(6) : FString(TEXT("QV4524")));
	Issue->SetStringField(TEXT("message"), Message);
	Issue->SetStringField(TEXT("assetPath"), AssetPath);
	Issue->SetStringField(TEXT("nodeGuid"), NodeGuid);
	Issue->SetStringField(TEXT("field"), Field);
	return Issue;
}

void QuorvelSDKCompatibility::AppendIssue(TArray<TSharedPtr<FJsonValue>>& Issues, const FString& Message, const FString& AssetPath, const FString& Field)
{
	Issues.Add(MakeShared<FJsonValueObject>(AddIssue(Message, AssetPath, Field)));
}

bool QuorvelSDKCompatibility::CheckModSource(const FString& ModProjectFile, bool bConvert, FString& OutError)
{
	const FString Workspace = FPaths::GetPath(ModProjectFile);
	FSourceCheck Check;
	// The three early failures below return before any report is written, so a report from a
	// previous run stays as it was.
	Check.Contract = QuorvelSDKWorkspace::LoadContract();
	if (Check.Contract == nullptr)
	{
		OutError = ContractUnavailable;
		return false;
	}
	TSharedPtr<FJsonObject> Project;
	if (!QuorvelFiles::ReadJson(ModProjectFile, MaxModProjectBytes, Project, OutError))
	{
		return false;
	}
	if (!Project->TryGetStringField(TEXT("pluginName"), Check.PluginName) || !QuorvelFiles::IsPluginName(Check.PluginName))
	{
		// The report names no Mod it could not check.
		OutError = InvalidPluginName;
		return false;
	}
	// The closing slash keeps prefix tests exact: "/QV_Demo2/Door" does not start with
	// "/QV_Demo/".
	Check.ModRoot = TEXT("/") + Check.PluginName + TEXT("/");

	Check.CheckHeaders(Workspace);
	TArray<FAssetData> Assets = Check.ListAssets(Project);
	if (Check.bDowngrade)
	{
		// A source from a newer engine may not be loaded by this one at all.
		Assets.Reset();
	}
	for (const FAssetData& Asset : Assets)
	{
		Check.CheckAsset(Asset, bConvert);
	}
	// One issue anywhere, in a header or an asset, prevents conversion of all sources.
	const bool bConverted = bConvert && Check.Issues.IsEmpty();
	if (bConverted)
	{
		Check.Convert();
	}

	const TSharedRef<FJsonObject> Report = MakeShared<FJsonObject>();
	Report->SetNumberField(TEXT("schemaVersion"), 1);
	Report->SetStringField(TEXT("status"), Check.Issues.IsEmpty() ? TEXT("compatible") : TEXT("needsRepair"));
	Report->SetStringField(TEXT("contractId"), Check.Contract->ContractId);
	Report->SetStringField(TEXT("engineVersion"), Check.Contract->EngineVersion);
	// The issue list is tested again because Convert may have added save failures since bConverted
	// was set.
	Report->SetBoolField(TEXT("assetConversionCompleted"), bConverted && Check.Issues.IsEmpty());
	Report->SetArrayField(TEXT("issues"), Check.Issues);
	Report->SetBoolField(TEXT("engineDowngradeDetected"), Check.bDowngrade);
	FString Text;
	FJsonSerializer::Serialize(Report, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
	return QuorvelFiles::WriteUtf8Atomic(Workspace / NativeReportFile, Text, OutError);
}
