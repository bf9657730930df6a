#include "Workspace/QuorvelPolicyIndex.h"
#include "Editor/QuorvelEngineJson.h"
#include "Workspace/QuorvelLinkFreeTree.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSourceManifest.h"

#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSha256.h"
#include "QuorvelSdkBinding.h"

#include "Async/ParallelFor.h"
#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

#include <cmath>

namespace
{
	using namespace QuorvelSDKOffline;

	constexpr const TCHAR* WorldClassPath = TEXT("/Script/Engine.World");
	constexpr const TCHAR* IndexFileName = TEXT("index.json");

	// The field under Key when it has the kind Type, else null: one look-up of the map.
	const FJsonValue* FindField(const FJsonObject& Object, const FString& Key, EJson Type)
	{
		const TSharedPtr<FJsonValue>* Found = Object.Values.Find(Key);
		return Found != nullptr && Found->IsValid() && (*Found)->Type == Type ? Found->Get() : nullptr;
	}

	bool GetObject(const FJsonObject& Object, const FString& Key, const FJsonObject*& OutObject)
	{
		const TSharedPtr<FJsonObject>* Found = nullptr;
		const FJsonValue* Value = FindField(Object, Key, EJson::Object);
		if (Value == nullptr || !Value->TryGetObject(Found) || !Found->IsValid())
		{
			return false;
		}
		OutObject = Found->Get();
		return true;
	}

	bool GetNumber(const FJsonObject& Object, const FString& Key, double& OutValue)
	{
		const FJsonValue* Value = FindField(Object, Key, EJson::Number);
		return Value != nullptr && Value->TryGetNumber(OutValue);
	}

	bool GetString(const FJsonObject& Object, const FString& Key, FString& OutValue)
	{
		const FJsonValue* Value = FindField(Object, Key, EJson::String);
		return Value != nullptr && Value->TryGetString(OutValue);
	}

	bool GetArray(const FJsonObject& Object, const FString& Key, const TArray<TSharedPtr<FJsonValue>>*& OutArray)
	{
		const FJsonValue* Value = FindField(Object, Key, EJson::Array);
		return Value != nullptr && Value->TryGetArray(OutArray);
	}

	// The field names, made once: thousands of records are read field by field, and a look-up by a
	// literal would build its key text on every call.
	struct FKeys
	{
		const FString Version = TEXT("version");
		const FString SerializerVersion = TEXT("serializerVersion");
		const FString ContractId = TEXT("contractId");
		const FString EditorBuildId = TEXT("editorBuildId");
		const FString SourceManifestSha256 = TEXT("sourceManifestSha256");
		const FString IndexFile = TEXT("indexFile");
		const FString Packages = TEXT("packages");
		const FString Files = TEXT("files");
		const FString PackagePath = TEXT("packagePath");
		const FString ObjectPath = TEXT("objectPath");
		const FString ClassPath = TEXT("classPath");
		const FString PolicyFile = TEXT("policyFile");
		const FString PolicySha256 = TEXT("policySha256");
		const FString PolicyBytes = TEXT("policyBytes");
		const FString MapPackages = TEXT("mapPackages");
		const FString MapSourcePackages = TEXT("mapSourcePackages");
		const FString MapSourceRoots = TEXT("mapSourceRoots");
		const FString SourceFiles = TEXT("sourceFiles");
		const FString Root = TEXT("root");
		const FString Path = TEXT("path");
		const FString Sha256 = TEXT("sha256");
		const FString Bytes = TEXT("bytes");
	};

	const FKeys& Keys()
	{
		static const FKeys Made;
		return Made;
	}

