/*
 * Creates, registers, finds and destroys objects, and registers the native types they are made
 * from. StaticConstructObject leads through ConstructRaw and the class constructor to UObject's
 * constructor, which takes its identity from a thread-local record and enters the object in the
 * registry; DestroyRaw and the destructor undo this. The registry gives an object a slot whose
 * index is shared by several parallel arrays, and its name map, child lists, folder lists and
 * class lists must change together when an object is added, renamed or removed. Native types queue
 * their registration during static initialization, and public lookups such as StaticFindObject run
 * that queue before they search.
 */
#include "UObject/Object.h"

#include "ObjectRegistry.h"
#include "Logging/LogMacros.h"
#include "Misc/ITransaction.h"
#include "UObject/Class.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectIterator.h"
#include "UObject/UnrealType.h"
#include "Templates/Casts.h"

DEFINE_LOG_CATEGORY_STATIC(LogUObjectBase, Log, All);

#include <algorithm>

namespace
{
	// Carries class, outer, name and flags to UObject's constructor, which has no parameters. It
	// points at a record on the creator's stack, so it must not stay set after that constructor
	// has run. Being thread-local, it keeps constructions on different threads apart.
	thread_local FObjectInitRecord* GPendingInit = nullptr;

	// One queued registration. Kind decides its place within a batch, lower values first.
	struct FCompiledInEntry
	{
		UE::CoreUObject::Private::ECompiledInKind Kind;
		void (*Register)();
	};

	// Filled while modules' statics are made, so it must exist before any of them: a function
	// static is made on first use.
	std::vector<FCompiledInEntry>& GetPendingCompiledIn()
	{
		static std::vector<FCompiledInEntry> Pending;
		return Pending;
	}

	// Above zero while a native type is half built. ProcessNewlyLoadedUObjects then does nothing,
	// so a package lookup made during construction can't start registering other types.
	int32 GNativeTypeConstructionDepth = 0;
	// Keeps a registration that performs a lookup from starting a second run of the queue inside
	// the first.
	bool GProcessingCompiledIn = false;
	// Set once the registry tears down at process end: nothing is registered any more.
	bool GObjectSystemTornDown = false;
}

namespace UE::CoreUObject::Private
{
	// Stores the function without calling it, so this can run as a static initializer before the
	// object system has been used at all.
	FCompiledInDefer::FCompiledInDefer(ECompiledInKind Kind, void (*Register)())
	{
		GetPendingCompiledIn().push_back(FCompiledInEntry{Kind, Register});
	}

	// A depth, not a flag, because constructions nest: building a class asks for its super, which
	// may be built in turn. With a flag, the end of the inner scope would open the queue while the
	// outer class is still incomplete.
	FNativeTypeConstruction::FNativeTypeConstruction()
	{
		++GNativeTypeConstructionDepth;
	}

	FNativeTypeConstruction::~FNativeTypeConstruction()
	{
		--GNativeTypeConstructionDepth;
	}
}

void ProcessNewlyLoadedUObjects()
{
	std::vector<FCompiledInEntry>& Pending = GetPendingCompiledIn();
	// Returning here loses nothing: the entries stay queued for the next call that gets past these
	// tests. The empty test makes it cheap for lookups to call this first.
	if (Pending.empty() || GProcessingCompiledIn || GNativeTypeConstructionDepth > 0 || GObjectSystemTornDown)
	{
		return;
	}
	GProcessingCompiledIn = true;
	// A type's registration may load nothing new, but a module loaded meanwhile adds to the list.
	while (!Pending.empty())
	{
		std::vector<FCompiledInEntry> Batch;
		// Taking the batch out of the list lets a registration queue new entries without
		// disturbing the loop below; the while loop picks them up in its next round.
		Batch.swap(Pending);
		// Stable, so entries of one kind run in the order they were queued: kinds 2, 0, 2, 1 run
		// as 0, 1, then the two 2s in their old order. The order holds within a batch; an entry
		// queued meanwhile waits for the next one, whatever its kind.
		std::stable_sort(Batch.begin(), Batch.end(), [](const FCompiledInEntry& A, const FCompiledInEntry& B) { return A.Kind < B.Kind; });
		for (const FCompiledInEntry& Entry : Batch)
		{
			Entry.Register();
		}
	}
	GProcessingCompiledIn = false;
}

FObjectRegistry& FObjectRegistry::Get()
{
	static FObjectRegistry Registry;
	return Registry;
}

// Destroys what is left at process end, instances before types, because DestroyRaw walks the
// properties of an object's class and so needs that class alive. The pointers are gathered first,
// since each destructor unregisters its object and changes the slots.
FObjectRegistry::~FObjectRegistry()
{
	// Set before the first object goes, so a lookup made from a destructor can't run queued
	// registrations.
	GObjectSystemTornDown = true;
	std::vector<UObject*> Instances;
	std::vector<UObject*> Types;
	for (const FObjectSlot& Slot : Slots)
	{
		if (Slot.Object)
		{
			(Slot.Object->GetClass() && Slot.Object->GetClass()->IsChildOf(UField::StaticClass()) ? Types : Instances).push_back(Slot.Object);
		}
	}
	UClass* ClassOfClasses = UClass::StaticClass();
	// Moves the class of classes to the end and keeps the others in slot order, so the class
	// objects that are its instances go before it.
	std::stable_partition(Types.begin(), Types.end(), [ClassOfClasses](UObject* Object) { return Object != ClassOfClasses; });
	for (UObject* Object : Instances)
	{
		UE::CoreUObject::Private::DestroyRaw(Object);
	}
	// Types have no script-made properties; their supers may already be gone.
	for (UObject* Object : Types)
	{
		UE::CoreUObject::Private::ReleaseEventGraphFrames(Object);
		Object->~UObject();
		FMemory::Free(Object);
	}
}

// Enters an object under its outer and name and gives it a slot. Class, name and outer must
// already be set on the object, and an outer must itself be registered.
void FObjectRegistry::Register(UObject* Object)
{
	checkf(!Find(Object->GetOuter(), Object->GetFName()), TEXT("Internal error: object %s registered twice in one outer"), *Object->GetName());
	int32 Index;
	if (!FreeSlots.empty())
	{
		// The slot freed last is used first, so a new object can get the index of a dead one. The
		// serial number assigned below differs, which tells the two apart.
		Index = FreeSlots.back();
		FreeSlots.pop_back();
	}
	else
	{
		Index = static_cast<int32>(Slots.size());
		// The per-slot arrays grow together, so an index valid for Slots is valid for the others
		// too.
		Slots.emplace_back();
		SlotClasses.emplace_back();
		SlotClassPlaces.emplace_back();
		SlotHasTypeLinks.emplace_back();
		Children.emplace_back();
		SlotFolders.emplace_back();
	}
	FObjectSlot& Slot = Slots[static_cast<size_t>(Index)];
	Slot.Object = Object;
	SlotClasses[static_cast<size_t>(Index)] = Object->GetClass();
	SlotHasTypeLinks[static_cast<size_t>(Index)] = 0;
	// The class is null for a native class object still being built. It is then left out of the
	// class lists until SetIdentity supplies its class.
	AddToClassList(Index, Object->GetClass());
	Slot.SerialNumber = NextSerialNumber++;
	Slot.Flags = EInternalObjectFlags::None;
	// Must be set before AddChild, which finds the object's slot and folder entry through this
	// index.
	Object->InternalIndex = Index;
	ByOuterAndName.Set(Object->GetOuter(), Object->GetFName(), Object);
	AddChild(Object);
}

// Appends the object to its outer's child list, or to Roots when it has no outer. Position and
// outer slot are recorded, so RemoveChild reaches the entry without a search and without reading
// the outer object.
void FObjectRegistry::AddChild(UObject* Object)
{
	const UObject* Outer = Object->GetOuter();
	const int32 OuterSlot = Outer ? Outer->GetUniqueID() : INDEX_NONE;
	checkf(!Outer || OuterSlot != INDEX_NONE, TEXT("Internal error: %s is made in an outer that is not registered"), *Object->GetName());
	FChildList& List = OuterSlot == INDEX_NONE ? Roots : Children[static_cast<size_t>(OuterSlot)];
	FObjectSlot& Slot = SlotOf(Object);
	Slot.IndexInOuter = static_cast<int32>(List.size());
	Slot.OuterSlot = OuterSlot;
	List.push_back(Object);
	++List.Live;
	if (OuterSlot == INDEX_NONE)
	{
		AddToFolder(Object);
	}
}

