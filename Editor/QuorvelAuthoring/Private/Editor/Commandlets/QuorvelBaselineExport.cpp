/*
 * Captures the baselines and dependency policies of an SDK project and writes them as JSON.
 * ExportAuthorBaselines drives it: it mounts and authenticates the SDK, loads the Contract,
 * captures editor baselines, reads the bound build id and the plan, then exports the planned
 * dependencies one by one. ExportDependency writes a policy file per dependency and hands back
 * both an index entry and a record; the records together yield the source manifest digest that the
 * index and the description both carry. Sources are verified again before those two files are
 * written, the description last, so its presence follows a complete index.
 */
#include "Editor/Commandlets/QuorvelBaselineExport.h"
#include "Compiler/Catalog/QuorvelCatalogFiles.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKCompilerLoadScope.h"
#include "Common/QuorvelEditorPaths.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Common/QuorvelSDKWorkspace.h"
#include "Workspace/QuorvelSourceManifest.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSdkBinding.h"

#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "JsonObjectConverter.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using namespace QuorvelBaselineExportTexts;
	using QuorvelAssetPolicy::FailBaseline;

	// A saved package can be split over several files: the main asset or map file, its exports and
	// its bulk data. CollectPackageSourceFiles probes all of these endings, so a change in a side
	// file also changes the recorded sources.
	const TCHAR* const SourceExtensions[] = {TEXT("uasset"), TEXT("umap"), TEXT("uexp"), TEXT("ubulk"), TEXT("uptnl")};

	TSharedRef<FJsonValue> ObjectValue(const TSharedRef<FJsonObject>& Object)
	{
		return MakeShared<FJsonValueObject>(Object);
	}

	// One "editorBaselines" entry: the Contract's declarations with the baselines this editor
	// captures for them. A declaration that no longer matches the live asset stops the export.
	bool CaptureEditorBaseline(const FQuorvelAssetInfo& Policy, TSharedPtr<FJsonObject>& OutEntry, FString& OutError)
	{
		// Policy.ObjectPath is a full object path, so it loads as it stands; ExportDependency has
		// to build such a path from a package name first.
		UObject* Object = StaticLoadObject(UObject::StaticClass(), nullptr, *Policy.ObjectPath, nullptr, LOAD_Quiet);
		if (Object == nullptr)
		{
			OutError = BaselineCannotLoad + Policy.ObjectPath;
			return false;
		}
		// The live snapshot is taken under the access flags the Contract declares for this asset,
		// so both sides describe it under the same rule.
		FQuorvelAssetRule Rule;
		Rule.bPublic = Policy.bPublic;
		Rule.bEditable = Policy.bEditable;
		FQuorvelAssetInfo Live;
		QuorvelAssetPolicy::Snapshot(Object, Rule, Live);

		TArray<TSharedPtr<FJsonValue>> Fields;
		// The loop runs over the Contract's declarations, not over the live fields. A graph field
		// that exists in the asset but is not declared is neither an error nor part of the entry.
		for (const FQuorvelAssetFieldInfo& Field : Policy.Fields)
		{
			if (!Field.Path.StartsWith(TEXT("$Graph."), ESearchCase::IgnoreCase))
			{
				continue;
			}
			const FQuorvelAssetFieldInfo* Captured =
				Live.Fields.FindByPredicate([&Field](const FQuorvelAssetFieldInfo& Candidate) { return Candidate.Path.Equals(Field.Path, ESearchCase::IgnoreCase); });
			// A missing field and a changed signature count as the same failure. Past this point
			// the two signatures agree except perhaps in case, so the Contract's spelling can be
			// written beside the live baseline.
			if (Captured == nullptr || !Captured->Signature.Equals(Field.Signature, ESearchCase::IgnoreCase))
			{
				OutError = GraphChanged + Field.Path;
				return false;
			}
			const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("path"), Field.Path);
			Entry->SetStringField(TEXT("signature"), Field.Signature);
			// The baseline comes from the live snapshot, while path and signature come from the
			// Contract. Writing the Contract's own baseline here would defeat the export, which
			// records what this editor produces.
			Entry->SetStringField(TEXT("baseline"), Captured->BaselineValue);
			Fields.Add(ObjectValue(Entry));
		}

		TArray<TSharedPtr<FJsonValue>> Events;
		for (const FQuorvelEventInfo& Event : Policy.Events)
		{
			// Events are matched by id and then by signature, in the same way as graph fields by
			// path and signature.
			const FQuorvelEventInfo* Captured =
				Live.Events.FindByPredicate([&Event](const FQuorvelEventInfo& Candidate) { return Candidate.EventId.Equals(Event.EventId, ESearchCase::IgnoreCase); });
			if (Captured == nullptr || !Captured->Signature.Equals(Event.Signature, ESearchCase::IgnoreCase))
			{
				OutError = EventChanged + Event.EventId;
				return false;
			}
			TArray<TSharedPtr<FJsonValue>> SharedNodes;
			for (const FQuorvelEventNodeBaseline& Node : Event.SharedNodes)
			{
				// Shared nodes have no signature to compare, so the guid alone decides the match.
				// Live nodes that the Contract does not list are ignored.
				const FQuorvelEventNodeBaseline* LiveNode =
					Captured->SharedNodes.FindByPredicate([&Node](const FQuorvelEventNodeBaseline& Candidate) { return Candidate.NodeGuid == Node.NodeGuid; });
				if (LiveNode == nullptr)
				{
					OutError = SharedEventChanged;
					return false;
				}
				const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
				// Digits gives 32 hexadecimal digits without hyphens or braces, and a reader has
				// to parse the guid in that form.
				Entry->SetStringField(TEXT("nodeGuid"), Node.NodeGuid.ToString(EGuidFormats::Digits));
				Entry->SetStringField(TEXT("baseline"), LiveNode->Baseline);
				SharedNodes.Add(ObjectValue(Entry));
			}
			const TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("eventId"), Event.EventId);
			Entry->SetStringField(TEXT("signature"), Event.Signature);
			Entry->SetStringField(TEXT("baseline"), Captured->Baseline);
			Entry->SetArrayField(TEXT("sharedNodes"), SharedNodes);
			Events.Add(ObjectValue(Entry));
		}

		// The entry is created after all checks have passed, so a failed capture leaves OutEntry
		// as the caller passed it.
		OutEntry = MakeShared<FJsonObject>();
		OutEntry->SetStringField(TEXT("objectPath"), Policy.ObjectPath);
		OutEntry->SetArrayField(TEXT("fields"), Fields);
		OutEntry->SetArrayField(TEXT("events"), Events);
		return true;
	}

	// The editor build this SDK's baselines are bound to: the descriptor's, which the running
	// editor must match when the SDK requires that binding.
	bool ReadBoundBuildId(const FString& SdkRoot, FString& OutBuildId, TSharedPtr<FJsonObject>& OutDescriptor, FString& OutError)
	{
		FString Ignored;
		FString RunningBuildId;
		// The order matters: ReadJson must fill OutDescriptor before the later terms use it. The
		// field type is tested first because TryGetStringField also accepts a number and turns it
		// into text. The running editor's id must be readable even when no binding is required; a
		// mismatch is then accepted and the descriptor's id is still the one returned. The
		// detailed reasons land in Ignored, and all failures share one text.
		if (!QuorvelFiles::ReadJson(SdkRoot / TEXT("sdk.json"), QuorvelCommandletWork::MaxSdkDescriptorBytes, OutDescriptor, Ignored)
			|| OutDescriptor->GetFieldType(TEXT("editorBuildId")) != EJson::String || !OutDescriptor->TryGetStringField(TEXT("editorBuildId"), OutBuildId)
			|| !QuorvelSDKOffline::ReadEditorBuildId(RunningBuildId, Ignored)
			|| (QuorvelSDKBundle::RequiresEditorBuildBinding(*OutDescriptor) && !OutBuildId.Equals(RunningBuildId, ESearchCase::IgnoreCase)))
		{
			return FailBaseline(OutError, BuildIdMismatch);
		}
		return true;
	}

	// Every file the export writes lies on a path without links, so a planted link cannot send
	// a policy, the index or the description elsewhere.
	bool WriteOutput(const FString& Path, const FString& Text, FString& OutError)
	{
		if (!QuorvelFiles::IsLinkFreePath(Path))
		{
			return FailBaseline(OutError, UnsafeOutput + Path);
		}
		return QuorvelFiles::WriteUtf8Atomic(Path, Text, OutError);
	}

	FString ToText(const TSharedRef<FJsonObject>& Object)
	{
		return QuorvelCatalogFiles::ToText(Object);
	}

	// The automatic read-only policy of one planned dependency: its snapshot as the policy file, and
	// its index entry. Skipped entries leave OutEntry empty.
	bool ExportDependency(const UQuorvelContract& Contract, const FString& PolicyFolder, const TSharedPtr<FJsonValue>& Value, TSet<FName>& InOutExported,
		TArray<FQuorvelDependencyPolicyRecord>& InOutRecords, TSharedPtr<FJsonObject>& OutEntry, FString& OutError)
	{
		using namespace QuorvelCommandletWork;
		FString Package;
		if (!Value.IsValid() || Value->Type != EJson::String || !Value->TryGetString(Package) || !FPackageName::IsValidLongPackageName(Package))
		{
			return FailBaseline(OutError, InvalidPackage);
		}
		// Engine packages and packages the Contract covers succeed without an entry. This test
		// comes before the duplicate test, so a repeated package of that sort is skipped twice
		// instead of ending the export.
		if (Package.StartsWith(TEXT("/Engine/"), ESearchCase::IgnoreCase) || FindPolicyForPackage(Contract, Package) != nullptr)
		{
			return true;
		}
		// FName compares without regard to case, so "/Game/Props/Crate" and "/game/props/crate"
		// count as one package.
		if (InOutExported.Contains(FName(*Package)))
		{
			return FailBaseline(OutError, DuplicatePackage);
		}
		// The main asset carries the package's short name, so "/Game/Props/Crate" is loaded as
		// "/Game/Props/Crate.Crate".
		UObject* Object = StaticLoadObject(UObject::StaticClass(), nullptr, *(Package + TEXT(".") + FPackageName::GetShortName(Package)), nullptr, LOAD_Quiet);
		if (Object == nullptr)
		{
			return FailBaseline(OutError, DependencyCannotLoad + Package);
		}
		// No Contract policy exists for this package, so the rule is fixed here: visible to Mods
		// but not editable, which makes the policy read-only.
		FQuorvelAssetRule Rule;
		Rule.AssetPath = FSoftObjectPath(Object);
		Rule.bPublic = true;
		Rule.bEditable = false;
		FQuorvelAssetInfo Snapshot;
		QuorvelAssetPolicy::Snapshot(Object, Rule, Snapshot);
		// Snapshot has no return value to test here; a failure shows up as a field with a reserved
		// path among the ordinary fields. Without this test such a snapshot would be written out
		// as a valid policy.
		if (FindSemanticError(Snapshot.Fields) != nullptr)
		{
			return FailBaseline(OutError, SnapshotFailed + Package);
		}

		FQuorvelDependencyPolicyRecord Record;
		Record.PackagePath = Package;
		Record.ObjectPath = Snapshot.ObjectPath;
		Record.ClassPath = Snapshot.ClassPath;
		Record.MapPackages = Snapshot.MapPackages;
		Record.MapSourcePackages = Snapshot.MapSourcePackages;
		Record.MapSourceRoots = Snapshot.MapSourceRoots;
		// Sources and list lengths are checked before the policy is written, so a package refused
		// here leaves no policy file of its own.
		if (!CollectPackageSourceFiles(Snapshot, Record.SourceFiles, OutError) || !CheckPolicyLists(Record, OutError))
		{
			return false;
		}

		const TSharedPtr<FJsonObject> Json = FJsonObjectConverter::UStructToJsonObject(Snapshot);
		FString Text;
		if (!Json.IsValid() || !FJsonSerializer::Serialize(Json.ToSharedRef(), TJsonWriterFactory<>::Create(&Text)))
		{
			return FailBaseline(OutError, CannotSerialize);
		}
		// The package name contains slashes and cannot serve as a file name. Its hash gives a flat
		// name that is the same on each export, as long as the plan spells the package the same
		// way.
		const FString FileName = QuorvelFiles::Sha256Text(Package) + TEXT(".json");
		const FString PolicyPath = PolicyFolder / FileName;
		// The file has two paths: PolicyPath is where it is written under the SDK root, and
		// PolicyFile is the name recorded in the index under a fixed prefix. The two must keep the
		// same file name.
		Record.PolicyFile = RecordedPolicyPrefix + FileName;
		// The hash is taken from the file on disk and not from Text, so it covers the exact bytes
		// a reader will find there.
		if (!WriteOutput(PolicyPath, Text, OutError) || !QuorvelFiles::Sha256File(PolicyPath, Record.PolicySha256, OutError))
		{
			return false;
		}
		// The size is known only once the file exists, so an oversized policy is detected after
		// its write; the export then fails and no index refers to that file.
		Record.PolicyBytes = IFileManager::Get().FileSize(*PolicyPath);
		if (!CheckPolicyBytes(Package, Record.PolicyBytes, OutError))
		{
			return false;
		}

		OutEntry = MakeShared<FJsonObject>();
		OutEntry->SetStringField(TEXT("packagePath"), Record.PackagePath);
		OutEntry->SetStringField(TEXT("objectPath"), Record.ObjectPath);
		OutEntry->SetStringField(TEXT("classPath"), Record.ClassPath);
		OutEntry->SetStringField(TEXT("policyFile"), Record.PolicyFile);
		OutEntry->SetStringField(TEXT("policySha256"), Record.PolicySha256);
		// JSON numbers are doubles. The size was just limited to 67108864 bytes, far below 2^53,
		// so the conversion is exact.
		OutEntry->SetNumberField(TEXT("policyBytes"), double(Record.PolicyBytes));
		SetStringArrayField(*OutEntry, TEXT("mapPackages"), Record.MapPackages);
		SetStringArrayField(*OutEntry, TEXT("mapSourcePackages"), Record.MapSourcePackages);
		SetStringArrayField(*OutEntry, TEXT("mapSourceRoots"), Record.MapSourceRoots);
		TArray<TSharedPtr<FJsonValue>> Sources;
		for (const FQuorvelSourceFileRecord& Source : Record.SourceFiles)
		{
			Sources.Add(ObjectValue(SourceFileToJson(Source)));
		}
		OutEntry->SetArrayField(TEXT("sourceFiles"), Sources);
		// The name is registered once the whole export of the package has succeeded. The record is
		// moved last because the entry above is built from its members.
		InOutExported.Add(FName(*Package));
		InOutRecords.Add(MoveTemp(Record));
		return true;
	}
}

