#include "Adapters/QuorvelPropertyCapture.h"

#include "Adapters/QuorvelClassPaths.h"
#include "Adapters/QuorvelDerivedProperties.h"
#include "Adapters/QuorvelRigVMPinDisplayName.h"
#include "Adapters/QuorvelSourceText.h"
#include "Internationalization/Internationalization.h"
#include "UObject/Package.h"
#include "UObject/UnrealType.h"

namespace
{
	using namespace QuorvelAssetAdapters;

	// Process-wide, game thread only.
	struct FVectorArrayCache
	{
		TMap<FString, FString> Entries;
		int64 AccountedBytes = 0;
	};

	FVectorArrayCache& Cache()
	{
		static FVectorArrayCache Instance;
		return Instance;
	}

	FString Describe(const UObject* Owner, const FProperty* Property)
	{
		return (Owner ? Owner->GetPathName() : FString(TEXT("None"))) + TEXT(" :: ") + Property->GetPathName();
	}

	void Fail(FString& OutError, const TCHAR* Message, const UObject* Owner, const FProperty* Property)
	{
		if (OutError.IsEmpty())
		{
			OutError = Message + Describe(Owner, Property);
		}
	}

	bool IsCachedVectorStruct(const UScriptStruct* Struct)
	{
		static const TCHAR* const Names[] = {TEXT("Vector"), TEXT("Vector3f"), TEXT("Vector3d"), TEXT("Vector2D"), TEXT("Vector2f"), TEXT("Vector2d"),
			TEXT("Vector4"), TEXT("Vector4f"), TEXT("Vector4d"), TEXT("Quat"), TEXT("Quat4f"), TEXT("Quat4d")};
		return Struct != nullptr && (Struct->StructFlags & STRUCT_IsPlainOldData) != 0 && IsCoreUObjectStruct(Struct, Names);
	}

	// The cache key when the array may be cached, else the empty text.
	FString VectorArrayKey(const FArrayProperty* Array, FScriptArrayHelper& Helper, int32 Depth)
	{
		const FStructProperty* Inner = CastField<FStructProperty>(Array->Inner);
		if (Inner == nullptr || !IsCachedVectorStruct(Inner->Struct) || Helper.Num() < VectorArrayCacheMinElements || Depth > VectorArrayCacheMaxDepth)
		{
			return FString();
		}
		const FInternationalization& I18N = FInternationalization::Get();
		return Inner->Struct->GetPathName() + TEXT(":") + I18N.GetCurrentCulture()->GetName() + TEXT(":") + I18N.GetCurrentLocale()->GetName() + TEXT(":")
			+ Sha256BytesText(Helper.GetRawPtr(0), static_cast<int64>(Helper.Num()) * Array->Inner->ElementSize);
	}

	int64 AccountedSize(const FString& Text)
	{
		const int64 Units = FMath::Max<int64>(static_cast<int64>(Text.GetCharArray().Max()), static_cast<int64>(Text.Len()) + 1);
		return Units * static_cast<int64>(sizeof(TCHAR));
	}

	void StoreInCache(const FString& Key, const FString& Text)
	{
		const int64 Size = AccountedSize(Text);
		if (Size > VectorArrayCacheMaxBytes)
		{
			return;
		}
		FVectorArrayCache& State = Cache();
		if (State.Entries.Num() >= VectorArrayCacheMaxEntries || State.AccountedBytes + Size > VectorArrayCacheMaxBytes)
		{
			State.Entries.Empty();
			State.AccountedBytes = 0;
		}
		State.AccountedBytes += Size;
		State.Entries.Add(Key, Text);
	}

	// "Name[Index]", in a buffer the next call reuses.
	const FString& IndexedName(FName Name, int32 Index)
	{
		thread_local FString Text;
		Text.Reset();
		Name.AppendString(Text);
		Text.AppendChar(TEXT('['));
		Text += FString::FromInt(Index);
		Text.AppendChar(TEXT(']'));
		return Text;
	}

