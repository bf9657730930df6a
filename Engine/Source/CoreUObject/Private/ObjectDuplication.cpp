/*
 * Copies an object together with everything inside it, and creates and finds default sub-objects.
 * Both duplication entry points lead to DuplicateObjects, which works in passes over one map from
 * original to copy: construct the copies, copy values, rewrite references, then notify. The order
 * matters because copied values still point at the originals until the reference pass, and that
 * pass needs the finished map. The same replacement helper also serves objects initialised from a
 * template, whose references move to their own sub-objects of the same names.
 */
#include "UObject/UObjectGlobals.h"
#include "UObject/ObjectDuplicationResolving.h"

#include "ObjectRegistry.h"
#include "Serialization/ArchiveReplaceObjectRef.h"
#include "Serialization/ArchiveUObject.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Script.h"
#include "UObject/UnrealType.h"

namespace
{
	// Walks the destination's class, since the two classes may differ. If the source is a B and
	// the destination a C, both derived from A, only A's properties are copied and C's own keep
	// what its constructor set.
	void CopySharedProperties(const UObject* Source, UObject* Dest)
	{
		const UClass* SourceClass = Source->GetClass();
		for (TFieldIterator<FProperty> It(Dest->GetClass()); It; ++It)
		{
			// The source holds a value for this property only if its class is, or derives from,
			// the struct that declares it; otherwise the property's offset would mean nothing in
			// the source's memory.
			if (SourceClass->IsChildOf(It->GetOwnerStruct()))
			{
				It->CopyCompleteValue_InContainer(Dest, Source);
			}
		}
	}
}

namespace
{
	// Records a property and its copy, and their inner fields pairwise.
	void MapFields(FField* Source, FField* Copy, TMap<FField*, FField*>& Fields)
	{
		// Ends the recursion where either side has no inner field.
		if (!Source || !Copy)
		{
			return;
		}
		Fields.Add(Source, Copy);
		// The static casts of Copy below rely on it being a duplicate of Source, and so of the
		// same property type. An array of enums recurses twice: array to enum property, then to
		// the underlying number.
		if (FArrayProperty* Array = CastField<FArrayProperty>(Source))
		{
			MapFields(Array->Inner, static_cast<FArrayProperty*>(Copy)->Inner, Fields);
		}
		else if (FSetProperty* Set = CastField<FSetProperty>(Source))
		{
			MapFields(Set->ElementProp, static_cast<FSetProperty*>(Copy)->ElementProp, Fields);
		}
		else if (FMapProperty* Map = CastField<FMapProperty>(Source))
		{
			MapFields(Map->KeyProp, static_cast<FMapProperty*>(Copy)->KeyProp, Fields);
			MapFields(Map->ValueProp, static_cast<FMapProperty*>(Copy)->ValueProp, Fields);
		}
		else if (FEnumProperty* Enum = CastField<FEnumProperty>(Source))
		{
			MapFields(Enum->GetUnderlyingProperty(), static_cast<FEnumProperty*>(Copy)->GetUnderlyingProperty(), Fields);
		}
	}

	// Rewrites the references of copied bytecode: objects through the duplication map, the
	// source's own properties to the copy's.
	class FScriptRemapArchive : public FArchiveUObject
	{
	public:
		// Both maps are held by reference and must outlive the archive.
		FScriptRemapArchive(const TMap<UObject*, UObject*>& InObjects, const TMap<FField*, FField*>& InFields)
			: Objects(InObjects), Fields(InFields)
		{
		}
		void SerializeObject(UObject*& Object) override
		{
			// An object that was not duplicated is not in the map, so the bytecode goes on naming
			// the original.
			if (UObject* const* Replacement = Objects.Find(Object))
			{
				Object = *Replacement;
			}
		}
		void SerializeField(FField*& Field) override
		{
			if (FField* const* Replacement = Fields.Find(Field))
			{
				Field = *Replacement;
			}
		}
		void SerializeName(FName&) override {}

