/*
 * Implements references to objects that may be gone or not loaded yet. Weak pointers check a
 * registry slot, soft paths hold text that can be looked up or loaded, and script delegates pair
 * an object with a function name. FSoftObjectPtr joins the first two: it tries its weak pointer,
 * then resolves its path and stores the result. Delegates look their function up by name at each
 * check and call, and a multicast delegate applies the same test to each entry of its list.
 */
#include "UObject/SoftObjectPath.h"

#include "ObjectRegistry.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/ScriptDelegates.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WeakObjectPtr.h"

// Weak pointers

FWeakObjectPtr& FWeakObjectPtr::operator=(const UObject* Object)
{
	if (!Object)
	{
		Reset();
		return *this;
	}
	ObjectIndex = Object->GetUniqueID();
	// The index alone cannot tell two objects apart that use the same slot in turn; Get compares
	// this serial number to do so.
	ObjectSerialNumber = FObjectRegistry::Get().SlotOf(Object).SerialNumber;
	return *this;
}

UObject* FWeakObjectPtr::Get(bool bEvenIfPendingKill) const
{
	if (ObjectIndex == INDEX_NONE)
	{
		return nullptr;
	}
	const FObjectRegistry& Registry = FObjectRegistry::Get();
	if (ObjectIndex < 0 || static_cast<size_t>(ObjectIndex) >= Registry.Slots.size())
	{
		return nullptr;
	}
	const FObjectSlot& Slot = Registry.Slots[static_cast<size_t>(ObjectIndex)];
	// Unreachable objects are refused whatever the caller asks for; bEvenIfPendingKill only lets
	// Garbage ones through.
	if (!Slot.Object || Slot.SerialNumber != ObjectSerialNumber || EnumHasAnyFlags(Slot.Flags, EInternalObjectFlags::Unreachable))
	{
		return nullptr;
	}
	if (!bEvenIfPendingKill && EnumHasAnyFlags(Slot.Flags, EInternalObjectFlags::Garbage))
	{
		return nullptr;
	}
	return Slot.Object;
}

// A pointer that was never set or was reset is null, not stale. The flag is negated because
// counting pending-kill objects as stale means Get must not return them.
bool FWeakObjectPtr::IsStale(bool bIncludingIfPendingKill) const
{
	return ObjectIndex != INDEX_NONE && !Get(!bIncludingIfPendingKill);
}

// Soft paths

FSoftObjectPath::FSoftObjectPath(const UObject* Object)
{
	if (Object)
	{
		SetPath(Object->GetPathName());
	}
}

void FSoftObjectPath::SetPath(const FString& InPath)
{
	FString Path = InPath;
	Path.TrimStartAndEndInline();
	// "Class'/P.O'" export form.
	// The class-prefixed form "Class'/Path.Object'": only a class name or path comes before the
	// first quote, so a path that merely contains quotes keeps them.
	int32 Quote = INDEX_NONE;
	// Also refuses an empty prefix, so text that starts with a quote keeps its quotes.
	auto IsClassText = [&Path](int32 End)
	{
		for (int32 Index = 0; Index < End; ++Index)
		{
			const TCHAR Char = Path[Index];
			if (!FChar::IsAlnum(Char) && Char != TEXT('_') && Char != TEXT('/') && Char != TEXT('.'))
			{
				return false;
			}
		}
		return End > 0;
	};
	if (Path.EndsWith(TEXT("'")) && Path.FindChar(TEXT('\''), Quote) && Quote < Path.Len() - 1 && IsClassText(Quote))
	{
		// For "Class'/P.O'" the length is 11 and Quote is 5, so Mid(6, 4) gives "/P.O".
		Path = Path.Mid(Quote + 1, Path.Len() - Quote - 2);
	}
	if (Path.IsEmpty() || Path == TEXT("None"))
	{
		Reset();
		return;
	}
	// The asset part ends at the first ":" after the package's "."; everything after is the
	// sub-path.
	int32 Dot = INDEX_NONE;
	Path.FindChar(TEXT('.'), Dot);
	int32 Colon = INDEX_NONE;
	if (Dot != INDEX_NONE)
	{
		// For "/P.O:S.T" Dot is 2 and Colon is 4, giving the asset "/P.O" and the sub-path "S.T".
		// A colon before the first dot does not split the path.
		for (int32 Index = Dot + 1; Index < Path.Len(); ++Index)
		{
			if (Path[Index] == TEXT(':'))
			{
				Colon = Index;
				break;
			}
		}
	}
	// An asset part longer than any name names nothing.
	if ((Colon != INDEX_NONE ? Colon : Path.Len()) >= NAME_SIZE)
	{
		Reset();
		return;
	}
	if (Colon != INDEX_NONE)
	{
		AssetPathName = FName(*Path.Left(Colon));
		SubPathString = Path.Mid(Colon + 1);
		return;
	}
	AssetPathName = FName(*Path);
	SubPathString.Empty();
}

FString FSoftObjectPath::ToString() const
{
	if (IsNull())
	{
		return FString();
	}
	FString Result = AssetPathName.ToString();
	if (!SubPathString.IsEmpty())
	{
		Result += TEXT(":");
		Result += SubPathString;
	}
	return Result;
}

