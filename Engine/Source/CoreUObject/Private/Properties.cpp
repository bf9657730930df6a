/*
 * Gives the property kinds of the reflection system their behaviour: comparing, copying, hashing,
 * printing and parsing a value that is reached through an untyped pointer. Text is the common
 * exchange format. ExportTextItem appends a value to a string, ImportText_Internal parses it back
 * and returns the position after the part it read, and SerializeItem joins the two, so a change to
 * one side of a kind needs the matching change on the other. The field path code turns the
 * colon-separated paths built by FField::GetPathName back into fields. FField::Duplicate clones a
 * property together with the inner properties it owns.
 */
#include "UObject/UnrealType.h"

#include "PropertyText.h"
#include "Internationalization/Text.h"
#include "Serialization/ArchiveUObject.h"
#include "Templates/Casts.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UObjectGlobals.h"

#include <charconv>
#include <string>

using namespace UE::CoreUObject::PropertyText;

// Fields.

FFieldClass* FField::StaticClass()
{
	// Built on the first call, so code that runs during static initialisation can ask for it in
	// whatever order. The address stays the same from then on, which matters because field classes
	// are compared by pointer.
	static FFieldClass Class(TEXT("Field"), nullptr);
	return &Class;
}

FField::FField(FFieldVariant InOwner, const FName& InName, EObjectFlags InFlags)
	: Owner(InOwner), NamePrivate(InName), FlagsPrivate(InFlags)
{
}

// The DisplayName metadata wins when it is present and not empty; otherwise the raw field name is
// returned unchanged, without the word splitting that GetDisplayNameText applies.
FString FField::GetAuthoredName() const
{
	const FString& Display = GetMetaData(TEXT("DisplayName"));
	return Display.IsEmpty() ? GetName() : Display;
}

FText FField::GetDisplayNameText() const
{
	const FString& Display = GetMetaData(TEXT("DisplayName"));
	// The flag tells the conversion that the field is a bool, so that the "b" prefix is dropped:
	// "bIsOpen" becomes "Is Open".
	const FString Source = Display.IsEmpty() ? FName::NameToDisplayString(GetName(), IsA<FBoolProperty>()) : Display;
	// The path name serves as the localization key, so two fields called "Health" on different
	// owners get separate translations. Renaming or moving a field changes its key.
	return FText::AsLocalizable_Advanced(TEXT("UObjectDisplayNames"), GetPathName(), Source);
}

// Climbs the owner chain until it meets a UObject. An element property of an array, for instance,
// is owned by the array property, which is in turn owned by the struct or class. A chain that ends
// without an object leaves the loop through the IsValid test.
UObject* FField::GetOwnerUObject() const
{
	FFieldVariant It = Owner;
	while (It.IsValid() && !It.IsUObject())
	{
		It = It.ToField()->Owner;
	}
	return It.ToUObject();
}

// Looks at the nearest owning object and no further, so a function parameter yields its function,
// since UFunction is a UStruct. Use GetOwnerClass to reach the class around it.
UStruct* FField::GetOwnerStruct() const
{
	UObject* Object = GetOwnerUObject();
	return Object && Object->IsA(UStruct::StaticClass()) ? static_cast<UStruct*>(Object) : nullptr;
}

UClass* FField::GetOwnerClass() const
{
	UObject* Object = GetOwnerUObject();
	// Starts with the owning object itself and then follows the outers, so a class member matches
	// at once, while a function parameter steps from the function to the class that holds it.
	for (; Object; Object = Object->GetOuter())
	{
		if (Object->IsA(UClass::StaticClass()))
		{
			return static_cast<UClass*>(Object);
		}
	}
	return nullptr;
}

FString FField::GetPathName() const
{
	FString Result;
	if (Owner.IsUObject())
	{
		Result = Owner.ToUObject()->GetPathName();
	}
	else if (Owner.ToField())
	{
		Result = Owner.ToField()->GetPathName();
	}
	Result += TEXT(":");
	Result += GetName();
	return Result;
}

IMPLEMENT_FIELD(FProperty)
IMPLEMENT_FIELD(FBoolProperty)
IMPLEMENT_FIELD(FNumericProperty)
IMPLEMENT_FIELD(FInt8Property)
IMPLEMENT_FIELD(FInt16Property)
IMPLEMENT_FIELD(FIntProperty)
IMPLEMENT_FIELD(FInt64Property)
IMPLEMENT_FIELD(FUInt16Property)
IMPLEMENT_FIELD(FUInt32Property)
IMPLEMENT_FIELD(FUInt64Property)
IMPLEMENT_FIELD(FFloatProperty)
IMPLEMENT_FIELD(FDoubleProperty)
IMPLEMENT_FIELD(FByteProperty)
IMPLEMENT_FIELD(FEnumProperty)
IMPLEMENT_FIELD(FNameProperty)
IMPLEMENT_FIELD(FStrProperty)
IMPLEMENT_FIELD(FTextProperty)
IMPLEMENT_FIELD(FObjectPropertyBase)
IMPLEMENT_FIELD(FObjectProperty)
IMPLEMENT_FIELD(FClassProperty)
IMPLEMENT_FIELD(FWeakObjectProperty)
IMPLEMENT_FIELD(FLazyObjectProperty)
IMPLEMENT_FIELD(FSoftObjectProperty)
IMPLEMENT_FIELD(FSoftClassProperty)
IMPLEMENT_FIELD(FInterfaceProperty)
IMPLEMENT_FIELD(FStructProperty)
IMPLEMENT_FIELD(FArrayProperty)
IMPLEMENT_FIELD(FSetProperty)
IMPLEMENT_FIELD(FMapProperty)
IMPLEMENT_FIELD(FDelegateProperty)
IMPLEMENT_FIELD(FMulticastDelegateProperty)
IMPLEMENT_FIELD(FFieldPathProperty)

// FProperty

FProperty::FProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, int32 InElementSize,
	int32 InAlignment)
	: FField(InOwner, InName, InObjectFlags), ElementSize(InElementSize), Alignment(InAlignment), PropertyFlags(InFlags), Offset_Internal(InOffset)
{
}

// Requires the exact same field class, not a derived one. Overrides call this first and rely on
// it: their static_cast of Other is valid only after this test has passed. Name, offset and array
// size play no part.
bool FProperty::SameType(const FProperty* Other) const
{
	return Other && GetClass() == Other->GetClass();
}

// Zero-fills the whole value, which suits kinds whose empty state is all zero bytes. Kinds that
// need a real constructor, such as the soft and lazy references below, override it.
void FProperty::InitializeValue(void* Dest) const
{
	FMemory::Memzero(Dest, static_cast<SIZE_T>(GetSize()));
}

void FProperty::DestroyValue(void* Dest) const
{
	(void)Dest;
}

// A plain byte copy, correct only for values that own nothing. A kind that holds strings or other
// resources must override it with real assignment, or two values would end up owning the same
// memory.
void FProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	// ElementSize is widened before the multiplication, so the byte count is not computed in 32
	// bits.
	FMemory::Memcpy(Dest, Src, static_cast<SIZE_T>(ElementSize) * Count);
}

void FProperty::CopyCompleteValue(void* Dest, const void* Src) const
{
	// A copy onto itself is skipped, because Memcpy does not allow its two ranges to overlap.
	if (Dest != Src)
	{
		CopyValuesInternal(Dest, Src, ArrayDim);
	}
}

void FProperty::ClearValue(void* Data) const
{
	// The order matters: the old value has to release what it owns before InitializeValue writes
	// over the memory as if it were raw. The other way round would leak the old contents and then
	// destroy the fresh value.
	DestroyValue(Data);
	InitializeValue(Data);
}

