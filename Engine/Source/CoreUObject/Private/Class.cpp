/*
 * Implements the reflected types: how structs, functions, enums and classes hold their members,
 * compute their layout and answer lookups. Types are built in steps: the object is created, its
 * super and properties are attached, and StaticLink then derives size, alignment and parameter
 * data from them. Native types keep the size of their C++ counterpart, while types made at run
 * time get theirs from their properties. Lookups that would walk the supers are cached, in
 * reference property lists checked against a global generation and in per-class function maps.
 * FObjectRegistry holds the shared bookkeeping that destructors and cache clearing rely on.
 */
#include "UObject/Class.h"

#include "ObjectRegistry.h"
#include "Serialization/Archive.h"
#include "Templates/Casts.h"
#include "UObject/ReflectionBuilder.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"
#include "UObject/UnrealType.h"

IMPLEMENT_CLASS(UField, nullptr)
IMPLEMENT_CLASS(UStruct, nullptr)
IMPLEMENT_CLASS(UScriptStruct, nullptr)
IMPLEMENT_CLASS(UFunction, nullptr)
IMPLEMENT_CLASS(UDelegateFunction, nullptr)
IMPLEMENT_CLASS(UEnum, nullptr)
IMPLEMENT_CLASS(UClass, nullptr)
IMPLEMENT_CLASS(UInterface, nullptr)

const FString& FMetaDataMap::GetMetaData(const FName& Key) const
{
	// Returned by reference when the key is absent, so it has to outlive the call.
	static const FString Empty;
	const FString* Found = Values.Find(Key);
	return Found ? *Found : Empty;
}

// A key that is present with no value counts as true, as does "true" in any case. Other values,
// "1" among them, are false.
bool FMetaDataMap::GetBoolMetaData(const FName& Key) const
{
	const FString* Found = Values.Find(Key);
	return Found && (Found->IsEmpty() || Found->Equals(TEXT("true"), ESearchCase::IgnoreCase));
}

// The walk starts at the field itself and follows the outers, so a class is its own owner class.
UClass* UField::GetOwnerClass() const
{
	for (const UObject* Object = this; Object; Object = Object->GetOuter())
	{
		if (Object->IsA(UClass::StaticClass()))
		{
			return static_cast<UClass*>(const_cast<UObject*>(Object));
		}
	}
	return nullptr;
}

// UStruct

namespace
{
	// Goes up whenever a type gains a property or a super or is linked: a list of reference
	// properties made at an older generation may miss a property (or hold one of a struct member
	// that gained or lost its references) and is made again.
	uint32 GTypeLayoutGeneration = 1;
}

// Outdates the cached reference list of every type at once, because a change to one struct can
// alter the lists of its children and of types that hold it as a member. A wrap skips 0, so 0 is
// never a current generation.
void UStruct::ForgetReferenceProperties()
{
	if (++GTypeLayoutGeneration == 0)
	{
		GTypeLayoutGeneration = 1;
	}
}

