/*
 * Gives struct, array, set, map and delegate properties their value operations: construct,
 * destroy, copy, compare, hash, convert to and from text, and report object references. Containers
 * are held as untyped script containers, so each property owns inner properties that handle the
 * elements, and nested types work by recursion. The script helpers do the slot and index work for
 * the properties: they construct a value after its storage exists and destroy it before the
 * storage goes. Sets and maps find elements by hash, so a change to a stored element or key must
 * be followed by a rehash.
 */
#include "UObject/UnrealType.h"

#include "PropertyText.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"

using namespace UE::CoreUObject::PropertyText;

namespace
{
	// FScriptSet moves elements through a function without a size: the size of the elements being
	// moved is set around each call.
	thread_local int32 GRelocateSize = 0;

	// Has the shape of the callback FScriptSet takes, with no room for a size, so it copies
	// GRelocateSize bytes. It must only run inside an FRelocateScope; outside one the size is 0
	// and nothing is copied. The move is bitwise: no constructor or destructor of the element
	// runs.
	void RelocateBytes(void* Dest, void* Src)
	{
		FMemory::Memcpy(Dest, Src, static_cast<SIZE_T>(GRelocateSize));
	}

	// Sets the size used by RelocateBytes and puts the old one back at the end of the scope.
	// Restoring matters because scopes nest: copying an element that itself holds a set opens an
	// inner scope with another size while the outer one is still in use.
	struct FRelocateScope
	{
		explicit FRelocateScope(int32 Size)
			: Previous(GRelocateSize)
		{
			GRelocateSize = Size;
		}
		~FRelocateScope() { GRelocateSize = Previous; }
		int32 Previous;
	};

	// A value of a property, constructed for the duration of a scope: every element of it, as
	// InitializeValue and DestroyValue handle them all.
	struct FTempValue
	{
		// At least one byte is requested, so a property of size 0 still gets a block of its own.
		// The memory is zeroed before InitializeValue, so bytes that it leaves alone are zero.
		explicit FTempValue(const FProperty* InProperty)
			: Property(InProperty), Memory(FMemory::MallocZeroed(static_cast<SIZE_T>(FMath::Max(1, InProperty->GetSize())), static_cast<uint32>(InProperty->Alignment)))
		{
			Property->InitializeValue(Memory);
		}
		~FTempValue()
		{
			// The value is destroyed before its block is freed, since the destroy step still reads
			// the value.
			Property->DestroyValue(Memory);
			FMemory::Free(Memory);
		}
		// A copy would share Memory, and both destructors would then destroy and free the same
		// block.
		FTempValue(const FTempValue&) = delete;
		FTempValue& operator=(const FTempValue&) = delete;
		const FProperty* Property;
		void* Memory;
	};

	// Reads "(" item ("," item)* ")" calling ReadItem for each; null on malformed text.
	template <typename ReadItemType>
	const TCHAR* ReadList(const TCHAR* Buffer, ReadItemType&& ReadItem)
	{
		Buffer = Expect(SkipWhitespace(Buffer), TEXT("("));
		if (!Buffer)
		{
			return nullptr;
		}
		// An empty list "()" is accepted here without a call to ReadItem. Once an item has been
		// read, a comma always leads to another ReadItem call, so in "(a,)" the callback is handed
		// the text ")".
		Buffer = SkipWhitespace(Buffer);
		if (*Buffer == TEXT(')'))
		{
			return Buffer + 1;
		}
		for (;;)
		{
			// ReadItem returns the position after its item, or null to stop the whole read. Items
			// read before a failure have already taken effect, so the caller has to undo them if
			// it wants to.
			Buffer = ReadItem(SkipWhitespace(Buffer));
			if (!Buffer)
			{
				return nullptr;
			}
			Buffer = SkipWhitespace(Buffer);
			if (*Buffer == TEXT(')'))
			{
				return Buffer + 1;
			}
			if (*Buffer != TEXT(','))
			{
				return nullptr;
			}
			++Buffer;
		}
	}
}

// Struct

FStructProperty::FStructProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags,
	UScriptStruct* InStruct)
	: FProperty(InOwner, InName, InObjectFlags, InOffset, InFlags, InStruct->GetStructureSize(), InStruct->GetMinAlignment()), Struct(InStruct)
{
}

FString FStructProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	return Struct->GetStructCPPName();
}

bool FStructProperty::SameType(const FProperty* Other) const
{
	// The cast is reached only after the base comparison has passed, so Other is non-null and of
	// the same kind by then.
	return FProperty::SameType(Other) && static_cast<const FStructProperty*>(Other)->Struct == Struct;
}

void FStructProperty::InitializeValue(void* Dest) const
{
	// Handles every element of a fixed-size property at once, as DestroyValue does, whereas
	// CopyValuesInternal goes by the count it is given.
	Struct->InitializeStruct(Dest, ArrayDim);
}

void FStructProperty::DestroyValue(void* Dest) const
{
	Struct->DestroyStruct(Dest, ArrayDim);
}

void FStructProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	Struct->CopyScriptStruct(Dest, Src, Count);
}

bool FStructProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	if (B)
	{
		return Struct->CompareScriptStruct(A, B, PortFlags);
	}
	// No B: compare with a default-constructed value.
	FTempValue Default(this);
	return Struct->CompareScriptStruct(A, Default.Memory, PortFlags);
}

// Writes "(Field=value,...)" unless the struct has a native exporter, which then decides the whole
// format. A field with a fixed array size is written once per element, so an X of 1 and a
// two-element Tags give "(X=1,Tags[0]=a,Tags[1]=b)". ImportText_Internal reads this form back.
void FStructProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	if (Struct->CppStructOps && Struct->CppStructOps->ExportText)
	{
		Struct->CppStructOps->ExportText(ValueStr, PropertyValue);
		return;
	}
	ValueStr += TEXT("(");
	bool bFirst = true;
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		for (int32 Index = 0; Index < It->ArrayDim; ++Index)
		{
			if (!bFirst)
			{
				ValueStr += TEXT(",");
			}
			bFirst = false;
			ValueStr += It->GetName();
			if (It->ArrayDim > 1)
			{
				ValueStr += FString::Printf(TEXT("[%d]"), Index);
			}
			ValueStr += TEXT("=");
			// PPF_Delimited tells the field that its text stands inside a list, where commas and
			// parentheses have a meaning of their own.
			It->ExportTextItem(ValueStr, It->ContainerPtrToValuePtr<void>(PropertyValue, Index), nullptr, Parent, PortFlags | PPF_Delimited, ExportRootScope);
		}
	}
	ValueStr += TEXT(")");
}

