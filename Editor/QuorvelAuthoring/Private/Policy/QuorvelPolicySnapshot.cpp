#include "Policy/QuorvelPolicySnapshot.h"

#include "Adapters/QuorvelAssetAdapterRegistry.h"
#include "Adapters/QuorvelAssetSnapshot.h"
#include "Adapters/QuorvelCaptureScope.h"
#include "Adapters/QuorvelBoneTrackExport.h"
#include "Adapters/QuorvelDerivedProperties.h"
#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelSemanticFields.h"
#include "Policy/QuorvelBaselineValues.h"
#include "Policy/QuorvelComponentTemplates.h"
#include "Adapters/QuorvelSourceText.h"
#include "Animation/Skeleton.h"
#include "EdGraph/EdGraph.h"
#include "EdGraph/EdGraphNode.h"
#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/DataTable.h"
#include "Engine/SkeletalMeshSocket.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshSocket.h"
#include "Engine/Texture.h"
#include "Engine/World.h"
#include "Policy/QuorvelBlueprintSignatures.h"
#include "Policy/QuorvelHostEvents.h"
#include "Policy/QuorvelMapSceneSnapshot.h"
#include "QuorvelDataTablePatches.h"
#include "QuorvelSocketPatch.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	bool IsDotParent(const FString& RulePath, const FString& Path)
	{
		return Path.Len() > RulePath.Len() && Path[RulePath.Len()] == TCHAR('.') && Path.StartsWith(RulePath, ESearchCase::IgnoreCase);
	}

	bool IsTexturePixelState(const FProperty* Property, const UObject* Owner)
	{
		if (!Owner->IsA<UTexture>())
		{
			return false;
		}
		const UStruct* Declaring = Property->GetOwnerStruct();
		const FString DeclaringPath = Declaring ? Declaring->GetPathName() : FString();
		return DeclaringPath == TEXT("/Script/Engine.TextureSource") || (Property->GetFName() == FName(TEXT("Source")) && DeclaringPath == TEXT("/Script/Engine.Texture"));
	}

	const UBlueprint* GeneratingBlueprint(const UObject* Object)
	{
		return Object ? Cast<UBlueprint>(Object->GetClass()->ClassGeneratedBy) : nullptr;
	}

	bool IsSkippedSnapshotProperty(const FProperty* Property, bool bEmptyPrefix, const UObject* Owner)
	{
		static const FName UberGraphFrame(TEXT("UberGraphFrame"));
		if (Property->HasAnyPropertyFlags(CPF_Transient | CPF_Deprecated | CPF_SkipSerialization) || Property->GetFName() == UberGraphFrame
			|| QuorvelAssetAdapters::IsDerivedProperty(Property) || IsTexturePixelState(Property, Owner))
		{
			return true;
		}
		if (bEmptyPrefix)
		{
			if (const UBlueprint* Blueprint = GeneratingBlueprint(Owner))
			{
				return IsTimelineGeneratedName(Blueprint, Property->GetFName());
			}
		}
		return false;
	}

	// Out (empty) = A + B, in one block of their length.
	FORCEINLINE void SetJoined(FString& Out, const TCHAR* A, int32 ALen, const TCHAR* B, int32 BLen)
	{
		const int32 Len = ALen + BLen;
		if (Len == 0)
		{
			return;
		}
		TArray<TCHAR>& Units = Out.GetCharArray();
		Units.Reserve(Len + 1);
		Units.SetNumUninitialized(Len + 1, false);
		TCHAR* const Dest = Units.GetData();
		FMemory::Memcpy(Dest, A, static_cast<SIZE_T>(ALen) * sizeof(TCHAR));
		FMemory::Memcpy(Dest + ALen, B, static_cast<SIZE_T>(BLen) * sizeof(TCHAR));
		Dest[Len] = 0;
	}

	// The companions of the records one snapshot writes (QuorvelBaselineValues.h), appended after all
	// of its records, so that none comes between a table's rows or an object's members. A snapshot
	// taken inside another has its own.
	class FExactCompanions
	{
	public:
		FExactCompanions()
			: Outer(Innermost)
		{
			Innermost = this;
		}
		~FExactCompanions() { Innermost = Outer; }
		FExactCompanions(const FExactCompanions&) = delete;
		FExactCompanions& operator=(const FExactCompanions&) = delete;

		static FExactCompanions* Current() { return Innermost; }

		TArray<FQuorvelAssetFieldInfo> Fields;

	private:
		FExactCompanions* Outer;
		static inline FExactCompanions* Innermost = nullptr;
	};

	// The property records of one struct type held by one owner, worked out once and written for
	// each value: the rows of a table share them. Members follow their struct, as they are written.
	//
	// A record's text is the engine's export of its value, empty when the value equals the
	// property's zero value. The engine exports a struct without a text form of its own as
	// "(" + Field=text of each field, in field order, + ")", so the text of such a struct is put
	// together from its members' texts: each number of a row is printed once. Numbers, flags and
	// names print from their bytes alone, so a member keeps its text while its bytes stay the same
	// (the rows of a table mostly share values).
	class FPropertyRecordPlan
	{
	public:
		FPropertyRecordPlan(const UStruct* InStruct, bool bEmptyPrefix, UObject* InOwner, const FQuorvelAssetRule& InRule, bool bContainerText = false)
			: Struct(InStruct)
			, Owner(InOwner)
			, Rule(InRule)
			, bDefault(InOwner != nullptr && InOwner->HasAnyFlags(RF_ClassDefaultObject))
		{
			Add(Struct, INDEX_NONE, FString(), bEmptyPrefix);
			if (bContainerText && Struct != nullptr)
			{
				ContainerMembers = AddMembers(Struct, INDEX_NONE);
			}
			States.SetNum(Records.Num());
			MarkExactRecords();
		}

		~FPropertyRecordPlan()
		{
			for (int32 Index = 0; Index < Records.Num(); ++Index)
			{
				if (void* ZeroValue = States[Index].ZeroValue)
				{
					Records[Index].Property->DestroyValue(ZeroValue);
					FMemory::Free(ZeroValue);
				}
			}
		}

		FPropertyRecordPlan(const FPropertyRecordPlan&) = delete;
		FPropertyRecordPlan& operator=(const FPropertyRecordPlan&) = delete;

		int32 Num() const { return Records.Num(); }
		// The length of a record's path below the prefix.
		int32 PathLen(int32 Index) const { return Records[Index].Path.Len(); }

		// Appends the records of the value at Container, their paths behind Prefix. Records whose
		// value is at Deferred get no text: their indexes in Fields are added to DeferredRecords.
		void Write(const void* Container, const FString& Prefix, TArray<FQuorvelAssetFieldInfo>& Fields, const void* Deferred = nullptr,
			TArray<int32>* DeferredRecords = nullptr)
		{
			if (Container == nullptr)
			{
				return;
			}
			// Raw element pointers: every record of every row passes here, and checked indexing
			// costs more than the rest of a record's bookkeeping.
			const int32 NumRecords = Records.Num();
			const FRecord* const RecordData = Records.GetData();
			FState* const StateData = States.GetData();
			const int32 First = Fields.AddDefaulted(NumRecords);
			FQuorvelAssetFieldInfo* const FieldData = Fields.GetData() + First;
			for (int32 Index = 0; Index < NumRecords; ++Index)
			{
				const FRecord& Record = RecordData[Index];
				FState& State = StateData[Index];
				const void* Holder = Record.Parent == INDEX_NONE ? Container : StateData[Record.Parent].Value;
				State.Value = Record.Property->ContainerPtrToValuePtr<void>(Holder);
				FQuorvelAssetFieldInfo& Field = FieldData[Index];
				SetJoined(Field.Path, *Prefix, Prefix.Len(), *Record.Path, Record.Path.Len());
				SetJoined(Field.Signature, *Record.Signature, Record.Signature.Len(), nullptr, 0);
				Field.bPublic = Record.bPublic;
				Field.bEditable = Record.bEditable;
				for (const FQuorvelAssetFieldRule& FieldRule : Rule.Fields)
				{
					if (FieldPathsEqual(FieldRule.Path, Field.Path) || IsDotParent(FieldRule.Path, Field.Path))
					{
						Field.bPublic = Field.bPublic && FieldRule.bPublic;
						Field.bEditable = Field.bEditable && FieldRule.bEditable && Field.bPublic;
					}
				}
				// As ExportText_Direct without a delta: no text for a value equal to the zero value.
				State.bZero = IsZero(Index);
				State.bNeedText = !State.bZero || (Record.bTextForParent && (Record.Parent == INDEX_NONE || StateData[Record.Parent].bNeedText));
			}
			// Members before their structs: a struct's text is made of its members'.
			for (int32 Index = NumRecords - 1; Index >= 0; --Index)
			{
				const FRecord& Record = RecordData[Index];
				FState& State = StateData[Index];
				State.bHasText = false;
				State.bExported = false;
				if (Deferred != nullptr && State.Value == Deferred)
				{
					DeferredRecords->Add(First + Index);
				}
				else if (!Record.bStorageField || State.Value != StateData[Record.Parent].Value)
				{
					WriteText(Index, Container, FieldData[Index]);
				}
			}
			// The engine's row storage has one text form, which it prints for the storage and for its
			// one field alike: the text of a large table is made once.
			for (const int32 Index : StorageFields)
			{
				const FRecord& Record = RecordData[Index];
				if ((Deferred != nullptr && StateData[Index].Value == Deferred) || StateData[Index].Value != StateData[Record.Parent].Value)
				{
					continue;
				}
				if (StateData[Record.Parent].bExported)
				{
					FieldData[Index].BaselineValue = FieldData[Record.Parent].BaselineValue;
					StateData[Index].bExported = true;
				}
				else
				{
					WriteText(Index, Container, FieldData[Index]);
				}
			}
			if (FExactCompanions* Companions = FExactCompanions::Current())
			{
				AddExactCompanions(Fields, First, Deferred, *Companions);
			}
		}

		// After Write of the value at Container: appends the engine's export text of that value as a
		// whole (the plan's struct), from the texts of its records.
		void AppendContainerText(const void* Container, FString& Out)
		{
			AppendStructText(ContainerMembers, Container, Out);
		}

	private:
		// Numbers, flags and names: their bytes, at most this many, decide their text.
		static constexpr int32 MaxKeptBytes = 16;

		void MarkExactRecords()
		{
			TArray<bool> HasRecords;
			HasRecords.Init(false, Records.Num());
			for (const FRecord& Record : Records)
			{
				if (Record.Parent != INDEX_NONE)
				{
					HasRecords[Record.Parent] = true;
				}
			}
			for (int32 Index = 0; Index < Records.Num(); ++Index)
			{
				Records[Index].bExact = !HasRecords[Index] && HoldsInexactNumbers(Records[Index].Property);
				if (Records[Index].bExact)
				{
					ExactRecords.Add(Index);
				}
			}
		}

		// The companions of the records just written at First: each the record's path behind
		// "$Exact.", its flags and the digest of its exact value.
		void AddExactCompanions(const TArray<FQuorvelAssetFieldInfo>& Fields, int32 First, const void* Deferred, FExactCompanions& Companions)
		{
			for (const int32 Index : ExactRecords)
			{
				const FRecord& Record = Records[Index];
				FState& State = States[Index];
				if (Deferred != nullptr && State.Value == Deferred)
				{
					continue;
				}
				FString Digest = !State.ExactDigest.IsEmpty() ? MoveTemp(State.ExactDigest) : ExactValueDigest(Record.Property, State.Value, Owner);
				if (Digest.IsEmpty())
				{
					continue;
				}
				const FQuorvelAssetFieldInfo& Field = Fields[First + Index];
				FQuorvelAssetFieldInfo& Companion = Companions.Fields.AddDefaulted_GetRef();
				Companion.Path = ExactValuePrefix + Field.Path;
				Companion.Signature = ExactValueSignature;
				Companion.BaselineValue = MoveTemp(Digest);
				Companion.bPublic = Field.bPublic;
				Companion.bEditable = Field.bEditable;
			}
		}

		// The elements of a struct's fields in the engine's export order, each with the text before
		// it ("(" or "," + the field's name, its position for fixed-size arrays, "=") and the record
		// of the field's first element (INDEX_NONE for the others and for fields the snapshot leaves
		// out).
		struct FMember
		{
			const FProperty* Property;
			int32 Element;
			int32 Record;
			FString Lead;
		};
		struct FMembers
		{
			int32 First = 0;
			int32 Num = 0;
			// False when the struct has a text form of its own.
			bool bFieldText = false;
		};

		struct FRecord
		{
			const FProperty* Property;
			// The record whose value holds this one's, or INDEX_NONE for the container.
			int32 Parent;
			// The path below the prefix.
			FString Path;
			FString Signature;
			// Before field rules.
			bool bPublic;
			bool bEditable;
			// A field of the engine's data-table row storage.
			bool bStorageField;
			// The text depends on the value's bytes alone.
			bool bKeepsText;
			// The text is wanted whatever the value: the struct or container holding it is written
			// from its members' texts.
			bool bTextForParent;
			// A struct whose text is its fields' texts.
			FMembers Members;
			// The zero value the engine compares a struct with is made once per plan.
			bool bMadeZero;
			// Named as the bone tracks an animation's data model captures in a form of their own.
			bool bMayBeBoneTracks;
			// A record without records of its own whose text rounds numbers: it gets a companion
			// with its exact value.
			bool bExact;
		};

		void Add(const UStruct* InStruct, int32 Parent, const FString& PathPrefix, bool bEmptyPrefix)
		{
			if (InStruct == nullptr)
			{
				return;
			}
			static const FName BoneTracksName(TEXT("BoneAnimationTracks"));
			for (TFieldIterator<FProperty> It(InStruct); It; ++It)
			{
				const FProperty* Property = *It;
				if (IsSkippedSnapshotProperty(Property, bEmptyPrefix, Owner))
				{
					continue;
				}
				const bool bPublic = Rule.bPublic && (!bDefault || Property->HasAnyPropertyFlags(CPF_Edit | CPF_BlueprintVisible));
				const bool bEditable = Rule.bEditable && bPublic && !Property->HasAnyPropertyFlags(CPF_EditConst) && (!bDefault || !Property->HasAnyPropertyFlags(CPF_BlueprintReadOnly));
				const bool bStorageField = Parent != INDEX_NONE && InStruct == FDataTableRowStorage::StaticStruct();
				const bool bKeepsText = (Property->IsA<FNumericProperty>() || Property->IsA<FBoolProperty>() || Property->IsA<FNameProperty>()) && Property->ElementSize <= MaxKeptBytes;
				const int32 Index = Records.Add(FRecord{Property, Parent, PathPrefix + Property->GetName(), Property->GetCPPType(), bPublic, bEditable, bStorageField, bKeepsText, false, FMembers(),
					Property->GetClass() == FStructProperty::StaticClass() && Property->ArrayDim == 1, Property->GetFName() == BoneTracksName, false});
				if (bStorageField)
				{
					StorageFields.Add(Index);
				}
				if (const FStructProperty* StructProperty = CastField<FStructProperty>(Property))
				{
					Add(StructProperty->Struct, Index, Records[Index].Path + TEXT("."), false);
					if (StructProperty->GetClass() == FStructProperty::StaticClass() && StructProperty->Struct != nullptr)
					{
						Records[Index].Members = AddMembers(StructProperty->Struct, Index);
					}
				}
			}
		}

		FMembers AddMembers(const UStruct* InStruct, int32 Parent)
		{
			FMembers Result;
			const UScriptStruct* ScriptStruct = Cast<UScriptStruct>(InStruct);
			Result.bFieldText = ScriptStruct != nullptr && (ScriptStruct->CppStructOps == nullptr || ScriptStruct->CppStructOps->ExportText == nullptr);
			if (!Result.bFieldText)
			{
				return Result;
			}
			Result.First = Members.Num();
			for (TFieldIterator<FProperty> It(InStruct); It; ++It)
			{
				int32 Found = INDEX_NONE;
				for (int32 Index = Parent + 1; Index < Records.Num(); ++Index)
				{
					if (Records[Index].Parent == Parent && Records[Index].Property == *It)
					{
						Found = Index;
						Records[Index].bTextForParent = true;
						break;
					}
				}
				for (int32 Element = 0; Element < It->ArrayDim; ++Element)
				{
					FString Lead = Members.Num() == Result.First ? TEXT("(") : TEXT(",");
					Lead += It->GetName();
					if (It->ArrayDim > 1)
					{
						Lead += FString::Printf(TEXT("[%d]"), Element);
					}
					Lead += TEXT("=");
					Members.Add(FMember{*It, Element, Element == 0 ? Found : INDEX_NONE, MoveTemp(Lead)});
				}
			}
			Result.Num = Members.Num() - Result.First;
			return Result;
		}

		// The value the engine compares with when it is given none: a struct's default-constructed
		// value, made once per plan instead of once per comparison. Null for the other kinds.
		const void* ZeroValue(int32 Index)
		{
			const FProperty* Property = Records[Index].Property;
			if (States[Index].ZeroValue == nullptr && Records[Index].bMadeZero)
			{
				States[Index].ZeroValue = FMemory::MallocZeroed(static_cast<SIZE_T>(FMath::Max(1, Property->ElementSize)), static_cast<uint32>(Property->Alignment));
				Property->InitializeValue(States[Index].ZeroValue);
			}
			return States[Index].ZeroValue;
		}

		void WriteText(int32 Index, const void* Container, FQuorvelAssetFieldInfo& Field)
		{
			const FRecord& Record = Records.GetData()[Index];
			FState& State = States.GetData()[Index];
			State.ExactDigest.Reset();
			if (Record.bMayBeBoneTracks)
			{
				const void* Holder = Record.Parent == INDEX_NONE ? Container : States.GetData()[Record.Parent].Value;
				if (QuorvelAssetAdapters::CaptureBoneAnimationTracks(Record.Property, Holder, Owner, Field.BaselineValue, Record.bExact ? &State.ExactDigest : nullptr))
				{
					return;
				}
			}
			if (State.bNeedText)
			{
				MakeText(Index);
			}
			else if (Record.Members.bFieldText)
			{
				// Its members' texts may change unseen.
				State.bKeptText = false;
			}
			// The record is new: its text is empty.
			if (!State.bZero)
			{
				SetJoined(Field.BaselineValue, *State.Text, State.Text.Len(), nullptr, 0);
			}
			State.bExported = true;
		}

		// Whether the record's value equals the value the engine compares it with. A value whose
		// bytes decide its text decides this too: the answer and the text are kept with the bytes
		// until they change.
		bool IsZero(int32 Index)
		{
			const FRecord& Record = Records.GetData()[Index];
			FState& State = States.GetData()[Index];
			if (!Record.bKeepsText)
			{
				return Record.Property->Identical(State.Value, ZeroValue(Index), 0);
			}
			const SIZE_T Size = static_cast<SIZE_T>(Record.Property->ElementSize);
			if (State.bKept && SameBytes(State.KeptBytes, State.Value, Size))
			{
				return State.bKeptZero;
			}
			FMemory::Memcpy(State.KeptBytes, State.Value, Size);
			State.bKept = true;
			State.bKeptText = false;
			State.bKeptZero = Record.Property->Identical(State.Value, ZeroValue(Index), 0);
			return State.bKeptZero;
		}

		// Memcmp of a few bytes without a call: eight at a time, then one at a time.
		static bool SameBytes(const uint8* Kept, const void* Value, SIZE_T Size)
		{
			const uint8* Bytes = static_cast<const uint8*>(Value);
			SIZE_T Offset = 0;
			for (; Offset + sizeof(uint64) <= Size; Offset += sizeof(uint64))
			{
				uint64 A;
				uint64 B;
				FMemory::Memcpy(&A, Kept + Offset, sizeof(uint64));
				FMemory::Memcpy(&B, Bytes + Offset, sizeof(uint64));
				if (A != B)
				{
					return false;
				}
			}
			for (; Offset < Size; ++Offset)
			{
				if (Kept[Offset] != Bytes[Offset])
				{
					return false;
				}
			}
			return true;
		}

		// States[Index].Text = the engine's export of the record's value.
		void MakeText(int32 Index)
		{
			const FRecord& Record = Records.GetData()[Index];
			FState& State = States.GetData()[Index];
			const void* Value = State.Value;
			FString& Text = State.Text;
			State.bHasText = true;
			if (Record.bKeepsText)
			{
				// IsZero has kept the value's bytes.
				State.bTextRemade = !State.bKeptText;
				if (!State.bKeptText)
				{
					Text.Reset();
					Record.Property->ExportTextItem(Text, Value, nullptr, Owner, PPF_None);
					State.bKeptText = true;
				}
				return;
			}
			State.bTextRemade = true;
			if (Record.Members.bFieldText)
			{
				// Made of its members' texts: it stands while they all do.
				if (State.bKeptText && MembersKeptText(Record.Members))
				{
					State.bTextRemade = false;
					return;
				}
				Text.Reset();
				AppendStructText(Record.Members, Value, Text);
				State.bKeptText = true;
				return;
			}
			Text.Reset();
			Record.Property->ExportTextItem(Text, Value, nullptr, Owner, PPF_None);
		}

		// Whether every member of a struct has a record whose text, made for this value, is the
		// one it had for the previous value.
		bool MembersKeptText(const FMembers& Fields) const
		{
			const FMember* const MemberData = Members.GetData();
			const FState* const StateData = States.GetData();
			for (int32 Index = Fields.First; Index < Fields.First + Fields.Num; ++Index)
			{
				const int32 Member = MemberData[Index].Record;
				if (Member == INDEX_NONE || !StateData[Member].bHasText || StateData[Member].bTextRemade)
				{
					return false;
				}
			}
			return true;
		}

		// The engine's struct text: "(" + name + "=" + text for every element of every field + ")".
		void AppendStructText(const FMembers& Fields, const void* Value, FString& Out)
		{
			if (Fields.Num == 0)
			{
				Out += TEXT("()");
				return;
			}
			const FMember* const MemberData = Members.GetData();
			const FState* const StateData = States.GetData();
			for (int32 Index = Fields.First; Index < Fields.First + Fields.Num; ++Index)
			{
				const FMember& Member = MemberData[Index];
				QuorvelAssetAdapters::AppendShort(Out, *Member.Lead, Member.Lead.Len());
				if (Member.Record != INDEX_NONE && StateData[Member.Record].bHasText)
				{
					const FString& Text = StateData[Member.Record].Text;
					QuorvelAssetAdapters::AppendShort(Out, *Text, Text.Len());
				}
				else
				{
					Member.Property->ExportTextItem(Out, Member.Property->ContainerPtrToValuePtr<void>(Value, Member.Element), nullptr, Owner, PPF_Delimited);
				}
			}
			Out.AppendChar(TEXT(')'));
		}

		const UStruct* Struct;
		UObject* Owner;
		const FQuorvelAssetRule& Rule;
		bool bDefault;
		TArray<FRecord> Records;
		TArray<FMember> Members;
		FMembers ContainerMembers;
		TArray<int32> StorageFields;
		// What Write works out for each record of the value being written.
		struct FState
		{
			const void* Value = nullptr;
			// The value equals the zero value (its record has no text).
			bool bZero = false;
			// Text is wanted: for the record, or for the struct holding it.
			bool bNeedText = false;
			// Text holds the engine's export of Value.
			bool bHasText = false;
			// The record holds the engine's text (not a capture of its own).
			bool bExported = false;
			// KeptBytes hold the bytes of a value whose bytes decide its text: bKeptZero is the
			// zero test's answer for them, and Text their text when bKeptText. For a struct made of
			// its members' texts, bKeptText says that Text was made from them when last written.
			bool bKept = false;
			bool bKeptZero = false;
			bool bKeptText = false;
			// MakeText changed Text.
			bool bTextRemade = true;
			uint8 KeptBytes[MaxKeptBytes] = {};
			FString Text;
			// The struct value the engine compares with when given none, made once per plan.
			void* ZeroValue = nullptr;
			// The digest of the exact value, when its record's capture gave one.
			FString ExactDigest;
		};
		TArray<FState> States;
		TArray<int32> ExactRecords;
	};

	// Owned subobjects (not the asset itself), ordered by full path name.
	void CaptureOwnedSource(UObject* Object, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo, bool& bOutFailed)
	{
		TArray<UObject*> Owned;
		FString Error;
		if (!QuorvelAssetAdapters::CollectOwnedSource(Object, Object, Owned, Error))
		{
			AddFieldRecord(OutInfo.Fields, SemanticErrorPath, FString(), Error, ERecordAccess::Hidden);
			bOutFailed = true;
			return;
		}
		Owned.Remove(Object);
		TArray<TPair<FString, UObject*>> Sorted;
		for (UObject* Sub : Owned)
		{
			Sorted.Emplace(Sub ? Sub->GetPathName() : FString(), Sub);
		}
		Sorted.StableSort([](const TPair<FString, UObject*>& A, const TPair<FString, UObject*>& B) { return QuorvelAssetAdapters::CanonicalLess(A.Key, B.Key); });
		for (const TPair<FString, UObject*>& Entry : Sorted)
		{
			UObject* Sub = Entry.Value;
			if (Sub == nullptr || Sub->IsA<UEdGraph>() || Sub->IsA<UEdGraphNode>())
			{
				continue;
			}
			TArray<FString> Domains;
			if (QuorvelAssetAdapters::EditDomains(Object, Sub, nullptr, Domains) && !Domains.IsEmpty())
			{
				continue;
			}
			CapturePropertyFields(Sub->GetClass(), Sub, TEXT("Objects.") + Sub->GetPathName(Object) + TEXT("."), Sub, Rule, OutInfo.Fields);
		}
		for (const TPair<FString, UObject*>& Entry : Sorted)
		{
			if (const UEdGraph* Graph = Cast<UEdGraph>(Entry.Value))
			{
				FQuorvelAssetFieldInfo& Field = AddFieldRecord(OutInfo.Fields, TEXT("$Graph.") + Graph->GetPathName(Object), Graph->GetClass()->GetPathName(), GraphSignature(Graph), ERecordAccess::Hidden);
				ApplyWholeObjectFlags(Field, Rule);
			}
		}
	}

	// More than a table's snapshot appends after its rows.
	constexpr int32 RecordsAfterRows = 16;

	// The records of a table's row storage ("RowMap" and its one field): the engine's text of the
	// storage is the text of every row, so the rows' records write it as they are captured instead
	// of the engine exporting the whole table once more.
	struct FRowStorageRecords
	{
		// The storage, when its text is left to the rows.
		const FDataTableRowStorage* Storage = nullptr;
		// The records that take its text, by their place in the fields.
		TArray<int32> Records;
	};

	// Whether the engine prints a value of the struct as its fields' texts.
	bool HasFieldText(const UScriptStruct* Struct)
	{
		return Struct != nullptr && (Struct->CppStructOps == nullptr || Struct->CppStructOps->ExportText == nullptr);
	}

	FRowStorageRecords LeaveRowStorageToRows(UObject* Object)
	{
		FRowStorageRecords Result;
		const UDataTable* Table = Cast<UDataTable>(Object);
		// A storage of another struct than the table's would be dropped by the rows' capture.
		if (Table != nullptr && Table->RowStruct != nullptr && Table->RowMap.Struct == Table->RowStruct && HasFieldText(Table->RowStruct))
		{
			Result.Storage = &Table->RowMap;
		}
		return Result;
	}

	// The engine's export of the storage for each record left to the rows, when the rows are not
	// captured.
	void ExportRowStorage(const FRowStorageRecords& Storage, UObject* Owner, TArray<FQuorvelAssetFieldInfo>& Fields)
	{
		const FProperty* Property = Storage.Records.IsEmpty() ? nullptr : UDataTable::StaticClass()->FindPropertyByName(TEXT("RowMap"));
		for (const int32 Index : Storage.Records)
		{
			Property->ExportText_Direct(Fields[Index].BaselineValue, Storage.Storage, nullptr, Owner, PPF_None);
		}
	}

	// A row name as the engine's storage text quotes it: '"' and '\\' behind a '\\'.
	void AppendQuotedRowName(FString& Out, const TCHAR* Name, int32 Len)
	{
		using QuorvelAssetAdapters::AppendShort;
		AppendShort(Out, TEXT("\""), 1);
		int32 Run = 0;
		for (int32 Index = 0; Index < Len; ++Index)
		{
			if (Name[Index] == TEXT('"') || Name[Index] == TEXT('\\'))
			{
				AppendShort(Out, Name + Run, Index - Run);
				AppendShort(Out, TEXT("\\"), 1);
				Run = Index;
			}
		}
		AppendShort(Out, Name + Run, Len - Run);
		AppendShort(Out, TEXT("\""), 1);
	}

	// Appends a name as the engine prints it: its plain name, then "_" and the number when it has
	// one. The rows of a table mostly share a plain name ("Row_1", "Row_2"), so the last one looked
	// up is kept.
	class FRowNamePrinter
	{
	public:
		void Append(FString& Out, FName Name)
		{
			if (!bHasPlain || Name.GetDisplayIndex() != PlainIndex)
			{
				Plain = Name.GetPlainNameString();
				PlainIndex = Name.GetDisplayIndex();
				bHasPlain = true;
			}
			QuorvelAssetAdapters::AppendShort(Out, *Plain, Plain.Len());
			if (Name.GetNumber() != NAME_NO_NUMBER_INTERNAL)
			{
				TCHAR Digits[24];
				TCHAR* const End = Digits + UE_ARRAY_COUNT(Digits);
				const TCHAR* const Start = QuorvelAssetAdapters::WriteDecimalBefore(End, NAME_INTERNAL_TO_EXTERNAL(static_cast<int64>(Name.GetNumber())));
				QuorvelAssetAdapters::AppendShort(Out, TEXT("_"), 1);
				QuorvelAssetAdapters::AppendShort(Out, Start, static_cast<int32>(End - Start));
			}
		}

	private:
		FString Plain;
		FNameEntryId PlainIndex;
		bool bHasPlain = false;
	};

	void CaptureDataTable(UDataTable* Table, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo, const FRowStorageRecords& Storage, FPlannedRows* OutRows)
	{
		ApplyWholeObjectFlags(AddFieldRecord(OutInfo.Fields, TEXT("Rows"), TableRowsSignature, FString(), ERecordAccess::Hidden), Rule);
		AddFieldRecord(OutInfo.Fields, TEXT("$TableRowStruct"), TableSchemaSignature, QuorvelDataTablePatches::Schema(Table->GetRowStruct()), ERecordAccess::Hidden);
		// The engine's storage text: "(RowStruct=" + struct path + ",Rows=(" + ("name",row text) for
		// each row, "," between them + "))"; nothing for a table without rows. Every record that
		// takes it but the last gets a copy, written row by row while the row's text is fresh (a
		// copy of the whole text at the end would read it all back from memory).
		FString StorageText;
		TArray<FString> Copies;
		Copies.SetNum(FMath::Max(0, Storage.Records.Num() - 1));
		int32 Copied = 0;
		auto CopyNewText = [&StorageText, &Copies, &Copied]()
		{
			for (FString& Copy : Copies)
			{
				Copy.Append(*StorageText + Copied, StorageText.Len() - Copied);
			}
			Copied = StorageText.Len();
		};
		if (const UScriptStruct* RowStruct = Table->GetRowStruct())
		{
			const bool bStorageText = Storage.Storage != nullptr;
			FPropertyRecordPlan Plan(RowStruct, false, Table, Rule, bStorageText);
			const TMap<FName, uint8*>& Rows = Table->GetRowMap();
			// Room for the few records that follow the rows (the source domains) as well: growing
			// the array of a large table afterwards would move every record once more.
			OutInfo.Fields.Reserve(OutInfo.Fields.Num() + Rows.Num() * Plan.Num() + RecordsAfterRows);
			using QuorvelAssetAdapters::AppendShort;
			FRowNamePrinter RowNames;
			FString Prefix;
			constexpr int32 RowsPrefixLen = 5;
			// Every row writes the plan's records behind its own prefix, unless one has no value.
			FPlannedRows Planned{OutInfo.Fields.Num(), 0, Plan.Num(), Plan.Num() > 0 ? Plan.PathLen(0) : 0};
			bool bPlanned = Plan.Num() > 0 && Planned.FirstPathLen > 0;
			for (const TPair<FName, uint8*>& Row : Rows)
			{
				bPlanned = bPlanned && Row.Value != nullptr;
				Prefix.Reset();
				AppendShort(Prefix, TEXT("Rows."), RowsPrefixLen);
				RowNames.Append(Prefix, Row.Key);
				AppendShort(Prefix, TEXT("."), 1);
				Plan.Write(Row.Value, Prefix, OutInfo.Fields);
				if (!bStorageText)
				{
					continue;
				}
				const bool bFirst = StorageText.IsEmpty();
				if (bFirst)
				{
					StorageText += TEXT("(RowStruct=");
					StorageText += RowStruct->GetPathName();
					StorageText += TEXT(",Rows=(");
				}
				const int32 RowStart = StorageText.Len();
				AppendShort(StorageText, bFirst ? TEXT("(") : TEXT(",("), bFirst ? 1 : 2);
				AppendQuotedRowName(StorageText, *Prefix + RowsPrefixLen, Prefix.Len() - RowsPrefixLen - 1);
				AppendShort(StorageText, TEXT(","), 1);
				Plan.AppendContainerText(Row.Value, StorageText);
				AppendShort(StorageText, TEXT(")"), 1);
				if (bFirst)
				{
					// Rows of one struct print to texts of about one length.
					const int64 RowLen = StorageText.Len() - RowStart + 1;
					const int64 Wanted = RowStart + RowLen * Rows.Num() + RowLen * Rows.Num() / 8 + 4;
					StorageText.Reserve(static_cast<int32>(FMath::Min<int64>(Wanted, MAX_int32 - 1)));
					for (FString& Copy : Copies)
					{
						Copy.Reserve(static_cast<int32>(FMath::Min<int64>(Wanted, MAX_int32 - 1)));
					}
				}
				CopyNewText();
			}
			if (!StorageText.IsEmpty())
			{
				StorageText += TEXT("))");
				CopyNewText();
			}
			Planned.End = OutInfo.Fields.Num();
			if (OutRows != nullptr && bPlanned && Planned.End - Planned.Start >= 2 * Planned.RecordsPerRow)
			{
				*OutRows = Planned;
			}
		}
		for (int32 Index = 0; Index < Storage.Records.Num(); ++Index)
		{
			OutInfo.Fields[Storage.Records[Index]].BaselineValue = MoveTemp(Index < Copies.Num() ? Copies[Index] : StorageText);
		}
	}
}

