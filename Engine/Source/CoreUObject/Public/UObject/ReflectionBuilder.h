/*
 * Maps C++ types to the reflection objects that describe them, by template specialization.
 * CreateProperty selects the TPropertyFactory specialization for a type, and the factories of
 * enums, containers and static arrays call the factory again for the type they hold. AddProperty
 * then attaches the finished property to its struct, class or function. Beside the properties,
 * TCppStructOpsFor and GetCppStructOps give type-erased construct, destroy, copy, compare and hash
 * operations for a struct. The IMPLEMENT macros keep each struct or enum in a function-local
 * static that is filled on the first request, and also register a deferred call that makes that
 * request.
 */
#pragma once

#include "CoreMinimal.h"
#include "Containers/EnumAsByte.h"
#include "Templates/SubclassOf.h"
#include "UObject/ObjectPtr.h"
#include "UObject/ScriptInterface.h"
#include "UObject/UnrealType.h"

#include <type_traits>

// Builds reflection data from C++ types. The header tool's generated code and hand-written
// registrations both use it: a property's kind follows from its C++ type, so the two agree.

class UInterface;

namespace UE::CoreUObject::Private
{
	// The primary template answers false. The void_t specialization below replaces it only when
	// T::StaticStruct() is a valid expression, so an unsuitable type gives an answer instead of a
	// compile error. The traits that follow work the same way.
	template <typename T, typename = void>
	struct THasStaticStruct : std::false_type
	{
	};
	template <typename T>
	struct THasStaticStruct<T, std::void_t<decltype(T::StaticStruct())>> : std::true_type
	{
	};
	template <typename T, typename = void>
	struct THasStaticSignature : std::false_type
	{
	};
	template <typename T>
	struct THasStaticSignature<T, std::void_t<decltype(T::StaticSignature())>> : std::true_type
	{
	};
	// The answer is fixed where the trait is first instantiated for a type, so a type's
	// GetTypeHash overload must be declared before that point. The same holds for operator== and
	// THasEquality.
	template <typename T, typename = void>
	struct THasTypeHash : std::false_type
	{
	};
	template <typename T>
	struct THasTypeHash<T, std::void_t<decltype(GetTypeHash(std::declval<const T&>()))>> : std::true_type
	{
	};
	template <typename T, typename = void>
	struct THasEquality : std::false_type
	{
	};
	template <typename T>
	struct THasEquality<T, std::void_t<decltype(std::declval<const T&>() == std::declval<const T&>())>> : std::true_type
	{
	};

	// Declared ahead of its definition so that CreateProperty and the simple specializations can
	// name it; the general case is defined after them.
	template <typename T>
	struct TPropertyFactory;

	template <typename T>
	FProperty* CreateProperty(FFieldVariant Owner, const TCHAR* Name, int32 Offset, EPropertyFlags Flags)
	{
		return TPropertyFactory<T>::Create(Owner, FName(Name), Offset, Flags);
	}

// Each use makes a full specialization, which matches that exact type only. No conversion is
// tried: a type with no specialization of its own falls to the general factory.
#define UE_SIMPLE_PROPERTY_FACTORY(TCppType, TPropertyClass) \
	template <> \
	struct TPropertyFactory<TCppType> \
	{ \
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags) \
		{ \
			return new TPropertyClass(Owner, Name, RF_Public, Offset, Flags); \
		} \
	};
	// A plain uint8 becomes a byte property without an enum; TEnumAsByte below makes the same
	// property class but passes its enum.
	UE_SIMPLE_PROPERTY_FACTORY(bool, FBoolProperty)
	UE_SIMPLE_PROPERTY_FACTORY(int8, FInt8Property)
	UE_SIMPLE_PROPERTY_FACTORY(int16, FInt16Property)
	UE_SIMPLE_PROPERTY_FACTORY(int32, FIntProperty)
	UE_SIMPLE_PROPERTY_FACTORY(int64, FInt64Property)
	UE_SIMPLE_PROPERTY_FACTORY(uint8, FByteProperty)
	UE_SIMPLE_PROPERTY_FACTORY(uint16, FUInt16Property)
	UE_SIMPLE_PROPERTY_FACTORY(uint32, FUInt32Property)
	UE_SIMPLE_PROPERTY_FACTORY(uint64, FUInt64Property)
	UE_SIMPLE_PROPERTY_FACTORY(float, FFloatProperty)
	UE_SIMPLE_PROPERTY_FACTORY(double, FDoubleProperty)
	UE_SIMPLE_PROPERTY_FACTORY(FName, FNameProperty)
	UE_SIMPLE_PROPERTY_FACTORY(FString, FStrProperty)
	UE_SIMPLE_PROPERTY_FACTORY(FText, FTextProperty)