// Reads the fields in whatever order the text names them, straight into Data. Fields the text
// leaves out keep the value they had, and fields read before a failure stay changed, so a caller
// that needs all or nothing must import into a temporary value.
const TCHAR* FStructProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	if (Struct->CppStructOps && Struct->CppStructOps->ImportText)
	{
		const TCHAR* End = Struct->CppStructOps->ImportText(Buffer, Data);
		return End ? End : Fail(ErrorText, FString::Printf(TEXT("%s: a %s value is expected"), *GetName(), *Struct->GetName()));
	}
	// Filled by the callback when a field name or "=" is wrong. It stays empty when the list
	// itself is malformed or a field's own import fails, and the general message is used then.
	FString FailMessage;
	const TCHAR* End = ReadList(Buffer, [&](const TCHAR* Item) -> const TCHAR*
		{
			FString FieldName;
			const TCHAR* Cursor = ReadToken(Item, FieldName);
			int32 Index = 0;
			int32 Bracket = INDEX_NONE;
			// Splits an element index off the name. For "Tags[1]" the bracket is at 4 and the
			// length is 7, so Mid(5, 1) gives "1" and the name is cut to "Tags". Without brackets
			// the index stays 0.
			if (FieldName.FindChar(TEXT('['), Bracket) && FieldName.EndsWith(TEXT("]")))
			{
				Index = FCString::Atoi(*FieldName.Mid(Bracket + 1, FieldName.Len() - Bracket - 2));
				FieldName.LeftInline(Bracket);
			}
			// A field name longer than any name names no field.
			FProperty* Field = FieldName.Len() < NAME_SIZE ? Struct->FindPropertyByName(FName(*FieldName, FNAME_Find)) : nullptr;
			// The range check keeps ContainerPtrToValuePtr below from addressing memory past the
			// field's last element.
			if (!Field || Index < 0 || Index >= Field->ArrayDim)
			{
				FailMessage = FString::Printf(TEXT("%s: %s has no field \"%s\""), *GetName(), *Struct->GetName(), *FieldName);
				return nullptr;
			}
			Cursor = Expect(SkipWhitespace(Cursor), TEXT("="));
			if (!Cursor)
			{
				FailMessage = FString::Printf(TEXT("%s: \"=\" is missing after %s"), *GetName(), *FieldName);
				return nullptr;
			}
			Cursor = Field->ImportText_Internal(SkipWhitespace(Cursor), Field->ContainerPtrToValuePtr<void>(Data, Index), OwnerObject, PortFlags, ErrorText);
			return Cursor;
		});
	if (!End)
	{
		return Fail(ErrorText, FailMessage.IsEmpty() ? FString::Printf(TEXT("%s: a struct value \"(Field=value,...)\" is expected"), *GetName()) : FailMessage);
	}
	return End;
}

bool FStructProperty::ContainsObjectReference() const
{
	return Struct != nullptr && Struct->GetReferenceProperties().Num() > 0;
}

// Asks each field in turn, so a weak reference nested in an inner struct or container is found
// through that field's own answer.
bool FStructProperty::ContainsWeakObjectReference() const
{
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		if (It->ContainsWeakObjectReference())
		{
			return true;
		}
	}
	return false;
}

void FStructProperty::AddReferencedObjects(void* Value, FReferenceCollector& Collector) const
{
	Collector.AddPropertyReferences(Struct, Value, Collector.CurrentReferencer);
}

// Combines the hashes of the fields in order, unless the struct has a native hash. Only the first
// element of a fixed-size array field takes part: structs that differ in later elements get the
// same hash and are told apart by Identical.
uint32 FStructProperty::GetValueTypeHash(const void* Src) const
{
	if (Struct->CppStructOps && Struct->CppStructOps->GetTypeHash)
	{
		return Struct->CppStructOps->GetTypeHash(Src);
	}
	uint32 Hash = 0;
	for (TFieldIterator<FProperty> It(Struct); It; ++It)
	{
		Hash = HashCombine(Hash, It->GetValueTypeHash(It->ContainerPtrToValuePtr<void>(Src)));
	}
	return Hash;
}

bool FStructProperty::IsPlainOldData() const
{
	return (Struct->StructFlags & STRUCT_IsPlainOldData) != 0;
}

// Array

FArrayProperty::FArrayProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags)
	: FProperty(InOwner, InName, InObjectFlags, InOffset, EPropertyFlags(InFlags | CPF_ZeroConstructor), static_cast<int32>(sizeof(FScriptArray)),
		  static_cast<int32>(alignof(FScriptArray)))
{
}

// The property owns Inner, handed over through AddCppProperty, and deletes it here.
FArrayProperty::~FArrayProperty()
{
	delete Inner;
}

void FArrayProperty::AddCppProperty(FProperty* Property)
{
	checkf(!Inner && Property, TEXT("FArrayProperty::AddCppProperty may only be called once"));
	Inner = Property;
}

// Returns the bare template name and puts the arguments in ExtendedTypeText, so the caller joins
// the two. For an array of int32 arrays the inner call gives "TArray" and "<int32>", and this one
// gives "TArray" and "<TArray<int32>>".
FString FArrayProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	if (ExtendedTypeText)
	{
		FString InnerExtended;
		// The argument flag describes the container as a whole and is cleared for the element
		// type, which is not itself a parameter.
		FString InnerType = Inner->GetCPPType(&InnerExtended, CPPExportFlags & ~CPPF_ArgumentOrReturnValue);
		*ExtendedTypeText = FString::Printf(TEXT("<%s%s>"), *InnerType, *InnerExtended);
	}
	return TEXT("TArray");
}

bool FArrayProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && Inner->SameType(static_cast<const FArrayProperty*>(Other)->Inner);
}

void FArrayProperty::InitializeValue(void* Dest) const
{
	// All-zero bytes are an empty FScriptArray, which is also why the constructor sets
	// CPF_ZeroConstructor. GetSize covers every element of a fixed-size property.
	FMemory::Memzero(Dest, static_cast<SIZE_T>(GetSize()));
}

