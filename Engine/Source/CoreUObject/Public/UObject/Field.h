#pragma once

#include "CoreMinimal.h"
#include "UObject/Class.h"

class FField;

// The class of a field ("IntProperty", "ObjectProperty", ...), with its super for IsA.
class COREUOBJECT_API FFieldClass
{
public:
	FFieldClass(const TCHAR* InName, FFieldClass* InSuper)
		: Name(InName), SuperClass(InSuper)
	{
	}
	FName GetFName() const { return Name; }
	FString GetName() const { return Name.ToString(); }
	FFieldClass* GetSuperClass() const { return SuperClass; }
	bool IsChildOf(const FFieldClass* Other) const
	{
		for (const FFieldClass* It = this; It; It = It->SuperClass)
		{
			if (It == Other)
			{
				return true;
			}
		}
		return false;
	}

private:
	FName Name;
	FFieldClass* SuperClass;
};

#define DECLARE_FIELD(TClass, TSuperClass) \
public: \
	typedef TSuperClass Super; \
	typedef TClass ThisClass; \
	static FFieldClass* StaticClass(); \
	FFieldClass* GetClass() const override { return StaticClass(); }

#define IMPLEMENT_FIELD(TClass) \
	FFieldClass* TClass::StaticClass() \
	{ \
		static FFieldClass Class(&TEXT(#TClass)[1], TClass::Super::StaticClass()); \
		return &Class; \
	}

// Where a field lives: a type (struct, class, function) or another field (a container's inner).
class FFieldVariant
{
public:
	FFieldVariant() = default;
	FFieldVariant(UObject* InObject)
		: Object(InObject)
	{
	}
	FFieldVariant(FField* InField)
		: Field(InField)
	{
	}
	bool IsUObject() const { return Object != nullptr; }
	UObject* ToUObject() const { return Object; }
	FField* ToField() const { return Field; }
	bool IsValid() const { return Object || Field; }

private:
	UObject* Object = nullptr;
	FField* Field = nullptr;
};

// A property or another field that is not an object. Owned by its struct (or outer field).
class COREUOBJECT_API FField
{
public:
	typedef FField ThisClass;
	static FFieldClass* StaticClass();
	virtual FFieldClass* GetClass() const { return StaticClass(); }

	FField(FFieldVariant InOwner, const FName& InName, EObjectFlags InFlags = RF_NoFlags);
	FField(const FField&) = delete;
	FField& operator=(const FField&) = delete;
	virtual ~FField() = default;

	// A copy of a property (with copies of its inner fields) owned by DestOwner, named DestName
	// (the source's name when none): same kind, flags, offset, types and metadata. The caller adds
	// it to its owner.
	static FField* Duplicate(const FField* InField, FFieldVariant DestOwner, const FName DestName = NAME_None);

	FName GetFName() const { return NamePrivate; }
	FString GetName() const { return NamePrivate.ToString(); }
	// The authored display name from metadata, or the name.
	FString GetAuthoredName() const;
	// The name an editor shows: the "DisplayName" metadata, else the name's display form. The text
	// is localizable (namespace "UObjectDisplayNames", the field's path name as key), so it shows
	// in the current language and keeps that source string.
	FText GetDisplayNameText() const;
	FFieldVariant GetOwnerVariant() const { return Owner; }
	UObject* GetOwnerUObject() const;
	UStruct* GetOwnerStruct() const;
	UClass* GetOwnerClass() const;
	template <typename T>
	T* GetOwner() const
	{
		UObject* Object = GetOwnerUObject();
		return Object && Object->IsA<T>() ? static_cast<T*>(Object) : nullptr;
	}
	// "/Script/Engine.Actor:Tags".
	FString GetPathName() const;
	FString GetFullName() const { return GetClass()->GetName() + TEXT(" ") + GetPathName(); }
	bool IsA(const FFieldClass* FieldClass) const { return GetClass()->IsChildOf(FieldClass); }
	template <typename T>
	bool IsA() const
	{
		return IsA(T::StaticClass());
	}

	bool HasMetaData(const TCHAR* Key) const { return MetaData.HasMetaData(FName(Key)); }
	bool HasMetaData(const FName& Key) const { return MetaData.HasMetaData(Key); }
	const FString& GetMetaData(const TCHAR* Key) const { return MetaData.GetMetaData(FName(Key)); }
	const FString& GetMetaData(const FName& Key) const { return MetaData.GetMetaData(Key); }
	void SetMetaData(const TCHAR* Key, const FString& Value) { MetaData.SetMetaData(FName(Key), Value); }
	void SetMetaData(const FName& Key, const FString& Value) { MetaData.SetMetaData(Key, Value); }
	void RemoveMetaData(const TCHAR* Key) { MetaData.RemoveMetaData(FName(Key)); }
	bool GetBoolMetaData(const TCHAR* Key) const { return MetaData.GetBoolMetaData(FName(Key)); }

	FField* Next = nullptr;
	FFieldVariant Owner;
	FName NamePrivate;
	EObjectFlags FlagsPrivate;
	FMetaDataMap MetaData;
};

template <typename T>
T* CastField(FField* Src)
{
	return Src && Src->IsA<T>() ? static_cast<T*>(Src) : nullptr;
}
template <typename T>
const T* CastField(const FField* Src)
{
	return Src && Src->IsA<T>() ? static_cast<const T*>(Src) : nullptr;
}
template <typename T>
T* CastFieldChecked(FField* Src)
{
	checkf(Src && Src->IsA<T>(), TEXT("CastFieldChecked may only be called with a field of the asked class"));
	return static_cast<T*>(Src);
}
template <typename T>
const T* CastFieldChecked(const FField* Src)
{
	checkf(Src && Src->IsA<T>(), TEXT("CastFieldChecked may only be called with a field of the asked class"));
	return static_cast<const T*>(Src);
}