	EValueShape ScalarKindOf(const FProperty* Property)
	{
		if (CastField<FSoftObjectProperty>(Property))
		{
			return EValueShape::SoftReference;
		}
		if (CastField<FObjectPropertyBase>(Property))
		{
			return EValueShape::Reference;
		}
		const FNumericProperty* Numeric = CastField<FNumericProperty>(Property);
		if (Numeric == nullptr)
		{
			return EValueShape::Leaf;
		}
		if (Numeric->IsFloatingPoint())
		{
			return EValueShape::Float;
		}
		// An unsigned 64-bit value may lie beyond the signed range the digits are written from.
		return Numeric->IsEnum() || CastField<FUInt64Property>(Property) != nullptr ? EValueShape::Leaf : EValueShape::Integer;
	}

	// The decimal text of an integer leaf, written before End; returns where it starts.
	TCHAR* WriteIntegerBefore(TCHAR* End, const FProperty* Property, const void* Address)
	{
		return WriteDecimalBefore(End, static_cast<const FNumericProperty*>(Property)->GetSignedIntPropertyValue(Address));
	}

	// The text of a soft reference, a reference or a leaf before its length prefix. Floating-point
	// leaves are written in their shortest round-trip form, whatever text form the structure that
	// holds them exports, so that no change is lost to rounding.
	void AppendScalarText(FString& Out, const FProperty* Property, EValueShape Kind, const void* Address, UObject* Owner, const UObject* Root)
	{
		switch (Kind)
		{
		case EValueShape::SoftReference:
		{
			const FSoftObjectPath& Path = static_cast<const FSoftObjectPtr*>(Address)->ToSoftObjectPath();
			if (!Path.IsNull())
			{
				Out += Path.ToString();
			}
			return;
		}
		case EValueShape::Reference:
			AppendObjectIdentity(Out, static_cast<const FObjectPropertyBase*>(Property)->GetObjectPropertyValue(Address), Root);
			return;
		case EValueShape::Float:
			Out += static_cast<const FNumericProperty*>(Property)->GetNumericPropertyValueToString(Address);
			return;
		case EValueShape::Integer:
		{
			TCHAR Digits[20];
			TCHAR* const End = Digits + UE_ARRAY_COUNT(Digits);
			const TCHAR* Start = WriteIntegerBefore(End, Property, Address);
			Out.Append(Start, static_cast<int32>(End - Start));
			return;
		}
		default:
			Property->ExportTextItem(Out, Address, nullptr, Owner, 0, nullptr);
			return;
		}
	}

	FString CaptureValue(const FProperty* Property, const void* Value, UObject* Owner, const UObject* Root, int32 Depth, FString& OutError, bool bText);

	// With bText false the capture only checks: it walks the values as the text capture does and
	// fails at the same place with the same error, but writes no text (every result is empty).
	struct FCapture
	{
		UObject* Owner;
		const UObject* Root;
		FString& OutError;
		bool bText;

		FString Value(const FProperty* Property, const void* Address, int32 Depth)
		{
			return CaptureValue(Property, Address, Owner, Root, Depth, OutError, bText);
		}

		// Out += LP(Value(...)) in text mode, with a structure's entries joined and a cached vector
		// array's text copied straight into Out instead of through a returned text.
		void AppendPrefixedValue(FString& Out, const FProperty* Property, const void* Address, int32 Depth)
		{
			const FStructProperty* StructProperty = CastField<FStructProperty>(Property);
			const FArrayProperty* ArrayProperty = StructProperty ? nullptr : CastField<FArrayProperty>(Property);
			FString RigVMText;
			if ((StructProperty == nullptr && ArrayProperty == nullptr) || !OutError.IsEmpty() || Address == nullptr || Depth > MaxCaptureDepth
				|| CaptureRigVMPinDisplayName(Property, Address, Owner, RigVMText))
			{
				// Every other value, a failure and a pin display name go the common way (which asks
				// for the display name once more: the answer only depends on the same inputs).
				AppendLengthPrefixed(Out, RigVMText.IsEmpty() ? Value(Property, Address, Depth) : RigVMText);
				return;
			}
			if (StructProperty != nullptr)
			{
				TArray<FString> Entries = StructEntries(StructProperty->Struct, Address, Depth);
				AppendLengthPrefixedJoin(Out, Entries);
				return;
			}
			FScriptArrayHelper Helper(ArrayProperty, Address);
			const FString Key = VectorArrayKey(ArrayProperty, Helper, Depth);
			if (const FString* Cached = Key.IsEmpty() ? nullptr : Cache().Entries.Find(Key))
			{
				AppendLengthPrefixed(Out, *Cached);
				return;
			}
			AppendLengthPrefixed(Out, ArrayText(ArrayProperty, Helper, Key, Depth));
		}

