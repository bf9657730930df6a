/*
 * Describes how a member's bytes are found and handled at run time when its C++ type is not known
 * to the caller. A property holds an offset, an element size and an element count;
 * ContainerPtrToValuePtr turns a pointer to the owning object or struct into a pointer to the
 * value, and the virtual value methods construct, copy, compare, hash, export, import or destroy
 * what lies there. Container, struct and enum kinds do their part through the properties of what
 * they hold, so a nested type becomes a tree of properties. TFieldIterator and FindFProperty
 * locate the properties of a struct, and the script helpers at the end edit arrays, sets and maps
 * through their inner properties. Container and enum kinds are built in two steps: construct the
 * property, then hand it its inner property with AddCppProperty before it is used.
 */
#pragma once

#include "CoreMinimal.h"
#include "Containers/ScriptArray.h"
#include "Internationalization/Text.h"
#include "Misc/OutputDevice.h"
#include "UObject/Class.h"
#include "UObject/Field.h"
#include "UObject/FieldPath.h"
#include "UObject/ScriptDelegates.h"
#include "UObject/LazyObjectPtr.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/PropertyChangedEvent.h"

// Properties: the reflected members of structs, classes and functions.
//
// Export text forms (version 1; every stored baseline depends on them, so a change means a new
// version):
// - bool "True"/"False"; integers in decimal; float and double in the shortest text that reads
//   back to the same value, always with a fraction or exponent ("1.0", "0.1", "1e+20");
// - name: the name text, quoted as a string when it holds a delimiter or a quote;
// - string: quoted, with \" \\ \n \r \t escapes;
// - text: INVTEXT("...") for culture-invariant texts, NSLOCTEXT("ns", "key", "source") for
//   localized ones;
// - enum and byte-with-enum: the short name ("Red"); an unknown value prints its number;
// - object, class, weak and interface references: the path name without class prefix; null is
//   "None"; import also takes the "Class'/Path.Obj'" form;
// - lazy references: the path they were set to ("/Game/Pkg.Obj"), loaded or not; null is "None";
// - soft object and soft class paths: "/Game/Pkg.Obj:Sub"; null is "None";
// - struct: "(Field=value,...)" with every field in field-iterator order (own, then supers);
// - array and set: "(a,b)"; map: "((k,v),(k,v))"; empty containers "()";
// - dynamic delegate: "(Object=/Path.Obj,Function=Name)", null "None"; multicast: "(delegate,...)";
// - field path: "/Script/Pkg.Type:Field", null "None".
// ExportText_Direct with no delta compares with the zero value, so a zero value exports as empty
// text.
inline constexpr int32 EXPORT_TEXT_FORM_VERSION = 1;

// C++ type words: "int32", "float", "bool", "uint8", "FName", "FString", "FText",
// "TObjectPtr<UThing>" (C++ type "UThing*" through CPPF_ArgumentOrReturnValue), "TSubclassOf<UThing>",
// "TWeakObjectPtr<UThing>", "TLazyObjectPtr<UThing>", "TSoftObjectPtr<UThing>", "TSoftClassPtr<UThing>",
// "TScriptInterface<IThing>", "TEnumAsByte<EThing>" for byte properties with an enum and the
// enum name for enum properties, "TArray"/"TSet"/"TMap" with the element types in the extended
// text ("<int32>", "<FName,FString>"), and "F" + name for structs.
enum ECPPExportFlags : uint32
{
	CPPF_None = 0,
	CPPF_ArgumentOrReturnValue = 0x2,
};