void FArrayProperty::DestroyValue(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		void* Array = static_cast<uint8*>(Dest) + Index * ElementSize;
		// FScriptArray knows only bytes, so the elements have to be destroyed through Inner, by
		// way of the helper, or whatever they own would leak.
		FScriptArrayHelper Helper(this, Array);
		Helper.EmptyValues();
	}
}

// Copies deeply, one element at a time. The destination's old elements are destroyed first and Num
// new ones are constructed, because CopySingleValue assigns to a value that must already exist.
void FArrayProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		void* DestArray = static_cast<uint8*>(Dest) + Index * ElementSize;
		const void* SrcArray = static_cast<const uint8*>(Src) + Index * ElementSize;
		FScriptArrayHelper DestHelper(this, DestArray);
		FScriptArrayHelper SrcHelper(this, SrcArray);
		const int32 Num = SrcHelper.Num();
		DestHelper.EmptyAndAddValues(Num);
		for (int32 Element = 0; Element < Num; ++Element)
		{
			Inner->CopySingleValue(DestHelper.GetRawPtr(Element), SrcHelper.GetRawPtr(Element));
		}
	}
}

// Order counts here, unlike in sets and maps. A null B stands for the default value, which for an
// array is the empty one.
bool FArrayProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	FScriptArrayHelper Left(this, A);
	if (!B)
	{
		return Left.Num() == 0;
	}
	FScriptArrayHelper Right(this, B);
	if (Left.Num() != Right.Num())
	{
		return false;
	}
	for (int32 Index = 0; Index < Left.Num(); ++Index)
	{
		if (!Inner->Identical(Left.GetRawPtr(Index), Right.GetRawPtr(Index), PortFlags))
		{
			return false;
		}
	}
	return true;
}

void FArrayProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	FScriptArrayHelper Helper(this, PropertyValue);
	// Saved, a list leaves out the objects saved in another package of their own: their package
	// brings them back (a level's actor list and its external actors).
	const FObjectPropertyBase* ObjectInner = (PortFlags & PPF_SerializedAsImportText) && Parent ? CastField<FObjectPropertyBase>(Inner) : nullptr;
	ValueStr += TEXT("(");
	bool bFirst = true;
	for (int32 Index = 0; Index < Helper.Num(); ++Index)
	{
		if (ObjectInner)
		{
			const UObject* Element = ObjectInner->GetObjectPropertyValue(Helper.GetRawPtr(Index));
			// An element is left out only if it has a package other than its outermost one and
			// that package is not the parent's. Null elements are still written, so they keep
			// their place in the list.
			if (Element && Element->GetPackage() != Element->GetOutermost() && Element->GetPackage() != Parent->GetPackage())
			{
				continue;
			}
		}
		if (!bFirst)
		{
			ValueStr += TEXT(",");
		}
		// Cleared only once an element is really written, so skipped elements leave no stray comma
		// behind.
		bFirst = false;
		Inner->ExportTextItem(ValueStr, Helper.GetRawPtr(Index), nullptr, Parent, PortFlags | PPF_Delimited, ExportRootScope);
	}
	ValueStr += TEXT(")");
}

// Replaces the old contents. They are dropped before the text is read, and a failure empties the
// array again, so malformed text leaves an empty array and not the previous or a partial one.
const TCHAR* FArrayProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	FScriptArrayHelper Helper(this, Data);
	Helper.EmptyValues();
	const TCHAR* End = ReadList(Buffer, [&](const TCHAR* Item) -> const TCHAR*
		{
			// The element is added first and parsed in place. Its address is taken after AddValue,
			// since growing the array can move the storage.
			const int32 Index = Helper.AddValue();
			return Inner->ImportText_Internal(Item, Helper.GetRawPtr(Index), OwnerObject, PortFlags, ErrorText);
		});
	if (!End)
	{
		Helper.EmptyValues();
		return Fail(ErrorText, FString::Printf(TEXT("%s: an array value \"(a,b,...)\" is expected"), *GetName()));
	}
	return End;
}

void FArrayProperty::AddReferencedObjects(void* Value, FReferenceCollector& Collector) const
{
	// Saves walking the elements of arrays that cannot hold references, such as an array of
	// numbers.
	if (!Inner->ContainsObjectReference())
	{
		return;
	}
	FScriptArrayHelper Helper(this, Value);
	for (int32 Index = 0; Index < Helper.Num(); ++Index)
	{
		Inner->AddReferencedObjects(Helper.GetRawPtr(Index), Collector);
	}
}

// Appends Count constructed values and returns the index of the first. With 3 elements and a Count
// of 2, First is 3 and the elements 3 and 4 are initialized.
int32 FScriptArrayHelper::AddValues(int32 Count)
{
	const int32 First = Array->Add(Count, ElementSize, ElementAlignment);
	// Fetched after Add, which may have reallocated the storage; a pointer taken earlier could be
	// stale.
	uint8* Data = static_cast<uint8*>(Array->GetData());
	for (int32 Index = First; Index < First + Count; ++Index)
	{
		// The new storage holds arbitrary bytes. Clearing it first gives padding and any bytes
		// InitializeValue does not write a known value.
		FMemory::Memzero(Data + static_cast<SIZE_T>(Index) * ElementSize, static_cast<SIZE_T>(ElementSize));
		Inner->InitializeValue(Data + static_cast<SIZE_T>(Index) * ElementSize);
	}
	return First;
}

void FScriptArrayHelper::InsertValues(int32 Index, int32 Count)
{
	// Opens a gap of raw storage at Index and shifts the later elements up. The gap must be
	// constructed before anyone reads, copies or destroys those elements.
	Array->Insert(Index, Count, ElementSize, ElementAlignment);
	uint8* Data = static_cast<uint8*>(Array->GetData());
	for (int32 Element = Index; Element < Index + Count; ++Element)
	{
		FMemory::Memzero(Data + static_cast<SIZE_T>(Element) * ElementSize, static_cast<SIZE_T>(ElementSize));
		Inner->InitializeValue(Data + static_cast<SIZE_T>(Element) * ElementSize);
	}
}

