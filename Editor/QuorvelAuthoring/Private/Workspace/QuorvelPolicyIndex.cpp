#include "Workspace/QuorvelPolicyIndex.h"
#include "Workspace/QuorvelPolicyIndexText.h"
#include "Common/QuorvelEngineJson.h"
#include "Common/QuorvelLinkFreeTree.h"
#include "Workspace/QuorvelSDKCompilerFiles.h"
#include "Common/QuorvelEditorPaths.h"
#include "Workspace/QuorvelSDKOffline.h"
#include "Workspace/QuorvelSourceManifest.h"

#include "Policy/QuorvelReadOnlyPolicies.h"

#include "QuorvelContract.h"
#include "QuorvelFiles.h"
#include "QuorvelSha256.h"
#include "QuorvelSdkBinding.h"

#include "Async/ParallelFor.h"
#include "Templates/UniquePtr.h"
#include "Containers/StringConv.h"
#include "HAL/PlatformString.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"

#include <atomic>
#include <cmath>

namespace
{
	using namespace QuorvelSDKOffline;
	using QuorvelEditorPaths::NormalizeDirectory;
	using QuorvelAssetPolicy::FailBaseline;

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
		const FString Files = TEXT("files");
		const FString PackagePath = QuorvelPolicyIndexFields::Record[0];
		const FString ObjectPath = QuorvelPolicyIndexFields::Record[1];
		const FString ClassPath = QuorvelPolicyIndexFields::Record[2];
		const FString PolicyFile = QuorvelPolicyIndexFields::Record[3];
		const FString PolicySha256 = QuorvelPolicyIndexFields::Record[4];
		const FString PolicyBytes = QuorvelPolicyIndexFields::Record[5];
		const FString MapPackages = QuorvelPolicyIndexFields::Record[6];
		const FString MapSourcePackages = QuorvelPolicyIndexFields::Record[7];
		const FString MapSourceRoots = QuorvelPolicyIndexFields::Record[8];
		const FString SourceFiles = QuorvelPolicyIndexFields::Record[9];
		const FString Root = QuorvelPolicyIndexFields::Source[0];
		const FString Path = QuorvelPolicyIndexFields::Source[1];
		const FString Sha256 = QuorvelPolicyIndexFields::Source[2];
		const FString Bytes = QuorvelPolicyIndexFields::Source[3];
		const FString* const RecordNames[QuorvelPolicyIndexFields::RecordCount] = {
			&PackagePath, &ObjectPath, &ClassPath, &PolicyFile, &PolicySha256, &PolicyBytes, &MapPackages, &MapSourcePackages, &MapSourceRoots, &SourceFiles};
		const FString* const SourceNames[QuorvelPolicyIndexFields::SourceCount] = {&Root, &Path, &Sha256, &Bytes};
	};

	// A JSON number that is a whole number within [Min, Max].
	bool ToWholeNumber(double Number, int64 Min, int64 Max, int64& OutValue)
	{
		if (std::trunc(Number) != Number || Number < double(Min) || Number > double(Max))
		{
			return false;
		}
		OutValue = int64(Number);
		return true;
	}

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
		bool GetWholeNumber(int32 Index, int64 Min, int64 Max, int64& OutValue) const
		{
			double Number = 0;
			return GetNumber(Index, Number) && ToWholeNumber(Number, Min, Max, OutValue);
		}
		const TArray<TSharedPtr<FJsonValue>>* GetArray(int32 Index) const
		{
			const TArray<TSharedPtr<FJsonValue>>* Array = nullptr;
			const FJsonValue* Value = Get(Index, EJson::Array);
			return Value != nullptr && Value->TryGetArray(Array) ? Array : nullptr;
		}

		const FJsonValue* Found[Count] = {};
	};

	// The same answers from a record or a source read from the index's text (Values in the field
	// names' order). Each field is read once, so its string is moved out.
	template <typename FValue>
	struct TTextFields
	{
		bool GetString(int32 Index, FString& OutValue) const
		{
			if (Values[Index].Kind != EQuorvelIndexTextKind::String)
			{
				return false;
			}
			OutValue = MoveTemp(Values[Index].String);
			return true;
		}
		bool GetWholeNumber(int32 Index, int64 Min, int64 Max, int64& OutValue) const
		{
			return Values[Index].Kind == EQuorvelIndexTextKind::Number && ToWholeNumber(Values[Index].Number, Min, Max, OutValue);
		}
		TArray<FQuorvelIndexTextElement>* GetArray(int32 Index) const
		{
			return Values[Index].Kind == EQuorvelIndexTextKind::Array ? &Values[Index].Elements : nullptr;
		}

		FValue* Values;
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
		int32 Room = StackUnits * 3;
		if (Units > StackUnits)
		{
			Heap.SetNumUninitialized(FPlatformString::ConvertedLength<UTF8CHAR>(*PackagePath, Units));
			Bytes = Heap.GetData();
			Room = Heap.Num();
		}
		const int32 ByteCount = int32(FPlatformString::Convert(Bytes, Room, *PackagePath, Units) - Bytes);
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
	bool CheckIndexBinding(const FQuorvelPolicyIndexText& Text, const FJsonObject& Binding, int32 AutomaticCount)
	{
		const FJsonObject& Index = Text.GetRoot();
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
		return Text.NumRecords() == AutomaticCount;
	}

	// An array element that is a string, copied or (from the index's text) moved out.
	bool GetElementString(const TSharedPtr<FJsonValue>& Value, FString& OutValue)
	{
		return Value.IsValid() && Value->Type == EJson::String && Value->TryGetString(OutValue);
	}

	bool GetElementString(FQuorvelIndexTextElement& Value, FString& OutValue)
	{
		if (Value.Kind != EQuorvelIndexTextKind::String)
		{
			return false;
		}
		OutValue = MoveTemp(Value.String);
		return true;
	}

	// The package list rule (ReadPackageList) for the member Values (null: missing or no array).
	template <typename FArray>
	bool ReadList(FArray* Values, TArray<FString>& OutList)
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
		for (auto& Value : *Values)
		{
			FString Package;
			bool bRepeated = false;
			if (!GetElementString(Value, Package) || !IsPackageName(Package) || (Seen.Add(FName(*Package), &bRepeated), bRepeated))
			{
				return false;
			}
			OutList.Add(MoveTemp(Package));
		}
		return true;
	}

	// A source's fields, before its path is resolved.
	template <typename FFields>
	bool ReadSourceFields(const FFields& Fields, FQuorvelSourceFileRecord& Source)
	{
		return Fields.GetString(0, Source.Root) && Fields.GetString(1, Source.Path) && Fields.GetString(2, Source.Sha256) && IsSha256Hex(Source.Sha256)
			&& Fields.GetWholeNumber(3, 0, MaxSourceFileBytes, Source.Bytes);
	}

	bool ReadSourceElement(const TSharedPtr<FJsonValue>& Value, FQuorvelSourceFileRecord& Source)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		return Value.IsValid() && Value->Type == EJson::Object && Value->TryGetObject(Object)
			&& ReadSourceFields(TFields<QuorvelPolicyIndexFields::SourceCount>(**Object, Keys().SourceNames), Source);
	}

	bool ReadSourceElement(FQuorvelIndexTextElement& Value, FQuorvelSourceFileRecord& Source)
	{
		return Value.Kind == EQuorvelIndexTextKind::Object && ReadSourceFields(TTextFields<FQuorvelIndexTextValue>{Value.Fields}, Source);
	}

	// The source record rule (ReadSourceFileRecords) for the member Values (null: missing or no
	// array).
	template <typename FArray>
	bool ReadSources(FArray* Values, TArray<FQuorvelSourceFileRecord>& OutRecords, FQuorvelRecordedSourceTrees& Sources)
	{
		if (Values == nullptr || Values->IsEmpty() || Values->Num() > MaxPolicyListEntries)
		{
			return false;
		}
		// A single source cannot repeat another; several are told apart by their lower-cased root and
		// path.
		TSet<FString> Seen;
		OutRecords.Reset(Values->Num());
		FString Resolved;
		FString Ignored;
		for (auto& Value : *Values)
		{
			FQuorvelSourceFileRecord Source;
			if (!ReadSourceElement(Value, Source) || !QuorvelAssetPolicy::ResolveRecordedSourcePath(Source, Resolved, Ignored, Sources))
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
	template <typename FFields>
	bool ReadRecordFields(const FFields& Fields, const TSet<FName>& AutomaticPackages, FQuorvelRecordedSourceTrees& Sources,
		FQuorvelDependencyPolicyRecord& Out, FName& OutName)
	{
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

	bool ReadRecord(const TSharedPtr<FJsonValue>& Value, const TSet<FName>& AutomaticPackages, FQuorvelRecordedSourceTrees& Sources,
		FQuorvelDependencyPolicyRecord& Out, FName& OutName)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		return Value.IsValid() && Value->Type == EJson::Object && Value->TryGetObject(Object)
			&& ReadRecordFields(TFields<QuorvelPolicyIndexFields::RecordCount>(**Object, Keys().RecordNames), AutomaticPackages, Sources, Out, OutName);
	}

	bool ReadRecord(FQuorvelIndexRecordText& Text, const TSet<FName>& AutomaticPackages, FQuorvelRecordedSourceTrees& Sources,
		FQuorvelDependencyPolicyRecord& Out, FName& OutName)
	{
		return ReadRecordFields(TTextFields<FQuorvelIndexTextMember>{Text.Members}, AutomaticPackages, Sources, Out, OutName);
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

		FRecordReader(FQuorvelPolicyIndexText& InIndex, const TSet<FName>& InAutomaticPackages, const FJsonObject* InFiles, const FString& InProjectDir)
			: Index(InIndex)
			, Values(InIndex.IsPlain() ? nullptr : &InIndex.GetDocumentRecords())
			, AutomaticPackages(InAutomaticPackages)
			, Files(InFiles)
			, ProjectDir(InProjectDir)
			, SidecarFolder(NormalizeDirectory(InProjectDir / PolicyDirectory) + TEXT("/"))
		{
			Reads.SetNum(Index.NumRecords());
			ManifestParts.SetNum((Reads.Num() + RecordsPerBatch - 1) / RecordsPerBatch);
		}

		// Steps 4a (but the rule against earlier records: a package listed twice) and 4b for every
		// record, and the size of each sidecar named by a record that passed them, in batches on
		// several threads. Records are read on their own, so each batch has its own link checks of
		// the folders on the way (each folder read once per batch) and writes only its own reads.
		// False when a record of the index's plain reading is not in the plain layout.
		bool ReadAll()
		{
			ParallelFor(ManifestParts.Num(), [this](int32 Batch) { ReadBatch(Batch); });
			return !bOutsidePlainLayout;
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
			const int32 End = FMath::Min(Reads.Num(), (Batch + 1) * RecordsPerBatch);
			FQuorvelIndexRecordText Text;
			for (int32 Position = Batch * RecordsPerBatch; Position < End; ++Position)
			{
				FRecordRead& Out = Reads[Position];
				Out.Record = MakeUnique<FQuorvelDependencyPolicyRecord>();
				if (Values == nullptr && (bOutsidePlainLayout.load(std::memory_order_relaxed) || !Index.ParseRecord(Position, Text)))
				{
					bOutsidePlainLayout = true;
					return;
				}
				if (!(Values == nullptr ? ReadRecord(Text, AutomaticPackages, Sources, *Out.Record, Out.Name)
										: ReadRecord((*Values)[Position], AutomaticPackages, Sources, *Out.Record, Out.Name)))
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

		const FQuorvelPolicyIndexText& Index;
		// The document's records, or null for the plain reading.
		const TArray<TSharedPtr<FJsonValue>>* const Values;
		std::atomic<bool> bOutsidePlainLayout{false};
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
	return GetNumber(Object, Key, Number) && ToWholeNumber(Number, Min, Max, OutValue);
}

namespace
{
	// VerifyPayloadManifest's checks around the reading of the payload: ReadPayload(Path, Digest)
	// reads it, with the digest of the bytes it parsed, so that the content used is the content
	// hashed.
	template <typename FReadPayload>
	bool VerifyPayload(const FJsonObject& Descriptor, const FString& Key, const FString& RelativePath, FString& OutError, FReadPayload ReadPayload)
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
		FString Digest;
		if (!FPaths::IsUnderDirectory(Path, Root) || !QuorvelFiles::IsRegularPath(Path) || IFileManager::Get().FileSize(*Path) != Bytes || !ReadPayload(Path, Digest)
			|| !Digest.Equals(Sha256, ESearchCase::IgnoreCase))
		{
			return FailBaseline(OutError, IndexReason::PayloadMismatch + RelativePath);
		}
		return true;
	}

	const FString& IndexRelativePath()
	{
		static const FString Made = FString(PolicyDirectory) + IndexFileName;
		return Made;
	}

	// Steps 3 to 4b on the index as read; false with OutError on a failure. A check that fails on
	// the plain reading, or a record outside the plain layout, may come of a text that is no JSON
	// at all: the whole document is parsed then, and the steps run again on it.
	bool ReadRecords(FQuorvelPolicyIndexText& Index, const FJsonObject& Binding, const TSet<FName>& AutomaticPackages, const FJsonObject* Files,
		TUniquePtr<FRecordReader>& OutReader, FString& OutError)
	{
		const FString ProjectDir = NormalizeDirectory(FPaths::ProjectDir());
		if (Index.IsPlain())
		{
			if (CheckIndexBinding(Index, Binding, AutomaticPackages.Num()))
			{
				OutReader = MakeUnique<FRecordReader>(Index, AutomaticPackages, Files, ProjectDir);
				if (OutReader->ReadAll())
				{
					return true;
				}
				OutReader.Reset();
			}
			if (!Index.ReadDocument())
			{
				return FailBaseline(OutError, IndexReason::PayloadMismatch + IndexRelativePath());
			}
		}
		if (!CheckIndexBinding(Index, Binding, AutomaticPackages.Num()))
		{
			return FailBaseline(OutError, IndexReason::Coverage);
		}
		OutReader = MakeUnique<FRecordReader>(Index, AutomaticPackages, Files, ProjectDir);
		OutReader->ReadAll();
		return true;
	}
}

void FQuorvelPolicyIndexReadAhead::Read()
{
	Path = QuorvelEditorPaths::NormalizeDirectory(QuorvelEditorPaths::NormalizeDirectory(FPaths::ProjectDir()) / IndexRelativePath());
	bRead = true;
	if (!QuorvelFiles::IsRegularPath(Path) || !Index.Read(Path, MaxPolicyBytes))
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
	// The index's text is this call's own: what is left of it is freed once the records are read
	// (below).
	FQuorvelPolicyIndexText Index;
	const bool bVerified = VerifyPayload(Descriptor, IndexKey, IndexRelativePath(), OutError, [&Index, ReadAhead](const FString& Path, FString& OutDigest) {
		if (ReadAhead != nullptr && ReadAhead->bRead && ReadAhead->Path.Equals(Path, ESearchCase::CaseSensitive))
		{
			Index = MoveTemp(ReadAhead->Index);
			ReadAhead->bRead = false;
		}
		else
		{
			Index.Read(Path, MaxPolicyBytes);
		}
		OutDigest = Index.GetSha256();
		return Index.IsRead();
	});
	const FJsonObject* Files = nullptr;
	GetObject(Descriptor, Key.Files, Files);
	TUniquePtr<FRecordReader> ReaderMade;
	if (!bVerified || !ReadRecords(Index, Binding, AutomaticPackages, Files, ReaderMade, OutError))
	{
		return false;
	}
	FRecordReader& Reader = *ReaderMade;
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
	// The source digest and the map families are worked out side by side, and the index's text
	// (or its document's records, in parts) freed meanwhile: the records read hold all they need.
	FString Digest;
	FString FamiliesError;
	bool bFamilies = false;
	constexpr int32 FreeParts = 4;
	const bool bPlain = Index.IsPlain();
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
		else if (bPlain)
		{
			if (Work == 0)
			{
				Index.Reset();
			}
		}
		else
		{
			TArray<TSharedPtr<FJsonValue>>& Values = Index.GetDocumentRecords();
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
	TSharedPtr<FJsonObject>& OutObject, FString& OutError)
{
	const bool bVerified = VerifyPayload(Descriptor, Key, RelativePath, OutError, [&OutObject](const FString& Path, FString& OutDigest) {
		FString Ignored;
		return QuorvelFiles::ReadJson(Path, MaxPolicyBytes, OutObject, Ignored, nullptr, &OutDigest);
	});
	if (!bVerified)
	{
		OutObject.Reset();
	}
	return bVerified;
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