// Base of the property kinds. A concrete kind has to supply its C++ type name, comparison, text
// export and text import, since those are pure virtual. Watch which pointer a method wants: names
// ending in InContainer take the start of the owning object or struct, while the others take the
// address of the value itself.
class COREUOBJECT_API FProperty : public FField
{
	DECLARE_FIELD(FProperty, FField)
public:
	// No array dimension is passed here, so a static array member needs ArrayDim set after
	// construction, before code relies on GetSize or walks the elements.
	FProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags,
		int32 InElementSize, int32 InAlignment);

	// Number of elements in a static array member, 1 for a plain member. This is unrelated to the
	// length of a TArray, which is part of the value.
	int32 ArrayDim = 1;
	// Bytes of one element, which is also the distance between neighbours of a static array. It is
	// not the size of the whole member; GetSize gives that.
	int32 ElementSize = 0;
	int32 Alignment = 1;
	EPropertyFlags PropertyFlags = CPF_None;
	uint16 RepIndex = 0;
	FName RepNotifyFunc;
	// Bytes from the start of the container to the first element. Both offset getters below return
	// this same number, whether the container is an object, a struct or the parameter block of a
	// function.
	int32 Offset_Internal = 0;
	FProperty* PropertyLinkNext = nullptr;

	int32 GetOffset_ForInternal() const { return Offset_Internal; }
	int32 GetOffset_ForUFunction() const { return Offset_Internal; }
	// Size of the whole member: for int32 Values[4], ElementSize is 4 and ArrayDim is 4, which
	// gives 16.
	int32 GetSize() const { return ElementSize * ArrayDim; }
	int32 GetMinAlignment() const { return Alignment; }
	// True when at least one of the given bits is set, so an empty Flags gives false.
	// HasAllPropertyFlags gives true for an empty Flags, because nothing is then missing.
	bool HasAnyPropertyFlags(EPropertyFlags Flags) const { return (PropertyFlags & Flags) != 0; }
	bool HasAllPropertyFlags(EPropertyFlags Flags) const { return (PropertyFlags & Flags) == Flags; }
	// Adds bits and leaves the others as they were; ClearPropertyFlags likewise removes just the
	// given ones. Neither replaces the whole set.
	void SetPropertyFlags(EPropertyFlags Flags) { PropertyFlags = EPropertyFlags(PropertyFlags | Flags); }
	void ClearPropertyFlags(EPropertyFlags Flags) { PropertyFlags = EPropertyFlags(PropertyFlags & ~Flags); }

	// Container must be a real object or struct start. A null is not recognised here: the offset
	// would be added to it and the result would no longer look null, which is why the callers
	// below that allow a null operand test it before they call.
	template <typename ValueType = void>
	ValueType* ContainerPtrToValuePtr(void* Container, int32 ArrayIndex = 0) const
	{
		// The upper bound is the static array dimension, so for a plain member index 0 is the one
		// legal value. Elements of a TArray are reached through FScriptArrayHelper instead.
		checkf(ArrayIndex >= 0 && ArrayIndex < ArrayDim, TEXT("ContainerPtrToValuePtr may only be called with an index below ArrayDim"));
		// The arithmetic is in bytes, hence the cast to uint8*. With an offset of 8, an element
		// size of 4 and index 2, the value starts 16 bytes into the container.
		return reinterpret_cast<ValueType*>(static_cast<uint8*>(Container) + Offset_Internal + ElementSize * ArrayIndex);
	}
	template <typename ValueType = void>
	const ValueType* ContainerPtrToValuePtr(const void* Container, int32 ArrayIndex = 0) const
	{
		// Drops const just to share the arithmetic and the index check of the overload above; the
		// return type puts const back, so callers still get a read-only pointer.
		return ContainerPtrToValuePtr<ValueType>(const_cast<void*>(Container), ArrayIndex);
	}

	// ExtendedTypeText is optional and receives the part of the type that follows the returned
	// word, such as the element types of a container, so a caller that needs the full spelling has
	// to pass it and join the two.
	virtual FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const = 0;
	// Same kind and same inner types (names and flags aside).
	virtual bool SameType(const FProperty* Other) const;

	// Whole value (every element of a static array). Copying a value onto itself changes nothing; the
	// copies of containers empty their destination first, so both entry points leave that case alone.
	virtual void InitializeValue(void* Dest) const;
	// Ends the lifetime of the value without freeing the memory it lies in. The memory must go
	// through InitializeValue again before it is used as a value.
	virtual void DestroyValue(void* Dest) const;
	void CopyCompleteValue(void* Dest, const void* Src) const;
	// Copies one element whatever ArrayDim is, because the count handed on is 1. For a member
	// declared as int32 Values[4] the other three elements stay untouched; CopyCompleteValue is
	// the call for the whole member.
	void CopySingleValue(void* Dest, const void* Src) const
	{
		// Copying is skipped just for identical addresses. Two values that partly overlap are not
		// told apart here.
		if (Dest != Src)
		{
			CopyValuesInternal(Dest, Src, 1);
		}
	}
	void ClearValue(void* Data) const;
	// The address is that of element 0, and InitializeValue then covers the static array from
	// there, so one call per property is enough. The same holds for DestroyValue_InContainer.
	void InitializeValue_InContainer(void* Container) const { InitializeValue(ContainerPtrToValuePtr<void>(Container)); }
	void DestroyValue_InContainer(void* Container) const { DestroyValue(ContainerPtrToValuePtr<void>(Container)); }
	void CopyCompleteValue_InContainer(void* Dest, const void* Src) const
	{
		// Both arguments must be containers laid out alike, since the same offset is applied to
		// Dest and to Src.
		CopyCompleteValue(ContainerPtrToValuePtr<void>(Dest), ContainerPtrToValuePtr<void>(Src));
	}

	// One element; a null B means the zero value.
	virtual bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const = 0;
	bool Identical_InContainer(const void* A, const void* B, int32 ArrayIndex = 0, uint32 PortFlags = 0) const
	{
		// B is tested before the offset is added, so a null container stays a null value pointer
		// and Identical compares A with the zero value. Without the test, Identical would get a
		// small non-null address and read from it.
		return Identical(ContainerPtrToValuePtr<void>(A, ArrayIndex), B ? ContainerPtrToValuePtr<void>(B, ArrayIndex) : nullptr, PortFlags);
	}

	// Appends the value's text when Value == Delta or the two differ (no delta: the zero value).
	bool ExportText_Direct(FString& ValueStr, const void* Data, const void* Delta, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const;
	// Index selects an element of a static array and comes first here, unlike in
	// Identical_InContainer, where it follows the containers.
	bool ExportText_InContainer(int32 Index, FString& ValueStr, const void* Data, const void* Delta, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const
	{
		// A null Delta is passed on as null, which keeps its meaning of comparing with the zero
		// value; offsetting it would make it look like a real default to compare with.
		return ExportText_Direct(ValueStr, ContainerPtrToValuePtr<void>(Data, Index), Delta ? ContainerPtrToValuePtr<void>(Delta, Index) : nullptr,
			Parent, PortFlags, ExportRootScope);
	}
	// Appends the text of one element unconditionally.
	virtual void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const = 0;
	// Reads one element; returns the position after what was consumed, or null (with a message to
	// ErrorText) when the text is not a value of this property.
	const TCHAR* ImportText_Direct(const TCHAR* Buffer, void* PropertyPtr, UObject* OwnerObject, int32 PortFlags,
		FOutputDevice* ErrorText = nullptr) const;
	// Has no index, so it writes element 0. To fill the other elements of a static array, get each
	// address with ContainerPtrToValuePtr and call ImportText_Direct.
	const TCHAR* ImportText_InContainer(const TCHAR* Buffer, void* Container, UObject* OwnerObject, int32 PortFlags,
		FOutputDevice* ErrorText = nullptr) const
	{
		return ImportText_Direct(Buffer, ContainerPtrToValuePtr<void>(Container), OwnerObject, PortFlags, ErrorText);
	}

	// References to objects held directly or inside (strong and weak).
	virtual bool ContainsObjectReference() const { return false; }
	// Asked separately from ContainsObjectReference, so a kind can announce weak references alone.
	// Both default to false, and a new kind that holds references must override the one that
	// applies, or code that asks first will pass its values over.
	virtual bool ContainsWeakObjectReference() const { return false; }
	// Reports the object references of one element to the collector.
	virtual void AddReferencedObjects(void* Value, FReferenceCollector& Collector) const;
	// Hash of one element, equal to GetTypeHash of the C++ value (for set and map keys).
	virtual uint32 GetValueTypeHash(const void* Src) const;
	// Writes or reads one element in binary form (tagged serialization).
	virtual void SerializeItem(FArchive& Ar, void* Value) const;

	// Properties that need no construction, destruction or copy beyond memory operations.
	virtual bool IsPlainOldData() const { return false; }

protected:
	// The copying step behind CopySingleValue, for Count elements lying side by side. It does not
	// itself look for a copy onto the same address, so new callers have to keep that rule
	// themselves.
	virtual void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const;
	// The parsing step each concrete kind supplies. The returned position lets a container kind
	// continue with the delimiter that follows the element it just read.
	virtual const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const = 0;
	// These kinds work through other properties held as base pointers. C++ does not let a derived
	// class reach protected members through a pointer to its base, so without friendship they
	// could not call CopyValuesInternal or ImportText_Internal on their inner properties.
	friend class FStructProperty;
	friend class FArrayProperty;
	friend class FSetProperty;
	friend class FMapProperty;
	friend class FEnumProperty;
};

// Bool properties of native bool members (one byte).
class COREUOBJECT_API FBoolProperty : public FProperty
{
	DECLARE_FIELD(FBoolProperty, FProperty)
public:
	// Takes no size or alignment because the storage is fixed: one bool.
	FBoolProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags);
	// Reads the byte as a bool with no mask, so a bit-field member cannot be described by this
	// kind. The address must hold a valid bool.
	bool GetPropertyValue(const void* A) const { return *static_cast<const bool*>(A); }
	void SetPropertyValue(void* A, bool Value) const { *static_cast<bool*>(A) = Value; }
	// Constant, as no bit-field form exists in this class.
	bool IsNativeBool() const { return true; }
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	uint32 GetValueTypeHash(const void* Src) const override;
	bool IsPlainOldData() const override { return true; }

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// Lets callers read and write a number without knowing its width or signedness. The accessors
// convert through int64, uint64 or double, and TNumericProperty below supplies the casts for each
// stored type.
class COREUOBJECT_API FNumericProperty : public FProperty
{
	DECLARE_FIELD(FNumericProperty, FProperty)
public:
	using FProperty::FProperty;
	virtual bool IsInteger() const = 0;
	// Defined as the complement of IsInteger, so a numeric kind is one or the other.
	virtual bool IsFloatingPoint() const { return !IsInteger(); }
	// Null means a plain number. FByteProperty overrides this, and IsEnum follows from it, so a
	// byte property without an enum reports false.
	virtual UEnum* GetIntPropertyEnum() const { return nullptr; }
	bool IsEnum() const { return GetIntPropertyEnum() != nullptr; }
	virtual int64 GetSignedIntPropertyValue(const void* Data) const = 0;
	virtual uint64 GetUnsignedIntPropertyValue(const void* Data) const = 0;
	virtual double GetFloatingPointPropertyValue(const void* Data) const = 0;
	// The two overloads differ just in signedness. Passing a plain int is ambiguous in C++, so
	// callers have to convert the argument to int64 or uint64 first.
	virtual void SetIntPropertyValue(void* Data, int64 Value) const = 0;
	virtual void SetIntPropertyValue(void* Data, uint64 Value) const = 0;
	virtual void SetFloatingPointPropertyValue(void* Data, double Value) const = 0;
	virtual FString GetNumericPropertyValueToString(const void* Data) const = 0;
	// Reads a number of this type from the whole of Value; false leaves Data unchanged.
	virtual bool SetNumericPropertyValueFromString(void* Data, const TCHAR* Value) const = 0;
	bool IsPlainOldData() const override { return true; }
};

// The integer and floating-point kinds.
template <typename TCppType>
class TNumericProperty : public FNumericProperty
{
public:
	// The three flags are added to whatever the caller passes, because numbers need no destructor
	// and can start as zeroed memory. Size and alignment come from the C++ type, so a declaration
	// cannot disagree with them.
	TNumericProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags)
		: FNumericProperty(InOwner, InName, InObjectFlags, InOffset, EPropertyFlags(InFlags | CPF_IsPlainOldData | CPF_ZeroConstructor | CPF_NoDestructor),
			  static_cast<int32>(sizeof(TCppType)), static_cast<int32>(alignof(TCppType)))
	{
	}
	// Static and returned by value. The parameter macros of the script VM deduce the native type
	// of an argument from the return type of this method, so changing it changes the locals those
	// macros declare.
	static TCppType GetPropertyValue(const void* A) { return *static_cast<const TCppType*>(A); }
	static void SetPropertyValue(void* A, TCppType Value) { *static_cast<TCppType*>(A) = Value; }
	bool IsInteger() const override { return std::is_integral_v<TCppType>; }
	// A fraction is cut off: a stored 3.7f reads as 3.
	int64 GetSignedIntPropertyValue(const void* Data) const override { return static_cast<int64>(GetPropertyValue(Data)); }
	// A negative integer wraps around instead of failing: an int8 of -1 reads as
	// 18446744073709551615. Use the signed getter when the stored type is signed.
	uint64 GetUnsignedIntPropertyValue(const void* Data) const override { return static_cast<uint64>(GetPropertyValue(Data)); }
	// A double holds integers exactly up to 2^53, so larger 64-bit values may be rounded:
	// 9007199254740993 reads as 9007199254740992.
	double GetFloatingPointPropertyValue(const void* Data) const override { return static_cast<double>(GetPropertyValue(Data)); }
	// Narrows without clamping or reporting: 300 written to a uint8 is stored as 44, since 300 -
	// 256 = 44. Callers that need a range check must make it before the call.
	void SetIntPropertyValue(void* Data, int64 Value) const override { SetPropertyValue(Data, static_cast<TCppType>(Value)); }
	void SetIntPropertyValue(void* Data, uint64 Value) const override { SetPropertyValue(Data, static_cast<TCppType>(Value)); }
	// For an integer type the fraction is dropped, so 2.9 is stored as 2. The value must fit the
	// integer type, because C++ leaves an out-of-range conversion from floating point undefined.
	void SetFloatingPointPropertyValue(void* Data, double Value) const override { SetPropertyValue(Data, static_cast<TCppType>(Value)); }
	FString GetNumericPropertyValueToString(const void* Data) const override;
	bool SetNumericPropertyValueFromString(void* Data, const TCHAR* Value) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override
	{
		(void)PortFlags;
		// A null B is compared as TCppType(), which is zero. The comparison is plain ==, so for
		// floats -0.0 equals 0.0 and a NaN differs even from itself.
		return GetPropertyValue(A) == (B ? GetPropertyValue(B) : TCppType());
	}
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	// Hashes the typed value rather than its bytes, which keeps the result equal to the hash the
	// C++ container computes for the same key.
	uint32 GetValueTypeHash(const void* Src) const override { return GetTypeHash(GetPropertyValue(Src)); }

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// Stamps out one concrete class per C++ number type. The constructor is inherited from the
// template and GetCPPType is the one method left for each class to define. DECLARE_FIELD names
// FNumericProperty as parent, not the template between them, since the template has no field
// declaration of its own.
#define DECLARE_NUMERIC_PROPERTY(TClass, TCppType) \
	class COREUOBJECT_API TClass : public TNumericProperty<TCppType> \
	{ \
		DECLARE_FIELD(TClass, FNumericProperty) \
	public: \
		using TNumericProperty<TCppType>::TNumericProperty; \
		FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override; \
	};

// uint8 is absent from this list because FByteProperty, written out below, adds an optional enum
// to it.
DECLARE_NUMERIC_PROPERTY(FInt8Property, int8)
DECLARE_NUMERIC_PROPERTY(FInt16Property, int16)
DECLARE_NUMERIC_PROPERTY(FIntProperty, int32)
DECLARE_NUMERIC_PROPERTY(FInt64Property, int64)
DECLARE_NUMERIC_PROPERTY(FUInt16Property, uint16)
DECLARE_NUMERIC_PROPERTY(FUInt32Property, uint32)
DECLARE_NUMERIC_PROPERTY(FUInt64Property, uint64)
DECLARE_NUMERIC_PROPERTY(FFloatProperty, float)
DECLARE_NUMERIC_PROPERTY(FDoubleProperty, double)
#undef DECLARE_NUMERIC_PROPERTY

// uint8, optionally the storage of an enum (TEnumAsByte).
class COREUOBJECT_API FByteProperty : public TNumericProperty<uint8>
{
	DECLARE_FIELD(FByteProperty, FNumericProperty)
public:
	// The enum is optional; left out, the property is an ordinary uint8 number.
	FByteProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UEnum* InEnum = nullptr)
		: TNumericProperty<uint8>(InOwner, InName, InObjectFlags, InOffset, InFlags), Enum(InEnum)
	{
	}
	// Null for a plain byte. Test it before use, or ask IsEnum, which gives the same answer.
	UEnum* Enum;
	UEnum* GetIntPropertyEnum() const override { return Enum; }
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool SameType(const FProperty* Other) const override;
	// Overrides the numeric form because a byte with an enum is written by name; the matching
	// import below has to accept what this writes.
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// An enum class stored in its underlying integer (the UnderlyingProp, owned by this property).
class COREUOBJECT_API FEnumProperty : public FProperty
{
	DECLARE_FIELD(FEnumProperty, FProperty)
public:
	// Builds the property without its underlying integer. AddCppProperty has to follow, as
	// UnderlyingProp is null until then.
	FEnumProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UEnum* InEnum);
	~FEnumProperty() override;
	// Takes the numeric property that describes the stored integer. It passes to this property, so
	// the caller must not delete it or give it to another owner.
	void AddCppProperty(FNumericProperty* Inner);
	// Null before AddCppProperty. Callers use it to read or write the raw number, as this class
	// derives from FProperty and has no numeric accessors of its own.
	FNumericProperty* GetUnderlyingProperty() const { return UnderlyingProp; }
	UEnum* GetEnum() const { return Enum; }
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool SameType(const FProperty* Other) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	uint32 GetValueTypeHash(const void* Src) const override;
	bool IsPlainOldData() const override { return true; }

	FNumericProperty* UnderlyingProp = nullptr;
	UEnum* Enum = nullptr;

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// Kinds whose values are one C++ type with a default constructor, a copy and ==.
template <typename TCppType>
class TProperty : public FProperty
{
public:
	// Passes the flags through unchanged, unlike the numeric kinds: types such as FString own
	// memory, so they must not be marked as needing no destructor or as copyable by memory
	// operations.
	TProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags)
		: FProperty(InOwner, InName, InObjectFlags, InOffset, InFlags, static_cast<int32>(sizeof(TCppType)), static_cast<int32>(alignof(TCppType)))
	{
	}
	// Returns a reference into the value, not a copy, so it is good only as long as the value
	// lives and is not moved. The VM parameter macros strip the reference when they deduce a
	// local's type.
	static const TCppType& GetPropertyValue(const void* A) { return *static_cast<const TCppType*>(A); }
	static TCppType* GetPropertyValuePtr(void* A) { return static_cast<TCppType*>(A); }
	// Assigns to an existing object, so A must already be constructed. Raw memory has to go
	// through InitializeValue first.
	static void SetPropertyValue(void* A, const TCppType& Value) { *static_cast<TCppType*>(A) = Value; }
	void InitializeValue(void* Dest) const override
	{
		for (int32 Index = 0; Index < ArrayDim; ++Index)
		{
			// Constructs in place and destroys nothing beforehand. Running it on a live value
			// would drop whatever that value owned, so it is meant for raw or already destroyed
			// memory.
			new (static_cast<uint8*>(Dest) + Index * ElementSize) TCppType();
		}
	}
	void DestroyValue(void* Dest) const override
	{
		for (int32 Index = 0; Index < ArrayDim; ++Index)
		{
			// Calls the destructor by hand, since the memory belongs to the container and is not
			// released here. Each element that InitializeValue constructed gets one destructor
			// call.
			reinterpret_cast<TCppType*>(static_cast<uint8*>(Dest) + Index * ElementSize)->~TCppType();
		}
	}

protected:
	void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override
	{
		for (int32 Index = 0; Index < Count; ++Index)
		{
			// Copy assignment, so the destination elements must be constructed already. Indexing
			// steps by sizeof(TCppType), which matches ElementSize because the constructor set it
			// from the same type.
			static_cast<TCppType*>(Dest)[Index] = static_cast<const TCppType*>(Src)[Index];
		}
	}
};

