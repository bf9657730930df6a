/*
 * Writes a source file and a JSON sidecar for each dependency policy, and keeps a record of their
 * sizes and digests. Add creates the files and the record, RewriteSidecar replaces one sidecar and
 * measures it again, and Register hands copies of the records to the process-wide registry. The
 * paths follow the current project directory, so it must stay the same between these calls.
 */
#include "QuorvelDependencyFixture.h"

#include "QuorvelFiles.h"

#include "HAL/FileManager.h"
#include "JsonObjectConverter.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"

namespace
{
	// A failed write stops the run through checkf instead of being reported as a test failure.
	void WriteOrFail(const FString& Path, const FString& Text)
	{
		FString Error;
		checkf(QuorvelFiles::WriteUtf8Atomic(Path, Text, Error), TEXT("Internal error: fixture file %s: %s"), *Path, *Error);
	}

	// Both values are read back from disk, so they describe the stored bytes and not the string in
	// memory.
	void Measure(const FString& Path, int64& OutBytes, FString& OutSha256)
	{
		FString Error;
		OutBytes = IFileManager::Get().FileSize(*Path);
		checkf(QuorvelFiles::Sha256File(Path, OutSha256, Error), TEXT("Internal error: fixture digest %s: %s"), *Path, *Error);
	}
}

FQuorvelAssetInfo FQuorvelDependencyFixture::ReadOnlyPolicy(const FString& PackagePath, const FString& ClassPath)
{
	FQuorvelAssetInfo Policy;
	Policy.PackagePath = PackagePath;
	// The object repeats the package's last name: "/Quorvel/Props/BP_Crate" becomes
	// "/Quorvel/Props/BP_Crate.BP_Crate".
	Policy.ObjectPath = PackagePath + TEXT(".") + FPackageName::GetShortName(PackagePath);
	Policy.ClassPath = ClassPath;
	Policy.bPublic = true;
	Policy.bEditable = false;
	Policy.bAllowSocketAdditions = false;
	return Policy;
}

FString FQuorvelDependencyFixture::SidecarText(const FQuorvelAssetInfo& Policy)
{
	FString Text;
	const TSharedPtr<FJsonObject> Json = FJsonObjectConverter::UStructToJsonObject(Policy);
	checkf(Json.IsValid() && FJsonSerializer::Serialize(Json.ToSharedRef(), TJsonWriterFactory<>::Create(&Text)), TEXT("Internal error: sidecar JSON"));
	return Text;
}

// Needs at least one source file in the record; Add gives each record exactly one.
FString FQuorvelDependencyFixture::SourceFile(const FQuorvelDependencyPolicyRecord& Record)
{
	return FPaths::ProjectDir() / Record.SourceFiles[0].Path;
}

FString FQuorvelDependencyFixture::SidecarFile(const FQuorvelDependencyPolicyRecord& Record)
{
	return QuorvelAssetPolicy::SidecarPath(Record);
}

FQuorvelDependencyPolicyRecord& FQuorvelDependencyFixture::Add(const FQuorvelAssetInfo& Policy)
{
	// The reference points into Records, and a later Add may move the elements. Use it, and
	// pointers from Find or All, only until then.
	FQuorvelDependencyPolicyRecord& Record = Records.AddDefaulted_GetRef();
	Record.PackagePath = Policy.PackagePath;
	Record.ObjectPath = Policy.ObjectPath;
	Record.ClassPath = Policy.ClassPath;
	// Hashing the package path gives a flat file name without the path's slashes.
	Record.PolicyFile = TEXT("resources/SDKPolicyBaselines/") + QuorvelFiles::Sha256Text(Policy.PackagePath) + TEXT(".json");
	Record.MapPackages = Policy.MapPackages;
	Record.MapSourcePackages = Policy.MapSourcePackages;
	Record.MapSourceRoots = Policy.MapSourceRoots;

	FQuorvelSourceFileRecord& Source = Record.SourceFiles.AddDefaulted_GetRef();
	Source.Root = TEXT("sdk");
	// The package path brings its own leading slash: "/Quorvel/Props/BP_Crate" gives
	// "Content/Dependencies/Quorvel/Props/BP_Crate.uasset". It is set before SourceFile reads it
	// back below.
	Source.Path = TEXT("Content/Dependencies") + Policy.PackagePath + TEXT(".uasset");
	WriteOrFail(SourceFile(Record), TEXT("source of ") + Policy.PackagePath);
	Measure(SourceFile(Record), Source.Bytes, Source.Sha256);

	WriteOrFail(SidecarFile(Record), SidecarText(Policy));
	Measure(SidecarFile(Record), Record.PolicyBytes, Record.PolicySha256);
	return Record;
}

