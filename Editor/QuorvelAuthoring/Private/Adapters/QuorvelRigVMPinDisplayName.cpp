/*
 * Turns the name stored in a RigVM pin's DisplayName member into text that identifies the
 * reflected property behind the pin, when that name matches the property's display text.
 * CaptureRigVMPinDisplayName filters its input, finds the property by walking the pin's outers up
 * to its node, and compares the name with the display text in the current language and with its
 * source string. Accepted names are kept per pin in one process-wide cache, so they are still
 * recognised once the editor's language has changed. The cache has no lock; captures touch it on
 * the game thread only.
 */
#include "Adapters/QuorvelRigVMPinDisplayName.h"

#include "Adapters/QuorvelClassPaths.h"
#include "Adapters/QuorvelSourceText.h"
#include "Misc/CoreMisc.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/Object.h"
#include "UObject/UnrealType.h"
#include "UObject/WeakObjectPtr.h"

namespace
{
	using namespace QuorvelAssetAdapters;

	constexpr const TCHAR* PinClassPath = TEXT("/Script/RigVMDeveloper.RigVMPin");
	constexpr const TCHAR* UnitNodeClassPath = TEXT("/Script/RigVMDeveloper.RigVMUnitNode");

	// Node kinds whose pins below a structure pin stand for that structure's members.
	const TCHAR* const StructPinNodeClassPaths[] = {TEXT("/Script/RigVMDeveloper.RigVMArrayNode"), TEXT("/Script/RigVMDeveloper.RigVMFunctionEntryNode"),
		TEXT("/Script/RigVMDeveloper.RigVMVariableNode"), TEXT("/Script/RigVMDeveloper.RigVMCollapseNode"), TEXT("/Script/RigVMDeveloper.RigVMIfNode"),
		TEXT("/Script/RigVMDeveloper.RigVMFunctionReferenceNode"), TEXT("/Script/RigVMDeveloper.RigVMRerouteNode"),
		TEXT("/Script/RigVMDeveloper.RigVMFunctionReturnNode")};

	// Names already accepted for one pin, oldest first. They count only while IdentityDigest still
	// matches the property behind the pin.
	struct FPinEntry
	{
		FString IdentityDigest;
		TArray<FName> Names;
	};

	struct FPinDisplayNameCache
	{
		// Weak keys do not keep a pin alive; the entry of a destroyed pin stays, and counts
		// towards the limit, until a purge.
		TMap<TWeakObjectPtr<const UObject>, FPinEntry> Entries;
		int64 MissCount = 0;
	};

	FPinDisplayNameCache& Cache()
	{
		static FPinDisplayNameCache Instance;
		return Instance;
	}

	bool IsPin(const UObject* Object)
	{
		return Object != nullptr && IsPath(Object->GetClass(), PinClassPath);
	}

	// Looks the member up by name first and by type second, so a member of another type gives null
	// just as a missing one does.
	template <typename PropertyType>
	const PropertyType* FindMember(const UObject* Object, const TCHAR* Name)
	{
		return CastField<PropertyType>(FindFProperty<FProperty>(Object->GetClass(), Name));
	}

	UObject* ReadObject(const UObject* Object, const TCHAR* Name)
	{
		const FObjectPropertyBase* Property = FindMember<FObjectPropertyBase>(Object, Name);
		return Property != nullptr ? Property->GetObjectPropertyValue(Property->ContainerPtrToValuePtr<void>(Object)) : nullptr;
	}

	// A missing member, or one that is neither a string nor a name, reads as the empty text, which
	// then fails the comparison with a structure's path or C++ name.
	FString ReadText(const UObject* Object, const TCHAR* Name)
	{
		if (const FStrProperty* String = FindMember<FStrProperty>(Object, Name))
		{
			return *String->ContainerPtrToValuePtr<FString>(Object);
		}
		if (const FNameProperty* NameProperty = FindMember<FNameProperty>(Object, Name))
		{
			return NameProperty->ContainerPtrToValuePtr<FName>(Object)->ToString();
		}
		return FString();
	}

	const FProperty* FindStructMember(const UStruct* Struct, const FString& Name)
	{
		return Struct != nullptr ? FindFProperty<FProperty>(Struct, *Name) : nullptr;
	}