	private:
		const TMap<UObject*, UObject*>& Objects;
		const TMap<FField*, FField*>& Fields;
	};

	// The parts of a struct or function that are not reflected properties: its own properties,
	// layout, bytecode and, for functions, flags, parameter counts and native entry.
	void CopyStructData(const UStruct* Source, UStruct* Dest, const TMap<UObject*, UObject*>& Objects)
	{
		Dest->SetSuperStruct(Source->GetSuperStruct());
		Dest->MetaData = Source->MetaData;
		TMap<FField*, FField*> Fields;
		// Inherited properties are left out: the copy reaches them through the super struct set
		// above, and duplicating them would declare them twice.
		for (TFieldIterator<FProperty> It(Source, EFieldIteratorFlags::ExcludeSuper); It; ++It)
		{
			FProperty* Copy = static_cast<FProperty*>(FField::Duplicate(*It, Dest));
			Dest->AddCppProperty(Copy);
			// The map must hold each property of the source before the bytecode is remapped below,
			// as instructions refer to properties by pointer.
			MapFields(*It, Copy, Fields);
		}
		Dest->PropertiesSize = Source->PropertiesSize;
		Dest->MinAlignment = Source->MinAlignment;
		// A plain copy of the bytes, whose embedded pointers still name the source's properties
		// and objects until the remap at the end.
		Dest->Script = Source->Script;
		if (const UFunction* SourceFunction = Cast<UFunction>(Source))
		{
			UFunction* DestFunction = static_cast<UFunction*>(Dest);
			DestFunction->FunctionFlags = SourceFunction->FunctionFlags;
			DestFunction->NumParms = SourceFunction->NumParms;
			DestFunction->ParmsSize = SourceFunction->ParmsSize;
			DestFunction->ReturnValueOffset = SourceFunction->ReturnValueOffset;
			DestFunction->RPCId = SourceFunction->RPCId;
			DestFunction->RPCResponseId = SourceFunction->RPCResponseId;
			DestFunction->Func = SourceFunction->Func;
			DestFunction->Invoker = SourceFunction->Invoker;
			DestFunction->EventGraphFunction = SourceFunction->EventGraphFunction;
			DestFunction->EventGraphCallOffset = SourceFunction->EventGraphCallOffset;
		}
		else if (const UScriptStruct* SourceStruct = Cast<UScriptStruct>(Source))
		{
			static_cast<UScriptStruct*>(Dest)->StructFlags = SourceStruct->StructFlags;
			static_cast<UScriptStruct*>(Dest)->CppStructOps = SourceStruct->CppStructOps;
		}
		// Runs last, when the script, the properties and the field map are all in place. Objects
		// already lists each copy, so bytecode may refer to an object whose own values are copied
		// later.
		if (Dest->Script.Num() > 0)
		{
			FScriptRemapArchive Remap(Objects, Fields);
			SerializeScript(Dest, Remap);
		}
	}
}

void ReplaceObjectReferences(UObject* Target, const TMap<UObject*, UObject*>& ReplacementMap)
{
	// Constructing the archive does the whole replacement; nothing is called on it afterwards.
	FArchiveReplaceObjectRefBase Replace(Target, ReplacementMap);
}

UObject* UObject::CreateDefaultSubobject(FName SubobjectName, UClass* ReturnType, bool bTransient)
{
	checkf(ReturnType && !SubobjectName.IsNone(), TEXT("CreateDefaultSubobject may only be called with a class and a name"));
	// The sub-object takes only these three flags from its owner. A public, transient owner gives
	// RF_DefaultSubObject, RF_Public and RF_Transient; its other flags are not passed on.
	EObjectFlags Flags = EObjectFlags(RF_DefaultSubObject | (GetFlags() & (RF_Public | RF_Transient | RF_ArchetypeObject)));
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		Flags = EObjectFlags(Flags | RF_ArchetypeObject | RF_Public);
	}
	if (bTransient)
	{
		Flags = EObjectFlags(Flags | RF_Transient);
	}
	return StaticConstructObject(ReturnType, this, SubobjectName, Flags);
}