// Writes the value only if it differs from Delta and reports whether it did; on false, ValueStr is
// untouched. A null Delta stands for the default value of the kind, as the Identical overrides
// treat a null second pointer that way.
bool FProperty::ExportText_Direct(FString& ValueStr, const void* Data, const void* Delta, UObject* Parent, int32 PortFlags, UObject* ExportRootScope) const
{
	// Passing the same pointer twice forces the export, even though the value is of course
	// identical to itself.
	if (Data == Delta || !Identical(Data, Delta, static_cast<uint32>(PortFlags)))
	{
		ExportTextItem(ValueStr, Data, Delta, Parent, PortFlags, ExportRootScope);
		return true;
	}
	return false;
}

const TCHAR* FProperty::ImportText_Direct(const TCHAR* Buffer, void* PropertyPtr, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	// The parsers of the kinds read from Buffer without a test of their own, so null has to be
	// stopped here. Null is also the failure result, so the caller sees a failed import.
	if (!Buffer)
	{
		return nullptr;
	}
	return ImportText_Internal(Buffer, PropertyPtr, OwnerObject, PortFlags, ErrorText);
}

void FProperty::AddReferencedObjects(void* Value, FReferenceCollector& Collector) const
{
	(void)Value;
	(void)Collector;
}

uint32 FProperty::GetValueTypeHash(const void* Src) const
{
	(void)Src;
	// Reached when a kind without its own hash is used as a set element or map key. The return
	// below satisfies the compiler and covers builds in which checks are compiled out.
	checkf(false, TEXT("GetValueTypeHash may only be called on a property kind that can be a set element or map key (%s)"), *GetClass()->GetName());
	return 0;
}

// The tagged form stores each value as its export text, which every kind round-trips.
void FProperty::SerializeItem(FArchive& Ar, void* Value) const
{
	FString Text;
	if (Ar.IsSaving())
	{
		// Calls ExportTextItem rather than ExportText_Direct, so a value equal to the default is
		// written too and loading finds a text for it.
		ExportTextItem(Text, Value, nullptr, nullptr, PPF_None);
	}
	Ar << Text;
	// The archive error is tested first, so text from a failed read is not parsed. With PPF_None
	// the import is not limited to memory, so reading an object reference here can load the
	// package that holds it.
	if (Ar.IsLoading() && (Ar.IsError() || !ImportText_Direct(*Text, Value, nullptr, PPF_None)))
	{
		Ar.SetError();
	}
}

// Bool

FBoolProperty::FBoolProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags)
	: FProperty(InOwner, InName, InObjectFlags, InOffset, EPropertyFlags(InFlags | CPF_IsPlainOldData | CPF_ZeroConstructor | CPF_NoDestructor),
		  static_cast<int32>(sizeof(bool)), static_cast<int32>(alignof(bool)))
{
}

FString FBoolProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	return TEXT("bool");
}

bool FBoolProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	(void)PortFlags;
	// A missing B counts as false, the value that zero-initialised memory holds.
	return GetPropertyValue(A) == (B ? GetPropertyValue(B) : false);
}

void FBoolProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ValueStr += GetPropertyValue(PropertyValue) ? TEXT("True") : TEXT("False");
}

const TCHAR* FBoolProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	FString Token;
	const TCHAR* End = ReadToken(Buffer, Token);
	// The words match in either case, and 1 and 0 are accepted besides them. Other tokens, such as
	// "yes" or an empty one, fail and leave Data unchanged.
	if (Token.Equals(TEXT("True"), ESearchCase::IgnoreCase) || Token == TEXT("1"))
	{
		SetPropertyValue(Data, true);
		return End;
	}
	if (Token.Equals(TEXT("False"), ESearchCase::IgnoreCase) || Token == TEXT("0"))
	{
		SetPropertyValue(Data, false);
		return End;
	}
	return Fail(ErrorText, FString::Printf(TEXT("%s: \"%s\" is not a bool"), *GetName(), *Token));
}

uint32 FBoolProperty::GetValueTypeHash(const void* Src) const
{
	return GetTypeHash(static_cast<uint8>(GetPropertyValue(Src)));
}

// Numbers

namespace
{
	// Formats without regard to locale. For floating-point types to_chars picks the shortest text
	// that reads back to exactly the same value, and its integer overloads print an int8 of -5 as
	// "-5", not as a character.
	template <typename T>
	FString NumberToText(T Value)
	{
		// Ample for the supported types: the longest int64 takes 20 characters and the longest
		// shortest-form double 24.
		char Buffer[64];
		const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
		// to_chars writes no terminating zero, so the end of the text has to come from Result.ptr.
		std::string Text(Buffer, Result.ptr);
		if constexpr (std::is_floating_point_v<T>)
		{
			// Keeps whole floating-point values recognisable: 5 is printed as "5" and becomes
			// "5.0". Text with a point or an exponent, such as "0.5" or "1e+30", is left alone,
			// and the "n" in the list does the same for "inf" and "nan".
			if (Text.find_first_of(".eEn") == std::string::npos)
			{
				Text += ".0";
			}
		}
		return FString(Text.c_str());
	}

	// Converts the complete text or fails, and writes Out only on success. Since the target type
	// drives the parse, "300" fails for uint8 as out of range, "-1" fails for unsigned types, and
	// "1.5" fails for integers because the parse stops at the point.
	template <typename T>
	bool TextToNumber(const FString& Text, T& Out)
	{
		std::string Narrow;
		for (TCHAR Char : Text)
		{
			// Checked before the cast to char, which would otherwise cut a wide character down to
			// an unrelated one, possibly a digit.
			if (Char > 127)
			{
				return false;
			}
			Narrow.push_back(static_cast<char>(Char));
		}
		const char* Begin = Narrow.c_str();
		// from_chars takes no leading "+".
		if (!Narrow.empty() && Narrow[0] == '+')
		{
			++Begin;
		}
		const char* End = Narrow.c_str() + Narrow.size();
		// Covers both an empty text and a lone "+".
		if (Begin == End)
		{
			return false;
		}
		T Value{};
		const std::from_chars_result Result = std::from_chars(Begin, End, Value);
		// Both tests are needed: ec reports overflow or a missing number, while ptr short of End
		// reveals trailing characters. "12abc" parses as 12 without an error and is refused only
		// by the second test.
		if (Result.ec != std::errc() || Result.ptr != End)
		{
			return false;
		}
		Out = Value;
		return true;
	}
}

template <typename TCppType>
FString TNumericProperty<TCppType>::GetNumericPropertyValueToString(const void* Data) const
{
	return NumberToText(GetPropertyValue(Data));
}

template <typename TCppType>
bool TNumericProperty<TCppType>::SetNumericPropertyValueFromString(void* Data, const TCHAR* Value) const
{
	// Parsed into a local first, so a text that is not a number leaves the stored value as it was.
	TCppType Parsed{};
	if (!TextToNumber(FString(Value), Parsed))
	{
		return false;
	}
	SetPropertyValue(Data, Parsed);
	return true;
}

template <typename TCppType>
void TNumericProperty<TCppType>::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ValueStr += NumberToText(GetPropertyValue(PropertyValue));
}

template <typename TCppType>
const TCHAR* TNumericProperty<TCppType>::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	FString Token;
	const TCHAR* End = ReadToken(Buffer, Token);
	TCppType Parsed{};
	if (!TextToNumber(Token, Parsed))
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: \"%s\" is not a number of type %s"), *GetName(), *Token, *GetCPPType()));
	}
	SetPropertyValue(Data, Parsed);
	return End;
}