	// A decimal array index: 1 to 10 digits, no leading zero except "0" itself, below 2^31.
	bool IsElementIndex(const FString& Name)
	{
		if (Name.IsEmpty() || Name.Len() > 10 || (Name.Len() > 1 && Name[0] == TEXT('0')))
		{
			return false;
		}
		// Ten digits cannot overflow 64 bits, so the range is tested once at the end: "2147483647"
		// passes and "2147483648" does not.
		int64 Value = 0;
		for (const TCHAR Char : Name)
		{
			if (Char < TEXT('0') || Char > TEXT('9'))
			{
				return false;
			}
			Value = Value * 10 + (Char - TEXT('0'));
		}
		return Value < 2147483648LL;
	}

	// The text a name compares as: the empty text for None.
	FString NameText(FName Name)
	{
		return Name.IsNone() ? FString() : Name.ToString();
	}

	// Uses the source string, not the shown text, so the identity stays the same in every editor
	// language. The length prefixes keep the three parts apart: "ab" and "c" give "2:ab1:c", "a"
	// and "bc" give "1:a2:bc".
	FString IdentityText(const FProperty* Source, const FText& DisplayName)
	{
		FString Extended;
		const FString NativeType = Source->GetCPPType(&Extended) + Extended;
		FString Text;
		AppendLengthPrefixed(Text, Source->GetPathName());
		AppendLengthPrefixed(Text, NativeType);
		AppendLengthPrefixed(Text, DisplayName.BuildSourceString());
		return Text;
	}

	void PurgeDeadPins(FPinDisplayNameCache& State)
	{
		for (auto It = State.Entries.CreateIterator(); It; ++It)
		{
			if (!It->Key.IsValid())
			{
				It.RemoveCurrent();
			}
		}
		State.Entries.Shrink();
	}
}

bool QuorvelAssetAdapters::MayBeRigVMPinDisplayName(const FProperty* Property)
{
	return Property != nullptr && CastField<FNameProperty>(Property) != nullptr && Property->GetFName().ToString().Equals(TEXT("DisplayName"), ESearchCase::IgnoreCase)
		&& IsPath(Property->GetOwnerStruct(), PinClassPath);
}

bool QuorvelAssetAdapters::CaptureRigVMPinDisplayName(const FProperty* Property, const void* Value, const UObject* Owner, FString& OutText)
{
	if (!IsInGameThread() || Value == nullptr || Owner == nullptr || !MayBeRigVMPinDisplayName(Property) || !IsPin(Owner))
	{
		return false;
	}
	const FProperty* Source = FindRigVMPinSourceProperty(Owner);
	if (Source == nullptr)
	{
		return false;
	}
	const FText DisplayName = Source->GetDisplayNameText();
	const FString Identity = IdentityText(Source, DisplayName);
	const FString Digest = Sha256Text(Identity);

	FPinDisplayNameCache& State = Cache();
	const TWeakObjectPtr<const UObject> Key(Owner);
	// A different digest means the pin now stands for another property or the property itself
	// changed, so names accepted earlier no longer prove anything. This must come before the
	// lookup below, which keeps a pointer into the map.
	if (const FPinEntry* Existing = State.Entries.Find(Key); Existing != nullptr && Existing->IdentityDigest != Digest)
	{
		State.Entries.Remove(Key);
	}
	const FName Current = *static_cast<const FName*>(Value);
	const FString CurrentText = NameText(Current);
	FPinEntry* Entry = State.Entries.Find(Key);
	// A listed name needs no match with today's display text: "Breite", accepted while the editor
	// ran in German, is still derived after a switch to English.
	const bool bListed = Entry != nullptr && Entry->Names.Contains(Current);
	if (!bListed)
	{
		const bool bDerived = CurrentText.Equals(DisplayName.ToString(), ESearchCase::IgnoreCase)
			|| CurrentText.Equals(DisplayName.BuildSourceString(), ESearchCase::IgnoreCase);
		if (!bDerived)
		{
			return false;
		}
		if (Entry == nullptr)
		{
			// Purging here is harmless to Entry, which is null on this path. It runs on the 256th,
			// 512th and so on derived name that finds no entry.
			if (++State.MissCount % PinDisplayNamePurgeInterval == 0)
			{
				PurgeDeadPins(State);
			}
			// With the cache full the name is still captured as derived, but it is not remembered
			// for a later language.
			if (State.Entries.Num() < PinDisplayNameCacheMaxEntries)
			{
				Entry = &State.Entries.Add(Key, FPinEntry{Digest, {}});
			}
		}
		if (Entry != nullptr)
		{
			// The oldest name makes room, so a pin holds at most 16.
			if (Entry->Names.Num() >= PinDisplayNameMaxNames)
			{
				Entry->Names.RemoveAt(0);
			}
			Entry->Names.Add(Current);
		}
	}
	OutText = LengthPrefixed(PinDisplayNameSignature) + Identity;
	return true;
}