		FString Struct(const UScriptStruct* StructType, const void* Address, int32 Depth)
		{
			if (!bText)
			{
				StructEntries(StructType, Address, Depth);
				return FString();
			}
			TArray<FString> Entries = StructEntries(StructType, Address, Depth);
			return JoinCanonical(Entries);
		}

		// The structure's entries LP(name[index]) + LP(value text), unsorted; none when only checking.
		TArray<FString> StructEntries(const UScriptStruct* StructType, const void* Address, int32 Depth)
		{
			TArray<FString> Entries;
			for (TFieldIterator<FProperty> It(StructType); It; ++It)
			{
				const FProperty* Field = *It;
				if (IsSkippedProperty(Field))
				{
					continue;
				}
				for (int32 Index = 0; Index < Field->ArrayDim; ++Index)
				{
					if (!bText)
					{
						Value(Field, Field->ContainerPtrToValuePtr<void>(Address, Index), Depth + 1);
						continue;
					}
					FString& Entry = Entries.AddDefaulted_GetRef();
					Entry.Reserve(EntryReserve);
					AppendLengthPrefixed(Entry, IndexedName(Field->GetFName(), Index));
					AppendPrefixedValue(Entry, Field, Field->ContainerPtrToValuePtr<void>(Address, Index), Depth + 1);
				}
			}
			return Entries;
		}

		FString Array(const FArrayProperty* Property, const void* Address, int32 Depth)
		{
			FScriptArrayHelper Helper(Property, Address);
			if (!bText)
			{
				// A plain element can only fail as every other one would (the nesting limit), so the
				// first stands for all of them.
				const FValueShape InnerShape = Helper.Num() > 1 ? ShapeOfValue(Property->Inner) : FValueShape();
				const bool bPlain = Helper.Num() > 1 && InnerShape.Kind != EValueShape::Composite && !InnerShape.bMayBeRigVMPinName;
				const int32 Checked = bPlain ? 1 : Helper.Num();
				for (int32 Index = 0; Index < Checked; ++Index)
				{
					Value(Property->Inner, Helper.GetRawPtr(Index), Depth + 1);
				}
				return FString();
			}
			const FString Key = VectorArrayKey(Property, Helper, Depth);
			if (const FString* Cached = Key.IsEmpty() ? nullptr : Cache().Entries.Find(Key))
			{
				return *Cached;
			}
			return ArrayText(Property, Helper, Key, Depth);
		}

		// The text of an array that is not in the vector array cache; stored there under Key when
		// the key is not empty and the capture did not fail.
		FString ArrayText(const FArrayProperty* Property, FScriptArrayHelper& Helper, const FString& Key, int32 Depth)
		{
			FString Text;
			const FValueShape InnerShape = Helper.Num() > 0 ? ShapeOfValue(Property->Inner) : FValueShape();
			for (int32 Index = 0; Index < Helper.Num(); ++Index)
			{
				AppendLengthPrefixedValue(Text, Property->Inner, InnerShape, Helper.GetRawPtr(Index), Owner, Root, Depth + 1, OutError);
			}
			if (!Key.IsEmpty() && OutError.IsEmpty())
			{
				StoreInCache(Key, Text);
			}
			return Text;
		}

		// The entries of the live slots of a set or map, sorted and joined. SlotData gives a slot's
		// storage, Entry its text; a slot without storage, an error in an entry or a container that
		// changed while it was walked gives the empty text.
		template <typename HelperType, typename SlotDataType, typename EntryType>
		FString LiveEntries(HelperType& Helper, const FProperty* Property, const TCHAR* MissingError, const TCHAR* ChangedError, SlotDataType&& SlotData,
			EntryType&& Entry)
		{
			const int32 Live = Helper.Num();
			const int32 Slots = Helper.GetMaxIndex();
			TArray<FString> Entries;
			int32 Seen = 0;
			for (int32 Slot = 0; Slot < Slots && Seen < Live; ++Slot)
			{
				if (!Helper.IsValidIndex(Slot))
				{
					continue;
				}
				++Seen;
				if (SlotData(Slot) == nullptr)
				{
					Fail(OutError, MissingError, Owner, Property);
					return FString();
				}
				FString Text = Entry(Slot);
				if (!OutError.IsEmpty())
				{
					return FString();
				}
				if (bText)
				{
					Entries.Add(MoveTemp(Text));
				}
			}
			if (Seen != Live || Helper.Num() != Live || Helper.GetMaxIndex() != Slots)
			{
				Fail(OutError, ChangedError, Owner, Property);
				return FString();
			}
			return bText ? JoinCanonical(Entries) : FString();
		}