// The member templates are defined in this source file, so other files can link against them only
// for the types instantiated here. A new numeric type needs its own line.
template class TNumericProperty<int8>;
template class TNumericProperty<int16>;
template class TNumericProperty<int32>;
template class TNumericProperty<int64>;
template class TNumericProperty<uint8>;
template class TNumericProperty<uint16>;
template class TNumericProperty<uint32>;
template class TNumericProperty<uint64>;
template class TNumericProperty<float>;
template class TNumericProperty<double>;

// Word must be a string literal, because TEXT attaches a prefix to it. The same word appears in
// the import error of TNumericProperty, as in "is not a number of type int32".
#define IMPLEMENT_NUMERIC_CPP_TYPE(TClass, Word) \
	FString TClass::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const \
	{ \
		(void)ExtendedTypeText; \
		(void)CPPExportFlags; \
		return TEXT(Word); \
	}
IMPLEMENT_NUMERIC_CPP_TYPE(FInt8Property, "int8")
IMPLEMENT_NUMERIC_CPP_TYPE(FInt16Property, "int16")
IMPLEMENT_NUMERIC_CPP_TYPE(FIntProperty, "int32")
IMPLEMENT_NUMERIC_CPP_TYPE(FInt64Property, "int64")
IMPLEMENT_NUMERIC_CPP_TYPE(FUInt16Property, "uint16")
IMPLEMENT_NUMERIC_CPP_TYPE(FUInt32Property, "uint32")
IMPLEMENT_NUMERIC_CPP_TYPE(FUInt64Property, "uint64")
IMPLEMENT_NUMERIC_CPP_TYPE(FFloatProperty, "float")
IMPLEMENT_NUMERIC_CPP_TYPE(FDoubleProperty, "double")
#undef IMPLEMENT_NUMERIC_CPP_TYPE

// Byte and enum

namespace
{
	void ExportEnumValue(FString& ValueStr, const UEnum* Enum, int64 Value)
	{
		const int32 Index = Enum->GetIndexByValue(Value);
		// A value without an enumerator, such as a combination of flags, is written as its number.
		// ImportEnumValue accepts numbers, so it can still be read back.
		if (Index == INDEX_NONE)
		{
			ValueStr += NumberToText(Value);
			return;
		}
		ValueStr += Enum->GetNameStringByIndex(Index);
	}

	// A short or qualified name of the enum, or a number.
	bool ImportEnumValue(const FString& Token, const UEnum* Enum, int64& OutValue)
	{
		// Names are tried first and a number is the fallback. An empty token skips the lookup and
		// then fails in TextToNumber.
		const int32 Index = Token.IsEmpty() ? INDEX_NONE : Enum->GetIndexByNameString(Token);
		if (Index != INDEX_NONE)
		{
			OutValue = Enum->GetValueByIndex(Index);
			return true;
		}
		return TextToNumber(Token, OutValue);
	}
}

FString FByteProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	return Enum ? FString::Printf(TEXT("TEnumAsByte<%s>"), *Enum->GetName()) : FString(TEXT("uint8"));
}

// Two byte properties with different enums are different types, although both store a uint8. A
// plain byte has a null Enum and so matches only another plain byte.
bool FByteProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && static_cast<const FByteProperty*>(Other)->Enum == Enum;
}

void FByteProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
	UObject* ExportRootScope) const
{
	if (!Enum)
	{
		TNumericProperty<uint8>::ExportTextItem(ValueStr, PropertyValue, DefaultValue, Parent, PortFlags, ExportRootScope);
		return;
	}
	ExportEnumValue(ValueStr, Enum, GetPropertyValue(PropertyValue));
}

const TCHAR* FByteProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const
{
	if (!Enum)
	{
		return TNumericProperty<uint8>::ImportText_Internal(Buffer, Data, OwnerObject, PortFlags, ErrorText);
	}
	FString Token;
	const TCHAR* End = ReadToken(Buffer, Token);
	int64 Value = 0;
	// The number is parsed as int64, so the range has to be tested before the cast: 300 would
	// otherwise be stored as 44.
	if (!ImportEnumValue(Token, Enum, Value) || Value < 0 || Value > MAX_uint8)
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: \"%s\" is not a value of %s"), *GetName(), *Token, *Enum->GetName()));
	}
	SetPropertyValue(Data, static_cast<uint8>(Value));
	return End;
}

// Starts with size 0 and alignment 1, because the width of the enum is not known yet. The property
// cannot describe a value until AddCppProperty has supplied the underlying integer property.
FEnumProperty::FEnumProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UEnum* InEnum)
	: FProperty(InOwner, InName, InObjectFlags, InOffset, EPropertyFlags(InFlags | CPF_IsPlainOldData | CPF_ZeroConstructor | CPF_NoDestructor), 0, 1),
	  Enum(InEnum)
{
}

FEnumProperty::~FEnumProperty()
{
	// The underlying property is owned from the moment AddCppProperty receives it, so it must not
	// be deleted or shared elsewhere.
	delete UnderlyingProp;
}

// Completes the construction by taking over the integer property that does the actual reading and
// writing. A second call would lose the first one, hence the check.
void FEnumProperty::AddCppProperty(FNumericProperty* Inner)
{
	checkf(!UnderlyingProp && Inner && Inner->IsInteger(), TEXT("FEnumProperty::AddCppProperty may only be called once, with an integer property"));
	UnderlyingProp = Inner;
	// The enum takes the storage layout of its integer: an int32 below gives 4 bytes for size and
	// alignment.
	ElementSize = Inner->ElementSize;
	Alignment = Inner->Alignment;
}

FString FEnumProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	return Enum ? Enum->CppType : FString(TEXT("uint8"));
}

bool FEnumProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && static_cast<const FEnumProperty*>(Other)->Enum == Enum;
}

bool FEnumProperty::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	// Comparison, like hashing and storing, is left to the underlying property, as it alone knows
	// the width of the value. It also decides what a null B means.
	return UnderlyingProp->Identical(A, B, PortFlags);
}

void FEnumProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	ExportEnumValue(ValueStr, Enum, UnderlyingProp->GetSignedIntPropertyValue(PropertyValue));
}

const TCHAR* FEnumProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	FString Token;
	const TCHAR* End = ReadToken(Buffer, Token);
	int64 Value = 0;
	// Accepts a name or a number, in the same way as FByteProperty. The result is held as int64
	// until the underlying property stores it in its own width.
	if (!ImportEnumValue(Token, Enum, Value))
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: \"%s\" is not a value of %s"), *GetName(), *Token, *Enum->GetName()));
	}
	UnderlyingProp->SetIntPropertyValue(Data, Value);
	return End;
}

uint32 FEnumProperty::GetValueTypeHash(const void* Src) const
{
	return UnderlyingProp->GetValueTypeHash(Src);
}

// Name, string and text

namespace
{
	// Decides whether a name can be written bare. ReadToken ends at a delimiter, so a name that
	// contains one would be read back shortened. An empty name needs quotes as well, since import
	// takes an empty bare token for a missing value.
	bool NameNeedsQuotes(const FString& Text)
	{
		if (Text.IsEmpty())
		{
			return true;
		}
		for (TCHAR Char : Text)
		{
			if (IsDelimiter(Char) || Char == TEXT('\'') || Char == TEXT('\\'))
			{
				return true;
			}
		}
		return false;
	}
}

bool FNameProperty::Identical(const void* A, const void* B, uint32) const
{
	// A null B is compared as a default FName, which is None.
	return GetPropertyValue(A) == (B ? GetPropertyValue(B) : FName());
}

void FNameProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const FString Text = GetPropertyValue(PropertyValue).ToString();
	if (NameNeedsQuotes(Text))
	{
		AppendQuoted(ValueStr, Text);
		return;
	}
	ValueStr += Text;
}

const TCHAR* FNameProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	FString Text;
	// The first character selects the form, mirroring the export: a quote starts a quoted name
	// with escapes, anything else a bare token.
	const TCHAR* End = *Buffer == TEXT('"') ? ReadQuoted(Buffer, Text) : ReadToken(Buffer, Text);
	// An empty text is accepted only in the quoted form; an explicit "" is a value, whereas an
	// empty token means that nothing was there.
	if (!End || (Text.IsEmpty() && *Buffer != TEXT('"')))
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: a name is missing"), *GetName()));
	}
	// The length is tested before the FName is built, because FName itself does not accept text
	// beyond its maximum length. Exactly 1023 characters still pass.
	if (Text.Len() >= 1024)
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: a name is longer than 1023 characters"), *GetName()));
	}
	SetPropertyValue(Data, FName(*Text));
	return End;
}

bool FStrProperty::Identical(const void* A, const void* B, uint32) const
{
	const FString& Left = GetPropertyValue(A);
	// Case-sensitive on purpose: the == of FString ignores case, and "Abc" changed to "abc" would
	// then count as unchanged and be left out by ExportText_Direct.
	return B ? Left.Equals(GetPropertyValue(B), ESearchCase::CaseSensitive) : Left.IsEmpty();
}

void FStrProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	AppendQuoted(ValueStr, GetPropertyValue(PropertyValue));
}

const TCHAR* FStrProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	FString Text;
	// Unlike a name, a string has no bare form, so text without quotes fails. Parsing goes into a
	// local, which keeps the old value on failure.
	const TCHAR* End = ReadQuoted(Buffer, Text);
	if (!End)
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: a quoted string is expected"), *GetName()));
	}
	// Moved in: a saved string can be megabytes long.
	*GetPropertyValuePtr(Data) = MoveTemp(Text);
	return End;
}

namespace
{
	// The identity of a text. When bLocalized is false, the namespace and key stay empty and the
	// displayed string alone represents the text.
	struct FTextParts
	{
		FString Namespace;
		FString Key;
		bool bLocalized = false;
	};

	FTextParts GetTextParts(const FText& Text)
	{
		FTextParts Parts;
		TOptional<FString> Namespace = FTextInspector::GetNamespace(Text);
		TOptional<FString> Key = FTextInspector::GetKey(Text);
		// A text counts as localized only with a non-empty key and without the culture-invariant
		// mark. An empty namespace is allowed, and is the same as a missing one.
		if (Key.IsSet() && !Key.GetValue().IsEmpty() && !Text.IsCultureInvariant())
		{
			Parts.bLocalized = true;
			Parts.Namespace = Namespace.IsSet() ? Namespace.GetValue() : FString();
			Parts.Key = Key.GetValue();
		}
		return Parts;
	}

	// Returns a reference into data held by Text, so Text has to outlive the result. Without a
	// recorded source, the displayed string takes its place.
	const FString& GetTextSource(const FText& Text)
	{
		const FString* Source = FTextInspector::GetSourceString(Text);
		return Source ? *Source : Text.ToString();
	}
}

bool FTextProperty::Identical(const void* A, const void* B, uint32) const
{
	const FText& Left = GetPropertyValue(A);
	// A static instance, so that Right can refer to it when there is no B to compare with.
	static const FText Empty;
	const FText& Right = B ? GetPropertyValue(B) : Empty;
	const FTextParts LeftParts = GetTextParts(Left);
	const FTextParts RightParts = GetTextParts(Right);
	// Two texts without a key are equal when they display the same. As soon as one has a key,
	// identity decides: namespace, key and source must all match, so the comparison does not
	// depend on the active language, and equal wording under different keys still counts as
	// different.
	if (!LeftParts.bLocalized && !RightParts.bLocalized)
	{
		return Left.ToString().Equals(Right.ToString(), ESearchCase::CaseSensitive);
	}
	return LeftParts.bLocalized == RightParts.bLocalized && LeftParts.Namespace.Equals(RightParts.Namespace, ESearchCase::CaseSensitive) &&
		LeftParts.Key.Equals(RightParts.Key, ESearchCase::CaseSensitive) && GetTextSource(Left).Equals(GetTextSource(Right), ESearchCase::CaseSensitive);
}

void FTextProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const FText& Text = GetPropertyValue(PropertyValue);
	const FTextParts Parts = GetTextParts(Text);
	if (Parts.bLocalized)
	{
		ValueStr += TEXT("NSLOCTEXT(");
		AppendQuoted(ValueStr, Parts.Namespace);
		ValueStr += TEXT(", ");
		AppendQuoted(ValueStr, Parts.Key);
		ValueStr += TEXT(", ");
		// The source string is written, not the displayed one, which may be a translation into the
		// current language. Storing that would turn the translation into the source.
		AppendQuoted(ValueStr, GetTextSource(Text));
		ValueStr += TEXT(")");
		return;
	}
	ValueStr += TEXT("INVTEXT(");
	AppendQuoted(ValueStr, Text.ToString());
	ValueStr += TEXT(")");
}

const TCHAR* FTextProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	// Tries the two forms that ExportTextItem writes. Each must be complete up to its closing
	// bracket before Data is changed.
	if (const TCHAR* Inv = Expect(Buffer, TEXT("INVTEXT(")))
	{
		FString Source;
		const TCHAR* End = ReadQuoted(SkipWhitespace(Inv), Source);
		End = End ? Expect(SkipWhitespace(End), TEXT(")")) : nullptr;
		if (!End)
		{
			return Fail(ErrorText, FString::Printf(TEXT("%s: INVTEXT(\"...\") is malformed"), *GetName()));
		}
		SetPropertyValue(Data, FText::AsCultureInvariant(Source));
		return End;
	}
	if (const TCHAR* Loc = Expect(Buffer, TEXT("NSLOCTEXT(")))
	{
		FString Parts[3];
		const TCHAR* End = Loc;
		// Reads namespace, key and source in that order, with a comma before the second and third.
		// End becomes null at the first missing part, which ends the loop and passes through the
		// step after it, so one test at the end covers all the failures.
		for (int32 Index = 0; Index < 3 && End; ++Index)
		{
			if (Index > 0)
			{
				End = Expect(SkipWhitespace(End), TEXT(","));
			}
			End = End ? ReadQuoted(SkipWhitespace(End), Parts[Index]) : nullptr;
		}
		End = End ? Expect(SkipWhitespace(End), TEXT(")")) : nullptr;
		if (!End)
		{
			return Fail(ErrorText, FString::Printf(TEXT("%s: NSLOCTEXT(\"ns\", \"key\", \"source\") is malformed"), *GetName()));
		}
		SetPropertyValue(Data, FText::AsLocalizable_Advanced(FTextKey(Parts[0]), FTextKey(Parts[1]), Parts[2]));
		return End;
	}
	return Fail(ErrorText, FString::Printf(TEXT("%s: INVTEXT(...) or NSLOCTEXT(...) is expected"), *GetName()));
}

// Object references

bool FObjectPropertyBase::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && static_cast<const FObjectPropertyBase*>(Other)->PropertyClass == PropertyClass;
}