void FScriptArrayHelper::RemoveValues(int32 Index, int32 Count)
{
	// The range has to be checked before the loop, since the loop calls DestroyValue on raw
	// addresses.
	checkf(Count >= 0 && Index >= 0 && Index + Count <= Num(), TEXT("FScriptArrayHelper::RemoveValues may only be called with a range inside the array"));
	uint8* Data = static_cast<uint8*>(Array->GetData());
	for (int32 Element = Index; Element < Index + Count; ++Element)
	{
		Inner->DestroyValue(Data + static_cast<SIZE_T>(Element) * ElementSize);
	}
	// Closes the gap by moving bytes, so it has to come after the destroy loop: the bytes of the
	// removed elements are gone afterwards.
	Array->Remove(Index, Count, ElementSize);
}

void FScriptArrayHelper::EmptyValues(int32 Slack)
{
	if (Num() > 0)
	{
		RemoveValues(0, Num());
	}
	// Runs even for an array with no elements, because it also sets the spare capacity to Slack.
	Array->Empty(Slack, ElementSize, ElementAlignment);
}

// Grows with constructed default values at the end or destroys values from the end; elements below
// the smaller of the two sizes are kept. Growing from 2 to 5 adds 3, shrinking from 5 to 2 removes
// the range that starts at 2.
void FScriptArrayHelper::Resize(int32 NewNum)
{
	checkf(NewNum >= 0, TEXT("FScriptArrayHelper::Resize may only be called with a size >= 0"));
	if (NewNum > Num())
	{
		AddValues(NewNum - Num());
	}
	else if (NewNum < Num())
	{
		RemoveValues(NewNum, Num() - NewNum);
	}
}

// Set

FSetProperty::FSetProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags)
	: FProperty(InOwner, InName, InObjectFlags, InOffset, EPropertyFlags(InFlags | CPF_ZeroConstructor), static_cast<int32>(sizeof(FScriptSet)),
		  static_cast<int32>(alignof(FScriptSet)))
{
}

FSetProperty::~FSetProperty()
{
	delete ElementProp;
}

// Takes ownership of the element property. The layout depends on its size and alignment, so it can
// only be worked out here, and the set cannot be used before this call.
void FSetProperty::AddCppProperty(FProperty* Property)
{
	checkf(!ElementProp && Property, TEXT("FSetProperty::AddCppProperty may only be called once"));
	ElementProp = Property;
	SetLayout = FScriptSet::GetScriptLayout(Property->ElementSize, Property->Alignment);
}

FString FSetProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	if (ExtendedTypeText)
	{
		FString InnerExtended;
		FString InnerType = ElementProp->GetCPPType(&InnerExtended, CPPExportFlags & ~CPPF_ArgumentOrReturnValue);
		*ExtendedTypeText = FString::Printf(TEXT("<%s%s>"), *InnerType, *InnerExtended);
	}
	return TEXT("TSet");
}

bool FSetProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && ElementProp->SameType(static_cast<const FSetProperty*>(Other)->ElementProp);
}

void FSetProperty::InitializeValue(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		// Constructed in place for each element of a fixed-size property; DestroyValue calls the
		// matching destructor by hand, after the elements are gone.
		new (static_cast<uint8*>(Dest) + Index * ElementSize) FScriptSet();
	}
}

void FSetProperty::DestroyValue(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		FScriptSet* Set = reinterpret_cast<FScriptSet*>(static_cast<uint8*>(Dest) + Index * ElementSize);
		FScriptSetHelper(this, Set).EmptyElements();
		Set->~FScriptSet();
	}
}

void FSetProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		FScriptSetHelper DestHelper(this, static_cast<uint8*>(Dest) + Index * ElementSize);
		FScriptSetHelper SrcHelper(this, static_cast<const uint8*>(Src) + Index * ElementSize);
		DestHelper.EmptyElements(SrcHelper.Num());
		// Removed elements leave free slots, so slots run up to GetMaxIndex and not Num, and each
		// must be checked. The copy is rebuilt through AddElement, so slot numbers in the two sets
		// may differ.
		for (int32 Slot = 0; Slot < SrcHelper.GetMaxIndex(); ++Slot)
		{
			if (SrcHelper.IsValidIndex(Slot))
			{
				DestHelper.AddElement(SrcHelper.GetElementPtr(Slot));
			}
		}
	}
}

// Elements are unique, so equal counts plus every left element being found on the right means the
// sets are equal, whatever their order. (1,2) and (2,1) compare as equal.
bool FSetProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	(void)PortFlags;
	FScriptSetHelper Left(this, A);
	if (!B)
	{
		return Left.Num() == 0;
	}
	FScriptSetHelper Right(this, B);
	if (Left.Num() != Right.Num())
	{
		return false;
	}
	for (int32 Slot = 0; Slot < Left.GetMaxIndex(); ++Slot)
	{
		if (Left.IsValidIndex(Slot) && Right.FindElementIndex(Left.GetElementPtr(Slot)) == INDEX_NONE)
		{
			return false;
		}
	}
	return true;
}

void FSetProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	FScriptSetHelper Helper(this, PropertyValue);
	ValueStr += TEXT("(");
	bool bFirst = true;
	for (int32 Slot = 0; Slot < Helper.GetMaxIndex(); ++Slot)
	{
		if (!Helper.IsValidIndex(Slot))
		{
			continue;
		}
		if (!bFirst)
		{
			ValueStr += TEXT(",");
		}
		bFirst = false;
		ElementProp->ExportTextItem(ValueStr, Helper.GetElementPtr(Slot), nullptr, Parent, PortFlags | PPF_Delimited, ExportRootScope);
	}
	ValueStr += TEXT(")");
}

const TCHAR* FSetProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	FScriptSetHelper Helper(this, Data);
	Helper.EmptyElements();
	const TCHAR* End = ReadList(Buffer, [&](const TCHAR* Item) -> const TCHAR*
		{
			// The element is parsed outside the set, because its place depends on the hash of the
			// finished value. AddElement ignores duplicates, so "(1,2,1)" gives two elements.
			FTempValue Element(ElementProp);
			const TCHAR* Cursor = ElementProp->ImportText_Internal(Item, Element.Memory, OwnerObject, PortFlags, ErrorText);
			if (Cursor)
			{
				Helper.AddElement(Element.Memory);
			}
			return Cursor;
		});
	if (!End)
	{
		Helper.EmptyElements();
		return Fail(ErrorText, FString::Printf(TEXT("%s: a set value \"(a,b,...)\" is expected"), *GetName()));
	}
	return End;
}