const FQuorvelAssetFieldInfo* QuorvelCommandletWork::FindGraphField(const TArray<FQuorvelAssetFieldInfo>& Fields)
{
	return Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return Field.Path.StartsWith(TEXT("$Graph."), ESearchCase::IgnoreCase); });
}

const FQuorvelAssetFieldInfo* QuorvelCommandletWork::FindSemanticError(const TArray<FQuorvelAssetFieldInfo>& Fields)
{
	return Fields.FindByPredicate(
		[](const FQuorvelAssetFieldInfo& Field) { return Field.Path.Equals(QuorvelAssetPolicy::SemanticErrorPath, ESearchCase::IgnoreCase); });
}

// The result points into the Contract's own array and is null when no policy matches; it must not
// be kept across a change to that array.
const FQuorvelAssetInfo* QuorvelCommandletWork::FindPolicyForPackage(const UQuorvelContract& Contract, const FString& PackageName)
{
	return Contract.AssetPolicies.FindByPredicate([&PackageName](const FQuorvelAssetInfo& Policy) { return Policy.PackagePath.Equals(PackageName, ESearchCase::IgnoreCase); });
}

bool QuorvelCommandletWork::IsUnderRoot(const FString& File, const FString& Root)
{
	// The added slash stops a sibling folder from matching: "D:/SDK2/A.uasset" is not under
	// "D:/SDK". Root must therefore come without a trailing slash, and an empty root matches
	// nothing.
	return !Root.IsEmpty() && File.StartsWith(Root + TEXT("/"), ESearchCase::IgnoreCase);
}