		FString Set(const FSetProperty* Property, const void* Address, int32 Depth)
		{
			FScriptSetHelper Helper(Property, Address);
			return LiveEntries(
				Helper, Property, MissingSetEntryError, SetChangedError, [&Helper](int32 Slot) { return Helper.GetElementPtr(Slot); },
				[&](int32 Slot)
				{
					FString Text = Value(Property->ElementProp, Helper.GetElementPtr(Slot), Depth + 1);
					return bText ? LengthPrefixed(Text) : FString();
				});
		}

		// Each live pair is LP(key text) + LP(value text); an error in the key stops before the value.
		FString Map(const FMapProperty* Property, const void* Address, int32 Depth)
		{
			FScriptMapHelper Helper(Property, Address);
			return LiveEntries(
				Helper, Property, MissingMapEntryError, MapChangedError, [&Helper](int32 Slot) { return Helper.GetPairPtr(Slot); },
				[&](int32 Slot)
				{
					const FString KeyText = Value(Property->KeyProp, Helper.GetKeyPtr(Slot), Depth + 1);
					if (!OutError.IsEmpty())
					{
						return FString();
					}
					FString ValueText = Value(Property->ValueProp, Helper.GetValuePtr(Slot), Depth + 1);
					return bText ? LengthPrefixed(KeyText) + LengthPrefixed(ValueText) : FString();
				});
		}

		FString Scalar(const FProperty* Property, const void* Address)
		{
			if (!bText)
			{
				return FString();
			}
			thread_local FString Text;
			Text.Reset();
			AppendScalarText(Text, Property, ScalarKindOf(Property), Address, Owner, Root);
			return LengthPrefixed(Text);
		}
	};

	FString CaptureValue(const FProperty* Property, const void* Value, UObject* Owner, const UObject* Root, int32 Depth, FString& OutError, bool bText)
	{
		if (!OutError.IsEmpty())
		{
			return FString();
		}
		if (Value == nullptr)
		{
			Fail(OutError, MissingValueError, Owner, Property);
			return FString();
		}
		if (Depth > MaxCaptureDepth)
		{
			Fail(OutError, NestingLimitError, Owner, Property);
			return FString();
		}
		FString RigVMText;
		if (CaptureRigVMPinDisplayName(Property, Value, Owner, RigVMText))
		{
			return RigVMText;
		}
		FCapture Capture{Owner, Root, OutError, bText};
		if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
		{
			return Capture.Struct(Struct->Struct, Value, Depth);
		}
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			return Capture.Array(Array, Value, Depth);
		}
		if (const FSetProperty* Set = CastField<FSetProperty>(Property))
		{
			return Capture.Set(Set, Value, Depth);
		}
		if (const FMapProperty* Map = CastField<FMapProperty>(Property))
		{
			return Capture.Map(Map, Value, Depth);
		}
		return Capture.Scalar(Property, Value);
	}
}

bool QuorvelAssetAdapters::IsSkippedProperty(const FProperty* Property)
{
	if (Property->HasAnyPropertyFlags(CPF_Transient | CPF_Deprecated | CPF_SkipSerialization) || IsDerivedProperty(Property))
	{
		return true;
	}
	// This engine keeps a graph node's pins as objects in a reflected list; the graph source writes
	// them as pin records, so the list itself is no part of a node's authored properties.
	const FArrayProperty* Array = CastField<FArrayProperty>(Property);
	const FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Array ? Array->Inner : Property);
	return Object != nullptr && DerivesFromPath(Object->PropertyClass, TEXT("/Script/Engine.EdGraphPin"));
}

FString QuorvelAssetAdapters::CanonicalDigest(const FString& CanonicalText, bool bKeepCase)
{
	return Sha256Text(bKeepCase ? CanonicalText : CanonicalText.ToLower());
}

FString QuorvelAssetAdapters::CapturePropertyValue(const FProperty* Property, const void* Value, UObject* Owner, const UObject* Root, int32 Depth, FString& OutError)
{
	return CaptureValue(Property, Value, Owner, Root, Depth, OutError, true);
}