bool QuorvelAssetPolicy::FieldPathsEqual(const FString& A, const FString& B)
{
	return A.Len() == B.Len() && A.Equals(B, ESearchCase::IgnoreCase);
}

void QuorvelAssetPolicy::ApplyWholeObjectFlags(FQuorvelAssetFieldInfo& Field, const FQuorvelAssetRule& Rule)
{
	Field.bPublic = Rule.bPublic;
	Field.bEditable = Rule.bPublic && Rule.bEditable;
	for (const FQuorvelAssetFieldRule& FieldRule : Rule.Fields)
	{
		if (FieldPathsEqual(FieldRule.Path, Field.Path))
		{
			Field.bPublic = Field.bPublic && FieldRule.bPublic;
			Field.bEditable = Field.bEditable && FieldRule.bEditable && FieldRule.bPublic;
		}
	}
}

void QuorvelAssetPolicy::CapturePropertyFields(const UStruct* Struct, const void* Container, const FString& Prefix, UObject* OwnerObject, const FQuorvelAssetRule& Rule,
	TArray<FQuorvelAssetFieldInfo>& Fields)
{
	if (Struct == nullptr || Container == nullptr)
	{
		return;
	}
	FPropertyRecordPlan(Struct, Prefix.IsEmpty(), OwnerObject, Rule).Write(Container, Prefix, Fields);
}