// Construction, destruction and copying come from TProperty; what is specific to names is their
// comparison, text form and hash.
class COREUOBJECT_API FNameProperty : public TProperty<FName>
{
	DECLARE_FIELD(FNameProperty, FProperty)
public:
	using TProperty<FName>::TProperty;
	// A name has no inner types and is spelled the same as an argument and as a member, so both
	// parameters are ignored and ExtendedTypeText is left as it was.
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override { (void)ExtendedTypeText; (void)CPPExportFlags; return TEXT("FName"); }
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	uint32 GetValueTypeHash(const void* Src) const override { return GetTypeHash(GetPropertyValue(Src)); }

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// Holds an FString, which owns memory, so values need the construction and destruction that
// TProperty performs.
class COREUOBJECT_API FStrProperty : public TProperty<FString>
{
	DECLARE_FIELD(FStrProperty, FProperty)
public:
	using TProperty<FString>::TProperty;
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override { (void)ExtendedTypeText; (void)CPPExportFlags; return TEXT("FString"); }
	// Case-sensitive: "a" and "A" are different values.
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	uint32 GetValueTypeHash(const void* Src) const override { return GetTypeHash(GetPropertyValue(Src)); }

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// Does not override GetValueTypeHash, unlike the name and string kinds, so the FProperty version
// answers for it.
class COREUOBJECT_API FTextProperty : public TProperty<FText>
{
	DECLARE_FIELD(FTextProperty, FProperty)
public:
	using TProperty<FText>::TProperty;
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override { (void)ExtendedTypeText; (void)CPPExportFlags; return TEXT("FText"); }
	// Same display string, same namespace and key, and the same invariance.
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// Object references of every flavour; PropertyClass is the class the referenced objects have.
class COREUOBJECT_API FObjectPropertyBase : public FProperty
{
	DECLARE_FIELD(FObjectPropertyBase, FProperty)
public:
	// Takes size and alignment as arguments because each flavour stores something different: a raw
	// pointer, a weak pointer, a soft pointer or a lazy pointer.
	FObjectPropertyBase(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags,
		int32 InSize, int32 InAlignment, UClass* InClass)
		: FProperty(InOwner, InName, InObjectFlags, InOffset, InFlags, InSize, InAlignment), PropertyClass(InClass)
	{
	}
	UClass* PropertyClass;
	void SetPropertyClass(UClass* NewClass) { PropertyClass = NewClass; }
	bool SameType(const FProperty* Other) const override;
	// The referenced object (null for none or a stale reference).
	virtual UObject* GetObjectPropertyValue(const void* PropertyValueAddress) const = 0;
	// Together with GetObjectPropertyValue this hides the storage, so code that holds an
	// FObjectPropertyBase can read and set a reference of whatever flavour. The signature checks
	// no class: the caller has to pass an object that fits the property.
	virtual void SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const = 0;
	// The raw, class and weak kinds share this comparison. The soft and lazy kinds replace it,
	// along with the text and hash methods, because they have to work while the target is not in
	// memory.
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	uint32 GetValueTypeHash(const void* Src) const override;

