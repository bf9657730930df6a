#include "Policy/QuorvelContentValidation.h"

#include "Adapters/QuorvelDerivedProperties.h"
#include "Adapters/QuorvelSourceText.h"
#include "Common/QuorvelCheckDepth.h"
#include "Policy/QuorvelAssetPolicy.h"
#include "Policy/QuorvelBaselineValues.h"
#include "Policy/QuorvelComponentTemplates.h"
#include "Policy/QuorvelFieldPathIndex.h"
#include "Policy/QuorvelHostEvents.h"
#include "Policy/QuorvelMapSceneSnapshot.h"
#include "Policy/QuorvelMapSceneValidation.h"
#include "Policy/QuorvelNamedAdditions.h"
#include "Policy/QuorvelPolicySnapshot.h"
#include "QuorvelContract.h"
#include "QuorvelSocketPatch.h"
#include "QuorvelTypes.h"

#include "Engine/Blueprint.h"
#include "Engine/BlueprintGeneratedClass.h"
#include "Engine/DataTable.h"
#include "Engine/Level.h"
#include "Engine/LevelScriptBlueprint.h"
#include "Engine/Texture.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "UObject/Package.h"
#include "UObject/SoftObjectPath.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetPolicy;

	// A literal's view, measured when compiling: the field passes test every record against these.
	consteval FStringView Literal(const TCHAR* Text)
	{
		int32 Len = 0;
		while (Text[Len] != 0)
		{
			++Len;
		}
		return FStringView(Text, Len);
	}

	constexpr FStringView SemanticPrefix = Literal(TEXT("$Semantic."));
	constexpr FStringView PixelsPath = Literal(TEXT("$Semantic.Pixels"));
	constexpr FStringView SocketsPath = Literal(TEXT("$Sockets"));
	constexpr FStringView SlotGroupsPath = Literal(TEXT("SlotGroups"));
	constexpr FStringView RowsPrefix = Literal(TEXT("Rows."));
	constexpr FStringView ObjectsPrefix = Literal(TEXT("Objects."));
	constexpr FStringView MapActorHead = Literal(MapActorPrefix);
	constexpr FStringView MapSceneHead = Literal(MapScenePath);
	constexpr FStringView SemanticErrorHead = Literal(SemanticErrorPath);

	bool StartsWithNoCase(const FString& Text, FStringView Head)
	{
		return FStringView(Text).StartsWith(Head, ESearchCase::IgnoreCase);
	}

	bool EqualsNoCase(const FString& A, FStringView B)
	{
		return FStringView(A).Equals(B, ESearchCase::IgnoreCase);
	}

	// EqualsNoCase, told first by comparing memory: the texts of an unchanged record are spelled alike.
	bool SameTextNoCase(const FString& A, const FString& B)
	{
		return SameText(A, B) || EqualsNoCase(A, B);
	}

	// A property of the class or a superclass, deprecated ones included.
	const FProperty* FindClassProperty(const UStruct* Struct, const FString& Name)
	{
		return Struct != nullptr && !Name.IsEmpty() ? FindFProperty<FProperty>(Struct, FName(*Name)) : nullptr;
	}

	// The property a "."-joined property path names inside Struct, descending through structs.
	const FProperty* ResolvePropertyPath(const UStruct* Struct, const FString& Path)
	{
		TArray<FString> Parts;
		Path.ParseIntoArray(Parts, TEXT("."), false);
		const FProperty* Property = nullptr;
		for (const FString& Part : Parts)
		{
			if (Property != nullptr)
			{
				const FStructProperty* Holder = CastField<FStructProperty>(Property);
				Struct = Holder ? Holder->Struct : nullptr;
			}
			Property = FindClassProperty(Struct, Part);
			if (Property == nullptr)
			{
				return nullptr;
			}
		}
		return Property;
	}

	const UStruct* PropertyOwnerStruct(const UObject* Object)
	{
		if (const UBlueprint* Blueprint = Cast<UBlueprint>(Object))
		{
			return Blueprint->GeneratedClass.Get();
		}
		return Object->GetClass();
	}

	const FProperty* ResolveFieldProperty(const UObject* Object, const FString& Path)
	{
		if (Object == nullptr || Path.StartsWith(TEXT("$")))
		{
			return nullptr;
		}
		if (StartsWithNoCase(Path, RowsPrefix))
		{
			const UDataTable* Table = Cast<UDataTable>(Object);
			const FString Rest = Path.Mid(RowsPrefix.Len());
			int32 Dot = INDEX_NONE;
			return Table != nullptr && Rest.FindChar(TCHAR('.'), Dot) ? ResolvePropertyPath(Table->RowStruct, Rest.Mid(Dot + 1)) : nullptr;
		}
		if (StartsWithNoCase(Path, ObjectsPrefix))
		{
			// The longest inner object path the field path continues.
			const UObject* Best = nullptr;
			int32 BestLen = 0;
			ForEachObjectWithOuter(Object, [&](UObject* Inner)
			{
				const FString Prefix = FString(ObjectsPrefix) + Inner->GetPathName(Object) + TEXT(".");
				if (Prefix.Len() > BestLen && StartsWithNoCase(Path, Prefix))
				{
					Best = Inner;
					BestLen = Prefix.Len();
				}
			}, true);
			return Best != nullptr ? ResolvePropertyPath(Best->GetClass(), Path.Mid(BestLen)) : nullptr;
		}
		return ResolvePropertyPath(PropertyOwnerStruct(Object), Path);
	}

	// Equal texts are equal under either rule, so only a difference asks which rule holds.
	bool ValuesEqual(const UObject* Object, const FQuorvelAssetFieldInfo& Published, const FString& Current)
	{
		return Published.BaselineValue.Equals(Current, ESearchCase::CaseSensitive)
			|| (!IsAuthoredTextField(Object, Published) && Published.BaselineValue.Equals(Current, ESearchCase::IgnoreCase));
	}

	bool IsGeneratedFromOwnBlueprint(const UBlueprintGeneratedClass* Class, const UBlueprint*& OutBlueprint)
	{
		OutBlueprint = Cast<UBlueprint>(Class->ClassGeneratedBy);
		return OutBlueprint != nullptr && OutBlueprint->GetOutermost() == Class->GetOutermost()
			&& (OutBlueprint->GeneratedClass.Get() == Class || OutBlueprint->SkeletonGeneratedClass.Get() == Class);
	}

	// The world whose registered Level Blueprint this is, when its record publishes that map.
	UWorld* PublishedMapOfLevelBlueprint(const ULevelScriptBlueprint* Blueprint, const FQuorvelAssetInfo& Policy)
	{
		ULevel* Level = Cast<ULevel>(Blueprint->GetOuter());
		UWorld* World = Level ? Cast<UWorld>(Level->GetOuter()) : nullptr;
		if (World == nullptr || Level->GetLevelScriptBlueprint(true) != Blueprint)
		{
			return nullptr;
		}
		if (World->PersistentLevel != Level && !World->GetLevels().Contains(Level))
		{
			return nullptr;
		}
		if (World->GetOutermost() != Blueprint->GetOutermost() || !World->GetOutermost()->GetName().Equals(Policy.PackagePath, ESearchCase::IgnoreCase)
			|| !World->GetPathName().Equals(Policy.ObjectPath, ESearchCase::IgnoreCase))
		{
			return nullptr;
		}
		return World;
	}

	FString FieldFailure(const FQuorvelAssetInfo& Policy, const FString& Path, const FString& Reason)
	{
		return FieldValidationFailed + Policy.PackagePath + TEXT(" :: ") + Path + TEXT(" (") + Reason + TEXT(")");
	}

	// A top-level object of the package its record governs as its own is the published asset and
	// keeps the record's path: a host asset is never renamed, not even inside its package. Inner
	// objects, preview copies and the objects of a map's other packages are judged elsewhere.
	bool KeepsPublishedPath(const UObject* Object, const FQuorvelAssetInfo& Policy)
	{
		const UObject* Outer = Object->GetOuter();
		if (Outer == nullptr || !Outer->IsA<UPackage>() || !Outer->GetName().Equals(Policy.PackagePath, ESearchCase::IgnoreCase))
		{
			return true;
		}
		return Object->GetPathName().Equals(Policy.ObjectPath, ESearchCase::IgnoreCase);
	}

	bool IsMapActorPath(const FString& Path)
	{
		return StartsWithNoCase(Path, MapActorHead);
	}

	// Whether a policy record's own flags allow a change to its asset.
	bool AssetAllows(const FQuorvelAssetInfo& Policy, EQuorvelFieldUse Use)
	{
		return QuorvelFieldUsePermitted(Policy.bPublic, Policy.bEditable, Use);
	}

	bool LeavesOutMapActors(const UObject* Object, const FQuorvelAssetInfo& Policy)
	{
		return Policy.bEditable && Object->IsA<UWorld>();
	}

	// Everything ValidateSnapshot's field passes look up, built once per call.
	//
	// Most snapshots list the policy's paths record for record, spelled alike, as an asset whose
	// values alone were edited does: then each published record finds the present record at its
	// place and no present record is new, so only the records whose value or signature differ are
	// judged, and the policy's paths are not indexed (FSamePathRecords). An unchanged asset has none.
	//
	// Otherwise every present record is matched to the policy's paths through an index of them. The
	// field passes skip every "$MapActor." record, which the map's scene check judges; only the
	// new-field check of a read-only asset asks whether a present one is published. So an editable
	// map's comparison indexes none of them: they have no policy path, and their parents are
	// looked up only as far as "$MapActor".
	struct FComparison
	{
		FComparison(const UObject* Object, const FQuorvelAssetInfo& InPolicy, const FQuorvelAssetInfo& InCurrent, const FPlannedRows& Rows)
			: Policy(InPolicy)
			, Current(InCurrent)
			, Legacy(Object)
			, bNamedStateAsset(QuorvelSockets::Supports(Object))
			, bTexture(Object->IsA<UTexture>())
			, bWorld(Object->IsA<UWorld>())
			, bCapabilityCheck(QuorvelPackageChecks::GetCapabilityCheckDepth() > 0)
		{
			const bool bMapActorsLeftOut = LeavesOutMapActors(Object, Policy);
			// Only the records that limit edits are asked about, and only while the asset allows them.
			const bool bLimitsAsked = AssetAllows(Policy, EQuorvelFieldUse::Edit);
			bSamePaths = !bMapActorsLeftOut && SamePaths.Compare(Policy.Fields, Current.Fields, [this, bLimitsAsked](int32 Field) {
				const FQuorvelAssetFieldInfo& Record = Policy.Fields.GetData()[Field];
				NoteSpecialPath(Record.Path);
				if (bLimitsAsked && (!Record.bPublic || !Record.bEditable))
				{
					LimitingFields.Add(Field);
				}
			}, Rows);
			if (bSamePaths)
			{
				return;
			}
			bHasPixels = bHasSockets = bHasSemantic = false;
			LimitingFields.Reset();
			Index = MakeUnique<FFieldRuleIndex>(&Policy, bMapActorsLeftOut ? EMapActorRecords::LeftOut : EMapActorRecords::Indexed);
			const FFieldPathIndex& PolicyPaths = *Index->GetPaths();
			// Each present record's policy path. A snapshot of an unchanged asset lists its records
			// in the policy's order, so a record spelled exactly as the policy's record at its place
			// takes that record's path without a look-up.
			FirstCurrent.Init(INDEX_NONE, PolicyPaths.Num());
			PolicyPathOfCurrent.SetNumUninitialized(InCurrent.Fields.Num());
			for (int32 Field = 0; Field < InCurrent.Fields.Num(); ++Field)
			{
				const FString& Path = InCurrent.Fields[Field].Path;
				if (bMapActorsLeftOut && IsMapActorPath(Path))
				{
					PolicyPathOfCurrent[Field] = INDEX_NONE;
					continue;
				}
				const int32 Number = Policy.Fields.IsValidIndex(Field) && SameText(Policy.Fields[Field].Path, Path)
					? PolicyPaths.PathNumberOf(Field)
					: PolicyPaths.Find(Path);
				PolicyPathOfCurrent[Field] = Number;
				if (Number != INDEX_NONE && FirstCurrent[Number] == INDEX_NONE)
				{
					FirstCurrent[Number] = Field;
				}
			}
			bSemanticField.SetNumUninitialized(Policy.Fields.Num());
			bool bMapActorLookedUp = false;
			for (int32 FieldIndex = 0; FieldIndex < Policy.Fields.Num(); ++FieldIndex)
			{
				const FQuorvelAssetFieldInfo& Field = Policy.Fields[FieldIndex];
				if (bMapActorsLeftOut && IsMapActorPath(Field.Path))
				{
					// Left out of the index, so not among its parents; its only parent that can have
					// a path number is "$MapActor" itself.
					if (!bMapActorLookedUp)
					{
						MapActorParent = PolicyPaths.Find(MapActorHead.LeftChop(1));
						bMapActorLookedUp = true;
					}
					bSemanticField[FieldIndex] = false;
					continue;
				}
				NoteSpecialPath(Field.Path);
				bSemanticField[FieldIndex] = StartsWithNoCase(Field.Path, SemanticPrefix);
			}
		}

		// The policy records that the field passes judge, in order: those that differ from their
		// present record when the paths are the same, else every record.
		template <typename VisitType>
		bool ForEachJudgedField(VisitType&& Visit) const
		{
			if (bSamePaths)
			{
				for (const int32 Field : SamePaths.GetChanged())
				{
					if (!Visit(Field))
					{
						return false;
					}
				}
				return true;
			}
			for (int32 Field = 0; Field < Policy.Fields.Num(); ++Field)
			{
				if (!Visit(Field))
				{
					return false;
				}
			}
			return true;
		}
		bool IsSemanticField(int32 PolicyFieldIndex) const
		{
			return bSamePaths ? StartsWithNoCase(Policy.Fields[PolicyFieldIndex].Path, SemanticPrefix) : bSemanticField[PolicyFieldIndex];
		}
		// The first present record of the path of the policy's record at that place (none for a
		// record left out of the index).
		const FQuorvelAssetFieldInfo* FindCurrent(int32 PolicyFieldIndex) const
		{
			if (bSamePaths)
			{
				return &Current.Fields[PolicyFieldIndex];
			}
			const int32 PathNumber = Index->GetPaths()->PathNumberOf(PolicyFieldIndex);
			const int32 Field = PathNumber != INDEX_NONE ? FirstCurrent[PathNumber] : INDEX_NONE;
			return Field != INDEX_NONE ? &Current.Fields[Field] : nullptr;
		}
		// The place of the policy's first record of the path, or INDEX_NONE. With the same paths the
		// policy's paths are indexed when first asked (only a companion that differs asks).
		int32 FindPolicyField(const FString& Path) const
		{
			const FFieldPathIndex* Paths = bSamePaths ? nullptr : Index->GetPaths();
			if (Paths == nullptr)
			{
				if (!PolicyPaths.IsValid())
				{
					PolicyPaths = MakeUnique<FFieldPathIndex>(Policy.Fields);
				}
				Paths = PolicyPaths.Get();
			}
			const int32 PathNumber = Paths->Find(Path);
			return PathNumber != INDEX_NONE ? Paths->FirstField(PathNumber) : INDEX_NONE;
		}
		// Whether the present record at that place has a policy path.
		bool IsPolicyPath(int32 CurrentFieldIndex) const { return bSamePaths || PolicyPathOfCurrent[CurrentFieldIndex] != INDEX_NONE; }
		// Whether every present record has a policy path.
		bool HasOnlyPolicyPaths() const { return bSamePaths; }
		// What the comparison matched (FComparedFields), for a caller that reads the same snapshot next.
		void Describe(FComparedFields& Out) const
		{
			Out.Policy = &Policy;
			Out.bSamePaths = bSamePaths;
			Out.Changed.Reset();
			Out.PolicyFields.Reset();
			if (bSamePaths)
			{
				Out.Changed = SamePaths.GetChanged();
				return;
			}
			const FFieldPathIndex& PolicyPaths = *Index->GetPaths();
			Out.PolicyFields.SetNumUninitialized(PolicyPathOfCurrent.Num());
			for (int32 Field = 0; Field < PolicyPathOfCurrent.Num(); ++Field)
			{
				Out.PolicyFields[Field] = PolicyPathOfCurrent[Field] != INDEX_NONE ? PolicyPaths.FirstField(PolicyPathOfCurrent[Field]) : INDEX_NONE;
			}
		}
		// Whether the path of the record at that place in the policy continues as another policy path
		// after a "."; with the same paths, asked of a record that differs only.
		bool IsParentPath(int32 PolicyFieldIndex) const
		{
			if (bSamePaths)
			{
				return SamePaths.IsChangedParent(PolicyFieldIndex);
			}
			const int32 PathNumber = Index->GetPaths()->PathNumberOf(PolicyFieldIndex);
			return PathNumber != INDEX_NONE && (Index->GetPaths()->IsParent(PathNumber) || PathNumber == MapActorParent);
		}
		// Whether the policy's record at that place has a present record with its signature and, unless
		// it is a parent path, its exact value: such a record passes ComparePublishedField whether
		// or not it is skipped, so nothing else is asked about it.
		bool IsUnchanged(const FQuorvelAssetFieldInfo& Field, int32 PolicyFieldIndex) const
		{
			const FQuorvelAssetFieldInfo* Now = FindCurrent(PolicyFieldIndex);
			return Now != nullptr && SameTextNoCase(Now->Signature, Field.Signature)
				&& (SameText(Now->BaselineValue, Field.BaselineValue) || IsParentPath(PolicyFieldIndex));
		}
		// Whether the policy allows edits to the path of its record at that place.
		bool AllowsEditingField(int32 PolicyFieldIndex) const
		{
			return bSamePaths ? Limits().Allows(Policy.Fields[PolicyFieldIndex].Path, EQuorvelFieldUse::Edit) : Index->AllowsPolicyField(PolicyFieldIndex, EQuorvelFieldUse::Edit);
		}
		bool AllowsEditingPath(const FString& Path) const
		{
			return bSamePaths ? Limits().Allows(Path, EQuorvelFieldUse::Edit) : Index->Allows(Path, EQuorvelFieldUse::Edit);
		}

		const FQuorvelAssetInfo& Policy;
		const FQuorvelAssetInfo& Current;
		QuorvelAssetAdapters::FLegacyFieldJudge Legacy;
		bool bHasPixels = false;
		bool bHasSockets = false;
		bool bHasSemantic = false;
		// Only socket-capable assets have sockets or slot groups (IsNamedStateField).
		bool bNamedStateAsset = false;
		bool bTexture = false;
		bool bWorld = false;
		// Whether a capability check runs (QuorvelPackageChecks): none starts or ends during a comparison.
		bool bCapabilityCheck = false;

	private:
		void NoteSpecialPath(const FString& Path)
		{
			// Every special path begins with "$"; the test reads one unit of the others.
			if (**Path == TCHAR('$'))
			{
				bHasPixels |= EqualsNoCase(Path, PixelsPath);
				bHasSockets |= EqualsNoCase(Path, SocketsPath);
				bHasSemantic |= StartsWithNoCase(Path, SemanticPrefix);
			}
		}
		// The rules of the policy's records that limit edits, made when first asked: a path is refused
		// edits exactly when one of them, on the path or on a "." or "[" parent of it, refuses them,
		// so only their paths are indexed.
		const FFieldRuleIndex& Limits() const
		{
			if (!LimitRules.IsValid())
			{
				LimitRecords.bPublic = Policy.bPublic;
				LimitRecords.bEditable = Policy.bEditable;
				LimitRecords.Fields.Reserve(LimitingFields.Num());
				for (const int32 Field : LimitingFields)
				{
					LimitRecords.Fields.Add(Policy.Fields[Field]);
				}
				LimitRules = MakeUnique<FFieldRuleIndex>(&LimitRecords);
			}
			return *LimitRules;
		}

		bool bSamePaths = false;
		FSamePathRecords SamePaths;
		// With the same paths, the policy's records that limit edits while the asset allows them.
		TArray<int32> LimitingFields;
		mutable FQuorvelAssetInfo LimitRecords;
		mutable TUniquePtr<FFieldRuleIndex> LimitRules;
		mutable TUniquePtr<FFieldPathIndex> PolicyPaths;
		// Otherwise the index of the policy's paths and rules, and by policy path number the first
		// present record of the path, or INDEX_NONE.
		TUniquePtr<FFieldRuleIndex> Index;
		TArray<int32> FirstCurrent;
		// By present record: its policy path number, or INDEX_NONE.
		TArray<int32> PolicyPathOfCurrent;
		// The path number of "$MapActor" when a left-out record continues it, else INDEX_NONE.
		int32 MapActorParent = INDEX_NONE;
		// By policy record: whether its path is a semantic domain's.
		TArray<bool> bSemanticField;
	};

	bool IsSkippedPublishedField(const UObject* Object, int32 FieldIndex, const FQuorvelAssetInfo& Policy, const FComparison& Comparison)
	{
		const FString& Path = Policy.Fields[FieldIndex].Path;
		UObject* Mutable = const_cast<UObject*>(Object);
		// The map's scene check and the component template check judge these; every test below
		// would skip them too.
		if (IsMapActorPath(Path) || IsComponentTemplatePath(Path))
		{
			return true;
		}
		if (Comparison.Legacy.IsLegacy(Path))
		{
			return true;
		}
		if (Comparison.bCapabilityCheck && !StartsWithNoCase(Path, SemanticPrefix))
		{
			int32 Dot = INDEX_NONE;
			const FString Head = Path.FindChar(TCHAR('.'), Dot) ? Path.Left(Dot) : Path;
			if (FindClassProperty(Object->GetClass(), Head) == nullptr && Comparison.FindCurrent(FieldIndex) == nullptr)
			{
				return true;
			}
		}
		if (IsDerivedSubobjectField(Object, Path, Policy))
		{
			return true;
		}
		if (Comparison.bTexture && Comparison.bHasPixels && (EqualsNoCase(Path, TEXT("Source")) || StartsWithNoCase(Path, TEXT("Source."))))
		{
			return true;
		}
		if (Comparison.bWorld && EqualsNoCase(Path, MapSceneHead))
		{
			return true;
		}
		if (Comparison.bNamedStateAsset && IsNamedStateField(Path, Mutable) && (EqualsNoCase(Path, SlotGroupsPath) || Comparison.bHasSockets))
		{
			return true;
		}
		return Comparison.AllowsEditingField(FieldIndex);
	}

	bool ComparePublishedField(const UObject* Object, int32 FieldIndex, const FQuorvelAssetInfo& Policy, const FComparison& Comparison, FString& Error)
	{
		const FQuorvelAssetFieldInfo& Field = Policy.Fields[FieldIndex];
		const FQuorvelAssetFieldInfo* Now = Comparison.FindCurrent(FieldIndex);
		FString Reason;
		if (Now == nullptr)
		{
			Reason = TEXT("field missing");
		}
		else if (!SameTextNoCase(Now->Signature, Field.Signature))
		{
			Reason = TEXT("type changed: ") + Field.Signature + TEXT(" -> ") + Now->Signature;
		}
		else if (!Comparison.IsParentPath(FieldIndex) && !ValuesEqual(Object, Field, Now->BaselineValue))
		{
			Reason = TEXT("value is read-only");
		}
		if (Reason.IsEmpty())
		{
			return true;
		}
		Error = FieldFailure(Policy, Field.Path, Reason);
		if (Now != nullptr && EqualsNoCase(Field.Path, PixelsPath))
		{
			Error += TEXT(" baseline=") + Field.BaselineValue + TEXT(" actual=") + Now->BaselineValue;
		}
		return false;
	}

	// A companion that differs from its present one is a change of its field's exact value: judged as
	// that field is (its skips), and refused as a change of it. One whose field is gone is left to
	// the field's own comparison. Companions are taken only of records without records of their
	// own, so the field is never a parent.
	bool CompareExactValue(const UObject* Object, int32 FieldIndex, const FQuorvelAssetInfo& Policy, const FComparison& Comparison, FString& Error)
	{
		const FQuorvelAssetFieldInfo& Companion = Policy.Fields[FieldIndex];
		const int32 Field = Comparison.FindPolicyField(ExactValueFieldPath(Companion.Path));
		if (Field == INDEX_NONE || IsSkippedPublishedField(Object, Field, Policy, Comparison))
		{
			return true;
		}
		const FQuorvelAssetFieldInfo* Now = Comparison.FindCurrent(FieldIndex);
		if (Now != nullptr && SameText(Now->BaselineValue, Companion.BaselineValue))
		{
			return true;
		}
		Error = FieldFailure(Policy, Policy.Fields[Field].Path, TEXT("value is read-only"));
		return false;
	}

	bool ComparePublishedFields(const UObject* Object, const FQuorvelAssetInfo& Policy, const FComparison& Comparison, FString& Error)
	{
		// Semantic domains first, then every other field. An unchanged record passes without the
		// skip tests, which read more than the record.
		for (const bool bSemanticPass : {true, false})
		{
			const bool bPassed = Comparison.ForEachJudgedField([&](int32 Index) {
				if (Comparison.IsSemanticField(Index) != bSemanticPass || Comparison.IsUnchanged(Policy.Fields[Index], Index))
				{
					return true;
				}
				if (IsExactValuePath(Policy.Fields[Index].Path))
				{
					return CompareExactValue(Object, Index, Policy, Comparison, Error);
				}
				return IsSkippedPublishedField(Object, Index, Policy, Comparison) || ComparePublishedField(Object, Index, Policy, Comparison, Error);
			});
			if (!bPassed)
			{
				return false;
			}
		}
		return true;
	}

	bool CheckTableAdditions(const FQuorvelAssetInfo& Current, const FComparison& Comparison, FString& Error)
	{
		if (Comparison.HasOnlyPolicyPaths())
		{
			return true;
		}
		for (int32 Index = 0; Index < Current.Fields.Num(); ++Index)
		{
			const FQuorvelAssetFieldInfo& Field = Current.Fields[Index];
			// Published records first: they are most records, and the test reads no text.
			if (!Comparison.IsPolicyPath(Index) && StartsWithNoCase(Field.Path, RowsPrefix) && !Comparison.AllowsEditingPath(Field.Path))
			{
				Error = TableAdditionRefused + Field.Path;
				return false;
			}
		}
		return true;
	}

	// A host row stays in its table under its name: a published record under "Rows." that has no
	// present record means its row was removed or given a new name, which is refused whatever the
	// row's own records allow, as the row hook refuses it.
	bool CheckHostRows(const FQuorvelAssetInfo& Policy, const FComparison& Comparison, FString& Error)
	{
		if (Comparison.HasOnlyPolicyPaths())
		{
			return true;
		}
		for (int32 Index = 0; Index < Policy.Fields.Num(); ++Index)
		{
			const FString& Path = Policy.Fields[Index].Path;
			if (StartsWithNoCase(Path, RowsPrefix) && Comparison.FindCurrent(Index) == nullptr)
			{
				Error = FieldFailure(Policy, Path, TEXT("field missing"));
				return false;
			}
		}
		return true;
	}

	bool CheckNewFields(const UObject* Object, const FQuorvelAssetInfo& Current, const FComparison& Comparison, FString& Error)
	{
		if (Comparison.HasOnlyPolicyPaths())
		{
			return true;
		}
		UObject* Mutable = const_cast<UObject*>(Object);
		for (int32 Index = 0; Index < Current.Fields.Num(); ++Index)
		{
			if (Comparison.IsPolicyPath(Index))
			{
				continue;
			}
			const FQuorvelAssetFieldInfo& Field = Current.Fields[Index];
			// A companion is new only with its field, which is judged itself.
			const bool bTakesPart = (!StartsWithNoCase(Field.Path, SemanticPrefix) || Comparison.bHasSemantic) && !IsComponentTemplatePath(Field.Path) && !IsExactValuePath(Field.Path)
				&& (!Comparison.bNamedStateAsset || !IsNamedStateField(Field.Path, Mutable) || !Comparison.bHasSockets);
			if (bTakesPart)
			{
				Error = FieldAddedToReadOnlyAsset + Field.Path;
				return false;
			}
		}
		return true;
	}
}