bool QuorvelAssetPolicy::IsTimelineGeneratedName(const UBlueprint* Blueprint, const FName& Name)
{
	if (Blueprint == nullptr)
	{
		return false;
	}
	for (const UTimelineTemplate* Timeline : Blueprint->Timelines)
	{
		if (Timeline == nullptr)
		{
			continue;
		}
		if (Timeline->VariableName == Name || Timeline->DirectionPropertyName == Name)
		{
			return true;
		}
		for (const FTTFloatTrack& Track : Timeline->FloatTracks)
		{
			if (Track.GetPropertyName() == Name)
			{
				return true;
			}
		}
		for (const FTTVectorTrack& Track : Timeline->VectorTracks)
		{
			if (Track.GetPropertyName() == Name)
			{
				return true;
			}
		}
		for (const FTTLinearColorTrack& Track : Timeline->LinearColorTracks)
		{
			if (Track.GetPropertyName() == Name)
			{
				return true;
			}
		}
	}
	return false;
}

bool QuorvelAssetPolicy::IsNamedStateField(const FString& Path, UObject* Object)
{
	const FStringView View(Path);
	if (View.Equals(TEXT("SlotGroups"), ESearchCase::IgnoreCase) && Object != nullptr && Object->IsA<USkeleton>())
	{
		return true;
	}
	const bool bSockets = View.Equals(TEXT("Sockets"), ESearchCase::IgnoreCase) || View.Equals(TEXT("$Sockets"), ESearchCase::IgnoreCase);
	static const FString ObjectsPrefix = TEXT("Objects.");
	if ((!bSockets && !Path.StartsWith(ObjectsPrefix, ESearchCase::IgnoreCase)) || !QuorvelSockets::Supports(Object))
	{
		return false;
	}
	if (bSockets)
	{
		return true;
	}
	// "Objects." + the name of a socket directly inside the asset + "." + the rest. The socket is
	// looked up by each name the path could hold, so the time does not grow with the asset's
	// other inner objects.
	const FStringView Rest = View.RightChop(ObjectsPrefix.Len());
	for (int32 Dot = 1; Dot < Rest.Len(); ++Dot)
	{
		if (Rest.GetData()[Dot] != TEXT('.') || Dot >= NAME_SIZE)
		{
			continue;
		}
		const FName Name(Dot, Rest.GetData(), FNAME_Find);
		const UObject* Inner = Name.IsNone() ? nullptr : StaticFindObjectFast(nullptr, Object, Name);
		if (Inner != nullptr && (Inner->IsA<USkeletalMeshSocket>() || Inner->IsA<UStaticMeshSocket>()))
		{
			return true;
		}
	}
	return false;
}