	// The members of one small object (an index record has ten, a source four, a manifest entry
	// two) found in one pass over its members: a look-up per field would reach each member through
	// the map's hash buckets, far apart in a large document. Found[i] is the member named Names[i]
	// (ignoring case, as the map compares its keys, so an object holds each name once), else null.
	template <int32 Count>
	struct TFields
	{
		TFields(const FJsonObject& Object, const FString* const (&Names)[Count])
		{
			int32 Position = 0;
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Member : Object.Values)
			{
				// Members usually come in the order and the letter case of Names: the name at the
				// member's position, when equal unit for unit, is the only one equal ignoring case.
				const int32 Expected = Position++;
				if (Expected < Count && Member.Key.Len() == Names[Expected]->Len()
					&& FMemory::Memcmp(*Member.Key, **Names[Expected], Member.Key.Len() * sizeof(TCHAR)) == 0)
				{
					Found[Expected] = Member.Value.Get();
					continue;
				}
				for (int32 Index = 0; Index < Count; ++Index)
				{
					if (Member.Key.Len() == Names[Index]->Len() && Member.Key.Equals(*Names[Index], ESearchCase::IgnoreCase))
					{
						Found[Index] = Member.Value.Get();
						break;
					}
				}
			}
		}

		// The member when it has the kind Type, else null (FindField's answer).
		const FJsonValue* Get(int32 Index, EJson Type) const { return Found[Index] != nullptr && Found[Index]->Type == Type ? Found[Index] : nullptr; }
		bool GetString(int32 Index, FString& OutValue) const
		{
			const FJsonValue* Value = Get(Index, EJson::String);
			return Value != nullptr && Value->TryGetString(OutValue);
		}
		// The string in place, without a copy; null when the member is missing or no string.
		const FString* FindString(int32 Index) const
		{
			const FJsonValue* Value = Get(Index, EJson::String);
			return Value != nullptr ? &static_cast<const FJsonValueString*>(Value)->Value : nullptr;
		}
		bool GetNumber(int32 Index, double& OutValue) const
		{
			const FJsonValue* Value = Get(Index, EJson::Number);
			return Value != nullptr && Value->TryGetNumber(OutValue);
		}
		// ReadWholeNumber's rule.
		bool GetWholeNumber(int32 Index, int64 Min, int64 Max, int64& OutValue) const
		{
			double Number = 0;
			if (!GetNumber(Index, Number) || std::trunc(Number) != Number || Number < double(Min) || Number > double(Max))
			{
				return false;
			}
			OutValue = int64(Number);
			return true;
		}
		const TArray<TSharedPtr<FJsonValue>>* GetArray(int32 Index) const
		{
			const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
			const FJsonValue* Value = Get(Index, EJson::Array);
			return Value != nullptr && Value->TryGetArray(Array) ? Array : nullptr;
		}

