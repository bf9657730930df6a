/*
 * Turns run-time types into "@" text lines for a package and rebuilds them from those lines.
 * Saving goes through WriteStructLines, which writes super, flags, properties and hex bytecode and
 * gathers the objects they refer to. Loading takes two passes: ApplyLayout sets up and links the
 * type, and ApplyScript later fills in the event graph and bytecode, which may refer to objects
 * that did not exist during the first pass. AppendDescriptor and FDescriptorReader are two halves
 * of one property format and must change together.
 */
#include "PackageStructs.h"

#include "PropertyText.h"
#include "Serialization/ArchiveUObject.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/Script.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

using namespace UE::CoreUObject::PropertyText;

namespace UE::CoreUObject::PackageStructs
{
	namespace
	{
		// Inner fields nest no deeper than this in a descriptor.
		constexpr int32 MaxDescriptorDepth = 16;

		// Writes the bytecode's references as paths and collects the objects among them.
		class FScriptSaver : public FMemoryWriter
		{
		public:
			// The true marks the archive as persistent; both arrays are held by reference and must
			// outlive the saver.
			FScriptSaver(TArray<uint8>& InBytes, TArray<UObject*>& InReferenced)
				: FMemoryWriter(InBytes, true), Referenced(InReferenced)
			{
			}
			void SerializeObject(UObject*& Object) override
			{
				if (Object)
				{
					// The same object may be added repeatedly, as nothing here removes duplicates.
					Referenced.Add(Object);
				}
				FMemoryWriter::SerializeObject(Object);
			}

		private:
			TArray<UObject*>& Referenced;
		};

		void AppendReference(FString& Out, const UObject* Object, TArray<UObject*>& Referenced)
		{
			Out += TEXT(" ");
			// A null object is written as an empty quoted path, so the reader still finds a path
			// in this position and takes it as none.
			AppendQuoted(Out, Object ? Object->GetPathName() : FString());
			if (Object)
			{
				Referenced.Add(const_cast<UObject*>(Object));
			}
		}

		// "Name" Kind Flags ArrayDim, then what the kind refers to: a type path, or inner
		// descriptors in parentheses.
		void AppendDescriptor(FString& Out, const FProperty* Property, TArray<UObject*>& Referenced)
		{
			AppendQuoted(Out, Property->GetName());
			// The flags are 16 hex digits, so all 64 bits survive. An array of ints reads "Ids"
			// ArrayProperty 0000000000000000 1 ("Ids" IntProperty 0000000000000000 1).
			Out += FString::Printf(TEXT(" %s %016llX %d"), *Property->GetClass()->GetName(), static_cast<unsigned long long>(Property->PropertyFlags),
				Property->ArrayDim);
			auto Inner = [&Out, &Referenced](const FProperty* InnerProperty)
			{
				Out += TEXT(" (");
				AppendDescriptor(Out, InnerProperty, Referenced);
				Out += TEXT(")");
			};
			// The order of these casts matters: the class and soft class kinds derive from object
			// properties and must be tried before FObjectPropertyBase, or their MetaClass would
			// not be written. Kinds matching no branch, such as numbers and strings, need nothing
			// beyond the common part.
			if (const FByteProperty* Byte = CastField<FByteProperty>(Property))
			{
				// The enum may be null here, which stands for a plain byte.
				AppendReference(Out, Byte->Enum, Referenced);
			}
			else if (const FEnumProperty* Enum = CastField<FEnumProperty>(Property))
			{
				AppendReference(Out, Enum->GetEnum(), Referenced);
				Inner(Enum->GetUnderlyingProperty());
			}
			else if (const FClassProperty* Class = CastField<FClassProperty>(Property))
			{
				AppendReference(Out, Class->MetaClass, Referenced);
				Out += Class->bSubclassOf ? TEXT(" 1") : TEXT(" 0");
			}
			else if (const FSoftClassProperty* SoftClass = CastField<FSoftClassProperty>(Property))
			{
				AppendReference(Out, SoftClass->MetaClass, Referenced);
			}
			else if (const FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Property))
			{
				AppendReference(Out, Object->PropertyClass, Referenced);
			}
			else if (const FInterfaceProperty* Interface = CastField<FInterfaceProperty>(Property))
			{
				AppendReference(Out, Interface->InterfaceClass, Referenced);
			}
			else if (const FStructProperty* Struct = CastField<FStructProperty>(Property))
			{
				AppendReference(Out, Struct->Struct, Referenced);
			}
			else if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
			{
				Inner(Array->Inner);
			}
			else if (const FSetProperty* Set = CastField<FSetProperty>(Property))
			{
				Inner(Set->ElementProp);
			}
			else if (const FMapProperty* Map = CastField<FMapProperty>(Property))
			{
				// Key before value; the reader tells the two apart by position alone.
				Inner(Map->KeyProp);
				Inner(Map->ValueProp);
			}
			else if (const FDelegateProperty* Delegate = CastField<FDelegateProperty>(Property))
			{
				AppendReference(Out, Delegate->SignatureFunction, Referenced);
			}
			else if (const FMulticastDelegateProperty* Multicast = CastField<FMulticastDelegateProperty>(Property))
			{
				AppendReference(Out, Multicast->SignatureFunction, Referenced);
			}
			else if (const FFieldPathProperty* FieldPath = CastField<FFieldPathProperty>(Property))
			{
				Out += TEXT(" ") + FieldPath->PropertyClass->GetName();
			}
		}