FString QuorvelAssetPolicy::ReferenceSkeletonText(const USkeleton* Skeleton)
{
	FString Text;
	const FReferenceSkeleton& Reference = Skeleton->GetReferenceSkeleton();
	const TArray<FMeshBoneInfo>& Bones = Reference.GetRawRefBoneInfo();
	const TArray<FTransform>& Pose = Reference.GetRawRefBonePose();
	for (int32 Index = 0; Index < Bones.Num(); ++Index)
	{
		const FTransform Transform = Pose.IsValidIndex(Index) ? Pose[Index] : FTransform::Identity;
		Text += FString::Printf(TEXT("%s:%d:%s\n"), *Bones[Index].Name.ToString(), Bones[Index].ParentIndex, *Transform.ToString());
	}
	return Text;
}

void QuorvelAssetPolicy::Snapshot(UObject* Object, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo, ESceneText SceneText)
{
	Snapshot(Object, Rule, OutInfo, SceneText, nullptr);
}

namespace QuorvelAssetPolicy
{
	// Snapshot's records before their companions.
	static void SnapshotRecords(UObject* Object, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo, ESceneText SceneText, FPlannedRows* OutRows);
}

void QuorvelAssetPolicy::Snapshot(UObject* Object, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo, ESceneText SceneText, FPlannedRows* OutRows)
{
	FExactCompanions Companions;
	SnapshotRecords(Object, Rule, OutInfo, SceneText, OutRows);
	OutInfo.Fields.Append(MoveTemp(Companions.Fields));
}