// Returns the folder's index, creating the folder and its parents as needed. For /Game/Maps it
// adds that folder, then /Game by recursion, then the root above it, whose path has no slash and
// ends the recursion. The new folder enters the map before its parents are made.
int32 FObjectRegistry::FindOrAddFolder(const FString& Path)
{
	if (const int32* Found = FolderByPath.Find(Path))
	{
		return *Found;
	}
	const int32 Folder = static_cast<int32>(Folders.size());
	Folders.emplace_back();
	FolderByPath.Add(Path, Folder);
	int32 Slash = INDEX_NONE;
	if (Path.FindLastChar(TEXT('/'), Slash))
	{
		const int32 Parent = FindOrAddFolder(Path.Left(Slash));
		// The recursive call can grow Folders and move its elements, so entries are reached by
		// index and no reference is held across the call.
		Folders[static_cast<size_t>(Parent)].SubFolders.push_back(Folder);
	}
	return Folder;
}

// Files a package under the part of its name before the last slash: /Game/Maps/Town goes to
// /Game/Maps. The place is stored by slot, so RemoveFromFolder needs no search.
void FObjectRegistry::AddToFolder(UObject* Object)
{
	Object->GetFName().ToString(FolderText);
	int32 Slash = INDEX_NONE;
	if (FolderText.FindLastChar(TEXT('/'), Slash))
	{
		FolderText.LeftInline(Slash, false);
	}
	// Packages are mostly made one folder at a time: the last folder is compared first, by its
	// exact text, before the map of folders hashes the text.
	if (LastFolder == INDEX_NONE || FolderText.Len() != LastFolderText.Len()
		|| FMemory::Memcmp(*FolderText, *LastFolderText, static_cast<SIZE_T>(FolderText.Len()) * sizeof(TCHAR)) != 0)
	{
		LastFolder = FindOrAddFolder(FolderText);
		LastFolderText = FolderText;
	}
	const int32 Folder = LastFolder;
	FChildList& List = Folders[static_cast<size_t>(Folder)].Packages;
	SlotFolders[static_cast<size_t>(Object->GetUniqueID())] = FFolderPlace{Folder, static_cast<int32>(List.size())};
	List.push_back(Object);
	++List.Live;
}

namespace
{
	// Leaves a gap where the object was listed; once most of the list is gaps, compacts it and
	// hands each object left its new place.
	// bKeepRoom: an emptied list keeps its memory for the next objects (a folder that copies are
	// made in and collected from again and again).
	template <typename FSetPlace>
	void RemoveFromList(FChildList& List, size_t Index, const UObject* Object, const TCHAR* ListName, bool bKeepRoom, FSetPlace SetPlace)
	{
		// The recorded place must still hold this object. A mismatch means that a list was changed
		// without updating the places.
		checkf(Index < List.size() && List[Index] == Object, TEXT("Internal error: %s is not where its %s has it"), *Object->GetName(), ListName);
		// A gap instead of an erase keeps the recorded places of later entries valid. Code that
		// walks these lists must therefore skip null entries.
		List[Index] = nullptr;
		if (--List.Live == 0)
		{
			if (bKeepRoom)
			{
				List.clear();
			}
			else
			{
				List.Release();
			}
			return;
		}
		// A list of 20 is compacted when 9 are left, as 9 * 2 = 18 is below 20; at 10 it is not.
		// Lists of up to 16 keep their gaps until they are empty. Waiting for this many gaps
		// spreads the cost of the walk over many removals.
		if (List.Live * 2 < List.size() && List.size() > 16)
		{
			size_t Kept = 0;
			for (UObject* Item : List)
			{
				if (Item)
				{
					// Kept can't pass the position being read, so moving entries down within the
					// same list overwrites just those already handled.
					SetPlace(Item, static_cast<int32>(Kept));
					List[Kept++] = Item;
				}
			}
			List.Truncate(Kept);
		}
	}
}

void FObjectRegistry::RemoveFromFolder(UObject* Object)
{
	FFolderPlace& Place = SlotFolders[static_cast<size_t>(Object->GetUniqueID())];
	FChildList& List = Folders[static_cast<size_t>(Place.Folder)].Packages;
	const size_t Index = static_cast<size_t>(Place.Index);
	// Place refers into SlotFolders, so folder and index must be read before this reset.
	Place = FFolderPlace();
	RemoveFromList(List, Index, Object, TEXT("folder's list"), true,
		[this](UObject* Package, int32 NewIndex) { SlotFolders[static_cast<size_t>(Package->GetUniqueID())].Index = NewIndex; });
}

void FObjectRegistry::RemoveChild(UObject* Object)
{
	// Works from what AddChild recorded in the slot, not from the object's outer. The slot must
	// therefore not be cleared before this has run.
	const FObjectSlot& Slot = SlotOf(Object);
	if (Slot.OuterSlot == INDEX_NONE)
	{
		RemoveFromFolder(Object);
	}
	FChildList& List = Slot.OuterSlot == INDEX_NONE ? Roots : Children[static_cast<size_t>(Slot.OuterSlot)];
	RemoveFromList(List, static_cast<size_t>(Slot.IndexInOuter), Object, TEXT("outer's child list"), false,
		[this](UObject* Child, int32 NewIndex) { SlotOf(Child).IndexInOuter = NewIndex; });
}

// Takes an object out of the name map and the lists and frees its slot. Order matters: the name
// map needs the current outer and name, RemoveChild needs the places in the slot, and
// RemoveFromClassList needs the entry in SlotClasses, so these run before the data they read is
// cleared. Type links are not touched; the destructor drops them separately.
void FObjectRegistry::Unregister(UObject* Object)
{
	ByOuterAndName.Remove(Object->GetOuter(), Object->GetFName());
	RemoveChild(Object);
	// A freed number below the hint becomes the lowest free one again.
	const FName Name = Object->GetFName();
	auto Hints = LowestFreeNumber.find(Object->GetOuter());
	if (Name.GetNumber() > 0 && Hints != LowestFreeNumber.end())
	{
		// Hints are keyed by the name with number 0. With the hint at 7, removing number 3 lowers
		// it to 3, while removing number 9 leaves it alone.
		auto Hint = Hints->second.find(FName(Name, 0));
		if (Hint != Hints->second.end() && Name.GetNumber() < Hint->second)
		{
			Hint->second = Name.GetNumber();
		}
	}
	// Drops the hints kept for this object as an outer, so that a later object at the same address
	// doesn't inherit them. A rename passes here too, although the children stay; MakeUniqueName
	// then simply searches from 1 again.
	LowestFreeNumber.erase(Object);
	FObjectSlot& Slot = Slots[static_cast<size_t>(Object->InternalIndex)];
	if (EnumHasAnyFlags(Slot.Flags, EInternalObjectFlags::Unreachable))
	{
		// Counted down before the slot is cleared, because clearing loses the flag.
		--NumUnreachable;
	}
	Slot = FObjectSlot();
	RemoveFromClassList(Object->InternalIndex);
	SlotClasses[static_cast<size_t>(Object->InternalIndex)] = nullptr;
	// Pushed last, and Rekey depends on that: it pops this entry straight away to keep the slot.
	FreeSlots.push_back(Object->InternalIndex);
}

void FObjectRegistry::AddToClassList(int32 Slot, const UClass* Class)
{
	if (!Class)
	{
		return;
	}
	FClassObjects& List = ClassListOf(Class);
	// A list stays sorted while slots arrive in rising order. After 4 and 9, a reused slot 6 lies
	// below the highest, so the list is marked and sorted when it is next queried, not now.
	if (Slot < List.HighestSlot)
	{
		List.bSorted = false;
	}
	else
	{
		List.HighestSlot = Slot;
	}
	SlotClassPlaces[static_cast<size_t>(Slot)] = static_cast<int32>(List.Slots.size());
	List.Slots.push_back(Slot);
	++List.Live;
}