bool FObjectPropertyBase::Identical(const void* A, const void* B, uint32 PortFlags) const
{
	// Goes through the accessor instead of reading the memory, since derived kinds store the
	// reference in different forms, for example as a weak pointer.
	UObject* Left = GetObjectPropertyValue(A);
	UObject* Right = B ? GetObjectPropertyValue(B) : nullptr;
	if (Left == Right)
	{
		return true;
	}
	// Deep comparison: instanced sub-objects of the same class compare by their properties.
	if ((PortFlags & PPF_DeepComparison) && Left && Right && Left->GetClass() == Right->GetClass() && HasAnyPropertyFlags(CPF_InstancedReference))
	{
		// Visits the inherited properties too, and every element of fixed-size arrays. PortFlags
		// is passed on, so instanced objects nested inside these are also compared by content. The
		// first difference ends the search.
		for (TFieldIterator<FProperty> It(Left->GetClass()); It; ++It)
		{
			for (int32 Index = 0; Index < It->ArrayDim; ++Index)
			{
				if (!It->Identical_InContainer(Left, Right, Index, PortFlags))
				{
					return false;
				}
			}
		}
		return true;
	}
	return false;
}

void FObjectPropertyBase::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	UObject* Object = GetObjectPropertyValue(PropertyValue);
	ValueStr += Object ? Object->GetPathName() : FString(TEXT("None"));
}

// Resolves a path in two steps: first among the objects in memory, then, unless
// PPF_FindInMemoryOnly is set, by loading. May return null, and it is for the caller to decide
// whether that is an error.
UObject* FObjectPropertyBase::FindImportedObject(const FString& Text, UClass* ObjectClass, int32 PortFlags)
{
	UClass* Class = ObjectClass ? ObjectClass : UObject::StaticClass();
	if (UObject* Found = StaticFindObject(Class, nullptr, *Text))
	{
		return Found;
	}
	if (PortFlags & PPF_FindInMemoryOnly)
	{
		return nullptr;
	}
	// An object of a mounted package that is not loaded yet is loaded, as a reference read from a
	// package would be.
	return StaticLoadObject(Class, nullptr, *Text, nullptr, LOAD_NoWarn | LOAD_Quiet);
}

// Object must not be null, as callers deal with null before asking. A property without a
// PropertyClass accepts objects of every class. Derived kinds override this to tighten the rule.
bool FObjectPropertyBase::AllowObjectValue(UObject* Object) const
{
	return !PropertyClass || Object->IsA(PropertyClass);
}

const TCHAR* FObjectPropertyBase::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32 PortFlags, FOutputDevice* ErrorText) const
{
	FString Token;
	const TCHAR* End = ReadToken(Buffer, Token);
	if (Token.IsEmpty())
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: an object path is missing"), *GetName()));
	}
	if (Token == TEXT("None"))
	{
		SetObjectPropertyValue(Data, nullptr);
		return End;
	}
	// No class is passed, so an object of the wrong class is still found and gets its own message
	// below rather than being reported as absent.
	UObject* Object = FindImportedObject(Token, nullptr, PortFlags);
	// With an in-memory search a missing object is no failure: the reference becomes null and
	// parsing goes on after the token, so one unloaded object does not stop a larger import.
	if (!Object && (PortFlags & PPF_FindInMemoryOnly))
	{
		SetObjectPropertyValue(Data, nullptr);
		return End;
	}
	if (!Object)
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: no object \"%s\" is loaded or in a mounted package"), *GetName(), *Token));
	}
	if (!AllowObjectValue(Object))
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: \"%s\" is not of class %s"), *GetName(), *Token, PropertyClass ? *PropertyClass->GetName() : TEXT("None")));
	}
	SetObjectPropertyValue(Data, Object);
	return End;
}

uint32 FObjectPropertyBase::GetValueTypeHash(const void* Src) const
{
	// Hashes the address of the referenced object. This agrees with Identical as long as
	// PPF_DeepComparison is not used, because distinct objects with equal contents hash
	// differently.
	return GetTypeHash(GetObjectPropertyValue(Src));
}

FString FObjectProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	const FString ClassName = PropertyClass ? PropertyClass->GetPrefixCPP() + PropertyClass->GetName() : FString(TEXT("UObject"));
	// Arguments and return values use a raw pointer, members the wrapper: for an actor class
	// "AActor*" against "TObjectPtr<AActor>".
	if (CPPExportFlags & CPPF_ArgumentOrReturnValue)
	{
		return ClassName + TEXT("*");
	}
	return FString::Printf(TEXT("TObjectPtr<%s>"), *ClassName);
}

void FObjectProperty::AddReferencedObjects(void* Value, FReferenceCollector& Collector) const
{
	// Bound as a reference to the slot itself, so the collector works on the stored pointer and a
	// change it makes reaches the value.
	UObject*& Object = *static_cast<UObject**>(Value);
	if (Object)
	{
		Collector.HandleObjectReference(Object, Collector.CurrentReferencer);
	}
}

FString FClassProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	if (!bSubclassOf)
	{
		return (CPPExportFlags & CPPF_ArgumentOrReturnValue) ? FString(TEXT("UClass*")) : FString(TEXT("TObjectPtr<UClass>"));
	}
	// MetaClass is dereferenced without a test, so a property with bSubclassOf set must have one.
	return FString::Printf(TEXT("TSubclassOf<%s%s>"), *MetaClass->GetPrefixCPP(), *MetaClass->GetName());
}

bool FClassProperty::SameType(const FProperty* Other) const
{
	return FObjectProperty::SameType(Other) && static_cast<const FClassProperty*>(Other)->MetaClass == MetaClass;
}

// Here the value is itself a class. It must be a UClass before the cast is valid, and then derive
// from MetaClass, if one is set.
bool FClassProperty::AllowObjectValue(UObject* Object) const
{
	return Object->IsA(UClass::StaticClass()) && (!MetaClass || static_cast<UClass*>(Object)->IsChildOf(MetaClass));
}

FString FWeakObjectProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	return FString::Printf(TEXT("TWeakObjectPtr<%s%s>"), *PropertyClass->GetPrefixCPP(), *PropertyClass->GetName());
}

void FWeakObjectProperty::InitializeValue(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		// Constructs in place, one object per array element, over memory that is treated as raw.
		// Nothing already there is destroyed.
		new (static_cast<uint8*>(Dest) + Index * ElementSize) FWeakObjectPtr();
	}
}

FString FSoftObjectProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	return FString::Printf(TEXT("TSoftObjectPtr<%s%s>"), *PropertyClass->GetPrefixCPP(), *PropertyClass->GetName());
}

void FSoftObjectProperty::InitializeValue(void* Dest) const
{
	// Placement new on raw memory. Used on a live value, it would leak the path that value holds,
	// which is why ClearValue destroys first.
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		new (static_cast<uint8*>(Dest) + Index * ElementSize) FSoftObjectPtr();
	}
}

void FSoftObjectProperty::DestroyValue(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		// Leaves raw memory behind, so the value must be initialised again before it is used or
		// destroyed once more.
		reinterpret_cast<FSoftObjectPtr*>(static_cast<uint8*>(Dest) + Index * ElementSize)->~FSoftObjectPtr();
	}
}

void FSoftObjectProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		// Uses the assignment of the type, so Dest must already hold constructed values;
		// uninitialised memory has to go through InitializeValue first.
		static_cast<FSoftObjectPtr*>(Dest)[Index] = static_cast<const FSoftObjectPtr*>(Src)[Index];
	}
}

bool FSoftObjectProperty::Identical(const void* A, const void* B, uint32) const
{
	// Compares the paths, not the objects behind them, so neither target has to be loaded. A null
	// B matches a null path.
	const FSoftObjectPath& Left = static_cast<const FSoftObjectPtr*>(A)->ToSoftObjectPath();
	return B ? Left == static_cast<const FSoftObjectPtr*>(B)->ToSoftObjectPath() : Left.IsNull();
}

void FSoftObjectProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const FSoftObjectPath& Path = static_cast<const FSoftObjectPtr*>(PropertyValue)->ToSoftObjectPath();
	if (Path.IsNull())
	{
		ValueStr += TEXT("None");
		return;
	}
	// Imported text can leave a path with characters that end or open an unquoted token (")",
	// "'"); written bare, such a path would not read back, so it is written quoted.
	const FString Text = Path.ToString();
	for (const TCHAR Char : Text)
	{
		if (IsDelimiter(Char) || Char == TEXT('\''))
		{
			AppendQuoted(ValueStr, Text);
			return;
		}
	}
	ValueStr += Text;
}

const TCHAR* FSoftObjectProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	FString Token;
	const TCHAR* End = *Buffer == TEXT('"') ? ReadQuoted(Buffer, Token) : ReadToken(Buffer, Token);
	// Covers a broken quoted text as well as an empty token; an explicit "" is refused here too,
	// unlike for a name.
	if (!End || Token.IsEmpty())
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: a soft object path is missing"), *GetName()));
	}
	const FSoftObjectPath Path(Token);
	// Only an asset part longer than any name makes a path of a long text null.
	if (Path.IsNull() && Token.Len() >= NAME_SIZE)
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: \"%s\" is not a soft object path"), *GetName(), *Token.Left(200)));
	}
	*static_cast<FSoftObjectPtr*>(Data) = FSoftObjectPtr(Path);
	return End;
}

uint32 FSoftObjectProperty::GetValueTypeHash(const void* Src) const
{
	return GetTypeHash(*static_cast<const FSoftObjectPtr*>(Src));
}

// Lazy

FString FLazyObjectProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	return FString::Printf(TEXT("TLazyObjectPtr<%s%s>"), *PropertyClass->GetPrefixCPP(), *PropertyClass->GetName());
}

void FLazyObjectProperty::InitializeValue(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		new (static_cast<uint8*>(Dest) + Index * ElementSize) FLazyObjectPtr();
	}
}

void FLazyObjectProperty::DestroyValue(void* Dest) const
{
	for (int32 Index = 0; Index < ArrayDim; ++Index)
	{
		reinterpret_cast<FLazyObjectPtr*>(static_cast<uint8*>(Dest) + Index * ElementSize)->~FLazyObjectPtr();
	}
}

void FLazyObjectProperty::CopyValuesInternal(void* Dest, const void* Src, int32 Count) const
{
	for (int32 Index = 0; Index < Count; ++Index)
	{
		static_cast<FLazyObjectPtr*>(Dest)[Index] = static_cast<const FLazyObjectPtr*>(Src)[Index];
	}
}

bool FLazyObjectProperty::Identical(const void* A, const void* B, uint32) const
{
	const FLazyObjectPtr& Left = *static_cast<const FLazyObjectPtr*>(A);
	// A null B stands for the empty reference.
	return B ? Left == *static_cast<const FLazyObjectPtr*>(B) : Left.IsNull();
}

void FLazyObjectProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const FSoftObjectPath& Id = static_cast<const FLazyObjectPtr*>(PropertyValue)->GetUniqueID();
	if (Id.IsNull())
	{
		ValueStr += TEXT("None");
		return;
	}
	const FString Text = Id.ToString();
	// The same quoting rule as for soft paths: a delimiter or an apostrophe in the text would end
	// or disturb a bare token, so the whole is written quoted. The import side tells the two forms
	// apart by the first character.
	for (const TCHAR Char : Text)
	{
		if (IsDelimiter(Char) || Char == TEXT('\''))
		{
			AppendQuoted(ValueStr, Text);
			return;
		}
	}
	ValueStr += Text;
}

const TCHAR* FLazyObjectProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	FString Token;
	const TCHAR* End = *Buffer == TEXT('"') ? ReadQuoted(Buffer, Token) : ReadToken(Buffer, Token);
	if (!End || Token.IsEmpty())
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: a lazy object reference is missing"), *GetName()));
	}
	// None is handled on its own, so that a null path further down can only mean text that is not
	// a path. Soft references are more lenient there.
	if (Token == TEXT("None"))
	{
		static_cast<FLazyObjectPtr*>(Data)->Reset();
		return End;
	}
	const FSoftObjectPath Path(Token);
	if (Path.IsNull())
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: \"%s\" is not an object path"), *GetName(), *Token.Left(200)));
	}
	*static_cast<FLazyObjectPtr*>(Data) = FLazyObjectPtr(Path);
	return End;
}

uint32 FLazyObjectProperty::GetValueTypeHash(const void* Src) const
{
	return GetTypeHash(*static_cast<const FLazyObjectPtr*>(Src));
}

FString FSoftClassProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	return FString::Printf(TEXT("TSoftClassPtr<%s%s>"), *MetaClass->GetPrefixCPP(), *MetaClass->GetName());
}

bool FSoftClassProperty::SameType(const FProperty* Other) const
{
	// Compares MetaClass on top of what the soft object property compares, so soft class
	// properties for different base classes are different types.
	return FSoftObjectProperty::SameType(Other) && static_cast<const FSoftClassProperty*>(Other)->MetaClass == MetaClass;
}

// Interface

FString FInterfaceProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	return FString::Printf(TEXT("TScriptInterface<I%s>"), *InterfaceClass->GetName());
}

bool FInterfaceProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && static_cast<const FInterfaceProperty*>(Other)->InterfaceClass == InterfaceClass;
}

bool FInterfaceProperty::Identical(const void* A, const void* B, uint32) const
{
	// Two interface values are equal when they refer to the same object; the interface pointer
	// follows from the object and is not compared. GetValueTypeHash uses the object alone as well,
	// which keeps hash and equality in agreement.
	const UObject* Left = static_cast<const FScriptInterface*>(A)->GetObject();
	return Left == (B ? static_cast<const FScriptInterface*>(B)->GetObject() : nullptr);
}

void FInterfaceProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const UObject* Object = static_cast<const FScriptInterface*>(PropertyValue)->GetObject();
	ValueStr += Object ? Object->GetPathName() : FString(TEXT("None"));
}

const TCHAR* FInterfaceProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32 PortFlags, FOutputDevice* ErrorText) const
{
	FString Token;
	const TCHAR* End = ReadToken(Buffer, Token);
	FScriptInterface* Value = static_cast<FScriptInterface*>(Data);
	UObject* Object = Token == TEXT("None") ? nullptr : FObjectPropertyBase::FindImportedObject(Token, nullptr, PortFlags);
	// The two cases in which null is a valid result: None was written, or the object is not in
	// memory and the search was limited to memory.
	if (Object == nullptr && (Token == TEXT("None") || (PortFlags & PPF_FindInMemoryOnly)))
	{
		*Value = FScriptInterface();
		return End;
	}
	if (!Object || !Object->GetClass()->ImplementsInterface(InterfaceClass))
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: \"%s\" is not an object in memory that implements %s"), *GetName(), *Token, *InterfaceClass->GetName()));
	}
	void* InterfacePointer = nullptr;
	// Walks from the object's own class up through its parents, because the interface may be
	// implemented by a base class. The break leaves only the inner loop; the outer one then stops
	// because InterfacePointer is set.
	for (const UClass* Class = Object->GetClass(); Class && !InterfacePointer; Class = Class->GetSuperClass())
	{
		for (const FImplementedInterface& Interface : Class->Interfaces)
		{
			// Entries marked bImplementedByK2 are passed over, as they provide no native pointer.
			// If no native entry matches, the value holds the object with a null InterfacePointer.
			if (Interface.Class && Interface.Class->IsChildOf(InterfaceClass) && !Interface.bImplementedByK2)
			{
				// The interface part lies at a fixed distance inside the object: an object at
				// 0x1000 with an offset of 0x28 gives 0x1028.
				InterfacePointer = reinterpret_cast<uint8*>(Object) + Interface.PointerOffset;
				break;
			}
		}
	}
	*Value = FScriptInterface(Object, InterfacePointer);
	return End;
}