		const FJsonValue* Found[Count] = {};
	};

	// ObjectPath is PackagePath + "." + the package's short name (ignoring case), compared in place.
	bool IsObjectPathOf(const FString& ObjectPath, const FString& PackagePath)
	{
		int32 Slash = INDEX_NONE;
		PackagePath.FindLastChar(TEXT('/'), Slash);
		const FStringView Object(ObjectPath);
		return Object.Len() == PackagePath.Len() * 2 - Slash && Object.StartsWith(PackagePath, ESearchCase::IgnoreCase) && Object[PackagePath.Len()] == TEXT('.')
			&& Object.RightChop(PackagePath.Len() + 1).Equals(FStringView(PackagePath).RightChop(Slash + 1), ESearchCase::IgnoreCase);
	}

	// Digit is the hexadecimal digit of Nibble, in either case.
	bool IsHexDigitOf(TCHAR Digit, uint32 Nibble)
	{
		return Nibble < 10 ? Digit == TEXT('0') + Nibble : (Digit | 0x20) == TEXT('a') + (Nibble - 10);
	}

	// PolicyFile is the payload prefix + the SHA-256 text of PackagePath (QuorvelFiles::Sha256Text)
	// + ".json" (ignoring case), compared in place: the digest's bytes against the digits, with no
	// text made. A package name is short, so its UTF-8 form fits on the stack.
	bool IsPolicyFileOf(const FString& PolicyFile, const FString& PackagePath)
	{
		const FStringView Prefix(PolicyPayloadPrefix);
		const FStringView Extension(TEXT(".json"));
		constexpr int32 DigitCount = FQuorvelSha256::DigestSize * 2;
		const FStringView File(PolicyFile);
		if (File.Len() != Prefix.Len() + DigitCount + Extension.Len() || !File.StartsWith(Prefix, ESearchCase::IgnoreCase)
			|| !File.EndsWith(Extension, ESearchCase::IgnoreCase))
		{
			return false;
		}
		// Sha256Text hashes the text up to its first zero character.
		const int32 Units = FCString::Strlen(*PackagePath);
		constexpr int32 StackUnits = 256;
		UTF8CHAR Stack[StackUnits * 3];
		TArray<UTF8CHAR> Heap;
		UTF8CHAR* Bytes = Stack;
		if (Units > StackUnits)
		{
			Heap.SetNumUninitialized(UE::Core::Private::Utf16ToUtf8Length(*PackagePath, Units));
			Bytes = Heap.GetData();
		}
		const int32 ByteCount = UE::Core::Private::Utf16ToUtf8(*PackagePath, Units, Bytes);
		FQuorvelSha256 Sha;
		Sha.Update(reinterpret_cast<const uint8*>(Bytes), uint64(ByteCount));
		uint8 Digest[FQuorvelSha256::DigestSize];
		Sha.Final(Digest);
		const TCHAR* const Digits = File.GetData() + Prefix.Len();
		for (int32 Index = 0; Index < FQuorvelSha256::DigestSize; ++Index)
		{
			if (!IsHexDigitOf(Digits[Index * 2], Digest[Index] >> 4) || !IsHexDigitOf(Digits[Index * 2 + 1], Digest[Index] & 15))
			{
				return false;
			}
		}
		return true;
	}

	// A package name that can be a map key: valid for the engine, so it also fits a name.
	bool IsPackageName(const FString& Text)
	{
		return FPackageName::IsValidLongPackageName(Text);
	}

	// Step 1: the block belongs to this Contract and this editor build.
	bool CheckBinding(const UQuorvelContract& Contract, const FJsonObject& Descriptor, const FJsonObject& Binding)
	{
		const FKeys& Key = Keys();
		double Version = 0;
		double SerializerVersion = 0;
		FString ContractId;
		FString BlockBuildId;
		FString DescriptorBuildId;
		FString RunningBuildId;
		FString SourceSha256;
		FString IndexFile;
		FString Ignored;
		if (!GetNumber(Binding, Key.Version, Version) || Version != 1.0 || !GetNumber(Binding, Key.SerializerVersion, SerializerVersion)
			|| SerializerVersion != 1.0 || !GetString(Binding, Key.ContractId, ContractId) || !ContractId.Equals(Contract.ContractId, ESearchCase::IgnoreCase)
			|| !GetString(Binding, Key.EditorBuildId, BlockBuildId) || !GetString(Descriptor, Key.EditorBuildId, DescriptorBuildId)
			|| !BlockBuildId.Equals(DescriptorBuildId, ESearchCase::IgnoreCase) || !ReadEditorBuildId(RunningBuildId, Ignored))
		{
			return false;
		}
		if (QuorvelSDKBundle::RequiresEditorBuildBinding(Descriptor) && !BlockBuildId.Equals(RunningBuildId, ESearchCase::IgnoreCase))
		{
			return false;
		}
		return GetString(Binding, Key.SourceManifestSha256, SourceSha256) && IsSha256Hex(SourceSha256) && GetString(Binding, Key.IndexFile, IndexFile)
			&& IndexFile.Equals(FString(PolicyPayloadPrefix) + IndexFileName, ESearchCase::IgnoreCase);
	}

	// Step 3: the index repeats the block and covers exactly the automatic set.
	bool CheckIndexBinding(const FJsonObject& Index, const FJsonObject& Binding, int32 AutomaticCount)
	{
		const FKeys& Key = Keys();
		for (const FString* Name : {&Key.Version, &Key.SerializerVersion})
		{
			double Expected = 0;
			double Actual = 0;
			if (!GetNumber(Binding, *Name, Expected) || !GetNumber(Index, *Name, Actual) || Actual != Expected)
			{
				return false;
			}
		}
		for (const FString* Name : {&Key.ContractId, &Key.EditorBuildId, &Key.SourceManifestSha256})
		{
			FString Expected;
			FString Actual;
			if (!GetString(Binding, *Name, Expected) || !GetString(Index, *Name, Actual) || !Actual.Equals(Expected, ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		const TArray<TSharedPtr<FJsonValue>>* Packages = nullptr;
		return GetArray(Index, Key.Packages, Packages) && Packages->Num() == AutomaticCount;
	}

	// The package list rule (ReadPackageList) for the member Values (null: missing or no array).
	bool ReadList(const TArray<TSharedPtr<FJsonValue>>* Values, TArray<FString>& OutList)
	{
		if (Values == nullptr || Values->Num() > MaxPolicyListEntries)
		{
			return false;
		}
		OutList.Reset(Values->Num());
		if (Values->IsEmpty())
		{
			return true;
		}
		TSet<FName> Seen;
		Seen.Reserve(Values->Num());
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			FString Package;
			bool bRepeated = false;
			if (!Value.IsValid() || Value->Type != EJson::String || !Value->TryGetString(Package) || !IsPackageName(Package)
				|| (Seen.Add(FName(*Package), &bRepeated), bRepeated))
			{
				return false;
			}
			OutList.Add(MoveTemp(Package));
		}
		return true;
	}

	// The source record rule (ReadSourceFileRecords) for the member Values (null: missing or no
	// array).
	bool ReadSources(const TArray<TSharedPtr<FJsonValue>>* Values, TArray<FQuorvelSourceFileRecord>& OutRecords, FQuorvelRecordedSourceTrees& Sources)
	{
		if (Values == nullptr || Values->IsEmpty() || Values->Num() > MaxPolicyListEntries)
		{
			return false;
		}
		const FKeys& Key = Keys();
		const FString* const Names[] = {&Key.Root, &Key.Path, &Key.Sha256, &Key.Bytes};
		// A single source cannot repeat another; several are told apart by their lower-cased root and
		// path.
		TSet<FString> Seen;
		OutRecords.Reset(Values->Num());
		FString Resolved;
		FString Ignored;
		for (const TSharedPtr<FJsonValue>& Value : *Values)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			if (!Value.IsValid() || Value->Type != EJson::Object || !Value->TryGetObject(Object))
			{
				return false;
			}
			const TFields<4> Fields(**Object, Names);
			FQuorvelSourceFileRecord Source;
			if (!Fields.GetString(0, Source.Root) || !Fields.GetString(1, Source.Path) || !Fields.GetString(2, Source.Sha256) || !IsSha256Hex(Source.Sha256)
				|| !Fields.GetWholeNumber(3, 0, MaxSourceFileBytes, Source.Bytes) || !QuorvelAssetPolicy::ResolveRecordedSourcePath(Source, Resolved, Ignored, Sources))
			{
				return false;
			}
			if (Values->Num() > 1)
			{
				bool bRepeated = false;
				Seen.Add((Source.Root + TEXT("\t") + Source.Path).ToLower(), &bRepeated);
				if (bRepeated)
				{
					return false;
				}
			}
			OutRecords.Add(MoveTemp(Source));
		}
		QuorvelCommandletWork::SortSourceFileRecords(OutRecords);
		return true;
	}

	// Step 4a: the record rules, in the order of the index's layout.
	// Every rule but the one against earlier records (a package listed twice), which the ordered
	// pass applies.
	bool ReadRecord(const TSharedPtr<FJsonValue>& Value, const TSet<FName>& AutomaticPackages, FQuorvelRecordedSourceTrees& Sources,
		FQuorvelDependencyPolicyRecord& Out, FName& OutName)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		if (!Value.IsValid() || Value->Type != EJson::Object || !Value->TryGetObject(Object))
		{
			return false;
		}
		const FKeys& Key = Keys();
		const FString* const Names[] = {&Key.PackagePath, &Key.ObjectPath, &Key.ClassPath, &Key.PolicyFile, &Key.PolicySha256, &Key.PolicyBytes,
			&Key.MapPackages, &Key.MapSourcePackages, &Key.MapSourceRoots, &Key.SourceFiles};
		const TFields<10> Fields(**Object, Names);
		const bool bIdentity = Fields.GetString(0, Out.PackagePath) && IsPackageName(Out.PackagePath)
			&& (OutName = FName(*Out.PackagePath), AutomaticPackages.Contains(OutName))
			&& Fields.GetString(1, Out.ObjectPath) && IsObjectPathOf(Out.ObjectPath, Out.PackagePath)
			&& Fields.GetString(2, Out.ClassPath) && Out.ClassPath.StartsWith(TEXT("/"))
			&& Fields.GetString(3, Out.PolicyFile) && IsPolicyFileOf(Out.PolicyFile, Out.PackagePath)
			&& Fields.GetString(4, Out.PolicySha256) && IsSha256Hex(Out.PolicySha256)
			&& Fields.GetWholeNumber(5, MinPolicyBytes, MaxPolicyBytes, Out.PolicyBytes);
		return bIdentity && ReadList(Fields.GetArray(6), Out.MapPackages) && ReadList(Fields.GetArray(7), Out.MapSourcePackages)
			&& ReadList(Fields.GetArray(8), Out.MapSourceRoots) && ReadSources(Fields.GetArray(9), Out.SourceFiles, Sources);
	}

	// Step 4b: the sidecar's manifest entry repeats the record's digest and size.
	bool MatchesSidecarManifest(const FJsonObject* Files, const FQuorvelDependencyPolicyRecord& Record)
	{
		const FJsonObject* Entry = nullptr;
		if (Files == nullptr || !GetObject(*Files, Record.PolicyFile, Entry))
		{
			return false;
		}
		const FString* const Names[] = {&Keys().Sha256, &Keys().Bytes};
		const TFields<2> Fields(*Entry, Names);
		const FString* Sha256 = Fields.FindString(0);
		double Bytes = -1;
		return Sha256 != nullptr && Sha256->Equals(Record.PolicySha256, ESearchCase::IgnoreCase) && Fields.GetNumber(1, Bytes) && Bytes == double(Record.PolicyBytes);
	}

	// One record as the parallel pass read it: the record, its package's name and its sidecar's
	// size (-1: missing, a link or no regular file), or the first of steps 4a and 4b it failed.
	struct FRecordRead
	{
		TUniquePtr<FQuorvelDependencyPolicyRecord> Record;
		FName Name;
		int64 SidecarSize = -1;
		const TCHAR* Failure = nullptr;
		// The record's source manifest lines in its batch's part.
		int32 LinesStart = 0;
		int32 LinesEnd = 0;
	};

	// What the parallel pass reads of the index: the records, and for each batch of them the part
	// of the source manifest their lines make.
	class FRecordReader
	{
	public:
		static constexpr int32 RecordsPerBatch = 256;

		FRecordReader(const TArray<TSharedPtr<FJsonValue>>& InValues, const TSet<FName>& InAutomaticPackages, const FJsonObject* InFiles, const FString& InProjectDir)
			: Values(InValues)
			, AutomaticPackages(InAutomaticPackages)
			, Files(InFiles)
			, ProjectDir(InProjectDir)
			, SidecarFolder(NormalizeDirectory(InProjectDir / PolicyDirectory) + TEXT("/"))
		{
			Reads.SetNum(Values.Num());
			ManifestParts.SetNum((Values.Num() + RecordsPerBatch - 1) / RecordsPerBatch);
		}

		// Steps 4a (but the rule against earlier records: a package listed twice) and 4b for every
		// record, and the size of each sidecar named by a record that passed them, in batches on
		// several threads. Records are read on their own, so each batch has its own link checks of
		// the folders on the way (each folder read once per batch) and writes only its own reads.
		void ReadAll()
		{
			ParallelFor(ManifestParts.Num(), [this](int32 Batch) { ReadBatch(Batch); });
		}

		TArray<FRecordRead>& GetReads() { return Reads; }
		// Each record that passed has its source manifest lines made, unless a line ended the
		// text.
		bool HasManifestLines() const
		{
			return !ManifestParts.ContainsByPredicate([](const FQuorvelSourceManifestLines& Part) { return Part.HasEnded(); });
		}
		TConstArrayView<UTF8CHAR> GetManifestLines(int32 Position) const
		{
			const FRecordRead& Read = Reads[Position];
			return ManifestParts[Position / RecordsPerBatch].GetBytes().Slice(Read.LinesStart, Read.LinesEnd - Read.LinesStart);
		}

	private:
		void ReadBatch(int32 Batch)
		{
			FQuorvelRecordedSourceTrees Sources;
			FQuorvelLinkFreeTree Sidecars(ProjectDir);
			FString SidecarPath;
			const int32 PrefixLength = FCString::Strlen(PolicyPayloadPrefix);
			const int32 End = FMath::Min(Values.Num(), (Batch + 1) * RecordsPerBatch);
			for (int32 Position = Batch * RecordsPerBatch; Position < End; ++Position)
			{
				FRecordRead& Out = Reads[Position];
				Out.Record = MakeUnique<FQuorvelDependencyPolicyRecord>();
				if (!ReadRecord(Values[Position], AutomaticPackages, Sources, *Out.Record, Out.Name))
				{
					Out.Failure = IndexReason::InvalidRecord;
					continue;
				}
				if (!MatchesSidecarManifest(Files, *Out.Record))
				{
					Out.Failure = IndexReason::SidecarManifest;
					continue;
				}
				// The record's policyFile is the payload prefix and a file name without a slash.
				SidecarPath.Reset();
				SidecarPath.Append(SidecarFolder).Append(FStringView(Out.Record->PolicyFile).RightChop(PrefixLength));
				Sidecars.IsLinkFreeFile(SidecarPath, &Out.SidecarSize);
				Out.LinesStart = ManifestParts[Batch].GetBytes().Num();
				ManifestParts[Batch].Append(*Out.Record);
				Out.LinesEnd = ManifestParts[Batch].GetBytes().Num();
			}
		}

		const TArray<TSharedPtr<FJsonValue>>& Values;
		const TSet<FName>& AutomaticPackages;
		const FJsonObject* const Files;
		const FString ProjectDir;
		const FString SidecarFolder;
		TArray<FRecordRead> Reads;
		TArray<FQuorvelSourceManifestLines> ManifestParts;
	};

	// Step 6: every family package and source root belongs to one map only.
	bool AssignMapFamilies(FQuorvelDependencyPolicySet& Set, FString& OutError)
	{
		FQuorvelMapRootOwners Owners;
		for (const TPair<FName, TUniquePtr<FQuorvelDependencyPolicyRecord>>& Pair : Set.PoliciesByPackage)
		{
			const FName Map = Pair.Key;
			const FQuorvelDependencyPolicyRecord& Record = *Pair.Value;
			for (const TArray<FString>* List : {&Record.MapPackages, &Record.MapSourcePackages})
			{
				for (const FString& Package : *List)
				{
					const FName Name(*Package);
					if (const FName* Owner = Set.MapBySourcePackage.Find(Name); Owner != nullptr && *Owner != Map)
					{
						return FailBaseline(OutError, IndexReason::MapFamily);
					}
					Set.MapBySourcePackage.Add(Name, Map);
				}
			}
			for (const FString& Root : Record.MapSourceRoots)
			{
				if (!Owners.Add(Root, Map))
				{
					return FailBaseline(OutError, IndexReason::MapRoots);
				}
				Set.MapSourceRoots.Add({Root, Map});
			}
		}
		return true;
	}
}

