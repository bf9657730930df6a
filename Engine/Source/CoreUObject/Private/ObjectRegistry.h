#pragma once

#include "CoreMinimal.h"
#include "ObjectNameTable.h"
#include "Serialization/ArchiveUObject.h"
#include "UObject/Object.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

class UField;
class UStruct;

// The process-wide table of live objects: a slot per object (weak pointers name slot and serial
// number), a look-up by outer and name, and the children of each outer in creation order.
// Objects are made and collected on the game thread only.
struct FObjectSlot
{
	UObject* Object = nullptr;
	int32 SerialNumber = 0;
	EInternalObjectFlags Flags = EInternalObjectFlags::None;
	// Where the object is in its outer's child list, and whose list that is: the outer's slot, or
	// INDEX_NONE for objects without an outer. Removal reads these and not the outer, which may go
	// first when both are destroyed.
	int32 IndexInOuter = 0;
	int32 OuterSlot = INDEX_NONE;
};

// The children of one outer in creation order. A removed child leaves a null behind (readers skip
// nulls), so removal is constant time; the list is compacted once most of it is gaps. The first
// two children sit in the entry itself: most outers (a package and its asset, an asset and its
// subobject) have one or two, and their list is then read with the entry, without a second block.
class FChildList
{
public:
	FChildList() = default;
	FChildList(FChildList&& Other) noexcept { TakeFrom(Other); }
	FChildList& operator=(FChildList&& Other) noexcept
	{
		if (this != &Other)
		{
			Release();
			TakeFrom(Other);
		}
		return *this;
	}
	FChildList(const FChildList&) = delete;
	FChildList& operator=(const FChildList&) = delete;
	~FChildList() { FreeBlock(); }

	size_t size() const { return Count; }
	UObject** begin() { return Data(); }
	UObject** end() { return Data() + Count; }
	UObject* const* begin() const { return Data(); }
	UObject* const* end() const { return Data() + Count; }
	UObject*& operator[](size_t Index) { return Data()[Index]; }

	void push_back(UObject* Object)
	{
		if (Count == Capacity)
		{
			Grow();
		}
		Data()[Count++] = Object;
	}
	// Drops the entries and keeps the room.
	void clear() { Count = 0; }
	// Keeps the first Kept entries.
	void Truncate(size_t Kept) { Count = static_cast<uint32>(Kept); }
	// Drops the entries and frees their block.
	void Release()
	{
		FreeBlock();
		Capacity = InlineCapacity;
		Count = 0;
	}

	// Children not yet removed.
	uint32 Live = 0;

private:
	static constexpr uint32 InlineCapacity = 2;

	UObject** Data() { return Capacity > InlineCapacity ? Block : Inline; }
	UObject* const* Data() const { return Capacity > InlineCapacity ? Block : Inline; }

	void Grow()
	{
		const uint32 NewCapacity = Capacity * 2 < 8 ? 8 : Capacity * 2;
		UObject** NewBlock = new UObject*[NewCapacity];
		FMemory::Memcpy(NewBlock, Data(), Count * sizeof(UObject*));
		FreeBlock();
		Block = NewBlock;
		Capacity = NewCapacity;
	}

	void FreeBlock()
	{
		if (Capacity > InlineCapacity)
		{
			delete[] Block;
			Capacity = InlineCapacity;
		}
	}

	void TakeFrom(FChildList& Other)
	{
		FMemory::Memcpy(Inline, Other.Inline, sizeof(Inline));
		Count = Other.Count;
		Capacity = Other.Capacity;
		Live = Other.Live;
		Other.Count = 0;
		Other.Capacity = InlineCapacity;
		Other.Live = 0;
	}

	union
	{
		UObject* Inline[InlineCapacity] = {};
		UObject** Block;
	};
	uint32 Count = 0;
	uint32 Capacity = InlineCapacity;
};

// The objects of one class by slot. A removed object leaves INDEX_NONE behind (readers skip it)
// and the list is compacted once most of it is gaps. Slots freed earlier are taken again, so an
// object may be listed after objects in later slots: the list is then sorted on its next read.
struct FClassObjects
{
	std::vector<int32> Slots;
	int32 Live = 0;
	// The highest slot listed since the list was last sorted or emptied: a new object in a later
	// slot keeps the list sorted.
	int32 HighestSlot = INDEX_NONE;
	bool bSorted = true;
};

// A type's place in the tree of supers: the super it was last given and the types whose super it
// is, in the order they were given it.
struct FTypeLinks
{
	const UStruct* Super = nullptr;
	std::vector<const UStruct*> Subs;
};