	// Finds an object by its path name (or "Class'/Path.Obj'"): in memory, else by loading its
	// package when that is mounted, unless PortFlags holds PPF_FindInMemoryOnly.
	static UObject* FindImportedObject(const FString& Text, UClass* ObjectClass, int32 PortFlags = PPF_None);

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
	// Class the text must name when importing (PropertyClass; MetaClass-checked for class kinds).
	virtual bool AllowObjectValue(UObject* Object) const;
};

// A strong reference stored as a bare pointer. It reports itself through ContainsObjectReference
// and AddReferencedObjects, which is how a reference collector learns about the target.
class COREUOBJECT_API FObjectProperty : public FObjectPropertyBase
{
	DECLARE_FIELD(FObjectProperty, FObjectPropertyBase)
public:
	FObjectProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UClass* InClass)
		: FObjectPropertyBase(InOwner, InName, InObjectFlags, InOffset, EPropertyFlags(InFlags | CPF_IsPlainOldData | CPF_ZeroConstructor | CPF_NoDestructor),
			  static_cast<int32>(sizeof(UObject*)), static_cast<int32>(alignof(UObject*)), InClass)
	{
	}
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	// Returns the stored pointer as it is, with no test of whether the object is still valid; the
	// weak, soft and lazy kinds resolve theirs through Get.
	UObject* GetObjectPropertyValue(const void* PropertyValueAddress) const override { return *static_cast<UObject* const*>(PropertyValueAddress); }
	// Overwrites the pointer directly. Nothing here compares Value with PropertyClass, so that is
	// up to the caller.
	void SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const override { *static_cast<UObject**>(PropertyValueAddress) = Value; }
	bool ContainsObjectReference() const override { return true; }
	void AddReferencedObjects(void* Value, FReferenceCollector& Collector) const override;
	bool IsPlainOldData() const override { return true; }
};

// A class reference (TSubclassOf, UClass*) limited to MetaClass and its subclasses.
class COREUOBJECT_API FClassProperty : public FObjectProperty
{
	DECLARE_FIELD(FClassProperty, FObjectProperty)
public:
	// PropertyClass is fixed to UClass, because the object referred to is itself a class. The
	// limit on which classes fit is MetaClass: for TSubclassOf<UThing>, PropertyClass is UClass
	// and MetaClass is UThing.
	FClassProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UClass* InMetaClass,
		bool bInSubclassOf = true)
		: FObjectProperty(InOwner, InName, InObjectFlags, InOffset, InFlags, UClass::StaticClass()), MetaClass(InMetaClass), bSubclassOf(bInSubclassOf)
	{
	}
	// Not applied by the inherited SetObjectPropertyValue, which stores whatever pointer it is
	// given. Code that sets a value directly has to keep to this limit itself.
	UClass* MetaClass;
	bool bSubclassOf;
	void SetMetaClass(UClass* NewMetaClass) { MetaClass = NewMetaClass; }
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool SameType(const FProperty* Other) const override;

protected:
	bool AllowObjectValue(UObject* Object) const override;
};

// Refers to an object without keeping it alive. The value is two steps from a pointer: it has to
// be resolved on each read, and the result may turn null between two reads.
class COREUOBJECT_API FWeakObjectProperty : public FObjectPropertyBase
{
	DECLARE_FIELD(FWeakObjectProperty, FObjectPropertyBase)
public:
	FWeakObjectProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UClass* InClass)
		: FObjectPropertyBase(InOwner, InName, InObjectFlags, InOffset, EPropertyFlags(InFlags | CPF_IsPlainOldData | CPF_ZeroConstructor | CPF_NoDestructor),
			  static_cast<int32>(sizeof(FWeakObjectPtr)), static_cast<int32>(alignof(FWeakObjectPtr)), InClass)
	{
	}
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	void InitializeValue(void* Dest) const override;
	// Resolves the weak pointer at the time of the call, so a stale reference gives null rather
	// than a dangling address.
	UObject* GetObjectPropertyValue(const void* PropertyValueAddress) const override { return static_cast<const FWeakObjectPtr*>(PropertyValueAddress)->Get(); }
	void SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const override { *static_cast<FWeakObjectPtr*>(PropertyValueAddress) = Value; }
	// ContainsObjectReference keeps its default of false here, so code that looks for strong
	// references passes weak ones by.
	bool ContainsWeakObjectReference() const override { return true; }
	bool IsPlainOldData() const override { return true; }
};