bool QuorvelSDKOffline::ReadWholeNumber(const FJsonObject& Object, const FString& Key, int64 Min, int64 Max, int64& OutValue)
{
	double Number = 0;
	if (!GetNumber(Object, Key, Number) || std::trunc(Number) != Number || Number < double(Min) || Number > double(Max))
	{
		return false;
	}
	OutValue = int64(Number);
	return true;
}

void FQuorvelPolicyIndexReadAhead::Read()
{
	Path = QuorvelSDKOffline::NormalizeDirectory(QuorvelSDKOffline::NormalizeDirectory(FPaths::ProjectDir()) / (FString(PolicyDirectory) + IndexFileName));
	FString Ignored;
	bRead = true;
	if (!QuorvelFiles::IsRegularPath(Path) || !QuorvelFiles::ReadJson(Path, MaxPolicyBytes, Index, Ignored, nullptr, &Sha256))
	{
		Index.Reset();
	}
}

bool QuorvelSDKOffline::ReadPolicyIndex(UQuorvelContract& Contract, const FJsonObject& Descriptor, const FJsonObject& Binding,
	const TSet<FName>& AutomaticPackages, FString& OutError, FQuorvelPolicyIndexReadAhead* ReadAhead)
{
	if (!CheckBinding(Contract, Descriptor, Binding))
	{
		return FailBaseline(OutError, IndexReason::Binding);
	}
	const FKeys& Key = Keys();
	FString IndexKey;
	GetString(Binding, Key.IndexFile, IndexKey);
	TSharedPtr<FJsonObject> Index;
	if (!VerifyPayloadManifest(Descriptor, IndexKey, FString(PolicyDirectory) + IndexFileName, Index, OutError, ReadAhead))
	{
		return false;
	}
	if (!CheckIndexBinding(*Index, Binding, AutomaticPackages.Num()))
	{
		return FailBaseline(OutError, IndexReason::Coverage);
	}
	const FJsonObject* Files = nullptr;
	GetObject(Descriptor, Key.Files, Files);
	// The index is this call's own: its records are freed in parts once read (below).
	TArray<TSharedPtr<FJsonValue>>& Values = static_cast<FJsonValueArray&>(*Index->Values.FindChecked(Key.Packages)).Value;
	FRecordReader Reader(Values, AutomaticPackages, Files, NormalizeDirectory(FPaths::ProjectDir()));
	Reader.ReadAll();
	// In index order up to the first record that failed steps 4a or 4b; then steps 4c and 4d for
	// the records before it, record by record, so the first failure reported is the one the steps
	// in their order meet first.
	FQuorvelDependencyPolicySet Set;
	Set.PoliciesByPackage.Reserve(AutomaticPackages.Num());
	TArray<FRecordRead>& Reads = Reader.GetReads();
	TArray<const FQuorvelDependencyPolicyRecord*> Records;
	Records.Reserve(Reads.Num());
	const TCHAR* RecordFailure = nullptr;
	int32 Accepted = 0;
	for (; Accepted < Reads.Num(); ++Accepted)
	{
		FRecordRead& Read = Reads[Accepted];
		RecordFailure = Read.Failure != nullptr ? Read.Failure : (Set.PoliciesByPackage.Contains(Read.Name) ? IndexReason::InvalidRecord : nullptr);
		if (RecordFailure != nullptr)
		{
			break;
		}
		Records.Add(Read.Record.Get());
		Set.PoliciesByPackage.Add(Read.Name, MoveTemp(Read.Record));
	}
	for (int32 Position = 0; Position < Accepted; ++Position)
	{
		const FQuorvelDependencyPolicyRecord& Record = *Records[Position];
		if (Reads[Position].SidecarSize < 0 || Reads[Position].SidecarSize != Record.PolicyBytes)
		{
			return FailBaseline(OutError, IndexReason::SidecarSize);
		}
		const bool bMapLists = !Record.MapPackages.IsEmpty() || !Record.MapSourcePackages.IsEmpty() || !Record.MapSourceRoots.IsEmpty();
		if (bMapLists && !FStringView(Record.ClassPath).Equals(WorldClassPath, ESearchCase::IgnoreCase))
		{
			return FailBaseline(OutError, IndexReason::NonWorldMaps);
		}
	}
	if (RecordFailure != nullptr)
	{
		return FailBaseline(OutError, RecordFailure);
	}
	// Every record passed, so each has its lines made (Records[Position] is the read at Position).
	FString SourceSha256;
	GetString(Binding, Key.SourceManifestSha256, SourceSha256);
	// The source digest and the map families are worked out side by side, and the index's
	// document is freed in parts meanwhile: the records read hold all they need.
	FString Digest;
	FString FamiliesError;
	bool bFamilies = false;
	constexpr int32 FreeParts = 4;
	ParallelFor(FreeParts + 2, [&](int32 Work) {
		if (Work == FreeParts)
		{
			Digest = Reader.HasManifestLines()
				? QuorvelCommandletWork::SourceManifestDigest(Records, [&Reader](int32 Position) { return Reader.GetManifestLines(Position); })
				: QuorvelCommandletWork::SourceManifestDigest(Records);
		}
		else if (Work == FreeParts + 1)
		{
			bFamilies = AssignMapFamilies(Set, FamiliesError);
		}
		else
		{
			const int32 End = Values.Num() * (Work + 1) / FreeParts;
			for (int32 Position = Values.Num() * Work / FreeParts; Position < End; ++Position)
			{
				Values[Position].Reset();
			}
		}
	});
	if (!Digest.Equals(SourceSha256, ESearchCase::IgnoreCase))
	{
		return FailBaseline(OutError, IndexReason::SourceDigest);
	}
	if (!bFamilies)
	{
		OutError = FamiliesError;
		return false;
	}
	return FQuorvelReadOnlyPolicyRegistry::Get().Commit(Contract, MoveTemp(Set), OutError);
}