struct FObjectRegistry
{
	std::vector<FObjectSlot> Slots;
	// The class of each slot's object (null for a free slot), apart from the slots so that a walk
	// by class reads a short entry per object and not the object.
	std::vector<UClass*> SlotClasses;
	// The objects of each class, and where each slot's object is in its class's list: a walk by
	// class reads the lists of the classes asked for instead of every slot. Keyed like
	// SlotClasses, so a list answers exactly what a walk over SlotClasses would; a class's list
	// stays (empty) after its objects leave.
	std::unordered_map<const UObject*, FClassObjects> ObjectsByClass;
	std::vector<int32> SlotClassPlaces;
	// Each type's super and the types directly below it, kept by UStruct::SetSuperStruct, so the
	// classes derived from a class are found without reading any other object. A slot whose
	// object has links is marked, and the links go with the object.
	std::unordered_map<const UObject*, FTypeLinks> TypeLinks;
	std::vector<uint8> SlotHasTypeLinks;
	std::vector<int32> FreeSlots;
	FObjectNameTable ByOuterAndName;
	// The children of each object by its slot, beside the slots: a look-up reads the outer's entry
	// and its list, with no hashed node between. Objects without an outer are listed in Roots.
	std::vector<FChildList> Children;
	FChildList Roots;
	// Objects without an outer (packages) by folder as well: the name up to its last "/" (the
	// whole name without one), ignoring case. Each folder lists its packages in creation order and
	// the folders directly below it, so the packages in or under a path are found without reading
	// any other object. Folders stay once made; a package's slot records where it is listed.
	struct FPackageFolder
	{
		FChildList Packages;
		std::vector<int32> SubFolders;
	};
	struct FFolderPlace
	{
		int32 Folder = INDEX_NONE;
		int32 Index = 0;
	};
	std::vector<FPackageFolder> Folders;
	TMap<FString, int32> FolderByPath;
	std::vector<FFolderPlace> SlotFolders;
	// Per outer and plain name: the lowest name number that may be free. Every number below it is
	// taken, so a unique name is found without probing from the start each time.
	// Dropped with the outer, whose address a later object may take.
	struct FNameHash
	{
		size_t operator()(FName Name) const { return GetTypeHash(Name); }
	};
	std::unordered_map<const UObject*, std::unordered_map<FName, int32, FNameHash>> LowestFreeNumber;
	int32 NextSerialNumber = 1;
	// How many live objects carry the Unreachable flag: only the collector's sweep sets it, on
	// objects it then destroys, so outside a sweep this is zero and the look-ups by name and outer
	// need not read an object's slot to rule the flag out.
	int32 NumUnreachable = 0;
	// Classes whose cache of inherited functions holds entries: clearing the caches below a class
	// visits these instead of every live object. A class leaves the set when destroyed.
	std::unordered_set<const UClass*> ClassesWithSuperFunctionCache;
	// The field last appended to each type's child list. Children are only ever appended and live
	// as long as their type, so appending starts here instead of walking the list.
	std::unordered_map<const UStruct*, UField*> LastChildField;

	static FObjectRegistry& Get();
	// Destroys every object left at process end (instances, then types, the class of classes last).
	~FObjectRegistry();

	void Register(UObject* Object);
	void Unregister(UObject* Object);
	// Records that Struct's super is now NewSuper (before the struct's own field changes).
	void LinkSuper(const UStruct* Struct, const UStruct* NewSuper);
	// Drops an object's type links (it is being destroyed): it leaves its super's list, and the
	// types below it are left without a recorded super.
	void ForgetTypeLinks(const UObject* Object);
	// The types whose super is Type, directly or (bRecursive) at any depth, in no set order.
	// Type itself is never among them.
	void GatherSubTypes(const UStruct* Type, bool bRecursive, std::vector<const UStruct*>& Out) const;
	// The slots of the objects whose class is Class or, with bDerived, a class derived from it,
	// in slot order. False when they are so many that a walk over every slot reads less (Out is
	// then left empty): the caller walks the slots instead.
	bool FindSlotsOfClass(const UClass* Class, bool bDerived, std::vector<int32>& Out);
	// Moves the object under a new outer and name (both already checked to be free).
	void Rekey(UObject* Object, UObject* NewOuter, FName NewName);
	UObject* Find(const UObject* Outer, FName Name) const
	{
		return ByOuterAndName.Find(Outer, Name);
	}
	// The outer's children in creation order, with nulls where children were removed.
	const FChildList* GetChildren(const UObject* Outer) const
	{
		const FChildList& List = Outer ? Children[static_cast<size_t>(Outer->GetUniqueID())] : Roots;
		return List.Live == 0 ? nullptr : &List;
	}
	void AddChild(UObject* Object);
	void RemoveChild(UObject* Object);
	// The folder of that path (exact text, ignoring case), or INDEX_NONE when no package was ever in
	// or under it.
	int32 FindFolder(const FString& Path) const
	{
		const int32* Found = FolderByPath.Find(Path);
		return Found ? *Found : INDEX_NONE;
	}
	FObjectSlot& SlotOf(const UObject* Object) { return Slots[static_cast<size_t>(Object->GetUniqueID())]; }
	const FObjectSlot& SlotOf(const UObject* Object) const { return Slots[static_cast<size_t>(Object->GetUniqueID())]; }
	// Whether the object has any of the internal flags, the Unreachable flag ruled out without
	// reading the slot while no object carries it.
	bool HasAnyInternalFlags(const UObject* Object, EInternalObjectFlags Flags) const
	{
		if (NumUnreachable == 0)
		{
			Flags &= ~EInternalObjectFlags::Unreachable;
			if (Flags == EInternalObjectFlags::None)
			{
				return false;
			}
		}
		return EnumHasAnyFlags(SlotOf(Object).Flags, Flags);
	}
	// Marks an object the collector found unreachable (it is destroyed in the same sweep).
	void MarkUnreachable(FObjectSlot& Slot)
	{
		if (!EnumHasAnyFlags(Slot.Flags, EInternalObjectFlags::Unreachable))
		{
			Slot.Flags |= EInternalObjectFlags::Unreachable;
			++NumUnreachable;
		}
	}
	// The lowest free name number of Base (its plain name) in Outer, which it then takes as a hint.
	FName MakeUniqueName(const UObject* Outer, FName Base);