void FObjectRegistry::RemoveFromClassList(int32 Slot)
{
	// The class comes from SlotClasses, not from the object, so the right list is found even when
	// the object's own class pointer has already changed, as in SetIdentity.
	const UClass* Class = SlotClasses[static_cast<size_t>(Slot)];
	if (!Class)
	{
		return;
	}
	FClassObjects& List = ClassListOf(Class);
	const size_t Place = static_cast<size_t>(SlotClassPlaces[static_cast<size_t>(Slot)]);
	checkf(Place < List.Slots.size() && List.Slots[Place] == Slot, TEXT("Internal error: slot %d is not where its class's list has it"), Slot);
	// INDEX_NONE marks a gap, which keeps the other recorded places valid, as in RemoveFromList.
	List.Slots[Place] = INDEX_NONE;
	// An emptied list keeps its room for the next objects of the class (copies made and collected
	// again and again).
	if (--List.Live == 0)
	{
		List.Slots.clear();
		List.HighestSlot = INDEX_NONE;
		List.bSorted = true;
		return;
	}
	// The same threshold as in RemoveFromList. Closing gaps keeps the order, so bSorted needs no
	// change. HighestSlot may still name a slot no longer listed; the worst that follows is one
	// sort more than needed.
	if (static_cast<size_t>(List.Live) * 2 < List.Slots.size() && List.Slots.size() > 16)
	{
		size_t Kept = 0;
		for (const int32 Listed : List.Slots)
		{
			if (Listed != INDEX_NONE)
			{
				SlotClassPlaces[static_cast<size_t>(Listed)] = static_cast<int32>(Kept);
				List.Slots[Kept++] = Listed;
			}
		}
		List.Slots.resize(Kept);
	}
}

// Drops the gaps, sorts, and rewrites the recorded places, which RemoveFromClassList checks
// against the list. HighestSlot becomes exact again.
void FObjectRegistry::SortClassList(FClassObjects& List)
{
	List.Slots.erase(std::remove(List.Slots.begin(), List.Slots.end(), INDEX_NONE), List.Slots.end());
	std::sort(List.Slots.begin(), List.Slots.end());
	for (size_t Place = 0; Place < List.Slots.size(); ++Place)
	{
		SlotClassPlaces[static_cast<size_t>(List.Slots[Place])] = static_cast<int32>(Place);
	}
	List.HighestSlot = List.Slots.empty() ? INDEX_NONE : List.Slots.back();
	List.bSorted = true;
}

// Adds the matching slots to Out in slot order and returns true, or returns false with Out
// untouched when so many match that a walk over the slots is cheaper; the caller must then do that
// walk. Out should come in empty, since the merge treats what it holds as part of the first run. A
// null Class returns true and adds nothing.
bool FObjectRegistry::FindSlotsOfClass(const UClass* Class, bool bDerived, std::vector<int32>& Out)
{
	// The classes asked for: Class and, when derived classes count, every type below it (types
	// that are not classes have no objects listed).
	std::vector<FClassObjects*> Lists;
	size_t Total = 0;
	const auto AddList = [this, &Lists, &Total](const UObject* Listed)
	{
		const auto Found = ObjectsByClass.find(Listed);
		if (Found != ObjectsByClass.end() && Found->second.Live > 0)
		{
			Lists.push_back(&Found->second);
			Total += static_cast<size_t>(Found->second.Live);
		}
	};
	if (Class)
	{
		AddList(Class);
		if (bDerived)
		{
			std::vector<const UStruct*> Derived;
			GatherSubTypes(Class, true, Derived);
			for (const UStruct* Type : Derived)
			{
				AddList(Type);
				// The limit is one eighth of the slots: with 8000 slots, 1000 objects still go
				// through the lists and 1001 do not. Testing inside the loop ends the work early
				// for a broad base class.
				if (Total * 8 > Slots.size())
				{
					return false;
				}
			}
		}
	}
	// Gathering and merging costs a few steps per object found; a walk one short step per slot.
	if (Total * 8 > Slots.size())
	{
		return false;
	}
	Out.reserve(Out.size() + Total);
	std::vector<size_t> RunEnds;
	for (FClassObjects* List : Lists)
	{
		if (!List->bSorted)
		{
			SortClassList(*List);
		}
		for (const int32 Slot : List->Slots)
		{
			// A sorted list can still have gaps, left by removals since its last sort.
			if (Slot != INDEX_NONE)
			{
				Out.push_back(Slot);
			}
		}
		RunEnds.push_back(Out.size());
	}
	// Each list is in slot order: merge them pairwise until one run is left.
	if (RunEnds.size() > 1)
	{
		// Runs ending at 4, 7 and 9 become runs ending at 7 and 9, then one ending at 9. A last
		// run without a partner has Middle equal to End, so the merge just copies it across.
		std::vector<int32> Merged(Out.size());
		while (RunEnds.size() > 1)
		{
			std::vector<size_t> MergedEnds;
			size_t Begin = 0;
			for (size_t Run = 0; Run < RunEnds.size(); Run += 2)
			{
				const size_t Middle = RunEnds[Run];
				const size_t End = Run + 1 < RunEnds.size() ? RunEnds[Run + 1] : Middle;
				std::merge(Out.begin() + static_cast<ptrdiff_t>(Begin), Out.begin() + static_cast<ptrdiff_t>(Middle), Out.begin() + static_cast<ptrdiff_t>(Middle),
					Out.begin() + static_cast<ptrdiff_t>(End), Merged.begin() + static_cast<ptrdiff_t>(Begin));
				MergedEnds.push_back(End);
				Begin = End;
			}
			Out.swap(Merged);
			RunEnds.swap(MergedEnds);
		}
	}
	return true;
}

// Records the super of a type in both directions, so that GatherSubTypes can go from a super down
// to its subtypes. A null NewSuper removes the old link and adds none.
void FObjectRegistry::LinkSuper(const UStruct* Struct, const UStruct* NewSuper)
{
	const int32 StructSlot = Struct->GetUniqueID();
	FTypeLinks& Links = TypeLinks[Struct];
	if (StructSlot != INDEX_NONE)
	{
		// Lets ForgetTypeLinks return without a map lookup for objects that were never linked.
		SlotHasTypeLinks[static_cast<size_t>(StructSlot)] = 1;
	}
	// Without this return, setting the same super again would take the type out of the list and
	// append it at the end, changing the order of the subtypes.
	if (Links.Super == NewSuper)
	{
		return;
	}
	if (Links.Super)
	{
		// Uses find, not the index operator, so that no entry is made again for a super already
		// forgotten.
		const auto Old = TypeLinks.find(Links.Super);
		if (Old != TypeLinks.end())
		{
			std::vector<const UStruct*>& Subs = Old->second.Subs;
			const auto Listed = std::find(Subs.begin(), Subs.end(), Struct);
			if (Listed != Subs.end())
			{
				Subs.erase(Listed);
			}
		}
	}
	Links.Super = NewSuper;
	if (NewSuper)
	{
		TypeLinks[NewSuper].Subs.push_back(Struct);
		const int32 SuperSlot = NewSuper->GetUniqueID();
		if (SuperSlot != INDEX_NONE)
		{
			SlotHasTypeLinks[static_cast<size_t>(SuperSlot)] = 1;
		}
	}
}

// Cuts a dying object out of the type links: from its super's list, and as the super of its own
// subtypes. Otherwise GatherSubTypes could return a freed pointer. Rekey doesn't call this, so a
// renamed type keeps its links.
void FObjectRegistry::ForgetTypeLinks(const UObject* Object)
{
	uint8& bHasLinks = SlotHasTypeLinks[static_cast<size_t>(Object->GetUniqueID())];
	if (!bHasLinks)
	{
		return;
	}
	bHasLinks = 0;
	// Only the address is used: the object is on its way out.
	const auto Found = TypeLinks.find(Object);
	if (Found == TypeLinks.end())
	{
		return;
	}
	if (Found->second.Super)
	{
		const auto Super = TypeLinks.find(Found->second.Super);
		if (Super != TypeLinks.end())
		{
			std::vector<const UStruct*>& Subs = Super->second.Subs;
			const auto Listed = std::find_if(Subs.begin(), Subs.end(), [Object](const UObject* Sub) { return Sub == Object; });
			if (Listed != Subs.end())
			{
				Subs.erase(Listed);
			}
		}
	}
	for (const UStruct* Sub : Found->second.Subs)
	{
		const auto SubLinks = TypeLinks.find(Sub);
		if (SubLinks != TypeLinks.end())
		{
			// The subtype keeps its own entry and loses just the link up, so a later LinkSuper on
			// it doesn't look for the dead type.
			SubLinks->second.Super = nullptr;
		}
	}
	TypeLinks.erase(Found);
}

// Appends the direct subtypes and, when recursive, the levels below them. Out serves as the queue
// too: it grows while it is walked, so it is read by index, and entries that were there before the
// call are not expanded.
void FObjectRegistry::GatherSubTypes(const UStruct* Type, bool bRecursive, std::vector<const UStruct*>& Out) const
{
	const size_t First = Out.size();
	const auto Direct = TypeLinks.find(Type);
	if (Direct == TypeLinks.end())
	{
		return;
	}
	Out.insert(Out.end(), Direct->second.Subs.begin(), Direct->second.Subs.end());
	if (!bRecursive)
	{
		return;
	}
	// Breadth-first over what was just found.
	for (size_t Index = First; Index < Out.size(); ++Index)
	{
		const auto Below = TypeLinks.find(Out[Index]);
		if (Below != TypeLinks.end())
		{
			for (const UStruct* Sub : Below->second.Subs)
			{
				if (Sub != Type)
				{
					Out.push_back(Sub);
				}
			}
		}
	}
}

