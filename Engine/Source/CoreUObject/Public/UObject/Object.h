#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

class UClass;
class UFunction;
class UPackage;
class UWorld;
class FArchive;
class FFrame;
class UStruct;
class FReferenceCollector;
struct FPropertyChangedEvent;
class FProperty;

// Declares the reflection hooks of a class written by hand (the header tool writes the same for
// reflected classes). TPackage is the long name of the class's script package.
#define DECLARE_CLASS(TClass, TSuperClass, TStaticFlags, TPackage) \
public: \
	typedef TSuperClass Super; \
	typedef TClass ThisClass; \
	static UClass* StaticClass(); \
	static constexpr EClassFlags StaticClassFlags = EClassFlags(TStaticFlags); \
	static const TCHAR* StaticPackage() { return TEXT(TPackage); } \
	static void __DefaultConstructor(void* Memory) { new (Memory) TClass(); }

// Defines StaticClass() of a class declared with DECLARE_CLASS; RegisterFn (or nullptr) adds its
// properties, functions and metadata once the class exists.
#define IMPLEMENT_CLASS(TClass, RegisterFn) \
	UClass* TClass::StaticClass() \
	{ \
		static UClass* Private = nullptr; \
		if (!Private) \
		{ \
			UE::CoreUObject::Private::GetPrivateStaticClassBody(StaticPackage(), &TEXT(#TClass)[1], Private, \
				static_cast<int32>(sizeof(TClass)), static_cast<int32>(alignof(TClass)), StaticClassFlags, \
				&TClass::Super::StaticClass, &TClass::__DefaultConstructor, RegisterFn); \
		} \
		return Private; \
	} \
	static const UE::CoreUObject::Private::FCompiledInDefer Z_CompiledInDefer_##TClass( \
		UE::CoreUObject::Private::ECompiledInKind::Class, []() { (void)TClass::StaticClass(); });

namespace UE::CoreUObject::Private
{
	using FClassConstructor = void (*)(void* Memory);
	using FClassRegister = void (*)(UClass* Class);
	COREUOBJECT_API void GetPrivateStaticClassBody(const TCHAR* PackageName, const TCHAR* Name, UClass*& ReturnClass, int32 Size,
		int32 Alignment, EClassFlags Flags, UClass* (*SuperFn)(), FClassConstructor Constructor, FClassRegister RegisterFn);

	// Native types of a module are recorded while the module's statics are made (nothing of the
	// object system runs then) and registered together before the object system is next used.
	// Enums go first, then structs, then classes; within a kind the order is that of declaration
	// in each generated file, the files in link order (fixed by the build).
	enum class ECompiledInKind : uint8
	{
		Enum,
		Struct,
		Class
	};
	struct COREUOBJECT_API FCompiledInDefer
	{
		FCompiledInDefer(ECompiledInKind Kind, void (*Register)());
	};
}

// Registers every native class, struct and enum recorded by the modules loaded so far. Look-ups
// and iterations over objects call it first, so a type is found by path, iterated and enumerated
// as a derived class before anything named it; its StaticClass() still registers it on demand.
COREUOBJECT_API void ProcessNewlyLoadedUObjects();

// The base of every object. Name, outer, class and flags are set before the C++ constructor runs
// (NewObject passes them through a per-thread construction record), so constructors may create
// sub-objects and read their own identity.
class COREUOBJECT_API UObject
{
public:
	typedef UObject ThisClass;
	static UClass* StaticClass();
	static constexpr EClassFlags StaticClassFlags = CLASS_Native;
	static const TCHAR* StaticPackage() { return TEXT("/Script/CoreUObject"); }
	static void __DefaultConstructor(void* Memory) { new (Memory) UObject(); }

	UObject();
	UObject(const UObject&) = delete;
	UObject& operator=(const UObject&) = delete;
	virtual ~UObject();