bool QuorvelSDKOffline::VerifyPayloadManifest(const FJsonObject& Descriptor, const FString& Key, const FString& RelativePath,
	TSharedPtr<FJsonObject>& OutObject, FString& OutError, FQuorvelPolicyIndexReadAhead* ReadAhead)
{
	const FJsonObject* Files = nullptr;
	const FJsonObject* Entry = nullptr;
	if (!GetObject(Descriptor, Keys().Files, Files) || !GetObject(*Files, Key, Entry))
	{
		return FailBaseline(OutError, IndexReason::PayloadAbsent + Key);
	}
	FString Sha256;
	int64 Bytes = 0;
	if (!GetString(*Entry, Keys().Sha256, Sha256) || !IsSha256Hex(Sha256) || !ReadWholeNumber(*Entry, Keys().Bytes, MinPolicyBytes, MaxPolicyBytes, Bytes))
	{
		return FailBaseline(OutError, IndexReason::InvalidPayloadManifest);
	}
	const FString Root = NormalizeDirectory(FPaths::ProjectDir());
	const FString Path = NormalizeDirectory(Root / RelativePath);
	// The digest is of the bytes the reader parsed, so the content used is the content hashed.
	FString Digest;
	FString Ignored;
	const auto ReadObject = [&]() {
		if (ReadAhead == nullptr || !ReadAhead->bRead || !ReadAhead->Path.Equals(Path, ESearchCase::CaseSensitive))
		{
			return QuorvelFiles::ReadJson(Path, MaxPolicyBytes, OutObject, Ignored, nullptr, &Digest);
		}
		OutObject = MoveTemp(ReadAhead->Index);
		Digest = MoveTemp(ReadAhead->Sha256);
		ReadAhead->bRead = false;
		return OutObject.IsValid();
	};
	if (!FPaths::IsUnderDirectory(Path, Root) || !QuorvelFiles::IsRegularPath(Path) || IFileManager::Get().FileSize(*Path) != Bytes || !ReadObject()
		|| !Digest.Equals(Sha256, ESearchCase::IgnoreCase))
	{
		OutObject.Reset();
		return FailBaseline(OutError, IndexReason::PayloadMismatch + RelativePath);
	}
	return true;
}

bool QuorvelSDKOffline::ReadPackageList(const FJsonObject& Object, const FString& Key, TArray<FString>& OutList, FString& OutError)
{
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	return (GetArray(Object, Key, Values) && ReadList(Values, OutList)) || FailBaseline(OutError, IndexReason::InvalidRecord);
}

bool QuorvelSDKOffline::ReadSourceFileRecords(const FJsonObject& Record, TArray<FQuorvelSourceFileRecord>& OutRecords, FString& OutError)
{
	FQuorvelRecordedSourceTrees Sources;
	return ReadSourceFileRecords(Record, OutRecords, OutError, Sources);
}

bool QuorvelSDKOffline::ReadSourceFileRecords(const FJsonObject& Record, TArray<FQuorvelSourceFileRecord>& OutRecords, FString& OutError,
	FQuorvelRecordedSourceTrees& Sources)
{
	const TArray<TSharedPtr<FJsonValue>>* Values = nullptr;
	return (GetArray(Record, Keys().SourceFiles, Values) && ReadSources(Values, OutRecords, Sources)) || FailBaseline(OutError, IndexReason::InvalidRecord);
}