// Keeps a hint per outer and base name, so making many objects of one name doesn't probe from 1
// each time. With 1 to 3 in use and the hint at 1, the loop tries those, returns 4 and leaves the
// hint at 4. Nothing is reserved: a second call before the object is registered gives the same
// name.
FName FObjectRegistry::MakeUniqueName(const UObject* Outer, FName Base)
{
	int32& Hint = LowestFreeNumber[Outer].try_emplace(Base, 1).first->second;
	FName Candidate(Base, Hint);
	while (Find(Outer, Candidate))
	{
		Candidate.SetNumber(++Hint);
	}
	return Candidate;
}

// Changes outer and name while the object keeps its slot index, serial number and flags. The
// fields are changed after Unregister, which needs the old outer and name to find the entry in the
// name map.
void FObjectRegistry::Rekey(UObject* Object, UObject* NewOuter, FName NewName)
{
	const int32 Index = Object->InternalIndex;
	const FObjectSlot Saved = Slots[static_cast<size_t>(Index)];
	Unregister(Object);
	// Takes back the slot that Unregister has just freed, before another object can be given it.
	FreeSlots.pop_back();
	Object->OuterPrivate = NewOuter;
	Object->NamePrivate = NewName;
	// Brings back serial number and flags. The places in this copy are out of date, but AddChild
	// below overwrites them.
	Slots[static_cast<size_t>(Index)] = Saved;
	if (EnumHasAnyFlags(Saved.Flags, EInternalObjectFlags::Unreachable))
	{
		// Unregister counted this object down, so it is counted again to match the restored flags.
		++NumUnreachable;
	}
	SlotClasses[static_cast<size_t>(Index)] = Object->GetClass();
	AddToClassList(Index, Object->GetClass());
	ByOuterAndName.Set(NewOuter, NewName, Object);
	AddChild(Object);
}

// Completes an object made before its class and outer were known, as native classes are. The class
// pointer may change before Rekey runs because the class list to leave is looked up through
// SlotClasses, which still holds the old class.
void FObjectRegistry::SetIdentity(UObject* Object, UClass* Class, UObject* Outer, FName Name)
{
	Object->ClassPrivate = Class;
	Get().Rekey(Object, Outer, Name);
}

namespace UE::CoreUObject::Private
{
	// For a caller that runs an object's constructor itself. The record must live until UObject's
	// constructor has read it.
	void SetPendingInit(FObjectInitRecord* Record)
	{
		GPendingInit = Record;
	}

	// Allocates and constructs without copying template values or calling PostInitProperties;
	// StaticConstructObject adds both. The caller must already have checked that the name is free
	// in the outer.
	UObject* ConstructRaw(const UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags)
	{
		const int32 Alignment = FMath::Max(Class->GetMinAlignment(), static_cast<int32>(alignof(UObject)));
		const int32 Size = FMath::Max(Class->GetPropertiesSize(), static_cast<int32>(sizeof(UObject)));
		// Zeroed, so the bytes behind the native part, which the C++ constructor doesn't write,
		// have a known value before InitializeValue runs.
		void* Memory = FMemory::MallocZeroed(static_cast<SIZE_T>(Size), static_cast<uint32>(Alignment));
		FObjectInitRecord Record{const_cast<UClass*>(Class), Outer, Name, Flags};
		FObjectInitRecord* Previous = GPendingInit;
		GPendingInit = &Record;
		Class->ClassConstructor(Memory);
		// Puts back what was pending before, so the pointer never outlives the record on this
		// stack frame, even if the constructor made objects of its own.
		GPendingInit = Previous;
		UObject* Object = static_cast<UObject*>(Memory);
		// Properties of script-made classes live after the native part.
		for (TFieldIterator<FProperty> It(Class); It; ++It)
		{
			// NativeSize is the end of the C++ part. With a size of 64, a property at offset 56
			// was set up by the constructor, and one at offset 64 is set up here.
			if (It->GetOffset_ForInternal() >= Class->NativeSize)
			{
				It->InitializeValue_InContainer(Object);
			}
		}
		return Object;
	}

	// Mirrors ConstructRaw. Script-made properties go first, while the object still has its class;
	// the destructor then unregisters the object, and the memory is freed last.
	void DestroyRaw(UObject* Object)
	{
		ReleaseEventGraphFrames(Object);
		const UClass* Class = Object->GetClass();
		for (TFieldIterator<FProperty> It(Class); It; ++It)
		{
			if (It->GetOffset_ForInternal() >= Class->NativeSize)
			{
				It->DestroyValue_InContainer(Object);
			}
		}
		Object->~UObject();
		FMemory::Free(Object);
	}
}

// Reads its identity from the pending record, so derived constructors have nothing to pass on.
// Registration comes last because it reads the class, name and outer set here.
UObject::UObject()
{
	checkf(GPendingInit, TEXT("UObject may only be constructed through NewObject"));
	FObjectInitRecord* Record = GPendingInit;
	// Sub-objects made by this constructor must not see this record.
	GPendingInit = nullptr;
	ObjectFlags = Record->Flags;
	InternalIndex = INDEX_NONE;
	ClassPrivate = Record->Class;
	NamePrivate = Record->Name;
	OuterPrivate = Record->Outer;
	FObjectRegistry::Get().Register(this);
}

namespace
{
	// The objects saved in each external package, so that listing a package visits its own
	// external objects instead of every live object. Game thread, like SetExternalPackage. Never
	// destroyed: objects that outlive static destruction still leave their package's list.
	TMap<const UPackage*, TSet<UObject*>>& ObjectsByExternalPackage()
	{
		static TMap<const UPackage*, TSet<UObject*>>* Map = new TMap<const UPackage*, TSet<UObject*>>();
		return *Map;
	}
}

// Withdraws the object from the places that hold its address: the external package's set, the type
// links and the registry. Derived parts are already destroyed here, so this relies on nothing
// beyond UObject's own fields and the address.
UObject::~UObject()
{
	SetExternalPackage(nullptr);
	if (InternalIndex != INDEX_NONE)
	{
		FObjectRegistry::Get().ForgetTypeLinks(this);
		FObjectRegistry::Get().Unregister(this);
	}
}

bool UObject::HasAnyInternalFlags(EInternalObjectFlags Flags) const
{
	return FObjectRegistry::Get().HasAnyInternalFlags(this, Flags);
}

void UObject::AddToRoot()
{
	FObjectRegistry::Get().SlotOf(this).Flags |= EInternalObjectFlags::RootSet;
}

void UObject::RemoveFromRoot()
{
	FObjectRegistry::Get().SlotOf(this).Flags &= ~EInternalObjectFlags::RootSet;
}

bool UObject::IsRooted() const
{
	return HasAnyInternalFlags(EInternalObjectFlags::RootSet);
}

// Sets a flag and nothing more. IsValid turns false and FRawObjectIterator skips the object, but
// it stays registered, and a lookup by name can still return it until it is unreachable.
void UObject::MarkAsGarbage()
{
	checkf(!IsRooted(), TEXT("MarkAsGarbage may only be called on an object outside the root set"));
	FObjectRegistry::Get().SlotOf(this).Flags |= EInternalObjectFlags::Garbage;
}

void UObject::ClearGarbage()
{
	FObjectRegistry::Get().SlotOf(this).Flags &= ~EInternalObjectFlags::Garbage;
}

bool UObject::IsGarbage() const
{
	return HasAnyInternalFlags(EInternalObjectFlags::Garbage);
}

bool UObject::IsUnreachable() const
{
	return HasAnyInternalFlags(EInternalObjectFlags::Unreachable);
}

// Follows the outers alone and ignores external packages, unlike GetPackage. An object without an
// outer returns itself.
UPackage* UObject::GetOutermost() const
{
	const UObject* Top = this;
	while (Top->GetOuter())
	{
		Top = Top->GetOuter();
	}
	return static_cast<UPackage*>(const_cast<UObject*>(Top));
}