void QuorvelAssetPolicy::SnapshotRecords(UObject* Object, const FQuorvelAssetRule& Rule, FQuorvelAssetInfo& OutInfo, ESceneText SceneText, FPlannedRows* OutRows)
{
	OutInfo = FQuorvelAssetInfo();
	if (Object == nullptr)
	{
		return;
	}
	// The owned-source records and the adapter's passes read the same objects.
	const QuorvelAssetAdapters::FCaptureScope Scope;
	if (UStaticMesh* Mesh = Cast<UStaticMesh>(Object); Mesh && Mesh->IsCompiling())
	{
		UStaticMesh* const Meshes[] = {Mesh};
		FStaticMeshCompilingManager::Get().FinishCompilation(Meshes);
	}
	OutInfo.ObjectPath = Object->GetPathName();
	OutInfo.PackagePath = Object->GetOutermost()->GetName();
	OutInfo.ClassPath = Object->GetClass()->GetPathName();
	OutInfo.bPublic = Rule.bPublic;
	OutInfo.bEditable = Rule.bPublic && Rule.bEditable;
	OutInfo.bAllowSocketAdditions = Rule.bPublic && Rule.bAllowSocketAdditions;

	UBlueprint* Blueprint = Cast<UBlueprint>(Object);
	UClass* GeneratedClass = Blueprint ? Blueprint->GeneratedClass.Get() : nullptr;
	UObject* Target = GeneratedClass ? GeneratedClass->GetDefaultObject() : Object;
	FRowStorageRecords RowStorage = LeaveRowStorageToRows(Target);
	FPropertyRecordPlan(Target->GetClass(), true, Target, Rule).Write(Target, FString(), OutInfo.Fields, RowStorage.Storage, &RowStorage.Records);

	UWorld* World = Cast<UWorld>(Object);
	if (World != nullptr)
	{
		SnapshotMapScene(World, Rule, OutInfo, SceneText);
	}
	if (Blueprint == nullptr && World == nullptr)
	{
		bool bFailed = false;
		CaptureOwnedSource(Object, Rule, OutInfo, bFailed);
		if (bFailed)
		{
			ExportRowStorage(RowStorage, Target, OutInfo.Fields);
			return;
		}
	}
	if (UDataTable* Table = Cast<UDataTable>(Object))
	{
		CaptureDataTable(Table, Rule, OutInfo, RowStorage, OutRows);
	}
	else
	{
		ExportRowStorage(RowStorage, Target, OutInfo.Fields);
	}
	if (GeneratedClass != nullptr)
	{
		CaptureHostEvents(Blueprint, Rule, OutInfo.Events);
		AppendBlueprintRecords(Blueprint, Rule, OutInfo.Fields);
		AppendComponentTemplateRecords(Blueprint, Rule, OutInfo.Fields);
	}
	if (const USkeleton* Skeleton = Cast<USkeleton>(Object))
	{
		AddFieldRecord(OutInfo.Fields, TEXT("$ReferenceSkeleton"), ReferenceSkeletonSignature, ReferenceSkeletonText(Skeleton), ERecordAccess::Hidden);
	}
	if (QuorvelSockets::Supports(Object))
	{
		AddFieldRecord(OutInfo.Fields, TEXT("$Sockets"), SocketsSignature, QuorvelSockets::Baseline(Object), Rule.bPublic ? ERecordAccess::ReadOnly : ERecordAccess::Hidden);
		for (FQuorvelAssetFieldInfo& Field : OutInfo.Fields)
		{
			if (IsNamedStateField(Field.Path, Object) && !Field.Path.Equals(TEXT("SlotGroups"), ESearchCase::IgnoreCase))
			{
				Field.bEditable = false;
			}
		}
	}
	FString Error;
	if (!QuorvelAssetAdapters::Snapshot(Object, Rule, OutInfo.Fields, Error))
	{
		AddFieldRecord(OutInfo.Fields, SemanticErrorPath, AdapterFailureSignature, Error, ERecordAccess::Hidden);
	}
}