bool QuorvelCommandletWork::CheckPolicyBytes(const FString& Package, int64 Bytes, FString& OutError)
{
	// FileSize reports a missing file as -1, which the lower bound turns into a failure. A file of
	// exactly 67108864 bytes still passes.
	if (Bytes < 0 || Bytes > MaxPolicyFileBytes)
	{
		return FailBaseline(OutError, PolicyTooLarge + Package);
	}
	return true;
}

bool QuorvelCommandletWork::CheckPolicyLists(const FQuorvelDependencyPolicyRecord& Record, FString& OutError)
{
	// The limit applies to each list on its own, not to their sum: four lists of 65536 entries
	// pass, one of 65537 fails.
	for (const int32 Count : {Record.SourceFiles.Num(), Record.MapPackages.Num(), Record.MapSourcePackages.Num(), Record.MapSourceRoots.Num()})
	{
		if (Count > MaxPolicyListEntries)
		{
			return FailBaseline(OutError, PolicyListsTooLong + Record.PackagePath);
		}
	}
	return true;
}

bool QuorvelCommandletWork::CollectPackageSourceFiles(const FQuorvelAssetInfo& Snapshot, TArray<FQuorvelSourceFileRecord>& OutRecords, FString& OutError)
{
	OutRecords.Reset();
	TArray<FString> Packages = Snapshot.MapSourcePackages;
	// The map sources may or may not name the package itself. Adding it when absent makes sure its
	// own files are recorded, and an asset without map sources is reduced to just this one
	// package.
	if (!Packages.ContainsByPredicate([&Snapshot](const FString& Package) { return Package.Equals(Snapshot.PackagePath, ESearchCase::IgnoreCase); }))
	{
		Packages.Add(Snapshot.PackagePath);
	}
	const FString SdkRoot = QuorvelEditorPaths::NormalizeDirectory(FPaths::ProjectDir());
	const FString EditorRoot = QuorvelEditorPaths::NormalizeDirectory(FPaths::RootDir());
	TSet<FString> Kept;
	for (const FString& Package : Packages)
	{
		FString PackageFile;
		if (!FPackageName::DoesPackageExist(Package, &PackageFile))
		{
			return FailBaseline(OutError, OriginalMissing + Package);
		}
		const FString Full = QuorvelEditorPaths::NormalizeDirectory(PackageFile);
		// The extension is cut off so that the side files can be found next to the main one:
		// ".../Maps/Town.umap" gives ".../Maps/Town", from which ".../Maps/Town.uexp" is probed.
		const FString Base = FPaths::GetPath(Full) / FPaths::GetBaseFilename(Full);
		for (const TCHAR* Extension : SourceExtensions)
		{
			const FString File = Base + TEXT(".") + Extension;
			// A missing extension is normal, since few packages use all of them. A package that
			// does not exist at all was refused above.
			if (!IFileManager::Get().FileExists(*File))
			{
				continue;
			}
			// The SDK root is tested first, so a file of an SDK that lies inside the editor's
			// folder is still recorded as "sdk". A file under neither root fails at the next
			// check.
			const bool bSdk = IsUnderRoot(File, SdkRoot);
			const FString& RootDir = bSdk ? SdkRoot : EditorRoot;
			if (!IsUnderRoot(File, RootDir))
			{
				return FailBaseline(OutError, SourceOutside + File);
			}
			FQuorvelSourceFileRecord Source;
			Source.Root = bSdk ? TEXT("sdk") : TEXT("editor");
			// The extra character removes the slash: with the root "D:/SDK" (6 characters),
			// "D:/SDK/Content/A.uasset" loses 7 and becomes "Content/A.uasset".
			Source.Path = File.RightChop(RootDir.Len() + 1);
			FString Resolved;
			// Hash and size are read through the path that the finished record resolves to, not
			// through File, so the record is proven to lead to a file that can be read.
			if (!QuorvelAssetPolicy::ResolveRecordedSourcePath(Source, Resolved, OutError) || !QuorvelFiles::Sha256File(Resolved, Source.Sha256, OutError))
			{
				return false;
			}
			Source.Bytes = IFileManager::Get().FileSize(*Resolved);
			// The key ignores case and includes the root, so equal relative paths under "sdk" and
			// "editor" stay separate records. The first of several equal files is kept.
			const FString Key = (Source.Root + TEXT("\t") + Source.Path).ToLower();
			if (!Kept.Contains(Key))
			{
				Kept.Add(Key);
				OutRecords.Add(MoveTemp(Source));
			}
		}
	}
	// Sorting makes the result independent of the order in which the snapshot lists its packages.
	SortSourceFileRecords(OutRecords);
	if (OutRecords.IsEmpty())
	{
		return FailBaseline(OutError, EmptySourceManifest);
	}
	return true;
}