// Stores a path-based reference that needs real construction, copying and destruction, hence the
// overrides of those methods and the flags passed on unchanged. Neither reference query is
// overridden, so a soft reference counts as neither strong nor weak.
class COREUOBJECT_API FSoftObjectProperty : public FObjectPropertyBase
{
	DECLARE_FIELD(FSoftObjectProperty, FObjectPropertyBase)
public:
	FSoftObjectProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UClass* InClass)
		: FObjectPropertyBase(InOwner, InName, InObjectFlags, InOffset, InFlags, static_cast<int32>(sizeof(FSoftObjectPtr)),
			  static_cast<int32>(alignof(FSoftObjectPtr)), InClass)
	{
	}
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	void InitializeValue(void* Dest) const override;
	void DestroyValue(void* Dest) const override;
	// A null result does not prove that the reference is empty: the target may just not be in
	// memory. Use Identical with a null B to test for an empty value.
	UObject* GetObjectPropertyValue(const void* PropertyValueAddress) const override { return static_cast<const FSoftObjectPtr*>(PropertyValueAddress)->Get(); }
	// Builds a new soft pointer from the object and assigns it, replacing the former path. The
	// destination must already be constructed, and a path to an object that is not in memory
	// cannot be set this way.
	void SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const override { *static_cast<FSoftObjectPtr*>(PropertyValueAddress) = FSoftObjectPtr(Value); }
	// Soft references compare and export by path, loaded or not.
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	uint32 GetValueTypeHash(const void* Src) const override;

protected:
	void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// A lazy reference (TLazyObjectPtr): compared, exported and saved by its id, never loads.
class COREUOBJECT_API FLazyObjectProperty : public FObjectPropertyBase
{
	// Like the soft kind it overrides construction, copying, comparison, text and hash, because
	// the inherited versions work on the object a reference resolves to, while a lazy reference
	// must keep its identity when nothing is loaded.
	DECLARE_FIELD(FLazyObjectProperty, FObjectPropertyBase)
public:
	FLazyObjectProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UClass* InClass)
		: FObjectPropertyBase(InOwner, InName, InObjectFlags, InOffset, InFlags, static_cast<int32>(sizeof(FLazyObjectPtr)),
			  static_cast<int32>(alignof(FLazyObjectPtr)), InClass)
	{
	}
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	void InitializeValue(void* Dest) const override;
	void DestroyValue(void* Dest) const override;
	// Null for an unset reference and also for one whose target is not in memory, so it cannot
	// tell the two apart.
	UObject* GetObjectPropertyValue(const void* PropertyValueAddress) const override { return static_cast<const FLazyObjectPtr*>(PropertyValueAddress)->Get(); }
	// Assigns through the lazy pointer's own assignment, so the value must have been initialized
	// before.
	void SetObjectPropertyValue(void* PropertyValueAddress, UObject* Value) const override { *static_cast<FLazyObjectPtr*>(PropertyValueAddress) = Value; }
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	uint32 GetValueTypeHash(const void* Src) const override;

protected:
	void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

class COREUOBJECT_API FSoftClassProperty : public FSoftObjectProperty
{
	DECLARE_FIELD(FSoftClassProperty, FSoftObjectProperty)
public:
	// Follows FClassProperty: the target is a class object, so PropertyClass is UClass and
	// MetaClass holds the class it should derive from. The storage and the value methods are those
	// of FSoftObjectProperty.
	FSoftClassProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UClass* InMetaClass)
		: FSoftObjectProperty(InOwner, InName, InObjectFlags, InOffset, InFlags, UClass::StaticClass()), MetaClass(InMetaClass)
	{
	}
	UClass* MetaClass;
	void SetMetaClass(UClass* NewMetaClass) { MetaClass = NewMetaClass; }
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool SameType(const FProperty* Other) const override;
};

// Derives from FProperty directly, although it refers to an object. Code that finds references by
// casting to FObjectPropertyBase will not see it and has to handle this kind separately.
class COREUOBJECT_API FInterfaceProperty : public FProperty
{
	DECLARE_FIELD(FInterfaceProperty, FProperty)
public:
	// Marked as plain data because the stored FScriptInterface can be copied and dropped without
	// further work; it owns nothing.
	FInterfaceProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UClass* InInterfaceClass)
		: FProperty(InOwner, InName, InObjectFlags, InOffset, EPropertyFlags(InFlags | CPF_IsPlainOldData | CPF_ZeroConstructor | CPF_NoDestructor),
			  static_cast<int32>(sizeof(FScriptInterface)), static_cast<int32>(alignof(FScriptInterface))),
		  InterfaceClass(InInterfaceClass)
	{
	}
	UClass* InterfaceClass;
	void SetInterfaceClass(UClass* NewInterfaceClass) { InterfaceClass = NewInterfaceClass; }
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool SameType(const FProperty* Other) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	// A strong reference, like FObjectProperty, so AddReferencedObjects has to report the object
	// for the collector to know of it.
	bool ContainsObjectReference() const override { return true; }
	void AddReferencedObjects(void* Value, FReferenceCollector& Collector) const override;
	uint32 GetValueTypeHash(const void* Src) const override;
	bool IsPlainOldData() const override { return true; }

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