QuorvelAssetPolicy::FFieldRuleIndex::FFieldRuleIndex(const FQuorvelAssetInfo* InPolicy, EMapActorRecords MapActors)
	: Policy(InPolicy)
{
	if (Policy == nullptr)
	{
		return;
	}
	Paths = MakeUnique<FFieldPathIndex>(Policy->Fields, MapActors);
	Flags.SetNum(Paths->Num());
	for (int32 Index = 0; Index < Policy->Fields.Num(); ++Index)
	{
		const int32 PathNumber = Paths->PathNumberOf(Index);
		if (PathNumber == INDEX_NONE)
		{
			continue;
		}
		FFlags& PathFlags = Flags[PathNumber];
		PathFlags.bPublic &= Policy->Fields[Index].bPublic;
		PathFlags.bEditable &= Policy->Fields[Index].bEditable;
	}
}

QuorvelAssetPolicy::FFieldRuleIndex::~FFieldRuleIndex() = default;

bool QuorvelAssetPolicy::FFieldRuleIndex::Refuses(int32 PathNumber, EQuorvelFieldUse Use) const
{
	return PathNumber != INDEX_NONE && !QuorvelFieldUsePermitted(Flags[PathNumber].bPublic, Flags[PathNumber].bEditable, Use);
}

bool QuorvelAssetPolicy::FFieldRuleIndex::Allows(const FString& Path, EQuorvelFieldUse Use) const
{
	return Policy == nullptr || (AssetAllows(*Policy, Use) && AllowsPath(Path, Paths->Find(Path), Use));
}

