/*
 * Copies a Mod's function into a host class and rewrites the copy's bytecode to refer to the
 * host's members instead of those of the class it was written in. CopyIntoHost duplicates the
 * function, retypes the copy's own properties, then walks its script through the rebind archive,
 * which swaps class, function and property references for their counterparts. AreRebindCompatible
 * decides whether a property found by name may stand in for the referenced one. A reference that
 * finds no counterpart leaves its text in the archive's Error, and CopyIntoHost then returns null.
 */
#include "QuorvelFunctionPatches.h"

#include "Packages/QuorvelFunctionPatchTexts.h"
#include "Patches/QuorvelFunctionRebindArchive.h"

#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/Script.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UnrealType.h"

namespace Messages = QuorvelFunctionPatchMessages;

FQuorvelFunctionRebindArchive::FQuorvelFunctionRebindArchive(UClass* InFrom, UClass* InHost, UFunction* InSource, UFunction* InCopy)
	: From(InFrom), Host(InHost), Source(InSource), Copy(InCopy)
{
	ArIsObjectReferenceCollector = true;
}

void FQuorvelFunctionRebindArchive::SerializeObject(UObject*& Object)
{
	if (Object == nullptr)
	{
		return;
	}
	if (Object == From)
	{
		Object = Host;
		return;
	}
	// Only functions that From itself declares need a counterpart; one inherited from a parent
	// class keeps its pointer.
	UFunction* Function = Cast<UFunction>(Object);
	if (Function == nullptr || Function->GetOwnerClass() != From)
	{
		return;
	}
	// The look-up also covers the host's parent classes, so an inherited function can serve as the
	// counterpart.
	if (UFunction* Counterpart = Host->FindFunctionByName(Function->GetFName()))
	{
		Object = Counterpart;
		return;
	}
	Error = Messages::MissingHostFunction + Function->GetName();
}

void FQuorvelFunctionRebindArchive::SerializeField(FField*& Field)
{
	FProperty* Referenced = CastField<FProperty>(Field);
	if (Referenced == nullptr)
	{
		return;
	}
	const UStruct* Owner = Referenced->GetOwnerStruct();
	if (Owner == From)
	{
		FProperty* Counterpart = Host->FindPropertyByName(Referenced->GetFName());
		if (Counterpart != nullptr && QuorvelFunctionPatches::AreRebindCompatible(Counterpart, Referenced, From, Host))
		{
			Field = Counterpart;
			return;
		}
		Error = Messages::IncompatibleHostProperty + Referenced->GetName();
		return;
	}
	// Parameters and locals of the source function move to the property of the same name in the
	// copy. Properties owned by any other struct stay as they are.
	if (Owner == Source)
	{
		FProperty* Counterpart = Copy->FindPropertyByName(Referenced->GetFName());
		if (Counterpart != nullptr && QuorvelFunctionPatches::AreRebindCompatible(Counterpart, Referenced, From, Host))
		{
			Field = Counterpart;
			return;
		}
		Error = Messages::LocalNotRebound + Referenced->GetName();
	}
}

// Replaces From by To in a property's declared type, going down through array, set and map
// elements. For a map from From to an array of From, the key changes directly and the value
// through one more step of recursion.
void QuorvelFunctionPatches::RetypeProperty(FProperty* Property, UClass* From, UClass* To)
{
	if (Property == nullptr)
	{
		return;
	}
	if (FArrayProperty* Array = CastField<FArrayProperty>(Property))
	{
		RetypeProperty(Array->Inner, From, To);
	}
	else if (FSetProperty* Set = CastField<FSetProperty>(Property))
	{
		RetypeProperty(Set->ElementProp, From, To);
	}
	else if (FMapProperty* Map = CastField<FMapProperty>(Property))
	{
		RetypeProperty(Map->KeyProp, From, To);
		RetypeProperty(Map->ValueProp, From, To);
	}
	else if (FClassProperty* Class = CastField<FClassProperty>(Property))
	{
		// A class property is also an object property, so this branch has to come before the
		// FObjectPropertyBase one; here the class to swap is the MetaClass, not the PropertyClass.
		if (Class->MetaClass == From)
		{
			Class->SetMetaClass(To);
		}
	}
	else if (FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Property))
	{
		if (Object->PropertyClass == From)
		{
			Object->SetPropertyClass(To);
		}
	}
}