		// Reads descriptors back.
		class FDescriptorReader
		{
		public:
			explicit FDescriptorReader(const TCHAR* InCursor)
				: Cursor(InCursor)
			{
			}

			// Reads one descriptor, calling itself through Make and Nested for inner ones. The
			// caller owns the result until it is added to a struct or container; null means
			// failure, and the cursor is then of no further use.
			FProperty* Read(FFieldVariant Owner, int32 Depth = 0)
			{
				FString Name;
				FString Kind;
				FString Flags;
				FString Dim;
				// The tests run left to right and each one advances the cursor, so their order is
				// the order of the fields in the text. The depth test comes first and stops
				// malformed nesting from recursing without limit.
				if (Depth > MaxDescriptorDepth || !Quoted(Name) || !Token(Kind) || !Token(Flags) || !Token(Dim) || Name.IsEmpty() || Name.Len() >= NAME_SIZE)
				{
					return nullptr;
				}
				const FName PropertyName(*Name);
				const EPropertyFlags PropertyFlags = EPropertyFlags(FCString::Strtoui64(*Flags, nullptr, 16));
				const int32 ArrayDim = FCString::Atoi(*Dim);
				// Text that is not a number becomes 0 in Atoi and is refused here as well.
				if (ArrayDim < 1 || ArrayDim > 65536)
				{
					return nullptr;
				}
				FProperty* Result = Make(Owner, PropertyName, Kind, PropertyFlags, Depth);
				if (Result)
				{
					// Set after construction so the saved values stand, whatever the constructor
					// did with the flags it was given.
					Result->ArrayDim = ArrayDim;
					Result->PropertyFlags = PropertyFlags;
				}
				return Result;
			}

			// ApplyLayout uses this to refuse a line with text left over after a complete
			// descriptor.
			bool AtEnd() const { return Cursor && *SkipWhitespace(Cursor) == 0; }

		private:
			bool Quoted(FString& Out)
			{
				// A null cursor records an earlier failure and stays null, so later reads fail too
				// instead of continuing from a wrong place.
				Cursor = Cursor ? ReadQuoted(SkipWhitespace(Cursor), Out) : nullptr;
				return Cursor != nullptr;
			}
			bool Token(FString& Out)
			{
				if (!Cursor)
				{
					return false;
				}
				Cursor = ReadToken(SkipWhitespace(Cursor), Out);
				return !Out.IsEmpty();
			}
			bool Literal(const TCHAR* Text)
			{
				Cursor = Cursor ? Expect(SkipWhitespace(Cursor), Text) : nullptr;
				return Cursor != nullptr;
			}
			// A type path ("" for none) that must name an object of Class when not empty.
			template <typename T>
			bool Reference(T*& Out)
			{
				FString Path;
				if (!Quoted(Path))
				{
					return false;
				}
				// Finds only objects already in memory and loads nothing. T also filters the
				// result, so a path to an object of another type counts as unresolved.
				Out = Path.IsEmpty() ? nullptr : Cast<T>(StaticFindObject(T::StaticClass(), nullptr, *Path));
				// An empty path succeeds with a null Out; callers that cannot do without a type
				// must test the pointer as well.
				return Path.IsEmpty() || Out;
			}
			FProperty* Nested(FFieldVariant Owner, int32 Depth)
			{
				// Expects an opening parenthesis, a whole descriptor and a closing one. The
				// enclosing property is the owner, but it does not hold the inner one until
				// AddCppProperty, hence the delete on failure.
				if (!Literal(TEXT("(")))
				{
					return nullptr;
				}
				FProperty* Inner = Read(Owner, Depth + 1);
				if (!Inner || !Literal(TEXT(")")))
				{
					delete Inner;
					return nullptr;
				}
				return Inner;
			}