class COREUOBJECT_API FStructProperty : public FProperty
{
	DECLARE_FIELD(FStructProperty, FProperty)
public:
	// Takes no size argument, unlike the object kinds, since the struct type passed here already
	// determines the layout of the value.
	FStructProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UScriptStruct* InStruct);
	// The type that describes the members. The value methods need it to know what lies inside the
	// bytes.
	UScriptStruct* Struct;
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool SameType(const FProperty* Other) const override;
	void InitializeValue(void* Dest) const override;
	void DestroyValue(void* Dest) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	// This and the two queries below have no constant answer as the leaf kinds do: what a struct
	// value holds depends on Struct.
	bool ContainsObjectReference() const override;
	bool ContainsWeakObjectReference() const override;
	void AddReferencedObjects(void* Value, FReferenceCollector& Collector) const override;
	uint32 GetValueTypeHash(const void* Src) const override;
	bool IsPlainOldData() const override;

protected:
	void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// TArray<Inner>; Inner is owned by this property.
class COREUOBJECT_API FArrayProperty : public FProperty
{
	DECLARE_FIELD(FArrayProperty, FProperty)
public:
	// Leaves Inner null; AddCppProperty must supply the element property before the array is used.
	// Even ContainsObjectReference below follows Inner without a test.
	FArrayProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags);
	~FArrayProperty() override;
	// Gives the element property to this property, which owns it from then on.
	void AddCppProperty(FProperty* Property);
	// Describes one element; its ElementSize is the stride inside the array's own allocation. The
	// array property's own ElementSize is that of the TArray header in the container, whatever the
	// number of elements.
	FProperty* Inner = nullptr;
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool SameType(const FProperty* Other) const override;
	void InitializeValue(void* Dest) const override;
	void DestroyValue(void* Dest) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	// An array refers to objects exactly when its element type does, and nesting works by itself:
	// an array of structs passes the question to the struct property. The answer comes from the
	// type, so an empty array gives the same one.
	bool ContainsObjectReference() const override { return Inner->ContainsObjectReference(); }
	bool ContainsWeakObjectReference() const override { return Inner->ContainsWeakObjectReference(); }
	void AddReferencedObjects(void* Value, FReferenceCollector& Collector) const override;

protected:
	void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// TSet<ElementProp>; the element property is owned by this property.
class COREUOBJECT_API FSetProperty : public FProperty
{
	DECLARE_FIELD(FSetProperty, FProperty)
public:
	FSetProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags);
	~FSetProperty() override;
	void AddCppProperty(FProperty* Property);
	// Describes one element and also defines equality and hash for the set. A kind that cannot be
	// hashed is therefore no use as an element.
	FProperty* ElementProp = nullptr;
	FScriptSetLayout SetLayout{0, 1};
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool SameType(const FProperty* Other) const override;
	void InitializeValue(void* Dest) const override;
	void DestroyValue(void* Dest) const override;
	// Same elements in any order.
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	// Follows ElementProp without a null test, so AddCppProperty must have been called.
	bool ContainsObjectReference() const override { return ElementProp->ContainsObjectReference(); }
	bool ContainsWeakObjectReference() const override { return ElementProp->ContainsWeakObjectReference(); }
	void AddReferencedObjects(void* Value, FReferenceCollector& Collector) const override;

protected:
	void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// TMap<KeyProp, ValueProp>; both are owned by this property.
class COREUOBJECT_API FMapProperty : public FProperty
{
	DECLARE_FIELD(FMapProperty, FProperty)
public:
	FMapProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags);
	~FMapProperty() override;
	// The first call sets the key, the second the value.
	void AddCppProperty(FProperty* Property);
	// Hashing and equality of a pair go by this property alone; the value property takes no part
	// in lookup.
	FProperty* KeyProp = nullptr;
	FProperty* ValueProp = nullptr;
	// Tells where key and value lie inside one stored pair and how the pairs lie in the underlying
	// set. It must match KeyProp and ValueProp before an FScriptMapHelper copies it.
	FScriptMapLayout MapLayout{0, 0, {0, 1}};
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool SameType(const FProperty* Other) const override;
	void InitializeValue(void* Dest) const override;
	void DestroyValue(void* Dest) const override;
	// Same keys with identical values, in any order.
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	// Either side is enough: a map from names to objects answers true because of its value. Both
	// inner properties must be set, since each is followed without a test.
	bool ContainsObjectReference() const override { return KeyProp->ContainsObjectReference() || ValueProp->ContainsObjectReference(); }
	bool ContainsWeakObjectReference() const override { return KeyProp->ContainsWeakObjectReference() || ValueProp->ContainsWeakObjectReference(); }
	void AddReferencedObjects(void* Value, FReferenceCollector& Collector) const override;

protected:
	void CopyValuesInternal(void* Dest, const void* Src, int32 Count) const override;
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// One binding of an object and a function name. Construction, copying and destruction come from
// TProperty.
class COREUOBJECT_API FDelegateProperty : public TProperty<FScriptDelegate>
{
	DECLARE_FIELD(FDelegateProperty, FProperty)
public:
	FDelegateProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, UFunction* InSignature)
		: TProperty<FScriptDelegate>(InOwner, InName, InObjectFlags, InOffset, InFlags), SignatureFunction(InSignature)
	{
	}
	// The function whose parameters describe what a bound function receives. It belongs to the
	// type, not to the value, so all values of this property share it.
	UFunction* SignatureFunction;
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	// The bound object is reported as a weak reference: a binding does not keep its target alive.
	bool ContainsWeakObjectReference() const override { return true; }

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// A list of bindings that are called together. It stores a different C++ type from
// FDelegateProperty and is not derived from it, so a cast to one kind does not find the other.
class COREUOBJECT_API FMulticastDelegateProperty : public TProperty<FMulticastScriptDelegate>
{
	DECLARE_FIELD(FMulticastDelegateProperty, FProperty)
public:
	FMulticastDelegateProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags,
		UFunction* InSignature)
		: TProperty<FMulticastScriptDelegate>(InOwner, InName, InObjectFlags, InOffset, InFlags), SignatureFunction(InSignature)
	{
	}
	UFunction* SignatureFunction;
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	// As with the single delegate, bound objects are held weakly, and ContainsObjectReference
	// stays false.
	bool ContainsWeakObjectReference() const override { return true; }
	// Clears the bindings of the delegate inside the container (an object or struct).
	void ClearDelegate(UObject* Parent, void* PropertyValue) const;

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// A reference to a field (TFieldPath<FProperty>); PropertyClass is the field class it names.
class COREUOBJECT_API FFieldPathProperty : public TProperty<FFieldPath>
{
	DECLARE_FIELD(FFieldPathProperty, FProperty)
public:
	FFieldPathProperty(FFieldVariant InOwner, const FName& InName, EObjectFlags InObjectFlags, int32 InOffset, EPropertyFlags InFlags, FFieldClass* InPropertyClass)
		: TProperty<FFieldPath>(InOwner, InName, InObjectFlags, InOffset, InFlags), PropertyClass(InPropertyClass)
	{
	}
	// A field class, unlike the member of the same name in FObjectPropertyBase, which is a UClass.
	// Fields are not objects, so the two cannot stand in for each other.
	FFieldClass* PropertyClass;
	FString GetCPPType(FString* ExtendedTypeText = nullptr, uint32 CPPExportFlags = 0) const override;
	bool SameType(const FProperty* Other) const override;
	bool Identical(const void* A, const void* B, uint32 PortFlags = 0) const override;
	void ExportTextItem(FString& ValueStr, const void* PropertyValue, const void* DefaultValue, UObject* Parent, int32 PortFlags,
		UObject* ExportRootScope = nullptr) const override;
	uint32 GetValueTypeHash(const void* Src) const override { return GetTypeHash(GetPropertyValue(Src)); }

protected:
	const TCHAR* ImportText_Internal(const TCHAR* Buffer, void* Data, UObject* OwnerObject, int32 PortFlags, FOutputDevice* ErrorText) const override;
};