// The collector gets the stored elements themselves and may change a reference in them. That can
// change an element's hash and leave it filed under the old one, where lookups miss it, so the
// hash is compared before and after.
void FSetProperty::AddReferencedObjects(void* Value, FReferenceCollector& Collector) const
{
	if (!ElementProp->ContainsObjectReference())
	{
		return;
	}
	FScriptSetHelper Helper(this, Value);
	bool bChanged = false;
	for (int32 Slot = 0; Slot < Helper.GetMaxIndex(); ++Slot)
	{
		if (Helper.IsValidIndex(Slot))
		{
			const uint32 Before = ElementProp->GetValueTypeHash(Helper.GetElementPtr(Slot));
			ElementProp->AddReferencedObjects(Helper.GetElementPtr(Slot), Collector);
			bChanged |= Before != ElementProp->GetValueTypeHash(Helper.GetElementPtr(Slot));
		}
	}
	// Done once after the loop: rehashing inside it would move elements between slots while they
	// are being walked.
	if (bChanged)
	{
		Helper.Rehash();
	}
}

// Turns the position among the elements in use into a slot number. With slots 0 and 2 in use and 1
// free, logical index 1 gives slot 2; the free slot is passed over without counting. The search is
// linear, so calling it for each element of a large set is slow.
int32 FScriptSetHelper::FindInternalIndex(int32 LogicalIndex) const
{
	if (LogicalIndex < 0)
	{
		return INDEX_NONE;
	}
	for (int32 Slot = 0; Slot < GetMaxIndex(); ++Slot)
	{
		if (IsValidIndex(Slot) && LogicalIndex-- == 0)
		{
			return Slot;
		}
	}
	return INDEX_NONE;
}

// Adds a default element filed under hash 0 and without a check for duplicates. Lookups cannot be
// relied on until the caller has filled in the value and called Rehash.
int32 FScriptSetHelper::AddDefaultValue_Invalid_NeedsRehash()
{
	FRelocateScope Scope(SetLayout.Size);
	const int32 Slot = Set->AddUninitialized(SetLayout, 0, &RelocateBytes);
	void* Element = Set->GetData(Slot, SetLayout);
	FMemory::Memzero(Element, static_cast<SIZE_T>(SetLayout.Size));
	ElementProp->InitializeValue(Element);
	return Slot;
}

namespace
{
	// Rebuilds a set's index from the elements' current values, keeping their order.
	void RehashSet(FScriptSet* Set, const FScriptSetLayout& Layout, TFunctionRef<uint32(const void*)> Hash)
	{
		// The re-adding below can make the set grow and move its elements through RelocateBytes.
		FRelocateScope Scope(Layout.Size);
		const int32 Num = Set->Num();
		if (Num == 0)
		{
			Set->Reset();
			return;
		}
		// The elements are packed as raw bytes. With slots 0, 2 and 4 in use, Num is 3 and they go
		// to places 0, 1 and 2, so slot numbers held from before a rehash must not be used after
		// it.
		uint8* Saved = static_cast<uint8*>(FMemory::Malloc(static_cast<SIZE_T>(Num) * Layout.Size, static_cast<uint32>(Layout.Alignment)));
		int32 Count = 0;
		for (int32 Slot = 0; Slot < Set->GetMaxIndex(); ++Slot)
		{
			if (Set->IsValidIndex(Slot))
			{
				FMemory::Memcpy(Saved + static_cast<SIZE_T>(Count++) * Layout.Size, Set->GetData(Slot, Layout), static_cast<SIZE_T>(Layout.Size));
			}
		}
		// The saved bytes now stand for the live elements. Nothing is destroyed here or
		// constructed below, as that would release or replace what the elements own.
		Set->Reset();
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const void* Element = Saved + static_cast<SIZE_T>(Index) * Layout.Size;
			// No equality check is made, so two elements whose values have become equal both stay
			// in the set.
			const int32 Slot = Set->AddUninitialized(Layout, Hash(Element), &RelocateBytes);
			FMemory::Memcpy(Set->GetData(Slot, Layout), Element, static_cast<SIZE_T>(Layout.Size));
		}
		FMemory::Free(Saved);
	}
}

void FScriptSetHelper::Rehash()
{
	RehashSet(Set, SetLayout, [this](const void* Element) { return ElementProp->GetValueTypeHash(Element); });
}

// The hash picks the candidates and Identical decides. This works only if values that compare as
// equal also hash equally.
int32 FScriptSetHelper::FindElementIndex(const void* ElementToFind) const
{
	const uint32 Hash = ElementProp->GetValueTypeHash(ElementToFind);
	return Set->FindIndex(Hash, [&](int32 Slot) { return ElementProp->Identical(Set->GetData(Slot, SetLayout), ElementToFind, 0); });
}

// Returns the slot of an equal element if there is one, and leaves that element as it is.
// Otherwise it files a new element under the hash of the source, then constructs and copies it.
int32 FScriptSetHelper::AddElement(const void* ElementToAdd)
{
	const int32 Existing = FindElementIndex(ElementToAdd);
	if (Existing != INDEX_NONE)
	{
		return Existing;
	}
	// Needed around AddUninitialized, which may move the elements already in the set to larger
	// storage.
	FRelocateScope Scope(SetLayout.Size);
	const int32 Slot = Set->AddUninitialized(SetLayout, ElementProp->GetValueTypeHash(ElementToAdd), &RelocateBytes);
	void* Element = Set->GetData(Slot, SetLayout);
	FMemory::Memzero(Element, static_cast<SIZE_T>(SetLayout.Size));
	ElementProp->InitializeValue(Element);
	ElementProp->CopySingleValue(Element, ElementToAdd);
	return Slot;
}

bool FScriptSetHelper::RemoveElement(const void* ElementToRemove)
{
	const int32 Slot = FindElementIndex(ElementToRemove);
	if (Slot == INDEX_NONE)
	{
		return false;
	}
	RemoveAt(Slot);
	return true;
}

// Count is a number of elements, not slots. With slots 0 and 2 in use and 1 free, RemoveAt(0, 2)
// removes both elements. A Count larger than what is left stops at the last slot.
void FScriptSetHelper::RemoveAt(int32 Index, int32 Count)
{
	for (int32 Slot = Index; Count > 0 && Slot < GetMaxIndex(); ++Slot)
	{
		if (IsValidIndex(Slot))
		{
			ElementProp->DestroyValue(Set->GetData(Slot, SetLayout));
			Set->RemoveAt(Slot);
			--Count;
		}
	}
}