	static void SetIdentity(UObject* Object, UClass* Class, UObject* Outer, FName Name);

private:
	void AddToClassList(int32 Slot, const UClass* Class);
	void RemoveFromClassList(int32 Slot);
	// Sorts a class's list by slot, without gaps, and tells each object its new place.
	void SortClassList(FClassObjects& List);
	// The list of a class's objects, made on first use. Lists stay once made, so the few classes
	// whose objects are made and destroyed in turn find theirs in a small cache by address, without
	// hashing into the map each time.
	FClassObjects& ClassListOf(const UObject* Class)
	{
		FClassListCacheEntry& Entry = ClassListCache[(reinterpret_cast<uintptr_t>(Class) * 0x9E3779B97F4A7C15ull) >> 60];
		if (Entry.Class != Class)
		{
			Entry.List = &ObjectsByClass[Class];
			Entry.Class = Class;
		}
		return *Entry.List;
	}
	struct FClassListCacheEntry
	{
		const UObject* Class = nullptr;
		FClassObjects* List = nullptr;
	};
	FClassListCacheEntry ClassListCache[16];
	void AddToFolder(UObject* Object);
	void RemoveFromFolder(UObject* Object);
	int32 FindOrAddFolder(const FString& Path);
	// The text of the name of the package being listed, kept to reuse its memory, and the folder
	// a package was last listed in with its text.
	FString FolderText;
	FString LastFolderText;
	int32 LastFolder = INDEX_NONE;
};

// What NewObject hands to the UObject constructor.
struct FObjectInitRecord
{
	UClass* Class;
	UObject* Outer;
	FName Name;
	EObjectFlags Flags;
};

namespace UE::CoreUObject::Private
{
	// Held while a native type is being made: recorded types are not registered in the middle of
	// it (they are when the outermost look-up asks next).
	struct FNativeTypeConstruction
	{
		FNativeTypeConstruction();
		~FNativeTypeConstruction();
		FNativeTypeConstruction(const FNativeTypeConstruction&) = delete;
		FNativeTypeConstruction& operator=(const FNativeTypeConstruction&) = delete;
	};

	// Hands every object reference the object holds to a reference-visiting archive: reflected
	// properties, AddReferencedObjects and, for a type, the operands of its bytecode.
	void SerializeObjectReferences(UObject* Object, FArchiveUObject& Ar);

	void SetPendingInit(FObjectInitRecord* Record);
	// Constructs an object of Class in zeroed memory of the class's size and registers it.
	UObject* ConstructRaw(const UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags);
	void RedirectDefaultSubobjects(const UObject* Template, UObject* Object);
	// Destroys and frees an object (the collector's last step).
	void DestroyRaw(UObject* Object);
	// Frees the event graph frames an object runs in, or those laid out by an event graph function
	// (ScriptCore), before the object goes away.
	void ReleaseEventGraphFrames(const UObject* Object);
	// Hands the object references in an object's event graph frames to Collector: what a latent
	// action's resume will read stays alive while the action waits.
	void AddEventGraphFrameReferences(UObject* Object, FReferenceCollector& Collector);
}