// The text is not parsed, so it may be broken JSON with a matching digest. Only size and digest
// change in the record, and copies registered earlier keep the old ones until Register runs again.
void FQuorvelDependencyFixture::RewriteSidecar(const FString& PackagePath, const FString& Text)
{
	FQuorvelDependencyPolicyRecord* Record = Find(PackagePath);
	checkf(Record != nullptr, TEXT("Internal error: no fixture dependency %s"), *PackagePath);
	WriteOrFail(SidecarFile(*Record), Text);
	Measure(SidecarFile(*Record), Record->PolicyBytes, Record->PolicySha256);
}

FQuorvelDependencyPolicyRecord* FQuorvelDependencyFixture::Find(const FString& PackagePath)
{
	// Add does not refuse duplicates, so the earliest record of a package is found; null means
	// there is none.
	return Records.FindByPredicate([&PackagePath](const FQuorvelDependencyPolicyRecord& Record) { return Record.PackagePath == PackagePath; });
}

TArray<const FQuorvelDependencyPolicyRecord*> FQuorvelDependencyFixture::All() const
{
	TArray<const FQuorvelDependencyPolicyRecord*> All;
	for (const FQuorvelDependencyPolicyRecord& Record : Records)
	{
		All.Add(&Record);
	}
	return All;
}

bool FQuorvelDependencyFixture::Register(UQuorvelContract& Contract, FString& OutError)
{
	FQuorvelDependencyPolicySet Set;
	for (const FQuorvelDependencyPolicyRecord& Record : Records)
	{
		const FName Map(*Record.PackagePath);
		// The set owns its policies through unique pointers, so each record is copied and Records
		// stays usable for another registration.
		TUniquePtr<FQuorvelDependencyPolicyRecord> Copy = MakeUnique<FQuorvelDependencyPolicyRecord>();
		Copy->PackagePath = Record.PackagePath;
		Copy->ObjectPath = Record.ObjectPath;
		Copy->ClassPath = Record.ClassPath;
		Copy->PolicyFile = Record.PolicyFile;
		Copy->PolicySha256 = Record.PolicySha256;
		Copy->PolicyBytes = Record.PolicyBytes;
		Copy->MapPackages = Record.MapPackages;
		Copy->MapSourcePackages = Record.MapSourcePackages;
		Copy->MapSourceRoots = Record.MapSourceRoots;
		Copy->SourceFiles = Record.SourceFiles;
		// Both lists lead back to the record's own package. A name that two records list ends up
		// with the later one, because adding an existing key replaces its value. Records without
		// map lists add nothing here.
		for (const TArray<FString>* List : {&Record.MapPackages, &Record.MapSourcePackages})
		{
			for (const FString& Name : *List)
			{
				Set.MapBySourcePackage.Add(FName(*Name), Map);
			}
		}
		for (const FString& Root : Record.MapSourceRoots)
		{
			Set.MapSourceRoots.Add({Root, Map});
		}
		Set.PoliciesByPackage.Add(Map, MoveTemp(Copy));
	}
	FQuorvelReadOnlyPolicyRegistry& Registry = FQuorvelReadOnlyPolicyRegistry::Get();
	Registry.Reset(true);
	// The set is moved away whatever the outcome. On failure the flag below is not cleared, so the
	// registry keeps the state that Reset and Commit left.
	if (!Registry.Commit(Contract, MoveTemp(Set), OutError))
	{
		return false;
	}
	Registry.bPolicyRegistryUnavailable = false;
	return true;
}
