/*
 * Turns a Control Rig asset into four digest fields: element identities, initial hierarchy,
 * settings and RigVM model. CaptureControlRigSource finds the hierarchy by its property name and
 * passes it to CaptureRigHierarchy, then runs FRigModelCapture over the asset's settings and the
 * RigVM objects they lead to. The rig's types are reached through reflection, so function names
 * and parameter types are checked before a call is made. Lines and records are sorted before they
 * are joined, so the order of discovery does not change a digest. The hierarchy fields are
 * appended first, so a later failure returns false with those two already in the output.
 */
#include "Adapters/QuorvelControlRigSource.h"

#include "Adapters/QuorvelClassPaths.h"
#include "Adapters/QuorvelOwnedSource.h"
#include "Adapters/QuorvelPropertyCapture.h"
#include "Adapters/QuorvelSourceText.h"
#include "Adapters/QuorvelSemanticFields.h"
#include "Serialization/ArchiveUObject.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Object.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	using namespace QuorvelAssetAdapters;

	// Settings the rig editor keeps for itself: they describe no authored rig.
	const TCHAR* const ExcludedSettings[] = {TEXT("PublicFunctions"), TEXT("FunctionReferenceNodeData"), TEXT("SupportedEventNames"),
		TEXT("bSupportsInversion"), TEXT("bSupportsControls"), TEXT("bExposesAnimatableControls"), TEXT("RigGraphDisplaySettings"),
		TEXT("PythonLogSettings"), TEXT("FunctionLibraryEdGraph"), TEXT("Validator"), TEXT("DebugBoneRadius")};

	// The shared skip rule decides first, then the excluded names, compared without case. A
	// property that neither rejects is captured, so a setting added to the class enters the digest
	// until its name is listed.
	bool IsSettingsProperty(const FProperty* Property)
	{
		if (IsSkippedProperty(Property))
		{
			return false;
		}
		for (const TCHAR* Name : ExcludedSettings)
		{
			if (Property->GetName().Equals(Name, ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		return true;
	}

	// Accepts the asset itself or an object nested in it at any depth. The package tested is that
	// of the object's own class, not of a parent class, so a subclass declared in another module
	// is left out.
	bool IsRigVMObject(const UObject* Object, const UObject* Asset)
	{
		return Object != nullptr && Asset != nullptr && (Object == Asset || Object->IsIn(Asset))
			&& Object->GetClass()->GetOutermost()->GetName().Equals(TEXT("/Script/RigVMDeveloper"), ESearchCase::IgnoreCase);
	}

	// A zeroed parameter block for one call of a reflected function; its values are destroyed with it.
	class FParameterBlock
	{
	public:
		// At least one byte is allocated, so a function without parameters still gets a valid
		// pointer. No constructor runs: an input the caller does not set stays zero.
		explicit FParameterBlock(UFunction* InFunction) : Function(InFunction) { Bytes.SetNumZeroed(FMath::Max<int32>(Function->ParmsSize, 1)); }
		// This frees what the call wrote into the block, such as a returned array, so pointers
		// taken from Value must not outlive the block.
		~FParameterBlock() { Function->DestroyStruct(Bytes.GetData()); }
		// A copy would duplicate the raw bytes, and both blocks would then destroy the same
		// arrays.
		FParameterBlock(const FParameterBlock&) = delete;
		FParameterBlock& operator=(const FParameterBlock&) = delete;

		void* Value(const FProperty* Parameter) { return Parameter->ContainerPtrToValuePtr<void>(Bytes.GetData()); }
		void* Data() { return Bytes.GetData(); }

	private:
		UFunction* Function;
		TArray<uint8> Bytes;
	};

	// The five reflected calls that bring a hierarchy to its initial state, with their parameters.
	struct FHierarchyApi
	{
		UFunction* GetAllKeys = nullptr;
		UFunction* GetWeights = nullptr;
		UFunction* SetWeights = nullptr;
		UFunction* ResetPose = nullptr;
		UFunction* ResetCurves = nullptr;
		// CheckParameters fills these. Each one holds an offset into the parameters of its own
		// function, so it may only be used with a block made for that function.
		const FArrayProperty* Keys = nullptr;
		const FStructProperty* KeyStruct = nullptr;
		const FStructProperty* GetChild = nullptr;
		const FBoolProperty* GetInitial = nullptr;
		const FArrayProperty* GetResult = nullptr;
		const FStructProperty* SetChild = nullptr;
		const FArrayProperty* SetWeightsParameter = nullptr;
		const FBoolProperty* AffectChildren = nullptr;
		const FProperty* TypeFilter = nullptr;
		const UEnum* TypeEnum = nullptr;

		// Must succeed before CheckParameters, which dereferences the functions without testing
		// them.
		bool Find(const UClass* Class)
		{
			GetAllKeys = Class->FindFunctionByName(TEXT("GetAllKeys_ForBlueprint"));
			GetWeights = Class->FindFunctionByName(TEXT("GetParentWeightArray"));
			SetWeights = Class->FindFunctionByName(TEXT("SetParentWeightArray"));
			ResetPose = Class->FindFunctionByName(TEXT("ResetPoseToInitial"));
			ResetCurves = Class->FindFunctionByName(TEXT("ResetCurveValues"));
			return GetAllKeys && GetWeights && SetWeights && ResetPose && ResetCurves;
		}

		template <typename PropertyType>
		static const PropertyType* Parameter(const UFunction* Function, const TCHAR* Name)
		{
			return CastField<PropertyType>(FindFProperty<FProperty>(Function, Name));
		}

		// Keys and weights are later copied from one call's block into another's by their property
		// types. The structure and array types must therefore agree here, or those copies would
		// misread memory.
		bool CheckParameters()
		{
			Keys = CastField<FArrayProperty>(GetAllKeys->GetReturnProperty());
			KeyStruct = Keys != nullptr ? CastField<FStructProperty>(Keys->Inner) : nullptr;
			GetChild = Parameter<FStructProperty>(GetWeights, TEXT("InChild"));
			GetInitial = Parameter<FBoolProperty>(GetWeights, TEXT("bInitial"));
			GetResult = CastField<FArrayProperty>(GetWeights->GetReturnProperty());
			SetChild = Parameter<FStructProperty>(SetWeights, TEXT("InChild"));
			SetWeightsParameter = Parameter<FArrayProperty>(SetWeights, TEXT("InWeights"));
			AffectChildren = Parameter<FBoolProperty>(SetWeights, TEXT("bAffectChildren"));
			TypeFilter = FindFProperty<FProperty>(ResetPose, TEXT("InTypeFilter"));
			// Reflection describes an enum parameter either as an enum property or as a byte
			// property with an enum attached. A plain byte has no enum, leaves TypeEnum null and
			// fails the check below.
			if (const FEnumProperty* Enum = CastField<FEnumProperty>(TypeFilter))
			{
				TypeEnum = Enum->GetEnum();
			}
			else if (const FByteProperty* Byte = CastField<FByteProperty>(TypeFilter))
			{
				TypeEnum = Byte->Enum;
			}
			return KeyStruct != nullptr && GetChild != nullptr && GetChild->Struct == KeyStruct->Struct && SetChild != nullptr
				&& SetChild->Struct == KeyStruct->Struct && GetInitial != nullptr && GetResult != nullptr && SetWeightsParameter != nullptr
				&& GetResult->SameType(SetWeightsParameter) && AffectChildren != nullptr && TypeEnum != nullptr;
		}
	};

	void SetTypeFilter(const FProperty* Filter, void* Value, int64 EnumValue)
	{
		if (const FEnumProperty* Enum = CastField<FEnumProperty>(Filter))
		{
			// The underlying integer property knows the enum's width. The other branch can write
			// one byte, because CheckParameters let through only these two kinds.
			Enum->GetUnderlyingProperty()->SetIntPropertyValue(Value, EnumValue);
		}
		else
		{
			*static_cast<uint8*>(Value) = static_cast<uint8>(EnumValue);
		}
	}

	// The settings lines and the RigVM model records of the asset.
	class FRigModelCapture
	{
	public:
		FRigModelCapture(UObject* InAsset, FString& InError) : Asset(InAsset), Error(InError) {}

		bool Run(TArray<FQuorvelAssetFieldInfo>& Fields)
		{
			// Only properties declared by the asset's own class are read; inherited ones are not
			// settings here.
			for (TFieldIterator<FProperty> It(Asset->GetClass(), EFieldIteratorFlags::ExcludeSuper); It; ++It)
			{
				if (!IsSettingsProperty(*It))
				{
					continue;
				}
				// The value text keeps every digit of a float, where the export would round it.
				const FString Value = CapturePropertyValue(*It, It->ContainerPtrToValuePtr<void>(Asset), Asset, Asset, 0, Error);
				// Failure shows only as text in Error, so the caller must pass it in empty or the
				// first setting would end the run.
				if (!Error.IsEmpty())
				{
					return false;
				}
				SettingsLines.Add(It->GetName() + TEXT("=") + Value);
				// The objects a setting refers to become the starting points of WalkModel.
				Collect(*It, Asset);
			}
			if (!WalkModel())
			{
				return false;
			}
			SortCanonical(SettingsLines);
			SortCanonical(ModelRecords);
			QuorvelAssetPolicy::AddSemanticDigestField(Fields, TEXT("RigSettings"), TEXT("ControlRigSettings.v1"), FString::Join(SettingsLines, TEXT("\n")), QuorvelAssetPolicy::ERecordAccess::Editable);
			QuorvelAssetPolicy::AddSemanticDigestField(Fields, TEXT("RigVM"), TEXT("RigVMModelSource.v1"), FString::Join(ModelRecords, TEXT("\n")), QuorvelAssetPolicy::ERecordAccess::Editable);
			return true;
		}

	private:
		void Collect(const FProperty* Property, const UObject* Container)
		{
			// A fixed-size array property holds ArrayDim values side by side; an ordinary property
			// has one.
			for (int32 Index = 0; Index < Property->ArrayDim; ++Index)
			{
				CollectRigVMObjects(Property, Property->ContainerPtrToValuePtr<void>(Container, Index), Asset, WorkList, 0);
			}
		}

		// Walks the object graph breadth first. Collect appends to WorkList during the loop, so it
		// goes by index and reads Num each time; an iterator would not survive the growth.
		bool WalkModel()
		{
			TSet<UObject*> Visited;
			for (int32 Index = 0; Index < WorkList.Num(); ++Index)
			{
				UObject* Object = WorkList[Index];
				// Objects can refer to each other in circles or be queued several times. Without
				// this test the walk might not end.
				if (Visited.Contains(Object))
				{
					continue;
				}
				Visited.Add(Object);
				// Only distinct objects count: 65536 are accepted and the next one fails.
				if (Visited.Num() > MaxRigVMSourceObjects)
				{
					return ControlRigSchemaFailure(Asset, RigVMObjectLimitDetail, Error);
				}
				FString Text;
				if (!TryCanonicalProperties(Object, Asset, Text, Error))
				{
					return false;
				}
				// The path is relative to the asset, so this part of the record does not change
				// when the asset is moved.
				ModelRecords.Add(Object->GetPathName(Asset) + TEXT("|") + Object->GetClass()->GetPathName() + TEXT("|") + Text);
				// Inherited properties are followed too, unlike in Run.
				for (TFieldIterator<FProperty> It(Object->GetClass()); It; ++It)
				{
					if (!IsSkippedProperty(*It))
					{
						Collect(*It, Object);
					}
				}
			}
			return true;
		}

		UObject* Asset;
		FString& Error;
		TArray<FString> SettingsLines;
		TArray<FString> ModelRecords;
		TArray<UObject*> WorkList;
	};
}

bool QuorvelAssetAdapters::ControlRigSchemaFailure(const UObject* Asset, const FString& Detail, FString& OutError)
{
	OutError = ControlRigSchemaError + (Asset != nullptr ? Asset->GetPathName() : FString(TEXT("None"))) + TEXT(" :: ") + Detail;
	return false;
}

// May append the same object more than once; WalkModel drops the repeats.
void QuorvelAssetAdapters::CollectRigVMObjects(const FProperty* Property, const void* Value, const UObject* Asset, TArray<UObject*>& OutObjects, int32 Depth)
{
	VisitReferencedObjects(Property, Value, Depth, [Asset, &OutObjects](UObject* Object)
		{
			if (IsRigVMObject(Object, Asset))
			{
				OutObjects.Add(Object);
			}
		});
}

bool QuorvelAssetAdapters::CaptureRigHierarchy(UObject* Asset, UObject* Hierarchy, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError)
{
	// The class must be exactly this one; a subclass is refused.
	if (Hierarchy == nullptr || !IsPath(Hierarchy->GetClass(), TEXT("/Script/ControlRig.RigHierarchy")))
	{
		return ControlRigSchemaFailure(Asset, HierarchyDetail, OutError);
	}
	// The strong pointer protects the copy from garbage collection until the function returns.
	const TStrongObjectPtr<UObject> Copy(DuplicateObject<UObject>(Hierarchy, GetTransientPackage()));
	FHierarchyApi Api;
	if (!Api.Find(Copy->GetClass()))
	{
		return ControlRigSchemaFailure(Asset, HierarchyApiDetail, OutError);
	}
	if (!Api.CheckParameters())
	{
		return ControlRigSchemaFailure(Asset, HierarchyParameterDetail, OutError);
	}

	// This block must outlive the loop, because the array helper and each Key point into it.
	FParameterBlock AllKeys(Api.GetAllKeys);
	Copy->ProcessEvent(Api.GetAllKeys, AllKeys.Data());
	FScriptArrayHelper Keys(Api.Keys, AllKeys.Value(Api.Keys));
	if (Keys.Num() > MaxRigHierarchyKeys)
	{
		return ControlRigSchemaFailure(Asset, HierarchyElementLimitDetail, OutError);
	}
	TArray<FString> IdentityLines;
	for (int32 Index = 0; Index < Keys.Num(); ++Index)
	{
		const void* Key = Keys.GetRawPtr(Index);
		FString Line;
		Api.KeyStruct->ExportText_Direct(Line, Key, nullptr, Copy.Get(), PPF_None);
		IdentityLines.Add(MoveTemp(Line));

		// Asks for the initial parent weights, which are then written back through SetWeights with
		// its unset parameters left at zero.
		FParameterBlock Get(Api.GetWeights);
		Api.KeyStruct->CopyCompleteValue(Get.Value(Api.GetChild), Key);
		Api.GetInitial->SetPropertyValue(Get.Value(Api.GetInitial), true);
		Copy->ProcessEvent(Api.GetWeights, Get.Data());
		FScriptArrayHelper Weights(Api.GetResult, Get.Value(Api.GetResult));
		// Nothing to write back, but the element's identity line has already been added.
		if (Weights.Num() == 0)
		{
			continue;
		}
		FParameterBlock Set(Api.SetWeights);
		Api.KeyStruct->CopyCompleteValue(Set.Value(Api.SetChild), Key);
		Api.SetWeightsParameter->CopyCompleteValue(Set.Value(Api.SetWeightsParameter), Get.Value(Api.GetResult));
		Api.AffectChildren->SetPropertyValue(Set.Value(Api.AffectChildren), true);
		Copy->ProcessEvent(Api.SetWeights, Set.Data());
	}

	// The value is looked up by name, so it does not depend on how the enum is numbered.
	const int32 AllIndex = Api.TypeEnum->GetIndexByNameString(TEXT("All"));
	if (AllIndex == INDEX_NONE)
	{
		return ControlRigSchemaFailure(Asset, HierarchyFilterDetail, OutError);
	}
	{
		FParameterBlock Reset(Api.ResetPose);
		SetTypeFilter(Api.TypeFilter, Reset.Value(Api.TypeFilter), Api.TypeEnum->GetValueByIndex(AllIndex));
		Copy->ProcessEvent(Api.ResetPose, Reset.Data());
		FParameterBlock Curves(Api.ResetCurves);
		Copy->ProcessEvent(Api.ResetCurves, Curves.Data());
	}

	TArray<uint8> Bytes;
	// Names and object references are written as strings, so the bytes do not depend on this
	// process's name indices or pointers.
	FMemoryWriter Writer(Bytes, true);
	FObjectAndNameAsStringProxyArchive Archive(Writer, false);
	Copy->Serialize(Archive);
	// The limit of 67108864 bytes (64 MiB) is tested after serialization: it bounds what is
	// hashed, not the memory used.
	if (Archive.IsError() || Writer.IsError() || Bytes.Num() > MaxRigHierarchyBytes)
	{
		return ControlRigSchemaFailure(Asset, HierarchySerializationDetail, OutError);
	}
	SortCanonical(IdentityLines);
	// Both fields are added after the last check, so a failure in this function leaves OutFields
	// as it was.
	QuorvelAssetPolicy::AddSemanticDigestField(OutFields, TEXT("RigElements"), TEXT("ControlRigElementIdentities.v1"), FString::Join(IdentityLines, TEXT("\n")), QuorvelAssetPolicy::ERecordAccess::ReadOnly);
	QuorvelAssetPolicy::AddSemanticDigestField(OutFields, TEXT("RigHierarchy"), TEXT("ControlRigInitialHierarchy.v1"), Sha256BytesText(Bytes.GetData(), Bytes.Num()), QuorvelAssetPolicy::ERecordAccess::Editable);
	return true;
}

bool QuorvelAssetAdapters::CaptureControlRigSource(UObject* Asset, TArray<FQuorvelAssetFieldInfo>& OutFields, FString& OutError)
{
	const FObjectPropertyBase* HierarchyProperty = CastField<FObjectPropertyBase>(FindFProperty<FProperty>(Asset->GetClass(), TEXT("Hierarchy")));
	if (HierarchyProperty == nullptr)
	{
		// Without a hierarchy property the rig's source cannot be read; name what is missing.
		return ControlRigSchemaFailure(Asset, HierarchyDetail, OutError);
	}
	// A null value is passed on; CaptureRigHierarchy reports it.
	UObject* Hierarchy = HierarchyProperty->GetObjectPropertyValue(HierarchyProperty->ContainerPtrToValuePtr<void>(Asset));
	if (!CaptureRigHierarchy(Asset, Hierarchy, OutFields, OutError))
	{
		return false;
	}
	return FRigModelCapture(Asset, OutError).Run(OutFields);
}