	FORCEINLINE FName GetFName() const { return NamePrivate; }
	FORCEINLINE FString GetName() const { return NamePrivate.ToString(); }
	FORCEINLINE UObject* GetOuter() const { return OuterPrivate; }
	FORCEINLINE UClass* GetClass() const { return ClassPrivate; }
	FORCEINLINE int32 GetUniqueID() const { return InternalIndex; }

	FORCEINLINE EObjectFlags GetFlags() const { return ObjectFlags; }
	FORCEINLINE void SetFlags(EObjectFlags NewFlags) { ObjectFlags = EObjectFlags(ObjectFlags | NewFlags); }
	FORCEINLINE void ClearFlags(EObjectFlags Flags) { ObjectFlags = EObjectFlags(ObjectFlags & ~Flags); }
	FORCEINLINE bool HasAnyFlags(EObjectFlags Flags) const { return (ObjectFlags & Flags) != 0; }
	FORCEINLINE bool HasAllFlags(EObjectFlags Flags) const { return (ObjectFlags & Flags) == Flags; }

	bool HasAnyInternalFlags(EInternalObjectFlags Flags) const;
	void AddToRoot();
	void RemoveFromRoot();
	bool IsRooted() const;
	// Garbage objects stay in memory until the next collection but are no longer valid.
	void MarkAsGarbage();
	void ClearGarbage();
	bool IsGarbage() const;
	bool IsUnreachable() const;

	UPackage* GetOutermost() const;
	// The package the object is saved in: the external package of the object or of the nearest
	// outer that has one, else the outermost package.
	UPackage* GetPackage() const;
	// An object saved in a package other than its outer's (an external actor or object of a
	// level) names that package here; null for every other object. The object keeps the package
	// from being collected. Objects inside it are saved with it unless they have one of their own.
	UPackage* GetExternalPackage() const { return ExternalPackagePrivate; }
	void SetExternalPackage(UPackage* InPackage);
	UObject* GetTypedOuter(const UClass* Target) const;
	template <typename T>
	T* GetTypedOuter() const
	{
		return static_cast<T*>(GetTypedOuter(T::StaticClass()));
	}
	bool IsIn(const UObject* SomeOuter) const;
	bool IsA(const UClass* SomeBase) const;
	template <typename T>
	bool IsA() const
	{
		return IsA(T::StaticClass());
	}
	// A default object or an archetype.
	bool IsTemplate() const { return HasAnyFlags(EObjectFlags(RF_ClassDefaultObject | RF_ArchetypeObject)); }
	UObject* GetArchetype() const;

	// "/Pkg/Path.Object": ":" after the first object below the package, "." elsewhere. Relative to
	// StopOuter when one is given; StopOuter itself gives "None".
	FString GetPathName(const UObject* StopOuter = nullptr) const;
	void GetPathName(const UObject* StopOuter, FString& Result) const;
	// The class name, a blank and the path name.
	FString GetFullName(const UObject* StopOuter = nullptr) const;

	// Gives the object a new name and/or outer. A name already used in the target outer by another
	// object refuses the rename (false).
	bool Rename(const TCHAR* NewName = nullptr, UObject* NewOuter = nullptr, uint32 Flags = 0);

	void MarkPackageDirty() const;
	// Tells the editor the object is about to change: an open transaction (GUndo) records the
	// state of an RF_Transactional object first, the package is marked dirty when asked, and
	// FCoreUObjectDelegates::OnObjectModified is raised. True when a transaction recorded it.
	bool Modify(bool bAlwaysMarkDirty = true);

	// Creates a sub-object inside this object while it is being constructed, named Name. Objects
	// made from this one later get their own copy of it (references to it are redirected).
	template <typename T>
	T* CreateDefaultSubobject(FName SubobjectName, bool bTransient = false)
	{
		return static_cast<T*>(CreateDefaultSubobject(SubobjectName, T::StaticClass(), bTransient));
	}
	UObject* CreateDefaultSubobject(FName SubobjectName, UClass* ReturnType, bool bTransient = false);
	UObject* GetDefaultSubobjectByName(FName ToFind) const;
	void GetDefaultSubobjects(TArray<UObject*>& OutDefaultSubobjects) const;