// The nearest external package wins: first the object's own, then those of its outers from the
// inside out. Failing these, the outermost object is returned. A part of an externally saved actor
// therefore reports the actor's package without having one set itself.
UPackage* UObject::GetPackage() const
{
	for (const UObject* Object = this; Object; Object = Object->GetOuter())
	{
		if (Object->ExternalPackagePrivate)
		{
			return Object->ExternalPackagePrivate;
		}
		if (!Object->GetOuter())
		{
			return static_cast<UPackage*>(const_cast<UObject*>(Object));
		}
	}
	return nullptr;
}

// Keeps the field and the per-package sets in step: a field that isn't null means the object is in
// that package's set, which is what FindChecked relies on. Null takes the object out. An emptied
// set is removed, so GetObjectsWithPackage can take its short way again once no external objects
// are left.
void UObject::SetExternalPackage(UPackage* InPackage)
{
	if (InPackage == ExternalPackagePrivate)
	{
		return;
	}
	if (ExternalPackagePrivate)
	{
		TSet<UObject*>& Objects = ObjectsByExternalPackage().FindChecked(ExternalPackagePrivate);
		Objects.Remove(this);
		if (Objects.IsEmpty())
		{
			ObjectsByExternalPackage().Remove(ExternalPackagePrivate);
		}
	}
	if (InPackage)
	{
		ObjectsByExternalPackage().FindOrAdd(InPackage).Add(this);
	}
	ExternalPackagePrivate = InPackage;
}

UObject* UObject::GetTypedOuter(const UClass* Target) const
{
	for (UObject* Outer = GetOuter(); Outer; Outer = Outer->GetOuter())
	{
		if (Outer->IsA(Target))
		{
			return Outer;
		}
	}
	return nullptr;
}

// An object is not in itself, since the walk starts at its outer. A null SomeOuter matches nothing
// on the way and gives true at the end.
bool UObject::IsIn(const UObject* SomeOuter) const
{
	for (UObject* Outer = GetOuter(); Outer; Outer = Outer->GetOuter())
	{
		if (Outer == SomeOuter)
		{
			return true;
		}
	}
	return SomeOuter == nullptr;
}

bool UObject::IsA(const UClass* SomeBase) const
{
	// The class pointer is tested because it is null while a native class is being built.
	return SomeBase && ClassPrivate && ClassPrivate->IsChildOf(SomeBase);
}

UObject* UObject::GetArchetype() const
{
	// A default object's template is the default object of the super class. The root class has no
	// super, so the chain ends there with null.
	if (HasAnyFlags(RF_ClassDefaultObject))
	{
		UClass* Super = ClassPrivate->GetSuperClass();
		return Super ? Super->GetDefaultObject() : nullptr;
	}
	// An object inside another object has as template the object of its name and class inside its
	// outer's template, as a default sub-object of an instance has the one its class default object
	// made in the constructor; else the template the outer template's class keeps for that name
	// and class (a construction script's); without one, the class default object.
	const UObject* Outer = GetOuter();
	if (Outer != nullptr && !Outer->IsA(UPackage::StaticClass()))
	{
		// Recurses outward until an outer lies directly in a package, then resolves names on the
		// way back in.
		if (UObject* OuterArchetype = Outer->GetArchetype())
		{
			UObject* Found = StaticFindObjectFastInternal(ClassPrivate, OuterArchetype, GetFName(), false);
			if (Found == nullptr)
			{
				Found = OuterArchetype->GetClass()->FindArchetype(ClassPrivate, GetFName());
			}
			// An object that finds itself in this way must not become its own template; it falls
			// through to the class default object.
			if (Found != nullptr && Found != this)
			{
				return Found;
			}
		}
	}
	return ClassPrivate->GetDefaultObject();
}

FString UObject::GetPathName(const UObject* StopOuter) const
{
	FString Result;
	GetPathName(StopOuter, Result);
	return Result;
}

// Recurses to the outermost object first, so text is appended from the package inward: an Actor in
// Level in World in /Game/Map gives /Game/Map.World:Level.Actor. StopOuter itself is left out, so
// stopping at World gives Level.Actor.
void UObject::GetPathName(const UObject* StopOuter, FString& Result) const
{
	if (this == StopOuter)
	{
		Result += TEXT("None");
		return;
	}
	const UObject* Outer = GetOuter();
	if (Outer && Outer != StopOuter)
	{
		Outer->GetPathName(StopOuter, Result);
		// ":" separates the first object below a package from the objects inside it.
		const bool bOuterIsPackage = Outer->IsA(UPackage::StaticClass());
		const UObject* OuterOuter = Outer->GetOuter();
		Result.AppendChar(!bOuterIsPackage && OuterOuter && OuterOuter->IsA(UPackage::StaticClass()) ? TEXT(':') : TEXT('.'));
	}
	NamePrivate.AppendString(Result);
}

FString UObject::GetFullName(const UObject* StopOuter) const
{
	return ClassPrivate->GetName() + TEXT(" ") + GetPathName(StopOuter);
}

// Changes name, outer or both; a null argument keeps the current value. Returns false and changes
// nothing if another object already has that name in the target outer.
bool UObject::Rename(const TCHAR* NewName, UObject* NewOuter, uint32 Flags)
{
	(void)Flags;
	UObject* TargetOuter = NewOuter ? NewOuter : GetOuter();
	// Moving an object into itself or into something it contains would close a loop of outers, and
	// walks such as GetOutermost would not end.
	checkf(TargetOuter != this && (!TargetOuter || !TargetOuter->IsIn(this)), TEXT("Rename may only be called with an outer outside the object"));
	FName TargetName = NewName ? FName(NewName) : GetFName();
	if (NewName && TargetName.IsNone())
	{
		TargetName = MakeUniqueObjectName(TargetOuter, GetClass());
	}
	UObject* Existing = FObjectRegistry::Get().Find(TargetOuter, TargetName);
	// Finding the object itself is no conflict: this happens when name and outer stay the same or
	// the name differs just in case.
	if (Existing && Existing != this)
	{
		return false;
	}
	// The children need no update. They are listed under this object's slot and keyed by its
	// address, and both stay the same.
	FObjectRegistry::Get().Rekey(this, TargetOuter, TargetName);
	return true;
}

void UObject::MarkPackageDirty() const
{
	// The package the object is saved in: an external actor's edits dirty its own package.
	UPackage* Package = GetPackage();
	// GetPackage casts its result without a test, so the class is checked here before the dirty
	// flag is set. The transient package is left unmarked.
	if (Package && Package != GetTransientPackage() && Package->IsA(UPackage::StaticClass()))
	{
		Package->SetDirtyFlag(true);
	}
}

// The transaction in progress, or null when nothing is being recorded. Modify saves objects into
// it.
ITransaction* GUndo = nullptr;

// Returns whether the object was recorded for undo. That takes an active transaction and
// RF_Transactional, and excludes default and archetype objects. Marking the package dirty and
// broadcasting happen whether or not anything was recorded.
bool UObject::Modify(bool bAlwaysMarkDirty)
{
	bool bRecorded = false;
	if (GUndo && HasAnyFlags(RF_Transactional) && !HasAnyFlags(EObjectFlags(RF_ClassDefaultObject | RF_ArchetypeObject)))
	{
		bRecorded = GUndo->SaveObject(this);
	}
	if (bAlwaysMarkDirty)
	{
		MarkPackageDirty();
	}
	FCoreUObjectDelegates::OnObjectModified.Broadcast(this);
	return bRecorded;
}

// Serves two kinds of archive: a reference collector is given the object references and nothing
// else, while other archives get the tagged properties.
void UObject::Serialize(FArchive& Ar)
{
	// The object archive is found once here for the whole reference walk.
	FArchiveUObject* const ObjectArchive = GetObjectArchive(Ar);
	if (ObjectArchive != nullptr && ObjectArchive->IsObjectReferenceCollector())
	{
		UE::CoreUObject::Private::SerializeObjectReferences(this, *ObjectArchive);
		return;
	}
	GetClass()->SerializeTaggedProperties(Ar, reinterpret_cast<uint8*>(this), GetClass(), nullptr);
}

void UObject::GetAssetRegistryTags(TArray<FAssetRegistryTag>& OutTags) const
{
	for (TFieldIterator<FProperty> It(GetClass()); It; ++It)
	{
		if (It->HasAnyPropertyFlags(CPF_AssetRegistrySearchable))
		{
			FString Value;
			It->ExportTextItem(Value, It->ContainerPtrToValuePtr<void>(this), nullptr, nullptr, PPF_None);
			OutTags.Add(FAssetRegistryTag(It->GetFName(), Value, FAssetRegistryTag::TT_Alphabetical));
		}
	}
}

// Passes the question outward and stops below the package, so a result other than null comes from
// an outer that overrides this.
UWorld* UObject::GetWorld() const
{
	return GetOuter() && !GetOuter()->IsA(UPackage::StaticClass()) ? GetOuter()->GetWorld() : nullptr;
}