// Rebuilds the list on the first call after a layout change and otherwise returns it as it is. The
// array is refilled in place, so a reference kept by a caller changes under it at the next
// rebuild.
const TArray<FProperty*>& UStruct::GetReferenceProperties() const
{
	if (ReferencePropertiesGeneration != GTypeLayoutGeneration)
	{
		// The own properties, then the super's list (the iterator's order).
		ReferenceProperties.Reset();
		for (TFieldIterator<FProperty> It(this, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			if (It->ContainsObjectReference())
			{
				ReferenceProperties.Add(*It);
			}
		}
		if (SuperStruct != nullptr)
		{
			// The super refreshes its own list in the same call, so the recursion brings the whole
			// chain up to date.
			ReferenceProperties.Append(SuperStruct->GetReferenceProperties());
		}
		ReferencePropertiesGeneration = GTypeLayoutGeneration;
	}
	return ReferenceProperties;
}

UStruct::~UStruct()
{
	// The entry is keyed by address: if it stayed, a later struct allocated at the same place
	// would append to a dead tail.
	FObjectRegistry::Get().LastChildField.erase(this);
	for (FField* Field = ChildProperties; Field;)
	{
		// Next is read before the delete, as it lives in the field being freed.
		FField* Next = Field->Next;
		delete Field;
		Field = Next;
	}
}

void UStruct::SetSuperStruct(UStruct* NewSuper)
{
	// The registry is told while SuperStruct still holds the old super.
	FObjectRegistry::Get().LinkSuper(this, NewSuper);
	SuperStruct = NewSuper;
	ForgetReferenceProperties();
}

// A struct counts as a child of itself. A null base gives false, since the loop never compares a
// null Struct.
bool UStruct::IsChildOf(const UStruct* SomeBase) const
{
	for (const UStruct* Struct = this; Struct; Struct = Struct->GetSuperStruct())
	{
		if (Struct == SomeBase)
		{
			return true;
		}
	}
	return false;
}

FProperty* UStruct::FindPropertyByName(FName InName) const
{
	return FindFProperty<FProperty>(this, InName);
}

// Appends in constant time, because LastChildProperty points at the link to fill next. Order of
// addition is the order in which StaticLink assigns offsets. The struct takes ownership and
// deletes the property in its destructor.
void UStruct::AddCppProperty(FProperty* Property)
{
	checkf(Property, TEXT("AddCppProperty may only be called with a property"));
	Property->Next = nullptr;
	*LastChildProperty = Property;
	LastChildProperty = &Property->Next;
	ForgetReferenceProperties();
}

// Appends to Children, starting from the tail remembered in the registry so that long lists are
// not walked from the head. The loop still moves past fields that were linked behind that tail by
// other means.
void UStruct::AddChildField(UField* Field)
{
	UField*& Tail = FObjectRegistry::Get().LastChildField[this];
	UField** Last = Tail ? &Tail->Next : &Children;
	while (*Last)
	{
		Last = &(*Last)->Next;
	}
	*Last = Field;
	Field->Next = nullptr;
	Tail = Field;
}

// With relinking, the own properties are given new offsets behind the super's storage. Without it,
// existing offsets stand, and the size and alignment grow just as far as the properties need.
// MinAlignment starts from its old value and so never shrinks.
void UStruct::StaticLink(bool bRelinkExistingProperties)
{
	ForgetReferenceProperties();
	int32 Alignment = MinAlignment;
	const UStruct* Super = GetSuperStruct();
	// A function's locals never include those of the function it overrides.
	const bool bInheritsStorage = Super && !IsA(UFunction::StaticClass());
	if (bInheritsStorage)
	{
		Alignment = FMath::Max(Alignment, Super->GetMinAlignment());
	}
	if (bRelinkExistingProperties)
	{
		int32 Offset = bInheritsStorage ? Super->GetPropertiesSize() : 0;
		for (TFieldIterator<FProperty> It(this, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			const int32 PropertyAlignment = FMath::Max(1, It->GetMinAlignment());
			// Rounds up to the next multiple of the alignment: behind a super of 12 bytes, a
			// property aligned to 8 gets (12 + 7) / 8 * 8 = 16.
			Offset = (Offset + PropertyAlignment - 1) / PropertyAlignment * PropertyAlignment;
			It->Offset_Internal = Offset;
			Offset += It->GetSize();
		}
		PropertiesSize = Offset;
	}
	for (TFieldIterator<FProperty> It(this, EFieldIteratorFlags::ExcludeSuper); It; ++It)
	{
		Alignment = FMath::Max(Alignment, It->GetMinAlignment());
		PropertiesSize = FMath::Max(PropertiesSize, It->GetOffset_ForInternal() + It->GetSize());
	}
	MinAlignment = Alignment;
}

// Zeroes the whole block, gaps between properties included, and then initializes the properties,
// inherited ones too. Dest must have room for ArrayDim elements spaced by GetStructureSize.
void UStruct::InitializeStruct(void* Dest, int32 ArrayDim) const
{
	const int32 Stride = GetStructureSize();
	FMemory::Memzero(Dest, static_cast<SIZE_T>(Stride) * ArrayDim);
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		for (TFieldIterator<FProperty> It(this); It; ++It)
		{
			It->InitializeValue_InContainer(static_cast<uint8*>(Dest) + Index * Stride);
		}
	}
}

void UStruct::DestroyStruct(void* Dest, int32 ArrayDim) const
{
	const int32 Stride = GetStructureSize();
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		for (TFieldIterator<FProperty> It(this); It; ++It)
		{
			It->DestroyValue_InContainer(static_cast<uint8*>(Dest) + Index * Stride);
		}
	}
}

// UScriptStruct