UObject* UObject::GetDefaultSubobjectByName(FName ToFind) const
{
	// The null class accepts an object of any class under that name.
	UObject* Found = StaticFindObjectFast(nullptr, const_cast<UObject*>(this), ToFind);
	return Found && Found->HasAnyFlags(RF_DefaultSubObject) ? Found : nullptr;
}

void UObject::GetDefaultSubobjects(TArray<UObject*>& OutDefaultSubobjects) const
{
	TArray<UObject*> Inner;
	// Not recursive: default sub-objects nested in other sub-objects are not reported. Results are
	// appended, so what the caller's array already held stays.
	GetObjectsWithOuter(this, Inner, false);
	for (UObject* Object : Inner)
	{
		if (Object->HasAnyFlags(RF_DefaultSubObject))
		{
			OutDefaultSubobjects.Add(Object);
		}
	}
}

namespace UE::CoreUObject::Private
{
	// After an object's properties came from a template, its references to the template's default
	// sub-objects point to its own sub-objects of the same names.
	void RedirectDefaultSubobjects(const UObject* Template, UObject* Object)
	{
		TArray<UObject*> TemplateSubobjects;
		Template->GetDefaultSubobjects(TemplateSubobjects);
		if (TemplateSubobjects.IsEmpty())
		{
			return;
		}
		TMap<UObject*, UObject*> Map;
		for (UObject* Subobject : TemplateSubobjects)
		{
			// Where the object has no default sub-object of that name, no pair is added and its
			// reference keeps pointing to the template's.
			if (UObject* Own = Object->GetDefaultSubobjectByName(Subobject->GetFName()))
			{
				Map.Add(Subobject, Own);
			}
		}
		if (!Map.IsEmpty())
		{
			ReplaceObjectReferences(Object, Map);
		}
	}
}

namespace
{
	// Replaces, in what Target's Serialize visits, references to copied objects by their copies and
	// references outside the copies' package by the resolver's answers.
	class FArchiveReplaceOrResolve : public FArchiveUObject
	{
	public:
		// The function reference does not own its callable, and the map is held by reference too,
		// so both must outlive the archive.
		FArchiveReplaceOrResolve(const TMap<UObject*, UObject*>& InCopies, const UObject* InDestPackage, TFunctionRef<UObject*(UObject*)> InResolve)
			: Copies(InCopies), DestPackage(InDestPackage), Resolve(InResolve)
		{
			ArIsObjectReferenceCollector = true;
		}
		void Visit(UObject* Target) { Target->Serialize(*this); }
		void SerializeObject(UObject*& Object) override
		{
			if (!Object)
			{
				return;
			}
			// The order of the tests matters: copies win first, then references already inside the
			// destination package stay as they are, and only the rest reach the resolver. Its
			// answer is stored unchecked, null included.
			if (UObject* const* Copy = Copies.Find(Object))
			{
				Object = *Copy;
			}
			else if (Object->GetOutermost() != DestPackage)
			{
				Object = Resolve(Object);
			}
		}
		void SerializeName(FName&) override {}
		void SerializeField(FField*&) override {}

	private:
		const TMap<UObject*, UObject*>& Copies;
		const UObject* DestPackage;
		TFunctionRef<UObject*(UObject*)> Resolve;
	};