// An asset must lie directly in a package, so objects nested deeper don't count. Transient content
// is excluded at both levels, by the object's own flag and by its package.
bool UObject::IsAsset() const
{
	const UObject* Outer = GetOuter();
	return HasAnyFlags(RF_Public) && !HasAnyFlags(EObjectFlags(RF_Transient | RF_ClassDefaultObject | RF_ArchetypeObject)) && !IsGarbage() && Outer &&
		Outer->IsA(UPackage::StaticClass()) && Outer != GetTransientPackage() && !Outer->HasAnyFlags(RF_Transient);
}

void UObject::AddReferencedObjects(UObject* This, FReferenceCollector& Collector)
{
	(void)This;
	(void)Collector;
}

// Searches the class and then its supers. PointerOffset is the distance in bytes from the object
// to its C++ interface part. An interface implemented in script has no such part, so it is
// skipped, and null is returned if nothing else matches.
void* UObject::GetNativeInterfaceAddress(const UClass* InterfaceClass) const
{
	for (const UClass* Class = GetClass(); Class && InterfaceClass; Class = Class->GetSuperClass())
	{
		for (const FImplementedInterface& Interface : Class->Interfaces)
		{
			if (Interface.Class && Interface.Class->IsChildOf(InterfaceClass) && !Interface.bImplementedByK2)
			{
				return reinterpret_cast<uint8*>(const_cast<UObject*>(this)) + Interface.PointerOffset;
			}
		}
	}
	return nullptr;
}

UFunction* UObject::FindFunction(FName InName) const
{
	return GetClass()->FindFunctionByName(InName);
}

UFunction* UObject::FindFunctionChecked(FName InName) const
{
	UFunction* Function = FindFunction(InName);
	checkf(Function, TEXT("FindFunctionChecked may only be called with a function of the object's class (%s)"), *InName.ToString());
	return Function;
}

bool IsValid(const UObject* Test)
{
	return Test && !Test->IsGarbage();
}

// Class registration.

namespace UE::CoreUObject::Private
{
	// Builds a class object by hand instead of through StaticConstructObject, which would need a
	// finished class to start from. The construction scope keeps the package lookup in
	// CreatePackage from running queued registrations meanwhile.
	void GetPrivateStaticClassBody(const TCHAR* PackageName, const TCHAR* Name, UClass*& ReturnClass, int32 Size, int32 Alignment, EClassFlags Flags,
		UClass* (*SuperFn)(), FClassConstructor Constructor, FClassRegister RegisterFn)
	{
		FNativeTypeConstruction Construction;
		void* Memory = FMemory::MallocZeroed(sizeof(UClass), alignof(UClass));
		// Class and outer stay null for now, because asking for either could lead back here.
		// SetIdentity fills them in below.
		FObjectInitRecord Record{nullptr, nullptr, FName(Name), EObjectFlags(RF_Public | RF_Standalone | RF_MarkAsNative)};
		SetPendingInit(&Record);
		UClass* Class = new (Memory) UClass();
		// Published before the calls below, which reach StaticClass functions again. When UClass
		// itself is being built, the request for the class of classes must return this object
		// instead of starting a second one.
		ReturnClass = Class;
		Class->ClassFlags = EClassFlags(Flags | CLASS_Native);
		Class->NativeSize = Size;
		Class->PropertiesSize = Size;
		Class->MinAlignment = Alignment;
		Class->ClassConstructor = Constructor;
		UClass* ClassOfClasses = UClass::StaticClass();
		UClass* Super = SuperFn ? SuperFn() : nullptr;
		// A super function that returns the class itself marks a root, which gets no super.
		Class->SetSuperStruct(Super != Class ? Super : nullptr);
		UPackage* Package = CreatePackage(PackageName);
		FObjectRegistry::SetIdentity(Class, ClassOfClasses, Package, Class->GetFName());
		if (RegisterFn)
		{
			RegisterFn(Class);
		}
		// Comes after RegisterFn, so whatever that adds to the class is there when it is linked.
		Class->StaticLink();
	}
}

UClass* UObject::StaticClass()
{
	static UClass* Private = nullptr;
	if (!Private)
	{
		UE::CoreUObject::Private::GetPrivateStaticClassBody(StaticPackage(), TEXT("Object"), Private, static_cast<int32>(sizeof(UObject)),
			static_cast<int32>(alignof(UObject)), StaticClassFlags, nullptr, &UObject::__DefaultConstructor, nullptr);
	}
	return Private;
}

IMPLEMENT_CLASS(UPackage, nullptr)

bool UPackage::ContainsAsset() const
{
	// Direct children are enough, since IsAsset requires the package itself as outer.
	const FChildList* Children = FObjectRegistry::Get().GetChildren(this);
	if (!Children)
	{
		return false;
	}
	for (UObject* Child : *Children)
	{
		if (Child && Child->IsAsset())
		{
			return true;
		}
	}
	return false;
}

// Globals.

FName MakeUniqueObjectName(UObject* Outer, const UClass* Class, FName BaseName)
{
	// The number is stripped from the base: asking for a name like one numbered 5 gives the lowest
	// free number, not 6.
	const FName Base = BaseName.IsNone() ? (Class ? FName(Class->GetFName(), 0) : FName(TEXT("Object"))) : FName(BaseName, 0);
	return FObjectRegistry::Get().MakeUniqueName(Outer, Base);
}

// Fills in a missing outer and name, constructs the raw object, copies property values from
// Template or the class default object, and calls PostInitProperties last, when the values are in
// place. Default objects skip the copy, and they alone may be of an abstract class.
UObject* StaticConstructObject(const UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags, UObject* Template)
{
	checkf(Class, TEXT("NewObject may only be called with a class"));
	const bool bIsDefault = (Flags & RF_ClassDefaultObject) != 0;
	checkf(bIsDefault || !Class->HasAnyClassFlags(CLASS_Abstract), TEXT("NewObject may only be called with a class that is not abstract (%s)"), *Class->GetName());
	// Packages may stand without an outer; other objects made without one go into the transient
	// package.
	if (!Outer && !Class->IsChildOf(UPackage::StaticClass()))
	{
		Outer = GetTransientPackage();
	}
	if (Name.IsNone())
	{
		Name = MakeUniqueObjectName(Outer, Class);
	}
	checkf(!FObjectRegistry::Get().Find(Outer, Name), TEXT("NewObject may only be called with a name not yet used in the outer (%s)"), *Name.ToString());
	UObject* Object = UE::CoreUObject::Private::ConstructRaw(Class, Outer, Name, Flags);
	if (!bIsDefault)
	{
		const UObject* Source = Template;
		// A class without properties has nothing to copy, so its default object isn't asked for.
		if (!Source && TFieldIterator<FProperty>(Class))
		{
			Source = Class->GetDefaultObject();
		}
		if (Source)
		{
			const UClass* SourceClass = Source->GetClass();
			for (TFieldIterator<FProperty> It(Class); It; ++It)
			{
				const UStruct* Owner = It->GetOwnerStruct();
				// The template may be of another class. Just the properties its class shares are
				// copied, because the others have no storage in it.
				if (SourceClass->IsChildOf(Owner))
				{
					It->CopyCompleteValue_InContainer(Object, Source);
				}
			}
			// Must follow the copy, which has replaced pointers to the sub-objects this object's
			// constructor made with the pointers held by Source.
			UE::CoreUObject::Private::RedirectDefaultSubobjects(Source, Object);
		}
	}
	// A default object takes its class's configuration before PostInitProperties, so every object
	// made from it later starts from the configured values.
	if (bIsDefault && !Class->ClassConfigName.IsNone())
	{
		Object->LoadConfig();
	}
	Object->PostInitProperties();
	return Object;
}

UPackage* FindPackage(UObject* InOuter, const TCHAR* PackageName)
{
	ProcessNewlyLoadedUObjects();
	// FNAME_Find looks the name up without adding it to the name table, so asking for unknown
	// packages leaves no names behind.
	UObject* Found = FObjectRegistry::Get().Find(InOuter, FName(PackageName, FNAME_Find));
	return Found && Found->IsA(UPackage::StaticClass()) ? static_cast<UPackage*>(Found) : nullptr;
}