#undef UE_SIMPLE_PROPERTY_FACTORY

	// Enums, structs and delegates.
	template <typename T>
	struct TPropertyFactory
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			// Covers both enum class and plain enums. It is tested first because an enum has no
			// static members for the later tests to find.
			if constexpr (std::is_enum_v<T>)
			{
				FEnumProperty* Property = new FEnumProperty(Owner, Name, RF_Public, Offset, Flags, StaticEnum<T>());
				// The underlying property belongs to the enum property and sits at offset 0
				// because both describe the same bytes. An enum declared with uint8, for example,
				// gets an FByteProperty here. The cast below is unchecked, so the underlying type
				// must be one whose factory makes a numeric property.
				FProperty* Underlying = TPropertyFactory<std::underlying_type_t<T>>::Create(Property, FName(TEXT("UnderlyingType")), 0, CPF_None);
				Property->AddCppProperty(static_cast<FNumericProperty*>(Underlying));
				return Property;
			}
			else if constexpr (THasStaticSignature<T>::value && std::is_base_of_v<FMulticastScriptDelegate, T>)
			{
				return new FMulticastDelegateProperty(Owner, Name, RF_Public, Offset, Flags, T::StaticSignature());
			}
			else if constexpr (THasStaticSignature<T>::value && std::is_base_of_v<FScriptDelegate, T>)
			{
				return new FDelegateProperty(Owner, Name, RF_Public, Offset, Flags, T::StaticSignature());
			}
			else
			{
				// The condition depends on T, so it fires only when a type reaches this last
				// branch, and it turns an unsupported member type into a readable compile error.
				static_assert(THasStaticStruct<T>::value, "This C++ type has no reflected property kind");
				return new FStructProperty(Owner, Name, RF_Public, Offset, Flags, T::StaticStruct());
			}
		}
	};

	template <typename E>
	struct TPropertyFactory<TEnumAsByte<E>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			// The wrapper stores the enum in one byte whatever its declared underlying type, hence
			// a byte property that carries the enum rather than an FEnumProperty.
			return new FByteProperty(Owner, Name, RF_Public, Offset, Flags, StaticEnum<E>());
		}
	};

	template <typename T>
	struct TPropertyFactory<T*>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			// TObjectPtr members arrive here too, since it is an alias of T*. T must be a complete
			// type: with a mere forward declaration the base class cannot be checked.
			static_assert(std::is_base_of_v<UObject, T>, "Only object pointers can be reflected");
			if constexpr (std::is_same_v<T, UClass>)
			{
				// A bare UClass* names no narrower base class, so UObject is the limit;
				// TSubclassOf passes T's class instead.
				return new FClassProperty(Owner, Name, RF_Public, Offset, Flags, UObject::StaticClass(), false);
			}
			else
			{
				return new FObjectProperty(Owner, Name, RF_Public, Offset, Flags, T::StaticClass());
			}
		}
	};

	template <typename T>
	struct TPropertyFactory<TSubclassOf<T>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			// The wrapper flag is added to the caller's flags here, so registrations need not pass
			// it. The lazy, soft and interface factories do the same; the weak pointer and field
			// path factories pass the flags on unchanged.
			return new FClassProperty(Owner, Name, RF_Public, Offset, EPropertyFlags(Flags | CPF_UObjectWrapper), T::StaticClass());
		}
	};

	template <typename T>
	struct TPropertyFactory<TWeakObjectPtr<T>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			return new FWeakObjectProperty(Owner, Name, RF_Public, Offset, Flags, T::StaticClass());
		}
	};

	template <typename T>
	struct TPropertyFactory<TLazyObjectPtr<T>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			return new FLazyObjectProperty(Owner, Name, RF_Public, Offset, EPropertyFlags(Flags | CPF_UObjectWrapper), T::StaticClass());
		}
	};

	template <typename T>
	struct TPropertyFactory<TSoftObjectPtr<T>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			return new FSoftObjectProperty(Owner, Name, RF_Public, Offset, EPropertyFlags(Flags | CPF_UObjectWrapper), T::StaticClass());
		}
	};

	template <typename T>
	struct TPropertyFactory<TSoftClassPtr<T>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			return new FSoftClassProperty(Owner, Name, RF_Public, Offset, EPropertyFlags(Flags | CPF_UObjectWrapper), T::StaticClass());
		}
	};

	template <typename T>
	struct TPropertyFactory<TScriptInterface<T>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			// T is the native interface class, which is not a UObject class itself; its UClassType
			// names the class that reflects it.
			return new FInterfaceProperty(Owner, Name, RF_Public, Offset, EPropertyFlags(Flags | CPF_UObjectWrapper), T::UClassType::StaticClass());
		}
	};

	template <typename T>
	struct TPropertyFactory<TFieldPath<T>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			return new FFieldPathProperty(Owner, Name, RF_Public, Offset, Flags, T::StaticClass());
		}
	};

	template <typename T>
	struct TPropertyFactory<TArray<T>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			FArrayProperty* Property = new FArrayProperty(Owner, Name, RF_Public, Offset, Flags);
			// The element property is owned by the array property, and its offset 0 is relative to
			// an element, not to the struct. The member's flags stay on the array:
			// TArray<TSubclassOf<T>> with CPF_Edit gives an outer property with CPF_Edit and an
			// inner one with only CPF_UObjectWrapper.
			Property->AddCppProperty(TPropertyFactory<T>::Create(Property, Name, 0, CPF_None));
			return Property;
		}
	};

	template <typename T>
	struct TPropertyFactory<TSet<T>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			FSetProperty* Property = new FSetProperty(Owner, Name, RF_Public, Offset, Flags);
			Property->AddCppProperty(TPropertyFactory<T>::Create(Property, Name, 0, CPF_None));
			return Property;
		}
	};

	template <typename K, typename V>
	struct TPropertyFactory<TMap<K, V>>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			FMapProperty* Property = new FMapProperty(Owner, Name, RF_Public, Offset, Flags);
			// The key is added before the value; keep this order, as the calls differ only in the
			// property and its name. A map member "Scores" gets a key property "Scores_Key" and a
			// value property "Scores". Both are given offset 0, so the value's place within a pair
			// is not worked out here.
			Property->AddCppProperty(TPropertyFactory<K>::Create(Property, FName(*(Name.ToString() + TEXT("_Key"))), 0, CPF_None));
			Property->AddCppProperty(TPropertyFactory<V>::Create(Property, Name, 0, CPF_None));
			return Property;
		}
	};

	// A static array member (T Member[N]).
	template <typename T, int N>
	struct TPropertyFactory<T[N]>
	{
		static FProperty* Create(FFieldVariant Owner, FName Name, int32 Offset, EPropertyFlags Flags)
		{
			// The array is one property of the element's kind, not a container with an inner one.
			// It takes the member's own offset and flags, and ArrayDim holds the count: int32
			// Values[4] becomes one FIntProperty with ArrayDim 4.
			FProperty* Property = TPropertyFactory<T>::Create(Owner, Name, Offset, Flags);
			Property->ArrayDim = N;
			return Property;
		}
	};

	// Native operations of a reflected struct.
	template <typename T>
	struct TCppStructOpsFor
	{
		// Dest must be raw memory with T's size and alignment. The parentheses value-initialize,
		// so when T has no user-provided constructor, members without an initializer start at
		// zero.
		static void Construct(void* Dest) { new (Dest) T(); }
		// Ends the object's life but does not free its memory, which stays with the caller.
		static void Destruct(void* Dest) { static_cast<T*>(Dest)->~T(); }
		// Assigns rather than constructs, so Dest must already hold a live T.
		static void Copy(void* Dest, const void* Src) { *static_cast<T*>(Dest) = *static_cast<const T*>(Src); }
		static bool Identical(const void* A, const void* B)
		{
			if constexpr (THasEquality<T>::value)
			{
				return *static_cast<const T*>(A) == *static_cast<const T*>(B);
			}
			else
			{
				// GetCppStructOps stores null instead of this function when T has no operator==.
				// The branch exists because taking the function's address there must compile for
				// every T; Hash returns 0 for the same reason.
				return false;
			}
		}
		static uint32 Hash(const void* Value)
		{
			if constexpr (THasTypeHash<T>::value)
			{
				return GetTypeHash(*static_cast<const T*>(Value));
			}
			else
			{
				return 0;
			}
		}
	};

	template <typename T>
	const UScriptStruct::ICppStructOps* GetCppStructOps()
	{
		using FOps = TCppStructOpsFor<T>;
		// One table per T, alive until the program ends, so the pointer may be kept. The
		// initializers are positional and must follow the member order of ICppStructOps. The
		// third, true for plain data, does not mean that zeroed memory equals a constructed T:
		// default member initializers leave a type trivially copyable. A null compare or hash
		// entry means that T lacks that operation.
		static const UScriptStruct::ICppStructOps Ops{
			static_cast<int32>(sizeof(T)),
			static_cast<int32>(alignof(T)),
			std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
			&FOps::Construct,
			&FOps::Destruct,
			&FOps::Copy,
			THasEquality<T>::value ? &FOps::Identical : nullptr,
			THasTypeHash<T>::value ? &FOps::Hash : nullptr,
		};
		return &Ops;
	}

	// Creates (once) a native struct's UScriptStruct in /Script/<Package>; RegisterFn adds its
	// properties in declaration order.
	COREUOBJECT_API UScriptStruct* GetStaticStruct(const TCHAR* PackageName, const TCHAR* Name, UScriptStruct*& ReturnStruct,
		const UScriptStruct::ICppStructOps* Ops, UScriptStruct* (*SuperFn)(), void (*RegisterFn)(UScriptStruct*));
	// Creates (once) an enum with its names and values (without "_MAX").
	COREUOBJECT_API UEnum* GetStaticEnum(const TCHAR* PackageName, const TCHAR* Name, UEnum*& ReturnEnum, UEnum::ECppForm Form,
		std::initializer_list<TPair<const TCHAR*, int64>> Names, void (*RegisterFn)(UEnum*) = nullptr);

	// Adds a property of a native member to a struct, class or function.
	template <typename T>
	FProperty* AddProperty(UStruct* Owner, const TCHAR* Name, int32 Offset, EPropertyFlags Flags)
	{
		// T is the member's declared type, including any array extent, because the property's kind
		// and ArrayDim come from it alone.
		FProperty* Property = CreateProperty<T>(Owner, Name, Offset, Flags);
		Owner->AddCppProperty(Property);
		return Property;
	}

	// True for a native interface that declares UClassType. For any other base,
	// AddInterfaceIfReflected compiles to an empty function, so it can be called for every base of
	// a class.
	template <typename T, typename = void>
	struct THasUClassType : std::false_type
	{
	};
	template <typename T>
	struct THasUClassType<T, std::void_t<typename T::UClassType>> : std::true_type
	{
	};

	// Records that a class implements a reflected native interface (a base "IThing" declared
	// with UINTERFACE); other bases are ignored.
	template <typename ClassType, typename BaseType>
	void AddInterfaceIfReflected(UClass* Class)
	{
		if constexpr (THasUClassType<BaseType>::value)
		{
			// The offset of the interface part inside the object, from a suitably aligned address
			// that is never dereferenced.
			alignas(ClassType) static char Probe[sizeof(ClassType)];
			// No object is constructed in the buffer; only its address is used. It must not be
			// null, because converting a null pointer to a base yields null and would hide the
			// offset.
			ClassType* Object = reinterpret_cast<ClassType*>(Probe);
			// The implicit conversion to the base moves the pointer to the interface part. If that
			// part lies 48 bytes into the object, the subtraction below gives 48; for a base at
			// the start it gives 0. This needs a non-virtual base, since finding a virtual one
			// would read the unconstructed object.
			BaseType* Interface = Object;
			FImplementedInterface Entry;
			Entry.Class = BaseType::UClassType::StaticClass();
			Entry.PointerOffset = static_cast<int32>(reinterpret_cast<char*>(Interface) - reinterpret_cast<char*>(Object));
			// Nothing looks for an existing entry, so call this once for each pair of class and
			// interface.
			Class->Interfaces.Add(Entry);
		}
	}

	// Creates a function of a class; its parameters are added with AddProperty (CPF_Parm) on it.
	// The native entry is either a parameter-block invoker or a native entry that reads its
	// arguments from the frame (registered with the class under the function's name).
	COREUOBJECT_API UFunction* CreateFunction(UClass* Owner, const TCHAR* Name, EFunctionFlags Flags, FNativeParmsInvoker Invoker,
		int32 ParmsSize, int32 ParmsAlignment);
	COREUOBJECT_API UFunction* CreateFunction(UClass* Owner, const TCHAR* Name, EFunctionFlags Flags, FNativeFuncPtr NativeFunc,
		int32 ParmsSize, int32 ParmsAlignment);
	// The native entry of a function registered with a parameter-block invoker: evaluates the
	// arguments into a parameter block, calls the invoker and writes the outputs back.
	COREUOBJECT_API void ExecParmsInvoker(UObject* Context, FFrame& Stack, void* const Result);
	// Finishes a function made with CreateFunction (counts parameters, finds the return value).
	COREUOBJECT_API void FinishFunction(UFunction* Function);
	// Creates a dynamic delegate signature in a package.
	COREUOBJECT_API UFunction* CreateDelegateSignature(const TCHAR* PackageName, const TCHAR* Name, EFunctionFlags Flags, int32 ParmsSize,
		int32 ParmsAlignment);
}