// FScriptSet cannot destroy typed elements, so that is done here before the storage is emptied and
// given room for Slack elements.
void FScriptSetHelper::EmptyElements(int32 Slack)
{
	for (int32 Slot = 0; Slot < GetMaxIndex(); ++Slot)
	{
		if (IsValidIndex(Slot))
		{
			ElementProp->DestroyValue(Set->GetData(Slot, SetLayout));
		}
	}
	FRelocateScope Scope(SetLayout.Size);
	Set->Empty(SetLayout, Slack, &RelocateBytes);
}

// Map

FMapProperty::FMapProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags)
	: FProperty(InOwner, InName, InObjectFlags, InOffset, EPropertyFlags(InFlags | CPF_ZeroConstructor), static_cast<int32>(sizeof(FScriptSet)),
		  static_cast<int32>(alignof(FScriptSet)))
{
}

FMapProperty::~FMapProperty()
{
	delete KeyProp;
	delete ValueProp;
}

// Called twice, and the order decides the roles: the first property becomes the key, the second
// the value. The pair layout needs both sizes and alignments, so the map is usable only after the
// second call. Both properties are owned from then on.
void FMapProperty::AddCppProperty(FProperty* Property)
{
	checkf(Property && !ValueProp, TEXT("FMapProperty::AddCppProperty may only be called twice (key, then value)"));
	if (!KeyProp)
	{
		KeyProp = Property;
		return;
	}
	ValueProp = Property;
	MapLayout = GetScriptMapLayout(KeyProp->ElementSize, KeyProp->Alignment, ValueProp->ElementSize, ValueProp->Alignment);
}

FString FMapProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	if (ExtendedTypeText)
	{
		FString KeyExtended;
		FString ValueExtended;
		const uint32 InnerFlags = CPPExportFlags & ~CPPF_ArgumentOrReturnValue;
		FString KeyType = KeyProp->GetCPPType(&KeyExtended, InnerFlags);
		FString ValueType = ValueProp->GetCPPType(&ValueExtended, InnerFlags);
		*ExtendedTypeText = FString::Printf(TEXT("<%s%s,%s%s>"), *KeyType, *KeyExtended, *ValueType, *ValueExtended);
	}
	return TEXT("TMap");
}

bool FMapProperty::SameType(const FProperty* Other) const
{
	// The cast comes before the type check, but OtherMap is read only after FProperty::SameType
	// has passed.
	const FMapProperty* OtherMap = static_cast<const FMapProperty*>(Other);
	return FProperty::SameType(Other) && KeyProp->SameType(OtherMap->KeyProp) && ValueProp->SameType(OtherMap->ValueProp);
}

void FMapProperty::InitializeValue(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		// A map is stored as an FScriptSet whose elements are key and value pairs, laid out by
		// MapLayout.
		new (static_cast<uint8*>(Dest) + Index * ElementSize) FScriptSet();
	}
}

void FMapProperty::DestroyValue(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		FScriptSet* Map = reinterpret_cast<FScriptSet*>(static_cast<uint8*>(Dest) + Index * ElementSize);
		FScriptMapHelper(this, Map).EmptyValues();
		Map->~FScriptSet();
	}
}

void FMapProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		FScriptMapHelper DestHelper(this, static_cast<uint8*>(Dest) + Index * ElementSize);
		FScriptMapHelper SrcHelper(this, static_cast<const uint8*>(Src) + Index * ElementSize);
		DestHelper.EmptyValues(SrcHelper.Num());
		for (int32 Slot = 0; Slot < SrcHelper.GetMaxIndex(); ++Slot)
		{
			if (SrcHelper.IsValidIndex(Slot))
			{
				DestHelper.AddPair(SrcHelper.GetKeyPtr(Slot), SrcHelper.GetValuePtr(Slot));
			}
		}
	}
}

// Looks each left key up on the right and compares the values, so order does not matter. With
// equal counts and unique keys, a key present only on the right means some left key is missing
// there, which the loop finds.
bool FMapProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	FScriptMapHelper Left(this, A);
	if (!B)
	{
		return Left.Num() == 0;
	}
	FScriptMapHelper Right(this, B);
	if (Left.Num() != Right.Num())
	{
		return false;
	}
	for (int32 Slot = 0; Slot < Left.GetMaxIndex(); ++Slot)
	{
		if (!Left.IsValidIndex(Slot))
		{
			continue;
		}
		uint8* Other = Right.FindValueFromHash(Left.GetKeyPtr(Slot));
		if (!Other || !ValueProp->Identical(Left.GetValuePtr(Slot), Other, PortFlags))
		{
			return false;
		}
	}
	return true;
}

void FMapProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	FScriptMapHelper Helper(this, PropertyValue);
	ValueStr += TEXT("(");
	bool bFirst = true;
	for (int32 Slot = 0; Slot < Helper.GetMaxIndex(); ++Slot)
	{
		if (!Helper.IsValidIndex(Slot))
		{
			continue;
		}
		if (!bFirst)
		{
			ValueStr += TEXT(",");
		}
		bFirst = false;
		ValueStr += TEXT("(");
		KeyProp->ExportTextItem(ValueStr, Helper.GetKeyPtr(Slot), nullptr, Parent, PortFlags | PPF_Delimited, ExportRootScope);
		ValueStr += TEXT(",");
		ValueProp->ExportTextItem(ValueStr, Helper.GetValuePtr(Slot), nullptr, Parent, PortFlags | PPF_Delimited, ExportRootScope);
		ValueStr += TEXT(")");
	}
	ValueStr += TEXT(")");
}