// An asset path without a dot is taken as the package itself, so it comes back whole here, while
// GetAssetName returns an empty string for it.
FString FSoftObjectPath::GetLongPackageName() const
{
	const FString Asset = GetAssetPathString();
	int32 Dot = INDEX_NONE;
	return Asset.FindChar(TEXT('.'), Dot) ? Asset.Left(Dot) : Asset;
}

FString FSoftObjectPath::GetAssetName() const
{
	const FString Asset = GetAssetPathString();
	int32 Dot = INDEX_NONE;
	return Asset.FindChar(TEXT('.'), Dot) ? Asset.Mid(Dot + 1) : FString();
}

// Only looks the object up; TryLoad is the variant that may load it.
UObject* FSoftObjectPath::ResolveObject() const
{
	if (IsNull())
	{
		return nullptr;
	}
	return StaticFindObject(UObject::StaticClass(), nullptr, *ToString());
}

UObject* FSoftObjectPath::TryLoad() const
{
	return IsNull() ? nullptr : StaticLoadObject(UObject::StaticClass(), nullptr, *ToString());
}

FSoftClassPath::FSoftClassPath(const UClass* Class)
	: FSoftObjectPath(static_cast<const UObject*>(Class))
{
}

UClass* FSoftClassPath::ResolveClass() const
{
	return Cast<UClass>(ResolveObject());
}

// The base check comes after the load, so a class of the wrong base has been loaded even though
// null is returned. A null BaseClass accepts any class.
UClass* FSoftClassPath::TryLoadClass(const UClass* BaseClass) const
{
	UClass* Class = Cast<UClass>(TryLoad());
	return Class && (!BaseClass || Class->IsChildOf(BaseClass)) ? Class : nullptr;
}

UObject* FSoftObjectPtr::Get() const
{
	if (UObject* Cached = WeakPtr.Get())
	{
		return Cached;
	}
	UObject* Found = ObjectID.ResolveObject();
	// A failed lookup stores null, so the next call resolves the path again.
	WeakPtr = Found;
	return Found;
}

UObject* FSoftObjectPtr::LoadSynchronous() const
{
	if (UObject* Found = Get())
	{
		return Found;
	}
	UObject* Loaded = ObjectID.TryLoad();
	WeakPtr = Loaded;
	return Loaded;
}

// Dynamic delegates

bool FScriptDelegate::IsBound() const
{
	UObject* Bound = Object.Get();
	return Bound && !FunctionName.IsNone() && Bound->FindFunction(FunctionName) != nullptr;
}

// Asserts instead of skipping when unbound, so callers test IsBound first, as
// ProcessMulticastDelegate does.
void FScriptDelegate::ProcessDelegate(void* Parameters) const
{
	UObject* Bound = Object.Get();
	checkf(Bound && !FunctionName.IsNone(), TEXT("ProcessDelegate may only be called on a bound delegate"));
	UFunction* Function = Bound->FindFunction(FunctionName);
	checkf(Function, TEXT("ProcessDelegate may only be called on a delegate whose object has the function %s"), *FunctionName.ToString());
	Bound->ProcessEvent(Function, Parameters);
}

bool FMulticastScriptDelegate::IsBound() const
{
	for (const FScriptDelegate& Delegate : InvocationList)
	{
		if (Delegate.IsBound())
		{
			return true;
		}
	}
	return false;
}

bool FMulticastScriptDelegate::Contains(const UObject* InObject, FName FunctionName) const
{
	for (const FScriptDelegate& Delegate : InvocationList)
	{
		if (Delegate.GetUObjectEvenIfUnreachable() == InObject && Delegate.GetFunctionName() == FunctionName)
		{
			return true;
		}
	}
	return false;
}

void FMulticastScriptDelegate::Add(const FScriptDelegate& Delegate)
{
	// Compacting on each Add keeps dead entries from piling up. Duplicates are not checked here;
	// AddUnique does that.
	InvocationList.RemoveAll([](const FScriptDelegate& Existing) { return Existing.IsCompactable(); });
	InvocationList.Add(Delegate);
}

void FMulticastScriptDelegate::AddUnique(const FScriptDelegate& Delegate)
{
	if (!Contains(Delegate))
	{
		Add(Delegate);
	}
}

// Matches on the object even if it is unreachable, so an object can still be unregistered while it
// is being torn down.
void FMulticastScriptDelegate::Remove(const UObject* InObject, FName FunctionName)
{
	InvocationList.RemoveAll([InObject, FunctionName](const FScriptDelegate& Existing)
		{ return Existing.GetUObjectEvenIfUnreachable() == InObject && Existing.GetFunctionName() == FunctionName; });
}

void FMulticastScriptDelegate::RemoveAll(const UObject* InObject)
{
	InvocationList.RemoveAll([InObject](const FScriptDelegate& Existing) { return Existing.GetUObjectEvenIfUnreachable() == InObject; });
}

void FMulticastScriptDelegate::ProcessMulticastDelegate(void* Parameters) const
{
	// A called function may add to or remove from InvocationList, which would disturb the loop.
	// With the copy, additions wait for the next broadcast, and an entry removed meanwhile is
	// still called if it is bound.
	const TArray<FScriptDelegate> Copy = InvocationList;
	for (const FScriptDelegate& Delegate : Copy)
	{
		// Tested just before each call because an earlier call may have unbound this entry.
		if (Delegate.IsBound())
		{
			Delegate.ProcessDelegate(Parameters);
		}
	}
}