UPackage* CreatePackage(const TCHAR* PackageName)
{
	// Asked for before the lookup on purpose. The first call builds UPackage's class, which calls
	// back here to create its own package; looking up afterwards finds that package instead of
	// making it twice.
	UClass* PackageClass = UPackage::StaticClass();
	if (UPackage* Existing = FindPackage(nullptr, PackageName))
	{
		return Existing;
	}
	UPackage* Package = static_cast<UPackage*>(StaticConstructObject(PackageClass, nullptr, FName(PackageName), RF_Public));
	Package->SetPackageFlags(PKG_NewlyCreated);
	Package->SetDirtyFlag(true);
	return Package;
}

// Made on first use. Creating it doesn't come back here, because StaticConstructObject leaves a
// package's outer null. It is rooted so that collection keeps it, and its dirty flag is cleared
// because CreatePackage sets it.
UPackage* GetTransientPackage()
{
	static UPackage* Transient = nullptr;
	if (!Transient)
	{
		Transient = CreatePackage(TEXT("/Engine/Transient"));
		Transient->SetFlags(RF_Transient);
		Transient->SetDirtyFlag(false);
		Transient->AddToRoot();
	}
	return Transient;
}

namespace
{
	bool ClassMatches(const UObject* Object, const UClass* Class, bool bExactClass)
	{
		return !Class || (bExactClass ? Object->GetClass() == Class : Object->IsA(Class));
	}
}

// The lookup without running queued registrations, as GetArchetype uses it. A name is unique
// within its outer, so an object of the wrong class means null, not a further search.
UObject* StaticFindObjectFastInternal(const UClass* Class, const UObject* Outer, FName Name, bool bExactClass)
{
	UObject* Found = FObjectRegistry::Get().Find(Outer, Name);
	return Found && ClassMatches(Found, Class, bExactClass) && !Found->IsUnreachable() ? Found : nullptr;
}

UObject* StaticFindObjectFast(const UClass* Class, UObject* Outer, FName Name, bool bExactClass)
{
	ProcessNewlyLoadedUObjects();
	return StaticFindObjectFastInternal(Class, Outer, Name, bExactClass);
}

UObject* StaticFindObject(const UClass* Class, UObject* Outer, const TCHAR* Name, bool bExactClass)
{
	checkf(Name, TEXT("StaticFindObject may only be called with a name"));
	ProcessNewlyLoadedUObjects();
	// The path is read in place; "Class'Path'" names Path.
	const TCHAR* Path = Name;
	int32 Len = FCString::Strlen(Name);
	// In T'/A.B' the length is 7 and the first quote is at 1, so the path starts at 2 and has 7 -
	// 2 - 1 = 4 characters. If the closing quote is the first one, the text is taken as it stands.
	if (Len > 0 && Name[Len - 1] == TEXT('\''))
	{
		const TCHAR* Quote = FCString::Strchr(Name, TEXT('\''));
		if (Quote < Name + Len - 1)
		{
			Len = static_cast<int32>(Name + Len - 2 - Quote);
			Path = Quote + 1;
		}
	}
	if (Len == 0 || (Len == 4 && FCString::Strnicmp(Path, TEXT("None"), 4) == 0))
	{
		return nullptr;
	}
	// Walk the path one part at a time; "." and ":" both separate parts.
	UObject* Current = Outer;
	int32 Start = 0;
	bool bFirst = true;
	// /Game/Map.World:Level is looked up as /Game/Map, then World inside it, then Level inside
	// that. Start may equal Len, so a trailing separator leaves an empty part and the search finds
	// nothing.
	while (Start <= Len)
	{
		int32 End = Start;
		while (End < Len && Path[End] != TEXT('.') && Path[End] != TEXT(':'))
		{
			++End;
		}
		const int32 PartLen = End - Start;
		// A part longer than any name names nothing.
		if (PartLen == 0 || PartLen >= NAME_SIZE)
		{
			return nullptr;
		}
		// A name that isn't in the name table can't belong to an object, so None ends the search
		// here.
		const FName PartName(PartLen, Path + Start, FNAME_Find);
		if (PartName.IsNone())
		{
			return nullptr;
		}
		UObject* Next = FObjectRegistry::Get().Find(Current, PartName);
		if (!Next && bFirst && !Outer)
		{
			return nullptr;
		}
		if (!Next || Next->IsUnreachable())
		{
			return nullptr;
		}
		Current = Next;
		bFirst = false;
		Start = End + 1;
		if (End >= Len)
		{
			break;
		}
	}
	// The class is tested on the last object alone; those on the way may be of other classes.
	return Current && ClassMatches(Current, Class, bExactClass) ? Current : nullptr;
}

UObject* FindObjectWithOuter(const UObject* Outer, const UClass* ClassToLookFor, FName NameToLookFor)
{
	ProcessNewlyLoadedUObjects();
	// With a name this is one map lookup; without one, the child list is searched and its first
	// match returned. Neither looks at nested objects.
	if (!NameToLookFor.IsNone())
	{
		return StaticFindObjectFastInternal(ClassToLookFor, Outer, NameToLookFor, false);
	}
	const FChildList* Children = FObjectRegistry::Get().GetChildren(Outer);
	if (Children)
	{
		for (UObject* Child : *Children)
		{
			if (Child && ClassMatches(Child, ClassToLookFor, false))
			{
				return Child;
			}
		}
	}
	return nullptr;
}

void ForEachObjectWithOuter(const UObject* Outer, TFunctionRef<void(UObject*)> Operation, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags,
	EInternalObjectFlags ExclusionInternalFlags)
{
	// Works on a copy of the list, so Operation may make or rename objects. The pointers are plain
	// ones: Operation must not free an object that is still to come.
	TArray<UObject*> Results;
	GetObjectsWithOuter(Outer, Results, bIncludeNestedObjects, ExclusionFlags, ExclusionInternalFlags);
	for (UObject* Object : Results)
	{
		Operation(Object);
	}
}

// Appends to Results and leaves earlier entries alone. An excluded object isn't expanded either,
// so what it contains is left out along with it.
void GetObjectsWithOuter(const UObject* Outer, TArray<UObject*>& Results, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags,
	EInternalObjectFlags ExclusionInternalFlags)
{
	ProcessNewlyLoadedUObjects();
	const int32 Start = Results.Num();
	const FChildList* Children = FObjectRegistry::Get().GetChildren(Outer);
	if (Children)
	{
		for (UObject* Child : *Children)
		{
			if (Child && !Child->HasAnyFlags(ExclusionFlags) && !Child->HasAnyInternalFlags(ExclusionInternalFlags | EInternalObjectFlags::Unreachable))
			{
				Results.Add(Child);
			}
		}
	}
	if (bIncludeNestedObjects)
	{
		// Breadth-first over what was just found, so deeper objects follow their outers.
		for (int32 Index = Start; Index < Results.Num(); ++Index)
		{
			const FChildList* Nested = FObjectRegistry::Get().GetChildren(Results[Index]);
			if (Nested)
			{
				for (UObject* Child : *Nested)
				{
					if (Child && !Child->HasAnyFlags(ExclusionFlags) && !Child->HasAnyInternalFlags(ExclusionInternalFlags | EInternalObjectFlags::Unreachable))
					{
						Results.Add(Child);
					}
				}
			}
		}
	}
}

void GetObjectsWithPackage(const UPackage* Package, TArray<UObject*>& Results, bool bIncludeNestedObjects, EObjectFlags ExclusionFlags,
	EInternalObjectFlags ExclusionInternalFlags)
{
	const int32 First = Results.Num();
	GetObjectsWithOuter(Package, Results, bIncludeNestedObjects, ExclusionFlags, ExclusionInternalFlags);
	// With no external packages in use, outer and package agree, and the list is already complete.
	if (ObjectsByExternalPackage().IsEmpty())
	{
		return;
	}
	// Objects saved elsewhere leave the package's list; objects saved in it from other outers
	// (with what they hold) join it.
	int32 Kept = First;
	// Filters in place from First on, so entries the caller had before the call are kept.
	for (int32 Index = First; Index < Results.Num(); ++Index)
	{
		if (Results[Index]->GetPackage() == Package)
		{
			Results[Kept++] = Results[Index];
		}
	}
	Results.SetNum(Kept);
	const TSet<UObject*>* External = ObjectsByExternalPackage().Find(Package);
	if (External == nullptr)
	{
		return;
	}
	// In the order of the object list, as a walk over every object would find them.
	TArray<UObject*> InOrder = External->Array();
	InOrder.Sort([](const UObject& A, const UObject& B) { return A.GetUniqueID() < B.GetUniqueID(); });
	for (UObject* Object : InOrder)
	{
		// Objects directly in the package were already found by the first call; taking them again
		// would list them twice.
		if (Object->HasAnyFlags(ExclusionFlags) ||
			Object->HasAnyInternalFlags(ExclusionInternalFlags | EInternalObjectFlags::Unreachable) || Object->GetOuter() == Package)
		{
			continue;
		}
		Results.Add(Object);
		if (bIncludeNestedObjects)
		{
			TArray<UObject*> Inner;
			GetObjectsWithOuter(Object, Inner, true, ExclusionFlags, ExclusionInternalFlags);
			for (UObject* Nested : Inner)
			{
				// A nested object, or an outer between, may have another external package, so each
				// one is asked.
				if (Nested->GetPackage() == Package)
				{
					Results.Add(Nested);
				}
			}
		}
	}
}