const FProperty* QuorvelAssetAdapters::FindRigVMPinSourceProperty(const UObject* Pin)
{
	TArray<FString> Names;
	const UObject* Node = Pin;
	// Stops at the first outer that is not a pin, or after 32 pins, so the depth of the chain is
	// bounded.
	while (IsPin(Node) && Names.Num() < MaxRigVMPinNesting)
	{
		Names.Add(Node->GetName());
		Node = Node->GetOuter();
	}
	if (Node == nullptr || !IsPath(Node->GetClass(), UnitNodeClassPath))
	{
		return FindRigVMPinSourcePropertyOnNode(Pin, Node);
	}
	const UScriptStruct* Struct = Cast<UScriptStruct>(ReadObject(Node, TEXT("ScriptStruct")));
	// Names is empty when the object passed in is itself the unit node; Last() below needs at
	// least one name.
	if (Struct == nullptr || Names.IsEmpty())
	{
		return nullptr;
	}
	// Names run innermost first; walk them from the pin on the node inwards.
	const FProperty* Property = FindStructMember(Struct, Names.Last());
	// For a member Weight in element 0 of Targets, Names is {"Weight", "0", "Targets"}: Targets is
	// found in the node's structure, "0" steps to the array's inner property, and Weight is found
	// in the inner structure.
	for (int32 Index = Names.Num() - 2; Index >= 0 && Property != nullptr; --Index)
	{
		const FString& Name = Names[Index];
		if (const FArrayProperty* Array = CastField<FArrayProperty>(Property))
		{
			// An element pin is only a step on the way: when the index is the innermost name, as
			// in Targets/0, there is no source property.
			Property = IsElementIndex(Name) && Index > 0 ? Array->Inner : nullptr;
		}
		else if (const FStructProperty* StructProperty = CastField<FStructProperty>(Property))
		{
			Property = FindStructMember(StructProperty->Struct, Name);
		}
		else
		{
			Property = nullptr;
		}
	}
	return Property;
}

const FProperty* QuorvelAssetAdapters::FindRigVMPinSourcePropertyOnNode(const UObject* Pin, const UObject* Node)
{
	if (Pin == nullptr || Node == nullptr)
	{
		return nullptr;
	}
	bool bKnownKind = false;
	for (const TCHAR* Path : StructPinNodeClassPaths)
	{
		bKnownKind = bKnownKind || IsPath(Node->GetClass(), Path);
	}
	const UObject* Parent = Pin->GetOuter();
	// A pin directly on one of these nodes has no structure pin above it to look in, so it has no
	// source.
	if (!bKnownKind || !IsPin(Parent))
	{
		return nullptr;
	}
	const UScriptStruct* Struct = Cast<UScriptStruct>(ReadObject(Parent, TEXT("CPPTypeObject")));
	// Accepts native structures only, and only when the path and C++ type name recorded on the
	// parent pin both agree with the structure it points to.
	if (Struct == nullptr || !Struct->GetPathName().StartsWith(TEXT("/Script/"), ESearchCase::IgnoreCase)
		|| !ReadText(Parent, TEXT("CPPTypeObjectPath")).Equals(Struct->GetPathName(), ESearchCase::IgnoreCase)
		|| !ReadText(Parent, TEXT("CPPType")).Equals(Struct->GetStructCPPName(), ESearchCase::IgnoreCase))
	{
		return nullptr;
	}
	return FindStructMember(Struct, Pin->GetName());
}

int32 QuorvelAssetAdapters::GetPinDisplayNameCacheNum()
{
	return Cache().Entries.Num();
}

// Also forgets names accepted in other languages; such a name is then captured as typed unless it
// matches the current display text or the source string.
void QuorvelAssetAdapters::ResetPinDisplayNameCache()
{
	Cache() = FPinDisplayNameCache();
}