bool QuorvelAssetPolicy::FFieldRuleIndex::AllowsPolicyField(int32 FieldIndex, EQuorvelFieldUse Use) const
{
	if (Policy == nullptr)
	{
		return true;
	}
	if (!AssetAllows(*Policy, Use) || Refuses(Paths->PathNumberOf(FieldIndex), Use))
	{
		return false;
	}
	// The parents as AllowsPath visits them, those the last path shares taken over: a parent ending
	// before the shared units ends at the same "." or "[" of both paths.
	const FStringView Path(Policy->Fields[FieldIndex].Path);
	const TCHAR* Units = Path.GetData();
	const int32 Shared = LastUse == Use ? QuorvelAssetAdapters::SharedStart(Path, LastPath) : 0;
	while (LastParents.Num() > 0 && LastParents.Last().End >= Shared)
	{
		LastParents.Pop(false);
	}
	// LastHashes[N] is the hash of the first N units; those of the shared units stay.
	if (LastHashes.Num() < Path.Len() + 1)
	{
		LastHashes.SetNumUninitialized(Path.Len() + 1, false);
	}
	uint32* Hashes = LastHashes.GetData();
	Hashes[0] = FFieldPathIndex::HashSeed;
	for (int32 At = Shared; At < Path.Len(); ++At)
	{
		const TCHAR Unit = Units[At];
		if (Unit == TCHAR('.') || Unit == TCHAR('['))
		{
			const bool bBefore = LastParents.Num() > 0 && LastParents.Last().bRefusedSoFar;
			LastParents.Add(FParent{At, bBefore || Refuses(Paths->Find(Path.Left(At), Hashes[At]), Use)});
		}
		Hashes[At + 1] = FFieldPathIndex::HashStep(Hashes[At], Unit);
	}
	LastPath = Path;
	LastUse = Use;
	return LastParents.Num() == 0 || !LastParents.Last().bRefusedSoFar;
}