// Iterates the fields of a struct: own fields in declaration order, then each super's.
namespace EFieldIteratorFlags
{
	// Each choice has an enum type of its own, and one does not convert to another, so the
	// compiler rejects iterator arguments given in the wrong order.
	enum SuperClassFlags
	{
		ExcludeSuper = 0,
		IncludeSuper
	};
	enum DeprecatedPropertyFlags
	{
		ExcludeDeprecated = 0,
		IncludeDeprecated
	};
	enum InterfaceClassFlags
	{
		ExcludeInterfaces = 0,
		IncludeInterfaces
	};
}

// Walks the ChildProperties list of a struct and then those of its supers, stopping at fields of
// type T. Field is null exactly when the walk is over, and that is what the tests and the
// range-for comparison rely on.
template <typename T>
class TFieldIterator
{
public:
	// A null struct is allowed and gives an iterator that is already at its end. By default supers
	// and deprecated properties are included.
	explicit TFieldIterator(const UStruct* InStruct, EFieldIteratorFlags::SuperClassFlags InSuper = EFieldIteratorFlags::IncludeSuper,
		EFieldIteratorFlags::DeprecatedPropertyFlags InDeprecated = EFieldIteratorFlags::IncludeDeprecated,
		EFieldIteratorFlags::InterfaceClassFlags InInterfaces = EFieldIteratorFlags::ExcludeInterfaces)
		: Struct(InStruct), Field(InStruct ? InStruct->ChildProperties : nullptr), bIncludeSuper(InSuper == EFieldIteratorFlags::IncludeSuper),
		  bIncludeDeprecated(InDeprecated == EFieldIteratorFlags::IncludeDeprecated)
	{
		(void)InInterfaces;
		// The first field in the list may be of another type, or the struct may have none of its
		// own, so the search has to run once before the first read.
		Advance();
	}
	explicit operator bool() const { return Field != nullptr; }
	bool operator!() const { return Field == nullptr; }
	TFieldIterator& operator++()
	{
		// Needs a current field: advancing an iterator that has reached its end would follow a
		// null pointer. Stepping off the current field first matters, because Advance stays where
		// it is when the field already matches.
		Field = Field->Next;
		Advance();
		return *this;
	}
	// The static cast is sound because Advance stops just at fields that passed the IsA test for
	// T. At the end it gives null.
	T* operator*() const { return static_cast<T*>(Field); }
	T* operator->() const { return static_cast<T*>(Field); }
	// The struct whose list is being walked, which is the one declaring the current field, and so
	// may be a super of the struct the walk began with.
	const UStruct* GetStruct() const { return Struct; }

	// Range-for support.
	TFieldIterator begin() const { return *this; }
	TFieldIterator end() const
	{
		// Made from a copy, as the class has no default constructor. Clearing Field is what marks
		// the end.
		TFieldIterator End(*this);
		End.Field = nullptr;
		End.Struct = nullptr;
		return End;
	}
	// Compares Field alone. A finished walk still has Struct set to the last super it visited,
	// while the end iterator has null there, so comparing both would keep a range-for loop from
	// stopping.
	bool operator!=(const TFieldIterator& Other) const { return Field != Other.Field; }

private:
	// Moves to the next acceptable field, counting the current one. Say a struct has X and a
	// deprecated Y, and its super has Z: with deprecated fields excluded, the walk gives X, skips
	// Y, runs out of own fields, moves to the super and gives Z.
	void Advance()
	{
		// Each pass handles one struct of the chain. The loop is needed because a super may have
		// no matching field, in which case the search goes on to the super above it.
		for (;;)
		{
			while (Field)
			{
				if (Field->IsA(T::StaticClass()) && (bIncludeDeprecated || !IsDeprecated(Field)))
				{
					return;
				}
				Field = Field->Next;
			}
			// Reached with Field null, so returning here is what ends the iteration. The test of
			// Struct covers an iterator made from a null struct.
			if (!bIncludeSuper || !Struct || !Struct->GetSuperStruct())
			{
				return;
			}
			// Struct must change before Field is read from it; the two fields have to go on
			// describing the same struct.
			Struct = Struct->GetSuperStruct();
			Field = Struct->ChildProperties;
		}
	}
	static bool IsDeprecated(const FField* InField)
	{
		const FProperty* Property = CastField<FProperty>(InField);
		// A field that is not a property carries no property flags, so it counts as not deprecated
		// and is kept.
		return Property && Property->HasAnyPropertyFlags(CPF_Deprecated);
	}

	const UStruct* Struct;
	FField* Field;
	bool bIncludeSuper;
	bool bIncludeDeprecated;
};

// Searches linearly, own fields before those of supers, so the most derived field of a given name
// is found first. Fields of another kind are passed over: asking for an FIntProperty named Speed
// when Speed is a float gives null. A null Owner gives null too.
template <typename T = FProperty>
T* FindFProperty(const UStruct* Owner, FName FieldName)
{
	for (TFieldIterator<T> It(Owner); It; ++It)
	{
		if (It->GetFName() == FieldName)
		{
			return *It;
		}
	}
	return nullptr;
}