TSharedRef<FJsonObject> QuorvelCommandletWork::SourceFileToJson(const FQuorvelSourceFileRecord& Source)
{
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("root"), Source.Root);
	Object->SetStringField(TEXT("path"), Source.Path);
	Object->SetStringField(TEXT("sha256"), Source.Sha256);
	Object->SetNumberField(TEXT("bytes"), double(Source.Bytes));
	return Object;
}

void QuorvelCommandletWork::SetStringArrayField(FJsonObject& Object, const FString& Key, const TArray<FString>& Values)
{
	TArray<TSharedPtr<FJsonValue>> Array;
	Array.Reserve(Values.Num());
	for (const FString& Value : Values)
	{
		Array.Add(MakeShared<FJsonValueString>(Value));
	}
	Object.SetArrayField(Key, Array);
}

bool QuorvelCommandletWork::ExportAuthorBaselines(const FString& OutputFile, FString& OutError)
{
	OutError.Reset();
	const FString SdkRoot = QuorvelEditorPaths::NormalizeDirectory(FPaths::ProjectDir());
	// The compiler dependencies are mounted before the files are authenticated and before the
	// Contract or any other asset is loaded.
	if (!QuorvelSDKOffline::MountCompilerDependencies(SdkRoot, OutError))
	{
		return false;
	}
	// The scope stays open until the export returns: the SDK's own Blueprints may regenerate
	// while they load, and its end restores the editor's compile permission.
	FQuorvelSDKCompilerLoadScope Scope;
	if (!QuorvelSDKOffline::AuthenticateCompilerFiles(Scope, SdkRoot, OutError, EQuorvelLoadScopeHook::Bound))
	{
		return false;
	}
	FModuleManager::Get().LoadModule(TEXT("MeshBoneReduction"));
	UQuorvelContract* Contract = QuorvelSDKWorkspace::LoadContract();
	if (Contract == nullptr)
	{
		OutError = ContractCannotLoad;
		return false;
	}

	TArray<TSharedPtr<FJsonValue>> EditorBaselines;
	for (const FQuorvelAssetInfo& Policy : Contract->AssetPolicies)
	{
		// Policies without events and graph fields have nothing to capture, so their assets are
		// not even loaded.
		if (Policy.Events.IsEmpty() && FindGraphField(Policy.Fields) == nullptr)
		{
			continue;
		}
		TSharedPtr<FJsonObject> Entry;
		if (!CaptureEditorBaseline(Policy, Entry, OutError))
		{
			return false;
		}
		EditorBaselines.Add(MakeShared<FJsonValueObject>(Entry));
	}

	FString BuildId;
	TSharedPtr<FJsonObject> Descriptor;
	if (!ReadBoundBuildId(SdkRoot, BuildId, Descriptor, OutError))
	{
		return false;
	}
	const TSharedPtr<FJsonObject>* Plan = nullptr;
	// The plan itself is required, unlike the package list inside it.
	if (Descriptor->GetFieldType(TEXT("plan")) != EJson::Object || !Descriptor->TryGetObjectField(TEXT("plan"), Plan))
	{
		return FailBaseline(OutError, PlanMissing);
	}
	const TArray<TSharedPtr<FJsonValue>>* Planned = nullptr;
	// A missing list, or one that is not an array, is treated as empty: the export goes on and
	// writes an index without packages.
	if ((*Plan)->GetFieldType(TEXT("automaticReadOnlyPackages")) != EJson::Array || !(*Plan)->TryGetArrayField(TEXT("automaticReadOnlyPackages"), Planned))
	{
		Planned = nullptr;
	}

	const FString PolicyFolder = SdkRoot / QuorvelAssetPolicy::PolicyDirectory;
	TSet<FName> Exported;
	TArray<FQuorvelDependencyPolicyRecord> Records;
	TArray<TSharedPtr<FJsonValue>> Packages;
	for (const TSharedPtr<FJsonValue>& Value : Planned != nullptr ? *Planned : TArray<TSharedPtr<FJsonValue>>())
	{
		TSharedPtr<FJsonObject> Entry;
		if (!ExportDependency(*Contract, PolicyFolder, Value, Exported, Records, Entry, OutError))
		{
			return false;
		}
		if (Entry.IsValid())
		{
			Packages.Add(MakeShared<FJsonValueObject>(Entry));
		}
	}

	TArray<const FQuorvelDependencyPolicyRecord*> RecordViews;
	// The views are taken after the last record was added. Collected inside the loop above, they
	// would dangle as soon as Records grew and moved its elements.
	for (const FQuorvelDependencyPolicyRecord& Record : Records)
	{
		RecordViews.Add(&Record);
	}
	// Each call builds a new object, so the index and the binding carry equal header values
	// without sharing one object. Adding "packages" to the first does not change the second.
	const auto Header = [&]() {
		const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetNumberField(TEXT("version"), 1);
		Object->SetNumberField(TEXT("serializerVersion"), 1);
		Object->SetStringField(TEXT("contractId"), Contract->ContractId);
		Object->SetStringField(TEXT("editorBuildId"), BuildId);
		Object->SetStringField(TEXT("sourceManifestSha256"), SourceManifestDigest(RecordViews));
		return Object;
	};
	const TSharedRef<FJsonObject> Index = Header();
	Index->SetArrayField(TEXT("packages"), Packages);
	const TSharedRef<FJsonObject> Binding = Header();
	Binding->SetStringField(TEXT("indexFile"), FString(RecordedPolicyPrefix) + PolicyIndexFile);
	const TSharedRef<FJsonObject> Description = MakeShared<FJsonObject>();
	Description->SetArrayField(TEXT("editorBaselines"), EditorBaselines);
	Description->SetObjectField(TEXT("automaticReadOnlyPolicies"), Binding);

	// The assets were loaded and hashed over a long stretch of work. Checking the sources again
	// here keeps the index and the description from being written for files that changed
	// meanwhile.
	if (!QuorvelSDKOffline::VerifyCompilerSourcesUnchanged(Scope, OutError))
	{
		return false;
	}
	// The short circuit keeps the order: if the index cannot be written, the description is not
	// attempted.
	return WriteOutput(PolicyFolder / PolicyIndexFile, ToText(Index), OutError) && WriteOutput(OutputFile, ToText(Description), OutError);
}