void UScriptStruct::StaticLink(bool bRelinkExistingProperties)
{
	UStruct::StaticLink(bRelinkExistingProperties);
	// With C++ operations present, the size and alignment of the C++ type replace the computed
	// ones, because the property walk knows nothing of members that are not properties or of
	// trailing padding.
	if (CppStructOps)
	{
		PropertiesSize = CppStructOps->Size;
		MinAlignment = CppStructOps->Alignment;
		if (CppStructOps->bIsPlainOldData)
		{
			StructFlags = EStructFlags(StructFlags | STRUCT_IsPlainOldData);
		}
		StructFlags = EStructFlags(StructFlags | STRUCT_Native);
	}
}

// A struct with C++ operations is built by its Construct operation instead of by zeroing and
// initializing properties, so Dest is not cleared here first.
void UScriptStruct::InitializeStruct(void* Dest, int32 ArrayDim) const
{
	if (!CppStructOps)
	{
		UStruct::InitializeStruct(Dest, ArrayDim);
		return;
	}
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		CppStructOps->Construct(static_cast<uint8*>(Dest) + Index * CppStructOps->Size);
	}
}

void UScriptStruct::DestroyStruct(void* Dest, int32 ArrayDim) const
{
	if (!CppStructOps)
	{
		UStruct::DestroyStruct(Dest, ArrayDim);
		return;
	}
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		CppStructOps->Destruct(static_cast<uint8*>(Dest) + Index * CppStructOps->Size);
	}
}

// Structs without C++ operations are copied property by property, inherited ones included, so
// bytes that belong to no property keep their old content in Dest.
void UScriptStruct::CopyScriptStruct(void* Dest, const void* Src, int32 ArrayDim) const
{
	const int32 Stride = GetStructureSize();
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		uint8* D = static_cast<uint8*>(Dest) + Index * Stride;
		const uint8* S = static_cast<const uint8*>(Src) + Index * Stride;
		if (CppStructOps)
		{
			CppStructOps->Copy(D, S);
			continue;
		}
		for (TFieldIterator<FProperty> It(this); It; ++It)
		{
			It->CopyCompleteValue_InContainer(D, S);
		}
	}
}

// The struct's own comparison decides when it has one, and PortFlags does not reach it. Otherwise
// the properties are compared, with each element of a fixed-size array in turn, and a struct
// without properties is equal to any other value of its type.
bool UScriptStruct::CompareScriptStruct(const void* A, const void* B, uint32 PortFlags) const
{
	if (CppStructOps && CppStructOps->Identical)
	{
		return CppStructOps->Identical(A, B);
	}
	for (TFieldIterator<FProperty> It(this); It; ++It)
	{
		for (int32 Index = 0; Index < It->ArrayDim; ++Index)
		{
			if (!It->Identical_InContainer(A, B, Index, PortFlags))
			{
				return false;
			}
		}
	}
	return true;
}

// Destruction has to come first, as initializing over live values would lose what they own. Dest
// must therefore hold initialized elements.
void UScriptStruct::ClearScriptStruct(void* Dest, int32 ArrayDim) const
{
	DestroyStruct(Dest, ArrayDim);
	InitializeStruct(Dest, ArrayDim);
}

// UFunction