// Run-time access to an array property's value.
class COREUOBJECT_API FScriptArrayHelper
{
public:
	// InArray is the address of the array value, not of its container. The const is cast away so
	// one helper serves reading and writing; a caller with a truly constant array must keep to the
	// reading methods. The helper owns nothing, and both property and array must outlive it.
	FScriptArrayHelper(const FArrayProperty* InProperty, const void* InArray)
		: Inner(InProperty->Inner), Array(static_cast<FScriptArray*>(const_cast<void*>(InArray))), ElementSize(Inner->ElementSize),
		  ElementAlignment(Inner->Alignment)
	{
	}
	// For callers that have the element property but no array property. InInner must describe an
	// element: passing the array property itself would make the size of an array header the
	// stride.
	static FScriptArrayHelper CreateHelperFormInnerProperty(const FProperty* InInner, const void* InArray)
	{
		return FScriptArrayHelper(InInner, InArray);
	}
	int32 Num() const { return Array->Num(); }
	bool IsValidIndex(int32 Index) const { return Array->IsValidIndex(Index); }
	// An empty array gives null for every index, before the range check is reached, so the default
	// call can serve as a plain data pointer. The pointer is good until elements are added or
	// removed, because the storage may then move.
	uint8* GetRawPtr(int32 Index = 0)
	{
		if (!Array->Num())
		{
			return nullptr;
		}
		checkf(Index >= 0 && Index < Num(), TEXT("FScriptArrayHelper::GetRawPtr may only be called with an index below Num"));
		// The index is widened before multiplying, as the byte offset can exceed an int32: element
		// 600000000 with a size of 4 lies at 2400000000, above the limit of 2147483647.
		return static_cast<uint8*>(Array->GetData()) + static_cast<SIZE_T>(Index) * ElementSize;
	}
	// Adds default-constructed elements; returns the index of the first.
	int32 AddValues(int32 Count);
	int32 AddValue() { return AddValues(1); }
	// The new slots hold raw memory. The caller must construct each of them, for example with
	// InitializeValue, before something reads, copies or destroys the array.
	int32 AddUninitializedValues(int32 Count) { return Array->Add(Count, ElementSize, ElementAlignment); }
	void InsertValues(int32 Index, int32 Count = 1);
	void RemoveValues(int32 Index, int32 Count = 1);
	void EmptyValues(int32 Slack = 0);
	// Replaces the contents with Count default elements. The count is first passed as slack, so
	// room for them is asked for when the old elements go.
	void EmptyAndAddValues(int32 Count)
	{
		EmptyValues(Count);
		AddValues(Count);
	}
	void Resize(int32 NewNum);
	// Makes Index valid by growing the array as needed. With 3 elements and index 5 it adds 5 - 3
	// + 1 = 3, giving 6. An index already in range changes nothing, and the array is not shrunk.
	void ExpandForIndex(int32 Index)
	{
		if (Index >= Num())
		{
			AddValues(Index - Num() + 1);
		}
	}

private:
	// Private, because it differs from the public constructor just in the static type of its first
	// argument; CreateHelperFormInnerProperty makes the choice visible in the call.
	FScriptArrayHelper(const FProperty* InInner, const void* InArray)
		: Inner(InInner), Array(static_cast<FScriptArray*>(const_cast<void*>(InArray))), ElementSize(InInner->ElementSize), ElementAlignment(InInner->Alignment)
	{
	}
	// Must stay declared before ElementSize and ElementAlignment: members are initialized in
	// declaration order, and the public constructor reads both numbers through this one.
	const FProperty* Inner;
	FScriptArray* Array;
	int32 ElementSize;
	int32 ElementAlignment;
};

// Run-time access to a set property's value. Indices are slots: GetMaxIndex() counts holes left
// by removals, IsValidIndex(i) tells whether slot i holds an element.
class COREUOBJECT_API FScriptSetHelper
{
public:
	// InSet is the address of the set value itself. The layout is copied from the property, so the
	// property must have its element before the helper is made.
	FScriptSetHelper(const FSetProperty* InProperty, const void* InSet)
		: ElementProp(InProperty->ElementProp), Set(static_cast<FScriptSet*>(const_cast<void*>(InSet))), SetLayout(InProperty->SetLayout)
	{
	}
	int32 Num() const { return Set->Num(); }
	// Upper bound for a loop over slots, which has to skip those where IsValidIndex is false.
	// After adding four elements and removing the one in slot 1, Num is 3 but this is still 4, so
	// a loop up to Num would miss slot 3.
	int32 GetMaxIndex() const { return Set->GetMaxIndex(); }
	bool IsValidIndex(int32 Index) const { return Set->IsValidIndex(Index); }
	uint8* GetElementPtr(int32 Index)
	{
		// A slot below GetMaxIndex may be a hole, so the check asks for a live element and not
		// merely for an index in range.
		checkf(IsValidIndex(Index), TEXT("FScriptSetHelper::GetElementPtr may only be called with a valid index"));
		// Writing a different value through this pointer does not update the index, which still
		// files the element under its former hash. Call Rehash afterwards, or lookups may miss it.
		return static_cast<uint8*>(Set->GetData(Index, SetLayout));
	}
	// Slot of the Nth element (N counts live elements only), or INDEX_NONE.
	int32 FindInternalIndex(int32 LogicalIndex) const;
	// Adds a default element whose hash is not yet known: write it, then call Rehash().
	int32 AddDefaultValue_Invalid_NeedsRehash();
	// Re-indexes every element by its current value; the order is kept and holes are removed.
	void Rehash();
	// Adds a copy of the element unless an equal one is present; returns its slot.
	int32 AddElement(const void* ElementToAdd);
	int32 FindElementIndex(const void* ElementToFind) const;
	bool RemoveElement(const void* ElementToRemove);
	void RemoveAt(int32 Index, int32 Count = 1);
	void EmptyElements(int32 Slack = 0);

	const FProperty* ElementProp;

private:
	FScriptSet* Set;
	FScriptSetLayout SetLayout;
};

// A map value is handled as a set of key and value pairs, so the slot rules of FScriptSetHelper
// hold here as well: loop up to GetMaxIndex and skip the holes. Lookup goes by the key.
class COREUOBJECT_API FScriptMapHelper
{
public:
	// InMap is cast to FScriptSet because that is how the pairs are stored. Both inner properties
	// and the layout are read here, so the map property must be complete by then.
	FScriptMapHelper(const FMapProperty* InProperty, const void* InMap)
		: KeyProp(InProperty->KeyProp), ValueProp(InProperty->ValueProp), Map(static_cast<FScriptSet*>(const_cast<void*>(InMap))),
		  MapLayout(InProperty->MapLayout)
	{
	}
	int32 Num() const { return Map->Num(); }
	int32 GetMaxIndex() const { return Map->GetMaxIndex(); }
	bool IsValidIndex(int32 Index) const { return Map->IsValidIndex(Index); }
	uint8* GetPairPtr(int32 Index)
	{
		checkf(IsValidIndex(Index), TEXT("FScriptMapHelper::GetPairPtr may only be called with a valid index"));
		// The pair is located with the set part of the layout; the key and value offsets are then
		// counted from the address this returns.
		return static_cast<uint8*>(Map->GetData(Index, MapLayout.SetLayout));
	}
	// Changing a key in place leaves the pair filed under its old hash, so Rehash has to follow.
	uint8* GetKeyPtr(int32 Index) { return GetPairPtr(Index) + MapLayout.KeyOffset; }
	// The value can be changed in place without a Rehash, since it is not part of the hash.
	uint8* GetValuePtr(int32 Index) { return GetPairPtr(Index) + MapLayout.ValueOffset; }
	int32 FindInternalIndex(int32 LogicalIndex) const;
	// Adds a default pair whose key is not yet known: write it, then call Rehash().
	int32 AddDefaultValue_Invalid_NeedsRehash();
	void Rehash();
	// Sets the value of the key (adding the pair when the key is new); returns its slot.
	int32 AddPair(const void* KeyPtr, const void* ValuePtr);
	int32 FindMapIndexWithKey(const void* KeyPtr) const;
	uint8* FindValueFromHash(const void* KeyPtr);
	bool RemovePair(const void* KeyPtr);
	void RemoveAt(int32 Index, int32 Count = 1);
	void EmptyValues(int32 Slack = 0);

	const FProperty* KeyProp;
	const FProperty* ValueProp;

private:
	// Belongs to the caller; the helper points at it and does not free it.
	FScriptSet* Map;
	FScriptMapLayout MapLayout;
};