			FProperty* Make(FFieldVariant Owner, FName Name, const FString& Kind, EPropertyFlags Flags, int32 Depth)
			{
// Index 1 skips the leading F, because the saved kind is the class name without it: FIntProperty
// is matched as IntProperty. The offset is passed as 0 since the layout is worked out later, when
// the struct is linked.
#define MAKE_SIMPLE_KIND(TClass) \
	if (Kind == &TEXT(#TClass)[1]) \
	{ \
		return new TClass(Owner, Name, RF_Public, 0, Flags); \
	}
				MAKE_SIMPLE_KIND(FBoolProperty)
				MAKE_SIMPLE_KIND(FInt8Property)
				MAKE_SIMPLE_KIND(FInt16Property)
				MAKE_SIMPLE_KIND(FIntProperty)
				MAKE_SIMPLE_KIND(FInt64Property)
				MAKE_SIMPLE_KIND(FUInt16Property)
				MAKE_SIMPLE_KIND(FUInt32Property)
				MAKE_SIMPLE_KIND(FUInt64Property)
				MAKE_SIMPLE_KIND(FFloatProperty)
				MAKE_SIMPLE_KIND(FDoubleProperty)
				MAKE_SIMPLE_KIND(FNameProperty)
				MAKE_SIMPLE_KIND(FStrProperty)
				MAKE_SIMPLE_KIND(FTextProperty)
#undef MAKE_SIMPLE_KIND
				if (Kind == TEXT("ByteProperty"))
				{
					UEnum* Enum = nullptr;
					return Reference(Enum) ? new FByteProperty(Owner, Name, RF_Public, 0, Flags, Enum) : nullptr;
				}
				if (Kind == TEXT("EnumProperty"))
				{
					UEnum* Enum = nullptr;
					// Unlike a byte property, an enum property needs its enum, so the empty path
					// is refused along with an unresolved one.
					if (!Reference(Enum) || !Enum)
					{
						return nullptr;
					}
					FEnumProperty* Property = new FEnumProperty(Owner, Name, RF_Public, 0, Flags, Enum);
					FNumericProperty* Underlying = CastField<FNumericProperty>(Nested(Property, Depth));
					if (!Underlying)
					{
						delete Property;
						return nullptr;
					}
					Property->AddCppProperty(Underlying);
					return Property;
				}
				if (Kind == TEXT("ClassProperty"))
				{
					UClass* MetaClass = nullptr;
					FString SubclassOf;
					if (!Reference(MetaClass) || !Token(SubclassOf))
					{
						return nullptr;
					}
					// An empty path falls back to UObject, the widest class. The flag counts as
					// set only when the token is exactly 1.
					return new FClassProperty(Owner, Name, RF_Public, 0, Flags, MetaClass ? MetaClass : UObject::StaticClass(), SubclassOf == TEXT("1"));
				}
				if (Kind == TEXT("SoftClassProperty"))
				{
					UClass* MetaClass = nullptr;
					return Reference(MetaClass) ? new FSoftClassProperty(Owner, Name, RF_Public, 0, Flags, MetaClass ? MetaClass : UObject::StaticClass()) : nullptr;
				}
				// These four kinds share one format, a single class path, and differ only in the
				// property type built from it.
				if (Kind == TEXT("ObjectProperty") || Kind == TEXT("WeakObjectProperty") || Kind == TEXT("LazyObjectProperty") || Kind == TEXT("SoftObjectProperty"))
				{
					UClass* Class = nullptr;
					if (!Reference(Class))
					{
						return nullptr;
					}
					Class = Class ? Class : UObject::StaticClass();
					if (Kind == TEXT("ObjectProperty"))
					{
						return new FObjectProperty(Owner, Name, RF_Public, 0, Flags, Class);
					}
					if (Kind == TEXT("WeakObjectProperty"))
					{
						return new FWeakObjectProperty(Owner, Name, RF_Public, 0, Flags, Class);
					}
					if (Kind == TEXT("LazyObjectProperty"))
					{
						return new FLazyObjectProperty(Owner, Name, RF_Public, 0, Flags, Class);
					}
					return new FSoftObjectProperty(Owner, Name, RF_Public, 0, Flags, Class);
				}
				if (Kind == TEXT("InterfaceProperty"))
				{
					UClass* Class = nullptr;
					// The reference must be read before the null test, as it is what fills Class;
					// an empty path fails here.
					return Reference(Class) && Class ? new FInterfaceProperty(Owner, Name, RF_Public, 0, Flags, Class) : nullptr;
				}
				if (Kind == TEXT("StructProperty"))
				{
					UScriptStruct* Struct = nullptr;
					return Reference(Struct) && Struct ? new FStructProperty(Owner, Name, RF_Public, 0, Flags, Struct) : nullptr;
				}
				if (Kind == TEXT("ArrayProperty") || Kind == TEXT("SetProperty"))
				{
					// The container is created before its inner property because it has to be
					// passed as that property's owner.
					FProperty* Property = Kind == TEXT("ArrayProperty") ? static_cast<FProperty*>(new FArrayProperty(Owner, Name, RF_Public, 0, Flags))
																		 : static_cast<FProperty*>(new FSetProperty(Owner, Name, RF_Public, 0, Flags));
					FProperty* Inner = Nested(Property, Depth);
					if (!Inner)
					{
						delete Property;
						return nullptr;
					}
					if (FArrayProperty* Array = CastField<FArrayProperty>(Property))
					{
						// From here the container owns the inner property, so deleting the
						// container is enough.
						Array->AddCppProperty(Inner);
					}
					else
					{
						static_cast<FSetProperty*>(Property)->AddCppProperty(Inner);
					}
					return Property;
				}
				if (Kind == TEXT("MapProperty"))
				{
					FMapProperty* Property = new FMapProperty(Owner, Name, RF_Public, 0, Flags);
					FProperty* Key = Nested(Property, Depth);
					// The value is read only after the key succeeded, so a bad key leaves Value
					// null and both cases share one cleanup.
					FProperty* Value = Key ? Nested(Property, Depth) : nullptr;
					if (!Value)
					{
						// The key is not yet attached to the map, so it is deleted separately;
						// deleting a null key does nothing.
						delete Key;
						delete Property;
						return nullptr;
					}
					Property->AddCppProperty(Key);
					Property->AddCppProperty(Value);
					return Property;
				}
				if (Kind == TEXT("DelegateProperty") || Kind == TEXT("MulticastDelegateProperty"))
				{
					UFunction* Signature = nullptr;
					// A delegate needs its signature function in memory already, otherwise the
					// whole line is refused.
					if (!Reference(Signature) || !Signature)
					{
						return nullptr;
					}
					if (Kind == TEXT("DelegateProperty"))
					{
						return new FDelegateProperty(Owner, Name, RF_Public, 0, Flags, Signature);
					}
					return new FMulticastDelegateProperty(Owner, Name, RF_Public, 0, Flags, Signature);
				}
				if (Kind == TEXT("FieldPathProperty"))
				{
					FString FieldClass;
					if (!Token(FieldClass))
					{
						return nullptr;
					}
					return new FFieldPathProperty(Owner, Name, RF_Public, 0, Flags, FProperty::StaticClass());
				}
				// An unknown kind gives null, which makes ApplyLayout refuse the line instead of
				// dropping a property and shifting the layout.
				return nullptr;
			}

			const TCHAR* Cursor;
		};

		const TCHAR* LineValue(const FString& Line, const TCHAR* Key)
		{
			const TCHAR* Rest = Expect(*Line, Key);
			// The space must follow the key directly, so @Super does not match a line starting
			// @SuperX. The returned pointer lies inside Line and is valid only as long as that
			// string is unchanged.
			return Rest && *Rest == TEXT(' ') ? Rest + 1 : nullptr;
		}

		// "<Path>" <PointerOffset> <0|1>: a known interface class, a non-negative offset and the
		// flag, nothing after.
		bool ReadInterface(const TCHAR* Value, FImplementedInterface& Out)
		{
			FString Path;
			const TCHAR* Cursor = ReadQuoted(Value, Path);
			// Exactly one space is accepted between the parts, as WriteStructLines writes them.
			if (!Cursor || *Cursor++ != TEXT(' '))
			{
				return false;
			}
			// The sum is 64 bits wide and checked after each digit, so 2147483648 is refused
			// before it could wrap, however many digits follow.
			int64 Offset = 0;
			int32 Digits = 0;
			for (; *Cursor >= TEXT('0') && *Cursor <= TEXT('9'); ++Cursor, ++Digits)
			{
				Offset = Offset * 10 + (*Cursor - TEXT('0'));
				if (Offset > MAX_int32)
				{
					return false;
				}
			}
			// Needs at least one digit, one space, then 0 or 1 as the last character. The
			// increment leaves the cursor on that flag, where it is read again below.
			if (Digits == 0 || *Cursor++ != TEXT(' ') || (*Cursor != TEXT('0') && *Cursor != TEXT('1')) || Cursor[1] != 0)
			{
				return false;
			}
			UClass* Interface = Path.IsEmpty() ? nullptr : Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, *Path));
			if (!Interface || !Interface->HasAnyClassFlags(CLASS_Interface))
			{
				return false;
			}
			// Out is written only after every check has passed.
			Out.Class = Interface;
			Out.PointerOffset = static_cast<int32>(Offset);
			Out.bImplementedByK2 = *Cursor == TEXT('1');
			return true;
		}