bool QuorvelAssetPolicy::FFieldRuleIndex::AllowsPath(const FString& Path, int32 PathNumber, EQuorvelFieldUse Use) const
{
	if (Refuses(PathNumber, Use))
	{
		return false;
	}
	bool bRefused = false;
	FFieldPathIndex::ForEachParent(Path, [&](FStringView Parent, uint32 Hash) { bRefused = bRefused || Refuses(Paths->Find(Parent, Hash), Use); });
	return !bRefused;
}

bool QuorvelAssetPolicy::IsAuthoredTextField(const UObject* Object, const FQuorvelAssetFieldInfo& Field)
{
	if (EqualsNoCase(Field.Signature, TEXT("FString")) || EqualsNoCase(Field.Signature, TEXT("FText")))
	{
		return true;
	}
	const FProperty* Property = FindRecordProperty(Field);
	return HoldsAuthoredText(Property != nullptr ? Property : ResolveFieldProperty(Object, Field.Path));
}

bool QuorvelAssetPolicy::HoldsPublishedAsset(const UQuorvelContract& Contract, const FString& PackageName, FString& Error)
{
	const FQuorvelAssetInfo* Policy = FindPolicyForPackage(Contract, PackageName, &Error);
	if (Policy == nullptr)
	{
		return !IsReadOnlyDependencyPackage(Contract, PackageName);
	}
	if (!Policy->PackagePath.Equals(PackageName, ESearchCase::IgnoreCase) || FindLoadedAsset(*Policy) != nullptr)
	{
		return true;
	}
	Error = AssetMissing + Policy->ObjectPath;
	return false;
}

