#include "UObject/UObjectGlobals.h"

#include "ObjectRegistry.h"
#include "UObject/GarbageCollection.h"
#include "UObject/UnrealType.h"

namespace
{
	// Rewrites references through a map while the properties of one object are walked.
	class FReplaceCollector : public FReferenceCollector
	{
	public:
		explicit FReplaceCollector(const TMap<UObject*, UObject*>& InMap)
			: Map(InMap)
		{
		}
		void HandleObjectReference(UObject*& Object, const UObject* ReferencingObject) override
		{
			(void)ReferencingObject;
			if (UObject* const* Replacement = Map.Find(Object))
			{
				Object = *Replacement;
			}
		}

	private:
		const TMap<UObject*, UObject*>& Map;
	};

	void CopySharedProperties(const UObject* Source, UObject* Dest)
	{
		const UClass* SourceClass = Source->GetClass();
		for (TFieldIterator<FProperty> It(Dest->GetClass()); It; ++It)
		{
			if (SourceClass->IsChildOf(It->GetOwnerStruct()))
			{
				It->CopyCompleteValue_InContainer(Dest, Source);
			}
		}
	}
}

void ReplaceObjectReferences(UObject* Target, const TMap<UObject*, UObject*>& ReplacementMap)
{
	FReplaceCollector Collector(ReplacementMap);
	Collector.AddPropertyReferences(Target->GetClass(), Target, Target);
}

UObject* UObject::CreateDefaultSubobject(FName SubobjectName, UClass* ReturnType, bool bTransient)
{
	checkf(ReturnType && !SubobjectName.IsNone(), TEXT("CreateDefaultSubobject may only be called with a class and a name"));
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
	UObject* Found = StaticFindObjectFast(nullptr, const_cast<UObject*>(this), ToFind);
	return Found && Found->HasAnyFlags(RF_DefaultSubObject) ? Found : nullptr;
}

void UObject::GetDefaultSubobjects(TArray<UObject*>& OutDefaultSubobjects) const
{
	TArray<UObject*> Inner;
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

UObject* StaticDuplicateObject(const UObject* SourceObject, UObject* DestOuter, FName DestName, EObjectFlags FlagMask, UClass* DestClass)
{
	checkf(SourceObject, TEXT("StaticDuplicateObject may only be called with a source object"));
	UClass* TopClass = DestClass ? DestClass : SourceObject->GetClass();
	TArray<UObject*> Inner;
	GetObjectsWithOuter(SourceObject, Inner, true);

	TMap<UObject*, UObject*> Map;
	UObject* Top = StaticConstructObject(TopClass, DestOuter, DestName, EObjectFlags(SourceObject->GetFlags() & FlagMask & ~RF_ClassDefaultObject));
	Map.Add(const_cast<UObject*>(SourceObject), Top);
	// Outers come before the objects inside them, so each copy's outer exists already.
	for (UObject* Original : Inner)
	{
		UObject* CopyOuter = Map.FindRef(Original->GetOuter());
		UObject* Existing = StaticFindObjectFastInternal(nullptr, CopyOuter, Original->GetFName());
		// Default sub-objects made by the copy's constructor are reused.
		UObject* Copy = Existing && Existing->GetClass() == Original->GetClass()
			? Existing
			: StaticConstructObject(Original->GetClass(), CopyOuter, Original->GetFName(), EObjectFlags(Original->GetFlags() & FlagMask));
		Map.Add(Original, Copy);
	}
	for (const TPair<UObject*, UObject*>& Pair : Map)
	{
		CopySharedProperties(Pair.Key, Pair.Value);
	}
	for (const TPair<UObject*, UObject*>& Pair : Map)
	{
		ReplaceObjectReferences(Pair.Value, Map);
	}
	for (const TPair<UObject*, UObject*>& Pair : Map)
	{
		Pair.Value->PostDuplicate(false);
	}
	return Top;
}