// Reflection of a hand-written (or header-tool) struct: declare inside the struct, define once.
#define DECLARE_REFLECTED_STRUCT(TStruct) \
	static UScriptStruct* StaticStruct();

// The [1] skips the type's prefix letter, so FVector is registered as "Vector". TStruct must be a
// plain identifier, because it is pasted into the name of the static registrar; a qualified name
// would not compile. Use the macro in one source file only, as it defines StaticStruct.
#define IMPLEMENT_REFLECTED_STRUCT(TStruct, TPackage, TSuperFn, RegisterFn) \
	UScriptStruct* TStruct::StaticStruct() \
	{ \
		static UScriptStruct* Private = nullptr; \
		if (!Private) \
		{ \
			UE::CoreUObject::Private::GetStaticStruct(TEXT(TPackage), &TEXT(#TStruct)[1], Private, \
				UE::CoreUObject::Private::GetCppStructOps<TStruct>(), TSuperFn, RegisterFn); \
		} \
		return Private; \
	} \
	static const UE::CoreUObject::Private::FCompiledInDefer Z_CompiledInDefer_##TStruct( \
		UE::CoreUObject::Private::ECompiledInKind::Struct, []() { (void)TStruct::StaticStruct(); });

// Unlike a struct, an enum keeps its full name, prefix included. The variable arguments carry the
// braced list of names and values, whose commas would otherwise split it into separate macro
// arguments, and optionally the RegisterFn after it. The specialization must be declared before
// any code in the same file that would instantiate StaticEnum for this enum, such as a property
// factory.
#define IMPLEMENT_REFLECTED_ENUM(TEnum, TPackage, TForm, ...) \
	template <> \
	UEnum* StaticEnum<TEnum>() \
	{ \
		static UEnum* Private = nullptr; \
		if (!Private) \
		{ \
			UE::CoreUObject::Private::GetStaticEnum(TEXT(TPackage), TEXT(#TEnum), Private, TForm, __VA_ARGS__); \
		} \
		return Private; \
	} \
	static const UE::CoreUObject::Private::FCompiledInDefer Z_CompiledInDefer_##TEnum( \
		UE::CoreUObject::Private::ECompiledInKind::Enum, []() { (void)StaticEnum<TEnum>(); });