// Reads "((key,value),...)". Old contents are dropped first and a failure leaves the map empty, as
// for arrays and sets. A key that appears twice keeps its last value: "((a,1),(a,2))" gives one
// pair with the value 2.
const TCHAR* FMapProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	FScriptMapHelper Helper(this, Data);
	Helper.EmptyValues();
	const TCHAR* End = ReadList(Buffer, [&](const TCHAR* Item) -> const TCHAR*
		{
			FTempValue Key(KeyProp);
			FTempValue Value(ValueProp);
			// Each step runs only if the one before it succeeded, so a null falls through to the
			// end. The pair is added after its closing parenthesis has been read, and the
			// temporaries are destroyed on either path.
			const TCHAR* Cursor = Expect(Item, TEXT("("));
			Cursor = Cursor ? KeyProp->ImportText_Internal(SkipWhitespace(Cursor), Key.Memory, OwnerObject, PortFlags, ErrorText) : nullptr;
			Cursor = Cursor ? Expect(SkipWhitespace(Cursor), TEXT(",")) : nullptr;
			Cursor = Cursor ? ValueProp->ImportText_Internal(SkipWhitespace(Cursor), Value.Memory, OwnerObject, PortFlags, ErrorText) : nullptr;
			Cursor = Cursor ? Expect(SkipWhitespace(Cursor), TEXT(")")) : nullptr;
			if (Cursor)
			{
				Helper.AddPair(Key.Memory, Value.Memory);
			}
			return Cursor;
		});
	if (!End)
	{
		Helper.EmptyValues();
		return Fail(ErrorText, FString::Printf(TEXT("%s: a map value \"((key,value),...)\" is expected"), *GetName()));
	}
	return End;
}

void FMapProperty::AddReferencedObjects(void* Value, FReferenceCollector& Collector) const
{
	if (!ContainsObjectReference())
	{
		return;
	}
	FScriptMapHelper Helper(this, Value);
	bool bKeysChanged = false;
	for (int32 Slot = 0; Slot < Helper.GetMaxIndex(); ++Slot)
	{
		if (!Helper.IsValidIndex(Slot))
		{
			continue;
		}
		if (KeyProp->ContainsObjectReference())
		{
			// Only keys are filed by hash, so only a changed key calls for a rehash; values may
			// change freely.
			const uint32 Before = KeyProp->GetValueTypeHash(Helper.GetKeyPtr(Slot));
			KeyProp->AddReferencedObjects(Helper.GetKeyPtr(Slot), Collector);
			bKeysChanged |= Before != KeyProp->GetValueTypeHash(Helper.GetKeyPtr(Slot));
		}
		ValueProp->AddReferencedObjects(Helper.GetValuePtr(Slot), Collector);
	}
	if (bKeysChanged)
	{
		Helper.Rehash();
	}
}

int32 FScriptMapHelper::FindInternalIndex(int32 LogicalIndex) const
{
	if (LogicalIndex < 0)
	{
		return INDEX_NONE;
	}
	for (int32 Slot = 0; Slot < GetMaxIndex(); ++Slot)
	{
		if (IsValidIndex(Slot) && LogicalIndex-- == 0)
		{
			return Slot;
		}
	}
	return INDEX_NONE;
}

// The new pair is filed under hash 0, so its key must be set and Rehash called before the map is
// searched again.
int32 FScriptMapHelper::AddDefaultValue_Invalid_NeedsRehash()
{
	FRelocateScope Scope(MapLayout.SetLayout.Size);
	const int32 Slot = Map->AddUninitialized(MapLayout.SetLayout, 0, &RelocateBytes);
	uint8* Pair = static_cast<uint8*>(Map->GetData(Slot, MapLayout.SetLayout));
	FMemory::Memzero(Pair, static_cast<SIZE_T>(MapLayout.SetLayout.Size));
	KeyProp->InitializeValue(Pair + MapLayout.KeyOffset);
	ValueProp->InitializeValue(Pair + MapLayout.ValueOffset);
	return Slot;
}

void FScriptMapHelper::Rehash()
{
	// Hashes the key alone. Including the value would make FindMapIndexWithKey, which has only a
	// key, miss the pair.
	RehashSet(Map, MapLayout.SetLayout, [this](const void* Pair) { return KeyProp->GetValueTypeHash(static_cast<const uint8*>(Pair) + MapLayout.KeyOffset); });
}

int32 FScriptMapHelper::FindMapIndexWithKey(const void* KeyPtr) const
{
	const uint32 Hash = KeyProp->GetValueTypeHash(KeyPtr);
	return Map->FindIndex(Hash, [&](int32 Slot)
		{ return KeyProp->Identical(static_cast<const uint8*>(Map->GetData(Slot, MapLayout.SetLayout)) + MapLayout.KeyOffset, KeyPtr, 0); });
}

// Returns a pointer into the stored pair, or null if the key is missing. Adding pairs or rehashing
// can move the pair, so the pointer should not be kept across such calls.
uint8* FScriptMapHelper::FindValueFromHash(const void* KeyPtr)
{
	const int32 Slot = FindMapIndexWithKey(KeyPtr);
	return Slot == INDEX_NONE ? nullptr : GetValuePtr(Slot);
}

// Adds the pair, or overwrites only the value if the key is already there; the stored key then
// stays as it was. Either way the slot of the pair is returned.
int32 FScriptMapHelper::AddPair(const void* KeyPtr, const void* ValuePtr)
{
	int32 Slot = FindMapIndexWithKey(KeyPtr);
	if (Slot == INDEX_NONE)
	{
		FRelocateScope Scope(MapLayout.SetLayout.Size);
		Slot = Map->AddUninitialized(MapLayout.SetLayout, KeyProp->GetValueTypeHash(KeyPtr), &RelocateBytes);
		uint8* Pair = static_cast<uint8*>(Map->GetData(Slot, MapLayout.SetLayout));
		FMemory::Memzero(Pair, static_cast<SIZE_T>(MapLayout.SetLayout.Size));
		// Both halves are constructed before anything is copied in, since CopySingleValue needs a
		// live destination. The value is assigned below, on the path shared with an existing key.
		KeyProp->InitializeValue(Pair + MapLayout.KeyOffset);
		ValueProp->InitializeValue(Pair + MapLayout.ValueOffset);
		KeyProp->CopySingleValue(Pair + MapLayout.KeyOffset, KeyPtr);
	}
	ValueProp->CopySingleValue(GetValuePtr(Slot), ValuePtr);
	return Slot;
}

bool FScriptMapHelper::RemovePair(const void* KeyPtr)
{
	const int32 Slot = FindMapIndexWithKey(KeyPtr);
	if (Slot == INDEX_NONE)
	{
		return false;
	}
	RemoveAt(Slot);
	return true;
}