		int32 HexDigit(TCHAR Char)
		{
			// Accepts uppercase only, matching the digits WriteStructLines emits; -1 marks any
			// other character, which makes ApplyScript refuse the bytecode.
			if (Char >= TEXT('0') && Char <= TEXT('9'))
			{
				return Char - TEXT('0');
			}
			if (Char >= TEXT('A') && Char <= TEXT('F'))
			{
				return Char - TEXT('A') + 10;
			}
			return -1;
		}
	}

	bool IsSavedStruct(const UObject* Object)
	{
		// A null object gives false, so callers need no test of their own.
		return Object && Object->IsA(UStruct::StaticClass()) && !Object->HasAnyFlags(RF_MarkAsNative);
	}

	void WriteStructLines(const UStruct* Struct, FString& Body, TArray<UObject*>& OutReferenced)
	{
		// Written even without a super, in which case the path is empty.
		Body += TEXT("@Super");
		AppendReference(Body, Struct->GetSuperStruct(), OutReferenced);
		Body += TEXT("\n");
		if (const UClass* Class = Cast<UClass>(Struct))
		{
			Body += FString::Printf(TEXT("@ClassFlags %08X\n"), static_cast<uint32>(Class->ClassFlags));
			for (const FImplementedInterface& Interface : Class->Interfaces)
			{
				Body += TEXT("@Interface");
				AppendReference(Body, Interface.Class, OutReferenced);
				Body += FString::Printf(TEXT(" %d %d\n"), Interface.PointerOffset, Interface.bImplementedByK2 ? 1 : 0);
			}
		}
		if (const UFunction* Function = Cast<UFunction>(Struct))
		{
			Body += FString::Printf(TEXT("@FunctionFlags %08X\n"), static_cast<uint32>(Function->FunctionFlags));
			// Only functions with an event graph get this line; without it ApplyScript leaves the
			// two fields as they are.
			if (Function->EventGraphFunction)
			{
				Body += TEXT("@EventGraph");
				AppendReference(Body, Function->EventGraphFunction, OutReferenced);
				Body += FString::Printf(TEXT(" %d\n"), Function->EventGraphCallOffset);
			}
		}
		// Inherited properties are left out because they come back through the super; writing them
		// would declare them twice.
		for (TFieldIterator<FProperty> It(Struct, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			Body += TEXT("@Property ");
			AppendDescriptor(Body, *It, OutReferenced);
			Body += TEXT("\n");
		}
		if (Struct->Script.Num() > 0)
		{
			TArray<uint8> Bytes;
			FScriptSaver Saver(Bytes, OutReferenced);
			// SerializeScript takes a non-const struct, since the same function also loads
			// bytecode in ApplyScript; here it is given a saving archive.
			SerializeScript(const_cast<UStruct*>(Struct), Saver);
			Body += TEXT("@Script ");
			static const TCHAR Digits[] = TEXT("0123456789ABCDEF");
			for (uint8 Byte : Bytes)
			{
				// High half first: byte 175 is 10 and 15, written AF.
				Body.AppendChar(Digits[Byte >> 4]);
				Body.AppendChar(Digits[Byte & 15]);
			}
			Body += TEXT("\n");
		}
	}

	bool ApplyLayout(UStruct* Struct, const TArray<FString>& Lines, FString& OutError)
	{
		// Lines are applied one at a time, so after a refusal the struct keeps what earlier lines
		// gave it and must not be used as a finished type.
		const FString StructPath = Struct->GetPathName();
		auto Refuse = [&OutError, &StructPath](const FString& Line)
		{
			// Long lines are cut to 200 characters to keep the message readable.
			OutError = FString::Printf(TEXT("%s: the type line \"%s\" cannot be read"), *StructPath, *Line.Left(200));
			return false;
		};
		// At most one of these two is set. A flag line of the wrong kind, such as @ClassFlags on a
		// function, then matches no branch and is refused at the end.
		UFunction* Function = Cast<UFunction>(Struct);
		UClass* Class = Cast<UClass>(Struct);
		for (const FString& Line : Lines)
		{
			if (const TCHAR* Value = LineValue(Line, TEXT("@Super")))
			{
				FString Path;
				if (!ReadQuoted(SkipWhitespace(Value), Path))
				{
					return Refuse(Line);
				}
				UStruct* Super = Path.IsEmpty() ? nullptr : Cast<UStruct>(StaticFindObject(UStruct::StaticClass(), nullptr, *Path));
				// Refuses a super that is unknown, is the struct itself or already descends from
				// it, since a cycle would make walks up the super chain endless. Functions and
				// plain structs also need a super of exactly their own kind; classes are exempt,
				// as a parent may have a different metaclass.
				if (!Path.IsEmpty() && (!Super || Super == Struct || Super->IsChildOf(Struct) || (!Class && Super->GetClass() != Struct->GetClass())))
				{
					return Refuse(Line);
				}
				Struct->SetSuperStruct(Super);
			}
			else if (const TCHAR* ClassFlags = LineValue(Line, TEXT("@ClassFlags")); ClassFlags && Class)
			{
				// The native flag is cleared whatever the file says, because a type rebuilt from
				// text has no native part.
				Class->ClassFlags = EClassFlags(static_cast<uint32>(FCString::Strtoui64(ClassFlags, nullptr, 16)) & ~CLASS_Native);
			}
			else if (const TCHAR* Interface = LineValue(Line, TEXT("@Interface")); Interface && Class)
			{
				FImplementedInterface Read;
				if (!ReadInterface(Interface, Read))
				{
					return Refuse(Line);
				}
				Class->Interfaces.Add(Read);
			}
			else if (const TCHAR* FunctionFlags = LineValue(Line, TEXT("@FunctionFlags")); FunctionFlags && Function)
			{
				Function->FunctionFlags = EFunctionFlags(static_cast<uint32>(FCString::Strtoui64(FunctionFlags, nullptr, 16)));
			}
			else if (const TCHAR* Descriptor = LineValue(Line, TEXT("@Property")))
			{
				FDescriptorReader Reader(Descriptor);
				FProperty* Property = Reader.Read(Struct);
				// Until AddCppProperty takes it over, the property belongs to this function, so a
				// complete descriptor followed by extra text must still be deleted.
				if (!Property || !Reader.AtEnd())
				{
					delete Property;
					return Refuse(Line);
				}
				Struct->AddCppProperty(Property);
			}
			else if (!Line.StartsWith(TEXT("@EventGraph ")) && !Line.StartsWith(TEXT("@Script ")))
			{
				// Event graph and script lines are passed over here and left for ApplyScript; any
				// other unmatched line is an error.
				return Refuse(Line);
			}
		}
		if (Class)
		{
			UClass* Super = Class->GetSuperClass();
			// Without an explicit parent that has a constructor function, there would be nothing
			// to create instances with.
			if (!Super || !Super->ClassConstructor)
			{
				OutError = FString::Printf(TEXT("%s: a class needs a parent class"), *StructPath);
				return false;
			}
			// The class starts from its parent's size and alignment, so its own properties are
			// placed behind the inherited ones.
			Class->PropertiesSize = Super->GetPropertiesSize();
			Class->MinAlignment = Super->GetMinAlignment();
			Class->ClearFunctionMapsCaches();
		}
		// Linking computes offsets and size, so it has to follow the super and all the properties.
		Struct->StaticLink(true);
		if (Function)
		{
			Function->Bind();
			if (UClass* Owner = Cast<UClass>(Function->GetOuter()))
			{
				// Makes the function reachable by name from its class. The caches are cleared last
				// because an earlier lookup may have stored a result from before it was added.
				Owner->AddChildField(Function);
				Owner->AddFunctionToFunctionMap(Function, Function->GetFName());
				Owner->ClearFunctionMapsCaches();
			}
		}
		return true;
	}

	bool ApplyScript(UStruct* Struct, const TArray<FString>& Lines, FString& OutError)
	{
		for (const FString& Line : Lines)
		{
			if (const TCHAR* Value = LineValue(Line, TEXT("@EventGraph")))
			{
				UFunction* Function = Cast<UFunction>(Struct);
				FString Path;
				const TCHAR* Rest = ReadQuoted(SkipWhitespace(Value), Path);
				// The graph is looked up in this pass because it is another function, possibly
				// from the same package, that may not have existed during ApplyLayout.
				UFunction* Graph = Path.IsEmpty() ? nullptr : Cast<UFunction>(StaticFindObject(UFunction::StaticClass(), nullptr, *Path));
				if (!Function || !Rest || !Graph)
				{
					OutError = FString::Printf(TEXT("%s: the event graph \"%s\" is not known"), *Struct->GetPathName(), *Path);
					return false;
				}
				Function->EventGraphFunction = Graph;
				Function->EventGraphCallOffset = FCString::Atoi(Rest);
				continue;
			}
			const TCHAR* Hex = LineValue(Line, TEXT("@Script"));
			if (!Hex)
			{
				// Lines already handled by ApplyLayout are skipped, so both passes can take the
				// same list. A type without bytecode simply succeeds.
				continue;
			}
			TArray<uint8> Bytes;
			const int32 Length = FCString::Strlen(Hex);
			// Each byte takes two digits, so an odd length cannot be valid; the loop is then
			// skipped, which also keeps Index + 1 inside the text.
			bool bValid = Length % 2 == 0;
			Bytes.Reserve(Length / 2);
			for (int32 Index = 0; bValid && Index < Length; Index += 2)
			{
				const int32 High = HexDigit(Hex[Index]);
				const int32 Low = HexDigit(Hex[Index + 1]);
				bValid = High >= 0 && Low >= 0;
				Bytes.Add(static_cast<uint8>(High * 16 + Low));
			}
			Struct->Script.Empty();
			FMemoryReader Reader(Bytes, true);
			// All three must hold: clean hex, bytecode that loads, and no bytes left over. The
			// order ensures that badly decoded bytes never reach SerializeScript.
			if (!bValid || !SerializeScript(Struct, Reader) || !Reader.AtEnd())
			{
				// Drops whatever a failed load left behind, so the type does not keep half of its
				// bytecode.
				Struct->Script.Empty();
				OutError = FString::Printf(TEXT("%s: its bytecode cannot be read"), *Struct->GetPathName());
				return false;
			}
		}
		return true;
	}
}