// Accepts identical types, or types that differ only in that Candidate names To where Referenced
// names From. The test has a direction: swapping the two arguments changes the answer.
bool QuorvelFunctionPatches::AreRebindCompatible(const FProperty* Candidate, const FProperty* Referenced, UClass* From, UClass* To)
{
	if (Candidate == nullptr || Referenced == nullptr)
	{
		return false;
	}
	if (Candidate->SameType(Referenced))
	{
		return true;
	}
	// Equal property classes are what make the casts of Referenced below non-null, so this test
	// must stay ahead of them.
	if (Candidate->GetClass() != Referenced->GetClass())
	{
		return false;
	}
	if (const FArrayProperty* Array = CastField<FArrayProperty>(Candidate))
	{
		return AreRebindCompatible(Array->Inner, CastField<FArrayProperty>(Referenced)->Inner, From, To);
	}
	if (const FSetProperty* Set = CastField<FSetProperty>(Candidate))
	{
		return AreRebindCompatible(Set->ElementProp, CastField<FSetProperty>(Referenced)->ElementProp, From, To);
	}
	if (const FMapProperty* Map = CastField<FMapProperty>(Candidate))
	{
		const FMapProperty* Other = CastField<FMapProperty>(Referenced);
		return AreRebindCompatible(Map->KeyProp, Other->KeyProp, From, To) && AreRebindCompatible(Map->ValueProp, Other->ValueProp, From, To);
	}
	if (const FClassProperty* Class = CastField<FClassProperty>(Candidate))
	{
		const FClassProperty* Other = CastField<FClassProperty>(Referenced);
		return Class->PropertyClass == Other->PropertyClass && Class->MetaClass == To && Other->MetaClass == From;
	}
	if (const FObjectPropertyBase* Object = CastField<FObjectPropertyBase>(Candidate))
	{
		return Object->PropertyClass == To && CastField<FObjectPropertyBase>(Referenced)->PropertyClass == From;
	}
	return false;
}

UFunction* QuorvelFunctionPatches::CopyIntoHost(UFunction* Source, UClass* Host, FString& OutError)
{
	checkf(Source != nullptr && Host != nullptr, TEXT("CopyIntoHost may only be called with a function and a host class"));
	OutError.Reset();
	const FName Name = QuorvelFunctionPatchText::UniqueName(Host, TEXT("__QuorvelFunction"));
	UFunction* Copy = static_cast<UFunction*>(StaticDuplicateObject(Source, Host, Name, RF_AllFlags));
	Copy->ClearFlags(EObjectFlags(RF_Public | RF_Standalone));
	Copy->SetFlags(RF_Transient);
	// Relinking works out the copy's property offsets and parameter size, which the parameter
	// layout comparison in validation reads.
	Copy->StaticLink(true);
	Copy->Bind();

	UClass* From = Source->GetOwnerClass();
	for (TFieldIterator<FProperty> It(Copy, EFieldIteratorFlags::ExcludeSuper); It; ++It)
	{
		RetypeProperty(*It, From, Host);
	}
	// Cuts the copy's link to an event graph, so that it runs from its own bytecode.
	Copy->EventGraphFunction = nullptr;
	Copy->EventGraphCallOffset = 0;

	FQuorvelFunctionRebindArchive Rebind(From, Host, Source, Copy);
	int32 Code = 0;
	// Each call handles one expression with those nested in it and moves Code past it, so the loop
	// ends when Code reaches the end of the script.
	while (Code < Copy->Script.Num())
	{
		if (SerializeScriptExpr(Copy, Code, Rebind) == EX_Max || Rebind.IsError())
		{
			// A partly rebound copy is never handed out; the collector takes it.
			OutError = Messages::MalformedBody + Source->GetName();
			return nullptr;
		}
	}
	// A reference without a counterpart does not stop the walk; it shows up only here, and the
	// copy is then withheld just as for a malformed body.
	OutError = Rebind.Error;
	return OutError.IsEmpty() ? Copy : nullptr;
}