void FScriptMapHelper::RemoveAt(int32 Index, int32 Count)
{
	for (int32 Slot = Index; Count > 0 && Slot < GetMaxIndex(); ++Slot)
	{
		if (IsValidIndex(Slot))
		{
			// Key and value are destroyed while the slot is still valid; Map->RemoveAt then frees
			// the slot without knowing about either type.
			KeyProp->DestroyValue(GetKeyPtr(Slot));
			ValueProp->DestroyValue(GetValuePtr(Slot));
			Map->RemoveAt(Slot);
			--Count;
		}
	}
}

void FScriptMapHelper::EmptyValues(int32 Slack)
{
	for (int32 Slot = 0; Slot < GetMaxIndex(); ++Slot)
	{
		if (IsValidIndex(Slot))
		{
			KeyProp->DestroyValue(GetKeyPtr(Slot));
			ValueProp->DestroyValue(GetValuePtr(Slot));
		}
	}
	FRelocateScope Scope(MapLayout.SetLayout.Size);
	Map->Empty(MapLayout.SetLayout, Slack, &RelocateBytes);
}

// Delegates

namespace
{
	void ExportDelegate(FString& ValueStr, const FScriptDelegate& Delegate)
	{
		UObject* Object = Delegate.GetUObject();
		// A delegate whose object is gone or that names no function is written as "None", which
		// ImportDelegate reads back as unbound.
		if (!Object || Delegate.GetFunctionName().IsNone())
		{
			ValueStr += TEXT("None");
			return;
		}
		ValueStr += FString::Printf(TEXT("(Object=%s,Function=%s)"), *Object->GetPathName(), *Delegate.GetFunctionName().ToString());
	}

	// Returns the position after the delegate, or null if the text is malformed or the object
	// cannot be found. Out is written only on success, so a failed import leaves the old binding
	// in place.
	const TCHAR* ImportDelegate(const TCHAR* Buffer, FScriptDelegate& Out)
	{
		if (const TCHAR* None = Expect(Buffer, TEXT("None")))
		{
			Out.Unbind();
			return None;
		}
		FString Path;
		FString Function;
		const TCHAR* Cursor = Expect(Buffer, TEXT("(Object="));
		Cursor = Cursor ? ReadToken(Cursor, Path) : nullptr;
		Cursor = Cursor ? Expect(Cursor, TEXT(",Function=")) : nullptr;
		Cursor = Cursor ? ReadToken(Cursor, Function) : nullptr;
		Cursor = Cursor ? Expect(Cursor, TEXT(")")) : nullptr;
		if (!Cursor)
		{
			return nullptr;
		}
		// Only finds an object that is already in memory and does not load one, so the target must
		// exist before the text is imported.
		UObject* Object = StaticFindObject(UObject::StaticClass(), nullptr, *Path);
		// The length is checked before the FName is built, because a name cannot hold NAME_SIZE
		// characters or more.
		if (!Object || Function.IsEmpty() || Function.Len() >= NAME_SIZE)
		{
			return nullptr;
		}
		Out.BindUFunction(Object, FName(*Function));
		return Cursor;
	}
}

FString FDelegateProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	FString Name = SignatureFunction ? SignatureFunction->GetName() : FString(TEXT("Delegate"));
	if (Name.EndsWith(TEXT("__DelegateSignature"), ESearchCase::CaseSensitive))
	{
		// 19 is the length of "__DelegateSignature", so a signature named OnHit__DelegateSignature
		// gives the type FOnHit.
		Name.LeftChopInline(19);
	}
	return TEXT("F") + Name;
}

bool FDelegateProperty::Identical(const void* A, const void* B, uint32) const
{
	// A null B means the default value, which for a delegate is an unbound one.
	static const FScriptDelegate Empty;
	return GetPropertyValue(A) == (B ? GetPropertyValue(B) : Empty);
}

void FDelegateProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ExportDelegate(ValueStr, GetPropertyValue(PropertyValue));
}

const TCHAR* FDelegateProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	const TCHAR* End = ImportDelegate(Buffer, *GetPropertyValuePtr(Data));
	return End ? End : Fail(ErrorText, FString::Printf(TEXT("%s: a delegate \"(Object=path,Function=name)\" of a live object is expected"), *GetName()));
}

FString FMulticastDelegateProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	FString Name = SignatureFunction ? SignatureFunction->GetName() : FString(TEXT("MulticastDelegate"));
	if (Name.EndsWith(TEXT("__DelegateSignature"), ESearchCase::CaseSensitive))
	{
		Name.LeftChopInline(19);
	}
	return TEXT("F") + Name;
}

bool FMulticastDelegateProperty::Identical(const void* A, const void* B, uint32) const
{
	const FMulticastScriptDelegate& Left = GetPropertyValue(A);
	// Against a null B, only an empty invocation list counts as equal; a list of entries whose
	// objects are gone does not.
	return B ? Left == GetPropertyValue(B) : Left.InvocationList.Num() == 0;
}

void FMulticastDelegateProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ValueStr += TEXT("(");
	bool bFirst = true;
	for (const FScriptDelegate& Delegate : GetPropertyValue(PropertyValue).InvocationList)
	{
		// Entries whose object is gone are dropped before the comma is written. An entry with a
		// live object but no function name still comes out as "None", and the import skips it.
		if (!Delegate.GetUObject())
		{
			continue;
		}
		if (!bFirst)
		{
			ValueStr += TEXT(",");
		}
		bFirst = false;
		ExportDelegate(ValueStr, Delegate);
	}
	ValueStr += TEXT(")");
}

const TCHAR* FMulticastDelegateProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	// The list is built aside and assigned only after the whole text has been read, so malformed
	// text leaves the old bindings alone, unlike the containers above, which end up empty.
	FMulticastScriptDelegate Result;
	const TCHAR* End = ReadList(Buffer, [&](const TCHAR* Item) -> const TCHAR*
		{
			FScriptDelegate Delegate;
			const TCHAR* Cursor = ImportDelegate(Item, Delegate);
			// "None" is valid text but yields a delegate without an object, which is read past and
			// not added to the list.
			if (Cursor && Delegate.GetUObject())
			{
				Result.Add(Delegate);
			}
			return Cursor;
		});
	if (!End)
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: a list of delegates \"((Object=path,Function=name),...)\" is expected"), *GetName()));
	}
	*GetPropertyValuePtr(Data) = Result;
	return End;
}

void FMulticastDelegateProperty::ClearDelegate(UObject* Parent, void* PropertyValue) const
{
	(void)Parent;
	GetPropertyValuePtr(PropertyValue)->Clear();
}