void FInterfaceProperty::AddReferencedObjects(void* Value, FReferenceCollector& Collector) const
{
	FScriptInterface* Interface = static_cast<FScriptInterface*>(Value);
	if (Interface->ObjectPointer)
	{
		Collector.HandleObjectReference(Interface->ObjectPointer, Collector.CurrentReferencer);
		// The collector may have cleared the object reference. The interface pointer points into
		// that object, so it has to go as well, or it would be left dangling.
		if (!Interface->ObjectPointer)
		{
			Interface->InterfacePointer = nullptr;
		}
	}
}

uint32 FInterfaceProperty::GetValueTypeHash(const void* Src) const
{
	return GetTypeHash(static_cast<const FScriptInterface*>(Src)->GetObject());
}

// Field paths

namespace
{
	// The field named Name inside a container or enum property (its element, key or value).
	FField* FindInnerField(FField* Owner, FName Name)
	{
		// Two places are enough, as a map has the most inner properties: key and value. Unused
		// places stay null and are skipped. The key is tested first, so it wins if both have the
		// same name.
		FProperty* Candidates[2] = {nullptr, nullptr};
		if (FArrayProperty* Array = CastField<FArrayProperty>(Owner))
		{
			Candidates[0] = Array->Inner;
		}
		else if (FSetProperty* Set = CastField<FSetProperty>(Owner))
		{
			Candidates[0] = Set->ElementProp;
		}
		else if (FMapProperty* Map = CastField<FMapProperty>(Owner))
		{
			Candidates[0] = Map->KeyProp;
			Candidates[1] = Map->ValueProp;
		}
		else if (FEnumProperty* Enum = CastField<FEnumProperty>(Owner))
		{
			Candidates[0] = Enum->GetUnderlyingProperty();
		}
		for (FProperty* Candidate : Candidates)
		{
			if (Candidate && Candidate->GetFName() == Name)
			{
				return Candidate;
			}
		}
		return nullptr;
	}
}

// Resolves the path anew on each call and finds only types that are already in memory. For
// "/Script/Game.Pawn:Items:Items" the first try is "/Script/Game.Pawn:Items", which names no
// struct; the second is "/Script/Game.Pawn", which does, leaving Items and Items as the names to
// follow. Trying the longest prefix first lets "/Script/Game.Pawn:Fire:Damage" find the function
// Fire before the class.
FField* FFieldPath::Get() const
{
	// The owning type is the longest prefix before a ":" that names a struct, class or function;
	// the names after it go down through a property and its inner fields.
	int32 Colon = PathText.Len();
	while (Colon > 0)
	{
		int32 Previous = INDEX_NONE;
		for (int32 Index = Colon - 1; Index >= 0; --Index)
		{
			if (PathText[Index] == TEXT(':'))
			{
				Previous = Index;
				break;
			}
		}
		// No separator is left, so there is no prefix that could name an owner.
		if (Previous == INDEX_NONE)
		{
			return nullptr;
		}
		Colon = Previous;
		UStruct* Owner = Cast<UStruct>(StaticFindObject(UStruct::StaticClass(), nullptr, *PathText.Left(Colon)));
		if (!Owner)
		{
			continue;
		}
		TArray<FString> Names;
		// Empty parts are kept, so "Items::Items" yields three names and fails at the empty one
		// instead of passing for "Items:Items".
		PathText.Mid(Colon + 1).ParseIntoArray(Names, TEXT(":"), false);
		if (Names.Num() == 0)
		{
			return nullptr;
		}
		for (const FString& Name : Names)
		{
			// Tested before an FName is made from the part, since FName does not accept text of
			// this length.
			if (Name.Len() >= NAME_SIZE)
			{
				return nullptr;
			}
		}
		// FNAME_Find looks a name up without adding it to the name table, so resolving unknown
		// paths does not make the table grow. A name that is not there becomes None.
		FField* Field = FindFProperty<FProperty>(Owner, FName(*Names[0], FNAME_Find));
		// Each further name goes one level down into a container or enum. A level that is not
		// found makes Field null and ends the loop, so the result is null rather than the last
		// field that matched.
		for (int32 Index = 1; Field && Index < Names.Num(); ++Index)
		{
			Field = FindInnerField(Field, FName(*Names[Index], FNAME_Find));
		}
		return Field;
	}
	return nullptr;
}

FString FFieldPathProperty::GetCPPType(FString* ExtendedTypeText, uint32 CPPExportFlags) const
{
	(void)ExtendedTypeText;
	(void)CPPExportFlags;
	return FString::Printf(TEXT("TFieldPath<F%s>"), *PropertyClass->GetName());
}

bool FFieldPathProperty::SameType(const FProperty* Other) const
{
	return FProperty::SameType(Other) && static_cast<const FFieldPathProperty*>(Other)->PropertyClass == PropertyClass;
}

bool FFieldPathProperty::Identical(const void* A, const void* B, uint32) const
{
	const FFieldPath& Left = GetPropertyValue(A);
	// Compares the stored paths without resolving them.
	return B ? Left == GetPropertyValue(B) : Left.IsPathToFieldEmpty();
}

void FFieldPathProperty::ExportTextItem(FString& ValueStr, const void* PropertyValue, const void*, UObject*, int32, UObject*) const
{
	const FFieldPath& Path = GetPropertyValue(PropertyValue);
	ValueStr += Path.IsPathToFieldEmpty() ? FString(TEXT("None")) : Path.ToString();
}

const TCHAR* FFieldPathProperty::ImportText_Internal(const TCHAR* Buffer, void* Data, UObject*, int32, FOutputDevice* ErrorText) const
{
	FString Token;
	const TCHAR* End = ReadToken(Buffer, Token);
	FFieldPath* Path = GetPropertyValuePtr(Data);
	if (Token == TEXT("None"))
	{
		Path->Reset();
		return End;
	}
	// Resolved in a temporary, so a path that leads nowhere, or to a field of the wrong class,
	// leaves the stored value alone. As Get searches memory only, the owning type has to be loaded
	// before such a text can be imported.
	FFieldPath Candidate;
	Candidate.Generate(Token);
	FField* Field = Candidate.Get();
	if (!Field || !Field->IsA(PropertyClass))
	{
		return Fail(ErrorText, FString::Printf(TEXT("%s: \"%s\" names no %s"), *GetName(), *Token, *PropertyClass->GetName()));
	}
	*Path = Candidate;
	return End;
}

// Duplication