	UObject* DuplicateObjects(const UObject* SourceObject, UObject* DestOuter, FName DestName, EObjectFlags FlagMask, UClass* DestClass,
		const TFunctionRef<UObject*(UObject*)>* ResolveOutside, TArray<UObject*>* OutCopies)
	{
		checkf(SourceObject, TEXT("StaticDuplicateObject may only be called with a source object"));
		UClass* TopClass = DestClass ? DestClass : SourceObject->GetClass();
		TArray<UObject*> Inner;
		GetObjectsWithOuter(SourceObject, Inner, true);

		TMap<UObject*, UObject*> Map;
		Map.Reserve(Inner.Num() + 1);
		// Masking out RF_ClassDefaultObject makes the copy of a class default object an ordinary
		// instance, whatever FlagMask allows.
		UObject* Top = StaticConstructObject(TopClass, DestOuter, DestName, EObjectFlags(SourceObject->GetFlags() & FlagMask & ~RF_ClassDefaultObject));
		Map.Add(const_cast<UObject*>(SourceObject), Top);
		// Outers come before the objects inside them, so each copy's outer exists already.
		for (UObject* Original : Inner)
		{
			UObject* CopyOuter = Map.FindRef(Original->GetOuter());
			// Constructing the outer may already have made this object, so it is looked up before
			// a new one is made. A reused one keeps the flags it was constructed with; FlagMask is
			// not applied to it.
			UObject* Existing = StaticFindObjectFastInternal(nullptr, CopyOuter, Original->GetFName());
			// Default sub-objects made by the copy's constructor are reused.
			UObject* Copy = Existing && Existing->GetClass() == Original->GetClass()
				? Existing
				: StaticConstructObject(Original->GetClass(), CopyOuter, Original->GetFName(), EObjectFlags(Original->GetFlags() & FlagMask));
			Map.Add(Original, Copy);
		}
		// A separate pass, because remapping bytecode needs the copies of all objects, including
		// those later in the map.
		for (const TPair<UObject*, UObject*>& Pair : Map)
		{
			CopySharedProperties(Pair.Key, Pair.Value);
			const UStruct* SourceStruct = Cast<UStruct>(Pair.Key);
			// Classes are left out, and the destination is tested as well because the caller may
			// have asked for another class for the top object.
			if (SourceStruct && !SourceStruct->IsA(UClass::StaticClass()) && Pair.Value->IsA(UStruct::StaticClass()))
			{
				CopyStructData(SourceStruct, static_cast<UStruct*>(Pair.Value), Map);
			}
		}
		if (ResolveOutside)
		{
			FArchiveReplaceOrResolve Replace(Map, Top->GetOutermost(), *ResolveOutside);
			for (const TPair<UObject*, UObject*>& Pair : Map)
			{
				Replace.Visit(Pair.Value);
			}
		}
		else
		{
			for (const TPair<UObject*, UObject*>& Pair : Map)
			{
				ReplaceObjectReferences(Pair.Value, Map);
			}
		}
		// Comes after the reference pass, so a PostDuplicate that looks at other copies finds them
		// filled in and pointing to each other.
		for (const TPair<UObject*, UObject*>& Pair : Map)
		{
			Pair.Value->PostDuplicate(false);
		}
		if (OutCopies)
		{
			// Drops what the caller's array held. The list includes the top object and the reused
			// default sub-objects.
			OutCopies->Reset(Map.Num());
			for (const TPair<UObject*, UObject*>& Pair : Map)
			{
				OutCopies->Add(Pair.Value);
			}
		}
		return Top;
	}
}

UObject* StaticDuplicateObject(const UObject* SourceObject, UObject* DestOuter, FName DestName, EObjectFlags FlagMask, UClass* DestClass)
{
	// Without a resolver, references to objects outside the source stay unchanged.
	return DuplicateObjects(SourceObject, DestOuter, DestName, FlagMask, DestClass, nullptr, nullptr);
}

UObject* StaticDuplicateObjectResolving(const UObject* SourceObject, UObject* DestOuter, FName DestName,
	TFunctionRef<UObject*(UObject*)> ResolveOutside, TArray<UObject*>* OutCopies, EObjectFlags FlagMask)
{
	return DuplicateObjects(SourceObject, DestOuter, DestName, FlagMask, nullptr, &ResolveOutside, OutCopies);
}