FProperty* UFunction::GetReturnProperty() const
{
	// Parameters come before locals in the property list, so the walk ends at the first property
	// that is not one. A function without a return value gives null.
	for (TFieldIterator<FProperty> It(this, EFieldIteratorFlags::ExcludeSuper); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
	{
		if (It->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			return *It;
		}
	}
	return nullptr;
}

// Looks at the direct outer alone, unlike the walk in UField. A delegate signature whose outer is
// a package has no owner class and gives null.
UClass* UFunction::GetOwnerClass() const
{
	return Cast<UClass>(GetOuter());
}

// Walks both parameter lists in step and compares types and parameter flags, not names. A null
// function is never compatible.
bool UFunction::IsSignatureCompatibleWith(const UFunction* OtherFunction) const
{
	if (this == OtherFunction)
	{
		return true;
	}
	if (!OtherFunction)
	{
		return false;
	}
	TFieldIterator<FProperty> A(this, EFieldIteratorFlags::ExcludeSuper);
	TFieldIterator<FProperty> B(OtherFunction, EFieldIteratorFlags::ExcludeSuper);
	for (; A && A->HasAnyPropertyFlags(CPF_Parm); ++A, ++B)
	{
		if (!B || !B->HasAnyPropertyFlags(CPF_Parm) || !A->SameType(*B))
		{
			return false;
		}
		// Constness is left out of the comparison, so a const parameter matches one that differs
		// just in that.
		const EPropertyFlags Mask = EPropertyFlags(CPF_ParmFlags & ~CPF_ConstParm);
		if ((A->PropertyFlags & Mask) != (B->PropertyFlags & Mask))
		{
			return false;
		}
	}
	// The other function must have run out of parameters too, or it takes more than this one.
	return !B || !B->HasAnyPropertyFlags(CPF_Parm);
}

// Derives the call data from the parameters at the front of the list. The fields are reset first
// so that linking again does not add to old counts or keep an old out flag.
void UFunction::StaticLink(bool bRelinkExistingProperties)
{
	UStruct::StaticLink(bRelinkExistingProperties);
	NumParms = 0;
	ParmsSize = 0;
	// Stands for no return value until a return parameter is found.
	ReturnValueOffset = MAX_uint16;
	FunctionFlags = EFunctionFlags(FunctionFlags & ~FUNC_HasOutParms);
	for (TFieldIterator<FProperty> It(this, EFieldIteratorFlags::ExcludeSuper); It && It->HasAnyPropertyFlags(CPF_Parm); ++It)
	{
		++NumParms;
		// Overwritten at each step, so it ends as the end of the last parameter: an int32 at 0 and
		// a one-byte value at 4 give 5, with no trailing padding.
		ParmsSize = static_cast<uint16>(It->GetOffset_ForInternal() + It->GetSize());
		if (It->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			ReturnValueOffset = static_cast<uint16>(It->GetOffset_ForInternal());
		}
		// A return parameter may carry the out flag as well, and it must not make the function
		// count as having out parameters.
		if (It->HasAnyPropertyFlags(CPF_OutParm) && !It->HasAnyPropertyFlags(CPF_ReturnParm))
		{
			FunctionFlags = EFunctionFlags(FunctionFlags | FUNC_HasOutParms);
		}
	}
}

// Script functions run through ProcessInternal. For natives the nearest class with a function
// registered under this name wins. If none has one, Func stays as it was, which keeps the
// ExecParmsInvoker that CreateFunction sets for functions with an invoker.
void UFunction::Bind()
{
	if (!HasAnyFunctionFlags(FUNC_Native))
	{
		Func = &UObject::ProcessInternal;
		return;
	}
	// Natives of a class made at run time (a copy of a native function) are found on the native
	// classes above it.
	for (const UClass* Class = GetOwnerClass(); Class; Class = Class->GetSuperClass())
	{
		if (FNativeFuncPtr Found = Class->FindNativeFunction(GetFName()))
		{
			Func = Found;
			return;
		}
	}
}

// UEnum

void UEnum::SetEnums(const TArray<TPair<FString, int64>>& InNames, ECppForm InCppForm, bool bAddMaxKey)
{
	CppForm = InCppForm;
	Names.Empty();
	// Names of enums that are not Regular are stored with their scope, as in "EColor::Red", while
	// a regular enum stores "Red" bare.
	const FString Prefix = InCppForm == ECppForm::Regular ? FString() : GetName() + TEXT("::");
	int64 MaxValue = -1;
	bool bAny = false;
	for (const TPair<FString, int64>& Entry : InNames)
	{
		Names.Add(TPair<FName, int64>(FName(*(Prefix + Entry.Key)), Entry.Value));
		// The first entry replaces the starting -1, so an enum with just negative values is
		// handled: -5 and -3 give -3, and the added _MAX entry becomes -2. Without entries _MAX is
		// 0.
		MaxValue = bAny ? FMath::Max(MaxValue, Entry.Value) : Entry.Value;
		bAny = true;
	}
	if (bAddMaxKey)
	{
		Names.Add(TPair<FName, int64>(FName(*(Prefix + GenerateEnumPrefix() + TEXT("_MAX"))), bAny ? MaxValue + 1 : 0));
	}
}

FString UEnum::GenerateEnumPrefix() const
{
	return GetName();
}

FName UEnum::GetNameByIndex(int32 Index) const
{
	return Names.IsValidIndex(Index) ? Names[Index].Key : FName();
}

// An index out of range gives -1, which can also be a real value, so callers that need to tell
// them apart should test the index.
int64 UEnum::GetValueByIndex(int32 Index) const
{
	return Names.IsValidIndex(Index) ? Names[Index].Value : static_cast<int64>(INDEX_NONE);
}

// When several names share a value, the first one listed is found.
int32 UEnum::GetIndexByValue(int64 Value) const
{
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		if (Names[Index].Value == Value)
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

FName UEnum::GetNameByValue(int64 Value) const
{
	return GetNameByIndex(GetIndexByValue(Value));
}

namespace
{
	// Cuts the scope off: in "EColor::Red" the colons are at 6, and the text from 8 on is "Red". A
	// name without a scope comes back whole.
	FString ShortEnumName(const FName& Name)
	{
		const FString Full = Name.ToString();
		int32 Colons = Full.Find(TEXT("::"));
		return Colons == INDEX_NONE ? Full : Full.Mid(Colons + 2);
	}
}

int32 UEnum::GetIndexByName(FName InName) const
{
	// None is turned away first, because its text is "None" and would match an enumerator of that
	// name.
	return InName.IsNone() ? INDEX_NONE : GetIndexByNameString(InName.ToString());
}

int64 UEnum::GetValueByName(FName InName) const
{
	return GetValueByIndex(GetIndexByName(InName));
}

FString UEnum::GetNameStringByIndex(int32 Index) const
{
	return Names.IsValidIndex(Index) ? ShortEnumName(Names[Index].Key) : FString();
}

// Metadata of a value lives in the enum's own map under the short name, a dot and the key, such as
// "Red.DisplayName". It is tied to the name and not to the index, so the names must be set before
// it.
bool UEnum::HasMetaData(const TCHAR* Key, int32 NameIndex) const
{
	return Names.IsValidIndex(NameIndex) && HasMetaData(FName(*(GetNameStringByIndex(NameIndex) + TEXT(".") + Key)));
}

FString UEnum::GetMetaData(const TCHAR* Key, int32 NameIndex) const
{
	return HasMetaData(Key, NameIndex) ? GetMetaData(FName(*(GetNameStringByIndex(NameIndex) + TEXT(".") + Key))) : FString();
}

void UEnum::SetMetaData(const TCHAR* Key, const FString& Value, int32 NameIndex)
{
	checkf(Names.IsValidIndex(NameIndex), TEXT("UEnum::SetMetaData may only be called with the index of a value (%d)"), NameIndex);
	SetMetaData(FName(*(GetNameStringByIndex(NameIndex) + TEXT(".") + Key)), Value);
}

// Falls back to the short name when no display name was set. An index out of range gives an empty
// text.
FText UEnum::GetDisplayNameTextByIndex(int32 NameIndex) const
{
	return FText::FromString(HasMetaData(TEXT("DisplayName"), NameIndex) ? GetMetaData(TEXT("DisplayName"), NameIndex) : GetNameStringByIndex(NameIndex));
}

FString UEnum::GetNameStringByValue(int64 Value) const
{
	return GetNameStringByIndex(GetIndexByValue(Value));
}

// Accepts the scoped or the short form, ignoring case, and returns the first match. Both
// "EColor::Red" and "red" find the same entry.
int32 UEnum::GetIndexByNameString(const FString& SearchString) const
{
	for (int32 Index = 0; Index < Names.Num(); ++Index)
	{
		if (Names[Index].Key.ToString().Equals(SearchString, ESearchCase::IgnoreCase) ||
			ShortEnumName(Names[Index].Key).Equals(SearchString, ESearchCase::IgnoreCase))
		{
			return Index;
		}
	}
	return INDEX_NONE;
}

int64 UEnum::GetValueByNameString(const FString& SearchString) const
{
	const int32 Index = GetIndexByNameString(SearchString);
	return Index == INDEX_NONE ? static_cast<int64>(INDEX_NONE) : Names[Index].Value;
}

// Starts from 0, so an empty enum or one with just negative values gives 0. A _MAX entry added by
// SetEnums is counted like the others.
int64 UEnum::GetMaxEnumValue() const
{
	int64 Max = 0;
	for (const TPair<FName, int64>& Entry : Names)
	{
		Max = FMath::Max(Max, Entry.Value);
	}
	return Max;
}

// UClass

UClass::~UClass()
{
	// The set holds raw pointers that ClearFunctionMapsCaches dereferences, so a class has to
	// leave it before it is gone.
	FObjectRegistry::Get().ClassesWithSuperFunctionCache.erase(this);
}

UObject* UClass::FindArchetype(const UClass* ArchetypeClass, FName ArchetypeName) const
{
	(void)ArchetypeClass;
	(void)ArchetypeName;
	return nullptr;
}

// The default object is made on first request, beside the class in the same outer, and kept for
// later calls: class Foo gets Default__Foo. Without bCreateIfNeeded the result is null until then.
UObject* UClass::GetDefaultObject(bool bCreateIfNeeded) const
{
	if (!ClassDefaultObject && bCreateIfNeeded)
	{
		UClass* Self = const_cast<UClass*>(this);
		const FName DefaultName(*(FString(TEXT("Default__")) + GetName()));
		Self->ClassDefaultObject = StaticConstructObject(this, GetOuter(), DefaultName,
			EObjectFlags(RF_Public | RF_ClassDefaultObject | RF_ArchetypeObject));
	}
	return ClassDefaultObject;
}

// Searches the own functions, then the cache, the supers from nearest to farthest, and last the
// interfaces. The own map comes before the cache, so a function added to this class later wins
// over a cached inherited one. Failed searches are not cached and walk the chain again.
UFunction* UClass::FindFunctionByName(FName InName, EIncludeSuperFlag::Type IncludeSuper) const
{
	if (UFunction* const* Own = FuncMap.Find(InName))
	{
		return *Own;
	}
	if (IncludeSuper == EIncludeSuperFlag::ExcludeSuper)
	{
		return nullptr;
	}
	if (UFunction* const* Cached = SuperFuncMap.Find(InName))
	{
		return *Cached;
	}
	for (const UClass* Super = GetSuperClass(); Super; Super = Super->GetSuperClass())
	{
		// The supers are asked for their own functions alone, as this loop does the climbing. That
		// leaves their caches untouched.
		if (UFunction* Found = Super->FindFunctionByName(InName, EIncludeSuperFlag::ExcludeSuper))
		{
			SuperFuncMap.Add(InName, Found);
			// Records that this class has cached entries; ClearFunctionMapsCaches visits just the
			// classes in this set.
			FObjectRegistry::Get().ClassesWithSuperFunctionCache.insert(this);
			return Found;
		}
	}
	for (const FImplementedInterface& Interface : Interfaces)
	{
		if (UFunction* Found = Interface.Class ? Interface.Class->FindFunctionByName(InName) : nullptr)
		{
			SuperFuncMap.Add(InName, Found);
			FObjectRegistry::Get().ClassesWithSuperFunctionCache.insert(this);
			return Found;
		}
	}
	return nullptr;
}

// Compares the function and not the name, so it goes even if it was mapped under another name.
// Entries that other classes cached in SuperFuncMap stay until ClearFunctionMapsCaches is called.
void UClass::RemoveFunctionFromFunctionMap(UFunction* Function)
{
	for (auto It = FuncMap.CreateIterator(); It; ++It)
	{
		if (It->Value == Function)
		{
			It.RemoveCurrent();
		}
	}
}

// Drops the inherited lookups of this class and of the classes below it, which may point to
// functions that were removed or are now overridden. It has to run after such a change.
void UClass::ClearFunctionMapsCaches()
{
	std::unordered_set<const UClass*>& Cached = FObjectRegistry::Get().ClassesWithSuperFunctionCache;
	for (auto It = Cached.begin(); It != Cached.end();)
	{
		UClass* Class = const_cast<UClass*>(*It);
		// A class on its way out is cleared without walking its supers, which may be gone already.
		if (Class == this || Class->IsGarbage() || Class->IsChildOf(this))
		{
			Class->SuperFuncMap.Empty();
			// Erasing invalidates the iterator, so the loop continues from the one that erase
			// returns.
			It = Cached.erase(It);
		}
		else
		{
			++It;
		}
	}
}

// Looks at the interfaces of this class and its supers. An interface derived from the one asked
// for counts too, while a class without the interface flag gives false.
bool UClass::ImplementsInterface(const UClass* SomeInterface) const
{
	if (!SomeInterface || !SomeInterface->HasAnyClassFlags(CLASS_Interface))
	{
		return false;
	}
	for (const UClass* Class = this; Class; Class = Class->GetSuperClass())
	{
		for (const FImplementedInterface& Interface : Class->Interfaces)
		{
			if (Interface.Class && Interface.Class->IsChildOf(SomeInterface))
			{
				return true;
			}
		}
	}
	return false;
}

FString UClass::GetPrefixCPP() const
{
	if (HasAnyClassFlags(CLASS_Interface))
	{
		return TEXT("I");
	}
	for (const UClass* Class = this; Class; Class = Class->GetSuperClass())
	{
		// The name is compared first, so the path string is built just for classes named Actor.
		// The path then rules out a class of that name in another package.
		if (Class->GetFName() == FName(TEXT("Actor")) && Class->GetPathName() == TEXT("/Script/Engine.Actor"))
		{
			return TEXT("A");
		}
	}
	return TEXT("U");
}

// Fills the table that UFunction::Bind searches, so a native has to be registered before its
// function is bound.
void UClass::AddNativeFunction(const TCHAR* InName, FNativeFuncPtr InPointer)
{
	NativeFunctionLookupTable.Add(FName(InName), InPointer);
}

FNativeFuncPtr UClass::FindNativeFunction(FName InName) const
{
	const FNativeFuncPtr* Found = NativeFunctionLookupTable.Find(InName);
	return Found ? *Found : nullptr;
}

// Relinking sets the size from the properties alone. A native class gets its earlier size back if
// that was larger: one of 64 bytes whose properties end at 40 stays at 64. A relinked class that
// is not native takes the new size, which may be smaller, but never goes below its super's.
void UClass::StaticLink(bool bRelinkExistingProperties)
{
	const int32 Size = PropertiesSize;
	UStruct::StaticLink(bRelinkExistingProperties);
	const UClass* Super = GetSuperClass();
	if (bRelinkExistingProperties && Super && !HasAnyClassFlags(CLASS_Native))
	{
		NativeSize = Super->NativeSize;
		// A constructor the class already has is kept; otherwise objects are built by the super's.
		if (!ClassConstructor)
		{
			ClassConstructor = Super->ClassConstructor;
		}
		PropertiesSize = FMath::Max(PropertiesSize, Super->GetPropertiesSize());
		return;
	}
	PropertiesSize = FMath::Max(Size, PropertiesSize);
}

// Adds to Results without emptying it, and the class itself is not among the results.
void GetDerivedClasses(const UClass* ClassToLookFor, TArray<UClass*>& Results, bool bRecursive)
{
	// From the object table's types below the class: the classes among them that a walk over
	// every class would give (not class default objects, garbage or unreachable), in slot order.
	if (ClassToLookFor)
	{
		// Classes still waiting for registration have to be processed first, or they would be
		// missing from the registry.
		ProcessNewlyLoadedUObjects();
		FObjectRegistry& Registry = FObjectRegistry::Get();
		std::vector<const UStruct*> Below;
		Registry.GatherSubTypes(ClassToLookFor, bRecursive, Below);
		const UClass* ClassOfClasses = UClass::StaticClass();
		TArray<UClass*> Found;
		for (const UStruct* Type : Below)
		{
			// A type without a slot has no entry in the tables, and its index must not be used on
			// them.
			if (Type->GetUniqueID() == INDEX_NONE)
			{
				continue;
			}
			const size_t Slot = static_cast<size_t>(Type->GetUniqueID());
			const UClass* TypeClass = Registry.SlotClasses[Slot];
			// The gathered types are structs of any kind, so the slot's class has to show that
			// this one is a class before the cast below.
			if (TypeClass && TypeClass->IsChildOf(ClassOfClasses) && !Type->HasAnyFlags(RF_ClassDefaultObject)
				&& !EnumHasAnyFlags(Registry.Slots[Slot].Flags, EInternalObjectFlags::Unreachable | EInternalObjectFlags::Garbage))
			{
				Found.Add(const_cast<UClass*>(static_cast<const UClass*>(Type)));
			}
		}
		// Restores slot order, as the types are gathered by hierarchy.
		Found.Sort([](const UClass& A, const UClass& B) { return A.GetUniqueID() < B.GetUniqueID(); });
		Results.Append(Found);
		return;
	}
	// Classes without a super are not listed below any type.
	for (TObjectIterator<UClass> It; It; ++It)
	{
		UClass* Class = *It;
		if (Class == ClassToLookFor)
		{
			continue;
		}
		// IsChildOf gives false for null, so with a null class the recursive form adds nothing,
		// and the direct form adds the classes that have no super.
		if (bRecursive ? Class->IsChildOf(ClassToLookFor) : Class->GetSuperClass() == ClassToLookFor)
		{
			Results.Add(Class);
		}
	}
}

// Registration helpers.

namespace UE::CoreUObject::Private
{
	UScriptStruct* GetStaticStruct(const TCHAR* PackageName, const TCHAR* Name, UScriptStruct*& ReturnStruct, const UScriptStruct::ICppStructOps* Ops,
		UScriptStruct* (*SuperFn)(), void (*RegisterFn)(UScriptStruct*))
	{
		FNativeTypeConstruction Construction;
		UPackage* Package = CreatePackage(PackageName);
		UScriptStruct* Struct = NewObject<UScriptStruct>(Package, FName(Name), EObjectFlags(RF_Public | RF_Standalone | RF_MarkAsNative));
		// Set before the callbacks run, so code they reach that reads this pointer already finds
		// the struct.
		ReturnStruct = Struct;
		Struct->CppStructOps = Ops;
		if (SuperFn)
		{
			Struct->SetSuperStruct(SuperFn());
		}
		if (RegisterFn)
		{
			RegisterFn(Struct);
		}
		// Linking comes last because it reads the super, the properties and the C++ operations set
		// above.
		Struct->StaticLink();
		return Struct;
	}

	UEnum* GetStaticEnum(const TCHAR* PackageName, const TCHAR* Name, UEnum*& ReturnEnum, UEnum::ECppForm Form,
		std::initializer_list<TPair<const TCHAR*, int64>> Names, void (*RegisterFn)(UEnum*))
	{
		FNativeTypeConstruction Construction;
		UPackage* Package = CreatePackage(PackageName);
		UEnum* Enum = NewObject<UEnum>(Package, FName(Name), EObjectFlags(RF_Public | RF_Standalone | RF_MarkAsNative));
		ReturnEnum = Enum;
		TArray<TPair<FString, int64>> Entries;
		for (const TPair<const TCHAR*, int64>& Entry : Names)
		{
			Entries.Add(TPair<FString, int64>(FString(Entry.Key), Entry.Value));
		}
		Enum->CppType = FString(Name);
		// The names have to be in place before the callback, since setting metadata on a value
		// requires a valid index.
		Enum->SetEnums(Entries, Form);
		if (RegisterFn)
		{
			RegisterFn(Enum);
		}
		return Enum;
	}

	UFunction* CreateFunction(UClass* Owner, const TCHAR* Name, EFunctionFlags Flags, FNativeParmsInvoker Invoker, int32 ParmsSize, int32 ParmsAlignment)
	{
		// The cast selects the overload below. With a null native function nothing enters the
		// lookup table, and Func is set here instead.
		UFunction* Function = CreateFunction(Owner, Name, Flags, static_cast<FNativeFuncPtr>(nullptr), ParmsSize, ParmsAlignment);
		Function->Invoker = Invoker;
		if (Invoker)
		{
			Function->Func = &ExecParmsInvoker;
		}
		return Function;
	}

	// Creates the function with the size and alignment of its parameter block, and adds it to the
	// owner's field list and function map. Parameters are added afterwards, and FinishFunction
	// must follow to link and bind it.
	UFunction* CreateFunction(UClass* Owner, const TCHAR* Name, EFunctionFlags Flags, FNativeFuncPtr NativeFunc, int32 ParmsSize, int32 ParmsAlignment)
	{
		UFunction* Function = NewObject<UFunction>(Owner, FName(Name), EObjectFlags(RF_Public | RF_MarkAsNative));
		Function->FunctionFlags = Flags;
		Function->Func = NativeFunc;
		if (NativeFunc)
		{
			Owner->AddNativeFunction(Name, NativeFunc);
		}
		Function->PropertiesSize = ParmsSize;
		Function->MinAlignment = FMath::Max(1, ParmsAlignment);
		Owner->AddChildField(Function);
		Owner->AddFunctionToFunctionMap(Function, Function->GetFName());
		return Function;
	}

	// Completes a function once its parameters are in place. The given block size is kept if
	// larger, since it can include trailing padding: parameters ending at 5 in a block of 8 leave
	// 8. Binding comes last and may replace Func.
	void FinishFunction(UFunction* Function)
	{
		const int32 Size = Function->PropertiesSize;
		Function->StaticLink();
		Function->PropertiesSize = FMath::Max(Size, Function->PropertiesSize);
		Function->Bind();
	}

	// The signature belongs to the package, so it enters no class's function map, and
	// GetOwnerClass gives null for it. Its parameters are still to be added, and it is neither
	// linked nor bound here.
	UFunction* CreateDelegateSignature(const TCHAR* PackageName, const TCHAR* Name, EFunctionFlags Flags, int32 ParmsSize, int32 ParmsAlignment)
	{
		UPackage* Package = CreatePackage(PackageName);
		UFunction* Function = NewObject<UDelegateFunction>(Package, FName(Name), EObjectFlags(RF_Public | RF_MarkAsNative));
		Function->FunctionFlags = EFunctionFlags(Flags | FUNC_Delegate);
		Function->PropertiesSize = ParmsSize;
		Function->MinAlignment = FMath::Max(1, ParmsAlignment);
		return Function;
	}
}