	virtual void PostInitProperties() {}
#if WITH_EDITOR
	// Called before an edit of one of the object's properties in the editor.
	virtual void PreEditChange(FProperty*) {}
	// Called after an edit of one of the object's properties in the editor.
	virtual void PostEditChangeProperty(FPropertyChangedEvent& PropertyChangedEvent);
	// Around an undo or redo that restored the object's recorded state.
	virtual void PreEditUndo() {}
	virtual void PostEditUndo() {}
#endif

	// Configuration. A class declared with a config name reads and writes its Config properties in
	// the section "/Script/<Module>.<Class>" of that configuration. LoadConfig fills them from
	// Filename (the class's configuration when null); SaveConfig writes them there;
	// TryUpdateDefaultConfigFile writes them into the project's "Default<Config>.ini".
	void LoadConfig(UClass* ConfigClass = nullptr, const TCHAR* Filename = nullptr);
	void SaveConfig(const FString& Filename = FString());
	bool TryUpdateDefaultConfigFile(const FString& SpecificFileLocation = FString(), bool bWarnIfFail = true);
	FString GetDefaultConfigFilename() const;
	// Called on each object made by StaticDuplicateObject once its properties are copied.
	virtual void PostDuplicate(bool bDuplicateForPIE) { (void)bDuplicateForPIE; }
	virtual void PostLoad() {}
	virtual void BeginDestroy() { SetFlags(RF_BeginDestroyed); }
	virtual void FinishDestroy() { SetFlags(RF_FinishDestroyed); }
	// Tagged properties of the object's class; see UStruct::SerializeTaggedProperties.
	virtual void Serialize(FArchive& Ar);
	virtual UWorld* GetWorld() const;
	// Public, not transient, directly inside its package and not a default object.
	virtual bool IsAsset() const;
	virtual bool IsEditorOnly() const { return false; }

	// A name and value the asset registry keeps for an asset, loaded or not.
	struct FAssetRegistryTag
	{
		enum ETagType
		{
			TT_Hidden,
			TT_Alphabetical,
			TT_Numerical,
			TT_Dimensional,
			TT_Chronological,
		};
		FAssetRegistryTag(FName InName, const FString& InValue, ETagType InType)
			: Name(InName), Type(InType), Value(InValue)
		{
		}
		FName Name;
		ETagType Type;
		FString Value;
	};
	// The tags of this object as an asset: by default the export text of its properties flagged
	// CPF_AssetRegistrySearchable. Saving a package records them, so a scan of the file gives the
	// same tags as the asset in memory.
	virtual void GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const;
	static void AddReferencedObjects(UObject* This, FReferenceCollector& Collector);

	// The address of this object's C++ part for a native interface it implements (by the class or
	// a super), or null.
	void* GetNativeInterfaceAddress(const UClass* InterfaceClass) const;

	UFunction* FindFunction(FName InName) const;
	UFunction* FindFunctionChecked(FName InName) const;
	// Calls a function with a parameter block laid out as the function's parameters. A script
	// function gets a locals block of its PropertiesSize with the parameters copied in, and its out
	// parameters and return value are copied back; a native function runs its native entry.
	virtual void ProcessEvent(UFunction* Function, void* Parms);
	// Calls Function on this object with its arguments read from Stack's bytecode (script to
	// script or script to native); the return value goes to Result (may be null).
	void CallFunction(FFrame& Stack, void* const Result, UFunction* Function);
	// The native entry of every script function: runs Stack's bytecode until it returns.
	static void ProcessInternal(UObject* Context, FFrame& Stack, void* const Result);

private:
	friend class UClass;
	friend struct FUObjectArray;
	friend struct FObjectRegistry;

	EObjectFlags ObjectFlags;
	int32 InternalIndex;
	UClass* ClassPrivate;
	FName NamePrivate;
	UObject* OuterPrivate;
	UPackage* ExternalPackagePrivate = nullptr;
};

// Not null and not marked as garbage.
COREUOBJECT_API bool IsValid(const UObject* Test);