FField* FField::Duplicate(const FField* InField, FFieldVariant DestOwner, const FName DestName)
{
	// Takes properties only; other fields and null stop at the check. A container without its
	// inner property therefore stops in the recursive call.
	const FProperty* Source = CastField<FProperty>(InField);
	checkf(Source, TEXT("FField::Duplicate may only be called with a property"));
	// Without a new name the copy keeps the name of the source.
	const FName Name = DestName.IsNone() ? Source->GetFName() : DestName;
	const EObjectFlags Flags = Source->FlagsPrivate;
	const int32 Offset = Source->GetOffset_ForInternal();
	const EPropertyFlags PropertyFlags = Source->PropertyFlags;
	const FFieldClass* Kind = Source->GetClass();
	FProperty* Result = nullptr;
#define DUPLICATE_SIMPLE_PROPERTY(TClass) \
	if (Kind == TClass::StaticClass()) \
	{ \
		Result = new TClass(DestOwner, Name, Flags, Offset, PropertyFlags); \
	}
	// Kinds are matched by exact class, because a cast would also accept derived kinds: an
	// FSoftClassProperty taken for an FSoftObjectProperty would lose its MetaClass. The kinds in
	// this list need nothing beyond the common constructor arguments.
	DUPLICATE_SIMPLE_PROPERTY(FBoolProperty)
	DUPLICATE_SIMPLE_PROPERTY(FInt8Property)
	DUPLICATE_SIMPLE_PROPERTY(FInt16Property)
	DUPLICATE_SIMPLE_PROPERTY(FIntProperty)
	DUPLICATE_SIMPLE_PROPERTY(FInt64Property)
	DUPLICATE_SIMPLE_PROPERTY(FUInt16Property)
	DUPLICATE_SIMPLE_PROPERTY(FUInt32Property)
	DUPLICATE_SIMPLE_PROPERTY(FUInt64Property)
	DUPLICATE_SIMPLE_PROPERTY(FFloatProperty)
	DUPLICATE_SIMPLE_PROPERTY(FDoubleProperty)
	DUPLICATE_SIMPLE_PROPERTY(FNameProperty)
	DUPLICATE_SIMPLE_PROPERTY(FStrProperty)
	DUPLICATE_SIMPLE_PROPERTY(FTextProperty)
#undef DUPLICATE_SIMPLE_PROPERTY
	if (const FByteProperty* Byte = CastField<FByteProperty>(Source); Byte && Kind == FByteProperty::StaticClass())
	{
		Result = new FByteProperty(DestOwner, Name, Flags, Offset, PropertyFlags, Byte->Enum);
	}
	else if (const FEnumProperty* Enum = CastField<FEnumProperty>(Source))
	{
		FEnumProperty* Copy = new FEnumProperty(DestOwner, Name, Flags, Offset, PropertyFlags, Enum->GetEnum());
		if (Enum->GetUnderlyingProperty())
		{
			// The inner copy is owned by Copy, not by DestOwner, so its path runs through the new
			// enum property. AddCppProperty also sets the size and alignment, which the
			// constructor left at 0 and 1.
			Copy->AddCppProperty(static_cast<FNumericProperty*>(Duplicate(Enum->GetUnderlyingProperty(), Copy)));
		}
		Result = Copy;
	}
	else if (Kind == FClassProperty::StaticClass())
	{
		const FClassProperty* Class = static_cast<const FClassProperty*>(Source);
		Result = new FClassProperty(DestOwner, Name, Flags, Offset, PropertyFlags, Class->MetaClass, Class->bSubclassOf);
	}
	else if (Kind == FObjectProperty::StaticClass())
	{
		Result = new FObjectProperty(DestOwner, Name, Flags, Offset, PropertyFlags, static_cast<const FObjectProperty*>(Source)->PropertyClass);
	}
	else if (Kind == FWeakObjectProperty::StaticClass())
	{
		Result = new FWeakObjectProperty(DestOwner, Name, Flags, Offset, PropertyFlags, static_cast<const FWeakObjectProperty*>(Source)->PropertyClass);
	}
	else if (Kind == FLazyObjectProperty::StaticClass())
	{
		Result = new FLazyObjectProperty(DestOwner, Name, Flags, Offset, PropertyFlags, static_cast<const FLazyObjectProperty*>(Source)->PropertyClass);
	}
	else if (Kind == FSoftClassProperty::StaticClass())
	{
		Result = new FSoftClassProperty(DestOwner, Name, Flags, Offset, PropertyFlags, static_cast<const FSoftClassProperty*>(Source)->MetaClass);
	}
	else if (Kind == FSoftObjectProperty::StaticClass())
	{
		Result = new FSoftObjectProperty(DestOwner, Name, Flags, Offset, PropertyFlags, static_cast<const FSoftObjectProperty*>(Source)->PropertyClass);
	}
	else if (Kind == FInterfaceProperty::StaticClass())
	{
		Result = new FInterfaceProperty(DestOwner, Name, Flags, Offset, PropertyFlags, static_cast<const FInterfaceProperty*>(Source)->InterfaceClass);
	}
	else if (Kind == FStructProperty::StaticClass())
	{
		Result = new FStructProperty(DestOwner, Name, Flags, Offset, PropertyFlags, static_cast<const FStructProperty*>(Source)->Struct);
	}
	else if (Kind == FArrayProperty::StaticClass())
	{
		FArrayProperty* Copy = new FArrayProperty(DestOwner, Name, Flags, Offset, PropertyFlags);
		// Cloned recursively with the new array as owner, so nested types are copied at full depth
		// and the two properties share no inner property.
		Copy->AddCppProperty(static_cast<FProperty*>(Duplicate(static_cast<const FArrayProperty*>(Source)->Inner, Copy)));
		Result = Copy;
	}
	else if (Kind == FSetProperty::StaticClass())
	{
		FSetProperty* Copy = new FSetProperty(DestOwner, Name, Flags, Offset, PropertyFlags);
		Copy->AddCppProperty(static_cast<FProperty*>(Duplicate(static_cast<const FSetProperty*>(Source)->ElementProp, Copy)));
		Result = Copy;
	}
	else if (Kind == FMapProperty::StaticClass())
	{
		const FMapProperty* Map = static_cast<const FMapProperty*>(Source);
		FMapProperty* Copy = new FMapProperty(DestOwner, Name, Flags, Offset, PropertyFlags);
		// The key has to be added before the value, since both go through the same method and only
		// the order of the calls tells them apart.
		Copy->AddCppProperty(static_cast<FProperty*>(Duplicate(Map->KeyProp, Copy)));
		Copy->AddCppProperty(static_cast<FProperty*>(Duplicate(Map->ValueProp, Copy)));
		Result = Copy;
	}
	else if (Kind == FDelegateProperty::StaticClass())
	{
		Result = new FDelegateProperty(DestOwner, Name, Flags, Offset, PropertyFlags, static_cast<const FDelegateProperty*>(Source)->SignatureFunction);
	}
	else if (Kind == FMulticastDelegateProperty::StaticClass())
	{
		Result = new FMulticastDelegateProperty(DestOwner, Name, Flags, Offset, PropertyFlags,
			static_cast<const FMulticastDelegateProperty*>(Source)->SignatureFunction);
	}
	else if (Kind == FFieldPathProperty::StaticClass())
	{
		Result = new FFieldPathProperty(DestOwner, Name, Flags, Offset, PropertyFlags, static_cast<const FFieldPathProperty*>(Source)->PropertyClass);
	}
	// A property kind without a branch above ends here, so adding a new kind means adding its copy
	// as well.
	checkf(Result, TEXT("Internal error: FField::Duplicate has no copy for the field class %s"), *Kind->GetName());
	// These members are not constructor arguments, or may have been altered on the way. The flags
	// are assigned again because constructors such as that of FBoolProperty add some of their own;
	// afterwards they match the source exactly. Size and alignment are not copied, as construction
	// has already set them.
	Result->ArrayDim = Source->ArrayDim;
	Result->PropertyFlags = Source->PropertyFlags;
	Result->RepIndex = Source->RepIndex;
	Result->RepNotifyFunc = Source->RepNotifyFunc;
	Result->MetaData = Source->MetaData;
	return Result;
}