void QuorvelAssetAdapters::CheckPropertyValue(const FProperty* Property, const void* Value, UObject* Owner, const UObject* Root, int32 Depth, FString& OutError)
{
	CaptureValue(Property, Value, Owner, Root, Depth, OutError, false);
}

QuorvelAssetAdapters::EValueShape QuorvelAssetAdapters::KindOfValue(const FProperty* Property)
{
	const bool bComposite = CastField<FStructProperty>(Property) || CastField<FArrayProperty>(Property) || CastField<FSetProperty>(Property) || CastField<FMapProperty>(Property);
	return bComposite ? EValueShape::Composite : ScalarKindOf(Property);
}

QuorvelAssetAdapters::FValueShape QuorvelAssetAdapters::ShapeOfValue(const FProperty* Property)
{
	return FValueShape{KindOfValue(Property), MayBeRigVMPinDisplayName(Property)};
}

void QuorvelAssetAdapters::AppendLengthPrefixedValue(FString& Out, const FProperty* Property, const void* Value, UObject* Owner, const UObject* Root, int32 Depth, FString& OutError)
{
	AppendLengthPrefixedValue(Out, Property, ShapeOfValue(Property), Value, Owner, Root, Depth, OutError);
}

void QuorvelAssetAdapters::AppendLengthPrefixedValue(
	FString& Out, const FProperty* Property, FValueShape Shape, const void* Value, UObject* Owner, const UObject* Root, int32 Depth, FString& OutError)
{
	if (Shape.Kind == EValueShape::Composite || !OutError.IsEmpty() || Value == nullptr || Depth > MaxCaptureDepth)
	{
		FCapture{Owner, Root, OutError, true}.AppendPrefixedValue(Out, Property, Value, Depth);
		return;
	}
	FString RigVMText;
	if (Shape.bMayBeRigVMPinName && CaptureRigVMPinDisplayName(Property, Value, Owner, RigVMText))
	{
		AppendLengthPrefixed(Out, RigVMText);
		return;
	}
	if (Shape.Kind == EValueShape::Integer)
	{
		AppendDoublyLengthPrefixedNumber(Out, static_cast<const FNumericProperty*>(Property)->GetSignedIntPropertyValue(Value));
		return;
	}
	if (Shape.Kind == EValueShape::Float)
	{
		// The engine gives the text on its own: it goes in behind its prefixes, not moved up after.
		const FString Text = static_cast<const FNumericProperty*>(Property)->GetNumericPropertyValueToString(Value);
		AppendDoublyLengthPrefixed(Out, *Text, Text.Len());
		return;
	}
	const int32 Start = Out.Len();
	AppendScalarText(Out, Property, Shape.Kind, Value, Owner, Root);
	PrefixTailDoubly(Out, Start);
}

FString QuorvelAssetAdapters::CaptureStructValue(const UScriptStruct* Struct, const void* Value, UObject* Owner, const UObject* Root, FString& OutError)
{
	if (!OutError.IsEmpty())
	{
		return FString();
	}
	FCapture Capture{Owner, Root, OutError, true};
	return Capture.Struct(Struct, Value, 0);
}

FString QuorvelAssetAdapters::ObjectIdentity(const UObject* Object, const UObject* Root)
{
	FString Identity;
	AppendObjectIdentity(Identity, Object, Root);
	return Identity;
}

void QuorvelAssetAdapters::AppendObjectIdentity(FString& Out, const UObject* Object, const UObject* Root)
{
	if (Object == nullptr)
	{
		Out += TEXT("None");
	}
	else if (Object == Root)
	{
		Out += TEXT("$Asset");
	}
	else if (Root != nullptr && Object->IsIn(Root))
	{
		Out += TEXT("$Asset/");
		Object->GetPathName(Root, Out);
	}
	else
	{
		Object->GetPathName(nullptr, Out);
	}
}

QuorvelAssetAdapters::FVectorArrayCacheStats QuorvelAssetAdapters::GetVectorArrayCacheStats()
{
	return FVectorArrayCacheStats{Cache().Entries.Num(), Cache().AccountedBytes};
}

void QuorvelAssetAdapters::ResetVectorArrayCache()
{
	Cache().Entries.Empty();
	Cache().AccountedBytes = 0;
}