bool QuorvelAssetPolicy::IsDerivedSubobjectField(const UObject* Object, const FString& Path, const FQuorvelAssetInfo& Policy)
{
	if (Object == nullptr || !StartsWithNoCase(Path, ObjectsPrefix))
	{
		return false;
	}
	const FString ObjectPrefix = Object->GetPathName() + TEXT(":");
	for (const TCHAR* Name : {TEXT("ThumbnailInfo"), TEXT("AssetImportData")})
	{
		const FProperty* Property = FindClassProperty(Object->GetClass(), Name);
		if (Property == nullptr || !QuorvelAssetAdapters::IsDerivedProperty(Property))
		{
			continue;
		}
		const FQuorvelAssetFieldInfo* Field = Policy.Fields.FindByPredicate([Name](const FQuorvelAssetFieldInfo& Item) { return Item.Path == Name; });
		if (Field == nullptr)
		{
			continue;
		}
		// An exported object reference: Class'/Path.Object:Sub' or a bare path.
		FString Reference = Field->BaselineValue;
		int32 Quote = INDEX_NONE;
		if (Reference.FindChar(TCHAR('\''), Quote))
		{
			Reference = Reference.Mid(Quote + 1);
		}
		while (!Reference.IsEmpty() && (Reference[Reference.Len() - 1] == TCHAR('\'') || Reference[Reference.Len() - 1] == TCHAR('"')))
		{
			Reference.LeftChopInline(1);
		}
		if (Reference.StartsWith(TEXT("\"")))
		{
			Reference = Reference.Mid(1);
		}
		if (!Reference.StartsWith(ObjectPrefix, ESearchCase::IgnoreCase))
		{
			continue;
		}
		const FString SubobjectName = Reference.Mid(ObjectPrefix.Len());
		if (!SubobjectName.IsEmpty() && Path.StartsWith(FString(ObjectsPrefix) + SubobjectName + TEXT("."), ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

bool QuorvelAssetPolicy::Validate(const UObject* Object, const UQuorvelContract& Contract, FString& Error)
{
	FQuorvelAssetInfo Current;
	return Validate(Object, Contract, Error, Current);
}

bool QuorvelAssetPolicy::Validate(const UObject* Object, const UQuorvelContract& Contract, FString& Error, FQuorvelAssetInfo& OutSnapshot, FComparedFields* OutCompared)
{
	OutSnapshot = FQuorvelAssetInfo();
	if (!IsDependencyPolicyAvailable(&Error))
	{
		return false;
	}
	if (IsOrphanPreview(Object))
	{
		Error = PreviewSourceGone;
		return false;
	}
	if (const UBlueprintGeneratedClass* Generated = Cast<UBlueprintGeneratedClass>(Object))
	{
		const UBlueprint* Blueprint = nullptr;
		if (!IsGeneratedFromOwnBlueprint(Generated, Blueprint))
		{
			Error = GeneratedClassWithoutBlueprint;
			return false;
		}
		return Validate(Blueprint, Contract, Error);
	}
	const FQuorvelAssetInfo* Policy = Object != nullptr ? FindPolicyForPackage(Contract, SourcePackageName(Object), &Error) : nullptr;
	if (Policy == nullptr)
	{
		return !IsAutomaticReadOnlyObject(Contract, Object);
	}
	if (const ULevelScriptBlueprint* LevelBlueprint = Cast<ULevelScriptBlueprint>(Object); LevelBlueprint && Policy->ClassPath.Equals(WorldClassPath, ESearchCase::IgnoreCase))
	{
		const UWorld* World = PublishedMapOfLevelBlueprint(LevelBlueprint, *Policy);
		if (World == nullptr)
		{
			Error = LevelBlueprintWithoutMap + Object->GetPathName();
			return false;
		}
		return Validate(World, Contract, Error);
	}
	// A snapshot only reads the object.
	UObject* Mutable = const_cast<UObject*>(Object);
	FQuorvelAssetRule Rule;
	Rule.AssetPath = FSoftObjectPath(Object);
	Rule.bPublic = true;
	Rule.bEditable = Policy->bEditable;
	// A map whose scene the policy grants never compares the scene identity text, so its snapshot
	// leaves the text out.
	const FQuorvelAssetFieldInfo* Scene = Object->IsA<UWorld>() ? FindMapSceneRecord(*Policy) : nullptr;
	FPlannedRows Rows;
	Snapshot(Mutable, Rule, OutSnapshot, Scene != nullptr && IsMapSceneGranted(*Policy, *Scene) ? ESceneText::Omit : ESceneText::Build, &Rows);
	// The snapshot was just taken of the object as it is, so a map's scene check reuses it, and the
	// comparison its rows' plan.
	return ValidateSnapshotOf(Object, Contract, OutSnapshot, &OutSnapshot, Error, OutCompared, Rows);
}

bool QuorvelAssetPolicy::ValidateSnapshot(const UObject* Object, const UQuorvelContract& Contract, const FQuorvelAssetInfo& Current, FString& Error)
{
	return ValidateSnapshotOf(Object, Contract, Current, nullptr, Error);
}

bool QuorvelAssetPolicy::ValidateSnapshotOf(const UObject* Object, const UQuorvelContract& Contract, const FQuorvelAssetInfo& Current, const FQuorvelAssetInfo* FreshScene, FString& Error,
	FComparedFields* OutCompared, const FPlannedRows& Rows)
{
	const FString PackageName = SourcePackageName(Object);
	const FQuorvelAssetInfo* Policy = Object != nullptr ? FindPolicyForPackage(Contract, PackageName, &Error) : nullptr;
	if (Policy == nullptr)
	{
		return Object == nullptr || !IsReadOnlyDependencyPackage(Contract, PackageName);
	}
	UObject* Mutable = const_cast<UObject*>(Object);
	if (Policy->ClassPath.Equals(WorldClassPath, ESearchCase::IgnoreCase) && !Object->IsA<UWorld>())
	{
		if (const AActor* Actor = FindOuterActor(Object))
		{
			// Any change inside a map is judged on the whole map.
			return Validate(Actor->GetWorld(), Contract, Error);
		}
	}
	// Identity first: a renamed asset's events and fields name another object.
	if (!KeepsPublishedPath(Object, *Policy))
	{
		Error = AssetRenamed + Policy->ObjectPath;
		return false;
	}
	if (UBlueprint* Blueprint = Cast<UBlueprint>(Mutable); Blueprint && !Policy->Events.IsEmpty() && !ValidateHostEvents(Blueprint, *Policy, Error))
	{
		return false;
	}
	if (const FQuorvelAssetFieldInfo* Failure = Current.Fields.FindByPredicate([](const FQuorvelAssetFieldInfo& Field) { return EqualsNoCase(Field.Path, SemanticErrorHead); }))
	{
		Error = Failure->BaselineValue;
		return false;
	}
	if (!Current.ClassPath.Equals(Policy->ClassPath, ESearchCase::IgnoreCase))
	{
		Error = AssetTypeChanged + Policy->ObjectPath;
		return false;
	}
	if (!ValidateNamedAdditions(Mutable, Contract, Error))
	{
		return false;
	}
	if (UWorld* World = Cast<UWorld>(Mutable); World && !ValidateMapScene(World, *Policy, Contract, Error, FreshScene))
	{
		return false;
	}
	if (Object->IsA<UBlueprint>() && !ValidateComponentTemplates(*Policy, Current, Error))
	{
		return false;
	}
	const FComparison Comparison(Object, *Policy, Current, Rows);
	if (OutCompared != nullptr)
	{
		Comparison.Describe(*OutCompared);
	}
	if (Object->IsA<UDataTable>() && (!CheckHostRows(*Policy, Comparison, Error) || !CheckTableAdditions(Current, Comparison, Error)))
	{
		return false;
	}
	if (!ComparePublishedFields(Object, *Policy, Comparison, Error))
	{
		return false;
	}
	if (!Policy->bEditable && QuorvelPackageChecks::GetCapabilityCheckDepth() == 0 && !CheckNewFields(Object, Current, Comparison, Error))
	{
		return false;
	}
	return true;
}