// Appends the packages of a folder and, when recursive, of the folders below it. Pending is a
// queue that grows while it is read, so a folder's packages come before those of its subfolders.
// An unknown path adds nothing.
void GetPackagesInPath(const FString& Path, bool bRecursive, TArray<UPackage*>& OutPackages)
{
	ProcessNewlyLoadedUObjects();
	const FObjectRegistry& Registry = FObjectRegistry::Get();
	const int32 First = Registry.FindFolder(Path);
	if (First == INDEX_NONE)
	{
		return;
	}
	TArray<int32> Pending;
	Pending.Add(First);
	for (int32 Next = 0; Next < Pending.Num(); ++Next)
	{
		const FObjectRegistry::FPackageFolder& Folder = Registry.Folders[static_cast<size_t>(Pending[Next])];
		for (UObject* Package : Folder.Packages)
		{
			if (Package)
			{
				OutPackages.Add(static_cast<UPackage*>(Package));
			}
		}
		if (bRecursive)
		{
			for (const int32 Sub : Folder.SubFolders)
			{
				Pending.Add(Sub);
			}
		}
	}
}

// The iterator skips garbage and unreachable objects, so these are left out whatever ExcludeFlags
// says.
void GetObjectsOfClass(const UClass* ClassToLookFor, TArray<UObject*>& Results, bool bIncludeDerivedClasses, EObjectFlags ExcludeFlags)
{
	for (FRawObjectIterator It(ClassToLookFor, bIncludeDerivedClasses); It; ++It)
	{
		if (!It->HasAnyFlags(ExcludeFlags))
		{
			Results.Add(*It);
		}
	}
}

// A name starting with a slash is resolved as a full path. A short name goes to the first class
// that has it in slot order, so with two classes of one name in different packages the lower slot
// wins.
UClass* FindFirstClass(const TCHAR* ClassName)
{
	ProcessNewlyLoadedUObjects();
	const FString Name(ClassName);
	if (Name.StartsWith(TEXT("/")))
	{
		return Cast<UClass>(StaticFindObject(UClass::StaticClass(), nullptr, ClassName));
	}
	const FName Short(ClassName, FNAME_Find);
	if (Short.IsNone())
	{
		return nullptr;
	}
	for (FRawObjectIterator It(UClass::StaticClass(), true); It; ++It)
	{
		if (It->GetFName() == Short)
		{
			return static_cast<UClass*>(*It);
		}
	}
	return nullptr;
}

FRawObjectIterator::FRawObjectIterator(bool bOnlyGCedObjects)
	: Index(-1), Object(nullptr)
{
	ProcessNewlyLoadedUObjects();
	(void)bOnlyGCedObjects;
	// Index starts at -1 because Advance steps before it looks; this call puts the iterator on its
	// first object.
	Advance();
}

FRawObjectIterator::FRawObjectIterator(const UClass* InClass, bool bIncludeDerivedClasses)
	: Index(-1), Object(nullptr), Class(InClass), bDerived(bIncludeDerivedClasses)
{
	ProcessNewlyLoadedUObjects();
	if (Class)
	{
		std::vector<int32> Found;
		// If this refuses because too many objects match, bListed stays unset and Advance walks
		// the slots. A null class takes that walk as well and visits objects of all classes.
		if (FObjectRegistry::Get().FindSlotsOfClass(Class, bDerived, Found))
		{
			ListedSlots.Append(Found.data(), static_cast<int32>(Found.size()));
			bListed = true;
		}
	}
	Advance();
}

// Remembers the last answer, because neighbouring slots often hold objects of one class and
// IsChildOf then needn't be asked again.
bool FRawObjectIterator::ClassMatches(const UClass* ObjectClass)
{
	if (ObjectClass != LastClass)
	{
		LastClass = ObjectClass;
		bLastClassMatches = ObjectClass != nullptr && (bDerived ? ObjectClass->IsChildOf(Class) : ObjectClass == Class);
	}
	return bLastClassMatches;
}

void FRawObjectIterator::Advance()
{
	const FObjectRegistry& Registry = FObjectRegistry::Get();
	const std::vector<FObjectSlot>& Slots = Registry.Slots;
	if (bListed)
	{
		// The slots listed when the walk began; a slot freed since may hold another object now.
		for (++Index; Index < ListedSlots.Num(); ++Index)
		{
			const size_t Listed = static_cast<size_t>(ListedSlots[Index]);
			const FObjectSlot& Slot = Slots[Listed];
			if (Slot.Object && ClassMatches(Registry.SlotClasses[Listed]) && !EnumHasAnyFlags(Slot.Flags, EInternalObjectFlags::Unreachable | EInternalObjectFlags::Garbage))
			{
				Object = Slot.Object;
				return;
			}
		}
		Object = nullptr;
		return;
	}
	// The size is read again at each step, so this walk also reaches objects made in higher slots
	// since it began. The listed form above does not.
	for (++Index; Index < static_cast<int32>(Slots.size()); ++Index)
	{
		if (Class != nullptr && !ClassMatches(Registry.SlotClasses[static_cast<size_t>(Index)]))
		{
			continue;
		}
		const FObjectSlot& Slot = Slots[static_cast<size_t>(Index)];
		if (Slot.Object && !EnumHasAnyFlags(Slot.Flags, EInternalObjectFlags::Unreachable | EInternalObjectFlags::Garbage))
		{
			Object = Slot.Object;
			return;
		}
	}
	Object = nullptr;
}

namespace
{
	// Every slot whose object's class is ClassToLookFor (or derives from it), in slot order.
	template <typename FTake>
	void WalkSlotsOfClass(const FObjectRegistry& Registry, const UClass* ClassToLookFor, bool bIncludeDerivedClasses, FTake Take)
	{
		// Null with a false answer is the right start: free slots have a null class entry, so they
		// don't match.
		const UClass* LastClass = nullptr;
		bool bLastClassMatches = false;
		for (size_t Index = 0; Index < Registry.SlotClasses.size(); ++Index)
		{
			const UClass* Class = Registry.SlotClasses[Index];
			if (Class != LastClass)
			{
				LastClass = Class;
				bLastClassMatches = Class != nullptr && (bIncludeDerivedClasses ? Class->IsChildOf(ClassToLookFor) : Class == ClassToLookFor);
			}
			if (bLastClassMatches)
			{
				Take(Registry.Slots[Index]);
			}
		}
	}
}

void ForEachObjectOfClass(const UClass* ClassToLookFor, TFunctionRef<void(UObject*)> Operation, bool bIncludeDerivedClasses, EObjectFlags ExclusionFlags,
	EInternalObjectFlags ExclusionInternalFlags)
{
	ProcessNewlyLoadedUObjects();
	TArray<UObject*> Found;
	FObjectRegistry& Registry = FObjectRegistry::Get();
	const auto Take = [&Found, ExclusionFlags, ExclusionInternalFlags](const FObjectSlot& Slot)
	{
		// Excludes just what the caller names. Unlike FRawObjectIterator, this passes on garbage
		// and unreachable objects unless ExclusionInternalFlags contains those flags.
		if (Slot.Object && !EnumHasAnyFlags(Slot.Flags, ExclusionInternalFlags) && !Slot.Object->HasAnyFlags(ExclusionFlags))
		{
			Found.Add(Slot.Object);
		}
	};
	std::vector<int32> Listed;
	// Both ways give the same objects in slot order, so the order of calls doesn't depend on how
	// many there are. A null class takes the first way and finds nothing.
	if (Registry.FindSlotsOfClass(ClassToLookFor, bIncludeDerivedClasses, Listed))
	{
		for (const int32 Index : Listed)
		{
			Take(Registry.Slots[static_cast<size_t>(Index)]);
		}
	}
	else
	{
		WalkSlotsOfClass(Registry, ClassToLookFor, bIncludeDerivedClasses, Take);
	}
	// Gathered first: the operation may make or destroy objects.
	for (UObject* Object : Found)
	{
		Operation(Object);
	}
}
